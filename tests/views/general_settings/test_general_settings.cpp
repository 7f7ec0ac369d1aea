// The general settings view model over a real device object and the device simulator: the values
// without a device, the commands and payloads of every action as the device receives them, the
// analytics of each action, the choices through the device's language, country and time-zone
// tables, the checked indexes, the storage figures, and the hand-overs of SetDevice.
#include "views/support/view_model_fixture.h"

#include <QLocale>
#include <QSignalSpy>
#include <QTest>
#include <QTimeZone>

#include <map>

#include "app/view_model/general_settings/general_settings.h"
#include "devices/kov_device/kov_device.h"
#include "utilities/locale_tables/common_setting.h"
#include "views/support/signal_recorder.h"

using KOV::GeneralSettings;
using Commands = ViewModelFixture::Commands;

namespace {

const QStringList kEleven = {"devPasswordStatusChanged", "availableStorageSpaceChanged", "allStorageSpaceChanged",
                             "languageTypeChanged",      "kovRegionTypeChanged",         "timeZoneTypeChanged",
                             "timeSettingTypeChanged",   "is24HoursSystemChanged",       "languageListChanged",
                             "regionListChanged",        "timeZoneListChanged"};

// A 64-byte name field as the device receives it.
std::vector<uint8_t> Name64(const QString& name) {
  std::vector<uint8_t> out(64, 0);
  const QByteArray utf8 = name.toUtf8();
  std::copy(utf8.begin(), utf8.begin() + std::min<qsizetype>(utf8.size(), 64), out.begin());
  return out;
}

// The update_setting reports as (item, value) pairs; the type of every one is "common" (else the
// pair names the type found).
QList<QPair<QString, QString>> Settings(const QList<QJsonObject>& events) {
  QList<QPair<QString, QString>> out;
  for (const QJsonObject& e : events) {
    const QString type = e.value(QStringLiteral("setting_type")).toString();
    const QString item = e.value(QStringLiteral("setting_item")).toString();
    out.append({type == QLatin1String("common") ? item : type + QLatin1Char('/') + item,
                e.value(QStringLiteral("setting_value")).toString()});
  }
  return out;
}

}  // namespace

class GeneralSettingsTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    common_setting_init();
    QVERIFY2(fx_.Start(), qPrintable(fx_.Error()));
    // The device object's own Wi-Fi scan after authentication stays out of the commands compared.
    KOV::KovDevice::Timings timings;
    timings.postAuthWifiScanMs = 600000;
    KOV::KovDevice::SetTimingsForTest(timings);
  }
  void cleanup() {
    vm_.reset();
    fx_.Reset();
  }

  void noDevice();
  void payloads_data();
  void payloads();
  void listChoices();
  void choiceOutsideTheList();
  void checkedIndexes_data();
  void checkedIndexes();
  void storage_data();
  void storage();
  void settingsFollowTheDevice();
  void handOvers();

 private:
  GeneralSettings& Vm() {
    if (!vm_) {
      vm_ = std::make_shared<GeneralSettings>();
      std::weak_ptr<GeneralSettings> weak = vm_;
      fx_.AddSink([weak](std::shared_ptr<KOV::KovDevice>& device) {
        if (auto vm = weak.lock()) vm->SetDevice(device);
      });
    }
    return *vm_;
  }

  ViewModelFixture fx_;
  std::shared_ptr<GeneralSettings> vm_;
};

