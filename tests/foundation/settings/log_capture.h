// Test helper: sends the process's log lines to a temporary file as well, so that a test can read
// what was logged since its last mark.
#pragma once

#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include "utilities/log/llog.h"

class LogCapture {
 public:
  LogCapture() : path_(dir_.filePath(QStringLiteral("capture.log"))) {
    cor::LLog::Instance().DupLogToFile(path_.toStdString());
    mark();
  }

  // Forgets everything logged so far.
  void mark() { offset_ = QFile(path_).size(); }

  // The text logged since the last mark.
  QString text() const {
    QFile file(path_);
    if (!file.open(QIODevice::ReadOnly)) return QString();
    file.seek(offset_);
    return QString::fromUtf8(file.readAll());
  }

 private:
  QTemporaryDir dir_;
  QString path_;
  qint64 offset_ = 0;
};
