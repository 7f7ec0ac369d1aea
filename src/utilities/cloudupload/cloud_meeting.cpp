// Meeting creation and file upload: the two requests the screenshot upload runs.
#include <exception>
#include <nlohmann/json.hpp>

#include "utilities/cloudupload/cloud_log_text.h"
#include "utilities/cloudupload/cloud_proto_https.h"
#include "utilities/cloudupload/cloud_replies.h"
#include "utilities/cloudupload/cloud_request_input.h"
#include "utilities/log/llog.h"

namespace cloud {

using nlohmann::json;
using namespace input;

namespace {

// The members the sign request and the upload report share, read from the input each time.
json UploadMembers(const json& request, const char* fileTypeName) {
  // Both the sign request and the report build on this one function, so the two bodies name the
  // same meeting, type, hash and index. The caller must have checked fileTypeName for null,
  // because it is assigned here as a C string.
  json body = json::object();
  body["meetingId"] = ReadString(request, "cloud_meeting_id");
  body["fileType"] = fileTypeName;
  body["fileMd5"] = ReadString(request, "hash");
  body["index"] = ReadInteger(request, "index");
  return body;
}

}  // namespace

// Builds the creation request from the input and posts it with the user's token. The lock is held
// from the endpoint lookup to the last read of lastResponse; httpsClientPost takes the same mutex
// again on this thread, which is why it has to be recursive.
int CloudProtoHttps::meetingInit(const json& request) {
  std::lock_guard<std::recursive_mutex> lock(requestMutex());
  LOG(INFO) << "[CloudHttps][meetingInit] start, local_meeting_id: " << ShownText(request, "local_meeting_id")
            << " device_id: " << ShownText(request, "device_id") << " base_url: " << ShownText(request, "base_url");
  try {
    const CloudUrls urls = ApplyBaseUrl(request);  // a copy: the table is shared
    const std::int64_t startTime = ReadInteger(request, "start_time");
    bool languageReplaced = false;
    // MeetingLanguage may change the requested language; the flag it sets is sent along below as
    // userCloudTranscription.
    const std::string language = MeetingLanguage(ReadString(request, "language"), &languageReplaced);

    json body = json::object();
    body["localMeetingId"] = ReadString(request, "local_meeting_id");
    body["deviceType"] = "KOV";
    body["deviceId"] = ReadString(request, "device_id");
    body["language"] = language;
    body["formatDatetime"] = FormatLocalDatetime(startTime);
    body["timezone"] = ReadString(request, "timezone");
    // This member is sent as text, not as a JSON boolean like isSummaryOpen: a meeting_type of 0
    // gives "false", while 1, 2 or a negative number gives "true".
    body["isTranscriptOnly"] = ReadInteger(request, "meeting_type") != 0 ? "true" : "false";
    body["isSummaryOpen"] = false;
    body["startTime"] = startTime;
    body["userCloudTranscription"] = languageReplaced;
    // dump raises when a string is not valid UTF-8; the handler below then returns -1 and no
    // request goes out.
    const std::string text = body.dump();
    const std::string header = UserTokenHeader(ReadString(request, "pc_token"));

    LOG(INFO) << "[CloudHttps][meetingInit] request: " << TextForLog(text);
    // The null pointer says that the HTTP status is not wanted; the transport writes it only
    // through a non-null pointer.
    const int result = httpsClientPost(urls.uploadInitUrl, text, header, nullptr);
    LOG(INFO) << "[CloudHttps][meetingInit] result: " << result << " requestId: " << ExtractRequestId(lastResponse)
              << " response: " << TextForLog(lastResponse);
    return result;
  } catch (const std::exception& e) {
    LOG(ERROR) << "[CloudHttps][meetingInit] exception: " << TextForLog(e.what());
    return -1;
  }
}

// Runs three steps in a fixed order, each depending on the one before: the sign reply supplies the
// address, object name and checksum, the PUT uses the address and checksum, and the report names
// the stored object. The first failure ends the run with -1. The mutex stays locked throughout, so
// other requests wait even while the file is being transferred.
int CloudProtoHttps::meetingFileUpload(const json& request, std::string& fileObjectName) {
  std::lock_guard<std::recursive_mutex> lock(requestMutex());
  LOG(INFO) << "[CloudHttps][meetingFileUpload] start, file_path: " << ShownText(request, "file_path")
            << " file_type: " << ShownNumber(request, "file_type") << " index: " << ShownNumber(request, "index")
            << " hash: " << ShownText(request, "hash");
  try {
    const CloudUrls urls = ApplyBaseUrl(request);  // a copy: the table is shared
    const std::int64_t fileType = ReadInteger(request, "file_type");
    const char* fileTypeName = CloudFileTypeName(fileType);
    // A null name marks a file type that has no cloud name; it is turned down before anything is
    // sent.
    if (fileTypeName == nullptr) {
      LOG(ERROR) << "[CloudHttps][meetingFileUpload] invalid file_type: " << fileType;
      return -1;
    }
    // The sign body, the path and the token header are all prepared before the first request, so
    // an input that raises here leaves nothing half done on the service.
    const std::string signBody = UploadMembers(request, fileTypeName).dump();
    const std::string filePath = ReadString(request, "file_path");
    const std::string header = UserTokenHeader(ReadString(request, "pc_token"));

    // Step 1: a signed storage URL for this file.
    LOG(INFO) << "[CloudHttps][meetingFileUpload] step1 request upload url: " << TextForLog(signBody);
    int httpCode = 0;
    if (httpsClientPost(urls.uploadSignUrl, signBody, header, &httpCode) != 0) {
      LOG(ERROR) << "[CloudHttps][meetingFileUpload] step1 failed to get upload URL, http_code: " << httpCode;
      return -1;
    }
    LOG(INFO) << "[CloudHttps][meetingFileUpload] step1 response: " << TextForLog(lastResponse)
              << " requestId: " << ExtractRequestId(lastResponse);
    std::string uploadUrl;
    std::string contentMd5;
    // The reply must be taken out of lastResponse now, because the POST of step 3 replaces it.
    if (!ReadSignReply(lastResponse, uploadUrl, fileObjectName, contentMd5)) {
      LOG(ERROR) << "[CloudHttps][meetingFileUpload] step1 invalid response format: missing fileUrl, response: "
                 << TextForLog(lastResponse);
      return -1;
    }
    // httpsClientPut makes the same check; testing here ends the run before step 2 starts and logs
    // the refusal as a fault of the sign reply. An address with the scheme http or without a host
    // is refused.
    if (!isHttpsUrl(uploadUrl)) {
      LOG(ERROR) << "[CloudHttps][meetingFileUpload] step1 refused: the upload url is not https: "
                 << UrlForLog(uploadUrl);
      return -1;
    }
    LOG(INFO) << "[CloudHttps][meetingFileUpload] step1 ok, file_object_name: " << fileObjectName
              << " upload_url: " << UrlForLog(uploadUrl);

    // Step 2: the file into the storage.
    LOG(INFO) << "[CloudHttps][meetingFileUpload] step2 uploading file to oss";
    // The user's token header is not passed on: the signature in the address authorises this
    // request. An empty contentMd5 is still sent, as an empty Content-MD5 header.
    if (httpsClientPut(uploadUrl, filePath, contentMd5, kUploadTimeoutSeconds) != 0) {
      LOG(ERROR) << "[CloudHttps][meetingFileUpload] step2 failed to upload file: " << filePath;
      return -1;
    }
    LOG(INFO) << "[CloudHttps][meetingFileUpload] step2 ok";

    // Step 3: report the stored file.
    json report = UploadMembers(request, fileTypeName);
    // The status is a constant because a failed PUT has already returned; the service gets no
    // report of a failed transfer from here.
    report["status"] = "success";
    report["fileObjectName"] = fileObjectName;
    const std::string reportBody = report.dump();
    LOG(INFO) << "[CloudHttps][meetingFileUpload] step3 report upload status: " << TextForLog(reportBody);
    // A failure here returns -1 although the file is already in the storage, and fileObjectName
    // keeps its value. Calling the method again repeats all three steps, starting with a new sign
    // request.
    if (httpsClientPost(urls.reportUploadStatusUrl, reportBody, header, &httpCode) != 0) {
      LOG(ERROR) << "[CloudHttps][meetingFileUpload] step3 failed to report upload status, http_code: " << httpCode;
      return -1;
    }
    LOG(INFO) << "[CloudHttps][meetingFileUpload] step3 response: " << TextForLog(lastResponse)
              << " requestId: " << ExtractRequestId(lastResponse);
    LOG(INFO) << "[CloudHttps][meetingFileUpload] all steps completed, file_object_name: " << fileObjectName;
    return 0;
  } catch (const std::exception& e) {
    // Exceptions derived from std::exception end here, so the caller sees them as -1. The message
    // goes through TextForLog because it may quote text that contains a URL.
    LOG(ERROR) << "[CloudHttps][meetingFileUpload] exception: " << TextForLog(e.what());
    return -1;
  }
}

}  // namespace cloud
