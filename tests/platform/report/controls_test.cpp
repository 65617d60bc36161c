/*
 * Checks how labels, memos, images, shapes, panels, bar codes and a watermark are placed on the
 * page, and whether text measuring agrees with what is drawn. A test builds a report in memory,
 * prepares it, and compares the placed items with rectangles worked out by hand in page pixels.
 * Where the drawing matters too, the report is saved to a PDF in a temporary directory and read
 * back as words or decoded symbols, so the result does not rest on the layout code alone. The
 * later tests turn to the measuring functions that the layout depends on.
 */
#include <gtest/gtest.h>

#include <QFontMetricsF>
#include <QString>
#include <qrencode.h>

#include "platform/report/code128.h"
#include "platform/report/measure.h"
#include "platform/report/qt_render.h"
#include "platform/report/report.h"
#include "support/pdf_tools.h"
#include "support/temp_dir.h"

namespace {

using namespace report;

// One detail band of the given height on an A4 page; the test adds the controls.
struct TOneBand {
  // Must stay before band: members are initialised in declaration order, and band is bound to what
  // AddBand of this report returns.
  TReport r;
  TBand& band;
  explicit TOneBand(int height = 200) : band(r.AddBand("rlbBanda", TBandType::Detail, height)) {}
  // Prepares the report again on each call, so a change made to a control between two calls shows
  // in the second result. at() throws when no page or no band came out, which fails the test
  // instead of reading past the end. The band is returned as a copy.
  TPlacedBand Placed() { return r.Prepare().Pages.at(0).Bands.at(0); }
  // X and Y are where the tests expect the band's corner on the page, 10 mm in from the left and
  // from the top. A control's own Left and Top are added to them to get its page position.
  int X() const { return MmToPixels(10); }
  int Y() const { return MmToPixels(10); }
};

// One control can place several items under the same name, such as the lines of a wrapped label or
// a ground and its text, so the kind is needed to pick them apart. The pointers lead into
// band.Items and hold only as long as that band lives.
std::vector<const TPlacedItem*> ItemsOf(const TPlacedBand& band, const std::string& name, TItemKind kind) {
  std::vector<const TPlacedItem*> found;
  for (const TPlacedItem& item : band.Items)
    if (item.Name == name && item.Kind == kind) found.push_back(&item);
  return found;
}

TEST(TReportControlsTest, LabelsSizeWrapRotateAndPaintTheirGround) {
  TOneBand f;
  TFont bold;
  bold.Name = "Times New Roman";
  bold.Size = 12;
  bold.Bold = true;
  bold.Italic = true;
  bold.Color = clRed;
  // The box runs from 100 to 400. AutoSize narrows it to the caption and right alignment keeps the
  // right side still, so the left side has to move and 400 remains the right edge.
  TLabel& right = f.band.Add<TLabel>("lDireita", 100, 10, 300, 20);
  right.Caption = "VALOR TOTAL";
  right.Font = bold;
  right.Alignment = TAlignment::Right;
  right.AutoSize = true;
  // Too small on purpose: 80 is the width to wrap at, while the height of 10 must not limit the
  // number of lines, because AutoSize is on.
  TLabel& wrap = f.band.Add<TLabel>("lQuebra", 0, 40, 80, 10);
  wrap.Caption = "uma frase que não cabe numa linha só";
  wrap.WordWrap = true;
  wrap.AutoSize = true;
  TLabel& up = f.band.Add<TLabel>("lVertical", 500, 0, 20, 150);
  up.Caption = "CANHOTO";
  up.Angle = 90;
  TLabel& ground = f.band.Add<TLabel>("lFundo", 0, 150, 200, 20);
  ground.Caption = "NF-e CANCELADA";
  ground.Alignment = TAlignment::Center;
  ground.Transparent = false;
  ground.Color = clSilver;

  const TPlacedBand band = f.Placed();
  const TPlacedItem* r = band.FindItem("lDireita");
  EXPECT_EQ(r->Rect.Width, TextWidth(bold, "VALOR TOTAL"));
  EXPECT_EQ(r->Rect.Right(), f.X() + 400);  // right edge kept
  EXPECT_EQ(r->Font, bold);
  const auto lines = ItemsOf(band, "lQuebra", TItemKind::Text);
  ASSERT_GE(lines.size(), 3u);
  std::string joined;
  // Each wrapped line is an item of its own, one line height below the one before. Joining them
  // with single blanks must give the caption back, which shows that a break uses up one blank and
  // loses no word. The label kept its default font, so TFont() serves for measuring.
  for (size_t i = 0; i < lines.size(); ++i) {
    EXPECT_LE(TextWidth(TFont(), lines[i]->Text), 80) << lines[i]->Text;
    EXPECT_EQ(lines[i]->Rect.Top, f.Y() + 40 + static_cast<int>(i) * LineHeight(TFont()));
    joined += (i ? " " : "") + lines[i]->Text;
  }
  EXPECT_EQ(joined, wrap.Caption);
  EXPECT_EQ(band.FindItem("lVertical")->Angle, 90);
  // A label that is not transparent places a Fill item besides its text. The fill covers the full
  // 200 × 20 box, not just the width of the centred caption.
  const auto fill = ItemsOf(band, "lFundo", TItemKind::Fill);
  ASSERT_EQ(fill.size(), 1u);
  EXPECT_EQ(fill[0]->Color, clSilver);
  EXPECT_EQ(fill[0]->Rect, (TRect{f.X(), f.Y() + 150, 200, 20}));

  testsupport::TempDir dir;
  const std::string file = (dir / "rotulos.pdf").string();
  f.r.SaveToPdfFile(file);
  const std::string text = testsupport::PdfText(file);
  // The wrapped label is looked up by the single word "numa", since its caption is spread over
  // several lines and need not appear in one piece.
  for (const char* shown : {"VALOR TOTAL", "CANHOTO", "NF-e CANCELADA", "numa"})
    EXPECT_NE(text.find(shown), std::string::npos) << shown << " in\n" << text;
  // The rotated label's letters stand one above the other.
  const auto words = testsupport::PdfWords(file);
  const auto rotated = std::find_if(words.begin(), words.end(), [](const auto& w) { return w.Text == "CANHOTO"; });
  ASSERT_NE(rotated, words.end());
  EXPECT_GT(rotated->YMax - rotated->YMin, rotated->XMax - rotated->XMin);
}

TEST(TReportControlsTest, MemoWithWholeLinesOnlyTellsHowManyLinesFit) {
  TOneBand f;
  TMemo& memo = f.band.Add<TMemo>("mInfo", 0, 0, 200, 0);
  memo.WholeLinesOnly = true;
  memo.SetText("linha 1\nlinha 2\nlinha 3\nlinha 4\nlinha 5");
  const int lh = LineHeight(memo.Font);
  // Room for three and a half lines. WholeLinesOnly leaves the half line out, so three fit, while
  // MemoTextHeight does not depend on the room and counts all five.
  memo.Height = lh * 3 + lh / 2;
  EXPECT_EQ(MemoLinesThatFit(memo), 3);
  EXPECT_EQ(MemoTextHeight(memo), 5 * lh);
  const auto printed = ItemsOf(f.Placed(), "mInfo", TItemKind::Text);
  ASSERT_EQ(printed.size(), 3u);
  EXPECT_EQ(printed[2]->Text, "linha 3");
  // Without the switch the fourth line shows cut.
  memo.WholeLinesOnly = false;
  // All five lines are placed although three and a half fit, so without the switch preparing the
  // report drops none of them.
  EXPECT_EQ(ItemsOf(f.Placed(), "mInfo", TItemKind::Text).size(), 5u);
}

TEST(TReportControlsTest, ImagesStretchKeepProportionsAndCentre) {
  struct Case {
    const char* name;
    bool stretch, proportional, center;
    TRect expected;  // relative to the control at (10, 10), 100 × 50, picture 40 × 20
  };
  // The expected rectangles count from the band's corner. Centred, the 40 × 20 picture starts at
  // 10 + (100 - 40) / 2 = 40 across and 10 + (50 - 20) / 2 = 25 down. Proportional stretching
  // still fills the box, because 100 / 40 and 50 / 20 are both 2.5.
  const std::vector<Case> cases = {
      {"as is", false, false, false, {10, 10, 40, 20}},
      {"centred", false, false, true, {40, 25, 40, 20}},
      {"stretched", true, false, false, {10, 10, 100, 50}},
      {"stretched, proportional", true, true, false, {10, 10, 100, 50}},
  };
  for (const Case& c : cases) {
    TOneBand f;
    TImage& img = f.band.Add<TImage>("imgLogo", 10, 10, 100, 50);
    img.Picture = TBitmap(40, 20);
    img.Stretch = c.stretch;
    img.Proportional = c.proportional;
    img.Center = c.center;
    const TPlacedItem* item = f.Placed().FindItem("imgLogo");
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->Rect, (TRect{f.X() + c.expected.Left, f.Y() + c.expected.Top, c.expected.Width,
                                 c.expected.Height}))
        << c.name;
  }
  // A tall picture kept in proportion is as high as the control and centred across it.
  TOneBand f;
  TImage& img = f.band.Add<TImage>("imgLogo", 0, 0, 100, 50);
  img.Picture = TBitmap(10, 25);
  img.Stretch = img.Proportional = img.Center = true;
  // The height sets the scale: 50 / 25 = 2 is less than 100 / 10 = 10, so the picture becomes 20 ×
  // 50. The 80 left over across is halved, which puts it at 40.
  EXPECT_EQ(f.Placed().FindItem("imgLogo")->Rect, (TRect{f.X() + 40, f.Y(), 20, 50}));
  // Not loaded: nothing to draw, and an auto-sized image takes no room.
  img.Clear();
  img.AutoSize = true;
  // AutoExpand lets the band grow from its height of 0 to hold its controls, so a final height of
  // 0 shows that the cleared image's 100 × 50 box no longer counts.
  f.band.AutoExpand = true;
  f.band.Height = 0;
  EXPECT_EQ(f.Placed().FindItem("imgLogo"), nullptr);
  EXPECT_EQ(f.Placed().Rect.Height, 0);
}

