// Start-up pieces of main: the application data folder, the per-launch log folder, the routing of
// Qt's messages into the log, and the handlers the event loop runs for main.
#include <unistd.h>

#include <QDate>
#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QLocalServer>
#include <QLocalSocket>
#include <QMenu>
#include <QPointer>
#include <QScopeGuard>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTime>
#include <QTimer>
#include <QWindow>

#include <cstdio>

#include "cloudsim/sign_in_url.h"
#include "foundation/log/log_capture.h"
#include "main/log_setup.h"
#include "main/startup_handlers.h"
#include "settings/app_settings.h"
#include "settings/memory_credential_store.h"
#include "support/menu_watching_store.h"
#include "utilities/helper/helper.h"

namespace {

// Collects what is written to standard error while it lives.
class StderrCapture {
 public:
  // The swap is made on the file descriptor, so it catches raw writes as well as stdio ones. The
  // flush comes first, so that text buffered earlier still goes to the real standard error.
  StderrCapture() {
    std::fflush(stderr);
    saved_ = dup(STDERR_FILENO);
    file_ = std::tmpfile();
    dup2(fileno(file_), STDERR_FILENO);
  }
  ~StderrCapture() { restore(); }
  // Ends the capture, so text written after the first call is not in the result. The rewind is
  // needed because the duplicated descriptor shares its offset with file_, which stands at the end
  // after the writes.
  QByteArray text() {
    restore();
    std::rewind(file_);
    QByteArray out;
    // Longer output takes several rounds: 600 bytes come as 512 and 88, and the next read gives 0
    // and ends the loop.
    char chunk[512];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof(chunk), file_)) > 0) out.append(chunk, static_cast<qsizetype>(n));
    return out;
  }

 private:
  // Runs from both text() and the destructor; the -1 in saved_ makes the second run do nothing.
  // The flush must come before dup2, or buffered text would miss the temporary file.
  void restore() {
    if (saved_ < 0) return;
    std::fflush(stderr);
    dup2(saved_, STDERR_FILENO);
    close(saved_);
    saved_ = -1;
  }
  int saved_ = -1;
  std::FILE* file_ = nullptr;
};

// Points the application data folder at a fresh temporary home for one test case.
class DataHome {
 public:
  // QStandardPaths reads XDG_DATA_HOME at each lookup on Linux, so the change takes effect at once
  // in the running process.
  DataHome() {
    saved_ = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", dir_.path().toUtf8());
  }
  // The body runs before dir_ is destroyed, so the variable no longer names the folder when it is
  // removed. A variable that was unset comes back empty, which the XDG rules treat alike.
  ~DataHome() { qputenv("XDG_DATA_HOME", saved_); }
  QString path() const { return dir_.path(); }
  // Built as data home, organization name, application name; it must agree with the names set in
  // initTestCase().
  QString appData() const { return dir_.path() + QStringLiteral("/Corvane/Corvane Zorva Controller"); }

 private:
  QTemporaryDir dir_;
  QByteArray saved_;
};

}  // namespace

// Qt Test runs the private slots as test cases in the order of declaration, and a slot ending in
// _data supplies the rows for its namesake. The cases share one process and one AppSettings
// singleton, so those that depend on the token clear it or replace the store first.
class StartupTest : public QObject {
  Q_OBJECT

 private slots:
  // Runs once before the other slots. Both names become folders in the application data path, so
  // they must be set before any case looks that path up.
  void initTestCase() {
    QCoreApplication::setOrganizationName(QStringLiteral("Corvane"));
    QCoreApplication::setApplicationName(QStringLiteral("Corvane Zorva Controller"));
  }

  void dataFolderIsMadeWithItsParents() {
    DataHome home;
    StderrCapture err;
    KOV::PrepareDataFolder();
    // The temporary home starts empty, so both the organization folder and the application folder
    // must come from the call.
    QVERIFY(QDir(home.appData()).exists());
    QVERIFY(!err.text().contains("failed to create log dir"));
  }

