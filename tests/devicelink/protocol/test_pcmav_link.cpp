// KOV::PcMavlink's packet-layer members: replies reach pcReadyRead through the chunk signal and
// the parser, and the 3000 ms re-send of the connection, binding and base-information commands.
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include "kov_device_constants.h"
#include "link_test_support.h"
#include "modules/usbcdc/le_bytes.h"
#include "modules/usbcdc/pcmav_link.h"

using linktest::Bytes;

namespace {

// A reply frame as the device sends it: one packet, last piece, default token, clear payload.
QByteArray ReplyFrame(int cmd, const Bytes& payload) {
  // The payload starts at byte 16, so at most 112 bytes fit in the 128; the copy below does not
  // check this. Bytes behind the payload stay 0xFF, and only the length at offset 12 tells where
  // it ends.
  Bytes packet(128, 0xFF);
  le_put_u32(packet.data(), KOV_PCLINK_DEFAULT_TOKEN);
  packet[4] = 1;
  packet[5] = 0x21;
  le_put_u16(packet.data() + 6, static_cast<uint16_t>(cmd));
  le_put_u32(packet.data() + 8, 0);
  le_put_u32(packet.data() + 12, static_cast<uint32_t>(payload.size()));
  std::copy(payload.begin(), payload.end(), packet.begin() + 16);
  const Bytes frame = linktest::BuildFrame(1000, packet, 248);
  return QByteArray(reinterpret_cast<const char*>(frame.data()), static_cast<int>(frame.size()));
}

// Read back as signed 16-bit, so a negative command would compare equal to the int it was sent as.
int CmdOf(const Bytes& packet) { return static_cast<int16_t>(le_get_u16(packet.data() + 6)); }

}  // namespace

