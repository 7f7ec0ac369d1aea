// FluFramelessStub: a plain item registered as "FluFrameless" 1.0, so that every name the
// program's QML module table lists resolves. No window of the program uses it.
#pragma once

#include <QQuickItem>

class FluFramelessStub : public QQuickItem {
  Q_OBJECT

 public:
  explicit FluFramelessStub(QQuickItem* parent = nullptr) : QQuickItem(parent) {}
};
