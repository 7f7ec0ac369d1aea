/*
 * Holds one shared set of endpoint URLs, each joined from the base and a fixed path. The URLs are
 * stored strings, so assigning baseUrl directly has no effect on them until updateUrls runs;
 * setBaseUrl does both steps.
 */
#include "utilities/cloudupload/cloud_urls.h"

#include <utility>

namespace cloud {

CloudUrls& CloudUrls::getInstance() {
  static CloudUrls instance;
  return instance;
}

CloudUrls::CloudUrls() { updateUrls(); }

void CloudUrls::updateUrls() {
  uploadInitUrl = baseUrl + "/upload/pc/uploadInit";
  uploadSignUrl = baseUrl + "/upload/pc/getUploadSignUrl";
  reportUploadStatusUrl = baseUrl + "/upload/pc/reportFileUploadStatus";
  completeUploadUrl = baseUrl + "/upload/pc/completeUpload";
  taskFinishNoticeUrl = baseUrl + "/upload/pc/uploadTaskFinishNotice";
  syncWordsUrl = baseUrl + "/vocabulary/pc/syncWords";
  dotTaskUrl = baseUrl + "/upload/pc/dotTask";
  meetingInfoUrl = baseUrl + "/upload/pc/meetingInfo";
  asrTaskUrl = baseUrl + "/device/summary/pc/asr/task";
}

void CloudUrls::setBaseUrl(std::string base) {
  baseUrl = std::move(base);
  updateUrls();
}

}  // namespace cloud
