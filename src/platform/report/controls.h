#pragma once
// The controls placed on bands and panels: labels, page-number labels, memos, images, shapes, bar codes and
// panels. Positions are report pixels relative to the band or panel that holds the control; handlers may
// change every field in the before-print events, the layout reads them afterwards.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/report/bitmap.h"
#include "platform/report/report_types.h"

namespace report {

enum class TControlKind { Label, SystemInfo, Memo, Image, Shape, Barcode, Panel };

class TControl {
 public:
  virtual ~TControl() = default;
  TControl(const TControl&) = delete;
  TControl& operator=(const TControl&) = delete;

  virtual TControlKind Kind() const = 0;

  std::string Name;
  int Left = 0;
  int Top = 0;
  int Width = 0;
  int Height = 0;
  bool Visible = true;
  int Tag = 0;
  // A background drawn only when Transparent is off.
  TColor Color = clWhite;
  bool Transparent = true;
  TBorders Borders;
  // Runs each time the control's band is laid out; clearing printIt leaves the control out of that pass.
  std::function<void(TControl& control, bool& printIt)> BeforePrint;

  int Right() const { return Left + Width; }
  int Bottom() const { return Top + Height; }
  void SetBounds(int left, int top, int width, int height) {
    Left = left;
    Top = top;
    Width = width;
    Height = height;
  }

 protected:
  TControl() = default;
};

// One text. AutoSize fits the width to the text (keeping the left edge, the right edge when right-aligned,
// the centre when centred) and the height to its lines; WordWrap breaks it at blanks to the width.
class TLabel : public TControl {
 public:
  TControlKind Kind() const override { return TControlKind::Label; }
  std::string Caption;
  TFont Font;
  TAlignment Alignment = TAlignment::Left;
  TLayout Layout = TLayout::Top;
  bool AutoSize = false;
  bool WordWrap = false;
  // 0 or 90: a rotated label reads upwards, its text running along the control's height.
  int Angle = 0;
};

// A label whose text is the page number, the report's last page number or "page/last", after its Caption
// (the prefix, such as "fl. "). The numbers are those of the report within a chained job.
class TSystemInfo : public TLabel {
 public:
  enum TInfo { PageNumber, LastPageNumber, PageOfLastPage };
  TControlKind Kind() const override { return TControlKind::SystemInfo; }
  TInfo Info = PageOfLastPage;
};

// Lines of text. WordWrap breaks long lines to the width; AutoSize makes the height that of all the lines;
// WholeLinesOnly prints only the lines that fit whole in the height (the rest waits for a later band).
class TMemo : public TControl {
 public:
  TControlKind Kind() const override { return TControlKind::Memo; }
  std::vector<std::string> Lines;
  TFont Font;
  TAlignment Alignment = TAlignment::Left;
  bool WordWrap = true;
  bool AutoSize = false;
  bool WholeLinesOnly = false;

  // The lines joined by "\n"; SetText splits at line breaks (CR LF, LF or CR).
  std::string Text() const;
  void SetText(const std::string& text);
};

// A picture. Stretch fills the control; Proportional with Stretch fits it keeping its proportions, and
// Proportional alone only shrinks a larger picture; Center centres it; AutoSize gives the control the
// picture's size. An empty picture prints nothing. A one-bit picture is enlarged without smoothing.
class TImage : public TControl {
 public:
  TControlKind Kind() const override { return TControlKind::Image; }
  TBitmap Picture;
  bool Stretch = false;
  bool Proportional = false;
  bool Center = false;
  bool AutoSize = false;

  void LoadFromFile(const std::string& fileName) { Picture.LoadFromFile(fileName); }
  bool LoadFromBytes(const std::string& bytes) { return Picture.LoadFromBytes(bytes); }
  void Clear() { Picture.Clear(); }
};

// A line across the middle of the control, or a rectangle with a pen and an optional fill.
class TShape : public TControl {
 public:
  enum TShapeType { HorizontalLine, VerticalLine, Rectangle };
  TControlKind Kind() const override { return TControlKind::Shape; }
  TShapeType Shape = Rectangle;
  int PenWidth = 1;
  TColor PenColor = clBlack;
  TPenStyle PenStyle = TPenStyle::Solid;
  bool Filled = false;
  TColor FillColor = clWhite;
};

// A Code 128 bar code in set A, B or C. Each module is ModuleWidth pixels wide; Stretch spreads the
// modules over the control's width instead. Text a set cannot carry raises Exception at layout.
class TBarcode : public TControl {
 public:
  enum TSymbology { Code128A, Code128B, Code128C };
  TControlKind Kind() const override { return TControlKind::Barcode; }
  std::string Text;
  TSymbology Symbology = Code128C;
  double ModuleWidth = 1;
  bool Stretch = false;
  TColor BarColor = clBlack;
};

// Controls that own controls: bands and panels.
class TControlOwner {
 public:
  TControlOwner() = default;
  TControlOwner(const TControlOwner&) = delete;
  TControlOwner& operator=(const TControlOwner&) = delete;

  // Adds a control of type T (TLabel, TMemo ...) owned here, drawn after the ones added before.
  template <class T>
  T& Add(std::string name, int left = 0, int top = 0, int width = 0, int height = 0) {
    auto control = std::make_unique<T>();
    control->Name = std::move(name);
    control->SetBounds(left, top, width, height);
    T& ref = *control;
    controls_.push_back(std::move(control));
    return ref;
  }
  const std::vector<std::unique_ptr<TControl>>& Controls() const { return controls_; }
  // The control of that name here or in a panel below; nullptr when none.
  TControl* FindControl(const std::string& name) const;
  // As FindControl, cast to T; Exception when it is missing or of another type.
  template <class T>
  T& Control(const std::string& name) const {
    T* found = dynamic_cast<T*>(FindControl(name));
    if (!found) ThrowMissing(name);
    return *found;
  }

 private:
  [[noreturn]] static void ThrowMissing(const std::string& name);
  std::vector<std::unique_ptr<TControl>> controls_;
};

// A box holding controls placed relative to its top left.
class TPanel : public TControl, public TControlOwner {
 public:
  TControlKind Kind() const override { return TControlKind::Panel; }
};

}  // namespace report
