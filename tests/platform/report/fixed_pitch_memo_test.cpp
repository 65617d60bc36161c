/*
 * Checks memos whose lines are laid out with blanks, and memos longer than a page. The first test
 * prints the same padded table in a fixed-pitch and in a proportional face and reads the column
 * edges back from the PDF; they may line up in the first face only. The second lets a summary band
 * split over several pages and collects the text items page by page, to show that no line is lost,
 * doubled, moved or cut at a break.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "platform/report/measure.h"
#include "platform/report/report.h"
#include "support/pdf_tools.h"
#include "support/temp_dir.h"

namespace {

using namespace report;

// Counts bytes, so columns come out right for plain ASCII texts such as those used here. A text
// that is already long enough is returned whole, not shortened.
std::string PadRight(std::string text, size_t width) {
  if (text.size() < width) text.append(width - text.size(), ' ');
  return text;
}

std::string PadLeft(const std::string& text, size_t width) {
  return text.size() < width ? std::string(width - text.size(), ' ') + text : text;
}

TEST(TReportFixedPitchMemoTest, ColumnsPaddedWithBlanksLineUpInDejaVuSansMonoOnly) {
  struct TRow {
    std::string product, in, out, balance;
  };
  const std::vector<TRow> rows = {{"12-ARROZ", "10,00", "2,50", "7,50"},
                                  {"7-FEIJAO CARIOCA TIPO 1", "1.250,00", "0,00", "1.250,00"},
                                  {"3-W", "1,00", "11,00", "-10,00"}};
  std::vector<std::string> lines = {std::string(100, '=')};
  // A row is 52 + 2 + 14 + 2 + 14 + 2 + 14 = 100 characters, as long as the two ruled lines around
  // the table.
  for (const TRow& row : rows)
    lines.push_back(PadRight(row.product, 52) + "  " + PadLeft(row.in, 14) + "  " + PadLeft(row.out, 14) + "  " +
                    PadLeft(row.balance, 14));
  lines.push_back(std::string(100, '-'));

  for (const char* face : {"DejaVu Sans Mono", "Arial"}) {
    SCOPED_TRACE(face);
    // What the checks below should find. Arial runs through the same steps with the opposite
    // result expected, which shows that they can tell the two faces apart.
    const bool fixed = std::string(face) == "DejaVu Sans Mono";
    TReport r;
    r.Page.SetOrientation(TOrientation::Landscape);
    TBand& summary = r.AddBand("csResumo", TBandType::Summary, 40);
    summary.AutoExpand = true;
    TMemo& memo = summary.Add<TMemo>("mResumo", 0, 0, r.Page.PrintableWidthPixels(), 20);
    memo.Font.Name = face;
    memo.Font.Size = 8;
    // Without wrapping, a line of 100 characters stays one item, so the placed texts can be
    // compared with the lines one to one.
    memo.WordWrap = false;
    memo.AutoSize = true;
    memo.Lines = lines;
    const TPreparedReport prepared = r.Prepare();
    const TPlacedBand& band = prepared.Pages.at(0).Bands.at(0);
    // Every line whole, blanks included, in the face asked for.
    std::vector<std::string> placed;
    for (const TPlacedItem& item : band.Items) placed.push_back(item.Text);
    EXPECT_EQ(placed, lines);
    EXPECT_EQ(ResolvedFontFamily(memo.Font) == "DejaVu Sans Mono", fixed);
    EXPECT_EQ(TextWidth(memo.Font, "iiiiiiiiii") == TextWidth(memo.Font, "MMMMMMMMMM"), fixed);

    testsupport::TempDir dir;
    const std::string pdf = (dir / "resumo.pdf").string();
    r.SaveToPdfFile(pdf);
    // The right edges of each number column as a reader finds them.
    std::vector<std::vector<double>> edges(3);
    const std::vector<testsupport::TPdfWord> words = testsupport::PdfWords(pdf);
    // Words of one line share their top; the last three of each product line are its numbers.
    for (size_t i = 0; i < rows.size(); ++i) {
      // The PDF gives single words, so a row is found by its product up to the first blank:
      // "7-FEIJAO CARIOCA TIPO 1" is looked up as "7-FEIJAO".
      const std::string first = rows[i].product.substr(0, rows[i].product.find(' '));
      auto at = std::find_if(words.begin(), words.end(), [&](const auto& w) { return w.Text == first; });
      ASSERT_NE(at, words.end()) << first;
      std::vector<double> line;
      for (const auto& w : words)
        if (std::abs(w.YMin - at->YMin) < 1) line.push_back(w.XMax);
      // One product word and three numbers at least. The numbers are taken from the end of the
      // line, since a product may have one word or several.
      ASSERT_GE(line.size(), 4u);
      for (size_t c = 0; c < 3; ++c) edges[c].push_back(line[line.size() - 3 + c]);
    }
    bool aligned = true;
    // The right edges of a column may differ from the first row's by less than half a point. In a
    // proportional face the padding blanks are not as wide as the characters they stand in for, so
    // the edges drift apart.
    for (const std::vector<double>& column : edges)
      for (double x : column) aligned = aligned && std::abs(x - column.front()) < 0.5;
    EXPECT_EQ(aligned, fixed);
  }
}

TEST(TReportFixedPitchMemoTest, AMemoLongerThanAPageGoesOnOverTheNextPagesWithNoLineLostOrCut) {
  TReport r;
  r.AddBand("phTopo", TBandType::Header, 40).Add<TLabel>("lTopo", 0, 0, 200, 16).Caption = "TOPO";
  r.AddBand("mdLinha", TBandType::Detail, 20);
  TBand& totals = r.AddBand("suTotais", TBandType::Summary, 30);
  TBand& summary = totals.AddChild("csResumo", 40);
  // The summary starts on a page of its own, so from the second page on there is nothing between
  // the page header and its parts.
  summary.PageBreaking = TPageBreaking::BeforePrint;
  summary.AutoExpand = true;
  // The band grows with its memo to far more than a page; AllowSplit is what lets it go on over
  // the next pages.
  summary.AllowSplit = true;
  summary.Transparent = false;
  summary.Color = clSilver;
  summary.Add<TLabel>("lResumo", 0, 0, 200, 20).Caption = "Resumo";
  TMemo& memo = summary.Add<TMemo>("mResumo", 0, 24, 600, 20);
  memo.Font.Name = "DejaVu Sans Mono";
  memo.Font.Size = 8;
  memo.WordWrap = false;
  memo.AutoSize = true;
  const int count = 250;
  for (int i = 1; i <= count; ++i) memo.Lines.push_back("LINHA " + PadLeft(std::to_string(i), 3));
  r.AddBand("rfRodape", TBandType::Footer, 20).AlignToBottom = true;

  const TPreparedReport prepared = r.Prepare();
  const int lineHeight = LineHeight(memo.Font);
  // A lower bound: the first page and one page for each full 1000 pixels of text. A page has less
  // room than that, about 987, once 1123 is reduced by two margins, the header of 40 and the
  // footer of 20.
  ASSERT_GE(prepared.Pages.size(), 1u + static_cast<size_t>(count * lineHeight / 1000));
  // The footer is aligned to the bottom, so it starts its own height of 20 above the bottom
  // margin, and no part of the band may reach below that.
  const int footerTop = 1123 - MmToPixels(10) - 20;
  std::vector<std::string> texts;
  for (size_t p = 1; p < prepared.Pages.size(); ++p) {
    const TPreparedPage& page = prepared.Pages[p];
    SCOPED_TRACE("page " + std::to_string(p + 1));
    EXPECT_EQ(page.BandNames(), (std::vector<std::string>{"phTopo", "csResumo", "rfRodape"}));
    const TPlacedBand& part = page.Bands[1];
    EXPECT_EQ(part.Rect.Top, page.Bands[0].Rect.Bottom());
    EXPECT_LE(part.Rect.Bottom(), footerTop);
    // The band's ground covers each part exactly.
    ASSERT_EQ(part.Items.front().Kind, TItemKind::Fill);
    EXPECT_EQ(part.Items.front().Rect, part.Rect);
    for (const TPlacedItem& item : part.Items) {
      // The ground is an item of the part as well and was checked above; only text goes into the
      // list.
      if (item.Kind != TItemKind::Text) continue;
      EXPECT_GE(item.Rect.Top, part.Rect.Top) << item.Text;
      EXPECT_LE(item.Rect.Bottom(), part.Rect.Bottom()) << item.Text;
      texts.push_back(item.Text);
    }
  }
  // The label "Resumo" takes index 0, so memo line i is found at index i. The exact count rules
  // out a line printed twice, on both sides of a break.
  ASSERT_EQ(texts.size(), static_cast<size_t>(count + 1));
  EXPECT_EQ(texts.front(), "Resumo");
  for (int i = 1; i <= count; ++i) EXPECT_EQ(texts[i], "LINHA " + PadLeft(std::to_string(i), 3));

  testsupport::TempDir dir;
  const std::string pdf = (dir / "longo.pdf").string();
  r.SaveToPdfFile(pdf);
  EXPECT_EQ(testsupport::PdfPageCount(pdf), static_cast<int>(prepared.Pages.size()));
  const std::string text = testsupport::PdfText(pdf);
  EXPECT_NE(text.find("LINHA 250"), std::string::npos);
}

}  // namespace
