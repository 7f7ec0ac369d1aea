/*
 * Simulates one HID device that host code opens, reads and writes while a thread of its own plays
 * the device side. A host write is checked, paced and put through the fault injector into
 * inbound_; the engine thread takes it out when it is due and hands it to the link engine. What
 * the engine sends passes a second injector into the time-ordered queue of each live protocol
 * handle, where read() waits for it. One mutex guards all of this, and three condition variables
 * separately wake the engine, the readers and the threads waiting for events. Each unplug moves to
 * a new generation, which makes handles opened earlier useless. Model listeners come in from other
 * threads through a gate that outlives the device.
 */
#include "device.h"

#include <pthread.h>

#include <algorithm>
#include <cerrno>
#include <random>
#include <sstream>

namespace kovsim {

// Copies the hook under the lock and calls it after release, so the hook may itself take the
// shared mutex. When the call comes from Device::violation, the device's mutex_ is still held.
void SimulatorShared::raise(const std::string& what) {
  std::function<void(const std::string&)> hook;
  {
    std::lock_guard<std::mutex> lock(mutex);
    hook = assertionHook;
  }
  if (hook) hook(what);
}

// Returns a shared_ptr copy, so a sink replaced by another thread stays alive until the caller has
// finished with it.
std::shared_ptr<std::function<void(const std::string&)>> SimulatorShared::echoSink() {
  std::lock_guard<std::mutex> lock(mutex);
  return echo;
}

namespace {

// The same seed and device number give the same key in every run, as the output of mt19937_64 is
// fixed by the C++ standard. The multiplication wraps modulo 2^64, which is well defined for
// unsigned values.
AesKey derivedK16(uint64_t seed, int number) {
  std::mt19937_64 rng(seed * 0x9E3779B97F4A7C15ull + static_cast<uint64_t>(number) + 0x4B3136);
  AesKey key{};
  for (auto& b : key) b = static_cast<uint8_t>(rng() & 0xFF);
  return key;
}

// Keeps printable ASCII and turns every other character into '?', so log lines stay plain text.
// The length in wide characters is unchanged.
std::string narrow(const std::wstring& w) {
  std::string s;
  for (wchar_t c : w) s += (c >= 32 && c < 127) ? static_cast<char>(c) : '?';
  return s;
}

}  // namespace

// The two injectors get different seeds so that their random streams are independent of each
// other. With seed 1, device 0 gets 32 and 33 and device 1 gets 34 and 35.
Device::Device(int number, const DeviceConfig& config, uint64_t seed, std::shared_ptr<SimulatorShared> shared)
    : number_(number),
      config_(config),
      seed_(seed),
      shared_(std::move(shared)),
      conformance_([this](const std::string& rule, const std::string& detail) { violation(rule, detail); },
                   KOV_PCLINK_DEFAULT_TOKEN),
      engine_(log_, counters_, conformance_, KOV_PCLINK_DEFAULT_TOKEN),
      toHostFaults_(seed * 31 + static_cast<uint64_t>(number) * 2 + 1),
      fromHostFaults_(seed * 31 + static_cast<uint64_t>(number) * 2 + 2) {
  // Builds the list from the count when none was given, with at least one entry. With interfaces =
  // 3 and protocolInterface = 0, entry 0 keeps the default usage page and entries 1 and 2 get
  // 0x000C.
  if (config_.interfaceList.empty()) {
    for (int i = 0; i < std::max(1, config_.interfaces); ++i) {
      InterfaceConfig ic;
      ic.number = i;
      if (i != config_.protocolInterface) {
        ic.usagePage = 0x000C;
        ic.usage = 0x0001;
      }
      config_.interfaceList.push_back(ic);
    }
  }
  // An explicit list overrides the configured count, so the two agree from here on.
  config_.interfaces = static_cast<int>(config_.interfaceList.size());
  // Must happen before engine_.setOptions below, so that the engine starts with a key.
  // setLinkOptions later relies on config_.link.k16 being set.
  if (!config_.link.k16) config_.link.k16 = derivedK16(seed_, number_);
  disconnectText_ = config_.disconnectText;
  // Wakes waitFor() and, if a sink is set, echoes the event with the serial in front. The local
  // shared_ptr keeps the sink alive during the call.
  log_.setListener([this](const Event& e) {
    eventCv_.notify_all();
    if (auto sink = shared_->echoSink(); sink && *sink) (*sink)("[" + narrow(config_.serial) + "] " + e.toString());
  });
  // A ready-made model wins over an initial state, and the link-level model is used when neither
  // is given.
  if (config_.model) {
    model_ = config_.model;
  } else if (config_.initial) {
    model_ = std::make_shared<KovModel>(*config_.initial, config_.modelOptions);
  } else {
    linkModel_ = std::make_shared<LinkModel>(config_.binding, config_.heartbeat);
    model_ = linkModel_;
  }
  // Drops the configuration's extra reference; otherwise a model replaced through setModel would
  // live as long as the device.
  config_.model.reset();
  // The gate must point here before installListeners(), or an early model change would find no
  // device and be lost.
  gate_->device = this;
  engine_.setModel(model_.get());
  engine_.setOptions(config_.link);
  model_->onAttach(narrow(config_.serial));
  installListeners();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    Event e;
    e.layer = Layer::Bus;
    e.text = "plug serial=" + narrow(config_.serial) + " interfaces=" + std::to_string(config_.interfaces) +
             " seed=" + std::to_string(seed_);
    logLocked(std::move(e));
  }
  // Started last, because run() uses the model, the engine options and the gate set up above.
  thread_ = std::thread([this] {
    pthread_setname_np(pthread_self(), "kovsim-device");
    run();
  });
}

