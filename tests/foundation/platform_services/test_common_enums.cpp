/*
 * Checks that the enums in CommonEnums keep the names and numbers that QML sees, and that its
 * record types can travel through queued signals. The enum test looks each key up by name in the
 * static meta object. The two record tests depend on their order: the first expects the types to
 * be known before anything registers them explicitly, and the second calls RegisterMetaTypes() and
 * sends one record of each kind through the event loop.
 */
#include <QTest>

#include <QMetaEnum>

#include "utilities/common/common_enums.h"

using KOV::CommonEnums;

namespace {

// Exists to emit the records. The signal bodies are generated by moc, which is why the .moc file
// is included at the end.
class Sender : public QObject {
  Q_OBJECT
 signals:
  void wifi(KOV::CommonEnums::NetWorkInFo item, KOV::CommonEnums::NetWorkUpdateType type);
  void session(KOV::CommonEnums::SessionApp app);
  void audio(KOV::CommonEnums::AudioDeviceInfo device);
};

}  // namespace

class CommonEnumsTest : public QObject {
  Q_OBJECT
 private slots:
  // The names and values QML sees.
  void enumsForQml_data() {
    QTest::addColumn<QString>("enumName");
    QTest::addColumn<QString>("key");
    QTest::addColumn<int>("value");
    // The numbers are written out instead of being taken from the enums, so renumbering an enum
    // fails here.
    const QList<std::pair<const char*, QList<std::pair<const char*, int>>>> table = {
        {"CloudEnvironmentType", {{"Test", 0}, {"PreRelease", 1}, {"Release", 2}}},
        {"ConnectBindingStatus",
         {{"NoConnect", 0}, {"Connecting", 1}, {"Connected", 2}, {"BoundOther", 3}, {"Binding", 4},
          {"BindFailed", 5}, {"BindSuccessed", 6}}},
        {"WifiRole", {{"WifiRoleName", 256}, {"WifiRoleRssi", 257}, {"WifiRoleEncryMode", 258}, {"WifiRolePwdRecord", 259}}},
        {"NetWorkUpdateType", {{"AddWiFiItem", 256}, {"DelWifiItem", 257}, {"UpdateWiFiItem", 258}}},
    };
    for (const auto& [name, keys] : table) {
      for (const auto& [key, value] : keys) {
        // Names the row after its key, for example "WifiRole::WifiRoleRssi".
        QTest::addRow("%s::%s", name, key) << QString::fromLatin1(name) << QString::fromLatin1(key) << value;
      }
    }
  }
  void enumsForQml() {
    QFETCH(QString, enumName);
    QFETCH(QString, key);
    QFETCH(int, value);
    const QMetaObject& meta = CommonEnums::staticMetaObject;
    // An unknown enum gives -1, which would be a bad index for enumerator() below.
    const int index = meta.indexOfEnumerator(enumName.toLatin1().constData());
    QVERIFY(index >= 0);
    // keyToValue() returns -1 for an unknown key, so ok is what tells a missing key from a real
    // value.
    bool ok = false;
    QCOMPARE(meta.enumerator(index).keyToValue(key.toLatin1().constData(), &ok), value);
    QVERIFY(ok);
  }

  // Known by name without an explicit registration.
  void recordsRegisteredAtLoad() {
    // fromName() finds only types that are already registered. Qt Test runs slots in declaration
    // order, so this one has to stay ahead of the test that calls RegisterMetaTypes().
    for (const char* name : {"KOV::CommonEnums::SessionApp", "KOV::CommonEnums::AudioDeviceInfo",
                             "KOV::CommonEnums::NetWorkInFo", "KOV::CommonEnums::ConnectBindingStatus"}) {
      QVERIFY2(QMetaType::fromName(name).isValid(), name);
    }
  }

  void recordsTravelQueued() {
    CommonEnums::RegisterMetaTypes();
    Sender sender;
    CommonEnums::NetWorkInFo gotWifi;
    // Zero is none of the update types, which run from 256 to 258, so it means "nothing delivered
    // yet".
    int gotType = 0;
    CommonEnums::SessionApp gotApp;
    CommonEnums::AudioDeviceInfo gotDevice;
    // Sender and receiver share a thread, so an automatic connection would call directly. Queuing
    // forces the arguments to be copied into an event, which needs their meta types.
    connect(&sender, &Sender::wifi, this,
            [&](CommonEnums::NetWorkInFo item, CommonEnums::NetWorkUpdateType type) {
              gotWifi = item;
              gotType = type;
            },
            Qt::QueuedConnection);
    connect(&sender, &Sender::session, this, [&](CommonEnums::SessionApp app) { gotApp = app; }, Qt::QueuedConnection);
    connect(&sender, &Sender::audio, this, [&](CommonEnums::AudioDeviceInfo d) { gotDevice = d; }, Qt::QueuedConnection);

    // The braced records are temporaries that die with this statement; the lambdas later receive
    // the queued copies.
    emit sender.wifi({"Büro Netz", -40, 3, 1}, CommonEnums::UpdateWiFiItem);
    emit sender.session({"1006", "zoom.us", true});
    emit sender.audio({"Headset", true, true});
    // Still zero, which shows that the emit itself delivered nothing.
    QCOMPARE(gotType, 0);
    QCoreApplication::processEvents();

    // The non-ASCII name shows that the bytes arrive unchanged.
    QCOMPARE(gotWifi.wifiName, std::string("Büro Netz"));
    QCOMPARE(gotWifi.rssi, -40);
    QCOMPARE(gotWifi.encryMode, 3);
    QCOMPARE(gotWifi.pwdRecord, 1);
    QCOMPARE(gotType, int(CommonEnums::UpdateWiFiItem));
    QCOMPARE(gotApp.id, std::string("1006"));
    QCOMPARE(gotApp.sessionName, std::string("zoom.us"));
    QVERIFY(gotApp.enable);
    QCOMPARE(gotDevice.name, std::string("Headset"));
    QVERIFY(gotDevice.bluetoothDevice);
    QVERIFY(gotDevice.connect);
  }
};

QTEST_GUILESS_MAIN(CommonEnumsTest)
#include "test_common_enums.moc"
