/*
 * Drives a ComponentTimer through scripted starts, stops, reads, removals and resets, and compares
 * the seconds it reports with exact figures. Time comes from a clock that moves only when a test
 * sets it, so no test sleeps or depends on machine speed. The timer calls back into that clock, so
 * each test declares the clock first and lets it outlive the timer. A table covers the arithmetic
 * of totals, two tests pin the log lines, and the last one mixes calls from several threads.
 */
#include <QTest>

#include <atomic>
#include <thread>
#include <vector>

#include "app/view_model/component_timer.h"
#include "foundation/log/log_capture.h"

using KOV::ComponentTimer;

namespace {

// A clock the test moves by hand.
struct FakeClock {
  // Milliseconds. Atomic because the threaded test lets several threads read it through the timer.
  std::atomic<qint64> now{0};
  // The returned function holds a pointer to this object, so the FakeClock must stay in place for
  // as long as a timer uses it.
  ComponentTimer::Clock clock() {
    return [this] { return now.load(); };
  }
};

}  // namespace

class ComponentTimerTest : public QObject {
  Q_OBJECT
 private slots:
  // Each step is "<op> <id>@<ms>"; the ops are start, stop, get, remove and reset.
  void accumulation_data() {
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QString>("id");
    QTest::addColumn<float>("total");
    // 0 to 10000 ms gives 10 s; had the start at 5000 replaced the first one, the result would be
    // 5.
    QTest::newRow("second start keeps the first") << QStringList{"start puc@0", "start puc@5000", "stop puc@10000"}
                                                  << "puc" << 10.0f;
    QTest::newRow("runs add up") << QStringList{"start puc@0", "stop puc@2000", "start puc@10000", "stop puc@13000"}
                                 << "puc" << 5.0f;
    QTest::newRow("stop without start") << QStringList{"stop puc@1000"} << "puc" << 0.0f;
    QTest::newRow("second stop adds nothing") << QStringList{"start puc@0", "stop puc@1500", "stop puc@9000"} << "puc"
                                              << 1.5f;
    // The read at 4000 ms closes the run at 4 s, so the stop at 9000 finds nothing running and
    // adds nothing.
    QTest::newRow("reading stops the stopwatch") << QStringList{"start meeting_control@0", "get meeting_control@4000",
                                                                "stop meeting_control@9000"}
                                                 << "meeting_control" << 4.0f;
    QTest::newRow("reading keeps the total") << QStringList{"start puc@0", "stop puc@2000", "get puc@3000",
                                                            "get puc@4000"}
                                             << "puc" << 2.0f;
    // Only the run after the removal counts: 5250 - 5000 = 250 ms, or 0.25 s. A total that
    // survived would give 2.25.
    QTest::newRow("removed total starts again") << QStringList{"start puc@0", "stop puc@2000", "remove puc@2000",
                                                               "start puc@5000", "stop puc@5250"}
                                                << "puc" << 0.25f;
    QTest::newRow("ids are case-sensitive") << QStringList{"start Puc@0", "stop puc@1000", "stop Puc@3000"} << "Puc"
                                            << 3.0f;
    QTest::newRow("other case untouched") << QStringList{"start Puc@0", "stop puc@1000", "stop Puc@3000"} << "puc"
                                          << 0.0f;
    QTest::newRow("milliseconds") << QStringList{"start kov_setting@0", "stop kov_setting@1"} << "kov_setting"
                                  << 0.001f;
    // At the reset there is both a total of 1 s and a run open since 2000 ms. Both must go, or the
    // last stop would add time.
    QTest::newRow("reset drops totals and runs") << QStringList{"start puc@0", "stop puc@1000", "start puc@2000",
                                                                "reset puc@3000", "stop puc@4000"}
                                                 << "puc" << 0.0f;
  }
  void accumulation() {
    QFETCH(QStringList, steps);
    QFETCH(QString, id);
    QFETCH(float, total);
    FakeClock clock;
    ComponentTimer timer(clock.clock());
    for (const QString& step : steps) {
      const QString op = step.section(' ', 0, 0);
      // "start puc@5000" splits at the space into "start" and "puc@5000", and then at the "@" into
      // the id "puc" and the time 5000.
      const QString target = step.section(' ', 1).section('@', 0, 0);
      clock.now = step.section('@', 1).toLongLong();
      if (op == "start") {
        timer.startRecording(target);
      } else if (op == "stop") {
        timer.stopRecording(target);
      } else if (op == "get") {
        timer.GetDuration(target);
      } else if (op == "remove") {
        timer.RemoveItem(target);
      } else if (op == "reset") {
        timer.resetAll();
      } else {
        // A misspelt op fails the row instead of being skipped, which could let it pass without
        // testing anything.
        QFAIL(qPrintable("unknown step " + step));
      }
    }
    // This read also ends a run that is still open, at the time of the last step.
    QCOMPARE(timer.GetDuration(id), total);
  }

