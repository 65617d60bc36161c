#include <gtest/gtest.h>

#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/config_ini.h"
#include "payments/tef/dpos.h"
#include "sale/venda.h"
#include "sale/venda_impressao.h"
#include "impressora_diario.h"
#include "venda_fixture.h"

namespace fs = std::filesystem;

namespace {

// The question form of the TEF receipts, answered from a queue ("Não" once it is empty).
class TFormulariosRoteirizados : public IFormulariosVenda {
 public:
  // Each question uses up one answer. The false on an empty queue also ends a loop that would ask
  // for as long as the print fails.
  bool PerguntarReimpressao(const std::string& mensagem) override {
    perguntas.push_back(mensagem);
    if (respostas.empty()) return false;
    const bool r = respostas.front();
    respostas.pop_front();
    return r;
  }
  void ImprimirCupomTroca(const TDadosCupomTroca& dados) override { cupons.push_back(dados); }

  std::deque<bool> respostas;
  std::vector<std::string> perguntas;
  std::vector<TDadosCupomTroca> cupons;
};

class ComprovanteTEF : public saletest::VendaDbTest {
 protected:
  void SetUp() override {
    VendaDbTest::SetUp();
    // A fatal assertion in the base SetUp only returns from that function, so it must be checked
    // here before the rest relies on it.
    if (HasFatalFailure()) return;
    TConfigIni::DeleteInstance();
    fs::create_directories(cupons);
    TConfigIni::GetInstance().MiniImpressora().SetFabricante(1);
    TConfigIni::GetInstance().TEF().SetCaminhoCupom(cupons.string());
    TConfigIni::GetInstance().TEF().SetPDV(1);
    {
      // The inner block closes the stream, so the control file is complete before the library is
      // created. The two bars in the cupom line enclose the empty receipt line that the first
      // cancellation test expects as a blank.
      std::ofstream out(controle);
      out << "diario=" << diario.string() << "\npasta=" << cupons.string() << "\npdv=1\ncontrole=000123\n"
          << "cancelamento=000456\ncupom=CANCELAMENTO||VALOR 10,00\n";
    }
    setenv("DTEF_FAKE_CONTROLE", controle.c_str(), 1);
    ServicoTef = std::make_shared<TDPOS>(std::string(VELMORA_FAKE_DTEF_DIR) + "/completa/DPOSDRV.so");
    formularios = std::make_shared<TFormulariosRoteirizados>();
    SetFormulariosVenda(formularios);
    // Printers made by this factory report to the same journal, so a test can change falhar,
    // falhas or spooler after the sale exists.
    SetFabricaMiniImpressora([this] { return std::make_unique<saletest::TImpressoraDiario>(impressora); });
    SetSleepHandler([this](int ms) { pausas.push_back(ms); });
    venda = std::make_unique<TVenda>(Programa(), TModoVenda::VendaBalcao);
  }
  void TearDown() override {
    venda.reset();
    unsetenv("DTEF_FAKE_CONTROLE");
    VendaDbTest::TearDown();
  }
  // The library's journal, without its loads.
  std::vector<std::string> Chamadas() const {
    std::vector<std::string> r;
    std::ifstream in(diario);
    // Cutting at the parenthesis leaves the bare function name. A line without one is kept whole,
    // because find then gives npos.
    for (std::string l; std::getline(in, l);)
      if (l != "load" && l != "unload") r.push_back(l.substr(0, l.find('(')));
    return r;
  }
  size_t Erros() const {
    size_t n = 0;
    // Text, title and flags must all match, so a dialog that differs in one of them is not
    // counted.
    for (const TDialogCall& c : dialogs.CallsOf(TDialogCallKind::Mensagem))
      if (c.Texto == "Erro de Conexão com a Impressora." && c.Titulo == "TEF" && c.Flags == 16) ++n;
    return n;
  }

