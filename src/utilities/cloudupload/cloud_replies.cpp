/*
 * Pulls the few needed members out of the service's JSON replies and checks their shape on the
 * way. The creation reader reports every problem as false, while the other two let the JSON
 * library throw on malformed text or wrong member types. Their callers therefore need an exception
 * guard.
 */
#include "utilities/cloudupload/cloud_replies.h"

#include <nlohmann/json.hpp>

namespace cloud {

using nlohmann::json;

bool ReadCreatedMeetingId(const std::string& body, std::string* meetingId) {
  // With exceptions off, bad text yields a discarded value instead of a throw; the type checks
  // below keep find and get from raising.
  const json reply = json::parse(body, nullptr, false);
  if (reply.is_discarded() || !reply.is_object()) return false;
  const auto data = reply.find("data");
  if (data == reply.end() || !data->is_object()) return false;
  const auto id = data->find("meetingId");
  if (id == data->end() || !id->is_string()) return false;
  *meetingId = id->get<std::string>();
  return true;
}

bool ReadSignReply(const std::string& body, std::string& uploadUrl, std::string& fileObjectName,
                   std::string& contentMd5) {
  const json reply = json::parse(body);
  if (!reply.is_object() || !reply.contains("data") || !reply["data"].is_object() || !reply["data"].contains("fileUrl")) {
    return false;
  }
  const json& data = reply["data"];
  // Outputs are filled one by one, so a throw on a later member leaves the earlier ones already
  // overwritten.
  uploadUrl = data.at("fileUrl").get<std::string>();
  fileObjectName = data.at("fileObjectName").get<std::string>();
  contentMd5 = data.at("fileHeader").at("value").get<std::string>();
  return true;
}

void ReadUploadCompleteReply(const std::string& body, std::string& link, std::string& previewLink) {
  const json reply = json::parse(body);
  if (!reply.is_object() || !reply.contains("data") || !reply["data"].is_object()) return;
  const json& data = reply["data"];
  if (data.contains("link")) link = data["link"].get<std::string>();
  if (data.contains("previewLink")) previewLink = data["previewLink"].get<std::string>();
}

}  // namespace cloud
