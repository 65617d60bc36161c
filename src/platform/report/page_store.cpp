/*
 * Turns each prepared page into bytes appended to a temporary file and rebuilds it from there on
 * request; pictures stay in memory and the file holds only their indexes. Add and WriteItem write
 * the fields in the order in which Page and ReadItem read them, so a change on one side needs the
 * same change on the other. Numbered is called after the pages of a run were added; from then on
 * Page hands the run's count to ResolvePageNumbers as it reads. TPageSource offers the same
 * reading calls over a store or over pages in memory, and owns neither.
 */
#include "platform/report/page_store.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/report/measure.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/file_error.h"

namespace report {

namespace {

// Plain native-order bytes: the file lives and dies with the process that wrote it.
class TWriter {
 public:
  explicit TWriter(std::string& out) : out_(out) {}
  // Copies the object's own bytes, so it suits only plain values; a string goes through Str, as
  // its object holds a pointer rather than the text.
  template <typename T>
  void Raw(const T& v) {
    out_.append(reinterpret_cast<const char*>(&v), sizeof v);
  }
  // The length goes first, so empty texts and texts with line breaks need no terminator: "abc"
  // takes 4 + 3 bytes.
  void Str(const std::string& s) {
    Raw(static_cast<uint32_t>(s.size()));
    out_.append(s);
  }
  void Rect(const TRect& r) { Raw(r.Left), Raw(r.Top), Raw(r.Width), Raw(r.Height); }

 private:
  std::string& out_;
};

class TReader {
 public:
  explicit TReader(const std::string& in) : in_(in) {}
  template <typename T>
  T Raw() {
    T v;
    // Checked before the copy: with 10 bytes in all and at_ at 8, a 4-byte int would end at 12 and
    // throws.
    if (at_ + sizeof v > in_.size()) throw Exception("Página do relatório ilegível no arquivo temporário");
    // Copied rather than read through a cast pointer, because a value after a string can start at
    // an unaligned position.
    std::memcpy(&v, in_.data() + at_, sizeof v);
    at_ += sizeof v;
    return v;
  }
  std::string Str() {
    const auto n = Raw<uint32_t>();
    // Without this, substr would quietly return a shorter string when the length runs past the
    // end.
    if (at_ + n > in_.size()) throw Exception("Página do relatório ilegível no arquivo temporário");
    std::string s = in_.substr(at_, n);
    at_ += n;
    return s;
  }
  TRect Rect() {
    TRect r;
    // The comma operator evaluates left to right, which keeps the reads in the order written; as
    // function arguments their order would not be fixed.
    r.Left = Raw<int>(), r.Top = Raw<int>(), r.Width = Raw<int>(), r.Height = Raw<int>();
    return r;
  }

