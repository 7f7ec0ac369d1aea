#include "app/accessibility/hidden_text_events.h"

#include <QAccessible>
#include <QHash>
#include <QList>
#include <QMetaMethod>
#include <QMetaObject>
#include <QMetaProperty>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QString>
#include <QVariant>

#include "app/accessibility/accessible_attached.h"
#include "app/accessibility/hidden_text.h"

namespace KOV {
namespace {

constexpr int kEchoNormal = 0;  // TextInput.Normal

bool IsTextInput(const QObject* object) { return object && object->inherits("QQuickTextInput"); }

int EchoModeOf(const QObject* field) { return field->property("echoMode").toInt(); }

// The text fields seen in what is told, and of each the echo mode in which it last hid its text while
// that still counts: until the event loop runs again after it stopped hiding it.
class FieldWatch final : public QObject {
  Q_OBJECT

 public:
  static FieldWatch& Instance() {
    static FieldWatch watch;
    return watch;
  }

  void watch(QQuickItem* field) {
    if (fields_.contains(field)) return;
    const QMetaObject* const meta = field->metaObject();
    const QMetaProperty echoMode = meta->property(meta->indexOfProperty("echoMode"));
    const QMetaObject* const own = metaObject();
    connect(field, echoMode.notifySignal(), this, own->method(own->indexOfSlot("echoModeChanged()")));
    connect(field, &QObject::destroyed, this, &FieldWatch::forget);
    fields_.insert(field, Field{EchoModeOf(field), kEchoNormal});
  }

  // The echo mode in which the field hides its text, or hid it until it stopped doing so in this
  // pass of the event loop; Normal otherwise. A field that is being destroyed (no longer a text
  // input to Qt) counts in the echo mode it last had.
  int hidingEchoMode(const QObject* field) const {
    const auto found = fields_.constFind(field);
    const int now = IsTextInput(field)            ? EchoModeOf(field)
                    : found != fields_.constEnd() ? found->echoMode
                                                  : kEchoNormal;
    if (now != kEchoNormal || found == fields_.constEnd()) return now;
    return found->stoppedHiding;
  }

  bool knows(const QObject* object) const { return fields_.contains(object); }

 private slots:
  void echoModeChanged() {
    QObject* const field = sender();
    const auto found = fields_.find(field);
    if (found == fields_.end()) return;
    const int before = found->echoMode;
    found->echoMode = EchoModeOf(field);
    if (found->echoMode != kEchoNormal || before == kEchoNormal) return;
    // The text set in this pass never showed: it counts as hidden until the event loop runs again.
    found->stoppedHiding = before;
    QMetaObject::invokeMethod(
        this,
        [this, field = QPointer<QObject>(field)]() {
          if (!field) return;
          if (const auto entry = fields_.find(field); entry != fields_.end()) entry->stoppedHiding = kEchoNormal;
        },
        Qt::QueuedConnection);
  }

  void forget(QObject* field) { fields_.remove(field); }

 private:
  FieldWatch() = default;

  struct Field {
    int echoMode;       // as last seen
    int stoppedHiding;  // the echo mode it hid its text in, until the event loop runs again; else Normal
  };
  QHash<const QObject*, Field> fields_;
};

bool IsEditableText(const QObject* object) {
  const QObject* const attached = AccessibleAttachedOf(object);
  return attached && attached->property("role").toInt() == QAccessible::EditableText;
}

// The object on which Qt Quick tells the text changes of a field: the nearest one from the field
// up whose Accessible role is EditableText.
const QObject* TextEventTarget(const QObject* field) {
  for (const QObject* object = field; object; object = object->parent()) {
    if (IsEditableText(object)) return object;
  }
  return nullptr;
}

// The text fields whose changes Qt Quick tells on the object: the object itself if it is one, else
// those under it whose nearest object with the role EditableText it is.
QList<QQuickItem*> FieldsToldOn(QObject* object) {
  if (IsTextInput(object) || FieldWatch::Instance().knows(object)) return {static_cast<QQuickItem*>(object)};
  QList<QQuickItem*> fields;
  if (!IsEditableText(object)) return fields;
  const QList<QQuickItem*> items = object->findChildren<QQuickItem*>();
  for (QQuickItem* item : items) {
    if (IsTextInput(item) && TextEventTarget(item) == object) fields << item;
  }
  return fields;
}

}  // namespace

std::unique_ptr<QAccessibleEvent> ShownTextEvent(QAccessibleEvent* event) {
  QObject* const object = event->object();
  if (!object) return nullptr;
  FieldWatch& watch = FieldWatch::Instance();
  const QList<QQuickItem*> fields = FieldsToldOn(object);
  for (QQuickItem* field : fields) {
    if (IsTextInput(field)) watch.watch(field);
  }
  const QAccessible::Event type = event->type();
  if (type != QAccessible::TextInserted && type != QAccessible::TextRemoved && type != QAccessible::TextUpdated) {
    return nullptr;
  }
  const QQuickItem* field = nullptr;
  int echoMode = kEchoNormal;
  for (const QQuickItem* candidate : fields) {
    echoMode = watch.hidingEchoMode(candidate);
    if (echoMode != kEchoNormal) {
      field = candidate;
      break;
    }
  }
  if (!field) return nullptr;
  const auto shown = [field, echoMode](const QString& text) { return ShownText(field, text, echoMode); };

  std::unique_ptr<QAccessibleTextCursorEvent> told;
  if (type == QAccessible::TextInserted) {
    const auto* inserted = static_cast<const QAccessibleTextInsertEvent*>(event);
    told = std::make_unique<QAccessibleTextInsertEvent>(object, inserted->changePosition(),
                                                        shown(inserted->textInserted()));
  } else if (type == QAccessible::TextRemoved) {
    const auto* removed = static_cast<const QAccessibleTextRemoveEvent*>(event);
    told =
        std::make_unique<QAccessibleTextRemoveEvent>(object, removed->changePosition(), shown(removed->textRemoved()));
  } else {
    const auto* updated = static_cast<const QAccessibleTextUpdateEvent*>(event);
    told = std::make_unique<QAccessibleTextUpdateEvent>(object, updated->changePosition(),
                                                        shown(updated->textRemoved()), shown(updated->textInserted()));
  }
  told->setChild(event->child());
  told->setCursorPosition(static_cast<const QAccessibleTextCursorEvent*>(event)->cursorPosition());
  return told;
}

}  // namespace KOV

#include "hidden_text_events.moc"
