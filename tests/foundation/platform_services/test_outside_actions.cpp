/*
 * Checks the actions that leave the program: opening addresses and files, showing a folder,
 * restarting the computer and asking through a modal alert. One shared OutsideActions instance
 * receives them, either a recorder that notes each call and returns scripted results or the
 * desktop implementation. To test the latter without touching the real desktop, addresses are
 * caught by a URL handler, the file manager is a fake on a private message bus, and alerts are
 * clicked by a timer. cleanup() restores the desktop implementation and drops the translator after
 * each test, since both are shared state.
 */
#include <QTest>
#include <QAbstractButton>
#include <QImage>
#include <QLabel>
#include <QTemporaryDir>
#include <QJSValue>
#include <QTimer>

#include <QApplication>
#include <QDBusConnection>
#include <QDesktopServices>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QQmlEngine>
#include <QStandardPaths>
#include <QTemporaryDir>


#include <memory>

#include "foundation/log/log_capture.h"
#include "support/file_open_counter.h"
#include "utilities/platform/outside_actions.h"
#include "utilities/platform/system_actions.h"

using KOV::DesktopOutsideActions;
using KOV::ModalAlert;
using KOV::OutsideActions;
using KOV::RecordingOutsideActions;
using Action = RecordingOutsideActions::Action;

// Lets the enum serve as a test data column. The macro specialises a Qt template and therefore has
// to stand at global scope, outside the unnamed namespace.
Q_DECLARE_METATYPE(Action::Kind)

// Exported by the QtQuick library; it installs the provider behind Qt.openUrlExternally.
void QQuick_initializeModule();

namespace {

// The warning logged for a refused restart, and also for any other refused system event.
constexpr char kRestartRefused[] = "computer restart is not supported on this platform";

// Catches what the desktop implementation hands to QDesktopServices, so that nothing is opened.
class UrlCatcher : public QObject {
  Q_OBJECT
 public:
  // The handler is called by its name, so "handle" has to stay an invokable slot that takes a
  // QUrl. Registration is per scheme and applies to the whole process.
  explicit UrlCatcher(const QString& scheme) : scheme_(scheme) {
    QDesktopServices::setUrlHandler(scheme_, this, "handle");
  }
  // Without this, QDesktopServices would keep routing the scheme to a destroyed object.
  ~UrlCatcher() override { QDesktopServices::unsetUrlHandler(scheme_); }
  QList<QUrl> urls;
 public slots:
  void handle(const QUrl& url) { urls.append(url); }

 private:
  QString scheme_;
};

// The file manager's D-Bus interface, as a fake.
class FakeFileManager : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")
 public:
  // Both lists grow by one entry per call, so the same index in each belongs to the same call.
  QList<QStringList> shown;
  QStringList startupIds;
 public slots:
  // The slot's name and parameter types form the D-Bus method that callers look up, so changing
  // either breaks the match.
  void ShowItems(const QStringList& uris, const QString& startupId) {
    shown.append(uris);
    startupIds.append(startupId);
  }
};

// A private message bus without service activation, ended by its pid. Its socket lives in a
// folder of its own under /tmp: a socket path holds at most 107 bytes, and the test's temporary
// folder inside the build tree is often longer than that.
class PrivateBus {
 public:
  static bool daemonInstalled() { return !daemon().isEmpty(); }

