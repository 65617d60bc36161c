/*
 * Exercises the Pay step of a sale against a test database, from typed amounts to the payment list
 * handed to the sale. A test fills text fields, queues the answers of the payment windows and
 * message boxes, and calls Pagar. It then checks the result code, the recorded dialogs and
 * requests, and the payment lines. A second fixture adds a simulated integrator program and checks
 * the log of methods it received. Answers, settings and services must be in place before Pagar
 * runs, because the payment asks for them on the way.
 */
#include "sale/finalizacao_venda.h"

#include <gtest/gtest.h>

#include <deque>
#include <fstream>
#include <map>
#include <filesystem>
#include <optional>
#include <stdexcept>

#include "base/config_ini.h"
#include "base/empresa.h"
#include "base/file_routines.h"
#include "base/scrambler.h"
#include "base/text_routines.h"
#include "sat/sat_fixture.h"
#include "sat/sat_integrador.h"
#include "database/sql_helpers.h"
#include "entities/pessoa_dto.h"
#include "sale/venda.h"
#include "support/currency_text.h"
#include "support/tef_nulo.h"
#include "venda_fixture.h"

namespace {

// The dialog's windows as the Pay step sees them: answers from queues, every request recorded.
class TJanelasRoteirizadas : public IJanelasFinalizacao {
 public:
  int QtdeMaquinetas() override { return maquinas; }
  // The code is recorded before the answer is looked up, so refused attempts count in pix too.
  // With no answer queued the PIX counts as unpaid.
  bool PagarPIX(const TFormaPgtoDto& linha) override {
    pix.push_back(linha.CodTipoPg);
    return Proxima(respostasPix, false);
  }
  // The request is stored before anything can fail, so tests can count cancelled and failing
  // charges. desconto is written only on approval, so a cancelled charge leaves the caller's value
  // alone.
  bool PagarTEF(const TOperacaoCartao& operacao, Currency& desconto) override {
    tef.push_back(operacao);
    // Throwing comes before the queue is touched, so a queued answer survives a simulated pinpad
    // failure.
    if (falharTef) throw std::runtime_error("pinpad desligado");
    if (respostasTef.empty()) return false;
    const std::optional<Currency> r = respostasTef.front();
    respostasTef.pop_front();
    // The nullopt has already been popped here: a Cancel uses up its place in the queue, and the
    // next request gets the next answer.
    if (!r) return false;
    desconto = *r;
    return true;
  }
  // Follows the same protocol as PagarTEF: record first, then answer. An empty queue and a queued
  // nullopt both mean not paid, and dados changes only when real data were queued.
  bool PagarPOS(const TOperacaoCartao& operacao, TDadosPOS& dados) override {
    pos.push_back(operacao);
    if (respostasPos.empty()) return false;
    const std::optional<TDadosPOS> r = respostasPos.front();
    respostasPos.pop_front();
    if (!r) return false;
    dados = *r;
    return true;
  }
  void HabilitarPaineis(bool habilitar) override { paineis.push_back(habilitar); }
  void BloquearPagamentosEfetuados() override { ++bloqueios; }

  // Pops the oldest answer, or returns padrao when the queue is empty, so a test that queues too
  // few answers gets the default instead of reading an empty deque.
  template <class T>
  static T Proxima(std::deque<T>& fila, T padrao) {
    if (fila.empty()) return padrao;
    T r = fila.front();
    fila.pop_front();
    return r;
  }

  int maquinas = 0;
  bool falharTef = false;
  std::deque<bool> respostasPix;
  std::deque<std::optional<Currency>> respostasTef;  // nullopt: the dialog answered Cancel
  std::deque<std::optional<TDadosPOS>> respostasPos;
  std::vector<std::string> pix;
  std::vector<TOperacaoCartao> tef, pos;
  // Arguments of HabilitarPaineis in call order. Tests compare the whole vector, so an additional
  // call would fail them even with the right last value.
  std::vector<bool> paineis;
  int bloqueios = 0;
};

// A TEF service that keeps the sale's transactions and records the cycle's end.
class TTefFinalizacao : public testsupport::TTefNulo {
 public:
  // The count rises before the failure is raised, so a failing end of the cycle still shows up in
  // finalizacoes.
  bool FinalizaTransacao() override {
    ++finalizacoes;
    // The text carries its own method name and a carriage return; the CancelaTef test checks that
    // both survive when the caller puts its own prefix in front.
    if (falhar) throw std::runtime_error("TTefFinalizacao.FinalizaTransacao\rsem gerenciador");
    return true;
  }
  TDadosNFCe GetDadosNFCe() override { return dados; }

