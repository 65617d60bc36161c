/*
 * Checks the bands printed around runs of records with the same key: their order on one and on two
 * levels, the header repeated on later pages, and runs kept together. TGroupedReport turns a list
 * of rows into a report whose group keys, captions and end of data are read from that list by the
 * current record number. The prepared pages are turned into lists of band names with their texts,
 * so a wrong order, key or page break shows as a difference between lists.
 */
#include <gtest/gtest.h>

#include "platform/report/report.h"
#include "platform/rtl/text.h"

namespace {

using namespace report;

// Products listed by group (and, for two levels, by section outside the groups).
struct TGroupedReport {
  struct TRow {
    std::string section;
    std::string group;
  };
  // The order of these members matters. The constructor fills group by calling Build, which
  // already uses r and sets outer, so those have to be initialised before it; if outer came after
  // group, its default would wipe out the value set there.
  std::vector<TRow> rows;
  TReport r;
  TGroup* outer = nullptr;
  TGroup& group;
  std::vector<int> footerRecords;

  TGroupedReport(std::vector<TRow> data, bool twoLevels)
      : rows(std::move(data)), group(Build(twoLevels)) {}

  TGroup& Build(bool twoLevels) {
    r.OnDataRecord = [this](int rec, bool& eof) { eof = rec > static_cast<int>(rows.size()); };
    r.AddBand("phTopo", TBandType::Header, 40);
    if (twoLevels) {
      // Added before the inner group, which makes it the outer level. The key functions are asked
      // about the current record, whose number counts from 1, hence the - 1.
      outer = &r.AddGroup("secao", [this] { return rows[r.RecordNumber() - 1].section; });
      Caption(outer->AddHeader("ghSecao", 20), *outer, "Seção: ");
      Caption(outer->AddFooter("gfSecao", 20), *outer, "Fim da seção: ");
    }
    TGroup& g = r.AddGroup("grupo", [this] { return rows[r.RecordNumber() - 1].group; });
    Caption(g.AddHeader("ghGrupo", 38), g, "Grupo: ");
    TBand& footer = g.AddFooter("gfGrupo", 22);
    Caption(footer, g, "Total do Grupo: ");
    // Notes which record the report stands on when a footer prints. A run's end shows only at the
    // next record or at the end of the data, but the footer must see the run's last one.
    footer.AfterPrint = [this](TBand&) { footerRecords.push_back(r.RecordNumber()); };
    TBand& row = r.AddBand("mdProduto", TBandType::Detail, 18);
    TLabel& name = row.Add<TLabel>("lProduto", 0, 0, 300, 16);
    row.BeforePrint = [this, &name](TBand&, bool&) { name.Caption = "P" + std::to_string(r.RecordNumber()); };
    r.AddBand("suTotal", TBandType::Summary, 22);
    r.AddBand("rfRodape", TBandType::Footer, 20).AlignToBottom = true;
    return g;
  }

  // The caption is made when the band prints, because the key is known only then. The handler
  // refers to the label, which the band holds, and keeps its own copy of the prefix.
  static void Caption(TBand& band, TGroup& g, std::string prefix) {
    TLabel& label = band.Add<TLabel>("l" + band.Name, 0, 0, 400, 16);
    band.BeforePrint = [&g, &label, prefix](TBand&, bool&) { label.Caption = prefix + g.CurrentKey(); };
  }

