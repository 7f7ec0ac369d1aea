// The Wi-Fi list model, its item model and the two filter proxies, wired as the composition root
// wires them, fed by the device object's own signals (a device object without a link): rows of
// each list in order, itemCount, duplicates, empty names, remembered-flag changes (and a connect
// attempt's outcome after its acknowledgement), hand-overs, and refreshes that change only the
// rows of the networks that changed.
#include <QCoreApplication>
#include <QItemSelectionModel>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "app/view_model/wifi/connected_wifi_view_model.h"
#include "app/view_model/wifi/wifi_control_view_model.h"
#include "app/view_model/wifi/wifi_control_view_model_impl.h"
#include "app/view_model/wifi/wifi_list_model.h"
#include "devices/kov_device/kov_device.h"
#include "session/device/kov_device_test_access.h"
#include "settings/app_settings.h"
#include "utilities/common/common_enums.h"
#include "views/wifi/wifi_entries.h"

using KOV::CommonEnums;
using KOV::KovDevice;
using KOV::KovDeviceTestAccess;
using wifitest::Entry;

namespace {

// "name rssi mode remembered" per row, as a list shows them.
QStringList Rows(const QAbstractItemModel& model) {
  QStringList out;
  for (int r = 0; r < model.rowCount(); ++r) {
    const QModelIndex i = model.index(r, 0);
    // Chained arg calls fill the lowest marker still open, so a name holding text such as %2 would
    // scramble the row. Keep percent markers out of the test names.
    out << QStringLiteral("%1 %2 %3 %4")
               .arg(i.data(CommonEnums::WifiRoleName).toString())
               .arg(i.data(CommonEnums::WifiRoleRssi).toInt())
               .arg(i.data(CommonEnums::WifiRoleEncryMode).toInt())
               .arg(i.data(CommonEnums::WifiRolePwdRecord).toInt());
  }
  return out;
}

// The row changes an item model announces, as "insert <name>", "remove <name>", "change <name>
// <roles>", "reset" and "layout".
class ChangeLog : public QObject {
 public:
  explicit ChangeLog(QAbstractItemModel* model) {
    // Reads the names at the moment a signal arrives, from first to last inclusive. It holds the
    // bare model pointer, so the model has to outlive any signal it sends to this log.
    const auto names = [model](int first, int last) {
      QStringList out;
      for (int r = first; r <= last; ++r) out << model->index(r, 0).data(CommonEnums::WifiRoleName).toString();
      return out;
    };
    // rowsInserted comes after the rows exist, so their names can be read from the model here.
    connect(model, &QAbstractItemModel::rowsInserted, this, [this, names](const QModelIndex&, int first, int last) {
      for (const QString& name : names(first, last)) log << QStringLiteral("insert ") + name;
    });
    // Removals are logged from the "about to be" signal, because after the removal the rows and
    // their names can no longer be read.
    connect(model, &QAbstractItemModel::rowsAboutToBeRemoved, this,
            [this, names](const QModelIndex&, int first, int last) {
              for (const QString& name : names(first, last)) log << QStringLiteral("remove ") + name;
            });
    connect(model, &QAbstractItemModel::dataChanged, this,
            [this, names](const QModelIndex& from, const QModelIndex& to, const QList<int>& roles) {
              // The order of roles within dataChanged carries no meaning, so they are sorted to
              // give one fixed text. Roles 258 and 257 come out as "257,258".
              QList<int> sorted = roles;
              std::sort(sorted.begin(), sorted.end());
              QStringList numbers;
              for (int role : sorted) numbers << QString::number(role);
              // One signal over several rows gives one line per row, all with the same roles. A
              // change from row 0 to row 2 logs three names, even if the middle row kept its
              // values.
              for (const QString& name : names(from.row(), to.row())) {
                log << QStringLiteral("change %1 %2").arg(name, numbers.join(QLatin1Char(',')));
              }
            });
    connect(model, &QAbstractItemModel::modelReset, this, [this] { log << QStringLiteral("reset"); });
    connect(model, &QAbstractItemModel::layoutChanged, this, [this] { log << QStringLiteral("layout"); });
  }
  // Entries stand in the order the signals came, whatever their kind, so comparing the whole list
  // also checks that order.
  QStringList log;
};

}  // namespace

// Lets QTest carry the vector in its data tables; addColumn and QFETCH need the type to be known
// to the meta-type system, so this stands before their first use.
Q_DECLARE_METATYPE(std::vector<Entry>)

class WifiModelsTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    // Standard paths resolve to test locations from here on, which keeps whatever is stored
    // through them apart from the user's own files.
    QStandardPaths::setTestModeEnabled(true);
    // Set before init() builds the first device, so that it already holds for the constructor.
    KovDevice::SetCreateControllerForTest(false);
    // The filter value is matched with the remembered flag: 1 gives the known list, 0 the other
    // one. It is set once and has to survive the hand-overs that init() and cleanup() make.
    known_.SetFilterTypeValue(1);
    other_.SetFilterTypeValue(0);
  }
  // Runs before each test and each data row, so they all start with a new device and a new item
  // model. The list model and both proxies live on through the whole run.
  void init() { HandOver(std::make_shared<KovDevice>(QStringLiteral("KOVA12345"))); }
  // Runs after a failed test too, which is why the log setting is put back here and not at the end
  // of listAnswer(): the settings object is a singleton and would carry the value into later
  // tests.
  void cleanup() {
    device_.reset();
    HandOverCurrent();
    KOV::AppSettings::Singleton()->setShowHideFunc(false);
  }

  void listAnswer_data();
  void listAnswer();
  void emptyNameIsDropped();
  void fullNameFieldHasNoZero();
  void rowsMoveBetweenTheLists();
  void attemptOutcomeAfterTheAcknowledgement_data();
  void attemptOutcomeAfterTheAcknowledgement();
  void disconnectWithoutForgetAlwaysUpdates();
  void unknownNamesAreIgnored();
  void refreshReplacesTheList();
  void refreshInPlace_data();
  void refreshInPlace();
  void refreshKeepsTheSelection();
  void beforeAListIsApplied();
  void handOverKeepsNoStaleSource();
  void itemCountFollowsTheRows();
  void namesAndRolesOfTheItemModel();
  void connectedSetDeviceAnnouncesOnce();
  void connectRecordAnnouncesChangesOnly();

 private:
  // As the composition root: the list model follows the device, a new item model, both proxies.
  void HandOver(std::shared_ptr<KovDevice> device) {
    device_ = std::move(device);
    HandOverCurrent();
  }
  void HandOverCurrent() {
    // The order counts: the list model takes the new device first, then the old item model is
    // dropped, and the new one is built on a list model that already follows that device. The
    // proxies are bound last, both to the same item model. A null device_ is allowed and is what
    // cleanup() passes.
    list_->SetDevice(device_);
    impl_.reset();
    impl_ = std::make_shared<KOV::WifiControlViewModelImpl>(list_);
    known_.Init(impl_);
    other_.Init(impl_);
  }
  // Writes straight into the device's own status record and emits nothing, so it has to come
  // before the answer or signal whose handling reads it. The field is zeroed first, so a shorter
  // name ends at a zero byte and an empty one leaves the field blank. The name must fit the field.
  void SetConnection(const char* name, int status) {
    pc_link_dev_status_ack_t& st = KovDeviceTestAccess::devStatus(*device_);
    std::memset(st.wifi_ssid, 0, sizeof(st.wifi_ssid));
    std::memcpy(st.wifi_ssid, name, std::strlen(name));
    st.wifi_dev_status = static_cast<uint8_t>(status);
  }
  // One list answer as the device object delivers it (clear, then one addition per entry, in one
  // call), then what runs once control is back in the event loop.
  void Answer(const std::vector<Entry>& entries) {
    Deliver(entries);
    Settle();
  }
  // Kept apart from Settle() so that a test can place another list or signal between the delivery
  // and the moment the rows are applied, as beforeAListIsApplied() does.
  void Deliver(const std::vector<Entry>& entries) { wifitest::EmitListAnswer(*device_, entries); }
  // Runs the queued calls of every receiver at once, without an event loop, so no test here has to
  // wait for a timer. Other kinds of posted events stay in the queue.
  void Settle() { QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall); }

  // Members are destroyed from the last to the first, so the proxies go before the item model, and
  // that before the list model and the device.
  std::shared_ptr<KovDevice> device_;
  std::shared_ptr<KOV::WifiListModel> list_ = std::make_shared<KOV::WifiListModel>();
  std::shared_ptr<KOV::WifiControlViewModelImpl> impl_;
  KOV::WifiControlViewModel known_;
  KOV::WifiControlViewModel other_;
};

