/*
 * Paints a grid as a table on a paged device. Render fixes the page layout, measures the visible
 * columns, derives the page count from the height of a row, and then draws each page from the
 * title down to its share of the rows. Cells and group rows are read through the grid's model, so
 * the print follows what the grid currently shows. Preview hands the same painting to a dialog,
 * which may ask for it repeatedly.
 */
#include "platform/ui/grid_printer.h"

#include <QHeaderView>
#include <QPageLayout>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPdfWriter>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <algorithm>

#include "platform/ui/data_grid.h"
#include "platform/ui/grouping_model.h"

namespace ui {

namespace {

// The width is first the section's width on the screen, then its share of the page in device
// units. The logical number is kept because the model is asked by it, not by the position on
// screen.
struct TPrintColumn {
  int logical;
  double width;
  Qt::Alignment align;
};

}  // namespace

int TGridPrinter::Render(const TDataGrid& grid, QPagedPaintDevice& device, const QString& title) {
  // The header and footer sit between the paper's edge distance and the margin.
  const double band = kMarginMm - kHeaderFooterMm;
  // Set before the painter starts, since the device's size, read below, depends on it. The
  // vertical margins are the smaller distance, which leaves the header and footer inside the
  // paintable area.
  device.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Landscape,
                                   QMarginsF(kMarginMm, kHeaderFooterMm, kMarginMm, kHeaderFooterMm),
                                   QPageLayout::Millimeter));
  // The document's name is the title too, where the device keeps one.
  if (auto* pdf = dynamic_cast<QPdfWriter*>(&device)) pdf->setTitle(title);
  else if (auto* printer = dynamic_cast<QPrinter*>(&device)) printer->setDocName(title);
  QPainter p(&device);
  // The painter could not start on the device, so no page was painted.
  if (!p.isActive()) return 0;
  const QRectF page(0, 0, device.width(), device.height());
  const double dotsPerMm = device.logicalDpiY() / 25.4;
  // The band is 12.7 - 6.35 = 6.35 mm; at 1200 dpi that is about 300 dots, taken from the top and
  // the bottom of the page to leave the body.
  const double bandPx = band * dotsPerMm;
  const QRectF body = page.adjusted(0, bandPx, 0, -bandPx);

  const QAbstractItemModel* model = grid.model();
  const QHeaderView* header = grid.horizontalHeader();
  std::vector<TPrintColumn> columns;
  double total = 0;
  // Walks the positions on screen, so columns the operator has moved print where they were moved
  // to.
  for (int v = 0; v < header->count(); ++v) {
    const int logical = header->logicalIndex(v);
    if (header->isSectionHidden(logical)) continue;
    const double w = std::max(header->sectionSize(logical), 20);
    // The first row's alignment serves the whole column; without one, as in an empty model, the
    // column is aligned left.
    const QVariant align = model->index(0, logical).data(Qt::TextAlignmentRole);
    columns.push_back({logical, w, align.isValid() ? Qt::Alignment(align.toInt()) : Qt::AlignLeft | Qt::AlignVCenter});
    total += w;
  }
  // Columns keep their proportions and fill the width.
  for (TPrintColumn& c : columns) c.width = total > 0 ? c.width * body.width() / total : 0;

  QFont font = p.font();
  font.setPointSizeF(8);
  p.setFont(font);
  const double rowHeight = p.fontMetrics().height() * 1.4;
  const int rows = model->rowCount();
  // One row's height is set aside for the captions. At least one row per page keeps the division
  // below valid.
  const int perPage = std::max(1, static_cast<int>((body.height() - rowHeight) / rowHeight));
  // Rounds up: 45 rows at 20 per page give (45 + 19) / 20 = 3 pages. An empty grid still gets one
  // page with its captions.
  const int pages = std::max(1, (rows + perPage - 1) / perPage);

  for (int pageNo = 1; pageNo <= pages; ++pageNo) {
    // The painter already stands on the first page, so a new one is begun only from the second on.
    if (pageNo > 1) device.newPage();
    QFont titleFont = font;
    titleFont.setPointSizeF(10);
    titleFont.setBold(true);
    p.setFont(titleFont);
    p.drawText(QRectF(page.left(), page.top(), page.width(), bandPx), Qt::AlignCenter, title);
    p.setFont(font);
    p.drawText(QRectF(page.left(), page.bottom() - bandPx, page.width(), bandPx), Qt::AlignRight | Qt::AlignVCenter,
               QString::number(pageNo));

    double y = body.top();
    double x = body.left();
    for (const TPrintColumn& c : columns) {
      const QRectF cell(x, y, c.width, rowHeight);
      p.fillRect(cell, QColor(217, 217, 217));
      p.drawRect(cell);
      p.drawText(cell.adjusted(2, 0, -2, 0), Qt::AlignLeft | Qt::AlignVCenter,
                 model->headerData(c.logical, Qt::Horizontal).toString());
      x += c.width;
    }
    y += rowHeight;
    // With 20 rows per page, page 2 takes rows 20 to 39. The step down is part of the loop header,
    // so that the continue after a group row moves down as well.
    for (int r = (pageNo - 1) * perPage; r < std::min(rows, pageNo * perPage); ++r, y += rowHeight) {
      // A group row is one band across the page, indented by its level, as on the screen.
      if (const QVariant level = model->index(r, 0).data(kGroupLevelRole); level.isValid()) {
        const QRectF band(body.left(), y, body.width(), rowHeight);
        p.fillRect(band, QColor(242, 242, 242));
        p.drawRect(band);
        p.drawText(band.adjusted(2 + level.toInt() * rowHeight, 0, -2, 0), Qt::AlignLeft | Qt::AlignVCenter,
                   model->index(r, 0).data(kGroupTextRole).toString());
        continue;
      }
      x = body.left();
      for (const TPrintColumn& c : columns) {
        const QRectF cell(x, y, c.width, rowHeight);
        p.drawRect(cell);
        const QModelIndex at = model->index(r, c.logical);
        QString text = at.data(Qt::DisplayRole).toString();
        const QVariant check = at.data(Qt::CheckStateRole);
        if (check.isValid()) text = check.toInt() == Qt::Checked ? QStringLiteral("Sim") : QStringLiteral("Não");
        // The 4 units taken off are the padding of 2 on each side, so the shortened text fits the
        // padded cell.
        p.drawText(cell.adjusted(2, 0, -2, 0), c.align | Qt::AlignVCenter,
                   p.fontMetrics().elidedText(text, Qt::ElideRight, static_cast<int>(c.width - 4)));
        x += c.width;
      }
    }
  }
  return pages;
}

void TGridPrinter::Preview(const TDataGrid& grid, const QString& title, QWidget* parent) {
  QPrinter printer(QPrinter::HighResolution);
  printer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Landscape,
                                    QMarginsF(kMarginMm, kHeaderFooterMm, kMarginMm, kHeaderFooterMm),
                                    QPageLayout::Millimeter));
  QPrintPreviewDialog dialog(&printer, parent);
  dialog.setWindowTitle(title);
  // Each request paints the whole grid again on the printer it is given. The captured references
  // stay valid because exec returns only when the dialog is closed.
  QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested, &dialog,
                   [&](QPrinter* target) { Render(grid, *target, title); });
  dialog.exec();
}

}  // namespace ui
