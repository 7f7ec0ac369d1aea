// Crash annotations as a crash report carries them (the published dictionary and the block
// that the signal handler sends), and the registry of application monitors.
#include <QTest>

#include <map>
#include <string>
#include <vector>

#include "app_monitor/crash_monitor/app_monitor.h"
#include "app_monitor/crash_monitor/app_monitor_mgr.h"
#include "app_monitor/crash_monitor/crash_annotations.h"
#include "app_monitor/crash_monitor/crashpad_wrapper.h"

using Annotations = std::map<std::string, std::string>;
using Publications = std::vector<Annotations>;
// Registering the two aliases lets QTest columns and QFETCH carry them. The aliases are needed
// because the comma in std::map<..., ...> would split the macro's argument.
Q_DECLARE_METATYPE(Annotations)
Q_DECLARE_METATYPE(Publications)

namespace {

// Pads the index to two digits so that the map's string order equals number order: Numbered(65)
// runs from key00 to key64, and key64 is the one left over after the first 64.
Annotations Numbered(int count, const std::string& value = "v") {
  Annotations out;
  for (int i = 0; i < count; ++i) out[QStringLiteral("key%1").arg(i, 2, 10, QLatin1Char('0')).toStdString()] = value;
  return out;
}

// Renders each entry as its first 12 bytes plus its full length, so a 255-byte key reads
// "kkkkkkkkkkkk(255)=x(1)". Maps that differ only after byte 12 look the same here, so this text
// cannot replace a comparison of the maps.
QString Describe(const Annotations& map) {
  QStringList parts;
  for (const auto& [key, value] : map) {
    parts << QStringLiteral("%1(%2)=%3(%4)")
                 .arg(QString::fromStdString(key.substr(0, 12)))
                 .arg(key.size())
                 .arg(QString::fromStdString(value.substr(0, 12)))
                 .arg(value.size());
  }
  return parts.join(QLatin1Char(' '));
}

}  // namespace

