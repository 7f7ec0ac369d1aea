/*
 * Keeps the list of simulated devices and answers hidapi-style calls on it. Enumerating and
 * opening work on a snapshot from pluggedInOrder(): the device creates the handle, then
 * openInterface() counts it here, and close() takes it off the count again. mutex_ guards the
 * list, counters, seed and global error text; the hook, echo and default disconnect text sit in
 * shared_, which each device receives and which has its own mutex. mutex_ is not recursive, so a
 * method that calls another locking method has to release it first.
 */
#include "simulator.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <cwchar>

namespace kovsim {

int GlobalCounters::totalViolations() const {
  int total = 0;
  for (const auto& v : violations) total += v.second;
  return total;
}

Simulator& Simulator::instance() {
  static Simulator simulator;
  return simulator;
}

Simulator::Simulator() : shared_(std::make_shared<SimulatorShared>()) {}

// The list is swapped out under the lock and the devices are stopped after it is released, so a
// slow stop() does not block other users of mutex_.
Simulator::~Simulator() {
  control_.stop();
  std::vector<std::shared_ptr<Device>> devices;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    devices.swap(devices_);
  }
  for (auto& d : devices) d->stop();
}

// Serials are not checked for duplicates. The returned reference does not own the device: the list
// does, until reset() or the destructor empties it.
Device& Simulator::plug(const DeviceConfig& config) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto device = std::make_shared<Device>(nextNumber_++, config, seed_, shared_);
  device->setPlugOrder(nextPlugOrder_++);
  devices_.push_back(device);
  return *device;
}

// Searches from the back, so of several devices with one serial the last one added is found. The
// raw pointer carries no ownership and must not be kept across reset().
Device* Simulator::find(const std::wstring& serial) const {
  std::lock_guard<std::mutex> lock(mutex_);
  for (auto it = devices_.rbegin(); it != devices_.rend(); ++it) {
    if ((*it)->serial() == serial) return it->get();
  }
  return nullptr;
}

std::vector<std::shared_ptr<Device>> Simulator::devices() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return devices_;
}

// An unknown serial is ignored. find() has released mutex_ by the time the device's own unplug()
// runs.
void Simulator::unplug(const std::wstring& serial, std::optional<DisconnectText> text) {
  if (Device* d = find(serial)) d->unplug(std::move(text));
}

// An unknown serial plugs in a new device with the default configuration and that serial;
// keepPersistentState has no effect then.
Device& Simulator::replug(const std::wstring& serial, bool keepPersistentState) {
  Device* d = find(serial);
  if (!d) {
    DeviceConfig config;
    config.serial = serial;
    return plug(config);
  }
  d->replug(keepPersistentState);
  // Locked only now, because find() and plug() take mutex_ themselves. The new number moves the
  // device to the end of the enumeration order: with orders 1 and 2, replugging the first gives it
  // 3, so it is listed second.
  std::lock_guard<std::mutex> lock(mutex_);
  d->setPlugOrder(nextPlugOrder_++);
  return *d;
}

int Simulator::openHandles() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return counters_.openHandles;
}

void Simulator::failOnSecondOpenHandle(bool enabled) {
  std::lock_guard<std::mutex> lock(mutex_);
  failOnSecondOpen_ = enabled;
}

void Simulator::setAssertionHook(std::function<void(const std::string&)> hook) {
  std::lock_guard<std::mutex> lock(shared_->mutex);
  shared_->assertionHook = std::move(hook);
}

void Simulator::setDefaultDisconnectText(const DisconnectText& text) {
  std::lock_guard<std::mutex> lock(shared_->mutex);
  shared_->defaultDisconnect = text;
}

void Simulator::setSeed(uint64_t seed) {
  std::lock_guard<std::mutex> lock(mutex_);
  seed_ = seed;
}

uint64_t Simulator::seed() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return seed_;
}

GlobalCounters Simulator::counters() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return counters_;
}

