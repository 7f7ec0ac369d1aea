// The audio output device list: the list model, the item model and the sorting proxy wired as the
// composition root wires them, over a real device object: empty after every hand-over, the
// device's item signals (which nothing emits in the program) collapsing by name in the list while
// the rows append, the clearing, the proxy's name order and the kept device connections.
#include "views/support/view_model_fixture.h"

#include <QSignalSpy>
#include <QTest>

#include "app/view_model/audio/audio_device_list_model.h"
#include "app/view_model/audio/audio_device_sort_proxy_view_model.h"
#include "app/view_model/audio/audio_device_view_model.h"

using KOV::AudioDeviceListModel;
using KOV::AudioDeviceSortProxyViewModel;
using KOV::AudioDeviceViewModel;
using KOV::CommonEnums;

namespace {

// The names of the proxy's rows, in its order.
QStringList Names(const QAbstractItemModel& model) {
  QStringList out;
  for (int row = 0; row < model.rowCount(); ++row) {
    out << model.index(row, 0).data(AudioDeviceViewModel::DeviceNameRole).toString();
  }
  return out;
}

CommonEnums::AudioDeviceInfo Info(const char* name, bool bluetooth = false, bool connect = false) {
  CommonEnums::AudioDeviceInfo info;
  info.name = name;
  info.bluetoothDevice = bluetooth;
  info.connect = connect;
  return info;
}

}  // namespace

class AudioDeviceListTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { QVERIFY2(fx_.Start(), qPrintable(fx_.Error())); }
  void init() {
    list_ = std::make_shared<AudioDeviceListModel>();
    proxy_ = std::make_shared<AudioDeviceSortProxyViewModel>();
    // Steps 11 to 13 of the composition root's hand-over.
    std::weak_ptr<AudioDeviceListModel> list = list_;
    fx_.AddSink([this, list](std::shared_ptr<KOV::KovDevice>& device) {
      const std::shared_ptr<AudioDeviceListModel> live = list.lock();
      if (!live) return;
      live->SetDevice(device);
      view_ = std::make_shared<AudioDeviceViewModel>(live);
      proxy_->setSourceModel(view_.get());
    });
  }
  void cleanup() {
    fx_.Reset();
    proxy_.reset();
    view_.reset();
    list_.reset();
  }

  void emptyAfterEveryHandOver();
  void itemSignalsOfTheDevice();
  void rolesAndLookup();
  void nameOrder();

 private:
  ViewModelFixture fx_;
  std::shared_ptr<AudioDeviceListModel> list_;
  std::shared_ptr<AudioDeviceViewModel> view_;
  std::shared_ptr<AudioDeviceSortProxyViewModel> proxy_;
};

void AudioDeviceListTest::emptyAfterEveryHandOver() {
  QVERIFY2(fx_.Connect(), qPrintable(fx_.Error()));
  QCOMPARE(proxy_->rowCount(), 0);
  QCOMPARE(list_->PollTimer().interval(), AudioDeviceListModel::kPollIntervalMs);
  QVERIFY(!list_->PollTimer().isActive());
  QCOMPARE(list_->GetDevice(), fx_.Current());
  QCOMPARE(view_->GetDevice(), fx_.Current());

  // The device's own request for the list sends nothing.
  QCOMPARE(fx_.Written([this] { fx_.Current()->GetAudioDeviceList(); }), ViewModelFixture::Commands{});
  QVERIFY2(fx_.Refresh(), qPrintable(fx_.Error()));
  QCOMPARE(proxy_->rowCount(), 0);

  fx_.Unplug();
  QCOMPARE(proxy_->rowCount(), 0);
  QVERIFY(!list_->PollTimer().isActive());
  QVERIFY(!list_->GetDevice());
  QVERIFY2(fx_.Connect(), qPrintable(fx_.Error()));
  QCOMPARE(proxy_->rowCount(), 0);
}

void AudioDeviceListTest::itemSignalsOfTheDevice() {
  QVERIFY2(fx_.Connect(), qPrintable(fx_.Error()));
  QSignalSpy rows(view_.get(), &AudioDeviceViewModel::deviceNumChanged);

  // Three bare item signals: one entry by name, three rows.
  fx_.Current()->UpdateAudioDeviceList();
  QCOMPARE(list_->Entries().size(), size_t{1});
  const CommonEnums::AudioDeviceInfo& entry = list_->Entries().at(AudioDeviceListModel::kPlaceholderName);
  QCOMPARE(entry.bluetoothDevice, false);
  QCOMPARE(entry.connect, true);
  QCOMPARE(proxy_->rowCount(), 3);
  QCOMPARE(rows.count(), 3);
  QCOMPARE(rows.at(2).at(0).toInt(), 3);
  QCOMPARE(proxy_->index(0, 0).data(AudioDeviceViewModel::ConnectRole).toBool(), true);

  // The device clears its list.
  emit fx_.Current()->clearAllAudioDeviceItem();
  QVERIFY(list_->Entries().empty());
  QCOMPARE(proxy_->rowCount(), 0);

  // After a hand-over the entries are gone and the new view model starts empty; the released
  // device's connections went with it, the new device's are made once.
  fx_.Current()->UpdateAudioDeviceList();
  QVERIFY2(fx_.Connect(), qPrintable(fx_.Error()));
  QVERIFY(list_->Entries().empty());
  QCOMPARE(proxy_->rowCount(), 0);
  emit fx_.Current()->addAudioDeviceItem();
  QCOMPARE(proxy_->rowCount(), 1);
}

void AudioDeviceListTest::rolesAndLookup() {
  AudioDeviceViewModel view(list_);
  const QHash<int, QByteArray> roles = view.roleNames();
  QCOMPARE(roles.value(257), QByteArray("id"));
  QCOMPARE(roles.value(258), QByteArray("deviceName"));
  QCOMPARE(roles.value(259), QByteArray("bluetoothDevice"));
  QCOMPARE(roles.value(260), QByteArray("connect"));
  QCOMPARE(roles.value(Qt::DisplayRole), QByteArray("display"));  // the base class's roles stay

  view.onAddAudioDeviceItem(Info("Desk speaker"));
  view.onAddAudioDeviceItem(Info("Headset", true, true));
  QStandardItem* headset = view.GetItemByNname(QStringLiteral("Headset"));
  QVERIFY(headset);
  QCOMPARE(headset->data(AudioDeviceViewModel::BluetoothDeviceRole).toBool(), true);
  QCOMPARE(headset->data(AudioDeviceViewModel::ConnectRole).toBool(), true);
  QVERIFY(!headset->data(AudioDeviceViewModel::IdRole).isValid());
  QVERIFY(!view.GetItemByNname(QStringLiteral("headset")));
  QVERIFY(!view.GetDevice());

  view.onClearAllItem();
  QCOMPARE(view.rowCount(), 0);
  QVERIFY(!view.GetItemByNname(QStringLiteral("Headset")));
}

void AudioDeviceListTest::nameOrder() {
  AudioDeviceViewModel view(list_);
  AudioDeviceSortProxyViewModel proxy;
  proxy.setSourceModel(&view);
  for (const char* name : {"b", "B", "a"}) view.onAddAudioDeviceItem(Info(name));
  QCOMPARE(Names(proxy), (QStringList{"b", "B", "a"}));  // no sort asked for: the source's order
  proxy.sort(0);
  QCOMPARE(Names(proxy), (QStringList{"B", "a", "b"}));  // UTF-16 code units: upper case first
}

QTEST_MAIN(AudioDeviceListTest)
#include "test_audio_device_list.moc"
