/*
 * Asks Qt's accessibility layer what it exposes for an item: role, names, states, text, actions
 * and value. Each question looks the item's interface up afresh through one helper, then takes the
 * text, action or value sub-interface it needs, and nothing about an item is kept between calls. A
 * null item or an absent interface gives an empty, false or -1 result instead of a crash.
 * Questions about text around an offset go through AskBounded, so one that never returns costs its
 * own answer and not the whole run.
 */
#include "accessibility_probe.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QAccessibleInterface>
#include <QAccessibleTextInterface>
#include <QAccessibleValueInterface>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>

#include <utility>

#include "bounded_questions.h"

namespace KOV::test {

namespace {

// A null item and an item without an accessible interface both come back as nullptr, so callers
// need one check. QAccessible's cache owns the result: don't delete it.
QAccessibleInterface* Interface(QObject* item) {
  return item ? QAccessible::queryAccessibleInterface(item) : nullptr;
}

}  // namespace

AccessibilityProbe::AccessibilityProbe(QObject* parent) : QObject(parent) {}

// -1 lies outside QAccessible's roles, so a missing interface differs from NoRole, which is 0.
int AccessibilityProbe::role(QObject* item) const {
  QAccessibleInterface* iface = Interface(item);
  return iface ? static_cast<int>(iface->role()) : -1;
}

QString AccessibilityProbe::name(QObject* item) const {
  QAccessibleInterface* iface = Interface(item);
  return iface ? iface->text(QAccessible::Name) : QString();
}

// Checks the link from both ends: an interface can name a parent that does not list it among its
// children, and then this is false.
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
  // The names come out in the order of this table, whatever the item; a state not listed here is
  // dropped.
  const std::pair<bool, const char*> flags[] = {
      {state.disabled, "disabled"},   {state.checked, "checked"},     {state.selected, "selected"},
      {state.focusable, "focusable"}, {state.focused, "focused"},     {state.invisible, "invisible"},
      {state.modal, "modal"},         {state.checkable, "checkable"}};
  for (const auto& [set, name] : flags) {
    if (set) names << QString::fromLatin1(name);
  }
  return names;
}

// No text interface gives an invalid QVariant, while an empty text gives a map with count 0.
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
    // An end at or before offset would ask for the same line forever. With 10 characters and a
    // first line ending at 6, the offsets asked are 0 and 6; if end stays -1, the loop stops after
    // one line.
    if (end <= offset) break;
    offset = end;
  }
  return lines;
}

QVariantList AccessibilityProbe::textAround(QObject* item, const QVariantList& questions) const {
  static const QHash<QString, QAccessible::TextBoundaryType> kBoundaries{
      {QStringLiteral("char"), QAccessible::CharBoundary},
      {QStringLiteral("word"), QAccessible::WordBoundary},
      {QStringLiteral("sentence"), QAccessible::SentenceBoundary},
      {QStringLiteral("line"), QAccessible::LineBoundary},
      {QStringLiteral("paragraph"), QAccessible::ParagraphBoundary},
      {QStringLiteral("none"), QAccessible::NoBoundary}};
  QVariantList answers;
  QAccessibleInterface* iface = Interface(item);
  QAccessibleTextInterface* text = iface ? iface->textInterface() : nullptr;
  if (!text) return answers;
  const auto ask = [&](int index) {
    const QVariantMap question = questions[index].toMap();
    const QString side = question.value(QStringLiteral("side")).toString();
    // An unknown boundary name falls back to the enum's zero value, CharBoundary.
    const QAccessible::TextBoundaryType boundary =
        kBoundaries.value(question.value(QStringLiteral("boundary")).toString());
    const int offset = question.value(QStringLiteral("offset")).toInt();
    // -2 marks offsets the call never wrote, as distinct from a -1 it reports itself.
    int start = -2;
    int end = -2;
    // Any side other than "before" or "after" asks at the offset.
    const QString found = side == QLatin1String("before") ? text->textBeforeOffset(offset, boundary, &start, &end)
                          : side == QLatin1String("after") ? text->textAfterOffset(offset, boundary, &start, &end)
                                                           : text->textAtOffset(offset, boundary, &start, &end);
    const QJsonObject answer{
        {QStringLiteral("text"), found}, {QStringLiteral("start"), start}, {QStringLiteral("end"), end}};
    // The answer has to travel back from AskBounded as bytes, hence the JSON.
    return QJsonDocument(answer).toJson(QJsonDocument::Compact);
  };
  for (const BoundedAnswer& answer : AskBounded(static_cast<int>(questions.size()), ask)) {
    if (answer.answered) {
      answers << QJsonDocument::fromJson(answer.answer).object().toVariantMap();
    } else {
      // A failed question keeps its place in the list, so answer i still belongs to question i.
      answers << QVariantMap{{QStringLiteral("failure"), answer.failure}};
    }
  }
  return answers;
}

QRect AccessibilityProbe::characterRect(QObject* item, int offset) const {
  QAccessibleInterface* iface = Interface(item);
  QAccessibleTextInterface* text = iface ? iface->textInterface() : nullptr;
  if (!text) return {};
  // characterRect is in screen coordinates; taking off the item's corner makes it relative to the
  // item. A character at (110, 55) in an item at (100, 50) gives (10, 5).
  return text->characterRect(offset).translated(-iface->rect().topLeft());
}

QStringList AccessibilityProbe::childNames(QObject* item) const {
  QStringList names;
  QAccessibleInterface* iface = Interface(item);
  for (int i = 0; iface && i < iface->childCount(); ++i) {
    // A null child is skipped, so later names move up and a position here may differ from the
    // child index.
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
  // The interface's doAction returns nothing, so the name is looked up first: true means the
  // action was offered and invoked, not that it had an effect.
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
  // The setter reports nothing back, so true means a value interface was there; read value() again
  // to see what the item took.
  value->setCurrentValue(current);
  return true;
}

}  // namespace KOV::test
