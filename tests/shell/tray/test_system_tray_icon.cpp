// The tray icon: its menu (order, texts, the developer entry), the signals of clicks and menu
// choices, the entries the QML chooses itself, revealing the log folder through the
// outside-action interface, relabelling on a language change, quitting, a highlight that stands
// out for the keyboard and the pointer, and a default icon that reads on light and dark panels.
#include <QAction>
#include <QColor>
#include <QImage>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryFile>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <memory>

#include "app/view/systemtray/system_tray_icon.h"
#include "foundation/log/log_capture.h"
#include "modules/translation/cor_translator.h"
#include "settings/app_settings.h"
#include "utilities/helper/helper.h"
#include "utilities/platform/outside_actions.h"

using KOV::SystemTrayIcon;

namespace {

QIcon TestIcon() {
  QPixmap pixmap(22, 22);
  pixmap.fill(Qt::white);
  return QIcon(pixmap);
}

// WCAG relative luminance and contrast ratio.
double Luminance(const QColor& colour) {
  const auto channel = [](double c) { return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
  return 0.2126 * channel(colour.redF()) + 0.7152 * channel(colour.greenF()) + 0.0722 * channel(colour.blueF());
}

double Contrast(const QColor& a, const QColor& b) {
  const double la = Luminance(a);
  const double lb = Luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QStringList Texts(const QMenu* menu) {
  QStringList texts;
  for (const QAction* action : menu->actions()) texts << action->text();
  return texts;
}

QAction* ActionWithText(const QMenu* menu, const QString& text) {
  for (QAction* action : menu->actions()) {
    if (action->text() == text) return action;
  }
  return nullptr;
}

}  // namespace

class SystemTrayIconTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    QCoreApplication::setOrganizationName(QStringLiteral("Corvane"));
    QCoreApplication::setApplicationName(QStringLiteral("Corvane Zorva Controller"));
    recorder_ = std::make_shared<KOV::RecordingOutsideActions>();
    KOV::OutsideActions::setInstance(recorder_);
    // Texts for two of the keys; the others are shown as their keys.
    QVERIFY(dictionary_.open());
    dictionary_.write(R"({"about.app": "About", "exit.app": "Quit"})");
    dictionary_.flush();
    QVERIFY(KOV::CorTranslator::GetInstance()->load(dictionary_.fileName()));
  }
  void cleanupTestCase() { KOV::OutsideActions::setInstance(nullptr); }
  void init() { recorder_->clear(); }

  void menuOrder_data() {
    QTest::addColumn<bool>("showHideFunc");
    QTest::addColumn<QStringList>("texts");
    const QStringList five{"user.settings", "get.log.path", "check.update", "About", "Quit"};
    QTest::newRow("hidden functions off") << false << five;
    QTest::newRow("hidden functions on") << true << (QStringList(five) << "develop");
  }

  void menuOrder() {
    QFETCH(bool, showHideFunc);
    QFETCH(QStringList, texts);
    KOV::AppSettings::Singleton()->setShowHideFunc(showHideFunc);
    SystemTrayIcon icon(TestIcon(), nullptr);
    QCOMPARE(Texts(icon.menuForTest()), texts);
    QCOMPARE(icon.objectName(), QStringLiteral("system_tray_icon"));
    // A later change of the setting does not change the menu.
    KOV::AppSettings::Singleton()->setShowHideFunc(!showHideFunc);
    QCOMPARE(Texts(icon.menuForTest()), texts);
    KOV::AppSettings::Singleton()->setShowHideFunc(false);
  }

