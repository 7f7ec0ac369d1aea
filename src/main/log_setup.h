// Start-up pieces of main that prepare where the program writes: the application data folder,
// the per-launch log folder and file, and the routing of Qt's own messages into the log.
#pragma once

#include <QDateTime>
#include <QString>
#include <QtGlobal>

#include <string>

class QMessageLogContext;

namespace KOV {

// Creates the application data folder with its parents when it is missing; on failure writes
// "failed to create log dir" to standard error and start-up goes on.
void PrepareDataFolder();

// Deletes old logs, creates <log dir>/<yyyy_MM_dd>/<hh_mm_ss>, opens <hh_mm_ss>.log in it for
// append, installs CustomQtMessageHandler and returns the session folder (UTF-8). The folder
// names are those of `launch`, the current local time by default.
std::string InitLogPath(const QDateTime& launch = QDateTime::currentDateTime());

// Qt's messages become I lines "framework message:  <text>, source file: <file>, source
// function: <function>"; messages about missing OpenType support are dropped.
void CustomQtMessageHandler(QtMsgType type, const QMessageLogContext& context, const QString& message);

}  // namespace KOV
