// The meeting notices: end of upload, vocabulary synchronisation, marks, meeting information and
// speech recognition.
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

// Posts the two end-of-meeting flags and takes the links from the reply. It sends its own POST
// instead of using postNotice, since it has to read lastResponse after a success. When the POST
// fails, the method returns before link and previewLink are touched.
int CloudProtoHttps::meetingFileUploadComplete(const json& request, std::string& link, std::string& previewLink) {
  std::lock_guard<std::recursive_mutex> lock(requestMutex());
  LOG(INFO) << "[CloudHttps][meetingFileUploadComplete] start, meetingId: " << ShownText(request, "meetingId");
  try {
    const CloudUrls urls = ApplyBaseUrl(request);  // a copy: the table is shared
    json body = json::object();
    body["meetingId"] = ReadString(request, "meetingId");
    body["isMeetingEnd"] = ReadBoolean(request, "isMeetingEnd");
    body["isAllFileUploadSuccess"] = ReadBoolean(request, "isAllFileUploadSuccess");
    const std::string text = body.dump();
    const std::string header = UserTokenHeader(ReadString(request, "pc_token"));

    LOG(INFO) << "[CloudHttps][meetingFileUploadComplete] request: " << TextForLog(text);
    int httpCode = 0;
    const int result = httpsClientPost(urls.taskFinishNoticeUrl, text, header, &httpCode);
    // The early return also keeps the reply reader away from lastResponse, which after a failed
    // POST still holds the body of an earlier one.
    if (result != 0) {
      LOG(ERROR) << "[CloudHttps][meetingFileUploadComplete] failed, result: " << result;
      return result;
    }
    LOG(INFO) << "[CloudHttps][meetingFileUploadComplete] response: " << TextForLog(lastResponse)
              << " requestId: " << ExtractRequestId(lastResponse);
    // The result of the call stays 0 whatever the reply contains, unless reading it raises; a
    // caller that needs the links has to look at the strings themselves.
    ReadUploadCompleteReply(lastResponse, link, previewLink);
    LOG(INFO) << "[CloudHttps][meetingFileUploadComplete] ok, cloud_link: " << TextForLog(link)
              << " preview_link: " << TextForLog(previewLink);
    return 0;
  } catch (const std::exception& e) {
    LOG(ERROR) << "[CloudHttps][meetingFileUploadComplete] exception: " << TextForLog(e.what());
    return -1;
  }
}

// The one notice sent as a GET: it has no body, and the token header alone tells the service whose
// words are meant. httpsClientGet does not lock the mutex itself, so the lock taken here is the
// one that covers the whole request.
int CloudProtoHttps::meetingSyncWords(const json& request) {
  std::lock_guard<std::recursive_mutex> lock(requestMutex());
  LOG(INFO) << "[CloudHttps][meetingSyncWords] start";
  try {
    const CloudUrls urls = ApplyBaseUrl(request);  // a copy: the table is shared
    const std::string header = UserTokenHeader(ReadString(request, "pc_token"));
    // The reply goes into this local string and lastResponse keeps the body of the last POST.
    // After a failed GET the string is still empty, which ExtractRequestId turns into an empty id.
    std::string response;
    int httpCode = 0;
    const int result = httpsClientGet(urls.syncWordsUrl, header, &response, &httpCode);
    LOG(INFO) << "[CloudHttps][meetingSyncWords] result: " << result << " requestId: " << ExtractRequestId(response)
              << " response: " << TextForLog(response);
    return result;
  } catch (const std::exception& e) {
    LOG(ERROR) << "[CloudHttps][meetingSyncWords] exception: " << TextForLog(e.what());
    return -1;
  }
}

