// The Wi-Fi page over the real list models, wired as the composition root wires them and fed by the
// device object's own signals: a list refresh keeps the row objects of the networks still listed
// (only new networks get a row, only gone ones lose theirs) and the page's scroll position.
#include <QCoreApplication>
#include <QPointer>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickView>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>
#include <qqml.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "app/view_model/wifi/connected_wifi_view_model.h"
#include "app/view_model/wifi/wifi_control_view_model.h"
#include "app/view_model/wifi/wifi_control_view_model_impl.h"
#include "app/view_model/wifi/wifi_list_model.h"
#include "devices/kov_device/kov_device.h"
#include "session/device/kov_device_test_access.h"
#include "views/support/control_library_qml.h"
#include "views/wifi/wifi_entries.h"

using KOV::KovDevice;
using wifitest::Entry;

namespace {

// Two remembered networks and eight others.
std::vector<Entry> Before() {
  // Names are unique, because rows are looked up by name. The other list sorts as 75, 60, 50, 45,
  // 35, 25, 20, 10, and the data rows rely on these gaps: Hotel can go to 47 without passing Shop
  // at 50.
  return {{"Office", 90, 2, 1}, {"Cafe", 75, 0, 0}, {"Lab", 60, 3, 0}, {"Shop", 50, 2, 0}, {"Hotel", 45, 2, 0},
          {"Home", 30, 2, 1},   {"Park", 35, 0, 0}, {"Bus", 25, 1, 0}, {"Train", 20, 2, 0}, {"Far", 10, 2, 0}};
}

// Goes depth first through the visual children, so it also finds items made by delegates. It gives
// the first match, or null if there is none.
QQuickItem* FindItem(QQuickItem* root, const QString& name) {
  if (root->objectName() == name) return root;
  for (QQuickItem* child : root->childItems()) {
    if (QQuickItem* found = FindItem(child, name)) return found;
  }
  return nullptr;
}

// The addresses of the row objects a list shows, in order.
QList<quintptr> Rows(QQuickItem* list) {
  QList<quintptr> rows;
  auto* content = list->property("contentItem").value<QQuickItem*>();
  for (QQuickItem* child : content->childItems()) {
    // The content item can hold other children than rows, so they are told apart by the prefix of
    // their object name.
    if (child->objectName().startsWith(QLatin1String("wifiRow_"))) rows << reinterpret_cast<quintptr>(child);
  }
  // Sorted by address and not by place on the page: two results are equal when the list holds the
  // same objects, whichever network each one shows.
  std::sort(rows.begin(), rows.end());
  return rows;
}

}  // namespace

Q_DECLARE_METATYPE(std::vector<Entry>)

class WifiPageLiveTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    QStandardPaths::setTestModeEnabled(true);
    KovDevice::SetCreateControllerForTest(false);
    device_ = std::make_shared<KovDevice>(QStringLiteral("KOVA12345"));
    // Written into the status record without a signal, so it is done before the view model takes
    // the device and before the page loads.
    KOV::KovDeviceTestAccess::devStatus(*device_).wifi_dev_switch = 1;
    known_.SetFilterTypeValue(1);
    other_.SetFilterTypeValue(0);
    list_->SetDevice(device_);
    impl_ = std::make_shared<KOV::WifiControlViewModelImpl>(list_);
    known_.Init(impl_);
    other_.Init(impl_);
    connected_.SetDevice(device_);

    // The style has to be chosen before any QML that uses Qt Quick Controls is loaded.
    QQuickStyle::setStyle(QStringLiteral("Basic"));
    viewtest::RegisterControlLibrary();
    // Registered before setSource(), which needs the names. The engine does not own these objects,
    // so they must outlive it.
    qmlRegisterSingletonInstance("KOV", 1, 0, "KnownWifiModel", &known_);
    qmlRegisterSingletonInstance("KOV", 1, 0, "OtherWifiModel", &other_);
    qmlRegisterSingletonInstance("KOV", 1, 0, "ConnectedWifiViewModel", &connected_);

    view_ = std::make_unique<QQuickView>();
    view_->setResizeMode(QQuickView::SizeRootObjectToView);
    view_->resize(440, 300);
    view_->setSource(QUrl(QStringLiteral("qrc:/qml/kov_popup/kovsettings/WifiSettingsView.qml")));
    // A failure here ends initTestCase(), and QTest then runs none of the data rows, which would
    // otherwise use null list pointers.
    QVERIFY2(view_->status() == QQuickView::Ready,
             qPrintable(view_->errors().isEmpty() ? QString() : view_->errors().first().toString()));
    view_->show();
    QVERIFY(QTest::qWaitForWindowExposed(view_.get()));
    knownList_ = FindItem(view_->rootObject(), QStringLiteral("wifiKnownList"));
    otherList_ = FindItem(view_->rootObject(), QStringLiteral("wifiOtherList"));
    QVERIFY(knownList_ && otherList_);
  }

  void cleanupTestCase() {
    // The page goes first, while the models its bindings read are still in place. Then the proxies
    // let go of the item model before it is released.
    view_.reset();
    known_.Init(nullptr);
    other_.Init(nullptr);
    impl_.reset();
  }

  void refreshKeepsTheRows_data();
  void refreshKeepsTheRows();

 private:
  // One list answer as the device object delivers it, then a frame of the page.
  void Answer(const std::vector<Entry>& entries) {
    wifitest::EmitListAnswer(*device_, entries);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
    Frame();
  }
  void Frame() {
    // The spy exists before the update is requested, so the swap cannot slip by unseen. If no
    // frame comes within five seconds, the check fails.
    QSignalSpy swapped(view_.get(), &QQuickWindow::frameSwapped);
    view_->update();
    QVERIFY(swapped.wait(5000));
  }
  QQuickItem* Row(const std::string& name) const {
    return FindItem(view_->rootObject(), QStringLiteral("wifiRow_") + QString::fromStdString(name));
  }

  std::shared_ptr<KovDevice> device_;
  std::shared_ptr<KOV::WifiListModel> list_ = std::make_shared<KOV::WifiListModel>();
  std::shared_ptr<KOV::WifiControlViewModelImpl> impl_;
  KOV::WifiControlViewModel known_;
  KOV::WifiControlViewModel other_;
  KOV::ConnectedWifiViewModel connected_;
  // Declared after the models, so it is destroyed before them even if cleanupTestCase() did not
  // get that far.
  std::unique_ptr<QQuickView> view_;
  // Plain pointers to items that belong to the page; they are valid as long as view_ holds it.
  QQuickItem* knownList_ = nullptr;
  QQuickItem* otherList_ = nullptr;
};

