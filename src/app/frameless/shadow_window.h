// ShadowWindow: the top-level window type of the program's own QML windows. It has no system
// frame, can stay on top of other windows, and reports gaining and losing activation so that the
// QML can hide a window that lost the focus. Registered for QML as "ShadowWindow" 1.0.
#pragma once

#include <QQuickWindow>

class ShadowWindow : public QQuickWindow {
  Q_OBJECT
  Q_PROPERTY(bool topmost READ topmost WRITE setTopmost NOTIFY topmostChanged)

 public:
  explicit ShadowWindow(QWindow* parent = nullptr);

  bool topmost() const { return topmost_; }
  // Stores the value; the window flag follows at the next componentComplete or native window change.
  void setTopmost(bool value);

  // Called by the QML windows from Component.onCompleted: the chrome and the stays-on-top flag.
  Q_INVOKABLE void componentComplete();
  // Applies the native chrome to the native window (creating it when needed).
  void enableShadow();
  // Sets or clears the stays-on-top flag from `topmost`.
  void updateTopmostFlag();

 signals:
  void topmostChanged();
  void windowActivationChanged(bool active);

 protected:
  bool event(QEvent* event) override;

 private:
  bool topmost_ = false;
};
