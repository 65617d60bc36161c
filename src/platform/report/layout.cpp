// The layout pass: runs the handlers and data callbacks of a chain of reports and places their bands on pages.
#include <algorithm>
#include <climits>
#include <cstdint>
#include <utility>
#include <cmath>

#include "platform/report/code128.h"
#include "platform/report/measure.h"
#include "platform/report/page_store.h"
#include "platform/report/report.h"
#include "platform/rtl/text.h"

namespace report {

namespace {

// Bands are built with their top at 0 and moved to the cursor when placed, so each vertical
// position of an item has to move together.
void ShiftItem(TPlacedItem& item, int dy) {
  item.Rect.Top += dy;
  item.Clip.Top += dy;
  item.Y1 += dy;
  item.Y2 += dy;
}

TPlacedItem LineItem(const std::string& name, int x1, int y1, int x2, int y2, int width, TColor color,
                     TPenStyle style) {
  TPlacedItem item;
  item.Kind = TItemKind::Line;
  item.Name = name;
  item.X1 = x1, item.Y1 = y1, item.X2 = x2, item.Y2 = y2;
  // The box spans the end points without the pen: a line from (10, 5) to (110, 5) has a width of
  // 100 and a height of 0.
  item.Rect = {std::min(x1, x2), std::min(y1, y2), std::abs(x2 - x1), std::abs(y2 - y1)};
  item.PenWidth = width;
  item.Color = color;
  item.PenStyle = style;
  return item;
}

TPlacedItem FillItem(const std::string& name, const TRect& r, TColor color) {
  TPlacedItem item;
  item.Kind = TItemKind::Fill;
  item.Name = name;
  item.Rect = r;
  item.Color = color;
  return item;
}

// Lines along the sides of r, inside it.
void AddBorders(const std::string& name, const TRect& r, const TBorders& b, std::vector<TPlacedItem>& items) {
  if (!b.Any()) return;
  // Moves the lines inwards by half the pen. For sides at 0 and 100 and a pen of 3, in is 1: the
  // left line is centred at 1 and covers 0 to 2, the right one is centred at 98 and covers 97 to
  // 99.
  const int in = b.Width / 2;
  const int l = r.Left + in, t = r.Top + in, rt = r.Right() - b.Width + in, bt = r.Bottom() - b.Width + in;
  if (b.Top) items.push_back(LineItem(name, r.Left, t, r.Right(), t, b.Width, b.Color, b.Style));
  if (b.Bottom) items.push_back(LineItem(name, r.Left, bt, r.Right(), bt, b.Width, b.Color, b.Style));
  if (b.Left) items.push_back(LineItem(name, l, r.Top, l, r.Bottom(), b.Width, b.Color, b.Style));
  if (b.Right) items.push_back(LineItem(name, rt, r.Top, rt, r.Bottom(), b.Width, b.Color, b.Style));
}

// Where the layout hands each page once it is finished, and the runs of pages numbered together once they end.
class TPageSink {
 public:
  virtual ~TPageSink() = default;
  virtual void Title(const std::string& title) = 0;
  virtual void Add(TPreparedPage page) = 0;
  // The run goes from index start up to, but not including, end. It is called only after those
  // pages have been passed to Add.
  virtual void Numbered(size_t start, size_t end) = 0;
};

class TMemorySink : public TPageSink {
 public:
  explicit TMemorySink(TPreparedReport& out) : out_(out) {}
  void Title(const std::string& title) override { out_.Title = title; }
  void Add(TPreparedPage page) override { out_.Pages.push_back(std::move(page)); }
  void Numbered(size_t start, size_t end) override {
    // A run from index 3 to 5 holds two pages, numbered 1 of 2 and 2 of 2.
    for (size_t i = start; i < end; ++i)
      ResolvePageNumbers(out_.Pages[i], static_cast<int>(i - start) + 1, static_cast<int>(end - start));
  }

 private:
  TPreparedReport& out_;
};

class TStoreSink : public TPageSink {
 public:
  // Both arguments are kept by reference and must outlive the sink.
  TStoreSink(TPageStore& store, const std::function<void(size_t)>& pageDone) : store_(store), pageDone_(pageDone) {}
  void Title(const std::string& title) override { store_.Title = title; }
  void Add(TPreparedPage page) override {
    store_.Add(page);
    if (pageDone_) pageDone_(store_.Count());
  }
  void Numbered(size_t start, size_t end) override { store_.Numbered(start, end); }

 private:
  TPageStore& store_;
  const std::function<void(size_t)>& pageDone_;
};

}  // namespace

// Lays out one chain of reports. RunReport walks the records; PrintBand has BuildBand run the
// handlers and place the controls, then either holds the band for a kept-together group or passes
// it to Emit, which breaks pages and places it. StartPage and FinishPage add the headers and
// footers and hand the page to the sink. Bands are built while their record is current, even if
// they are placed later. Page counters carry on from report to report, so one object serves one
// run.
class TLayoutPass {
 public:
  explicit TLayoutPass(TPageSink& out) : out_(out) {}

  void Run(TReport& head) {
    out_.Title(head.Title);
    // The chain is gathered whole before anything is laid out, so a circle is reported before the
    // first page is made.
    std::vector<TReport*> chain;
    for (TReport* r = &head; r; r = r->NextReport) {
      if (std::find(chain.begin(), chain.end(), r) != chain.end())
        throw Exception("Relatórios encadeados em círculo: " + r->Name);
      chain.push_back(r);
    }
    for (TReport* r : chain) RunReport(*r, r == chain.front());
    // The last run of page numbers is still open, as RunReport closes a run only when a later
    // report starts a new one.
    if (groupStart_ < pageCount_) out_.Numbered(groupStart_, pageCount_);
  }