// Qt Test runs init and cleanup around each data row, so each row starts with a new link and a
// stopped timer.
class PcMavlinkTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<KOV::PcMavlink> link_;
  // Belongs to the link's object tree and dies with link_, so the pointer is valid only between
  // init and cleanup.
  QTimer* resend_timer_ = nullptr;

  // Hands the whole frame to the parser in one direct call, without the chunk signal; callers
  // check the spy and the timer right afterwards, with no event loop run.
  void Reply(int cmd, const Bytes& payload = {0}) {
    const QByteArray frame = ReplyFrame(cmd, payload);
    linktest::CaptureStdout([&] { link_->ProcessCallBack(frame, static_cast<int>(frame.size())); });
  }

 private slots:
  void init() {
    linktest::CaptureStdout([&] { link_ = std::make_unique<KOV::PcMavlink>(QStringLiteral("SN-TEST")); });
    linktest::ResetLinkWithFakeClock();  // whatever the session queued, start from an empty link
    resend_timer_ = link_->findChild<QTimer*>(QStringLiteral("pcLinkResendTimer"));
    QVERIFY(resend_timer_ != nullptr);
  }
  void cleanup() { link_.reset(); }

  void resendTimerStartsForTheResendSet_data() {
    QTest::addColumn<int>("cmd");
    QTest::addColumn<bool>("starts");
    QTest::newRow("check status 0") << 0 << true;
    QTest::newRow("bind flag 16") << 16 << true;
    QTest::newRow("dev token 22") << 22 << true;
    QTest::newRow("all meeting info 36") << 36 << true;
    QTest::newRow("sys base info 144") << 144 << true;
    QTest::newRow("wifi base info 145") << 145 << true;
    QTest::newRow("wifi scan 23") << 23 << false;
    QTest::newRow("status poll 64") << 64 << false;
    QTest::newRow("mic mute 43") << 43 << false;
  }
  void resendTimerStartsForTheResendSet() {
    QFETCH(int, cmd);
    QFETCH(bool, starts);
    const uint8_t byte = 1;
    QCOMPARE(link_->pc_link_snd_msg(cmd, &byte, 1, 1), 1);
    QCOMPARE(resend_timer_->isActive(), starts);
    // Checked in the rows that leave the timer stopped too, so the interval and single-shot mode
    // must not depend on a start.
    QCOMPARE(resend_timer_->interval(), 3000);
    QVERIFY(resend_timer_->isSingleShot());
  }

  void replyOfTheSetStopsTheTimer_data() {
    QTest::addColumn<int>("reply");
    QTest::addColumn<bool>("stops");
    QTest::newRow("same command 0") << 0 << true;
    QTest::newRow("other command of the set 144") << 144 << true;
    QTest::newRow("other command of the set 21") << 21 << true;
    QTest::newRow("status poll 64") << 64 << false;
    QTest::newRow("wifi connect 25") << 25 << false;
    QTest::newRow("wifi scan 23") << 23 << false;
  }
  // Command 0 is pending in each row. Any reply of the set ends the wait, not just the matching
  // one: 144 stops the timer, while 64 is delivered but leaves it running.
  void replyOfTheSetStopsTheTimer() {
    QFETCH(int, reply);
    QFETCH(bool, stops);
    QSignalSpy replies(link_.get(), &KOV::PcMavlink::pcReadyRead);
    QCOMPARE(link_->pc_link_snd_msg(0, nullptr, 0, 1), 1);
    Reply(reply, {0, 1, 2});
    QCOMPARE(replies.count(), 1);
    QCOMPARE(replies.at(0).at(0).toInt(), reply);
    QCOMPARE(replies.at(0).at(1).toByteArray(), QByteArray("\x00\x01\x02", 3));
    QCOMPARE(replies.at(0).at(2).toInt(), 3);
    QCOMPARE(resend_timer_->isActive(), !stops);
  }

  void unansweredCommandIsSentAgain() {
    linktest::LogCapture log;
    Bytes payload(512);
    // The pattern repeats every 50 bytes, which does not divide a 112-byte piece: the second piece
    // starts at 112 % 50 = 12, so with 0x4C instead of 0x40, and swapped pieces would show.
    for (size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<uint8_t>(0x40 + i % 50);
    QCOMPARE(link_->pc_link_snd_msg(1, payload.data(), 512, 1), 1);
    const std::vector<Bytes> first = linktest::SentPackets();
    // 512 bytes at 112 per packet make four full packets and one of 64.
    QCOMPARE(first.size(), size_t(5));

    resend_timer_->setInterval(10);
    resend_timer_->start();
    // Creating the spy after start() loses nothing: the timer fires only from the event loop,
    // which first runs inside wait().
    QSignalSpy fired(resend_timer_, &QTimer::timeout);
    QVERIFY(fired.wait(5000));

    const std::vector<Bytes> again = linktest::SentPackets();
    // Five and not ten: SentPackets returns only what was sent since the previous call.
    QCOMPARE(again.size(), size_t(5));
    for (size_t i = 0; i < again.size(); ++i) {
      QCOMPARE(CmdOf(again[i]), 1);
      QVERIFY(std::equal(again[i].begin() + 12, again[i].end(), first[i].begin() + 12));  // same len and payload
      QVERIFY(le_get_u32(again[i].data() + 8) != le_get_u32(first[i].data() + 8));       // new sequence
    }
    QVERIFY(resend_timer_->isActive());  // repeated until a reply of the set arrives
    QVERIFY(log.Contains("cmd time out: 1\n"));
    QVERIFY(log.Contains("cmd time out msg: \n"));
    QCOMPARE(log.Count("send cmd: 1\n"), size_t(2));
  }

  void newCommandOfTheSetReplacesTheRememberedOne() {
    QCOMPARE(link_->pc_link_snd_msg(0, nullptr, 0, 1), 1);
    const uint8_t unbind = 7;
    QCOMPARE(link_->pc_link_snd_msg(21, &unbind, 1, 1), 1);
    QCOMPARE(link_->pc_link_snd_msg(43, &unbind, 1, 1), 1);  // not in the set: changes nothing
    // Drops the packets of the three sends above, so that what is read later comes from the timer
    // alone.
    linktest::SentPackets();
    resend_timer_->setInterval(10);
    resend_timer_->start();
    QSignalSpy fired(resend_timer_, &QTimer::timeout);
    QVERIFY(fired.wait(5000));
    const std::vector<Bytes> again = linktest::SentPackets();
    QCOMPARE(again.size(), size_t(1));
    QCOMPARE(CmdOf(again[0]), 21);
    // Command 0 had no payload, so length 1 shows that the payload was replaced along with the
    // command number.
    QCOMPARE(le_get_u32(again[0].data() + 12), 1u);
  }

  void refusedSendStartsNothing() {
    // Command 0 is in the set, so only the refused length of -1 keeps the timer stopped. A failing
    // QCOMPARE leaves just the lambda, and the timer check still runs.
    linktest::CaptureStdout([&] { QCOMPARE(link_->pc_link_snd_msg(0, nullptr, -1, 1), -1); });
    QVERIFY(!resend_timer_->isActive());
  }

  void chunkSignalReachesTheParserInPieces() {
    QSignalSpy replies(link_.get(), &KOV::PcMavlink::pcReadyRead);
    const QByteArray frame = ReplyFrame(36, {9, 8, 7});
    linktest::CaptureStdout([&] {
      emit link_->pcReadyCallBack(frame.left(52), 52);
      emit link_->pcReadyCallBack(frame.mid(52, 52), 52);
      // The first 104 bytes cannot complete a frame that carries a 128-byte packet, so no reply
      // may show yet.
      QCOMPARE(replies.count(), 0);
      emit link_->pcReadyCallBack(frame.mid(104), static_cast<int>(frame.size()) - 104);
    });
    QCOMPARE(replies.count(), 1);
    QCOMPARE(replies.at(0).at(0).toInt(), 36);
    QCOMPARE(replies.at(0).at(1).toByteArray(), QByteArray("\x09\x08\x07", 3));
  }

  void chunkLengthBeyondItsBytesIsCut() {
    QSignalSpy replies(link_.get(), &KOV::PcMavlink::pcReadyRead);
    const QByteArray frame = ReplyFrame(43, {1});
    // The claimed 10000 bytes exceed the array; the reply must still come out exactly once.
    linktest::CaptureStdout([&] { link_->ProcessCallBack(frame, 10000); });
    QCOMPARE(replies.count(), 1);
  }
};

// Creates a QCoreApplication, which the timers and QSignalSpy::wait need, without requiring a
// display.
QTEST_GUILESS_MAIN(PcMavlinkTest)
#include "test_pcmav_link.moc"
