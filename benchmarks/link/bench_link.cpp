// KOV::PcMavlink against the device simulator with no added latency. Prints one table, asserts
// nothing:
// - stream throughput in each direction, clean and with 5 % report loss both ways, as report data
//   (stream bytes carried, each package counted once) against 52,000 B/s (52 data bytes per 1 ms
//   report) and against the framing ceiling (a 140-byte frame takes 52 + 52 + 36 bytes of three
//   reports: 140/156 of 52,000 = 46,667 B/s), and as command or reply payload;
// - the round trip of a one-byte command, from the call to the reply signal, for lone commands
//   (the link idle before each) and back to back, clean and with 5 % loss;
// - the CPU time and the send-thread wake-ups per second of an idle open session.
#include "kovsim.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>

#include <sys/prctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "modules/usbcdc/pcmav_link.h"

namespace {

using Clock = std::chrono::steady_clock;
using Bytes = std::vector<uint8_t>;

const QString kSerial = QStringLiteral("KOVBENCH01");
constexpr double kReportCeiling = 52000.0;                // 52 data bytes per 1 ms report
constexpr double kFramingCeiling = 52000.0 * 140 / 156;  // whole 140-byte frames: 46,667 B/s
constexpr int kStreamCommand = 71;    // file transfer: any length, never encrypted, no re-send
constexpr int kSmallCommand = 43;     // one payload byte, one-byte reply
constexpr int kBigReplyCommand = 35;  // answered with the stream block (outside the re-send set)
constexpr double kLossPercent = 5;

constexpr int kStreamSeconds = 5;         // feeding time of one stream run
constexpr int kStreamWarmUpMs = 300;      // left out of the measured window
constexpr int kRoundTripSamples = 1000;   // per row (the 99th percentile needs at least this many)
constexpr int kLoneGapMs = 5;             // idle time before each lone command
constexpr int kIdleMs = 3000;

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }
double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

double ProcessCpuSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

// Runs the event loop until done() holds (checked after every millisecond) or the time is up.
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
  QTimer::singleShot(ms, Qt::PreciseTimer, &loop, &QEventLoop::quit);
  loop.exec();
}

// Context switches (each sleep is one) and CPU time of the threads of this process: of the one
// named `name`, and of all of them.
struct ThreadUse {
  bool found = false;
  long long switches = 0;
  double cpu_ms = 0;
  long long process_switches = 0;
};

ThreadUse UseOfThreads(const std::string& name) {
  ThreadUse use;
  const QDir tasks(QStringLiteral("/proc/self/task"));
  for (const QString& tid : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
    const std::string dir = "/proc/self/task/" + tid.toStdString();
    long long switches = 0;
    std::ifstream status(dir + "/status");
    for (std::string line; std::getline(status, line);) {
      if (line.rfind("voluntary_ctxt_switches:", 0) == 0 || line.rfind("nonvoluntary_ctxt_switches:", 0) == 0) {
        switches += std::stoll(line.substr(line.find(':') + 1));
      }
    }
    use.process_switches += switches;
    std::ifstream comm(dir + "/comm");
    std::string thread_name;
    std::getline(comm, thread_name);
    if (thread_name != name) continue;
    use.found = true;
    use.switches = switches;
    std::ifstream schedstat(dir + "/schedstat");
    double run_ns = 0;
    schedstat >> run_ns;
    use.cpu_ms = run_ns / 1e6;
  }
  return use;
}

// What one thread that only waits 100 ms at a time costs here (the receive thread's read timeout):
// on a loaded virtual machine a wake-up after a long sleep costs far more than on bare metal.
double BareWaiterCpu() {
  std::mutex mutex;
  std::condition_variable cv;
  bool stop = false;
  const double before = ProcessCpuSeconds();
  std::thread waiter([&] {
    std::unique_lock<std::mutex> lock(mutex);
    while (!stop) cv.wait_for(lock, std::chrono::milliseconds(100));
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(kIdleMs));
  {
    std::lock_guard<std::mutex> lock(mutex);
    stop = true;
  }
  cv.notify_all();
  waiter.join();
  return (ProcessCpuSeconds() - before) * 1000.0 / (kIdleMs / 1000.0);
}

// Slots per second that a bare thread keeps on a fixed 1 ms schedule here (the send thread's rule:
// absolute wake-ups, a thread more than one slot late starts again from now). On a shared,
// loaded machine this is the ceiling of every stream figure below.
double BareScheduleSlotsPerSecond() {
  double slots_per_second = 0;
  std::thread thread([&] {
    prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
    constexpr auto kSlot = std::chrono::milliseconds(1);
    const auto start = Clock::now();
    auto slot = start;
    long passes = 0;
    while (Clock::now() - start < std::chrono::milliseconds(kIdleMs)) {
      ++passes;
      const auto next = slot + kSlot;
      const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(next.time_since_epoch()).count();
      const timespec at{static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)};
      while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr) == EINTR) {
      }
      const auto now = Clock::now();
      slot = now - next >= kSlot ? now : next;
    }
    slots_per_second = static_cast<double>(passes) / Seconds(Clock::now() - start);
  });
  thread.join();
  return slots_per_second;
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