// The publish rows go through CrashpadWrapper and are checked twice, in the published dictionary
// and in its serialized block. The other two cases cover blocks that Parse must refuse and the
// rules of the monitor registry.
class CrashAnnotationsTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  // Each element of "publications" is one round of storing and publishing, and "expected" is the
  // dictionary after the last round.
  void publish_data() {
    QTest::addColumn<Publications>("publications");
    QTest::addColumn<Annotations>("expected");
    const std::string k255(255, 'k');

    QTest::newRow("300-byte value cut to 255 bytes")
        << Publications{{{"log", std::string(300, 'v')}}} << Annotations{{"log", std::string(255, 'v')}};
    QTest::newRow("300-byte key cut to 255 bytes")
        << Publications{{{std::string(300, 'k'), "x"}}} << Annotations{{k255, "x"}};
    Annotations first64 = Numbered(64);
    QTest::newRow("65 keys: the first 64 in key order") << Publications{Numbered(65)} << first64;
    // The second round names only "a", yet "b" must survive: publishing merges into the dictionary
    // and does not replace it.
    QTest::newRow("a repeated key keeps the later value")
        << Publications{{{"a", "1"}, {"b", "2"}}, {{"a", "3"}}} << Annotations{{"a", "3"}, {"b", "2"}};
    Annotations updated = first64;
    updated["key00"] = "new";
    // The first round fills all 64 places. In the second, key00 already has a place and changes
    // its value, while zzz finds none and is dropped.
    QTest::newRow("a full dictionary still takes new values, not new keys")
        << Publications{first64, {{"key00", "new"}, {"zzz", "x"}}} << updated;
    // Both keys have 256 bytes and differ only in the last one, so the cut makes them equal. The
    // map yields the one ending in "1" first, and "second" then overwrites "first".
    QTest::newRow("keys equal after the cut: the later one wins")
        << Publications{{{k255 + "1", "first"}, {k255 + "2", "second"}}} << Annotations{{k255, "second"}};
    // Only an empty key is skipped; an empty value is kept.
    QTest::newRow("an empty key is not published") << Publications{{{"", "x"}, {"a", ""}}} << Annotations{{"a", ""}};
  }
  void publish() {
    QFETCH(Publications, publications);
    QFETCH(Annotations, expected);
    // The dictionary is static and outlives the wrapper, so without the reset entries of the
    // previous row would leak into this one.
    kiln::CrashAnnotations::ResetForTest();
    kiln::CrashpadWrapper wrapper;
    for (const Annotations& annotations : publications) {
      // Storing does not publish; publishing does.
      const Annotations before = kiln::CrashAnnotations::Published();
      wrapper.InitAnnotationContext(annotations);
      QVERIFY(kiln::CrashAnnotations::Published() == before);
      wrapper.InitAnnotationContext();
    }
    const Annotations published = kiln::CrashAnnotations::Published();
    // The short text comes first because QCOMPARE prints both sides on failure; the full
    // comparison below catches what the text cuts off.
    QCOMPARE(Describe(published), Describe(expected));
    QVERIFY(published == expected);

    // The block that the signal handler sends decodes to the same dictionary.
    const uint8_t* data = nullptr;
    std::size_t size = 0;
    kiln::CrashAnnotations::Serialized(&data, &size);
    Annotations decoded;
    QVERIFY(kiln::CrashAnnotations::Parse(data, size, &decoded));
    QVERIFY(decoded == expected);
  }

  void malformedBlockIsRejected() {
    kiln::CrashAnnotations::ResetForTest();
    kiln::CrashAnnotations::Publish({{"a", "1"}});
    const uint8_t* data = nullptr;
    std::size_t size = 0;
    kiln::CrashAnnotations::Serialized(&data, &size);
    // A copy, so that the variants below can be lengthened and altered without touching the
    // published block.
    const std::vector<uint8_t> block(data, data + size);
    Annotations out;
    // One byte short: Parse must not read past the given size or accept a partial entry.
    QVERIFY(!kiln::CrashAnnotations::Parse(block.data(), block.size() - 1, &out));
    std::vector<uint8_t> longer = block;
    // One byte too many: Parse must account for the whole block, not just find a valid start.
    longer.push_back(0);
    QVERIFY(!kiln::CrashAnnotations::Parse(longer.data(), longer.size(), &out));
    std::vector<uint8_t> tooMany = block;
    // Puts 65 in the first byte, one above the limit of 64 keys, while the rest still holds a
    // single entry.
    tooMany[0] = 65;
    QVERIFY(!kiln::CrashAnnotations::Parse(tooMany.data(), tooMany.size(), &out));
  }

  void registry() {
    kiln::IAppMonitor* crash = kiln::CreateOrGetAppMonitor(kiln::kAppMonitorCrash);
    QVERIFY(crash);
    QCOMPARE(kiln::CreateOrGetAppMonitor(kiln::kAppMonitorCrash), crash);
    // Without a wrapper the monitor's operations answer false.
    QVERIFY(!crash->InitAnnotationContext({{"a", "1"}}));
    QVERIFY(!crash->UninitCrashMonitor());

    // A pointer that was never registered is left alone.
    kiln::AppMonitor outsider(kiln::kAppMonitorCrash);
    // The outsider lives on the stack, so destroying it as if it were registered would free memory
    // that did not come from the heap.
    kiln::DestroyAppMonitor(&outsider);
    kiln::DestroyAppMonitor(nullptr);
    QCOMPARE(kiln::CreateOrGetAppMonitor(kiln::kAppMonitorCrash), crash);

    kiln::DestroyAppMonitor(crash);
    // The new pointer is not compared with the old one, since the allocator may hand out the same
    // address again.
    kiln::IAppMonitor* again = kiln::CreateOrGetAppMonitor(kiln::kAppMonitorCrash);
    QVERIFY(again);
    QCOMPARE(kiln::CreateOrGetAppMonitor(kiln::kAppMonitorCrash), again);
    kiln::DestroyAppMonitor(again);

    // Any other kind never starts anything.
    const auto other = static_cast<kiln::AppMonitorType>(1);
    kiln::IAppMonitor* idle = kiln::CreateOrGetAppMonitor(other);
    // Monitors are kept per kind, so asking for another kind must not return the crash monitor.
    QVERIFY(idle && idle != kiln::CreateOrGetAppMonitor(kiln::kAppMonitorCrash));
    QVERIFY(!idle->InitCrashMonitor(true, "main_process", {{"a", "1"}}, "/tmp"));
    QVERIFY(!idle->InitAnnotationContext({{"a", "1"}}));
    QVERIFY(!idle->UninitCrashMonitor());
    kiln::DestroyAppMonitor(idle);
  }
};

QTEST_GUILESS_MAIN(CrashAnnotationsTest)
#include "test_crash_annotations.moc"
