// kiln::HandlerSession: the crash handler's conversation with its application over the socket
// pair: the start message, then at most a few crash messages, each answered once its report is
// stored (and uploaded, when uploads are on). End-of-file ends the session.
#pragma once

#include <QByteArray>
#include <QObject>
#include <QQueue>
#include <QString>

#include <map>
#include <memory>
#include <string>

class QSocketNotifier;

namespace kiln {

class ReportUploader;

class HandlerSession : public QObject {
  Q_OBJECT

 public:
  HandlerSession(int fd, qint64 application_pid, QObject* parent = nullptr);
  ~HandlerSession() override;

  void Start();

 Q_SIGNALS:
  void finished();

 private:
  void OnReadable();
  bool TakeMessages();
  bool HandleStart(const QByteArray& payload);
  void HandleNextCrash();
  // Keeps the newest reports of the folder where the last one ended up.
  void PruneReports(const QString& folder);
  void Answer();
  void Finish();

  int fd_;
  qint64 application_pid_;
  QSocketNotifier* notifier_ = nullptr;
  QByteArray input_;
  bool started_ = false;
  bool busy_ = false;
  bool done_ = false;
  QString database_;
  QString url_;
  std::map<std::string, std::string> start_annotations_;
  QQueue<QByteArray> crashes_;
  std::unique_ptr<ReportUploader> uploader_;
};

}  // namespace kiln
