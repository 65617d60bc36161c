#include "platform/report/qt_render.h"

#include "platform/rtl/exception.h"

#include <QFont>
#include <QFontMetricsF>
#include <QImage>
#include <QPageLayout>
#include <QPageSize>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPen>

namespace report {

namespace {

QColor ToQColor(TColor c) { return QColor(ColorRed(c), ColorGreen(c), ColorBlue(c)); }

QRectF ToQRect(const TRect& r) { return QRectF(r.Left, r.Top, r.Width, r.Height); }

Qt::PenStyle ToPenStyle(TPenStyle s) {
  switch (s) {
    case TPenStyle::Dash: return Qt::DashLine;
    case TPenStyle::Dot: return Qt::DotLine;
    case TPenStyle::Solid: break;
  }
  return Qt::SolidLine;
}

QImage ToQImage(const TBitmap& bmp) {
  const int w = bmp.Width();
  const int h = bmp.Height();
  const std::vector<TColor>& px = bmp.Pixels();
  if (bmp.BitsPerPixel() == 1) {
    QImage img(w, h, QImage::Format_Mono);
    img.setColorTable({ToQColor(bmp.PaletteColor(0)).rgb(), ToQColor(bmp.PaletteColor(1)).rgb()});
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) img.setPixel(x, y, px[static_cast<size_t>(y) * w + x] == bmp.PaletteColor(1) ? 1 : 0);
    return img;
  }
  const bool alpha = bmp.BitsPerPixel() == 32;
  QImage img(w, h, alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
  for (int y = 0; y < h; ++y) {
    QRgb* line = reinterpret_cast<QRgb*>(img.scanLine(y));
    for (int x = 0; x < w; ++x) {
      const TColor c = px[static_cast<size_t>(y) * w + x];
      line[x] = qRgb(ColorRed(c), ColorGreen(c), ColorBlue(c));
    }
  }
  return img;
}

void PaintText(QPainter& p, const TPlacedItem& item) {
  const QFont& font = CachedQFont(item.Font);
  const QFontMetricsF& fm = CachedMetrics(item.Font);
  const QString text = QString::fromStdString(item.Text);
  p.setFont(font);
  p.setPen(ToQColor(item.Font.Color));
  if (item.Clip.Width > 0 && item.Clip.Height > 0) p.setClipRect(ToQRect(item.Clip), Qt::IntersectClip);
  // Only a right or centred text needs its width: measuring shapes the whole text once more.
  const bool alinha = item.Alignment == TAlignment::Right || item.Alignment == TAlignment::Center;
  const double width = alinha ? fm.horizontalAdvance(text) : 0;
  if (item.Angle == 90) {
    // Reads upwards: the text's run is the box's height.
    p.translate(item.Rect.Left, item.Rect.Bottom());
    p.rotate(-90);
    double x = 0;
    if (item.Alignment == TAlignment::Right) x = item.Rect.Height - width;
    else if (item.Alignment == TAlignment::Center) x = (item.Rect.Height - width) / 2;
    p.drawText(QPointF(x, fm.ascent()), text);
    return;
  }
  double x = item.Rect.Left;
  if (item.Alignment == TAlignment::Right) x = item.Rect.Right() - width;
  else if (item.Alignment == TAlignment::Center) x = item.Rect.Left + (item.Rect.Width - width) / 2;
  p.drawText(QPointF(x, item.Rect.Top + fm.ascent()), text);
}

void PaintItem(QPainter& p, const TPlacedItem& item) {
  // Only an item that clips or turns keeps the painter's state around itself; the others set what they draw
  // with. Saving and restoring around every item would write the whole state into the page again for each
  // text, and the PDF's time goes into writing and compressing it.
  const bool recorta = (item.Kind == TItemKind::Text || item.Kind == TItemKind::Image) && item.Clip.Width > 0 &&
                       item.Clip.Height > 0;
  const bool gira = item.Kind == TItemKind::Text && item.Angle == 90;
  if (recorta || gira) p.save();
  switch (item.Kind) {
    case TItemKind::Text:
      PaintText(p, item);
      break;
    case TItemKind::Fill:
      p.fillRect(ToQRect(item.Rect), ToQColor(item.Color));
      break;
    case TItemKind::Line: {
      QPen pen(ToQColor(item.Color), std::max(1, item.PenWidth), ToPenStyle(item.PenStyle), Qt::FlatCap);
      p.setPen(pen);
      p.drawLine(QPointF(item.X1, item.Y1), QPointF(item.X2, item.Y2));
      break;
    }
    case TItemKind::Image:
      if (!item.Picture || item.Picture->Empty()) break;
      if (item.Clip.Width > 0 && item.Clip.Height > 0) p.setClipRect(ToQRect(item.Clip), Qt::IntersectClip);
      p.setRenderHint(QPainter::SmoothPixmapTransform, item.Smooth);
      p.drawImage(ToQRect(item.Rect), ToQImage(*item.Picture));
      break;
    case TItemKind::Bars: {
      const QColor color = ToQColor(item.Color);
      const size_t n = item.Modules.size();
      for (size_t i = 0; i < n;) {
        if (!item.Modules[i]) {
          ++i;
          continue;
        }
        size_t run = i;
        while (run < n && item.Modules[run]) ++run;
        p.fillRect(QRectF(item.Rect.Left + i * item.ModuleWidth, item.Rect.Top, (run - i) * item.ModuleWidth,
                          item.Rect.Height),
                   color);
        i = run;
      }
      break;
    }
  }
  if (recorta || gira) p.restore();
}

}  // namespace

void PaintPage(QPainter& painter, const TPreparedPage& page) {
  for (const TPlacedItem& item : page.Background) PaintItem(painter, item);
  for (const TPlacedBand& band : page.Bands) {
    painter.save();
    // A band never draws outside itself (a band taller than the page is cut at the bottom margin).
    painter.setClipRect(ToQRect(band.Rect).adjusted(-1, -1, 1, 1));
    for (const TPlacedItem& item : band.Items) PaintItem(painter, item);
    painter.restore();
  }
}

namespace {

QPageLayout LayoutOf(const TPreparedPage& page) {
  return QPageLayout(QPageSize(QSizeF(page.PaperWidthMm, page.PaperHeightMm), QPageSize::Millimeter),
                     QPageLayout::Portrait, QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
}

}  // namespace

void PaintPages(QPagedPaintDevice& device, const TPreparedReport& pages) {
  if (pages.Pages.empty()) throw Exception("O relatório não tem páginas");
  device.setPageLayout(LayoutOf(pages.Pages.front()));
  QPainter painter;
  if (!painter.begin(&device)) throw Exception("Não foi possível iniciar a impressão");
  for (size_t i = 0; i < pages.Pages.size(); ++i) {
    const TPreparedPage& page = pages.Pages[i];
    if (i > 0) {
      device.setPageLayout(LayoutOf(page));
      device.newPage();
    }
    painter.save();
    // Report pixels onto the paper's exact size.
    const double dotsPerMmX = device.logicalDpiX() / 25.4;
    const double dotsPerMmY = device.logicalDpiY() / 25.4;
    painter.scale(page.PaperWidthMm * dotsPerMmX / page.Width, page.PaperHeightMm * dotsPerMmY / page.Height);
    PaintPage(painter, page);
    painter.restore();
  }
  painter.end();
}

}  // namespace report
