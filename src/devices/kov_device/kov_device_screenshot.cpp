// Screenshot capture and upload: the screenshot mark, the capture of every screen, the upload
// job on the global thread pool and the hand-back of each uploaded file to the device.
//
// A batch moves Idle -> Capturing -> WaitingMeetingInfo (command 36 sent) -> Uploading -> Idle.
// Its pictures are held for their upload by the batch until it hands them to the upload job,
// then by the job until it ends; ScreenshotFiles deletes each once its preview is closed too.
// The upload job never holds the device object: it gets snapshots taken on the GUI thread and a
// QPointer, and every result goes back to the GUI thread by a queued call that is dropped when
// the device object is gone or the batch is no longer the current one.
#include <QCoreApplication>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPixmap>
#include <QPointer>
#include <QScreen>
#include <QStringList>
#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>

#include "devices/kov_device/kov_device.h"
#include "devices/kov_device/screenshot_files.h"
#include "modules/usbcdc/cdc_kov.h"
#include "settings/app_settings.h"
#include "utilities/cloudupload/cloud_log_text.h"
#include "utilities/cloudupload/cloud_proto_https.h"
#include "utilities/cloudupload/cloud_replies.h"
#include "utilities/common/qml_helper.h"
#include "utilities/helper/helper.h"
#include "utilities/helper/path_helper.h"
#include "utilities/log/llog.h"
#include "utilities/platform/permissions.h"

namespace KOV {

namespace {

constexpr int kMaxScreenshotNameRetries = 10;
constexpr int kScreenshotFileType = 3;  // the cloud's "screen_shot"

// Upload jobs run one at a time, also across device objects.
std::mutex& UploadJobMutex() {
  static std::mutex mutex;
  return mutex;
}

// A cache-folder path for a new screenshot that names no existing file, if one comes up.
QString NewScreenshotPath() {
  const QString dir = PathHelper::GetScreenShotCacheDir();
  QString path = dir + QStringLiteral("/") +
                 PathHelper::generateUniqueFileName(QStringLiteral("screenshot"), QStringLiteral("jpg"));
  for (int retry = 0; retry < kMaxScreenshotNameRetries && QFileInfo::exists(path); ++retry) {
    path = dir + QStringLiteral("/") +
           PathHelper::generateUniqueFileName(QStringLiteral("screenshot"), QStringLiteral("jpg"));
  }
  return path;
}

}  // namespace

// ---- The upload job (worker thread) ----------------------------------------------------------------

class KovDevice::ScreenshotUploadJob {
 public:
  // Everything the job needs, taken on the GUI thread when it starts.
  struct Input {
    QPointer<KovDevice> device;
    quint64 batch = 0;
    pc_link_get_cur_meeting_all_info_ack_t info{};
    std::string pc_token;
    std::string base_url;
    QStringList paths;
  };

  static void Run(const Input& input);

 private:
  // Runs action on the GUI thread with the device object, unless it is gone by then.
  template <typename Action>
  static void PostToDevice(const QPointer<KovDevice>& device, Action action) {
    QCoreApplication* app = QCoreApplication::instance();
    if (app == nullptr) return;
    QMetaObject::invokeMethod(
        app,
        [device, action = std::move(action)]() {
          if (device.isNull()) {
            LOG(INFO) << "[Screenshot][Upload] result dropped, the device is gone";
            return;
          }
          action(*device);
        },
        Qt::QueuedConnection);
  }