// An open handle and its device own each other through shared_ptr, so a device with open handles
// is destroyed only after close() or an explicit stop() has taken them out of handles_.
Device::~Device() { stop(); }

// The listeners capture the gate, not the device, so a model that outlives the device can still
// call them: they find a null pointer and return. setModel calls this again for each new model.
void Device::installListeners() {
  std::shared_ptr<ListenerGate> gate = gate_;
  model_->setChangeListener([gate] {
    // The engine calls the model under the device lock; a change reported from there only
    // raises the flag, which the engine reads before it sleeps.
    if (std::this_thread::get_id() == gate->engineThread.load()) {
      if (Device* d = gate->device.load()) d->modelChanged_ = true;
      return;
    }
    // Lock order is the gate's mutex first, then mutex_. Code that holds mutex_ must not wait for
    // the gate.
    std::lock_guard<std::mutex> g(gate->mutex);
    Device* d = gate->device;
    if (!d) return;
    std::lock_guard<std::mutex> lock(d->mutex_);
    d->modelChanged_ = true;
    d->engineCv_.notify_all();
  });
  model_->setBusListener([gate](BusRequest request) {
    // On the engine thread mutex_ is already held, and unplug(), replug() and reboot() would lock
    // it a second time and deadlock.
    if (std::this_thread::get_id() == gate->engineThread.load()) return;  // never from inside an engine call
    std::lock_guard<std::mutex> g(gate->mutex);
    if (Device* d = gate->device.load()) d->onBusRequest(request);
  });
}

// Runs with the gate's mutex held but without mutex_, since each of the called methods locks
// mutex_ itself.
void Device::onBusRequest(BusRequest request) {
  switch (request) {
    case BusRequest::Unplug:
      unplug();
      break;
    case BusRequest::ReplugKeep:
      replug(true);
      break;
    case BusRequest::Reboot:
      reboot();
      break;
  }
}

// Ends the engine thread, fails blocked readers and cuts the model's way back to the device, in
// that order. A second call finds no thread to join and no handles.
void Device::stop() {
  {
    // The flag changes under the lock, so the engine thread cannot miss the wake-up between
    // testing stopping_ and going to sleep.
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
    engineCv_.notify_all();
  }
  // Joined without mutex_, which run() needs to return from its wait and leave the loop. The id
  // check keeps a thread from joining itself.
  if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
  std::shared_ptr<DeviceModel> m;
  std::vector<std::shared_ptr<HandleState>> handles;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    m = model_;
    // Handles the host still holds keep their state; the device forgets them.
    handles.swap(handles_);
    for (auto& h : handles) {
      h->closed = true;
      h->queue.clear();
    }
    // Readers asleep in read() wake, see closed and return -1.
    readCv_.notify_all();
  }
  {
    // mutex_ is free here on purpose: a change listener in progress holds the gate and may still
    // be waiting for mutex_.
    std::lock_guard<std::mutex> g(gate_->mutex);
    gate_->device = nullptr;
    // A thread id may be reused after the join, so a later thread could otherwise be taken for the
    // engine thread.
    gate_->engineThread = std::thread::id{};
  }
  if (m) {
    m->setChangeListener(nullptr);
    m->setBusListener(nullptr);
  }
}

