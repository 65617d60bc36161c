/*
 * Lays out reports built in code and checks which bands land on which page, in what order and at
 * what height. Each test sets up bands and callbacks, calls Prepare and reads the placed bands
 * back; one also writes a PDF and searches its text in reading order. A larger fixture serves the
 * tests of long reports, while the others build small reports around a single rule. The callbacks
 * read the report's own record and page numbers while it is being laid out, so the report and all
 * they refer to must live through that call.
 */
#include <gtest/gtest.h>

#include "platform/report/measure.h"
#include "platform/report/report.h"
#include "support/pdf_tools.h"
#include "support/temp_dir.h"

namespace {

using namespace report;

// The shape of a fiscal print: page header, title, column header, items in a sub-detail with their own
// header and summary, a memo that grows, a summary and a footer held at the page's bottom.
struct TItemsReport {
  TReport r;
  int items = 150;
  std::string memoText;

  TItemsReport() {
    r.Name = "rlNota";
    r.Title = "Nota de teste";
    TBand& header = r.AddBand("phCabecalho", TBandType::Header, 40);
    header.Add<TLabel>("lEmpresa", 0, 0, 300, 16).Caption = "EMPRESA DE TESTE";
    auto& page = header.Add<TSystemInfo>("lPagina", 600, 0, 100, 16);
    page.Caption = "fl. ";
    page.Info = TSystemInfo::PageOfLastPage;
    r.AddBand("tiTitulo", TBandType::Title, 60).Add<TLabel>("lSerie", 0, 10, 300, 20).Caption = "SÉRIE 001";
    r.AddBand("chColunas", TBandType::ColumnHeader, 20).Add<TLabel>("lColunas", 0, 2, 300, 16).Caption =
        "CÓDIGO DESCRIÇÃO";
    TSubDetail& sub = r.AddSubDetail("sdItens");
    // Records count from one and eof is raised for the first number past the end: with items at
    // 150, record 151 ends the run after 150 rows. The lambda holds this, so a fixture must stay
    // where it was built.
    sub.OnDataRecord = [this](int rec, bool& eof) { eof = rec > items; };
    sub.AddBand("sdCabecalho", TBandType::Header, 20).Add<TLabel>("lItens", 0, 2, 300, 16).Caption = "ITENS";
    TBand& line = sub.AddBand("sdLinha", TBandType::Detail, 18);
    TLabel& item = line.Add<TLabel>("lItem", 0, 1, 300, 16);
    // One label serves all rows, so its caption has to be set just before each row is placed; the
    // placed page keeps the text of that moment.
    line.BeforePrint = [&sub, &item](TBand&, bool&) { item.Caption = "Item " + std::to_string(sub.RecordNumber()); };
    sub.AddBand("sdTotal", TBandType::Summary, 20).Add<TLabel>("lTotal", 0, 2, 300, 16).Caption = "TOTAL DOS ITENS";
    TBand& memoBand = r.AddBand("suContinuacao", TBandType::Summary, 30);
    memoBand.AutoExpand = true;
    TMemo& memo = memoBand.Add<TMemo>("mContinuacao", 0, 4, 400, 20);
    memo.AutoSize = true;
    // Forty numbered words make the text far wider than the 400 pixels of the memo, which forces
    // it to wrap. The numbers let a test look for the first and the last word.
    for (int i = 0; i < 40; ++i) memoText += "palavra" + std::to_string(i) + " ";
    memo.SetText("CONTINUAÇÃO " + memoText);
    r.AddBand("suResumo", TBandType::Summary, 24).Add<TLabel>("lResumo", 0, 2, 300, 16).Caption = "RESUMO FINAL";
    TBand& footer = r.AddBand("rpRodape", TBandType::Footer, 30);
    footer.AlignToBottom = true;
    footer.Add<TLabel>("lRodape", 0, 5, 300, 16).Caption = "Rodapé da nota";
  }
};

// Gives the position of the first band of that name, or -1 when the page has none. For a band that
// repeats, such as a row, this is its topmost one.
int IndexOf(const TPreparedPage& page, const std::string& band) {
  for (size_t i = 0; i < page.Bands.size(); ++i)
    if (page.Bands[i].Name == band) return static_cast<int>(i);
  return -1;
}

TEST(TReportLayoutTest, BandsOfAManyPageReportLandWhereTheirKindsSay) {
  TItemsReport fixture;
  const TPreparedReport prepared = fixture.r.Prepare();
  ASSERT_GE(prepared.Pages.size(), 3u);
  const int top = MmToPixels(10);
  // The default A4 page is 1123 pixels high; less a 10 mm margin (38 pixels) and the 30 of the
  // footer, the footer starts at 1055.
  const int footerTop = 1123 - MmToPixels(10) - 30;
  int rows = 0;
  int lastRecord = 0;
  for (size_t p = 0; p < prepared.Pages.size(); ++p) {
    const TPreparedPage& page = prepared.Pages[p];
    SCOPED_TRACE("page " + std::to_string(p + 1));
    // The title belongs to the first page only, whereas the page header opens each page.
    EXPECT_EQ(page.CountBands("tiTitulo"), p == 0 ? 1 : 0);
    EXPECT_EQ(IndexOf(page, "phCabecalho"), 0);
    EXPECT_EQ(page.Bands[0].Rect.Top, top);
    const int columns = IndexOf(page, "chColunas");
    const int firstRow = IndexOf(page, "sdLinha");
    // The column header stands before the rows on every page that has rows.
    if (firstRow >= 0) {
      ASSERT_GE(columns, 0);
      EXPECT_LT(columns, firstRow);
    }
    const TPlacedBand* footer = page.FindBand("rpRodape");
    ASSERT_NE(footer, nullptr);
    EXPECT_EQ(footer->Rect.Top, footerTop);
    // Compares addresses, so it is this very footer that closes the list and not just a band of
    // the same name.
    EXPECT_EQ(&page.Bands.back(), footer);
    for (const TPlacedBand& band : page.Bands) {
      if (&band == footer) continue;
      // Nothing split or cut: whole bands above the footer.
      EXPECT_LE(band.Rect.Bottom(), footerTop) << band.Name;
      if (band.Name == "sdLinha") {
        EXPECT_EQ(band.Rect.Height, 18);
        // The counter runs on across pages, so a row lost or printed twice at a page break shows
        // up here.
        EXPECT_EQ(band.RecordNumber, lastRecord + 1);
        EXPECT_EQ(band.Text(), "Item " + std::to_string(band.RecordNumber));
        lastRecord = band.RecordNumber;
        ++rows;
      }
    }
    // Bands are stacked without gaps. The loop stops before the last one, because the footer is
    // held at the bottom and may leave free space above it.
    for (size_t i = 1; i + 1 < page.Bands.size(); ++i)
      EXPECT_EQ(page.Bands[i].Rect.Top, page.Bands[i - 1].Rect.Bottom()) << page.Bands[i].Name;
  }
  EXPECT_EQ(rows, 150);
  const TPreparedPage& last = prepared.Pages.back();
  EXPECT_LT(IndexOf(last, "sdTotal"), IndexOf(last, "suContinuacao"));
  EXPECT_LT(IndexOf(last, "suContinuacao"), IndexOf(last, "suResumo"));
  // The memo grew with its text, and its band with it.
  TMemo probe;
  // The probe must have the font, width and text of the fixture's memo, or the height measured
  // here would not be the one the layout used.
  probe.Font = TFont();
  probe.Width = 400;
  probe.SetText("CONTINUAÇÃO " + fixture.memoText);
  const int memoHeight = MemoTextHeight(probe);
  // Makes sure that the text really wrapped over several lines, so that the next check is about a
  // memo that grew.
  EXPECT_GT(memoHeight, 3 * LineHeight(probe.Font));
  // The 4 is the memo's top inside the band. The band ends right under the text and its design
  // height of 30 no longer counts.
  EXPECT_EQ(last.FindBand("suContinuacao")->Rect.Height, 4 + memoHeight);
}

TEST(TReportLayoutTest, PdfHasThePagesAndTheTextsInBandOrder) {
  testsupport::TempDir dir;
  TItemsReport fixture;
  const size_t pages = fixture.r.Prepare().Pages.size();
  const std::string file = (dir / "nota.pdf").string();
  fixture.r.SaveToPdfFile(file);
  EXPECT_EQ(testsupport::PdfPageCount(file), static_cast<int>(pages));
  const std::string text = testsupport::PdfText(file);
  size_t at = 0;
  // The line ends after "Item 1" and "Item 2" keep them from matching "Item 10" or "Item 20". The
  // second "EMPRESA DE TESTE" is the header of page 2, expected after the first footer.
  for (const char* expected :
       {"EMPRESA DE TESTE", "SÉRIE 001", "CÓDIGO DESCRIÇÃO", "ITENS", "Item 1\n", "Item 2\n", "Rodapé da nota",
        "EMPRESA DE TESTE", "Item 150", "TOTAL DOS ITENS", "CONTINUAÇÃO palavra0", "palavra39", "RESUMO FINAL"}) {
    const size_t found = text.find(expected, at);
    ASSERT_NE(found, std::string::npos) << "\"" << expected << "\" after " << at << " in\n" << text;
    // Moving past each match is what turns the list into a check of order.
    at = found + std::string(expected).size();
  }
  // Looks for a second title after the first one; there must be none, however many pages there
  // are.
  EXPECT_EQ(text.find("SÉRIE 001", text.find("SÉRIE 001") + 1), std::string::npos);
}

TEST(TReportLayoutTest, PageBreaksRunTimeMovesAndSuppressedPasses) {
  TReport r;
  r.Name = "rlQuebras";
  int records = 6;
  r.OnDataRecord = [&records](int rec, bool& eof) { eof = rec > records; };
  TBand& stub = r.AddBand("rlbRecibo", TBandType::Header, 50);
  // Clearing print drops the band for this pass only; the question is asked anew on each page.
  stub.BeforePrint = [&r](TBand&, bool& print) { print = r.PageNumber() == 1; };
  r.AddBand("rlbEmitente", TBandType::Header, 40);
  TBand& detail = r.AddBand("rlbItem", TBandType::Detail, 20);
  // Record 3 is dropped, so six records give five rows.
  detail.BeforePrint = [&r](TBand&, bool& print) { print = r.RecordNumber() != 3; };
  TBand& continuation = r.AddBand("rlbContinuacao", TBandType::Summary, 30);
  continuation.BeforePrint = [&r](TBand& band, bool&) {
    // The break is asked for only while the report stands on page 1. Once the band has moved to
    // page 2 it asks for none, which keeps the report at two pages.
    band.PageBreaking = r.PageNumber() == 1 ? TPageBreaking::BeforePrint : TPageBreaking::None;
  };
  // The stub moves to the bottom before anything is laid out.
  r.BeforePrint = [&stub](TReport&, bool&) {
    // The kind given to AddBand is not final: a change made in the report's BeforePrint still
    // counts, so the band added first as a header ends up last on page 1.
    stub.BandType = TBandType::Footer;
    stub.AlignToBottom = true;
  };
  const TPreparedReport prepared = r.Prepare();
  ASSERT_EQ(prepared.Pages.size(), 2u);
  const TPreparedPage& first = prepared.Pages[0];
  EXPECT_EQ(first.BandNames(),
            (std::vector<std::string>{"rlbEmitente", "rlbItem", "rlbItem", "rlbItem", "rlbItem", "rlbItem", "rlbRecibo"}));
  EXPECT_EQ(first.FindBand("rlbRecibo")->Rect.Bottom(), 1123 - MmToPixels(10));
  std::vector<int> printed;
  for (const TPlacedBand& b : first.Bands)
    if (b.Name == "rlbItem") printed.push_back(b.Rect.Top);
  EXPECT_EQ(printed.size(), 5u);
  // The continuation asked for a new page on page 1; the stub prints on page 1 only.
  EXPECT_EQ(prepared.Pages[1].BandNames(), (std::vector<std::string>{"rlbEmitente", "rlbContinuacao"}));
}

TEST(TReportLayoutTest, DataCallbacksCountFromOneAndSubDetailsAskPerMasterRecord) {
  TReport r;
  std::vector<std::string> calls;
  const int masters = 3;
  r.OnDataRecord = [&](int rec, bool& eof) {
    calls.push_back("M" + std::to_string(rec));
    eof = rec > masters;
  };
  r.AddBand("rlbMestre", TBandType::Detail, 20);
  TSubDetail& sub = r.AddSubDetail("sdFilhos");
  sub.OnDataRecord = [&](int rec, bool& eof) {
    // The master's number in the log shows that the sub-detail starts again at 1 for each master
    // record.
    calls.push_back("S" + std::to_string(r.RecordNumber()) + "." + std::to_string(rec));
    // Master 1 has no children and gets eof on the first question; master 3 gets it on the third,
    // after two rows.
    eof = rec > r.RecordNumber() - 1;  // master n has n-1 children
  };
  sub.AddBand("sdCabecalho", TBandType::Header, 10);
  sub.AddBand("sdFilho", TBandType::Detail, 10);
  sub.AddBand("sdResumo", TBandType::Summary, 10);
  const TPreparedReport prepared = r.Prepare();
  // Each run asks once more than it has records: "M4" and "S3.3" are the questions answered with
  // eof. The children of a master are read before the next master is asked for.
  EXPECT_EQ(calls, (std::vector<std::string>{"M1", "S1.1", "M2", "S2.1", "S2.2", "M3", "S3.1", "S3.2", "S3.3", "M4"}));
  ASSERT_EQ(prepared.Pages.size(), 1u);
  // Master 1 still prints the header and summary of its sub-detail with no rows between them.
  EXPECT_EQ(prepared.Pages[0].BandNames(),
            (std::vector<std::string>{"rlbMestre", "sdCabecalho", "sdResumo", "rlbMestre", "sdCabecalho", "sdFilho",
                                      "sdResumo", "rlbMestre", "sdCabecalho", "sdFilho", "sdFilho", "sdResumo"}));
}

TEST(TReportLayoutTest, ZeroRecordsPrintHeadersAndSummariesOnly) {
  TReport r;
  // The eof on the very first question means no records at all, which differs from a report
  // without this callback, whose detail prints once.
  r.OnDataRecord = [](int, bool& eof) { eof = true; };
  for (auto [name, type] : std::vector<std::pair<std::string, TBandType>>{
           {"ph", TBandType::Header}, {"ch", TBandType::ColumnHeader}, {"de", TBandType::Detail},
           {"su", TBandType::Summary}, {"ft", TBandType::Footer}})
    r.AddBand(name, type, 20);
  const TPreparedReport prepared = r.Prepare();
  ASSERT_EQ(prepared.Pages.size(), 1u);
  EXPECT_EQ(prepared.Pages[0].BandNames(), (std::vector<std::string>{"ph", "ch", "su", "ft"}));
}

TEST(TReportLayoutTest, ABandTallerThanThePageStandsAloneCutAtTheBottomMargin) {
  TReport r;
  r.OnDataRecord = [](int rec, bool& eof) { eof = rec > 3; };
  r.AddBand("ph", TBandType::Header, 30);
  TBand& detail = r.AddBand("de", TBandType::Detail, 20);
  // The height stays on the band once set, so the other branch has to put 20 back or record 3
  // would be as tall as record 2.
  detail.BeforePrint = [&r](TBand& b, bool&) { b.Height = r.RecordNumber() == 2 ? 5000 : 20; };
  const TPreparedReport prepared = r.Prepare();
  // Record 1, the tall record 2 and record 3 take a page each: the tall band neither joins the row
  // before it nor leaves room for the one after.
  ASSERT_EQ(prepared.Pages.size(), 3u);
  const TPlacedBand* tall = prepared.Pages[1].FindBand("de");
  ASSERT_NE(tall, nullptr);
  EXPECT_EQ(prepared.Pages[1].CountBands("de"), 1);
  EXPECT_EQ(tall->Rect.Bottom(), 1123 - MmToPixels(10));
  EXPECT_EQ(prepared.Pages[2].CountBands("de"), 1);
}

TEST(TReportLayoutTest, ColumnHeadersOfASubDetailRepeatWhileItsRowsRun) {
  TReport r;
  TSubDetail& sub = r.AddSubDetail("sd");
  sub.OnDataRecord = [](int rec, bool& eof) { eof = rec > 150; };
  sub.AddBand("sdColunas", TBandType::ColumnHeader, 20);
  sub.AddBand("sdLinha", TBandType::Detail, 20);
  // Sized to fit an empty page but not the rest of the third one. The margins leave 1047 pixels,
  // which hold the heading and 51 rows of 20; 150 rows fill 51, 51 and 48, and the 67 pixels left
  // are less than the 924 of this summary.
  r.AddBand("suFim", TBandType::Summary, 1000 - 2 * MmToPixels(10));
  const TPreparedReport prepared = r.Prepare();
  ASSERT_EQ(prepared.Pages.size(), 4u);
  for (size_t p = 0; p < 3; ++p) EXPECT_EQ(prepared.Pages[p].Bands.front().Name, "sdColunas") << p;
  // The page that holds only the summary has no column heading.
  EXPECT_EQ(prepared.Pages[3].BandNames(), std::vector<std::string>{"suFim"});
}

}  // namespace
