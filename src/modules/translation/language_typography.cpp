#include "modules/translation/language_typography.h"

#include <QFont>
#include <QFontDatabase>
#include <QHash>

namespace KOV {

namespace {

// The Noto Sans CJK face drawing the Han characters in the forms of each language.
QString CjkFace(const QString& language) {
  static const QHash<QString, QString> faces = {
      {QStringLiteral("Chinese-Simplified"), QStringLiteral("Noto Sans CJK SC")},
      {QStringLiteral("Chinese-Traditional"), QStringLiteral("Noto Sans CJK TC")},
      {QStringLiteral("ja"), QStringLiteral("Noto Sans CJK JP")},
      {QStringLiteral("ko"), QStringLiteral("Noto Sans CJK KR")},
  };
  return faces.value(language);
}

}  // namespace

QString LanguageTypography::FontFamily(const QString& language) {
#if defined(Q_OS_WIN)
  Q_UNUSED(language);
  return QStringLiteral("Microsoft YaHei UI");
#elif defined(Q_OS_MACOS)
  Q_UNUSED(language);
  return QStringLiteral("PingFang SC");
#else
  const QString system = QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
  const QString face = CjkFace(language);
  if (face.isEmpty()) return system;
  // QML sets one family per text: the interface font follows the face as its substitute, which
  // Qt asks for every character the face has no glyph for (as with QFont::setFamilies).
  QFont::insertSubstitution(face, system);
  return face;
#endif
}

bool LanguageTypography::IsRightToLeft(const QString& language) { return language == QLatin1String("ar"); }

}  // namespace KOV
