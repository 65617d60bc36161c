// A wizard NF-e issued on the shop's clock and its portrait DANFE read back from the PDF (pdftotext): the report
// engine measures text with Qt, hence a program of its own on the offscreen platform.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "emissao_execucao_fixture.h"
#include "emission/assistente_nfe_blo.h"
#include "emission/emissor_nfe_factory.h"
#include "support/file_bytes.h"
#include "support/machine_zone.h"
#include "support/pdf_tools.h"
#include "support/recording_report_seams.h"

namespace {

// A wizard NF-e on the shop's clock (the company of SP, -03:00) whatever zone the machine keeps, authorised by a
// service that writes its receipt at +00:00: the stored times, the XML's dhEmi, dhSaiEnt and dhRecbto, and the
// portrait DANFE's emission, exit and protocol read back from its PDF all give the shop's time.
class EmissaoNFeRelogioDaLoja : public emissaoexecucaotest::EmissaoNFeExecucaoTest {
 protected:
  void TearDown() override {
    maquina.reset();
    emissaoexecucaotest::EmissaoNFeExecucaoTest::TearDown();
  }

  void Emitir(const char* zona) {
    maquina.emplace(EncodeDateTime(2026, 12, 14, 13, 20, 7));
    testsupport::TMaquinaNoFuso::Zona(zona);
    SetNowSource(nullptr);
    testsupport::TMaquinaNoFuso::RelogioDaEmpresa();
    sim_.Clock(1797254412, 0);  // 2026-12-14 13:20:12 UTC
    testsupport::TRecordingReportSeams seams;
    const std::string pdf = (pasta_.Path() / "danfe.pdf").string();
    seams.WhilePreviewing = [&pdf](const report::TPreparedReport&, const report::TPreviewRequest& pedido) {
      ASSERT_TRUE(pedido.SavePdf);
      pedido.SavePdf(pdf);
    };
    // The delivery prints as the program's does: the note reloaded by its key on the configured emitter.
    nfe::SetEntregaNFe({[](const std::string&, const std::string&, const std::string&) {},
                        [this](const std::string&, const std::string& chave) {
                          nfe::TEmissorNFe* emissor =
                              nfe::TEmissorNFeFactory::GetEmissorNFe(nfe::toNFe, dm_->FDConnection, nfe::toEmissao);
                          ASSERT_NE(emissor, nullptr);
                          ASSERT_FALSE(emissor->CarregarPelaChave(nfe::txNFe, chave, "").HasError);
                          emissor->Imprimir();
                        }});
    // In assembly with the exit proposed when the wizard opened; "PROSSEGUIR" on its header stamps the emission.
    Preparar({{"dtEmissao", "2026-12-14"}, {"hrEmissao", Variant()}, {"dtMovimentacao", "2026-12-14"},
              {"hrMovimentacao", "10:15:00"}});
    ASSERT_FALSE(HasFatalFailure());
    nfe::TAssistenteNFeBlo assistente(dm_->zqMovimentacao, dm_->zqItens);
    ASSERT_TRUE(assistente.GravarCabecalho({"[901] VENDA DE MERCADORIA", "[S] Sim", "[1] Normal", "[M] Montando",
                                            "[9] Sem frete"}));
    dm_->zqMovimentacao.Post();
    dm_->FDConnection.Commit();
    nfe::TEmissaoNFeBlo(dm_->zqMovimentacao, dm_->zqItens).EmitirNFe();
    ASSERT_TRUE(Caixas().empty()) << Caixas().front();

    EXPECT_EQ(Coluna("CONCAT_WS('|', stMov, dtEmissao, hrEmissao, dtMovimentacao, hrMovimentacao)"),
              "E|2026-12-14|10:20:07|2026-12-14|10:20:07");
    const std::string chave = Coluna("chaveNFe");
    std::string xml;
    for (const auto& f : std::filesystem::recursive_directory_iterator(pasta_.Path()))
      if (f.path().filename() == chave + "-nfe.xml") xml = ReadFileBytes(f.path());
    ASSERT_FALSE(xml.empty());
    EXPECT_NE(xml.find("<dhEmi>2026-12-14T10:20:07-03:00</dhEmi>"), std::string::npos) << xml.substr(0, 800);
    EXPECT_NE(xml.find("<dhSaiEnt>2026-12-14T10:20:07-03:00</dhSaiEnt>"), std::string::npos) << xml.substr(0, 800);
    EXPECT_NE(xml.find("<dhRecbto>2026-12-14T13:20:12+00:00</dhRecbto>"), std::string::npos);
    const std::string nProt = sim_.Note(chave).nProt;
    ASSERT_FALSE(nProt.empty());

    ASSERT_TRUE(std::filesystem::exists(pdf));
    const std::string texto = testsupport::PdfText(pdf, true);
    EXPECT_NE(texto.find("DANFE"), std::string::npos) << texto;
    EXPECT_EQ(Abaixo(pdf, {"DATA", "DA", "EMISSÃO"}), "14/12/2026");
    EXPECT_EQ(Abaixo(pdf, {"DATA", "SAÍDA", "/", "ENTRADA"}), "14/12/2026");
    EXPECT_EQ(Abaixo(pdf, {"HORA", "DA", "SAÍDA"}), "10:20:07");
    EXPECT_NE(texto.find(nProt + " 14/12/2026 10:20:12"), std::string::npos) << texto;
  }
  // The word printed right under a field's caption in the portrait's first page: the field's value.
  static std::string Abaixo(const std::string& pdf, const std::vector<std::string>& legenda) {
    const std::vector<testsupport::TPdfWord> palavras = testsupport::PdfWords(pdf);
    for (size_t i = 0; i + legenda.size() <= palavras.size(); ++i) {
      bool igual = palavras[i].Page == 1;
      for (size_t k = 0; igual && k < legenda.size(); ++k) igual = palavras[i + k].Text == legenda[k];
      if (!igual) continue;
      const double esquerda = palavras[i].XMin, direita = palavras[i + legenda.size() - 1].XMax + 40;
      const double base = palavras[i].YMax;
      const testsupport::TPdfWord* valor = nullptr;
      for (const auto& w : palavras)
        if (w.Page == 1 && w.YMin > base && w.YMin - base < 15 && w.XMin >= esquerda - 5 && w.XMax <= direita &&
            (!valor || w.YMin < valor->YMin))
          valor = &w;
      return valor ? valor->Text : "<nothing under " + legenda.back() + ">";
    }
    return "<no caption " + legenda.back() + ">";
  }
  std::optional<testsupport::TMaquinaNoFuso> maquina;
};

TEST_F(EmissaoNFeRelogioDaLoja, OnAMachineAtUtc) { Emitir("UTC"); }
TEST_F(EmissaoNFeRelogioDaLoja, OnAMachineAtSaoPaulo) { Emitir("America/Sao_Paulo"); }
TEST_F(EmissaoNFeRelogioDaLoja, OnAMachineAtLisbon) { Emitir("Europe/Lisbon"); }

}  // namespace
