// The meeting-application rules: each rule's verdict at its boundaries and for NaN, the twelve
// registrations in order, and every Linux client name judged by its application's rule.
#include <QTest>

#include <cmath>
#include <limits>
#include <map>
#include <set>

#include "utilities/platform/meeting_rules.h"

namespace {

using Rule = bool (*)(const SessionInfo&, const std::string&);

// Keys are labels for the data rows of verdicts(), not process names: "Lark" and "Zoom" here stand
// beside "Lark Helper (Iron)" and "zoom" in the rule table. The lookup uses at(), so a row with a
// label missing here throws instead of passing unnoticed.
const std::map<QByteArray, Rule> kRules = {
    {"MSTeams", KOV::SessionRuleMSTeams},   {"WebexHelper", KOV::SessionRuleWebexHelper},
    {"Lark", KOV::SessionRuleLark},         {"Zoom", KOV::SessionRuleZoom},
    {"Slack", KOV::SessionRuleSlack},       {"DingMeeting", KOV::SessionRuleDingMeeting},
    {"Tblive", KOV::SessionRuleTblive},     {"TencentMeeting", KOV::SessionRuleTencentMeeting},
    {"BrowserHelper", KOV::SessionRuleBrowserHelper},
};

// Sets just the two measurements that the rows vary; the other fields of the record keep whatever
// SessionInfo gives them by default.
SessionInfo Record(double cpu, int udp) {
  SessionInfo info;
  info.cpuUsage = cpu;
  info.udpCount = udp;
  return info;
}

}  // namespace

class MeetingRulesTest : public QObject {
  Q_OBJECT
 private slots:
  // Rows stand on both sides of each limit, so a change from "above" to "at least" flips one of
  // them. Where a rule uses both measurements, the rows also show how they combine: DingMeeting
  // rejects 2.0 with 4 sockets and 2.1 with 3, and accepts 2.1 with 4, so both conditions must
  // hold.
  void verdicts_data() {
    QTest::addColumn<QByteArray>("rule");
    QTest::addColumn<double>("cpu");
    QTest::addColumn<int>("udp");
    QTest::addColumn<bool>("active");

    // Ordered comparisons with NaN are false, so a rule that needs the CPU above a limit must say
    // no. Writing such a test the other way round, as !(cpu <= limit), would accept NaN and fail
    // the Webex and Slack rows.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    QTest::newRow("MSTeams 5 UDP") << QByteArray("MSTeams") << 99.0 << 5 << false;
    QTest::newRow("MSTeams 6 UDP") << QByteArray("MSTeams") << 0.0 << 6 << true;
    QTest::newRow("MSTeams 6 UDP, CPU NaN") << QByteArray("MSTeams") << nan << 6 << true;
    // Guards the signed comparison: taken as unsigned, or by its magnitude 7, this count would
    // pass the limit of 6.
    QTest::newRow("MSTeams negative count") << QByteArray("MSTeams") << 0.0 << -7 << false;
    QTest::newRow("Webex 2.0") << QByteArray("WebexHelper") << 2.0 << 100 << false;
    QTest::newRow("Webex 2.1") << QByteArray("WebexHelper") << 2.1 << 0 << true;
    QTest::newRow("Webex NaN") << QByteArray("WebexHelper") << nan << 100 << false;
    // Neither measurement matters to this rule: zero, NaN and a negative count all give true, so
    // finding the process is enough.
    QTest::newRow("Lark idle") << QByteArray("Lark") << 0.0 << 0 << true;
    QTest::newRow("Lark NaN") << QByteArray("Lark") << nan << -1 << true;
    QTest::newRow("Zoom 4 UDP") << QByteArray("Zoom") << 50.0 << 4 << false;
    QTest::newRow("Zoom 5 UDP") << QByteArray("Zoom") << 0.0 << 5 << true;
    QTest::newRow("Slack at 0.2") << QByteArray("Slack") << 0.2 << 50 << false;
    QTest::newRow("Slack 0.3, 2 UDP") << QByteArray("Slack") << 0.3 << 2 << true;
    QTest::newRow("Slack 0.3, 1 UDP") << QByteArray("Slack") << 0.3 << 1 << false;
    QTest::newRow("Slack NaN") << QByteArray("Slack") << nan << 50 << false;
    QTest::newRow("Ding 2.0, 4 UDP") << QByteArray("DingMeeting") << 2.0 << 4 << false;
    QTest::newRow("Ding 2.1, 3 UDP") << QByteArray("DingMeeting") << 2.1 << 3 << false;
    QTest::newRow("Ding 2.1, 4 UDP") << QByteArray("DingMeeting") << 2.1 << 4 << true;
    QTest::newRow("Tblive 2.0, 4 UDP") << QByteArray("Tblive") << 2.0 << 4 << false;
    QTest::newRow("Tblive 2.1, 4 UDP") << QByteArray("Tblive") << 2.1 << 4 << true;
    // Here either measurement is enough: 5.1 passes with no sockets, and 3 sockets pass at 0 CPU.
    // That is why NaN still gives true with 3 sockets but false with 2.
    QTest::newRow("Tencent 5.0, 2 UDP") << QByteArray("TencentMeeting") << 5.0 << 2 << false;
    QTest::newRow("Tencent 5.1, 0 UDP") << QByteArray("TencentMeeting") << 5.1 << 0 << true;
    QTest::newRow("Tencent 0, 3 UDP") << QByteArray("TencentMeeting") << 0.0 << 3 << true;
    QTest::newRow("Tencent NaN, 3 UDP") << QByteArray("TencentMeeting") << nan << 3 << true;
    QTest::newRow("Tencent NaN, 2 UDP") << QByteArray("TencentMeeting") << nan << 2 << false;
    // The socket count has no say: 10 sockets do not help at 0.8, and none are needed at 0.9.
    QTest::newRow("browser 0.8") << QByteArray("BrowserHelper") << 0.8 << 10 << false;
    QTest::newRow("browser 0.9") << QByteArray("BrowserHelper") << 0.9 << 0 << true;
  }

