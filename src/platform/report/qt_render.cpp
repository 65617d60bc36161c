#include "platform/report/qt_render.h"

#include "platform/rtl/exception.h"

#include <QFont>
#include <QFontMetricsF>
#include <QImage>
#include <QLineF>
#include <QPageLayout>
#include <QPageSize>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPen>
#include <optional>
#include <vector>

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

// What this page's painting last gave the painter. The PDF writer writes every change of pen, brush and clip
// into the page, and for a pen that goes and comes back (a fill between two texts) its whole graphics state,
// so nothing unchanged is sent again.
class TPintura {
 public:
  explicit TPintura(QPainter& p) : p(p) {}
  void Fonte(const QFont& f) {
    if (fonte_ == &f) return;
    p.setFont(f);
    fonte_ = &f;
  }
  void Caneta(const QPen& pen) {
    if (caneta_ && *caneta_ == pen) return;
    p.setPen(pen);
    caneta_ = pen;
  }
  // Filled without an outline, as QPainter::fillRect does, which sets its pen and brush back each time.
  void Retangulos(const QRectF* r, int n, const QColor& cor) {
    Caneta(QPen(Qt::NoPen));
    if (!pincel_ || *pincel_ != cor) {
      p.setBrush(cor);
      pincel_ = cor;
    }
    p.drawRects(r, n);
  }

  QPainter& p;

 private:
  const QFont* fonte_ = nullptr;
  std::optional<QPen> caneta_;
  std::optional<QColor> pincel_;
};

// Where an item may draw: its own clip within its band's bounds; nothing when neither bounds it.
std::optional<QRectF> Limite(const TRect& clip, const QRectF* banda) {
  const bool recorta = clip.Width > 0 && clip.Height > 0;
  if (recorta && banda) return ToQRect(clip) & *banda;
  if (recorta) return ToQRect(clip);
  if (banda) return *banda;
  return std::nullopt;
}

void PaintText(TPintura& s, const TPlacedItem& item, const QRectF* banda) {
  QPainter& p = s.p;
  const QFontMetricsF& fm = CachedMetrics(item.Font);
  const QString text = QString::fromStdString(item.Text);
  // Set before any save, so the restore leaves them as they were set.
  s.Fonte(CachedQFont(item.Font));
  s.Caneta(QPen(ToQColor(item.Font.Color)));
  const std::optional<QRectF> limite = Limite(item.Clip, banda);
  // Only a right or centred text needs its width.
  const bool alinha = item.Alignment == TAlignment::Right || item.Alignment == TAlignment::Center;
  const double width = alinha ? TextAdvance(item.Font, text) : -1;
  if (item.Angle == 90) {
    // Reads upwards: the text's run is the box's height.
    p.save();
    if (limite) p.setClipRect(*limite);
    p.translate(item.Rect.Left, item.Rect.Bottom());
    p.rotate(-90);
    double x = 0;
    if (item.Alignment == TAlignment::Right) x = item.Rect.Height - width;
    else if (item.Alignment == TAlignment::Center) x = (item.Rect.Height - width) / 2;
    p.drawText(QPointF(x, fm.ascent()), text);
    p.restore();
    return;
  }
  double x = item.Rect.Left;
  if (item.Alignment == TAlignment::Right) x = item.Rect.Right() - width;
  else if (item.Alignment == TAlignment::Center) x = item.Rect.Left + (item.Rect.Width - width) / 2;
  const QPointF origem(x, item.Rect.Top + fm.ascent());
  // A clip costs the PDF writer its whole graphics state twice; most texts stay well inside their box.
  if (!limite || TextInkWithin(item.Font, text, origem.x(), origem.y(), width, *limite)) {
    p.drawText(origem, text);
    return;
  }
  p.save();
  p.setClipRect(*limite);
  p.drawText(origem, text);
  p.restore();
}

void PaintItem(TPintura& s, const TPlacedItem& item, const QRectF* banda) {
  QPainter& p = s.p;
  switch (item.Kind) {
    case TItemKind::Text:
      PaintText(s, item, banda);
      break;
    case TItemKind::Fill: {
      // Cut to the band by itself: the same paint as a clip, without one.
      const QRectF r = banda ? ToQRect(item.Rect) & *banda : ToQRect(item.Rect);
      if (!r.isEmpty()) s.Retangulos(&r, 1, ToQColor(item.Color));
      break;
    }
    case TItemKind::Line: {
      const double meia = std::max(1, item.PenWidth) / 2.0;
      s.Caneta(QPen(ToQColor(item.Color), std::max(1, item.PenWidth), ToPenStyle(item.PenStyle), Qt::FlatCap));
      const QLineF linha(QPointF(item.X1, item.Y1), QPointF(item.X2, item.Y2));
      const QRectF alcance = QRectF(linha.p1(), linha.p2()).normalized().adjusted(-meia, -meia, meia, meia);
      if (!banda || banda->contains(alcance)) {
        p.drawLine(linha);
        break;
      }
      p.save();
      p.setClipRect(*banda);
      p.drawLine(linha);
      p.restore();
      break;
    }
    case TItemKind::Image: {
      if (!item.Picture || item.Picture->Empty()) break;
      p.save();
      if (const std::optional<QRectF> limite = Limite(item.Clip, banda)) p.setClipRect(*limite);
      p.setRenderHint(QPainter::SmoothPixmapTransform, item.Smooth);
      p.drawImage(ToQRect(item.Rect), ToQImage(*item.Picture));
      p.restore();
      break;
    }
    case TItemKind::Bars: {
      std::vector<QRectF> barras;
      const size_t n = item.Modules.size();
      for (size_t i = 0; i < n;) {
        if (!item.Modules[i]) {
          ++i;
          continue;
        }
        size_t run = i;
        while (run < n && item.Modules[run]) ++run;
        QRectF barra(item.Rect.Left + i * item.ModuleWidth, item.Rect.Top, (run - i) * item.ModuleWidth,
                     item.Rect.Height);
        if (banda) barra &= *banda;
        if (!barra.isEmpty()) barras.push_back(barra);
        i = run;
      }
      if (!barras.empty()) s.Retangulos(barras.data(), static_cast<int>(barras.size()), ToQColor(item.Color));
      break;
    }
  }
}

}  // namespace

void PaintPage(QPainter& painter, const TPreparedPage& page) {
  TPintura s(painter);
  for (const TPlacedItem& item : page.Background) PaintItem(s, item, nullptr);
  for (const TPlacedBand& band : page.Bands) {
    // A band never draws outside itself (a band taller than the page is cut at the bottom margin).
    const QRectF limite = ToQRect(band.Rect).adjusted(-1, -1, 1, 1);
    for (const TPlacedItem& item : band.Items) PaintItem(s, item, &limite);
  }
}

namespace {

QPageLayout LayoutOf(const TPreparedPage& page) {
  return QPageLayout(QPageSize(QSizeF(page.PaperWidthMm, page.PaperHeightMm), QPageSize::Millimeter),
                     QPageLayout::Portrait, QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
}

}  // namespace

void PaintPages(QPagedPaintDevice& device, const TPageSource& pages) {
  if (pages.Empty()) throw Exception("O relatório não tem páginas");
  device.setPageLayout(LayoutOf(pages.Page(0)));
  QPainter painter;
  if (!painter.begin(&device)) throw Exception("Não foi possível iniciar a impressão");
  pages.ForEach([&device, &painter](size_t i, const TPreparedPage& page) {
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
  });
  painter.end();
}

}  // namespace report
