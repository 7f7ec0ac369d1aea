#include "app/accessibility/quick_accessibility.h"

#include <QAccessible>
#include <QFont>
#include <QList>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRect>
#include <QStringList>
#include <QTextLayout>
#include <QTextOption>
#include <QVariant>

#include <algorithm>
#include <memory>
#include <utility>

#include "app/accessibility/accessibility_events.h"
#include "app/accessibility/accessible_attached.h"
#include "app/accessibility/field_text.h"
#include "app/accessibility/hidden_text.h"
#include "app/accessibility/text_boundaries.h"

namespace KOV {
namespace {

constexpr QChar kSoftHyphen(0x00AD);

QString WithoutSoftHyphens(QString text) {
  text.remove(kSoftHyphen);
  return text;
}

// A text of an interface as screen readers get it: without soft hyphens, and no description that
// only repeats the name (a reader would say it twice).
QString ReadText(const QAccessibleInterface* iface, QAccessible::Text type) {
  QString text = WithoutSoftHyphens(iface->text(type));
  if (type == QAccessible::Description && text == WithoutSoftHyphens(iface->text(QAccessible::Name))) return QString();
  return text;
}

// ---- Modal popups ----

// The layer above a window's content in which Qt Quick shows the window's popups.
QQuickItem* OverlayOf(const QQuickWindow* window) {
  if (!window || !window->contentItem()) return nullptr;
  const QList<QQuickItem*> children = window->contentItem()->childItems();
  const auto found = std::find_if(children.begin(), children.end(),
                                  [](const QQuickItem* child) { return child->inherits("QQuickOverlay"); });
  return found == children.end() ? nullptr : *found;
}

// Whether the item is the item of an open modal popup: an open popup's item lies in the overlay,
// and the popup owns it.
bool IsOpenModalPopup(const QQuickItem* item) {
  const QObject* popup = item->parent();
  return item->isVisible() && item->parentItem() && item->parentItem()->inherits("QQuickOverlay") && popup &&
         popup->inherits("QQuickPopup") && popup->property("modal").toBool();
}

// Whether an open modal popup of the item's window lies over the item: the item is neither in it
// nor in a popup shown above it.
bool BehindModalPopup(QQuickItem* item) {
  QQuickItem* overlay = OverlayOf(item->window());
  if (!overlay) return false;
  const QList<QQuickItem*> layers = overlay->childItems();
  // Popups stack by z, and those of equal z in the order they were opened.
  const auto above = [&layers](int a, int b) {
    return layers[a]->z() > layers[b]->z() || (layers[a]->z() == layers[b]->z() && a > b);
  };
  int modal = -1;
  for (int i = 0; i < layers.size(); ++i) {
    if (IsOpenModalPopup(layers[i]) && (modal < 0 || above(i, modal))) modal = i;
  }
  if (modal < 0) return false;
  QQuickItem* layer = item;
  while (layer && layer->parentItem() != overlay) layer = layer->parentItem();
  if (!layer) return true;  // the window's content, under every popup
  const int index = static_cast<int>(layers.indexOf(layer));
  return index != modal && !above(index, modal);
}

// ---- Popups ----

// The role the item's Accessible attached object holds (NoRole without one).
QAccessible::Role DeclaredRole(const QQuickItem* item) {
  const QObject* const attached = AccessibleAttachedOf(item);
  return attached ? static_cast<QAccessible::Role>(attached->property("role").toInt()) : QAccessible::NoRole;
}

// ---- Static text laid out ----

// A static text item's text as the Text item lays it out: lines and the characters' places. The
// offsets are those of the text a screen reader gets (without soft hyphens). Empty when the item
// is not a Text item or does not show that text.
class TextLines {
 public:
  TextLines(const QQuickItem* item, const QString& content) {
    if (!item->inherits("QQuickText")) return;
    const QString shown = item->property("text").toString();
    if (WithoutSoftHyphens(shown) != content) return;
    for (int i = 0; i < shown.size(); ++i) {
      if (shown[i] != kSoftHyphen) positions_ << i;
    }
    positions_ << static_cast<int>(shown.size());

    QString laidOut = shown;
    laidOut.replace(QLatin1Char('\n'), QChar::LineSeparator);
    layout_.setText(laidOut);
    layout_.setFont(item->property("font").value<QFont>());
    QTextOption option;
    // Text's wrap modes and alignments are QTextOption's and Qt's.
    option.setWrapMode(static_cast<QTextOption::WrapMode>(item->property("wrapMode").toInt()));
    option.setAlignment(Qt::Alignment(item->property("effectiveHorizontalAlignment").toInt()));
    layout_.setTextOption(option);

    const qreal left = item->property("leftPadding").toReal();
    const qreal top = item->property("topPadding").toReal();
    const qreal width = std::max<qreal>(0, item->width() - left - item->property("rightPadding").toReal());
    const qreal height = item->height() - top - item->property("bottomPadding").toReal();
    const qreal lineHeight = item->property("lineHeight").toReal();
    const bool fixedHeight = item->property("lineHeightMode").toInt() == 1;  // Text.FixedHeight
    qreal y = 0;
    layout_.beginLayout();
    for (QTextLine line = layout_.createLine(); line.isValid(); line = layout_.createLine()) {
      line.setLineWidth(width);
      line.setPosition(QPointF(left, y));
      const qreal step = fixedHeight ? lineHeight : line.height() * lineHeight;
      heights_ << step;
      y += step;
    }
    layout_.endLayout();
    const int vertical = item->property("verticalAlignment").toInt();
    top_ = top + (vertical == Qt::AlignVCenter ? (height - y) / 2 : vertical == Qt::AlignBottom ? height - y : 0);
  }