  void verdicts() {
    QFETCH(QByteArray, rule);
    QFETCH(double, cpu);
    QFETCH(int, udp);
    QFETCH(bool, active);
    // The text argument is the same for each row, a header and one process line, so a differing
    // verdict can come only from the rule and the record.
    QCOMPARE(kRules.at(rule)(Record(cpu, udp), std::string("COMMAND PID\nx 1 UDP\n")), active);
  }

  void registrationOrder() {
    // Each inner pair holds the expected matchCoreAudioLine, 0 for the meeting applications and 1
    // for the browser helpers, and then the rule.
    const std::vector<std::pair<std::string, std::pair<int, Rule>>> expected = {
        {"MSTeams", {0, KOV::SessionRuleMSTeams}},
        {"WebexHelper", {0, KOV::SessionRuleWebexHelper}},
        {"Lark Helper (Iron)", {0, KOV::SessionRuleLark}},
        {"zoom", {0, KOV::SessionRuleZoom}},
        {"Slack", {0, KOV::SessionRuleSlack}},
        {"DingMeeting", {0, KOV::SessionRuleDingMeeting}},
        {"Tblive", {0, KOV::SessionRuleTblive}},
        {"TencentMeeting", {0, KOV::SessionRuleTencentMeeting}},
        {"Google Chrome Helper", {1, KOV::SessionRuleBrowserHelper}},
        {"Brave Browser Helper", {1, KOV::SessionRuleBrowserHelper}},
        {"Microsoft Edge Helper", {1, KOV::SessionRuleBrowserHelper}},
        {"Arc", {1, KOV::SessionRuleBrowserHelper}},
    };
    const auto& table = KOV::SessionRuleTable();
    // Must come before the loop, which indexes expected by the table's size; a failed QCOMPARE
    // returns from the test function, so the loop cannot run past the end.
    QCOMPARE(table.size(), expected.size());
    for (std::size_t i = 0; i < table.size(); ++i) {
      QCOMPARE(table[i].processName, expected[i].first);
      QCOMPARE(table[i].matchCoreAudioLine, expected[i].second.first);
      // Compares function addresses, not verdicts: swapping DingMeeting's and Tblive's rules fails
      // here even though they agree on the rows they share above.
      QVERIFY(table[i].rule == expected[i].second.second);
    }
    // The registrations start with the twelve, in their order.
    const auto all = KOV::SessionRuleRegistrations();
    for (std::size_t i = 0; i < table.size(); ++i) QCOMPARE(all[i].processName, table[i].processName);
  }

  void applicationTable() {
    const std::map<std::string, std::string> expected = {
        {"1003", "Lark Helper (Iron)"}, {"1004", "zoom"},        {"1005", "TencentMeeting"}, {"1006", "MSTeams"},
        {"1007", "Slack"},              {"1011", "WebexHelper"}, {"1012", "DingMeeting"},    {"1014", "Tblive"},
    };
    // Equal sizes together with a successful lookup of each expected id rule out extra entries as
    // well as missing ones.
    QCOMPARE(KOV::id_session_name.size(), expected.size());
    for (const auto& [id, name] : expected) QCOMPARE(KOV::id_session_name.at(id), name);
    // Every registered application has its rule under its table name (the browsers have none).
    for (const auto& [id, name] : expected) {
      bool registered = false;
      for (const auto& entry : KOV::SessionRuleTable()) registered = registered || entry.processName == name;
      QVERIFY2(registered, name.c_str());
    }
    // An id outside the table yields an empty list rather than an exception.
    QVERIFY(KOV::SessionWatchNames("1013").empty());
  }

