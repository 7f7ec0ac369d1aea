// The sign-in callback and the account token store over an in-memory credential store: what a
// callback URL stores, what it refuses, that only a return of a sign-in this program started is
// taken (within its time, once), a return whose token the store does not take, a sign-out the
// store did not confirm, the take-over of a token from an earlier installation, and that no secret
// reaches the log.
#include <QFile>
#include <QSettings>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "foundation/log/log_capture.h"
#include "settings/app_settings.h"
#include "settings/base64.h"
#include "settings/memory_credential_store.h"

using KOV::AppSettings;
using KOV::MemoryCredentialStore;

namespace {

// What another process would read from the settings file.
QVariant DiskValue(const QString& iniPath, const QString& key) {
  QTemporaryDir dir;
  const QString copy = dir.filePath(QStringLiteral("copy.ini"));
  if (!QFile::copy(iniPath, copy)) return QVariant();
  return QSettings(copy, QSettings::IniFormat).value(key);
}

// A callback URL whose "secret" carries the given query text, base64-encoded.
QString CallbackUrl(const QByteArray& query, QByteArray::Base64Options options = QByteArray::Base64Encoding) {
  return QStringLiteral("zorvacontroller://login?secret=") +
         QString::fromLatin1(QUrl::toPercentEncoding(QString::fromLatin1(query.toBase64(options))));
}

QByteArray Bytes(const std::vector<unsigned char>& v) {
  return QByteArray(reinterpret_cast<const char*>(v.data()), static_cast<qsizetype>(v.size()));
}

}  // namespace

class TokenTest : public QObject {
  Q_OBJECT

 private:
  QTemporaryDir dir_;
  int files_ = 0;
  QString ini_;
  std::unique_ptr<AppSettings> settings_;
  MemoryCredentialStore* store_ = nullptr;  // owned by settings_
  std::unique_ptr<LogCapture> log_;
  qint64 now_ = 1700000000000;  // the settings' clock, in milliseconds since the epoch