  fs::path cupons = pasta.Path() / "cupons", diario = pasta.Path() / "diario.txt",
           controle = pasta.Path() / "controle.txt";
  saletest::TDiarioImpressora impressora;
  std::shared_ptr<TFormulariosRoteirizados> formularios;
  std::vector<int> pausas;
  std::unique_ptr<TVenda> venda;
};

TEST_F(ComprovanteTEF, WithoutAPrinterTheReceiptCountsAsPrinted) {
  TConfigIni::GetInstance().MiniImpressora().SetFabricante(3);
  SetFabricaMiniImpressora(nullptr);
  EXPECT_TRUE(venda->ImprimirComprovanteTEF("123"));
  const TReturnBoolean r = venda->ImprimirTEF("123");
  EXPECT_TRUE(r.Value);
  EXPECT_FALSE(r.HasError);
  EXPECT_TRUE(dialogs.Calls().empty());
  EXPECT_TRUE(formularios->perguntas.empty());
}

TEST_F(ComprovanteTEF, ACancellationPrintedAtOnceAsksNothingAndFinishesNothing) {
  venda->CancelarTEF();
  EXPECT_EQ(impressora.linhas, (std::vector<std::string>{"CANCELAMENTO", " ", "VALOR 10,00"}))
      << "an empty receipt line becomes one blank";
  EXPECT_TRUE(impressora.linhaALinha);
  EXPECT_EQ(impressora.impressoes, 1);
  EXPECT_TRUE(formularios->perguntas.empty());
  EXPECT_EQ(Chamadas(), (std::vector<std::string>{"TransacaoCancelamentoPagamento", "ConfirmaCartao"}));
}

TEST_F(ComprovanteTEF, AFailedCancellationPrintAsksUntilNoThenFinishes) {
  impressora.falhar = true;
  // The first print fails and is answered yes, the second fails and is answered no: two questions,
  // two error dialogs, and only then FinalizaTransacao.
  formularios->respostas = {true, false};
  venda->CancelarTEF();
  EXPECT_EQ(formularios->perguntas,
            (std::vector<std::string>(2, "Deseja continuar a impressão do Comprovante?")));
  EXPECT_EQ(Erros(), 2u);
  EXPECT_EQ(Chamadas(), (std::vector<std::string>{"TransacaoCancelamentoPagamento", "ConfirmaCartao",
                                                  "FinalizaTransacao"}));
}

TEST_F(ComprovanteTEF, AFailedSalePrintAsksOnceAndNoGivesUp) {
  // The temporary stream closes at the end of the statement, so the file is ready to print. Its
  // name is the control number 123 padded to six digits.
  std::ofstream(cupons / "000123.001") << "VIA CLIENTE\n";
  impressora.falhar = true;
  formularios->respostas = {false};
  TReturnBoolean r = venda->ImprimirTEF("123");
  EXPECT_TRUE(r.Value) << "the operator gave up printing";
  EXPECT_TRUE(r.HasError);
  EXPECT_EQ(formularios->perguntas.size(), 1u);
  EXPECT_EQ(Erros(), 1u);

  // The printer still fails. Value now tells the caller to go on, while HasError reports the
  // failure in both cases.
  formularios->respostas = {true};
  r = venda->ImprimirTEF("123");
  EXPECT_FALSE(r.Value) << "\"Sim\": the window prints again";
  EXPECT_TRUE(r.HasError);
  EXPECT_EQ(formularios->perguntas.size(), 2u);
}

TEST_F(ComprovanteTEF, ASpoolerModelWaitsAndAsksTheOperator) {
  std::ofstream(cupons / "000123.001") << "VIA CLIENTE\n";
  impressora.spooler = true;
  // The replies are taken in order: 6 makes the first print count as done, 7 makes the second one
  // fail. Each print waits 3000 ms, recorded rather than slept.
  dialogs.QueueMensagem(6);
  dialogs.QueueMensagem(7);
  EXPECT_TRUE(venda->ImprimirComprovanteTEF("123"));
  EXPECT_FALSE(venda->ImprimirComprovanteTEF("123"));
  EXPECT_EQ(pausas, (std::vector<int>{3000, 3000}));
  ASSERT_EQ(dialogs.Calls().size(), 2u);
  EXPECT_EQ(dialogs.Last().Texto, "Impressão ocorreu normalmente?");
  EXPECT_EQ(dialogs.Last().Titulo, "TEF");
  EXPECT_EQ(dialogs.Last().Flags, 36);
}

TEST_F(ComprovanteTEF, TheReprintIsOfferedUntilAPrintSucceeds) {
  // Two prints fail and the third works, so the third answer stays unused. The library is asked
  // for the receipt once, whatever the number of prints.
  impressora.falhas = 2;
  formularios->respostas = {true, true, true};
  venda->ReimprimirTEF();
  EXPECT_EQ(formularios->perguntas.size(), 2u) << "the third print succeeded";
  EXPECT_EQ(impressora.impressoes, 1);
  EXPECT_EQ(impressora.linhas.back(), "VALOR 10,00");
  EXPECT_EQ(Chamadas(), std::vector<std::string>{"TransacaoReimpressaoCupom"});
}

}  // namespace