// Forwards the marks of a meeting. The token for the header comes from the deviceId inside
// deviceInfo, not from pc_token; the deviceId at the top level of the input goes only into the
// body.
int CloudProtoHttps::meetingDotNotice(const json& request) {
  std::lock_guard<std::recursive_mutex> lock(requestMutex());
  LOG(INFO) << "[CloudHttps][meetingDotNotice] start, meetingId: " << ShownText(request, "meetingId");
  try {
    const CloudUrls urls = ApplyBaseUrl(request);  // a copy: the table is shared
    json body = json::object();
    body["meetingId"] = ReadString(request, "meetingId");
    body["deviceId"] = ReadString(request, "deviceId");
    // The value is passed on as the JSON it is, with no check of its members here.
    body["dotTask"] = ReadValue(request, "dotTask");
    const json& deviceInfo = ReadValue(request, "deviceInfo");
    // Reading the token before the POST means that a deviceInfo of the wrong shape ends in the
    // handler below with -1 and nothing sent.
    const std::string token = ReadString(deviceInfo, "deviceId");  // raises unless an object with a string
    body["deviceInfo"] = deviceInfo;
    return postNotice("meetingDotNotice", urls.dotTaskUrl, body, token);
  } catch (const std::exception& e) {
    LOG(ERROR) << "[CloudHttps][meetingDotNotice] exception: " << TextForLog(e.what());
    return -1;
  }
}

// Forwards the meeting information as given. The top-level deviceId serves twice, as a member of
// the body and as the token for the header, so pc_token is not read here.
int CloudProtoHttps::meetingInfoNotice(const json& request) {
  std::lock_guard<std::recursive_mutex> lock(requestMutex());
  LOG(INFO) << "[CloudHttps][meetingInfoNotice] start, meetingId: " << ShownText(request, "meetingId");
  try {
    const CloudUrls urls = ApplyBaseUrl(request);  // a copy: the table is shared
    json body = json::object();
    body["meetingInfo"] = ReadValue(request, "meetingInfo");
    body["meetingId"] = ReadString(request, "meetingId");
    const std::string deviceId = ReadString(request, "deviceId");
    body["deviceId"] = deviceId;
    return postNotice("meetingInfoNotice", urls.meetingInfoUrl, body, deviceId);
  } catch (const std::exception& e) {
    LOG(ERROR) << "[CloudHttps][meetingInfoNotice] exception: " << TextForLog(e.what());
    return -1;
  }
}

// Forwards one piece of speech recognition, placed by its index, with isEnd carried as a boolean.
// Unlike the two notices above, it authenticates with pc_token.
int CloudProtoHttps::meetingAsrNotice(const json& request) {
  std::lock_guard<std::recursive_mutex> lock(requestMutex());
  LOG(INFO) << "[CloudHttps][meetingAsrNotice] start, meetingId: " << ShownText(request, "meetingId")
            << " index: " << ShownNumber(request, "index");
  try {
    const CloudUrls urls = ApplyBaseUrl(request);  // a copy: the table is shared
    json body = json::object();
    body["meetingId"] = ReadString(request, "meetingId");
    body["index"] = ReadInteger(request, "index");
    body["asrInfo"] = ReadValue(request, "asrInfo");
    body["isEnd"] = ReadBoolean(request, "isEnd");
    // The token is read while the arguments are evaluated, still inside the try block, so an
    // exception from it is handled like one from the body.
    return postNotice("meetingAsrNotice", urls.asrTaskUrl, body, ReadString(request, "pc_token"));
  } catch (const std::exception& e) {
    LOG(ERROR) << "[CloudHttps][meetingAsrNotice] exception: " << TextForLog(e.what());
    return -1;
  }
}

// Sends a finished body and passes on the transport's 0 or -1; name serves only to label the log
// lines. The caller must already hold requestMutex(), because lastResponse is read after
// httpsClientPost has given up its own lock. There is no handler here: an exception, such as dump
// raising on invalid UTF-8, travels to the catch block of the calling notice.
int CloudProtoHttps::postNotice(const char* name, const std::string& url, const json& body, const std::string& token) {
  const std::string text = body.dump();
  LOG(INFO) << "[CloudHttps][" << name << "] request: " << TextForLog(text);
  int httpCode = 0;
  const int result = httpsClientPost(url, text, UserTokenHeader(token), &httpCode);
  LOG(INFO) << "[CloudHttps][" << name << "] result: " << result << " requestId: " << ExtractRequestId(lastResponse)
            << " response: " << TextForLog(lastResponse);
  return result;
}

}  // namespace cloud
