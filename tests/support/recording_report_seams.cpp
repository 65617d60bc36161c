/*
 * Installs recorders behind the report module's printer and preview seams. Each recorder holds
 * only a reference to its owner, so a test can change the printer answers at any time and read the
 * records directly.
 */
#include "support/recording_report_seams.h"

namespace testsupport {

namespace {

class TRecordingPrinter : public report::IPrinterSeam {
 public:
  explicit TRecordingPrinter(TRecordingReportSeams& owner) : owner_(owner) {}
  std::string CurrentPrinter() const override { return owner_.CurrentPrinter; }
  bool SupportsDuplex(const std::string& printerName) const override {
    return owner_.DuplexPrinters.count(printerName) > 0;
  }
  void Print(const report::TPageSource& pages, const report::TPrintJob& job) override {
    owner_.Prints.push_back({pages.ReadAll(), job});
  }

 private:
  TRecordingReportSeams& owner_;
};

class TRecordingPreview : public report::IPreviewSeam {
 public:
  explicit TRecordingPreview(TRecordingReportSeams& owner) : owner_(owner) {}
  void Preview(const report::TPageSource& pages, const report::TPreviewRequest& request) override {
    // Read once, so the record and the callback see the same pages; the callback runs after the
    // push and already finds its call in Previews.
    const report::TPreparedReport all = pages.ReadAll();
    owner_.Previews.push_back({all, request});
    if (owner_.WhilePreviewing) owner_.WhilePreviewing(all, request);
  }

 private:
  TRecordingReportSeams& owner_;
};

}  // namespace

TRecordingReportSeams::TRecordingReportSeams()
    : previousPrinter_(report::SetPrinterSeam(std::make_unique<TRecordingPrinter>(*this))),
      previousPreview_(report::SetPreviewSeam(std::make_unique<TRecordingPreview>(*this))) {}

// Objects that overlap must go in reverse order of creation, or a recorder would return after its
// owner is gone.
TRecordingReportSeams::~TRecordingReportSeams() {
  report::SetPrinterSeam(std::move(previousPrinter_));
  report::SetPreviewSeam(std::move(previousPreview_));
}

}  // namespace testsupport
