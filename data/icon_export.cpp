// Writes the theme's two small icons from the window's own icon images, so that the
// menu and the window show the same pixels:
//   icon_export SMALL.xpm LARGE.xpm OUTDIR
// writes OUTDIR/16.png and OUTDIR/32.png, the images themselves in their 16
// colours. The larger sizes are drawn from the vector drawing beside the images.
#include <QColor>
#include <QImage>
#include <QString>
#include <QVector>

#include <cstdio>

namespace {

int Fail(const char* what, const QString& file) {
  std::fprintf(stderr, "icon_export: %s: %s\n", what, file.toLocal8Bit().constData());
  return 1;
}

// A palette image of exactly the image's own colours (Qt's own conversion would
// snap them to a fixed palette): every PNG reader shows it, and it keeps the count.
QImage Indexed(const QImage& image) {
  QVector<QRgb> table;
  QImage indexed(image.size(), QImage::Format_Indexed8);
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      QRgb pixel = image.pixel(x, y);
      if (qAlpha(pixel) == 0) pixel = qRgba(0, 0, 0, 0);
      qsizetype index = table.indexOf(pixel);
      if (index < 0) {
        if (table.size() == 256) return {};  // no palette image: the write fails
        index = table.size();
        table.append(pixel);
        indexed.setColorTable(table);
      }
      indexed.setPixel(x, y, static_cast<uint>(index));
    }
  }
  return indexed;
}

bool WritePng(const QImage& image, const QString& file) {
  if (Indexed(image).save(file, "PNG")) return true;
  Fail("cannot write", file);
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: icon_export SMALL.xpm LARGE.xpm OUTDIR\n");
    return 2;
  }
  const QString small_file = QString::fromLocal8Bit(argv[1]);
  const QString large_file = QString::fromLocal8Bit(argv[2]);
  const QString dir = QString::fromLocal8Bit(argv[3]);
  QImage small(small_file, "XPM");
  QImage large(large_file, "XPM");
  if (small.isNull()) return Fail("cannot read", small_file);
  if (large.isNull()) return Fail("cannot read", large_file);
  if (small.size() != QSize(16, 16) || large.size() != QSize(32, 32)) {
    std::fprintf(stderr, "icon_export: the images must be 16 and 32 pixels square\n");
    return 1;
  }
  small = small.convertToFormat(QImage::Format_ARGB32);
  large = large.convertToFormat(QImage::Format_ARGB32);

  if (!WritePng(small, dir + "/16.png") || !WritePng(large, dir + "/32.png")) return 1;
  return 0;
}
