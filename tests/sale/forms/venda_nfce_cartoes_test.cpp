// A counter sale as a shop with an NFC-e makes it, through the real window: five pens paid with two credit cards
// over the simulated card-client library, the NFC-e authorised by the loopback SEFAZ simulator and its DANFC-e
// shown in the preview (no receipt printer is configured), then F8 on the emptied window cancels that NFC-e at
// SEFAZ, its accounts and its stock, and shows the cancellation's DANFC-e. The NF-e headers come first.
#include "../finalizar_nfce_fixture.h"
#include "support/pdf_tools.h"
#include "support/recording_report_seams.h"
#include "venda_sitef_fixture.h"

#include <QTableView>

#include "support/modal.h"
#include "sale/forms/frm_cupons_recentes.h"

namespace {

namespace fs = std::filesystem;

class VendaNFCeCartoes : public saleformstest::VendaSiTef {
 protected:
  void SetUp() override {
    VendaSiTef::SetUp();
    if (HasFatalFailure()) return;
    saletest::LigarAmbienteNFCe();
    saletest::PrepararNFCe(Programa(), pasta.Path(), sefaz, 123);
    // The shop has no receipt printer: each DANFC-e opens in the preview, whose "Salvar PDF" is pressed.
    TConfigIni::GetInstance().MiniImpressora().SetFabricante(3);
    TConfigIni::GetInstance().SetPreVisualizarCFeNFCe(false);
    seams.WhilePreviewing = [this](const report::TPreparedReport&, const report::TPreviewRequest& pedido) {
      ASSERT_TRUE(pedido.SavePdf);
      const fs::path pdf = pasta.Path() / ("danfce" + std::to_string(pdfs.size()) + ".pdf");
      pedido.SavePdf(pdf.string());
      pdfs.push_back(testsupport::PdfText(pdf.string()));
    };
  }
  void TearDown() override {
    saletest::DesligarAmbienteNFCe();
    VendaSiTef::TearDown();
  }

  fakes::TSefazSimulator sefaz;
  testsupport::TRecordingReportSeams seams;
  std::vector<std::string> pdfs;
};

TEST_F(VendaNFCeCartoes, TwoCardsPayTheNFCeWhoseDanfceIsShownAndF8CancelsItAtSefaz) {
  sitef.roteiro.Escrever(siteftest::DialogosCliSiTef({"000111222", "000333444"}));
  sitef.Ligar();
  AbrirVenda();
  Finalizar([](TfrmFinalizaVendaBalcao& d) { Pagar(d, {{1, "12"}, {3, "8"}}); });

  // The sale: one authorised NFC-e, both cards confirmed once under documents of their own, stock moved.
  const std::string chave = Outra("SELECT chaveNfe FROM movimentacao");
  ASSERT_EQ(chave.size(), 44u) << ::testing::PrintToString(Mensagens());
  EXPECT_EQ(Outra("SELECT CONCAT(tpNota, ':', stMov) FROM movimentacao"), "NFCe:E");
  EXPECT_EQ(sefaz.Note(chave).cStat, 100);
  const std::vector<std::string> documentos = sitef.Documentos();
  ASSERT_EQ(documentos.size(), 2u);
  EXPECT_NE(documentos[0], documentos[1]);
  EXPECT_EQ(sitef.Livro(), (std::vector<std::string>{siteftest::TSiTefSimulado::Confirmado(documentos[0]),
                                                     siteftest::TSiTefSimulado::Confirmado(documentos[1])}));
  EXPECT_EQ(Outra("SELECT GROUP_CONCAT(valor ORDER BY valor SEPARATOR '|') FROM contas WHERE dtCancelamento IS NULL"),
            "8.00|12.00");
  EXPECT_EQ(Outra("SELECT estoque FROM produtos_estoque WHERE idProduto = 123"), "95");
  EXPECT_EQ(Impressas("000111222"), 2) << "each card's two copies";
  EXPECT_EQ(Impressas("000333444"), 2);
  ASSERT_EQ(pdfs.size(), 1u) << "the DANFC-e is shown";
  EXPECT_NE(pdfs[0].find("DOCUMENTO AUXILIAR DA NOTA FISCAL DE CONSUMIDOR"), std::string::npos) << pdfs[0];
  EXPECT_NE(pdfs[0].find(chave.substr(0, 4) + " " + chave.substr(4, 4)), std::string::npos) << pdfs[0];
  EXPECT_EQ(janela->cdsItens->rowCount(), 0);
  EXPECT_EQ(janela->focusWidget(), janela->edtLancamento);

  // F8 on the emptied window: the last NFC-e is listed, chosen, and cancelled with the operator's reason.
  respostas.Clear();
  respostas.porTexto["Deseja cancelar venda anteriores?"] = {IDYES};
  respostas.QueueTexto("DESISTENCIA DO CLIENTE");
  int listadas = -1;
  WhenModal<TfrmCancelamentoCFe>([&listadas](TfrmCancelamentoCFe* d) {
    ASSERT_NE(d, nullptr);
    listadas = d->zqCFe->rowCount();
    QTest::keyClick(d->DBGridEx1, Qt::Key_Return);
  });
  QTest::keyClick(janela->edtLancamento, Qt::Key_F8);
  EXPECT_EQ(listadas, 1);
  EXPECT_EQ(sefaz.Note(chave).cStat, 101) << ::testing::PrintToString(Mensagens());
  EXPECT_EQ(Outra("SELECT stMov FROM movimentacao"), "C");
  EXPECT_EQ(Outra("SELECT COUNT(*) FROM contas WHERE dtCancelamento IS NULL"), "0");
  EXPECT_EQ(Outra("SELECT estoque FROM produtos_estoque WHERE idProduto = 123"), "100");
  ASSERT_EQ(pdfs.size(), 2u) << "the cancellation's DANFC-e is shown";
  EXPECT_NE(pdfs[1].find(chave.substr(0, 4) + " " + chave.substr(4, 4)), std::string::npos) << pdfs[1];
  EXPECT_TRUE(seams.Prints.empty());
  EXPECT_EQ(janela->focusWidget(), janela->edtLancamento);
}

}  // namespace
