// KOV::Serial: the device's USB serial (CDC) port over QSerialPort, opened at 115200 baud 8N1 with
// a short reopen schedule; keeps the latest received chunk. Also finds the device's port by its USB
// vendor and product id. A standby transport: the running program talks over HID.
#pragma once

#include <QByteArray>
#include <QObject>
#include <QSerialPort>
#include <QString>

#include <vector>

class QTimer;

namespace KOV {

class Serial : public QObject {
  Q_OBJECT

 public:
  // Starts opening `portName`: one attempt now, then every 100 ms until 5 attempts have failed.
  explicit Serial(const QString& portName);
  ~Serial() override;

  bool OpenSeriaPort(const QString& portName);
  // Closes the port and tries the stored port name once more 100 ms later.
  void ReTryOpenSeriaPort();
  void StopOpenTimer();
  void CloseSerial();
  bool isOpen() const;
  QString GetSerialNname() const;
  QByteArray GetDatabuf() const;
  // True only when the port accepted every byte.
  bool SendData(const char* data, int length);

  // Appends the name of the first serial port with the device's USB vendor and product id.
  static void GetKOVDeviceList(std::vector<QString>& ports);

 signals:
  void sendRevData();

 public slots:
  void handleReadyRead();

 private:
  void OnReopenTimer();

  QSerialPort port_;
  QByteArray receiveBuffer_;
  QString portName_;
  QTimer* reopenTimer_ = nullptr;  // child of this object
  int retriesLeft_ = 5;
};

}  // namespace KOV
