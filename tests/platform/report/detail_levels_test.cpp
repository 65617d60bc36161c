/*
 * Checks in which order nested and neighbouring detail levels print, and which bands come back
 * after a page break. The reports hold no real data: handlers answer from small tables of counts,
 * and an inner level looks up its count by the record numbers its outer levels have reached at
 * that moment. The prepared pages are then flattened to page, band and record, or to band names,
 * and compared with sequences written out in full.
 */
#include <gtest/gtest.h>

#include <map>

#include "platform/report/report.h"

namespace {

using namespace report;

// Where a band landed: its page (from 1), name and record.
struct TLanded {
  int page;
  std::string band;
  int record;
  // Lets EXPECT_EQ compare whole vectors of landed bands.
  bool operator==(const TLanded&) const = default;
};

// GoogleTest finds this operator through the type's namespace and uses it to print readable
// entries when a comparison fails.
std::ostream& operator<<(std::ostream& out, const TLanded& l) {
  return out << "{" << l.page << ", " << l.band << ", " << l.record << "}";
}

std::vector<TLanded> Landed(const TPreparedReport& prepared) {
  std::vector<TLanded> all;
  for (const TPreparedPage& page : prepared.Pages)
    for (const TPlacedBand& band : page.Bands) all.push_back({page.PageNumber, band.Name, band.RecordNumber});
  return all;
}

// Masters -> documents -> items: the documents of each master and the items of each document, as counts.
struct TThreeLevels {
  // The handlers set up below hold this and references to objects inside r, so the structure has
  // to stay where it was built while the report is in use.
  TReport r;
  std::vector<std::vector<int>> itemsPerDocument;
  std::vector<std::string> texts;