  // Empty on success, else what went wrong.
  QString start() {
    // Every step that can fail returns its own text, which START_PRIVATE_BUS shows as the reason
    // for the failed test.
    if (!folder_.isValid()) return QStringLiteral("no folder for the bus socket: ") + folder_.errorString();
    const QString config = folder_.filePath(QStringLiteral("bus.conf"));
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly)) return QStringLiteral("cannot write ") + config;
    // With unix:dir the daemon picks the socket's name inside the folder, so the address is
    // unknown until the daemon prints it. The policy lets any client own any name, which the fake
    // file manager needs.
    file.write(QStringLiteral("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\" "
                              "\"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                              "<busconfig><type>session</type><listen>unix:dir=%1</listen><auth>EXTERNAL</auth>"
                              "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
                              "<allow eavesdrop=\"true\"/><allow own=\"*\"/>"
                              "</policy></busconfig>\n")
                   .arg(folder_.path())
                   .toUtf8());
    file.close();
    // Errors go to the test's own error output, leaving standard output to the address line that
    // is read below.
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // --nofork keeps the daemon a direct child, so terminate() in the destructor reaches it.
    // --print-address=1 writes the address to standard output.
    process_.start(daemon(), {QStringLiteral("--config-file=") + config, QStringLiteral("--nofork"),
                              QStringLiteral("--nopidfile"), QStringLiteral("--print-address=1")});
    if (!process_.waitForStarted()) return QStringLiteral("dbus-daemon did not start: ") + process_.errorString();
    // Output may arrive in pieces, so this loops until a full line is there. Ten seconds without
    // new data, or the daemon's end, gives up.
    while (!process_.canReadLine()) {
      if (!process_.waitForReadyRead(10000)) return QStringLiteral("dbus-daemon gave no address");
    }
    address_ = QString::fromUtf8(process_.readLine()).trimmed();
    return address_.isEmpty() ? QStringLiteral("dbus-daemon gave an empty address") : QString();
  }
  // Asks the daemon to end and kills it if it is still running after five seconds. Does nothing
  // when start() never got it running.
  ~PrivateBus() {
    if (process_.state() != QProcess::NotRunning) {
      process_.terminate();
      if (!process_.waitForFinished(5000)) process_.kill();
    }
  }
  QString address() const { return address_; }

 private:
  // Gives an empty string when the program is not on the search path, which is what
  // daemonInstalled() tests.
  static QString daemon() { return QStandardPaths::findExecutable(QStringLiteral("dbus-daemon")); }

  // Declared before process_ and so destroyed after it: the daemon is gone before its socket
  // folder is removed.
  QTemporaryDir folder_{QStringLiteral("/tmp/kovbus-XXXXXX")};
  QProcess process_;
  QString address_;
};

// Starts the bus, skipping only where no dbus-daemon is installed; any other trouble fails.
#define START_PRIVATE_BUS(bus)                                                  \
  do {                                                                          \
    if (!PrivateBus::daemonInstalled()) QSKIP("dbus-daemon is not installed");  \
    const QString problem = (bus).start();                                      \
    QVERIFY2(problem.isEmpty(), qPrintable(problem));                           \
  } while (false)

// Holds translation keys, not texts. The position in buttonKeys is the number that runModalAlert()
// returns for that button.
ModalAlert TwoButtonAlert() {
  ModalAlert alert;
  alert.messageKey = QStringLiteral("title.key");
  alert.informativeKey = QStringLiteral("content.key");
  alert.buttonKeys = QStringList{QStringLiteral("first.key"), QStringLiteral("second.key")};
  return alert;
}

}  // namespace

class OutsideActionsTest : public QObject {
  Q_OBJECT
 private slots:
  void cleanup() {
    OutsideActions::setInstance(nullptr);
    OutsideActions::setTextTranslator({});
  }

  void recorderCapturesEveryAction() {
    auto recorder = std::make_shared<RecordingOutsideActions>();
    // Scripts the two results that are checked below: button 1 for the alert and 0 for the
    // restart.
    recorder->setAlertAnswer(1);
    recorder->setRebootResult(0);
    OutsideActions::setInstance(recorder);

    OutsideActions& actions = OutsideActions::instance();
    // The installed object itself is returned, not a wrapper around it.
    QCOMPARE(&actions, recorder.get());
    QVERIFY(actions.openUrl(QUrl(QStringLiteral("https://example.invalid/page?x=1"))));
    QVERIFY(actions.openFile(QStringLiteral("/data dir/installer.deb")));
    QVERIFY(actions.revealFolder(QStringLiteral("/data dir/log")));
    QCOMPARE(actions.rebootComputer(), 0);
    QCOMPARE(actions.runModalAlert(TwoButtonAlert()), 1);

    const auto recorded = recorder->actions();
    // Five calls give five records in call order, so each index below matches one call above.
    QCOMPARE(recorded.size(), size_t{5});
    QCOMPARE(recorded[0].kind, Action::OpenUrl);
    QCOMPARE(recorded[0].target, QStringLiteral("https://example.invalid/page?x=1"));
    QCOMPARE(recorded[1].kind, Action::OpenFile);
    QCOMPARE(recorded[1].target, QStringLiteral("/data dir/installer.deb"));
    QCOMPARE(recorded[2].kind, Action::RevealFolder);
    QCOMPARE(recorded[2].target, QStringLiteral("/data dir/log"));
    QCOMPARE(recorded[3].kind, Action::RebootComputer);
    QCOMPARE(recorded[4].kind, Action::RunModalAlert);
    QCOMPARE(recorded[4].alert.messageKey, QStringLiteral("title.key"));
    QCOMPARE(recorded[4].alert.buttonKeys, TwoButtonAlert().buttonKeys);
  }

