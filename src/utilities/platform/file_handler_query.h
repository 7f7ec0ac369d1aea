// KOV::FileHandlerQuery: asks the desktop, without blocking, whether it has a default application
// for a file's type ("xdg-mime query filetype", then "xdg-mime query default" for that type).
#pragma once

#include <QObject>
#include <QProcess>
#include <QString>
#include <QTimer>

#include <functional>

namespace KOV {

class FileHandlerQuery : public QObject {
  Q_OBJECT

 public:
  using Done = std::function<void(bool hasHandler)>;

  // Starts the query for `path`; `done` runs once, later, from the context's event loop, unless
  // the context is destroyed first (it owns the query). A missing program, a failed or silent
  // run and a query that takes longer than `timeoutMs` all answer false. `program` is the
  // xdg-mime to run.
  static void Start(const QString& path, QObject* context, Done done,
                    const QString& program = QStringLiteral("xdg-mime"), int timeoutMs = 5000);

  // A process still running is killed and released once it has ended: nothing waits for it.
  ~FileHandlerQuery() override;

 private:
  FileHandlerQuery(QObject* context, Done done, const QString& program, int timeoutMs);

  void Run(const QStringList& arguments);
  void OnFinished(int exitCode, QProcess::ExitStatus status);
  void Answer(bool hasHandler);

  QString program_;
  QProcess* process_;  // owned; outlives the query while it still has to end
  QTimer timeout_;
  Done done_;
  bool askedDefault_ = false;  // the second step (the default application) runs
  bool answered_ = false;
};

}  // namespace KOV
