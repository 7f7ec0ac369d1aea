// The general page over the real general settings view model and the device simulator: a
// language chosen in the list popup reaches the device as its language command, and the row
// shows the new language once the device reports it.
#include "views/support/view_model_fixture.h"

#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickView>
#include <QTest>
#include <qqml.h>

#include <functional>
#include <utility>

#include "app/view_model/general_settings/general_settings.h"
#include "modules/usbcdc/pc_link_cmds.h"
#include "utilities/locale_tables/common_setting.h"
#include "views/support/control_library_qml.h"

using KOV::GeneralSettings;
using Commands = ViewModelFixture::Commands;

namespace {

QQuickItem* FindItem(QQuickItem* root, const QString& name) {
  if (root->objectName() == name) return root;
  for (QQuickItem* child : root->childItems()) {
    if (QQuickItem* found = FindItem(child, name)) return found;
  }
  return nullptr;
}

void Click(QQuickWindow* window, QQuickItem* item) {
  const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
  QTest::mouseClick(window, Qt::LeftButton, {}, centre.toPoint());
}

}  // namespace

// Calls back whenever a property of an item changes (through the property's notify signal).
class TextWatch : public QObject {
  Q_OBJECT

 public:
  explicit TextWatch(std::function<void()> changed) : changed_(std::move(changed)) {}
  bool Watch(QObject* item, const char* property) {
    const QMetaObject* meta = item->metaObject();
    const int index = meta->indexOfProperty(property);
    if (index < 0 || !meta->property(index).hasNotifySignal()) return false;
    return static_cast<bool>(QObject::connect(item, meta->property(index).notifySignal(), this,
                                              metaObject()->method(metaObject()->indexOfSlot("Changed()"))));
  }

 public slots:
  void Changed() { changed_(); }

 private:
  std::function<void()> changed_;
};

class GeneralPageLiveTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    common_setting_init();
    QVERIFY2(fx_.Start(), qPrintable(fx_.Error()));
    fx_.AddSink([this](std::shared_ptr<KOV::KovDevice>& device) { vm_.SetDevice(device); });
    QQuickStyle::setStyle(QStringLiteral("Basic"));
    viewtest::RegisterControlLibrary();
    qmlRegisterSingletonInstance("KOV", 1, 0, "GeneralSettingsModel", &vm_);
  }

  void choosingALanguage() {
    QVERIFY2(fx_.Connect(), qPrintable(fx_.Error()));
    QTRY_COMPARE(vm_.languageList().size(), 20);
    const int german = static_cast<int>(vm_.languageList().indexOf(QStringLiteral("Deutsch")));
    QVERIFY(german > 0);

    QQuickView view;
    view.setResizeMode(QQuickView::SizeRootObjectToView);
    view.resize(415, 323);
    view.setSource(QUrl(QStringLiteral("qrc:/qml/kov_popup/kovsettings/GeneralSettingsView.qml")));
    QVERIFY2(view.status() == QQuickView::Ready, qPrintable(view.errors().isEmpty() ? QString()
                                                                                  : view.errors().first().toString()));
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QQuickItem* root = view.rootObject();
    QQuickItem* languageRow = FindItem(root, QStringLiteral("languageRow"));
    QVERIFY(languageRow);
    QQuickItem* value = FindItem(languageRow, QStringLiteral("rowValue"));
    QCOMPARE(value->property("text").toString(), QStringLiteral("English"));

    Click(&view, FindItem(languageRow, QStringLiteral("rowArea")));
    QQuickItem* germanRow = nullptr;
    QTRY_VERIFY((germanRow = FindItem(view.contentItem(), QStringLiteral("settingRow%1").arg(german))) != nullptr);
    // Rows further down the list are scrolled into view first.
    QQuickItem* list = FindItem(view.contentItem(), QStringLiteral("settingList"));
    QVERIFY(list);
    QMetaObject::invokeMethod(list, "positionViewAtIndex", Q_ARG(int, german), Q_ARG(int, 0));
    QTRY_VERIFY(germanRow->mapToItem(list, QPointF(0, 0)).y() >= 0);

    // The row keeps the old language until the device reports the new one: whenever the row's text
    // changes, the device must already have answered a system-settings request after the click.
    // (The device's own heartbeat can bring that report at any time after the command.)
    kovsim::Device* device = fx_.SimDevice();
    const uint64_t mark = device->eventMark();
    QStringList shownBeforeReport;
    TextWatch watch([&] {
      bool reported = false;
      for (const kovsim::Event& e : device->eventsSince(mark)) {
        reported = reported || (e.layer == kovsim::Layer::Command && e.dir == kovsim::Direction::DeviceToHost &&
                                e.cmd == PC_LINK_CMD_GET_SYS_BASE_INFO);
      }
      if (!reported) shownBeforeReport << value->property("text").toString();
    });
    QVERIFY(watch.Watch(value, "text"));

    const Commands sent = fx_.Written([&] { Click(&view, germanRow); });
    QCOMPARE(sent.size(), size_t{1});
    QCOMPARE(sent.front().first, 58);
    const std::vector<uint8_t>& name = sent.front().second;
    QCOMPARE(QByteArray(reinterpret_cast<const char*>(name.data()), 8), QByteArray("Deutsch", 8));  // NUL-ended
    QVERIFY2(fx_.Refresh(), qPrintable(fx_.Error()));
    QTRY_COMPARE(value->property("text").toString(), QStringLiteral("Deutsch"));
    QCOMPARE(shownBeforeReport, QStringList());
  }

  void cleanupTestCase() { fx_.Reset(); }

 private:
  ViewModelFixture fx_;
  GeneralSettings vm_;
};

QTEST_MAIN(GeneralPageLiveTest)
#include "test_general_page_live.moc"