// The columns known and other hold rows in the text form of Rows(), strongest first. QFETCH finds
// columns by name and type, so a change here needs the same change in listAnswer().
void WifiModelsTest::listAnswer_data() {
  QTest::addColumn<std::vector<Entry>>("entries");
  QTest::addColumn<QString>("connected");
  QTest::addColumn<int>("status");
  QTest::addColumn<QStringList>("known");
  QTest::addColumn<QStringList>("other");

  // B and C both have 75 and B arrived first, so B stays ahead; a sort that is not stable could
  // swap them.
  QTest::newRow("strongest first, equal strengths in arrival order")
      << std::vector<Entry>{{"A", 20, 2, 0}, {"B", 75, 2, 0}, {"C", 75, 0, 0}, {"D", 40, 3, 0}} << QString() << 0
      << QStringList{} << QStringList{"B 75 2 0", "C 75 0 0", "D 40 3 0", "A 20 2 0"};
  QTest::newRow("remembered networks in the known list")
      << std::vector<Entry>{{"Home", 30, 2, 1}, {"Cafe", 60, 0, 0}, {"Office", 90, 2, 1}} << QString() << 0
      << QStringList{"Office 90 2 1", "Home 30 2 1"} << QStringList{"Cafe 60 0 0"};
  // The entry says 0, but name and status match the connection, so the row comes out as "Home 30 2
  // 1" and lands in the known list.
  QTest::newRow("the network in use counts as remembered (status 2)")
      << std::vector<Entry>{{"Home", 30, 2, 0}, {"Cafe", 60, 0, 0}} << QStringLiteral("Home") << 2
      << QStringList{"Home 30 2 1"} << QStringList{"Cafe 60 0 0"};
  QTest::newRow("the network in use counts as remembered (status 3)")
      << std::vector<Entry>{{"Home", 30, 2, 0}} << QStringLiteral("Home") << 3 << QStringList{"Home 30 2 1"}
      << QStringList{};
  QTest::newRow("a network being joined does not (status 1)")
      << std::vector<Entry>{{"Home", 30, 2, 0}} << QStringLiteral("Home") << 1 << QStringList{}
      << QStringList{"Home 30 2 0"};
  // Status 3 would count as in use, as the row above shows; the lower-case h alone keeps this
  // network in the other list.
  QTest::newRow("names compare byte for byte")
      << std::vector<Entry>{{"home", 30, 2, 0}} << QStringLiteral("Home") << 3 << QStringList{}
      << QStringList{"home 30 2 0"};
  // The row shows 40 and mode 2 from the first entry. The values of the second are not lost:
  // rowsMoveBetweenTheLists() sees 80 and mode 3 once the row is updated.
  QTest::newRow("two entries of one name: the first row stays")
      << std::vector<Entry>{{"Dual", 40, 2, 0}, {"Dual", 80, 3, 0}} << QString() << 0 << QStringList{}
      << QStringList{"Dual 40 2 0"};
  // The escapes spell the UTF-8 bytes of the accented letters. A hex escape runs on as long as hex
  // digits follow, so the space after A9 and the r after BC are what end them; another letter
  // there might need a split literal.
  QTest::newRow("UTF-8 names")
      << std::vector<Entry>{{"Caf\xC3\xA9 Z\xC3\xBCrich", 50, 2, 0}} << QString() << 0 << QStringList{}
      << QStringList{QStringLiteral("Café Zürich 50 2 0")};
}

void WifiModelsTest::listAnswer() {
  QFETCH(std::vector<Entry>, entries);
  QFETCH(QString, connected);
  QFETCH(int, status);
  QFETCH(QStringList, known);
  QFETCH(QStringList, other);
  // Set before the answer, because the connection decides whether an entry counts as remembered.
  // The temporary byte array lives until the call returns, so the pointer stays valid for the
  // copy.
  SetConnection(connected.toUtf8().constData(), status);
  KOV::AppSettings::Singleton()->setShowHideFunc(true);  // the entries are logged too
  Answer(entries);
  QCOMPARE(Rows(known_), known);
  QCOMPARE(Rows(other_), other);
  QCOMPARE(known_.itemCount(), known.size());
  QCOMPARE(other_.itemCount(), other.size());
}

void WifiModelsTest::emptyNameIsDropped() {
  QSignalSpy updated(list_.get(), &KOV::WifiListModel::netWorkItemUpdated);
  Answer({{"", 50, 2, 0}, {"Cafe", 60, 0, 0}});
  // Two entries were delivered and one update is announced: the nameless one is dropped in the
  // list model, before any item model or proxy could see it.
  QCOMPARE(updated.count(), 1);
  QCOMPARE(Rows(other_), QStringList{"Cafe 60 0 0"});
}

void WifiModelsTest::fullNameFieldHasNoZero() {
  // Sixty-four characters fill the name field to its last byte, so reading has to stop at the
  // field's length and not look for a zero beyond it.
  const std::string name(64, 'n');
  Answer({{name, 50, 2, 0}});
  QCOMPARE(other_.index(0, 0).data(CommonEnums::WifiRoleName).toString(), QString::fromStdString(name));
}

