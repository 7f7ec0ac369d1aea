// Test support: routes the log's file sink into a temporary file and hands back what was
// written since the last mark, as raw text, as lines or as counts of matching lines.
#pragma once

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <cstdint>
#include <limits>

#include "utilities/log/llog.h"

class LogCapture {
 public:
  LogCapture() : path_(dir_.filePath(QStringLiteral("capture.log"))) {
    // One file for the whole capture: marks are offsets into it, so it is never rotated.
    cor::LLog::Instance().DupLogToFile(path_.toStdString(), std::numeric_limits<std::uint64_t>::max());
  }

  // Forget everything written so far.
  void mark() { offset_ = QFileInfo(path_).size(); }

  // The text written since the last mark.
  QString text() const {
    QFile file(path_);
    if (!file.open(QIODevice::ReadOnly)) return QString();
    file.seek(offset_);
    return QString::fromUtf8(file.readAll());
  }

  // Lines written since the last mark, without their line ends.
  QStringList lines() const {
    QStringList out = text().split(QLatin1Char('\n'));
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

  // Lines at `level` (V, I, W, E) whose text is exactly `text`.
  int count(QChar level, const QString& text) const {
    return countMatching(QRegularExpression(QStringLiteral(" %1 [^ ]+:\\d{4,}:  ").arg(level) +
                                            QRegularExpression::escape(text) + QStringLiteral("$")));
  }

  // Lines at `level` whose text contains `part`.
  int countContaining(QChar level, const QString& part) const {
    return countMatching(
        QRegularExpression(QStringLiteral(" %1 [^ ]+:\\d{4,}:  .*").arg(level) + QRegularExpression::escape(part)));
  }

 private:
  int countMatching(const QRegularExpression& re) const {
    int n = 0;
    for (const QString& line : lines()) n += re.match(line).hasMatch() ? 1 : 0;
    return n;
  }

  QTemporaryDir dir_;
  QString path_;
  qint64 offset_ = 0;
};