  void WriteIni(const QByteArray& text) {
    QFile file(ini_);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text);
  }
  void Open() {
    settings_ = std::make_unique<AppSettings>(ini_);
    auto store = std::make_unique<MemoryCredentialStore>();
    store_ = store.get();
    settings_->SetCredentialStore(std::move(store));
    settings_->SetClockForTest([this] { return now_; });
    log_->mark();
  }
  // The next start of the program over the same settings file and credential store.
  void Restart() {
    const std::optional<QString> kept = store_->value;
    const bool failRemovals = store_->failRemovals;
    settings_.reset();
    Open();
    store_->value = kept;
    store_->failRemovals = failRemovals;
  }

 private slots:
  void initTestCase() {
    QStandardPaths::setTestModeEnabled(true);
    log_ = std::make_unique<LogCapture>();
  }
  void init() {
    ini_ = dir_.filePath(QStringLiteral("startup-%1.ini").arg(++files_));
    Open();
  }
  void cleanup() { settings_.reset(); }

  // ---- base64 ----

  void base64Decode_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("empty") << QByteArray() << QByteArray();
    QTest::newRow("f") << QByteArray("Zg==") << QByteArray("f");
    QTest::newRow("fo") << QByteArray("Zm8=") << QByteArray("fo");
    QTest::newRow("foo") << QByteArray("Zm9v") << QByteArray("foo");
    QTest::newRow("foobar") << QByteArray("Zm9vYmFy") << QByteArray("foobar");
    QTest::newRow("unpadded rest of two") << QByteArray("Zg") << QByteArray("f");
    QTest::newRow("unpadded rest of three") << QByteArray("Zm8") << QByteArray("fo");
    QTest::newRow("rest of one yields nothing") << QByteArray("Zm9vY") << QByteArray("foo");
    QTest::newRow("stops at the first =") << QByteArray("Zg==Zm9v") << QByteArray("f");
    QTest::newRow("stops at a foreign character") << QByteArray("Zm9v!YmFy") << QByteArray("foo");
    QTest::newRow("url-safe alphabet is foreign") << QByteArray("Zm9v-_") << QByteArray("foo");
    QTest::newRow("all byte values") << QByteArray("+/8A") << QByteArray("\xfb\xff\x00", 3);
  }
  void base64Decode() {
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, bytes);
    QCOMPARE(Bytes(KOV::base64_decode(text.toStdString())), bytes);
  }

  void base64RoundTrip() {
    QByteArray all;
    for (int i = 0; i < 256; ++i) all += char(i);
    for (int length = 0; length <= all.size(); length += 37) {
      const QByteArray input = all.left(length);
      const std::string encoded =
          KOV::base64_encode(reinterpret_cast<const unsigned char*>(input.constData()), unsigned(input.size()));
      QCOMPARE(QByteArray::fromStdString(encoded), input.toBase64());  // padded standard form
      QCOMPARE(Bytes(KOV::base64_decode(encoded)), input);
    }
  }

  // ---- the callback ----

  void analyzeParameters_data() {
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("stored");
    QTest::addColumn<QString>("token");
    QTest::addColumn<QString>("region");
    QTest::addColumn<QString>("endpoint");
    QTest::addColumn<QString>("logged");

    const QString ok = QStringLiteral("Successfully parsed login parameters from URL");
    QTest::newRow("valid") << CallbackUrl("token=T0k3n&region=US&endpoint=https%253A%252F%252Fus.example%252Fapi")
                           << true << "T0k3n" << "US" << "https://us.example/api" << ok;
    QTest::newRow("token only") << CallbackUrl("token=tok-only") << true << "tok-only" << "" << "" << ok;
    QTest::newRow("unpadded secret") << CallbackUrl("token=tok-abc", QByteArray::OmitTrailingEquals) << true << "tok-abc" << ""
                                     << "" << ok;
    QTest::newRow("other items ignored") << CallbackUrl("x=1&token=tok-other&y=2&region=CN") << true << "tok-other" << "CN" << ""
                                         << ok;
    // Encoded characters of the token are decoded once: "+", "/" and "%" survive intact.
    QTest::newRow("encoded token characters") << CallbackUrl("token=a%2Bb%2Fc%25d%3De&region=E%55") << true
                                              << "a+b/c%d=e" << "EU" << "" << ok;
    QTest::newRow("endpoint decoded twice, region once")
        << CallbackUrl("token=tok-ep&region=A%2525B&endpoint=https%253A%252F%252Fh%252Fp%253Fq%253D1") << true << "tok-ep"
        << "A%25B" << "https://h/p?q=1" << ok;
    QTest::newRow("forwarded with program path")
        << QStringLiteral("/opt/Zorva Controller/bin/ZorvaController") + CallbackUrl("token=tok-fw&region=US") << true
        << "tok-fw" << "US" << "" << ok;
    QTest::newRow("second query item") << QStringLiteral("zorvacontroller://login?a=1&") +
                                              CallbackUrl("token=tok-second").section(QLatin1Char('?'), 1)
                                       << true << "tok-second" << "" << "" << ok;

    const QString noToken = QStringLiteral("No token found in decoded parameters from URL: zorvacontroller://login");
    const QString noSecret = QStringLiteral("No secret parameter found in URL: zorvacontroller://login");
    QTest::newRow("missing secret") << "zorvacontroller://login?token=abc" << false << "" << "" << "" << noSecret;
    QTest::newRow("no query") << "zorvacontroller://login" << false << "" << "" << "" << noSecret;
    QTest::newRow("empty secret") << "zorvacontroller://login?secret=" << false << "" << "" << "" << noSecret;
    QTest::newRow("bad base64") << "zorvacontroller://login?secret=!!!!dG9rZW49dA" << false << "" << "" << ""
                                << noToken;
    QTest::newRow("base64 cut short by a foreign character")
        << QStringLiteral("zorvacontroller://login?secret=cmVn-") + QString::fromLatin1(QByteArray("token=t").toBase64())
        << false << "" << "" << "" << noToken;
    QTest::newRow("no token, region and endpoint present")
        << CallbackUrl("region=US&endpoint=https%253A%252F%252Fx") << false << "" << "" << "" << noToken;
    QTest::newRow("empty token") << CallbackUrl("token=&region=US") << false << "" << "" << "" << noToken;
    QTest::newRow("control character in token") << CallbackUrl("token=ab%0D%0AX-Evil:1&region=US") << false << ""
                                                << "" << "" << noToken;
    QTest::newRow("raw control character in token") << CallbackUrl("token=a\x01z") << false << "" << "" << ""
                                                    << noToken;
    QTest::newRow("DEL in token") << CallbackUrl("token=ab%7F") << false << "" << "" << "" << noToken;
    QTest::newRow("C1 control character in token") << CallbackUrl("token=ab%C2%85cd&region=US") << false << ""
                                                   << "" << "" << noToken;
    // A megabyte-long token still parses whole; nothing is cut or lost on the way.
    const QString hugeToken(1 << 20, QLatin1Char('t'));
    QTest::newRow("huge input") << CallbackUrl(("token=" + hugeToken + "&region=US").toLatin1()) << true << hugeToken
                                << "US" << "" << ok;
    QTest::newRow("invalid URL") << "zorvacontroller://bad host/?secret=dG9rZW49dA" << false << "" << "" << ""
                                 << "Invalid URL received: zorvacontroller://bad host/";
  }

  void analyzeParameters() {
    QFETCH(QString, url);
    QFETCH(bool, stored);
    QFETCH(QString, token);
    QFETCH(QString, region);
    QFETCH(QString, endpoint);
    QFETCH(QString, logged);

    // An earlier sign-in that a failed callback must leave alone.
    store_->value = QStringLiteral("previous-token");
    settings_->SetRegion(QStringLiteral("OLD"));
    settings_->SetEndPoint(QStringLiteral("old-endpoint"));
    settings_->NoteSignInStarted();
    log_->mark();

    QSignalSpy signedIn(settings_.get(), &AppSettings::NotificationLogged);
    settings_->AnalyzeParameters(url);

    QCOMPARE(signedIn.count(), stored ? 1 : 0);
    QCOMPARE(settings_->GetPcToken(), stored ? token : QStringLiteral("previous-token"));
    QCOMPARE(DiskValue(ini_, QStringLiteral("General/Region")).toString(), stored ? region : QStringLiteral("OLD"));
    QCOMPARE(DiskValue(ini_, QStringLiteral("General/EndPoint")).toString(),
             stored ? endpoint : QStringLiteral("old-endpoint"));
    QVERIFY2(!DiskValue(ini_, QStringLiteral("Token/PcToken")).isValid(), "the token never enters the file");

    const QString text = log_->text();
    QVERIFY2(text.contains(logged), qPrintable(text));
    QCOMPARE(text.count(QLatin1Char('\n')), 1);  // one line per callback
    // Nothing after the URL's first "?" is logged: neither the secret nor what it decodes to.
    const qsizetype question = url.indexOf(QLatin1Char('?'));
    if (question >= 0) QVERIFY2(!text.contains(url.mid(question)), qPrintable(text));
    if (stored) QVERIFY2(!text.contains(token), qPrintable(text));
  }

  // A callback whose region cannot reach the settings file (here the file's path is a folder,
  // which no user, root included, can write as a file) stores no token either.
  void unwritableSettingsStoreNothing() {
    QTemporaryDir dir;
    const QString ini = dir.filePath(QStringLiteral("startup.ini"));
    QVERIFY(QDir().mkpath(ini));
    AppSettings settings(ini);
    auto store = std::make_unique<MemoryCredentialStore>();
    MemoryCredentialStore* memory = store.get();
    memory->value = QStringLiteral("previous-token");
    settings.SetCredentialStore(std::move(store));
    QSignalSpy signedIn(&settings, &AppSettings::NotificationLogged);

    settings.NoteSignInStarted();
    settings.AnalyzeParameters(CallbackUrl("token=T&region=US&endpoint=e"));
    QCOMPARE(signedIn.count(), 0);
    QCOMPARE(memory->writes, 0);
    QCOMPARE(settings.GetPcToken(), QStringLiteral("previous-token"));
    QCOMPARE(settings.GetRegion(), QString());
    QCOMPARE(settings.GetEndPoint(), QString());
  }

  void laterCallbackReplacesEverything() {
    settings_->NoteSignInStarted();
    settings_->AnalyzeParameters(CallbackUrl("token=first&region=US&endpoint=e1"));
    settings_->NoteSignInStarted();
    settings_->AnalyzeParameters(CallbackUrl("token=second"));
    QCOMPARE(settings_->GetPcToken(), QStringLiteral("second"));
    QCOMPARE(settings_->GetRegion(), QString());
    QCOMPARE(settings_->GetEndPoint(), QString());
    QVERIFY(DiskValue(ini_, QStringLiteral("General/Region")).isValid());  // written as an empty text
  }

  // ---- only a return of a sign-in this program started ----

  void signInReturnTaken_data() {
    QTest::addColumn<bool>("started");        // the sign-in page was opened at the start
    QTest::addColumn<bool>("restart");        // the program starts again before the returns
    QTest::addColumn<QStringList>("returns");  // "good": a return with a token; "bad": without one
    QTest::addColumn<QList<qint64>>("at");     // from opening the page to each return
    QTest::addColumn<int>("taken");
    QTest::addColumn<int>("refused");
    QTest::addColumn<bool>("markLeft");       // the started sign-in is still in the settings file

    const qint64 minute = 60 * 1000;
    const qint64 limit = AppSettings::kSignInReturnWindowMs;
    const QStringList once{QStringLiteral("good")};
    const QStringList twice{QStringLiteral("good"), QStringLiteral("good")};
    using Times = QList<qint64>;
    QTest::newRow("no sign-in started") << false << false << once << Times{0} << 0 << 1 << false;
    QTest::newRow("started and returned") << true << false << once << Times{2 * minute} << 1 << 0 << false;
    QTest::newRow("returned at 15 minutes") << true << false << once << Times{limit} << 1 << 0 << false;
    // A mark past its time serves no later return: it goes with the refusal.
    QTest::newRow("past 15 minutes") << true << false << once << Times{limit + 1} << 0 << 1 << false;
    QTest::newRow("the same return twice") << true << false << twice << Times{minute, minute} << 1 << 1 << false;
    QTest::newRow("restart between opening the page and the return") << true << true << once << Times{3 * minute} << 1
                                                                     << 0 << false;
    QTest::newRow("restart, past 15 minutes") << true << true << once << Times{limit + minute} << 0 << 1 << false;
    QTest::newRow("opened later than the return (clock set back)") << true << false << once << Times{-minute} << 0
                                                                   << 1 << false;
    // The page was opened while the clock was ahead: its return is refused, and the mark goes
    // with it, so that a return once the clock has passed the mark is refused too.
    QTest::newRow("opened while the clock was ahead, a return after the clock passed it")
        << true << false << twice << Times{-minute, minute} << 0 << 2 << false;
    // A return without a token signs nobody in and leaves the started sign-in for the real one.
    QTest::newRow("a broken return, then the real one") << true << false << QStringList{"bad", "good"}
                                                        << Times{minute, minute} << 1 << 0 << false;
    QTest::newRow("a broken return alone") << true << false << QStringList{"bad"} << Times{minute} << 0 << 0 << true;
  }

  void signInReturnTaken() {
    QFETCH(bool, started);
    QFETCH(bool, restart);
    QFETCH(QStringList, returns);
    QFETCH(QList<qint64>, at);
    QFETCH(int, taken);
    QFETCH(int, refused);
    QFETCH(bool, markLeft);
    QCOMPARE(at.size(), returns.size());

    if (started) settings_->NoteSignInStarted();
    const qint64 opened = now_;
    if (restart) Restart();
    log_->mark();
    QSignalSpy signedIn(settings_.get(), &AppSettings::NotificationLogged);
    QSignalSpy refusals(settings_.get(), &AppSettings::signInReturnRefused);
    const QString good = CallbackUrl("token=tok-asked&region=US");
    for (qsizetype i = 0; i < returns.size(); ++i) {
      now_ = opened + at[i];
      settings_->AnalyzeParameters(returns[i] == QLatin1String("good") ? good : CallbackUrl("region=US"));
    }

    QCOMPARE(signedIn.count(), taken);
    QCOMPARE(refusals.count(), refused);
    QCOMPARE(settings_->GetPcToken(), taken > 0 ? QStringLiteral("tok-asked") : QString());
    QCOMPARE(store_->value.has_value(), taken > 0);
    const QString text = log_->text();
    QCOMPARE(text.count(QStringLiteral("Sign-in return refused: ")), refused);
    if (refused > 0) QVERIFY2(text.contains(QStringLiteral(", URL: zorvacontroller://login")), qPrintable(text));
    QVERIFY2(!text.contains(QStringLiteral("tok-asked")), qPrintable(text));
    QVERIFY2(!text.contains(good.mid(good.indexOf(QLatin1Char('?')))), qPrintable(text));
    // The started sign-in is a plain number in the settings file, gone once a return was taken.
    const QVariant mark = DiskValue(ini_, QStringLiteral("SignIn/PageOpenedAt"));
    QCOMPARE(mark.isValid(), markLeft);
    if (markLeft) QCOMPARE(mark.toLongLong(), opened);
  }

  // ---- a return whose token the credential store does not take ----

  void tokenNotStored_data() {
    QTest::addColumn<bool>("unanswered");  // the store does not answer in time; else it refuses
    QTest::addColumn<bool>("restart");     // the program starts again before the return comes again

    QTest::newRow("refused (locked keyring, dismissed prompt)") << false << false;
    QTest::newRow("refused, the program restarted before the return comes again") << false << true;
    QTest::newRow("no answer in time") << true << false;
    QTest::newRow("no answer in time, the program restarted before the return comes again") << true << true;
  }

  // The user is told, the started sign-in stays so that the same return may come again, and this
  // run keeps what it had. A refused write left the entry as it was; a write without an answer may
  // still land, so the entry is not used until it has been removed, as after a sign-out the store
  // did not confirm.
  void tokenNotStored() {
    QFETCH(bool, unanswered);
    QFETCH(bool, restart);
    const QString pending = QStringLiteral("SignIn/TokenRemovalPending");
    const QString started = QStringLiteral("SignIn/PageOpenedAt");

    store_->value = QStringLiteral("tok-earlier");
    settings_->LoadPcToken();
    settings_->SetRegion(QStringLiteral("OLD"));
    settings_->NoteSignInStarted();
    const qint64 opened = now_;
    now_ += 60 * 1000;
    store_->failWrites = !unanswered;
    store_->unansweredWrites = unanswered;
    const QString url = CallbackUrl("token=tok-asked&region=US");
    {
      QSignalSpy signedIn(settings_.get(), &AppSettings::NotificationLogged);
      QSignalSpy notStored(settings_.get(), &AppSettings::signInNotStored);
      QSignalSpy refused(settings_.get(), &AppSettings::signInReturnRefused);
      settings_->AnalyzeParameters(url);
      QCOMPARE(signedIn.count(), 0);
      QCOMPARE(notStored.count(), 1);
      QCOMPARE(refused.count(), 0);
    }
    QCOMPARE(settings_->GetPcToken(), QStringLiteral("tok-earlier"));
    QCOMPARE(DiskValue(ini_, QStringLiteral("General/Region")).toString(), QStringLiteral("OLD"));
    QCOMPARE(DiskValue(ini_, started).toLongLong(), opened);
    QCOMPARE(DiskValue(ini_, pending).toBool(), unanswered);

    QString logged = log_->text();
    if (restart) {
      Restart();
      settings_->LoadPcToken();
      QCOMPARE(settings_->GetPcToken(), unanswered ? QString() : QStringLiteral("tok-earlier"));
      QCOMPARE(store_->value.has_value(), !unanswered);  // removed at the start
      QVERIFY(!DiskValue(ini_, pending).isValid());
    }

    // The store takes the token now: the same return is taken.
    store_->failWrites = false;
    store_->unansweredWrites = false;
    QSignalSpy signedIn(settings_.get(), &AppSettings::NotificationLogged);
    QSignalSpy notStored(settings_.get(), &AppSettings::signInNotStored);
    settings_->AnalyzeParameters(url);
    QCOMPARE(signedIn.count(), 1);
    QCOMPARE(notStored.count(), 0);
    QCOMPARE(settings_->GetPcToken(), QStringLiteral("tok-asked"));
    QCOMPARE(DiskValue(ini_, QStringLiteral("General/Region")).toString(), QStringLiteral("US"));
    QVERIFY(!DiskValue(ini_, started).isValid());
    QVERIFY(!DiskValue(ini_, pending).isValid());
    logged += log_->text();
    Restart();
    settings_->LoadPcToken();
    QCOMPARE(settings_->GetPcToken(), QStringLiteral("tok-asked"));
    QVERIFY2(!logged.contains(QStringLiteral("tok-asked")) && !logged.contains(QStringLiteral("tok-earlier")),
             qPrintable(logged));
  }

  // ---- a sign-out the credential store did not confirm ----

  void signOutRemoval_data() {
    QTest::addColumn<bool>("failsAtSignOut");
    QTest::addColumn<bool>("failsAtNextStart");
    QTest::addColumn<bool>("leftInStore");  // after the next start
    QTest::addColumn<bool>("markLeft");     // after the next start

    QTest::newRow("removed") << false << false << false << false;
    QTest::newRow("refused, refused again at the next start") << true << true << true << true;
    QTest::newRow("refused, removed at the next start") << true << false << false << false;
  }

  void signOutRemoval() {
    QFETCH(bool, failsAtSignOut);
    QFETCH(bool, failsAtNextStart);
    QFETCH(bool, leftInStore);
    QFETCH(bool, markLeft);

    settings_->SetPcToken(QStringLiteral("tok-old"));
    store_->failRemovals = failsAtSignOut;
    QCOMPARE(settings_->DelPcToken(), !failsAtSignOut);
    QCOMPARE(settings_->GetPcToken(), QString());  // signed out in this run either way
    QCOMPARE(DiskValue(ini_, QStringLiteral("SignIn/TokenRemovalPending")).toBool(), failsAtSignOut);

    store_->failRemovals = failsAtNextStart;
    Restart();
    settings_->LoadPcToken();
    QCOMPARE(settings_->GetPcToken(), QString());  // whatever the store still holds is not used
    QCOMPARE(store_->value.has_value(), leftInStore);
    QCOMPARE(DiskValue(ini_, QStringLiteral("SignIn/TokenRemovalPending")).isValid(), markLeft);
    QVERIFY2(!log_->text().contains(QStringLiteral("tok-old")), qPrintable(log_->text()));
  }

  // A sign-in over what a refused sign-out left tries the removal again; the new token replaces
  // the old one, so it is used, also at the next start.
  void signInAfterARefusedSignOut() {
    settings_->SetPcToken(QStringLiteral("tok-old"));
    store_->failRemovals = true;
    QVERIFY(!settings_->DelPcToken());
    const int removals = store_->removals;

    settings_->NoteSignInStarted();
    QSignalSpy signedIn(settings_.get(), &AppSettings::NotificationLogged);
    settings_->AnalyzeParameters(CallbackUrl("token=tok-new&region=US"));
    QCOMPARE(signedIn.count(), 1);
    QCOMPARE(store_->removals, removals + 1);
    QCOMPARE(settings_->GetPcToken(), QStringLiteral("tok-new"));
    QVERIFY(!DiskValue(ini_, QStringLiteral("SignIn/TokenRemovalPending")).isValid());

    Restart();
    settings_->LoadPcToken();
    QCOMPARE(settings_->GetPcToken(), QStringLiteral("tok-new"));
  }

  // A token an earlier installation left in the settings file is not taken over after a sign-out
  // the store did not confirm.
  void noTakeOverAfterARefusedSignOut() {
    store_->failRemovals = true;
    QVERIFY(!settings_->DelPcToken());
    settings_.reset();
    QSettings earlier(ini_, QSettings::IniFormat);
    earlier.setValue(QStringLiteral("Token/PcToken"), QStringLiteral("legacy-token"));
    earlier.sync();
    Open();
    store_->failRemovals = true;
    QCOMPARE(settings_->GetPcToken(), QString());
    QVERIFY(!store_->value);
    QVERIFY(!DiskValue(ini_, QStringLiteral("Token/PcToken")).isValid());
  }

  // ---- the token store ----

  // A token kept in the settings file by an earlier installation moves into the credential store;
  // the key goes only once the store has taken it.
  void legacyTokenTakeOver_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("inStore");  // "-": no entry
    QTest::addColumn<bool>("failWrites");
    QTest::addColumn<bool>("failReads");
    QTest::addColumn<QString>("returned");
    QTest::addColumn<bool>("keyLeft");
    QTest::addColumn<QString>("storeAfter");  // "-": no entry

    const QByteArray legacy("[Token]\nPcToken=legacy-token\n");
    QTest::newRow("moved") << legacy << "-" << false << false << "legacy-token" << false << "legacy-token";
    QTest::newRow("replaces a stored entry") << legacy << "older" << false << false << "legacy-token" << false
                                             << "legacy-token";
    QTest::newRow("store refuses the write") << legacy << "-" << true << false << "legacy-token" << true << "-";
    QTest::newRow("empty legacy value") << QByteArray("[Token]\nPcToken=\n") << "kept" << false << false << "kept"
                                        << false << "kept";
    QTest::newRow("no legacy key") << QByteArray() << "kept" << false << false << "kept" << false << "kept";
    QTest::newRow("unreadable store") << QByteArray() << "kept" << false << true << "" << false << "kept";
    QTest::newRow("nothing anywhere") << QByteArray() << "-" << false << false << "" << false << "-";
  }
  void legacyTokenTakeOver() {
    QFETCH(QByteArray, file);
    QFETCH(QString, inStore);
    QFETCH(bool, failWrites);
    QFETCH(bool, failReads);
    QFETCH(QString, returned);
    QFETCH(bool, keyLeft);
    QFETCH(QString, storeAfter);

    settings_.reset();
    if (!file.isEmpty()) WriteIni(file);
    Open();
    if (inStore != QLatin1String("-")) store_->value = inStore;
    store_->failWrites = failWrites;
    store_->failReads = failReads;

    QCOMPARE(settings_->GetPcToken(), returned);
    QCOMPARE(DiskValue(ini_, QStringLiteral("Token/PcToken")).isValid(), keyLeft);
    QCOMPARE(store_->value.has_value(), storeAfter != QLatin1String("-"));
    if (store_->value) QCOMPARE(*store_->value, storeAfter);
    QVERIFY2(!log_->text().contains(QStringLiteral("legacy-token")), qPrintable(log_->text()));
  }

  // The file key is removed only after the store confirmed the write.
  void legacyKeyRemovedAfterConfirmedWrite() {
    class CheckingStore : public MemoryCredentialStore {
     public:
      explicit CheckingStore(QString ini) : ini_(std::move(ini)) {}
      WriteResult Write(const QString& secret) override {
        keyPresentDuringWrite = DiskValue(ini_, QStringLiteral("Token/PcToken")).isValid();
        return MemoryCredentialStore::Write(secret);
      }
      bool keyPresentDuringWrite = false;

     private:
      QString ini_;
    };
    settings_.reset();
    WriteIni("[Token]\nPcToken=legacy-token\n");
    settings_ = std::make_unique<AppSettings>(ini_);
    auto store = std::make_unique<CheckingStore>(ini_);
    CheckingStore* checking = store.get();
    settings_->SetCredentialStore(std::move(store));
    QCOMPARE(settings_->GetPcToken(), QStringLiteral("legacy-token"));
    QVERIFY(checking->keyPresentDuringWrite);
    QVERIFY(!DiskValue(ini_, QStringLiteral("Token/PcToken")).isValid());
    QCOMPARE(settings_->GetPcToken(), QStringLiteral("legacy-token"));  // now from the store alone
    QCOMPARE(checking->writes, 1);
  }

  void setAndDeleteToken() {
    settings_->SetPcToken(QStringLiteral("t1"));
    QCOMPARE(settings_->GetPcToken(), QStringLiteral("t1"));
    settings_->SetPcToken(QStringLiteral("t2"));
    QCOMPARE(settings_->GetPcToken(), QStringLiteral("t2"));
    QVERIFY(!DiskValue(ini_, QStringLiteral("Token/PcToken")).isValid());
    settings_->DelPcToken();
    QCOMPARE(settings_->GetPcToken(), QString());
    settings_->DelPcToken();  // nothing left: no error
    QCOMPARE(settings_->GetPcToken(), QString());
    QVERIFY(!settings_->EnablePcToken());
  }

  // The store is read once; writes and removals keep the token in memory up to date.
  void tokenKeptInMemory() {
    store_->value = QStringLiteral("stored");
    settings_->LoadPcToken();
    QCOMPARE(store_->reads, 1);
    store_->value = QStringLiteral("changed behind the program's back");
    QCOMPARE(settings_->GetPcToken(), QStringLiteral("stored"));
    settings_->SetPcToken(QStringLiteral("t1"));
    QCOMPARE(settings_->GetPcToken(), QStringLiteral("t1"));
    settings_->NoteSignInStarted();
    settings_->AnalyzeParameters(CallbackUrl("token=t2&region=US"));
    QCOMPARE(settings_->GetPcToken(), QStringLiteral("t2"));
    settings_->DelPcToken();
    QCOMPARE(settings_->GetPcToken(), QString());
    QCOMPARE(store_->reads, 1);

    // A refused write leaves the token that is stored.
    settings_->SetPcToken(QStringLiteral("t3"));
    store_->failWrites = true;
    settings_->SetPcToken(QStringLiteral("t4"));
    QCOMPARE(settings_->GetPcToken(), QStringLiteral("t3"));
    QCOMPARE(store_->reads, 1);
  }

  void deleteRemovesLegacyKeyToo() {
    settings_.reset();
    WriteIni("[Token]\nPcToken=legacy-token\n[%General]\nRegion=US\n");
    Open();
    store_->value = QStringLiteral("stored");
    settings_->DelPcToken();
    QVERIFY(!store_->value);
    QVERIFY(!DiskValue(ini_, QStringLiteral("Token/PcToken")).isValid());
    QCOMPARE(DiskValue(ini_, QStringLiteral("General/Region")).toString(), QStringLiteral("US"));  // kept
    QCOMPARE(settings_->GetPcToken(), QString());
  }
};

QTEST_MAIN(TokenTest)
#include "test_token.moc"
