#include "modules/usbcdc/pcmav_link.h"

#include <hidapi.h>

#include <QMetaType>

#include <chrono>
#include <cstring>
#include <string>

#include "kov_device_constants.h"
#include "modules/usbcdc/link_console.h"
#include "settings/app_settings.h"
#include "utilities/log/llog.h"

namespace KOV {

namespace {

constexpr int kRecvTimeoutMs = 100;        // one receive-thread read; bounds how long closing waits
constexpr int kStaleReadTimeoutMs = 200;   // one read of the open-time drain
constexpr int kStaleMaxReports = 64;       // the drain gives up after this many reports...
constexpr int kStaleMaxDurationMs = 1000;  // ...or this long, so a streaming device cannot hold the caller

// Sessions alive in the process: the report link below them exists once.
std::atomic<int> g_live_sessions{0};

std::string HidErrorText(hid_device* handle) {
  const wchar_t* text = ::hid_error(handle);
  return text == nullptr ? std::string() : QString::fromWCharArray(text).toStdString();
}

}  // namespace

PcMavlink::PcMavlink(const QString& device_id)
    : QObject(nullptr),
      device_id_(device_id),
      recv_out_(std::make_unique<_mavlink_message_package_list>()),
      resend_timer_(this) {
  const int sessions_before = g_live_sessions.fetch_add(1);
  if (sessions_before != 0) LOG(ERROR) << "a second device link session while one is alive";
  Q_ASSERT_X(sessions_before == 0, "PcMavlink", "at most one device link session may exist");

  // The heartbeat record travels in a queued signal from the receive thread.
  qRegisterMetaType<_pclink_heartbeat_short_status>();

  resend_timer_.setObjectName(QStringLiteral("pcLinkResendTimer"));
  resend_timer_.setSingleShot(true);
  resend_timer_.setInterval(PC_LINK_RESEND_INTERVAL_MS);

  max_hid_error_count_ = static_cast<uint32_t>(AppSettings::Singleton()->maxHidErrorCount());
  connect(&resend_timer_, &QTimer::timeout, this, &PcMavlink::ResendRememberedCommand);

  // Chunks are queued to the GUI thread, which is busy here until the handler below exists; the
  // connection is made before the receive thread starts so that no early chunk is lost.
  connect(this, &PcMavlink::pcReadyCallBack, this, &PcMavlink::ProcessCallBack);

  // The reset request is queued before the device is opened: it is the first report written.
  hid_protocol_init();
  pc_send_reset_message_to_device();
  hid_init(device_id);

  pc_link_sdk_cfg_t cfg{};
  cfg.role = PC_LINK_ROLE_MASTER;
  cfg.reply_cb = &PcMavlink::DeliverReply;
  pc_link_handler_.reset(pc_link_init(&cfg));
}

PcMavlink::~PcMavlink() {
  resend_timer_.stop();
  hid_deinit();
  pc_link_handler_.reset();
  hid_protocol_deinit();
  g_live_sessions.fetch_sub(1);
}

void PcMavlink::hid_init(const QString& device_id) {
  const std::wstring serial = device_id.toStdWString();
  hid_handle_ = ::hid_open(KOV_USB_VENDOR_ID, KOV_USB_PRODUCT_ID, serial.c_str());
  if (hid_handle_ == nullptr) {
    LOG(ERROR) << "device hid open error: " << HidErrorText(nullptr);
    return;
  }
  DrainStaleReports();
  send_loop_ = std::make_unique<LinkSendLoop>(
      [this](const uint8_t* report, int length) { WriteReport(report, length); });
  running_.store(1);
  recv_thread_ = std::thread(&PcMavlink::thread_of_recv_from_hid, this);
  send_thread_ = std::thread(&PcMavlink::thread_of_send_to_hid, this);
}

void PcMavlink::hid_deinit() {
  running_.store(0);
  // The send thread wakes at once, also from its idle sleep; the receive thread ends within one
  // read timeout.
  if (send_loop_) send_loop_->RequestStop();
  if (recv_thread_.joinable()) recv_thread_.join();
  if (send_thread_.joinable()) send_thread_.join();
  if (hid_handle_ != nullptr) {
    ::hid_close(hid_handle_);
    hid_handle_ = nullptr;
  }
}

void PcMavlink::DrainStaleReports() {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kStaleMaxDurationMs);
  uint8_t report[HID_REPORT_SIZE];
  for (int drained = 0; drained < kStaleMaxReports; ++drained) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    if (left <= 0) break;
    const int timeout = left < kStaleReadTimeoutMs ? static_cast<int>(left) : kStaleReadTimeoutMs;
    if (::hid_read_timeout(hid_handle_, report, sizeof(report), timeout) <= 0) break;
    LOG(ERROR) << "hid read last data!";
  }
}

