// The property bag and the event envelope: what text the analytics library receives.
#include <QTest>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "foundation/log/log_capture.h"
#include "modules/analysis/event_properties.h"
#include "modules/analysis/track_event.h"

using KOV::EventProperties;
using KOV::TrackEvent;
using KOV::TrackEventName;
using Bag = std::shared_ptr<EventProperties>;

namespace {

// Either pointer may be null. A default-constructed Envelope has both null, which is the "no bags"
// case and differs from two bags that exist but are empty.
struct Envelope {
  Bag eventProperties;
  Bag fileProperties;
};

// The bags come from a function, so every run of a row builds fresh ones. The expected text is
// compared byte for byte, so key order and blanks count.
struct SerialisationCase {
  const char* tag;
  std::function<Envelope()> make;
  std::string expected;
};

Bag NewBag() { return std::make_shared<EventProperties>(); }

// Built on the first call and kept for the whole run. serialise_data() and serialise() read the
// same vector, which is why a plain index can stand for a case.
const std::vector<SerialisationCase>& SerialisationCases() {
  static const std::vector<SerialisationCase> cases = {
      {"no bags", [] { return Envelope{}; }, "null"},
      {"empty bag", [] { return Envelope{NewBag(), nullptr}; }, "null"},
      {"empty event and file bags", [] { return Envelope{NewBag(), NewBag()}; }, "null"},
      {"keys sorted, no blanks",
       [] {
         Bag b = NewBag();
         b->AddProperty("mic_serial_number", std::string("KOV1"));
         b->AddProperty("client_version", std::string("v1.1.0_build7"));
         return Envelope{b, nullptr};
       },
       R"({"client_version":"v1.1.0_build7","mic_serial_number":"KOV1"})"},
      {"byte order of keys",
       [] {
         // Keys sort by byte value, not alphabetically or by insertion: 'B' (0x42) comes before
         // 'a' (0x61), and "kov_record_volume" before "kov_region" because 'c' is less than 'g'.
         Bag b = NewBag();
         b->AddProperty("kov_region", 1);
         b->AddProperty("a", 2);
         b->AddProperty("B", 3);
         b->AddProperty("kov_record_volume", 4);
         return Envelope{b, nullptr};
       },
       R"({"B":3,"a":2,"kov_record_volume":4,"kov_region":1})"},
      {"int",
       [] {
         Bag b = NewBag();
         b->AddProperty("up", 50);
         b->AddProperty("down", -3);
         return Envelope{b, nullptr};
       },
       R"({"down":-3,"up":50})"},
      {"floats",
       [] {
         Bag b = NewBag();
         b->AddProperty("a_half", 0.5f);
         // 0.1f has no exact binary form, and widening it to double shows the float's error as
         // 0.10000000149011612. 0.5 and 12.5 are exact, while 3.0 and 0.0 keep their ".0" and so
         // stay distinct from integers.
         b->AddProperty("b_tenth", 0.1f);
         b->AddProperty("c_twelve_and_a_half", 12.5f);
         b->AddProperty("d_three", 3.0f);
         b->AddProperty("e_zero", 0.0f);
         return Envelope{b, nullptr};
       },
       R"({"a_half":0.5,"b_tenth":0.10000000149011612,"c_twelve_and_a_half":12.5,"d_three":3.0,"e_zero":0.0})"},
      {"bools",
       [] {
         Bag b = NewBag();
         b->AddProperty("no", false);
         // The name is a std::string here and a literal elsewhere, so both ways of passing it are
         // exercised.
         b->AddProperty(std::string("yes"), true);
         return Envelope{b, nullptr};
       },
       R"({"no":false,"yes":true})"},
      {"text literal and vector",
       [] {
         Bag b = NewBag();
         // A literal must arrive as text. In overload resolution a const char* prefers the
         // built-in conversion to bool over the one to std::string, so without a fitting overload
         // this would become true.
         b->AddProperty("status", "success");
         // List elements keep their given order, unlike keys: "b" stays ahead of "a".
         b->AddProperty("list", std::vector<std::string>{"b", "a"});
         return Envelope{b, nullptr};
       },
       R"({"list":["b","a"],"status":"success"})"},
      {"last value under a key wins",
       [] {
         Bag b = NewBag();
         b->AddProperty("k", std::string("first"));
         // The second value has another type, so replacing must change the stored type as well as
         // the value.
         b->AddProperty("k", 2);
         return Envelope{b, nullptr};
       },
       R"({"k":2})"},
      {"non-ASCII written as UTF-8, quotes escaped",
       [] {
         Bag b = NewBag();
         b->AddProperty("k", QStringLiteral("Büro \"5G\" 会议室\\").toStdString());
         return Envelope{b, nullptr};
       },
       "{\"k\":\"B\xC3\xBCro \\\"5G\\\" \xE4\xBC\x9A\xE8\xAE\xAE\xE5\xAE\xA4\\\\\"}"},
      {"file properties win on equal keys",
       [] {
         Bag event = NewBag();
         event->AddProperty("k", 1);
         event->AddProperty("e", std::string("event"));
         Bag file = NewBag();
         // "k" is the number 1 in the event bag and text in the file bag. Only the file's value
         // survives, while "e" and "f" each come through from their own bag.
         file->AddProperty("k", std::string("file"));
         file->AddProperty("f", true);
         return Envelope{event, file};
       },
       R"({"e":"event","f":true,"k":"file"})"},
      {"empty event bag, filled file bag",
       [] {
         Bag file = NewBag();
         file->AddProperty("f", 1);
         return Envelope{NewBag(), file};
       },
       R"({"f":1})"},
      {"filled event bag, empty file bag",
       [] {
         Bag event = NewBag();
         event->AddProperty("e", 1);
         return Envelope{event, NewBag()};
       },
       R"({"e":1})"},
  };
  return cases;
}

}  // namespace