void GeneralSettingsTest::noDevice() {
  GeneralSettings vm;
  QCOMPARE(vm.availableStorageSpace(), 16.0F);
  QCOMPARE(vm.allStorageSpace(), 32.0F);
  QCOMPARE(vm.timeSettingType(), true);
  QCOMPARE(vm.is24HoursSystem(), false);
  QCOMPARE(vm.devPasswordStatus(), false);
  QCOMPARE(vm.languageList(), QStringList());
  QCOMPARE(vm.regionList(), QStringList());
  QCOMPARE(vm.timeZoneList(), QStringList());
  // The computer's own language, country and time zone.
  QCOMPARE(vm.languageType(), QLocale::languageToString(QLocale::system().language()));
  QCOMPARE(vm.kovRegionType(), QLocale::territoryToString(QLocale::system().territory()));
  QCOMPARE(vm.timeZoneType(), QString::fromUtf8(QTimeZone::systemTimeZoneId()));
  QVERIFY(!vm.timeZoneType().isEmpty());
  QCOMPARE(vm.languageCheckedIndex(), 0);
  QCOMPARE(vm.regionCheckedIndex(), 0);
  QCOMPARE(vm.timeZoneCheckedIndex(), 0);

  // With a device attached but not handed over, every action sends and reports nothing.
  QVERIFY2(fx_.Connect(), qPrintable(fx_.Error()));
  fx_.ClearEvents();
  SignalRecorder rec(&vm);
  const Commands sent = fx_.Written([&vm] {
    vm.setKovLanguage(1);
    vm.setKovRegion(1);
    vm.setKovSysTimeZone(1);
    vm.setTimeSettings(true, false, 2025, 3, 7, 9, 5, 0);
    vm.setKovSysTime(2025, 3, 7, 9, 5, 0);
    vm.setIs24HoursSystem(true);
    vm.setTimeSettingType(false);
    vm.recoveryKov();
    vm.unbindKovDev(false);
    vm.openUsbMode();
    vm.getListsManually();
  });
  QCOMPARE(sent, Commands{});
  QCOMPARE(fx_.EventNames(), QStringList{});
  QCOMPARE(rec.names(), QStringList{});
}

// ---- Payloads --------------------------------------------------------------------------------------

namespace {

struct Action {
  std::function<void(GeneralSettings&)> act;
  Commands commands;
  QList<QPair<QString, QString>> reports;  // update_setting item and value
};

const std::map<QString, Action>& Actions() {
  static const std::map<QString, Action> actions = {
      {"date and time, 24-hour, manual",
       {[](auto& vm) { vm.setTimeSettings(true, false, 2025, 3, 7, 9, 5, 0); },
        {{56, {0x00, 0x00, 0xE9, 0x07, 0x03, 0x07, 0x09, 0x05, 0x00}}},
        {{"time", "2025-03-07 09:05:00"}}}},
      {"date and time, 12-hour, automatic",
       {[](auto& vm) { vm.setTimeSettings(false, true, 2024, 12, 31, 23, 59, 58); },
        {{56, {0x01, 0x01, 0xE8, 0x07, 0x0C, 0x1F, 0x17, 0x3B, 0x3A}}},
        {{"time", "2024-12-31 23:59:58"}}}},
      // No range checks: the fields take the low bits, the report the values as given.
      {"date and time beyond the field widths",
       {[](auto& vm) { vm.setTimeSettings(true, true, 70000, 257, 300, 24, 60, 61); },
        {{56, {0x00, 0x01, 0x70, 0x11, 0x01, 0x2C, 0x18, 0x3C, 0x3D}}},
        {{"time", "70000-257-300 24:60:61"}}}},
      {"device clock",
       {[](auto& vm) { vm.setKovSysTime(2025, 3, 7, 9, 5, 0); },
        {{60, {0xE9, 0x07, 0, 0, 3, 0, 0, 0, 7, 0, 0, 0, 9, 0, 0, 0, 5, 0, 0, 0, 0, 0, 0, 0}}},
        {}}},
      {"device clock, negative",
       {[](auto& vm) { vm.setKovSysTime(-1, 1, 1, 0, 0, 0); },
        {{60, {0xFF, 0xFF, 0xFF, 0xFF, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}}},
        {}}},
      {"24-hour clock", {[](auto& vm) { vm.setIs24HoursSystem(true); }, {{54, {0}}}, {}}},
      {"12-hour clock", {[](auto& vm) { vm.setIs24HoursSystem(false); }, {{54, {1}}}, {}}},
      {"automatic time off", {[](auto& vm) { vm.setTimeSettingType(false); }, {{55, {0}}}, {}}},
      {"automatic time on", {[](auto& vm) { vm.setTimeSettingType(true); }, {{55, {1}}}, {}}},
      {"factory reset", {[](auto& vm) { vm.recoveryKov(); }, {{62, {}}}, {{"factory_reset", ""}}}},
      {"unbind keeping the files", {[](auto& vm) { vm.unbindKovDev(false); }, {{21, {0}}}, {{"unbind_device", ""}}}},
      {"unbind deleting the files", {[](auto& vm) { vm.unbindKovDev(true); }, {{21, {1}}}, {{"unbind_device", ""}}}},
      {"USB mass-storage mode", {[](auto& vm) { vm.openUsbMode(); }, {{53, {1}}}, {}}},
      // The device's lists are there: nothing to ask for.
      {"lists already known", {[](auto& vm) { vm.getListsManually(); }, {}, {}}},
  };
  return actions;
}

}  // namespace