kovsim::LinkFaults Loss(double percent) {
  kovsim::LinkFaults faults;
  faults.dropPercent = percent;
  return faults;
}

struct Session {
  kovsim::Device* device = nullptr;
  std::unique_ptr<KOV::PcMavlink> link;
  QObject context;
  std::vector<std::pair<Clock::time_point, int>> replies;  // arrival, payload length
  std::function<void()> on_reply;

  explicit Session(double loss_percent = 0, size_t big_reply = 0) {
    kovsim::Simulator::instance().reset();
    kovsim::DeviceConfig config;
    config.serial = kSerial.toStdWString();
    Bytes big(big_reply);
    for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<uint8_t>((i * 31 + 7) | 1);
    config.model = std::make_shared<BenchModel>(big);
    device = &kovsim::Simulator::instance().plug(config);
    link = std::make_unique<KOV::PcMavlink>(kSerial);
    // Timed at the signal itself, not at a later poll.
    QObject::connect(link.get(), &KOV::PcMavlink::pcReadyRead, &context, [this](int, QByteArray, int len) {
      replies.emplace_back(Clock::now(), len);
      if (on_reply) on_reply();
    });
    RunUntil([this] { return device->counters().resetResponsesSent > 0; }, 3000);
    // Loss starts after the handshake, so every run starts from the same state.
    device->setFaults(kovsim::Direction::HostToDevice, Loss(loss_percent));
    device->setFaults(kovsim::Direction::DeviceToHost, Loss(loss_percent));
  }
  ~Session() {
    link.reset();
    kovsim::Simulator::instance().reset();
  }

  int Send(int cmd, const Bytes& payload) {
    return link->pc_link_snd_msg(cmd, payload.empty() ? nullptr : payload.data(), static_cast<int>(payload.size()), 1);
  }
};

struct Row {
  std::string measure;
  std::string value;
  std::string note;
};

std::string Format(const char* format, double a, double b = 0, double c = 0, double d = 0) {
  char text[200];
  std::snprintf(text, sizeof(text), format, a, b, c, d);
  return text;
}

// Stream bytes in a window, each package id counted once: (time in ms since the run's start, bytes).
struct Timeline {
  std::vector<std::pair<double, double>> points;
  double Sum(double from_ms, double to_ms) const {
    double total = 0;
    for (const auto& [at, bytes] : points) {
      if (at >= from_ms && at < to_ms) total += bytes;
    }
    return total;
  }
};

void AddStreamRow(std::vector<Row>& rows, const std::string& label, const Timeline& data, const Timeline& payload) {
  const double from = kStreamWarmUpMs;
  const double to = kStreamSeconds * 1000.0;
  const double seconds = (to - from) / 1000.0;
  const double rate = data.Sum(from, to) / seconds;
  rows.push_back({label, Format("%.0f B/s", rate),
                  Format("report data: %.1f %% of the framing ceiling, %.1f %% of 52,000; payload %.0f B/s", 100.0 * rate / kFramingCeiling,
                         100.0 * rate / kReportCeiling, payload.Sum(from, to) / seconds)});
}

