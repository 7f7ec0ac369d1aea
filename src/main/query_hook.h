// Whole-application test builds only: answers where the visible Qt Quick items are, so that a
// desktop walk can point and click like a user. One request line, one answer line, over a local
// socket in the user's runtime folder:
//   rect <objectName>            -> "x y w h" on the screen in device pixels (the first visible
//                                   match) or "none"
//   prop <objectName> <property> -> the property's value as text (one line) or "none"
//   names                        -> the objectNames of every visible item, space-separated
//   texts                        -> the non-empty `text` of every visible item, tab-separated
//   handler <0|1>                -> "ok": the outside-action recorder answers the next file
//                                   handler queries with "none" (0) or "an application" (1);
//                                   "none" when no recorder is installed
//   accessible                   -> the accessibility tree of every visible window as one line of
//                                   JSON: [{depth, role, name, object, showing, rect}, ...] in
//                                   depth-first order, rect being where the item is on the screen
//   unexposed                    -> the visible, enabled items that take the focus by Tab but
//                                   are in no window's accessibility tree, as one line of JSON:
//                                   [{object, type, rect}, ...]
//   popup                        -> the open menu: "none", "open", or "holding" once the X server
//                                   granted it the keyboard and the pointer
//   traymenu                     -> "ok" once the tray menu opened as a status-notifier host asks
//                                   for it (no click), "none" without a tray icon
//   focus                        -> the X window id of the program's focus window, "hidden" while
//                                   that window has been hidden, or "none" while the program is
//                                   not the active application
// Release builds have no such socket.
#pragma once

#include "kov_build_config.h"

#if KOV_TEST_SEAMS

#include <QByteArray>
#include <QObject>
#include <QString>

class QLocalServer;
class QLocalSocket;

namespace KOV {

class QueryHook : public QObject {
  Q_OBJECT
 public:
  explicit QueryHook(QObject* parent = nullptr);
  // Listens on `path` (a stale socket file there is replaced); false when that fails.
  bool listen(const QString& path);
  QString path() const;

  // The answer to one request line (without its newline).
  static QByteArray answer(const QByteArray& request);

 private:
  void onConnection();
  void onReadable(QLocalSocket* socket);

  QLocalServer* server_ = nullptr;
};

// The runtime folder's socket name the walk connects to.
QString QueryHookPath();
// Starts the hook of the running application (logs where it listens).
void StartQueryHook(QObject* parent);

}  // namespace KOV

#endif  // KOV_TEST_SEAMS