// The caller holds mutex_. A timeMs of 0 counts as not set and is replaced by the current time.
void Device::logLocked(Event event) {
  if (event.timeMs == 0) event.timeMs = elapsedMs(Clock::now());
  log_.add(std::move(event));
}

// The caller holds mutex_, and the assertion hook runs under it. A hook that calls a locking
// method of this device, such as events(), would deadlock.
void Device::violation(const std::string& rule, const std::string& detail) {
  ++counters_.violations[rule];
  Event e;
  e.layer = Layer::Violation;
  e.rule = rule;
  e.ok = false;
  e.text = detail;
  logLocked(std::move(e));
  shared_->raise("device " + narrow(config_.serial) + ": conformance violation " + rule + ": " + detail);
}

// The handle may be null for calls that have none; the violation is still counted and logged.
void Device::apiViolation(HandleState* handle, const std::string& what) {
  std::lock_guard<std::mutex> lock(mutex_);
  violation("api.unsupported", what);
  if (handle) setError(*handle, L"not supported by the simulator");
}

bool Device::plugged() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return plugged_;
}

uint64_t Device::plugOrder() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return plugOrder_;
}

void Device::setPlugOrder(uint64_t order) {
  std::lock_guard<std::mutex> lock(mutex_);
  plugOrder_ = order;
}

// The text given to the current unplug wins, then the device's own, then the simulator-wide
// default. It takes the shared mutex while mutex_ is held, so no code may lock the two the other
// way round.
DisconnectText Device::disconnectTextLocked() const {
  if (unplugText_) return *unplugText_;
  if (disconnectText_) return *disconnectText_;
  std::lock_guard<std::mutex> lock(shared_->mutex);
  return shared_->defaultDisconnect;
}

// Does nothing on an unplugged device, so the first text and the generation stay as they are. A
// handle opened in generation 1 is dead once this sets 2, and a later replug does not revive it.
// Reports still in its queue can no longer be read, because read() tests liveness first.
void Device::unplugLocked(const DisconnectText& text) {
  if (!plugged_) return;
  plugged_ = false;
  unplugText_ = text;
  ++generation_;
  inbound_.clear();
  engine_.clearAll();
  Event e;
  e.layer = Layer::Bus;
  e.text = "unplug (" + narrow(text.text) + ")";
  logLocked(std::move(e));
  readCv_.notify_all();
  engineCv_.notify_all();
}

void Device::unplug(std::optional<DisconnectText> text) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!text) {
    // Clears the text of an earlier unplug, which would otherwise win in disconnectTextLocked().
    unplugText_.reset();
    text = disconnectTextLocked();
  }
  unplugLocked(*text);
}

void Device::replug(bool keepPersistentState) {
  std::lock_guard<std::mutex> lock(mutex_);
  // A plugged device goes through a full unplug first, so the generation moves on and the host has
  // to open it again.
  if (plugged_) unplugLocked(disconnectTextLocked());
  engine_.clearAll();
  model_->onReplug(keepPersistentState);
  staleReports_.clear();
  plugged_ = true;
  unplugText_.reset();
  // Disarms a pending automatic unplug, which belonged to the previous connection.
  unplugAfterReports_ = 0;
  Event e;
  e.layer = Layer::Bus;
  e.text = std::string("replug, persistent state ") + (keepPersistentState ? "kept" : "fresh");
  logLocked(std::move(e));
  engineCv_.notify_all();
}

// Unlike replug(), this leaves the generation alone, so open handles stay usable and reports
// already queued for them can still be read. Reports on their way to the device are lost.
void Device::reboot() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!plugged_) return;
  inbound_.clear();
  engine_.reboot();
  engineCv_.notify_all();
}

void Device::setLinkOptions(const LinkOptions& options) {
  std::lock_guard<std::mutex> lock(mutex_);
  LinkOptions o = options;
  // Options without a key keep the one in use, so a change of pacing, for example, does not switch
  // keys.
  if (!o.k16) o.k16 = config_.link.k16;
  config_.link = o;
  engine_.setOptions(o);
  engineCv_.notify_all();
}

LinkOptions Device::linkOptions() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return config_.link;
}

