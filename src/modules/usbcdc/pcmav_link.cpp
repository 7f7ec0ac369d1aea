#include "modules/usbcdc/pcmav_link.h"

#include <cstring>

#include "modules/usbcdc/link_console.h"
#include "utilities/log/llog.h"

namespace KOV {

PcMavlink::PcMavlink(const QString& device_id) : QObject(nullptr), device_id_(device_id), resend_timer_(this) {
  resend_timer_.setObjectName(QStringLiteral("pcLinkResendTimer"));
  resend_timer_.setSingleShot(true);
  resend_timer_.setInterval(PC_LINK_RESEND_INTERVAL_MS);
  connect(&resend_timer_, &QTimer::timeout, this, &PcMavlink::ResendRememberedCommand);

  pc_link_sdk_cfg_t cfg{};
  cfg.role = PC_LINK_ROLE_MASTER;
  cfg.reply_cb = &PcMavlink::DeliverReply;
  pc_link_handler_.reset(pc_link_init(&cfg));

  connect(this, &PcMavlink::pcReadyCallBack, this, &PcMavlink::ProcessCallBack);
}

PcMavlink::~PcMavlink() { resend_timer_.stop(); }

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
  const pc_pkt_recv_obj_t& recv = pc_link_handler_->mavlink->recv;
  const int count = pyload_len < pyload.size() ? pyload_len : static_cast<int>(pyload.size());
  recv.recv_cb(recv.owner, reinterpret_cast<const uint8_t*>(pyload.constData()), count, this);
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
