#pragma once
// The report engine's printer and preview on Qt: printers (CUPS queues) by name through QPrinterInfo, the
// print dialog, and the modal preview window whose "Salvar PDF" writes through the engine's PDF output. The
// preview opens at the first page while the layout goes on, between pages, on the same thread.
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

// Zoom (fit width, fit page, a factor, Ctrl+plus and minus), page by page (PgUp/PgDn, Home/End, the page's
// number, "n de N" once the layout has ended), one page, facing pages or an overview; printing, "Salvar PDF",
// "Exportar" into each file kind of report/exports.h and "Localizar" (the next page holding a text) once every
// page is laid out; the outline of the report's groups beside the pages ("Estrutura"), "Configurar Página" and
// "Copiar" (the current page's text to the clipboard). Escape closes it, ending a layout still going.
class TQtReportPreview : public report::IPreviewSeam {
 public:
  // Asks where to save the PDF; an empty answer saves nothing. Tests replace it.
  std::function<std::string(QWidget* parent, const std::string& suggested)> AskPdfFile;
  // The same for an export, with the save dialog's filter ("Arquivo CSV (*.csv)").
  std::function<std::string(QWidget* parent, const std::string& suggested, const std::string& filter)> AskExportFile;
  // Asks the text to find; empty finds nothing.
  std::function<std::string(QWidget* parent)> AskFindText;
  // Runs once the preview shows every page (tests close it from here).
  std::function<void(QWidget* dialog)> WhileShown;

  TQtReportPreview();
  void Preview(const report::TPageSource& pages, const report::TPreviewRequest& request) override;
  // Shows the window at the store's first page and lets it paint and take keys between the pages that follow.
  void PreviewAsPrepared(const report::TPageStore& store, const report::TPreviewRequest& request,
                         const report::TPreparePages& prepare) override;
};

// Installs both seams for the whole program.
void InstallReportSeams();

}  // namespace ui
