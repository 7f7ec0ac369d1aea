// Write access to the device object's language, country and time-zone tables, which only the
// status model fills from a live status. An explicit template instantiation may name private
// members; the pointers to the three tables are taken that way.
#pragma once

#include "devices/kov_device/kov_device.h"

namespace commands_test {

using LanguageTable = char[KOV::KovDevice::kLanguageTableSize][KOV::KovDevice::kSettingNameSize];
using RegionTable = char[KOV::KovDevice::kRegionTableSize][KOV::KovDevice::kSettingNameSize];
using TimeZoneTable = char[KOV::KovDevice::kTimeZoneTableSize][KOV::KovDevice::kSettingNameSize];

struct LanguageTableTag {
  using type = LanguageTable KOV::KovDevice::*;
  friend type MemberOf(LanguageTableTag);
};
struct RegionTableTag {
  using type = RegionTable KOV::KovDevice::*;
  friend type MemberOf(RegionTableTag);
};
struct TimeZoneTableTag {
  using type = TimeZoneTable KOV::KovDevice::*;
  friend type MemberOf(TimeZoneTableTag);
};

template <typename Tag, typename Tag::type Member>
struct PrivateMember {
  friend typename Tag::type MemberOf(Tag) { return Member; }
};

template struct PrivateMember<LanguageTableTag, &KOV::KovDevice::language_list_>;
template struct PrivateMember<RegionTableTag, &KOV::KovDevice::region_list_>;
template struct PrivateMember<TimeZoneTableTag, &KOV::KovDevice::timezone_list_>;

inline LanguageTable& LanguageTableOf(KOV::KovDevice& d) { return d.*MemberOf(LanguageTableTag{}); }
inline RegionTable& RegionTableOf(KOV::KovDevice& d) { return d.*MemberOf(RegionTableTag{}); }
inline TimeZoneTable& TimeZoneTableOf(KOV::KovDevice& d) { return d.*MemberOf(TimeZoneTableTag{}); }

}  // namespace commands_test
