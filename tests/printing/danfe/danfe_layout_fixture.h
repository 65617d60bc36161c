#pragma once
// What the layout tests share: the banded DANFE linked to the NF-e component with its PDF folder in the
// temporary folder, printing straight to the recording printer, the Brazilian format settings, and the texts
// a control placed on a page.
#include <string>

#include "printing/danfe/danfe_rl.h"
#include "printing/printing_fixture.h"
#include "support/format_settings_scope.h"
#include "support/recording_report_seams.h"

namespace layoutteste {

class TLayoutTest : public printingtest::TPrintingTest {
 protected:
  void SetUp() override {
    TPrintingTest::SetUp();
    danfe.SetDAZoNFe(&NFe);
    danfe.SetPathPDF((Pasta / "pdf").string());
    danfe.MostraPreview = false;
  }
  // The text lines of the control on the page (in the named band only, when one is given), joined by "\n".
  static std::string Texto(const report::TPreparedPage& pagina, const std::string& controle,
                           const std::string& banda = "") {
    std::string texto;
    for (const report::TPlacedBand& b : pagina.Bands) {
      if (!banda.empty() && b.Name != banda) continue;
      for (const report::TPlacedItem& item : b.Items)
        if (item.Kind == report::TItemKind::Text && item.Name == controle)
          texto += (texto.empty() ? "" : "\n") + item.Text;
    }
    return texto;
  }

  testformat::Scoped brasileiro{testformat::Brazilian()};
  testsupport::TRecordingReportSeams seams;
  nfe::TDAZoNFeDANFeRL danfe;
};

}  // namespace layoutteste
