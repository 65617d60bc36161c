// The DANFC-e of an authorised NFC-e where the machine has no receipt printer: the finish shows the banded
// receipt in the preview, whose "Salvar PDF" writes it (read back with pdftotext); the preview is the Qt
// program's, hence this file here.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "../finalizar_nfce_fixture.h"
#include "support/file_bytes.h"
#include "support/machine_zone.h"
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

// On the shop's clock (the company of SP, -03:00) the sale's note carries one time whatever zone the machine
// keeps: the stored emission and stock times, the XML's dhEmi and the DANFC-e's "Emissão" agree to the second.
class RelogioDaLojaNFCe : public FinalizarVendaNFCeSemImpressora {
 protected:
  void Emitir(const char* zona) {
    maquina.emplace(EncodeDateTime(2024, 3, 3, 13, 15, 42));
    testsupport::TMaquinaNoFuso::Zona(zona);
    SetNowSource(nullptr);
    testsupport::TMaquinaNoFuso::RelogioDaEmpresa();
    fin->FinalizarVenda();
    ASSERT_TRUE(Textos().empty()) << Textos().front();
    EXPECT_EQ(Movimento("CONCAT_WS('|', dtEmissao, hrEmissao, dtMovimentacao, hrMovimentacao)"),
              "2024-03-03|10:15:42|2024-03-03|10:15:42");
    const std::string chave = Movimento("chaveNfe");
    ASSERT_EQ(chave.size(), 44u);
    std::string xml;
    for (const auto& f : std::filesystem::recursive_directory_iterator(pasta.Path()))
      if (f.path().filename() == chave + "-nfe.xml") xml = ReadFileBytes(f.path());
    ASSERT_FALSE(xml.empty());
    EXPECT_NE(xml.find("<dhEmi>2024-03-03T10:15:42-03:00</dhEmi>"), std::string::npos) << xml.substr(0, 800);
    ASSERT_TRUE(std::filesystem::exists(pdf));
    const std::string texto = testsupport::PdfText(pdf.string());
    EXPECT_NE(texto.find("03/03/2024 10:15:42"), std::string::npos) << texto;
  }
  void TearDown() override {
    maquina.reset();
    FinalizarVendaNFCeSemImpressora::TearDown();
  }
  std::optional<testsupport::TMaquinaNoFuso> maquina;
};

TEST_F(RelogioDaLojaNFCe, OnAMachineAtUtc) { Emitir("UTC"); }
TEST_F(RelogioDaLojaNFCe, OnAMachineAtSaoPaulo) { Emitir("America/Sao_Paulo"); }

}  // namespace
