/*
 * Lays out reports whose header, summary or footer has a child band and compares the order of the
 * bands on each page. A child prints straight after its parent, may ask for a page of its own, and
 * is left out when the parent is. Most checks use only band names, in the order they were placed;
 * positions are compared where a band must touch or stay clear of another.
 */
#include <gtest/gtest.h>

#include "platform/report/report.h"

namespace {

using namespace report;

using TPages = std::vector<std::vector<std::string>>;

TPages PagesOf(const TPreparedReport& prepared) {
  TPages pages;
  for (const TPreparedPage& page : prepared.Pages) pages.push_back(page.BandNames());
  return pages;
}

TEST(TReportChildBandTest, ASummarysChildStartsAPageOfItsOwnAndPrintsOnlyWithItsParent) {
  struct TCase {
    const char* name;
    bool childVisible;
    bool parentPrints;
    TPages expected;
  };
  const std::vector<TCase> cases = {
      {"shown", true, true,
       {{"phTopo", "phTopoFilho", "mdLinha", "mdLinha", "suTotais", "rfRodape"},
        {"phTopo", "phTopoFilho", "csResumo", "rfRodape"}}},
      {"hidden", false, true, {{"phTopo", "phTopoFilho", "mdLinha", "mdLinha", "suTotais", "rfRodape"}}},
      {"parent left out", true, false, {{"phTopo", "phTopoFilho", "mdLinha", "mdLinha", "rfRodape"}}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    TReport r;
    r.OnDataRecord = [](int rec, bool& eof) { eof = rec > 2; };
    TBand& header = r.AddBand("phTopo", TBandType::Header, 30);
    header.AddChild("phTopoFilho", 20);
    r.AddBand("mdLinha", TBandType::Detail, 20);
    TBand& totals = r.AddBand("suTotais", TBandType::Summary, 40);
    totals.BeforePrint = [&c](TBand&, bool& print) { print = c.parentPrints; };
    TBand& summary = totals.AddChild("csResumo", 200);
    // The break belongs to the child, so the totals stay on the first page and the child opens a
    // second, where the header and footer bands print again. In the hidden case the break must not
    // leave an empty page behind.
    summary.PageBreaking = TPageBreaking::BeforePrint;
    summary.Visible = c.childVisible;
    TMemo& memo = summary.Add<TMemo>("mResumo", 0, 20, 400, 100);
    memo.SetText("RESUMO");
    r.AddBand("rfRodape", TBandType::Footer, 20).AlignToBottom = true;
    EXPECT_EQ(r.FindBand("csResumo"), &summary);
    // A band takes only one child, so a second call is refused.
    EXPECT_THROW(totals.AddChild("outra", 10), Exception);

    const TPreparedReport prepared = r.Prepare();
    EXPECT_EQ(PagesOf(prepared), c.expected);
    // Only the "shown" case has a second page to look at.
    if (prepared.Pages.size() < 2) continue;
    const TPlacedBand* placed = prepared.Pages[1].FindBand("csResumo");
    ASSERT_NE(placed, nullptr);
    // Under the page header and its child, with the summary's type and its own controls.
    EXPECT_EQ(placed->BandType, TBandType::Summary);
    EXPECT_EQ(placed->Rect.Top, prepared.Pages[1].FindBand("phTopoFilho")->Rect.Bottom());
    EXPECT_EQ(placed->Text(), "RESUMO");
  }
}

TEST(TReportChildBandTest, APageHeadersChildFollowsItOnEveryPageAndAFootersChildIsKeptFree) {
  TReport r;
  // 100 rows of 20 pixels need 2000, more than one page holds, so the header and footer must
  // repeat.
  r.OnDataRecord = [](int rec, bool& eof) { eof = rec > 100; };
  r.AddBand("phTopo", TBandType::Header, 30).AddChild("phTitulo", 40);
  r.AddBand("mdLinha", TBandType::Detail, 20);
  TBand& footer = r.AddBand("rfRodape", TBandType::Footer, 20);
  footer.AlignToBottom = true;
  footer.AddChild("rfRodapeFilho", 25);
  const TPreparedReport prepared = r.Prepare();
  ASSERT_GE(prepared.Pages.size(), 2u);
  const int bottom = 1123 - MmToPixels(10);
  int rows = 0;
  for (const TPreparedPage& page : prepared.Pages) {
    SCOPED_TRACE(page.PageNumber);
    const std::vector<std::string> names = page.BandNames();
    // Two header and two footer bands are the least a page can have; the indexes counted from the
    // end rely on it.
    ASSERT_GE(names.size(), 4u);
    EXPECT_EQ(names[0], "phTopo");
    EXPECT_EQ(names[1], "phTitulo");
    EXPECT_EQ(names[names.size() - 2], "rfRodape");
    EXPECT_EQ(names.back(), "rfRodapeFilho");
    EXPECT_EQ(page.Bands.back().Rect.Bottom(), bottom);
    // The rows stop above both footer bands.
    const TPlacedBand& last = page.Bands[names.size() - 3];
    // 45 is the footer's 20 plus its child's 25.
    EXPECT_LE(last.Rect.Bottom(), bottom - 45);
    rows += page.CountBands("mdLinha");
  }
  // No row may be lost or printed twice where a page ends.
  EXPECT_EQ(rows, 100);
}

}  // namespace
