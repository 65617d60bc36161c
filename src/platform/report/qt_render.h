#pragma once
// The Qt side of the engine, for the library itself and the Qt seams of platform/ui only: the fonts it
// measures and draws with, and the painting of a prepared page. Plain code includes report.h instead.
#include "platform/report/page_store.h"

class QFont;
class QFontMetricsF;
class QPagedPaintDevice;
class QPainter;
class QRectF;
class QString;

namespace report {

// The Qt font of a report font, in report pixels.
QFont ToQFont(const TFont& font);
// ToQFont's font and its metrics, resolved once per thread and kept: a report uses a few fonts for every text.
// The colour plays no part.
const QFont& CachedQFont(const TFont& font);
const QFontMetricsF& CachedMetrics(const TFont& font);
// The advance of one line of text, kept per font for the last texts measured (measuring shapes the text).
double TextAdvance(const TFont& font, const QString& text);
// Whether the text drawn with the font from x on the baseline keeps its ink, underline and strike-out inside box;
// width is its advance when measured, below 0 when not. False when its characters' ink is not kept (outside Latin).
bool TextInkWithin(const TFont& font, const QString& text, double x, double baseline, double width,
                   const QRectF& box);
// Paints the page; the painter's coordinates must be report pixels from the paper's top left.
void PaintPage(QPainter& painter, const TPreparedPage& page);
// Paints every page on the device (a PDF writer or a printer), each on a paper of its own size without
// margins; Exception when the device cannot be painted on.
void PaintPages(QPagedPaintDevice& device, const TPageSource& pages);

}  // namespace report