  TDadosNFCe dados;
  int finalizacoes = 0;
  bool falhar = false;
};

// Each test starts with a counter sale of one item worth 100 and a known set of payment types,
// already bound to a TFinalizacaoVenda. Amounts in the tests are to be read against that 100
// unless more items are added.
class FinalizacaoVenda : public saletest::VendaDbTest {
 protected:
  void SetUp() override {
    VendaDbTest::SetUp();
    // A fatal assertion in the base SetUp only returns from that function, so without this check
    // the rest would run on a half-built fixture.
    if (HasFatalFailure()) return;
    // The settings object is a singleton and would outlive a test. Dropping it keeps changes such
    // as the TEF switch set by AtivarTEF from reaching the next one.
    TConfigIni::DeleteInstance();
    DadosEmpresa.UF = "SP";
    // The table is emptied first so that the catalogue holds exactly the seven rows below. The
    // index constants and the expected list counts depend on that.
    Exec("DELETE FROM tipo_pg");
    // The tPag number decides how a line is treated, not the description: 3, 4 and 10 are cards, 5
    // is not. Both 17 and 18 have tPag 17, but 18 has no key, which lets PixLines test the two
    // paths.
    Exec("INSERT INTO tipo_pg (codTipoPg, descricao, parcelado, tPag, tpPix, chavePix) VALUES "
         "('01', 'DINHEIRO', 'N', 1, NULL, NULL), ('03', 'CREDITO', 'S', 3, NULL, NULL), "
         "('04', 'DEBITO', 'N', 4, NULL, NULL), ('05', 'CREDIARIO', 'S', 5, NULL, NULL), "
         "('10', 'ALIMENTACAO', 'N', 10, NULL, NULL), ('17', 'PIX', 'N', 17, 'E', 'chave@loja'), "
         "('18', 'PIX SEM CHAVE', 'N', 17, NULL, NULL)");
    venda = std::make_unique<TVenda>(Programa(), TModoVenda::VendaBalcao);
    venda->AddItem(Item("100"));
    fin = std::make_unique<TFinalizacaoVenda>(Programa());
    // Several tests call SetVenda again on the same sale to begin a new payment: lines already
    // marked as charged can then be charged once more.
    fin->SetVenda(*venda);
  }
  // fin was given a reference to the sale, so it is destroyed before the sale it refers to.
  void TearDown() override {
    fin.reset();
    venda.reset();
    VendaDbTest::TearDown();
  }
  // Every at-sight field at 0 but those given (catalogue index, amount).
  TCamposFinalizacao Campos(std::initializer_list<std::pair<int, const char*>> valores) const {
    TCamposFinalizacao c;
    // One text per at-sight catalogue line, because the position in AVista is the catalogue index.
    // Campos({{kDinheiro, "40,00"}, {kCredito, "60,00"}}) fills positions 0 and 1 and leaves the
    // other five at "0,00".
    c.AVista.assign(static_cast<size_t>(fin->QtdeAVista()), "0,00");
    for (const auto& [i, v] : valores) c.AVista[static_cast<size_t>(i)] = v;
    c.Credito = "0,00";
    // Only the first deferred row gets values here. Its amount of 0 means no deferred payment, so
    // Tipo 0 and today's date are just placeholders until a test sets them.
    c.Prazo[0].Valor = "0,00";
    c.Prazo[0].Tipo = 0;
    c.Prazo[0].Vencimento = Date();
    c.VAcrescimo = c.VDesconto = "0";
    return c;
  }
  // The same janelas object serves all presses of a test, so its recorded requests add up across
  // calls; expected sizes are running totals.
  TResultadoPagar Pagar(const TCamposFinalizacao& c) { return fin->Pagar(c, janelas); }
  // TEF needs both the setting and a service. The fixture keeps its own typed pointer to the
  // service, so tests can fill the card data and read the counters. A second call installs a fresh
  // service with empty data.
  void AtivarTEF() {
    TConfigIni::GetInstance().TEF().SetAtivarTEF(true);
    tef = std::make_shared<TTefFinalizacao>();
    ServicoTef = tef;
  }
  // The row is inserted before SetCliente, so the customer exists when the sale gets its id.
  // limite goes into the SQL without quotes and must be a number with a decimal point, if any.
  void Cliente(int id, const char* limite) {
    Exec("INSERT INTO pessoas (idPessoa, razaoSocial, limiteCredito) VALUES (" + std::to_string(id) +
         ", 'CLIENTE', " + limite + ")");
    venda->SetCliente(id);
  }
  // Adds an account for a customer. With a due date already past, as in 2024-03-01, the customer
  // counts as overdue, and the amount also uses up credit limit. valor is pasted unquoted,
  // vencimento is quoted here.
  void Conta(int pessoa, const char* vencimento, const char* valor) {
    Exec(std::string("INSERT INTO contas (tpOrigem, idOrigem, tipo, status, idPessoa, historico, idCaixa, "
                     "dtLancamento, dtVencimento, valor, codTipoPg) VALUES ('VEN', 1, 'C', 'A', ") +
         std::to_string(pessoa) + ", 'VENDA', 1, '2024-01-01', '" + vencimento + "', " + valor + ", '01')");
  }
  // The password is stored encoded, never as typed. Tests compare against the same Codificar call,
  // which works because equal input gives equal output.
  void SenhaCliente(const std::string& senha) {
    SetConfig("InfoGeral", "SenhaCliente", Variant(Codificar(senha, ChaveConfig, kAlfabetoGeral)), Programa(),
              false);
  }
  // Returns the encoded text, so it must be compared with an encoded value and not with the digits
  // themselves.
  std::string SenhaGuardada() { return GetConfig("InfoGeral", "SenhaCliente", Variant(""), Programa()).AsString(); }

  std::unique_ptr<TVenda> venda;
  std::unique_ptr<TFinalizacaoVenda> fin;
  TJanelasRoteirizadas janelas;
  // Null until AtivarTEF runs.
  std::shared_ptr<TTefFinalizacao> tef;
};

// Catalogue order: 01 DINHEIRO, 03 CREDITO, 04 DEBITO, 05 CREDIARIO, 10 ALIMENTACAO, 17 PIX, 18 PIX SEM CHAVE.
constexpr int kDinheiro = 0, kCredito = 1, kDebito = 2, kCrediario = 3, kPix = 5, kPixSemChave = 6;

// Checks both edges of the paid amount. One cent below the total stops with the shortfall text,
// and change has to stay under one million.
TEST_F(FinalizacaoVenda, ShortfallAndChangeLimit) {
  struct Caso {
    const char* pago;
    std::vector<std::string> textos;
    TResultadoPagar resultado;
  };
  // With a total of 100,00, paying 1000100,00 leaves change of exactly 1.000.000,00, which is
  // refused, while 1000099,99 leaves 999.999,99 and passes. The two refusals also return different
  // codes, so the expected result is part of each case.
  const std::vector<Caso> casos = {
      {"99,99", {"Ainda falta R$ 0,01."}, TResultadoPagar::PararSemResultado},
      {"1000100,00",
       {"O troco deve ser menor que 1.000.000,00.\r\nPor favor reduza o valor do(s) pagamento(s)."},
       TResultadoPagar::PararPrimeiro},
      {"1000099,99", {}, TResultadoPagar::Ok},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.pago);
    // Textos collects the messages since the last Clear; without this, a case would also see the
    // text of the one before it.
    dialogs.Clear();
    const TCamposFinalizacao campos = Campos({{kDinheiro, c.pago}});
    fin->CalcularTotais(campos);
    EXPECT_EQ(Pagar(campos), c.resultado);
    EXPECT_EQ(Textos(), c.textos);
  }
  // Holds for the last case, the only one that was accepted.
  EXPECT_EQ(venda->GetTroco(), C("999999.99"));
}

// EnterPaga tolerates a gap of one cent: 99,99 of 100,00 passes and 99,98 does not. Pagar is
// stricter and stops at 99,99 with the shortfall message, as the test above shows.
TEST_F(FinalizacaoVenda, EnterPaysFromOneCentShort) {
  for (const auto& [pago, paga] : {std::pair{"99,99", true}, {"99,98", false}, {"100,00", true}}) {
    fin->CalcularTotais(Campos({{kDinheiro, pago}}));
    EXPECT_EQ(fin->EnterPaga(), paga) << pago;
  }
}

// The sale allows partial payment, so a shortfall turns into a question instead of a plain
// refusal. 50,00 in cash and 10,00 deferred leave 40,00 of the 100,00. Yes is then refused because
// of the deferred part, and No stops without a result.
TEST_F(FinalizacaoVenda, PartialPaymentOnlyAtSight) {
  venda->SetPagamentoParcial(true);
  TCamposFinalizacao c = Campos({{kDinheiro, "50,00"}});
  c.Prazo[0].Valor = "10,00";
  dialogs.QueueMensagem(IDYES);
  EXPECT_EQ(Pagar(c), TResultadoPagar::Parar);
  EXPECT_EQ(Textos(), (std::vector<std::string>{
                          "Ainda falta R$ 40,00\r\nDeseja realizar um pagamento parcial da conta?",
                          "Pagamento parcial só é permitido à vista."}));
  dialogs.Clear();
  dialogs.QueueMensagem(IDNO);
  EXPECT_EQ(Pagar(c), TResultadoPagar::PararSemResultado);
  // With the deferred amount gone, the same Yes is accepted, though half of the sale is still
  // open.
  c.Prazo[0].Valor = "0,00";
  dialogs.QueueMensagem(IDYES);
  EXPECT_EQ(Pagar(c), TResultadoPagar::Ok);
}

