#pragma once
// The report engine's printer and preview on Qt: printers (CUPS queues) by name through QPrinterInfo, the
// print dialog, and the modal QPrintPreviewDialog whose "Salvar PDF" writes through the engine's PDF output.
#include <functional>
#include <string>

#include "platform/report/seams.h"

class QWidget;

namespace ui {

class TQtReportPrinter : public report::IPrinterSeam {
 public:
  // The system's default printer; empty when there is none.
  std::string CurrentPrinter() const override;
  // False for a printer that does not exist.
  bool SupportsDuplex(const std::string& printerName) const override;
  // A printer name that does not exist raises Exception naming it; a cancelled dialog prints nothing.
  void Print(const report::TPageSource& pages, const report::TPrintJob& job) override;
};

// Besides printing and "Salvar PDF": "Exportar" into each file kind of report/exports.h, "Localizar" (the next
// page holding a text), the outline of the report's groups beside the pages ("Estrutura"), "Configurar Página"
// and "Copiar" (the current page's text to the clipboard).
class TQtReportPreview : public report::IPreviewSeam {
 public:
  // Asks where to save the PDF; an empty answer saves nothing. Tests replace it.
  std::function<std::string(QWidget* parent, const std::string& suggested)> AskPdfFile;
  // The same for an export, with the save dialog's filter ("Arquivo CSV (*.csv)").
  std::function<std::string(QWidget* parent, const std::string& suggested, const std::string& filter)> AskExportFile;
  // Asks the text to find; empty finds nothing.
  std::function<std::string(QWidget* parent)> AskFindText;
  // Runs once the preview is shown (tests close it from here).
  std::function<void(QWidget* dialog)> WhileShown;

  TQtReportPreview();
  void Preview(const report::TPageSource& pages, const report::TPreviewRequest& request) override;
};

// Installs both seams for the whole program.
void InstallReportSeams();

}  // namespace ui