 private:
  // The sub-details being laid out, outermost first.
  struct TRunning {
    TSubDetail* sub;
    // True only while the records are printed, which is when StartPage repeats the sub-detail's
    // column headers.
    bool inDetails;
  };
  // The report's groups, outermost first: whether a run is open and whether its header has come on the pages.
  struct TLevel {
    TGroup* group;
    bool open;
    // Can lag behind open: while bands are held, open changes at once and shown only when its
    // marker is reached in pending_.
    bool shown;
  };
  // A band laid out and waiting for its place (a kept-together run), or a change of a level's shown flag.
  struct TPending {
    TPlacedBand placed;
    bool body = true;
    bool breakBefore = false;
    bool breakAfter = false;
    bool split = false;
    std::vector<TRunning> running;
    // -1 for a band; from 0 up the entry is a marker that sets that level's shown flag and places
    // nothing.
    int level = -1;
    bool shown = false;
  };

  // Rounds to the nearest pixel, halves away from zero: 15 at a scale of 1.5 is 22.5 and gives 23.
  int S(int v) const { return static_cast<int>(std::lround(v * scale_)); }

  TFont Scaled(TFont f) const {
    f.Size *= scale_;
    return f;
  }

  void RunReport(TReport& r, bool first) {
    r_ = &r;
    scale_ = r.scale_;
    r.pageNumber_ = 0;
    r.recordNumber_ = 0;
    bool print = true;
    if (r.BeforePrint) r.BeforePrint(r, print);
    if (!print) return;

    // Read after the report's BeforePrint, so a handler may still change paper and margins; the
    // values then hold to the report's last page.
    const TPageSetup& page = r.Page;
    left_ = MmToPixels(page.LeftMarginMm());
    top_ = MmToPixels(page.TopMarginMm());
    bottomMargin_ = MmToPixels(page.BottomMarginMm());
    width_ = page.WidthPixels();
    height_ = page.HeightPixels();
    printableWidth_ = page.PrintableWidthPixels();
    unlimited_ = page.UnlimitedHeight();
    if (printableWidth_ <= 0) throw Exception("Margens maiores que a largura do papel: " + r.Name);
    if (!unlimited_ && height_ - top_ - bottomMargin_ <= 0)
      throw Exception("Margens maiores que a altura do papel: " + r.Name);

    if (first || r.RestartPageNumbers) {
      // The pages before are all handed on: their run of numbers ends here.
      if (groupStart_ < pageCount_) out_.Numbered(groupStart_, pageCount_);
      // The next page has this index. With 4 pages done, groupStart_ is 4 and StartPage numbers
      // the fifth page 5 - 4 = 1.
      groupStart_ = pageCount_;
    }
    titlesDone_ = false;
    inDetails_ = true;
    pendingBreak_ = false;
    running_.clear();
    levels_.clear();
    for (auto& g : r.groups_) levels_.push_back({g.get(), false, false});
    deferring_ = false;
    pending_.clear();
    for (auto& a : r.aggregates_) a->sum_ = a->count_ = 0;
    // The state above has to be reset first, because this already prints the page headers, titles
    // and column headers.
    StartPage();

    int rec = 1;
    for (;; ++rec) {
      bool eof = false;
      r.recordNumber_ = rec;
      // Without a callback the report has exactly one record: 1 is printed and 2 counts as the
      // end.
      if (r.OnDataRecord) r.OnDataRecord(rec, eof);
      else eof = rec > 1;
      if (eof) break;
      // Comes before the detail bands, so that a group's header stands above the record that opens
      // it.
      if (!levels_.empty()) ChangeGroups(rec);
      for (TReport::TSlot& slot : r.slots_) {
        if (slot.band && slot.band->BandType == TBandType::Detail) PrintBand(*slot.band, std::string(), rec);
        else if (slot.sub) RunSubDetail(*slot.sub);
      }
    }
    // rec is the number that met the end, so the last real record is rec - 1. The data goes back
    // to it, and the closing footers show its values. With no records no group is open and this is
    // skipped.
    if (!levels_.empty() && levels_.front().open) {
      Seek(rec - 1);
      CloseGroups(0);
    }
    // Off before the summary, so a page that the summary starts carries no column headers.
    inDetails_ = false;
    for (TReport::TSlot& slot : r.slots_)
      if (slot.band && slot.band->BandType == TBandType::Summary) PrintBand(*slot.band, std::string(), 0);
    // The page in progress is handed on even when there were no records, so a report that was not
    // refused gives at least one page.
    FinishPage();
  }

