// The application object: the sign-in return as a file-open event, the start-up language with its
// fall-back from a broken downloaded translation, the language route from the UI to the
// translator, the application-active flag and an open menu closing as a window of the program
// comes forward.
#include <QDir>
#include <QFile>
#include <QFileOpenEvent>
#include <QApplication>
#include <QLocale>
#include <QMenu>
#include <QScopeGuard>
#include <QWindow>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>

#include "app/single_application/kov_application.h"
#include "cloudsim/sign_in_url.h"
#include "foundation/log/log_capture.h"
#include "modules/translation/cor_translator.h"
#include "settings/app_settings.h"
#include "settings/memory_credential_store.h"
#include "support/menu_watching_store.h"
#include "utilities/common/qml_helper.h"
#include "utilities/helper/helper.h"
#include "utilities/helper/path_helper.h"
#include "utilities/platform/outside_actions.h"

using KOV::AppSettings;
using KOV::CorTranslator;
using KOV::Helper;

namespace {

// Removes the stored language and any downloaded translation.
void ForgetLanguage() {
  QSettings ini(KOV::PathHelper::InitSettingFilePath(), QSettings::IniFormat);
  ini.remove(QStringLiteral("General/Language"));
  ini.sync();
  QDir(KOV::PathHelper::GetCorTranslationFileDir()).removeRecursively();
}

void WriteDownloaded(const QString& language, const QByteArray& bytes) {
  const QString path = Helper::GetUpdatedTranslationFiles(language);
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile file(path);
  QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  file.write(bytes);
}

}  // namespace

class KovApplicationTest : public QObject {
  Q_OBJECT

 private slots:
  void init() {
    ForgetLanguage();
    Helper::SetSystemLocaleForTest(std::nullopt);
    AppSettings::Singleton()->DelPcToken();
  }
  void cleanupTestCase() {
    ForgetLanguage();
    Helper::SetSystemLocaleForTest(std::nullopt);
  }

  void signInReturnIsParsedAndShowsTheMainWindow() {
    QSignalSpy show(AppSettings::Singleton(), &AppSettings::showMainWin);
    QSignalSpy baseHandling(qApp, SIGNAL(fileOpenRequest(QString)));
    const QUrl url(QString::fromUtf8(cloudsim::signInCallbackUrl("corvane-zorva", "tok+/=%", "us", "https://h/p")));
    AppSettings::Singleton()->NoteSignInStarted();
    QFileOpenEvent event(url);
    QVERIFY(QCoreApplication::sendEvent(qApp, &event));
    QCOMPARE(AppSettings::Singleton()->GetPcToken(), QStringLiteral("tok+/=%"));
    QCOMPARE(AppSettings::Singleton()->GetRegion(), QStringLiteral("us"));
    QCOMPARE(show.count(), 1);
    QCOMPARE(baseHandling.count(), 0);

    // The same return again, as a page could replay it: refused, and the main window shows all the same.
    AppSettings::Singleton()->DelPcToken();
    QSignalSpy refused(AppSettings::Singleton(), &AppSettings::signInReturnRefused);
    QFileOpenEvent again(url);
    QVERIFY(QCoreApplication::sendEvent(qApp, &again));
    QCOMPARE(refused.count(), 1);
    QVERIFY(AppSettings::Singleton()->GetPcToken().isEmpty());
    QCOMPARE(show.count(), 2);
  }

