// cloud::CloudUrls: the endpoint table of the meeting upload service, rebuilt from one base URL.
// One process-wide instance; the meeting requests set its base before they send (see
// CloudProtoHttps::requestMutex for who may touch it when).
#pragma once

#include <string>

namespace cloud {

struct CloudUrls {
  // The one table, created on first use.
  static CloudUrls& getInstance();

  // Every URL starts as its bare path (empty base).
  CloudUrls();

  // Rebuilds every URL as base + path; nothing is added or removed between the two, so the base
  // carries no trailing slash.
  void updateUrls();
  void setBaseUrl(std::string base);

  std::string baseUrl;
  std::string uploadInitUrl;
  std::string uploadSignUrl;
  std::string reportUploadStatusUrl;
  std::string completeUploadUrl;  // built for completeness; no request sends to it
  std::string taskFinishNoticeUrl;
  std::string syncWordsUrl;
  std::string dotTaskUrl;
  std::string meetingInfoUrl;
  std::string asrTaskUrl;
};

}  // namespace cloud
