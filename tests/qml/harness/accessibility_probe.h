// The QML singleton "KovTest" Accessibility: what a screen reader gets from an item through Qt's
// accessibility interface (role, actions, value range), and its actions and value writes, so
// tests operate controls exactly as an assistive technology does. Offscreen, Qt 6.4 cannot be
// switched to "a screen reader is running" through its public API, so Quick Controls do not set up
// their accessible side by themselves there: an item is reached when it declares an Accessible
// property, as every control of the library does.
#pragma once

#include <QObject>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

namespace KOV::test {

class AccessibilityProbe : public QObject {
  Q_OBJECT
 public:
  explicit AccessibilityProbe(QObject* parent = nullptr);

  // The item's accessible role (QAccessible::Role), or -1 without an interface.
  Q_INVOKABLE int role(QObject* item) const;
  // The item's accessible name.
  Q_INVOKABLE QString name(QObject* item) const;
  // The item's accessible description.
  Q_INVOKABLE QString description(QObject* item) const;
  // The item's accessible states that are set, by name: "disabled", "checked", "selected",
  // "focusable", "focused", "invisible", "modal", "checkable".
  Q_INVOKABLE QStringList states(QObject* item) const;
  // What the item's text interface holds, or undefined without one.
  Q_INVOKABLE QVariant text(QObject* item) const;
  // The item's text line by line, as the text interface gives its lines.
  Q_INVOKABLE QStringList textLines(QObject* item) const;
  // What the text interface answers to questions for the text before, at or after an offset, as a
  // screen reader asks them: questions [{ side: "before", "at" or "after", boundary: "char",
  // "word", "sentence", "line", "paragraph" or "none", offset }], answers in the same order
  // { text, start, end }, or { failure } for a question that did not return (each is asked in a
  // child process under a bound of processor time: bounded_questions.h).
  Q_INVOKABLE QVariantList textAround(QObject* item, const QVariantList& questions) const;
  // Where the text interface has the character at offset, relative to the item's own rectangle.
  Q_INVOKABLE QRect characterRect(QObject* item, int offset) const;
  // Whether a screen reader reaches the item: its accessible parent lists it among its children.
  Q_INVOKABLE bool inTree(QObject* item) const;
  // The names of the item's children in the accessible tree, in order.
  Q_INVOKABLE QStringList childNames(QObject* item) const;
  // The names of the actions the item offers ("Press", "Toggle", "Increase", ...).
  Q_INVOKABLE QStringList actionNames(QObject* item) const;
  // Runs the action named action if the item offers it; false when it does not.
  Q_INVOKABLE bool doAction(QObject* item, const QString& action) const;
  // { current, minimum, maximum, step } of the item's value interface, or an empty map without one.
  Q_INVOKABLE QVariantMap value(QObject* item) const;
  // Sets the current value through the value interface; false without one.
  Q_INVOKABLE bool setValue(QObject* item, const QVariant& value) const;
};

}  // namespace KOV::test