// Qt Test pairs each slot with the "_data" slot of the same name and runs it once per row added
// there.
class TrackEventTest : public QObject {
  Q_OBJECT
 private slots:
  void serialise_data() {
    QTest::addColumn<int>("row");
    const auto& cases = SerialisationCases();
    // Only the index goes into the table, since int is a type Qt Test columns already know and a
    // std::function is not.
    for (int i = 0; i < static_cast<int>(cases.size()); ++i) QTest::newRow(cases[i].tag) << i;
  }
  void serialise() {
    QFETCH(int, row);
    const SerialisationCase& c = SerialisationCases()[row];
    const Envelope parts = c.make();
    TrackEvent event;
    event.setEventProperties(parts.eventProperties);
    event.setFileProperties(parts.fileProperties);
    QCOMPARE(event.serializeToJson(), c.expected);
  }

  // The envelope reads the bags when it serialises, not when they are set.
  void bagsAreSharedNotCopied() {
    Bag bag = NewBag();
    TrackEvent event;
    event.setEventProperties(bag);
    bag->AddProperty("late", 1);
    QCOMPARE(event.serializeToJson(), std::string(R"({"late":1})"));
    // Null detaches the bag here, whereas a null passed to setEventName() leaves the earlier name
    // in place.
    event.setEventProperties(nullptr);
    QCOMPARE(event.serializeToJson(), std::string("null"));
  }

  // 0xFF can't occur in UTF-8, so the JSON library throws when dumping this string. The caller
  // must get empty text, not "null", and exactly one error line.
  void invalidUtf8GivesEmptyTextAndLogs() {
    LogCapture log;
    Bag bag = NewBag();
    bag->AddProperty("bad", std::string("\xFF\xFE"));
    TrackEvent event;
    event.setEventProperties(bag);
    QCOMPARE(event.serializeToJson(), std::string());
    QCOMPARE(log.countContaining(QLatin1Char('E'), QStringLiteral("failed to merge json objects: ")), 1);
  }

  // Turning the bag's JSON into an array makes storing under a string key fail. The add must leave
  // "[1]" untouched and log the property's name once.
  void propertyThatCannotBeStoredIsLoggedAndLeftOut() {
    LogCapture log;
    Bag bag = NewBag();
    *bag->GetProperties() = nlohmann::json::array({1});
    bag->AddProperty("client_version", std::string("v1"));
    QCOMPARE(bag->GetProperties()->dump(), std::string("[1]"));
    QCOMPARE(log.count(QLatin1Char('E'), QStringLiteral("failed to add property: client_version")), 1);
  }

  void nullNameKeepsTheNameSet() {
    TrackEvent event;
    QVERIFY(!event.eventName());
    event.setEventName(std::make_shared<TrackEventName>(TrackEventName::CloseApp));
    event.setEventName(nullptr);
    QVERIFY(event.eventName());
    QCOMPARE(event.eventName()->name(), TrackEventName::CloseApp);
  }

  // Values below and above the named ones, here -1 and 7, must give "unknown_event" too.
  void eventNames_data() {
    QTest::addColumn<int>("value");
    QTest::addColumn<QString>("name");
    QTest::newRow("0") << 0 << "open_app";
    QTest::newRow("1") << 1 << "app_crashed";
    QTest::newRow("2") << 2 << "close_app";
    QTest::newRow("3") << 3 << "unknown_event";
    QTest::newRow("7") << 7 << "unknown_event";
    QTest::newRow("-1") << -1 << "unknown_event";
  }
  void eventNames() {
    QFETCH(int, value);
    QFETCH(QString, name);
    QCOMPARE(QString::fromStdString(TrackEventName::ToString(static_cast<TrackEventName::EventName>(value))), name);
  }
};

QTEST_GUILESS_MAIN(TrackEventTest)
#include "test_track_event.moc"