// Host to device: file-transfer commands of 1,120 bytes (ten packets, 30 reports), six in flight,
// for kStreamSeconds. Report data is what the device received, each package id once.
void StreamUp(std::vector<Row>& rows, double loss) {
  Session s(loss);
  constexpr int kInFlight = 6;  // 180 reports queued at most, inside the 400-package send list
  Bytes payload(1120);
  for (size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<uint8_t>((i * 13 + 5) | 1);
  const uint64_t mark = s.device->eventMark();
  const uint64_t before = s.device->counters().commandsReceived;
  int sent = 0;
  const auto start = Clock::now();
  const int64_t start_sim_ms = kovsim::elapsedMs(start);
  RunUntil(
      [&] {
        const int received = static_cast<int>(s.device->counters().commandsReceived - before);
        while (Clock::now() - start < std::chrono::seconds(kStreamSeconds) && sent - received < kInFlight) {
          s.Send(kStreamCommand, payload);
          ++sent;
        }
        return Clock::now() - start >= std::chrono::seconds(kStreamSeconds);
      },
      kStreamSeconds * 1000 + 1000);
  Timeline data;
  Timeline commands;
  std::set<uint64_t> ids;
  for (const kovsim::Event& e : s.device->eventsSince(mark)) {
    const double at = static_cast<double>(e.timeMs - start_sim_ms);
    if (e.dir != kovsim::Direction::HostToDevice) continue;
    if (e.layer == kovsim::Layer::Hid && (e.type == kovsim::hidtype::kData || e.type == kovsim::hidtype::kResendResponse) &&
        ids.insert(e.id).second) {
      data.points.emplace_back(at, e.len);
    } else if (e.layer == kovsim::Layer::Command && e.cmd == kStreamCommand) {
      commands.points.emplace_back(at, e.len);
    }
  }
  AddStreamRow(rows, loss > 0 ? Format("stream PC -> device, %.0f %% loss", loss) : "stream PC -> device", data, commands);
}

// Device to host: replies of 2,240 bytes (20 packets, 60 reports), six asked for at a time, for
// kStreamSeconds: the device always has data queued, also while a lost command waits for the next
// one to reveal its gap. Report data is what the host's report link delivered, in order.
void StreamDown(std::vector<Row>& rows, double loss) {
  constexpr size_t kReplySize = 2240;
  constexpr int kInFlight = 6;
  Session s(loss, kReplySize);
  std::mutex mutex;
  std::vector<std::pair<Clock::time_point, int>> chunks;
  chunks.reserve(1 << 16);
  QObject::connect(
      s.link.get(), &KOV::PcMavlink::pcReadyCallBack, &s.context,
      [&](QByteArray, int len) {
        std::lock_guard<std::mutex> lock(mutex);
        chunks.emplace_back(Clock::now(), len);
      },
      Qt::DirectConnection);
  const size_t replies_before = s.replies.size();
  int sent = 0;
  const auto start = Clock::now();
  RunUntil(
      [&] {
        const int received = static_cast<int>(s.replies.size() - replies_before);
        while (Clock::now() - start < std::chrono::seconds(kStreamSeconds) && sent - received < kInFlight) {
          s.Send(kBigReplyCommand, {static_cast<uint8_t>(sent), 0});
          ++sent;
        }
        return Clock::now() - start >= std::chrono::seconds(kStreamSeconds);
      },
      kStreamSeconds * 1000 + 1000);
  Timeline data;
  Timeline payload;
  {
    std::lock_guard<std::mutex> lock(mutex);
    for (const auto& [at, len] : chunks) data.points.emplace_back(Ms(at - start), len);
  }
  for (size_t i = replies_before; i < s.replies.size(); ++i) {
    payload.points.emplace_back(Ms(s.replies[i].first - start), s.replies[i].second);
  }
  QObject::disconnect(s.link.get(), &KOV::PcMavlink::pcReadyCallBack, &s.context, nullptr);
  AddStreamRow(rows, loss > 0 ? Format("stream device -> PC, %.0f %% loss", loss) : "stream device -> PC", data, payload);
}

double Percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const size_t index = static_cast<size_t>(p * static_cast<double>(v.size() - 1) + 0.5);
  return v[std::min(index, v.size() - 1)];
}

// Round trip of a one-byte command, from the call to the reply signal. Lone: the link has been
// idle for kLoneGapMs before each command. Back to back: each command is sent as soon as the
// previous reply arrived.
void RoundTrip(std::vector<Row>& rows, double loss, bool back_to_back) {
  Session s(loss);
  std::vector<double> ms;
  ms.reserve(kRoundTripSamples);
  int lost = 0;
  Clock::time_point sent_at;
  size_t expected = 0;
  QEventLoop loop;
  QTimer timeout;
  timeout.setSingleShot(true);
  timeout.setInterval(10000);

  std::function<void()> send_next = [&] {
    if (static_cast<int>(ms.size()) + lost >= kRoundTripSamples) {
      loop.quit();
      return;
    }
    expected = s.replies.size() + 1;
    sent_at = Clock::now();
    s.Send(kSmallCommand, {static_cast<uint8_t>((ms.size() + static_cast<size_t>(lost)) & 1)});
    timeout.start();
  };
  const auto next_after = [&](int gap_ms) {
    QTimer::singleShot(gap_ms, Qt::PreciseTimer, &s.context, [&] { send_next(); });
  };
  s.on_reply = [&] {
    if (s.replies.size() != expected) return;
    ms.push_back(Ms(s.replies.back().first - sent_at));
    timeout.stop();
    next_after(back_to_back ? 0 : kLoneGapMs);
  };
  QObject::connect(&timeout, &QTimer::timeout, &loop, [&] {
    ++lost;
    next_after(back_to_back ? 0 : kLoneGapMs);
  });
  next_after(back_to_back ? 0 : kLoneGapMs);
  loop.exec();
  s.on_reply = nullptr;

  std::string label = back_to_back ? "round trip, back to back" : "round trip, lone";
  if (loss > 0) label += Format(", %.0f %% loss", loss);
  rows.push_back({label + ": median", Format("%.2f ms", Percentile(ms, 0.5)),
                  std::to_string(ms.size()) + " one-byte commands" +
                      (back_to_back ? ", each sent at the previous reply" : ", the link idle 5 ms before each")});
  rows.push_back({label + ": p99", Format("%.2f ms", Percentile(ms, 0.99)),
                  Format("max %.2f ms", ms.empty() ? 0 : *std::max_element(ms.begin(), ms.end())) +
                      (lost > 0 ? Format(", %.0f without reply in 10 s", lost) : std::string())});
}