void GeneralSettingsTest::payloads_data() {
  QTest::addColumn<QString>("name");
  for (const auto& entry : Actions()) QTest::newRow(entry.first.toLatin1().constData()) << entry.first;
}

void GeneralSettingsTest::payloads() {
  QFETCH(QString, name);
  const Action& a = Actions().at(name);
  GeneralSettings& vm = Vm();
  ViewModelFixture::DeviceOptions options;
  options.model.usbLeaveMs = 60000;  // the device stays on the bus for the rest of the test
  QVERIFY2(fx_.Connect(options), qPrintable(fx_.Error()));
  fx_.ClearEvents();

  const Commands sent = fx_.Written([&] { a.act(vm); });
  QCOMPARE(sent, a.commands);
  QCOMPARE(Settings(fx_.Events(QStringLiteral("update_setting"))), a.reports);
  QCOMPARE(fx_.EventNames().size(), a.reports.size());
  for (const QJsonObject& e : fx_.Events(QStringLiteral("update_setting"))) {
    QCOMPARE(e.value(QStringLiteral("mic_serial_number")).toString(), QString::fromLatin1(ViewModelFixture::kSerial));
  }
}

// ---- Language, region and time zone through the device's tables ---------------------------------------

void GeneralSettingsTest::listChoices() {
  GeneralSettings& vm = Vm();
  QVERIFY2(fx_.Connect(), qPrintable(fx_.Error()));
  QCOMPARE(vm.languageType(), QStringLiteral("English"));
  QCOMPARE(vm.languageList().value(0), QStringLiteral("English"));  // the current language first
  QCOMPARE(vm.languageList().size(), 20);
  const int german = static_cast<int>(vm.languageList().indexOf(QStringLiteral("Deutsch")));
  QVERIFY(german > 0);
  fx_.ClearEvents();

  // The language: the entry's name goes to the device, which then reports its new language.
  SignalRecorder rec(&vm);
  QCOMPARE(fx_.Written([&] { vm.setKovLanguage(german); }), (Commands{{58, Name64(QStringLiteral("Deutsch"))}}));
  QCOMPARE(Settings(fx_.Events(QStringLiteral("update_setting"))),
           (QList<QPair<QString, QString>>{{"language", "Deutsch"}}));
  QVERIFY2(fx_.Refresh(), qPrintable(fx_.Error()));
  QTRY_COMPARE(vm.languageType(), QStringLiteral("Deutsch"));
  QVERIFY(rec.count(QStringLiteral("languageTypeChanged")) >= 1);
  QVERIFY(rec.count(QStringLiteral("languageListChanged")) >= 1);
  QCOMPARE(vm.languageList().value(0), QStringLiteral("Deutsch"));
  QCOMPARE(vm.languageCheckedIndex(), 0);

  // The region and the time zone: the entry's name, as listed.
  const QStringList regions = vm.regionList();
  QVERIFY(regions.size() > 2);
  const QString region = regions.at(2);
  fx_.ClearEvents();
  QCOMPARE(fx_.Written([&] { vm.setKovRegion(2); }), (Commands{{59, Name64(region)}}));
  QCOMPARE(Settings(fx_.Events(QStringLiteral("update_setting"))), (QList<QPair<QString, QString>>{{"region", region}}));
  QVERIFY2(fx_.Refresh(), qPrintable(fx_.Error()));
  QTRY_COMPARE(vm.kovRegionType(), region);
  QCOMPARE(vm.regionCheckedIndex(), static_cast<int>(vm.regionList().indexOf(region)));

  // The time zone: the report and the command carry the same entry of the device's list (the
  // command is left out when that entry is the zone already set).
  QTRY_VERIFY(vm.timeZoneList().size() > 0);
  const int zoneIndex = static_cast<int>(vm.timeZoneList().size()) - 1;
  fx_.ClearEvents();
  const Commands zoneSent = fx_.Written([&] { vm.setKovSysTimeZone(zoneIndex); });
  const QList<QPair<QString, QString>> zoneReports = Settings(fx_.Events(QStringLiteral("update_setting")));
  QCOMPARE(zoneReports.size(), 1);
  QCOMPARE(zoneReports.front().first, QStringLiteral("timezone"));
  QVERIFY(!zoneReports.front().second.isEmpty());
  QVERIFY(zoneSent.empty() || zoneSent == (Commands{{61, Name64(zoneReports.front().second)}}));
}

