// One simulated device: its USB identity and interfaces, its bus state (plugged, unplugged,
// replugged, rebooted), the hidapi handles open on it, the wire between host and device with
// pacing, latency and faults, and the engine thread that runs its link stack. Every public
// method is thread-safe.
#pragma once

#include "conformance.h"
#include "device_model.h"
#include "device_state.h"
#include "event_log.h"
#include "kov_model.h"
#include "link_engine.h"
#include "link_faults.h"
#include "link_options.h"
#include "sim_types.h"

#include "kov_device_constants.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace kovsim {

struct InterfaceConfig {
  int number = 0;
  uint16_t usagePage = 0xFF00;
  uint16_t usage = 0x0001;
};

struct DeviceConfig {
  std::wstring serial = L"KOVSIM0001";
  bool serialAbsent = false;  // enumerate with a NULL serial_number
  uint16_t vendorId = KOV_USB_VENDOR_ID;
  uint16_t productId = KOV_USB_PRODUCT_ID;
  uint16_t releaseNumber = 0x0100;
  std::wstring manufacturer = L"Corvane";
  std::wstring product = L"Zorva";
  int interfaces = 1;
  int protocolInterface = 0;                 // index into the interfaces
  std::vector<InterfaceConfig> interfaceList;  // optional; filled from interfaces when empty
  LinkOptions link;
  Binding binding;             // the link-level model's stored binding
  HeartbeatRecord heartbeat;   // the link-level model's status
  // Set: the device model (KovModel) answers every command from this state and these options.
  std::optional<DeviceState> initial;
  ModelOptions modelOptions;
  std::shared_ptr<DeviceModel> model;  // null: the device model when initial is set, else the link-level model
  std::optional<DisconnectText> disconnectText;
};

enum class When { BeforeOpen, Now };

// Shared by the registry and its devices: the seed and the assertion hook.
struct SimulatorShared {
  std::mutex mutex;
  std::function<void(const std::string&)> assertionHook;
  std::shared_ptr<std::function<void(const std::string&)>> echo;  // every event as a text line
  DisconnectText defaultDisconnect = DisconnectText::Mac();

  void raise(const std::string& what);
  std::shared_ptr<std::function<void(const std::string&)>> echoSink();
};

class Device;

// The state behind one hid_device handle.
struct HandleState {
  std::shared_ptr<Device> device;
  int interfaceIndex = 0;
  uint64_t generation = 0;
  bool closed = false;
  std::atomic<bool> nonblocking{false};
  std::deque<std::pair<TimePoint, Report>> queue;  // readable reports, ordered by time
  std::set<std::wstring> texts;                    // every error text handed out stays valid
  const wchar_t* error = nullptr;
  TimePoint windowStart{};
  uint64_t windowReads = 0;
};

class Device : public std::enable_shared_from_this<Device> {
 public:
  Device(int number, const DeviceConfig& config, uint64_t seed, std::shared_ptr<SimulatorShared> shared);
  ~Device();
  Device(const Device&) = delete;
  Device& operator=(const Device&) = delete;

  int number() const { return number_; }
  std::wstring serial() const { return config_.serial; }
  bool plugged() const;
  uint64_t seed() const { return seed_; }

  // Bus (also through Simulator by serial).
  void unplug(std::optional<DisconnectText> text = std::nullopt);
  void replug(bool keepPersistentState);
  // Device-initiated reset on the same handle.
  void reboot();

  // Link control.
  void setLinkOptions(const LinkOptions& options);
  LinkOptions linkOptions() const;
  void setFaults(Direction direction, const LinkFaults& faults);
  LinkFaults faults(Direction direction) const;
  void queueRawReport(const Report& report, When when);
  void injectMavlinkFault(MavlinkFault fault, int count = 1);
  void sendSyncAhead(uint64_t ahead);
  void skipDataIds(uint64_t n);
  void unplugAfterReportsToHost(int n);
  // A failed write sets errno to EIO in the writing thread, as hidraw's write does. With
  // textLostToReader, the handle's error text is reset right after (as a concurrent
  // hid_read_timeout on another thread does), before the writer can ask hid_error for it.
  void failNextWrites(int n, std::wstring text = L"simulated write failure", bool textLostToReader = false);
  void setDisconnectText(const DisconnectText& text);

  // The model that answers commands; the link-level model unless a test installs another.
  std::shared_ptr<DeviceModel> model() const;
  std::shared_ptr<LinkModel> linkModel() const;  // null when another model is installed
  std::shared_ptr<KovModel> kovModel() const;    // null unless the device model is installed
  void setModel(std::shared_ptr<DeviceModel> model);
  bool deviceAction(const std::string& action, std::string* detail);

