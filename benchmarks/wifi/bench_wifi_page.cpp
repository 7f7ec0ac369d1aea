// The Wi-Fi page of the device settings window over the real list models (the list model, an item
// model and the two filter proxies, wired as at start-up) with 64 networks in range, in a 440 by
// 600 window whose scene graph is drawn on the GUI thread (the basic render loop), so that the
// figures hold all the GUI thread's work up to the frame. Prints one table, asserts nothing:
// - for the first list (64 rows made), for refreshes with the same 64 networks, and for refreshes
//   in which every strength moved by up to 4 (the order changes) and the list misses one of the 64
//   and holds one network never seen before: the GUI thread's CPU time from the list's delivery to
//   the end of the scene graph's sync (the GUI thread's part in any render loop) and to the frame
//   after it (the drawing included), the wall time to that frame (median and largest), and the
//   VmRSS growth over the rounds.
// The network in use is not faked; the page is shown with the Wi-Fi switch on.
// Arguments: [--rounds N] refreshes of each kind (30).
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QQmlEngine>
#include <QQmlError>
#include <QQuickStyle>
#include <QQuickView>
#include <QStandardPaths>
#include <QTimer>
#include <qqml.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "app/view_model/wifi/wifi_control_view_model.h"
#include "app/view_model/wifi/wifi_control_view_model_impl.h"
#include "app/view_model/wifi/wifi_list_model.h"
#include "bench_process.h"
#include "devices/kov_device/kov_device_records.h"
#include "views/support/control_library_qml.h"
#include "views/wifi/wifi_entries.h"

namespace {

// What the page reads of the device's own Wi-Fi state: the switch on, no network in use.
class ConnectedWifiStandIn : public QObject {
  Q_OBJECT
  Q_PROPERTY(bool wifiSwitch READ wifiSwitch CONSTANT)
  Q_PROPERTY(QString wifiName READ empty CONSTANT)
  Q_PROPERTY(QString macAddr READ empty CONSTANT)
  Q_PROPERTY(QString ipAddr READ empty CONSTANT)
  Q_PROPERTY(int wifiRssi READ zero CONSTANT)
  Q_PROPERTY(int ecnryMode READ zero CONSTANT)
  Q_PROPERTY(int connectStatus READ zero CONSTANT)

 public:
  bool wifiSwitch() const { return true; }
  QString empty() const { return {}; }
  int zero() const { return 0; }
  Q_INVOKABLE void operateKovWifiSwitch(bool) {}
  Q_INVOKABLE void disConnectThisWifi(const QString&, int) {}
};

using wifitest::Entry;

// As the device object delivers a list answer: the clear, then one addition per network.
void Deliver(KOV::WifiListModel& list, const std::vector<Entry>& networks) {
  list.onClearNetWorkList();
  for (const Entry& n : networks) list.onAddWiFiItem(wifitest::Info(n));
}

double ThreadCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

void Idle(int ms) {
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec();
}

struct Sample {
  double syncCpuMs = 0;  // up to the end of the scene graph's sync: the GUI thread's part in any render loop
  double cpuMs = 0;      // up to the frame, the drawing included
  double wallMs = 0;
};

// Delivers a list and waits for the frame after it; what the GUI thread spent meanwhile.
class Stopwatch {
 public:
  explicit Stopwatch(QQuickView& view) : view_(view) {
    QObject::connect(&view_, &QQuickWindow::afterSynchronizing, &view_, [this] {
      if (waiting_) sample_.syncCpuMs = ThreadCpuMs() - cpu_start_;
    }, Qt::DirectConnection);
    QObject::connect(&view_, &QQuickWindow::frameSwapped, &view_, [this] {
      if (!waiting_) return;
      sample_.cpuMs = ThreadCpuMs() - cpu_start_;
      sample_.wallMs = wall_.nsecsElapsed() / 1e6;
      waiting_ = false;
    });
  }

  Sample Measure(const std::function<void()>& deliver) {
    sample_ = {};
    waiting_ = true;
    cpu_start_ = ThreadCpuMs();
    wall_.start();
    deliver();
    view_.update();  // a frame follows also when nothing on the page changed
    if (!bench::RunUntil([this] { return !waiting_; }, 10000, 1)) std::printf("  (no frame within 10 s)\n");
    return sample_;
  }

 private:
  QQuickView& view_;
  QElapsedTimer wall_;
  double cpu_start_ = 0;
  bool waiting_ = false;
  Sample sample_;
};

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

void Report(const char* what, const std::vector<Sample>& samples, long rssGrowthKiB) {
  std::vector<double> sync;
  std::vector<double> cpu;
  std::vector<double> wall;
  for (const Sample& s : samples) {
    sync.push_back(s.syncCpuMs);
    cpu.push_back(s.cpuMs);
    wall.push_back(s.wallMs);
  }
  const auto max = [](const std::vector<double>& v) { return *std::max_element(v.begin(), v.end()); };
  std::printf("%-44s %8.2f %8.2f %8.2f %8.2f %8.2f %8.2f %8.2f\n", what, Median(sync), max(sync), Median(cpu),
              max(cpu), Median(wall), max(wall), rssGrowthKiB / 1024.0);
}

}  // namespace

