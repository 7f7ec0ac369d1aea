// Renders an SVG file to a square or rectangular PNG with Qt's SVG image plugin.
// Build: g++ -std=c++17 -fPIC render_svg.cpp -o render_svg $(pkg-config --cflags --libs Qt6Gui)
// Use:   render_svg <in.svg> <out.png> <width> <height>
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>

int main(int argc, char** argv) {
  if (argc != 5) return 2;
  QGuiApplication app(argc, argv);
  QImageReader reader(QString::fromLocal8Bit(argv[1]));
  reader.setScaledSize(QSize(atoi(argv[3]), atoi(argv[4])));
  const QImage image = reader.read();
  if (image.isNull()) return 1;
  return image.save(QString::fromLocal8Bit(argv[2])) ? 0 : 1;
}
