/*
 * Mirrors the list model's applications as rows and passes the user's choices back to it. The rows
 * are copied once at construction and then follow the list's signals. A changed enable flag goes
 * to the list first and returns as updateSessionItem, which rewrites the row, so the rows are
 * copies and the list holds the real state. Without a list the model stays empty, the switch reads
 * false and the calls do nothing.
 */
#include "app/view_model/meeting/monitor_meeting_view_model.h"

#include <QStandardItem>

#include <utility>

#include "app/view_model/meeting/monitor_meeting_list_model.h"

namespace KOV {
namespace {

void FillItem(QStandardItem& item, const CommonEnums::SessionApp& app) {
  item.setData(QString::fromStdString(app.id), MonitorMeetingViewModel::IdRole);
  item.setData(QString::fromStdString(app.sessionName), MonitorMeetingViewModel::SessionNameRole);
  item.setData(app.enable, MonitorMeetingViewModel::EnableRole);
}

}  // namespace

MonitorMeetingViewModel::MonitorMeetingViewModel(std::shared_ptr<MonitorMeetingListModel> list, QObject* parent)
    : QStandardItemModel(parent), list_(std::move(list)) {
  if (!list_) return;
  // The list was announced while the list model was built, before this object existed.
  for (const CommonEnums::SessionApp& app : list_->CurrentApps()) onAddSessionItem(app);
  connect(list_.get(), &MonitorMeetingListModel::addSessionItem, this, &MonitorMeetingViewModel::onAddSessionItem);
  connect(list_.get(), &MonitorMeetingListModel::clearAllItem, this, &MonitorMeetingViewModel::onClearAllItem);
  connect(list_.get(), &MonitorMeetingListModel::updateSessionItem, this,
          &MonitorMeetingViewModel::onUpdateSessionItem);
  connect(list_.get(), &MonitorMeetingListModel::useAutoSessionChanged, this,
          &MonitorMeetingViewModel::useAutoSessionChanged);
}

MonitorMeetingViewModel::~MonitorMeetingViewModel() = default;

// Adds to the base class's names instead of replacing them, so the standard roles stay usable in
// delegates.
QHash<int, QByteArray> MonitorMeetingViewModel::roleNames() const {
  QHash<int, QByteArray> names = QStandardItemModel::roleNames();
  names.insert(IdRole, "id");
  names.insert(SessionNameRole, "sessionName");
  names.insert(EnableRole, "enable");
  return names;
}

bool MonitorMeetingViewModel::useAutoSession() const { return list_ && list_->userAutoSession(); }

void MonitorMeetingViewModel::setUseAutoSession(bool on) {
  if (list_) list_->setUseAutoSession(on);
}

void MonitorMeetingViewModel::setItemEnable(const QString& id, bool enable) {
  if (list_) list_->setItemEnable(id, enable);
}

void MonitorMeetingViewModel::autoSessionStart() {
  if (list_) list_->openAutoSession();
}

void MonitorMeetingViewModel::autoSessionStop() {
  if (list_) list_->stopAutoSession();
}

void MonitorMeetingViewModel::onAddSessionItem(const CommonEnums::SessionApp& app) {
  auto item = std::make_unique<QStandardItem>();
  // Filled before it joins the model, so views are told of one complete row and not of an empty
  // one followed by changes.
  FillItem(*item, app);
  appendRow(item.release());  // the model owns its items
}

void MonitorMeetingViewModel::onClearAllItem() { clear(); }

// Rows are matched by id and not by position; an id without a row changes nothing.
void MonitorMeetingViewModel::onUpdateSessionItem(const CommonEnums::SessionApp& app) {
  const QString id = QString::fromStdString(app.id);
  for (int row = 0; row < rowCount(); ++row) {
    QStandardItem* row_item = item(row);
    if (row_item && row_item->data(IdRole).toString() == id) FillItem(*row_item, app);
  }
}

}  // namespace KOV
