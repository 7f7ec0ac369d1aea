// Fixture pieces of the screenshot tests: two offscreen screens side by side, the device's reply
// to the meeting information request, a log of every command the host queued, and a helper
// that lets the upload job and the queued hand-backs run to their end.
#pragma once

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTest>
#include <QThreadPool>

#include <cstdint>
#include <string>
#include <vector>

#include "devicelink/wrappers/wire_tap.h"
#include "devices/kov_device/kov_device_meeting_record.h"
#include "utilities/helper/cloud_hosts.h"

namespace shottest {

constexpr char kDeviceId[] = "KOVA12345";
constexpr char kLocalMeetingId[] = "LM-7";
constexpr std::uint64_t kStartTime = 1767225600;  // 2026-01-01 00:00:00 UTC

// The reply to command 36 of a device recording meeting kLocalMeetingId.
inline pc_link_get_cur_meeting_all_info_ack_t MeetingInfo() {
  pc_link_get_cur_meeting_all_info_ack_t info{};
  pc_link_set_text(info.device_id, kDeviceId);
  for (int i = 0; i < 8; ++i) info.start_time_le[i] = static_cast<uint8_t>(kStartTime >> (8 * i));
  info.meeting_type = 0;
  pc_link_set_text(info.language, "en_US");
  pc_link_set_text(info.local_meeting_id, kLocalMeetingId);
  pc_link_set_text(info.timezone, "Europe/Berlin");
  return info;
}

// Every summary-service host of the program (whatever environment and region) at `base`.
inline void SummaryHostsAt(const QString& base) {
  for (KOV::CloudHost host :
       {KOV::CloudHost::SummaryTestCN, KOV::CloudHost::SummaryTestOther, KOV::CloudHost::SummaryPreRelease,
        KOV::CloudHost::SummaryReleaseCN, KOV::CloudHost::SummaryReleaseUS, KOV::CloudHost::SummaryReleaseEU}) {
    KOV::CloudHosts::SetForTest(host, base);
  }
}

// Every command the host queued, kept across reads.
class WireLog {
 public:
  void Clear() {
    Pump();
    all_.clear();
  }
  std::vector<wiretap::Command> Of(int cmd) {
    Pump();
    std::vector<wiretap::Command> out;
    for (const wiretap::Command& c : all_) {
      if (c.cmd == cmd) out.push_back(c);
    }
    return out;
  }
  int Count(int cmd) { return static_cast<int>(Of(cmd).size()); }

 private:
  void Pump() {
    for (wiretap::Command& c : wiretap::Drain().commands) all_.push_back(std::move(c));
  }
  std::vector<wiretap::Command> all_;
};

// Runs pool jobs and the calls they queued for the GUI thread until nothing is left. Timers do
// not fire meanwhile, so a watchdog restarted by the hand-backs counts from their end.
inline void Settle() {
  for (int round = 0; round < 4; ++round) {
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::sendPostedEvents();
  }
}

// The file's bytes.
inline QByteArray Contents(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Runs the test object on an offscreen platform with two 320 x 200 screens side by side.
template <typename Test>
int RunOnTwoScreens(int argc, char** argv) {
  const QString config = QDir::temp().filePath(QStringLiteral("two_screens.json"));
  QFile file(config);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return 1;
  file.write(R"({"screens": [
    {"name": "left", "x": 0, "y": 0, "width": 320, "height": 200, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1},
    {"name": "right", "x": 320, "y": 0, "width": 320, "height": 200, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}
  ]})");
  file.close();
  const QByteArray platform = "offscreen:configfile=" + QFile::encodeName(config);
  std::vector<char*> args(argv, argv + argc);
  char platformOption[] = "-platform";
  args.push_back(platformOption);
  args.push_back(const_cast<char*>(platform.constData()));
  int appArgc = static_cast<int>(args.size());
  QApplication app(appArgc, args.data());
  Test test;
  return QTest::qExec(&test, argc, argv);
}

}  // namespace shottest
