// WindowPositionSync: keeps the toolkit's idea of where a top-level window is in step with where
// the X server has it. A window manager that puts a newly mapped window into its frame can leave
// the toolkit with the frame's first position (the screen's corner) for a while, though the
// window is where the program placed it; everything that asks the toolkit where the window's
// items are (screen readers through the accessibility bridge, pop-up placement) is then that far
// off. Only that case is corrected: when the server has the window at the place the program gave
// it before showing it, the toolkit is told so; a window is never moved anywhere else. Installed
// once on the application object; other platforms are left alone.
#pragma once

#include <QHash>
#include <QObject>
#include <QPoint>
#include <optional>

class QWindow;

class WindowPositionSync : public QObject {
  Q_OBJECT

 public:
  explicit WindowPositionSync(QObject* parent = nullptr);
  // Leaves the application's event filters.
  ~WindowPositionSync() override;

  // Where the X server has the window's top-left corner, in the toolkit's (scaled) pixels; none
  // off X11, for a window without a native window or when the server does not answer.
  static std::optional<QPoint> ScreenPosition(QWindow* window);
  // When the X server has the window at `placed` and the toolkit has it elsewhere, gives the
  // toolkit that position (the server already has it: nothing moves); true when it did.
  static bool Sync(QWindow* window, QPoint placed);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QHash<const QObject*, QPoint> placed_;  // shown windows: compared only, never dereferenced
};
