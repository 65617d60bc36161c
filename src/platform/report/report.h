#pragma once
// The banded report: a page setup, bands of controls filled in before-print handlers, data callbacks that
// say how many records there are, and the outputs (printer, modal preview, PDF file or byte stream).
// Reports chain into one job through NextReport. Needs a QGuiApplication in the process.
// Use: add bands (AddBand, AddSubDetail, AddGroup, band.AddChild) and their controls
// (band.Add<TLabel>("lNome", left, top, w, h)), fill them in the BeforePrint handlers (reading AddSum and
// AddCount for totals), tell the records through OnDataRecord, then Print, Preview or SaveToPdfFile. Prepare
// gives the page model (page_model.h) the outputs draw from, in memory; the outputs themselves prepare into a page
// store on disk (page_store.h), so a long report costs the memory of a few pages.
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "platform/report/controls.h"
#include "platform/report/page_model.h"
#include "platform/report/page_store.h"
#include "platform/report/report_types.h"

namespace report {

class TReport;

class TBand : public TControlOwner {
 public:
  std::string Name;
  TBandType BandType = TBandType::Detail;
  int Height = 0;
  bool Visible = true;
  TColor Color = clWhite;
  bool Transparent = true;
  TBorders Borders;
  TPageBreaking PageBreaking = TPageBreaking::None;
  // A footer held at the page's bottom (other footers follow the page's last band). Every visible footer's
  // height is kept free on the page while the other bands are placed.
  bool AlignToBottom = false;
  // The band grows to hold its controls (an auto-sized memo that gets taller).
  bool AutoExpand = false;
  // Every text of the band prints struck out, whatever its control's font says (a cancelled row).
  bool StrikeOut = false;
  // A band taller than the room left on the page breaks between its lines of text and goes on at the top
  // of the next pages (a long memo); without it the band moves whole to a new page.
  bool AllowSplit = false;
  // Runs once per pass of the band (per page for headers and footers, per record for details); clearing
  // printIt leaves the band out of that pass only.
  std::function<void(TBand& band, bool& printIt)> BeforePrint;
  std::function<void(TBand& band)> AfterPrint;

  // A band of its own handlers printed right after this one each time this one prints, and never when this
  // one does not (a second page-header band; with PageBreaking BeforePrint, a summary's page of its own).
  // It takes this band's type. Exception when the band has a child already.
  TBand& AddChild(std::string name, int height);
  TBand* Child() const { return child_.get(); }
  // This band or one of its children by that name; nullptr when none.
  TBand* FindInChain(const std::string& name);

 private:
  std::unique_ptr<TBand> child_;
};

// Called with record numbers from 1; setting eof ends the data (the record is then not printed).
using TDataRecordEvent = std::function<void(int recordNumber, bool& eof)>;

// Its own bands and records, printed after each record of the report (or once, for a report without data).
// Header bands print once before its records, column headers also on every new page while they run,
// details once per record, summary and footer bands once after them. Zero records print the header and
// summary bands only. Several sub-details of one report run one after the other for each of its records.
class TSubDetail {
 public:
  std::string Name;
  bool Visible = true;
  // Without it the sub-detail has one record.
  TDataRecordEvent OnDataRecord;
  std::function<void(TSubDetail& sub, bool& printIt)> BeforePrint;

  TBand& AddBand(std::string name, TBandType type, int height);
  // A sub-detail of this one's records (master -> documents -> items): it runs after each record of this
  // one, in the order added among its detail bands.
  TSubDetail& AddSubDetail(std::string name);
  const std::vector<std::unique_ptr<TBand>>& Bands() const { return bands_; }
  // The band of that name here or in a sub-detail below; nullptr when none.
  TBand* FindBand(const std::string& name) const;
  // The sub-detail of that name below this one; nullptr when none.
  TSubDetail* FindSubDetail(const std::string& name) const;
  // The record being laid out, from 1.
  int RecordNumber() const { return recordNumber_; }

 private:
  friend class TLayoutPass;
  std::vector<std::unique_ptr<TBand>> bands_;
  std::vector<std::unique_ptr<TSubDetail>> subs_;
  // Detail bands and sub-details in the order added: what prints for each record.
  struct TStep {
    TBand* band = nullptr;
    TSubDetail* sub = nullptr;
  };
  std::vector<TStep> steps_;
  int recordNumber_ = 0;
};

// A run of consecutive report records of one key (the products of one group), between a header printed
// before its first record and a footer printed after its last. Groups added one after the other nest, the
// first outermost. At the end of a run the data callback is called again with the run's last record before
// its footer prints, then with the record after it.
class TGroup {
 public:
  std::string Name;
  // The key of the record the data callback has just moved to; without it every record has one key.
  std::function<std::string()> Key;
  // A run that does not fit in the rest of the page starts on a new one (when it fits on a page): its
  // bands are laid out first and placed when it ends, so their handlers run before they land.
  bool KeepTogether = false;
  // The header prints again at the top of each page the run goes on to.
  bool ReprintOnNewPage = false;