  // Prints its heading bands, then its steps for each record, then its summary and footer bands. A
  // step may be another sub-detail, which runs in full for each record of this one.
  void RunSubDetail(TSubDetail& sub) {
    if (!sub.Visible) return;
    bool print = true;
    if (sub.BeforePrint) sub.BeforePrint(sub, print);
    // Visible is tested again because the handler may have cleared it.
    if (!print || !sub.Visible) return;
    // Its column headers repeat on a new page from its first record to its last, under those of the levels
    // above it.
    running_.push_back({&sub, false});
    sub.recordNumber_ = 0;
    for (auto& b : sub.bands_)
      if (b->BandType == TBandType::Header || b->BandType == TBandType::Title ||
          b->BandType == TBandType::ColumnHeader)
        PrintBand(*b, sub.Name, 0);
    running_.back().inDetails = true;
    for (int rec = 1;; ++rec) {
      bool eof = false;
      sub.recordNumber_ = rec;
      if (sub.OnDataRecord) sub.OnDataRecord(rec, eof);
      else eof = rec > 1;
      if (eof) break;
      for (const TSubDetail::TStep& step : sub.steps_) {
        if (step.band && step.band->BandType == TBandType::Detail) PrintBand(*step.band, sub.Name, rec);
        else if (step.sub) RunSubDetail(*step.sub);
      }
    }
    // A page started by the closing bands does not repeat this sub-detail's column headers.
    running_.back().inDetails = false;
    for (auto& b : sub.bands_)
      if (b->BandType == TBandType::Summary || b->BandType == TBandType::Footer) PrintBand(*b, sub.Name, 0);
    running_.pop_back();
  }

  // The lowest position a flowing band may reach, with room kept for the footers and their
  // children. A height of 1123, a margin of 38 and a footer of 40 give 1045. The footers' set
  // heights are used, before their handlers run.
  int Limit() const {
    // Half the maximum leaves room to add a band's height without overflow.
    if (unlimited_) return INT_MAX / 2;
    int reserved = 0;
    for (TReport::TSlot& slot : r_->slots_)
      if (slot.band && slot.band->BandType == TBandType::Footer)
        for (TBand* b = slot.band.get(); b && b->Visible; b = b->Child()) reserved += S(b->Height);
    return height_ - bottomMargin_ - reserved;
  }

  // Moves the report's data to that record again (around a group's footer).
  void Seek(int rec) {
    // The callback must accept going backwards: when a group changes at record 8 it is called with
    // 8, then 7 for the footers, then 8 again.
    r_->recordNumber_ = rec;
    // The end flag is not looked at, since the record asked for has been read before.
    bool eof = false;
    if (r_->OnDataRecord) r_->OnDataRecord(rec, eof);
  }

  // Ends the runs whose key changed at this record, and those inside them, and starts the new ones.
  void ChangeGroups(int rec) {
    // The keys are read while the data stands at the new record, before Seek moves it back for the
    // footers.
    std::vector<std::string> keys;
    for (const TLevel& l : levels_) keys.push_back(l.group->Key ? l.group->Key() : std::string());
    // Finds the outermost level that is not open or whose key changed. The levels inside it
    // restart even with an equal key: going from (A, 1) to (B, 1) gives 0, so both groups close
    // and open again.
    size_t from = 0;
    while (from < levels_.size() && levels_[from].open && keys[from] == levels_[from].group->key_) ++from;
    if (from == levels_.size()) return;
    if (levels_[from].open) {
      Seek(rec - 1);
      CloseGroups(from);
      Seek(rec);
    }
    for (size_t g = from; g < levels_.size(); ++g) {
      TLevel& l = levels_[g];
      l.group->key_ = keys[g];
      l.open = true;
      // The outermost keep-together group starts the holding. Groups inside it are held along with
      // it and do not start their own.
      if (l.group->KeepTogether && !deferring_) {
        deferring_ = true;
        keeper_ = g;
        pendingHeight_ = 0;
      }
      if (TBand* header = l.group->Header()) PrintBand(*header, std::string(), rec);
      // Marked after the header is printed, so a page break caused by the header itself does not
      // print it a second time.
      MarkShown(g, true);
    }
  }

  void CloseGroups(size_t from) {
    // Closes from the innermost level outwards; testing before the decrement keeps the unsigned
    // index from going below zero.
    for (size_t g = levels_.size(); g-- > from;) {
      TLevel& l = levels_[g];
      if (!l.open) continue;
      if (TBand* footer = l.group->Footer()) PrintBand(*footer, std::string(), r_->recordNumber_);
      // Cleared after the footer, so a page that the footer starts still repeats the group's
      // header.
      MarkShown(g, false);
      l.open = false;
      // Only the level that started the holding releases it, after its footer has joined the held
      // bands.
      if (deferring_ && keeper_ == g) FlushGroup();
    }
  }

  // Whether the group's header reprints on a new page, from the place its run has reached on the pages.
  void MarkShown(size_t level, bool shown) {
    if (!deferring_) {
      levels_[level].shown = shown;
      return;
    }
    // The change has to wait its turn among the held bands. Applied now, a page break between them
    // could repeat a header that is not placed yet, or omit one whose group still runs there.
    TPending marker;
    marker.level = static_cast<int>(level);
    marker.shown = shown;
    pending_.push_back(std::move(marker));
  }

  // A kept-together run has ended: it starts on a new page when it does not fit in the rest of this one.
  void FlushGroup() {
    // With the cursor at 900, a held height of 200, a limit of 1045 and bodyTop_ at 120, the run
    // would end at 1100 but fits the 925 pixels of a fresh page, so it moves there. A run taller
    // than those 925 starts where it is, as a new page would not hold it either.
    deferring_ = false;
    if (!unlimited_ && pageHasBody_ && cursor_ + pendingHeight_ > Limit() && pendingHeight_ <= Limit() - bodyTop_)
      NewPage();
    EmitPending();
  }

