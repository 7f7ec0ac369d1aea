#include "settings/keychain_credential_store.h"

#include <QCoreApplication>
#include <QObject>
#include <QThread>
#include <qt6keychain/keychain.h>

#include <condition_variable>
#include <mutex>
#include <utility>

#include "utilities/log/llog.h"

namespace KOV {

struct KeychainCredentialStore::Outcome {
  bool finished = false;
  QKeychain::Error error = QKeychain::OtherError;
  QString errorText;
  QString secret;
};

namespace {

// What the worker thread hands back. Shared, so that a job that answers after the caller gave up
// writes into a state that is still alive.
struct Exchange {
  std::mutex mutex;
  std::condition_variable done;
  KeychainCredentialStore::Outcome outcome;
};

// The thread on which every keychain job of the process runs, from first use until the application
// object goes away (later calls count as unanswered).
class KeychainThread {
 public:
  static KeychainThread& Instance() {
    static KeychainThread instance;
    return instance;
  }
  // The object whose thread runs the jobs; null once the thread has stopped. GUI thread only.
  QObject* Worker() const { return worker_; }

 private:
  KeychainThread() {
    thread_.setObjectName(QStringLiteral("credential store"));
    worker_ = new QObject;  // deleted on its own thread when the thread finishes
    worker_->moveToThread(&thread_);
    QObject::connect(&thread_, &QThread::finished, worker_, &QObject::deleteLater);
    thread_.start();
    qAddPostRoutine([] { Instance().Stop(); });
  }
  ~KeychainThread() { Stop(); }

  void Stop() {
    if (worker_ == nullptr) return;
    thread_.quit();
    thread_.wait();
    worker_ = nullptr;
  }

  QThread thread_;
  QObject* worker_ = nullptr;
};

void LogFailure(const char* what, const KeychainCredentialStore::Outcome& outcome) {
  if (!outcome.finished) {
    LOG(ERROR) << "credential store did not answer: " << what;
  } else {
    LOG(ERROR) << "credential store failed: " << what << ", error " << static_cast<int>(outcome.error) << ": "
               << outcome.errorText.toStdString();
  }
}

}  // namespace

std::unique_ptr<KeychainCredentialStore> KeychainCredentialStore::AccountTokenStore() {
  return std::make_unique<KeychainCredentialStore>(QStringLiteral("com.corvane.Zorvacontroller"),
                                                   QStringLiteral("PcToken"));
}

KeychainCredentialStore::KeychainCredentialStore(QString service, QString key, std::chrono::milliseconds timeout)
    : service_(std::move(service)), key_(std::move(key)), timeout_(timeout) {}

// Starts the job on the worker thread and waits for its answer on a plain condition variable:
// the calling thread's event loop does not run meanwhile.
KeychainCredentialStore::Outcome KeychainCredentialStore::Run(Operation operation, const QString& secret) {
  auto exchange = std::make_shared<Exchange>();
  QObject* worker = KeychainThread::Instance().Worker();
  if (worker == nullptr) return exchange->outcome;
  const QString service = service_;
  const QString key = key_;
  QMetaObject::invokeMethod(
      worker,
      [exchange, worker, service, key, operation, secret]() {
        QKeychain::Job* job = nullptr;
        switch (operation) {
          case Operation::Read:
            job = new QKeychain::ReadPasswordJob(service, worker);
            break;
          case Operation::Write: {
            auto* write = new QKeychain::WritePasswordJob(service, worker);
            write->setTextData(secret);
            job = write;
            break;
          }
          case Operation::Remove:
            job = new QKeychain::DeletePasswordJob(service, worker);
            break;
        }
        job->setKey(key);
        job->setInsecureFallback(false);
        job->setAutoDelete(true);  // also when the caller gave up waiting
        QObject::connect(job, &QKeychain::Job::finished, worker, [exchange](QKeychain::Job* finished) {
          std::lock_guard<std::mutex> lock(exchange->mutex);
          Outcome& outcome = exchange->outcome;
          outcome.finished = true;
          outcome.error = finished->error();
          outcome.errorText = finished->errorString();
          if (auto* read = qobject_cast<QKeychain::ReadPasswordJob*>(finished)) outcome.secret = read->textData();
          exchange->done.notify_all();
        });
        job->start();
      },
      Qt::QueuedConnection);

  std::unique_lock<std::mutex> lock(exchange->mutex);
  exchange->done.wait_for(lock, timeout_, [&exchange] { return exchange->outcome.finished; });
  return exchange->outcome;
}

#if KOV_TEST_SEAMS
void KeychainCredentialStore::RunOnWorkerForTest(std::function<void()> block) {
  if (QObject* worker = KeychainThread::Instance().Worker()) {
    QMetaObject::invokeMethod(worker, std::move(block), Qt::QueuedConnection);
  }
}
#endif

CredentialStore::ReadResult KeychainCredentialStore::Read(QString* secret) {
  secret->clear();
  Outcome outcome = Run(Operation::Read, QString());
  if (outcome.finished && outcome.error == QKeychain::NoError) {
    *secret = std::move(outcome.secret);
    return ReadResult::Found;
  }
  if (outcome.finished && outcome.error == QKeychain::EntryNotFound) {
    return ReadResult::NotFound;
  }
  LogFailure("read", outcome);
  return ReadResult::Failed;
}

CredentialStore::WriteResult KeychainCredentialStore::Write(const QString& secret) {
  const Outcome outcome = Run(Operation::Write, secret);
  if (outcome.finished && outcome.error == QKeychain::NoError) {
    return WriteResult::Stored;
  }
  LogFailure("write", outcome);
  // A job still running may yet write the entry.
  return outcome.finished ? WriteResult::Refused : WriteResult::Unanswered;
}

bool KeychainCredentialStore::Remove() {
  const Outcome outcome = Run(Operation::Remove, QString());
  if (outcome.finished && (outcome.error == QKeychain::NoError || outcome.error == QKeychain::EntryNotFound)) {
    return true;
  }
  LogFailure("remove", outcome);
  return false;
}

}  // namespace KOV