TEST(TReportControlsTest, LinesFramesPanelsAndShadedRows) {
  TReport r;
  // Records count from 1 and the end is told by the first number past the last record: 5 sets eof,
  // so four rows print.
  r.OnDataRecord = [](int rec, bool& eof) { eof = rec > 4; };
  TBand& row = r.AddBand("rlbItem", TBandType::Detail, 20);
  row.Borders.Left = row.Borders.Right = true;
  row.Borders.Width = 2;
  // One band object serves all rows and its handler runs before each is placed, so Transparent has
  // to be set both ways; set to false alone, it would stay so for the rows that follow. Odd
  // records come out transparent, even ones shaded.
  row.BeforePrint = [&r](TBand& b, bool&) {
    b.Transparent = r.RecordNumber() % 2 == 1;
    b.Color = ColorRGB(229, 229, 229);
  };
  TShape& dotted = row.Add<TShape>("linhaPontilhada", 0, 0, 300, 4);
  dotted.Shape = TShape::HorizontalLine;
  dotted.PenStyle = TPenStyle::Dot;
  TShape& box = row.Add<TShape>("caixa", 400, 2, 100, 16);
  box.PenWidth = 3;
  TPanel& panel = row.Add<TPanel>("pDados", 520, 2, 150, 16);
  panel.Add<TLabel>("lDentro", 10, 1, 100, 14).Caption = "dentro";
  const TPreparedPage page = r.Prepare().Pages.at(0);
  ASSERT_EQ(page.CountBands("rlbItem"), 4);
  const int x = MmToPixels(10);
  // i counts from 0 but records from 1, so the shaded records 2 and 4 are found at i = 1 and 3.
  for (int i = 0; i < 4; ++i) {
    const TPlacedBand& b = page.Bands[i];
    EXPECT_EQ(ItemsOf(b, "rlbItem", TItemKind::Fill).size(), i % 2 == 1 ? 1u : 0u) << i;
    const auto sides = ItemsOf(b, "rlbItem", TItemKind::Line);
    ASSERT_EQ(sides.size(), 2u);
    // The border is 2 wide and its line is placed half of that inside the band, at 1 from each
    // side, so that the stroke does not reach over the band's edge.
    EXPECT_EQ(sides[0]->X1, x + 1);
    EXPECT_EQ(sides[1]->X1, b.Rect.Right() - 1);
    EXPECT_EQ(sides[0]->PenWidth, 2);
    EXPECT_EQ(sides[0]->Y2 - sides[0]->Y1, 20);
  }
  const TPlacedBand& first = page.Bands[0];
  EXPECT_EQ(ItemsOf(first, "linhaPontilhada", TItemKind::Line).at(0)->PenStyle, TPenStyle::Dot);
  // The shape kind was left at its default, which is placed as four lines, one for each side, and
  // each takes the pen width.
  const auto edges = ItemsOf(first, "caixa", TItemKind::Line);
  ASSERT_EQ(edges.size(), 4u);
  for (const TPlacedItem* e : edges) EXPECT_EQ(e->PenWidth, 3);
  // A control in a panel counts from the panel's corner: 520 + 10 = 530 across and 2 + 1 = 3 down
  // from the band's top.
  EXPECT_EQ(first.FindItem("lDentro")->Rect.Left, x + 530);
  EXPECT_EQ(first.FindItem("lDentro")->Rect.Top, first.Rect.Top + 3);
}