  static void Fail(const Input& input) {
    const quint64 batch = input.batch;
    PostToDevice(input.device, [batch](KovDevice& device) { device.OnScreenshotUploadFailed(batch); });
  }
};

void KovDevice::ScreenshotUploadJob::Run(const Input& input) {
  // However the job ends, the upload of its pictures has ended.
  struct UploadEnd {
    const QStringList& paths;
    ~UploadEnd() { ScreenshotFiles::Instance().UploadEnded(paths); }
  } upload_end{input.paths};
  std::lock_guard<std::mutex> one_at_a_time(UploadJobMutex());
  const pc_link_get_cur_meeting_all_info_ack_t& info = input.info;
  const std::string device_id = pc_link_text(info.device_id);

  nlohmann::json meeting = nlohmann::json::object();
  meeting["local_meeting_id"] = pc_link_text(info.local_meeting_id);
  meeting["cloud_meeting_id"] = "";
  meeting["language"] = pc_link_text(info.language);
  meeting["start_time"] = static_cast<std::int64_t>(info.start_time());
  meeting["meeting_type"] = static_cast<int>(info.meeting_type);
  meeting["pc_token"] = input.pc_token;
  meeting["timezone"] = pc_link_text(info.timezone);
  meeting["base_url"] = input.base_url;
  meeting["device_id"] = device_id;

  LOG(INFO) << "[Screenshot][Upload] start, pending file count: " << input.paths.size();

  cloud::CloudProtoHttps& client = cloud::CloudProtoHttps::getInstance();
  std::string body;
  {
    // The reply body is the client's shared state: read it before anyone else may request.
    std::lock_guard<std::recursive_mutex> lock(cloud::CloudProtoHttps::requestMutex());
    const int result = client.meetingInit(meeting);
    if (result != 0) {
      LOG(ERROR) << "[Screenshot][Upload] Failed to initialize meeting, result: " << result;
      Fail(input);
      return;
    }
    body = client.lastResponse;
  }

  std::string cloud_meeting_id;
  if (!cloud::ReadCreatedMeetingId(body, &cloud_meeting_id)) {
    LOG(INFO) << "[Screenshot][Upload] meetingInit response: " << cloud::TextForLog(body);
    LOG(ERROR) << "[Screenshot][Upload] Invalid response format: missing meetingId";
    Fail(input);
    return;
  }
  LOG(INFO) << "[Screenshot][Upload] meeting initialized, cloud_meeting_id: " << cloud_meeting_id;

  for (int i = 0; i < input.paths.size(); ++i) {
    const QString& path = input.paths.at(i);
    const QFileInfo file(path);
    const bool exists = file.exists();
    const qint64 size = exists ? file.size() : 0;
    LOG(INFO) << "[Screenshot][Upload] file[" << i << "] path: " << path.toStdString()
              << " exists: " << (exists ? 1 : 0) << " size: " << size;
    if (!exists || size <= 0) {
      LOG(ERROR) << "[Screenshot][Upload] file[" << i
                 << "] missing or empty before upload, path: " << path.toStdString();
      Fail(input);
      return;
    }

    nlohmann::json upload = nlohmann::json::object();
    upload["cloud_meeting_id"] = cloud_meeting_id;
    upload["file_path"] = path.toStdString();
    upload["hash"] = Helper::GetFileMd5(path).toStdString();
    upload["file_type"] = kScreenshotFileType;
    upload["index"] = i;
    upload["pc_token"] = input.pc_token;
    upload["base_url"] = input.base_url;
    upload["device_id"] = device_id;

    std::string object_name;
    int result = 0;
    {
      std::lock_guard<std::recursive_mutex> lock(cloud::CloudProtoHttps::requestMutex());
      result = client.meetingFileUpload(upload, object_name);
    }
    if (result != 0) {
      LOG(ERROR) << "[Screenshot][Upload] file[" << i << "] upload FAILED, result: " << result
                 << " path: " << path.toStdString();
      Fail(input);
      return;
    }
    LOG(INFO) << "[Screenshot][Upload] file[" << i << "] upload OK, file_object_name: " << object_name;
    const quint64 batch = input.batch;
    PostToDevice(input.device,
                 [batch, object_name](KovDevice& device) { device.OnScreenshotUploaded(batch, object_name); });
  }
  LOG(INFO) << "[Screenshot][Upload] all files uploaded successfully";
}

// ---- The batch and its watchdog (GUI thread) -------------------------------------------------------

KovDevice::ScreenshotBatch::ScreenshotBatch(KovDevice* device) {
  watchdog.setSingleShot(true);
  QObject::connect(&watchdog, &QTimer::timeout, device, [device] { device->OnScreenshotWatchdogTimeout(); });
  // The final reply 37 ends the batch through the result it produces.
  QObject::connect(device, &KovDevice::notifyMarkResult, device,
                   [device](int result) { device->OnScreenshotResult(result); });
}

KovDevice::ScreenshotBatch::~ScreenshotBatch() {
  ScreenshotFiles::Instance().UploadEnded(files);
  if (stage == ScreenshotBatch::Stage::Idle) return;
  QCoreApplication* app = QCoreApplication::instance();
  if (app == nullptr || QThread::currentThread() != app->thread()) return;
  LOG(WARNING) << "[Screenshot] device released with a screenshot batch unfinished";
  QmlHelper::Singleton()->NotifyMarkResult(ScreenshotFailed);
}

// A capture, an accepted reply 36 or an uploaded file: the batch lives on (the last reply 37 ends it).
void KovDevice::NoteScreenshotProgress() { screenshot_batch_.watchdog.start(GetTimings().screenshotWatchdogMs); }

void KovDevice::EndScreenshotBatch() {
  // Pictures not handed to an upload job will not be uploaded.
  ScreenshotFiles::Instance().UploadEnded(screenshot_batch_.files);
  screenshot_batch_.files.clear();
  screenshot_batch_.stage = ScreenshotBatch::Stage::Idle;
  screenshot_batch_.watchdog.stop();
}

void KovDevice::OnScreenshotWatchdogTimeout() {
  if (screenshot_batch_.stage == ScreenshotBatch::Stage::Idle) return;
  LOG(WARNING) << "[Screenshot] batch made no progress, abandoned, pending paths: " << pending_screenshots_.size();
  pending_screenshots_.clear();
  EndScreenshotBatch();
  emit notifyMarkResult(ScreenshotFailed);
}

void KovDevice::OnScreenshotResult(int result) {
  if (result != ScreenshotSucceeded && result != ScreenshotFailed) return;
  if (screenshot_batch_.stage == ScreenshotBatch::Stage::Uploading && pending_screenshots_.isEmpty()) {
    EndScreenshotBatch();
  }
}

void KovDevice::OnScreenshotUploaded(quint64 batch, const std::string& objectName) {
  if (batch != screenshot_batch_.id || screenshot_batch_.stage != ScreenshotBatch::Stage::Uploading) {
    LOG(WARNING) << "[Screenshot] upload result of an abandoned batch dropped";
    return;
  }
  NoteScreenshotProgress();
  emit markMeetingShotPointRequested(objectName);
}

void KovDevice::OnScreenshotUploadFailed(quint64 batch) {
  if (batch != screenshot_batch_.id || screenshot_batch_.stage != ScreenshotBatch::Stage::Uploading) {
    LOG(WARNING) << "[Screenshot] upload result of an abandoned batch dropped";
    return;
  }
  pending_screenshots_.clear();
  EndScreenshotBatch();
  emit notifyMarkResult(ScreenshotFailed);
}

// ---- Capture and hand-back (GUI thread) ------------------------------------------------------------

// Starts a screenshot mark (permission, pending batch, hide windows, capture after a delay).
void KovDevice::MarkMeetingPicture() {
  LOG(INFO) << "[Screenshot] MarkMeetingPicture triggered";
  const int status = CheckPermissionWithPrompt(MacPermissionScreenCapture, false);
  if (status == MacPermissionNotDetermined || status == MacPermissionDenied) {
    LOG(WARNING) << "[Screenshot] screen recording permission not granted, status: " << status;
    CheckPermissionWithPrompt(MacPermissionScreenCapture, true);
    return;
  }
  const qsizetype pending = pending_screenshots_.size();
  if (pending > 0 || screenshot_batch_.stage == ScreenshotBatch::Stage::Capturing) {
    LOG(WARNING) << "[Screenshot] previous screenshot batch still pending (" << pending
                 << " paths left), reject new request";
    emit notifyMarkResult(ScreenshotUploading);
    return;
  }
  emit AppSettings::Singleton()->hideCurrentWindow();
  screenshot_time_point_ = GetMeetingDuration();
  const quint64 batch = ++screenshot_batch_.id;
  screenshot_batch_.stage = ScreenshotBatch::Stage::Capturing;
  NoteScreenshotProgress();
  QTimer::singleShot(GetTimings().screenshotCaptureDelayMs, this, [this, batch] {
    if (screenshot_batch_.id == batch && screenshot_batch_.stage == ScreenshotBatch::Stage::Capturing)
      CaptureAllScreens();
  });
}

// Captures every screen into the pending list and asks for the meeting information.
void KovDevice::CaptureAllScreens() {
  pending_screenshots_.clear();
  const int count = static_cast<int>(QGuiApplication::screens().size());
  LOG(INFO) << "[Screenshot] start capturing, screen count: " << count;
  for (int i = 0; i < count; ++i) {
    const QList<QScreen*> screens = QGuiApplication::screens();
    if (i >= screens.size() || screens.at(i) == nullptr) continue;
    QScreen* screen = screens.at(i);
    const QRect geometry = screen->geometry();
    const QPixmap pixmap = screen->grabWindow(0, geometry.x(), geometry.y(), geometry.width(), geometry.height());
    LOG(INFO) << "[Screenshot] screen[" << i << "] pixmap width:" << pixmap.width() << " height: " << pixmap.height();
    LOG(INFO) << "[Screenshot] screen[" << i << "] geometry "
              << " x: " << geometry.x() << " y: " << geometry.y() << " width: " << geometry.width()
              << " height: " << geometry.height();
    if (pixmap.isNull()) {
      LOG(ERROR) << "[Screenshot] screen[" << i << "] pixmap is Null";
      continue;
    }
    const QString path = NewScreenshotPath();
    LOG(INFO) << "[Screenshot] screen[" << i << "] saving to: " << path.toStdString();
    const bool saved = ScreenshotFiles::Save(pixmap, path);
    const QFileInfo file(path);
    const bool exists = file.exists();
    const qint64 size = exists ? file.size() : 0;
    if (saved && exists && size > 0) {
      LOG(INFO) << "[Screenshot] screen[" << i << "] save OK, size: " << size << " path: " << path.toStdString();
      ScreenshotFiles::Instance().Add(path);
      screenshot_batch_.files.append(path);
      pending_screenshots_.append(path);
      emit showScreenshotOnAllScreens(path, i);
    } else {
      LOG(ERROR) << "[Screenshot] screen[" << i << "] save FAILED, save_ok: " << (saved ? 1 : 0)
                 << " exists: " << (exists ? 1 : 0) << " size: " << size << " path: " << path.toStdString();
    }
  }

  const qsizetype saved_count = pending_screenshots_.size();
  if (saved_count == 0) {
    LOG(ERROR) << "[Screenshot] screen shotpixmap is Null, no file saved";
    EndScreenshotBatch();
    emit notifyMarkResult(ScreenshotFailed);
    return;
  }
  LOG(INFO) << "[Screenshot] capture finished, " << saved_count << " file(s) saved";
  screenshot_batch_.stage = ScreenshotBatch::Stage::WaitingMeetingInfo;
  NoteScreenshotProgress();
  if (hid_mavlink_controller_) {
    SetMonitorCheckFlag(false);
    hid_mavlink_controller_->GetMeetingAllInfo();
  }
}

// Reply 36: starts the upload job of the batch waiting for it. The dispatch calls it on the
// device object's thread; a call from elsewhere is moved there first.
void KovDevice::UploadScreenShot(pc_link_get_cur_meeting_all_info_ack_t info) {
  if (QThread::currentThread() != thread()) {
    QMetaObject::invokeMethod(
        this, [this, info] { UploadScreenShot(info); }, Qt::QueuedConnection);
    return;
  }
  if (screenshot_batch_.stage != ScreenshotBatch::Stage::WaitingMeetingInfo) {
    LOG(WARNING) << "[Screenshot] unexpected meeting info reply ignored";
    return;
  }
  screenshot_batch_.stage = ScreenshotBatch::Stage::Uploading;
  NoteScreenshotProgress();

  ScreenshotUploadJob::Input input;
  input.device = this;
  input.batch = screenshot_batch_.id;
  input.info = info;
  input.pc_token = AppSettings::Singleton()->GetPcToken().toStdString();
  input.base_url = Helper::GetBindingAboutInfoUrl().remove(QStringLiteral("/deviceBinding")).toStdString();
  const SafeVector<QString> batch(pending_screenshots_);
  for (qsizetype i = 0; i < batch.size(); ++i) input.paths.append(batch.at(i));
  // The job holds the pictures it uploads from now on.
  for (const QString& path : std::as_const(screenshot_batch_.files)) {
    if (!input.paths.contains(path)) ScreenshotFiles::Instance().UploadEnded(path);
  }
  screenshot_batch_.files.clear();
  QThreadPool::globalInstance()->start([input = std::move(input)] { ScreenshotUploadJob::Run(input); });
}

// Command 37 for one uploaded file.
bool KovDevice::MarkMeetingshotPoint(std::string file_object_name) {
  if (!hid_mavlink_controller_) {
    LOG(ERROR) << "[Screenshot] MarkMeetingshotPoint failed, hid device is null, file_object_name: "
               << file_object_name;
    return false;
  }
  LOG(INFO) << "[Screenshot] MarkMeetingshotPoint, remaining before pop: " << pending_screenshots_.size()
            << " file_object_name: " << file_object_name;
  SetMonitorCheckFlag(false);
  pending_screenshots_.removeFirst();

  pc_link_meeting_screenshot_cmd_t cmd;
  std::memset(&cmd, 0, sizeof(cmd));
  pc_link_store_le32(cmd.time_point, static_cast<uint32_t>(screenshot_time_point_));
  constexpr std::size_t kNameSize = sizeof(cmd.file_object_name);
  if (file_object_name.size() > kNameSize) {
    LOG(WARNING) << "[Screenshot] file_object_name length " << file_object_name.size() << " exceeds buffer size "
                 << kNameSize << ", it will be truncated";
  }
  std::memcpy(cmd.file_object_name, file_object_name.data(), std::min(file_object_name.size(), kNameSize));
  const bool sent = hid_mavlink_controller_->MarkMeetingPicture(cmd);
  LOG(INFO) << "[Screenshot] MarkMeetingPicture send result: " << (sent ? 1 : 0);
  return sent;
}

}  // namespace KOV