  // A sign-in return comes while a menu is open: the menu closes before the token goes to the
  // keyring (which may keep the program waiting, and ask for the keyboard to be unlocked) and
  // before the main window is asked to come forward (it may already show, and then no window
  // shows anew).
  void signInReturnClosesAnOpenMenu() {
    auto store = std::make_unique<MenuWatchingStore>();
    MenuWatchingStore* watching = store.get();
    AppSettings::Singleton()->SetCredentialStore(std::move(store));
    const auto restoreStore = qScopeGuard(
        [] { AppSettings::Singleton()->SetCredentialStore(std::make_unique<KOV::MemoryCredentialStore>()); });
    QMenu menu;
    menu.addAction(QStringLiteral("entry"));
    menu.popup(QPoint(10, 10));
    QVERIFY(menu.isVisible());
    bool openAtShow = true;
    connect(AppSettings::Singleton(), &AppSettings::showMainWin, &menu, [&]() { openAtShow = menu.isVisible(); });
    AppSettings::Singleton()->NoteSignInStarted();
    QFileOpenEvent event(QUrl(QString::fromUtf8(cloudsim::signInCallbackUrl("corvane-zorva", "tok", "us", "https://h/p"))));
    QVERIFY(QCoreApplication::sendEvent(qApp, &event));
    QCOMPARE(watching->writes, 1);
    QVERIFY(!watching->menuOpenAtWrite);
    QVERIFY(!openAtShow);
    QVERIFY(!menu.isVisible());
  }

  // A window of the program showing closes an open menu first, so that it never shows under the
  // menu while the menu keeps the keyboard and the pointer. Windows that are part of a menu or
  // the tray (popups, tool tips, windows the window manager leaves alone, child windows) do not.
  void aWindowShowingClosesAnOpenMenu_data() {
    QTest::addColumn<int>("type");
    QTest::addColumn<bool>("bypassesWindowManager");
    QTest::addColumn<bool>("child");
    QTest::addColumn<bool>("menuCloses");
    QTest::newRow("a window") << int(Qt::Window) << false << false << true;
    QTest::newRow("a tool window (the main window)") << int(Qt::Tool) << false << false << true;
    QTest::newRow("a dialog (a floating notice)") << int(Qt::Dialog) << false << false << true;
    QTest::newRow("another popup") << int(Qt::Popup) << false << false << false;
    QTest::newRow("a tool tip") << int(Qt::ToolTip) << false << false << false;
    QTest::newRow("the tray icon's window") << int(Qt::Window) << true << false << false;
    QTest::newRow("a child window") << int(Qt::Window) << false << true << false;
  }

  void aWindowShowingClosesAnOpenMenu() {
    QFETCH(int, type);
    QFETCH(bool, bypassesWindowManager);
    QFETCH(bool, child);
    QFETCH(bool, menuCloses);
    QWindow parent;
    QWindow window(child ? &parent : nullptr);
    window.setFlags(Qt::WindowType(type) | (bypassesWindowManager ? Qt::BypassWindowManagerHint : Qt::Widget));
    window.resize(80, 60);
    if (child) parent.show();
    QMenu menu;
    menu.addAction(QStringLiteral("entry"));
    menu.popup(QPoint(10, 10));
    QVERIFY(menu.isVisible());
    window.show();
    QCOMPARE(!menu.isVisible(), menuCloses);
    menu.hide();
  }

  void emptyFileOpenIsSwallowed() {
    QSignalSpy show(AppSettings::Singleton(), &AppSettings::showMainWin);
    QSignalSpy baseHandling(qApp, SIGNAL(fileOpenRequest(QString)));
    QFileOpenEvent event{QUrl()};
    QVERIFY(QCoreApplication::sendEvent(qApp, &event));
    QCOMPARE(show.count(), 0);
    QCOMPARE(baseHandling.count(), 0);
    QVERIFY(AppSettings::Singleton()->GetPcToken().isEmpty());
  }