  explicit TThreeLevels(std::vector<std::vector<int>> counts, int itemHeight = 20)
      : itemsPerDocument(std::move(counts)) {
    r.OnDataRecord = [this](int rec, bool& eof) { eof = rec > static_cast<int>(itemsPerDocument.size()); };
    r.AddBand("chMestre", TBandType::ColumnHeader, 20);
    r.AddBand("mdMestre", TBandType::Detail, 20);
    TSubDetail& documents = r.AddSubDetail("sdNotas");
    // Asked while a master is current, so r.RecordNumber() is at least 1 and the index, counted
    // from 0, is valid. The documents' own rec starts again at 1 under each master.
    documents.OnDataRecord = [this](int rec, bool& eof) {
      eof = rec > static_cast<int>(itemsPerDocument[r.RecordNumber() - 1].size());
    };
    documents.AddBand("chNotas", TBandType::ColumnHeader, 20);
    TBand& document = documents.AddBand("ddNota", TBandType::Detail, 20);
    TSubDetail& items = documents.AddSubDetail("sdItens");
    // The item count depends on two outer positions. With {{2, 0}, {1}}, master 1 and document 1
    // give 2, so rec 3 ends the list; document 2 gives 0, so it ends at rec 1.
    items.OnDataRecord = [this, &documents](int rec, bool& eof) {
      eof = rec > itemsPerDocument[r.RecordNumber() - 1][documents.RecordNumber() - 1];
    };
    items.AddBand("hdItens", TBandType::Header, 20);
    items.AddBand("chItens", TBandType::ColumnHeader, 20);
    TBand& item = items.AddBand("ddItem", TBandType::Detail, itemHeight);
    TLabel& text = item.Add<TLabel>("lItem", 0, 0, 300, 16);
    // Runs before an item is placed, which is why the caption set here is the one printed. The
    // texts list records how often and in which order the handler ran.
    item.BeforePrint = [this, &documents, &items, &text](TBand&, bool&) {
      text.Caption = std::to_string(r.RecordNumber()) + "." + std::to_string(documents.RecordNumber()) + "." +
                     std::to_string(items.RecordNumber());
      texts.push_back(text.Caption);
    };
    items.AddBand("suItens", TBandType::Summary, 20);
    documents.AddBand("suNotas", TBandType::Summary, 20);
    document.Add<TLabel>("lNota", 0, 0, 300, 16);
  }
};

TEST(TReportDetailLevelsTest, ASecondLevelRunsUnderEachRecordOfTheFirst) {
  // Two masters: the first has a document of two items and one of none, the second has a single
  // document with one item.
  TThreeLevels f({{2, 0}, {1}});
  const TPreparedReport prepared = f.r.Prepare();
  ASSERT_EQ(prepared.Pages.size(), 1u);
  // Detail bands carry their record number, counted afresh under each outer record; headers,
  // column headers and summaries stand as 0. The empty document, ddNota 2 of the first master,
  // still prints the items' header, column header and summary around nothing.
  const std::vector<TLanded> expected = {
      {1, "chMestre", 0}, {1, "mdMestre", 1},
      {1, "chNotas", 0},  {1, "ddNota", 1},  {1, "hdItens", 0}, {1, "chItens", 0}, {1, "ddItem", 1}, {1, "ddItem", 2},
      {1, "suItens", 0},  {1, "ddNota", 2},  {1, "hdItens", 0}, {1, "chItens", 0}, {1, "suItens", 0}, {1, "suNotas", 0},
      {1, "mdMestre", 2}, {1, "chNotas", 0}, {1, "ddNota", 1},  {1, "hdItens", 0}, {1, "chItens", 0}, {1, "ddItem", 1},
      {1, "suItens", 0},  {1, "suNotas", 0}};
  EXPECT_EQ(Landed(prepared), expected);
  EXPECT_EQ(f.texts, (std::vector<std::string>{"1.1.1", "1.1.2", "2.1.1"}));
  // Each level's bands carry the name of the sub-detail they belong to.
  const std::map<std::string, std::string> level = {
      {"chMestre", ""},       {"mdMestre", ""},       {"chNotas", "sdNotas"}, {"ddNota", "sdNotas"},
      {"suNotas", "sdNotas"}, {"hdItens", "sdItens"}, {"chItens", "sdItens"}, {"ddItem", "sdItens"},
      {"suItens", "sdItens"}};
  // at() throws for a band name that is not in the table, so an unexpected band fails the test
  // too.
  for (const TPlacedBand& band : prepared.Pages[0].Bands) EXPECT_EQ(band.SubDetail, level.at(band.Name)) << band.Name;
  EXPECT_NE(f.r.FindSubDetail("sdItens"), nullptr);
  EXPECT_NE(f.r.FindBand("ddItem"), nullptr);
}

TEST(TReportDetailLevelsTest, AContinuedPageRepeatsTheColumnHeadersOfEveryLevelStillRunning) {
  // One master, one document of 80 items: the items run over three pages.
  TThreeLevels f(std::vector<std::vector<int>>{{80}});
  const TPreparedReport prepared = f.r.Prepare();
  ASSERT_GE(prepared.Pages.size(), 2u);
  // One entry for each item: a page break must not run an item's handler a second time.
  EXPECT_EQ(f.texts.size(), 80u);
  // The first page is left out since it opens with the bands in their normal order. On later pages
  // hdItens is missing from the expected names, because a level's plain header is not repeated as
  // its column header is.
  for (size_t p = 1; p < prepared.Pages.size(); ++p) {
    const std::vector<std::string> names = prepared.Pages[p].BandNames();
    ASSERT_GE(names.size(), 4u);
    EXPECT_EQ(std::vector<std::string>(names.begin(), names.begin() + 4),
              (std::vector<std::string>{"chMestre", "chNotas", "chItens", "ddItem"}))
        << "page " << p + 1;
  }
  // After the items' last record their column header no longer repeats: the summaries that fall on a
  // fresh page stand under the headers of the levels still running only.
  TThreeLevels tail(std::vector<std::vector<int>>{{1}}, 20);
  // 1123 is the full height of an A4 page at 96 dpi, more than the margins leave free, so neither
  // summary fits under other bands and each goes to a new page.
  tail.r.FindBand("suItens")->Height = 1123;  // alone on a page of its own
  tail.r.FindBand("suNotas")->Height = 1123;
  const TPreparedReport two = tail.r.Prepare();
  ASSERT_EQ(two.Pages.size(), 3u);
  EXPECT_EQ(two.Pages[1].BandNames(), (std::vector<std::string>{"chMestre", "chNotas", "suItens"}));
  // By the time suNotas prints, the documents' last record is past as well, so chNotas has stopped
  // repeating and the master's column header is left alone.
  EXPECT_EQ(two.Pages[2].BandNames(), (std::vector<std::string>{"chMestre", "suNotas"}));
}

TEST(TReportDetailLevelsTest, TwoDetailLevelsSideBySideRunOneAfterTheOtherForEachMaster) {
  // Each movement: its items, then its instalments, each list with its own header and count.
  const std::map<int, std::pair<int, int>> counts = {{1, {2, 1}}, {2, {0, 2}}, {3, {1, 0}}};
  TReport r;
  // The keys run from 1 to 3 without a gap, so the first missing one, 4, ends the masters. The
  // inner handlers can therefore use at() with the current master's number.
  r.OnDataRecord = [&counts](int rec, bool& eof) { eof = !counts.count(rec); };
  r.AddBand("mdMov", TBandType::Detail, 20);
  TSubDetail& items = r.AddSubDetail("sdItens");
  items.OnDataRecord = [&](int rec, bool& eof) { eof = rec > counts.at(r.RecordNumber()).first; };
  items.AddBand("hdItens", TBandType::Header, 20);
  items.AddBand("ddItem", TBandType::Detail, 20);
  TSubDetail& instalments = r.AddSubDetail("sdParcelas");
  instalments.OnDataRecord = [&](int rec, bool& eof) { eof = rec > counts.at(r.RecordNumber()).second; };
  instalments.AddBand("hdParcelas", TBandType::Header, 20);
  instalments.AddBand("ddParcela", TBandType::Detail, 20);
  // Instalments shown for some movements only.
  instalments.BeforePrint = [&r](TSubDetail&, bool& print) { print = r.RecordNumber() != 3; };
  // Movement 2 has no items and still prints hdItens, because an empty level keeps its header.
  // Movement 3 prints no hdParcelas because the handler's print = false leaves out the whole
  // level, header included.
  const std::vector<TLanded> expected = {
      {1, "mdMov", 1},   {1, "hdItens", 0}, {1, "ddItem", 1},     {1, "ddItem", 2},    {1, "hdParcelas", 0},
      {1, "ddParcela", 1}, {1, "mdMov", 2}, {1, "hdItens", 0},    {1, "hdParcelas", 0}, {1, "ddParcela", 1},
      {1, "ddParcela", 2}, {1, "mdMov", 3}, {1, "hdItens", 0},    {1, "ddItem", 1}};
  EXPECT_EQ(Landed(r.Prepare()), expected);
}

}  // namespace
