// Renders an SVG picture into a square PNG of the given size, for the icon theme.
//
//   pelmora-render-icon PICTURE.svg SIZE OUTPUT.png
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: pelmora-render-icon PICTURE.svg SIZE OUTPUT.png\n");
    return 2;
  }
  // No display is needed to paint into an image.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  const int size = std::atoi(argv[2]);
  QSvgRenderer renderer{QString::fromLocal8Bit(argv[1])};
  if (!renderer.isValid() || size < 1 || size > 4096) {
    std::fprintf(stderr, "pelmora-render-icon: cannot render %s at %s pixels\n", argv[1],
                 argv[2]);
    return 1;
  }
  QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  {
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    renderer.render(&painter);
  }
  const QString output = QString::fromLocal8Bit(argv[3]);
  QDir().mkpath(QFileInfo(output).path());
  if (!image.save(output, "PNG")) {
    std::fprintf(stderr, "pelmora-render-icon: cannot write %s\n", argv[3]);
    return 1;
  }
  return 0;
}
