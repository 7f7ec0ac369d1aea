// The mutex-guarded list of pending screenshot paths.
#include <QString>
#include <QTest>

#include <stdexcept>
#include <thread>
#include <vector>

#include "devices/kov_device/safe_vector.h"

class SafeVectorTest : public QObject {
  Q_OBJECT

 private slots:
  // Valid indexes run from 0 to size - 1, so with two elements index 2 is the first one past the
  // end, and an empty list has no valid index at all.
  void atOutOfRange_data() {
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("index");
    QTest::newRow("index equal to the size") << 2 << 2;
    QTest::newRow("empty list") << 0 << 0;
    QTest::newRow("negative index") << 2 << -1;
  }
  void atOutOfRange() {
    QFETCH(int, size);
    QFETCH(int, index);
    SafeVector<QString> list;
    for (int i = 0; i < size; ++i) list.append(QString::number(i));
    try {
      (void)list.at(index);
      // Reached only when at() returned normally.
      QFAIL("no exception");
    } catch (const std::out_of_range& e) {
      QCOMPARE(QString::fromLatin1(e.what()), QStringLiteral("SafeVector index out of range"));
    }
  }

  void orderAndRemoval() {
    SafeVector<QString> list;
    QVERIFY(list.isEmpty());
    list.removeFirst();  // nothing on an empty list
    list.append("a");
    list.append("b");
    QCOMPARE(list.size(), 2);
    QCOMPARE(list.at(0), QStringLiteral("a"));
    list.removeFirst();
    QCOMPARE(list.at(0), QStringLiteral("b"));
    list.clear();
    QVERIFY(list.isEmpty());
  }

  void copyIsIndependent() {
    SafeVector<QString> list;
    list.append("a");
    SafeVector<QString> copy(list);
    // Emptying the source after the copy shows that the copy holds its own elements.
    list.clear();
    QCOMPARE(copy.size(), 1);
    QCOMPARE(copy.at(0), QStringLiteral("a"));
  }

  void concurrentAppendAndRemove() {
    SafeVector<QString> list;
    std::vector<std::thread> writers;
    for (int t = 0; t < 4; ++t) {
      writers.emplace_back([&list] {
        for (int i = 0; i < 1000; ++i) list.append(QStringLiteral("p"));
      });
    }
    std::thread remover([&list] {
      for (int i = 0; i < 1000; ++i) list.removeFirst();
    });
    // All threads are joined before the size is read; destroying a std::thread that is still
    // joinable would end the program.
    for (std::thread& w : writers) w.join();
    remover.join();
    // Four writers append 4000 elements in total. Each of the 1000 removals takes one element or,
    // on an empty list, none, so between 3000 and 4000 remain.
    QVERIFY(list.size() >= 3000 && list.size() <= 4000);
  }
};

// No application object is created, as these tests need no event loop.
QTEST_APPLESS_MAIN(SafeVectorTest)
#include "test_safe_vector.moc"