  bool isEmpty() const { return heights_.isEmpty(); }

  // The line holding the character at offset (the last line for the end of the text).
  int lineOf(int offset) const {
    const int position = positions_[std::clamp(offset, 0, static_cast<int>(positions_.size()) - 1)];
    for (int i = 0; i < layout_.lineCount(); ++i) {
      const QTextLine line = layout_.lineAt(i);
      if (position < line.textStart() + line.textLength()) return i;
    }
    return layout_.lineCount() - 1;
  }

  // The offsets at which the lines begin, then the text's length (text_boundaries.h): a line
  // without a character of the read text (soft hyphens alone) is none.
  QList<int> pieces() const {
    QList<int> starts{0};
    const int length = static_cast<int>(positions_.size()) - 1;
    for (int i = 1; i < layout_.lineCount(); ++i) {
      const int start = OffsetOf(layout_.lineAt(i).textStart());
      if (start > starts.back() && start < length) starts << start;
    }
    if (length > 0) starts << length;
    return starts;
  }

  // The character's box in the item.
  QRectF characterRect(int offset) const {
    const int last = static_cast<int>(positions_.size()) - 1;
    offset = std::clamp(offset, 0, last);
    const int index = lineOf(offset);
    const QTextLine line = layout_.lineAt(index);
    const int position = positions_[offset];
    const int lineEnd = line.textStart() + line.textLength();
    const qreal x1 = line.cursorToX(position);
    const qreal x2 = offset < last && positions_[offset + 1] <= lineEnd ? line.cursorToX(positions_[offset + 1]) : x1;
    return QRectF(std::min(x1, x2), top_ + LineTop(index), std::abs(x2 - x1), heights_[index]);
  }

  // The offset of the character at point (in the item), or -1 outside every line.
  int offsetAt(QPointF point) const {
    for (int i = 0; i < layout_.lineCount(); ++i) {
      const qreal lineTop = top_ + LineTop(i);
      if (point.y() >= lineTop && point.y() < lineTop + heights_[i]) {
        const QTextLine line = layout_.lineAt(i);
        return OffsetOf(line.xToCursor(point.x(), QTextLine::CursorOnCharacter));
      }
    }
    return -1;
  }

 private:
  // The offset of the first character at or after a position in the shown text.
  int OffsetOf(int position) const {
    return static_cast<int>(std::lower_bound(positions_.begin(), positions_.end(), position) - positions_.begin());
  }

  qreal LineTop(int index) const {
    qreal y = 0;
    for (int i = 0; i < index; ++i) y += heights_[i];
    return y;
  }

