// Renders the icon's drawing at every size the icon group holds and packs them into one icon
// file, each image a 32-bit bitmap with its mask, as icon files hold them; it is also
// written as a PNG at each size the desktop's icon theme has folders for. Bitmaps, not PNGs, in the
// icon group: the program hands their pixels to the window as they are, with nothing to decode at
// start-up. The output depends on nothing but the drawing.
#include <QBuffer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <cstdio>

namespace {

void Put16(QByteArray& out, int v) {
  out.append(static_cast<char>(v & 0xFF));
  out.append(static_cast<char>((v >> 8) & 0xFF));
}
void Put32(QByteArray& out, quint32 v) {
  Put16(out, static_cast<int>(v & 0xFFFF));
  Put16(out, static_cast<int>(v >> 16));
}

// The image as a bitmap of an icon file: the header, the colours bottom row first (each pixel
// B, G, R, A), then the mask, one bit a pixel and rows of whole 32-bit words, set where the
// image is clear.
QByteArray Bitmap(const QImage& image) {
  const int side = image.width();
  const int maskRow = (side + 31) / 32 * 4;
  QByteArray out;
  Put32(out, 40);
  Put32(out, static_cast<quint32>(side));
  Put32(out, static_cast<quint32>(2 * side));  // the colours and the mask
  Put16(out, 1);
  Put16(out, 32);
  Put32(out, 0);  // not compressed
  Put32(out, static_cast<quint32>(side * side * 4 + maskRow * side));
  for (int i = 0; i < 4; ++i) {
    Put32(out, 0);
  }
  for (int y = side - 1; y >= 0; --y) {
    for (int x = 0; x < side; ++x) {
      const QRgb p = image.pixel(x, y);
      out.append(static_cast<char>(qBlue(p)));
      out.append(static_cast<char>(qGreen(p)));
      out.append(static_cast<char>(qRed(p)));
      out.append(static_cast<char>(qAlpha(p)));
    }
  }
  for (int y = side - 1; y >= 0; --y) {
    QByteArray row(maskRow, '\0');
    for (int x = 0; x < side; ++x) {
      if (qAlpha(image.pixel(x, y)) == 0) {
        row[x / 8] = static_cast<char>(row[x / 8] | (0x80 >> (x % 8)));
      }
    }
    out.append(row);
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: make_icon drawing.svg out.ico png-folder\n");
    return 2;
  }
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  QSvgRenderer drawing(QString::fromLocal8Bit(argv[1]));
  if (!drawing.isValid()) {
    std::fprintf(stderr, "make_icon: %s: not a drawing\n", argv[1]);
    return 1;
  }
  const auto render = [&drawing](int size) {
    QImage image(size, size, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    drawing.render(&painter, QRectF(0, 0, size, size));
    return image;
  };
  for (int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    render(size).save(&buffer, "PNG");
    const QString path =
        QString::fromLocal8Bit(argv[3]) + QStringLiteral("/mainicon-%1.png").arg(size);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(png) != png.size()) {
      std::fprintf(stderr, "make_icon: cannot write %s\n", qPrintable(path));
      return 1;
    }
  }
  // The icon group keeps the sizes a window and a file manager ask for.
  const int sizes[] = {256, 48, 32, 24, 16};
  std::vector<QByteArray> bitmaps;
  for (int size : sizes) {
    bitmaps.push_back(Bitmap(render(size)));
  }
  QByteArray ico;
  Put16(ico, 0);
  Put16(ico, 1);  // an icon
  Put16(ico, static_cast<int>(bitmaps.size()));
  quint32 offset = 6 + 16 * static_cast<quint32>(bitmaps.size());
  for (std::size_t i = 0; i < bitmaps.size(); ++i) {
    const int side = sizes[i] == 256 ? 0 : sizes[i];
    ico.append(static_cast<char>(side));
    ico.append(static_cast<char>(side));
    ico.append('\0');  // no palette
    ico.append('\0');
    Put16(ico, 1);   // planes
    Put16(ico, 32);  // bits per pixel
    Put32(ico, static_cast<quint32>(bitmaps[i].size()));
    Put32(ico, offset);
    offset += static_cast<quint32>(bitmaps[i].size());
  }
  for (const QByteArray& bitmap : bitmaps) {
    ico.append(bitmap);
  }
  QFile out(QString::fromLocal8Bit(argv[2]));
  if (!out.open(QIODevice::WriteOnly) || out.write(ico) != ico.size()) {
    std::fprintf(stderr, "make_icon: cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}
