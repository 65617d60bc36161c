/*
 * Sends prepared reports to their outputs, a PDF file, a byte stream, a printer and a preview, and
 * checks what arrives there. A helper builds a report with a known number of pages, each labelled
 * with its number and the count, so that numbering and page totals can be followed into every
 * output. Printing and preview go through seams that a recorder stands in for; while none is
 * installed they raise an error. The PDF checks read the written file back with tools that give
 * its page count, text and document information.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "platform/report/report.h"
#include "platform/report/seams.h"
#include "platform/rtl/file_error.h"
#include "support/pdf_tools.h"
#include "support/recording_report_seams.h"
#include "support/temp_dir.h"

namespace {

using namespace report;

// A report of the given number of pages: one detail band filling each page, and "page/last" in the footer.
void Pages(TReport& r, const std::string& name, int pages) {
  r.Name = name;
  // The count is captured by value because the callback runs long after this function has
  // returned.
  r.OnDataRecord = [pages](int rec, bool& eof) { eof = rec > pages; };
  // Two bands of 900 pixels do not fit on an A4 page of 1123, so each record gets a page of its
  // own.
  TBand& detail = r.AddBand("de" + name, TBandType::Detail, 900);
  TLabel& label = detail.Add<TLabel>("l", 0, 0, 300, 20);
  // The name is copied, but the report and its label are held by reference, so the report must not
  // go away before its last output.
  detail.BeforePrint = [&r, &label, name](TBand&, bool&) {
    label.Caption = name + " registro " + std::to_string(r.RecordNumber());
  };
  TBand& footer = r.AddBand("ft" + name, TBandType::Footer, 20);
  footer.AlignToBottom = true;
  footer.Add<TSystemInfo>("lPagina", 0, 0, 100, 16).AutoSize = true;
}

std::vector<std::string> PageLabels(const TPreparedReport& prepared) {
  std::vector<std::string> labels;
  // Relies on the footer being the last band of each page; the item is used without a check, so it
  // suits only reports built by the helper above.
  for (const TPreparedPage& page : prepared.Pages) labels.push_back(page.Bands.back().FindItem("lPagina")->Text);
  return labels;
}

// A field of pdfinfo's output, without the blanks that align it.
std::string InfoField(const std::string& info, const std::string& field) {
  // Gives an empty string for a field that is not there. A field with nothing but blanks after its
  // colon gives one too, since the first other character is then the line end.
  const size_t at = info.find(field + ":");
  if (at == std::string::npos) return std::string();
  const size_t start = info.find_first_not_of(' ', at + field.size() + 1);
  return info.substr(start, info.find('\n', start) - start);
}

const std::vector<std::string> kChainLabels = {"1/2", "2/2", "1/3", "2/3", "3/3"};

TEST(TReportOutputTest, ChainedReportsNumberTheirPagesAloneInOneJob) {
  testsupport::TempDir dir;
  TReport first, second;
  Pages(first, "A", 2);
  Pages(second, "B", 3);
  // The chain is a plain pointer: the second report must outlive each output of the first, which
  // brings its pages along.
  first.NextReport = &second;
  EXPECT_EQ(PageLabels(first.Prepare()), kChainLabels);

  const std::string file = (dir / "cadeia.pdf").string();
  first.SaveToPdfFile(file);
  EXPECT_EQ(testsupport::PdfPageCount(file), 5);
  const std::string text = testsupport::PdfText(file);
  size_t at = 0;
  for (const std::string& label : kChainLabels) {
    at = text.find(label, at);
    ASSERT_NE(at, std::string::npos) << label << " in\n" << text;
  }
  // The page labels alone would not tell the two reports apart, so the row texts show that the
  // first one comes first.
  EXPECT_LT(text.find("A registro 2"), text.find("B registro 1"));

  testsupport::TRecordingReportSeams seams;
  first.Preview();
  ASSERT_EQ(seams.Previews.size(), 1u);
  EXPECT_EQ(PageLabels(seams.Previews[0].Pages), kChainLabels);

  // Numbering that continues over the chain.
  second.RestartPageNumbers = false;
  EXPECT_EQ(PageLabels(first.Prepare()), (std::vector<std::string>{"1/5", "2/5", "3/5", "4/5", "5/5"}));
}

TEST(TReportOutputTest, DocumentInformationReachesThePdf) {
  testsupport::TempDir dir;
  TReport r;
  Pages(r, "A", 1);
  r.PdfInfo.Title = "DANFE - Nota fiscal nº 000.001.234";
  r.PdfInfo.Creator = "Sistema de teste";
  r.PdfInfo.Author = "Motor de relatórios";
  r.PdfInfo.Keywords = "Número:000.001.234; Destinatário: José & Filhos <Ltda>";
  const std::string file = (dir / "info.pdf").string();
  r.SaveToPdfFile(file);
  const std::string info = testsupport::PdfInfo(file);
  EXPECT_EQ(InfoField(info, "Title"), "DANFE - Nota fiscal nº 000.001.234");
  EXPECT_EQ(InfoField(info, "Creator"), "Sistema de teste");
  // A4 in points of 1/72 inch: 210 mm are 595.3 and 297 mm are 841.9.
  EXPECT_EQ(InfoField(info, "Page size"), "595 x 842 pts (A4)");
  // The metadata is XML, so the ampersand and the angle brackets of the keywords are looked for in
  // escaped form.
  const std::string meta = testsupport::PdfInfo(file, true);
  EXPECT_NE(meta.find("Motor de relatórios"), std::string::npos) << meta;
  EXPECT_NE(meta.find("José &amp; Filhos &lt;Ltda&gt;"), std::string::npos) << meta;
}

TEST(TReportOutputTest, PdfGoesIntoAByteStreamAsWell) {
  testsupport::TempDir dir;
  TReport r;
  Pages(r, "A", 3);
  std::ostringstream stream;
  r.SaveToPdfStream(stream);
  const std::string bytes = stream.str();
  ASSERT_EQ(bytes.substr(0, 5), "%PDF-");
  // The unnamed stream is closed at the end of this statement, so the file is complete before its
  // pages are counted.
  std::ofstream(dir / "stream.pdf", std::ios::binary) << bytes;
  EXPECT_EQ(testsupport::PdfPageCount((dir / "stream.pdf").string()), 3);
}

TEST(TReportOutputTest, AnUnwritablePdfRaisesWithThePathAndLeavesNothing) {
  testsupport::TempDir dir;
  TReport r;
  Pages(r, "A", 1);
  const std::string missingFolder = (dir / "nao_existe" / "nota.pdf").string();
  // The message is inspected, so the exception is caught by hand; reaching the line after the call
  // counts as a failure.
  try {
    r.SaveToPdfFile(missingFolder);
    ADD_FAILURE();
  } catch (const EFileError& e) {
    EXPECT_NE(e.Message().find(missingFolder), std::string::npos) << e.Message();
    // The message has to carry the system's own words for a missing folder next to the path.
    EXPECT_NE(e.Message().find(std::strerror(ENOENT)), std::string::npos) << e.Message();
  }
  // A folder in the way of the name: the rename fails and no temporary file stays behind.
  std::filesystem::create_directory(dir / "ocupado.pdf");
  EXPECT_THROW(r.SaveToPdfFile((dir / "ocupado.pdf").string()), EFileError);
  std::vector<std::string> left;
  for (const auto& entry : std::filesystem::directory_iterator(dir.Path())) left.push_back(entry.path().filename());
  // Only the folder made above may remain, so the first attempt did not create the missing folder
  // either.
  EXPECT_EQ(left, std::vector<std::string>{"ocupado.pdf"});
}

TEST(TReportOutputTest, PrintAndPreviewGoThroughTheirSeams) {
  testsupport::TempDir dir;
  TReport r;
  Pages(r, "A", 2);
  // A long title, compared whole in the print job and in the PDF, so that any shortening on the
  // way would show.
  r.Title = "12345678901234567890123456789012345678901234";
  r.Printer.PrinterName = "Laser_Fiscal";
  r.Printer.Copies = 2;
  r.ShowPrintDialog = true;
  r.PreviewCaption = "DANFe";
  testsupport::TRecordingReportSeams seams;
  r.Print();
  ASSERT_EQ(seams.Prints.size(), 1u);
  const TPrintJob& job = seams.Prints[0].Job;
  EXPECT_EQ(job.PrinterName, "Laser_Fiscal");
  EXPECT_EQ(job.Copies, 2);
  EXPECT_FALSE(job.Duplex);
  EXPECT_TRUE(job.ShowDialog);
  EXPECT_EQ(job.Title, r.Title);
  EXPECT_EQ(seams.Prints[0].Pages.Pages.size(), 2u);

  const std::string saved = (dir / "da_previa.pdf").string();
  // The PDF is saved from inside the preview, as a user would do it while the window is open.
  seams.WhilePreviewing = [&saved](const TPreparedReport&, const TPreviewRequest& request) { request.SavePdf(saved); };
  r.Preview();
  ASSERT_EQ(seams.Previews.size(), 1u);
  EXPECT_EQ(seams.Previews[0].Request.Caption, "DANFe");
  EXPECT_EQ(testsupport::PdfPageCount(saved), 2);
  // No PdfInfo title was set, so the document takes the title of the report.
  EXPECT_EQ(InfoField(testsupport::PdfInfo(saved), "Title"), r.Title);
}

TEST(TReportOutputTest, PrintOrPreviewWithoutASeamIsAProgrammingError) {
  TReport r;
  bool prepared = false;
  r.BeforePrint = [&prepared](TReport&, bool&) { prepared = true; };
  // Needs a state without an installed seam, so no recorder may be alive here.
  EXPECT_THROW(r.Print(), std::logic_error);
  EXPECT_THROW(r.Preview(), std::logic_error);
  EXPECT_THROW(PrinterSeam(), std::logic_error);
  // The missing seam is noticed before the layout starts; otherwise BeforePrint would have set the
  // flag.
  EXPECT_FALSE(prepared);
}

}  // namespace
