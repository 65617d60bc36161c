/*
 * Checks how paper size, orientation, margins, unlimited height and scale turn into page and band
 * positions in pixels. Sizes are held in millimetres and converted at 96 pixels to the inch, so a
 * width given in pixels may come back slightly changed. Part of the tests ask the page setup
 * directly, the rest prepare a small report and measure its placed bands. Sizes and scales that
 * make no sense are refused when they are set, margins only when the report is laid out.
 */
#include <gtest/gtest.h>

#include "platform/report/report.h"

namespace {

using namespace report;

TEST(TPageSetupTest, PapersInReportPixels) {
  struct Case {
    const char* name;
    std::function<void(TPageSetup&)> set;
    int width, height;
    double widthMm;
  };
  // A width in pixels is rounded to whole millimetres and back: 275 pixels are 72.8 mm, kept as
  // 73, which are 276 pixels. With 302 the result is 80 mm and 302 again. The height stays that of
  // A4.
  const std::vector<Case> cases = {
      {"A4 portrait", [](TPageSetup&) {}, 794, 1123, 210},
      {"A4 landscape", [](TPageSetup& p) { p.SetOrientation(TOrientation::Landscape); }, 1123, 794, 297},
      {"custom 90 x 280", [](TPageSetup& p) { p.SetCustomSize(90, 280); }, 340, 1058, 90},
      {"302 pixels wide", [](TPageSetup& p) { p.SetPaperWidthPixels(302); }, 302, 1123, 80},
      {"275 pixels wide", [](TPageSetup& p) { p.SetPaperWidthPixels(275); }, 276, 1123, 73},
      // 240 pixels are 63.5 mm and 720 pixels 190.5 mm: halves go to the even millimetre.
      {"240 pixels wide", [](TPageSetup& p) { p.SetPaperWidthPixels(240); }, 242, 1123, 64},
      {"720 pixels wide", [](TPageSetup& p) { p.SetPaperWidthPixels(720); }, 718, 1123, 190},
  };
  for (const Case& c : cases) {
    TPageSetup page;
    c.set(page);
    EXPECT_EQ(page.WidthPixels(), c.width) << c.name;
    EXPECT_EQ(page.HeightPixels(), c.height) << c.name;
    EXPECT_DOUBLE_EQ(page.WidthMm(), c.widthMm) << c.name;
  }
}

TEST(TPageSetupTest, MarginsInMillimetresPlaceTheBands) {
  TReport r;
  // The order is left, top, right, bottom, as the checks below show with four different values.
  r.Page.SetMargins(5, 20, 15, 8);
  TBand& band = r.AddBand("de", TBandType::Detail, 20);
  band.Add<TLabel>("l", 10, 3, 50, 10).Caption = "x";
  r.AddBand("ft", TBandType::Footer, 10).AlignToBottom = true;
  // The page is copied out of the temporary report, so the band pointers taken from it below stay
  // valid.
  const TPreparedPage page = r.Prepare().Pages.at(0);
  const TPlacedBand* de = page.FindBand("de");
  EXPECT_EQ(de->Rect.Left, MmToPixels(5));
  EXPECT_EQ(de->Rect.Top, MmToPixels(20));
  EXPECT_EQ(de->Rect.Width, 794 - MmToPixels(5) - MmToPixels(15));
  // Items are placed in page coordinates: the left margin is already added to their position in
  // the band.
  EXPECT_EQ(de->FindItem("l")->Rect.Left, MmToPixels(5) + 10);
  EXPECT_EQ(page.FindBand("ft")->Rect.Bottom(), 1123 - MmToPixels(8));
}

TEST(TPageSetupTest, ARollIsOnePageAsTallAsItsContent) {
  TReport r;
  r.Page.SetCustomSize(80, 400);
  r.Page.SetMargins(1, 2, 1, 20);
  r.Page.SetUnlimitedHeight(true);
  // 200 rows of 15 pixels need 3000, about twice the 1512 pixels of the 400 mm paper, so a page of
  // fixed height would have to break.
  r.OnDataRecord = [](int rec, bool& eof) { eof = rec > 200; };
  r.AddBand("de", TBandType::Detail, 15);
  r.AddBand("ft", TBandType::Footer, 10).AlignToBottom = true;
  const TPreparedReport prepared = r.Prepare();
  ASSERT_EQ(prepared.Pages.size(), 1u);
  const TPreparedPage& page = prepared.Pages[0];
  EXPECT_EQ(page.Width, MmToPixels(80));
  // Margins, rows and footer add up to 8 + 3000 + 10 + 76 = 3094 pixels. The bottom margin is kept
  // under the footer.
  EXPECT_EQ(page.Height, MmToPixels(2) + 200 * 15 + 10 + MmToPixels(20));
  EXPECT_NEAR(page.PaperHeightMm, page.Height * 25.4 / 96, 1e-9);
  // On a roll there is no fixed bottom to hold the footer at, so it follows the last row directly.
  EXPECT_EQ(page.FindBand("ft")->Rect.Top, MmToPixels(2) + 200 * 15);

  // Content shorter than the paper: the roll still ends with it.
  TReport curto;
  curto.Page.SetCustomSize(80, 400);
  curto.Page.SetMargins(1, 2, 1, 20);
  curto.Page.SetUnlimitedHeight(true);
  curto.OnDataRecord = [](int rec, bool& eof) { eof = rec > 3; };
  curto.AddBand("de", TBandType::Detail, 15);
  EXPECT_EQ(curto.Prepare().Pages.at(0).Height, MmToPixels(2) + 3 * 15 + MmToPixels(20));
}

TEST(TPageSetupTest, AShortRollEndsUnderItsLastBand) {
  // Content far shorter than the design height: the roll is not padded out to it.
  TReport r;
  r.Page.SetCustomSize(80, 400);
  r.Page.SetMargins(1, 2, 1, 20);
  r.Page.SetUnlimitedHeight(true);
  // Without a data callback the detail prints exactly once, which makes this the shortest roll
  // with a row.
  r.AddBand("de", TBandType::Detail, 15);
  r.AddBand("ft", TBandType::Footer, 10).AlignToBottom = true;
  const TPreparedPage page = r.Prepare().Pages.at(0);
  EXPECT_EQ(page.FindBand("ft")->Rect.Top, MmToPixels(2) + 15);
  EXPECT_EQ(page.Height, MmToPixels(2) + 15 + 10 + MmToPixels(20));
}

TEST(TPageSetupTest, ScaleEnlargesEveryBandAndControl) {
  TReport r;
  // A factor of 1.25 turns the design values into whole pixels: height 40 into 50, left 8 into 10,
  // width 100 into 125 and the font from 8 to 10.
  r.SetScale(120.0 / 96.0);
  TBand& band = r.AddBand("de", TBandType::Detail, 40);
  TLabel& label = band.Add<TLabel>("l", 8, 4, 100, 20);
  label.Caption = "Escala";
  label.Font.Size = 8;
  band.Add<TShape>("s", 0, 36, 200, 4).Shape = TShape::HorizontalLine;
  const TPlacedBand de = r.Prepare().Pages.at(0).Bands.at(0);
  EXPECT_EQ(de.Rect.Height, 50);
  const TPlacedItem* text = de.FindItem("l");
  EXPECT_EQ(text->Clip, (TRect{de.Rect.Left + 10, de.Rect.Top + 5, 125, 25}));
  EXPECT_DOUBLE_EQ(text->Font.Size, 10);
  const TPlacedItem* line = de.FindItem("s");
  EXPECT_EQ(line->X2 - line->X1, 250);
  // The line runs through the middle of its shape: top 36 becomes 45, height 4 becomes 5, and half
  // of that in whole pixels is 2.
  EXPECT_EQ(line->Y1, de.Rect.Top + 45 + 2);
}

TEST(TPageSetupTest, RefusesSizesAndScalesOfZeroOrLessNamingTheValue) {
  struct Case {
    const char* named;
    std::function<void()> call;
  };
  const std::vector<Case> cases = {
      {"0", [] { TPageSetup().SetCustomSize(0, 100); }},
      {"-5", [] { TPageSetup().SetCustomSize(80, -5); }},
      {"0", [] { TPageSetup().SetPaperWidthPixels(0); }},
      {"-1", [] { TReport().SetScale(-1); }},
      {"0", [] { TReport().SetScale(0); }},
  };
  for (const Case& c : cases) {
    try {
      c.call();
      ADD_FAILURE() << c.named;
    } catch (const Exception& e) {
      // The message has to name the refused value, so that the caller can tell which number was
      // wrong.
      EXPECT_NE(e.Message().find(c.named), std::string::npos) << e.Message();
    }
  }
  // Margins that leave no room are refused when the report is laid out.
  TReport r;
  r.Page.SetCustomSize(20, 100);
  // Two margins of 10 mm on paper 20 mm wide leave a width of exactly zero.
  r.Page.SetMargins(10, 1, 10, 1);
  EXPECT_THROW(r.Prepare(), Exception);
}

}  // namespace
