// The meeting windows in the real main window file over the real composition root, on the offscreen
// screen: where the session reminders, the meeting bar, the upload notice and the mute question
// appear and which hides which; the screenshot previews' checks, sizes, places and the way back
// to the bar or the main window when they are gone; the mark and meeting-error toasts.
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QJSValue>
#include <QQmlApplicationEngine>
#include <qqml.h>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QScreen>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#include "app/services/model_manager.h"
#include "devices/kov_device/screenshot_files.h"
#include "modules/translation/cor_translator.h"
#include "settings/app_settings.h"
#include "utilities/common/qml_helper.h"
#include "utilities/helper/helper.h"

using KOV::ModelManager;

namespace {

constexpr int kWaitMs = 10000;

QString Tr(const char* key) { return KOV::CorTranslator::GetInstance()->Str(QString::fromLatin1(key)); }

}  // namespace

class MeetingWindowsTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    QCoreApplication::setOrganizationName(QStringLiteral("Corvane"));
    QCoreApplication::setApplicationName(QStringLiteral("Corvane Zorva Controller"));
    QQuickStyle::setStyle(QStringLiteral("Basic"));
    QQuickWindow::setDefaultAlphaBuffer(true);
    KOV::CorTranslator::GetInstance()->load(KOV::Helper::GetAppBuiltinTranslationFiles(QStringLiteral("English")));
    ModelManager::GetInstance()->Init();
    QVERIFY(pictures_.isValid());
    engine_ = std::make_unique<QQmlApplicationEngine>();
    engine_->load(QUrl(QStringLiteral("qrc:/qml/main_window/kov.qml")));
    QCOMPARE(engine_->rootObjects().size(), 1);
    main_ = qobject_cast<QQuickWindow*>(engine_->rootObjects().first());
    QVERIFY(main_);
    // The first show, 400 ms after loading.
    QTRY_VERIFY_WITH_TIMEOUT(main_->isVisible(), kWaitMs);
    area_ = QGuiApplication::primaryScreen()->availableGeometry();
  }

  void cleanupTestCase() { engine_.reset(); }

  void init() {
    for (const char* name : {"meetingControl", "uploadPopup", "autoSessionRemind", "autoSessionRemindStop"}) {
      window(name)->hide();
    }
    main_->hide();
    QTRY_COMPARE(Previews().size(), 0);
  }

  // The offers open windows only while the main window is hidden; they sit in the top-right corner.
  void remindersInTheCorner() {
    QQuickWindow* start = window("autoSessionRemind");
    QQuickWindow* stop = window("autoSessionRemindStop");
    main_->show();
    emit KOV::QmlHelper::Singleton()->openAutoSessionRemindStart();
    emit KOV::QmlHelper::Singleton()->openAutoSessionRemindStop();
    QVERIFY(!start->isVisible());
    QVERIFY(!stop->isVisible());

    main_->hide();
    emit KOV::QmlHelper::Singleton()->openAutoSessionRemindStart();
    QVERIFY(start->isVisible());
    QCOMPARE(start->position(), TopRight(start));
    QCOMPARE(start->property("panelWidth").toInt(), 288);
    emit KOV::QmlHelper::Singleton()->openAutoSessionRemindStop();
    QVERIFY(stop->isVisible());
    QCOMPARE(stop->position(), TopRight(stop));

    // The start reminder goes back to the corner when its height changes (its text wraps anew).
    start->setPosition(10, 10);
    const int height = start->height();
    start->setProperty("panelHeight", start->property("panelHeight").toInt() + 20);
    QTRY_COMPARE(start->height(), height + 20);
    QTRY_COMPARE(start->position(), TopRight(start));
  }

  // A reminder and the upload notice hide each other; the device's disconnection hides them all.
  void reminderAndUploadNotice() {
    QQuickWindow* start = window("autoSessionRemind");
    QQuickWindow* stop = window("autoSessionRemindStop");
    QQuickWindow* upload = window("uploadPopup");
    emit KOV::QmlHelper::Singleton()->openAutoSessionRemindStart();
    emit KOV::QmlHelper::Singleton()->openAutoSessionRemindStop();
    QVERIFY(QMetaObject::invokeMethod(main_, "showUploadPopup"));
    QVERIFY(upload->isVisible());
    QVERIFY(!start->isVisible() && !stop->isVisible());
    QCOMPARE(upload->position(), TopRight(upload));

    emit KOV::QmlHelper::Singleton()->openAutoSessionRemindStart();
    QVERIFY(start->isVisible());
    QVERIFY(!upload->isVisible());

    window("meetingControl")->show();
    upload->show();
    QVERIFY(QMetaObject::invokeMethod(DeviceCommandModel(), "deviceDisconnect"));
    for (const char* name : {"meetingControl", "uploadPopup", "autoSessionRemind", "autoSessionRemindStop"}) {
      QVERIFY2(!window(name)->isVisible(), name);
    }
  }

  // "Stop" on the stop reminder brings the main window back.
  void stopReminderOpensTheMainWindow() {
    emit KOV::QmlHelper::Singleton()->openAutoSessionRemindStop();
    QVERIFY(QMetaObject::invokeMethod(window("autoSessionRemindStop"), "openMainWin"));
    QVERIFY(main_->isVisible());
  }

  // The bar in the corner while shown; its way back shows the main window; its mute question opens
  // centred in the main window.
  void meetingBar() {
    QQuickWindow* bar = window("meetingControl");
    bar->show();
    QCOMPARE(bar->size(), QSize(250, 56));
    QCOMPARE(bar->position(), TopRight(bar));
    QVERIFY(KOV::AppSettings::Singleton()->property("meetingControlVisible").toBool());

    QVERIFY(QMetaObject::invokeMethod(bar, "backMainWindow"));
    QVERIFY(!bar->isVisible());
    QVERIFY(main_->isVisible());

    QObject* question = main_->findChild<QObject*>(QStringLiteral("startMeetingWhileMute"));
    QVERIFY(question);
    QVERIFY(QMetaObject::invokeMethod(bar, "startMeetingWhileMute"));
    QTRY_VERIFY(question->property("opened").toBool());
    const qreal width = question->property("width").toReal();
    const qreal height = question->property("height").toReal();
    QCOMPARE(question->property("x").toReal(), (main_->width() - width) / 2);
    QCOMPARE(question->property("y").toReal(), (main_->height() - height) / 2);
    QVERIFY(QMetaObject::invokeMethod(question, "close"));
  }

  // Preview checks, size and place on the screen; one preview per screen.
  void previews_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QSize>("picture");
    QTest::addColumn<int>("screenIndex");
    QTest::addColumn<QSize>("size");  // empty: refused, no preview

    QTest::newRow("4k") << "a.png" << QSize(3840, 2160) << 0 << QSize(384, 216);
    QTest::newRow("small, both sides clamped") << "b.png" << QSize(600, 400) << 0 << QSize(100, 100);
    QTest::newRow("large, clamped") << "c.png" << QSize(5000, 3000) << 0 << QSize(400, 300);
    QTest::newRow("odd characters in the path") << "odd #1 50%/shot ?.png" << QSize(1920, 1080) << 0
                                                << QSize(192, 108);
    QTest::newRow("parent folder") << "../a.png" << QSize(1920, 1080) << 0 << QSize();
    QTest::newRow("backslash") << "x\\y.png" << QSize(1920, 1080) << 0 << QSize();
    QTest::newRow("screen index = screens") << "a.png" << QSize(1920, 1080) << 1 << QSize();
    QTest::newRow("negative screen index") << "a.png" << QSize(1920, 1080) << -1 << QSize();
  }

  void previews() {
    QFETCH(QString, name);
    QFETCH(QSize, picture);
    QFETCH(int, screenIndex);
    QFETCH(QSize, size);
    QCOMPARE(QGuiApplication::screens().size(), 1);
    const QString path = Picture(name, picture);
    QVERIFY(QMetaObject::invokeMethod(DeviceCommandModel(), "showScreenshotOnAllScreens", Q_ARG(QString, path),
                                      Q_ARG(int, screenIndex)));
    if (size.isEmpty()) {
      QCOMPARE(Previews().size(), 0);
      return;
    }
    QCOMPARE(Previews().size(), 1);
    QWindow* preview = Previews().first();
    QTRY_COMPARE(preview->size(), size);
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    QCOMPARE(preview->position(), QPoint(std::max(screen.x() + 20, screen.right() + 1 - size.width() - 20),
                                         std::max(screen.y() + 100, screen.bottom() + 1 - size.height() - 100)));
    QTRY_COMPARE_WITH_TIMEOUT(Previews().size(), 0, kWaitMs);
  }

  // A picture goes only once no preview shows it any more (its upload has ended here): the preview
  // reports back when it closes, when the next capture of its screen replaces it, and at once when
  // it is refused.
  void previewsLetThePicturesGo_data() {
    QTest::addColumn<int>("screenIndex");
    QTest::addColumn<bool>("replaced");
    QTest::newRow("shown, then closed") << 0 << false;
    QTest::newRow("replaced by the next capture of its screen") << 0 << true;
    QTest::newRow("refused: no such screen") << 1 << false;
  }

  void previewsLetThePicturesGo() {
    QFETCH(int, screenIndex);
    QFETCH(bool, replaced);
    const QString tag = QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('_'));
    auto picture = [&](const char* name) {
      const QString path = Picture(tag + QLatin1String(name), QSize(1920, 1080));
      KOV::ScreenshotFiles::Instance().Add(path);
      KOV::ScreenshotFiles::Instance().UploadEnded(path);
      return path;
    };
    auto show = [this](const QString& path, int index) {
      return QMetaObject::invokeMethod(DeviceCommandModel(), "showScreenshotOnAllScreens", Q_ARG(QString, path),
                                       Q_ARG(int, index));
    };

    const QString first = picture("-1.png");
    QVERIFY(show(first, screenIndex));
    if (screenIndex != 0) {
      QCOMPARE(Previews().size(), 0);
      QVERIFY(!QFileInfo::exists(first));
      return;
    }
    QCOMPARE(Previews().size(), 1);
    QVERIFY(QFileInfo::exists(first));
    QString shown = first;
    if (replaced) {
      shown = picture("-2.png");
      QVERIFY(show(shown, 0));
      QCOMPARE(Previews().size(), 1);
      QVERIFY(!QFileInfo::exists(first));
    }

    // Never a preview on show without its picture.
    bool shownWithoutPicture = false;
    QTRY_VERIFY_WITH_TIMEOUT(([&] {
                               const bool exists = QFileInfo::exists(shown);
                               if (!exists && !Previews().isEmpty()) shownWithoutPicture = true;
                               return !exists;
                             }()),
                             kWaitMs);
    QVERIFY(!shownWithoutPicture);
    QTRY_COMPARE(Previews().size(), 0);
  }

  // Previews come with the windows hidden for the capture; when the last one is gone, the bar that
  // was hidden for it comes back, else the main window. A second capture of the same screen
  // replaces the first preview and the windows still come back.
  void windowsComeBackAfterThePreviews_data() {
    QTest::addColumn<bool>("barShown");
    QTest::addColumn<int>("captures");
    QTest::newRow("main window, one capture") << false << 1;
    QTest::newRow("bar, one capture") << true << 1;
    QTest::newRow("main window, two captures of one screen") << false << 2;
    QTest::newRow("bar, two captures of one screen") << true << 2;
  }

  void windowsComeBackAfterThePreviews() {
    QFETCH(bool, barShown);
    QFETCH(int, captures);
    QQuickWindow* bar = window("meetingControl");
    if (barShown) {
      bar->show();
    } else {
      main_->show();
    }
    emit KOV::AppSettings::Singleton()->hideCurrentWindow();
    QVERIFY(!bar->isVisible());
    QVERIFY(!main_->isVisible());

    const QString path = Picture(QStringLiteral("a.png"), QSize(1920, 1080));
    for (int i = 0; i < captures; ++i) {
      QVERIFY(QMetaObject::invokeMethod(DeviceCommandModel(), "showScreenshotOnAllScreens", Q_ARG(QString, path),
                                        Q_ARG(int, 0)));
    }
    QCOMPARE(Previews().size(), 1);
    QVERIFY(!bar->isVisible() && !main_->isVisible());
    QTRY_COMPARE_WITH_TIMEOUT(Previews().size(), 0, kWaitMs);
    QTRY_VERIFY(bar->isVisible() == barShown);
    QTRY_VERIFY(main_->isVisible() == !barShown);
  }

  // Mark toasts only while the bar is hidden; a refused meeting operation closes the bar, brings
  // the main window and says why.
  void toasts() {
    QObject* list = main_->findChild<QObject*>(QStringLiteral("toastList"));
    QVERIFY(list);
    QQuickWindow* bar = window("meetingControl");

    bar->show();
    emit KOV::QmlHelper::Singleton()->notifyMarkResult(2);
    QCOMPARE(Toasts(list), QStringList());

    bar->hide();
    emit KOV::QmlHelper::Singleton()->notifyMarkResult(2);
    QCOMPARE(Toasts(list), QStringList{Tr("screen.shot.success.tips")});
    emit KOV::QmlHelper::Singleton()->notifyMarkResult(1);
    QCOMPARE(Toasts(list), QStringList{Tr("mark.fail.tips")});

    bar->show();
    emit KOV::QmlHelper::Singleton()->notifyOpMeetError(3);
    QVERIFY(!bar->isVisible());
    QVERIFY(main_->isVisible());
    QCOMPARE(Toasts(list), QStringList{Tr("ota.not.allow.meet")});
    emit KOV::QmlHelper::Singleton()->notifyOpMeetError(42);
    QCOMPARE(Toasts(list), QStringList{Tr("other.reason.not.allow.meet")});
  }

 private:
  QQuickWindow* window(const char* name) {
    auto* found = main_->findChild<QQuickWindow*>(QString::fromLatin1(name));
    if (!found) qFatal("no window %s", name);
    return found;
  }

  QObject* DeviceCommandModel() {
    return engine_->singletonInstance<QObject*>(qmlTypeId("KOV", 1, 0, "DeviceCommandModel"));
  }

  QPoint TopRight(const QWindow* window) const {
    return {area_.x() + area_.width() - window->width() - 8, area_.y()};
  }

  // The screenshot previews now open.
  static QList<QWindow*> Previews() {
    QList<QWindow*> found;
    for (QWindow* window : QGuiApplication::topLevelWindows()) {
      if (QString::fromLatin1(window->metaObject()->className()).startsWith(QLatin1String("ScreenshotDisplay")) &&
          window->isVisible()) {
        found << window;
      }
    }
    return found;
  }

  // A picture of this size under the temporary folder.
  QString Picture(const QString& name, QSize size) {
    const QString path = pictures_.filePath(name);
    if (!QFileInfo::exists(path)) {
      QDir().mkpath(QFileInfo(path).absolutePath());
      QImage image(size, QImage::Format_RGB32);
      image.fill(Qt::darkGreen);
      image.save(path);
    }
    return path;
  }

  // The texts of the toasts on show.
  static QStringList Toasts(QObject* list) {
    QStringList texts;
    const QJSValue toasts = list->property("toasts").value<QJSValue>();
    for (int i = 0; i < toasts.property(QStringLiteral("length")).toInt(); ++i) {
      QObject* toast = toasts.property(static_cast<quint32>(i)).toQObject();
      if (!toast) continue;
      for (QObject* child : toast->findChildren<QObject*>()) {
        const QString className = QString::fromLatin1(child->metaObject()->className());
        if (className.startsWith(QLatin1String("QQuickText")) && !child->property("text").toString().isEmpty()) {
          texts << child->property("text").toString();
          break;
        }
      }
    }
    return texts;
  }

  QTemporaryDir pictures_;
  std::unique_ptr<QQmlApplicationEngine> engine_;
  QQuickWindow* main_ = nullptr;
  QRect area_;
};

QTEST_MAIN(MeetingWindowsTest)
#include "test_meeting_windows.moc"
