// KOV::MonitorMeetingViewModel: the QML face of the meeting-application list: one row per meeting
// application (id, process name, enable flag), the user's automatic-session switch, and the two
// answers to an automatic-session offer (start a meeting, stop the meeting on the device).
#pragma once

#include <QHash>
#include <QStandardItemModel>
#include <QString>

#include <memory>

#include "utilities/common/common_enums.h"

namespace KOV {

class MonitorMeetingListModel;

class MonitorMeetingViewModel : public QStandardItemModel {
  Q_OBJECT
  Q_PROPERTY(bool useAutoSession READ useAutoSession WRITE setUseAutoSession NOTIFY useAutoSessionChanged)

 public:
  enum Roles { IdRole = Qt::UserRole + 1, SessionNameRole, EnableRole };  // 257, 258, 259

  // Starts with one row per application the list model holds, then follows its announcements.
  explicit MonitorMeetingViewModel(std::shared_ptr<MonitorMeetingListModel> list, QObject* parent = nullptr);
  ~MonitorMeetingViewModel() override;

  MonitorMeetingViewModel(const MonitorMeetingViewModel&) = delete;
  MonitorMeetingViewModel& operator=(const MonitorMeetingViewModel&) = delete;

  QHash<int, QByteArray> roleNames() const override;

  bool useAutoSession() const;
  // Every write is stored and reported, also with the value already set.
  void setUseAutoSession(bool on);

  Q_INVOKABLE void setItemEnable(const QString& id, bool enable);
  // The user accepted the start (stop) offer: with a live device, the device starts (stops) a meeting.
  Q_INVOKABLE void autoSessionStart();
  Q_INVOKABLE void autoSessionStop();

  void onAddSessionItem(const KOV::CommonEnums::SessionApp& app);
  void onClearAllItem();
  void onUpdateSessionItem(const KOV::CommonEnums::SessionApp& app);

 signals:
  void updateList(int num);
  void useAutoSessionChanged();

 private:
  std::shared_ptr<MonitorMeetingListModel> list_;
};

}  // namespace KOV