  QTextLayout layout_;
  QList<int> positions_;  // per offset of the read text (and its end): the position in the shown text
  QList<qreal> heights_;  // per line: the height the Text item gives it
  qreal top_ = 0;         // where the first line begins in the item
};

// ---- The interfaces ----

// Qt Quick's interface of an object, asked for everything a class below does not answer itself.
class ForwardingAccessible : public QAccessibleInterface {
 public:
  explicit ForwardingAccessible(QAccessibleInterface* quick) : quick_(quick) {}

  QWindow* window() const override { return quick_->window(); }
  QList<QPair<QAccessibleInterface*, QAccessible::Relation>> relations(
      QAccessible::Relation match) const override {
    return quick_->relations(match);
  }
  QAccessibleInterface* focusChild() const override { return quick_->focusChild(); }
  QAccessibleInterface* childAt(int x, int y) const override { return quick_->childAt(x, y); }
  QAccessibleInterface* parent() const override { return quick_->parent(); }
  QAccessibleInterface* child(int index) const override { return quick_->child(index); }
  int childCount() const override { return quick_->childCount(); }
  int indexOfChild(const QAccessibleInterface* child) const override { return quick_->indexOfChild(child); }
  QString text(QAccessible::Text type) const override { return ReadText(quick_, type); }
  void setText(QAccessible::Text type, const QString& text) override { quick_->setText(type, text); }
  QRect rect() const override { return quick_->rect(); }
  QAccessible::Role role() const override { return quick_->role(); }
  QAccessible::State state() const override { return quick_->state(); }
  QColor foregroundColor() const override { return quick_->foregroundColor(); }
  QColor backgroundColor() const override { return quick_->backgroundColor(); }
  void virtual_hook(int id, void* data) override { quick_->virtual_hook(id, data); }
  void* interface_cast(QAccessible::InterfaceType type) override { return quick_->interface_cast(type); }