TEST(TReportControlsTest, WatermarkStandsBehindTheBandsWhereTheHandlersPutIt) {
  TReport r;
  r.OnDataRecord = [](int rec, bool& eof) { eof = rec > 2; };
  // Two bands of 1000 do not fit on one page, so the two records give two pages.
  r.AddBand("de", TBandType::Detail, 1000);
  r.Watermark.Picture = TBitmap(327, 234);
  r.Watermark.SetBounds(200, 400, 327, 234);
  TBand& header = r.AddBand("ph", TBandType::Header, 10);
  // The header is printed on both pages, which makes its handler the place to change something per
  // page. The new Top must already count for the page whose header is being printed: page 2 has to
  // show 300 while page 1 keeps 400.
  header.BeforePrint = [&r](TBand&, bool&) {
    if (r.PageNumber() > 1) r.Watermark.Top = 300;
  };
  const TPreparedReport prepared = r.Prepare();
  ASSERT_EQ(prepared.Pages.size(), 2u);
  const int m = MmToPixels(10);
  EXPECT_EQ(prepared.Pages[0].Background.at(0).Rect, (TRect{m + 200, m + 400, 327, 234}));
  EXPECT_EQ(prepared.Pages[1].Background.at(0).Rect.Top, m + 300);
}

TEST(TReportControlsTest, Code128BarCodesDecodeFromThePdf) {
  testsupport::TempDir dir;
  struct Case {
    TBarcode::TSymbology set;
    std::string text;
  };
  const std::vector<Case> cases = {
      {TBarcode::Code128C, "35240112345678000190550010000012341000012345"},
      {TBarcode::Code128B, "Troca-0042/b"},
      {TBarcode::Code128A, "TROCA 0042"},
  };
  for (const Case& c : cases) {
    TOneBand f(80);
    TBarcode& bars = f.band.Add<TBarcode>("barras", 20, 10, 600, 50);
    bars.Text = c.text;
    bars.Symbology = c.set;
    const std::string file = (dir / "barras.pdf").string();
    f.r.SaveToPdfFile(file);
    // The whole list is compared, so exactly one symbol must be found, and its text must come back
    // without any start, check or stop character.
    EXPECT_EQ(testsupport::DecodeSymbols(file), std::vector<std::string>{c.text}) << c.text;
  }
  // Set C carries digit pairs only; set A no small letters.
  EXPECT_THROW(Code128Modules("123", TBarcode::Code128C), Exception);
  // Four characters make an even count, so it is the letter that is refused here, whereas "123"
  // fails for its odd length.
  EXPECT_THROW(Code128Modules("12a4", TBarcode::Code128C), Exception);
  EXPECT_THROW(Code128Modules("troca", TBarcode::Code128A), Exception);
  // 44 digits: start, 22 pairs, check (11 modules each) and the 13-module stop.
  EXPECT_EQ(Code128Modules(cases[0].text, TBarcode::Code128C).size(), 24u * 11 + 13);
}

