#pragma once
// Where prepared pages leave the engine for a printer or the screen. The program installs the Qt seams of
// platform/ui at start; tests install recording ones. Printing or previewing without a seam is a programming
// error (std::logic_error), never a silent skip.
#include <functional>
#include <memory>
#include <string>

#include "platform/report/page_store.h"

namespace report {

struct TPrintJob {
  std::string Title;
  std::string PrinterName;  // empty: the seam's current printer
  int Copies = 1;
  bool Duplex = false;
  bool ShowDialog = false;  // the print dialog is asked before printing
};

class IPrinterSeam {
 public:
  virtual ~IPrinterSeam() = default;
  // The name of the printer a job without a name goes to.
  virtual std::string CurrentPrinter() const = 0;
  // Whether the named printer prints on both sides.
  virtual bool SupportsDuplex(const std::string& printerName) const = 0;
  // Prints the pages; failures (unknown printer, cancelled dialog is not one) raise Exception.
  virtual void Print(const TPageSource& pages, const TPrintJob& job) = 0;
};

struct TPreviewRequest {
  std::string Caption;
  TPrintJob Job;  // what the preview's print button does
  // Writes the previewed pages as a PDF file through the engine's own output.
  std::function<void(const std::string& fileName)> SavePdf;
};

// Lays the report out into the preview's page store, telling pageDone the pages stored after each one; an
// exception pageDone raises ends the layout there and leaves it.
using TPreparePages = std::function<void(const std::function<void(size_t pages)>& pageDone)>;

class IPreviewSeam {
 public:
  virtual ~IPreviewSeam() = default;
  // Shows the pages modally; returns when the operator closes the preview.
  virtual void Preview(const TPageSource& pages, const TPreviewRequest& request) = 0;
  // Shows the pages of store while prepare lays them out into it, from the first one on; returns when the operator
  // closes the preview, which ends a layout still going. By default every page is laid out first, then Preview.
  virtual void PreviewAsPrepared(const TPageStore& store, const TPreviewRequest& request, const TPreparePages& prepare);
};

// Installs (or, with nullptr, removes) the process's seams; returns the previous one.
std::unique_ptr<IPrinterSeam> SetPrinterSeam(std::unique_ptr<IPrinterSeam> seam);
std::unique_ptr<IPreviewSeam> SetPreviewSeam(std::unique_ptr<IPreviewSeam> seam);
// The installed seam; std::logic_error when none is.
IPrinterSeam& PrinterSeam();
IPreviewSeam& PreviewSeam();

}  // namespace report
