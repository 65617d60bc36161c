#pragma once
// The prepared pages of a report (or a chain of reports): what the layout placed where, in report pixels from
// the paper's top left. Printers, the preview and the PDF output draw from it; tests read it.
#include <memory>
#include <string>
#include <vector>

#include "platform/report/bitmap.h"
#include "platform/report/report_types.h"

namespace report {

enum class TItemKind {
  Text,   // one line of text in Rect, aligned by Alignment; Clip bounds what may show
  Fill,   // Rect filled with Color
  Line,   // from (X1, Y1) to (X2, Y2) with PenWidth, Color and PenStyle
  Image,  // Picture drawn into Rect, clipped to Clip
  Bars,   // bar code: Modules (1 a bar) of ModuleWidth pixels from Rect's left, Rect's height
};

struct TPlacedItem {
  TItemKind Kind = TItemKind::Text;
  std::string Name;  // the control's name
  TRect Rect;
  TRect Clip;
  // Text
  std::string Text;
  TFont Font;
  TAlignment Alignment = TAlignment::Left;
  int Angle = 0;
  // Fill, Line, Bars
  TColor Color = clBlack;
  int PenWidth = 1;
  TPenStyle PenStyle = TPenStyle::Solid;
  int X1 = 0, Y1 = 0, X2 = 0, Y2 = 0;
  // Image
  std::shared_ptr<const TBitmap> Picture;
  bool Smooth = true;
  // Bars
  std::vector<bool> Modules;
  double ModuleWidth = 1;
  // A page-number text waiting for the page count (internal to the layout; -1 once resolved).
  int PageInfo = -1;
  bool PageInfoAutoSize = false;
};

struct TPlacedBand {
  std::string Name;
  TBandType BandType;
  std::string SubDetail;  // the sub-detail the band belongs to, empty for the report's own bands
  TRect Rect;
  int RecordNumber = 0;  // the record the band printed for (its sub-detail's record), 0 outside data
  std::vector<TPlacedItem> Items;

  // The first text item of that control; nullptr when none.
  const TPlacedItem* FindItem(const std::string& controlName) const;
  // The texts of the band's text items, in order, joined by "\n".
  std::string Text() const;
};

struct TPreparedPage {
  int Width = 0;   // report pixels
  int Height = 0;
  double PaperWidthMm = 0;
  double PaperHeightMm = 0;
  std::string ReportName;
  int PageNumber = 0;  // within its report (or run of reports numbered together)
  int PageCount = 0;
  std::vector<TPlacedItem> Background;  // the watermark, drawn before the bands
  std::vector<TPlacedBand> Bands;

  std::vector<std::string> BandNames() const;
  const TPlacedBand* FindBand(const std::string& name) const;
  int CountBands(const std::string& name) const;
};

struct TPreparedReport {
  std::string Title;
  std::vector<TPreparedPage> Pages;
};

}  // namespace report