TEST(TReportControlsTest, OneBitQrCodeEnlargedWithoutSmoothingDecodes) {
  testsupport::TempDir dir;
  const std::string text = "https://www.sefaz.example/nfce/qrcode?p=35240112345678000190650010000012341000012345|2|1";
  // Version 0 lets the library choose the smallest symbol that holds the text. The result belongs
  // to the caller and has to be given back with QRcode_free.
  QRcode* code = QRcode_encodeString8bit(text.c_str(), 0, QR_ECLEVEL_L);
  ASSERT_NE(code, nullptr);
  const int n = code->width + 2;  // one module of quiet zone
  TBitmap qr(n, n, 1);
  // Bit 0 of a module's byte says whether it is dark; the other bits tell what the module is used
  // for and have to be masked off. The + 1 on both axes leaves the quiet zone free at the left and
  // top, and the + 2 in n does so at the right and bottom.
  for (int y = 0; y < code->width; ++y)
    for (int x = 0; x < code->width; ++x)
      if (code->data[y * code->width + x] & 1) qr.SetPixel(x + 1, y + 1, clBlack);
  QRcode_free(code);
  TOneBand f(n * 3 + 20);
  // Three pixels to a module: a whole factor keeps the modules equally wide when the picture is
  // stretched.
  TImage& img = f.band.Add<TImage>("imgQRCode", 100, 10, n * 3, n * 3);
  img.Picture = qr;
  img.Stretch = true;
  const TPlacedItem* item = f.Placed().FindItem("imgQRCode");
  EXPECT_FALSE(item->Smooth);
  EXPECT_EQ(item->Rect.Width, n * 3);
  const std::string file = (dir / "qr.pdf").string();
  f.r.SaveToPdfFile(file);
  EXPECT_EQ(testsupport::DecodeSymbols(file), std::vector<std::string>{text});
}

