// KOV::PcMavlink against the device simulator with no added latency: stream throughput in both
// directions (the report link's ceiling is 52 data bytes per 1 ms report, 52,000 B/s), the round
// trip of a small command with and without 5 % report loss, and the CPU time an idle open session
// costs per second. Prints one table; asserts nothing.
// The simulator's headers come first: one of its members is named like a Qt keyword macro.
#include "kovsim.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "modules/usbcdc/pcmav_link.h"

namespace {

using Clock = std::chrono::steady_clock;
using Bytes = std::vector<uint8_t>;

const QString kSerial = QStringLiteral("KOVBENCH01");
constexpr double kCeiling = 52000.0;
constexpr int kStreamCommand = 71;  // file transfer: any length, never encrypted, no re-send
constexpr int kSmallCommand = 43;   // one payload byte
constexpr int kBigReplyCommand = 35;

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

double ProcessCpuSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

// Runs the event loop until done() holds (checked after every event and every millisecond) or the
// time is up.
bool RunUntil(const std::function<bool()>& done, int timeout_ms) {
  if (done()) return true;
  QEventLoop loop;
  QTimer poll;
  poll.setInterval(1);
  QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
    if (done()) loop.quit();
  });
  QTimer::singleShot(timeout_ms, &loop, &QEventLoop::quit);
  poll.start();
  loop.exec();
  return done();
}

void Idle(int ms) {
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec();
}

// Replies to every command with a one-byte result, except the command whose reply is a long block.
class BenchModel : public kovsim::LinkModel {
 public:
  explicit BenchModel(Bytes big) : LinkModel(kovsim::Binding{}, kovsim::HeartbeatRecord{}), big_(std::move(big)) {}
  kovsim::Reply onCommand(const kovsim::HostCommand& command) override {
    kovsim::Reply reply;
    reply.payload = command.cmd == kBigReplyCommand ? big_ : Bytes{0};
    return reply;
  }

 private:
  Bytes big_;
};

struct Session {
  kovsim::Device* device = nullptr;
  std::unique_ptr<KOV::PcMavlink> link;
  QObject context;
  std::vector<std::pair<int, int>> replies;  // command, length

  explicit Session(const kovsim::LinkFaults& faults = {}, size_t big_reply = 0) {
    kovsim::Simulator::instance().reset();
    kovsim::DeviceConfig config;
    config.serial = kSerial.toStdWString();
    Bytes big(big_reply);
    for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<uint8_t>((i * 31 + 7) | 1);
    config.model = std::make_shared<BenchModel>(big);
    device = &kovsim::Simulator::instance().plug(config);
    device->setFaults(kovsim::Direction::HostToDevice, faults);
    device->setFaults(kovsim::Direction::DeviceToHost, faults);
    link = std::make_unique<KOV::PcMavlink>(kSerial);
    QObject::connect(link.get(), &KOV::PcMavlink::pcReadyRead, &context,
                     [this](int cmd, QByteArray, int len) { replies.emplace_back(cmd, len); });
    RunUntil([this] { return device->counters().resetResponsesSent > 0; }, 3000);
  }
  ~Session() {
    link.reset();
    kovsim::Simulator::instance().reset();
  }

  int Send(int cmd, const Bytes& payload) {
    return link->pc_link_snd_msg(cmd, payload.empty() ? nullptr : payload.data(), static_cast<int>(payload.size()), 1);
  }

  // Data bytes of type-0 reports in one direction since the mark.
  uint64_t DataBytes(kovsim::Direction dir, uint64_t mark) const {
    uint64_t total = 0;
    for (const kovsim::Event& e : device->eventsSince(mark)) {
      if (e.layer == kovsim::Layer::Hid && e.dir == dir && e.type == kovsim::hidtype::kData) total += static_cast<uint64_t>(e.len);
    }
    return total;
  }
};

struct Row {
  std::string measure;
  std::string value;
  std::string note;
};

std::string Format(const char* format, double a, double b = 0) {
  char text[128];
  std::snprintf(text, sizeof(text), format, a, b);
  return text;
}

