// KOV::Helper: client and firmware version comparisons.
#include <QRegularExpression>
#include <QStringList>

#include "utilities/helper/helper.h"

namespace KOV {

namespace {

// Compares two texts of decimal digits [0-9]+ by value, without any overflow.
int CompareDigits(QStringView a, QStringView b) {
  while (a.size() > 1 && a.front() == QLatin1Char('0')) a = a.mid(1);
  while (b.size() > 1 && b.front() == QLatin1Char('0')) b = b.mid(1);
  // With leading zeros gone, the longer text is the larger number: "0010" against "9" becomes "10"
  // against "9". At equal length, character order is numeric order. The loops keep the last digit,
  // so "000" becomes "0".
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  return a.compare(b);
}

const QRegularExpression& FirmwarePattern() {
  static const QRegularExpression re(QRegularExpression::anchoredPattern(QStringLiteral("v?(?:[0-9]+\\.){3}[0-9]+")));
  return re;
}

const QRegularExpression& KovFirmwarePattern() {
  static const QRegularExpression re(
      QRegularExpression::anchoredPattern(QStringLiteral("([0-9]+)\\.([0-9]+)\\.([0-9]+)\\.([0-9]+)")));
  return re;
}

const QRegularExpression& EditionPattern() {
  static const QRegularExpression re(
      QRegularExpression::anchoredPattern(QStringLiteral("KOV_[A-Za-z]{2}_[0-9]+\\.[0-9]+\\.[0-9]+\\.[0-9]+")));
  return re;
}

}  // namespace

// The return value says whether the two versions could be compared; newer is written only when it
// is true, so callers must test the result first.
bool Helper::IsFirmwareNewerVersion(const QString& offered, const QString& installed, bool& newer) {
  if (offered.isEmpty() || installed.isEmpty()) return false;
  if (!FirmwarePattern().match(offered).hasMatch() || !FirmwarePattern().match(installed).hasMatch()) return false;

  const auto numbers = [](const QString& text) {
    return (text.startsWith(QLatin1Char('v')) ? text.mid(1) : text).split(QLatin1Char('.'));
  };
  // The pattern check above guarantees four parts, which keeps the indexes in the loop within
  // range.
  const QStringList a = numbers(offered);
  const QStringList b = numbers(installed);
  newer = false;
  for (int i = 0; i < 3; ++i) {  // the fourth number is not compared
    const int order = CompareDigits(a[i], b[i]);
    if (order != 0) {
      newer = order > 0;
      break;
    }
  }
  return true;
}

bool Helper::IsClientNewVersion(QString a, QString b) {
  for (QString* text : {&a, &b}) {
    text->remove(QLatin1Char('v'), Qt::CaseInsensitive);
    text->replace(QStringLiteral("_build"), QStringLiteral("."));
  }
  const QStringList pa = a.split(QLatin1Char('.'));
  const QStringList pb = b.split(QLatin1Char('.'));
  const qsizetype common = qMin(pa.size(), pb.size());
  for (qsizetype i = 0; i < common; ++i) {
    const int x = pa[i].toInt();  // no number, or too large: 0
    const int y = pb[i].toInt();
    if (x > y) return true;
    if (x < y) return false;
  }
  return pa.size() > pb.size();
}

// False means either older or not readable as four numbers. The "KOV_" prefix is optional on both
// sides.
bool Helper::IsKovFirmwareNewerOrEqual(const QString& version, const QString& reference) {
  if (version.isEmpty() || reference.isEmpty()) return false;
  const QString prefix = QStringLiteral("KOV_");
  const QString a = version.startsWith(prefix) ? version.mid(prefix.size()) : version;
  const QString b = reference.startsWith(prefix) ? reference.mid(prefix.size()) : reference;
  const QRegularExpressionMatch ma = KovFirmwarePattern().match(a);
  const QRegularExpressionMatch mb = KovFirmwarePattern().match(b);
  if (!ma.hasMatch() || !mb.hasMatch()) return false;
  for (int i = 1; i <= 4; ++i) {
    const int order = CompareDigits(ma.capturedView(i), mb.capturedView(i));
    if (order != 0) return order > 0;
  }
  return true;
}

int Helper::GetKovFirmwareVersionRange(const QString& version) {
  if (version.startsWith(QStringLiteral("EKOV"))) return 2;
  if (version.isEmpty()) return 0;
  if (EditionPattern().match(version).hasMatch()) return 2;
  if (!IsKovFirmwareNewerOrEqual(version, QStringLiteral("KOV_0.3.15.6"))) return 0;
  if (!IsKovFirmwareNewerOrEqual(version, QStringLiteral("KOV_0.3.19.6"))) return 1;
  return 2;
}

}  // namespace KOV
