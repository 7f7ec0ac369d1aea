// hidapi 0.13.1's C interface, implemented by the simulator. Compiled against the system
// <hidapi/hidapi.h> so that every signature matches; functions the link does not need fail and
// count a violation, so no call can reach a real hidapi library with a simulated handle.
// The preloaded form hides everything but these functions.
#pragma GCC visibility push(default)
#include <hidapi/hidapi.h>
#pragma GCC visibility pop

#include "simulator.h"

#if KOVSIM_PRELOAD
#include "preload.h"
#endif

#include <memory>

// Completes the type that hidapi's header only declares. The caller owns this thin wrapper, while
// the shared state behind it can outlive the wrapper when a running call holds its own reference.
struct hid_device_ {
  std::shared_ptr<kovsim::HandleState> state;
};

namespace {

kovsim::Simulator& sim() { return kovsim::Simulator::instance(); }

// Passes a failed open on as NULL, hidapi's own sign of failure. Otherwise the result is a heap
// object that hid_close must delete.
hid_device* wrap(std::shared_ptr<kovsim::HandleState> state) {
  if (!state) return nullptr;
  auto* dev = new hid_device_;
  dev->state = std::move(state);
  return dev;
}

// Reports the call to the simulator, with the handle's state when there is one, and returns
// hidapi's error value -1. Functions that return pointers ignore that value and give NULL
// themselves.
int unsupported(const char* function, hid_device* dev) {
  sim().unsupportedCall(function, dev ? dev->state.get() : nullptr);
  return -1;
}

}  // namespace

extern "C" {

int HID_API_EXPORT HID_API_CALL hid_init(void) {
#if KOVSIM_PRELOAD
  // In the preloaded form the simulator is booted before init() is called on it.
  kovsim::preload::boot();
#endif
  return sim().init();
}

int HID_API_EXPORT HID_API_CALL hid_exit(void) {
#if KOVSIM_PRELOAD
  // The preload part is shut down before the simulator's own exit().
  kovsim::preload::shutdown();
#endif
  return sim().exit();
}

struct hid_device_info HID_API_EXPORT* HID_API_CALL hid_enumerate(unsigned short vendor_id, unsigned short product_id) {
  return sim().enumerate(vendor_id, product_id);
}

void HID_API_EXPORT HID_API_CALL hid_free_enumeration(struct hid_device_info* devs) { sim().freeEnumeration(devs); }

HID_API_EXPORT hid_device* HID_API_CALL hid_open(unsigned short vendor_id, unsigned short product_id,
                                                 const wchar_t* serial_number) {
  return wrap(sim().open(vendor_id, product_id, serial_number));
}

HID_API_EXPORT hid_device* HID_API_CALL hid_open_path(const char* path) { return wrap(sim().openPath(path)); }

int HID_API_EXPORT HID_API_CALL hid_write(hid_device* dev, const unsigned char* data, size_t length) {
  if (!dev) {
    // Without a handle there is no per-device place for the message, so it goes to the global
    // error that hid_error(NULL) returns.
    sim().setGlobalError(L"hid_write: NULL device");
    return -1;
  }
  if (!data || length == 0) return -1;
  const auto state = dev->state;  // stays valid even if another thread closes the handle
  return state->device->write(*state, data, length);
}

int HID_API_EXPORT HID_API_CALL hid_read_timeout(hid_device* dev, unsigned char* data, size_t length, int milliseconds) {
  if (!dev || !data) {
    sim().setGlobalError(L"hid_read_timeout: NULL argument");
    return -1;
  }
  // A local reference, as in hid_write: a read may wait for a long time, and the state must
  // survive a hid_close from another thread meanwhile.
  const auto state = dev->state;
  return state->device->read(*state, data, length, milliseconds);
}

int HID_API_EXPORT HID_API_CALL hid_read(hid_device* dev, unsigned char* data, size_t length) {
  // Forwards the null handle so that hid_read_timeout records the error; reading the flag below
  // would dereference it.
  if (!dev) return hid_read_timeout(dev, data, length, 0);
  // By hidapi's convention a timeout of 0 returns at once and -1 blocks until a report arrives.
  return hid_read_timeout(dev, data, length, dev->state->nonblocking ? 0 : -1);
}

int HID_API_EXPORT HID_API_CALL hid_set_nonblocking(hid_device* dev, int nonblock) {
  if (!dev) return -1;
  // Used by hid_read to choose its timeout; hid_read_timeout passes on the caller's timeout
  // whatever this flag says.
  dev->state->nonblocking = nonblock != 0;
  return 0;
}

int HID_API_EXPORT HID_API_CALL hid_send_feature_report(hid_device* dev, const unsigned char*, size_t) {
  return unsupported("hid_send_feature_report", dev);
}

int HID_API_EXPORT HID_API_CALL hid_get_feature_report(hid_device* dev, unsigned char*, size_t) {
  return unsupported("hid_get_feature_report", dev);
}

int HID_API_EXPORT HID_API_CALL hid_get_input_report(hid_device* dev, unsigned char*, size_t) {
  return unsupported("hid_get_input_report", dev);
}

// Closes the simulated handle first, while the wrapper still holds its state, then frees the
// wrapper. The pointer must not be used afterwards; a null one is ignored.
void HID_API_EXPORT HID_API_CALL hid_close(hid_device* dev) {
  if (!dev) return;
  sim().close(dev->state);
  delete dev;
}

int HID_API_EXPORT_CALL hid_get_manufacturer_string(hid_device* dev, wchar_t*, size_t) {
  return unsupported("hid_get_manufacturer_string", dev);
}

int HID_API_EXPORT_CALL hid_get_product_string(hid_device* dev, wchar_t*, size_t) {
  return unsupported("hid_get_product_string", dev);
}

int HID_API_EXPORT_CALL hid_get_serial_number_string(hid_device* dev, wchar_t*, size_t) {
  return unsupported("hid_get_serial_number_string", dev);
}

struct hid_device_info HID_API_EXPORT* HID_API_CALL hid_get_device_info(hid_device* dev) {
  unsupported("hid_get_device_info", dev);
  return nullptr;
}

int HID_API_EXPORT_CALL hid_get_indexed_string(hid_device* dev, int, wchar_t*, size_t) {
  return unsupported("hid_get_indexed_string", dev);
}

HID_API_EXPORT const wchar_t* HID_API_CALL hid_error(hid_device* dev) {
  // The route to errors from calls that had no handle, such as a write to a null device.
  if (!dev) return sim().globalError();
  const auto state = dev->state;
  return state->device->error(*state);
}

HID_API_EXPORT const struct hid_api_version* HID_API_CALL hid_version(void) {
  unsupported("hid_version", nullptr);
  return nullptr;
}

HID_API_EXPORT const char* HID_API_CALL hid_version_str(void) {
  unsupported("hid_version_str", nullptr);
  return nullptr;
}

}  // extern "C"