void PcMavlink::thread_of_send_to_hid() { send_loop_->Run(); }

void PcMavlink::WriteReport(const uint8_t* report, int length) {
  if (hid_handle_ == nullptr) return;
  if (::hid_write(hid_handle_, report, static_cast<size_t>(length)) == -1) {
    // The report link notices the gap and asks for the package again.
    LOG(ERROR) << "device hid write error: " << HidErrorText(hid_handle_);
  } else {
    hid_error_count_.store(0);
  }
}

void PcMavlink::thread_of_recv_from_hid() {
  uint8_t report[HID_REPORT_SIZE];
  while (running_.load() != 0 && hid_handle_ != nullptr) {
    std::memset(report, 0, sizeof(report));
    const int read = ::hid_read_timeout(hid_handle_, report, sizeof(report), kRecvTimeoutMs);
    if (read == 0) continue;  // timeout
    if (read < 0) {
      // On Linux a failed read means the device is gone, whatever the error text says.
      LOG(ERROR) << "device hid read error: " << HidErrorText(hid_handle_);
      running_.store(0);
      send_loop_->RequestStop();
      emit hidReadError(device_id_);
      return;
    }
    recv_out_->count = 0;
    _pclink_heartbeat_short_status status{};
    uint8_t heartbeat_flag = 0;
    recv_hid_data_of_pc(report, HID_REPORT_SIZE, recv_out_.get(), &status, &heartbeat_flag);
    if (heartbeat_flag != 0) emit heartbeatResponseReceived(status);
    for (uint16_t i = 0; i < recv_out_->count; ++i) {
      const _mavlink_message_package& chunk = recv_out_->list[i];
      const int len = chunk.len < MAVLINK_MESSAGE_PACKAGE_DATA_SIZE ? chunk.len : MAVLINK_MESSAGE_PACKAGE_DATA_SIZE;
      emit pcReadyCallBack(QByteArray(reinterpret_cast<const char*>(chunk.data), len), len);
    }
  }
}

int PcMavlink::pc_link_snd_msg(int cmd, const uint8_t* payload, int len, int need_reply) {
  if (!pc_link_handler_) {
    PCLINK_ASSERT_FAILED();
    return -1;
  }
  const int result = ::pc_link_snd_msg(pc_link_handler_.get(), cmd, payload, len, need_reply);
  if (result < 0) return result;
  if (pc_link_is_resend_cmd(cmd)) {
    pc_link_remember_cmd(&resend_cmd_, cmd, payload, len);
    resend_timer_.start();
  }
  return result;
}

void PcMavlink::ResendRememberedCommand() {
  LOG(ERROR) << "cmd time out: " << resend_cmd_.cmd;
  LOG(ERROR) << "cmd time out msg: ";
  // Sending remembers the command again, so send from a copy.
  const pc_link_resend_cmd_t command = resend_cmd_;
  pc_link_snd_msg(command.cmd, command.payload, command.len, 1);
}

