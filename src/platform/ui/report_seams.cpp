#include "platform/ui/report_seams.h"

#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QTimer>
#include <QToolBar>

#include "platform/report/qt_render.h"
#include "platform/rtl/exception.h"

namespace ui {

namespace {

void Configure(QPrinter& printer, const report::TPrintJob& job) {
  if (!job.PrinterName.empty()) {
    if (QPrinterInfo::printerInfo(QString::fromStdString(job.PrinterName)).isNull())
      throw Exception("Impressora não encontrada: " + job.PrinterName);
    printer.setPrinterName(QString::fromStdString(job.PrinterName));
  }
  printer.setFullPage(true);
  printer.setDocName(QString::fromStdString(job.Title));
  printer.setCopyCount(std::max(1, job.Copies));
  printer.setDuplex(job.Duplex ? QPrinter::DuplexAuto : QPrinter::DuplexNone);
}

}  // namespace

std::string TQtReportPrinter::CurrentPrinter() const { return QPrinterInfo::defaultPrinterName().toStdString(); }

bool TQtReportPrinter::SupportsDuplex(const std::string& printerName) const {
  const QPrinterInfo info = QPrinterInfo::printerInfo(QString::fromStdString(printerName));
  if (info.isNull()) return false;
  for (QPrinter::DuplexMode mode : info.supportedDuplexModes())
    if (mode != QPrinter::DuplexNone) return true;
  return false;
}

void TQtReportPrinter::Print(const report::TPreparedReport& pages, const report::TPrintJob& job) {
  QPrinter printer(QPrinter::HighResolution);
  Configure(printer, job);
  if (job.ShowDialog) {
    QPrintDialog dialog(&printer, QApplication::activeWindow());
    if (dialog.exec() != QDialog::Accepted) return;
  }
  report::PaintPages(printer, pages);
}

TQtReportPreview::TQtReportPreview() {
  AskPdfFile = [](QWidget* parent, const std::string& suggested) {
    return QFileDialog::getSaveFileName(parent, "Salvar PDF", QString::fromStdString(suggested),
                                        "Documento PDF (*.pdf)")
        .toStdString();
  };
}

void TQtReportPreview::Preview(const report::TPreparedReport& pages, const report::TPreviewRequest& request) {
  QPrinter printer(QPrinter::HighResolution);
  Configure(printer, request.Job);
  QPrintPreviewDialog dialog(&printer, QApplication::activeWindow());
  dialog.setWindowTitle(QString::fromStdString(request.Caption));
  QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested, [&pages](QPrinter* p) {
    try {
      report::PaintPages(*p, pages);
    } catch (const std::exception& e) {
      QMessageBox::warning(nullptr, "Impressão", QString::fromUtf8(e.what()));
    }
  });
  if (QToolBar* bar = dialog.findChild<QToolBar*>()) {
    QAction* save = bar->addAction("Salvar PDF");
    save->setObjectName("actSalvarPDF");
    QObject::connect(save, &QAction::triggered, [this, &dialog, &request]() {
      const std::string suggested = request.Job.Title.empty() ? "relatorio.pdf" : request.Job.Title + ".pdf";
      const std::string file = AskPdfFile(&dialog, suggested);
      if (file.empty() || !request.SavePdf) return;
      try {
        request.SavePdf(file);
      } catch (const std::exception& e) {
        QMessageBox::warning(&dialog, "Salvar PDF", QString::fromUtf8(e.what()));
      }
    });
  }
  if (WhileShown) QTimer::singleShot(0, &dialog, [this, &dialog]() { WhileShown(&dialog); });
  dialog.exec();
}

void InstallReportSeams() {
  report::SetPrinterSeam(std::make_unique<TQtReportPrinter>());
  report::SetPreviewSeam(std::make_unique<TQtReportPreview>());
}

}  // namespace ui
