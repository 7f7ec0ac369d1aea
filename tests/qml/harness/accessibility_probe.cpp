#include "accessibility_probe.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QAccessibleInterface>
#include <QAccessibleValueInterface>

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