  void blockedDataFolderIsReportedAndStartGoesOn() {
    DataHome home;
    // No folder can be made below a plain file, whatever rights the user has, so the failure does
    // not depend on permissions.
    QFile block(home.path() + QStringLiteral("/Corvane"));  // a plain file where a folder belongs
    QVERIFY(block.open(QIODevice::WriteOnly));
    block.close();
    StderrCapture err;
    KOV::PrepareDataFolder();
    // An exact comparison: the message appears once, with nothing else on standard error.
    QCOMPARE(err.text(), QByteArray("failed to create log dir\n"));
    QCOMPARE(QCoreApplication::organizationName(), QStringLiteral("Corvane"));
  }

  void logFileLivesInDateAndTimeFolders() {
    DataHome home;
    KOV::PrepareDataFolder();
    const QString date = QDate::currentDate().toString(QStringLiteral("yyyy_MM_dd"));
    const QString session = QString::fromStdString(KOV::InitLogPath());
    // The second of the launch is not known beforehand, so it is taken from the last folder of the
    // path and checked for form, as in 14_05_09. The file inside repeats it:
    // 14_05_09/14_05_09.log.
    const QString time = QFileInfo(session).fileName();
    QVERIFY2(QTime::fromString(time, QStringLiteral("hh_mm_ss")).isValid(), qPrintable(time));
    QCOMPARE(session, home.appData() + QStringLiteral("/log/") + date + QLatin1Char('/') + time);

    LOG(INFO) << "first launch line";
    const QString file = session + QLatin1Char('/') + time + QStringLiteral(".log");
    QFile log(file);
    // The file is read while logging is still set up, so the line must already have reached the
    // disk.
    QVERIFY(log.open(QIODevice::ReadOnly));
    QVERIFY(log.readAll().contains("first launch line"));
    // Gives Qt its default handler back, so that messages from later cases are not routed through
    // one installed here.
    qInstallMessageHandler(nullptr);
  }

  void relaunchInTheSameSecondAppendsToTheSameFile() {
    DataHome home;
    KOV::PrepareDataFolder();
    // Both launches in the same second (given, so that a busy machine cannot split them).
    QDateTime launch = QDateTime::currentDateTime();
    // Cuts the milliseconds, so that adding 900 stays within the second: 14:05:09.730 becomes
    // 14:05:09.000 and the second launch 14:05:09.900. Uncut, it would be 14:05:10.630 and get
    // another folder.
    launch.setTime(QTime(launch.time().hour(), launch.time().minute(), launch.time().second()));
    const QString first = QString::fromStdString(KOV::InitLogPath(launch));
    LOG(INFO) << "from the first launch";
    const QString second = QString::fromStdString(KOV::InitLogPath(launch.addMSecs(900)));
    LOG(INFO) << "from the second launch";
    qInstallMessageHandler(nullptr);
    QCOMPARE(second, first);
    QFile log(first + QLatin1Char('/') + QFileInfo(first).fileName() + QStringLiteral(".log"));
    QVERIFY(log.open(QIODevice::ReadOnly));
    // Finding both lines shows that the second launch opened the file for appending and did not
    // empty it.
    const QByteArray text = log.readAll();
    QVERIFY(text.contains("from the first launch"));
    QVERIFY(text.contains("from the second launch"));
  }

  void qtMessagesBecomeInfoLines_data() {
    QTest::addColumn<int>("type");
    // In this column and the next, an empty value stands for a null pointer in the message
    // context.
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QByteArray>("function");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("expected");  // empty: no line
    // Both spaces after the colon belong to the expected text.
    const QString prefix = QStringLiteral("framework message:  ");
    QTest::newRow("warning without context")
        << int(QtWarningMsg) << QByteArray() << QByteArray() << QStringLiteral("X")
        << prefix + QStringLiteral("X, source file: , source function: ");
    QTest::newRow("debug with context")
        << int(QtDebugMsg) << QByteArray("qml/a.qml") << QByteArray("onClicked") << QStringLiteral("hello")
        << prefix + QStringLiteral("hello, source file: qml/a.qml, source function: onClicked");
    // Critical messages, like debug ones, are expected at the info level.
    QTest::newRow("critical") << int(QtCriticalMsg) << QByteArray("b.cpp") << QByteArray("f") << QStringLiteral("bad")
                              << prefix + QStringLiteral("bad, source file: b.cpp, source function: f");
    QTest::newRow("font noise dropped") << int(QtWarningMsg) << QByteArray() << QByteArray()
                                        << QStringLiteral("Font X: OpenType support missing for script 12")
                                        << QString();
    // The filter is case-sensitive: the same words in small letters still give a line.
    QTest::newRow("other case is kept") << int(QtWarningMsg) << QByteArray() << QByteArray()
                                        << QStringLiteral("opentype support missing")
                                        << prefix + QStringLiteral("opentype support missing, source file: , source function: ");
  }

