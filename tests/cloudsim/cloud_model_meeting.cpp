// The meeting-upload endpoints of the simulated cloud (the signed-URL PUT itself is a storage
// request, see CloudModel::handleStorage).
#include "cloudsim/cloud_model.h"

#include <QCryptographicHash>
#include <QDateTime>

namespace cloudsim {
namespace {

using nlohmann::json;

// Each endpoint passes a fixed request id, unlike the account and binding replies, whose id
// follows the request's sequence number. Null data leaves the "data" key out.
Reply meetingReply(const char* requestId, json data = nullptr) {
  json body = {{"code", 0}, {"requestId", requestId}};
  if (!data.is_null()) body["data"] = std::move(data);
  return Reply::json(200, body);
}

// The 400 is a code in the body; the HTTP status stays 200.
Reply badRequest(const char* requestId, const char* msg) {
  return Reply::json(200, {{"code", 400}, {"msg", msg}, {"requestId", requestId}});
}

// Lets an id arrive as text or as a number: 7 and "7" both give 7 and so mean the same meeting.
std::string textOf(const json& value) { return value.is_string() ? value.get<std::string>() : value.dump(); }

}  // namespace

Reply CloudModel::handleMeeting(const RecordedRequest& request, const QByteArray& path) {
  const json body = request.json();
  const bool post = request.method == "POST";

  if (post && path == "/upload/pc/uploadInit") {
    if (!body.is_object() || !body.contains("localMeetingId")) return badRequest("r-init", "localMeetingId missing");
    // One cloud meeting per local meeting id: asking again returns the same id.
    const std::string localId = textOf(body["localMeetingId"]);
    auto it = meetingIdsByLocalId_.find(localId);
    if (it == meetingIdsByLocalId_.end()) {
      // Taken before the insert, so it is the zero-based position of the new meeting. With two ids
      // in the scenario, the third local id finds n = 2 and becomes "M-3".
      const std::size_t n = meetingIdsByLocalId_.size();
      const std::string id = n < scenario_.meetingIds.size() ? scenario_.meetingIds[n] : "M-" + std::to_string(n + 1);
      it = meetingIdsByLocalId_.emplace(localId, id).first;
    }
    return meetingReply("r-init", {{"meetingId", it->second}});
  }

  if (post && path == "/upload/pc/getUploadSignUrl") {
    if (!body.is_object() || !body.contains("fileMd5") || !body["fileMd5"].is_string()) {
      return badRequest("r-sign", "fileMd5 missing");
    }
    // Index 2 gives "obj-2" and a missing index "obj-0". The name depends on the index alone, so
    // signing that index again replaces the earlier query.
    const std::string object = "obj-" + (body.contains("index") ? textOf(body["index"]) : std::string("0"));
    const QByteArray expires = QByteArray::number(QDateTime::currentSecsSinceEpoch() + 3600);
    // The counter makes two signatures for one object differ even within the same second. The 64
    // hex digits are cut to 32.
    const QByteArray signature =
        QCryptographicHash::hash(QByteArray::fromStdString(object) + '|' + expires + '|' +
                                     QByteArray::number(++signCounter_),
                                 QCryptographicHash::Sha256)
            .toHex()
            .left(32);
    const QByteArray query = "Expires=" + expires + "&Signature=" + signature;
    // Stored without the "?", exactly as handleStorage() will see the raw query; any change in
    // format has to reach both this entry and the URL.
    issuedQueries_[object] = query;
    const std::string url = hostUrl(Host::Storage).toStdString() + "/oss/" + object + "?" + query.toStdString();
    // The Content-MD5 the upload must carry is the client's own fileMd5, echoed.
    return meetingReply("r-sign", {{"fileUrl", url},
                                   {"fileObjectName", object},
                                   {"fileHeader", {{"key", "Content-MD5"}, {"value", body["fileMd5"]}}}});
  }

  // Acknowledged without looking at the body or changing state.
  if (post && path == "/upload/pc/reportFileUploadStatus") return meetingReply("r-rep");

  if (post && path == "/upload/pc/uploadTaskFinishNotice") {
    // A missing meetingId isn't an error here; the link then simply ends in "/meeting/".
    const std::string id = body.is_object() && body.contains("meetingId") ? textOf(body["meetingId"]) : std::string();
    const std::string link = hostUrl(Host::Storage).toStdString() + "/meeting/" + id;
    return meetingReply("r-fin", {{"link", link}, {"previewLink", link + "/preview"}});
  }

  if (request.method == "GET" && path == "/vocabulary/pc/syncWords") {
    // An explicit array, so the client receives "[]", a list with no words, rather than null.
    return meetingReply("r-words", {{"words", json::array()}});
  }

  // These are only acknowledged; their bodies aren't checked or kept.
  if (post && (path == "/upload/pc/dotTask" || path == "/upload/pc/meetingInfo" ||
               path == "/device/summary/pc/asr/task")) {
    return Reply::json(200, {{"code", 0}, {"requestId", requestIdFor(request)}});
  }

  // "/upload/pc/completeUpload" is never called by the client: 404 like every unknown path.
  return Reply::json(404, {{"code", 404}, {"msg", "not found"}});
}

}  // namespace cloudsim
