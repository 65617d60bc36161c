/*
 * Shows the pages of a report in a scrolling view, in one or more columns and at a fixed or fitted
 * zoom. PagesAdded collects the sizes of new pages, and Relayout turns sizes, zoom and columns
 * into row positions and scroll ranges. Painting looks up the rows in view and fetches only their
 * pages, through the small store kept by Read. Changes of zoom, columns or view size lay the rows
 * out again and then return to the page that was current.
 */
#include "platform/ui/report_page_view.h"

#include <QKeyEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

#include "platform/report/qt_render.h"

namespace ui {

namespace {

// Pixels around and between the pages, the same at every zoom.
constexpr int kMargin = 10;
constexpr double kMinZoom = 0.05;
constexpr double kMaxZoom = 8;
// A few pages: what a screen shows at once in an overview, and the one scrolled away from.
constexpr size_t kPagesKept = 12;

}  // namespace

TReportPageView::TReportPageView(const report::TPageSource& pages, QWidget* parent)
    : QAbstractScrollArea(parent), pages_(pages) {
  setObjectName("vwPaginas");
  setAccessibleName(QString::fromUtf8("Páginas"));
  setFocusPolicy(Qt::StrongFocus);
  viewport()->setAutoFillBackground(false);
  PagesAdded();
}

void TReportPageView::PagesAdded() {
  const size_t count = pages_.Count();
  if (count == sizes_.size()) return;
  // The old count gives the row to start from: with 7 pages in 3 columns, 7 / 3 = 2 is the row
  // still being filled, whose height may grow.
  const size_t before = sizes_.size();
  const int widest = widest_, tallest = tallest_;
  for (size_t i = before; i < count; ++i) {
    sizes_.push_back(pages_.Size(i));
    widest_ = std::max(widest_, sizes_.back().first);
    tallest_ = std::max(tallest_, sizes_.back().second);
  }
  // The same paper as before keeps the zoom: only the rows from the last one on are placed again, so that a
  // layout of thousands of pages does not place every row again for each page.
  Relayout(widest == widest_ && tallest == tallest_ ? before / static_cast<size_t>(columns_) : 0);
}

void TReportPageView::updatePreview() {
  // Pages already read may have changed, so they are fetched again when next painted.
  read_.clear();
  PagesAdded();
  viewport()->update();
}

double TReportPageView::FitFactor(TZoomMode mode) const {
  // Without a page size there is nothing to fit, and the divisions below would be by zero.
  if (widest_ <= 0 || tallest_ <= 0) return 1;
  const QSize room = viewport()->size();
  // Margins do not scale, so they are taken off first: 1000 pixels, 2 columns and a widest page of
  // 600 give (1000 - 30) / 1200, about 0.81.
  const double width = (room.width() - kMargin * (columns_ + 1)) / static_cast<double>(columns_ * widest_);
  if (mode == TZoomMode::FitWidth) return std::clamp(width, kMinZoom, kMaxZoom);
  const double height = (room.height() - 2 * kMargin) / static_cast<double>(tallest_);
  return std::clamp(std::min(width, height), kMinZoom, kMaxZoom);
}

void TReportPageView::Relayout(size_t fromRow) {
  const double before = zoom_;
  if (mode_ != TZoomMode::Custom) zoom_ = FitFactor(mode_);
  // A new zoom changes the height of every row, so none can keep its place.
  if (zoom_ != before) fromRow = 0;
  const size_t rows = (sizes_.size() + static_cast<size_t>(columns_) - 1) / static_cast<size_t>(columns_);
  // Limited to the rows already placed, as the next line reads the position of the row before it.
  fromRow = std::min(fromRow, std::min(rows, rowTops_.size()));
  int y = fromRow == 0 ? kMargin : rowTops_[fromRow - 1] + rowHeights_[fromRow - 1] + kMargin;
  rowTops_.resize(rows, 0);
  rowHeights_.resize(rows, 0);
  for (size_t r = fromRow; r < rows; ++r) {
    int tallest = 0;
    for (size_t i = r * static_cast<size_t>(columns_); i < std::min(sizes_.size(), (r + 1) * columns_); ++i)
      tallest = std::max(tallest, sizes_[i].second);
    rowTops_[r] = y;
    rowHeights_[r] = static_cast<int>(std::lround(tallest * zoom_));
    y += rowHeights_[r] + kMargin;
  }
  contentHeight_ = y;
  // Every column is as wide as the widest page. The width is rounded before it is multiplied, just
  // as PageRect does for its cells.
  contentWidth_ = static_cast<int>(std::lround(widest_ * zoom_)) * columns_ + kMargin * (columns_ + 1);
  const QSize room = viewport()->size();
  verticalScrollBar()->setRange(0, std::max(0, contentHeight_ - room.height()));
  verticalScrollBar()->setPageStep(room.height());
  verticalScrollBar()->setSingleStep(std::max(1, room.height() / 20));
  horizontalScrollBar()->setRange(0, std::max(0, contentWidth_ - room.width()));
  horizontalScrollBar()->setPageStep(room.width());
  horizontalScrollBar()->setSingleStep(std::max(1, room.width() / 20));
  viewport()->update();
  if (zoom_ != before) emit ZoomChanged(zoom_);
}

size_t TReportPageView::RowAt(int y) const {
  // Finds the first row that starts below y and steps back one: with tops at 10, 520 and 1030, y =
  // 600 gives row 1. Anything above the first row gives row 0.
  const auto after = std::upper_bound(rowTops_.begin(), rowTops_.end(), y);
  return after == rowTops_.begin() ? 0 : static_cast<size_t>(after - rowTops_.begin()) - 1;
}

QRect TReportPageView::PageRect(size_t index) const {
  const size_t row = index / static_cast<size_t>(columns_);
  const int column = static_cast<int>(index % static_cast<size_t>(columns_));
  const int cell = static_cast<int>(std::lround(widest_ * zoom_));
  const int width = static_cast<int>(std::lround(sizes_[index].first * zoom_));
  const int height = static_cast<int>(std::lround(sizes_[index].second * zoom_));
  // Centred in the view when narrower than it.
  const int left = std::max(0, (viewport()->width() - contentWidth_) / 2);
  // A page narrower than the widest one is centred in its cell. Scrolling is subtracted, so the
  // result is in view coordinates.
  const int x = left + kMargin + column * (cell + kMargin) + (cell - width) / 2 - horizontalScrollBar()->value();
  return {x, rowTops_[row] - verticalScrollBar()->value(), width, height};
}

const report::TPreparedPage& TReportPageView::Read(size_t index) {
  for (auto it = read_.begin(); it != read_.end(); ++it)
    if (it->first == index) {
      // Moves the page to the front without copying it, which keeps the list in order of last use.
      read_.splice(read_.begin(), read_, it);
      return read_.front().second;
    }
  read_.emplace_front(index, pages_.Page(index));
  // Drops the page unused for longest. The one just read is in front, so the returned reference
  // holds until later reads push it out.
  if (read_.size() > kPagesKept) read_.pop_back();
  return read_.front().second;
}

void TReportPageView::paintEvent(QPaintEvent* event) {
  QPainter painter(viewport());
  painter.fillRect(event->rect(), palette().color(QPalette::Dark));
  if (sizes_.empty()) return;
  const int top = verticalScrollBar()->value();
  const int bottom = top + viewport()->height();
  // Starts at the row under the top edge and stops at the first one that begins below the view, so
  // the cost does not grow with the length of the report.
  for (size_t row = RowAt(top); row < rowTops_.size() && rowTops_[row] < bottom; ++row)
    for (size_t i = row * static_cast<size_t>(columns_); i < std::min(sizes_.size(), (row + 1) * columns_); ++i) {
      const QRect box = PageRect(i);
      if (!box.intersects(event->rect())) continue;
      painter.fillRect(box.translated(3, 3), palette().color(QPalette::Shadow));
      painter.fillRect(box, Qt::white);
      painter.save();
      painter.setClipRect(box);
      // Moved before scaling, because the page's corner is in view pixels while its contents are
      // in page units.
      painter.translate(box.topLeft());
      painter.scale(zoom_, zoom_);
      painter.setRenderHint(QPainter::Antialiasing);
      painter.setRenderHint(QPainter::TextAntialiasing);
      report::PaintPage(painter, Read(i));
      painter.restore();
    }
}

void TReportPageView::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  // Kept beforehand, since the new scroll ranges may move the scroll bar and so change current_
  // through scrollContentsBy.
  const size_t keep = current_;
  Relayout();
  if (!sizes_.empty()) setCurrentPage(static_cast<int>(keep) + 1);
}

