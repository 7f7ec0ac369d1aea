// Reading the firmware tests' log: each line as "<level> <text>", and whether expected lines
// appear in order.
#pragma once

#include <QRegularExpression>
#include <QStringList>

#include "foundation/log/log_capture.h"

namespace fwtest {

// The lines written since the mark, as "I text", "E text", ...
inline QStringList Said(const LogCapture& log) {
  static const QRegularExpression re(QStringLiteral(" ([VIWE]) [^ ]+:\\d{4,}:  (.*)$"));
  QStringList out;
  for (const QString& line : log.lines()) {
    const QRegularExpressionMatch m = re.match(line);
    if (m.hasMatch()) out << m.captured(1) + QLatin1Char(' ') + m.captured(2);
  }
  return out;
}

// Empty when `expected` appears in `said` in this order (other lines may lie between); otherwise
// the first expected line that is missing.
inline QString MissingInOrder(const QStringList& said, const QStringList& expected) {
  qsizetype at = 0;
  for (const QString& line : expected) {
    const qsizetype found = said.indexOf(line, at);
    if (found < 0) return line;
    at = found + 1;
  }
  return QString();
}

}  // namespace fwtest