// Both limits are checked before any card window opens. Cards may not exceed the sale total, here
// 120 against 100, and store credit may not exceed what is available, where even one cent is too
// much for this sale.
TEST_F(FinalizacaoVenda, CardTotalAndStoreCreditLimits) {
  TCamposFinalizacao c = Campos({{kCredito, "120,00"}});
  EXPECT_EQ(Pagar(c), TResultadoPagar::Parar);
  c = Campos({{kDinheiro, "100,00"}});
  c.Credito = "0,01";
  EXPECT_EQ(Pagar(c), TResultadoPagar::Parar);
  EXPECT_EQ(Textos(), (std::vector<std::string>{"Pagamento no cartão não pode ultrapassar o valor total da venda.",
                                                "Crédito informado não pode ultrapassar o crédito disponível."}));
  // Proves the order of the steps: the refused 120,00 never reached the POS window.
  EXPECT_TRUE(janelas.pos.empty());

  // A sale of 0 does not check the card total.
  TVenda gratis(Programa(), TModoVenda::VendaBalcao);
  gratis.AddItem(Item("0"));
  fin->SetVenda(gratis);
  dialogs.Clear();
  // No POS answer is queued, so the window counts as cancelled and the retry question appears.
  // Reaching that question shows that the card total was not checked.
  EXPECT_EQ(Pagar(Campos({{kCredito, "120,00"}})), TResultadoPagar::Parar);
  EXPECT_EQ(janelas.pos.size(), 1u) << "the card went on to the POS dialog";
  EXPECT_EQ(Textos(), std::vector<std::string>{"Deseja tentar Novamente?"});
}

// With one machine the charge goes straight to TEF; with two, the operator chooses, and No sends
// it to the POS window.
TEST_F(FinalizacaoVenda, TefQuestionOnlyWithTwoMachinesAndTheServiceLearnsTheCardTotal) {
  AtivarTEF();
  // An empty Currency is an approval with zero discount, unlike nullopt, which is a Cancel. The
  // second answer stays unused because the second charge goes to the POS.
  janelas.respostasTef = {Currency(), Currency()};
  janelas.maquinas = 1;
  EXPECT_EQ(Pagar(Campos({{kDinheiro, "40,00"}, {kCredito, "60,00"}})), TResultadoPagar::Ok);
  EXPECT_TRUE(Textos().empty());
  // The service is told the card part of 60, not the sale total of 100.
  EXPECT_EQ(tef->ValorTotal(), C("60"));
  EXPECT_EQ(janelas.tef.size(), 1u);

  // Without binding the sale again the card line would still be marked as charged, and the second
  // press would skip it.
  fin->SetVenda(*venda);
  janelas.maquinas = 2;
  dialogs.QueueMensagem(IDNO);
  janelas.respostasPos = {TDadosPOS{}};
  EXPECT_EQ(Pagar(Campos({{kDinheiro, "40,00"}, {kCredito, "60,00"}})), TResultadoPagar::Ok);
  EXPECT_EQ(Textos(), std::vector<std::string>{"Deseja fazer a transação via TEF?"});
  EXPECT_EQ(janelas.tef.size(), 1u);
  EXPECT_EQ(janelas.pos.size(), 1u);
}

// The sale is 500: 200 in cash and 300 deferred. The customer already owes 50 against a limit of
// 150, so 50 + 300 exceeds it by 200, the amount in the second question. Each problem asks for the
// password separately, the overdue account first.
TEST_F(FinalizacaoVenda, CreditReleaseAsksForOverdueAndOverLimitCustomers) {
  Cliente(7, "150");
  Conta(7, "2024-03-01", "50");
  SenhaCliente("4321");
  venda->AddItem(Item("400"));
  TCamposFinalizacao c = Campos({{kDinheiro, "200,00"}});
  c.Prazo[0].Tipo = kCrediario;
  c.Prazo[0].Valor = "300,00";
  c.Prazo[0].Qtde = 3;
  c.Prazo[0].Vencimento = Date() + 30;
  // The first box gets the right password and the second a wrong one, so one granted release is
  // not enough to let the sale through.
  dialogs.QueueSenha(std::string("4321"));
  dialogs.QueueSenha(std::string("0000"));
  EXPECT_EQ(Pagar(c), TResultadoPagar::Parar);
  const auto senhas = dialogs.CallsOf(TDialogCallKind::InputSenha);
  ASSERT_EQ(senhas.size(), 2u);
  EXPECT_EQ(senhas[0].Texto, "O cliente está em débito. Por favor informe a senha para liberar a venda.");
  EXPECT_EQ(senhas[0].Titulo, "Fechar Venda");
  EXPECT_EQ(senhas[1].Texto, "O limite do cliente foi ultrapassado em R$ 200,00 Reais. Por favor informe a senha "
                             "para liberar a venda.");
  EXPECT_EQ(Textos(), std::vector<std::string>{"Senha errada."});

  // A cancelled box never releases; a granted one replaces the stored password. The new one is drawn from a
  // fixed source: four random digits are the old "4321" once in 10,000 runs.
  dialogs.Clear();
  dialogs.QueueSenha(std::nullopt);
  EXPECT_EQ(Pagar(c), TResultadoPagar::Parar);
  // The password is still the old one although the overdue question was granted in the first
  // press. It changes only once the whole release succeeds.
  EXPECT_EQ(SenhaGuardada(), Codificar("4321", ChaveConfig, kAlfabetoGeral));
  SetRandomSource([](unsigned char* bytes, size_t size) {
    // Indexes into "1234567890": 7, 6, 5, 4 draw "8765".
    for (size_t k = 0; k < size; ++k) bytes[k] = static_cast<unsigned char>(7 - k % 4);
  });
  // The same password answers both boxes, since the replacement is stored after the last one.
  dialogs.QueueSenha(std::string("4321"));
  dialogs.QueueSenha(std::string("4321"));
  EXPECT_EQ(Pagar(c), TResultadoPagar::Ok);
  EXPECT_EQ(SenhaGuardada(), Codificar("8765", ChaveConfig, kAlfabetoGeral));
}