void GeneralSettingsTest::choiceOutsideTheList() {
  GeneralSettings& vm = Vm();
  QVERIFY2(fx_.Connect(), qPrintable(fx_.Error()));
  fx_.ClearEvents();
  // Outside the device's tables nothing is sent, and the report carries the empty text; the
  // current entry is not sent again, and its report names it.
  const Commands sent = fx_.Written([&vm] {
    vm.setKovLanguage(25);
    vm.setKovLanguage(-1);
    vm.setKovRegion(260);
    vm.setKovSysTimeZone(-3);
    vm.setKovLanguage(0);
  });
  QCOMPARE(sent, Commands{});
  QCOMPARE(Settings(fx_.Events(QStringLiteral("update_setting"))),
           (QList<QPair<QString, QString>>{
               {"language", ""}, {"language", ""}, {"region", ""}, {"timezone", ""}, {"language", "English"}}));
}

void GeneralSettingsTest::checkedIndexes_data() {
  QTest::addColumn<QString>("language");
  QTest::addColumn<QString>("zone");
  QTest::addColumn<int>("languageIndex");
  QTest::addColumn<int>("zoneIndex");
  QTest::addColumn<QString>("zoneEntry");
  // The current entry comes first in its list; a value missing from a non-empty list gives -1, an
  // empty list 0. The device names its zone by the key until one is chosen from the list (Germany
  // lists Zurich, for Büsingen, before Berlin).
  QTest::newRow("all listed") << "EN" << "Berlin" << 0 << 0 << "Berlin";
  QTest::newRow("the zone by its key") << "EN" << "Europe/Berlin" << 0 << 0 << "Berlin";
  QTest::newRow("the other zone by its key") << "EN" << "Europe/Zurich" << 0 << 0 << "Zurich";
  QTest::newRow("a zone of another country") << "EN" << "Tokyo" << 0 << -1 << "";
  QTest::newRow("a zone of another country by its key") << "EN" << "Asia/Tokyo" << 0 << -1 << "";
  QTest::newRow("a language the table lacks") << "XX" << "Berlin" << -1 << 0 << "";
}

void GeneralSettingsTest::checkedIndexes() {
  QFETCH(QString, language);
  QFETCH(QString, zone);
  QFETCH(int, languageIndex);
  QFETCH(int, zoneIndex);
  QFETCH(QString, zoneEntry);
  ViewModelFixture::DeviceOptions options;
  options.state.language_code = language.toStdString();
  options.state.country_name = "Germany";
  options.state.timezone_name = zone.toStdString();
  GeneralSettings& vm = Vm();
  QVERIFY2(fx_.Connect(options), qPrintable(fx_.Error()));

  QTRY_VERIFY(!vm.languageList().isEmpty());
  QCOMPARE(vm.languageCheckedIndex(), languageIndex);
  QTRY_COMPARE(vm.timeZoneCheckedIndex(), zoneIndex);
  if (!zoneEntry.isEmpty()) QCOMPARE(vm.timeZoneList().value(zoneIndex), zoneEntry);
  const int region = vm.regionCheckedIndex();
  if (!vm.regionList().isEmpty()) QCOMPARE(vm.regionList().value(region), vm.kovRegionType());
}

// ---- Storage ---------------------------------------------------------------------------------------

void GeneralSettingsTest::storage_data() {
  QTest::addColumn<uint>("totalMb");
  QTest::addColumn<uint>("usedMb");
  QTest::addColumn<float>("all");
  QTest::addColumn<float>("available");
  QTest::newRow("32 GB, a third used") << 30720u << 10240u << 30.0F << 20.0F;
  QTest::newRow("rounded to one decimal") << 10000u << 0u << 9.8F << 9.8F;
  QTest::newRow("rounded both ways") << 1076u << 50u << 1.1F << 1.0F;
  QTest::newRow("full") << 8192u << 8192u << 8.0F << 0.0F;
  QTest::newRow("nothing reported") << 0u << 0u << 0.0F << 0.0F;
}

