#pragma once
// Prepared pages kept in an unnamed temporary file as the layout finishes them and read back one at a time, so a
// report of thousands of pages costs the memory of one. Pictures stay in memory, each distinct one once. Page
// numbers that wait for the page count (page "n of N") are filled in as a page is read, once its run of numbered
// pages has ended.
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/report/page_model.h"

namespace report {

class TPageStore {
 public:
  // Opens the file in $TMPDIR (or /tmp); Exception when it cannot be made.
  TPageStore();
  ~TPageStore();
  TPageStore(const TPageStore&) = delete;
  TPageStore& operator=(const TPageStore&) = delete;

  std::string Title;

  // Appends a finished page (its page numbers may still wait for the count); EFileError when the disk is full.
  void Add(const TPreparedPage& page);
  // The pages from start up to end (exclusive) are numbered together from 1: their count is now known.
  void Numbered(size_t start, size_t end);
  size_t Count() const { return pages_.size(); }
  // Page index's width and height in report pixels, without reading it back.
  std::pair<int, int> Size(size_t index) const;
  // Page index with its page numbers filled in (still waiting, before Numbered covers it).
  TPreparedPage Page(size_t index) const;

 private:
  struct TEntry {
    int64_t offset = 0;
    int64_t size = 0;
    int number = 0;  // within its run, from 1
    int count = 0;   // the run's pages; 0 until Numbered
    int width = 0;
    int height = 0;
  };
  std::FILE* file_ = nullptr;
  std::vector<TEntry> pages_;
  std::vector<std::shared_ptr<const TBitmap>> pictures_;
  size_t runStart_ = 0;
  std::string writeBuffer_;
  mutable std::string buffer_;
  mutable bool flushed_ = true;
};

// The pages an output draws from, either prepared in memory or kept in a page store; a stored page is read when
// it is asked for and lives only as long as the caller keeps it.
class TPageSource {
 public:
  TPageSource(const TPreparedReport& pages);  // NOLINT: any prepared pages are a source
  TPageSource(const TPageStore& store);       // NOLINT
  size_t Count() const;
  bool Empty() const { return Count() == 0; }
  const std::string& Title() const;
  // Each page in order, with its index from 0.
  void ForEach(const std::function<void(size_t index, const TPreparedPage& page)>& fn) const;
  TPreparedPage Page(size_t index) const;
  // Page index's width and height in report pixels.
  std::pair<int, int> Size(size_t index) const;
  // Every page in memory (for tests and small outputs).
  TPreparedReport ReadAll() const;

 private:
  const TPreparedReport* pages_ = nullptr;
  const TPageStore* store_ = nullptr;
};

// Fills the texts that wait for page numbers (TSystemInfo) with the page's number and its run's count.
void ResolvePageNumbers(TPreparedPage& page, int number, int count);

}  // namespace report