  // The bands (of type GroupHeader and GroupFooter); Exception when the group has one already.
  TBand& AddHeader(std::string name, int height);
  TBand& AddFooter(std::string name, int height);
  TBand* Header() const { return header_.get(); }
  TBand* Footer() const { return footer_.get(); }
  // The key of the run being laid out (at its footer, the run that ends).
  const std::string& CurrentKey() const { return key_; }

 private:
  friend class TLayoutPass;
  std::unique_ptr<TBand> header_;
  std::unique_ptr<TBand> footer_;
  std::string key_;
};

// A running sum or count over the passes of one band: each time the band prints (its handlers let it), the
// value function is read once after them and added, and the count goes up. ResetAfter starts both again
// from 0 once that band has printed (a group's footer: a total per group). Read it in a later band's
// handler; every layout starts it from 0.
class TAggregate {
 public:
  std::string Name;
  TBand* ResetAfter = nullptr;

  // The sum, or for a count the number of passes.
  double Value() const { return value_ ? sum_ : count_; }
  int Count() const { return count_; }

 private:
  friend class TReport;
  friend class TLayoutPass;
  TBand* band_ = nullptr;
  std::function<double()> value_;
  double sum_ = 0;
  int count_ = 0;
};

enum class TPaperSize { A4, Letter, Legal, Custom };
enum class TOrientation { Portrait, Landscape };

// The paper and its margins. Report pixels are 96 per inch: A4 portrait is 794 × 1123.
class TPageSetup {
 public:
  void SetPaperSize(TPaperSize size);
  // A custom paper in millimetres; 0 or less raises Exception naming the value.
  void SetCustomSize(double widthMm, double heightMm);
  // A custom paper whose width is given in report pixels, taken to the nearest whole millimetre (halves to
  // even: 302 gives 80 mm, 275 gives 73 mm); the height stays.
  void SetPaperWidthPixels(int pixels);
  void SetOrientation(TOrientation orientation) { orientation_ = orientation; }
  // A roll: one page exactly as tall as its content.
  void SetUnlimitedHeight(bool on) { unlimitedHeight_ = on; }
  void SetMargins(double leftMm, double topMm, double rightMm, double bottomMm);

  TPaperSize PaperSize() const { return paperSize_; }
  TOrientation Orientation() const { return orientation_; }
  bool UnlimitedHeight() const { return unlimitedHeight_; }
  // The paper as it lies (orientation applied).
  double WidthMm() const;
  double HeightMm() const;
  int WidthPixels() const;
  int HeightPixels() const;
  double LeftMarginMm() const { return margins_[0]; }
  double TopMarginMm() const { return margins_[1]; }
  double RightMarginMm() const { return margins_[2]; }
  double BottomMarginMm() const { return margins_[3]; }
  // The width between the left and right margins, in report pixels: the width of every band.
  int PrintableWidthPixels() const;

 private:
  void Paper(double& widthMm, double& heightMm) const;
  TPaperSize paperSize_ = TPaperSize::A4;
  TOrientation orientation_ = TOrientation::Portrait;
  double customWidthMm_ = 210;
  double customHeightMm_ = 297;
  bool unlimitedHeight_ = false;
  double margins_[4] = {10, 10, 10, 10};
};

// Millimetres to report pixels and back, rounded to the nearest (halves to even).
int MmToPixels(double mm);
int PixelsToMm(int pixels);

// What a PDF says about itself. Author and Keywords travel in the XMP metadata.
struct TPdfDocumentInfo {
  std::string Title;
  std::string Subject;
  std::string Author;
  std::string Keywords;
  std::string Creator;
};

// The engine-wide defaults that each new report's PdfInfo starts from (the program sets its own neutral
// author and creator texts at start).
TPdfDocumentInfo& DefaultPdfDocumentInfo();

// The printer a report goes to: an empty name is the printer seam's current one.
struct TReportPrinter {
  std::string PrinterName;
  int Copies = 1;
  bool Duplex = false;
};

class TReport {
 public:
  TReport();
  TReport(const TReport&) = delete;
  TReport& operator=(const TReport&) = delete;

