/*
 * Loads, draws, saves and compares pictures to pin down how the bitmap class treats pixels, depths
 * and errors. The inputs are built in memory: a one-bit BMP assembled byte by byte, and PNG and
 * JPEG data encoded by Qt. Several tests load the same bytes both from a file and from memory and
 * expect equal results. Loading from a file reports failure by an exception, loading from bytes by
 * returning false, and both leave the picture empty.
 */
#include "platform/report/bitmap.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <fstream>

#include "support/temp_dir.h"

namespace {

using report::TBitmap;
using report::TColor;

// Appends the low n bytes of v, lowest first, as BMP fields are stored: 62 in four bytes becomes
// 3E 00 00 00.
void Le(std::string& out, uint32_t v, int n) {
  for (int i = 0; i < n; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// 12 × 3, one bit, written the way paint programs do (palette 0 black, 1 white, rows bottom-up, 4-byte rows).
// Row y, pixel x is white when (x + y) % 3 == 0.
std::string OneBitBmp12x3() {
  std::string bmp = "BM";
  // The pixels start at 62, after a 14-byte file header, a 40-byte info header and two palette
  // entries of 4 bytes. Three rows of 4 bytes add the 12.
  Le(bmp, 62 + 12, 4);
  Le(bmp, 0, 4);
  Le(bmp, 62, 4);
  Le(bmp, 40, 4);
  Le(bmp, 12, 4);
  Le(bmp, 3, 4);
  Le(bmp, 1, 2);
  Le(bmp, 1, 2);
  Le(bmp, 0, 4);
  Le(bmp, 12, 4);
  Le(bmp, 2835, 4);
  Le(bmp, 2835, 4);
  Le(bmp, 2, 4);
  Le(bmp, 0, 4);
  // The length is given because the literal holds zero bytes, at which a plain C string would end.
  bmp += std::string("\0\0\0\0", 4);
  bmp += std::string("\xFF\xFF\xFF\0", 4);
  for (int y = 2; y >= 0; --y) {
    // The leftmost pixel is the highest bit. In row 2 the pixels 1, 4, 7 and 10 are white, giving
    // 0x4920, stored as 49 20 and two bytes of padding.
    uint16_t bits = 0;
    for (int x = 0; x < 12; ++x)
      if ((x + y) % 3 == 0) bits |= static_cast<uint16_t>(0x8000 >> x);
    bmp.push_back(static_cast<char>(bits >> 8));
    bmp.push_back(static_cast<char>(bits & 0xFF));
    bmp += std::string(2, '\0');
  }
  return bmp;
}

TColor Expected12x3(int x, int y) { return (x + y) % 3 == 0 ? report::clWhite : report::clBlack; }

// Red grows with x and green with y, so swapped axes or channels show up. The factors keep values
// within a byte only up to x = 25 and y = 12.
std::string Png24(int w, int h) {
  QImage img(w, h, QImage::Format_RGB888);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) img.setPixel(x, y, qRgb(10 * x, 20 * y, 200));
  QByteArray data;
  QBuffer buffer(&data);
  buffer.open(QIODevice::WriteOnly);
  img.save(&buffer, "PNG");
  return std::string(data.constData(), static_cast<size_t>(data.size()));
}

void WriteFile(const std::filesystem::path& path, const std::string& bytes) {
  // The stream is a temporary, so the file is flushed and closed when this statement ends and can
  // be read at once.
  std::ofstream(path, std::ios::binary) << bytes;
}

// Reads a little-endian 16-bit value; the caller makes sure that at + 1 is inside the string. The
// casts to unsigned keep bytes above 0x7F from being sign-extended.
uint16_t U16(const std::string& s, size_t at) {
  return static_cast<uint16_t>(static_cast<uint8_t>(s[at]) | (static_cast<uint8_t>(s[at + 1]) << 8));
}

TEST(TBitmapTest, OneBitBmpLoadsFromFileAndBytesWithItsPixels) {
  testsupport::TempDir dir;
  WriteFile(dir / "logo.bmp", OneBitBmp12x3());
  TBitmap fromFile;
  fromFile.LoadFromFile((dir / "logo.bmp").string());
  TBitmap fromBytes;
  ASSERT_TRUE(fromBytes.LoadFromBytes(OneBitBmp12x3()));
  for (const TBitmap* b : {&fromFile, &fromBytes}) {
    EXPECT_EQ(b->Width(), 12);
    EXPECT_EQ(b->Height(), 3);
    EXPECT_EQ(b->BitsPerPixel(), 1);
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < 12; ++x) ASSERT_EQ(b->Pixel(x, y), Expected12x3(x, y)) << x << "," << y;
  }
}

TEST(TBitmapTest, ColourPngLoadsWithRedInTheLowByte) {
  testsupport::TempDir dir;
  WriteFile(dir / "foto.png", Png24(5, 4));
  TBitmap fromFile;
  fromFile.LoadFromFile((dir / "foto.png").string());
  TBitmap fromBytes;
  ASSERT_TRUE(fromBytes.LoadFromBytes(Png24(5, 4)));
  for (const TBitmap* b : {&fromFile, &fromBytes}) {
    EXPECT_EQ(b->Width(), 5);
    EXPECT_EQ(b->Height(), 4);
    EXPECT_EQ(b->BitsPerPixel(), 24);
    // red 30, green 40, blue 200
    EXPECT_EQ(b->Pixel(3, 2), 0xC8281Eu);
    EXPECT_EQ(report::ColorRed(b->Pixel(4, 0)), 40);
    EXPECT_EQ(report::ColorGreen(b->Pixel(0, 3)), 60);
  }
}

TEST(TBitmapTest, JpegLoadsThroughTheSameReader) {
  QImage img(8, 6, QImage::Format_RGB32);
  img.fill(qRgb(0, 0, 255));
  QByteArray data;
  QBuffer buffer(&data);
  buffer.open(QIODevice::WriteOnly);
  ASSERT_TRUE(img.save(&buffer, "JPEG", 95));
  TBitmap bmp;
  ASSERT_TRUE(bmp.LoadFromBytes(std::string(data.constData(), static_cast<size_t>(data.size()))));
  EXPECT_EQ(bmp.Width(), 8);
  EXPECT_EQ(bmp.Height(), 6);
  EXPECT_EQ(bmp.BitsPerPixel(), 24);
  // JPEG is lossy, so the pure blue is checked within limits and not for an exact value.
  EXPECT_GT(report::ColorBlue(bmp.Pixel(4, 3)), 240);
  EXPECT_LT(report::ColorRed(bmp.Pixel(4, 3)), 15);
}

TEST(TBitmapTest, OneBitPictureSavedAsBmpStaysOneBitAndEqual) {
  TBitmap original;
  ASSERT_TRUE(original.LoadFromBytes(OneBitBmp12x3()));
  const std::string saved = original.SaveToBmpBytes();
  // The header the receipt-printer raster reader checks: planes and bits per pixel both 1.
  ASSERT_GE(saved.size(), 30u);
  EXPECT_EQ(saved.substr(0, 2), "BM");
  EXPECT_EQ(U16(saved, 26), 1);
  EXPECT_EQ(U16(saved, 28), 1);
  TBitmap again;
  ASSERT_TRUE(again.LoadFromBytes(saved));
  EXPECT_EQ(again.BitsPerPixel(), 1);
  EXPECT_TRUE(again == original);
}

TEST(TBitmapTest, BlankPictureDrawnIntoSavesAndReloadsUnchanged) {
  // The width of 21 makes both depths need row padding in the file: 3 bytes are filled up to 4 at
  // one bit, and 63 up to 64 at 24 bits.
  for (int depth : {1, 24}) {
    TBitmap drawn(21, 17, depth);
    // A new picture starts out white, so the pixels the pattern skips keep that colour.
    EXPECT_EQ(drawn.Pixel(20, 16), report::clWhite);
    for (int y = 0; y < 17; ++y)
      for (int x = 0; x < 21; ++x)
        if ((x * 7 + y * 3) % 5 < 2) drawn.SetPixel(x, y, depth == 1 ? report::clBlack : report::ColorRGB(x, y, 9));
    TBitmap again;
    ASSERT_TRUE(again.LoadFromBytes(drawn.SaveToBmpBytes()));
    EXPECT_EQ(again.BitsPerPixel(), depth);
    EXPECT_TRUE(again == drawn) << depth;
  }
}

TEST(TBitmapTest, OneBitPictureTakesTheNearerOfItsTwoColours) {
  TBitmap bmp(2, 1, 1);
  // Grey 127 is 127 steps from black and 128 from white, so it turns black; 128 is the first grey
  // that turns white.
  bmp.SetPixel(0, 0, report::ColorRGB(127, 127, 127));
  bmp.SetPixel(1, 0, report::ColorRGB(128, 128, 128));
  EXPECT_EQ(bmp.Pixel(0, 0), report::clBlack);
  EXPECT_EQ(bmp.Pixel(1, 0), report::clWhite);
}

TEST(TBitmapTest, BadFilesRaiseWithTheNameAndBadBytesGiveAnEmptyPicture) {
  testsupport::TempDir dir;
  WriteFile(dir / "nao_imagem.png", "isto não é uma imagem");
  for (const std::string& name : {(dir / "faltando.bmp").string(), (dir / "nao_imagem.png").string()}) {
    // Starts with a size, so that being empty afterwards shows that the failed load dropped the
    // old picture.
    TBitmap bmp(3, 3);
    try {
      bmp.LoadFromFile(name);
      ADD_FAILURE() << "no error for " << name;
    } catch (const Exception& e) {
      EXPECT_NE(e.Message().find(name), std::string::npos) << e.Message();
      // The reader's reason follows the name.
      EXPECT_GT(e.Message().size(), name.size() + 30) << e.Message();
    }
    EXPECT_TRUE(bmp.Empty());
  }
  TBitmap bmp(3, 3);
  EXPECT_FALSE(bmp.LoadFromBytes("isto não é uma imagem"));
  EXPECT_TRUE(bmp.Empty());
  EXPECT_FALSE(bmp.LoadFromBytes(std::string()));
  // Cut short after the header.
  EXPECT_FALSE(bmp.LoadFromBytes(OneBitBmp12x3().substr(0, 40)));
  EXPECT_TRUE(bmp.Empty());
}

TEST(TBitmapTest, RefusesSizesAndDepthsItCannotHold) {
  struct Case {
    int w, h, depth;
    const char* named;
  };
  // Each case has one bad value, and the message must contain that value.
  for (const Case& c : {Case{0, 5, 1, "0"}, Case{4, -2, 24, "-2"}, Case{4, 4, 8, "8"}}) {
    try {
      TBitmap bmp(c.w, c.h, c.depth);
      ADD_FAILURE() << c.named;
    } catch (const Exception& e) {
      EXPECT_NE(e.Message().find(c.named), std::string::npos) << e.Message();
    }
  }
  TBitmap bmp(2, 2);
  // Columns run from 0 to 1 here, so 2 is the first one outside.
  EXPECT_THROW(bmp.Pixel(2, 0), EOutOfRange);
  EXPECT_THROW(TBitmap().SaveToBmpBytes(), Exception);
}

}  // namespace