  // A null instance does not leave the slot empty but brings the desktop implementation back,
  // which cleanup() relies on.
  void restoringGivesTheDesktopImplementation() {
    auto recorder = std::make_shared<RecordingOutsideActions>();
    OutsideActions::setInstance(recorder);
    OutsideActions::setInstance(nullptr);
    QVERIFY(dynamic_cast<DesktopOutsideActions*>(&OutsideActions::instance()) != nullptr);
  }

  // Qt.openUrlExternally and other QDesktopServices callers reach the installed recorder.
  void desktopServicesCallsAreRouted_data() {
    QTest::addColumn<bool>("fromQml");
    QTest::addColumn<QString>("url");
    QTest::addColumn<Action::Kind>("kind");
    QTest::addColumn<QString>("target");
    // Two ways in and three addresses make six rows.
    for (bool fromQml : {false, true}) {
      const char* via = fromQml ? "QML" : "QDesktopServices";
      QTest::addRow("https from %s", via) << fromQml << "https://example.invalid/sign-in" << Action::OpenUrl
                                          << "https://example.invalid/sign-in";
      QTest::addRow("mailto from %s", via) << fromQml << "mailto:help@example.invalid" << Action::OpenUrl
                                           << "mailto:help@example.invalid";
      // A file address is recorded as OpenFile with a local path, so %20 turns back into a blank,
      // while the other schemes keep their address as it is.
      QTest::addRow("file from %s", via) << fromQml << "file:///data%20dir/a.txt" << Action::OpenFile
                                         << "/data dir/a.txt";
    }
  }
  void desktopServicesCallsAreRouted() {
    QFETCH(bool, fromQml);
    QFETCH(QString, url);
    QFETCH(Action::Kind, kind);
    QFETCH(QString, target);
    auto recorder = std::make_shared<RecordingOutsideActions>();
    OutsideActions::setInstance(recorder);

    if (fromQml) {
      QQuick_initializeModule();  // what loading the QtQuick module does: Qt.openUrlExternally becomes live
      QQmlEngine engine;
      // The address is pasted into a single-quoted script string, so a row must not contain a
      // single quote.
      const QJSValue result = engine.evaluate(QStringLiteral("Qt.openUrlExternally('%1')").arg(url));
      QVERIFY2(!result.isError(), qPrintable(result.toString()));
    } else {
      QVERIFY(QDesktopServices::openUrl(QUrl(url)));
    }

    const auto recorded = recorder->actions();
    // Exactly one record shows that the call was neither lost nor routed twice.
    QCOMPARE(recorded.size(), size_t{1});
    QCOMPARE(recorded[0].kind, kind);
    QCOMPARE(recorded[0].target, target);
  }

  void restartGoesThroughTheInterface() {
    auto recorder = std::make_shared<RecordingOutsideActions>();
    // The free function has to hand back the recorder's 7 unchanged.
    recorder->setRebootResult(7);
    OutsideActions::setInstance(recorder);
    QCOMPARE(rebootComptuter(), 7);
    QCOMPARE(recorder->actions().size(), size_t{1});
    QCOMPARE(recorder->actions()[0].kind, Action::RebootComputer);
  }

  // No recorder is installed, so both calls reach the desktop implementation. Each logs the
  // refusal once, which makes two warnings.
  void restartIsRefused() {
    LogCapture log;
    QCOMPARE(rebootComptuter(), -1);
    QCOMPARE(DesktopOutsideActions().rebootComputer(), -1);
    QCOMPARE(log.count('W', kRestartRefused), 2);
  }

  void otherSystemEventsAreRefused() {
    auto recorder = std::make_shared<RecordingOutsideActions>();
    OutsideActions::setInstance(recorder);
    LogCapture log;
    // Packs the four letters into one number with the first in the highest byte: 0x73, 0x68, 0x75
    // and 0x74 give 0x73687574.
    const uint32_t shutdown = (uint32_t{'s'} << 24) | (uint32_t{'h'} << 16) | (uint32_t{'u'} << 8) | uint32_t{'t'};
    QCOMPARE(SendAppleEventToSystemProcess(shutdown), -1);
    QCOMPARE(log.count('W', kRestartRefused), 1);
    // The refusal happens before the shared instance is asked, so the recorder stays empty.
    QVERIFY(recorder->actions().empty());
  }

