// KOV::HidHandler: a plain HID reader and writer over hidapi. It opens the first device with the
// device's USB vendor and product id, hands every report read on its own thread to a callback and
// writes raw reports. A standby transport: the running program talks through the link session.
#pragma once

#include <QObject>

#include <atomic>
#include <functional>
#include <mutex>
#include <thread>

struct hid_device_;

namespace KOV {

class HidHandler : public QObject {
  Q_OBJECT

 public:
  using ReadCallback = std::function<void(unsigned char*, unsigned long)>;

  // Opens the device as connect() does; no error when none is attached.
  HidHandler();
  ~HidHandler() override;

  HidHandler(const HidHandler&) = delete;
  HidHandler& operator=(const HidHandler&) = delete;

  // True at once when a device is open; otherwise opens one and starts the read thread.
  bool connect();
  // Stops and joins the read thread, then closes the device.
  void disconnect();
  // Writes one report: the hid_write result, or -1 when no device is open or the write failed.
  int sendCommand(const unsigned char* data, unsigned long length);
  // The callback runs on the read thread with a 64-byte buffer; it must hand data on itself.
  void setReadCallback(ReadCallback callback);

 private:
  void readThreadFunc();

  hid_device_* device_ = nullptr;
  std::thread readThread_;
  std::atomic<bool> running_{false};
  std::mutex callbackMutex_;
  ReadCallback readCallback_;
};

}  // namespace KOV
