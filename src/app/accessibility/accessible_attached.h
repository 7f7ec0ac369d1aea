// Finding an item's Accessible attached object (what QML's `Accessible.role`, `.name`, `.ignored`
// set): Qt Quick keeps it as a child of the item, and its class is not public.
#pragma once

#include <QObject>

namespace KOV {

// The object's Accessible attached object, or null when QML set none on it.
inline const QObject* AccessibleAttachedOf(const QObject* object) {
  const QObjectList& children = object->children();
  for (const QObject* child : children) {
    if (child->inherits("QQuickAccessibleAttached")) return child;
  }
  return nullptr;
}

}  // namespace KOV