void GeneralSettingsTest::storage() {
  QFETCH(uint, totalMb);
  QFETCH(uint, usedMb);
  QFETCH(float, all);
  QFETCH(float, available);
  GeneralSettings& vm = Vm();
  QVERIFY2(fx_.Connect(), qPrintable(fx_.Error()));
  QSignalSpy allChanged(&vm, &GeneralSettings::allStorageSpaceChanged);
  QVERIFY2(fx_.SetState([&](kovsim::DeviceState& s) {
    s.storage_total_space = totalMb;
    s.storage_used_space = usedMb;
  }),
           qPrintable(fx_.Error()));
  QCOMPARE(vm.allStorageSpace(), all);
  QCOMPARE(vm.availableStorageSpace(), available);
  QCOMPARE(allChanged.count(), totalMb == 30720u ? 0 : 1);  // 30720 is the preset's value
}

// ---- The device's reports --------------------------------------------------------------------------

void GeneralSettingsTest::settingsFollowTheDevice() {
  GeneralSettings& vm = Vm();
  QVERIFY2(fx_.Connect(), qPrintable(fx_.Error()));
  QCOMPARE(vm.timeSettingType(), true);
  QCOMPARE(vm.is24HoursSystem(), true);
  QCOMPARE(vm.devPasswordStatus(), false);

  // What the time popup sends comes back in the device's status.
  SignalRecorder rec(&vm);
  fx_.Written([&vm] { vm.setTimeSettings(false, false, 2025, 3, 7, 9, 5, 0); });
  QVERIFY2(fx_.Refresh(), qPrintable(fx_.Error()));
  QCOMPARE(vm.timeSettingType(), false);
  QCOMPARE(vm.is24HoursSystem(), false);
  QCOMPARE(rec.count(QStringLiteral("timeSettingTypeChanged")), 1);
  QCOMPARE(rec.count(QStringLiteral("is24HoursSystemChanged")), 1);
  const auto& clocks = fx_.Model()->observations().clockSettings;
  QVERIFY(!clocks.empty());
  QCOMPARE(clocks.back().clock.year, 2025);
  QCOMPARE(clocks.back().clock.second, 0);

  rec.clear();
  QVERIFY2(fx_.SetState([](kovsim::DeviceState& s) { s.dev_passwd_status = 1; }), qPrintable(fx_.Error()));
  QCOMPARE(vm.devPasswordStatus(), true);
  QCOMPARE(rec.names(), QStringList{"devPasswordStatusChanged"});
}

void GeneralSettingsTest::handOvers() {
  GeneralSettings& vm = Vm();
  SignalRecorder rec(&vm);
  int outsideListener = 0;
  connect(&vm, &GeneralSettings::allStorageSpaceChanged, this, [&outsideListener] { ++outsideListener; });

  // A device: all eleven notifications once, in their order.
  QVERIFY2(fx_.Connect(), qPrintable(fx_.Error()));
  QCOMPARE(rec.names().mid(0, 11), kEleven);
  const QStringList afterConnect = rec.names();
  QCOMPARE(afterConnect.size(), 11 + afterConnect.mid(11).size());

  // Its reports come through, and listeners of the view model stay connected.
  rec.clear();
  outsideListener = 0;
  QVERIFY2(fx_.SetState([](kovsim::DeviceState& s) { s.storage_total_space = 16384; }), qPrintable(fx_.Error()));
  QCOMPARE(rec.count(QStringLiteral("allStorageSpaceChanged")), 1);
  QCOMPARE(outsideListener, 1);

  // The same device again (as the controller hands it over on a switch): eleven again.
  rec.clear();
  vm.SetDevice(fx_.Current());
  QCOMPARE(rec.names(), kEleven);
  rec.clear();
  QVERIFY2(fx_.SetState([](kovsim::DeviceState& s) { s.storage_total_space = 8192; }), qPrintable(fx_.Error()));
  QCOMPARE(rec.count(QStringLiteral("allStorageSpaceChanged")), 1);  // one connection, not two

  // The device leaves: nothing is announced, and every value reads its default.
  rec.clear();
  fx_.Unplug();
  QCOMPARE(rec.names(), QStringList{});
  QCOMPARE(vm.allStorageSpace(), 32.0F);
  QCOMPARE(vm.availableStorageSpace(), 16.0F);
  QCOMPARE(vm.languageList(), QStringList());
  QCOMPARE(vm.languageCheckedIndex(), 0);

  // A new device: eleven again, the listener still there.
  outsideListener = 0;
  QVERIFY2(fx_.Connect(), qPrintable(fx_.Error()));
  QCOMPARE(rec.names().mid(0, 11), kEleven);
  QVERIFY(outsideListener >= 1);
  QCOMPARE(vm.allStorageSpace(), 30.0F);
}

QTEST_MAIN(GeneralSettingsTest)
#include "test_general_settings.moc"