 protected:
  // Qt Quick's interface of the object; the accessibility cache owns it and deletes it with the
  // object.
  QAccessibleInterface* const quick_;
};

class ItemAccessible final : public ForwardingAccessible,
                             public QAccessibleActionInterface,
                             public QAccessibleValueInterface,
                             public QAccessibleTextInterface {
 public:
  ItemAccessible(QQuickItem* item, QAccessibleInterface* quick) : ForwardingAccessible(quick), item_(item) {
    // Qt Quick does not tell screen readers when an item is enabled or disabled.
    QObject::connect(item, &QQuickItem::enabledChanged, item, [item]() {
      QAccessible::State changed;
      changed.disabled = true;
      QAccessibleStateChangeEvent event(item, changed);
      QAccessible::updateAccessibility(&event);
    });
  }

  // QAccessibleInterface
  bool isValid() const override { return item_ && quick_->isValid(); }
  QObject* object() const override { return item_; }
  QString text(QAccessible::Text type) const override {
    if (HidesText(item_)) {
      // Qt Quick gives the typed text as the value, and no name while the field hides its text.
      if (type == QAccessible::Value) return ShownText(item_);
      if (type == QAccessible::Name && quick_->text(type).isEmpty()) {
        return WithoutSoftHyphens(item_->property("accessibleName").toString());
      }
    }
    return ReadText(quick_, type);
  }
  void setText(QAccessible::Text type, const QString& text) override {
    if (!Inert()) quick_->setText(type, text);
  }
  QAccessible::Role role() const override {
    // Qt 6.4 gives a popup's item the popup's own role (a dialog) whatever its Accessible.role
    // says (an alert).
    if (item_->inherits("QQuickPopupItem")) {
      const QAccessible::Role declared = DeclaredRole(item_);
      if (declared != QAccessible::NoRole) return declared;
    }
    return quick_->role();
  }
  QAccessible::State state() const override {
    QAccessible::State state = quick_->state();
    if (role() == QAccessible::StaticText && !item_->activeFocusOnTab()) state.focusable = false;
    if (HidesText(item_)) state.passwordEdit = true;
    if (Inert()) {
      state.disabled = true;
      state.focusable = false;
    }
    if (IsOpenModalPopup(item_)) state.modal = true;
    return state;
  }

  void* interface_cast(QAccessible::InterfaceType type) override {
    switch (type) {
      case QAccessible::ActionInterface:
        return quick_->actionInterface() ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
      case QAccessible::ValueInterface:
        return quick_->valueInterface() ? static_cast<QAccessibleValueInterface*>(this) : nullptr;
      case QAccessible::TextInterface: {
        if (role() == QAccessible::StaticText) return static_cast<QAccessibleTextInterface*>(this);
        // Qt Quick's text interface (a text field's) answers the text around an offset with Qt
        // 6.4's defaults: it is never handed out alone.
        QAccessibleTextInterface* quick = quick_->textInterface();
        if (!quick) return nullptr;
        if (HidesText(item_)) {
          if (!hidden_) hidden_ = std::make_unique<HiddenTextInterface>(item_, quick);
          return static_cast<QAccessibleTextInterface*>(hidden_.get());
        }
        if (!field_) field_ = std::make_unique<FieldTextInterface>(quick);
        return static_cast<QAccessibleTextInterface*>(field_.get());
      }
      default:
        return quick_->interface_cast(type);
    }
  }

  // QAccessibleActionInterface
  QStringList actionNames() const override {
    QStringList names;
    for (const QString& name : quick_->actionInterface()->actionNames()) {
      if (!names.contains(name)) names << name;
    }
    if (!state().focusable) names.removeAll(setFocusAction());
    return names;
  }
  QString localizedActionName(const QString& name) const override {
    return quick_->actionInterface()->localizedActionName(name);
  }
  QString localizedActionDescription(const QString& name) const override {
    return quick_->actionInterface()->localizedActionDescription(name);
  }
  void doAction(const QString& name) override {
    if (!Inert() && actionNames().contains(name)) quick_->actionInterface()->doAction(name);
  }
  QStringList keyBindingsForAction(const QString& name) const override {
    return quick_->actionInterface()->keyBindingsForAction(name);
  }

  // QAccessibleValueInterface
  QVariant currentValue() const override { return quick_->valueInterface()->currentValue(); }
  void setCurrentValue(const QVariant& value) override {
    if (!Inert()) quick_->valueInterface()->setCurrentValue(value);
  }
  QVariant maximumValue() const override { return quick_->valueInterface()->maximumValue(); }
  QVariant minimumValue() const override { return quick_->valueInterface()->minimumValue(); }
  QVariant minimumStepSize() const override { return quick_->valueInterface()->minimumStepSize(); }

  // QAccessibleTextInterface, for static text: the text a screen reader reads as its name.
  void selection(int, int* startOffset, int* endOffset) const override { *startOffset = *endOffset = 0; }
  int selectionCount() const override { return 0; }
  void addSelection(int, int) override {}
  void removeSelection(int) override {}
  void setSelection(int, int, int) override {}
  int cursorPosition() const override { return 0; }
  void setCursorPosition(int) override {}
  QString text(int startOffset, int endOffset) const override {
    return Content().mid(startOffset, endOffset - startOffset);
  }
  int characterCount() const override { return static_cast<int>(Content().size()); }
  QString textAtOffset(int offset, QAccessible::TextBoundaryType boundary, int* startOffset,
                       int* endOffset) const override {
    return PieceText(offset, TextSide::At, boundary, startOffset, endOffset);
  }
  QString textBeforeOffset(int offset, QAccessible::TextBoundaryType boundary, int* startOffset,
                           int* endOffset) const override {
    return PieceText(offset, TextSide::Before, boundary, startOffset, endOffset);
  }
  QString textAfterOffset(int offset, QAccessible::TextBoundaryType boundary, int* startOffset,
                          int* endOffset) const override {
    return PieceText(offset, TextSide::After, boundary, startOffset, endOffset);
  }
  QRect characterRect(int offset) const override {
    const QString content = Content();
    if (offset < 0 || offset >= content.size()) return QRect();
    const TextLines lines(item_, content);
    if (lines.isEmpty()) return rect();
    const QRectF box = lines.characterRect(offset);
    return QRect(ToScreen(box.topLeft()), box.size().toSize());
  }
  int offsetAtPoint(const QPoint& point) const override {
    const QString content = Content();
    const TextLines lines(item_, content);
    if (lines.isEmpty()) return rect().contains(point) && !content.isEmpty() ? 0 : -1;
    const QQuickWindow* window = item_->window();
    if (!window) return -1;
    return lines.offsetAt(item_->mapFromScene(QPointF(window->mapFromGlobal(point))));
  }
  void scrollToSubstring(int, int) override {}
  QString attributes(int, int* startOffset, int* endOffset) const override {
    *startOffset = 0;
    *endOffset = characterCount();
    return QString();
  }

 private:
  // An item that nothing may operate now: disabled, or under a modal popup.
  bool Inert() const { return !item_->isEnabled() || BehindModalPopup(item_); }

  // What static text reads out: the plain text a Text item shows (it may be named by what it is,
  // such as a running clock named "Recording time"), the name of any other item.
  QString Content() const {
    if (item_->inherits("QQuickText") && item_->property("textFormat").toInt() == Qt::PlainText) {
      return WithoutSoftHyphens(item_->property("text").toString());
    }
    return text(QAccessible::Name);
  }

  // A point of the item on the screen, as Qt Quick places the item itself there.
  QPoint ToScreen(QPointF point) const {
    const QQuickWindow* window = item_->window();
    return window ? window->mapToGlobal(item_->mapToScene(point).toPoint()) : QPoint();
  }

  // The text around offset (text_boundaries.h): lines as the item shows them, other pieces as the
  // layer finds them in the text (never Qt 6.4's defaults, which do not return for some texts).
  QString PieceText(int offset, TextSide side, QAccessible::TextBoundaryType boundary, int* startOffset,
                    int* endOffset) const {
    const QString content = Content();
    if (boundary == QAccessible::LineBoundary) {
      const TextLines lines(item_, content);
      if (!lines.isEmpty()) return TextAround(content, lines.pieces(), boundary, side, offset, startOffset, endOffset);
    }
    return TextAround(content, boundary, side, offset, startOffset, endOffset);
  }

  QPointer<QQuickItem> item_;
  // The text interface while the item is a text field that hides its text, and while it is one
  // that shows it or another item with a text interface of Qt Quick's (each made when first asked).
  std::unique_ptr<HiddenTextInterface> hidden_;
  std::unique_ptr<FieldTextInterface> field_;
};

// A window's interface: Qt Quick's, but its title is its name only (Qt Quick's gives the title as
// every text, the description too).
class WindowAccessible final : public ForwardingAccessible {
 public:
  WindowAccessible(QQuickWindow* window, QAccessibleInterface* quick) : ForwardingAccessible(quick), window_(window) {}

