/*
 * Opens a serial port by name, repeats failed attempts on a timer and keeps the latest received
 * bytes. The constructor starts the timer and makes the first attempt; a successful open stops the
 * timer, and so does running out of attempts. Incoming data goes from readyRead into one buffer,
 * and a signal tells the receiver to fetch it.
 */
#include "modules/usbcdc/seria.h"

#include <QSerialPortInfo>
#include <QTimer>

#include "kov_device_constants.h"
#include "utilities/log/llog.h"

namespace KOV {

namespace {
constexpr int kReopenIntervalMs = 100;
}  // namespace

Serial::Serial(const QString& portName) : portName_(portName) {
  reopenTimer_ = new QTimer(this);
  QObject::connect(reopenTimer_, &QTimer::timeout, this, &Serial::OnReopenTimer);
  reopenTimer_->setInterval(kReopenIntervalMs);
  // The timer starts before the first attempt because a successful OpenSeriaPort stops it; started
  // afterwards, it would tick on with the port already open.
  reopenTimer_->start();
  OpenSeriaPort(portName);
  QObject::connect(&port_, &QSerialPort::readyRead, this, &Serial::handleReadyRead);
}

Serial::~Serial() { CloseSerial(); }

bool Serial::OpenSeriaPort(const QString& portName) {
  port_.setPortName(portName);
  if (port_.open(QIODevice::ReadWrite)) {
    LOG(INFO) << "Open serial port succeed!";
    StopOpenTimer();
    port_.setDataBits(QSerialPort::Data8);
    port_.setParity(QSerialPort::NoParity);
    port_.setBaudRate(QSerialPort::Baud115200, QSerialPort::AllDirections);
    port_.setStopBits(QSerialPort::OneStop);
    port_.setFlowControl(QSerialPort::NoFlowControl);
    port_.setDataTerminalReady(true);
    return true;
  }
  port_.setReadBufferSize(0);
  LOG(INFO) << "Failed to open serial port: " << portName.toStdString() << " Error:"
            << port_.errorString().toStdString();
  --retriesLeft_;
  return false;
}

void Serial::OnReopenTimer() {
  // From 5 tries, the constructor's failure leaves 4 and four failed ticks bring it to 0, so the
  // last attempt comes about 400 ms after the first.
  if (retriesLeft_ > 0) OpenSeriaPort(portName_);
  if (retriesLeft_ <= 0) StopOpenTimer();
}

void Serial::ReTryOpenSeriaPort() {
  CloseSerial();
  // With this object as context, the shot is dropped if the object is destroyed within the 100 ms.
  QTimer::singleShot(kReopenIntervalMs, this, [this] { OpenSeriaPort(portName_); });
}

void Serial::StopOpenTimer() { reopenTimer_->stop(); }

void Serial::CloseSerial() {
  if (port_.isOpen()) port_.close();
}

bool Serial::isOpen() const { return port_.isOpen(); }

QString Serial::GetSerialNname() const { return portName_; }

QByteArray Serial::GetDatabuf() const { return receiveBuffer_; }

bool Serial::SendData(const char* data, int length) {
  // write() queues the bytes, so success does not mean that they have left the port.
  const qint64 written = port_.write(data, length);
  if (written == -1) {
    LOG(INFO) << "Failed to write the data to port";
    return false;
  }
  if (written != length) {
    LOG(INFO) << "Failed to write all the data to port";
    return false;
  }
  return true;
}

void Serial::handleReadyRead() {
  const QByteArray data = port_.readAll();
  if (data.isEmpty()) return;
  // A new chunk replaces the old one, so a receiver has to fetch it while handling the signal.
  receiveBuffer_ = data;
  emit sendRevData();
}

void Serial::GetKOVDeviceList(std::vector<QString>& ports) {
  const QList<QSerialPortInfo> available = QSerialPortInfo::availablePorts();
  for (const QSerialPortInfo& info : available) {
    if (info.hasVendorIdentifier() && info.hasProductIdentifier() && info.vendorIdentifier() == KOV_USB_VENDOR_ID &&
        info.productIdentifier() == KOV_USB_PRODUCT_ID) {
      ports.push_back(info.portName());
      return;
    }
  }
}

}  // namespace KOV