void Device::setFaults(Direction direction, const LinkFaults& faults) {
  std::lock_guard<std::mutex> lock(mutex_);
  (direction == Direction::DeviceToHost ? toHostFaults_ : fromHostFaults_).set(faults);
  // Any corruption above 0 % towards the device turns the stream checks off, and a later call with
  // 0 turns them on again.
  if (direction == Direction::HostToDevice) conformance_.setStreamChecksEnabled(faults.corruptPercent <= 0);
  Event e;
  e.layer = Layer::Fault;
  e.dir = direction;
  std::ostringstream s;
  s << "faults set: drop=" << faults.dropPercent << "% nth=" << faults.dropNth.size()
    << " dup=" << faults.duplicatePercent << "% delay=" << faults.delayPercent << "%/" << faults.delayMs
    << "ms reorder=" << faults.reorderPercent << "%/" << faults.reorderWindow << " corrupt=" << faults.corruptPercent
    << "% seed=" << seed_;
  e.text = s.str();
  logLocked(std::move(e));
}

LinkFaults Device::faults(Direction direction) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return (direction == Direction::DeviceToHost ? toHostFaults_ : fromHostFaults_).faults();
}

// Reports for BeforeOpen wait until the protocol interface is next opened and go straight into
// that handle's queue, past the fault injector and the counters. A replug discards them.
void Device::queueRawReport(const Report& report, When when) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (when == When::BeforeOpen) {
    staleReports_.push_back(report);
  } else {
    engine_.queueRawNow(report);
    engineCv_.notify_all();
  }
}

void Device::injectMavlinkFault(MavlinkFault fault, int count) {
  std::lock_guard<std::mutex> lock(mutex_);
  engine_.injectMavlinkFault(fault, count);
}

void Device::sendSyncAhead(uint64_t ahead) {
  std::lock_guard<std::mutex> lock(mutex_);
  engine_.sendSyncAhead(ahead);
  engineCv_.notify_all();
}

void Device::skipDataIds(uint64_t n) {
  std::lock_guard<std::mutex> lock(mutex_);
  engine_.skipDataIds(n);
}

// Counts reports the engine sends, including those the injector drops. With n = 2 the device
// unplugs right after the second one; 0 disarms it.
void Device::unplugAfterReportsToHost(int n) {
  std::lock_guard<std::mutex> lock(mutex_);
  unplugAfterReports_ = n;
}

// Replaces any earlier count instead of adding to it, so 0 cancels. The count is shared by all
// handles, and writes to a dead handle do not use it up.
void Device::failNextWrites(int n, std::wstring text, bool textLostToReader) {
  std::lock_guard<std::mutex> lock(mutex_);
  failWrites_ = n;
  failWriteText_ = std::move(text);
  failWriteTextLost_ = textLostToReader;
}

void Device::setDisconnectText(const DisconnectText& text) {
  std::lock_guard<std::mutex> lock(mutex_);
  disconnectText_ = text;
}

std::shared_ptr<DeviceModel> Device::model() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return model_;
}

std::shared_ptr<LinkModel> Device::linkModel() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return linkModel_;
}

std::shared_ptr<KovModel> Device::kovModel() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return std::dynamic_pointer_cast<KovModel>(model_);
}

// Null and the model already installed are ignored. The engine holds only a raw pointer, so the
// swap happens under mutex_, while the engine thread cannot be inside a model call.
void Device::setModel(std::shared_ptr<DeviceModel> model) {
  if (!model) return;
  std::shared_ptr<DeviceModel> old;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (model == model_) return;
    old = model_;
    model_ = std::move(model);
    linkModel_ = std::dynamic_pointer_cast<LinkModel>(model_);
    model_->onAttach(narrow(config_.serial));
    engine_.setModel(model_.get());
    installListeners();
  }
  if (old) {
    // The old model may be shared with a test and live on, so it must stop reporting to this
    // device.
    old->setChangeListener(nullptr);
    old->setBusListener(nullptr);
  }
}

bool Device::deviceAction(const std::string& action, std::string* detail) {
  std::shared_ptr<DeviceModel> m = model();
  // Called without mutex_, because the action may report a change or a bus request through the
  // listeners, which lock it. The local shared_ptr keeps the model alive if setModel replaces it
  // meanwhile.
  const bool ok = m->deviceAction(action, detail);
  std::lock_guard<std::mutex> lock(mutex_);
  Event e;
  e.layer = Layer::Bus;
  e.ok = ok;
  e.text = "device action " + action + (ok ? "" : " (not handled)");
  logLocked(std::move(e));
  engineCv_.notify_all();
  return ok;
}

std::vector<Event> Device::events() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return log_.all();
}

std::vector<Event> Device::events(Layer layer) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return log_.byLayer(layer);
}

std::vector<Event> Device::eventsSince(uint64_t mark) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return log_.since(mark);
}

uint64_t Device::eventMark() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return log_.lastNumber();
}