TEST(TReportControlsTest, WindowsFacesMeasureAsTheirMetricTwins) {
  struct Case {
    const char* name;
    const char* family;
  };
  for (const Case& c : {Case{"Arial", "Liberation Sans"}, Case{"Times New Roman", "Liberation Serif"},
                        Case{"Courier New", "Liberation Mono"}, Case{"Lucida Console", "DejaVu Sans Mono"}}) {
    TFont font;
    font.Name = c.name;
    EXPECT_EQ(ResolvedFontFamily(font), c.family) << c.name;
  }
  // An unknown face falls back to an installed one and still measures.
  TFont unknown;
  unknown.Name = "Fonte Que Nao Existe";
  EXPECT_FALSE(ResolvedFontFamily(unknown).empty());
  EXPECT_GT(TextWidth(unknown, "abc"), 0);
  // Monospaced faces: ten characters are ten times one.
  TFont mono;
  mono.Name = "Courier New";
  // The tolerance of 10 allows one pixel of rounding in the single M, which the multiplication
  // makes ten times as large.
  EXPECT_NEAR(TextWidth(mono, "MMMMMMMMMM"), 10 * TextWidth(mono, "M"), 10);
}

TEST(TReportControlsTest, AKeptMeasureBelongsToItsFontAndOutlastsManyOtherTexts) {
  TFont small, big;
  big.Size = 14;
  big.Bold = true;
  // Measures straight through Qt with a newly made font, past anything TextAdvance may have kept,
  // and so gives the value to compare with.
  auto fresh = [](const TFont& font, const QString& text) {
    return QFontMetricsF(ToQFont(font)).horizontalAdvance(text);
  };
  const QString text = "R$ 1.234,56";
  // The same text is asked for in two fonts in turn, which would give a wrong width if measures
  // were kept by text alone. The second round asks again after 25000 other texts have gone
  // through, when the first measures may have been dropped.
  for (int round = 0; round < 2; ++round) {
    EXPECT_DOUBLE_EQ(TextAdvance(small, text), fresh(small, text)) << round;
    EXPECT_DOUBLE_EQ(TextAdvance(big, text), fresh(big, text)) << round;
    // More distinct texts than are kept.
    for (int i = 0; i < 25000; ++i) TextAdvance(small, QString::number(i));
  }
  EXPECT_DOUBLE_EQ(TextAdvance(small, "24999"), fresh(small, "24999"));
}