// Host to device: file-transfer commands of 1,120 bytes (ten packets), a few in flight at once.
void StreamUp(std::vector<Row>& rows) {
  Session s;
  constexpr int kCommands = 120;
  constexpr int kInFlight = 6;  // 180 reports queued at most, inside the 400-package send list
  Bytes payload(1120);
  for (size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<uint8_t>((i * 13 + 5) | 1);
  const uint64_t mark = s.device->eventMark();
  const uint64_t before = s.device->counters().commandsReceived;
  int sent = 0;
  const auto start = Clock::now();
  RunUntil(
      [&] {
        const int received = static_cast<int>(s.device->counters().commandsReceived - before);
        while (sent < kCommands && sent - received < kInFlight) {
          s.Send(kStreamCommand, payload);
          ++sent;
        }
        return received >= kCommands;
      },
      60000);
  const double seconds = Seconds(Clock::now() - start);
  const double received = static_cast<double>(s.device->counters().commandsReceived - before);
  const double wire = static_cast<double>(s.DataBytes(kovsim::Direction::HostToDevice, mark));
  rows.push_back({"stream PC -> device", Format("%.0f B/s", received * payload.size() / seconds),
                  Format("command payload; report data %.0f B/s = %.0f %% of 52,000", wire / seconds,
                         100.0 * wire / seconds / kCeiling)});
}

// Device to host: replies of 25,000 bytes, one after the other.
void StreamDown(std::vector<Row>& rows) {
  constexpr size_t kReplySize = 25000;
  constexpr int kReplies = 6;
  Session s({}, kReplySize);
  const uint64_t mark = s.device->eventMark();
  uint64_t bytes = 0;
  const auto start = Clock::now();
  for (int i = 0; i < kReplies; ++i) {
    const size_t before = s.replies.size();
    s.Send(kBigReplyCommand, {static_cast<uint8_t>(i), 0});
    if (!RunUntil([&] { return s.replies.size() > before; }, 30000)) break;
    bytes += static_cast<uint64_t>(s.replies.back().second);
  }
  const double seconds = Seconds(Clock::now() - start);
  const double wire = static_cast<double>(s.DataBytes(kovsim::Direction::DeviceToHost, mark));
  rows.push_back({"stream device -> PC", Format("%.0f B/s", static_cast<double>(bytes) / seconds),
                  Format("reply payload; report data %.0f B/s = %.0f %% of 52,000", wire / seconds,
                         100.0 * wire / seconds / kCeiling)});
}

double Percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const size_t index = static_cast<size_t>(p * static_cast<double>(v.size() - 1) + 0.5);
  return v[std::min(index, v.size() - 1)];
}

// Round trip of a one-byte command, from the call to the reply signal.
void RoundTrip(std::vector<Row>& rows, double loss_percent, int samples) {
  kovsim::LinkFaults faults;
  faults.dropPercent = loss_percent;
  Session s(faults);
  std::vector<double> ms;
  int lost = 0;
  for (int i = 0; i < samples; ++i) {
    const size_t before = s.replies.size();
    const auto start = Clock::now();
    s.Send(kSmallCommand, {static_cast<uint8_t>(i & 1)});
    if (!RunUntil([&] { return s.replies.size() > before; }, 10000)) {
      ++lost;
      continue;
    }
    ms.push_back(Seconds(Clock::now() - start) * 1000.0);
  }
  const std::string label = loss_percent > 0 ? Format("round trip, %.0f %% loss", loss_percent) : "round trip";
  rows.push_back({label + " median", Format("%.2f ms", Percentile(ms, 0.5)),
                  Format("%.0f commands of 1 byte, one at a time", static_cast<double>(samples))});
  rows.push_back({label + " p99", Format("%.2f ms", Percentile(ms, 0.99)),
                  lost > 0 ? Format("%.0f without reply", lost) : std::string()});
}

// CPU time of the whole process per second of wall time, with the device plugged and idle, with
// and without an open session; the difference is the session's own cost.
void IdleCpu(std::vector<Row>& rows) {
  constexpr int kIdleMs = 3000;
  double without = 0;
  {
    kovsim::Simulator::instance().reset();
    kovsim::DeviceConfig config;
    config.serial = kSerial.toStdWString();
    kovsim::Simulator::instance().plug(config);
    Idle(200);
    const double cpu = ProcessCpuSeconds();
    Idle(kIdleMs);
    without = (ProcessCpuSeconds() - cpu) * 1000.0 / (kIdleMs / 1000.0);
    kovsim::Simulator::instance().reset();
  }
  double with = 0;
  {
    Session s;
    Idle(500);  // past the handshake
    const double cpu = ProcessCpuSeconds();
    Idle(kIdleMs);
    with = (ProcessCpuSeconds() - cpu) * 1000.0 / (kIdleMs / 1000.0);
  }
  rows.push_back({"idle open session CPU", Format("%.1f ms/s", with - without),
                  Format("process %.1f ms/s with the session, %.1f ms/s without", with, without)});
}

}  // namespace

int main(int argc, char** argv) {
  // The session reads the settings file: keep it out of the user's home.
  QTemporaryDir home;
  qputenv("HOME", home.path().toLocal8Bit());
  qputenv("XDG_CONFIG_HOME", (home.path() + QStringLiteral("/.config")).toLocal8Bit());
  qputenv("XDG_DATA_HOME", (home.path() + QStringLiteral("/.local/share")).toLocal8Bit());
  qputenv("XDG_CACHE_HOME", (home.path() + QStringLiteral("/.cache")).toLocal8Bit());
  QCoreApplication app(argc, argv);

  // The link logs every command; the table goes to the original standard output only.
  std::fflush(stdout);
  const int table_fd = dup(STDOUT_FILENO);
  FILE* table = fdopen(table_fd, "w");
  FILE* null_out = std::freopen("/dev/null", "w", stdout);
  FILE* null_err = std::freopen("/dev/null", "w", stderr);
  (void)null_out;
  (void)null_err;

  std::vector<Row> rows;
  StreamUp(rows);
  StreamDown(rows);
  RoundTrip(rows, 0, 500);
  RoundTrip(rows, 5, 300);
  IdleCpu(rows);

  std::fprintf(table, "%-32s %-14s %s\n", "measure", "value", "note");
  std::fprintf(table, "%-32s %-14s %s\n", "-------", "-----", "----");
  for (const Row& r : rows) std::fprintf(table, "%-32s %-14s %s\n", r.measure.c_str(), r.value.c_str(), r.note.c_str());
  std::fclose(table);
  return 0;
}
