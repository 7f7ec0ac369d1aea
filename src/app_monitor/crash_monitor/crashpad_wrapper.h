// kiln::CrashpadWrapper: what the program asks of the crash kit: the report database under the
// application data folder, uploads to the crash collector, the handler process and the process
// annotations that every report carries.
#pragma once

#include <QObject>
#include <QString>

#include <map>
#include <memory>
#include <string>

#include "kov_build_config.h"

namespace kiln {

class CrashpadClient;

class CrashpadWrapper : public QObject {
  Q_OBJECT

 public:
  // Path of the collector's report endpoint, after the collector host.
  static constexpr const char kUploadPath[] = "/crash/kiln/report";

  CrashpadWrapper();
  // Frees the wrapper's members only; the handler keeps running.
  ~CrashpadWrapper() override;

  void InitCrashpad(bool is_main_process, const std::string& process_name, const std::string& log_dir);
  void InitCrashpadMain();
  void InitCrashpadSub();
  // Publishes the stored annotations into the process's crash annotations.
  void InitAnnotationContext();
  // Stores a copy of the annotations (published by the next InitAnnotationContext()).
  void InitAnnotationContext(const std::map<std::string, std::string>& annotations);
  void GenerateAnnotationContext(const std::map<std::string, std::string>& annotations);
  bool InitDatabaseSub();

  // The report database folder: first application-local data location + "/crashes".
  static QString DatabasePath();
  // Collector host + kUploadPath; empty when the collector host setting is empty.
  static std::string UploadUrl();

#if KOV_TEST_SEAMS
  // Test only: the CA file the handler trusts in addition to the system's (empty: the build setting).
  static void SetExtraCaFileForTest(const std::string& path);
#endif

 private:
  static std::string ExtraCaFile();

  std::map<std::string, std::string> annotations_;
  bool is_main_process_ = true;
  QString process_name_;
  std::string log_dir_;
  std::unique_ptr<CrashpadClient> crashpad_client_;
};

}  // namespace kiln
