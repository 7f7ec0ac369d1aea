// The account token in the real credential store (QtKeychain over the Secret Service), run by
// run_in_private_keyring.sh inside a private D-Bus session with its own unlocked keyring.
#include <QFile>
#include <QSettings>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QTest>

#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <optional>

#include "settings/app_settings.h"
#include "settings/keychain_credential_store.h"

using KOV::AppSettings;
using KOV::CredentialStore;
using KOV::KeychainCredentialStore;

namespace {

// While one lives, the keyring does not answer: the store's worker thread waits in a job queued
// before any other, so that a store with a timeout of 0 ms never finds an answer, whichever thread
// the machine happens to run first. The jobs asked for meanwhile run in turn afterwards.
class KeyringHeld {
 public:
  KeyringHeld() {
    KeychainCredentialStore::RunOnWorkerForTest([released = released_.get_future().share()] { released.wait(); });
  }
  ~KeyringHeld() { released_.set_value(); }
  KeyringHeld(const KeyringHeld&) = delete;
  KeyringHeld& operator=(const KeyringHeld&) = delete;

 private:
  std::promise<void> released_;
};

// The account token's entry through a store that does not wait for the keyring at all.
std::unique_ptr<KeychainCredentialStore> ImpatientStore() {
  return std::make_unique<KeychainCredentialStore>(QStringLiteral("com.corvane.Zorvacontroller"),
                                                   QStringLiteral("PcToken"), std::chrono::milliseconds(0));
}

}  // namespace

class TokenKeychainTest : public QObject {
  Q_OBJECT

 private:
  QTemporaryDir dir_;


 private slots:
  void initTestCase() {
    QStandardPaths::setTestModeEnabled(true);
    const QByteArray reason = qgetenv("KOV_KEYRING_SKIP_REASON");
    if (!reason.isEmpty()) QSKIP(qPrintable(QStringLiteral("no private session bus: ") + QString::fromUtf8(reason)));
    // Only ever inside the private session that the wrapper script made: never the user's keyring.
    if (qgetenv("KOV_PRIVATE_KEYRING") != "1") {
      QSKIP("not started by run_in_private_keyring.sh, so no private session bus with its own keyring");
    }
    QVERIFY(KeychainCredentialStore::AccountTokenStore()->Remove());
  }

  void readWriteRemove() {
    const auto store = KeychainCredentialStore::AccountTokenStore();
    QString secret = QStringLiteral("stale");
    QCOMPARE(store->Read(&secret), CredentialStore::ReadResult::NotFound);
    QVERIFY(secret.isEmpty());

    const QString token = QStringLiteral("a+b/c%d=e_\u00e9");
    QCOMPARE(store->Write(token), CredentialStore::WriteResult::Stored);
    QCOMPARE(store->Read(&secret), CredentialStore::ReadResult::Found);
    QCOMPARE(secret, token);

    QCOMPARE(store->Write(QStringLiteral("second")), CredentialStore::WriteResult::Stored);  // replaces the entry
    QCOMPARE(store->Read(&secret), CredentialStore::ReadResult::Found);
    QCOMPARE(secret, QStringLiteral("second"));

    QVERIFY(store->Remove());
    QCOMPARE(store->Read(&secret), CredentialStore::ReadResult::NotFound);
    QVERIFY(store->Remove());  // nothing left: still removed
  }

  // The keychain's jobs run on the store's own thread: the calling thread only waits, so nothing
  // queued for it runs before the call has returned (an event loop here would re-enter whatever
  // asked for the token, such as the dispatch of a device reply).
  void callsRunNoEventLoop() {
    const auto store = KeychainCredentialStore::AccountTokenStore();
    QString secret;
    const std::function<void()> calls[] = {
        [&] { QCOMPARE(store->Write(QStringLiteral("t1")), CredentialStore::WriteResult::Stored); },
        [&] { QCOMPARE(store->Read(&secret), CredentialStore::ReadResult::Found); },
        [&] { QVERIFY(store->Remove()); },
    };
    for (const std::function<void()>& call : calls) {
      int delivered = 0;
      QTimer::singleShot(0, this, [&delivered] { ++delivered; });
      QMetaObject::invokeMethod(
          this, [&delivered] { ++delivered; }, Qt::QueuedConnection);
      call();
      QCOMPARE(delivered, 0);
      QTRY_COMPARE(delivered, 2);
    }
  }

  // A store that does not answer in time counts as unreadable; a job still running when the
  // store goes away is dropped safely, and the next store works.
  void unansweredCallCountsAsUnreadable() {
    QCOMPARE(KeychainCredentialStore::AccountTokenStore()->Write(QStringLiteral("kept")),
             CredentialStore::WriteResult::Stored);
    {
      const KeyringHeld held;
      QString secret = QStringLiteral("stale");
      QCOMPARE(ImpatientStore()->Read(&secret), CredentialStore::ReadResult::Failed);
      QVERIFY(secret.isEmpty());
    }
    const auto store = KeychainCredentialStore::AccountTokenStore();
    QString secret;
    QCOMPARE(store->Read(&secret), CredentialStore::ReadResult::Found);
    QCOMPARE(secret, QStringLiteral("kept"));
    QVERIFY(store->Remove());
  }