// Devices are unplugged and stopped outside mutex_, after the list has been emptied. booted_ is
// left alone, so claimBoot() still succeeds only once per process.
void Simulator::reset() {
  std::vector<std::shared_ptr<Device>> devices;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    devices.swap(devices_);
    seed_ = 1;
    nextNumber_ = 1;
    nextPlugOrder_ = 1;
    failOnSecondOpen_ = true;
    // Handles opened before the reset are still closed through close(), which decrements the
    // count. Starting from 0 with one handle open would end at -1.
    const int stillOpen = counters_.openHandles;
    counters_ = GlobalCounters{};
    counters_.openHandles = stillOpen;
  }
  for (auto& d : devices) {
    d->unplug(std::nullopt);
    d->stop();
  }
  std::lock_guard<std::mutex> lock(shared_->mutex);
  shared_->defaultDisconnect = DisconnectText::Mac();
}

void Simulator::setEventEcho(std::function<void(const std::string&)> echo) {
  std::lock_guard<std::mutex> lock(shared_->mutex);
  // An empty function becomes a null pointer, which means off. Holding the function by shared_ptr
  // lets a reader copy the pointer under the lock and call it after unlocking.
  shared_->echo = echo ? std::make_shared<std::function<void(const std::string&)>>(std::move(echo)) : nullptr;
}

// Test and set happen under one lock, so of several threads calling at once exactly one gets true.
bool Simulator::claimBoot() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (booted_) return false;
  booted_ = true;
  return true;
}

// The caller must hold mutex_, since counters_ is changed here without locking. raise() therefore
// runs under mutex_ too. A second open handle gives the text "hidapi: api.second_open_handle: 2
// handles open at once".
void Simulator::apiViolation(const std::string& rule, const std::string& detail) {
  ++counters_.violations[rule];
  shared_->raise("hidapi: " + rule + ": " + detail);
}

int Simulator::init() {
  std::lock_guard<std::mutex> lock(mutex_);
  ++counters_.inits;
  return 0;
}

int Simulator::exit() {
  std::lock_guard<std::mutex> lock(mutex_);
  ++counters_.exits;
  // The pointer refers to a string in globalTexts_, so it is cleared together with the set. Texts
  // obtained from globalError() are valid only until this call.
  globalError_ = nullptr;
  globalTexts_.clear();
  return 0;
}

// Set elements do not move when others are inserted, so a pointer returned earlier by
// globalError() survives later errors. A repeated text reuses its existing entry.
void Simulator::setGlobalError(const std::wstring& text) {
  std::lock_guard<std::mutex> lock(mutex_);
  globalError_ = globalTexts_.insert(text).first->c_str();
}

const wchar_t* Simulator::globalError() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!globalError_) globalError_ = globalTexts_.insert(L"Success").first->c_str();
  return globalError_;
}

// The copied shared_ptrs keep the devices alive while a caller walks the result, even if reset()
// empties the list meanwhile. A device may still be unplugged after the snapshot was taken.
std::vector<std::shared_ptr<Device>> Simulator::pluggedInOrder() const {
  std::vector<std::shared_ptr<Device>> out;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    out = devices_;
  }
  out.erase(std::remove_if(out.begin(), out.end(), [](const auto& d) { return !d->plugged(); }), out.end());
  std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a->plugOrder() < b->plugOrder(); });
  return out;
}

namespace {

// Allocated with malloc because freeEnumeration() releases it with free. The extra element holds
// the terminating null; a failed allocation gives null.
wchar_t* wideCopy(const std::wstring& s) {
  auto* out = static_cast<wchar_t*>(std::malloc((s.size() + 1) * sizeof(wchar_t)));
  if (out) std::wmemcpy(out, s.c_str(), s.size() + 1);
  return out;
}

// Zero is a wildcard for either number, so 0 and 0 match every device.
bool matches(const Device& d, unsigned short vid, unsigned short pid) {
  return (vid == 0 || d.config().vendorId == vid) && (pid == 0 || d.config().productId == pid);
}

}  // namespace

