// The developer switches: the cloud environment goes through the settings store and survives a
// restart; the other switches live in memory with their own change rules.
#include <QFile>
#include <QMetaProperty>
#include <QSettings>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include "settings/app_settings.h"
#include "utilities/common/develop.h"
#include "utilities/helper/path_helper.h"

using KOV::AppSettings;
using KOV::Develop;

namespace {

// The cloud environment as another process would read it from the settings file.
QVariant StoredCloudType() {
  // QSettings objects for one path share their state inside a process, so reading the real path
  // could show values not yet on disk. A copy under a fresh name has to be read from disk. The
  // folder goes away on return, after the value has been taken out.
  QTemporaryDir dir;
  const QString copy = dir.filePath(QStringLiteral("copy.ini"));
  // No settings file gives the same invalid QVariant as a file without the key;
  // cloudTypeDefaultIsNotWritten accepts either.
  if (!QFile::copy(KOV::PathHelper::InitSettingFilePath(), copy)) return QVariant();
  return QSettings(copy, QSettings::IniFormat).value(QStringLiteral("Develop/cloud_type"));
}

}  // namespace

// Most cases build their own Develop, but the cloud type lives in the AppSettings singleton and
// its file, so it carries over from one case to the next. The cloud cases therefore depend on
// their order of declaration, which is the order Qt Test runs them in.
class DevelopTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    QStandardPaths::setTestModeEnabled(true);
    // Has to come before the first Singleton() call, or the store could start from values left by
    // an earlier run.
    QFile::remove(KOV::PathHelper::InitSettingFilePath());  // a fresh installation
    QVERIFY(AppSettings::Singleton());
  }

  void singleton() { QCOMPARE(Develop::GetSingleton(), Develop::GetSingleton()); }

  void initialValues_data() {
    QTest::addColumn<QByteArray>("property");
    QTest::addColumn<QVariant>("value");
    QTest::newRow("cloudType") << QByteArray("cloudType") << QVariant(2);
    QTest::newRow("enableGetWifiStatus") << QByteArray("enableGetWifiStatus") << QVariant(true);
    QTest::newRow("enableGetAllStatus") << QByteArray("enableGetAllStatus") << QVariant(true);
    QTest::newRow("monitorTimerOutMs") << QByteArray("monitorTimerOutMs") << QVariant(1000);
  }
  void initialValues() {
    QFETCH(QByteArray, property);
    QFETCH(QVariant, value);
    Develop develop;
    const QMetaObject* meta = develop.metaObject();
    // An unknown name gives index -1 and an invalid QMetaProperty, which the next check reports.
    const QMetaProperty metaProperty = meta->property(meta->indexOfProperty(property.constData()));
    QVERIFY(metaProperty.isValid());
    QVERIFY(metaProperty.isWritable());
    // Ties each notify signal to its property name: cloudType must announce through
    // cloudTypeChanged.
    QCOMPARE(QByteArray(metaProperty.notifySignal().name()), property + "Changed");
    QCOMPARE(develop.property(property.constData()), value);
  }

  // Runs first among the cloud tests: the file has no environment yet.
  void cloudTypeDefaultIsNotWritten() {
    Develop develop;
    QSignalSpy developSpy(&develop, &Develop::cloudTypeChanged);
    QSignalSpy settingsSpy(AppSettings::Singleton(), &AppSettings::cloudEnvironmentTypeChanged);
    // 2 is already the effective value, so this write must neither signal nor create the key.
    develop.setCloudType(2);
    QCOMPARE(developSpy.count(), 0);
    QCOMPARE(settingsSpy.count(), 0);
    QVERIFY(!StoredCloudType().isValid());
  }

  void cloudTypeStoresThenAnnounces() {
    Develop develop;
    QStringList order;
    // Using develop as context ends this connection with the test; the singleton outlives the
    // local list that the lambda fills.
    connect(AppSettings::Singleton(), &AppSettings::cloudEnvironmentTypeChanged, &develop,
            [&order] { order << QStringLiteral("settings"); });
    connect(&develop, &Develop::cloudTypeChanged, &develop, [&order] {
      // Receivers already read the new value.
      QCOMPARE(AppSettings::Singleton()->cloudEnvironmentType(), 0);
      // Reached only if the comparison above holds, because a failing QCOMPARE returns from the
      // lambda. A wrong value therefore also shows up as a missing entry in the order.
      order << QStringLiteral("develop");
    });
    develop.setCloudType(0);
    QCOMPARE(order, (QStringList{"settings", "develop"}));
    QCOMPARE(develop.cloudType(), 0);
    QCOMPARE(StoredCloudType().toInt(), 0);

    develop.setCloudType(0);  // unchanged: nothing happens
    QCOMPARE(order.size(), 2);
  }

  void cloudTypeHasNoRangeCheck_data() {
    QTest::addColumn<int>("type");
    // Each row must differ from the value left before it, or no signal would come: the stored
    // value goes from 0 to 1, then 7, then -1.
    QTest::newRow("pre-release") << 1;
    QTest::newRow("out of range") << 7;
    QTest::newRow("negative") << -1;
  }
  void cloudTypeHasNoRangeCheck() {
    QFETCH(int, type);
    Develop develop;
    QSignalSpy spy(&develop, &Develop::cloudTypeChanged);
    develop.setCloudType(type);
    QCOMPARE(spy.count(), 1);
    QCOMPARE(develop.cloudType(), type);
    QCOMPARE(StoredCloudType().toInt(), type);
  }

  void cloudTypeFollowsTheSettingsStore() {
    // Writes to the store directly; the Develop singleton must report 1 although its own setter
    // was not called.
    AppSettings::Singleton()->setCloudEnvironmentType(1);
    QCOMPARE(Develop::GetSingleton()->cloudType(), 1);
  }

  // Both status switches assign and emit only on a change.
  void statusSwitches_data() {
    QTest::addColumn<QByteArray>("property");
    QTest::newRow("enableGetAllStatus") << QByteArray("enableGetAllStatus");
    QTest::newRow("enableGetWifiStatus") << QByteArray("enableGetWifiStatus");
  }
  void statusSwitches() {
    QFETCH(QByteArray, property);
    Develop develop;
    // Qt's SIGNAL() macro puts a "2" before the signature, and the text form of QSignalSpy expects
    // it: "2enableGetAllStatusChanged()".
    const QByteArray signal = "2" + property + "Changed()";
    QSignalSpy spy(&develop, signal.constData());
    develop.setProperty(property.constData(), true);
    QCOMPARE(spy.count(), 0);
    develop.setProperty(property.constData(), false);
    QCOMPARE(spy.count(), 1);
    QCOMPARE(develop.property(property.constData()).toBool(), false);
    develop.setProperty(property.constData(), false);
    QCOMPARE(spy.count(), 1);
  }

  // The monitor interval takes any number and announces every write, also an unchanged one.
  void monitorTimeout_data() {
    QTest::addColumn<QList<int>>("writes");
    QTest::newRow("same value at start") << QList<int>{1000};
    QTest::newRow("repeated value") << QList<int>{250, 250};
    QTest::newRow("zero and negative") << QList<int>{0, -5};
  }
  void monitorTimeout() {
    QFETCH(QList<int>, writes);
    Develop develop;
    QSignalSpy spy(&develop, &Develop::monitorTimerOutMsChanged);
    for (int value : writes) develop.setMonitorTimerOutMs(value);
    // One signal for each write, whatever the value: {250, 250} gives two, and {1000} gives one
    // although 1000 is the initial value.
    QCOMPARE(spy.count(), writes.size());
    QCOMPARE(develop.monitorTimerOutMs(), writes.last());
  }
};

QTEST_MAIN(DevelopTest)
#include "test_develop.moc"
