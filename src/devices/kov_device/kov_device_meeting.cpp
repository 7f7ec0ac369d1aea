// Meeting control and marks: the manual and automatic meeting operations with their analytics
// reports, normal and task marks, the meeting information request and the meeting getters.
#include <memory>

#include "app/services/model_manager.h"
#include "app/view_model/user_information/user_information_view_model.h"
#include "app/view_model/component_timer.h"
#include "devices/kov_device/kov_device.h"
#include "modules/analysis/event_tracker.h"
#include "modules/usbcdc/cdc_kov.h"
#include "utilities/log/llog.h"

namespace KOV {

namespace {

const QString kMeetingControlComponent = QStringLiteral("meeting_control");

// The analytics file type of a meeting in the given mode.
QString MeetingFileType(int meeting_mode) {
  return meeting_mode == 0 ? QStringLiteral("transliterate and record") : QStringLiteral("transliterate");
}

// True when an account is signed in.
bool SignedIn() {
  const std::shared_ptr<UserInformationViewModel> user = ModelManager::GetInstance()->GetUserInformationViewModel();
  return user && user->enableLogin();
}

pc_link_meeting_op_cmd_t MeetingOpCommand(int op) {
  pc_link_meeting_op_cmd_t cmd{};
  cmd.meeting_op = static_cast<uint8_t>(op & 0xFF);
  return cmd;
}

}  // namespace

// Command 31 from the device views. Start and stop withdraw the meeting monitor's claim that it
// opened the meeting; pause and resume leave it.
bool KovDevice::KovMettingOperations(int op) {
  if (!hid_mavlink_controller_) return false;
  if (op != MeetingPause && op != MeetingResume) emit autoOpenSession(false);
  ReportMeetingOperate(op);
  return hid_mavlink_controller_->KovMettingOperations(MeetingOpCommand(op));
}

// Analytics report of a manual meeting operation, from the status cached at the call.
void KovDevice::ReportMeetingOperate(int op) {
  const EventTracker& tracker = EventTracker::getInstance();
  switch (op) {
    case MeetingStart:
      tracker.ReportRecordStartEvent(GetCurrentKovDevSN(), MeetingFileType(GetMeetingMode()), QStringLiteral("manual"));
      break;
    case MeetingStop: {
      const std::shared_ptr<ComponentTimer> timer = ModelManager::GetInstance()->GetComponentTimer();
      const float widget_time = timer ? timer->GetDuration(kMeetingControlComponent) : 0.0F;
      tracker.ReportRecordEndEvent(GetCurrentKovDevSN(), static_cast<float>(GetMeetingDuration()), widget_time,
                                   static_cast<float>(dev_status_.audio_speaker_volume), QStringLiteral("manual"));
      if (timer) timer->RemoveItem(kMeetingControlComponent);
      break;
    }
    case MeetingPause:
      tracker.ReportRecordPauseEvent(GetCurrentKovDevSN());
      break;
    default:
      break;  // resume and unknown operations are not reported
  }
}

// Automatic start, after the meeting monitor's user confirmed: only when signed in and no
// meeting is recording, paused or ending.
bool KovDevice::SetMettingStart() {
  if (!SignedIn()) return false;
  const int status = GetMeetingStatus();
  if (status == 1 || status == 2 || status == 4) return false;
  LOG(INFO) << "session app start";
  if (!hid_mavlink_controller_) return false;
  emit autoOpenSession(true);
  EventTracker::getInstance().ReportRecordStartEvent(GetCurrentKovDevSN(), MeetingFileType(GetMeetingMode()),
                                                     QStringLiteral("auto"));
  return hid_mavlink_controller_->KovMettingOperations(MeetingOpCommand(MeetingStart));
}

// Automatic stop, after the meeting monitor's user confirmed: only when signed in and a meeting
// is recording or paused (statuses 1, 2, 5, 6, 7).
bool KovDevice::SetMettingStop() {
  if (!SignedIn()) return false;
  const int status = GetMeetingStatus();
  if ((status & 0x3) == 0 || status == 3) return false;
  LOG(INFO) << "session app stop";
  if (!hid_mavlink_controller_) return false;
  const std::shared_ptr<ComponentTimer> timer = ModelManager::GetInstance()->GetComponentTimer();
  const float widget_time = timer ? timer->GetDuration(kMeetingControlComponent) : 0.0F;
  EventTracker::getInstance().ReportRecordEndEvent(GetCurrentKovDevSN(), static_cast<float>(GetMeetingDuration()),
                                                   widget_time, static_cast<float>(dev_status_.audio_speaker_volume),
                                                   QStringLiteral("auto"));
  if (timer) timer->RemoveItem(kMeetingControlComponent);
  return hid_mavlink_controller_->KovMettingOperations(MeetingOpCommand(MeetingStop));
}

// Command 33; the mark reply is judged by the type of the latest mark.
bool KovDevice::MarkMeetingNormalPoint() {
  if (!hid_mavlink_controller_) return false;
  SetMonitorCheckFlag(false);
  mark_type_ = MarkTypeNormal;
  pc_link_meeting_mark_cmd_t cmd{};
  cmd.mark_type = mark_type_;
  return hid_mavlink_controller_->MarkMeetingPoint(cmd);
}

bool KovDevice::MarkMeetingTaskPoint() {
  if (!hid_mavlink_controller_) return false;
  SetMonitorCheckFlag(false);
  mark_type_ = MarkTypeTask;
  pc_link_meeting_mark_cmd_t cmd{};
  cmd.mark_type = mark_type_;
  return hid_mavlink_controller_->MarkMeetingPoint(cmd);
}

// Command 36. Its reply is taken only while a screenshot batch waits for it.
bool KovDevice::GetMeetingInfo() {
  if (!hid_mavlink_controller_) return false;
  SetMonitorCheckFlag(false);
  return hid_mavlink_controller_->GetMeetingAllInfo();
}

// Meeting status (0 to 7), mode (0 to 3) and duration in seconds from the cached status.
int KovDevice::GetMeetingStatus() const { return dev_status_.meet_status(); }
int KovDevice::GetMeetingMode() const { return dev_status_.meet_mode(); }
int KovDevice::GetMeetingDuration() const { return static_cast<int32_t>(dev_status_.meet_long()); }

}  // namespace KOV
