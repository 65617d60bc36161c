#pragma once
// The print of a grid: its visible columns in their order and its rows in their order, a group row as one band,
// on A4 landscape with 12.7 mm margins, the header and footer 6.35 mm from the paper's edges, grey shading of
// the column captions, the title in the middle of the header and the page number in the footer.
#include <QString>

class QPagedPaintDevice;
class QWidget;

namespace ui {

class TDataGrid;

class TGridPrinter {
 public:
  static constexpr double kMarginMm = 12.7;
  static constexpr double kHeaderFooterMm = 6.35;

  // Sets the device's page layout and paints every page; the number of pages.
  static int Render(const TDataGrid& grid, QPagedPaintDevice& device, const QString& title);
  // The print preview, from which the operator prints.
  static void Preview(const TDataGrid& grid, const QString& title, QWidget* parent = nullptr);
};

}  // namespace ui
