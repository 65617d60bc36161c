/*
 * Holds one owned printer seam and one owned preview seam for the process, in function statics.
 * The setters swap ownership in and out, so a caller can put the previous seam back, and a
 * reference from a getter is valid until its seam is destroyed.
 */
#include "platform/report/seams.h"

#include <stdexcept>

namespace report {

namespace {

std::unique_ptr<IPrinterSeam>& PrinterSlot() {
  static std::unique_ptr<IPrinterSeam> seam;
  return seam;
}

std::unique_ptr<IPreviewSeam>& PreviewSlot() {
  static std::unique_ptr<IPreviewSeam> seam;
  return seam;
}

}  // namespace

std::unique_ptr<IPrinterSeam> SetPrinterSeam(std::unique_ptr<IPrinterSeam> seam) {
  std::swap(PrinterSlot(), seam);
  return seam;
}

std::unique_ptr<IPreviewSeam> SetPreviewSeam(std::unique_ptr<IPreviewSeam> seam) {
  std::swap(PreviewSlot(), seam);
  return seam;
}

IPrinterSeam& PrinterSeam() {
  if (!PrinterSlot()) throw std::logic_error("report: no printer seam is installed");
  return *PrinterSlot();
}

void IPreviewSeam::PreviewAsPrepared(const TPageStore& store, const TPreviewRequest& request,
                                     const TPreparePages& prepare) {
  // The empty pageDone means nobody follows the progress, so prepare must test it before calling.
  // The layout has to finish here because Preview reads the completed store.
  prepare({});
  Preview(store, request);
}

IPreviewSeam& PreviewSeam() {
  if (!PreviewSlot()) throw std::logic_error("report: no preview seam is installed");
  return *PreviewSlot();
}

}  // namespace report
