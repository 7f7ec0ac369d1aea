#include "utilities/platform/meeting_rules.h"

namespace KOV {

const std::unordered_map<std::string, std::string> id_session_name = {
    {"1003", "Lark Helper (Iron)"},
    {"1004", "zoom"},  // the Linux client's name; as a prefix it also covers "zoom.us"
    {"1005", "TencentMeeting"},
    {"1006", "MSTeams"},
    {"1007", "Slack"},
    {"1011", "WebexHelper"},
    {"1012", "DingMeeting"},
    {"1014", "Tblive"},
};

// The Feishu/Lark desktop client ("1003") is left out: on Linux all of its processes carry the
// main program's name ("feishu", "lark"), so the process that holds a call cannot be told apart
// from the rest, and its rule (the process being found is enough) would count any running client
// as a call. Only the call helper of the table entry is watched.
const std::unordered_map<std::string, std::vector<std::string>> id_linux_process_names = {
    {"1005", {"wemeetapp"}},
    {"1006", {"teams-for-linux"}},
    {"1007", {"slack"}},
    {"1011", {"webex"}},
    {"1012", {"dingtalk"}},
};

// "above" is strict and fails for NaN; "at least" compares the signed count.
bool SessionRuleMSTeams(const SessionInfo& info, const std::string&) { return info.udpCount >= 6; }

bool SessionRuleWebexHelper(const SessionInfo& info, const std::string&) { return info.cpuUsage > 2.0; }

bool SessionRuleLark(const SessionInfo&, const std::string&) { return true; }

bool SessionRuleZoom(const SessionInfo& info, const std::string&) { return info.udpCount >= 5; }

bool SessionRuleSlack(const SessionInfo& info, const std::string&) {
  return info.cpuUsage > 0.2 && info.udpCount >= 2;
}

bool SessionRuleDingMeeting(const SessionInfo& info, const std::string&) {
  return info.cpuUsage > 2.0 && info.udpCount >= 4;
}

bool SessionRuleTblive(const SessionInfo& info, const std::string&) {
  return info.cpuUsage > 2.0 && info.udpCount >= 4;
}

bool SessionRuleTencentMeeting(const SessionInfo& info, const std::string&) {
  return info.cpuUsage > 5.0 || info.udpCount >= 3;
}

bool SessionRuleBrowserHelper(const SessionInfo& info, const std::string&) { return info.cpuUsage > 0.8; }

const std::vector<SessionRuleEntry>& SessionRuleTable() {
  static const std::vector<SessionRuleEntry> table = {
      {"MSTeams", 0, SessionRuleMSTeams},
      {"WebexHelper", 0, SessionRuleWebexHelper},
      {"Lark Helper (Iron)", 0, SessionRuleLark},
      {id_session_name.at("1004"), 0, SessionRuleZoom},
      {"Slack", 0, SessionRuleSlack},
      {"DingMeeting", 0, SessionRuleDingMeeting},
      {"Tblive", 0, SessionRuleTblive},
      {"TencentMeeting", 0, SessionRuleTencentMeeting},
      {"Google Chrome Helper", 1, SessionRuleBrowserHelper},
      {"Brave Browser Helper", 1, SessionRuleBrowserHelper},
      {"Microsoft Edge Helper", 1, SessionRuleBrowserHelper},
      {"Arc", 1, SessionRuleBrowserHelper},
  };
  return table;
}

std::vector<SessionRuleEntry> SessionRuleRegistrations() {
  std::vector<SessionRuleEntry> registrations = SessionRuleTable();
  for (const char* id : {"1003", "1004", "1005", "1006", "1007", "1011", "1012", "1014"}) {
    const auto linuxNames = id_linux_process_names.find(id);
    if (linuxNames == id_linux_process_names.end()) continue;
    const std::string& tableName = id_session_name.at(id);
    for (const SessionRuleEntry& entry : SessionRuleTable()) {
      if (entry.processName != tableName) continue;
      for (const std::string& name : linuxNames->second) {
        registrations.push_back({name, entry.matchCoreAudioLine, entry.rule});
      }
    }
  }
  return registrations;
}

void RegisterSessionRules(IAudioSessionMonitor& monitor) {
  for (const SessionRuleEntry& entry : SessionRuleRegistrations()) {
    monitor.RegisterSessionMatcher(QString::fromStdString(entry.processName), entry.rule, entry.matchCoreAudioLine);
  }
}

std::vector<QString> SessionWatchNames(const std::string& id) {
  std::vector<QString> names;
  const auto tableName = id_session_name.find(id);
  if (tableName == id_session_name.end()) return names;
  names.push_back(QString::fromStdString(tableName->second));
  const auto linuxNames = id_linux_process_names.find(id);
  if (linuxNames != id_linux_process_names.end()) {
    for (const std::string& name : linuxNames->second) names.push_back(QString::fromStdString(name));
  }
  return names;
}

}  // namespace KOV
