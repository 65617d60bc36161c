/*
 * Holds a picture as one colour per pixel, rows from the top, and converts it from Qt images and
 * to BMP bytes. Both loaders clear the picture, decode through QImageReader and hand the result to
 * FromImage, which passes plain colours to Assign. Assign is where size, depth, palette and pixels
 * are set together, and it reduces one-bit pictures to exactly their two palette colours. Saving
 * relies on that, since a pixel's bit is found by comparing it with the light colour.
 */
#include "platform/report/bitmap.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageReader>
#include <cerrno>
#include <filesystem>
#include <fstream>

#include "platform/rtl/file_error.h"

namespace report {

namespace {

// The weights add up to 100, so results stay within 0 to 255. Against the threshold of 127, pure
// red gives 76 and counts as dark, while pure green gives 150 and counts as light.
int Luminosity(TColor c) { return (ColorRed(c) * 30 + ColorGreen(c) * 59 + ColorBlue(c) * 11) / 100; }

TColor FromQRgb(QRgb rgb) { return ColorRGB(qRed(rgb), qGreen(rgb), qBlue(rgb)); }

// Lowest byte first, as BMP requires: 3780 (0x0EC4) in four bytes comes out as C4 0E 00 00.
void PutLe(std::string& out, std::uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

// Returns false before touching the picture when the image is null, which is how a failed read by
// QImageReader arrives here.
bool FromImage(TBitmap& bmp, const QImage& image) {
  if (image.isNull() || image.width() <= 0 || image.height() <= 0) return false;
  const int w = image.width();
  const int h = image.height();
  std::vector<TColor> pixels(static_cast<size_t>(w) * h);
  if (image.depth() == 1) {
    QList<QRgb> table = image.colorTable();
    TColor c0 = table.size() > 0 ? FromQRgb(table[0]) : clBlack;
    TColor c1 = table.size() > 1 ? FromQRgb(table[1]) : clWhite;
    // The picture keeps its two colours, the darker one first.
    if (Luminosity(c0) > Luminosity(c1)) std::swap(c0, c1);
    // pixel() resolves each index through the image's own colour table, so swapping c0 and c1 does
    // not disturb the pixels.
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) pixels[static_cast<size_t>(y) * w + x] = FromQRgb(image.pixel(x, y));
    bmp.Assign(w, h, 1, std::move(pixels), c0, c1);
    return true;
  }
  const QImage rgb = image.convertToFormat(QImage::Format_ARGB32);
  for (int y = 0; y < h; ++y) {
    const QRgb* line = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
    for (int x = 0; x < w; ++x) pixels[static_cast<size_t>(y) * w + x] = FromQRgb(line[x]);
  }
  // Depth 32 only records that the source had an alpha channel; FromQRgb has already dropped the
  // alpha values.
  bmp.Assign(w, h, image.hasAlphaChannel() ? 32 : 24, std::move(pixels));
  return true;
}

}  // namespace

TBitmap::TBitmap(int width, int height, int bitsPerPixel) {
  if (width <= 0) throw Exception("Largura da imagem inválida: " + std::to_string(width));
  if (height <= 0) throw Exception("Altura da imagem inválida: " + std::to_string(height));
  // Depth 32 is refused here and comes about only through Assign.
  if (bitsPerPixel != 1 && bitsPerPixel != 24)
    throw Exception("Profundidade de cor não suportada: " + std::to_string(bitsPerPixel));
  Assign(width, height, bitsPerPixel, std::vector<TColor>(static_cast<size_t>(width) * height, clWhite));
}

TColor TBitmap::Pixel(int x, int y) const {
  if (x < 0 || y < 0 || x >= width_ || y >= height_)
    throw EOutOfRange("Pixel fora da imagem: " + std::to_string(x) + ", " + std::to_string(y));
  return pixels_[static_cast<size_t>(y) * width_ + x];
}

void TBitmap::SetPixel(int x, int y, TColor color) {
  if (x < 0 || y < 0 || x >= width_ || y >= height_)
    throw EOutOfRange("Pixel fora da imagem: " + std::to_string(x) + ", " + std::to_string(y));
  // Snapping to a palette entry keeps the rule that a one-bit picture contains nothing but its two
  // colours.
  if (bitsPerPixel_ == 1) color = Luminosity(color) > 127 ? palette_[1] : palette_[0];
  pixels_[static_cast<size_t>(y) * width_ + x] = color;
}

void TBitmap::Clear() {
  width_ = height_ = 0;
  bitsPerPixel_ = 24;
  palette_[0] = clBlack;
  palette_[1] = clWhite;
  pixels_.clear();
}

void TBitmap::Assign(int width, int height, int bitsPerPixel, std::vector<TColor> pixels, TColor dark,
                     TColor light) {
  // Checked before any member changes, so a refused call leaves the picture as it was. The product
  // is computed in size_t to avoid int overflow, and a 0 × 0 picture with no pixels is accepted.
  if (width < 0 || height < 0 || pixels.size() != static_cast<size_t>(width) * height)
    throw Exception("Dados de imagem inconsistentes");
  width_ = width;
  height_ = height;
  bitsPerPixel_ = bitsPerPixel;
  palette_[0] = dark;
  palette_[1] = light;
  pixels_ = std::move(pixels);
  if (bitsPerPixel_ == 1)
    for (TColor& c : pixels_) c = Luminosity(c) > 127 ? light : dark;
}

void TBitmap::LoadFromFile(const std::string& fileName) {
  // Clearing first means that a failed load leaves an empty picture, not the previous one.
  Clear();
  if (!std::filesystem::exists(fileName))
    throw Exception("Erro ao carregar a imagem \"" + fileName + "\": arquivo não encontrado");
  QImageReader reader(QString::fromStdString(fileName));
  const QImage image = reader.read();
  if (!FromImage(*this, image)) {
    Clear();
    throw Exception("Erro ao carregar a imagem \"" + fileName + "\": " + reader.errorString().toStdString());
  }
}

bool TBitmap::LoadFromBytes(const std::string& bytes) {
  Clear();
  if (bytes.empty()) return false;
  QByteArray data(bytes.data(), static_cast<qsizetype>(bytes.size()));
  QBuffer buffer(&data);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer);
  if (!FromImage(*this, reader.read())) {
    Clear();
    return false;
  }
  return true;
}

