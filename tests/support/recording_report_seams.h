#pragma once
// Printer and preview seams that record what reaches them, installed for the life of the object (the ones
// installed before come back afterwards). The preview returns at once, as if the operator closed it.
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "platform/report/seams.h"

namespace testsupport {

class TRecordingReportSeams {
 public:
  struct TPrint {
    report::TPreparedReport Pages;
    report::TPrintJob Job;
  };
  struct TPreview {
    report::TPreparedReport Pages;
    report::TPreviewRequest Request;
  };

  TRecordingReportSeams();
  ~TRecordingReportSeams();
  TRecordingReportSeams(const TRecordingReportSeams&) = delete;
  TRecordingReportSeams& operator=(const TRecordingReportSeams&) = delete;

  std::string CurrentPrinter = "Padrao";
  std::set<std::string> DuplexPrinters;
  std::vector<TPrint> Prints;
  std::vector<TPreview> Previews;
  // Runs while the preview is "open" (a test can press "save" here: request.SavePdf(file)).
  std::function<void(const report::TPreparedReport&, const report::TPreviewRequest&)> WhilePreviewing;

 private:
  std::unique_ptr<report::IPrinterSeam> previousPrinter_;
  std::unique_ptr<report::IPreviewSeam> previousPreview_;
};

}  // namespace testsupport