  // Gives runs of rows in the order of the list, all in one section: {"A", 3}, {"B", 140} makes
  // 143 rows.
  static std::vector<TRow> Many(const std::vector<std::pair<std::string, int>>& groups) {
    std::vector<TRow> rows;
    for (const auto& [name, count] : groups)
      for (int i = 0; i < count; ++i) rows.push_back({"S", name});
    return rows;
  }
};

// The bands of the pages, each as its name and text ("ghGrupo:Grupo: A").
std::vector<std::vector<std::string>> Pages(const TPreparedReport& prepared, bool withText = true) {
  std::vector<std::vector<std::string>> pages;
  for (const TPreparedPage& page : prepared.Pages) {
    // Added before the bands are looked at, so a page without bands would still count as a page.
    // Bands without text, such as phTopo, are listed by name alone.
    pages.emplace_back();
    for (const TPlacedBand& band : page.Bands)
      pages.back().push_back(withText && !band.Text().empty() ? Concat(band.Name, ":", band.Text()) : band.Name);
  }
  return pages;
}

TEST(TReportGroupBandTest, HeadersAndFootersStandAroundEachRunOfAKeyInnerFootersFirst) {
  struct TCase {
    const char* name;
    bool twoLevels;
    std::vector<TGroupedReport::TRow> rows;
    std::vector<std::string> bands;
    std::vector<int> footerRecords;
  };
  // In the first case the empty key makes a run like any other. Its end is noticed at record 3,
  // yet the footer reports 2; the later footers report 3 and 5 in the same way.
  const std::vector<TCase> cases = {
      {"one level, an empty key first",
       false,
       {{"S", ""}, {"S", ""}, {"S", "BEBIDAS"}, {"S", "LIMPEZA"}, {"S", "LIMPEZA"}},
       {"phTopo", "ghGrupo:Grupo: ", "mdProduto:P1", "mdProduto:P2", "gfGrupo:Total do Grupo: ",
        "ghGrupo:Grupo: BEBIDAS", "mdProduto:P3", "gfGrupo:Total do Grupo: BEBIDAS", "ghGrupo:Grupo: LIMPEZA",
        "mdProduto:P4", "mdProduto:P5", "gfGrupo:Total do Grupo: LIMPEZA", "suTotal", "rfRodape"},
       {2, 3, 5}},
      {"two levels: a new section starts its groups again, even of the same key",
       true,
       {{"A", "X"}, {"A", "Y"}, {"B", "Y"}},
       {"phTopo", "ghSecao:Seção: A", "ghGrupo:Grupo: X", "mdProduto:P1", "gfGrupo:Total do Grupo: X",
        "ghGrupo:Grupo: Y", "mdProduto:P2", "gfGrupo:Total do Grupo: Y", "gfSecao:Fim da seção: A",
        "ghSecao:Seção: B", "ghGrupo:Grupo: Y", "mdProduto:P3", "gfGrupo:Total do Grupo: Y",
        "gfSecao:Fim da seção: B", "suTotal", "rfRodape"},
       {1, 2, 3}},
      {"no records, no group bands", false, {}, {"phTopo", "suTotal", "rfRodape"}, {}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    TGroupedReport f(c.rows, c.twoLevels);
    const TPreparedReport prepared = f.r.Prepare();
    ASSERT_EQ(prepared.Pages.size(), 1u);
    EXPECT_EQ(Pages(prepared)[0], c.bands);
    // A footer prints with the data back on its run's last record.
    EXPECT_EQ(f.footerRecords, c.footerRecords);
    for (const TPlacedBand& band : prepared.Pages[0].Bands) {
      if (band.Name == "gfGrupo") {
        EXPECT_EQ(band.BandType, TBandType::GroupFooter);
      } else if (band.Name == "ghGrupo") {
        EXPECT_EQ(band.BandType, TBandType::GroupHeader);
      }
    }
  }
  TGroupedReport f({}, false);
  // The group's bands are found through the report by name although they were added through the
  // group.
  EXPECT_EQ(f.r.FindBand("gfGrupo"), f.group.Footer());
  EXPECT_EQ(f.r.FindGroup("grupo"), &f.group);
  // The group has its header from Build already, and a second one is refused rather than put in
  // place of the first.
  EXPECT_THROW(f.group.AddHeader("outro", 10), Exception);
}

TEST(TReportGroupBandTest, AContinuedRunRepeatsItsHeaderAtTheTopOfEachPageWhenAsked) {
  for (bool reprint : {true, false}) {
    SCOPED_TRACE(reprint ? "reprinted" : "not reprinted");
    // A is short and ends on the first page, where B begins, so the later pages all continue B.
    TGroupedReport f(TGroupedReport::Many({{"A", 3}, {"B", 140}}), false);
    f.group.ReprintOnNewPage = reprint;
    const std::vector<std::vector<std::string>> pages = Pages(f.r.Prepare());
    ASSERT_GE(pages.size(), 3u);
    int rows = 0;
    for (size_t p = 0; p < pages.size(); ++p) {
      SCOPED_TRACE("page " + std::to_string(p + 1));
      if (p > 0) {
        const std::vector<std::string> top(pages[p].begin(), pages[p].begin() + 2);
        // Without reprinting, the second entry is compared with itself, so this checks just the
        // page header; the next check then requires a product row in that place.
        EXPECT_EQ(top, (std::vector<std::string>{"phTopo", reprint ? "ghGrupo:Grupo: B" : pages[p][1]}));
        if (!reprint) {
          EXPECT_EQ(pages[p][1].rfind("mdProduto", 0), 0u);
        }
      }
      // rfind at position 0 tests for a beginning, which fits here as the product number follows
      // the name.
      for (const std::string& band : pages[p]) rows += band.rfind("mdProduto", 0) == 0;
    }
    EXPECT_EQ(rows, 143);
    // The header of B printed on its own page once plus once per continued page.
    int headers = 0;
    for (const auto& page : pages)
      for (const std::string& band : page) headers += band == "ghGrupo:Grupo: B";
    // With reprinting, B's header stands once on each page: the first printing on page 1 and a
    // repeat on each page after it.
    EXPECT_EQ(headers, reprint ? static_cast<int>(pages.size()) : 1);
  }
}

TEST(TReportGroupBandTest, AKeptTogetherRunThatDoesNotFitStartsANewPageUnlessNoPageHoldsIt) {
  struct TCase {
    const char* name;
    bool keep;
    std::vector<std::pair<std::string, int>> groups;
    // The first band under the page header of each page.
    std::vector<std::string> pageStarts;
  };
  // A page holds some 52 rows: 30 and 30 do not share one.
  const std::vector<TCase> cases = {
      {"kept together", true, {{"A", 30}, {"B", 30}}, {"ghGrupo:Grupo: A", "ghGrupo:Grupo: B"}},
      {"free", false, {{"A", 30}, {"B", 30}}, {"ghGrupo:Grupo: A", "ghGrupo:Grupo: B"}},
      {"taller than a page", true, {{"A", 30}, {"B", 100}}, {"ghGrupo:Grupo: A", "ghGrupo:Grupo: B", "ghGrupo:Grupo: B"}},
  };
  // The heights behind the cases: a run of 30 takes 38 + 30 * 18 + 22 = 600, so two need 1200
  // where a page has about 987. A run of 100 takes 1860 and fits on no page.
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    TGroupedReport f(TGroupedReport::Many(c.groups), false);
    f.group.KeepTogether = c.keep;
    f.group.ReprintOnNewPage = true;
    const TPreparedReport prepared = f.r.Prepare();
    const std::vector<std::vector<std::string>> pages = Pages(prepared);
    std::vector<std::string> starts;
    // Entry 0 is the page header, so entry 1 is the first band below it.
    for (const auto& page : pages) starts.push_back(page.at(1));
    // This alone cannot tell the first two cases apart: the free run opens page 2 with its
    // repeated header, the kept one with its first. Where B begins is checked below.
    EXPECT_EQ(starts, c.pageStarts);
    const std::vector<std::string>& first = pages[0];
    const auto footerA = std::find(first.begin(), first.end(), "gfGrupo:Total do Grupo: A");
    ASSERT_NE(footerA, first.end());
    // Kept together, B waits for the next page; free, its header follows A's footer on the first page.
    const bool bOnFirst = std::next(footerA) != first.end() && *std::next(footerA) == "ghGrupo:Grupo: B";
    // B begins on the first page when it is free to, or when it is too tall for any page. The
    // limit of 60 rows lies above what a page holds and below the 100 of the third case.
    EXPECT_EQ(bOnFirst, !c.keep || c.groups[1].second > 60);
    // Every row printed once, in order, and no band below the page's footer.
    int expected = 1;
    for (const TPreparedPage& page : prepared.Pages)
      for (const TPlacedBand& band : page.Bands) {
        if (band.Name == "mdProduto") {
          EXPECT_EQ(band.Text(), Concat("P", std::to_string(expected++)));
        }
        if (band.Name != "rfRodape") {
          EXPECT_LE(band.Rect.Bottom(), page.FindBand("rfRodape")->Rect.Top) << band.Name;
        }
      }
    // The counter starts at 1 and ends one past the last row, so 30 and 30 rows leave it at 61.
    EXPECT_EQ(expected, c.groups[0].second + c.groups[1].second + 1);
  }
}

}  // namespace