void WifiModelsTest::rowsMoveBetweenTheLists() {
  Answer({{"Home", 30, 2, 0}, {"Office", 90, 2, 1}, {"Dual", 40, 2, 0}, {"Dual", 80, 3, 0}});
  // A connect is acknowledged: the row moves to the known list.
  emit device_->updateSucceedWiFiItem("Home");
  // Checked without Settle(): a change of one network's flag reaches both proxies within the emit,
  // unlike a whole list, whose rows are applied by a queued call.
  QCOMPARE(Rows(known_), (QStringList{"Office 90 2 1", "Home 30 2 1"}));
  QCOMPARE(Rows(other_), QStringList{"Dual 40 2 0"});
  // The duplicate's later values come from the map when the row is updated.
  emit device_->updateSucceedWiFiItem("Dual");
  // Dual was shown as 40 with mode 2 and now reads 80 with mode 3, so it sorts between Office at
  // 90 and Home at 30.
  QCOMPARE(Rows(known_), (QStringList{"Office 90 2 1", "Dual 80 3 1", "Home 30 2 1"}));
  // Forget, and a disconnect that forgets.
  emit device_->updateForgetWiFiItem("Office");
  emit device_->updateDisConnectWiFiItem("Home", true);
  QCOMPARE(Rows(known_), QStringList{"Dual 80 3 1"});
  // Both rows return with flag 0 and keep their strength and mode, so they sort by 90 and 30 as
  // before.
  QCOMPARE(Rows(other_), (QStringList{"Office 90 2 0", "Home 30 2 0"}));
  // The (never emitted) failure signal clears the flag as well.
  emit device_->updateFailedWiFiItem("Dual");
  QCOMPARE(known_.itemCount(), 0);
  QCOMPARE(other_.itemCount(), 3);
}

// A connect request the device accepted counts its network as remembered at once; an attempt
// that then fails takes that back, and only that.
void WifiModelsTest::attemptOutcomeAfterTheAcknowledgement_data() {
  QTest::addColumn<std::vector<Entry>>("listed");
  QTest::addColumn<QStringList>("steps");  // "ack <name>", "status <n>", "failed <n>", "list <name>=<flag>"
  QTest::addColumn<QStringList>("known");
  QTest::addColumn<QStringList>("other");

  const std::vector<Entry> listed{{"Office", 90, 2, 1}, {"Lab", 40, 3, 0}};
  // Lab moves to the known list on the acknowledgement, status 1 marks the start of the attempt,
  // and the failure moves Lab back with flag 0. Office was remembered from the start and must not
  // be touched.
  QTest::newRow("password refused") << listed << QStringList{"ack Lab", "status 1", "status 4", "failed 4"}
                                    << QStringList{"Office 90 2 1"} << QStringList{"Lab 40 3 0"};
  QTest::newRow("network not found") << listed << QStringList{"ack Lab", "status 1", "status 5", "failed 5"}
                                     << QStringList{"Office 90 2 1"} << QStringList{"Lab 40 3 0"};
  // Status 2 settles Lab's attempt as joined. The failure that follows belongs to another attempt,
  // so Lab keeps its flag of 1.
  QTest::newRow("joined, then a later attempt fails")
      << listed << QStringList{"ack Lab", "status 1", "status 2", "status 1", "status 4", "failed 4"}
      << QStringList{"Office 90 2 1", "Lab 40 3 1"} << QStringList{};
  // Status 3 arrives before status 1, so it speaks of the network already in use and must not be
  // taken for Lab's success. Lab is still open when the failure comes and goes back.
  QTest::newRow("the network in use changes its state before the attempt starts")
      << listed << QStringList{"ack Lab", "status 3", "status 1", "status 4", "failed 4"}
      << QStringList{"Office 90 2 1"} << QStringList{"Lab 40 3 0"};
  // Office had flag 1 before the request, so the acknowledgement changed nothing and the failure
  // has nothing to take back.
  QTest::newRow("a remembered network refused stays remembered")
      << listed << QStringList{"ack Office", "status 1", "status 4", "failed 4"}
      << QStringList{"Office 90 2 1"} << QStringList{"Lab 40 3 0"};
  // The list in between says Lab=1 itself. That is the device's own answer and replaces the
  // assumption made at the acknowledgement, so the later failure leaves it alone.
  QTest::newRow("a list between the acknowledgement and the failure decides")
      << listed << QStringList{"ack Lab", "status 1", "list Lab=1", "status 4", "failed 4"}
      << QStringList{"Office 90 2 1", "Lab 40 3 1"} << QStringList{};
  // Both acknowledged networks are still without a success when the failure comes, so Lab and Cafe
  // both return to the other list, Cafe first with 60 against 40.
  QTest::newRow("a second request before the first one's outcome")
      << std::vector<Entry>{{"Office", 90, 2, 1}, {"Lab", 40, 3, 0}, {"Cafe", 60, 2, 0}}
      << QStringList{"ack Lab", "status 1", "ack Cafe", "status 4", "failed 4"} << QStringList{"Office 90 2 1"}
      << QStringList{"Cafe 60 2 0", "Lab 40 3 0"};
  // Status 2 settles the newer request, Cafe. Lab was replaced by it and goes back although no
  // failure was signalled.
  QTest::newRow("a second request joined before the first one's outcome")
      << std::vector<Entry>{{"Office", 90, 2, 1}, {"Lab", 40, 3, 0}, {"Cafe", 60, 2, 0}}
      << QStringList{"ack Lab", "status 1", "ack Cafe", "status 2"} << QStringList{"Office 90 2 1", "Cafe 60 2 1"}
      << QStringList{"Lab 40 3 0"};
}

