// The NFC-e finish of a sale paid by card through the SiTef back-end over the simulated card-client library:
// a note that SEFAZ rejects leaves the sale written for a later emission, and the card payments are still
// printed and confirmed.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "payments/tef/tef_fixture.h"
#include "finalizar_nfce_fixture.h"
#include "impressora_diario.h"
#include "sale/venda_impressao.h"

namespace {

class FinalizarNFCeSiTef : public saletest::FinalizarVendaNFCe {
 protected:
  void SetUp() override {
    FinalizarVendaNFCe::SetUp();
    if (HasFatalFailure()) return;
    sitef.Preparar(agora);
    // No DANFC-e is printed for a rejected note: the receipt printer only gets the card receipts, and each
    // print notes how many finishing calls the library had by then.
    SetFabricaMiniImpressora([this] {
      livroNaImpressao.push_back(sitef.roteiro.Livro().size());
      return std::make_unique<saletest::TImpressoraDiario>(impressora);
    });
  }
  void TearDown() override {
    sitef.Desligar();
    FinalizarVendaNFCe::TearDown();
  }
  // A card payment of the finish dialog, as its card dialog makes it; the customer takes a few seconds.
  void PagarCartao(const char* valor) {
    agora += 5.0 / 86400;
    TTransacao t;
    t.NomeFormaPG = "[03] CREDITO";
    t.Tipo = ttCredito;
    t.TipoOperacao = toAV;
    t.Valor = Currency::Parse(valor);
    ASSERT_TRUE(ServicoTef->EfetuaTransacao(t));
  }

  siteftest::TSiTefSimulado sitef{pasta.Path()};
  std::vector<size_t> livroNaImpressao;
};

TEST_F(FinalizarNFCeSiTef, ARejectedNoteStillPrintsAndConfirmsTheCardPayments) {
  sitef.roteiro.Escrever(siteftest::DialogosCliSiTef({"000111222", "000333444"}));
  sitef.Ligar();
  ServicoTef->SetValor(Currency::Parse("10"));
  PagarCartao("6");
  PagarCartao("4");
  const std::vector<std::string> documentos = sitef.Documentos();
  ASSERT_EQ(documentos.size(), 2u);
  sefaz.Script("NfeAutorizacao", fakes::TSefazScript::Items({539}));

  fin->FinalizarVenda();
  const std::vector<std::string> textos = Textos();
  ASSERT_FALSE(textos.empty());
  // With cards pending the sale is never offered for cancelling.
  EXPECT_EQ(textos.back().rfind("Ocorreu um erro ao emitir NFCe\r", 0), 0u) << textos.back();
  EXPECT_NE(textos.back().find("\rVá em Estoque >> Saída no Estoque, para emitir o NFCe pendente."), std::string::npos);
  for (const std::string& t : textos) EXPECT_EQ(t.find("Deseja cancelar a operação?"), std::string::npos) << t;
  EXPECT_EQ(Movimento("CONCAT(tpNota, ':', stMov)"), "NFCe:M") << "written, for a later emission";
  EXPECT_EQ(sitef.Livro(), (std::vector<std::string>{siteftest::TSiTefSimulado::Confirmado(documentos[0]),
                                                      siteftest::TSiTefSimulado::Confirmado(documentos[1])}));
  EXPECT_TRUE(sitef.Backups().empty());
  // Each card's two copies were printed before anything was confirmed.
  EXPECT_EQ(livroNaImpressao, (std::vector<size_t>{0, 0}));
  for (const char* nsu : {"000111222", "000333444"})
    EXPECT_EQ(std::count(impressora.linhas.begin(), impressora.linhas.end(), nsu), 2) << nsu;
  EXPECT_EQ(janela->limpezas, 1);
}

TEST_F(FinalizarNFCeSiTef, TheCardReceiptsReachTheSalesReceiptPrinter) {
  // The receipt printer of the settings itself (maker 1, whose port is a file), not the journal. Each print
  // opens the port anew, and opening a file port starts the file again: what it holds at the end is the last
  // print of the finish, the card receipts.
  SetFabricaMiniImpressora(nullptr);
  sitef.roteiro.Escrever(siteftest::DialogosCliSiTef({"000111222"}));
  sitef.Ligar();
  ServicoTef->SetValor(Currency::Parse("10"));
  PagarCartao("10");
  const std::vector<std::string> documentos = sitef.Documentos();
  ASSERT_EQ(documentos.size(), 1u);

  fin->FinalizarVenda();
  EXPECT_TRUE(Textos().empty()) << Textos().front();
  ASSERT_EQ(Movimento("chaveNfe").size(), 44u);
  const std::string bobina = Bobina();
  size_t copias = 0;
  for (size_t p = bobina.find("000111222"); p != std::string::npos; p = bobina.find("000111222", p + 1)) ++copias;
  EXPECT_EQ(copias, 2u) << bobina;
  EXPECT_NE(bobina.find("VIA LOJA"), std::string::npos) << bobina;
  EXPECT_EQ(sitef.Livro(), std::vector<std::string>{siteftest::TSiTefSimulado::Confirmado(documentos[0])});
  EXPECT_EQ(janela->limpezas, 1);
}

}  // namespace
