// make_icons SVG OUTDIR SIZE...: the program's icon as PNG files for the hicolor icon theme,
// OUTDIR/<SIZE>x<SIZE>.png, drawn from the one SVG picture the program also shows in its windows.
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QString>
#include <QSvgRenderer>
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: make_icons SVG OUTDIR SIZE...\n");
    return 2;
  }
  QSvgRenderer svg(QString::fromLocal8Bit(argv[1]));
  if (!svg.isValid()) {
    std::fprintf(stderr, "make_icons: %s is not a picture it can draw\n", argv[1]);
    return 1;
  }
  const QString out_dir = QString::fromLocal8Bit(argv[2]);
  for (int i = 3; i < argc; ++i) {
    const int size = std::atoi(argv[i]);
    if (size < 8 || size > 1024) {
      std::fprintf(stderr, "make_icons: %s is no icon size\n", argv[i]);
      return 2;
    }
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
      QPainter p(&image);
      p.setRenderHint(QPainter::Antialiasing);
      svg.render(&p, QRectF(0, 0, size, size));
    }
    const QString path = QStringLiteral("%1/%2x%2.png").arg(out_dir).arg(size);
    // Shipped: every user reads it, whatever the umask of the build.
    if (!image.save(path, "PNG") ||
        !QFile::setPermissions(
            path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther)) {
      std::fprintf(stderr, "make_icons: cannot write %s\n", qPrintable(path));
      return 1;
    }
  }
  return 0;
}