// Returns one entry per interface, not per device, in plug order. The counter has its own lock
// scope because setGlobalError() and pluggedInOrder() lock mutex_ again.
hid_device_info* Simulator::enumerate(unsigned short vendorId, unsigned short productId) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    ++counters_.enumerations;
  }
  setGlobalError(L"Success");
  hid_device_info* head = nullptr;
  // Points at the pointer to fill next: first head, then the next field of the last entry. This
  // keeps the order and needs no special case for the first entry.
  hid_device_info** tail = &head;
  for (const auto& d : pluggedInOrder()) {
    if (!matches(*d, vendorId, productId)) continue;
    const DeviceConfig& c = d->config();
    for (const auto& iface : d->interfaces()) {
      auto* info = new hid_device_info{};
      info->path = strdup(iface.path.c_str());
      info->vendor_id = c.vendorId;
      info->product_id = c.productId;
      info->serial_number = c.serialAbsent ? nullptr : wideCopy(c.serial);
      info->release_number = c.releaseNumber;
      info->manufacturer_string = wideCopy(c.manufacturer);
      info->product_string = wideCopy(c.product);
      info->usage_page = iface.config.usagePage;
      info->usage = iface.config.usage;
      info->interface_number = iface.config.number;
      info->next = nullptr;
      info->bus_type = HID_API_BUS_USB;
      *tail = info;
      tail = &info->next;
    }
  }
  if (!head) setGlobalError(L"No HID devices with requested VID/PID found in the system.");
  return head;
}

void Simulator::freeEnumeration(hid_device_info* list) {
  while (list) {
    // Read before the entry is deleted. The strings came from strdup and malloc, the entry itself
    // from new, so each is released in its own way.
    hid_device_info* next = list->next;
    std::free(list->path);
    std::free(list->serial_number);
    std::free(list->manufacturer_string);
    std::free(list->product_string);
    delete list;
    list = next;
  }
}

// The device decides first whether the interface can be opened; a refusal changes no counter here.
// A second open handle is reported as a violation, but the handle is still returned.
std::shared_ptr<HandleState> Simulator::openInterface(const std::shared_ptr<Device>& device, int index) {
  auto handle = device->open(index);
  if (!handle) return nullptr;
  std::lock_guard<std::mutex> lock(mutex_);
  ++counters_.opens;
  ++counters_.openHandles;
  counters_.maxOpenHandles = std::max(counters_.maxOpenHandles, counters_.openHandles);
  if (counters_.openHandles > 1 && failOnSecondOpen_) {
    apiViolation("api.second_open_handle", std::to_string(counters_.openHandles) + " handles open at once");
  }
  return handle;
}

// A null serial accepts any device, while a given serial never matches a device whose serial is
// absent. If a matching device refuses to open, the search goes on with the next one.
std::shared_ptr<HandleState> Simulator::open(unsigned short vendorId, unsigned short productId, const wchar_t* serial) {
  setGlobalError(L"Success");
  for (const auto& d : pluggedInOrder()) {
    if (!matches(*d, vendorId, productId)) continue;
    const DeviceConfig& c = d->config();
    if (serial && (c.serialAbsent || std::wcscmp(serial, c.serial.c_str()) != 0)) continue;
    // The first interface in enumeration order, as hidapi does.
    if (auto handle = openInterface(d, 0)) return handle;
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    ++counters_.failedOpens;
  }
  setGlobalError(L"Device with requested VID/PID/(SerialNumber) not found");
  return nullptr;
}

// A null or unknown path and a refused open all end in the same failure count and error text.
std::shared_ptr<HandleState> Simulator::openPath(const char* path) {
  setGlobalError(L"Success");
  if (path) {
    for (const auto& d : pluggedInOrder()) {
      for (const auto& iface : d->interfaces()) {
        if (iface.path == path) {
          if (auto handle = openInterface(d, iface.index)) return handle;
        }
      }
    }
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    ++counters_.failedOpens;
  }
  setGlobalError(L"hid_open_path: failed to open device");
  return nullptr;
}

// The handle and its device must not be null. The device closes its side before the count drops.
void Simulator::close(const std::shared_ptr<HandleState>& handle) {
  handle->device->close(handle);
  std::lock_guard<std::mutex> lock(mutex_);
  ++counters_.closes;
  --counters_.openHandles;
}

void Simulator::unsupportedCall(const char* function, HandleState* handle) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    apiViolation("api.unsupported", function);
  }
  // The call is recorded a second time at the device when a handle is given; without one only the
  // global counter sees it.
  if (handle && handle->device) handle->device->apiViolation(handle, function);
  setGlobalError(std::wstring(L"not supported by the simulator: ") + std::wstring(function, function + std::strlen(function)));
}

}  // namespace kovsim