// This customer is overdue and over the limit of 10, so both questions would be due. With
// SENHADESCONTO set to S the whole check is skipped and no password box opens.
TEST_F(FinalizacaoVenda, CreditCheckSkippedWithTheDiscountPasswordSetting) {
  Cliente(7, "10");
  Conta(7, "2024-03-01", "50");
  SenhaCliente("4321");
  SetConfig("INFOGERAL", "SENHADESCONTO", Variant("S"), Programa(), false);
  TCamposFinalizacao c = Campos({{kDinheiro, "50,00"}});
  c.Prazo[0].Tipo = kCrediario;
  c.Prazo[0].Valor = "50,00";
  c.Prazo[0].Vencimento = Date() + 30;
  EXPECT_EQ(Pagar(c), TResultadoPagar::Ok);
  EXPECT_TRUE(dialogs.CallsOf(TDialogCallKind::InputSenha).empty());
}

// The first press is refused and the second accepted, to show that lines built by the refused
// press do not pile up. The handed-over list then holds only lines with an amount, not the whole
// catalogue.
TEST_F(FinalizacaoVenda, HandOverKeepsOnlyLinesWithAmountsAndPressesNeverDuplicate) {
  TCamposFinalizacao c = Campos({{kDinheiro, "60,00"}});
  c.Prazo[0].Tipo = kCrediario;
  c.Prazo[0].Valor = "40,00";
  c.Prazo[0].Qtde = 2;
  c.Prazo[0].Vencimento = Date() + 30;
  c.Credito = "5,00";
  EXPECT_EQ(Pagar(c), TResultadoPagar::Parar) << "store credit is refused";
  // Seven catalogue lines plus one for the deferred row and one for store credit. The two
  // instalments do not make two lines; they are a count inside the deferred one.
  EXPECT_EQ(fin->ListaFormaPgto().Count(), 7 + 2);
  c.Credito = "0,00";
  c.Prazo[0].Valor = "45,00";
  // The surcharge raises the total to 105, which 60,00 in cash and 45,00 deferred cover exactly.
  c.VAcrescimo = "5";
  EXPECT_EQ(Pagar(c), TResultadoPagar::Ok);
  EXPECT_EQ(fin->ListaFormaPgto().Count(), 7 + 1);
  TListaFormaPgto* entregue = fin->ListaEntregue();
  ASSERT_TRUE(entregue);
  // The sale points to the very same list object, not to a copy, so the list has to live as long
  // as the sale uses it.
  EXPECT_EQ(venda->GetListaFormaPgto(), entregue);
  ASSERT_EQ(entregue->Count(), 2);
  EXPECT_EQ((*entregue)[0]->CodTipoPg, "01");
  EXPECT_EQ((*entregue)[0]->Tipo, TTipoFormaPgto::Entrada);
  EXPECT_EQ((*entregue)[0]->Valor, C("60"));
  EXPECT_EQ((*entregue)[1]->CodTipoPg, "05");
  EXPECT_EQ((*entregue)[1]->Tipo, TTipoFormaPgto::Parcela);
  EXPECT_EQ((*entregue)[1]->Valor, C("45"));
  EXPECT_EQ((*entregue)[1]->QtdeParcelas, 2);
  EXPECT_EQ((*entregue)[1]->Vencimento(), Date() + 30);
  EXPECT_EQ(venda->GetDados().GetVAcrescimoTotal(), C("5"));
  // Ownership moves to the caller while the address stays the same, so the pointer the sale holds
  // remains valid as long as lista lives.
  auto lista = fin->TakeListaEntregue();
  EXPECT_EQ(lista.get(), entregue);
}

// Values set directly on fin, rather than typed, must reach the sale as well. The discount of 10
// offsets the fee of 10, so 100,00 in cash is enough, and the fee amount arrives as Comissao.
TEST_F(FinalizacaoVenda, HandOverCarriesFeeModeCommissionAndDeliveryPerson) {
  fin->TaxaServico = true;
  fin->ValorTaxa = C("10");
  fin->IdEntregador = 33;
  fin->TipoComissao = TTipoComissao::Mesa;
  TCamposFinalizacao c = Campos({{kDinheiro, "100,00"}});
  c.VTaxa = "10,00";
  c.VDesconto = "10";
  EXPECT_EQ(Pagar(c), TResultadoPagar::Ok);
  EXPECT_TRUE(venda->GetTaxaServico());
  EXPECT_EQ(venda->GetTipoComissao(), TTipoComissao::Mesa);
  EXPECT_EQ(venda->GetEntregador(), 33);
  EXPECT_EQ(venda->GetDados().Comissao, C("10"));
  EXPECT_EQ(venda->GetDados().GetVDescontoTotal(), C("10"));
}

TEST_F(FinalizacaoVenda, AVeryOldDeferredDateRaises) {
  TCamposFinalizacao c = Campos({{kDinheiro, "50,00"}});
  c.Prazo[0].Tipo = kCrediario;
  c.Prazo[0].Valor = "50,00";
  c.Prazo[0].Vencimento = EncodeDate(2014, 2, 1);
  try {
    Pagar(c);
    // Reached only when Pagar returns normally. It marks the test as failed, since the old due
    // date has to raise instead of returning a refusal code.
    ADD_FAILURE();
  } catch (const std::exception& e) {
    EXPECT_EQ(std::string(e.what()), "A data de vencimento é muito antiga.");
  }
}

// An unpaid PIX stops the payment without the retry question that cards get. The second press asks
// again and passes, so pix holds two requests.
TEST_F(FinalizacaoVenda, PixLines) {
  janelas.respostasPix = {false, true};
  EXPECT_EQ(Pagar(Campos({{kPix, "100,00"}})), TResultadoPagar::Parar);
  EXPECT_TRUE(Textos().empty()) << "an unpaid PIX stops silently";
  EXPECT_EQ(Pagar(Campos({{kPix, "100,00"}})), TResultadoPagar::Ok);
  EXPECT_EQ(janelas.pix, (std::vector<std::string>{"17", "17"}));
  // Even a confirmed PIX does not set this mark, which the card steps use to avoid charging twice.
  EXPECT_FALSE(fin->LinhaCatalogo(kPix)->TrasacaoEfetuada());

  fin->SetVenda(*venda);
  EXPECT_EQ(Pagar(Campos({{kPixSemChave, "100,00"}})), TResultadoPagar::Ok);
  // The count has not moved: a PIX line without a key is accepted without opening the window.
  EXPECT_EQ(janelas.pix.size(), 2u);
  EXPECT_FALSE(fin->LinhaCatalogo(kPixSemChave)->TrasacaoEfetuada());
}

