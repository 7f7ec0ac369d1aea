/*
 * Moves raw HID reports between one device and the program. connect opens the device and starts a
 * thread that polls it and passes reports to the callback; sendCommand writes directly from the
 * caller's thread. disconnect stops that thread before closing the handle.
 */
#include "modules/usbcdc/hid_handler.h"

#include <hidapi.h>

#include <QString>

#include <cerrno>
#include <chrono>
#include <string>
#include <system_error>

#include "kov_device_constants.h"
#include "utilities/log/llog.h"

namespace KOV {

namespace {
constexpr int kReportSize = 64;
// Also bounds how long disconnect waits for an idle read to notice running_.
constexpr int kReadTimeoutMs = 100;
constexpr auto kIdleSleep = std::chrono::milliseconds(100);
}  // namespace

HidHandler::HidHandler() { connect(); }

HidHandler::~HidHandler() {
  disconnect();
  std::lock_guard<std::mutex> lock(callbackMutex_);
  readCallback_ = nullptr;
}

bool HidHandler::connect() {
  if (device_) return true;
  device_ = hid_open(KOV_USB_VENDOR_ID, KOV_USB_PRODUCT_ID, nullptr);
  if (!device_) return false;
  // Set before the thread starts, or its loop could end at once.
  running_ = true;
  readThread_ = std::thread(&HidHandler::readThreadFunc, this);
  return true;
}

// Must not be called from the callback, since the read thread cannot join itself. The join comes
// before hid_close so that no read uses a closed handle.
void HidHandler::disconnect() {
  running_ = false;
  if (readThread_.joinable()) readThread_.join();
  if (device_) {
    hid_close(device_);
    device_ = nullptr;
  }
}

int HidHandler::sendCommand(const unsigned char* data, unsigned long length) {
  if (!device_) return -1;
  errno = 0;
  const int written = hid_write(device_, data, length);
  if (written == -1) {
    // The device's error text is shared with the reading thread, whose next hid_read_timeout
    // resets it, possibly before it could be read here; errno is this thread's own.
    const int code = errno;
    std::string reason;
    if (code != 0) {
      reason = std::generic_category().message(code);
    } else if (const wchar_t* error = hid_error(device_)) {
      reason = QString::fromWCharArray(error).toStdString();
    }
    LOG(ERROR) << "hid write failed: " << reason;
    return -1;
  }
  return written;
}

void HidHandler::setReadCallback(ReadCallback callback) {
  std::lock_guard<std::mutex> lock(callbackMutex_);
  readCallback_ = std::move(callback);
}

void HidHandler::readThreadFunc() {
  unsigned char buffer[kReportSize] = {0};
  while (running_) {
    if (!device_) {
      std::this_thread::sleep_for(kIdleSleep);
      continue;
    }
    const int read = hid_read_timeout(device_, buffer, sizeof(buffer), kReadTimeoutMs);
    if (read <= 0) continue;
    ReadCallback callback;
    {
      std::lock_guard<std::mutex> lock(callbackMutex_);
      // Copied under the lock and called outside it, so a callback may itself call
      // setReadCallback.
      callback = readCallback_;
    }
    if (callback) callback(buffer, kReportSize);
  }
}

}  // namespace KOV
