// The automatic session end to end on Linux: the real audio-session monitor over /proc (shown only
// this test's own processes), a stand-in "MSTeams" holding six UDP sockets, the simulated device
// as the audio input and a signed-in account. The call brings the start offer; accepting it starts
// the meeting on the device; the call's end while recording brings the stop offer; accepting that
// stops the meeting.
// The fixture's header comes first: it brings the simulator's headers before Qt's.
#include "views/support/view_model_fixture.h"

#include <QSignalSpy>
#include <QTest>

#include <memory>

#include "app/view_model/meeting/monitor_meeting_list_model.h"
#include "app/view_model/meeting/monitor_meeting_view_model.h"
#include "session_monitor/own_processes.h"
#include "settings/app_settings.h"
#include "utilities/common/qml_helper.h"
#include "utilities/platform/audio_session_monitor_linux.h"

using KOV::MonitorMeetingListModel;
using KOV::MonitorMeetingViewModel;

class AutomaticSessionLiveTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    QVERIFY2(fx_.Start(), qPrintable(fx_.Error()));
    probe_ = std::make_shared<OwnProcessesProbe>();
    MonitorMeetingListModel::SetMonitorFactoryForTest(
        [probe = probe_] { return std::make_unique<AudioSessionMonitorLinuxImpl>(probe); });
  }

  void cleanupTestCase() { MonitorMeetingListModel::SetMonitorFactoryForTest({}); }

  void offerStartAndStop() {
    KOV::AppSettings::Singleton()->setUseAutoSession(true);
    auto list = std::make_shared<MonitorMeetingListModel>();
    MonitorMeetingViewModel view(list);
    fx_.AddSink([model = list.get()](std::shared_ptr<KOV::KovDevice>& device) { model->SetDevice(device); });

    ViewModelFixture::DeviceOptions options;
    options.state.audio_uac_input = 1;
    options.state.meet_status = 0;
    QVERIFY2(fx_.Connect(options), qPrintable(fx_.Error()));

    QSignalSpy starts(KOV::QmlHelper::Singleton(), &KOV::QmlHelper::openAutoSessionRemindStart);
    QSignalSpy stops(KOV::QmlHelper::Singleton(), &KOV::QmlHelper::openAutoSessionRemindStop);
    FakeApp teams;
    QVERIFY(teams.start(QStringLiteral("MSTeams"), 6));
    probe_->allow(teams.pid());

    // A pass within a second, the confirmation 5 s later: about 7 s on a quiet machine.
    QVERIFY(starts.wait(30000));
    QCOMPARE(fx_.Written([&view] { view.autoSessionStart(); }), (ViewModelFixture::Commands{{31, {0}}}));
    QTRY_VERIFY_WITH_TIMEOUT((fx_.Refresh(), fx_.Current()->GetMeetingStatus() == 1), 10000);

    QVERIFY(teams.send("udp 0"));  // the call ends
    QVERIFY(stops.wait(30000));
    QCOMPARE(starts.count(), 1);
    QCOMPARE(fx_.Written([&view] { view.autoSessionStop(); }), (ViewModelFixture::Commands{{31, {1}}}));

    teams.quit();
    fx_.Reset();
  }

 private:
  ViewModelFixture fx_;
  std::shared_ptr<OwnProcessesProbe> probe_;
};

QTEST_MAIN(AutomaticSessionLiveTest)
#include "test_automatic_session_live.moc"