void WifiModelsTest::attemptOutcomeAfterTheAcknowledgement() {
  QFETCH(std::vector<Entry>, listed);
  QFETCH(QStringList, steps);
  QFETCH(QStringList, known);
  QFETCH(QStringList, other);
  // Home is in none of the lists used here, so the rule that the network in use counts as
  // remembered cannot set a flag and hide what the steps do. The steps change the status but not
  // this name.
  SetConnection("Home", 2);
  Answer(listed);
  for (const QString& step : steps) {
    const QString verb = step.section(QLatin1Char(' '), 0, 0);
    // Takes everything after the first space, so a network name with spaces in it would stay
    // whole.
    const QString value = step.section(QLatin1Char(' '), 1);
    if (verb == QLatin1String("ack")) {
      emit device_->updateSucceedWiFiItem(value.toStdString());
    } else if (verb == QLatin1String("status")) {
      // The signal carries no value, so the new status has to be in the device before it is
      // emitted.
      KovDeviceTestAccess::devStatus(*device_).wifi_dev_status = static_cast<uint8_t>(value.toInt());
      emit device_->updateConnectingWiFiStatus();
    } else if (verb == QLatin1String("failed")) {
      emit device_->connectWiFiFailed(value.toInt());
    } else {
      // Any verb other than the three above ends up here, so a misspelt step would send a list
      // instead of failing.
      const QString name = value.section(QLatin1Char('='), 0, 0);
      // Starts from the first list each time, so a second "list" step would not keep the flag set
      // by an earlier one.
      std::vector<Entry> now = listed;
      for (Entry& e : now) {
        if (QString::fromStdString(e.name) == name) e.remembered = value.section(QLatin1Char('='), 1).toInt();
      }
      Answer(now);
    }
    // Finishes the queued work of one step before the next, so the steps are seen one by one.
    Settle();
  }
  QCOMPARE(Rows(known_), known);
  QCOMPARE(Rows(other_), other);
}

void WifiModelsTest::disconnectWithoutForgetAlwaysUpdates() {
  Answer({{"Office", 90, 2, 1}});
  // Created after the first answer, so the count leaves out the update that filled the list.
  QSignalSpy updated(list_.get(), &KOV::WifiListModel::netWorkItemUpdated);
  emit device_->updateDisConnectWiFiItem("Office", false);
  QCOMPARE(updated.count(), 1);
  // The second argument of the signal is the kind of update. The flag stays 1, yet the row is
  // announced as updated, because a disconnect can alter more than the flag.
  QCOMPARE(updated.at(0).at(1).value<CommonEnums::NetWorkUpdateType>(), CommonEnums::UpdateWiFiItem);
  // A remember-status change to the value already held announces nothing.
  emit device_->updateSucceedWiFiItem("Office");
  QCOMPARE(updated.count(), 1);
  QCOMPARE(Rows(known_), QStringList{"Office 90 2 1"});
}

void WifiModelsTest::unknownNamesAreIgnored() {
  Answer({{"Office", 90, 2, 1}});
  QSignalSpy updated(list_.get(), &KOV::WifiListModel::netWorkItemUpdated);
  emit device_->updateSucceedWiFiItem("Nowhere");
  // The empty name takes the same path as an unknown one, with and without forgetting: no row is
  // found and nothing is announced.
  emit device_->updateForgetWiFiItem("");
  emit device_->updateDisConnectWiFiItem("Nowhere", true);
  emit device_->updateDisConnectWiFiItem("", false);
  QCOMPARE(updated.count(), 0);
}

void WifiModelsTest::refreshReplacesTheList() {
  Answer({{"Office", 90, 2, 1}, {"Cafe", 60, 0, 0}});
  QSignalSpy cleared(list_.get(), &KOV::WifiListModel::notifyClearNetWorkList);
  Answer({{"Lab", 40, 3, 0}});
  QCOMPARE(cleared.count(), 1);
  QCOMPARE(Rows(known_), QStringList{});
  QCOMPARE(Rows(other_), QStringList{"Lab 40 3 0"});
  // A clear of an empty list is still announced; a list without entries empties the rows.
  emit device_->clearNetWorkList();
  emit device_->clearNetWorkList();
  // The clears are announced at once, but the rows go when the queued call runs, so the row count
  // is checked after this. One clear from the answer above and two from here make three.
  Settle();
  QCOMPARE(cleared.count(), 3);
  QCOMPARE(other_.itemCount(), 0);
}

