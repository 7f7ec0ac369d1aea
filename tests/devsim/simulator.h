// The process-wide registry of simulated devices (the simulator's only global state) and the
// back end of its hidapi surface: enumeration, open by serial or path, handle accounting and
// the global error text. Tests drive it through this C++ interface while the host code runs.
#pragma once

#include "control.h"
#include "device.h"

#include <hidapi/hidapi.h>

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace kovsim {

struct GlobalCounters {
  uint64_t inits = 0;
  uint64_t exits = 0;
  uint64_t enumerations = 0;
  uint64_t opens = 0;
  uint64_t failedOpens = 0;
  uint64_t closes = 0;
  int openHandles = 0;
  int maxOpenHandles = 0;
  std::map<std::string, int> violations;  // api.* rules
  int totalViolations() const;
};

class Simulator {
 public:
  static Simulator& instance();

  Device& plug(const DeviceConfig& config);
  void unplug(const std::wstring& serial, std::optional<DisconnectText> text = std::nullopt);
  // Unplugs the device with that serial when it is plugged, then plugs it in again.
  Device& replug(const std::wstring& serial, bool keepPersistentState);
  // The most recently plugged device with that serial, or null.
  Device* find(const std::wstring& serial) const;
  std::vector<std::shared_ptr<Device>> devices() const;

  int openHandles() const;
  // Two handles open at once is a violation ("api.second_open_handle"); on by default.
  void failOnSecondOpenHandle(bool enabled);
  // Called for every violation (conformance or API), from whichever thread found it, possibly
  // while a device's lock is held: it must not call back into the simulator.
  void setAssertionHook(std::function<void(const std::string&)> hook);
  void setDefaultDisconnectText(const DisconnectText& text);
  void setSeed(uint64_t seed);
  uint64_t seed() const;
  GlobalCounters counters() const;
  // Unplugs and forgets every device; counters, seed and options back to their defaults.
  void reset();
  // Every event of every device as a text line (null: off).
  void setEventEcho(std::function<void(const std::string&)> echo);

  // Preloaded form: the fixture's start-up runs once per process; its control socket lives here.
  bool claimBoot();
  ControlServer& control() { return control_; }

  // Back end of the hidapi surface.
  int init();
  int exit();
  hid_device_info* enumerate(unsigned short vendorId, unsigned short productId);
  void freeEnumeration(hid_device_info* list);
  std::shared_ptr<HandleState> open(unsigned short vendorId, unsigned short productId, const wchar_t* serial);
  std::shared_ptr<HandleState> openPath(const char* path);
  void close(const std::shared_ptr<HandleState>& handle);
  const wchar_t* globalError();
  void setGlobalError(const std::wstring& text);
  void unsupportedCall(const char* function, HandleState* handle);

  ~Simulator();

 private:
  Simulator();
  std::shared_ptr<HandleState> openInterface(const std::shared_ptr<Device>& device, int index);
  std::vector<std::shared_ptr<Device>> pluggedInOrder() const;
  void apiViolation(const std::string& rule, const std::string& detail);

  mutable std::mutex mutex_;
  std::shared_ptr<SimulatorShared> shared_;
  std::vector<std::shared_ptr<Device>> devices_;
  uint64_t seed_ = 1;
  int nextNumber_ = 1;
  uint64_t nextPlugOrder_ = 1;
  bool failOnSecondOpen_ = true;
  GlobalCounters counters_;
  std::set<std::wstring> globalTexts_;
  const wchar_t* globalError_ = nullptr;
  bool booted_ = false;
  ControlServer control_;
};

}  // namespace kovsim