// CPU time of the whole process per second of wall time, with the device plugged and idle, with
// and without an open session (the difference is the session's own cost), and the send thread's
// own CPU time and wake-ups per second.
void IdleSession(std::vector<Row>& rows) {
  constexpr double kSeconds = kIdleMs / 1000.0;
  double without = 0;
  double wakeups_without = 0;
  {
    kovsim::Simulator::instance().reset();
    kovsim::DeviceConfig config;
    config.serial = kSerial.toStdWString();
    kovsim::Simulator::instance().plug(config);
    Idle(200);
    const ThreadUse before = UseOfThreads("kov-link-send");
    const double cpu = ProcessCpuSeconds();
    Idle(kIdleMs);
    without = (ProcessCpuSeconds() - cpu) * 1000.0 / kSeconds;
    wakeups_without = static_cast<double>(UseOfThreads("kov-link-send").process_switches - before.process_switches) / kSeconds;
    kovsim::Simulator::instance().reset();
  }
  double with = 0;
  ThreadUse before;
  ThreadUse after;
  {
    Session s;
    // One command, then past the idle syncs that confirm its ids: the state of a session that
    // sits open all day.
    s.Send(kSmallCommand, {1});
    RunUntil([&] { return !s.replies.empty(); }, 3000);
    Idle(1000);
    before = UseOfThreads("kov-link-send");
    const double cpu = ProcessCpuSeconds();
    Idle(kIdleMs);
    with = (ProcessCpuSeconds() - cpu) * 1000.0 / kSeconds;
    after = UseOfThreads("kov-link-send");
  }
  const double bare = BareWaiterCpu();
  rows.push_back({"idle open session: CPU", Format("%.2f ms/s", with - without),
                  Format("process %.2f ms/s with the session, %.2f without; a bare thread waiting 100 ms at a time "
                         "(the receive thread's read timeout) costs %.2f ms/s on this machine",
                         with, without, bare)});
  rows.push_back({"idle open session: process wake-ups",
                  Format("%.1f /s", static_cast<double>(after.process_switches - before.process_switches) / kSeconds - wakeups_without),
                  Format("context switches of all threads: %.1f /s with the session, %.1f /s without",
                         static_cast<double>(after.process_switches - before.process_switches) / kSeconds, wakeups_without)});
  if (before.found && after.found) {
    rows.push_back({"idle open session: send thread", Format("%.1f wake-ups/s", static_cast<double>(after.switches - before.switches) / kSeconds),
                    Format("%.3f ms/s of CPU (context switches and run time of kov-link-send)",
                           (after.cpu_ms - before.cpu_ms) / kSeconds)});
  } else {
    rows.push_back({"idle open session: send thread", "n/a", "thread kov-link-send not found"});
  }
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
  const double bare_slots = BareScheduleSlotsPerSecond();
  rows.push_back({"machine: bare 1 ms schedule", Format("%.0f slots/s", bare_slots),
                  Format("%.1f %% of 1,000: what a bare thread keeps here, the ceiling of the streams below", bare_slots / 10.0)});
  for (const double loss : {0.0, kLossPercent}) {
    StreamUp(rows, loss);
    StreamDown(rows, loss);
  }
  for (const double loss : {0.0, kLossPercent}) {
    RoundTrip(rows, loss, false);
    RoundTrip(rows, loss, true);
  }
  IdleSession(rows);

  std::fprintf(table, "%-44s %-16s %s\n", "measure", "value", "note");
  std::fprintf(table, "%-44s %-16s %s\n", "-------", "-----", "----");
  for (const Row& r : rows) std::fprintf(table, "%-44s %-16s %s\n", r.measure.c_str(), r.value.c_str(), r.note.c_str());
  std::fclose(table);
  return 0;
}