// Tests two results at once: whether the code is a card, and which transaction kind it maps to.
// Code 0 is a card of kind ttPrivateLabel, while codes such as 5 or 99 are no card at all.
TEST_F(FinalizacaoVenda, CardKindsByPaymentCode) {
  struct Caso {
    int codigo;
    bool cartao;
    TTipoTransacao tipo;
  };
  const std::vector<Caso> casos = {
      {3, true, ttCredito},   {4, true, ttDebito},    {10, true, ttVoucher}, {13, true, ttVoucher},
      {0, true, ttPrivateLabel}, {1, false, ttPrivateLabel}, {2, false, ttPrivateLabel},
      {5, false, ttPrivateLabel}, {15, false, ttPrivateLabel}, {19, false, ttPrivateLabel},
      {90, false, ttPrivateLabel}, {99, false, ttPrivateLabel},
  };
  for (const Caso& c : casos) {
    // Non-card codes are expected to leave this starting value untouched. For them and for code 0
    // the kind alone proves nothing, so the returned bool tells them apart.
    TTipoTransacao tipo = ttPrivateLabel;
    EXPECT_EQ(TFinalizacaoVenda::TipoTransacaoCartao(static_cast<TTipoNFCe>(c.codigo), tipo), c.cartao) << c.codigo;
    EXPECT_EQ(tipo, c.tipo) << c.codigo;
  }
}

// Lines of codes that take no card count as not paid without any dialog.
TEST_F(FinalizacaoVenda, CardLineOfANonCardCodeIsNotPaid) {
  AtivarTEF();
  // The store-account line is no card, so the flag is forced on to send it into the TEF step,
  // where its code is then rejected.
  fin->LinhaCatalogo(kCrediario)->TEF = true;
  dialogs.QueueMensagem(IDYES);  // "Deseja tentar Novamente?"
  EXPECT_EQ(Pagar(Campos({{kCrediario, "100,00"}})), TResultadoPagar::Parar);
  EXPECT_TRUE(janelas.tef.empty());
  // Yes to the retry question ends with the panels request set to false; the failed-card test
  // below shows true after No. Nothing was approved here, and blocking of finished payments is not
  // requested.
  EXPECT_EQ(janelas.paineis, std::vector<bool>{false});
  EXPECT_EQ(janelas.bloqueios, 0);
}

// Brand codes 5 and 6 become 99 when the version is 0, NFC-e is on and the state is not CE.
// Changing one condition at a time gives the brand back unchanged, as does code 4. The state is
// compared without regard to letter case.
TEST_F(FinalizacaoVenda, BrandRuleForTheOldLayout) {
  struct Caso {
    const char* uf;
    int versao;
    bool nfce;
    int bandeira, esperado;
  };
  const std::vector<Caso> casos = {
      {"SP", 0, true, 6, 99}, {"sp", 0, true, 5, 99}, {"CE", 0, true, 6, 6}, {"ce", 0, true, 6, 6},
      {"SP", 1, true, 6, 6},  {"SP", 0, false, 6, 6}, {"SP", 0, true, 4, 4},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(std::string(c.uf) + std::to_string(c.versao) + std::to_string(c.nfce) + std::to_string(c.bandeira));
    // The three inputs are changed after fin was built, so BandeiraTEF has to read them at the
    // time of the call.
    DadosEmpresa.UF = c.uf;
    SetConfig("NFe", "VersaoNFe", Variant(c.versao), Programa(), false);
    SetConfig("NFCe", "ativado", Variant(c.nfce), Programa(), false);
    EXPECT_EQ(fin->BandeiraTEF(c.bandeira), c.esperado);
  }
}

// A discount given during the TEF charge lowers the line from 50 to 48 and is added to the sale's
// discounts. The total falls to 98, which 50 in cash plus 48 on the card match, so no change is
// left.
TEST_F(FinalizacaoVenda, TefPaymentFillsTheLineAndKeepsItsDiscount) {
  AtivarTEF();
  SetConfig("TEF", "IdMaquinetaTef", Variant(12), Programa(), false);
  // The values are positional, so their order must follow the fields of TDadosNFCe. Each one is
  // different, so a swapped assignment shows up in the checks below.
  tef->dados = {"12345678000199", 6, "AUT77", "411111", "REDE", "FULANO", "12/30", "4321"};
  tef->SetNumControle("000123");
  janelas.respostasTef = {C("2")};
  TCamposFinalizacao c = Campos({{kDinheiro, "50,00"}, {kCredito, "50,00"}});
  EXPECT_EQ(Pagar(c), TResultadoPagar::Ok);
  const TFormaPgtoDto& l = *fin->LinhaCatalogo(kCredito);
  EXPECT_EQ(l.Valor, C("48"));
  EXPECT_TRUE(l.TrasacaoEfetuada());
  // 1 marks a TEF charge; the POS tests expect 2 in the same field.
  EXPECT_EQ(l.TipoIntegracao, 1);
  EXPECT_EQ(l.NumeroControle, "000123");
  EXPECT_EQ(l.CNPJRedeAdquirente, "12345678000199");
  EXPECT_EQ(l.IdMaquineta, 12);
  EXPECT_EQ(l.IdBandeira, 6);
  EXPECT_EQ(l.NumeroAutorizacaoRede, "AUT77");
  EXPECT_EQ(l.InstituicaoFinanceira, "REDE");
  EXPECT_EQ(l.BinCartao, "411111");
  EXPECT_EQ(l.DonoCartao, "FULANO");
  EXPECT_EQ(l.DataExpiracao, "12/30");
  EXPECT_EQ(l.UltimosQuatroDigitos, "4321");
  ASSERT_EQ(janelas.tef.size(), 1u);
  EXPECT_EQ(janelas.tef[0].NomeFormaPG, "[03] CREDITO");
  EXPECT_EQ(janelas.tef[0].Tipo, ttCredito);
  // An at-sight card is sent as one instalment, not zero.
  EXPECT_EQ(janelas.tef[0].QtdeParcelas, 1);
  EXPECT_EQ(fin->DescontoTEF(), C("2"));
  EXPECT_EQ(venda->GetDados().GetVDescontoTotal(), C("2"));
  EXPECT_EQ(venda->GetTroco(), C("0"));

  // Later recalculations keep the TEF discount beside the typed one.
  c.AVista[kCredito] = "48,00";
  c.VDesconto = "3";
  fin->CalcularTotais(c);
  EXPECT_EQ(fin->Desconto(), C("5"));
}

