#pragma once
// The small value types of the banded report engine: colours, fonts, borders and rectangles, all in report
// pixels at 96 per inch.
#include <cstdint>
#include <string>

namespace report {

// A colour as an integer whose low byte is red, then green, then blue (0x00BBGGRR).
using TColor = std::uint32_t;

constexpr TColor ColorRGB(std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
  return static_cast<TColor>(red) | (static_cast<TColor>(green) << 8) | (static_cast<TColor>(blue) << 16);
}
constexpr std::uint8_t ColorRed(TColor c) { return static_cast<std::uint8_t>(c & 0xFF); }
constexpr std::uint8_t ColorGreen(TColor c) { return static_cast<std::uint8_t>((c >> 8) & 0xFF); }
constexpr std::uint8_t ColorBlue(TColor c) { return static_cast<std::uint8_t>((c >> 16) & 0xFF); }

constexpr TColor clBlack = 0x000000;
constexpr TColor clWhite = 0xFFFFFF;
constexpr TColor clRed = 0x0000FF;
constexpr TColor clSilver = 0xC0C0C0;
constexpr TColor clGray = 0x808080;

// Headers print at the top of every page, titles once after the first page's headers, column headers on every
// page before the rows, details once per record, summaries once after the records, footers at the bottom of
// every page; group headers and footers around each run of records of one key (TGroup).
enum class TBandType { Header, Title, ColumnHeader, Detail, Summary, Footer, GroupHeader, GroupFooter };
// A band that starts a new page before it prints, or makes the next band start one.
enum class TPageBreaking { None, BeforePrint, AfterPrint };

enum class TAlignment { Left, Right, Center };
enum class TLayout { Top, Middle, Bottom };
enum class TPenStyle { Solid, Dash, Dot };

// A typeface by name ("Arial", "Times New Roman", "Courier New", "Lucida Console" or any installed family),
// its size in points (a point is 96/72 report pixels) and its style.
struct TFont {
  std::string Name = "Arial";
  double Size = 10;
  bool Bold = false;
  bool Italic = false;
  bool Underline = false;
  // A line through the text (a cancelled row).
  bool StrikeOut = false;
  TColor Color = clBlack;

  // The character height in report pixels, rounded as the size in points converts.
  int PixelHeight() const;
  // Sets the size from a character height in report pixels ("Arial, 7 pixels").
  void SetPixelHeight(int pixels) { Size = pixels * 72.0 / 96.0; }
  bool operator==(const TFont&) const = default;
};

// Lines along the sides of a band, panel or control.
struct TBorders {
  bool Left = false;
  bool Top = false;
  bool Right = false;
  bool Bottom = false;
  int Width = 1;
  TColor Color = clBlack;
  TPenStyle Style = TPenStyle::Solid;

  void SetAll(bool on) { Left = Top = Right = Bottom = on; }
  bool Any() const { return Left || Top || Right || Bottom; }
};

struct TRect {
  int Left = 0;
  int Top = 0;
  int Width = 0;
  int Height = 0;

  int Right() const { return Left + Width; }
  int Bottom() const { return Top + Height; }
  bool Contains(const TRect& r) const {
    return r.Left >= Left && r.Top >= Top && r.Right() <= Right() && r.Bottom() <= Bottom();
  }
  bool operator==(const TRect&) const = default;
};

}  // namespace report