// events() returns a copy, so the formatting runs without holding up the engine.
std::string Device::dumpEvents() const {
  std::ostringstream s;
  for (const auto& e : events()) s << e.toString() << "\n";
  return s.str();
}

std::vector<std::vector<uint8_t>> Device::commandPayloads(int cmd, uint64_t mark) const {
  std::vector<std::vector<uint8_t>> out;
  for (const auto& e : eventsSince(mark)) {
    if (e.layer == Layer::Command && e.dir == Direction::HostToDevice && e.cmd == cmd) out.push_back(e.data);
  }
  return out;
}

Counters Device::counters() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return counters_;
}

LinkStatus Device::linkStatus() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return engine_.status();
}

// Returns true as soon as the predicate holds, and tests it once more after the deadline. The
// predicate runs without mutex_, since it calls locking methods such as counters().
bool Device::waitFor(const std::function<bool(const Device&)>& predicate, Ms timeout) const {
  const TimePoint deadline = Clock::now() + timeout;
  for (;;) {
    if (predicate(*this)) return true;
    std::unique_lock<std::mutex> lock(mutex_);
    const TimePoint now = Clock::now();
    if (now >= deadline) break;
    // An event logged between the predicate and the lock sends its wake-up too early, so a sleep
    // lasts at most about 20 ms. A quiet 50 ms timeout is waited out in steps of roughly 20, 20
    // and 10 ms.
    eventCv_.wait_until(lock, std::min(deadline, now + Ms(20)));
  }
  return predicate(*this);
}

// Needs no lock, as the interface list does not change after construction. The index is the
// position in the list that open() expects, while the path carries the interface number: device 0
// with number 1 gives "kovsim:0:1".
std::vector<Device::InterfaceInfo> Device::interfaces() const {
  std::vector<InterfaceInfo> out;
  for (size_t i = 0; i < config_.interfaceList.size(); ++i) {
    InterfaceInfo info;
    info.index = static_cast<int>(i);
    info.config = config_.interfaceList[i];
    info.path = "kovsim:" + std::to_string(number_) + ":" + std::to_string(info.config.number);
    out.push_back(info);
  }
  return out;
}

// The caller holds mutex_. The generation test rejects a handle from before an unplug even when
// the device is plugged again.
bool Device::handleLive(const HandleState& handle) const {
  return !handle.closed && plugged_ && handle.generation == generation_;
}

// Nodes of a std::set do not move, so the pointer stays valid while further texts are added. A
// repeated text reuses its entry.
void Device::setError(HandleState& handle, const std::wstring& text) {
  handle.error = handle.texts.insert(text).first->c_str();
}

// Returns null when unplugged. interfaceIndex must be a valid position in the interface list, and
// the device must be owned by a shared_ptr for shared_from_this().
std::shared_ptr<HandleState> Device::open(int interfaceIndex) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!plugged_) return nullptr;
  auto handle = std::make_shared<HandleState>();
  handle->device = shared_from_this();
  handle->interfaceIndex = interfaceIndex;
  handle->generation = generation_;
  handle->windowStart = Clock::now();
  ++counters_.hidOpens;
  const TimePoint now = Clock::now();
  // The stale reports go to the first handle opened on the protocol interface, stamped with the
  // current time so that they are readable at once. A second handle finds none left.
  if (interfaceIndex == config_.protocolInterface) {
    while (!staleReports_.empty()) {
      handle->queue.emplace_back(now, staleReports_.front());
      staleReports_.pop_front();
    }
    conformance_.onOpen();
    engine_.onOpen(now);
  }
  handles_.push_back(handle);
  Event e;
  e.layer = Layer::Bus;
  e.text = "open interface " + std::to_string(config_.interfaceList[static_cast<size_t>(interfaceIndex)].number);
  logLocked(std::move(e));
  engineCv_.notify_all();
  return handle;
}

void Device::close(const std::shared_ptr<HandleState>& handle) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Closing twice, or after stop(), changes nothing and is not counted again.
  if (handle->closed) return;
  handle->closed = true;
  handle->queue.clear();
  ++counters_.hidCloses;
  handles_.erase(std::remove(handles_.begin(), handles_.end(), handle), handles_.end());
  const bool protocolOpen = std::any_of(handles_.begin(), handles_.end(),
                                        [&](const auto& h) { return h->interfaceIndex == config_.protocolInterface; });
  if (!protocolOpen) engine_.onAllClosed();
  Event e;
  e.layer = Layer::Bus;
  e.text = "close";
  logLocked(std::move(e));
  readCv_.notify_all();
}