  std::string Name;
  // The print job's and the preview's name, and the PDF's title when PdfInfo has none.
  std::string Title;
  TPageSetup Page;
  TReportPrinter Printer;
  // The print dialog is asked before printing.
  bool ShowPrintDialog = false;
  // Kept with the callers' settings; the engine shows no progress window (a layout takes milliseconds).
  bool ShowProgress = false;
  // The preview window's caption (the Title when empty).
  std::string PreviewCaption;
  // The PDF's title, author, keywords and creator; starts from DefaultPdfDocumentInfo, the Title fills an
  // empty title.
  TPdfDocumentInfo PdfInfo;
  // The next report of the same job; not owned.
  TReport* NextReport = nullptr;
  // Page numbers start again at 1 for this report (off: it continues the numbering of the one before).
  bool RestartPageNumbers = true;
  // A picture drawn behind the bands of every page, at its own position from the printable area's top
  // left; handlers may move it, the place it has when a page ends is the page's.
  TImage Watermark;
  // Without it the report has one record.
  TDataRecordEvent OnDataRecord;
  // Runs once when the report is prepared, before any band; clearing printIt leaves the report out.
  std::function<void(TReport& report, bool& printIt)> BeforePrint;

  TBand& AddBand(std::string name, TBandType type, int height);
  TSubDetail& AddSubDetail(std::string name);
  // A group of the report's records, inside the groups added before it.
  TGroup& AddGroup(std::string name, std::function<std::string()> key);
  // A sum of value over the passes of band, or a count of them (band is a band of this report).
  TAggregate& AddSum(std::string name, TBand& band, std::function<double()> value);
  TAggregate& AddCount(std::string name, TBand& band);
  // The band of that name, also among sub-details, groups and child bands; nullptr when none.
  TBand* FindBand(const std::string& name) const;
  TGroup* FindGroup(const std::string& name) const;
  TAggregate* FindAggregate(const std::string& name) const;
  // The sub-detail of that name, at any depth; nullptr when none.
  TSubDetail* FindSubDetail(const std::string& name) const;
  // Every band, in the order added (sub-details' bands not included).
  std::vector<TBand*> Bands() const;

  // Every band and control is drawn this many times larger (120/96 for a 120-pixels-per-inch design);
  // 0 or less raises Exception naming the value.
  void SetScale(double scale);
  double Scale() const { return scale_; }

  // While the layout runs: the page being filled (from 1, within the report's numbering) and the record.
  int PageNumber() const { return pageNumber_; }
  int RecordNumber() const { return recordNumber_; }

  // Runs the handlers and lays out this report and the ones chained after it (each output below prepares
  // again, so the handlers run once per print, preview or PDF).
  TPreparedReport Prepare();
  // The same into a page store, each page handed on as soon as it is finished; pageDone, when given, is told
  // the pages stored so far after each one.
  void PrepareInto(TPageStore& store, const std::function<void(size_t pages)>& pageDone = {});
  // Prepares and sends the job to the printer seam (std::logic_error when none is installed).
  void Print();
  // Shows the modal preview through the preview seam while the pages are prepared (std::logic_error when none).
  void Preview();
  // Prepares and writes the PDF, page by page, in the memory of a few pages however long the report. A file
  // that cannot be written raises EFileError with its path and the system's text, and leaves nothing under
  // that name.
  void SaveToPdfFile(const std::string& fileName);
  void SaveToPdfStream(std::ostream& out);

 private:
  friend class TLayoutPass;
  struct TSlot {
    std::unique_ptr<TBand> band;
    std::unique_ptr<TSubDetail> sub;
  };
  std::vector<TSlot> slots_;
  std::vector<std::unique_ptr<TGroup>> groups_;
  std::vector<std::unique_ptr<TAggregate>> aggregates_;
  double scale_ = 1;
  int pageNumber_ = 0;
  int recordNumber_ = 0;
};

// The outputs of prepared pages (the report's own Save functions and the preview's "save" use these). The file
// and stream outputs write each page as it is painted.
std::string RenderPdf(const TPageSource& pages, const TPdfDocumentInfo& info);
void WritePdf(const TPageSource& pages, const TPdfDocumentInfo& info, std::ostream& out);
void WritePdfFile(const TPageSource& pages, const TPdfDocumentInfo& info, const std::string& fileName);
// The pages as one HTML file: each page a box of its size holding its texts and images where the layout
// placed them (pictures embedded as BMP data). Exception for no pages; EFileError when it cannot be written.
std::string RenderHtml(const TPageSource& pages, const std::string& title);
void WriteHtmlFile(const TPageSource& pages, const std::string& title, const std::string& fileName);
// Writes the bytes beside the file and renames them onto it, so a failure leaves nothing under the name;
// EFileError with the path and the system's text.
void WriteReportFile(const std::string& fileName, const std::string& bytes);
// The same with the bytes written by write into the stream it is given, a piece at a time.
void WriteReportFile(const std::string& fileName, const std::function<void(std::ostream& out)>& write);

}  // namespace report