  void startupLanguage_data() {
    QTest::addColumn<QString>("configured");   // empty: none in the settings file
    QTest::addColumn<QLocale>("system");
    QTest::addColumn<QByteArray>("downloaded");  // empty: no downloaded file
    QTest::addColumn<QString>("language");     // the language afterwards
    QTest::addColumn<bool>("stored");          // the language is in the settings file afterwards
    QTest::addColumn<bool>("fromDownload");    // the downloaded file is the one loaded
    QTest::addColumn<int>("errors");           // "load language failed! " lines
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    const QLocale chinese(QLocale::Chinese, QLocale::China);
    QTest::newRow("configured wins") << "English" << chinese << QByteArray() << "English" << true << false << 0;
    QTest::newRow("english system is stored") << "" << english << QByteArray() << "English" << true << false << 0;
    QTest::newRow("default language is not stored")
        << "" << chinese << QByteArray() << "Chinese-Simplified" << false << false << 0;
    QTest::newRow("downloaded file is used")
        << "English" << english << QByteArray(R"({"exit.app":"Leave"})") << "English" << true << true << 0;
    QTest::newRow("broken download falls back to the shipped file")
        << "English" << english << QByteArray("{ not json") << "English" << true << false << 1;
  }

  void startupLanguage() {
    QFETCH(QString, configured);
    QFETCH(QLocale, system);
    QFETCH(QByteArray, downloaded);
    QFETCH(QString, language);
    QFETCH(bool, stored);
    QFETCH(bool, fromDownload);
    QFETCH(int, errors);

    AppSettings* settings = AppSettings::Singleton();
    if (!configured.isEmpty()) settings->setCurLanguage(configured);
    Helper::SetSystemLocaleForTest(system);
    if (!downloaded.isEmpty()) WriteDownloaded(language, downloaded);

    LogCapture capture;
    static_cast<KOV::KOVApplication*>(qApp)->SetLanguage();

    QCOMPARE(settings->curLanguage(), language);
    QCOMPARE(settings->LanguageConfiged(), stored);
    const QString expected = fromDownload ? Helper::GetUpdatedTranslationFiles(language)
                                          : Helper::GetAppBuiltinTranslationFiles(language);
    QCOMPARE(CorTranslator::GetInstance()->filePath(), expected);
    QCOMPARE(capture.countContaining(QLatin1Char('E'), QStringLiteral("load language failed! ")), errors);
    if (fromDownload) QCOMPARE(CorTranslator::GetInstance()->Str(QStringLiteral("exit.app")), QStringLiteral("Leave"));
  }

  void languageChosenInTheUiReachesTheTranslator() {
    AppSettings::Singleton()->setCurLanguage(QStringLiteral("Chinese-Simplified"));
    emit KOV::QmlHelper::Singleton()->languageChanged(QStringLiteral("English"));
    QCOMPARE(AppSettings::Singleton()->curLanguage(), QStringLiteral("English"));
    QCOMPARE(CorTranslator::GetInstance()->filePath(), Helper::GetAppBuiltinTranslationFiles(QStringLiteral("English")));
  }

  // Alerts raised through the outside-action interface show the translator's texts.
  void alertTextsComeFromTheTranslator() {
    AppSettings::Singleton()->setCurLanguage(QStringLiteral("English"));
    static_cast<KOV::KOVApplication*>(qApp)->SetLanguage();
    QCOMPARE(KOV::OutsideActions::translate(QStringLiteral("screen_capture.cancel")), QStringLiteral("Cancel"));
    QCOMPARE(KOV::OutsideActions::translate(QStringLiteral("no.such.key")), QStringLiteral("no.such.key"));
  }

  void applicationStateFollowsIntoTheSettings() {
    LogCapture capture;
    AppSettings* settings = AppSettings::Singleton();
    emit qApp->applicationStateChanged(Qt::ApplicationInactive);
    QCOMPARE(settings->applicationactive(), false);
    emit qApp->applicationStateChanged(Qt::ApplicationActive);
    QCOMPARE(settings->applicationactive(), true);
    QCOMPARE(capture.count(QLatin1Char('I'), QStringLiteral("2")), 1);
    QCOMPARE(capture.count(QLatin1Char('I'), QStringLiteral("4")), 1);
  }
};

int main(int argc, char** argv) {
  QCoreApplication::setOrganizationName(QStringLiteral("Corvane"));
  QCoreApplication::setApplicationName(QStringLiteral("Corvane Zorva Controller"));
  KOV::KOVApplication app(argc, argv);
  KovApplicationTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "test_kov_application.moc"