 private:
  const std::string& in_;
  size_t at_ = 0;
};

// The picture argument is the index in the store's picture list, -1 for none; the item's own
// pointer is never written.
void WriteItem(TWriter& w, const TPlacedItem& item, int32_t picture) {
  w.Raw(item.Kind);
  w.Str(item.Name);
  w.Rect(item.Rect);
  w.Rect(item.Clip);
  w.Str(item.Text);
  w.Str(item.Font.Name);
  w.Raw(item.Font.Size);
  w.Raw(item.Font.Bold), w.Raw(item.Font.Italic), w.Raw(item.Font.Underline), w.Raw(item.Font.StrikeOut);
  w.Raw(item.Font.Color);
  w.Raw(item.Alignment);
  w.Raw(item.Angle);
  w.Raw(item.Color);
  w.Raw(item.PenWidth);
  w.Raw(item.PenStyle);
  w.Raw(item.X1), w.Raw(item.Y1), w.Raw(item.X2), w.Raw(item.Y2);
  w.Raw(picture);
  w.Raw(item.Smooth);
  w.Raw(static_cast<uint32_t>(item.Modules.size()));
  // A vector<bool> has no addressable elements, so each module is written as a byte of its own.
  for (bool m : item.Modules) w.Raw(static_cast<uint8_t>(m));
  w.Raw(item.ModuleWidth);
  w.Raw(item.PageInfo);
  w.Raw(item.PageInfoAutoSize);
}

// The type named in each read must have the size of the field WriteItem wrote, or every later
// field shifts.
TPlacedItem ReadItem(TReader& r, const std::vector<std::shared_ptr<const TBitmap>>& pictures) {
  TPlacedItem item;
  item.Kind = r.Raw<TItemKind>();
  item.Name = r.Str();
  item.Rect = r.Rect();
  item.Clip = r.Rect();
  item.Text = r.Str();
  item.Font.Name = r.Str();
  item.Font.Size = r.Raw<double>();
  item.Font.Bold = r.Raw<bool>(), item.Font.Italic = r.Raw<bool>(), item.Font.Underline = r.Raw<bool>(),
  item.Font.StrikeOut = r.Raw<bool>();
  item.Font.Color = r.Raw<TColor>();
  item.Alignment = r.Raw<TAlignment>();
  item.Angle = r.Raw<int>();
  item.Color = r.Raw<TColor>();
  item.PenWidth = r.Raw<int>();
  item.PenStyle = r.Raw<TPenStyle>();
  item.X1 = r.Raw<int>(), item.Y1 = r.Raw<int>(), item.X2 = r.Raw<int>(), item.Y2 = r.Raw<int>();
  const auto picture = r.Raw<int32_t>();
  // An index of -1 leaves Picture null.
  if (picture >= 0 && static_cast<size_t>(picture) < pictures.size())
    item.Picture = pictures[static_cast<size_t>(picture)];
  item.Smooth = r.Raw<bool>();
  item.Modules.resize(r.Raw<uint32_t>());
  for (size_t i = 0; i < item.Modules.size(); ++i) item.Modules[i] = r.Raw<uint8_t>() != 0;
  item.ModuleWidth = r.Raw<double>();
  item.PageInfo = r.Raw<int>();
  item.PageInfoAutoSize = r.Raw<bool>();
  return item;
}

}  // namespace

TPageStore::TPageStore() {
  const char* dir = std::getenv("TMPDIR");
  // An unset or empty TMPDIR falls back to /tmp. mkstemp replaces the six X's in place, so the
  // path has to be a writable string.
  std::string path = std::string(dir && *dir ? dir : "/tmp") + "/velmora-paginas.XXXXXX";
  const int fd = mkstemp(path.data());
  if (fd < 0) throw EFileError(path, errno);
  // Unnamed from the start: nothing is left behind, whatever ends the process.
  ::unlink(path.c_str());
  // From here file_ owns the descriptor, and fclose in the destructor closes both, which also
  // frees the unlinked file's space.
  file_ = fdopen(fd, "w+b");
  if (!file_) {
    // Saved first, because close may overwrite errno.
    const int err = errno;
    ::close(fd);
    throw EFileError(path, err);
  }
}

TPageStore::~TPageStore() {
  if (file_) std::fclose(file_);
}

void TPageStore::Add(const TPreparedPage& page) {
  // One buffer for every page: a page's bytes are too many for the allocator to keep them between pages itself.
  std::string& bytes = writeBuffer_;
  bytes.clear();
  TWriter w(bytes);
  w.Raw(page.Width), w.Raw(page.Height), w.Raw(page.PaperWidthMm), w.Raw(page.PaperHeightMm);
  w.Str(page.ReportName);
  auto items = [&](const std::vector<TPlacedItem>& list) {
    w.Raw(static_cast<uint32_t>(list.size()));
    for (const TPlacedItem& item : list) {
      int32_t picture = -1;
      if (item.Picture) {
        // A logo on every page is one picture: the last few kept are looked at.
        for (size_t i = pictures_.size(), seen = 0; i-- > 0 && picture < 0 && seen++ < 8;)
          if (pictures_[i] == item.Picture || *pictures_[i] == *item.Picture) picture = static_cast<int32_t>(i);
        // Not among the last eight, so it is appended. Nothing is ever removed from pictures_ or
        // reordered, so indexes already in the file stay valid. With 10 kept, the search looks at
        // 9 down to 2.
        if (picture < 0) {
          picture = static_cast<int32_t>(pictures_.size());
          pictures_.push_back(item.Picture);
        }
      }
      WriteItem(w, item, picture);
    }
  };
  items(page.Background);
  w.Raw(static_cast<uint32_t>(page.Bands.size()));
  for (const TPlacedBand& band : page.Bands) {
    w.Str(band.Name);
    w.Raw(band.BandType);
    w.Str(band.SubDetail);
    w.Rect(band.Rect);
    w.Raw(band.RecordNumber);
    items(band.Items);
  }
  TEntry entry;
  if (std::fseek(file_, 0, SEEK_END) != 0) throw EFileError("páginas do relatório", errno);
  entry.offset = ftello(file_);
  entry.size = static_cast<int64_t>(bytes.size());
  // Counts from the start of the open run: with runStart_ 3 and 3 pages stored, this page is
  // number 1. Numbered sets it again together with the count.
  entry.number = static_cast<int>(pages_.size() - runStart_) + 1;
  entry.width = page.Width;
  entry.height = page.Height;
  if (std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size())
    throw EFileError("páginas do relatório", errno);
  // The bytes may still sit in the stdio buffer, where pread in Page cannot see them.
  flushed_ = false;
  // Entered only after the write was accepted, so a page that failed is not counted.
  pages_.push_back(entry);
}

// With start 2 and end 5, pages 2, 3 and 4 get numbers 1, 2 and 3 and a count of 3. An end past
// the last page is cut to it.
void TPageStore::Numbered(size_t start, size_t end) {
  end = std::min(end, pages_.size());
  for (size_t i = start; i < end; ++i) {
    pages_[i].number = static_cast<int>(i - start) + 1;
    pages_[i].count = static_cast<int>(end - start);
  }
  // The next page added starts a new run at number 1.
  runStart_ = end;
}

std::pair<int, int> TPageStore::Size(size_t index) const {
  if (index >= pages_.size()) throw Exception("Página inexistente no relatório: " + std::to_string(index + 1));
  return {pages_[index].width, pages_[index].height};
}

TPreparedPage TPageStore::Page(size_t index) const {
  if (index >= pages_.size()) throw Exception("Página inexistente no relatório: " + std::to_string(index + 1));
  const TEntry& e = pages_[index];
  if (!flushed_) {
    if (std::fflush(file_) != 0) throw EFileError("páginas do relatório", errno);
    flushed_ = true;
  }
  // The buffer is reused between reads; the page built from it holds copies, so the next read does
  // not disturb it.
  buffer_.resize(static_cast<size_t>(e.size));
  // pread takes the offset itself and leaves the stream's position alone. A short read counts as a
  // failure.
  if (::pread(fileno(file_), buffer_.data(), buffer_.size(), e.offset) != static_cast<ssize_t>(buffer_.size()))
    throw EFileError("páginas do relatório", errno);
  TReader r(buffer_);
  TPreparedPage page;
  page.Width = r.Raw<int>(), page.Height = r.Raw<int>();
  page.PaperWidthMm = r.Raw<double>(), page.PaperHeightMm = r.Raw<double>();
  page.ReportName = r.Str();
  auto items = [&](std::vector<TPlacedItem>& list) {
    list.resize(r.Raw<uint32_t>());
    for (TPlacedItem& item : list) item = ReadItem(r, pictures_);
  };
  items(page.Background);
  page.Bands.resize(r.Raw<uint32_t>());
  for (TPlacedBand& band : page.Bands) {
    band.Name = r.Str();
    band.BandType = r.Raw<TBandType>();
    band.SubDetail = r.Str();
    band.Rect = r.Rect();
    band.RecordNumber = r.Raw<int>();
    items(band.Items);
  }
  // A count of 0 means the run is still open: the waiting texts stay unresolved and PageCount
  // stays 0.
  if (e.count > 0)
    ResolvePageNumbers(page, e.number, e.count);
  else
    page.PageNumber = e.number;
  return page;
}

// Only the address is kept, so the pages or the store must outlive the source. Each constructor
// sets one pointer, and the methods choose by whether pages_ is null.
TPageSource::TPageSource(const TPreparedReport& pages) : pages_(&pages) {}
TPageSource::TPageSource(const TPageStore& store) : store_(&store) {}

size_t TPageSource::Count() const { return pages_ ? pages_->Pages.size() : store_->Count(); }

const std::string& TPageSource::Title() const { return pages_ ? pages_->Title : store_->Title; }

void TPageSource::ForEach(const std::function<void(size_t index, const TPreparedPage& page)>& fn) const {
  for (size_t i = 0; i < Count(); ++i) {
    if (pages_) {
      fn(i, pages_->Pages[i]);
      continue;
    }
    // Destroyed after each turn, so fn must copy what it wants to keep.
    const TPreparedPage page = store_->Page(i);
    fn(i, page);
  }
}

// Pages in memory are copied too. A bad index throws std::out_of_range for them, but Exception
// from a store.
TPreparedPage TPageSource::Page(size_t index) const {
  if (pages_) return pages_->Pages.at(index);
  return store_->Page(index);
}

std::pair<int, int> TPageSource::Size(size_t index) const {
  if (!pages_) return store_->Size(index);
  const TPreparedPage& page = pages_->Pages.at(index);
  return {page.Width, page.Height};
}

TPreparedReport TPageSource::ReadAll() const {
  if (pages_) return *pages_;
  TPreparedReport all;
  all.Title = store_->Title;
  ForEach([&all](size_t, const TPreparedPage& page) { all.Pages.push_back(page); });
  return all;
}

// Only items in bands are looked at, not the background.
void ResolvePageNumbers(TPreparedPage& page, int number, int count) {
  page.PageNumber = number;
  page.PageCount = count;
  for (TPlacedBand& band : page.Bands)
    for (TPlacedItem& item : band.Items) {
      if (item.PageInfo < 0) continue;
      std::string text;
      switch (static_cast<TSystemInfo::TInfo>(item.PageInfo)) {
        case TSystemInfo::PageNumber: text = std::to_string(number); break;
        case TSystemInfo::LastPageNumber: text = std::to_string(count); break;
        case TSystemInfo::PageOfLastPage: text = std::to_string(number) + "/" + std::to_string(count); break;
      }
      // Appended, so a caption already in Text stays in front: page 3 of 12 adds "3/12" for
      // PageOfLastPage.
      item.Text += text;
      // Marks the item as done, so a second call does not append the number again.
      item.PageInfo = -1;
      if (item.PageInfoAutoSize) {
        // The box shrinks or grows to the finished text, and Left must move before Width changes,
        // as both cases use the old width. With Left 100, Width 80 and a text of 50, right
        // alignment gives Left 130 and centring 115.
        const int w = TextWidth(item.Font, item.Text);
        if (item.Alignment == TAlignment::Right)
          item.Rect.Left = item.Rect.Right() - w;
        else if (item.Alignment == TAlignment::Center)
          item.Rect.Left += (item.Rect.Width - w) / 2;
        item.Rect.Width = w;
        // The clip follows the box sideways, or a text that grew would be cut; its top and height
        // stay.
        item.Clip.Left = item.Rect.Left;
        item.Clip.Width = w;
      }
    }
}

}  // namespace report
