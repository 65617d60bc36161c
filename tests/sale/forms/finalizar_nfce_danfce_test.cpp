// The DANFC-e of an authorised NFC-e where the machine has no receipt printer: the finish shows the banded
// receipt in the preview, whose "Salvar PDF" writes it (read back with pdftotext); the preview is the Qt
// program's, hence this file here.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "../finalizar_nfce_fixture.h"
#include "support/pdf_tools.h"
#include "support/recording_report_seams.h"

namespace {

class FinalizarVendaNFCeSemImpressora : public saletest::FinalizarVendaNFCe {
 protected:
  void SetUp() override {
    FinalizarVendaNFCe::SetUp();
    if (HasFatalFailure()) return;
    TConfigIni::GetInstance().MiniImpressora().SetFabricante(3);
    TConfigIni::GetInstance().SetPreVisualizarCFeNFCe(false);
    seams.WhilePreviewing = [this](const report::TPreparedReport&, const report::TPreviewRequest& pedido) {
      ASSERT_TRUE(pedido.SavePdf);
      pedido.SavePdf(pdf.string());
    };
  }

  testsupport::TRecordingReportSeams seams;
  std::filesystem::path pdf = pasta.Path() / "danfce.pdf";
};

TEST_F(FinalizarVendaNFCeSemImpressora, TheAuthorisedNotesDanfceIsPreviewedAndCanBeSavedAsPdf) {
  fin->FinalizarVenda();
  EXPECT_TRUE(Textos().empty()) << Textos().front();
  const std::string chave = Movimento("chaveNfe");
  ASSERT_EQ(chave.size(), 44u);
  ASSERT_EQ(seams.Previews.size(), 1u);
  EXPECT_TRUE(seams.Prints.empty());
  ASSERT_TRUE(std::filesystem::exists(pdf));
  const std::string texto = testsupport::PdfText(pdf.string());
  EXPECT_NE(texto.find("DOCUMENTO AUXILIAR DA NOTA FISCAL DE CONSUMIDOR"), std::string::npos) << texto;
  EXPECT_NE(texto.find("UN X 10,00"), std::string::npos) << texto;
  EXPECT_NE(texto.find(chave.substr(0, 4) + " " + chave.substr(4, 4)), std::string::npos) << texto;
  EXPECT_TRUE(Bobina().empty());
  EXPECT_EQ(janela->limpezas, 1);
}

}  // namespace