  // Each Linux client's names are watched with the application's table name and registered with
  // the application's rule and mode.
  void linuxNames_data() {
    QTest::addColumn<QByteArray>("id");
    QTest::addColumn<QString>("linuxName");
    QTest::newRow("Zoom") << QByteArray("1004") << QStringLiteral("zoom");
    QTest::newRow("Slack") << QByteArray("1007") << QStringLiteral("slack");
    QTest::newRow("Teams for Linux") << QByteArray("1006") << QStringLiteral("teams-for-linux");
    QTest::newRow("Tencent Meeting") << QByteArray("1005") << QStringLiteral("wemeetapp");
    QTest::newRow("DingTalk") << QByteArray("1012") << QStringLiteral("dingtalk");
    QTest::newRow("Webex") << QByteArray("1011") << QStringLiteral("webex");
  }

  void linuxNames() {
    QFETCH(QByteArray, id);
    QFETCH(QString, linuxName);

    const std::string tableName = KOV::id_session_name.at(id.toStdString());
    const std::vector<QString> watched = KOV::SessionWatchNames(id.toStdString());
    QVERIFY(!watched.empty());
    // The table name has to come first; the Linux name may stand anywhere in the list.
    QCOMPARE(watched.front(), QString::fromStdString(tableName));
    QVERIFY(std::find(watched.begin(), watched.end(), linuxName) != watched.end());

    // Both iterators below point into this one local copy, so it has to live until the last
    // comparison.
    const auto registrations = KOV::SessionRuleRegistrations();
    const auto find = [&](const std::string& name) {
      return std::find_if(registrations.begin(), registrations.end(),
                          [&](const KOV::SessionRuleEntry& e) { return e.processName == name; });
    };
    const auto byTable = find(tableName);
    const auto byLinux = find(linuxName.toStdString());
    // These two checks have to precede the dereferences: a name that is not registered gives
    // end(), and a failed QVERIFY leaves the function.
    QVERIFY(byTable != registrations.end());
    QVERIFY(byLinux != registrations.end());
    QCOMPARE(byLinux->matchCoreAudioLine, byTable->matchCoreAudioLine);
    QVERIFY(byLinux->rule == byTable->rule);
  }

  // The Feishu/Lark client's processes all carry its main program's name, and its rule counts
  // a found process as a call: those names are neither watched nor registered, so a running
  // client is no call. Its call helper stays watched under the table name.
  void clientWithoutCallProcessNotWatched_data() {
    QTest::addColumn<QString>("name");
    QTest::newRow("feishu") << QStringLiteral("feishu");
    QTest::newRow("lark") << QStringLiteral("lark");
  }

  void clientWithoutCallProcessNotWatched() {
    QFETCH(QString, name);
    const std::vector<QString> watched = KOV::SessionWatchNames("1003");
    // Compares the whole list, so any name added for this application fails, not just the two in
    // the data rows.
    QCOMPARE(watched, std::vector<QString>{QStringLiteral("Lark Helper (Iron)")});
    for (const auto& entry : KOV::id_session_name) {
      // A prefix test over all applications, so longer names built on the client's name are caught
      // too. It is case-sensitive, which lets "Lark Helper (Iron)" pass the "lark" row.
      for (const QString& other : KOV::SessionWatchNames(entry.first)) QVERIFY(!other.startsWith(name));
    }
    for (const auto& entry : KOV::SessionRuleRegistrations()) QVERIFY(entry.processName != name.toStdString());
  }

  // Every watched name is registered once; no name is watched twice.
  void watchNamesUnique() {
    std::set<QString> names;
    // Counts each occurrence while the set keeps distinct names, so a name listed twice, even
    // under two different ids, makes the count exceed the set's size.
    std::size_t count = 0;
    for (const auto& entry : KOV::id_session_name) {
      for (const QString& name : KOV::SessionWatchNames(entry.first)) {
        names.insert(name);
        ++count;
      }
    }
    QCOMPARE(names.size(), count);
    std::set<std::string> registered;
    for (const auto& entry : KOV::SessionRuleRegistrations()) {
      // insert() reports false in second for a name already present, and the message then shows
      // which one is repeated.
      QVERIFY2(registered.insert(entry.processName).second, entry.processName.c_str());
    }
    // Checked in one direction only: a watched name needs a registration, but a registered name
    // may be watched by no application id.
    for (const QString& name : names) QVERIFY2(registered.count(name.toStdString()) == 1, qPrintable(name));
  }
};

// Runs on a QCoreApplication, so the test needs no display.
QTEST_GUILESS_MAIN(MeetingRulesTest)
#include "test_meeting_rules.moc"
