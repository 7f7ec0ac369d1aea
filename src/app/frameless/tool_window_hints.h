// ToolWindowHints: keeps the application's tool windows (the panel, the meeting bar, the
// screenshot previews) out of the desktop's task bar and pager.
// Installed once on the application object; on X11 it marks a tool window with
// _NET_WM_STATE_SKIP_TASKBAR and _NET_WM_STATE_SKIP_PAGER before it is mapped and asks the window
// manager for the same once it is shown (the toolkit may map a new native window in between).
#pragma once

#include <QObject>
#include <QSet>

class QWindow;

class ToolWindowHints : public QObject {
  Q_OBJECT

 public:
  explicit ToolWindowHints(QObject* parent = nullptr);
  // Leaves the application's event filters.
  ~ToolWindowHints() override;

  // Marks the window (when it is a tool window and the platform is X11) as skipping the task bar
  // and pager: in its state property and, when it is mapped, through the window manager. Other
  // windows are left alone.
  static void Apply(QWindow* window);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QSet<const QObject*> shown_;  // shown, not yet exposed: compared only, never dereferenced
};