int main(int argc, char** argv) {
  int rounds = 30;
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::strcmp(argv[i], "--rounds") == 0) rounds = std::max(1, std::atoi(argv[i + 1]));
  }
  // Everything on the GUI thread, drawing included.
  qputenv("QSG_RENDER_LOOP", "basic");
  QGuiApplication app(argc, argv);
  QStandardPaths::setTestModeEnabled(true);  // the settings store stays out of the user's folders
  QQuickStyle::setStyle(QStringLiteral("Basic"));

  // The list models as the composition root makes and binds them.
  auto list = std::make_shared<KOV::WifiListModel>();
  KOV::WifiControlViewModel known;
  KOV::WifiControlViewModel other;
  known.SetFilterTypeValue(1);
  other.SetFilterTypeValue(0);
  auto items = std::make_shared<KOV::WifiControlViewModelImpl>(list);
  known.Init(items);
  other.Init(items);
  ConnectedWifiStandIn connected;

  viewtest::RegisterControlLibrary();
  qmlRegisterSingletonInstance("KOV", 1, 0, "KnownWifiModel", &known);
  qmlRegisterSingletonInstance("KOV", 1, 0, "OtherWifiModel", &other);
  qmlRegisterSingletonInstance("KOV", 1, 0, "ConnectedWifiViewModel", &connected);

  QQuickView view;
  view.setResizeMode(QQuickView::SizeRootObjectToView);
  view.resize(440, 600);
  view.setSource(QUrl(QStringLiteral("qrc:/qml/kov_popup/kovsettings/WifiSettingsView.qml")));
  if (view.status() != QQuickView::Ready) {
    for (const QQmlError& e : view.errors()) std::printf("%s\n", qPrintable(e.toString()));
    return 1;
  }
  view.show();
  Stopwatch stopwatch(view);
  stopwatch.Measure([] {});
  Idle(500);

  // 64 networks: strengths spread over 5-100, eight remembered, most of them encrypted.
  std::vector<Entry> base;
  for (int i = 0; i < 64; ++i) {
    base.push_back({"Network-" + std::to_string(i), 5 + (i * 37) % 96, i % 5 == 0 ? 0 : 1 + i % 7, i % 8 == 0 ? 1 : 0});
  }

  std::printf("Wi-Fi page, 64 networks, %d rounds of each refresh (ms; MiB)\n", rounds);
  std::printf("%-44s %17s %17s %17s %8s\n", "", "CPU to sync", "CPU to frame", "wall to frame", "VmRSS");
  std::printf("%-44s %8s %8s %8s %8s %8s %8s %8s\n", "", "median", "max", "median", "max", "median", "max", "growth");
  const long emptyRss = bench::StatusKiB("VmRSS");
  const Sample first = stopwatch.Measure([&] { Deliver(*list, base); });
  Idle(500);
  const long filledRss = bench::StatusKiB("VmRSS");
  Report("first list (64 rows made)", {first}, filledRss - emptyRss);

  std::vector<Sample> same;
  for (int r = 0; r < rounds; ++r) {
    same.push_back(stopwatch.Measure([&] { Deliver(*list, base); }));
    Idle(20);
  }
  Idle(500);
  const long sameRss = bench::StatusKiB("VmRSS");
  Report("refresh, the same networks", same, sameRss - filledRss);

  std::mt19937 random(17);
  std::uniform_int_distribution<int> jitter(-4, 4);
  std::vector<Sample> changed;
  for (int r = 0; r < rounds; ++r) {
    std::vector<Entry> networks;
    for (int i = 0; i < 64; ++i) {
      if (i == r % 64) continue;
      Entry n = base[i];
      n.rssi = std::clamp(n.rssi + jitter(random), 0, 100);
      networks.push_back(n);
    }
    networks.push_back({"Passing-" + std::to_string(r), 5 + (r * 13) % 90, 2, 0});
    changed.push_back(stopwatch.Measure([&] { Deliver(*list, networks); }));
    Idle(20);
  }
  Idle(500);
  Report("refresh, strengths moved, one gone, one new", changed, bench::StatusKiB("VmRSS") - sameRss);
  std::printf("VmRSS: page empty %.1f MiB, with the 64 networks %.1f MiB, at the end %.1f MiB\n", emptyRss / 1024.0,
              filledRss / 1024.0, bench::StatusKiB("VmRSS") / 1024.0);
  std::printf("rows shown: %d known, %d other\n", known.itemCount(), other.itemCount());
  return 0;
}

#include "bench_wifi_page.moc"
