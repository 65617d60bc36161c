/*
 * Strikes out report rows and looks for the result twice: in the prepared page model, where each
 * placed item carries its own StrikeOut, and in the saved PDF, which is rendered to an image and
 * searched for a dark line through each word. TStruckRows feeds the report from a table and sets
 * the styles row by row just before printing. The expected values come from that same table, so a
 * row can be added there alone, provided that all rows still fit on one page and its text is one
 * word.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <QString>

#include "platform/report/report.h"
#include "support/pdf_tools.h"
#include "support/temp_dir.h"

namespace {

using namespace report;

// Rows of items, the cancelled ones struck out by their band, one by its label's own font.
struct TStruckRows {
  struct TRow {
    std::string text;
    bool bandStruck;
    bool labelStruck;
  };
  std::vector<TRow> rows = {{"ITEMNORMAL", false, false},
                            {"ITEMCANCELADO", true, false},
                            {"OUTRONORMAL", false, false},
                            {"ROTULORISCADO", false, true}};
  TReport r;

  TStruckRows() {
    // Records count from 1: with four rows, records 1 to 4 print and record 5 sets eof.
    r.OnDataRecord = [this](int rec, bool& eof) { eof = rec > static_cast<int>(rows.size()); };
    TBand& row = r.AddBand("ddItem", TBandType::Detail, 30);
    TLabel& name = row.Add<TLabel>("lNome", 0, 4, 400, 24);
    name.Font.Size = 16;
    TLabel& code = row.Add<TLabel>("lCodigo", 450, 4, 100, 24);
    code.Font.Size = 16;
    code.Caption = "X";
    // The same band and label serve all rows, so both flags are assigned each time, false
    // included; otherwise the strike of ITEMCANCELADO would carry over to OUTRONORMAL.
    row.BeforePrint = [this, &name](TBand& band, bool&) {
      const TRow& current = rows[r.RecordNumber() - 1];
      band.StrikeOut = current.bandStruck;
      name.Font.StrikeOut = current.labelStruck;
      name.Caption = current.text;
    };
  }
};

// Whether one pixel line of the word's box is dark over nine tenths of its width: a line through it.
bool CrossedOut(const QImage& page, const testsupport::TPdfWord& word, double pixelsPerPoint) {
  const int left = static_cast<int>(word.XMin * pixelsPerPoint) + 1;
  const int right = static_cast<int>(word.XMax * pixelsPerPoint) - 1;
  for (int y = static_cast<int>(word.YMin * pixelsPerPoint); y <= static_cast<int>(word.YMax * pixelsPerPoint); ++y) {
    int dark = 0;
    for (int x = left; x <= right; ++x) dark += qGray(page.pixel(x, y)) < 128;
    // Letters alone leave gaps between their strokes; in a box 100 pixels wide, a line needs 90
    // dark ones.
    if (dark >= (right - left + 1) * 9 / 10) return true;
  }
  return false;
}

TEST(TReportStrikeOutTest, StruckOutRowsCarryTheStyleInThePageModelAndAreCrossedInThePdf) {
  TStruckRows f;
  const TPreparedReport prepared = f.r.Prepare();
  ASSERT_EQ(prepared.Pages.size(), 1u);
  const std::vector<TPlacedBand>& bands = prepared.Pages[0].Bands;
  ASSERT_EQ(bands.size(), f.rows.size());
  for (size_t i = 0; i < bands.size(); ++i) {
    SCOPED_TRACE(f.rows[i].text);
    const bool struck = f.rows[i].bandStruck || f.rows[i].labelStruck;
    EXPECT_EQ(bands[i].FindItem("lNome")->Text, f.rows[i].text);
    EXPECT_EQ(bands[i].FindItem("lNome")->Font.StrikeOut, struck);
    // A struck band strikes every text on it; a struck label only itself.
    EXPECT_EQ(bands[i].FindItem("lCodigo")->Font.StrikeOut, f.rows[i].bandStruck);
  }

  testsupport::TempDir dir;
  const std::string pdf = (dir / "riscado.pdf").string();
  f.r.SaveToPdfFile(pdf);
  const int dpi = 144;
  const QImage page(QString::fromStdString(testsupport::RenderPagePng(pdf, 1, dpi)));
  ASSERT_FALSE(page.isNull());
  int seen = 0;
  for (const testsupport::TPdfWord& word : testsupport::PdfWords(pdf))
    for (const TStruckRows::TRow& row : f.rows)
      if (word.Text == row.text) {
        // Counted so that a word absent from the PDF fails the test instead of being skipped.
        ++seen;
        // PDF coordinates run at 72 points to the inch, so 144 dpi gives 2 pixels per point.
        EXPECT_EQ(CrossedOut(page, word, dpi / 72.0), row.bandStruck || row.labelStruck) << row.text;
      }
  EXPECT_EQ(seen, static_cast<int>(f.rows.size()));
}

}  // namespace
