#include "platform/ui/report_seams.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QDialog>
#include <QPrintPreviewWidget>

#include "platform/report/report.h"
#include "support/pdf_tools.h"
#include "support/temp_dir.h"

namespace {

void ThreePages(report::TReport& r) {
  r.Title = "Relatorio de teste";
  r.PreviewCaption = "DANFe";
  r.OnDataRecord = [](int rec, bool& eof) { eof = rec > 3; };
  r.AddBand("de", report::TBandType::Detail, 1000).Add<report::TLabel>("l", 0, 0, 200, 20).Caption = "página";
}

TEST(TQtReportSeamsTest, PreviewShowsThePagesAndSavesThePdfThroughTheEngine) {
  testsupport::TempDir dir;
  report::TReport r;
  ThreePages(r);
  auto preview = std::make_unique<ui::TQtReportPreview>();
  const std::string file = (dir / "previa.pdf").string();
  std::string suggested;
  preview->AskPdfFile = [&](QWidget*, const std::string& name) {
    suggested = name;
    return file;
  };
  int shownPages = -1;
  QString caption;
  preview->WhileShown = [&](QWidget* dialog) {
    caption = dialog->windowTitle();
    if (auto* widget = dialog->findChild<QPrintPreviewWidget*>()) {
      widget->updatePreview();
      shownPages = widget->pageCount();
    }
    if (auto* save = dialog->findChild<QAction*>("actSalvarPDF")) save->trigger();
    static_cast<QDialog*>(dialog)->reject();
  };
  report::SetPreviewSeam(std::move(preview));
  r.Preview();
  report::SetPreviewSeam(nullptr);
  EXPECT_EQ(caption, "DANFe");
  EXPECT_EQ(shownPages, 3);
  EXPECT_EQ(suggested, "Relatorio de teste.pdf");
  EXPECT_EQ(testsupport::PdfPageCount(file), 3);
}

TEST(TQtReportSeamsTest, AnUnknownPrinterIsRefusedByName) {
  ui::TQtReportPrinter printer;
  EXPECT_FALSE(printer.SupportsDuplex("Impressora_Inexistente"));
  report::TPrintJob job;
  job.PrinterName = "Impressora_Inexistente";
  report::TReport r;
  ThreePages(r);
  try {
    printer.Print(r.Prepare(), job);
    ADD_FAILURE();
  } catch (const Exception& e) {
    EXPECT_NE(e.Message().find("Impressora_Inexistente"), std::string::npos) << e.Message();
  }
}

TEST(TQtReportSeamsTest, InstallPutsBothSeamsInPlace) {
  ui::InstallReportSeams();
  EXPECT_NE(dynamic_cast<ui::TQtReportPrinter*>(&report::PrinterSeam()), nullptr);
  EXPECT_NE(dynamic_cast<ui::TQtReportPreview*>(&report::PreviewSeam()), nullptr);
  report::SetPrinterSeam(nullptr);
  report::SetPreviewSeam(nullptr);
}

}  // namespace