TEST(TReportControlsTest, MeasuredTextsAreWhatThePdfShows) {
  testsupport::TempDir dir;
  TOneBand f(300);
  struct Case {
    const char* name;
    const char* face;
    double size;
    bool bold;
    const char* text;
  };
  // Each text is a single word, because PdfWords returns words and the lookup below compares whole
  // ones.
  const std::vector<Case> cases = {
      {"lArial", "Arial", 7, false, "INFORMAÇÕES"},
      {"lTimes", "Times New Roman", 9, true, "Destinatário"},
      {"lCourier", "Courier New", 8, false, "0123456789"},
      {"lLucida", "Lucida Console", 10, false, "TOTAL"},
  };
  int top = 0;
  for (const Case& c : cases) {
    TLabel& l = f.band.Add<TLabel>(c.name, 10, top, 10, 10);
    l.Font.Name = c.face;
    l.Font.Size = c.size;
    l.Font.Bold = c.bold;
    l.Caption = c.text;
    l.AutoSize = true;
    top += 30;
  }
  TMemo& memo = f.band.Add<TMemo>("mTexto", 10, 150, 0, 0);
  memo.SetText("primeira linha\nsegunda linha\nterceira linha");
  // MemoTextHeight measures the memo as it stands, so the text and the width are set before it is
  // asked.
  memo.Width = 300;
  memo.Height = MemoTextHeight(memo);
  const std::string file = (dir / "medidas.pdf").string();
  f.r.SaveToPdfFile(file);
  const auto words = testsupport::PdfWords(file);
  for (const Case& c : cases) {
    TFont font;
    font.Name = c.face;
    font.Size = c.size;
    font.Bold = c.bold;
    const auto word = std::find_if(words.begin(), words.end(), [&c](const auto& w) { return w.Text == c.text; });
    ASSERT_NE(word, words.end()) << c.text;
    // PDF coordinates are points, 72 to the inch, and the report measures at 96 pixels to the
    // inch: a word 36 points wide is 48 pixels.
    const double pdfWidth = (word->XMax - word->XMin) * 96 / 72;
    EXPECT_NEAR(pdfWidth, TextWidth(font, c.text), 1.0) << c.name;
  }
  const auto first = std::find_if(words.begin(), words.end(), [](const auto& w) { return w.Text == "primeira"; });
  const auto last = std::find_if(words.begin(), words.end(), [](const auto& w) { return w.Text == "terceira"; });
  ASSERT_NE(first, words.end());
  ASSERT_NE(last, words.end());
  const double pdfHeight = (last->YMax - first->YMin) * 96 / 72;
  // With three lines, the distance from the top of the first word to the bottom of the last must
  // lie between two and a half and three line heights, give or take a pixel. The half line leaves
  // room for word boxes that are lower than a line.
  EXPECT_LE(pdfHeight, memo.Height + 1.0);
  EXPECT_GE(pdfHeight, memo.Height - LineHeight(memo.Font) / 2.0);
}

TEST(TReportControlsTest, ATextMeasuredToFitABoxIsNotCut) {
  testsupport::TempDir dir;
  TOneBand f(60);
  const std::string text = "RECEBEMOS DE EMPRESA LTDA OS PRODUTOS CONSTANTES DA NOTA FISCAL INDICADA AO LADO";
  TLabel& l = f.band.Add<TLabel>("lRecebemos", 0, 0, 0, 20);
  l.Font.Size = 6;
  l.Caption = text;
  // The box gets exactly the measured width with no slack, so a text drawn wider than it was
  // measured would show up as a cut end.
  l.Width = TextWidth(l.Font, text);
  const std::string file = (dir / "caixa.pdf").string();
  f.r.SaveToPdfFile(file);
  EXPECT_NE(testsupport::PdfText(file).find(text), std::string::npos);
  const auto words = testsupport::PdfWords(file);
  ASSERT_FALSE(words.empty());
  EXPECT_LE((words.back().XMax - words.front().XMin) * 96 / 72, l.Width + 0.5);
}

}  // namespace
