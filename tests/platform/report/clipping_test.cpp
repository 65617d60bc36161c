// A text is painted without a clip only when its ink stays inside its box, and what leaves its box or its band
// is still cut there in the PDF.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QRectF>
#include <QString>
#include <QtEndian>
#include <fstream>
#include <sstream>

#include "platform/report/qt_render.h"
#include "platform/report/report.h"
#include "support/pdf_tools.h"
#include "support/temp_dir.h"

namespace {

using namespace report;

// The ink of the text drawn by Qt's raster engine from (0, 0) on the baseline, in report pixels: drawn eight
// times larger, so the box is within an eighth of a pixel of the outlines.
QRectF RasterInk(const TFont& font, const QString& text) {
  constexpr int kScale = 8;
  const QFont& qfont = CachedQFont(font);
  QImage image(200 * kScale, 60 * kScale, QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  const double originX = 20, baseline = 40;
  {
    QPainter p(&image);
    p.scale(kScale, kScale);
    p.setFont(qfont);
    p.setPen(Qt::black);
    p.drawText(QPointF(originX, baseline), text);
  }
  int left = image.width(), right = -1, top = image.height(), bottom = -1;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (qAlpha(image.pixel(x, y)) > 0) {
        left = std::min(left, x), right = std::max(right, x);
        top = std::min(top, y), bottom = std::max(bottom, y);
      }
  if (right < 0) return QRectF();
  return QRectF(QPointF(left / double(kScale) - originX, top / double(kScale) - baseline),
                QPointF((right + 1) / double(kScale) - originX, (bottom + 1) / double(kScale) - baseline));
}

TFont Font(const char* name, double size, bool bold = false, bool italic = false, bool underline = false) {
  TFont f;
  f.Name = name;
  f.Size = size;
  f.Bold = bold;
  f.Italic = italic;
  f.Underline = underline;
  return f;
}

TEST(TReportClippingTest, ATextCountsAsInsideItsBoxOnlyWhenItsInkIs) {
  struct TCase {
    TFont font;
    const char* text;
    bool known;  // its ink is kept, so a box with room around it is recognised
  };
  const TCase cases[] = {
      {Font("Arial", 8), "PRODUTO 12345", true},
      {Font("Arial", 8), "R$10,00", true},
      {Font("Arial", 9, true), "Total Bruto", true},
      {Font("Arial", 10, false, true), "Água fria, jôgo ÿ fj", true},
      {Font("Times New Roman", 12, true, true), "AVA Wavy TÉ", true},
      {Font("Courier New", 8, false, false, true), "sublinhado gjpq", true},
      {Font("Lucida Console", 8), "ÇÃO ÕES |[]{}", true},
      // A face with no bold of its own: the bold is made up, and its ink is not known.
      {Font("DejaVu Math TeX Gyre", 10, true), "NEGRITO", false},
      // Beyond the Latin ranges whose ink is kept.
      {Font("Arial", 10), "ΩΨΦ ЖЯ", false},
  };
  for (const TCase& c : cases) {
    const QString text = QString::fromUtf8(c.text);
    SCOPED_TRACE(c.text);
    const QRectF ink = RasterInk(c.font, text);
    ASSERT_FALSE(ink.isEmpty());
    const double width = CachedMetrics(c.font).horizontalAdvance(text);
    // Any side of the box a quarter of a pixel inside the ink: never inside, measured or not.
    const QRectF tight = ink.adjusted(0.125, 0.125, -0.125, -0.125);
    for (const QRectF& box : {QRectF(QPointF(tight.left(), ink.top() - 5), QPointF(ink.right() + 5, ink.bottom() + 5)),
                              QRectF(QPointF(ink.left() - 5, tight.top()), QPointF(ink.right() + 5, ink.bottom() + 5)),
                              QRectF(QPointF(ink.left() - 5, ink.top() - 5), QPointF(tight.right(), ink.bottom() + 5)),
                              QRectF(QPointF(ink.left() - 5, ink.top() - 5), QPointF(ink.right() + 5, tight.bottom()))})
      for (const double w : {width, -1.0})
        for (const QPointF at : {QPointF(0, 0), QPointF(300.5, 70.25)})
          EXPECT_FALSE(TextInkWithin(c.font, text, at.x(), at.y(), w, box.translated(at))) << w << " at " << at.x();
    // With room around it: inside, once measured; the estimate alone may still ask for the measure.
    const QRectF roomy = ink.adjusted(-1, -1, 1, 1);
    EXPECT_EQ(TextInkWithin(c.font, text, 0, 0, width, roomy), c.known);
    EXPECT_EQ(TextInkWithin(c.font, text, 0, 0, -1, roomy), c.known);
    // The same, moved to where the text is drawn.
    EXPECT_EQ(TextInkWithin(c.font, text, 300.5, 70.25, width, roomy.translated(300.5, 70.25)), c.known);
  }
}

// The page contents of the PDF, inflated.
std::string PageContents(const std::string& pdf) {
  std::ifstream in(pdf, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  const std::string data = s.str();
  std::string out;
  for (size_t at = data.find("stream\n"); at != std::string::npos; at = data.find("stream\n", at)) {
    at += 7;
    const size_t end = data.find("endstream", at);
    const size_t object = data.rfind(" obj", at);
    if (data.substr(object, at - object).find("/FlateDecode") == std::string::npos) {
      at = end + 9;
      continue;
    }
    // qUncompress takes the size ahead of the zlib stream, as a first guess it doubles until the data fits.
    QByteArray packed(4, '\0');
    qToBigEndian<quint32>(static_cast<quint32>(16 * (end - at)), packed.data());
    packed.append(data.data() + at, static_cast<qsizetype>(end - at));
    out += qUncompress(packed).toStdString();
    at = end + 9;
  }
  return out;
}

int Count(const std::string& text, const std::string& what) {
  int n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// Dark pixels of the page in the rectangle of report pixels (the page rendered at 96 dpi is one to one).
int Dark(const QImage& page, int left, int top, int right, int bottom) {
  int n = 0;
  for (int y = top; y < bottom; ++y)
    for (int x = left; x < right; ++x) n += qGray(page.pixel(x, y)) < 160;
  return n;
}

TEST(TReportClippingTest, WhatLeavesItsBoxOrItsBandIsCutAndWhatFitsIsDrawnWithoutAClip) {
  TReport r;
  r.OnDataRecord = [](int rec, bool& eof) { eof = rec > 3; };
  TBand& band = r.AddBand("deLinha", TBandType::Detail, 30);
  const std::string longo = "TEXTO MUITO MAIS LARGO QUE A CAIXA";
  auto label = [&band](const char* name, int left, int top, int width, int height, const std::string& text,
                       TAlignment alignment = TAlignment::Left) -> TLabel& {
    TLabel& l = band.Add<TLabel>(name, left, top, width, height);
    l.Caption = text;
    l.Alignment = alignment;
    l.Font.Size = 10;
    return l;
  };
  label("lCabe", 0, 4, 100, 18, "CABE");
  label("lEsquerda", 110, 4, 60, 18, longo);
  label("lDireita", 350, 4, 60, 18, longo, TAlignment::Right);
  label("lBaixa", 420, 4, 80, 6, "ÁGUA");
  label("lGrega", 510, 4, 30, 18, "ΩΩΩΩΩΩΩΩΩΩΩΩ");
  // Below the band, which does not grow: cut at its bottom.
  label("lAbaixo", 550, 22, 90, 18, "ABAIXO");
  TShape& caixa = band.Add<TShape>("sCaixa", 650, 10, 20, 40);
  caixa.Filled = true;
  caixa.FillColor = clBlack;
  const TPreparedReport prepared = r.Prepare();
  ASSERT_EQ(prepared.Pages.size(), 1u);
  const TRect first = prepared.Pages[0].Bands.at(0).Rect;

  testsupport::TempDir dir;
  const std::string pdf = (dir / "cortes.pdf").string();
  WritePdfFile(prepared, r.PdfInfo, pdf);
  const QImage page(QString::fromStdString(testsupport::RenderPagePng(pdf, 1, 96)));
  ASSERT_EQ(page.width(), prepared.Pages[0].Width);
  const int x = first.Left, y = first.Top;
  struct TRegion {
    const char* what;
    int left, top, right, bottom;
    bool inked;
  };
  const TRegion regions[] = {
      {"the text that fits", x, y + 4, x + 100, y + 22, true},
      {"the long text in its box", x + 110, y + 4, x + 170, y + 22, true},
      {"past the long text's box", x + 171, y, x + 345, y + 30, false},
      {"the right-aligned text in its box", x + 350, y + 4, x + 410, y + 22, true},
      {"the low box", x + 420, y + 4, x + 500, y + 10, true},
      {"under the low box", x + 420, y + 11, x + 500, y + 30, false},
      {"the Greek text in its box", x + 510, y + 4, x + 540, y + 22, true},
      {"past the Greek text's box", x + 541, y, x + 549, y + 30, false},
      {"the text below the band, in it", x + 550, y + 22, x + 640, y + 31, true},
      {"the text below the band, under it", x + 550, y + 32, x + 640, y + 38, false},
      {"the filled box in the band", x + 650, y + 10, x + 670, y + 30, true},
      {"the filled box under the band", x + 648, y + 32, x + 672, y + 38, false},
  };
  for (const TRegion& region : regions)
    EXPECT_EQ(Dark(page, region.left, region.top, region.right, region.bottom) > 0, region.inked) << region.what;
  EXPECT_NE(testsupport::PdfText(pdf).find("CABE"), std::string::npos);

  // On each of the three rows five texts of the six need a clip, and the box's three sides that cross the band's
  // bottom; the text that fits and the fill, cut to the band by itself, do not.
  const std::string contents = PageContents(pdf);
  EXPECT_EQ(Count(contents, "W n") + Count(contents, "W* n"), 3 * (5 + 3)) << "clip paths";
}

}  // namespace
