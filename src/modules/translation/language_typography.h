// KOV::LanguageTypography: what a UI language asks of the text: the font family its texts are set
// in and whether its rows read from right to left.
#pragma once

#include <QString>

namespace KOV {

class LanguageTypography {
 public:
  LanguageTypography() = delete;

  // The text font family for language (a language key such as "de" or "Chinese-Simplified"):
  // on Windows "Microsoft YaHei UI", on macOS "PingFang SC"; elsewhere the desktop's interface
  // font (Qt's general system font, from fontconfig), except for Chinese, Japanese and Korean,
  // which take the Noto Sans CJK face of that language with the interface font behind it for the
  // characters the face lacks.
  static QString FontFamily(const QString& language);

  // True for the languages written from right to left (Arabic).
  static bool IsRightToLeft(const QString& language);
};

}  // namespace KOV
