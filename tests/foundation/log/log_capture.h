// Test support: routes the log's file sink into a temporary file and hands back the lines
// written since the last mark.
#pragma once

#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QTemporaryDir>

#include "utilities/log/llog.h"

class LogCapture {
 public:
  LogCapture() : path_(dir_.filePath(QStringLiteral("capture.log"))) {
    cor::LLog::Instance().DupLogToFile(path_.toStdString());
  }

  // Forget everything written so far.
  void mark() { offset_ = QFileInfo(path_).size(); }

  // Lines written since the last mark, without their line ends.
  QStringList lines() const {
    QFile file(path_);
    if (!file.open(QIODevice::ReadOnly)) return {};
    file.seek(offset_);
    QStringList out = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    if (!out.isEmpty() && out.last().isEmpty()) out.removeLast();
    return out;
  }

  // The text part of each line (what follows the head's ":  ").
  QStringList texts() const {
    QStringList out;
    for (const QString& line : lines()) {
      const qsizetype at = line.indexOf(QStringLiteral(":  "), line.indexOf(QLatin1Char(']')));
      out << (at < 0 ? line : line.mid(at + 3));
    }
    return out;
  }

  bool contains(const QString& text) const { return lines().join(QLatin1Char('\n')).contains(text); }

 private:
  QTemporaryDir dir_;
  QString path_;
  qint64 offset_ = 0;
};
