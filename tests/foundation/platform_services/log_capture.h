// Captures the log lines written while it lives, through the logging library's file sink.
#pragma once

#include <QFile>
#include <QRegularExpression>
#include <QStringList>
#include <QTemporaryDir>

#include "utilities/log/llog.h"

class LogCapture {
 public:
  LogCapture() : path_(dir_.filePath(QStringLiteral("capture.log"))) {
    cor::LLog::Instance().DupLogToFile(path_.toStdString());
  }

  QStringList lines() const {
    QFile file(path_);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
  }

  // Lines at `level` (V, I, W, E) whose text is exactly `text`.
  int count(QChar level, const QString& text) const {
    const QRegularExpression re(QStringLiteral(" %1 [^ ]+:\\d{4,}:  ").arg(level) + QRegularExpression::escape(text) +
                                QStringLiteral("$"));
    int n = 0;
    for (const QString& line : lines()) n += re.match(line).hasMatch() ? 1 : 0;
    return n;
  }

  // Lines at `level` whose text contains `part`.
  int countContaining(QChar level, const QString& part) const {
    const QRegularExpression re(QStringLiteral(" %1 [^ ]+:\\d{4,}:  .*").arg(level) + QRegularExpression::escape(part));
    int n = 0;
    for (const QString& line : lines()) n += re.match(line).hasMatch() ? 1 : 0;
    return n;
  }

 private:
  QTemporaryDir dir_;
  QString path_;
};