// The credit line is approved and the debit line cancelled, which stops the payment halfway. The
// next press must charge the debit line alone, because the credit card has already been charged.
TEST_F(FinalizacaoVenda, FailedCardAsksToRetryAndNeverChargesAPaidLineAgain) {
  AtivarTEF();
  janelas.respostasTef = {Currency(), std::nullopt};
  dialogs.QueueMensagem(IDNO);
  const TCamposFinalizacao c = Campos({{kCredito, "50,00"}, {kDebito, "50,00"}});
  EXPECT_EQ(Pagar(c), TResultadoPagar::Parar);
  EXPECT_EQ(Textos(), std::vector<std::string>{"Deseja tentar Novamente?"});
  EXPECT_EQ(janelas.paineis, std::vector<bool>{true});
  EXPECT_EQ(janelas.bloqueios, 1);
  EXPECT_TRUE(fin->LinhaCatalogo(kCredito)->TrasacaoEfetuada());
  EXPECT_FALSE(fin->LinhaCatalogo(kDebito)->TrasacaoEfetuada());
  EXPECT_TRUE(fin->TefAprovado());

  // Only one answer is queued: if the credit line were charged again it would use it up, and the
  // debit line would fail. Two earlier requests plus this one make three.
  janelas.respostasTef = {Currency()};
  EXPECT_EQ(Pagar(c), TResultadoPagar::Ok);
  ASSERT_EQ(janelas.tef.size(), 3u);
  EXPECT_EQ(janelas.tef[2].Tipo, ttDebito);

  // An exception in the card step is logged, shown and counts as not paid.
  fin->SetVenda(*venda);
  dialogs.Clear();
  // The window now throws instead of answering. Pagar must not let the exception out; it ends as
  // an unpaid card with the retry question.
  janelas.falharTef = true;
  dialogs.QueueMensagem(IDYES);
  EXPECT_EQ(Pagar(Campos({{kCredito, "100,00"}})), TResultadoPagar::Parar);
  EXPECT_EQ(janelas.paineis.back(), false);
  ASSERT_FALSE(dialogs.Calls().empty());
  bool mostrado = false;
  // The error may sit among other dialogs, so all calls are searched. The text has to begin with
  // the method name and contain the message of the exception.
  for (const TDialogCall& call : dialogs.Calls())
    if (call.Texto.find("TfrmFinalizaCupom.PagaComTEF:") == 0 && call.Texto.find("pinpad desligado") != std::string::npos)
      mostrado = true;
  EXPECT_TRUE(mostrado);
}

// The same POS answer is applied with MF-e off and on. MF-e fills the card details the POS does
// not give with fixed filler texts and keeps the integrated POS flag; without it the flag is
// dropped.
TEST_F(FinalizacaoVenda, PosPaymentsFillTheLine) {
  TDadosPOS dados;
  dados.IdMaquineta = 4;
  dados.Bandeira = 2;
  dados.NSU = "987654";
  dados.CodigoAutorizacao = "AB12";
  dados.Adquirente = "CIELO";
  dados.PosIntegrado = true;
  dados.ChaveRequisicao = "CHAVE";
  dados.CodigoEstabelecimento = "EST";
  dados.Serial = "SER";
  for (bool mfe : {false, true}) {
    SCOPED_TRACE(mfe);
    // Clears the charged mark from the first round, so the second one opens the POS window again.
    fin->SetVenda(*venda);
    fin->MFe = mfe;
    // Old values are planted to see what a POS payment overwrites. The CNPJ is cleared in both
    // rounds, while BinCartao is replaced only for MF-e.
    fin->LinhaCatalogo(kCredito)->CNPJRedeAdquirente = "antigo";
    fin->LinhaCatalogo(kCredito)->BinCartao = "123456";
    janelas.respostasPos = {dados};
    EXPECT_EQ(Pagar(Campos({{kCredito, "100,00"}})), TResultadoPagar::Ok);
    const TFormaPgtoDto& l = *fin->LinhaCatalogo(kCredito);
    EXPECT_EQ(l.TipoIntegracao, 2);
    EXPECT_EQ(l.NumeroControle, "987654");
    EXPECT_EQ(l.CNPJRedeAdquirente, "");
    EXPECT_EQ(l.IdMaquineta, 4);
    EXPECT_EQ(l.IdBandeira, 2);
    EXPECT_EQ(l.NumeroAutorizacaoRede, "AB12");
    EXPECT_EQ(l.InstituicaoFinanceira, "CIELO");
    EXPECT_EQ(l.BinCartao, mfe ? "000000" : "123456");
    EXPECT_EQ(l.DonoCartao, mfe ? "Indefinida" : "");
    EXPECT_EQ(l.DataExpiracao, mfe ? "00/00" : "");
    EXPECT_EQ(l.UltimosQuatroDigitos, mfe ? "0000" : "");
    EXPECT_EQ(l.PosIntegrado, mfe);
    EXPECT_EQ(l.Valor, C("100"));
    EXPECT_TRUE(l.TrasacaoEfetuada());
    EXPECT_EQ(janelas.pos.back().VFPe, mfe);
  }
}

// For an MF-e delivery, Yes to the question skips the POS window. The line still counts as charged
// with integration type 2, but its control number and brand stay blank.
TEST_F(FinalizacaoVenda, MfeDeliveryMayGiveThePaymentDataLater) {
  fin->MFe = true;
  fin->DeliveryVFPe = true;
  dialogs.QueueMensagem(IDYES);
  EXPECT_EQ(Pagar(Campos({{kCredito, "100,00"}})), TResultadoPagar::Ok);
  // at(0) throws when no question was asked, so the test fails there instead of reading past the
  // end.
  const TDialogCall pergunta = dialogs.CallsOf(TDialogCallKind::Mensagem).at(0);
  EXPECT_EQ(pergunta.Texto, "Deseja informar os dados do pagamento posteriormente?");
  // MB_DEFBUTTON2 makes No the preselected button, so pressing Enter does not postpone the data.
  EXPECT_EQ(pergunta.Flags, MB_ICONQUESTION | MB_YESNO | MB_DEFBUTTON2);
  const TFormaPgtoDto& l = *fin->LinhaCatalogo(kCredito);
  EXPECT_TRUE(janelas.pos.empty());
  EXPECT_EQ(l.TipoIntegracao, 2);
  EXPECT_TRUE(l.TrasacaoEfetuada());
  EXPECT_EQ(l.NumeroControle, "");
  EXPECT_EQ(l.IdBandeira, 0);
}

TEST_F(FinalizacaoVenda, CancelaTefUndoesTheSaleTransactions) {
  AtivarTEF();
  std::filesystem::path arquivo = pasta.Path() / "pendentes.ini";
  // The pending transactions are written to a real file first, so that its removal by CancelaTef
  // can be seen.
  tef->GetTransacoesEfetuadas().SetArquivoDeDados(arquivo.string());
  tef->GetTransacoesEfetuadas().Add(std::make_unique<TTransacaoEfetuada>());
  tef->GetTransacoesEfetuadas().GravarArquivo();
  ASSERT_TRUE(std::filesystem::exists(arquivo));
  EXPECT_TRUE(TFinalizacaoVenda::TemTransacoesTEF());
  fin->CancelaTef();
  EXPECT_EQ(tef->finalizacoes, 1);
  EXPECT_FALSE(std::filesystem::exists(arquivo));
  EXPECT_EQ(tef->GetTransacoesEfetuadas().Count(), 0);
  // The list is empty after the first undo, so a second call leaves the service alone and the
  // counter stays at 1.
  fin->CancelaTef();
  EXPECT_EQ(tef->finalizacoes, 1) << "nothing left to undo";

  // A new transaction is needed for the failure case, because with an empty list the service would
  // not be called and nothing would be raised.
  tef->GetTransacoesEfetuadas().Add(std::make_unique<TTransacaoEfetuada>());
  tef->falhar = true;
  try {
    fin->CancelaTef();
    ADD_FAILURE();
  } catch (const std::exception& e) {
    EXPECT_EQ(std::string(e.what()),
              "TfrmFinalizaVendaBalcao.CancelaTef: TTefFinalizacao.FinalizaTransacao\rsem gerenciador");
  }
}

