/*
 * Builds the tree of bands, groups, sub-details and totals that makes up a report, searches it by
 * name, works out paper sizes and drives the outputs. The Add methods create heap objects owned by
 * their parent and return references, so growing a list does not move what callers hold. Printing
 * and PDF saving fill a local TPageStore through PrepareInto and then hand it on, while a preview
 * gives its seam a callback that does the filling. Setters that reject a value throw before
 * storing anything, so the old settings survive.
 */
#include "platform/report/report.h"

#include <cmath>
#include <sstream>
#include <utility>

#include "platform/report/seams.h"

namespace report {

namespace {

// Stream formatting keeps error texts short: 0.5 stays "0.5", where std::to_string would give
// "0.500000".
std::string Number(double v) {
  std::ostringstream s;
  s << v;
  return s.str();
}

}  // namespace

int MmToPixels(double mm) { return static_cast<int>(std::nearbyint(mm * 96.0 / 25.4)); }
int PixelsToMm(int pixels) { return static_cast<int>(std::nearbyint(pixels * 25.4 / 96.0)); }

void TPageSetup::SetPaperSize(TPaperSize size) { paperSize_ = size; }

void TPageSetup::SetCustomSize(double widthMm, double heightMm) {
  // The negated test also rejects NaN, which "widthMm <= 0" would let through.
  if (!(widthMm > 0)) throw Exception("Largura do papel inválida: " + Number(widthMm));
  if (!(heightMm > 0)) throw Exception("Altura do papel inválida: " + Number(heightMm));
  paperSize_ = TPaperSize::Custom;
  customWidthMm_ = widthMm;
  customHeightMm_ = heightMm;
}

void TPageSetup::SetPaperWidthPixels(int pixels) {
  if (pixels <= 0) throw Exception("Largura do papel inválida: " + std::to_string(pixels));
  // A custom paper's height is read as stored, because HeightMm() returns the stored width when
  // the paper lies in landscape.
  const double height = paperSize_ == TPaperSize::Custom ? customHeightMm_ : HeightMm();
  // One pixel passes the check above but rounds to 0 mm (0.26), so SetCustomSize still rejects it;
  // two pixels (0.53) give 1 mm.
  SetCustomSize(PixelsToMm(pixels), height);
}

void TPageSetup::SetMargins(double leftMm, double topMm, double rightMm, double bottomMm) {
  for (double m : {leftMm, topMm, rightMm, bottomMm})
    if (m < 0) throw Exception("Margem inválida: " + Number(m));
  margins_[0] = leftMm;
  margins_[1] = topMm;
  margins_[2] = rightMm;
  margins_[3] = bottomMm;
}

void TPageSetup::Paper(double& widthMm, double& heightMm) const {
  switch (paperSize_) {
    case TPaperSize::A4: widthMm = 210, heightMm = 297; break;
    case TPaperSize::Letter: widthMm = 215.9, heightMm = 279.4; break;
    case TPaperSize::Legal: widthMm = 215.9, heightMm = 355.6; break;
    case TPaperSize::Custom: widthMm = customWidthMm_, heightMm = customHeightMm_; break;
  }
  // The swap comes after the switch so it covers custom sizes too: 80 × 200 in landscape lies 200
  // wide and 80 high.
  if (orientation_ == TOrientation::Landscape) std::swap(widthMm, heightMm);
}

double TPageSetup::WidthMm() const {
  double w = 0, h = 0;
  Paper(w, h);
  return w;
}

double TPageSetup::HeightMm() const {
  double w = 0, h = 0;
  Paper(w, h);
  return h;
}

int TPageSetup::WidthPixels() const { return MmToPixels(WidthMm()); }
int TPageSetup::HeightPixels() const { return MmToPixels(HeightMm()); }

int TPageSetup::PrintableWidthPixels() const {
  // Paper and margins are rounded separately, then subtracted: A4 portrait with 10 mm margins
  // gives 794 - 38 - 38 = 718.
  return WidthPixels() - MmToPixels(margins_[0]) - MmToPixels(margins_[2]);
}

TPdfDocumentInfo& DefaultPdfDocumentInfo() {
  // Created on the first call and shared from then on; reports copy it when constructed, so later
  // changes reach only reports made afterwards.
  static TPdfDocumentInfo info;
  return info;
}

namespace {

std::unique_ptr<TBand> NewBand(std::string name, TBandType type, int height) {
  auto band = std::make_unique<TBand>();
  band->Name = std::move(name);
  band->BandType = type;
  band->Height = height;
  return band;
}

}  // namespace

TBand& TBand::AddChild(std::string name, int height) {
  if (child_) throw Exception("A banda " + Name + " já tem a banda filha " + child_->Name);
  // The type is copied now, so changing this band's BandType later does not reach the child. A
  // longer chain is made by calling AddChild on the child.
  child_ = NewBand(std::move(name), BandType, height);
  return *child_;
}

TBand* TBand::FindInChain(const std::string& name) {
  for (TBand* b = this; b; b = b->child_.get())
    if (b->Name == name) return b;
  return nullptr;
}

TBand& TGroup::AddHeader(std::string name, int height) {
  if (header_) throw Exception("O grupo " + Name + " já tem o cabeçalho " + header_->Name);
  header_ = NewBand(std::move(name), TBandType::GroupHeader, height);
  return *header_;
}

TBand& TGroup::AddFooter(std::string name, int height) {
  if (footer_) throw Exception("O grupo " + Name + " já tem o rodapé " + footer_->Name);
  footer_ = NewBand(std::move(name), TBandType::GroupFooter, height);
  return *footer_;
}

TBand& TSubDetail::AddBand(std::string name, TBandType type, int height) {
  bands_.push_back(NewBand(std::move(name), type, height));
  // A step is recorded whatever the band's type, headers and summaries included, so steps_ alone
  // does not tell which bands belong to a record. The raw pointer stays good because bands_ holds
  // the band by unique_ptr.
  steps_.push_back({bands_.back().get(), nullptr});
  return *bands_.back();
}

TSubDetail& TSubDetail::AddSubDetail(std::string name) {
  subs_.push_back(std::make_unique<TSubDetail>());
  subs_.back()->Name = std::move(name);
  steps_.push_back({nullptr, subs_.back().get()});
  return *subs_.back();
}

TBand* TSubDetail::FindBand(const std::string& name) const {
  // Own bands and their child chains come before nested sub-details, so with duplicate names the
  // nearest level wins.
  for (const auto& b : bands_)
    if (TBand* found = b->FindInChain(name)) return found;
  for (const auto& s : subs_)
    if (TBand* b = s->FindBand(name)) return b;
  return nullptr;
}

TSubDetail* TSubDetail::FindSubDetail(const std::string& name) const {
  for (const auto& s : subs_) {
    if (s->Name == name) return s.get();
    if (TSubDetail* inner = s->FindSubDetail(name)) return inner;
  }
  return nullptr;
}

TReport::TReport() : PdfInfo(DefaultPdfDocumentInfo()) {}

// A slot holds either a band or a sub-detail, never both, which lets one list keep the order in
// which the two kinds were added.
TBand& TReport::AddBand(std::string name, TBandType type, int height) {
  TSlot slot;
  slot.band = NewBand(std::move(name), type, height);
  slots_.push_back(std::move(slot));
  return *slots_.back().band;
}

TSubDetail& TReport::AddSubDetail(std::string name) {
  TSlot slot;
  slot.sub = std::make_unique<TSubDetail>();
  slot.sub->Name = std::move(name);
  slots_.push_back(std::move(slot));
  return *slots_.back().sub;
}

TGroup& TReport::AddGroup(std::string name, std::function<std::string()> key) {
  groups_.push_back(std::make_unique<TGroup>());
  groups_.back()->Name = std::move(name);
  groups_.back()->Key = std::move(key);
  return *groups_.back();
}

TAggregate& TReport::AddSum(std::string name, TBand& band, std::function<double()> value) {
  TAggregate& a = AddCount(std::move(name), band);
  // Having a value_ is what makes Value() return the sum instead of the count, so an empty
  // function is replaced by one that returns 0 and the total stays a sum.
  a.value_ = value ? std::move(value) : [] { return 0.0; };
  return a;
}

TAggregate& TReport::AddCount(std::string name, TBand& band) {
  aggregates_.push_back(std::make_unique<TAggregate>());
  aggregates_.back()->Name = std::move(name);
  // Not owned: the aggregate only points at the band, which must outlive it.
  aggregates_.back()->band_ = &band;
  return *aggregates_.back();
}

TGroup* TReport::FindGroup(const std::string& name) const {
  for (const auto& g : groups_)
    if (g->Name == name) return g.get();
  return nullptr;
}

TAggregate* TReport::FindAggregate(const std::string& name) const {
  for (const auto& a : aggregates_)
    if (a->Name == name) return a.get();
  return nullptr;
}

TBand* TReport::FindBand(const std::string& name) const {
  // Group bands are searched before the slots, so a group's header or footer wins over a report
  // band of the same name.
  for (const auto& g : groups_)
    for (TBand* b : {g->Header(), g->Footer()})
      if (b)
        if (TBand* found = b->FindInChain(name)) return found;
  for (const TSlot& s : slots_) {
    if (s.band)
      if (TBand* found = s.band->FindInChain(name)) return found;
    if (s.sub)
      if (TBand* b = s.sub->FindBand(name)) return b;
  }
  return nullptr;
}

TSubDetail* TReport::FindSubDetail(const std::string& name) const {
  for (const TSlot& s : slots_) {
    if (!s.sub) continue;
    if (s.sub->Name == name) return s.sub.get();
    if (TSubDetail* inner = s.sub->FindSubDetail(name)) return inner;
  }
  return nullptr;
}

std::vector<TBand*> TReport::Bands() const {
  std::vector<TBand*> bands;
  // Group bands and child bands are left out as well; a child is reached through its parent's
  // Child().
  for (const TSlot& s : slots_)
    if (s.band) bands.push_back(s.band.get());
  return bands;
}

void TReport::SetScale(double scale) {
  if (!(scale > 0)) throw Exception("Escala inválida: " + Number(scale));
  scale_ = scale;
}

namespace {

TPrintJob JobOf(const TReport& r) {
  TPrintJob job;
  job.Title = r.Title;
  job.PrinterName = r.Printer.PrinterName;
  job.Copies = r.Printer.Copies;
  job.Duplex = r.Printer.Duplex;
  job.ShowDialog = r.ShowPrintDialog;
  return job;
}

TPdfDocumentInfo InfoOf(const TReport& r) {
  TPdfDocumentInfo info = r.PdfInfo;
  // Fills the copy only, so the report's PdfInfo keeps its empty title and follows a later change
  // of Title.
  if (info.Title.empty()) info.Title = r.Title;
  return info;
}

}  // namespace

void TReport::Print() {
  // Fetched first so that a missing seam raises before any handler has run.
  IPrinterSeam& seam = PrinterSeam();
  TPageStore pages;
  PrepareInto(pages);
  // The job is read after the layout, so a title, printer or copy count set by a handler still
  // counts. Only this report's settings are used, not those of reports chained after it.
  seam.Print(pages, JobOf(*this));
}

void TReport::Preview() {
  IPreviewSeam& seam = PreviewSeam();
  TPageStore pages;
  TPreviewRequest request;
  request.Caption = PreviewCaption.empty() ? Title : PreviewCaption;
  request.Job = JobOf(*this);
  // Caption, job and PDF details are fixed here, before the layout runs, so handlers that change
  // them affect a print but not this preview.
  const TPdfDocumentInfo info = InfoOf(*this);
  // Holds pages by reference and info by value; pages is a local, so the seam must not call this,
  // or the prepare callback below, after Preview returns.
  request.SavePdf = [&pages, info](const std::string& fileName) { WritePdfFile(pages, info, fileName); };
  seam.PreviewAsPrepared(pages, request,
                         [this, &pages](const std::function<void(size_t)>& pageDone) { PrepareInto(pages, pageDone); });
}

void TReport::SaveToPdfFile(const std::string& fileName) {
  TPageStore pages;
  PrepareInto(pages);
  // InfoOf runs once the pages are prepared, so a Title set in a handler reaches the PDF.
  WritePdfFile(pages, InfoOf(*this), fileName);
}

void TReport::SaveToPdfStream(std::ostream& out) {
  TPageStore pages;
  PrepareInto(pages);
  WritePdf(pages, InfoOf(*this), out);
}

}  // namespace report
