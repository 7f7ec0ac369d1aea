/*
 * Prepares the folders a launch writes to and sends Qt's messages into its log. InitLogPath builds
 * a date folder, a session folder in it and the log file, and only then installs
 * CustomQtMessageHandler, so routed messages find the file already set up.
 */
#include "main/log_setup.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QStandardPaths>
#include <QTime>

#include <cstdio>

#include "utilities/helper/helper.h"
#include "utilities/log/llog.h"

namespace KOV {

void PrepareDataFolder() {
  const QString folder = QStandardPaths::standardLocations(QStandardPaths::AppLocalDataLocation).value(0);
  if (QDir(folder).exists()) return;
  if (!QDir().mkpath(folder)) std::fputs("failed to create log dir\n", stderr);
}

std::string InitLogPath(const QDateTime& launch) {
  Helper::CheckLogFilePath();
  const QString logDir = Helper::LogDirectory();
  const QString date = launch.date().toString(QStringLiteral("yyyy_MM_dd"));
  // The time names both folder and file: a launch at 14:05:09 gets 14_05_09/14_05_09.log, and a
  // second one within that second shares them.
  const QString time = launch.time().toString(QStringLiteral("hh_mm_ss"));

  const QString dateFolder = logDir + QLatin1Char('/') + date;
  // mkdir creates a single level, so the date folder has to come before the session folder.
  if (!QDir(dateFolder).exists()) QDir().mkdir(dateFolder);
  const QString session = dateFolder + QLatin1Char('/') + time;
  if (!QDir(session).exists()) QDir().mkdir(session);

  const QString file = session + QLatin1Char('/') + time + QStringLiteral(".log");
  cor::LLog::Instance().DupLogToFile(file.toLocal8Bit().toStdString());
  qInstallMessageHandler(CustomQtMessageHandler);
  return session.toUtf8().toStdString();
}

void CustomQtMessageHandler(QtMsgType /*type*/, const QMessageLogContext& context, const QString& message) {
  if (message.contains(QLatin1String("OpenType support missing"))) return;
  // Qt leaves file and function null when a message carries no context, and streaming a null char
  // pointer is undefined.
  LOG(INFO) << "framework message:  " << message.toLocal8Bit().toStdString()
            << ", source file: " << (context.file ? context.file : "")
            << ", source function: " << (context.function ? context.function : "");
}

}  // namespace KOV
