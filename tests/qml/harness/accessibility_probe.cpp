#include "accessibility_probe.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QAccessibleInterface>
#include <QAccessibleTextInterface>
#include <QAccessibleValueInterface>

#include <utility>

namespace KOV::test {

namespace {

QAccessibleInterface* Interface(QObject* item) {
  return item ? QAccessible::queryAccessibleInterface(item) : nullptr;
}

}  // namespace

AccessibilityProbe::AccessibilityProbe(QObject* parent) : QObject(parent) {}

int AccessibilityProbe::role(QObject* item) const {
  QAccessibleInterface* iface = Interface(item);
  return iface ? static_cast<int>(iface->role()) : -1;
}

QString AccessibilityProbe::name(QObject* item) const {
  QAccessibleInterface* iface = Interface(item);
  return iface ? iface->text(QAccessible::Name) : QString();
}

bool AccessibilityProbe::inTree(QObject* item) const {
  QAccessibleInterface* iface = Interface(item);
  QAccessibleInterface* parent = iface ? iface->parent() : nullptr;
  return parent && parent->indexOfChild(iface) >= 0;
}

QString AccessibilityProbe::description(QObject* item) const {
  QAccessibleInterface* iface = Interface(item);
  return iface ? iface->text(QAccessible::Description) : QString();
}

QStringList AccessibilityProbe::states(QObject* item) const {
  QStringList names;
  QAccessibleInterface* iface = Interface(item);
  if (!iface) return names;
  const QAccessible::State state = iface->state();
  const std::pair<bool, const char*> flags[] = {
      {state.disabled, "disabled"},   {state.checked, "checked"},     {state.selected, "selected"},
      {state.focusable, "focusable"}, {state.focused, "focused"},     {state.invisible, "invisible"},
      {state.modal, "modal"},         {state.checkable, "checkable"}};
  for (const auto& [set, name] : flags) {
    if (set) names << QString::fromLatin1(name);
  }
  return names;
}

QVariant AccessibilityProbe::text(QObject* item) const {
  QAccessibleInterface* iface = Interface(item);
  QAccessibleTextInterface* text = iface ? iface->textInterface() : nullptr;
  if (!text) return {};
  return QVariantMap{{QStringLiteral("count"), text->characterCount()},
                     {QStringLiteral("text"), text->text(0, text->characterCount())}};
}

QStringList AccessibilityProbe::textLines(QObject* item) const {
  QStringList lines;
  QAccessibleInterface* iface = Interface(item);
  QAccessibleTextInterface* text = iface ? iface->textInterface() : nullptr;
  for (int offset = 0; text && offset < text->characterCount();) {
    int start = -1;
    int end = -1;
    lines << text->textAtOffset(offset, QAccessible::LineBoundary, &start, &end);
    if (end <= offset) break;
    offset = end;
  }
  return lines;
}

QRect AccessibilityProbe::characterRect(QObject* item, int offset) const {
  QAccessibleInterface* iface = Interface(item);
  QAccessibleTextInterface* text = iface ? iface->textInterface() : nullptr;
  if (!text) return {};
  return text->characterRect(offset).translated(-iface->rect().topLeft());
}

QStringList AccessibilityProbe::childNames(QObject* item) const {
  QStringList names;
  QAccessibleInterface* iface = Interface(item);
  for (int i = 0; iface && i < iface->childCount(); ++i) {
    if (QAccessibleInterface* child = iface->child(i)) names << child->text(QAccessible::Name);
  }
  return names;
}

QStringList AccessibilityProbe::actionNames(QObject* item) const {
  QAccessibleInterface* iface = Interface(item);
  QAccessibleActionInterface* actions = iface ? iface->actionInterface() : nullptr;
  return actions ? actions->actionNames() : QStringList();
}

bool AccessibilityProbe::doAction(QObject* item, const QString& action) const {
  QAccessibleInterface* iface = Interface(item);
  QAccessibleActionInterface* actions = iface ? iface->actionInterface() : nullptr;
  if (!actions || !actions->actionNames().contains(action)) return false;
  actions->doAction(action);
  return true;
}

QVariantMap AccessibilityProbe::value(QObject* item) const {
  QAccessibleInterface* iface = Interface(item);
  QAccessibleValueInterface* value = iface ? iface->valueInterface() : nullptr;
  if (!value) return {};
  return {{QStringLiteral("current"), value->currentValue()},
          {QStringLiteral("minimum"), value->minimumValue()},
          {QStringLiteral("maximum"), value->maximumValue()},
          {QStringLiteral("step"), value->minimumStepSize()}};
}

bool AccessibilityProbe::setValue(QObject* item, const QVariant& current) const {
  QAccessibleInterface* iface = Interface(item);
  QAccessibleValueInterface* value = iface ? iface->valueInterface() : nullptr;
  if (!value) return false;
  value->setCurrentValue(current);
  return true;
}

}  // namespace KOV::test
