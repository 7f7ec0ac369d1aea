#include "settings/keychain_credential_store.h"

#include <QEventLoop>
#include <QTimer>
#include <qt6keychain/keychain.h>

#include <utility>

#include "utilities/log/llog.h"

namespace KOV {
namespace {

struct JobOutcome {
  bool finished = false;
  QKeychain::Error error = QKeychain::OtherError;
  QString errorText;
  QString secret;
};

// Starts the job and waits for it in a local event loop that leaves user input alone. The job
// deletes itself once it has finished, also when the wait gave up on it first.
JobOutcome RunJob(QKeychain::Job* job, std::chrono::milliseconds timeout) {
  JobOutcome outcome;
  QEventLoop loop;
  QTimer guard;
  guard.setSingleShot(true);
  QObject::connect(&guard, &QTimer::timeout, &loop, &QEventLoop::quit);
  QObject::connect(job, &QKeychain::Job::finished, &loop, [&outcome, &loop](QKeychain::Job* done) {
    outcome.finished = true;
    outcome.error = done->error();
    outcome.errorText = done->errorString();
    if (auto* read = qobject_cast<QKeychain::ReadPasswordJob*>(done)) {
      outcome.secret = read->textData();
    }
    loop.quit();
  });
  job->setAutoDelete(true);
  job->start();
  guard.start(timeout);
  if (!outcome.finished) {
    loop.exec(QEventLoop::ExcludeUserInputEvents);
  }
  return outcome;
}

void LogFailure(const char* what, const JobOutcome& outcome) {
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

CredentialStore::ReadResult KeychainCredentialStore::Read(QString* secret) {
  secret->clear();
  auto* job = new QKeychain::ReadPasswordJob(service_);
  job->setKey(key_);
  job->setInsecureFallback(false);
  JobOutcome outcome = RunJob(job, timeout_);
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

bool KeychainCredentialStore::Write(const QString& secret) {
  auto* job = new QKeychain::WritePasswordJob(service_);
  job->setKey(key_);
  job->setInsecureFallback(false);
  job->setTextData(secret);
  const JobOutcome outcome = RunJob(job, timeout_);
  if (outcome.finished && outcome.error == QKeychain::NoError) {
    return true;
  }
  LogFailure("write", outcome);
  return false;
}

bool KeychainCredentialStore::Remove() {
  auto* job = new QKeychain::DeletePasswordJob(service_);
  job->setKey(key_);
  job->setInsecureFallback(false);
  const JobOutcome outcome = RunJob(job, timeout_);
  if (outcome.finished && (outcome.error == QKeychain::NoError || outcome.error == QKeychain::EntryNotFound)) {
    return true;
  }
  LogFailure("remove", outcome);
  return false;
}

}  // namespace KOV