  // The settings object over the keychain, as the program runs it: take-over, sign-in and sign-out.
  void settingsStoreRoundTrip() {
    const QString ini = dir_.filePath(QStringLiteral("startup.ini"));
    {
      QSettings earlier(ini, QSettings::IniFormat);
      earlier.setValue(QStringLiteral("Token/PcToken"), QStringLiteral("legacy-token"));
    }
    AppSettings settings(ini);
    settings.SetCredentialStore(KeychainCredentialStore::AccountTokenStore());
    QCOMPARE(settings.GetPcToken(), QStringLiteral("legacy-token"));
    QVERIFY(!QSettings(ini, QSettings::IniFormat).contains(QStringLiteral("Token/PcToken")));
    QCOMPARE(settings.GetPcToken(), QStringLiteral("legacy-token"));

    QSignalSpy signedIn(&settings, &AppSettings::NotificationLogged);
    const QByteArray query("token=kc-token&region=US&endpoint=https%253A%252F%252Fx");
    settings.NoteSignInStarted();
    settings.AnalyzeParameters(QStringLiteral("zorvacontroller://login?secret=") + QString::fromLatin1(query.toBase64()));
    QCOMPARE(signedIn.count(), 1);
    QCOMPARE(settings.GetPcToken(), QStringLiteral("kc-token"));

    // The next start reads the same entry.
    {
      AppSettings next(ini);
      next.SetCredentialStore(KeychainCredentialStore::AccountTokenStore());
      next.LoadPcToken();
      QCOMPARE(next.GetPcToken(), QStringLiteral("kc-token"));
    }

    QVERIFY(settings.DelPcToken());
    QCOMPARE(settings.GetPcToken(), QString());
    AppSettings afterSignOut(ini);
    afterSignOut.SetCredentialStore(KeychainCredentialStore::AccountTokenStore());
    QCOMPARE(afterSignOut.GetPcToken(), QString());
  }

  // A sign-out whose removal the keyring does not answer in time leaves the token unused: the
  // next start does not sign in with it while the keyring still does not answer, and removes it
  // once it does.
  void unansweredRemovalAtSignOut() {
    const QString ini = dir_.filePath(QStringLiteral("unanswered.ini"));
    std::optional<KeyringHeld> held;
    {
      AppSettings settings(ini);
      settings.SetCredentialStore(KeychainCredentialStore::AccountTokenStore());
      settings.SetPcToken(QStringLiteral("kc-signed-out"));
      held.emplace();
      settings.SetCredentialStore(ImpatientStore());
      QVERIFY(!settings.DelPcToken());
      QCOMPARE(settings.GetPcToken(), QString());
    }
    {
      AppSettings stillUnanswered(ini);
      stillUnanswered.SetCredentialStore(ImpatientStore());
      stillUnanswered.LoadPcToken();
      QCOMPARE(stillUnanswered.GetPcToken(), QString());
    }
    held.reset();
    AppSettings next(ini);
    next.SetCredentialStore(KeychainCredentialStore::AccountTokenStore());
    next.LoadPcToken();
    QCOMPARE(next.GetPcToken(), QString());
    QString secret;
    QCOMPARE(KeychainCredentialStore::AccountTokenStore()->Read(&secret), CredentialStore::ReadResult::NotFound);
    QVERIFY(!QSettings(ini, QSettings::IniFormat).contains(QStringLiteral("SignIn/TokenRemovalPending")));
  }

  // A sign-in whose token write the keyring does not answer in time: the user is told, the started
  // sign-in stays, and the entry (which the keyring may still write) is not used, also not at the
  // next start, until it has been removed; the same return is taken once the keyring answers.
  void unansweredWriteAtSignIn() {
    const QString ini = dir_.filePath(QStringLiteral("unanswered-write.ini"));
    const QString url = QStringLiteral("zorvacontroller://login?secret=") +
                        QString::fromLatin1(QByteArray("token=kc-late&region=US").toBase64());
    {
      const KeyringHeld held;
      AppSettings settings(ini);
      settings.SetCredentialStore(ImpatientStore());
      QSignalSpy signedIn(&settings, &AppSettings::NotificationLogged);
      QSignalSpy notStored(&settings, &AppSettings::signInNotStored);
      settings.NoteSignInStarted();
      settings.AnalyzeParameters(url);
      QCOMPARE(signedIn.count(), 0);
      QCOMPARE(notStored.count(), 1);
      QCOMPARE(settings.GetPcToken(), QString());
    }
    QVERIFY(QSettings(ini, QSettings::IniFormat).contains(QStringLiteral("SignIn/PageOpenedAt")));
    QVERIFY(QSettings(ini, QSettings::IniFormat).value(QStringLiteral("SignIn/TokenRemovalPending")).toBool());

    // The late write has landed by now, or lands before the removal (one job after another).
    AppSettings next(ini);
    next.SetCredentialStore(KeychainCredentialStore::AccountTokenStore());
    next.LoadPcToken();
    QCOMPARE(next.GetPcToken(), QString());
    QString secret;
    QCOMPARE(KeychainCredentialStore::AccountTokenStore()->Read(&secret), CredentialStore::ReadResult::NotFound);

    QSignalSpy signedIn(&next, &AppSettings::NotificationLogged);
    next.AnalyzeParameters(url);
    QCOMPARE(signedIn.count(), 1);
    QCOMPARE(next.GetPcToken(), QStringLiteral("kc-late"));
    QCOMPARE(KeychainCredentialStore::AccountTokenStore()->Read(&secret), CredentialStore::ReadResult::Found);
    QCOMPARE(secret, QStringLiteral("kc-late"));
    QVERIFY(!QSettings(ini, QSettings::IniFormat).contains(QStringLiteral("SignIn/PageOpenedAt")));
    QVERIFY(!QSettings(ini, QSettings::IniFormat).contains(QStringLiteral("SignIn/TokenRemovalPending")));
    QVERIFY(KeychainCredentialStore::AccountTokenStore()->Remove());
  }
};

QTEST_MAIN(TokenKeychainTest)
#include "test_token_keychain.moc"
