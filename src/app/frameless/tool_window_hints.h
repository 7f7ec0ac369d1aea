// ToolWindowHints: keeps the application's tool windows (the panel, the meeting bar, the
// reminders and notices, the screenshot previews) out of the desktop's task bar and pager.
// Installed once on the application object; on X11 it adds _NET_WM_STATE_SKIP_TASKBAR and
// _NET_WM_STATE_SKIP_PAGER to a tool window each time just before the window is mapped.
#pragma once

#include <QObject>

class QWindow;

class ToolWindowHints : public QObject {
  Q_OBJECT

 public:
  explicit ToolWindowHints(QObject* parent = nullptr);

  // Marks the window (when it is a tool window and the platform is X11) as skipping the task bar
  // and pager; the window's native window is created when needed. Other windows are left alone.
  static void Apply(QWindow* window);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
};