void TReportPageView::scrollContentsBy(int, int) {
  viewport()->update();
  // While setCurrentPage scrolls, the page is already chosen; deriving it from the position would
  // pick the first page of the row instead.
  if (placing_ || rowTops_.empty()) return;
  // The page whose row holds the view's upper third.
  const size_t row = RowAt(verticalScrollBar()->value() + viewport()->height() / 3);
  // Scrolling makes the first page of the row current, whichever column was current before.
  SetCurrent(std::min(sizes_.size() - 1, row * static_cast<size_t>(columns_)));
}

void TReportPageView::SetCurrent(size_t index) {
  if (index == current_) return;
  current_ = index;
  emit CurrentPageChanged(static_cast<int>(index) + 1);
}

void TReportPageView::setCurrentPage(int page) {
  if (page < 1 || page > pageCount()) return;
  const size_t index = static_cast<size_t>(page) - 1;
  placing_ = true;
  verticalScrollBar()->setValue(rowTops_[index / static_cast<size_t>(columns_)] - kMargin);
  placing_ = false;
  // Set explicitly, as near the end the scroll bar may stop short of the page's row and its
  // position would suggest an earlier page.
  SetCurrent(index);
}

void TReportPageView::SetZoomMode(TZoomMode mode) {
  mode_ = mode;
  const size_t keep = current_;
  Relayout();
  if (!sizes_.empty()) setCurrentPage(static_cast<int>(keep) + 1);
}