  void EmitPending() {
    // The list is taken over first, so pending_ is empty while its bands are being placed.
    std::vector<TPending> pending = std::move(pending_);
    pending_.clear();
    for (TPending& p : pending) {
      if (p.level >= 0) {
        levels_[p.level].shown = p.shown;
        continue;
      }
      // The levels running when the band was laid out head the pages it may break to.
      std::vector<TRunning> now = std::exchange(running_, std::move(p.running));
      Emit(p);
      running_ = std::move(now);
    }
  }

  void PrintBand(TBand& band, const std::string& sub, int rec) {
    TPending p;
    // A band that is left out takes its children with it, since this returns before they are
    // reached.
    if (!BuildBand(band, p.placed)) return;
    p.placed.SubDetail = sub;
    p.placed.RecordNumber = rec;
    // Column headers do not count as content: a page of them alone still takes the next band.
    p.body = band.BandType != TBandType::ColumnHeader;
    p.breakBefore = band.PageBreaking == TPageBreaking::BeforePrint;
    p.breakAfter = band.PageBreaking == TPageBreaking::AfterPrint;
    p.split = band.AllowSplit;
    if (deferring_) {
      // Runs when the band is held and not when it reaches a page, so the handler still finds the
      // data at the band's record.
      if (band.AfterPrint) band.AfterPrint(band);
      pendingHeight_ += p.placed.Rect.Height;
      p.running = running_;
      pending_.push_back(std::move(p));
      // A run taller than a page breaks over pages anyway: it goes on from here.
      if (pendingHeight_ > Limit() - bodyTop_) {
        // From here the rest of the run is placed as it is built, and the end of the group finds
        // nothing held for it.
        deferring_ = false;
        keeper_ = SIZE_MAX;
        EmitPending();
      }
    } else {
      Emit(p);
      if (band.AfterPrint) band.AfterPrint(band);
    }
    // The child is placed as a band of its own, so it may land on the page after its parent.
    if (TBand* child = ChildOf(band)) PrintBand(*child, sub, rec);
  }

  void Emit(TPending& p) {
    // A break left by the band before and a break asked by this one merge into a single new page.
    const bool breakBefore = pendingBreak_ || p.breakBefore;
    pendingBreak_ = false;
    // A forced break is dropped on a page without content, so it cannot leave an empty page
    // behind.
    if (breakBefore && pageHasBody_ && !unlimited_) NewPage();
    // A band that does not fit goes to a new page; on a page with no other content it stays, cut at the
    // bottom margin, so the layout always moves on.
    if (p.split) PlaceSplitting(std::move(p.placed), p.body);
    else {
      if (cursor_ + p.placed.Rect.Height > Limit() && pageHasBody_) NewPage();
      Place(std::move(p.placed), p.body);
    }
    // Only noted here and carried out when another band comes, so a break after the last band adds
    // no page.
    if (p.breakAfter) pendingBreak_ = true;
  }

  // Used for bands that StartPage puts at the top of a page. It places them with no limit test, so
  // it cannot start another page, and they do not count as content.
  void PrintFixed(TBand& band, const std::string& sub) {
    TPlacedBand placed;
    if (!BuildBand(band, placed)) return;
    placed.SubDetail = sub;
    Place(std::move(placed), false);
    if (band.AfterPrint) band.AfterPrint(band);
    if (TBand* child = ChildOf(band)) PrintFixed(*child, sub);
  }

  // The band's child, of the band's type as the band now stands.
  static TBand* ChildOf(TBand& band) {
    TBand* child = band.Child();
    if (child) child->BandType = band.BandType;
    return child;
  }

  void Place(TPlacedBand placed, bool body) {
    placed.Rect.Top = cursor_;
    for (TPlacedItem& item : placed.Items) ShiftItem(item, cursor_);
    const int full = placed.Rect.Height;
    // The bound is the bottom margin without the footers' reserve, because the footers are placed
    // here too. With the margin at 1085 and the cursor at 1000, a band of 200 counts for 85. The
    // items themselves are not shortened.
    if (!unlimited_) placed.Rect.Height = std::max(0, std::min(full, height_ - bottomMargin_ - cursor_));
    cursor_ += placed.Rect.Height;
    page_.Bands.push_back(std::move(placed));
    if (body) pageHasBody_ = true;
  }

  // What fits of the band goes on this page, cut between its texts and pictures, and the rest on the next.
  void PlaceSplitting(TPlacedBand placed, bool body) {
    while (!unlimited_ && cursor_ + placed.Rect.Height > Limit()) {
      const int cut = CutAt(placed, Limit() - cursor_);
      if (cut <= 0) {
        // Not one line fits: a fresh page, or, on a page of nothing else, the band cut as any other.
        if (!pageHasBody_) break;
        // The new page has no content, so if still nothing fits there the test above ends the
        // loop.
        NewPage();
        continue;
      }
      TPlacedBand rest = SplitOff(placed, cut);
      Place(std::move(placed), body);
      NewPage();
      // The rest starts at 0 again, as Place expects. Each cut is above 0, so the band gets
      // shorter with each round and the loop ends.
      placed = std::move(rest);
    }
    Place(std::move(placed), body);
  }