// The card payments of an MF-e sale sent to the payment validator through the simulated integrator program.
class FinalizacaoVFPe : public FinalizacaoVenda {
 protected:
  void SetUp() override {
    FinalizacaoVenda::SetUp();
    if (HasFatalFailure()) return;
    // The SAT service is a singleton as well; it is dropped before and after each test so that no
    // folders or settings carry over.
    sat::TSat::DeleteInstance();
    fin->MFe = true;
    // The setting must be stored as false for payments to be sent during the sale. The later test
    // that deletes this row shows that a missing setting means sending is put off.
    SetConfig("SAT", "TransmitirVFPePosteriormente", Variant(false), Programa(), false);
  }
  // The simulated program works on folders under pasta, so it is stopped before the services and
  // the base fixture are taken down.
  void TearDown() override {
    integrador.Parar();
    ServicoSat.reset();
    sat::TSat::DeleteInstance();
    FinalizacaoVenda::TearDown();
  }
  // Starts the simulated program and points the SAT service at it; modo selects its behaviour,
  // such as itens_fila=2. A failed ASSERT here only leaves this helper, so the calling test goes
  // on without ServicoSat.
  void Integrador(const std::string& modo = "") {
    const std::filesystem::path p = pasta.Path();
    ASSERT_TRUE(integrador.Iniciar(VELMORA_INTEGRADOR_SIMULADO, p / "in", p / "out", p / "modo.txt", modo,
                                   p / "integrador.txt"));
    std::shared_ptr<sat::TSat> s = sat::TSatIntegrador::GetInstance();
    sat::TConfigSat c;
    c.Modelo = sat::mfe_Integrador_XML;
    c.Emitente.CNPJ = "14200166000166";
    c.versaoDadosEnt = "0.07";
    // These have to be the same in and out folders that were passed to Iniciar, since the two
    // sides exchange files through them.
    c.DirInput = (p / "in").string();
    c.DirOutput = (p / "out").string();
    s->SetConfigSat(&c);
    ServicoSat = s;
  }
  // The methods the integrator received, with their values by name.
  std::vector<integradorteste::TComandoDiario> Recebidos() const {
    return integradorteste::LerDiarioPrograma(pasta.Path() / "integrador.txt");
  }
  std::vector<std::string> Metodos() const {
    std::vector<std::string> r;
    for (const auto& c : Recebidos()) r.push_back(c.metodo);
    return r;
  }
  // A credit card of 100,00 charged through the TEF service.
  TResultadoPagar PagarComTEF() {
    AtivarTEF();
    tef->dados = {"12345678000199", 6, "AUT77", "411111", "REDE", "FULANO", "12/30", "4321"};
    tef->SetNumControle("000123");
    janelas.respostasTef = {Currency()};
    return Pagar(Campos({{kCredito, "100,00"}}));
  }
  // Data of a POS integrated with the validator. It brings its own request key, establishment and
  // serial, so the keys in the settings are not needed.
  TDadosPOS PosIntegrado() const {
    TDadosPOS d;
    d.IdMaquineta = 4;
    d.Bandeira = 2;
    d.NSU = "987654";
    d.CodigoAutorizacao = "AB12";
    d.PosIntegrado = true;
    d.ChaveRequisicao = "CHAVE-POS";
    d.CodigoEstabelecimento = "EST-9";
    d.Serial = "SER-9";
    return d;
  }
  // Dereferences without a check, so call it only after a press that returned Ok and left at least
  // one line with an amount.
  const TFormaPgtoDto& Entregue() const { return *(*fin->ListaEntregue())[0]; }

  integradorteste::TIntegradorPrograma integrador;
};

// A TEF payment takes two messages: the payment itself, then its status with the card data. The
// number the program returns for the first, 1001, is sent back in the second and kept on the line
// as IdPagamento.
TEST_F(FinalizacaoVFPe, TefPaymentsGoWithTheSettingsKeyAndTheDefaultEstablishment) {
  Integrador();
  SetConfig("TEF", "ChaveRequisicao", Variant("REQ-1"), Programa(), false);
  ASSERT_EQ(PagarComTEF(), TResultadoPagar::Ok);
  const auto recebidos = Recebidos();
  ASSERT_EQ(recebidos.size(), 2u);
  EXPECT_EQ(recebidos[0].metodo, "EnviarPagamento");
  EXPECT_EQ(recebidos[0].valores.at("ChaveRequisicao"), "REQ-1");
  // CodigoLoja was never set here, so the default of eight zeros is sent. The next test shows that
  // a stored empty value is treated as an error instead.
  EXPECT_EQ(recebidos[0].valores.at("Estabelecimento"), "00000000");
  EXPECT_EQ(recebidos[0].valores.at("SerialPos"), "TEF");
  EXPECT_EQ(recebidos[0].valores.at("IcmsBase"), "100.00");
  EXPECT_EQ(recebidos[0].valores.at("ValorTotalVenda"), "100.00");
  EXPECT_EQ(recebidos[1].metodo, "EnviarStatusPagamento");
  EXPECT_EQ(recebidos[1].valores.at("idFila"), "1001");
  EXPECT_EQ(recebidos[1].valores.at("Tipo"), "06");
  EXPECT_EQ(recebidos[1].valores.at("CodigoAutorizacao"), "AUT77");
  EXPECT_EQ(recebidos[1].valores.at("CodigoPagamento"), "000123");
  EXPECT_EQ(Entregue().IdPagamento, "1001");
  EXPECT_TRUE(venda->GetVFPe());
  const auto status = dialogs.CallsOf(TDialogCallKind::MostrarStatus);
  ASSERT_FALSE(status.empty());
  EXPECT_EQ(status[0].Titulo, "Status do componente Integrador");
  EXPECT_EQ(status[0].Texto, "Transmitindo Pagamento VFP-e...");
  EXPECT_FALSE(dialogs.CallsOf(TDialogCallKind::FecharStatus).empty());
}