  bool isValid() const override { return window_ && quick_->isValid(); }
  QObject* object() const override { return window_; }

 private:
  QPointer<QQuickWindow> window_;
};

// ---- The factory ----

// The item whose Qt Quick interface is being made (the factory then steps aside).
QObject* g_making = nullptr;
// The item the factory found without an interface, and the class it was asked for first: Qt asks
// again for each base class of the item, and those questions get the same answer.
QPointer<QObject> g_declined;
QString g_declinedClass;

// Qt asks each factory for an item's (or a window's) interface class by class, the object's own
// class first; Qt Quick's factories answer for a base class (QQuickItem, QQuickPage,
// QQuickWindow), so this one is asked first.
// It lets Qt Quick make its interface (cached for the item as usual) and puts its own in front
// of it: the cache's later entry for an object is the one found for it.
QAccessibleInterface* MakeInterface(const QString& className, QObject* object) {
  auto* item = qobject_cast<QQuickItem*>(object);
  auto* window = qobject_cast<QQuickWindow*>(object);
  if ((!item && !window) || object == g_making) return nullptr;
  if (object == g_declined) {
    if (className != g_declinedClass) return nullptr;
    g_declined = nullptr;
  }
  QObject* const outer = std::exchange(g_making, object);
  QAccessibleInterface* quick = QAccessible::queryAccessibleInterface(object);
  g_making = outer;
  if (!quick) {
    g_declined = object;
    g_declinedClass = className;
    return nullptr;
  }
  if (window) return new WindowAccessible(window, quick);
  return new ItemAccessible(item, quick);
}

}  // namespace

void InstallQuickAccessibility() {
  QAccessible::installFactory(&MakeInterface);
  InstallAccessibilityEvents();
}

}  // namespace KOV
