/*
 * Filters the address's last path segment and treats the extension apart from the stem, so that
 * shortening or replacing the stem keeps the package type: a path ending in "/Setup%20v2.exe"
 * gives "Setupv2.exe".
 */
#include "modules/upgrade/client_upgrade_task/client_package_name.h"

#include <QUrl>

namespace KOV {

namespace {

const QString kFallbackStem = QStringLiteral("controller-update");
constexpr int kMaxName = 128;
constexpr int kMaxExtension = 16;

bool Kept(QChar ch) {
  const char16_t c = ch.unicode();
  return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'.' ||
         c == u'-' || c == u'_';
}

bool HasLetterOrDigit(const QString& text) {
  for (const QChar ch : text) {
    if (Kept(ch) && ch != QLatin1Char('.') && ch != QLatin1Char('-') && ch != QLatin1Char('_')) return true;
  }
  return false;
}

}  // namespace

QString ClientPackageName(const QString& downloadUrl, const QString& avoid) {
  // The path stays encoded until it is cut, so an encoded slash does not split it: "b%2Fc.deb"
  // ends as "bc.deb".
  const QString path = QUrl(downloadUrl, QUrl::TolerantMode).path(QUrl::FullyEncoded);
  const QString segment = QUrl::fromPercentEncoding(path.mid(path.lastIndexOf(QLatin1Char('/')) + 1).toUtf8());
  QString reduced;
  for (const QChar ch : segment) {
    if (Kept(ch)) reduced += ch;
  }

  // The extension: what follows the last dot, when it is short and not empty.
  const int dot = reduced.lastIndexOf(QLatin1Char('.'));
  QString extension;
  QString stem = reduced;
  // The difference includes the dot, hence the plus one.
  if (dot >= 0 && dot < reduced.size() - 1 && reduced.size() - dot <= kMaxExtension + 1) {
    extension = reduced.mid(dot);
    stem = reduced.left(dot);
  }
  while (stem.startsWith(QLatin1Char('.'))) stem.remove(0, 1);
  if (!HasLetterOrDigit(stem)) stem = kFallbackStem;
  stem.truncate(kMaxName - int(extension.size()));
  QString name = stem + extension;
  // For avoid "2.1.0", a segment "2.1.0" splits into "2.1" and ".0", matches, and becomes
  // "controller-update.0".
  if (name == avoid) name = kFallbackStem + extension;
  return name;
}

}  // namespace KOV
