#pragma once
// The report preview's pages on screen: one column (or two, or a grid) of pages read from their source when they
// come into sight, so a report of thousands of pages costs the memory of the few on screen. The source may still
// be growing: PagesAdded tells of the pages stored since. Keys: PgUp/PgDn the previous and next page, Home/End
// the first and the last, Ctrl with the wheel zooms.
#include <QAbstractScrollArea>
#include <cstddef>
#include <list>
#include <utility>
#include <vector>

#include "platform/report/page_store.h"

namespace ui {

class TReportPageView : public QAbstractScrollArea {
  Q_OBJECT

 public:
  enum class TZoomMode { FitWidth, FitPage, Custom };

  // The source outlives the view.
  TReportPageView(const report::TPageSource& pages, QWidget* parent = nullptr);

  // The source holds pages not shown yet (the layout goes on).
  void PagesAdded();
  // Drops the pages read so far and paints again (their page numbers may have been filled in since).
  void updatePreview();
  int pageCount() const { return static_cast<int>(sizes_.size()); }
  // From 1; 0 without pages.
  int currentPage() const { return current_ + (sizes_.empty() ? 0 : 1); }
  // Brings the page (from 1) to the top; a number out of range is ignored.
  void setCurrentPage(int page);

  TZoomMode ZoomMode() const { return mode_; }
  void SetZoomMode(TZoomMode mode);
  // Screen pixels a report pixel; 1 is the paper's size at 96 dots an inch. Custom mode.
  double ZoomFactor() const { return zoom_; }
  void SetZoomFactor(double factor);
  void ZoomIn();
  void ZoomOut();
  // Pages side by side in a row: 1 a single column, 2 facing pages, more an overview.
  int Columns() const { return columns_; }
  void SetColumns(int columns);

 signals:
  void CurrentPageChanged(int page);
  void ZoomChanged(double factor);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;
  void keyPressEvent(QKeyEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;

 private:
  // Places the rows again from fromRow on (every one: 0), at the zoom the mode gives.
  void Relayout(size_t fromRow = 0);
  double FitFactor(TZoomMode mode) const;
  // The row at the content's height y (screen pixels), the last one below every row.
  size_t RowAt(int y) const;
  QRect PageRect(size_t index) const;
  const report::TPreparedPage& Read(size_t index);
  void SetCurrent(size_t index);

  const report::TPageSource& pages_;
  std::vector<std::pair<int, int>> sizes_;  // report pixels
  int widest_ = 0;
  int tallest_ = 0;
  std::vector<int> rowTops_;  // screen pixels from the content's top
  std::vector<int> rowHeights_;
  int contentWidth_ = 0;
  int contentHeight_ = 0;
  TZoomMode mode_ = TZoomMode::FitWidth;
  double zoom_ = 1;
  int columns_ = 1;
  size_t current_ = 0;
  bool placing_ = false;  // scrolling to a page chosen: the current page is the one asked for
  // The last pages read, most recent first.
  std::list<std::pair<size_t, report::TPreparedPage>> read_;
};

}  // namespace ui
