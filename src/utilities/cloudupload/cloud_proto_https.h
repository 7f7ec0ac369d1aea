// cloud::CloudProtoHttps: the meeting cloud client. It creates the cloud record of a meeting,
// uploads files into it through signed storage URLs and sends the meeting notices. Every call
// builds its own network objects on the calling thread, blocks that thread (a worker, never the
// GUI thread) until the reply has finished and returns 0 (success) or -1 (failure).
#pragma once

#include <mutex>
#include <nlohmann/json_fwd.hpp>
#include <string>

#include "kov_build_config.h"

class QNetworkRequest;

namespace cloud {

class CloudProtoHttps {
 public:
  static constexpr int kTransferTimeoutMs = 30000;  // POST and GET
  static constexpr int kUploadTimeoutSeconds = 15;  // the PUT of a file upload

  // The one client, created on first use.
  static CloudProtoHttps& getInstance();

  // Guards the endpoint table and lastResponse. Every request takes it for its whole run; a
  // caller that reads lastResponse holds it from its request through that read (recursive, so
  // the request inside may take it again).
  static std::recursive_mutex& requestMutex();

  // Transport. POST sends body as given with the JSON content type and the extra header line;
  // on success lastResponse becomes the reply body. *httpCode (when given) gets the HTTP status,
  // 0 when there was none. A request with the extra header (the user's token) follows redirects
  // only within its origin; any other redirect fails it.
  int httpsClientPost(const std::string& url, const std::string& body, const std::string& extraHeader, int* httpCode);
  // GET; on success the body is copied into *response (when given). lastResponse is not touched.
  int httpsClientGet(const std::string& url, const std::string& extraHeader, std::string* response, int* httpCode);
  // Streams the file to a signed storage URL (used byte for byte) with "Content-MD5: md5";
  // succeeds on status 200 only. timeoutSeconds > 0 bounds the transfer. A URL that is not https
  // is refused.
  int httpsClientPut(const std::string& url, const std::string& filePath, const std::string& md5, int timeoutSeconds);

  // "requestId" of a JSON object text, "" for anything else. Never raises.
  static std::string ExtractRequestId(const std::string& text);
  // Whether the address is an https URL with a host: the only kind a file is uploaded to.
  static bool isHttpsUrl(const std::string& url);

  // Meeting creation. On 0 the caller reads "data"."meetingId" from lastResponse (holding
  // requestMutex() from the call through the read).
  int meetingInit(const nlohmann::json& input);
  // Sign URL, PUT, report. fileObjectName is set as soon as the sign reply names it.
  int meetingFileUpload(const nlohmann::json& input, std::string& fileObjectName);

  // Meeting notices. link and previewLink are set when the reply carries them.
  int meetingFileUploadComplete(const nlohmann::json& input, std::string& link, std::string& previewLink);
  int meetingSyncWords(const nlohmann::json& input);
  int meetingDotNotice(const nlohmann::json& input);
  int meetingInfoNotice(const nlohmann::json& input);
  int meetingAsrNotice(const nlohmann::json& input);

#if KOV_TEST_SEAMS
  // Replaces the POST and GET transfer time-out; 0 restores kTransferTimeoutMs.
  static void setTransferTimeoutMsForTesting(int ms);
#endif

  // Body of the last POST that succeeded; a failed POST leaves it unchanged. Read it only while
  // holding requestMutex().
  std::string lastResponse;

  CloudProtoHttps(const CloudProtoHttps&) = delete;
  CloudProtoHttps& operator=(const CloudProtoHttps&) = delete;

 private:
  CloudProtoHttps() = default;

  static void setCommonHeaders(QNetworkRequest& request, bool jsonContentType);
  static void setExtraHeader(QNetworkRequest& request, const std::string& line);
  static void prepareRequest(QNetworkRequest& request, int transferTimeoutMs);

  // The shared tail of the dot, meeting-information and speech-recognition notices.
  int postNotice(const char* name, const std::string& url, const nlohmann::json& body, const std::string& token);
};

}  // namespace cloud
