// The HTML output: every page a box of its size with its texts (escaped) and pictures where the layout put them.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/report/report.h"
#include "platform/rtl/file_error.h"
#include "support/temp_dir.h"

namespace {

using namespace report;

TEST(HtmlOutputTest, PagesWithTheirTextsAndPictures) {
  TReport r;
  r.Page.SetCustomSize(80, 100);
  // With zero margins, band positions equal page positions, so the label at 10, 5 has to come out
  // as exactly left:10px;top:5px.
  r.Page.SetMargins(0, 0, 0, 0);
  TBand& band = r.AddBand("de", TBandType::Detail, 60);
  band.Add<TLabel>("l", 10, 5, 200, 20).Caption = "Preço <total> & \"troco\"";
  TImage& image = band.Add<TImage>("img", 10, 30, 20, 20);
  image.Picture = TBitmap(4, 4, 1);
  const TPreparedReport prepared = r.Prepare();

  testsupport::TempDir dir;
  const std::string file = (dir / "relatorio.html").string();
  WriteHtmlFile(prepared, "Extrato <1>", file);
  std::ifstream in(file, std::ios::binary);
  std::stringstream html;
  html << in.rdbuf();
  const std::string text = html.str();
  EXPECT_NE(text.find("<title>Extrato &lt;1&gt;</title>"), std::string::npos);
  EXPECT_NE(text.find("Preço &lt;total&gt; &amp; &quot;troco&quot;"), std::string::npos);
  EXPECT_NE(text.find("left:10px;top:5px;"), std::string::npos);
  // The bytes "BM" that start every BMP file begin with "Qk" in base64, so this proves that a
  // bitmap is embedded, without fixing its content.
  EXPECT_NE(text.find("src=\"data:image/bmp;base64,Qk"), std::string::npos);
  EXPECT_NE(text.find("width:" + std::to_string(MmToPixels(80)) + "px"), std::string::npos);

  // The parent folder does not exist, so the failure comes from the file system and is an
  // EFileError.
  EXPECT_THROW(WriteHtmlFile(prepared, "x", (dir / "sem_pasta" / "r.html").string()), EFileError);
  // A report without pages is refused instead of giving an empty document.
  EXPECT_THROW(RenderHtml(TPreparedReport(), "x"), Exception);
}

}  // namespace