void TReportPageView::SetZoomFactor(double factor) {
  // Changed before Relayout runs, which then sees no difference and stays silent; that is why the
  // signal is sent at the end here.
  zoom_ = std::clamp(factor, kMinZoom, kMaxZoom);
  SetZoomMode(TZoomMode::Custom);
  emit ZoomChanged(zoom_);
}

void TReportPageView::ZoomIn() { SetZoomFactor(zoom_ * 1.25); }

void TReportPageView::ZoomOut() { SetZoomFactor(zoom_ / 1.25); }

void TReportPageView::SetColumns(int columns) {
  // At least one, since the layout divides by it. Setting the mode again recomputes a fitted zoom
  // for the new number of columns.
  columns_ = std::max(1, columns);
  SetZoomMode(mode_);
}

void TReportPageView::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    // Moves by as many pages as there are columns, so the current page stays in its column, one
    // row down.
    case Qt::Key_PageDown: setCurrentPage(currentPage() + columns_); break;
    case Qt::Key_PageUp: setCurrentPage(std::max(1, currentPage() - columns_)); break;
    case Qt::Key_Home: setCurrentPage(1); break;
    case Qt::Key_End: setCurrentPage(pageCount()); break;
    default: QAbstractScrollArea::keyPressEvent(event); return;
  }
  event->accept();
}

void TReportPageView::wheelEvent(QWheelEvent* event) {
  // Without Ctrl the wheel scrolls as usual.
  if (!(event->modifiers() & Qt::ControlModifier)) {
    QAbstractScrollArea::wheelEvent(event);
    return;
  }
  // One zoom step per event, whatever the distance turned; a purely sideways movement leaves the
  // zoom alone.
  if (event->angleDelta().y() > 0)
    ZoomIn();
  else if (event->angleDelta().y() < 0)
    ZoomOut();
  event->accept();
}

}  // namespace ui