  // Observation.
  std::vector<Event> events() const;
  std::vector<Event> events(Layer layer) const;
  std::vector<Event> eventsSince(uint64_t mark) const;
  uint64_t eventMark() const;
  std::string dumpEvents() const;
  // The reassembled, decrypted payloads of every command cmd the device received after mark.
  std::vector<std::vector<uint8_t>> commandPayloads(int cmd, uint64_t mark = 0) const;
  Counters counters() const;
  LinkStatus linkStatus() const;
  bool waitFor(const std::function<bool(const Device&)>& predicate, Ms timeout) const;

  // Back end of the hidapi surface.
  struct InterfaceInfo {
    std::string path;
    int index = 0;
    InterfaceConfig config;
  };
  std::vector<InterfaceInfo> interfaces() const;
  const DeviceConfig& config() const { return config_; }
  uint64_t plugOrder() const;
  void setPlugOrder(uint64_t order);
  std::shared_ptr<HandleState> open(int interfaceIndex);
  void close(const std::shared_ptr<HandleState>& handle);
  int write(HandleState& handle, const unsigned char* data, size_t len);
  int read(HandleState& handle, unsigned char* data, size_t len, int milliseconds);
  const wchar_t* error(HandleState& handle);
  void apiViolation(HandleState* handle, const std::string& what);
  void stop();

 private:
  void run();
  void step(TimePoint now);
  void installListeners();
  void onBusRequest(BusRequest request);
  void deliverToHost(const Report& report, TimePoint now);
  void unplugLocked(const DisconnectText& text);
  void violation(const std::string& rule, const std::string& detail);
  void logLocked(Event event);
  void setError(HandleState& handle, const std::wstring& text);
  bool handleLive(const HandleState& handle) const;
  DisconnectText disconnectTextLocked() const;

  const int number_;
  DeviceConfig config_;
  const uint64_t seed_;
  std::shared_ptr<SimulatorShared> shared_;

  mutable std::mutex mutex_;
  mutable std::condition_variable engineCv_;
  mutable std::condition_variable readCv_;
  mutable std::condition_variable eventCv_;

  EventLog log_;
  Counters counters_;
  HostConformance conformance_;
  LinkEngine engine_;
  std::shared_ptr<DeviceModel> model_;
  std::shared_ptr<LinkModel> linkModel_;
  FaultInjector toHostFaults_;
  FaultInjector fromHostFaults_;

  bool plugged_ = true;
  uint64_t generation_ = 1;
  uint64_t plugOrder_ = 0;
  std::optional<DisconnectText> disconnectText_;
  std::optional<DisconnectText> unplugText_;
  std::vector<std::shared_ptr<HandleState>> handles_;
  std::deque<Report> staleReports_;
  std::multimap<TimePoint, Report> inbound_;
  TimePoint nextInboundSlot_{};
  TimePoint nextSendAt_{};
  int unplugAfterReports_ = 0;
  int failWrites_ = 0;
  std::wstring failWriteText_;
  bool failWriteTextLost_ = false;
  std::optional<TimePoint> lastResetAnswerDelivered_;
  std::optional<TimePoint> lastReportDelivered_;

  bool stopping_ = false;
  std::atomic<bool> modelChanged_{false};
  // What the model's listeners reach: the device until it stops. A listener that runs on another
  // thread holds the gate's mutex for its whole call, so stop() waits for it.
  struct ListenerGate {
    std::mutex mutex;
    std::atomic<Device*> device{nullptr};
    std::atomic<std::thread::id> engineThread{};
  };
  std::shared_ptr<ListenerGate> gate_ = std::make_shared<ListenerGate>();
  std::thread thread_;
};

// Conditions for Device::waitFor. "mark" is an eventMark() taken before the action under test.
namespace until {
using Predicate = std::function<bool(const Device&)>;
Predicate commandReceived(int cmd, uint64_t mark = 0, int count = 1);
// Command cmd arrived with exactly this payload (for example 35 with 34 12, or 30 with 01).
Predicate commandWithPayload(int cmd, std::vector<uint8_t> payload, uint64_t mark = 0);
Predicate replySent(int cmd, uint64_t mark = 0, int count = 1);
Predicate heartbeatRequests(int kind, int count, uint64_t mark = 0);
Predicate resetRequests(int count = 1, uint64_t mark = 0);
Predicate reportsFromHost(uint64_t count);
Predicate reportsToHost(uint64_t count);
}  // namespace until

}  // namespace kovsim
