#include "utilities/platform/file_handler_query.h"

#include <utility>

#include "utilities/log/llog.h"

namespace KOV {

void FileHandlerQuery::Start(const QString& path, QObject* context, Done done, const QString& program,
                             int timeoutMs) {
  // Owned by the context: a context that goes away takes the query (and its process) with it.
  auto* query = new FileHandlerQuery(context, std::move(done), program, timeoutMs);
  query->Run({QStringLiteral("query"), QStringLiteral("filetype"), path});
}

FileHandlerQuery::FileHandlerQuery(QObject* context, Done done, const QString& program, int timeoutMs)
    : QObject(context), program_(program), process_(new QProcess), timeout_(this), done_(std::move(done)) {
  process_->setProcessChannelMode(QProcess::SeparateChannels);
  process_->setStandardInputFile(QProcess::nullDevice());
  connect(process_, &QProcess::finished, this, &FileHandlerQuery::OnFinished);
  connect(process_, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
    if (error != QProcess::FailedToStart) return;  // the other errors end in finished()
    LOG(WARNING) << "xdg-mime could not be started: " << program_.toStdString();
    Answer(false);
  });
  timeout_.setSingleShot(true);
  timeout_.setInterval(timeoutMs);
  connect(&timeout_, &QTimer::timeout, this, [this] {
    LOG(WARNING) << "xdg-mime did not answer in time";
    Answer(false);
  });
  timeout_.start();
}

FileHandlerQuery::~FileHandlerQuery() {
  QProcess* process = process_;
  process->disconnect(this);
  if (process->state() == QProcess::NotRunning) {
    delete process;
    return;
  }
  // Destroying a running QProcess would wait for it: let it end on its own and release it then.
  QObject::connect(process, &QProcess::finished, process, &QObject::deleteLater);
  QObject::connect(process, &QProcess::errorOccurred, process, [process](QProcess::ProcessError error) {
    if (error == QProcess::FailedToStart) process->deleteLater();
  });
  process->kill();
}

void FileHandlerQuery::Run(const QStringList& arguments) { process_->start(program_, arguments, QIODevice::ReadOnly); }

void FileHandlerQuery::OnFinished(int exitCode, QProcess::ExitStatus status) {
  if (answered_) return;
  const QString out = QString::fromLocal8Bit(process_->readAllStandardOutput()).trimmed();
  if (status != QProcess::NormalExit || exitCode != 0 || out.isEmpty()) {
    Answer(false);
    return;
  }
  if (askedDefault_) {
    LOG(INFO) << "default application for the file: " << out.toStdString();
    Answer(true);
    return;
  }
  LOG(INFO) << "file type: " << out.toStdString();
  askedDefault_ = true;
  // The first run has ended: the process object can start the second one.
  QMetaObject::invokeMethod(
      this,
      [this, out] {
        if (!answered_) Run({QStringLiteral("query"), QStringLiteral("default"), out});
      },
      Qt::QueuedConnection);
}

void FileHandlerQuery::Answer(bool hasHandler) {
  if (answered_) return;
  answered_ = true;
  timeout_.stop();
  Done done = std::move(done_);
  // The answer always comes from the event loop, never from inside Start.
  QMetaObject::invokeMethod(
      this,
      [this, done = std::move(done), hasHandler] {
        if (done) done(hasHandler);
        deleteLater();
      },
      Qt::QueuedConnection);
}

}  // namespace KOV