  // The highest cut at or above room that crosses no text, picture or bar code of the band.
  static int CutAt(const TPlacedBand& band, int room) {
    // Raising the cut may make it cross another item, so the items are scanned until nothing
    // moves. With room for 50 and texts at 30 to 45 and 40 to 55, in that order, the first scan
    // moves the cut to 40 and the second to 30. A result of 0 or less means that nothing fits.
    int cut = room;
    for (bool moved = true; moved && cut > 0;) {
      moved = false;
      for (const TPlacedItem& item : band.Items) {
        if (item.Kind == TItemKind::Fill || item.Kind == TItemKind::Line) continue;
        if (item.Rect.Top < cut && item.Rect.Bottom() > cut) {
          cut = item.Rect.Top;
          moved = true;
        }
      }
    }
    return cut;
  }

  // Keeps the band above the cut and returns the part below it, moved up to start at 0; fills and lines
  // across the cut go to both parts.
  static TPlacedBand SplitOff(TPlacedBand& band, int cut) {
    TPlacedBand rest;
    rest.Name = band.Name;
    rest.BandType = band.BandType;
    rest.SubDetail = band.SubDetail;
    rest.RecordNumber = band.RecordNumber;
    rest.Rect = {band.Rect.Left, 0, band.Rect.Width, band.Rect.Height - cut};
    std::vector<TPlacedItem> kept;
    for (TPlacedItem& item : band.Items) {
      // Fills and upright lines can be cut at any row. A horizontal line has no height and goes
      // whole to one side.
      const bool spans = item.Kind == TItemKind::Fill || (item.Kind == TItemKind::Line && item.Y1 != item.Y2);
      if (spans && item.Rect.Top < cut && item.Rect.Bottom() > cut) {
        // Copied before the upper part is clipped, as both parts start from the full item.
        TPlacedItem lower = item;
        ClipItem(item, 0, cut);
        ClipItem(lower, cut, band.Rect.Height);
        ShiftItem(lower, -cut);
        rest.Items.push_back(std::move(lower));
        kept.push_back(std::move(item));
      } else if (item.Rect.Top >= cut) {
        // A line of a memo has the whole memo as its clip. With a band and memo of 100 cut at 60,
        // the clip moves to -60 to 40 and is then trimmed to 0 to 40, the height of the rest.
        ShiftItem(item, -cut);
        ClipItem(item, 0, rest.Rect.Height);
        rest.Items.push_back(std::move(item));
      } else {
        ClipItem(item, 0, cut);
        kept.push_back(std::move(item));
      }
    }
    band.Items = std::move(kept);
    band.Rect.Height = cut;
    return rest;
  }

  // Bounds the item's box, clip and line to the rows from top to bottom.
  static void ClipItem(TPlacedItem& item, int top, int bottom) {
    auto clip = [top, bottom](TRect& r) {
      const int t = std::max(r.Top, top), b = std::min(r.Bottom(), bottom);
      r.Top = t;
      // An item wholly outside the rows would give a negative height, so it ends at 0.
      r.Height = std::max(0, b - t);
    };
    if (item.Kind == TItemKind::Fill) clip(item.Rect);
    if (item.Kind == TItemKind::Line && item.Y1 != item.Y2) {
      item.Y1 = std::clamp(item.Y1, top, bottom);
      item.Y2 = std::clamp(item.Y2, top, bottom);
      item.Rect.Top = std::min(item.Y1, item.Y2);
      item.Rect.Height = std::abs(item.Y2 - item.Y1);
    }
    if (item.Clip.Width > 0 || item.Clip.Height > 0) clip(item.Clip);
  }

  void StartPage() {
    TPreparedPage page;
    page.Width = width_;
    page.Height = height_;
    page.PaperWidthMm = r_->Page.WidthMm();
    page.PaperHeightMm = r_->Page.HeightMm();
    page.ReportName = r_->Name;
    page_ = std::move(page);
    ++pageCount_;
    r_->pageNumber_ = static_cast<int>(pageCount_ - groupStart_);
    cursor_ = top_;
    pageHasBody_ = false;
    columnHeadersDone_ = false;
    // Kept to see below whether a title has started a further page.
    const size_t pageIndex = pageCount_;
    for (TReport::TSlot& slot : r_->slots_)
      if (slot.band && slot.band->BandType == TBandType::Header) PrintFixed(*slot.band, std::string());
    if (!titlesDone_) {
      // Set before the titles are printed: one that breaks to a new page comes back into this
      // method, which must not print them again.
      titlesDone_ = true;
      for (TReport::TSlot& slot : r_->slots_)
        if (slot.band && slot.band->BandType == TBandType::Title) PrintBand(*slot.band, std::string(), 0);
    }
    // A title that broke to a further page has printed that page's column headers already.
    bodyTop_ = cursor_;
    if (pageCount_ != pageIndex || columnHeadersDone_) return;
    columnHeadersDone_ = true;
    if (inDetails_)
      for (TReport::TSlot& slot : r_->slots_)
        if (slot.band && slot.band->BandType == TBandType::ColumnHeader) PrintFixed(*slot.band, std::string());
    // Group headers come under the report's column headers, and those of running sub-details under
    // both, outermost first. PrintFixed builds a band anew for each page, so its handlers run
    // again each time it is repeated.
    for (const TLevel& l : levels_)
      if (l.shown && l.group->ReprintOnNewPage && l.group->Header()) PrintFixed(*l.group->Header(), std::string());
    for (const TRunning& level : running_)
      if (level.inDetails)
        for (auto& b : level.sub->bands_)
          if (b->BandType == TBandType::ColumnHeader) PrintFixed(*b, level.sub->Name);
    // Now under all the repeated headers; FlushGroup and PrintBand measure the room of a fresh
    // page from here.
    bodyTop_ = cursor_;
  }