// Never blocks for pacing: it computes when the report will arrive and returns len at once. A dead
// handle is tested before injected failures, and the report goes nowhere in either case.
int Device::write(HandleState& handle, const unsigned char* data, size_t len) {
  std::lock_guard<std::mutex> lock(mutex_);
  ++counters_.hidWrites;
  const TimePoint now = Clock::now();
  if (!handleLive(handle)) {
    ++counters_.hidWritesFailed;
    // A configured write error text takes precedence over the disconnect text.
    setError(handle, config_.link.writeErrorText.empty() ? disconnectTextLocked().text : config_.link.writeErrorText);
    errno = ENODEV;
    return -1;
  }
  if (failWrites_ > 0) {
    --failWrites_;
    ++counters_.hidWritesFailed;
    setError(handle, failWriteTextLost_ ? std::wstring(L"Success") : failWriteText_);
    errno = EIO;
    Event e;
    e.layer = Layer::Fault;
    e.text = "hid_write fails";
    logLocked(std::move(e));
    return -1;
  }
  // Other interfaces accept the data and discard it, without conformance checks, pacing or faults.
  if (handle.interfaceIndex != config_.protocolInterface) return static_cast<int>(len);

  HostConformance::WriteContext context;
  context.lastResetAnswerDelivered = lastResetAnswerDelivered_;
  context.lastReportDelivered = lastReportDelivered_;
  // Gets the caller's bytes and length, before they are fitted to a report and altered by faults.
  conformance_.onHostWrite(data, len, now, context);

  Report report{};
  // Shorter data leaves the rest of the report zero, and bytes beyond kReportSize are cut off.
  std::copy(data, data + std::min(len, kReportSize), report.begin());
  const TimePoint slot = std::max(now, nextInboundSlot_);
  // With a pace of 1000 us and a latency of 2 ms, two writes at 0 ms take the slots 0 and 1 ms and
  // arrive at 2 and 3 ms. After a pause the slot is simply now.
  nextInboundSlot_ = slot + std::chrono::microseconds(config_.link.paceFromHostUs);
  const TimePoint base = slot + Ms(config_.link.latencyFromHostMs);
  // The pace is passed in whole milliseconds, at least 1: 500 us gives 1 and 4000 us gives 4.
  FaultInjector::Outcome outcome = fromHostFaults_.apply(report, std::max(1, config_.link.paceFromHostUs / 1000));
  if (outcome.dropped) ++counters_.reportsDroppedByFaults;
  if (outcome.dropped || outcome.duplicated || outcome.corrupted || outcome.delayed || outcome.reordered) {
    Event e;
    e.layer = Layer::Fault;
    e.dir = Direction::HostToDevice;
    e.type = report[1];
    e.id = reportId(report);
    e.text = std::string(outcome.dropped ? "drop " : "") + (outcome.duplicated ? "duplicate " : "") +
             (outcome.corrupted ? "corrupt " : "") + (outcome.delayed ? "delay " : "") +
             (outcome.reordered ? "reorder" : "");
    logLocked(std::move(e));
  }
  // A multimap keeps entries with equal times in insertion order, so reports due together are not
  // swapped.
  for (const auto& copy : outcome.copies) inbound_.emplace(base + Ms(copy.extraDelayMs), copy.report);
  engineCv_.notify_all();
  return static_cast<int>(len);
}

