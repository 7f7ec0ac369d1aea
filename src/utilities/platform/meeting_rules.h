// The meeting applications the program knows and the rules that tell from a process's CPU share
// and UDP socket count whether it holds a call; the watch names and rule registrations the
// meeting-application list hands to the audio-session monitor.
#pragma once

#include <string>
#include <unordered_map>
#include <vector>

#include "utilities/platform/audio_session_monitor.h"

namespace KOV {

// Application id -> the process name the list shows (eight entries; ids are not contiguous).
extern const std::unordered_map<std::string, std::string> id_session_name;

// Application id -> the process names of its Linux client, watched besides id_session_name's
// (only clients whose call can be told from their idle processes by the application's rule).
extern const std::unordered_map<std::string, std::vector<std::string>> id_linux_process_names;

bool SessionRuleMSTeams(const SessionInfo& info, const std::string& openFiles);         // udp >= 6
bool SessionRuleWebexHelper(const SessionInfo& info, const std::string& openFiles);     // cpu > 2.0
bool SessionRuleLark(const SessionInfo& info, const std::string& openFiles);            // always
bool SessionRuleZoom(const SessionInfo& info, const std::string& openFiles);            // udp >= 5
bool SessionRuleSlack(const SessionInfo& info, const std::string& openFiles);           // cpu > 0.2, udp >= 2
bool SessionRuleDingMeeting(const SessionInfo& info, const std::string& openFiles);     // cpu > 2.0, udp >= 4
bool SessionRuleTblive(const SessionInfo& info, const std::string& openFiles);          // cpu > 2.0, udp >= 4
bool SessionRuleTencentMeeting(const SessionInfo& info, const std::string& openFiles);  // cpu > 5.0 or udp >= 3
bool SessionRuleBrowserHelper(const SessionInfo& info, const std::string& openFiles);   // cpu > 0.8

// One registration: process name, pid-selection mode, rule.
struct SessionRuleEntry {
  std::string processName;
  int matchCoreAudioLine = 0;
  bool (*rule)(const SessionInfo&, const std::string&) = nullptr;
};

// The twelve registrations in their order (the four browser helpers are never watched).
const std::vector<SessionRuleEntry>& SessionRuleTable();

// Every registration: the twelve, then each Linux process name with its application's rule and mode.
std::vector<SessionRuleEntry> SessionRuleRegistrations();

// Registers SessionRuleRegistrations() with the monitor, in order.
void RegisterSessionRules(IAudioSessionMonitor& monitor);

// The names to watch for one application: its id_session_name entry and its Linux names; empty
// for an unknown id.
std::vector<QString> SessionWatchNames(const std::string& id);

}  // namespace KOV
