// KOV::PcMavlink: one open link to one device. It owns the HID handle with its send thread (one
// report per 1 ms slot at most, asleep while nothing is due; link_send_loop.h) and receive thread, the pc_link handler with its MAVLink carrier
// (pc_link.h, pc_mavlink.h), the 3000 ms command re-send, and the signals through which replies,
// heartbeats and the loss of the device reach the rest of the program. The report link's state
// is process-wide, so at most one session exists at a time.
#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTimer>

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <thread>

#include "modules/usbcdc/hid_protocol.h"
#include "modules/usbcdc/link_send_loop.h"
#include "modules/usbcdc/pc_link.h"
#include "modules/usbcdc/pc_mavlink.h"

struct hid_device_;

namespace KOV {

class PcMavlink : public QObject {
  Q_OBJECT

 public:
  // Opens the device with this HID serial number and starts the link threads. Never fails: when
  // the device cannot be opened the session stays inert (no threads; commands go nowhere).
  explicit PcMavlink(const QString& device_id);
  // Stops the re-send timer, ends both threads, closes the handle and frees the handler.
  ~PcMavlink() override;

  PcMavlink(const PcMavlink&) = delete;
  PcMavlink& operator=(const PcMavlink&) = delete;

  // Sends one pc_link command (need_reply 1: the device answers); commands of the re-send set are
  // remembered and sent again every 3000 ms until a reply of the set arrives. Returns 1 when the
  // packets were handed to the carrier, -1 when refused or without a handler.
  int pc_link_snd_msg(int cmd, const uint8_t* payload, int len, int need_reply);

  // Session steps. hid_init opens the device by serial number, drains stale reports and starts the
  // threads; hid_deinit stops and joins them and closes the handle (the destructor does both).
  void hid_init(const QString& device_id);
  void hid_deinit();
  hid_device_* getHidHander() const { return hid_handle_; }
#if KOV_TEST_SEAMS
  // Passes of the send thread's loop so far (0 without a device).
  uint64_t sendLoopPasses() const { return send_loop_ ? send_loop_->Passes() : 0; }
#endif

  // MAVLink carrier.
  pc_pkt_t* pc_mavlink_init(const pc_pkt_cfg_t* cfg);
  int pc_mavlink_snd_msg(pc_pkt_t* pkt, const uint8_t* data, int len);
  int pc_mavlink_recv_pkt_cb(void* user, const uint8_t* data, int count, void* session);
  void pc_pkt_deinit(pc_pkt_t* pkt);

  // pc_link packet layer.
  pc_link_handler_t* pc_link_init(const pc_link_sdk_cfg_t* cfg);
  pc_link_handler_t* master_init();
  int pc_link_master_recv_pkt_handle(void* handler, uint8_t* data, int len, void* session);
  int pc_link_recv_msg_pkt(pc_link_handler_t* handler, int* cmd, uint8_t* pkt, int len);
  void pc_link_deinit(pc_link_handler_t* handler);
  void pc_link_set_encrykey_userid(pc_link_handler_t* handler, const uint8_t* key);
  void pc_link_reset_session_token(pc_link_handler_t* handler);
  int pc_link_create_cmd_pkt_headerinfo(pc_link_handler_t* handler, pc_link_pkt_t* pkt,
                                        const pc_link_head_info_t* info);
  int pc_com_uart_init(const pc_com_cfg_t* cfg);
  int pc_com_uart_snd(const uint8_t* data, int len);
  int pc_com_uart_deinit();

 public slots:
  // Runs the MAVLink parser over one chunk delivered by the report link (GUI thread). A chunk that
  // arrives while a reply is being dispatched is parsed once that dispatch has returned.
  void ProcessCallBack(QByteArray pyload, int pyload_len);

 signals:
  // One complete pc_link reply (GUI thread).
  void pcReadyRead(int cmd_type, QByteArray pyload, int pyload_len);
  // One data chunk from the report link (receive thread; queued to ProcessCallBack).
  void pcReadyCallBack(QByteArray pyload, int pyload_len);
  // One heartbeat answer (receive thread).
  void heartbeatResponseReceived(_pclink_heartbeat_short_status heartbeat_data);
  // The device is gone (receive thread, once per session).
  void hidReadError(QString device_id);
  // Declared for receivers of write failures; not emitted.
  void hidWriteError();

 private:
  static void DeliverReply(void* session, int cmd, const uint8_t* data, uint32_t len);
  void ResendRememberedCommand();
  void thread_of_send_to_hid();
  void WriteReport(const uint8_t* report, int length);
  void thread_of_recv_from_hid();
  void DrainStaleReports();

  QString device_id_;
  hid_device_* hid_handle_ = nullptr;
  std::unique_ptr<pc_link_handler_t, pc_link_handler_deleter> pc_link_handler_;
  std::unique_ptr<_mavlink_message_package_list> recv_out_;  // receive thread only
  std::atomic<uint8_t> running_{0};
  std::unique_ptr<LinkSendLoop> send_loop_;  // the send thread's body; created when the device opens
  std::thread send_thread_;
  std::thread recv_thread_;
  std::deque<QByteArray> waiting_chunks_;  // received chunks not parsed yet (GUI thread)
  bool parsing_ = false;                   // ProcessCallBack is running the parser
  pc_link_resend_cmd_t resend_cmd_{};
  QTimer resend_timer_;
  std::atomic<uint32_t> hid_error_count_{0};
  uint32_t max_hid_error_count_ = 1000;
};

}  // namespace KOV
