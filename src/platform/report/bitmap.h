#pragma once
// The program's picture: a grid of colours that logos, QR codes and receipt rasters travel in. Loads BMP,
// PNG and JPEG (files or bytes), saves BMP bytes; one-bit pictures are recognised and stay one bit.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/rtl/exception.h"
#include "platform/report/report_types.h"

namespace report {

class TBitmap {
 public:
  // An empty picture (0 × 0).
  TBitmap() = default;
  // A blank picture, every pixel white; bitsPerPixel 1 (black and white) or 24. Sizes of 0 or less and
  // other depths raise Exception naming the value.
  TBitmap(int width, int height, int bitsPerPixel = 24);

  int Width() const { return width_; }
  int Height() const { return height_; }
  // 1 for a black-and-white picture, 24 for colour, 32 for colour with transparency.
  int BitsPerPixel() const { return bitsPerPixel_; }
  bool Empty() const { return width_ == 0 || height_ == 0; }

  // The colour at (x, y) from the top left; outside the picture raises EOutOfRange.
  TColor Pixel(int x, int y) const;
  // A one-bit picture takes the nearer of its two colours (luminosity above 127 is the light one).
  void SetPixel(int x, int y, TColor color);
  // A one-bit picture's two colours: entry 0 (dark, black by default) and entry 1 (light, white).
  TColor PaletteColor(int index) const { return palette_[index == 0 ? 0 : 1]; }

  // Back to empty.
  void Clear();
  // Raises Exception with the file's name and the reader's reason when it does not exist or does not load.
  void LoadFromFile(const std::string& fileName);
  // False and an empty picture when the bytes are no picture the readers know.
  bool LoadFromBytes(const std::string& bytes);
  // The whole picture as a BMP file: one bit with its two-colour palette, otherwise 24 bits.
  std::string SaveToBmpBytes() const;
  // Writes SaveToBmpBytes to a file; EFileError when it cannot be written.
  void SaveToBmpFile(const std::string& fileName) const;

  // Same size, depth and pixels.
  bool operator==(const TBitmap& other) const;

  // Raw rows for the painter: colour per pixel, rows from the top.
  const std::vector<TColor>& Pixels() const { return pixels_; }
  // Fills the picture from raw data (the readers and the engine's own renderer use this).
  void Assign(int width, int height, int bitsPerPixel, std::vector<TColor> pixels, TColor dark = clBlack,
              TColor light = clWhite);

 private:
  int width_ = 0;
  int height_ = 0;
  int bitsPerPixel_ = 24;
  TColor palette_[2] = {clBlack, clWhite};
  std::vector<TColor> pixels_;
};

}  // namespace report
