// Log forms of the meeting client's texts: signed storage URLs carry their signature in the
// query, so every URL this client writes to the log loses its query part.
#pragma once

#include <string>

namespace cloud {

// The URL without its query: everything from the first '?' on is dropped.
std::string UrlForLog(const std::string& url);

// The text with every http(s) URL in it cut before its query, also inside JSON strings (slashes
// and the question mark also in their escaped forms "\/", "\u002f" and "\u003f"). A URL ends at a
// blank, a control character, a quote or '<', '>', '`'.
std::string TextForLog(const std::string& text);

}  // namespace cloud