std::string TBitmap::SaveToBmpBytes() const {
  if (Empty()) throw Exception("Imagem vazia não pode ser gravada");
  const bool mono = bitsPerPixel_ == 1;
  const int bpp = mono ? 1 : 24;
  // Rows are padded to a multiple of four bytes: 10 one-bit pixels take (10 + 31) / 32 * 4 = 4
  // bytes, and 5 pixels of 24 bits take 16 bytes for 15 of data.
  const std::uint32_t stride = ((static_cast<std::uint32_t>(width_) * bpp + 31) / 32) * 4;
  const std::uint32_t paletteSize = mono ? 8 : 0;
  // File header, info header and palette precede the pixels, which start at byte 62 for one bit
  // and at 54 otherwise.
  const std::uint32_t offset = 14 + 40 + paletteSize;
  const std::uint32_t imageSize = stride * static_cast<std::uint32_t>(height_);
  std::string out;
  out.reserve(offset + imageSize);
  out += "BM";
  PutLe(out, offset + imageSize, 4);
  PutLe(out, 0, 4);
  PutLe(out, offset, 4);
  PutLe(out, 40, 4);
  PutLe(out, static_cast<std::uint32_t>(width_), 4);
  PutLe(out, static_cast<std::uint32_t>(height_), 4);  // positive: rows bottom-up
  PutLe(out, 1, 2);
  PutLe(out, static_cast<std::uint32_t>(bpp), 2);
  PutLe(out, 0, 4);  // no compression
  PutLe(out, imageSize, 4);
  PutLe(out, 3780, 4);  // 96 per inch
  PutLe(out, 3780, 4);
  PutLe(out, mono ? 2 : 0, 4);
  PutLe(out, 0, 4);
  if (mono) {
    // Entries are stored blue, green, red and a zero byte, dark colour first, so a clear bit means
    // dark and a set bit light.
    for (TColor c : palette_) {
      out.push_back(static_cast<char>(ColorBlue(c)));
      out.push_back(static_cast<char>(ColorGreen(c)));
      out.push_back(static_cast<char>(ColorRed(c)));
      out.push_back(0);
    }
  }
  for (int y = height_ - 1; y >= 0; --y) {
    // The zero fill supplies the row padding and, in one-bit rows, the dark pixels, so only light
    // ones need a bit.
    std::string row(stride, '\0');
    const TColor* line = &pixels_[static_cast<size_t>(y) * width_];
    for (int x = 0; x < width_; ++x) {
      if (mono) {
        // The leftmost pixel is the highest bit: x = 10 sets 0x20 in byte 1.
        if (line[x] == palette_[1]) row[x / 8] = static_cast<char>(row[x / 8] | (0x80 >> (x % 8)));
      } else {
        row[x * 3] = static_cast<char>(ColorBlue(line[x]));
        row[x * 3 + 1] = static_cast<char>(ColorGreen(line[x]));
        row[x * 3 + 2] = static_cast<char>(ColorRed(line[x]));
      }
    }
    out += row;
  }
  return out;
}

void TBitmap::SaveToBmpFile(const std::string& fileName) const {
  // Built before the file is opened, so an empty picture raises its exception without truncating
  // an existing file.
  const std::string bytes = SaveToBmpBytes();
  std::ofstream file(fileName, std::ios::binary | std::ios::trunc);
  if (!file) throw EFileError(fileName, errno);
  file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Closing flushes the buffered bytes, so the check after it also catches a write that fails only
  // then.
  file.close();
  if (!file) throw EFileError(fileName, errno);
}

bool TBitmap::operator==(const TBitmap& other) const {
  return width_ == other.width_ && height_ == other.height_ && bitsPerPixel_ == other.bitsPerPixel_ &&
         pixels_ == other.pixels_;
}

}  // namespace report
