/*
 * Runs small reports and compares the totals their aggregates print in group footers and summaries
 * with sums worked out by hand. An aggregate follows one band: it takes a value when that band
 * prints and goes back to 0 after the band named in ResetAfter. Footers and summaries copy the
 * values into a label in BeforePrint, and the tests read those texts back from the prepared pages.
 * The callbacks capture local variables by reference, so the data must outlive each Prepare call.
 */
#include <gtest/gtest.h>

#include <iomanip>
#include <sstream>

#include "platform/report/report.h"

namespace {

using namespace report;

std::string Fixed(double v) {
  std::ostringstream s;
  s << std::fixed << std::setprecision(2) << v;
  return s.str();
}

// The texts of the bands of that name over all pages.
std::vector<std::string> TextsOf(const TPreparedReport& prepared, const std::string& name) {
  std::vector<std::string> texts;
  for (const TPreparedPage& page : prepared.Pages)
    for (const TPlacedBand& band : page.Bands)
      if (band.Name == name) texts.push_back(band.Text());
  return texts;
}

TEST(TReportAggregateTest, SumsAndCountsPerGroupAndOverallCountOnlyThePassesThatPrint) {
  struct TRow {
    std::string group;
    double value;
    bool prints;
  };
  struct TCase {
    const char* name;
    bool keepTogether;
    int repeat;  // rows per listed row, to run the groups over pages
    std::vector<std::string> footers;
    std::string summary;
  };
  // Group A prints 10.5 - 3.25 = 7.25 from two rows, as its 100 is left out. C prints no row yet
  // still gets a footer with zeros. Overall that is 7.25 + 0.75 + 0 + 1 = 9.00 from 4 rows in 4
  // groups. Repeating each row 40 times multiplies sums and row counts by 40, but not the number
  // of groups.
  const std::vector<TRow> rows = {{"A", 10.5, true}, {"A", -3.25, true}, {"A", 100, false},
                                  {"B", 0.75, true}, {"C", 2, false},    {"D", 1, true}};
  const std::vector<TCase> cases = {
      {"one page", false, 1, {"A 7.25 2", "B 0.75 1", "C 0.00 0", "D 1.00 1"}, "9.00 4 4"},
      {"kept together over pages", true, 40,
       {"A 290.00 80", "B 30.00 40", "C 0.00 0", "D 40.00 40"}, "360.00 160 4"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<TRow> data;
    for (const TRow& row : rows)
      for (int i = 0; i < c.repeat; ++i) data.push_back(row);
    TReport r;
    // Record numbers start at 1, so the end comes one past the size and the row is found at the
    // number less one.
    r.OnDataRecord = [&data](int rec, bool& eof) { eof = rec > static_cast<int>(data.size()); };
    auto current = [&data, &r]() -> const TRow& { return data[r.RecordNumber() - 1]; };
    TGroup& group = r.AddGroup("grupo", [&current] { return current().group; });
    group.KeepTogether = c.keepTogether;
    group.AddHeader("ghGrupo", 20);
    TBand& row = r.AddBand("mdLinha", TBandType::Detail, 18);
    row.BeforePrint = [&current](TBand&, bool& print) { print = current().prints; };
    int reads = 0;
    TAggregate& groupSum = r.AddSum("somaGrupo", row, [&current, &reads] {
      ++reads;
      return current().value;
    });
    TAggregate& groupCount = r.AddCount("contaGrupo", row);
    TAggregate& total = r.AddSum("somaGeral", row, [&current] { return current().value; });
    // Counts group headers rather than rows, which is why group C is included although none of its
    // rows print.
    TAggregate& records = r.AddCount("contaGeral", *group.Header());
    TBand& footer = group.AddFooter("gfGrupo", 22);
    // Only the two group aggregates start again after the footer; the overall ones have no reset
    // band and run through to the summary.
    groupSum.ResetAfter = groupCount.ResetAfter = &footer;
    TLabel& footerText = footer.Add<TLabel>("lTotalGrupo", 0, 0, 300, 16);
    footer.BeforePrint = [&](TBand&, bool&) {
      footerText.Caption = group.CurrentKey() + " " + Fixed(groupSum.Value()) + " " + std::to_string(groupCount.Count());
    };
    TBand& summary = r.AddBand("suTotal", TBandType::Summary, 22);
    TLabel& summaryText = summary.Add<TLabel>("lTotal", 0, 0, 300, 16);
    TAggregate& all = r.AddCount("linhas", row);
    summary.BeforePrint = [&](TBand&, bool&) {
      summaryText.Caption = Fixed(total.Value()) + " " + std::to_string(static_cast<int>(all.Value())) + " " +
                            std::to_string(records.Count());
    };
    EXPECT_EQ(r.FindAggregate("somaGeral"), &total);

    // Laid out twice: every layout starts the values from 0.
    for (int pass = 1; pass <= 2; ++pass) {
      SCOPED_TRACE("pass " + std::to_string(pass));
      // The counter belongs to the test, not to the report, so a new layout does not clear it.
      reads = 0;
      const TPreparedReport prepared = r.Prepare();
      // Only the repeated rows may run past two pages, which proves that the second case really
      // lays out groups across page ends.
      EXPECT_EQ(prepared.Pages.size() > 2, c.repeat > 1);
      EXPECT_EQ(TextsOf(prepared, "gfGrupo"), c.footers);
      EXPECT_EQ(TextsOf(prepared, "suTotal"), std::vector<std::string>{c.summary});
      // The value is read once per printed pass, never for a row left out.
      int printed = 0;
      for (const TRow& d : data) printed += d.prints;
      EXPECT_EQ(reads, printed);
      // Still 4 after the second pass; values carried over from the first would make it 8.
      EXPECT_EQ(records.Count(), 4);
    }
  }
}

TEST(TReportAggregateTest, ASumOverASubDetailsRowsStartsAgainAfterItsSummary) {
  const std::vector<std::vector<double>> items = {{1.5, 2.5}, {}, {10}};
  TReport r;
  r.OnDataRecord = [&items](int rec, bool& eof) { eof = rec > static_cast<int>(items.size()); };
  r.AddBand("mdNota", TBandType::Detail, 20);
  TSubDetail& sub = r.AddSubDetail("sdItens");
  // The outer record picks the list and the inner record is checked against its length. For the
  // empty second list, record 1 is already past the end.
  sub.OnDataRecord = [&](int rec, bool& eof) { eof = rec > static_cast<int>(items[r.RecordNumber() - 1].size()); };
  TBand& item = sub.AddBand("ddItem", TBandType::Detail, 18);
  TAggregate& sum = r.AddSum("somaItens", item, [&] { return items[r.RecordNumber() - 1][sub.RecordNumber() - 1]; });
  TAggregate& count = r.AddCount("contaItens", item);
  TBand& footer = sub.AddBand("suItens", TBandType::Summary, 20);
  sum.ResetAfter = count.ResetAfter = &footer;
  TLabel& text = footer.Add<TLabel>("lSoma", 0, 0, 300, 16);
  footer.BeforePrint = [&](TBand&, bool&) { text.Caption = Fixed(sum.Value()) + "/" + std::to_string(count.Count()); };
  // The empty list still prints its summary with zeros. Without the reset the last text would be
  // 14.00/3 instead of 10.00/1.
  EXPECT_EQ(TextsOf(r.Prepare(), "suItens"), (std::vector<std::string>{"4.00/2", "0.00/0", "10.00/1"}));
}

}  // namespace
