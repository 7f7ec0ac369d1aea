/*
 * Fills and reads the plain records of the HTTP layer: lookups on a received request, builders for
 * a scripted reply and the test whether an endpoint covers a request. No I/O happens here; the
 * builders only set fields for whoever sends the reply to act on. The stall and close setters
 * share the one mode field, so the last one called wins, while delay, chunking, gzip and drip have
 * fields of their own and combine with it.
 */
#include "cloudsim/http_message.h"

#include <QUrlQuery>

#include <nlohmann/json.hpp>

namespace cloudsim {

std::optional<QByteArray> findHeader(const HeaderList& headers, const QByteArray& name) {
  for (const auto& header : headers) {
    if (header.first.compare(name, Qt::CaseInsensitive) == 0) return header.second;
  }
  return std::nullopt;
}

QString RecordedRequest::queryValue(const QString& name) const {
  const QUrlQuery query(QString::fromUtf8(rawQuery));
  // FullyDecoded resolves percent escapes but leaves a plus sign alone: "a%20b" gives "a b", while
  // "a+b" stays "a+b".
  return query.queryItemValue(name, QUrl::FullyDecoded);
}

bool RecordedRequest::hasQueryItem(const QString& name) const {
  return QUrlQuery(QString::fromUtf8(rawQuery)).hasQueryItem(name);
}

nlohmann::json RecordedRequest::json() const {
  // The final false turns parse exceptions off, so an empty or malformed body has to be detected
  // with is_discarded(), not with a catch.
  return nlohmann::json::parse(body.constBegin(), body.constEnd(), nullptr, false);
}

Reply Reply::json(int status, const nlohmann::json& body) {
  // dump() throws when a string is not valid UTF-8; deliberately broken bytes have to go through
  // jsonText().
  return jsonText(status, QByteArray::fromStdString(body.dump()));
}

Reply Reply::jsonText(int status, const QByteArray& body) { return text(status, body, "application/json"); }

Reply Reply::text(int status, const QByteArray& body, const QByteArray& contentType) {
  Reply reply;
  reply.status = status;
  reply.body = body;
  // An empty content type leaves the header out instead of sending it blank.
  if (!contentType.isEmpty()) reply.headers.append({"Content-Type", contentType});
  return reply;
}

Reply Reply::empty(int status) {
  Reply reply;
  reply.status = status;
  return reply;
}

Reply Reply::noAnswer() {
  Reply reply;
  reply.mode = Mode::NoAnswer;
  return reply;
}

Reply Reply::closeWithoutAnswer() {
  Reply reply;
  reply.mode = Mode::CloseWithoutAnswer;
  return reply;
}

Reply& Reply::withHeader(const QByteArray& name, const QByteArray& value) {
  // Appends and does not replace: a Content-Type added after json() comes second, and findHeader()
  // still returns the first.
  headers.append({name, value});
  return *this;
}

Reply& Reply::withDelay(int ms) {
  delayMs = ms;
  return *this;
}

Reply& Reply::stallAfterHeaders() {
  mode = Mode::StallAfterHeaders;
  return *this;
}

Reply& Reply::stallAfterBytes(qint64 n) {
  mode = Mode::StallAfterBytes;
  byteCount = n;
  return *this;
}

Reply& Reply::closeAfterBytes(qint64 n) {
  mode = Mode::CloseAfterBytes;
  byteCount = n;
  return *this;
}

Reply& Reply::withChunked() {
  chunked = true;
  return *this;
}

Reply& Reply::withGzip() {
  gzip = true;
  return *this;
}

Reply& Reply::withDrip(int bytes, int intervalMs) {
  dripBytes = bytes;
  dripIntervalMs = intervalMs;
  return *this;
}

bool Endpoint::matches(const RecordedRequest& request) const {
  if (host && *host != request.host) return false;
  if (method != "*" && method != request.method) return false;
  // The request path is still percent-encoded, so the endpoint must be written the same way: "/a
  // b" does not match "/a%20b".
  return path == request.path;
}

}  // namespace cloudsim