// Returns the bytes copied, 0 on timeout and -1 once the handle is closed or dead. A negative
// timeout waits without limit unless the handle is nonblocking; 0 only polls.
int Device::read(HandleState& handle, unsigned char* data, size_t len, int milliseconds) {
  std::unique_lock<std::mutex> lock(mutex_);
  ++counters_.hidReads;
  TimePoint now = Clock::now();
  // Counts calls per handle in windows of at least one second; the device keeps the highest count
  // reached on any handle.
  if (now - handle.windowStart >= std::chrono::seconds(1)) {
    handle.windowStart = now;
    handle.windowReads = 0;
  }
  ++handle.windowReads;
  counters_.maxReadCallsPerSecond = std::max(counters_.maxReadCallsPerSecond, handle.windowReads);
  if (milliseconds < 0 && handle.nonblocking) milliseconds = 0;
  const TimePoint deadline = milliseconds < 0 ? TimePoint::max() : now + Ms(milliseconds);
  // Each read resets the handle's error text, even while another thread is writing through the
  // same handle.
  setError(handle, L"Success");
  for (;;) {
    // Tested before handleLive(), which is false for a closed handle too and would give it the
    // disconnect text.
    if (handle.closed) {
      setError(handle, L"hid_read_timeout: handle closed");
      return -1;
    }
    if (!handleLive(handle)) {
      setError(handle, disconnectTextLocked().text);
      return -1;
    }
    now = Clock::now();
    // A report with latency or an added delay is already in the queue but stays invisible until
    // its time has come.
    if (!handle.queue.empty() && handle.queue.front().first <= now) {
      const Report r = handle.queue.front().second;
      handle.queue.pop_front();
      // A buffer smaller than a report gets only the beginning; the rest is lost, as the report
      // has left the queue.
      const size_t n = std::min(len, kReportSize);
      std::copy(r.begin(), r.begin() + static_cast<std::ptrdiff_t>(n), data);
      return static_cast<int>(n);
    }
    if (now >= deadline) return 0;
    TimePoint wake = deadline;
    // Sleeps until the first queued report is due or the deadline passes, whichever is earlier. A
    // new report wakes it through readCv_ to work this out again.
    if (!handle.queue.empty()) wake = std::min(wake, handle.queue.front().first);
    readCv_.wait_until(lock, wake);
  }
}

const wchar_t* Device::error(HandleState& handle) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!handle.error) setError(handle, L"Success");
  return handle.error;
}

// The caller holds mutex_. reportsToHost goes up before faults apply, so it includes reports that
// are then dropped.
void Device::deliverToHost(const Report& report, TimePoint now) {
  ++counters_.reportsToHost;
  FaultInjector::Outcome outcome = toHostFaults_.apply(report, std::max(1, config_.link.paceToHostUs / 1000));
  if (outcome.dropped) ++counters_.reportsDroppedByFaults;
  if (outcome.dropped || outcome.duplicated || outcome.corrupted || outcome.delayed || outcome.reordered) {
    Event e;
    e.layer = Layer::Fault;
    e.dir = Direction::DeviceToHost;
    e.type = report[1];
    e.id = reportId(report);
    e.text = std::string(outcome.dropped ? "drop " : "") + (outcome.duplicated ? "duplicate " : "") +
             (outcome.corrupted ? "corrupt " : "") + (outcome.delayed ? "delay " : "") +
             (outcome.reordered ? "reorder" : "");
    logLocked(std::move(e));
  }
  for (const auto& copy : outcome.copies) {
    const TimePoint at = now + Ms(config_.link.latencyToHostMs + copy.extraDelayMs);
    bool delivered = false;
    for (auto& handle : handles_) {
      if (handle->interfaceIndex != config_.protocolInterface || !handleLive(*handle)) continue;
      auto pos = std::upper_bound(handle->queue.begin(), handle->queue.end(), at,
                                  [](TimePoint t, const std::pair<TimePoint, Report>& entry) { return t < entry.first; });
      // Keeps the queue sorted by time, with equal times in sending order. A copy due at 15 ms
      // falls behind one sent later but due at 12 ms, and this is how a delay reorders reports.
      handle->queue.insert(pos, {at, copy.report});
      delivered = true;
    }
    // Copies that reached no live handle do not count. The times are when the reports become
    // readable, which may still lie ahead, and write() passes them to the conformance check.
    if (delivered) {
      if (!lastReportDelivered_ || at > *lastReportDelivered_) lastReportDelivered_ = at;
      if (copy.report[1] == hidtype::kResetResponse) lastResetAnswerDelivered_ = at;
    }
  }
  readCv_.notify_all();
  // Unplugging clears the engine and plugged_ in the middle of step(), so the send loop there
  // tests plugged_ again.
  if (unplugAfterReports_ > 0 && --unplugAfterReports_ == 0) unplugLocked(disconnectTextLocked());
}

// The caller holds mutex_. Due reports are handled before the timers run, so an answer that has
// arrived counts before a timeout is judged.
void Device::step(TimePoint now) {
  while (!inbound_.empty() && inbound_.begin()->first <= now) {
    const TimePoint arrived = inbound_.begin()->first;
    // Copied before the erase, which would destroy the entry.
    const Report r = inbound_.begin()->second;
    inbound_.erase(inbound_.begin());
    if (plugged_) engine_.onHostReport(r, now, arrived);
  }
  if (!plugged_) return;
  engine_.tick(now);
  const auto pace = std::chrono::microseconds(config_.link.paceToHostUs);
  while (plugged_ && now >= nextSendAt_) {
    Report r;
    if (!engine_.next(now, &r)) break;
    deliverToHost(r, now);
    // Drift-free: the next slot follows the one just used, not the (late) wake-up. A device more
    // than one slot late, or idle until now, starts its schedule again from now: no catch-up burst.
    const TimePoint slot = now - nextSendAt_ < pace ? nextSendAt_ : now;
    // With a pace of 1 ms and a slot at 10.0 ms, a wake-up at 10.3 gives 11.0 as the next slot,
    // while one at 12.5 gives 13.5.
    nextSendAt_ = slot + pace;
    // One report per step when paced; with a pace of 0 the loop sends everything the engine has
    // ready.
    if (pace.count() > 0) break;
  }
}

