/*
 * Sets up crash reporting for one process: it publishes the annotations, prepares the report
 * database, turns uploads on and, in the main process, starts the handler program. InitCrashpad
 * records its arguments and picks the main or the sub path; the sub path starts no handler.
 * Annotations take two steps: the InitAnnotationContext that takes a map stores it, and the one
 * without arguments publishes it. The map must therefore be stored before InitCrashpad to be part
 * of that start.
 */
#include "app_monitor/crash_monitor/crashpad_wrapper.h"

#include <QCoreApplication>

#include "app_monitor/crash_monitor/crash_annotations.h"
#include "app_monitor/crash_monitor/crash_report_database.h"
#include "app_monitor/crash_monitor/crashpad_client.h"
#include "app_monitor/crash_monitor/kit_log.h"
#include "utilities/helper/cloud_hosts.h"
#include "utilities/helper/path_helper.h"
#include "utilities/log/llog.h"

namespace kiln {

namespace {
#if KOV_TEST_SEAMS
std::string g_extra_ca_file_for_test;
#endif
}  // namespace

CrashpadWrapper::CrashpadWrapper() : crashpad_client_(std::make_unique<CrashpadClient>()) {}

CrashpadWrapper::~CrashpadWrapper() = default;

QString CrashpadWrapper::DatabasePath() { return KOV::PathHelper::AppDataLocation() + QStringLiteral("/crashes"); }

std::string CrashpadWrapper::UploadUrl() {
  const QString host = KOV::CloudHosts::Get(KOV::CloudHost::CrashCollector);
  // Without this check an empty host would give a bare path that looks like a configured URL.
  if (host.isEmpty()) return std::string();
  return host.toStdString() + kUploadPath;
}

std::string CrashpadWrapper::ExtraCaFile() {
#if KOV_TEST_SEAMS
  if (!g_extra_ca_file_for_test.empty()) return g_extra_ca_file_for_test;
#endif
  return KOV::BuildConfig::kExtraCaFile;
}

#if KOV_TEST_SEAMS
void CrashpadWrapper::SetExtraCaFileForTest(const std::string& path) { g_extra_ca_file_for_test = path; }
#endif

void CrashpadWrapper::InitCrashpad(bool is_main_process, const std::string& process_name, const std::string& log_dir) {
  is_main_process_ = is_main_process;
  process_name_ = QString::fromStdString(process_name);
  log_dir_ = log_dir;
  if (is_main_process_) {
    InitCrashpadMain();
  } else if (crashpad_client_) {
    InitDatabaseSub();
    InitAnnotationContext();
  }
}

void CrashpadWrapper::InitCrashpadMain() {
  KIT_LOG(INFO) << "install crash handler..";
  if (!crashpad_client_) {
    KIT_LOG(ERROR) << "crashpad_client_ is null";
    return;
  }
  const QString database = DatabasePath();
  // The handler program is expected beside the application's own executable. The path is converted
  // to the local 8-bit encoding because it is handed to the system as plain bytes.
  const std::string handler =
      QCoreApplication::applicationDirPath().toLocal8Bit().toStdString() + "/kov_crash_handler";

  // Published before the database is opened, so the annotations are there even when the rest fails.
  InitAnnotationContext();

  const std::string url = UploadUrl();
  // The log folder travels in the start message to the handler, not through
  // CrashAnnotations::Publish.
  const std::map<std::string, std::string> start_annotations{{"log_dir", log_dir_}};

  std::unique_ptr<CrashReportDatabase> db = CrashReportDatabase::Initialize(database);
  if (db && db->GetSettings()) {
    // Written before the handler starts, so that the new setting is already on disk when the
    // handler comes to read it.
    db->GetSettings()->SetUploadsEnabled(true);
    const std::string folder = database.toLocal8Bit().toStdString();
    crashpad_client_->StartHandler(handler, folder, folder, url, start_annotations, {}, false, true, {},
                                   ExtraCaFile());
  } else {
    KIT_LOG(ERROR) << "Failed to initialize crash report database.";
    LOG(ERROR) << "Failed to initialize crash report database. " << database.toStdString();
  }
}

void CrashpadWrapper::InitCrashpadSub() {
  if (!crashpad_client_) return;
  InitDatabaseSub();
  InitAnnotationContext();
}

bool CrashpadWrapper::InitDatabaseSub() {
  std::unique_ptr<CrashReportDatabase> db = CrashReportDatabase::Initialize(DatabasePath());
  // The database object is needed only for this write and is freed on return; the folders and the
  // settings file remain.
  if (db && db->GetSettings()) return db->GetSettings()->SetUploadsEnabled(true);
  KIT_LOG(ERROR) << "Failed to initialize crash report database.";
  return false;
}

void CrashpadWrapper::InitAnnotationContext() {
  if (!crashpad_client_) {
    KIT_LOG(ERROR) << "crashpad_client_ is null";
    return;
  }
  // Publishing merges by key: an entry published earlier stays even when annotations_ no longer
  // has its key.
  CrashAnnotations::Publish(annotations_);
}

void CrashpadWrapper::InitAnnotationContext(const std::map<std::string, std::string>& annotations) {
  annotations_ = annotations;
}

void CrashpadWrapper::GenerateAnnotationContext(const std::map<std::string, std::string>& /*annotations*/) {}

}  // namespace kiln