// A missing key, establishment or POS serial ends the transmission with a message, but the charge
// has already been made, so Pagar still returns Ok.
TEST_F(FinalizacaoVFPe, MissingValuesEndTheSendingWithoutStoppingTheSale) {
  Integrador();
  struct Caso {
    const char* chave;
    const char* loja;
    const char* erro;
  };
  for (const Caso& c : {Caso{"", "00000001", "Informe a Chave Requisição nas Configurações."},
                        Caso{"REQ-1", "", "Informe o Código do Estabelecimento nas Configurações."}}) {
    SCOPED_TRACE(c.erro);
    fin->SetVenda(*venda);
    dialogs.Clear();
    SetConfig("TEF", "ChaveRequisicao", Variant(c.chave), Programa(), false);
    SetConfig("TEF", "CodigoLoja", Variant(c.loja), Programa(), false);
    EXPECT_EQ(PagarComTEF(), TResultadoPagar::Ok);
    EXPECT_EQ(Textos(), std::vector<std::string>{c.erro});
  }
  fin->SetVenda(*venda);
  dialogs.Clear();
  TDadosPOS semSerial = PosIntegrado();
  semSerial.Serial.clear();
  janelas.respostasPos = {semSerial};
  // Without a TEF service the card goes to the POS window, although the TEF setting from the loop
  // is still on.
  ServicoTef.reset();
  EXPECT_EQ(Pagar(Campos({{kCredito, "100,00"}})), TResultadoPagar::Ok);
  EXPECT_EQ(Textos(), std::vector<std::string>{"Informe o Serial do POS no cadastro da Maquineta POS."});
  // The values are checked before sending: in all three cases not even the first message left.
  EXPECT_TRUE(Recebidos().empty());
}

TEST_F(FinalizacaoVFPe, NothingIsSentWhileTheSettingAsksForLater) {
  Integrador();
  Exec("DELETE FROM configuracoes WHERE chave = 'TransmitirVFPePosteriormente'");
  SetConfig("TEF", "ChaveRequisicao", Variant("REQ-1"), Programa(), false);
  ASSERT_EQ(PagarComTEF(), TResultadoPagar::Ok);
  EXPECT_TRUE(Recebidos().empty());
  EXPECT_EQ(Entregue().IdPagamento, "");
}

// The program finds nothing for the first two queries and delivers on the third, hence one payment
// message and three queries. Each miss asks a timed question, and running out of time counts as
// asking again, just like Yes.
TEST_F(FinalizacaoVFPe, IntegratedPosAsksAgainUntilTheCardDataArrive) {
  Integrador("itens_fila=2");
  janelas.respostasPos = {PosIntegrado()};
  dialogs.QueueMensagemTempo(2);  // the question's time ran out
  dialogs.QueueMensagemTempo(IDYES);
  ASSERT_EQ(Pagar(Campos({{kCredito, "100,00"}})), TResultadoPagar::Ok);
  EXPECT_EQ(Metodos(), (std::vector<std::string>{"EnviarPagamento", "VerificarStatusValidador",
                                                 "VerificarStatusValidador", "VerificarStatusValidador"}));
  // Key, serial and establishment come from the POS answer, not from the settings as with TEF.
  EXPECT_EQ(Recebidos()[0].valores.at("ChaveRequisicao"), "CHAVE-POS");
  EXPECT_EQ(Recebidos()[0].valores.at("SerialPos"), "SER-9");
  EXPECT_EQ(Recebidos()[0].valores.at("Estabelecimento"), "EST-9");
  const auto perguntas = dialogs.CallsOf(TDialogCallKind::MensagemTempo);
  ASSERT_EQ(perguntas.size(), 2u);
  EXPECT_EQ(perguntas[0].Texto, "Pagamento 1001 não encontrado, deseja consultar novamente?");
  EXPECT_EQ(perguntas[0].Segundos, 10u);
  EXPECT_EQ(perguntas[0].Flags, static_cast<int>(TTipoMensagem::tmPerguntaAutomatico));
  const TFormaPgtoDto& l = Entregue();
  EXPECT_EQ(l.IdPagamento, "1001");
  // The validator's data replace what the POS window gave: AB12 becomes A1B2C3, NSU 987654 becomes
  // PG-77 and brand 2 becomes 1.
  EXPECT_EQ(l.NumeroAutorizacaoRede, "A1B2C3");
  EXPECT_EQ(l.NumeroControle, "PG-77");
  EXPECT_EQ(l.QtdeParcelas, 3);
  EXPECT_EQ(l.IdBandeira, 1);
  EXPECT_EQ(l.InstituicaoFinanceira, "BANCO SIMULADO");
  EXPECT_EQ(l.BinCartao, "412345");
  EXPECT_EQ(l.DonoCartao, "MARIA DA SILVA");
  EXPECT_EQ(l.DataExpiracao, "12/29");
  EXPECT_EQ(l.UltimosQuatroDigitos, "4321");
}

// Five misses are configured, but No after the second one ends the queries. The sale goes through
// with the card data from the POS window.
TEST_F(FinalizacaoVFPe, NoToTheQuestionEndsTheQueries) {
  Integrador("itens_fila=5");
  janelas.respostasPos = {PosIntegrado()};
  dialogs.QueueMensagemTempo(IDYES);
  dialogs.QueueMensagemTempo(IDNO);
  ASSERT_EQ(Pagar(Campos({{kCredito, "100,00"}})), TResultadoPagar::Ok);
  EXPECT_EQ(dialogs.CallsOf(TDialogCallKind::MensagemTempo).size(), 2u);
  EXPECT_EQ(Metodos(), (std::vector<std::string>{"EnviarPagamento", "VerificarStatusValidador",
                                                 "VerificarStatusValidador"}));
  EXPECT_EQ(Entregue().NumeroAutorizacaoRede, "AB12") << "the card data stay the operator's";
}

// A payment the validator refuses leaves its line unsent and the next line goes on.
TEST_F(FinalizacaoVFPe, ARefusedPaymentPassesToTheNextLine) {
  // The program is told to accept another key, so REQ-1 is refused for both cards.
  Integrador("chave_validador=outra-chave");
  SetConfig("TEF", "ChaveRequisicao", Variant("REQ-1"), Programa(), false);
  AtivarTEF();
  tef->SetNumControle("000123");
  janelas.respostasTef = {Currency(), Currency()};
  ASSERT_EQ(Pagar(Campos({{kCredito, "60,00"}, {kDebito, "40,00"}})), TResultadoPagar::Ok);
  // A refused payment gets no status message, so there is one EnviarPagamento per line and nothing
  // in between. The second carries 40.00, which shows that the debit line was tried after the
  // refusal.
  EXPECT_EQ(Metodos(), (std::vector<std::string>{"EnviarPagamento", "EnviarPagamento"}));
  EXPECT_EQ(Recebidos()[1].valores.at("IcmsBase"), "40.00");
  // The refusals are not shown to the operator, and the sale still ends as Ok.
  EXPECT_TRUE(Textos().empty());
}

}  // namespace
