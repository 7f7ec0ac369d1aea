// KOV::VersionInfo: the result of one version check (client, firmware or model), handed to the
// task's CheckNewCallBack exactly once per check.
#pragma once

#include <QString>
#include <QtGlobal>

namespace KOV {

struct VersionInfo {
  bool ok = false;         // the reply passed the status and "code" tests
  bool important = false;  // "important_tag"
  bool forced = false;     // "forced" (client check only)
  QString version;         // "version"
  QString downloadUrl;     // "download_url" (https only)
  QString notes;           // "descriptions".<locale>."note"
  QString md5;             // "file_md5" (firmware and model checks)
  qint64 fileSize = 0;     // "file_size", a number or a decimal text; 0 when missing or unreadable
};

}  // namespace KOV
