// What screen readers are told of a text change of a field that hides what is typed (a password):
// the text events Qt Quick 6.4 sends for a text field (a text set, such as a popup emptying its
// password field as it closes: one update holding the whole old and new text, on the field, or on
// the item above it whose Accessible role is EditableText where the field's own is not) reach the
// next handler (Qt's bridge to the screen readers) through the program's accessibility layer with
// one mask character per character of the text, the field's own mask, or with no text for a field
// that shows nothing; also when the field stopped hiding its text in the same pass of the event
// loop as the text changed. A field that shows its text tells it. Offscreen no screen reader can be
// switched on, and then neither Qt Quick nor Qt hands any event to the update handlers: each row
// hands what Qt Quick sends to the handler the layer installed, as Qt does while a screen reader
// runs; the desktop check accessibility_check hears the real events over the bus.
#include <QAccessible>
#include <QCoreApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QTest>
#include <memory>

#include "app/accessibility/quick_accessibility.h"

namespace {

const QString kTyped = QStringLiteral("pw4zyxq9");

// A text event as it reached the handler after the layer.
struct Told {
  QAccessible::Event type = QAccessible::InvalidEvent;
  QObject* object = nullptr;
  int position = -1;
  QString removed;
  QString inserted;
};

// The handler the layer installed: Qt hands it each event while a screen reader runs.
QAccessible::UpdateHandler g_layer = nullptr;

void Tell(QAccessibleEvent* event) { g_layer(event); }

QList<Told>& Heard() {
  static QList<Told> heard;
  return heard;
}

// The handler the layer hands events on to, in place of Qt's bridge.
void Hear(QAccessibleEvent* event) {
  Told told;
  told.type = event->type();
  told.object = event->object();
  switch (event->type()) {
    case QAccessible::TextInserted: {
      const auto* inserted = static_cast<QAccessibleTextInsertEvent*>(event);
      told.position = inserted->changePosition();
      told.inserted = inserted->textInserted();
      break;
    }
    case QAccessible::TextRemoved: {
      const auto* removed = static_cast<QAccessibleTextRemoveEvent*>(event);
      told.position = removed->changePosition();
      told.removed = removed->textRemoved();
      break;
    }
    case QAccessible::TextUpdated: {
      const auto* updated = static_cast<QAccessibleTextUpdateEvent*>(event);
      told.position = updated->changePosition();
      told.removed = updated->textRemoved();
      told.inserted = updated->textInserted();
      break;
    }
    default:
      return;
  }
  Heard().append(told);
}

// A text field in an item; the field's role is EditableText unless the item above it has it.
QByteArray FieldQml(const QString& echoMode, const QString& mask, bool roleAbove) {
  const QString qml =
      QStringLiteral(
          "import QtQuick\n"
          "import QtQuick.Controls\n"
          "Item {\n"
          "  Item {\n"
          "    objectName: 'above'\n"
          "    %1\n"
          "    TextField {\n"
          "      objectName: 'field'\n"
          "      echoMode: TextInput.%2\n"
          "      %3\n"
          "      Accessible.role: Accessible.%4\n"
          "      Accessible.name: 'Password'\n"
          "    }\n"
          "  }\n"
          "}\n")
          .arg(roleAbove ? QStringLiteral("Accessible.role: Accessible.EditableText") : QString(), echoMode,
               mask.isEmpty() ? QString() : QStringLiteral("passwordCharacter: '%1'").arg(mask),
               roleAbove ? QStringLiteral("Client") : QStringLiteral("EditableText"));
  return qml.toUtf8();
}

enum class Change { Set, Inserted, Removed };
// What happens to the field's echo mode before its text changes: nothing, shown in the same pass of
// the event loop, shown in an earlier pass.
enum class Shown { Never, ThisPass, EarlierPass };

}  // namespace

Q_DECLARE_METATYPE(Change)
Q_DECLARE_METATYPE(Shown)

class HiddenTextEventsTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    QQuickStyle::setStyle(QStringLiteral("Basic"));  // as the program sets it
    QAccessible::installUpdateHandler(&Hear);
    KOV::InstallQuickAccessibility();  // as the program does: its filter comes before Hear
    g_layer = QAccessible::installUpdateHandler(nullptr);
    QAccessible::installUpdateHandler(g_layer);
    QVERIFY(g_layer && g_layer != &Hear);
  }

  void toldTexts_data() {
    QTest::addColumn<QString>("echoMode");
    QTest::addColumn<QString>("mask");  // the field's passwordCharacter, else its default
    QTest::addColumn<bool>("roleAbove");
    QTest::addColumn<Shown>("shown");
    QTest::addColumn<Change>("change");
    QTest::addColumn<bool>("hidden");  // whether the told texts are masked (else as typed)

    const QString password = QStringLiteral("Password");
    QTest::newRow("password, emptied") << password << QString() << false << Shown::Never << Change::Set << true;
    QTest::newRow("password, inserted") << password << QString() << false << Shown::Never << Change::Inserted << true;
    QTest::newRow("password, removed") << password << QString() << false << Shown::Never << Change::Removed << true;
    QTest::newRow("password, own mask") << password << QStringLiteral("*") << false << Shown::Never << Change::Set
                                        << true;
    QTest::newRow("password, told on the item above")
        << password << QString() << true << Shown::Never << Change::Set << true;
    QTest::newRow("password echo on edit, emptied")
        << QStringLiteral("PasswordEchoOnEdit") << QString() << false << Shown::Never << Change::Set << true;
    QTest::newRow("no echo, emptied") << QStringLiteral("NoEcho") << QString() << false << Shown::Never << Change::Set
                                      << true;
    QTest::newRow("password shown in the same pass, emptied")
        << password << QString() << false << Shown::ThisPass << Change::Set << true;
    QTest::newRow("password shown in the same pass, told on the item above")
        << password << QString() << true << Shown::ThisPass << Change::Set << true;
    QTest::newRow("password shown earlier, emptied")
        << password << QString() << false << Shown::EarlierPass << Change::Set << false;
    QTest::newRow("normal, emptied") << QStringLiteral("Normal") << QString() << false << Shown::Never << Change::Set
                                     << false;
    QTest::newRow("normal, told on the item above")
        << QStringLiteral("Normal") << QString() << true << Shown::Never << Change::Set << false;
  }

  void toldTexts() {
    QFETCH(QString, echoMode);
    QFETCH(QString, mask);
    QFETCH(bool, roleAbove);
    QFETCH(Shown, shown);
    QFETCH(Change, change);
    QFETCH(bool, hidden);

    QQmlEngine engine;
    QQmlComponent component(&engine);
    component.setData(FieldQml(echoMode, mask, roleAbove), QUrl(QStringLiteral("qrc:/hidden_text_events.qml")));
    const std::unique_ptr<QObject> root(component.create());
    QVERIFY2(root, qPrintable(component.errorString()));
    auto* field = root->findChild<QQuickItem*>(QStringLiteral("field"));
    QVERIFY(field);
    // Qt Quick tells the field's changes on the nearest object from it up whose role is EditableText.
    QObject* const target = roleAbove ? root->findChild<QObject*>(QStringLiteral("above")) : field;
    QVERIFY(target);

    // Typed: the caret moved after each key (what Qt Quick tells of typing).
    field->setProperty("text", kTyped);
    QAccessibleTextCursorEvent caret(target, static_cast<int>(kTyped.size()));
    Tell(&caret);
    QCoreApplication::processEvents();

    if (shown != Shown::Never) field->setProperty("echoMode", 0);  // TextInput.Normal
    if (shown == Shown::EarlierPass) QCoreApplication::processEvents();

    Heard().clear();
    const QChar maskCharacter = field->property("passwordCharacter").toString().front();
    switch (change) {
      case Change::Set: {
        // As a popup empties the field while it closes.
        field->setProperty("text", QString());
        QAccessibleTextUpdateEvent updated(target, 0, kTyped, QString());
        Tell(&updated);
        break;
      }
      case Change::Inserted: {
        QAccessibleTextInsertEvent inserted(target, 2, kTyped.mid(2, 3));
        Tell(&inserted);
        break;
      }
      case Change::Removed: {
        QAccessibleTextRemoveEvent removed(target, 2, kTyped.mid(2, 3));
        Tell(&removed);
        break;
      }
    }

    QCOMPARE(Heard().size(), 1);
    const Told told = Heard().front();
    QCOMPARE(told.object, target);
    const auto as = [&](const QString& typed) {
      if (!hidden) return typed;
      return echoMode == QLatin1String("NoEcho") ? QString() : QString(typed.size(), maskCharacter);
    };
    switch (change) {
      case Change::Set:
        QCOMPARE(told.type, QAccessible::TextUpdated);
        QCOMPARE(told.position, 0);
        QCOMPARE(told.removed, as(kTyped));
        QCOMPARE(told.inserted, QString());
        break;
      case Change::Inserted:
        QCOMPARE(told.type, QAccessible::TextInserted);
        QCOMPARE(told.position, 2);
        QCOMPARE(told.inserted, as(kTyped.mid(2, 3)));
        break;
      case Change::Removed:
        QCOMPARE(told.type, QAccessible::TextRemoved);
        QCOMPARE(told.position, 2);
        QCOMPARE(told.removed, as(kTyped.mid(2, 3)));
        break;
    }
    if (!mask.isEmpty() && hidden) QCOMPARE(maskCharacter, mask.front());
  }
};

QTEST_MAIN(HiddenTextEventsTest)

#include "test_hidden_text_events.moc"
