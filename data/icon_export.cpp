// Draws the theme's icons from the window's own icon images, so that the menu, the
// window and every size show the same drum and rule:
//   icon_export SMALL.xpm LARGE.xpm OUTDIR
// writes OUTDIR/N.png for 16, 32, 48, 64, 128 and 256 pixels and OUTDIR/scalable.svg.
// 16 and 32 are the images themselves, in their 16 colours; the larger sizes are
// whole multiples of them, pixel for pixel; the SVG draws the 32-pixel image as
// squares.
#include <QColor>
#include <QFile>
#include <QImage>
#include <QString>
#include <QTextStream>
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

bool WritePng(const QImage& source, int scale, const QString& file) {
  QImage scaled = source.scaled(source.width() * scale, source.height() * scale, Qt::IgnoreAspectRatio,
                                Qt::FastTransformation);
  if (Indexed(scaled).save(file, "PNG")) return true;
  Fail("cannot write", file);
  return false;
}

// One rectangle per run of equal pixels in a row; transparent pixels are left out.
QString Svg(const QImage& image) {
  QString svg;
  QTextStream out(&svg);
  out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << image.width() << "\" height=\""
      << image.height() << "\" viewBox=\"0 0 " << image.width() << ' ' << image.height()
      << "\" shape-rendering=\"crispEdges\">\n";
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width();) {
      QRgb pixel = image.pixel(x, y);
      int end = x + 1;
      while (end < image.width() && image.pixel(end, y) == pixel) ++end;
      if (qAlpha(pixel) != 0)
        out << "  <rect x=\"" << x << "\" y=\"" << y << "\" width=\"" << end - x << "\" height=\"1\" fill=\""
            << QColor(pixel).name() << "\"/>\n";
      x = end;
    }
  }
  out << "</svg>\n";
  return svg;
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

  struct Size {
    int pixels;
    const QImage* image;
    int scale;
  } sizes[] = {{16, &small, 1}, {32, &large, 1},  {48, &small, 3},
               {64, &large, 2}, {128, &large, 4}, {256, &large, 8}};
  for (const Size& s : sizes)
    if (!WritePng(*s.image, s.scale, dir + '/' + QString::number(s.pixels) + ".png")) return 1;

  QFile svg(dir + "/scalable.svg");
  if (!svg.open(QIODevice::WriteOnly | QIODevice::Truncate) || svg.write(Svg(large).toUtf8()) < 0)
    return Fail("cannot write", svg.fileName());
  return 0;
}
