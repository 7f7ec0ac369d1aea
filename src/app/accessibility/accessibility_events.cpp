#include "app/accessibility/accessibility_events.h"

#include <QAccessible>
#include <QCoreApplication>
#include <QEvent>
#include <QHash>
#include <QObject>
#include <QQuickItem>
#include <QQuickWindow>
#include <QVariant>

#include <memory>

#include "app/accessibility/accessible_attached.h"
#include "app/accessibility/hidden_text_events.h"

namespace KOV {
namespace {

// ---- Passing an event on ----

QAccessible::UpdateHandler g_next = nullptr;
void Filter(QAccessibleEvent* event);

// Hands the event to what would have had it without the filter: Qt's bridge to the screen readers.
void Tell(QAccessibleEvent* event) {
  if (g_next) {
    g_next(event);
    return;
  }
  QAccessible::installUpdateHandler(nullptr);
  QAccessible::updateAccessibility(event);
  QAccessible::installUpdateHandler(&Filter);
}

// ---- What is told ----

// Whether the object is an item kept out of the accessibility tree: its Accessible attached
// object (a child of the item) says ignored.
bool KeptOutOfTree(QObject* object) {
  if (!qobject_cast<QQuickItem*>(object)) return false;
  const QObject* const attached = AccessibleAttachedOf(object);
  return attached && attached->property("ignored").toBool();
}

// The value last told per object.
QHash<const QObject*, QVariant>& ToldValues() {
  static QHash<const QObject*, QVariant> values;
  return values;
}

// Whether the value differs from the one last told for the object (and keeps it as told).
bool ValueIsNew(QObject* object, const QVariant& value) {
  QHash<const QObject*, QVariant>& told = ToldValues();
  const auto found = told.find(object);
  if (found == told.end()) {
    QObject::connect(object, &QObject::destroyed, [object]() { ToldValues().remove(object); });
    told.insert(object, value);
    return true;
  }
  if (*found == value) return false;
  *found = value;
  return true;
}

void Filter(QAccessibleEvent* event) {
  QObject* const object = event->object();
  QAccessibleInterface* const iface = event->accessibleInterface();
  if (!object || !iface || KeptOutOfTree(object)) return;
  // A field that hides its text tells its changes as it shows them.
  if (const std::unique_ptr<QAccessibleEvent> shown = ShownTextEvent(event)) {
    Tell(shown.get());
    return;
  }
  switch (event->type()) {
    case QAccessible::ValueChanged:
      if (iface->valueInterface() && !ValueIsNew(object, iface->valueInterface()->currentValue())) return;
      break;
    case QAccessible::StateChanged:
      if (static_cast<QAccessibleStateChangeEvent*>(event)->changedStates().selected) {
        QAccessibleEvent selection(object, iface->state().selected ? QAccessible::SelectionAdd
                                                                   : QAccessible::SelectionRemove);
        Tell(&selection);
      }
      break;
    default:
      break;
  }
  Tell(event);
}

// ---- Notices in a window that shows ----

bool IsNotice(QAccessible::Role role) { return role == QAccessible::Notification || role == QAccessible::AlertMessage; }

// Tells that each visible notice under the item shows.
void AnnounceNotices(QQuickItem* item) {
  if (!item->isVisible()) return;
  if (QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(item); iface && IsNotice(iface->role())) {
    QAccessibleEvent shown(item, QAccessible::ObjectShow);
    QAccessible::updateAccessibility(&shown);
  }
  const QList<QQuickItem*> children = item->childItems();
  for (QQuickItem* child : children) AnnounceNotices(child);
}

// Qt Quick tells that an item shows when it becomes visible, not when its window shows.
class WindowShowWatch final : public QObject {
 public:
  using QObject::QObject;

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Show && QAccessible::isActive()) {
      if (auto* window = qobject_cast<QQuickWindow*>(watched); window && window->contentItem()) {
        AnnounceNotices(window->contentItem());
      }
    }
    return false;
  }
};

void WatchWindows() {
  QCoreApplication* const app = QCoreApplication::instance();
  app->installEventFilter(new WindowShowWatch(app));
}

}  // namespace

void InstallAccessibilityEvents() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  g_next = QAccessible::installUpdateHandler(&Filter);
  // Now, or as soon as the application object exists.
  qAddPreRoutine(&WatchWindows);
}

}  // namespace KOV
