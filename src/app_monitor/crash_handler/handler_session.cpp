/*
 * Reads framed messages from the application's socket and turns crash messages into stored and, if
 * enabled, uploaded reports. OnReadable collects bytes in input_, TakeMessages cuts them into
 * messages, HandleStart keeps the settings, and crashes_ holds payloads until HandleNextCrash can
 * take one. busy_ limits the session to one upload at a time, and started_ holds back crashes that
 * arrive before the settings. A crash taken from the queue gets one answer byte, even when storing
 * it failed, unless the session finishes first.
 */
#include "app_monitor/crash_handler/handler_session.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSocketNotifier>
#include <QSslConfiguration>

#include "app_monitor/crash_handler/crash_report.h"
#include "app_monitor/crash_handler/report_uploader.h"
#include "app_monitor/crash_monitor/crash_report_database.h"
#include "app_monitor/crash_monitor/crash_wire.h"
#include "utilities/log/llog.h"

namespace kiln {

HandlerSession::HandlerSession(int fd, qint64 application_pid, QObject* parent)
    : QObject(parent), fd_(fd), application_pid_(application_pid) {}

HandlerSession::~HandlerSession() = default;

// The socket must be non-blocking, because OnReadable reads until recv reports that nothing is
// left. The direct call handles bytes that are already waiting and may reach Finish at once, so
// finished() has to be connected before Start. A slot that quits the event loop needs a queued
// connection, since quit has no effect before exec.
void HandlerSession::Start() {
  fcntl(fd_, F_SETFL, fcntl(fd_, F_GETFL) | O_NONBLOCK);
  notifier_ = new QSocketNotifier(static_cast<qintptr>(fd_), QSocketNotifier::Read, this);
  connect(notifier_, &QSocketNotifier::activated, this, &HandlerSession::OnReadable);
  OnReadable();
}

void HandlerSession::OnReadable() {
  if (done_) return;
  char chunk[16 * 1024];
  for (;;) {
    const ssize_t n = recv(fd_, chunk, sizeof(chunk), 0);
    if (n > 0) {
      input_.append(chunk, static_cast<qsizetype>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
    // End of file (the application has ended) or a broken socket.
    Finish();
    return;
  }
  if (!TakeMessages()) Finish();
}

// Handles every complete message in input_ and leaves an incomplete one there for the next read.
// False means that the stream cannot be used any further, and OnReadable then ends the session.
bool HandlerSession::TakeMessages() {
  while (input_.size() >= static_cast<qsizetype>(wire::kHeadSize)) {
    const auto* head = reinterpret_cast<const uint8_t*>(input_.constData());
    const uint32_t type = wire::GetU32(head + wire::kHeadType);
    const uint32_t length = wire::GetU32(head + wire::kHeadLength);
    const uint32_t limit = type == wire::kTypeStart ? wire::kMaxStartPayload : wire::kMaxCrashPayload;
    // The length is checked before the payload is awaited, so an oversized announcement is refused
    // at once instead of letting input_ grow. An unknown type gets the crash limit above but is
    // refused here anyway.
    if (wire::GetU32(head + wire::kHeadMagic) != wire::kMagic ||
        (type != wire::kTypeStart && type != wire::kTypeCrash) || length > limit) {
      LOG(ERROR) << "kov_crash_handler: malformed message from the application";
      return false;
    }
    // If the head announces 100 bytes and 60 have arrived, head and bytes stay in input_ and are
    // parsed again after the next read.
    if (input_.size() < static_cast<qsizetype>(wire::kHeadSize + length)) return true;
    const QByteArray payload = input_.mid(static_cast<qsizetype>(wire::kHeadSize), static_cast<qsizetype>(length));
    // From here on head must not be used, as removing the message changes the buffer it points
    // into; type and length were copied out before.
    input_.remove(0, static_cast<qsizetype>(wire::kHeadSize + length));
    if (type == wire::kTypeStart) {
      if (!HandleStart(payload)) return false;
    } else {
      crashes_.enqueue(payload);
      HandleNextCrash();
    }
  }
  return true;
}

bool HandlerSession::HandleStart(const QByteArray& payload) {
  // Text that is not a JSON object gives an empty object here, so it ends at the check for an
  // empty database below.
  const QJsonObject start = QJsonDocument::fromJson(payload).object();
  database_ = start.value(QStringLiteral("database")).toString();
  url_ = start.value(QStringLiteral("url")).toString();
  const QJsonObject annotations = start.value(QStringLiteral("annotations")).toObject();
  for (auto it = annotations.begin(); it != annotations.end(); ++it) {
    start_annotations_[it.key().toStdString()] = it.value().toString().toStdString();
  }
  const QString ca_file = start.value(QStringLiteral("ca_file")).toString();
  if (!ca_file.isEmpty()) {
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    if (!tls.addCaCertificates(ca_file)) LOG(ERROR) << "kov_crash_handler: no certificate in " << ca_file.toStdString();
    // The default configuration applies to connections made later, so this has to happen before
    // the first upload. If the file gave no certificate, the session goes on with the existing
    // defaults.
    QSslConfiguration::setDefaultConfiguration(tls);
  }
  if (database_.isEmpty()) {
    LOG(ERROR) << "kov_crash_handler: start message without a database";
    return false;
  }
  started_ = true;
  // Picks up a crash that was queued before the start message arrived.
  HandleNextCrash();
  return true;
}

void HandlerSession::HandleNextCrash() {
  // Callers need not check the state first: a crash that cannot be handled yet stays queued, and
  // the start message or the end of the running upload triggers the next attempt.
  if (busy_ || done_ || !started_ || crashes_.isEmpty()) return;
  const QByteArray payload = crashes_.dequeue();

  std::unique_ptr<CrashReportDatabase> database = CrashReportDatabase::Open(database_);
  if (!database) {
    LOG(ERROR) << "kov_crash_handler: the report database is gone: " << database_.toStdString();
    // The application waits for this byte, so a failure is answered too; otherwise it would wait
    // until its own time limit.
    Answer();
    return;
  }
  const CrashReport report = CrashReport::FromCrashMessage(payload, start_annotations_);
  if (!report.valid) {
    LOG(ERROR) << "kov_crash_handler: malformed crash message";
    Answer();
    return;
  }
  const QString name = report.uuid + QStringLiteral(".crash");
  const QString pending = database->PendingPath() + QLatin1Char('/') + name;
  const QByteArray body = report.ToJson();
  // The report is on disk before any upload begins, so a handler that ends during the transfer
  // leaves it in the pending folder.
  if (!CrashReport::WriteFile(pending, body)) {
    LOG(ERROR) << "kov_crash_handler: cannot write " << pending.toStdString();
    Answer();
    return;
  }
  LOG(INFO) << "kov_crash_handler: crash report written: " << pending.toStdString();

  bool uploads = false;
  // A setting that cannot be read counts as uploads being off.
  if (url_.isEmpty() || !database->GetSettings()->GetUploadsEnabled(&uploads) || !uploads) {
    PruneReports(database->PendingPath());
    Answer();
    return;
  }
  const QString pendingFolder = database->PendingPath();
  const QString completedFolder = database->CompletedPath();
  const QString completed = completedFolder + QLatin1Char('/') + name;
  busy_ = true;
  uploader_ = std::make_unique<ReportUploader>();
  uploader_->Upload(QUrl(url_), body,
                    [this, pending, completed, pendingFolder, completedFolder](bool delivered, const QString& why) {
    // After Finish a late result must neither move the report nor send an answer.
    if (done_) return;
    if (delivered) {
      if (QFile::rename(pending, completed)) {
        LOG(INFO) << "kov_crash_handler: crash report uploaded";
        PruneReports(completedFolder);
      } else {
        LOG(ERROR) << "kov_crash_handler: uploaded, but cannot move the report to " << completed.toStdString();
        PruneReports(pendingFolder);
      }
    } else {
      LOG(ERROR) << "kov_crash_handler: crash report upload failed, the report stays pending: " << why.toStdString();
      PruneReports(pendingFolder);
    }
    // Cleared before the queued HandleNextCrash runs, which would otherwise turn back at its
    // guard.
    busy_ = false;
    Answer();
    // Not from inside the uploader's own callback: the next crash replaces the uploader.
    QMetaObject::invokeMethod(this, &HandlerSession::HandleNextCrash, Qt::QueuedConnection);
  });
}

void HandlerSession::PruneReports(const QString& folder) {
  for (const QString& path : CrashReportDatabase::PruneReports(folder)) {
    LOG(ERROR) << "kov_crash_handler: cannot remove an old crash report: " << path.toStdString();
  }
}

void HandlerSession::Answer() {
  const uint8_t ack = wire::kAck;
  // MSG_NOSIGNAL turns a closed peer into an error instead of a SIGPIPE that would end the
  // handler. Only an interrupted call is repeated; other errors are dropped.
  while (send(fd_, &ack, 1, MSG_NOSIGNAL) < 0 && errno == EINTR) {
  }
}

void HandlerSession::Finish() {
  if (done_) return;
  done_ = true;
  // At end of file a socket stays readable, so an enabled notifier would keep firing.
  if (notifier_) notifier_->setEnabled(false);
  uploader_.reset();  // a report whose upload did not finish stays pending
  emit finished();
}

}  // namespace kiln