void WifiModelsTest::refreshInPlace_data() {
  QTest::addColumn<std::vector<Entry>>("before");
  QTest::addColumn<std::vector<Entry>>("after");
  QTest::addColumn<QStringList>("changes");  // of the item model
  QTest::addColumn<QStringList>("known");
  QTest::addColumn<QStringList>("other");

  // Shared starting point: Office in the known list, Cafe and Lab in the other. The item model
  // keeps them in this order, and the expected changes name rows in its order, not in the sorted
  // order of the lists.
  const std::vector<Entry> three{{"Office", 90, 2, 1}, {"Cafe", 60, 0, 0}, {"Lab", 40, 3, 0}};
  QTest::newRow("the same networks") << three << three << QStringList{} << QStringList{"Office 90 2 1"}
                                     << QStringList{"Cafe 60 0 0", "Lab 40 3 0"};
  QTest::newRow("one added") << three
                             << std::vector<Entry>{{"Office", 90, 2, 1}, {"Far", 50, 2, 0}, {"Cafe", 60, 0, 0},
                                                   {"Lab", 40, 3, 0}}
                             << QStringList{"insert Far"} << QStringList{"Office 90 2 1"}
                             << QStringList{"Cafe 60 0 0", "Far 50 2 0", "Lab 40 3 0"};
  QTest::newRow("one removed") << three << std::vector<Entry>{{"Office", 90, 2, 1}, {"Lab", 40, 3, 0}}
                               << QStringList{"remove Cafe"} << QStringList{"Office 90 2 1"}
                               << QStringList{"Lab 40 3 0"};
  // The numbers in the change texts are roles: 257 is the strength, 258 the mode, 259 the
  // remembered flag. Lab goes from 40 to 45 and is the sole change; a new place in the answer
  // counts for nothing.
  QTest::newRow("one changed, listed in another order")
      << three << std::vector<Entry>{{"Lab", 45, 3, 0}, {"Office", 90, 2, 1}, {"Cafe", 60, 0, 0}}
      << QStringList{"change Lab 257"} << QStringList{"Office 90 2 1"} << QStringList{"Cafe 60 0 0", "Lab 45 3 0"};
  QTest::newRow("one stronger than the others")
      << three << std::vector<Entry>{{"Office", 90, 2, 1}, {"Cafe", 60, 0, 0}, {"Lab", 75, 3, 0}}
      << QStringList{"change Lab 257"} << QStringList{"Office 90 2 1"} << QStringList{"Lab 75 3 0", "Cafe 60 0 0"};
  // Cafe falls from 60 to 10 and Far rises from 20 to 60. Lab keeps its values but lies between
  // them, so the one signal that spans all three rows names it too.
  QTest::newRow("strengths turned round: one change over the rows from the first to the last changed")
      << std::vector<Entry>{{"Cafe", 60, 0, 0}, {"Lab", 40, 3, 0}, {"Far", 20, 2, 0}}
      << std::vector<Entry>{{"Cafe", 10, 0, 0}, {"Lab", 40, 3, 0}, {"Far", 60, 2, 0}}
      << QStringList{"change Cafe 257", "change Lab 257", "change Far 257"} << QStringList{}
      << QStringList{"Far 60 2 0", "Lab 40 3 0", "Cafe 10 0 0"};
  // For the item model this is a plain change of role 259; the move from one list to the other is
  // made by the filters.
  QTest::newRow("one remembered now")
      << three << std::vector<Entry>{{"Office", 90, 2, 1}, {"Cafe", 60, 0, 1}, {"Lab", 40, 3, 0}}
      << QStringList{"change Cafe 259"} << QStringList{"Office 90 2 1", "Cafe 60 0 1"}
      << QStringList{"Lab 40 3 0"};
  // The log fixes the order of a refresh: gone rows leave first, then kept rows change, and new
  // rows come last. Lab's mode goes from 3 to 1, hence 258.
  QTest::newRow("added, removed and changed at once")
      << three << std::vector<Entry>{{"Lab", 40, 1, 0}, {"New", 20, 0, 0}, {"Office", 90, 2, 1}}
      << QStringList{"remove Cafe", "change Lab 258", "insert New"} << QStringList{"Office 90 2 1"}
      << QStringList{"Lab 40 1 0", "New 20 0 0"};
  QTest::newRow("everything new")
      << three << std::vector<Entry>{{"X", 10, 0, 0}}
      << QStringList{"remove Office", "remove Cafe", "remove Lab", "insert X"} << QStringList{}
      << QStringList{"X 10 0 0"};
  QTest::newRow("two entries of one name: the first sets the row")
      << std::vector<Entry>{{"Dual", 40, 2, 0}} << std::vector<Entry>{{"Dual", 50, 2, 0}, {"Dual", 80, 3, 0}}
      << QStringList{"change Dual 257"} << QStringList{} << QStringList{"Dual 50 2 0"};
}

