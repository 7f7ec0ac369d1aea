// KOV::Helper: small conversions (text splitting, escapes, pickup-mode names, screens, images).
#include "utilities/helper/helper.h"

#include <QBuffer>
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>

#include "utilities/log/llog.h"

namespace KOV {

// Empty pieces between delimiters are kept, but a trailing delimiter adds none: "a,,b," gives "a",
// "" and "b". Empty text gives an empty list.
std::vector<std::string> Helper::splitStdString(const std::string& text, char delimiter) {
  std::vector<std::string> pieces;
  std::istringstream stream(text);
  std::string piece;
  while (std::getline(stream, piece, delimiter)) pieces.push_back(piece);
  return pieces;
}

std::string Helper::DecodeHexEscapes(const std::string& text) {
  const auto hexValue = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    // Needs four characters from i on. For "\x41" the digits 4 and 1 give 4 * 16 + 1 = 65, the
    // letter A; i then skips three characters and the loop the fourth. An incomplete or non-hex
    // escape is copied unchanged.
    if (text[i] == '\\' && i + 3 < text.size() && text[i + 1] == 'x') {
      const int high = hexValue(text[i + 2]);
      const int low = hexValue(text[i + 3]);
      if (high >= 0 && low >= 0) {
        out.push_back(static_cast<char>(high * 16 + low));
        i += 3;
        continue;
      }
    }
    out.push_back(text[i]);
  }
  return out;
}

std::string Helper::GetAiModeString(int mode) {
  switch (mode) {
    case 2: return "omni";
    case 3: return "cardioid";
    case 4: return "super_cardioid";
    case 5: return "figure_8";
    case 6: return "stereo";
    // Any other mode, 0 and 1 included, has no name and gives an empty string.
    default: return std::string();
  }
}

double Helper::MapRange(double x, double in_min, double in_max, double out_min, double out_max) {
  if (in_max == in_min) return out_min;  // an empty input range maps to the output minimum
  // Does not clamp: mapping 0..10 to 0..100 turns 5 into 50 and 15 into 150.
  return (x - in_min) / (in_max - in_min) * (out_max - out_min) + out_min;
}

void Helper::GetMonitorSize(std::vector<std::string>& sizes) {
  for (const QScreen* screen : QGuiApplication::screens()) {
    const QSize size = screen->size();
    // Appends one entry per screen, such as "1920x1080"; what sizes already held is kept.
    sizes.push_back(QStringLiteral("%1x%2").arg(size.width()).arg(size.height()).toStdString());
  }
}

QByteArray Helper::pixmapToByteArray(const QPixmap& pixmap, const char* format) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  // A failed save is only logged, so callers have to check the returned bytes themselves.
  if (!pixmap.save(&buffer, format)) LOG(INFO) << "Failed to save pixmap to QByteArray";
  return bytes;
}

void Helper::pixmapToMemoryStream(const std::shared_ptr<std::stringstream>& stream, const QPixmap& pixmap,
                                  const char* format) {
  if (!stream) return;
  const QByteArray bytes = pixmapToByteArray(pixmap, format);
  stream->write(bytes.constData(), bytes.size());
  // Rewinds the read position so that the caller reads from the start of the stream.
  stream->seekg(0, std::ios::beg);
}

std::string Helper::parseInt8Array(const int8_t* bytes) {
  if (!bytes) return std::string();
  // Copies up to the first zero byte, so the array must be zero-terminated.
  return std::string(reinterpret_cast<const char*>(bytes));
}

std::string Helper::parseUint8Array(const uint8_t* bytes) {
  if (!bytes) return std::string();
  return std::string(reinterpret_cast<const char*>(bytes));
}

}  // namespace KOV