  void qtMessagesBecomeInfoLines() {
    QFETCH(int, type);
    QFETCH(QByteArray, file);
    QFETCH(QByteArray, function);
    QFETCH(QString, message);
    QFETCH(QString, expected);
    LogCapture capture;
    // QMessageLogContext keeps the bare pointers, so the byte arrays must outlive it. The line
    // number 12 has no place in the expected text.
    const QMessageLogContext context(file.isEmpty() ? nullptr : file.constData(), 12,
                                     function.isEmpty() ? nullptr : function.constData(), "default");
    KOV::CustomQtMessageHandler(static_cast<QtMsgType>(type), context, message);
    if (expected.isEmpty()) {
      QCOMPARE(capture.lines().size(), 0);
    } else {
      QCOMPARE(capture.count(QLatin1Char('I'), expected), 1);
      // Together with the count above, this rules out a further line at any level or with other
      // text.
      QCOMPARE(capture.lines().size(), 1);
    }
  }

  void failedMainWindowEndsTheEventLoopWithMinusOne() {
    const QUrl main(QStringLiteral("qrc:/qml/main_window/kov.qml"));
    // A direct QCoreApplication::exit() has no effect before exec() starts, so the handler's exit
    // has to be queued for the loop to receive it.
    KOV::OnQmlObjectCreated(main, nullptr, main);
    QCOMPARE(QCoreApplication::exec(), -1);
  }

  void otherCreationsLeaveTheEventLoopAlone() {
    const QUrl main(QStringLiteral("qrc:/qml/main_window/kov.qml"));
    QObject created;
    KOV::OnQmlObjectCreated(main, &created, main);
    KOV::OnQmlObjectCreated(main, nullptr, QUrl(QStringLiteral("qrc:/other.qml")));
    // An exit queued by either call above would be handled before this one and make exec() return
    // -1, so a result of 5 shows that neither asked for it.
    QTimer::singleShot(0, []() { QCoreApplication::exit(5); });
    QCOMPARE(QCoreApplication::exec(), 5);
  }