  void revealCallsTheFileManager() {
    QTemporaryDir dir;
    PrivateBus bus;
    // This is a macro because QSKIP and QVERIFY2 return from the function they stand in; inside a
    // helper function they would not end the test.
    START_PRIVATE_BUS(bus);
    // Two named connections to the same private bus: one plays the file manager, the other is used
    // by the code under test.
    QDBusConnection service = QDBusConnection::connectToBus(bus.address(), QStringLiteral("kov-test-service"));
    QDBusConnection client = QDBusConnection::connectToBus(bus.address(), QStringLiteral("kov-test-client"));
    QVERIFY(service.isConnected());
    QVERIFY(client.isConnected());
    FakeFileManager manager;
    QVERIFY(service.registerObject(QStringLiteral("/org/freedesktop/FileManager1"), &manager,
                                   QDBusConnection::ExportAllSlots));
    // The object is registered before the name, so whoever finds the service also finds the
    // object.
    QVERIFY(service.registerService(QStringLiteral("org.freedesktop.FileManager1")));

    const QString folder = dir.filePath(QStringLiteral("log folder"));
    QVERIFY(QDir().mkpath(folder));
    // Catches file addresses, so a fallback to plain opening would be noticed at the end of the
    // test.
    UrlCatcher opened(QStringLiteral("file"));
    // Constructing a QDBusConnection from a name looks up the connection opened above, so the call
    // goes to the private bus and not to the user's session bus.
    DesktopOutsideActions desktop([] { return QDBusConnection(QStringLiteral("kov-test-client")); });
    QVERIFY(desktop.revealFolder(folder));

    // The fake lives in this thread, so its slot runs only while the event loop turns.
    QTRY_COMPARE(manager.shown.size(), 1);
    // The folder travels as an encoded address, with the blank in "log folder" written as %20.
    QCOMPARE(manager.shown[0], QStringList{QString::fromUtf8(QUrl::fromLocalFile(folder).toEncoded())});
    QVERIFY(manager.shown[0][0].endsWith(QStringLiteral("/log%20folder")));
    QCOMPARE(manager.startupIds[0], QString());
    // Gives events still waiting a turn, so a late fallback would show up in the next check.
    QCoreApplication::processEvents();
    QVERIFY(opened.urls.isEmpty());

    service.unregisterService(QStringLiteral("org.freedesktop.FileManager1"));
    // QtDBus keeps a named connection open after the local object is gone, so both are closed by
    // name while the bus still runs.
    QDBusConnection::disconnectFromBus(QStringLiteral("kov-test-service"));
    QDBusConnection::disconnectFromBus(QStringLiteral("kov-test-client"));
  }

  // The bus works but nobody owns the file manager's name, so the call is answered with an error
  // and the folder is opened as a plain file address.
  void revealFallsBackWithoutFileManager() {
    QTemporaryDir dir;
    PrivateBus bus;
    START_PRIVATE_BUS(bus);
    QDBusConnection client = QDBusConnection::connectToBus(bus.address(), QStringLiteral("kov-test-lonely"));
    QVERIFY(client.isConnected());

    UrlCatcher opened(QStringLiteral("file"));
    LogCapture log;
    DesktopOutsideActions desktop([] { return QDBusConnection(QStringLiteral("kov-test-lonely")); });
    QVERIFY(desktop.revealFolder(dir.path()));
    // Polled because the error reply, and with it the fallback, may arrive only after
    // revealFolder() has returned.
    QTRY_COMPARE(opened.urls.size(), 1);
    QCOMPARE(opened.urls[0], QUrl::fromLocalFile(dir.path()));
    QCOMPARE(log.countContaining('W', QStringLiteral("opening it instead")), 1);
    QDBusConnection::disconnectFromBus(QStringLiteral("kov-test-lonely"));
  }

  void revealFallsBackWithoutBus() {
    QTemporaryDir dir;
    UrlCatcher opened(QStringLiteral("file"));
    // No connection of this name was ever opened, so the object is a disconnected one.
    DesktopOutsideActions desktop([] { return QDBusConnection(QStringLiteral("kov-no-such-connection")); });
    QVERIFY(desktop.revealFolder(dir.path()));
    // Compared at once: without a bus there is no reply to wait for, and the folder is opened
    // before the call returns.
    QCOMPARE(opened.urls, QList<QUrl>{QUrl::fromLocalFile(dir.path())});
  }

  void revealRefusesMissingFolder() {
    QTemporaryDir dir;
    UrlCatcher opened(QStringLiteral("file"));
    DesktopOutsideActions desktop([] { return QDBusConnection(QStringLiteral("kov-no-such-connection")); });
    // A missing folder and an empty path are both refused, and the empty catcher shows that the
    // fallback is not tried either.
    QVERIFY(!desktop.revealFolder(dir.filePath(QStringLiteral("missing"))));
    QVERIFY(!desktop.revealFolder(QString()));
    QVERIFY(opened.urls.isEmpty());
  }