  void FinishPage() {
    // Footers are built only now, so their handlers run after the page's other bands. Children go
    // to the same list as the first band of their slot, whatever their own AlignToBottom says.
    std::vector<TPlacedBand> flowing;
    std::vector<TPlacedBand> bottom;
    for (TReport::TSlot& slot : r_->slots_) {
      if (!slot.band || slot.band->BandType != TBandType::Footer) continue;
      for (TBand* b = slot.band.get(); b; b = ChildOf(*b)) {
        TPlacedBand placed;
        // A footer that does not print ends its chain of children.
        if (!BuildBand(*b, placed)) break;
        (slot.band->AlignToBottom && !unlimited_ ? bottom : flowing).push_back(std::move(placed));
      }
    }
    for (TPlacedBand& b : flowing) Place(std::move(b), false);
    // The bottom footers are stacked to end at the margin: on a page of 1123 with a margin of 38,
    // a total of 40 starts at 1045. If the content already reaches further down, they follow it
    // instead.
    int total = 0;
    for (const TPlacedBand& b : bottom) total += b.Rect.Height;
    // A roll ends where its content does, however tall its paper is set.
    if (!unlimited_) cursor_ = std::max(cursor_, height_ - bottomMargin_ - total);
    for (TPlacedBand& b : bottom) Place(std::move(b), false);
    TPreparedPage& page = page_;
    if (unlimited_) {
      page.Height = cursor_ + bottomMargin_;
      // 96 pixels to the inch of 25.4 mm: 960 pixels make 254 mm.
      page.PaperHeightMm = page.Height * 25.4 / 96.0;
    }
    int ignored = 0;
    // The watermark is placed like a control of a band, from the corner of the margins, so its
    // BeforePrint runs for each page. Its lower edge is of no use here.
    PlaceControl(r_->Watermark, left_, top_, page.Background, ignored, 0);
    // Nothing changes a page once it is finished but its page numbers, which the sink fills in later.
    out_.Add(std::move(page_));
    page_ = TPreparedPage();
  }

  void NewPage() {
    FinishPage();
    StartPage();
  }

  bool BuildBand(TBand& band, TPlacedBand& placed) {
    if (!band.Visible) return false;
    bool print = true;
    if (band.BeforePrint) band.BeforePrint(band, print);
    if (!print || !band.Visible) return false;
    placed.Name = band.Name;
    placed.BandType = band.BandType;
    // Read after the handler, which may have changed the height.
    int height = S(band.Height);
    std::vector<TPlacedItem> items;
    int maxBottom = 0;
    PlaceControls(band, left_, 0, items, maxBottom, 0);
    if (band.AutoExpand) height = std::max(height, maxBottom);
    // Counted after the controls are placed, so handlers in this band still see the totals without
    // it.
    for (auto& a : r_->aggregates_)
      if (a->band_ == &band) {
        ++a->count_;
        if (a->value_) a->sum_ += a->value_();
      }
    // Cleared only after the band's handlers have read the total. Details of 10 and 20 make 30; a
    // footer named in ResetAfter can print 30, and the next group starts from 0.
    for (auto& a : r_->aggregates_)
      if (a->ResetAfter == &band) a->sum_ = a->count_ = 0;
    if (band.StrikeOut)
      for (TPlacedItem& item : items)
        if (item.Kind == TItemKind::Text) item.Font.StrikeOut = true;
    placed.Rect = {left_, 0, printableWidth_, height};
    // The background goes in first and the borders last, with the controls between them.
    if (!band.Transparent) placed.Items.push_back(FillItem(band.Name, placed.Rect, band.Color));
    for (TPlacedItem& item : items) placed.Items.push_back(std::move(item));
    AddBorders(band.Name, placed.Rect, band.Borders, placed.Items);
    return true;
  }

  void PlaceControls(const TControlOwner& owner, int ox, int oy, std::vector<TPlacedItem>& items, int& maxBottom,
                     int bandTop) {
    for (const auto& c : owner.Controls()) PlaceControl(*c, ox, oy, items, maxBottom, bandTop);
  }

  void PlaceControl(TControl& c, int ox, int oy, std::vector<TPlacedItem>& items, int& maxBottom, int bandTop) {
    if (!c.Visible) return;
    bool print = true;
    if (c.BeforePrint) c.BeforePrint(c, print);
    if (!print || !c.Visible) return;
    TRect r{ox + S(c.Left), oy + S(c.Top), S(c.Width), S(c.Height)};
    // The content is gathered apart because the background must precede it, yet AutoSize may
    // change r while the content is placed. Background, borders and maxBottom then use the final
    // r.
    std::vector<TPlacedItem> content;
    switch (c.Kind()) {
      case TControlKind::Label:
      case TControlKind::SystemInfo:
        PlaceLabel(static_cast<TLabel&>(c), r, content);
        break;
      case TControlKind::Memo:
        PlaceMemo(static_cast<TMemo&>(c), r, content);
        break;
      case TControlKind::Image:
        PlaceImage(static_cast<TImage&>(c), r, content);
        break;
      case TControlKind::Shape:
        PlaceShape(static_cast<TShape&>(c), r, content);
        break;
      case TControlKind::Barcode:
        PlaceBarcode(static_cast<TBarcode&>(c), r, content);
        break;
      case TControlKind::Panel: {
        // Measured from the band's top and not the panel's. A child at 5 with a height of 30 in a
        // panel at 10 gives 45, which can make the band grow, while the panel keeps its own
        // height.
        int inner = 0;
        PlaceControls(static_cast<TPanel&>(c), r.Left, r.Top, content, inner, bandTop);
        maxBottom = std::max(maxBottom, inner);
        break;
      }
    }
    if (!c.Transparent) items.push_back(FillItem(c.Name, r, c.Color));
    for (TPlacedItem& item : content) items.push_back(std::move(item));
    AddBorders(c.Name, r, c.Borders, items);
    maxBottom = std::max(maxBottom, r.Bottom() - bandTop);
  }