  // What a second launch forwards: its sign-in return alone, or its program path without one.
  void forwardedMessage_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("message");
    const QString program = QStringLiteral("/opt/zorva/bin/ZorvaController");
    const QString url = QStringLiteral("corvane-zorva://login?secret=dG9rZW49dA");
    const QString other = QStringLiteral("corvane-zorva://login?secret=b3RoZXI");
    QTest::newRow("no arguments") << QStringList{program} << program;
    QTest::newRow("the return alone") << QStringList{program, url} << url;
    // The first argument has a "secret" of its own; the message must hold the return and nothing
    // from its neighbours.
    QTest::newRow("arguments around the return") << QStringList{program, "--x?secret=ZXZpbA&", url, "--verbose"}
                                                 << url;
    QTest::newRow("two returns: the first") << QStringList{program, url, other} << url;
    // The scheme is matched without regard to case, but the argument is forwarded as it was
    // written.
    QTest::newRow("scheme in capitals") << QStringList{program, "CORVANE-ZORVA://login?secret=dA"}
                                        << "CORVANE-ZORVA://login?secret=dA";
    QTest::newRow("arguments without a return") << QStringList{program, "--x", "zorva://login?secret=dA"} << program;
    // Guards against a bare prefix match: this argument begins with the right scheme name, but one
    // more letter follows before the colon.
    QTest::newRow("a longer scheme is no return") << QStringList{program, "corvane-zorvax://login?secret=dA"}
                                                  << program;
    // The return has to start the argument; finding it further in is not enough.
    QTest::newRow("the return inside an argument") << QStringList{program, "x" + url} << program;
  }

  void forwardedMessage() {
    QFETCH(QStringList, arguments);
    QFETCH(QString, message);
    QCOMPARE(KOV::ForwardedMessage(arguments), message);
  }

  // A forwarded sign-in return is parsed, the main window is shown and then activated. Nothing of
  // the second launch's other arguments reaches the parser: here one of them carries a "secret" of
  // its own.
  void secondaryInstanceMessageShowsTheMainWindow() {
    LogCapture capture;
    QQmlApplicationEngine engine;
    engine.loadData("import QtQuick\nWindow { width: 100; height: 80; visible: false }");
    QCOMPARE(engine.rootObjects().size(), 1);
    auto* window = qobject_cast<QWindow*>(engine.rootObjects().first());
    QVERIFY(window);

    // Clears any token left by an earlier case, so that the one read below can only come from this
    // message.
    KOV::AppSettings::Singleton()->DelPcToken();
    KOV::AppSettings::Singleton()->NoteSignInStarted();
    // QPointer turns null when its object is destroyed, which lets the test see the handler
    // dispose of the socket.
    QPointer<QObject> socket = new QObject;
    const QString url = QString::fromUtf8(
        cloudsim::signInCallbackUrl("corvane-zorva", "tok-forwarded", "eu", "https://eu.example/a b"));
    // The closing "&" would end this value in a query string, so if the arguments were joined, a
    // parser would meet the planted token before the real one.
    const QString planted = QStringLiteral("--x?secret=") + QString::fromLatin1(QByteArray("token=tok-planted").toBase64()) +
                            QLatin1Char('&');
    const QString message =
        KOV::ForwardedMessage({QStringLiteral("/opt/zorva/bin/ZorvaController"), planted, url, QStringLiteral("-v")});
    KOV::OnSecondaryInstanceMessage(engine, message, socket);

    QCOMPARE(capture.count(QLatin1Char('I'), QStringLiteral("Recieve Web Info!")), 1);
    QCOMPARE(KOV::AppSettings::Singleton()->GetPcToken(), QStringLiteral("tok-forwarded"));
    QCOMPARE(KOV::AppSettings::Singleton()->GetRegion(), QStringLiteral("eu"));
    QVERIFY(window->isVisible());
    // Waits on the event loop, since the deletion may be deferred until after the handler returns.
    QTRY_VERIFY(socket.isNull());
    // The token must not be written to the log, although the arrival of the message is.
    QVERIFY(!capture.text().contains(QStringLiteral("tok-forwarded")));
    // Activation depends on an answer from the window system, so it gets a longer limit than the
    // default five seconds.
    QTRY_VERIFY_WITH_TIMEOUT(window->isActive(), 20000);
  }

  // A second launch without a sign-in return only brings the main window up: its message is no
  // sign-in return, so nothing is parsed and nobody is told that a sign-in was refused.
  void plainSecondLaunchOnlyShowsTheMainWindow() {
    LogCapture capture;
    QQmlApplicationEngine engine;
    engine.loadData("import QtQuick\nWindow { width: 100; height: 80; visible: false }");
    auto* window = qobject_cast<QWindow*>(engine.rootObjects().value(0));
    QVERIFY(window);
    KOV::AppSettings* settings = KOV::AppSettings::Singleton();
    settings->DelPcToken();
    // The same starting state as in the case above, where a token is taken, so the different
    // outcome is due to the message alone.
    settings->NoteSignInStarted();
    // The spies are made after the setup calls, so they count only signals caused by the messages.
    QSignalSpy signedIn(settings, &KOV::AppSettings::NotificationLogged);
    QSignalSpy refused(settings, &KOV::AppSettings::signInReturnRefused);
    const QString url = QString::fromUtf8(cloudsim::signInCallbackUrl("corvane-zorva", "tok-joined", "eu", ""));
    // A launch's whole command line joined, as earlier versions forwarded it, is no sign-in return.
    for (const QString& message : {QStringLiteral("/opt/zorva/bin/ZorvaController"),
                                   QStringLiteral("/opt/zorva/bin/ZorvaController") + url}) {
      KOV::OnSecondaryInstanceMessage(engine, message, nullptr);
      QVERIFY(window->isVisible());
      // Hidden again, so that the second message has to show the window by itself.
      window->hide();
    }
    // The line is logged for each non-empty message, whether or not it is a sign-in return.
    QCOMPARE(capture.count(QLatin1Char('I'), QStringLiteral("Recieve Web Info!")), 2);
    QCOMPARE(signedIn.count(), 0);
    QCOMPARE(refused.count(), 0);
    QVERIFY(settings->GetPcToken().isEmpty());
  }

  // A second launch while a menu is open and the main window already shows (no show of its own
  // then): the menu closes, so that it does not stay over the window with the keyboard and the
  // pointer. With a sign-in return it closes before the token goes to the keyring (which may keep
  // the program waiting, and ask for the keyboard to be unlocked).
  void secondLaunchClosesAnOpenMenu_data() {
    QTest::addColumn<bool>("signInReturn");
    QTest::newRow("a second launch") << false;
    QTest::newRow("a sign-in return") << true;
  }

  void secondLaunchClosesAnOpenMenu() {
    QFETCH(bool, signInReturn);
    auto store = std::make_unique<MenuWatchingStore>();
    // Kept because ownership moves to the settings in the next statement; the pointer is good
    // until restoreStore replaces the store.
    MenuWatchingStore* watching = store.get();
    KOV::AppSettings::Singleton()->SetCredentialStore(std::move(store));
    // Runs on an early return from a failed check too, so later cases do not inherit the watching
    // store.
    const auto restoreStore = qScopeGuard(
        [] { KOV::AppSettings::Singleton()->SetCredentialStore(std::make_unique<KOV::MemoryCredentialStore>()); });
    QQmlApplicationEngine engine;
    engine.loadData("import QtQuick\nWindow { width: 100; height: 80; visible: true }");
    auto* window = qobject_cast<QWindow*>(engine.rootObjects().value(0));
    QVERIFY(window && window->isVisible());
    QMenu menu;
    menu.addAction(QStringLiteral("entry"));
    // popup() returns at once, unlike exec(), so the test can go on while the menu is open.
    menu.popup(QPoint(10, 10));
    QVERIFY(menu.isVisible());
    KOV::AppSettings::Singleton()->NoteSignInStarted();
    const QString message =
        signInReturn ? QString::fromUtf8(cloudsim::signInCallbackUrl("corvane-zorva", "tok-menu", "eu", "https://h/p"))
                     : QStringLiteral("/opt/zorva/bin/ZorvaController");
    KOV::OnSecondaryInstanceMessage(engine, message, nullptr);
    QCOMPARE(watching->writes, signInReturn ? 1 : 0);
    // The store notes the menu's state at the moment of the write, which proves the order; the
    // check after the call could not tell whether the menu closed before or after.
    QVERIFY(!watching->menuOpenAtWrite);
    QVERIFY(!menu.isVisible());
    QVERIFY(window->isVisible());
  }

  void emptyMessageOnlyDropsTheSocket() {
    LogCapture capture;
    QQmlApplicationEngine engine;
    engine.loadData("import QtQuick\nWindow { width: 100; height: 80; visible: false }");
    auto* window = qobject_cast<QWindow*>(engine.rootObjects().value(0));
    QVERIFY(window);
    QPointer<QObject> socket = new QObject;
    // An empty message still has to release the socket, but must neither show the window nor log a
    // line.
    KOV::OnSecondaryInstanceMessage(engine, QString(), socket);
    QTRY_VERIFY(socket.isNull());
    QVERIFY(!window->isVisible());
    QCOMPARE(capture.lines().size(), 0);
  }
};

// Creates the application object before the cases run; it has to be a QApplication, because QMenu
// is a widget.
QTEST_MAIN(StartupTest)
#include "test_startup.moc"