void WifiModelsTest::refreshInPlace() {
  QFETCH(std::vector<Entry>, before);
  QFETCH(std::vector<Entry>, after);
  QFETCH(QStringList, changes);
  QFETCH(QStringList, known);
  QFETCH(QStringList, other);
  Answer(before);
  const int rows = impl_->rowCount();
  // The logs start after the first answer, so they hold what the refresh does and not the filling
  // of the list.
  ChangeLog items(impl_.get());
  ChangeLog known_changes(&known_);
  ChangeLog other_changes(&other_);
  Answer(after);
  QCOMPARE(items.log, changes);
  QCOMPARE(Rows(known_), known);
  QCOMPARE(Rows(other_), other);
  // A reset would make a view drop its rows, selection and scroll position, which refreshing in
  // place is meant to keep.
  QVERIFY(!known_changes.log.contains(QStringLiteral("reset")));
  QVERIFY(!other_changes.log.contains(QStringLiteral("reset")));
  // Each list sorts at most once for a whole refresh.
  QVERIFY(known_changes.log.count(QStringLiteral("layout")) <= 1);
  QVERIFY(other_changes.log.count(QStringLiteral("layout")) <= 1);
  if (changes.isEmpty()) {
    // Nothing changed, so the lists announce nothing either.
    QCOMPARE(impl_->rowCount(), rows);
    QCOMPARE(known_changes.log, QStringList{});
    QCOMPARE(other_changes.log, QStringList{});
  }
}

void WifiModelsTest::refreshKeepsTheSelection() {
  Answer({{"Office", 90, 2, 1}, {"Cafe", 60, 0, 0}, {"Lab", 40, 3, 0}, {"Far", 10, 2, 0}});
  QItemSelectionModel selection(&other_);
  // The other list reads Cafe 60, Lab 40, Far 10, so row 1 is Lab.
  selection.select(other_.index(1, 0), QItemSelectionModel::ClearAndSelect);
  QCOMPARE(selection.selectedIndexes().value(0).data(CommonEnums::WifiRoleName).toString(), QStringLiteral("Lab"));
  // A stronger network comes in ahead of it, one goes, and its own strength changes.
  Answer({{"Office", 90, 2, 1}, {"Lab", 35, 3, 0}, {"Zed", 99, 0, 0}, {"Far", 10, 2, 0}});
  QCOMPARE(Rows(other_), (QStringList{"Zed 99 0 0", "Lab 35 3 0", "Far 10 2 0"}));
  const QModelIndexList selected = selection.selectedIndexes();
  QCOMPARE(selected.size(), 1);
  QCOMPARE(selected.first().data(CommonEnums::WifiRoleName).toString(), QStringLiteral("Lab"));
  // Zed comes in above and Cafe goes, so Lab is at row 1 again. The row number alone would also
  // fit a selection that had merely stayed in place, which is why the name is compared as well.
  QCOMPARE(selected.first().row(), 1);
}

void WifiModelsTest::beforeAListIsApplied() {
  Answer({{"Office", 90, 2, 1}, {"Cafe", 60, 0, 0}, {"Lab", 40, 3, 0}});
  // Two lists delivered before control is back in the event loop: the second one decides.
  Deliver({{"Cafe", 60, 0, 0}, {"New", 20, 0, 0}});
  Deliver({{"Lab", 40, 3, 0}, {"Cafe", 65, 0, 0}});
  Settle();
  // Office is in neither pending list, so the known list is empty; New was in the first one and
  // does not show up either.
  QCOMPARE(Rows(known_), QStringList{});
  QCOMPARE(Rows(other_), (QStringList{"Cafe 65 0 0", "Lab 40 3 0"}));
  // A connect acknowledged after a list came and before it was applied holds.
  Deliver({{"Lab", 45, 3, 0}, {"Cafe", 65, 0, 0}});
  emit device_->updateSucceedWiFiItem("Lab");
  Settle();
  // The pending entry said 45 with flag 0. Its strength is taken, while the flag comes from the
  // acknowledgement, which is the newer word.
  QCOMPARE(Rows(known_), QStringList{"Lab 45 3 1"});
  QCOMPARE(Rows(other_), QStringList{"Cafe 65 0 0"});
}

void WifiModelsTest::handOverKeepsNoStaleSource() {
  Answer({{"Office", 90, 2, 1}, {"Cafe", 60, 0, 0}});
  QSignalSpy count(&other_, &KOV::WifiControlViewModel::itemCountChanged);
  // The old item model goes before the proxies are bound to the new one (as the composition root).
  impl_.reset();
  QCOMPARE(other_.itemCount(), 0);
  QVERIFY(other_.sourceModel() == nullptr);
  other_.connectThisWifi(QStringLiteral("Cafe"), QString(), 0);  // no source: nothing happens
  HandOver(std::make_shared<KovDevice>(QStringLiteral("KOVA12346")));
  QVERIFY(count.count() >= 1);  // Init announces the count
  QCOMPARE(other_.itemCount(), 0);
  QCOMPARE(known_.sourceModel(), other_.sourceModel());
  Answer({{"Lab", 40, 3, 0}});
  QCOMPARE(Rows(other_), QStringList{"Lab 40 3 0"});
  // No device at all: the lists stay empty.
  device_.reset();
  HandOverCurrent();
  QCOMPARE(other_.itemCount(), 0);
  QCOMPARE(known_.itemCount(), 0);
}