  void openFileUsesAFileAddress() {
    UrlCatcher opened(QStringLiteral("file"));
    DesktopOutsideActions desktop;
    QVERIFY(desktop.openFile(QStringLiteral("/data dir/installer.deb")));
    // An empty path is refused and leaves no address, so the catcher holds just the one from the
    // call before.
    QVERIFY(!desktop.openFile(QString()));
    QCOMPARE(opened.urls, QList<QUrl>{QUrl::fromLocalFile(QStringLiteral("/data dir/installer.deb"))});
  }

  void alertReturnsTheChosenButton_data() {
    QTest::addColumn<int>("click");
    QTest::newRow("first") << 0;
    QTest::newRow("second") << 1;
  }
  void alertReturnsTheChosenButton() {
    QFETCH(int, click);
    // The prefix proves that the title, the text and the buttons all went through the translator.
    OutsideActions::setTextTranslator([](const QString& key) { return QStringLiteral("T:") + key; });
    QString shownText;
    QString shownInfo;
    QTimer poll;
    poll.setInterval(10);
    // runModalAlert() blocks in an event loop of its own, so the click has to come from a timer
    // that fires inside that loop.
    connect(&poll, &QTimer::timeout, this, [&] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      // The box is not up yet; the next tick tries again.
      if (!box) return;
      // Stopped before the click, so a further tick cannot click a second time.
      poll.stop();
      shownText = box->text();
      shownInfo = box->informativeText();
      // The button is found by its translated text, because the order of buttons() need not follow
      // the order of the keys.
      const QString wanted = QStringLiteral("T:") + TwoButtonAlert().buttonKeys.at(click);
      for (QAbstractButton* button : box->buttons()) {
        if (button->text() == wanted) button->click();
      }
    });
    poll.start();
    // Returns only after the timer has clicked, so the captured texts are filled in by the time
    // they are compared.
    QCOMPARE(DesktopOutsideActions().runModalAlert(TwoButtonAlert()), click);
    QCOMPARE(shownText, QStringLiteral("T:title.key"));
    QCOMPARE(shownInfo, QStringLiteral("T:content.key"));
  }

  // A translation holding markup shows as it is: the label that shows it is plain text, and a
  // picture it names is never opened.
  void alertShowsTranslationsAsText_data() {
    // Each row puts the markup into one of the two texts and leaves the other plain.
    QTest::addColumn<QString>("key");
    QTest::newRow("message") << TwoButtonAlert().messageKey;
    QTest::newRow("informative text") << TwoButtonAlert().informativeKey;
  }
  void alertShowsTranslationsAsText() {
    QFETCH(QString, key);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // A real, readable picture, so a label that treated the text as markup would have something to
    // open.
    const QString picture = dir.filePath(QStringLiteral("picture.png"));
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(Qt::red);
    QVERIFY(image.save(picture, "PNG"));
    // Created after the picture is saved, so writing the file is not counted.
    FileOpenCounter counter(picture);
    QVERIFY(counter.watching());
    const QString hostile =
        QStringLiteral("Net<img src=\"%1\"><b>bold</b>").arg(QUrl::fromLocalFile(picture).toString());
    // Only the key under test gets the markup. Every other key is returned unchanged, so the
    // button can be found by its key below.
    OutsideActions::setTextTranslator([&](const QString& text) { return text == key ? hostile : text; });

    int labelsShowing = 0;
    QList<Qt::TextFormat> formats;
    QTimer poll;
    poll.setInterval(10);
    connect(&poll, &QTimer::timeout, this, [&] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (!box) return;
      poll.stop();
      box->grab();  // lays out and paints both labels
      for (const QLabel* label : box->findChildren<QLabel*>()) {
        // The box has other labels too; only those showing the markup matter here.
        if (label->text() != hostile) continue;
        ++labelsShowing;
        formats << label->textFormat();
      }
      for (QAbstractButton* button : box->buttons()) {
        if (button->text() == TwoButtonAlert().buttonKeys.at(1)) button->click();
      }
    });
    poll.start();
    QCOMPARE(DesktopOutsideActions().runModalAlert(TwoButtonAlert()), 1);
    // Guards the checks after it: if no label held the markup, a count of zero opens would prove
    // nothing.
    QCOMPARE(labelsShowing, 1);
    QCOMPARE(counter.opens(), 0);
    QCOMPARE(formats, QList<Qt::TextFormat>{Qt::PlainText});
  }
};

// Unlike the guiless tests, this one needs a QApplication, because the alerts are real QMessageBox
// widgets.
QTEST_MAIN(OutsideActionsTest)
#include "test_outside_actions.moc"
