// A long report's pages kept on disk as they are made and read back: the PDF, the page numbers and the exports
// come out as from the pages prepared in memory.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <tuple>

#include "platform/report/exports.h"
#include "platform/report/page_store.h"
#include "platform/report/report.h"
#include "support/pdf_tools.h"
#include "support/recording_report_seams.h"
#include "support/temp_dir.h"

namespace {

using namespace report;

// A month of movements in groups by day: a logo and "n/N" on every page, a group header reprinted on new pages,
// detail rows with a bar code now and then, group totals, a summary, and a second report numbered on its own.
struct TLongReport {
  // The callbacks hold this and the main report points to the annex, so the struct must stay in
  // place once it is built.
  TReport main, annex;
  int records;
  double total = 0;

  explicit TLongReport(int count) : records(count) {
    main.Name = "movimento";
    main.Title = "Movimento do mês";
    main.OnDataRecord = [this](int rec, bool& eof) { eof = rec > records; };
    TBand& header = main.AddBand("cabecalho", TBandType::Header, 60);
    TImage& logo = header.Add<TImage>("imgLogo", 0, 0, 80, 40);
    logo.Picture = TBitmap(40, 20);
    // Draws a diagonal: x runs to 39 and x / 2 to 19, which just stays inside the 20 rows of the
    // bitmap.
    for (int x = 0; x < 40; ++x) logo.Picture.SetPixel(x, x / 2, clRed);
    header.Add<TLabel>("lEmpresa", 100, 0, 400, 20).Caption = "LOJA EXEMPLO LTDA";
    header.Add<TSystemInfo>("lPagina", 600, 0, 100, 16).AutoSize = true;
    // The key changes whenever the whole-number division does: records 1 to 39 are "Dia 1", 40 to
    // 79 "Dia 2". The first group is therefore one row shorter than the next.
    TGroup& day = main.AddGroup("dia", [this] { return "Dia " + std::to_string(1 + main.RecordNumber() / 40); });
    day.ReprintOnNewPage = true;
    TLabel& dayLabel = day.AddHeader("cabDia", 24).Add<TLabel>("lDia", 0, 0, 300, 20);
    // The key is read when the header prints, so a header repeated on a new page names the group
    // that is still running.
    day.Header()->BeforePrint = [&day, &dayLabel](TBand&, bool&) { dayLabel.Caption = day.CurrentKey(); };
    TBand& detail = main.AddBand("detalhe", TBandType::Detail, 18);
    TLabel& number = detail.Add<TLabel>("lNota", 0, 0, 120, 16);
    TLabel& value = detail.Add<TLabel>("lValor", 500, 0, 100, 16);
    value.Alignment = TAlignment::Right;
    TBarcode& bars = detail.Add<TBarcode>("bcChave", 200, 0, 200, 16);
    detail.BeforePrint = [this, &number, &value, &bars](TBand&, bool&) {
      const int rec = main.RecordNumber();
      number.Caption = "Nota " + std::to_string(rec);
      value.Caption = std::to_string(rec % 97) + ",50";
      // The bar code is shared by all rows, so its visibility is set both ways each time; only
      // every 25th row shows it.
      bars.Visible = rec % 25 == 0;
      bars.Text = "3524" + std::to_string(100000 + rec);
    };
    // Adds the same amount that the row prints: record 98 shows "1,50" and counts 1.5.
    TAggregate& sum = main.AddSum("somaDia", detail, [this] { return main.RecordNumber() % 97 + 0.5; });
    TLabel& dayTotal = day.AddFooter("rodDia", 20).Add<TLabel>("lTotalDia", 400, 0, 200, 16);
    // The sum starts again only after the day's footer has printed, so the footer still sees the
    // full total and the next day begins at zero.
    sum.ResetAfter = day.Footer();
    day.Footer()->BeforePrint = [&sum, &dayTotal](TBand&, bool&) {
      // Printed as a whole number of hundredths: 1.5 and 2.5 give 400. Halves are exact in a
      // double, so the cast loses nothing.
      dayTotal.Caption = "Total do dia " + std::to_string(static_cast<long long>(sum.Value() * 100));
    };
    TBand& footer = main.AddBand("rodape", TBandType::Footer, 20);
    footer.AlignToBottom = true;
    footer.Add<TSystemInfo>("lPaginaRodape", 0, 0, 100, 16).Info = TSystemInfo::PageNumber;
    main.AddBand("resumo", TBandType::Summary, 30).Add<TLabel>("lResumo", 0, 0, 300, 20).Caption = "Fim do movimento";
    main.NextReport = &annex;
    annex.Name = "anexo";
    // 90 rows of 20 pixels are 1800, more than one page holds, so the annex has a page count worth
    // checking.
    annex.OnDataRecord = [](int rec, bool& eof) { eof = rec > 90; };
    TBand& line = annex.AddBand("linhaAnexo", TBandType::Detail, 20);
    TLabel& text = line.Add<TLabel>("lAnexo", 0, 0, 300, 16);
    line.BeforePrint = [this, &text](TBand&, bool&) { text.Caption = "Anexo " + std::to_string(annex.RecordNumber()); };
    annex.AddBand("rodAnexo", TBandType::Footer, 20).Add<TSystemInfo>("lPaginaAnexo", 0, 0, 100, 16);
  }
};

TEST(PageStore, ALongReportsPdfReadsTheSameStreamedAsPreparedInMemory) {
  testsupport::TempDir dir;
  TLongReport r(4000);
  const TPreparedReport prepared = r.main.Prepare();
  ASSERT_GT(prepared.Pages.size(), 80u);
  const std::string inMemory = (dir / "memoria.pdf").string(), streamed = (dir / "fluxo.pdf").string();
  WritePdfFile(prepared, r.main.PdfInfo, inMemory);
  r.main.SaveToPdfFile(streamed);
  EXPECT_EQ(testsupport::PdfPageCount(streamed), static_cast<int>(prepared.Pages.size()));
  const std::string text = testsupport::PdfText(streamed, true);
  // The text of the whole document is compared, so a difference on any page, page numbers
  // included, fails here.
  EXPECT_EQ(text, testsupport::PdfText(inMemory, true));
  // The numbers waiting for the count were filled in: the main report's last page and the annex's own run.
  const size_t mainPages = prepared.Pages.size() - static_cast<size_t>(prepared.Pages.back().PageCount);
  const std::string last = std::to_string(mainPages) + "/" + std::to_string(mainPages);
  EXPECT_NE(text.find(last), std::string::npos) << last;
  EXPECT_NE(text.find("1/" + std::to_string(prepared.Pages.back().PageCount)), std::string::npos);
  EXPECT_NE(text.find("Nota 4000"), std::string::npos);
  EXPECT_NE(text.find("Fim do movimento"), std::string::npos);
  EXPECT_EQ(text.find("999/999"), std::string::npos);

  // Into a stream as well, page by page.
  std::ostringstream out;
  r.main.SaveToPdfStream(out);
  const std::string fromStream = (dir / "stream.pdf").string();
  // The temporary stream closes the file here, before it is read in the next statement.
  std::ofstream(fromStream, std::ios::binary) << out.str();
  EXPECT_EQ(testsupport::PdfText(fromStream, true), text);
}

// Each page comes back from the disk as the layout placed it, whatever its items hold.
TEST(PageStore, EveryPageComesBackAsTheLayoutPlacedIt) {
  TLongReport r(600);
  const TPreparedReport prepared = r.main.Prepare();
  TPageStore store;
  std::vector<size_t> told;
  // The callback is told the number of pages made so far, once for each page, so it starts at 1
  // and ends at the full count.
  r.main.PrepareInto(store, [&told](size_t pages) { told.push_back(pages); });
  ASSERT_EQ(store.Count(), prepared.Pages.size());
  EXPECT_EQ(store.Title, "Movimento do mês");
  ASSERT_EQ(told.size(), store.Count());
  EXPECT_EQ(told.front(), 1u);
  EXPECT_EQ(told.back(), store.Count());
  for (size_t i = 0; i < store.Count(); ++i) {
    SCOPED_TRACE("page " + std::to_string(i + 1));
    // The store hands out a page by value, whereas the prepared report keeps all of its pages in
    // memory and can give a reference.
    const TPreparedPage a = store.Page(i);
    const TPreparedPage& b = prepared.Pages[i];
    EXPECT_EQ(a.PageNumber, b.PageNumber);
    EXPECT_EQ(a.PageCount, b.PageCount);
    EXPECT_EQ(a.ReportName, b.ReportName);
    // The millimetre sizes are compared exactly, so the store may not round them on the way to
    // disk and back.
    EXPECT_EQ(std::tie(a.Width, a.Height, a.PaperWidthMm, a.PaperHeightMm),
              std::tie(b.Width, b.Height, b.PaperWidthMm, b.PaperHeightMm));
    // Stops the test on a different count, since the loop below reads both lists with one index.
    ASSERT_EQ(a.Bands.size(), b.Bands.size());
    for (size_t k = 0; k < a.Bands.size(); ++k) {
      const TPlacedBand &x = a.Bands[k], &y = b.Bands[k];
      EXPECT_EQ(std::tie(x.Name, x.BandType, x.SubDetail, x.Rect, x.RecordNumber),
                std::tie(y.Name, y.BandType, y.SubDetail, y.Rect, y.RecordNumber));
      ASSERT_EQ(x.Items.size(), y.Items.size()) << x.Name;
      for (size_t n = 0; n < x.Items.size(); ++n) {
        const TPlacedItem &p = x.Items[n], &q = y.Items[n];
        // The fields are listed by hand: a field added to the item is compared only after it is
        // put into both lists, in the same place.
        EXPECT_EQ(std::tie(p.Kind, p.Name, p.Rect, p.Clip, p.Text, p.Font, p.Alignment, p.Angle, p.Color, p.PenWidth,
                           p.PenStyle, p.X1, p.Y1, p.X2, p.Y2, p.Smooth, p.Modules, p.ModuleWidth, p.PageInfo),
                  std::tie(q.Kind, q.Name, q.Rect, q.Clip, q.Text, q.Font, q.Alignment, q.Angle, q.Color, q.PenWidth,
                           q.PenStyle, q.X1, q.Y1, q.X2, q.Y2, q.Smooth, q.Modules, q.ModuleWidth, q.PageInfo))
            << p.Name;
        // Both sides must agree on having a picture before either one is followed; a mismatch ends
        // the test here.
        ASSERT_EQ(p.Picture == nullptr, q.Picture == nullptr) << p.Name;
        if (p.Picture) {
          // Compares the pictures themselves and not their pointers, because a page read back
          // carries its own copy.
          EXPECT_TRUE(*p.Picture == *q.Picture) << p.Name;
        }
      }
    }
  }
  // The index starts at zero, so the count itself is the first one out of range.
  EXPECT_THROW(store.Page(store.Count()), Exception);
}

// The preview's exports read the pages from the store the preview shows.
TEST(PageStore, ThePreviewsExportsReadTheStoredPages) {
  testsupport::TempDir dir;
  TLongReport r(500);
  const TPreparedReport prepared = r.main.Prepare();
  testsupport::TRecordingReportSeams seams;
  seams.WhilePreviewing = [&](const TPreparedReport&, const TPreviewRequest& request) {
    // The export runs while the preview is still open, when the pages it shows are there to be
    // read.
    request.SavePdf((dir / "previa.pdf").string());
  };
  r.main.Preview();
  ASSERT_EQ(seams.Previews.size(), 1u);
  EXPECT_EQ(seams.Previews[0].Pages.Pages.size(), prepared.Pages.size());
  EXPECT_EQ(testsupport::PdfPageCount((dir / "previa.pdf").string()), static_cast<int>(prepared.Pages.size()));

  TPageStore store;
  r.main.PrepareInto(store);
  // Reads the whole file as bytes. A file that cannot be opened gives an empty string and no
  // error.
  auto read = [](const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  // Goes through the registered filters, so a format added there is checked without a change here.
  for (const TExportFilter& f : ExportFilters()) {
    SCOPED_TRACE(f.Caption);
    const std::string fromStore = (dir / (std::string("store") + f.Extension)).string();
    const std::string fromMemory = (dir / (std::string("memory") + f.Extension)).string();
    ExportToFile(store, f.Format, "movimento", fromStore);
    ExportToFile(prepared, f.Format, "movimento", fromMemory);
    const std::string stored = read(fromStore);
    // Two files that were both missing would read as equal, so the content has to be there before
    // the comparison means anything.
    EXPECT_FALSE(stored.empty());
    // The spreadsheet package carries its own time of writing.
    if (f.Format != TExportFormat::Xlsx) {
      EXPECT_EQ(stored, read(fromMemory));
    }
  }
  TPageStore empty;
  // A store without pages is refused before the target is created, so no empty file is left for
  // the user to find.
  EXPECT_THROW(ExportToFile(empty, TExportFormat::Csv, "nada", (dir / "nada.csv").string()), Exception);
  EXPECT_FALSE(std::filesystem::exists(dir / "nada.csv"));
}

}  // namespace
