// Renders an SVG file to a PNG of the given size with Qt's SVG image plugin.
// Build: g++ -std=c++17 -fPIC render_png.cpp -o render_png $(pkg-config --cflags --libs Qt6Gui)
// Use:   render_png <in.svg> <out.png> <width> <height>
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>

#include <cstdlib>

int main(int argc, char** argv) {
  if (argc != 5) return 2;
  QGuiApplication app(argc, argv);
  QImageReader reader(QString::fromLocal8Bit(argv[1]), "svg");
  reader.setScaledSize(QSize(std::atoi(argv[3]), std::atoi(argv[4])));
  const QImage image = reader.read();
  if (image.isNull()) return 1;
  return image.convertToFormat(QImage::Format_ARGB32).save(QString::fromLocal8Bit(argv[2]), "PNG") ? 0 : 1;
}