void WifiModelsTest::itemCountFollowsTheRows() {
  QSignalSpy known(&known_, &KOV::WifiControlViewModel::itemCountChanged);
  QSignalSpy other(&other_, &KOV::WifiControlViewModel::itemCountChanged);
  Answer({{"Office", 90, 2, 1}, {"Cafe", 60, 0, 0}});
  // At least one announcement is asked for and not an exact number, since a single answer may
  // change the count in several steps.
  QVERIFY(known.count() > 0);
  QVERIFY(other.count() > 0);
  // Cleared so that the next check sees the announcement caused by Cafe's move alone.
  known.clear();
  emit device_->updateSucceedWiFiItem("Cafe");
  QVERIFY(known.count() > 0);
  QCOMPARE(known_.itemCount(), 2);
  QCOMPARE(other_.itemCount(), 0);
}

void WifiModelsTest::namesAndRolesOfTheItemModel() {
  const QHash<int, QByteArray> roles = impl_->roleNames();
  QCOMPARE(roles.size(), 4);
  // QML delegates bind to these names, and refreshInPlace_data() spells out the numbers, so a
  // change to either has to be made there too.
  QCOMPARE(roles.value(256), QByteArray("wifiName"));
  QCOMPARE(roles.value(257), QByteArray("wifiRssi"));
  QCOMPARE(roles.value(258), QByteArray("wifiEncryMode"));
  QCOMPARE(roles.value(259), QByteArray("wifiPwdRecord"));
  QCOMPARE(known_.roleNames(), roles);
}

void WifiModelsTest::connectedSetDeviceAnnouncesOnce() {
  KOV::ConnectedWifiViewModel vm;
  QCOMPARE(vm.wifiSwitch(), false);
  QCOMPARE(vm.wifiName(), QString());
  QCOMPARE(vm.connectStatus(), 0);
  QCOMPARE(vm.connectName(), QString());
  QCOMPARE(vm.connectEncryMode(), 0);
  QSignalSpy name(&vm, &KOV::ConnectedWifiViewModel::wifiNameChanged);
  QSignalSpy status(&vm, &KOV::ConnectedWifiViewModel::connectStatusChanged);
  QSignalSpy connectName(&vm, &KOV::ConnectedWifiViewModel::connectNameChanged);
  std::shared_ptr<KovDevice> none;
  // A null device is accepted and announces nothing; the defaults above stay as they are.
  vm.SetDevice(none);
  QCOMPARE(name.count(), 0);
  vm.SetDevice(device_);
  QCOMPARE(name.count(), 1);
  QCOMPARE(status.count(), 1);
  QCOMPARE(connectName.count(), 0);
  // A second hand-over drops the first device's connections: one forward per emission.
  vm.SetDevice(device_);
  name.clear();
  emit device_->updateConnectingWiFiName();
  QCOMPARE(name.count(), 1);
  // A listener of the view model's own signals stays connected across hand-overs.
  int heard = 0;
  // Connected to the view model before the next hand-over. Dropping the old device's connections
  // must not be done by cutting every connection of the view model, or this listener would go
  // silent.
  connect(&vm, &KOV::ConnectedWifiViewModel::connectFailed, this, [&heard](int) { ++heard; });
  vm.SetDevice(device_);
  emit device_->connectWiFiFailed(4);
  QCOMPARE(heard, 1);
}

void WifiModelsTest::connectRecordAnnouncesChangesOnly() {
  KOV::ConnectedWifiViewModel vm;
  vm.SetDevice(device_);
  QSignalSpy name(&vm, &KOV::ConnectedWifiViewModel::connectNameChanged);
  QSignalSpy mode(&vm, &KOV::ConnectedWifiViewModel::connectEncryModeChanged);
  // Zero-filled, so the four bytes copied next are followed by a zero and read as "Home".
  pc_link_wifi_connect_cmd_t record{};
  std::memcpy(record.ssid, "Home", 4);
  record.encry_mode = 2;
  emit device_->lastConnectWifiUpdate(record);
  // The same record again changes neither value, so both counts stay at one.
  emit device_->lastConnectWifiUpdate(record);
  QCOMPARE(name.count(), 1);
  QCOMPARE(mode.count(), 1);
  QCOMPARE(vm.connectName(), QStringLiteral("Home"));
  QCOMPARE(vm.connectEncryMode(), 2);
  std::memset(record.ssid, 'x', sizeof(record.ssid));  // no zero byte: 64 bytes
  record.encry_mode = 99;
  emit device_->lastConnectWifiUpdate(record);
  QCOMPARE(vm.connectName(), QString(64, QLatin1Char('x')));
  // The mode is passed on as it came, with no check against a list of known modes.
  QCOMPARE(vm.connectEncryMode(), 99);
  QCOMPARE(name.count(), 2);
}

// Supplies main() with an application object. The moc output is included below because the
// Q_OBJECT class is defined in a .cpp file, and it has to follow that class.
QTEST_MAIN(WifiModelsTest)
#include "test_wifi_models.moc"