  void removingAMissingTotalIsLogged() {
    FakeClock clock;
    ComponentTimer timer(clock.clock());
    LogCapture log;
    // Stopping an id that was never started is silent; only the removal below logs.
    timer.stopRecording("puc");
    QVERIFY(log.lines().isEmpty());
    timer.startRecording("puc");
    clock.now = 2000;
    timer.RemoveItem("puc");  // running, but without a total yet
    QCOMPARE(log.count('I', "component timer not contains puc"), 1);
    // The failed removal left the run open, so it still yields 2 s. This read also creates the
    // total that the next removal finds, which is why the log stays at one line.
    QCOMPARE(timer.GetDuration("puc"), 2.0f);
    timer.RemoveItem("puc");
    QCOMPARE(log.lines().size(), 1);
  }

  void resetLogsEveryTotal() {
    FakeClock clock;
    ComponentTimer timer(clock.clock());
    timer.startRecording("puc");
    timer.startRecording("kov_setting");
    clock.now = 12500;
    timer.stopRecording("puc");
    clock.now = 15000;
    timer.stopRecording("kov_setting");
    // Running without a total when the reset comes, so it gets no log line of its own: two lines
    // are expected, not three.
    timer.startRecording("meeting_control");
    LogCapture log;
    timer.resetAll();
    QCOMPARE(log.lines().size(), 2);
    QCOMPARE(log.count('I', "component timer: kov_setting15"), 1);
    QCOMPARE(log.count('I', "component timer: puc12.5"), 1);
    QVERIFY(log.lines()[0].endsWith("kov_setting15"));  // in id order
    clock.now = 20000;
    // 5 s have passed since this run began; 0 shows that the reset dropped the open run too.
    QCOMPARE(timer.GetDuration("meeting_control"), 0.0f);
  }

  // Starts and stops from many threads are each counted once.
  void accountingAcrossThreads() {
    FakeClock clock;
    ComponentTimer timer(clock.clock());
    constexpr int kThreads = 8;
    constexpr int kRounds = 25;
    // Joins every thread before it returns, so the clock moves only between batches and each round
    // lasts exactly 1000 ms for all ids.
    auto inParallel = [](auto&& work) {
      std::vector<std::thread> threads;
      for (int t = 0; t < kThreads; ++t) threads.emplace_back(work, t);
      for (auto& thread : threads) thread.join();
    };
    for (int round = 0; round < kRounds; ++round) {
      inParallel([&](int t) {
        timer.startRecording(QString("own%1").arg(t));
        timer.startRecording("shared");
      });
      clock.now += 1000;
      inParallel([&](int t) {
        timer.stopRecording(QString("own%1").arg(t));
        // Even threads stop the shared run and odd ones read it, which stops it as well. Whichever
        // comes first adds the 1 s and the other seven add nothing.
        if (t % 2 == 0) {
          timer.stopRecording("shared");
        } else {
          timer.GetDuration("shared");
        }
      });
    }
    for (int t = 0; t < kThreads; ++t) QCOMPARE(timer.GetDuration(QString("own%1").arg(t)), float(kRounds));
    // 25 rounds of 1 s make 25; counting the starts of all eight threads separately would give
    // 200.
    QCOMPARE(timer.GetDuration("shared"), float(kRounds));
  }
};

QTEST_GUILESS_MAIN(ComponentTimerTest)
#include "test_component_timer.moc"