// Holds mutex_ for the whole loop except while it sleeps, so every engine and model call made from
// here runs under it.
void Device::run() {
  std::unique_lock<std::mutex> lock(mutex_);
  gate_->engineThread.store(std::this_thread::get_id());
  while (!stopping_) {
    const TimePoint now = Clock::now();
    // The flag is cleared before the step, so a change reported during the step stays visible to
    // the test after it.
    if (modelChanged_.exchange(false)) engine_.modelChanged();
    step(now);
    // Going to sleep here could leave a change raised by the model during the step unhandled for
    // up to 500 ms.
    if (modelChanged_) continue;
    TimePoint wake = now + Ms(500);
    if (!inbound_.empty()) wake = std::min(wake, inbound_.begin()->first);
    if (plugged_) {
      wake = std::min(wake, engine_.nextTimer(now));
      // Data ready to send waits for its slot; without data, the slot is no reason to wake.
      if (engine_.hasSendable()) wake = std::min(wake, std::max(nextSendAt_, now));
    }
    // A time that is already past would make the loop spin; a sleep of at least 100 us also gives
    // other threads a chance to take mutex_.
    wake = std::max(wake, now + std::chrono::microseconds(100));
    engineCv_.wait_until(lock, wake);
  }
}

namespace until {

namespace {
// Copies and scans all events after mark on every call, so a mark taken shortly before the action
// keeps waiting cheap.
int countEvents(const Device& d, uint64_t mark, const std::function<bool(const Event&)>& match) {
  int n = 0;
  for (const auto& e : d.eventsSince(mark)) {
    if (match(e)) ++n;
  }
  return n;
}
}  // namespace

// Captures its arguments by value, so the predicate may outlive the caller's variables. A count of
// 0 is met at once.
Predicate commandReceived(int cmd, uint64_t mark, int count) {
  return [=](const Device& d) {
    return countEvents(d, mark, [&](const Event& e) {
             return e.layer == Layer::Command && e.dir == Direction::HostToDevice && e.cmd == cmd;
           }) >= count;
  };
}

// The whole payload must match, in length as well as content; a matching beginning is not enough.
Predicate commandWithPayload(int cmd, std::vector<uint8_t> payload, uint64_t mark) {
  return [=](const Device& d) {
    const auto payloads = d.commandPayloads(cmd, mark);
    return std::find(payloads.begin(), payloads.end(), payload) != payloads.end();
  };
}

Predicate replySent(int cmd, uint64_t mark, int count) {
  return [=](const Device& d) {
    return countEvents(d, mark, [&](const Event& e) {
             return e.layer == Layer::Command && e.dir == Direction::DeviceToHost && e.cmd == cmd;
           }) >= count;
  };
}

// The kind is compared with the type of heartbeat events coming from the host.
Predicate heartbeatRequests(int kind, int count, uint64_t mark) {
  return [=](const Device& d) {
    return countEvents(d, mark, [&](const Event& e) {
             return e.layer == Layer::Heartbeat && e.dir == Direction::HostToDevice && e.type == kind;
           }) >= count;
  };
}

Predicate resetRequests(int count, uint64_t mark) {
  return [=](const Device& d) {
    return countEvents(d, mark, [&](const Event& e) {
             return e.layer == Layer::Hid && e.dir == Direction::HostToDevice && e.type == hidtype::kResetRequest;
           }) >= count;
  };
}

// Compares a running total, with no mark: to wait for 5 more reports, read the counter first and
// pass that value plus 5.
Predicate reportsFromHost(uint64_t count) {
  return [=](const Device& d) { return d.counters().reportsFromHost >= count; };
}

// Also met by reports that the fault injector dropped, since they are counted before faults apply.
Predicate reportsToHost(uint64_t count) {
  return [=](const Device& d) { return d.counters().reportsToHost >= count; };
}

}  // namespace until

}  // namespace kovsim