  void AddTextLines(const std::string& name, const std::vector<std::string>& lines, size_t count, const TFont& font,
                    TAlignment alignment, TLayout layout, const TRect& r, std::vector<TPlacedItem>& items) {
    const int lh = LineHeight(font);
    const int block = static_cast<int>(count) * lh;
    int y = r.Top;
    // Two lines of 15 in a height of 50 start 10 below the top. A block taller than the control
    // starts above it.
    if (layout == TLayout::Middle) y = r.Top + (r.Height - block) / 2;
    else if (layout == TLayout::Bottom) y = r.Bottom() - block;
    for (size_t i = 0; i < count; ++i) {
      TPlacedItem item;
      item.Kind = TItemKind::Text;
      item.Name = name;
      item.Text = lines[i];
      item.Font = font;
      item.Alignment = alignment;
      item.Rect = {r.Left, y + static_cast<int>(i) * lh, r.Width, lh};
      // The clip is the whole control and not the line's own row, so the text is bounded by the
      // control's edges.
      item.Clip = r;
      items.push_back(std::move(item));
    }
  }

  void PlaceLabel(TLabel& l, TRect& r, std::vector<TPlacedItem>& items) {
    const TFont font = Scaled(l.Font);
    const int lh = LineHeight(font);
    std::string caption = l.Caption;
    const bool pageInfo = l.Kind() == TControlKind::SystemInfo;
    // Room for the numbers, which are known only when every page is laid out.
    if (pageInfo) caption += "999/999";
    if (l.Angle == 90) {
      // The text runs along the height, so its measured width becomes the height and one line's
      // height the width.
      if (l.AutoSize) {
        r.Height = TextWidth(font, caption);
        r.Width = lh;
      }
      TPlacedItem item;
      item.Kind = TItemKind::Text;
      item.Name = l.Name;
      item.Text = l.Caption;
      item.Font = font;
      item.Alignment = l.Alignment;
      item.Angle = 90;
      item.Rect = r;
      item.Clip = r;
      if (!l.Caption.empty() || pageInfo) items.push_back(std::move(item));
      return;
    }
    std::vector<std::string> lines = l.WordWrap ? WrapText(font, caption, r.Width) : SplitLines(caption);
    if (l.AutoSize) {
      if (!l.WordWrap) {
        int w = 0;
        for (const std::string& line : lines) w = std::max(w, TextWidth(font, line));
        // Both sums need the old width, so the width is set last. At left 100 with a width of 80,
        // a text of 30 starts at 150 when right-aligned and at 125 when centred.
        if (l.Alignment == TAlignment::Right) r.Left = r.Right() - w;
        else if (l.Alignment == TAlignment::Center) r.Left += (r.Width - w) / 2;
        r.Width = w;
      }
      // An empty caption still keeps the height of one line.
      r.Height = static_cast<int>(std::max<size_t>(1, lines.size())) * lh;
    }
    // The sample digits served only to measure. The item carries the bare caption and is marked
    // below for the numbers that are filled in when its run of pages ends.
    if (pageInfo) lines = {l.Caption};
    if (lines.empty() || (lines.size() == 1 && lines[0].empty() && !pageInfo)) return;
    const size_t first = items.size();
    AddTextLines(l.Name, lines, lines.size(), font, l.Alignment, l.Layout, r, items);
    if (pageInfo) {
      items[first].PageInfo = static_cast<int>(static_cast<TSystemInfo&>(l).Info);
      items[first].PageInfoAutoSize = l.AutoSize;
    }
  }

  void PlaceMemo(TMemo& m, TRect& r, std::vector<TPlacedItem>& items) {
    // MemoLines takes a memo, so a temporary one carries the scaled font and size, and the control
    // keeps its own values for its handlers.
    TMemo scaled;
    scaled.Lines = m.Lines;
    scaled.Font = Scaled(m.Font);
    scaled.WordWrap = m.WordWrap;
    scaled.Width = r.Width;
    scaled.Height = r.Height;
    const std::vector<std::string> lines = MemoLines(scaled);
    const int lh = LineHeight(scaled.Font);
    if (m.AutoSize) r.Height = static_cast<int>(lines.size()) * lh;
    size_t count = lines.size();
    // A height of 50 with lines of 16 prints 3. The test of lh avoids a division by zero.
    if (m.WholeLinesOnly && lh > 0) count = std::min(count, static_cast<size_t>(std::max(0, r.Height / lh)));
    AddTextLines(m.Name, lines, count, scaled.Font, m.Alignment, TLayout::Top, r, items);
  }

