/*
 * Serves the general settings page from the current device and sends the user's choices back to
 * it. Getters read the device on each call and fall back to fixed or system values when there is
 * none; setters then do nothing. SetDevice rewires the device's change signals to this object's
 * own and announces every value once. Choices from a list, the combined time setting, the factory
 * reset and the unbinding are also reported as usage events, after the command has been issued.
 * The two free functions build the packed time commands.
 */
#include "app/view_model/general_settings/general_settings.h"

#include <QLocale>
#include <QTimeZone>

#include <cstdint>

#include "devices/kov_device/kov_device.h"
#include "modules/analysis/event_tracker.h"
#include "modules/usbcdc/le_bytes.h"
#include "utilities/locale_tables/common_setting.h"

namespace KOV {
namespace {

// Placeholder sizes returned by the two storage getters while no device is alive.
constexpr float kNoDeviceAvailableGb = 16.0F;
constexpr float kNoDeviceAllGb = 32.0F;

// The setting type that Report puts on each event sent from here.
const QString kCommon = QStringLiteral("common");

// One read from the device through a strong reference held for this read only; `absent` without
// a live device.
template <typename R>
R Read(const std::weak_ptr<KovDevice>& weak, R (KovDevice::*getter)() const, R absent) {
  const std::shared_ptr<KovDevice> device = weak.lock();
  return device ? ((*device).*getter)() : absent;
}

// The position of current in list; 0 for an empty list.
int CheckedIndex(const QStringList& list, const QString& current) {
  // An empty list yields 0, not the -1 that indexOf gives for a missing entry, so -1 means that a
  // filled list lacks the value.
  if (list.isEmpty()) return 0;
  return static_cast<int>(list.indexOf(current));
}

// The position of the device's zone in its list of zone names: the device names its zone by the
// key ("Europe/Berlin") until one is chosen from the list.
int TimeZoneIndex(const QStringList& list, const QString& current) {
  // An exact name match wins. An empty list also ends here, because CheckedIndex answers 0 for it.
  const int exact = CheckedIndex(list, current);
  if (exact != -1) return exact;
  const QByteArray zone = current.toUtf8();
  for (int i = 0; i < list.size(); ++i) {
    // The first entry that same_timezone accepts is taken. The temporary byte array lives until
    // the call returns, so its pointer is valid for the comparison.
    if (same_timezone(list.at(i).toUtf8().constData(), zone.constData())) return i;
  }
  return -1;
}

void Report(const KovDevice& device, const QString& item, const QString& value) {
  EventTracker::getInstance().ReportUpdateSettingEvent(device.GetCurrentKovDevSN(), kCommon, item, value);
}

// Pads with a leading zero to two characters: 7 becomes "07" and 12 stays "12".
QString TwoDigits(int value) { return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0')); }

}  // namespace

// Packs the clock, the display format and the automatic update into one command. Values must
// already be in range: the casts keep only the low bits, so 256 in a one-byte field would become
// 0.
pc_link_set_sys_all_date_time_setting_cmd_t MakeDateTimeSetting(bool is_24clock, bool auto_update, int year, int month,
                                                                int day, int hours, int minutes, int seconds) {
  // The braces zero the whole struct, so a field not set below is sent as 0.
  pc_link_set_sys_all_date_time_setting_cmd_t cmd{};
  // The flag is inverted on the wire: 0 selects the 24-hour display, 1 the other one.
  cmd.time_show_mode = is_24clock ? 0 : 1;
  cmd.auto_sync = auto_update ? 1 : 0;
  le_put_u16(cmd.year, static_cast<uint16_t>(year));
  cmd.month = static_cast<uint8_t>(month);
  cmd.day = static_cast<uint8_t>(day);
  cmd.hour = static_cast<uint8_t>(hours);
  cmd.minute = static_cast<uint8_t>(minutes);
  cmd.second = static_cast<uint8_t>(seconds);
  return cmd;
}

// Carries only date and time. Unlike the combined command above, each field here is 32 bits wide,
// so the two layouts are not interchangeable.
pc_link_set_sys_time_cmd_t MakeSysTime(int year, int month, int day, int hours, int minutes, int seconds) {
  pc_link_set_sys_time_cmd_t cmd{};
  le_put_u32(cmd.year, static_cast<uint32_t>(year));
  le_put_u32(cmd.month, static_cast<uint32_t>(month));
  le_put_u32(cmd.day, static_cast<uint32_t>(day));
  le_put_u32(cmd.hour, static_cast<uint32_t>(hours));
  le_put_u32(cmd.minute, static_cast<uint32_t>(minutes));
  le_put_u32(cmd.second, static_cast<uint32_t>(seconds));
  return cmd;
}

GeneralSettings::GeneralSettings(QObject* parent) : QObject(parent) {}

GeneralSettings::~GeneralSettings() = default;

void GeneralSettings::SetDevice(std::shared_ptr<KovDevice>& device) {
  // Only the forwarding connections made to the previous device go; listeners of this object
  // (QML handlers among them) stay connected.
  for (const QMetaObject::Connection& connection : device_connections_) QObject::disconnect(connection);
  device_connections_.clear();
  // With a null device the old connections are already cut, but device_ keeps its value and no
  // signal is emitted. The getters go on reading the previous device while it lives and use their
  // fallbacks afterwards.
  if (!device) return;

  // Must be set before the signals below, because a handler that reads a property in response has
  // to reach the new device.
  device_ = device;
  KovDevice* d = device.get();
  // Connects a device signal straight to a signal of this object and remembers the connection for
  // the next SetDevice. The raw pointer is used only while connecting, so no connection keeps the
  // device alive.
  auto forward = [this, d](auto from, auto to) { device_connections_.push_back(connect(d, from, this, to)); };
  forward(&KovDevice::devPasswdStatusChanged, &GeneralSettings::devPasswordStatusChanged);
  forward(&KovDevice::availableStorageSpaceChanged, &GeneralSettings::availableStorageSpaceChanged);
  forward(&KovDevice::allStorageSpaceChanged, &GeneralSettings::allStorageSpaceChanged);
  forward(&KovDevice::timeSettingTypeChanged, &GeneralSettings::timeSettingTypeChanged);
  forward(&KovDevice::is24HoursSystemChanged, &GeneralSettings::is24HoursSystemChanged);
  forward(&KovDevice::languageTypeChanged, &GeneralSettings::languageTypeChanged);
  forward(&KovDevice::kovRegionTypeChanged, &GeneralSettings::kovRegionTypeChanged);
  forward(&KovDevice::timeZoneTypeChanged, &GeneralSettings::timeZoneTypeChanged);
  forward(&KovDevice::languageListChanged, &GeneralSettings::languageListChanged);
  forward(&KovDevice::regionListChanged, &GeneralSettings::regionListChanged);
  forward(&KovDevice::timeZoneListChanged, &GeneralSettings::timeZoneListChanged);

  // The forwarded signals cover later changes only. Announcing each property once makes bindings
  // drop the values of the previous device.
  emit devPasswordStatusChanged();
  emit availableStorageSpaceChanged();
  emit allStorageSpaceChanged();
  emit languageTypeChanged();
  emit kovRegionTypeChanged();
  emit timeZoneTypeChanged();
  emit timeSettingTypeChanged();
  emit is24HoursSystemChanged();
  emit languageListChanged();
  emit regionListChanged();
  emit timeZoneListChanged();
}

bool GeneralSettings::devPasswordStatus() const { return Read(device_, &KovDevice::GetPasswordStatus, false); }

float GeneralSettings::availableStorageSpace() const {
  return Read(device_, &KovDevice::GetAvailableStorageSpace, kNoDeviceAvailableGb);
}

float GeneralSettings::allStorageSpace() const {
  return Read(device_, &KovDevice::GetAllStorageSpace, kNoDeviceAllGb);
}

// True means that the device updates its time by itself, as setTimeSettingType passes its value to
// SetAutoUpdateTime. It is also the answer without a device.
bool GeneralSettings::timeSettingType() const { return Read(device_, &KovDevice::GetTimeSettingType, true); }

bool GeneralSettings::is24HoursSystem() const { return Read(device_, &KovDevice::GetIs24HoursSystem, false); }

QString GeneralSettings::languageType() const {
  if (const std::shared_ptr<KovDevice> device = device_.lock()) return device->GetLanguageType();
  // Gives the English name of the system language, such as "German", and not a locale code.
  return QLocale::languageToString(QLocale::system().language());
}

QString GeneralSettings::kovRegionType() const {
  if (const std::shared_ptr<KovDevice> device = device_.lock()) return device->GetRegionType();
  return QLocale::territoryToString(QLocale::system().territory());
}

QString GeneralSettings::timeZoneType() const {
  if (const std::shared_ptr<KovDevice> device = device_.lock()) return device->GetTimeZoneType();
  // Gives the system zone as an IANA identifier, such as "Europe/Berlin".
  return QString::fromUtf8(QTimeZone::systemTimeZoneId());
}

QStringList GeneralSettings::languageList() const {
  return Read(device_, &KovDevice::GetLanguageList, QStringList());
}

QStringList GeneralSettings::regionList() const { return Read(device_, &KovDevice::GetRegionTypeList, QStringList()); }

QStringList GeneralSettings::timeZoneList() const { return Read(device_, &KovDevice::GetTimeZoneList, QStringList()); }

void GeneralSettings::openUsbMode() {
  if (const std::shared_ptr<KovDevice> device = device_.lock()) device->OpenUsbMode();
}

// Shared path of the language, region and time zone setters: the member pointers say which list to
// look in and which command to send. The index is a position in that list and goes to the device
// unchecked. The bool returned by the command is not consulted, so the event is sent either way.
void GeneralSettings::ChooseEntry(int index, QStringList (KovDevice::*list)() const, bool (KovDevice::*set)(int),
                                  const QString& item) {
  const std::shared_ptr<KovDevice> device = device_.lock();
  if (!device) return;
  // The entry is read before the command: the device's answer may refill the list.
  const QStringList entries = ((*device).*list)();
  ((*device).*set)(index);
  // With the entries "English" and "German", index 1 reports "German", while -1 or 2 reports an
  // empty text.
  Report(*device, item, index >= 0 && index < entries.size() ? entries.at(index) : QString());
}

void GeneralSettings::setKovLanguage(int index) {
  ChooseEntry(index, &KovDevice::GetLanguageList, &KovDevice::SetLanguage, QStringLiteral("language"));
}

void GeneralSettings::setKovRegion(int index) {
  ChooseEntry(index, &KovDevice::GetRegionTypeList, &KovDevice::SetKovRegion, QStringLiteral("region"));
}

void GeneralSettings::setKovSysTimeZone(int index) {
  ChooseEntry(index, &KovDevice::GetTimeZoneList, &KovDevice::SetSysTimeZone, QStringLiteral("timezone"));
}

// Sends the command without a usage event, as do the next two setters.
void GeneralSettings::setIs24HoursSystem(bool value) {
  if (const std::shared_ptr<KovDevice> device = device_.lock()) device->SetIs24HoursSystem(value);
}

void GeneralSettings::setTimeSettingType(bool value) {
  if (const std::shared_ptr<KovDevice> device = device_.lock()) device->SetAutoUpdateTime(value);
}

void GeneralSettings::setKovSysTime(int year, int month, int day, int hours, int mintues, int seconds) {
  if (const std::shared_ptr<KovDevice> device = device_.lock()) {
    pc_link_set_sys_time_cmd_t cmd = MakeSysTime(year, month, day, hours, mintues, seconds);
    device->SetSysTime(cmd);
  }
}

// Applies the clock, the display format and the automatic update in a single command, then reports
// only the date and time.
void GeneralSettings::setTimeSettings(bool is_24clock, bool auto_update, int year, int month, int day, int hours,
                                      int mintues, int seconds) {
  const std::shared_ptr<KovDevice> device = device_.lock();
  if (!device) return;
  device->SetTimeSettings(MakeDateTimeSetting(is_24clock, auto_update, year, month, day, hours, mintues, seconds));
  // For 5 March 2024, 07:08:09 the text is "2024-03-05 07:08:09". The year fills %1 first, then
  // the five padded parts fill %2 to %6 in one pass.
  const QString text = QStringLiteral("%1-%2-%3 %4:%5:%6")
                           .arg(year, 4, 10, QLatin1Char('0'))
                           .arg(TwoDigits(month), TwoDigits(day), TwoDigits(hours), TwoDigits(mintues),
                                TwoDigits(seconds));
  Report(*device, QStringLiteral("time"), text);
}

void GeneralSettings::recoveryKov() {
  // The strong reference spans both calls, so the device object still exists when Report reads its
  // serial number after the reset command.
  const std::shared_ptr<KovDevice> device = device_.lock();
  if (!device) return;
  device->RecoveryKov();
  Report(*device, QStringLiteral("factory_reset"), QString());
}

// delete_file goes to the device only; the event has an empty value and does not tell which choice
// was made.
void GeneralSettings::unbindKovDev(bool delete_file) {
  const std::shared_ptr<KovDevice> device = device_.lock();
  if (!device) return;
  device->UnBindDevCmd(delete_file);
  Report(*device, QStringLiteral("unbind_device"), QString());
}

// Returns the row to mark as selected: 0 without a device or with an empty list, -1 if the
// device's language is not among the entries.
int GeneralSettings::languageCheckedIndex() {
  const std::shared_ptr<KovDevice> device = device_.lock();
  return device ? CheckedIndex(device->GetLanguageList(), device->GetLanguageType()) : 0;
}

int GeneralSettings::regionCheckedIndex() {
  const std::shared_ptr<KovDevice> device = device_.lock();
  return device ? CheckedIndex(device->GetRegionTypeList(), device->GetRegionType()) : 0;
}

// Unlike the other two, also matches a zone given by its key, because the list holds names that
// can differ from it.
int GeneralSettings::timeZoneCheckedIndex() {
  const std::shared_ptr<KovDevice> device = device_.lock();
  return device ? TimeZoneIndex(device->GetTimeZoneList(), device->GetTimeZoneType()) : 0;
}

void GeneralSettings::getListsManually() {
  const std::shared_ptr<KovDevice> device = device_.lock();
  // Only the language list is tested. Once it has entries the request is not repeated, even if the
  // region or time zone list is still empty.
  if (device && device->GetLanguageList().isEmpty()) device->GetKovThreeSettingLists();
}

}  // namespace KOV