void PcMavlink::DeliverReply(void* session, int cmd, const uint8_t* data, uint32_t len) {
  auto* self = static_cast<PcMavlink*>(session);
  if (self == nullptr) return;
  if (cmd != PC_LINK_CMD_ID_GET_DEV_STATUS && pc_link_is_resend_cmd(cmd)) self->resend_timer_.stop();
  emit self->pcReadyRead(cmd, QByteArray(reinterpret_cast<const char*>(data), static_cast<int>(len)),
                         static_cast<int>(len));
}

void PcMavlink::ProcessCallBack(QByteArray pyload, int pyload_len) {
  if (!pc_link_handler_ || !pc_link_handler_->mavlink || pc_link_handler_->mavlink->recv.recv_cb == nullptr) return;
  const int count = pyload_len < pyload.size() ? pyload_len : static_cast<int>(pyload.size());
  pyload.truncate(count);
  waiting_chunks_.push_back(std::move(pyload));
  // A chunk that arrives while a reply is being dispatched further up this stack (a receiver ran
  // an event loop) waits: the parser is never re-entered, and the chunk is parsed after it.
  if (parsing_) return;
  parsing_ = true;
  while (!waiting_chunks_.empty()) {
    const QByteArray chunk = std::move(waiting_chunks_.front());
    waiting_chunks_.pop_front();
    const pc_pkt_recv_obj_t& recv = pc_link_handler_->mavlink->recv;
    const auto* bytes = reinterpret_cast<const uint8_t*>(chunk.constData());
    recv.recv_cb(recv.owner, bytes, static_cast<int>(chunk.size()), this);
  }
  parsing_ = false;
}

pc_pkt_t* PcMavlink::pc_mavlink_init(const pc_pkt_cfg_t* cfg) { return ::pc_mavlink_init(cfg); }

int PcMavlink::pc_mavlink_snd_msg(pc_pkt_t* pkt, const uint8_t* data, int len) {
  return ::pc_mavlink_snd_msg(pkt, data, len);
}

int PcMavlink::pc_mavlink_recv_pkt_cb(void* user, const uint8_t* data, int count, void* session) {
  return ::pc_mavlink_recv_pkt_cb(user, data, count, session);
}

void PcMavlink::pc_pkt_deinit(pc_pkt_t* pkt) { ::pc_pkt_deinit(pkt); }

pc_link_handler_t* PcMavlink::pc_link_init(const pc_link_sdk_cfg_t* cfg) { return ::pc_link_init(cfg); }

pc_link_handler_t* PcMavlink::master_init() {
  pc_link_sdk_cfg_t cfg{};
  return ::pc_link_init(&cfg);
}

int PcMavlink::pc_link_master_recv_pkt_handle(void* handler, uint8_t* data, int len, void* session) {
  return ::pc_link_master_recv_pkt_handle(handler, data, len, session);
}

int PcMavlink::pc_link_recv_msg_pkt(pc_link_handler_t* handler, int* cmd, uint8_t* pkt, int len) {
  return ::pc_link_recv_msg_pkt(handler, cmd, pkt, len);
}

void PcMavlink::pc_link_deinit(pc_link_handler_t* handler) { ::pc_link_deinit(handler); }

void PcMavlink::pc_link_set_encrykey_userid(pc_link_handler_t* handler, const uint8_t* key) {
  ::pc_link_set_encrykey_userid(handler, key);
}

void PcMavlink::pc_link_reset_session_token(pc_link_handler_t* handler) { ::pc_link_reset_session_token(handler); }

int PcMavlink::pc_link_create_cmd_pkt_headerinfo(pc_link_handler_t* handler, pc_link_pkt_t* pkt,
                                                 const pc_link_head_info_t* info) {
  return ::pc_link_create_cmd_pkt_headerinfo(handler, pkt, info);
}

int PcMavlink::pc_com_uart_init(const pc_com_cfg_t* cfg) { return ::pc_com_uart_init(cfg); }

int PcMavlink::pc_com_uart_snd(const uint8_t* data, int len) { return ::pc_com_uart_snd(data, len); }

int PcMavlink::pc_com_uart_deinit() { return ::pc_com_uart_deinit(); }

}  // namespace KOV