  void PlaceImage(TImage& img, TRect& r, std::vector<TPlacedItem>& items) {
    if (img.Picture.Empty()) {
      // Without a size, the picture adds no height to a band that expands to its controls.
      if (img.AutoSize) r.Width = r.Height = 0;
      return;
    }
    const double pw = img.Picture.Width() * scale_;
    const double ph = img.Picture.Height() * scale_;
    if (img.AutoSize) {
      r.Width = static_cast<int>(std::lround(pw));
      r.Height = static_cast<int>(std::lround(ph));
    }
    double w = pw, h = ph;
    const bool fit = img.Proportional && (img.Stretch || pw > r.Width || ph > r.Height);
    if (fit) {
      // The smaller ratio makes both sides fit: a picture of 200 by 100 in a box of 100 by 100
      // gets 0.5 and becomes 100 by 50. Center then moves it down by 25.
      const double k = std::min(r.Width / pw, r.Height / ph);
      w = pw * k;
      h = ph * k;
    } else if (img.Stretch) {
      w = r.Width;
      h = r.Height;
    }
    double x = r.Left, y = r.Top;
    if (img.Center) {
      x += (r.Width - w) / 2;
      y += (r.Height - h) / 2;
    }
    TPlacedItem item;
    item.Kind = TItemKind::Image;
    item.Name = img.Name;
    item.Rect = {static_cast<int>(std::lround(x)), static_cast<int>(std::lround(y)), static_cast<int>(std::lround(w)),
                 static_cast<int>(std::lround(h))};
    item.Clip = r;
    // The item gets a bitmap object of its own, since a handler may load another picture into the
    // control for the next record.
    item.Picture = std::make_shared<const TBitmap>(img.Picture);
    item.Smooth = img.Picture.BitsPerPixel() != 1;
    items.push_back(std::move(item));
  }

  void PlaceShape(TShape& s, const TRect& r, std::vector<TPlacedItem>& items) {
    // A pen of 1 at a scale of 0.4 would round to 0 and vanish, so it is at least one pixel.
    const int pen = std::max(1, S(s.PenWidth));
    switch (s.Shape) {
      case TShape::HorizontalLine: {
        const int y = r.Top + r.Height / 2;
        items.push_back(LineItem(s.Name, r.Left, y, r.Right(), y, pen, s.PenColor, s.PenStyle));
        break;
      }
      case TShape::VerticalLine: {
        const int x = r.Left + r.Width / 2;
        items.push_back(LineItem(s.Name, x, r.Top, x, r.Bottom(), pen, s.PenColor, s.PenStyle));
        break;
      }
      case TShape::Rectangle: {
        if (s.Filled) items.push_back(FillItem(s.Name, r, s.FillColor));
        // The outline is drawn as borders, which keeps a thick pen inside the control.
        TBorders b;
        b.SetAll(true);
        b.Width = pen;
        b.Color = s.PenColor;
        b.Style = s.PenStyle;
        AddBorders(s.Name, r, b, items);
        break;
      }
    }
  }

  void PlaceBarcode(TBarcode& b, const TRect& r, std::vector<TPlacedItem>& items) {
    TPlacedItem item;
    item.Kind = TItemKind::Bars;
    item.Name = b.Name;
    item.Text = b.Text;
    // Throws for a text the set cannot carry, which ends the whole layout.
    item.Modules = Code128Modules(b.Text, b.Symbology);
    // The cast keeps the fraction: 200 pixels over 80 modules make 2.5 each.
    item.ModuleWidth = b.Stretch ? static_cast<double>(r.Width) / item.Modules.size() : b.ModuleWidth * scale_;
    item.Color = b.BarColor;
    item.Rect = {r.Left, r.Top, static_cast<int>(std::ceil(item.ModuleWidth * item.Modules.size())), r.Height};
    item.Clip = r;
    items.push_back(std::move(item));
  }

  TPageSink& out_;
  // The page being filled, and the pages started so far (it included).
  TPreparedPage page_;
  size_t pageCount_ = 0;
  TReport* r_ = nullptr;
  double scale_ = 1;
  int left_ = 0, top_ = 0, bottomMargin_ = 0, width_ = 0, height_ = 0, printableWidth_ = 0;
  bool unlimited_ = false;
  // Where the next band goes, in pixels from the top of the page; Place moves it down.
  int cursor_ = 0;
  // Whether the page holds a band that counts as content. Breaks depend on it, so a band too tall
  // for an empty page is placed and does not start new pages forever.
  bool pageHasBody_ = false;
  bool titlesDone_ = false;
  bool inDetails_ = false;
  bool pendingBreak_ = false;
  bool columnHeadersDone_ = false;
  std::vector<TRunning> running_;
  std::vector<TLevel> levels_;
  std::vector<TPending> pending_;
  bool deferring_ = false;
  // The index in levels_ of the group that started the holding; it matters only while deferring_
  // is set.
  size_t keeper_ = SIZE_MAX;
  // The summed height of the held bands, set to 0 when a group starts holding.
  int pendingHeight_ = 0;
  // Where the bands of the last new page began, under its headers.
  int bodyTop_ = 0;
  // The index of the first page in the current run of numbers. It carries over to the next report
  // unless that one restarts the numbering.
  size_t groupStart_ = 0;
};

TPreparedReport TReport::Prepare() {
  TPreparedReport out;
  TMemorySink sink(out);
  TLayoutPass(sink).Run(*this);
  return out;
}

// Pages reach the store one at a time as they are finished, so an exception halfway leaves the
// earlier ones already added. Their numbers follow only when their run ends.
void TReport::PrepareInto(TPageStore& store, const std::function<void(size_t pages)>& pageDone) {
  TStoreSink sink(store, pageDone);
  TLayoutPass(sink).Run(*this);
}

}  // namespace report