void WifiPageLiveTest::refreshKeepsTheRows_data() {
  QTest::addColumn<std::vector<Entry>>("after");
  // The rows move: each list keeps its row objects, which then show other networks.
  QTest::addColumn<bool>("reordered");

  const std::vector<Entry> before = Before();
  // Copies the first list and replaces one entry in its place. A name that is not listed would
  // give back the list unchanged.
  auto changed = [&before](const char* name, int rssi, int mode, int remembered) {
    std::vector<Entry> after = before;
    for (Entry& e : after) {
      if (e.name == name) e = {name, rssi, mode, remembered};
    }
    return after;
  };
  std::vector<Entry> added = before;
  // Goes in at Shop's position, and 55 also sorts it between Lab at 60 and Shop at 50. The removal
  // below takes out Shop, which stands at index 3.
  added.insert(added.begin() + 3, {"New", 55, 2, 0});
  std::vector<Entry> removed = before;
  removed.erase(removed.begin() + 3);

  QTest::newRow("the same networks") << before << false;
  QTest::newRow("one added") << added << false;
  QTest::newRow("one removed") << removed << false;
  QTest::newRow("one changed") << changed("Hotel", 47, 1, 0) << false;
  // Bus changes lists, so its own row object may be a new one; the rows of all other networks have
  // to stay.
  QTest::newRow("one remembered now") << changed("Bus", 25, 1, 1) << false;
  // Far rises from 10 to 70 and moves from last place to second, between Cafe at 75 and Lab at 60.
  QTest::newRow("one stronger than its neighbours") << changed("Far", 70, 2, 0) << true;
}

void WifiPageLiveTest::refreshKeepsTheRows() {
  QFETCH(std::vector<Entry>, after);
  QFETCH(bool, reordered);
  const std::vector<Entry> before = Before();
  // The page is shared by all data rows, so each one first brings back the same ten networks, two
  // known and eight others.
  Answer(before);
  QCOMPARE(knownList_->property("count").toInt(), 2);
  QCOMPARE(otherList_->property("count").toInt(), 8);
  QQuickItem* page = view_->rootObject();
  page->setProperty("contentX", 60);
  Frame();

  // The row object of every network, and each list's row objects.
  std::vector<std::pair<Entry, QPointer<QQuickItem>>> rows;
  for (const Entry& e : before) {
    // QPointer turns null when its item is deleted, so a new row that happens to get the old
    // address cannot pass for the old one.
    rows.emplace_back(e, Row(e.name));
    QVERIFY2(rows.back().second, e.name.c_str());
  }
  const QList<quintptr> knownRows = Rows(knownList_);
  const QList<quintptr> otherRows = Rows(otherList_);

  Answer(after);

  QCOMPARE(page->property("contentX").toReal(), 60.0);
  for (const auto& kept : rows) {
    const Entry& was = kept.first;
    const QPointer<QQuickItem>& row = kept.second;
    const auto now = std::find_if(after.begin(), after.end(), [&](const Entry& e) { return e.name == was.name; });
    if (now == after.end()) {
      QVERIFY2(!Row(was.name), was.name.c_str());  // gone with its network
      continue;
    }
    QQuickItem* shown = Row(was.name);
    QVERIFY2(shown, was.name.c_str());
    // Values are checked for reordered lists too: the row is found by name, so this shows that a
    // reused object took over all data of its new network.
    QCOMPARE(shown->property("wifiRssi").toInt(), now->rssi);
    QCOMPARE(shown->property("wifiEncryMode").toInt(), now->mode);
    // The same object while the network stays in its list.
    if (!reordered && now->remembered == was.remembered) QVERIFY2(shown == row, was.name.c_str());
  }
  if (reordered) {
    // The order of networks changed, but no row object was made or destroyed for it.
    QCOMPARE(Rows(knownList_), knownRows);
    QCOMPARE(Rows(otherList_), otherRows);
  }
}

QTEST_MAIN(WifiPageLiveTest)
#include "test_wifi_page_live.moc"