  void menuChoicesBecomeSignals_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("signal");
    QTest::newRow("user settings") << "user.settings" << QByteArray(SIGNAL(showSettingChanged()));
    QTest::newRow("update check") << "check.update" << QByteArray(SIGNAL(showCheckUpdateChanged()));
    QTest::newRow("about") << "About" << QByteArray(SIGNAL(showAboutChanged()));
    QTest::newRow("developer window") << "develop" << QByteArray(SIGNAL(showDevelopChanged()));
  }

  void menuChoicesBecomeSignals() {
    QFETCH(QString, text);
    QFETCH(QByteArray, signal);
    KOV::AppSettings::Singleton()->setShowHideFunc(true);
    SystemTrayIcon icon(TestIcon(), nullptr);
    KOV::AppSettings::Singleton()->setShowHideFunc(false);
    QSignalSpy spy(&icon, signal.constData());
    QAction* action = ActionWithText(icon.menuForTest(), text);
    QVERIFY(action);
    action->trigger();
    QCOMPARE(spy.count(), 1);
    QVERIFY(recorder_->actions().empty());
  }

  // The log folder can be chosen from the QML (the account popup) as well: the same action. (The
  // account popup opens the update window itself, as a window of the main window.)
  void logFolderChosenFromQml() {
    SystemTrayIcon icon(TestIcon(), nullptr);
    QSignalSpy update(&icon, &SystemTrayIcon::showCheckUpdateChanged);
    QVERIFY(QMetaObject::invokeMethod(&icon, "openLogFolder"));
    QCOMPARE(update.count(), 0);
    const auto actions = recorder_->actions();
    QCOMPARE(actions.size(), size_t(1));
    QCOMPARE(actions[0].kind, KOV::RecordingOutsideActions::Action::RevealFolder);
    QCOMPARE(actions[0].target, KOV::Helper::LogDirectory());
  }

  // The entry the keyboard or the pointer is on stands out from the menu by at least 3:1: its
  // outline against the menu's own colour beside it. The text keeps its contrast too.
  void highlightStandsOut_data() {
    QTest::addColumn<bool>("pointer");
    QTest::newRow("keyboard") << false;
    QTest::newRow("pointer") << true;
  }

  void highlightStandsOut() {
    QFETCH(bool, pointer);
    SystemTrayIcon icon(TestIcon(), nullptr);
    QMenu* menu = icon.menuForTest();
    menu->popup(QPoint(10, 10));
    QVERIFY(QTest::qWaitForWindowExposed(menu));
    QAction* entry = menu->actions().at(2);
    const QRect rect = menu->actionGeometry(entry);
    if (pointer) {
      QTest::mouseMove(menu, rect.center() + QPoint(0, -20));
      QTest::mouseMove(menu, rect.center());
    } else {
      for (int i = 0; i < 3; ++i) QTest::keyClick(menu, Qt::Key_Down);
    }
    QTRY_COMPARE(menu->activeAction(), entry);
    const QImage image = menu->grab().toImage();
    const qreal scale = image.devicePixelRatio();
    const auto at = [&](int x, int y) { return image.pixelColor(qRound(x * scale), qRound(y * scale)); };
    const int middle = rect.center().y();
    const QColor beside = at(rect.left() - 3, middle);
    double outline = 0;
    for (int x = rect.left(); x < rect.left() + 3; ++x) outline = std::max(outline, Contrast(at(x, middle), beside));
    QVERIFY2(outline >= 3.0, qPrintable(QStringLiteral("outline %1 against the menu %2: %3:1")
                                            .arg(at(rect.left(), middle).name(), beside.name())
                                            .arg(outline)));
    // The fill inside the outline still carries the text.
    const QColor fill = at(rect.left() + 4, rect.top() + 3);
    QVERIFY2(Contrast(fill, QColor(235, 235, 235)) >= 4.5, qPrintable(fill.name()));
  }

  void leftClickAsksForGeometryThenToggles() {
    SystemTrayIcon icon(TestIcon(), nullptr);
    std::vector<QByteArray> order;
    connect(&icon, &SystemTrayIcon::systemGeometryChanged, this, [&]() { order.push_back("geometry"); });
    connect(&icon, &SystemTrayIcon::showMainWinChanged, this, [&]() { order.push_back("toggle"); });
    icon.menuForTest()->popup(QPoint(10, 10));
    QVERIFY(icon.menuForTest()->isVisible());
    emit icon.activated(QSystemTrayIcon::Trigger);
    QCOMPARE(order, (std::vector<QByteArray>{"geometry", "toggle"}));
    QVERIFY(!icon.menuForTest()->isVisible());
  }

  void rightClickOpensTheMenuWithoutToggling() {
    SystemTrayIcon icon(TestIcon(), nullptr);
    QSignalSpy toggle(&icon, &SystemTrayIcon::showMainWinChanged);
    LogCapture capture;
    emit icon.activated(QSystemTrayIcon::Context);
    QVERIFY(icon.menuForTest()->isVisible());
    QCOMPARE(capture.count(QLatin1Char('I'), QStringLiteral("SystemTrayIcon right-clicked - Context")), 1);
    // Closing the menu (no full-screen space here) does not bring the main window.
    icon.menuForTest()->hide();
    emit icon.activated(QSystemTrayIcon::DoubleClick);
    emit icon.activated(QSystemTrayIcon::MiddleClick);
    QCOMPARE(toggle.count(), 0);
  }

  void logFolderIsRevealedThroughTheRecorder() {
    SystemTrayIcon icon(TestIcon(), nullptr);
    QAction* action = ActionWithText(icon.menuForTest(), QStringLiteral("get.log.path"));
    QVERIFY(action);
    action->trigger();
    const auto actions = recorder_->actions();
    QCOMPARE(actions.size(), size_t(1));
    QCOMPARE(actions[0].kind, KOV::RecordingOutsideActions::Action::RevealFolder);
    QCOMPARE(actions[0].target, KOV::Helper::LogDirectory());
  }

  void languageChangeRelabels() {
    SystemTrayIcon icon(TestIcon(), nullptr);
    // A downloaded German translation of two texts; the translator tells its observers after
    // loading it. The texts the download lacks come from the shipped German file.
    const QString path = KOV::Helper::GetUpdatedTranslationFiles(QStringLiteral("de"));
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile german(path);
    QVERIFY(german.open(QIODevice::WriteOnly | QIODevice::Truncate));
    german.write(R"json({"exit.app": "Ende (geladen)", "user.settings": "Einstellungen (geladen)"})json");
    german.close();
    QFile shippedFile(KOV::Helper::GetAppBuiltinTranslationFiles(QStringLiteral("de")));
    QVERIFY(shippedFile.open(QIODevice::ReadOnly));
    const QJsonObject shipped = QJsonDocument::fromJson(shippedFile.readAll()).object();
    QVERIFY(!shipped.value(QStringLiteral("get.log.path")).toString().isEmpty());
    KOV::CorTranslator::GetInstance()->onChangeLanguage(QStringLiteral("de"));
    const QStringList texts = Texts(icon.menuForTest());
    QFile::remove(path);
    QVERIFY(KOV::CorTranslator::GetInstance()->load(dictionary_.fileName()));
    QCOMPARE(texts, (QStringList{"Einstellungen (geladen)", shipped.value(QStringLiteral("get.log.path")).toString(),
                                 shipped.value(QStringLiteral("check.update")).toString(),
                                 shipped.value(QStringLiteral("about.app")).toString(), "Ende (geladen)"}));
  }

  void quitHidesTheIconAndEndsTheLoopWithZero_data() {
    QTest::addColumn<bool>("fromQml");
    QTest::newRow("the menu's entry") << false;
    QTest::newRow("chosen from the QML") << true;
  }

  void quitHidesTheIconAndEndsTheLoopWithZero() {
    QFETCH(bool, fromQml);
    SystemTrayIcon icon(TestIcon(), nullptr);
    icon.show();
    QAction* quit = ActionWithText(icon.menuForTest(), QStringLiteral("Quit"));
    QVERIFY(quit);
    LogCapture capture;
    if (fromQml) {
      QTimer::singleShot(0, &icon, [&icon]() { QMetaObject::invokeMethod(&icon, "quitApp"); });
    } else {
      QTimer::singleShot(0, quit, &QAction::trigger);
    }
    QTimer guard;  // ends a loop that the action did not end
    guard.setSingleShot(true);
    connect(&guard, &QTimer::timeout, []() { QCoreApplication::exit(3); });
    guard.start(5000);
    QCOMPARE(QCoreApplication::exec(), 0);
    QVERIFY(!icon.isVisible());
    QCOMPARE(capture.count(QLatin1Char('I'), QStringLiteral("Quit toggled! APP is closing!")), 1);
  }

  // The default icon reads on a light and on a dark panel: most of its drawn pixels stand out from
  // the panel's colour by at least 3:1.
  void defaultIconReadsOnLightAndDarkPanels_data() {
    QTest::addColumn<QColor>("panel");
    QTest::newRow("light panel") << QColor(0xf0, 0xf0, 0xf0);
    QTest::newRow("dark panel") << QColor(0x20, 0x20, 0x20);
  }

  void defaultIconReadsOnLightAndDarkPanels() {
    QFETCH(QColor, panel);
    SystemTrayIcon icon;
    const QImage image = icon.icon().pixmap(22, 22).toImage().convertToFormat(QImage::Format_ARGB32);
    QVERIFY(!image.isNull());
    int drawn = 0;
    int standing = 0;
    for (int y = 0; y < image.height(); ++y) {
      for (int x = 0; x < image.width(); ++x) {
        const QColor pixel = image.pixelColor(x, y);
        if (pixel.alphaF() < 0.5) continue;
        ++drawn;
        const double a = pixel.alphaF();
        const QColor shown = QColor::fromRgbF(pixel.redF() * a + panel.redF() * (1 - a),
                                              pixel.greenF() * a + panel.greenF() * (1 - a),
                                              pixel.blueF() * a + panel.blueF() * (1 - a));
        if (Contrast(shown, panel) >= 3.0) ++standing;
      }
    }
    QVERIFY(drawn > 100);
    QVERIFY2(standing * 2 >= drawn, qPrintable(QStringLiteral("%1 of %2 pixels stand out").arg(standing).arg(drawn)));
  }

  void geometryIsCachedUntilRefreshed() {
    SystemTrayIcon icon(TestIcon(), nullptr);
    // Without a tray on this platform the live geometry is the null rectangle; reading caches it.
    QCOMPARE(icon.systemGeometry(), icon.geometry());
    icon.refreshSystemGeometry();
    QCOMPARE(icon.systemGeometry(), icon.geometry());
    // The available geometry falls back to the primary screen.
    QCOMPARE(icon.screenAvailableGeometry(), QGuiApplication::primaryScreen()->availableGeometry());
    QCOMPARE(icon.screenGeometry(), QGuiApplication::primaryScreen()->geometry());
  }

 private:
  std::shared_ptr<KOV::RecordingOutsideActions> recorder_;
  QTemporaryFile dictionary_;
};

QTEST_MAIN(SystemTrayIconTest)
#include "test_system_tray_icon.moc"
