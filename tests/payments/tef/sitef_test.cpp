/*
 * Drives the SiTef service through whole card dialogues and checks both its own state and what
 * reached the simulated library. A test writes the library's side with roteiro.Escrever, opens the
 * day through Servico() or by hand, sets the sale value and starts payments or administrative
 * operations. Chamadas and Diario then show the calls made, and Livro the payments settled, with
 * confirma=1 for confirmed and confirma=0 for undone. Writing a new script also starts a new
 * journal, so index 0 after it is the first call of that script. Payments left unsettled stay in
 * the backup folder and are dealt with at the next opening, which several tests rely on.
 */
#include "payments/tef/sitef.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "base/config_ini.h"
#include "database/sql_helpers.h"
#include "payments/tef/clisitef_api.h"
#include "payments/tef/tef_factory.h"
#include "payments/tef/tefd.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/message_box_codes.h"
#include "sitef_fixture.h"
#include "tefd_fixture.h"
#include "support/format_settings_scope.h"

namespace fs = std::filesystem;
using siteftest::SiTefTest;

namespace {

// The card data in one line, for comparing.
std::string TextoDados(const TDadosNFCe& d) {
  // Joining the fields lets one comparison cover the record and print it whole on failure. The
  // bars keep empty fields visible: a record without CNPJ and authorisation starts "|99||000000|".
  return d.CNPJ + "|" + std::to_string(d.Bandeira) + "|" + d.NumeroAutorizacao + "|" + d.BinCartao + "|" +
         d.InstituicaoFinanceira + "|" + d.DonoCartao + "|" + d.DataExpiracao + "|" + d.UltimosQuatroDigitos;
}

// ---- Initialisation ----

TEST_F(SiTefTest, InitialisationConfiguresTheLibraryWithTheSettingsAndTheIdentification) {
  // An empty script is enough here, as opening the day configures the library without starting a
  // dialogue. The braces end the first service before the settings change.
  roteiro.Escrever({});
  {
    auto s = Servico();
    EXPECT_TRUE(s->Componente().Inicializado(gpCliSiTef));
    EXPECT_EQ(roteiro.Chamadas("ConfiguraIntSiTefInterativoEx"),
              std::vector<std::string>{"127.0.0.1|00000000|SE000001|0|[ParmsClient=1=11222333000181;"
                                       "2=44555666000199;VersaoAutomacaoCielo=Velmora 10]"});
    // A pinpad is there: its idle message is the program's title.
    EXPECT_EQ(roteiro.Chamadas("EscreveMensagemPermanentePinPad"), std::vector<std::string>{"Velmora Loja"});
    EXPECT_EQ(s->Componente().Identificacao().NomeAplicacao(), "Velmora Loja");
    EXPECT_EQ(s->Componente().Identificacao().VersaoAplicacao(), "4.1.0.2");
    EXPECT_EQ(s->Componente().Identificacao().RazaoSocial(), "Velmora");
    EXPECT_TRUE(s->FinalizaDia());
    EXPECT_FALSE(s->Componente().Inicializado(gpCliSiTef));
  }

  // The configuration string is built while the day opens, so these values must be set before the
  // second Servico(). The store code comes from the database, the other three from the TEF
  // settings. PortaPinPad appears in the string now that a port is set; in the first run it was
  // left out.
  SetConfig("TEF", "CodigoLoja", std::string("12345678"), dm->FDConnection, true);
  TTEF& tef = TConfigIni::GetInstance().TEF();
  tef.SetEnderecoIP("10.1.1.9");
  tef.SetNumeroTerminal("SE000042");
  tef.SetPortaPinPad(3);
  // With no pinpad present the idle message must not be sent, which the last expectation checks.
  roteiro.Escrever({"presenca=0"});
  auto s = Servico();
  EXPECT_EQ(roteiro.Chamadas("ConfiguraIntSiTefInterativoEx"),
            std::vector<std::string>{"10.1.1.9|12345678|SE000042|0|[ParmsClient=1=11222333000181;"
                                     "2=44555666000199;PortaPinPad=3;VersaoAutomacaoCielo=Velmora 10]"});
  EXPECT_TRUE(roteiro.Chamadas("EscreveMensagemPermanentePinPad").empty());
}

TEST_F(SiTefTest, AMissingLibraryOrARefusedConfigurationFailsTheDayWithTheReason) {
  // Makes the configuration call return 1. InicializaDia reports this as an exception: its own
  // name, a carriage return, then the translated reason.
  roteiro.Escrever({"configura=1"});
  TSITEF comRecusa;
  EXPECT_EQ(tefdteste::Erro([&] { comRecusa.InicializaDia(); }),
            "TSITEF.InicializaDia\r" + TDAZoTEFCliSiTefAPI::TraduzirErroInicializacao(1));

  // The second service has to bind the library itself, so with the file gone it stops at the first
  // function it asks for, and the message names that function.
  fs::remove(dir / "CliSiTef32I.dll");
  TSITEF semBiblioteca;
  EXPECT_EQ(tefdteste::Erro([&] { semBiblioteca.InicializaDia(); }),
            "TSITEF.InicializaDia\rErro ao carregar a função:ConfiguraIntSiTefInterativoEx de: CliSiTef32I.dll");
}

TEST_F(SiTefTest, APaymentLeftByTheLastRunIsUndoneWhenTheDayOpens) {
  roteiro.Escrever(Aprovacao("123456789"));
  {
    auto s = Servico();
    s->SetValor(Currency::Parse("10"));
    ASSERT_TRUE(s->EfetuaTransacao(Transacao(ttCredito, toAV)));
    EXPECT_FALSE(Backups().empty());
  }  // the program stops before the sale is confirmed
  // Destroying the service must settle nothing: the payment stays in the backup folder, and the
  // next InicializaDia finds it there and undoes it. If the destructor undid it, the ledger would
  // already have an entry here.
  EXPECT_TRUE(roteiro.Livro().empty());
  auto s = Servico();
  ASSERT_EQ(roteiro.Livro().size(), 1u);
  // Comparing rfind(text, 0) with 0 is a prefix test, so the remainder of the ledger line, after
  // the document number, is left unchecked.
  EXPECT_EQ(roteiro.Livro()[0].rfind("confirma=0 documento=10000001 ", 0), 0u) << roteiro.Livro()[0];
  EXPECT_TRUE(Backups().empty());
  EXPECT_EQ(caixa.Last().Texto, "Transação não efetuada.\r\nFavor reter o Cupom");
}

// The program stopped after the sale was recorded and before its payment was confirmed; the second payment's
// sale was never recorded.
TEST_F(SiTefTest, ARecordedSalesPaymentLeftByTheLastRunIsConfirmedWhenTheDayOpensAndTheOtherUndone) {
  std::vector<std::string> linhas = Aprovacao("000000111");
  // Separates two dialogues in one script: the first payment plays the lines before it, the second
  // those after it.
  linhas.push_back("dialogo=");
  for (const std::string& l : Aprovacao("000000222")) linhas.push_back(l);
  roteiro.Escrever(linhas);
  {
    auto s = Servico();
    s->SetValor(Currency::Parse("20"));
    ASSERT_TRUE(s->EfetuaTransacao(Transacao(ttCredito, toAV)));
    ASSERT_TRUE(s->EfetuaTransacao(Transacao(ttDebito, toAV)));
    TListaTransacoesEfetuadas& lista = s->GetTransacoesEfetuadas();
    // Stands for the program recording the first payment's sale. The flag has to be written to the
    // file, because the service that set it is gone when the next one decides what to confirm.
    lista[0].VendaGravada = true;
    lista.GravarArquivo();
  }
  // Built by hand because Servico() would open the day itself, and the earlier test shows that a
  // plain opening undoes a pending payment. RetomarSiTef must be the one to settle these two.
  TSITEF s;
  s.IdentificacaoAutomacaoComercial("Velmora", "4.1.0.2");
  TTEFFactory::RetomarSiTef(s);
  const std::vector<std::string> livro = roteiro.Livro();
  ASSERT_EQ(livro.size(), 2u);
  EXPECT_EQ(livro[0].rfind("confirma=1 documento=10000001 ", 0), 0u) << livro[0];
  EXPECT_EQ(livro[1].rfind("confirma=0 documento=10000002 ", 0), 0u) << livro[1];
  EXPECT_TRUE(Backups().empty());
  // Settling does not remove the entries from the list. The confirmed one counts as printed, and
  // nothing holds back a new sale.
  ASSERT_EQ(s.GetTransacoesEfetuadas().Count(), 2);
  EXPECT_TRUE(s.GetTransacoesEfetuadas()[0].ImpressoCCD);
  EXPECT_EQ(s.LiberarParaNovaVenda(false), "");
}

// ---- Payments ----

TEST_F(SiTefTest, EachCardKindStartsItsFunctionWithItsRestrictionsAndAnswersItsFields) {
  struct TCaso {
    TTipoTransacao tipo;
    TTipoOperacao operacao;
    int parcelas;
    const char* funcao;
    const char* indice;
    const char* restricoes;
    std::vector<std::string> campos;  // "command type expected answer"
  };
  // The restriction list names what is barred, so the chosen operation is the one missing from it:
  // credit toAV lists 27 and 28 but not 26, toFA leaves out 28 and toFL leaves out 27. Dates
  // follow the fixed clock and the transaction: on 10 March 2026 an instalment debit answers
  // 01042026, the first of the next month, while toPD answers 15042026, the transaction's own
  // date.
  const std::vector<TCaso> casos = {
      {ttCredito, toAV, 1, "3", "02", "[27;28;34;35;36;41;];", {}},
      {ttCredito, toFA, 3, "3", "02", "[26;27;34;35;36;41;];", {"30 505 3", "30 511 3", "34 504 0,00", "34 -1 0,00"}},
      {ttCredito, toFL, 4, "3", "02", "[26;28;34;35;36;41;];", {"30 505 4"}},
      {ttDebito, toAV, 1, "2", "01", "[17;19;3031;];", {}},
      {ttDebito, toPA, 2, "2", "01", "[16;17;3031;];", {"30 506 01042026", "30 511 2"}},
      {ttDebito, toPD, 1, "2", "01", "[16;19;3031;];", {"30 140 15042026"}},
      {ttVoucher, toPA, 1, "627", "03", "[26;27;28;34;35;36;41;];", {}},
      {ttVoucher, toAV, 1, "627", "03", "[26;27;28;34;35;36;41;];", {"30 512 4321"}},
  };
  for (const TCaso& c : casos) {
    SCOPED_TRACE(std::string(c.funcao) + " " + c.restricoes);
    std::vector<std::string> linhas;
    for (const std::string& campo : c.campos) {
      // Splits at the second space. For "30 505 3", a is 2 and b is 6, so the library asks with
      // "30 505" and expects "3". The same split works for "34 -1 0,00", where b is 5.
      const size_t a = campo.find(' '), b = campo.find(' ', a + 1);
      linhas.push_back("passo=10000 " + campo.substr(0, b) + " 0 8 Campo");
      linhas.push_back("resposta=" + campo.substr(b + 1));
    }
    for (const std::string& l : Aprovacao("123456789")) linhas.push_back(l);
    roteiro.Escrever(linhas);
    janelas.Vistos.clear();
    // Refilled for each case, since the voucher case with field 512 takes the answer out of the
    // queue.
    janelas.Campos = {{IDOK, "4321"}};
    auto s = Servico();
    s->SetValor(Currency::Parse("10"));
    TTransacao t = Transacao(c.tipo, c.operacao, "10", c.parcelas);
    t.Data = EncodeDate(2026, 4, 15);
    ASSERT_TRUE(s->EfetuaTransacao(t));
    // The amount has a decimal comma, and the date and time are the fixture's clock, 10 March 2026
    // at 10:00:00.
    EXPECT_EQ(roteiro.Chamadas("IniciaFuncaoSiTefInterativo"),
              std::vector<std::string>{std::string(c.funcao) + "|10,00|10000001|20260310|100000||" + c.restricoes +
                                       "{TipoTratamento=4}"});
    ASSERT_EQ(s->Componente().RespostasPendentes().Count(), 1);
    EXPECT_EQ(s->Componente().RespostasPendentes().Item(0).IndiceFPG_ECF(), c.indice);
    // The other assertions do not look at the answers given to the fields; a journal line starting
    // with ERRO is what would give a wrong one away.
    for (const std::string& l : roteiro.Diario()) EXPECT_NE(l.rfind("ERRO", 0), 0u) << l;
    // Only a field the service cannot answer opens the field window.
    const bool janela = !c.campos.empty() && c.campos[0].find(" 512 ") != std::string::npos;
    EXPECT_EQ(janelas.Vistos, janela ? std::vector<std::string>{"campo Campo 512"} : std::vector<std::string>{});
    // Undoes the approved payment and so empties the backup folder. Otherwise the next case's
    // Servico() would find it pending and settle it while opening the day.
    s->FinalizaTransacao();
  }
}

TEST_F(SiTefTest, AnInstalmentDebitInDecemberIsDatedTheFirstOfJanuary) {
  // Adding one to December must roll over the year as well: month 13 of 2026 has to become
  // 01012027. The clock is moved before the service opens its day.
  agora = EncodeDateTime(2026, 12, 5, 10, 0, 0);
  std::vector<std::string> linhas = {"passo=10000 30 506 8 8 Data", "resposta=01012027"};
  for (const std::string& l : Aprovacao("555")) linhas.push_back(l);
  roteiro.Escrever(linhas);
  auto s = Servico();
  s->SetValor(Currency::Parse("10"));
  ASSERT_TRUE(s->EfetuaTransacao(Transacao(ttDebito, toPA, "10", 2)));
  for (const std::string& l : roteiro.Diario()) EXPECT_NE(l.rfind("ERRO", 0), 0u) << l;
}

TEST_F(SiTefTest, NoCallBeforeTheDayOpensNorForAPrivateLabelCard) {
  roteiro.Escrever(Aprovacao("1"));
  TSITEF fechado;
  fechado.SetValor(Currency::Parse("10"));
  EXPECT_FALSE(fechado.EfetuaTransacao(Transacao(ttCredito, toAV)));
  EXPECT_TRUE(roteiro.Diario().empty());
  auto s = Servico();
  s->SetValor(Currency::Parse("10"));
  // Servico() has already left its configuration calls in the journal. Writing the script again
  // empties it, so the check below covers just the private label attempt.
  roteiro.Escrever(Aprovacao("1"));
  EXPECT_FALSE(s->EfetuaTransacao(Transacao(ttPrivateLabel, toAV)));
  EXPECT_TRUE(roteiro.Diario().empty());
  EXPECT_EQ(s->GetTransacoesEfetuadas().Count(), 0);
}

TEST_F(SiTefTest, MenusGoThroughTheMenuWindowAndBackReturnsToTheLibrary) {
  std::vector<std::string> linhas = {"passo=10000 21 0 0 0 1:Credito;2:Debito", "continua=1",
                                     "passo=10000 21 0 0 0 1:Credito;2:Debito", "resposta=2"};
  for (const std::string& l : Aprovacao("9")) linhas.push_back(l);
  roteiro.Escrever(linhas);
  // IDRETRY is the back button and goes to the library as continua=1, after which the script
  // offers the same menu again. The item is a zero-based position, so {IDOK, 1} picks "2:Debito",
  // and the answer sent is the option's own code, "2".
  janelas.Menus = {{IDRETRY, 0}, {IDOK, 1}};
  auto s = Servico();
  s->SetValor(Currency::Parse("10"));
  ASSERT_TRUE(s->EfetuaTransacao(Transacao(ttCredito, toAV)));
  EXPECT_EQ(janelas.Vistos, (std::vector<std::string>{"menu : 1:Credito,2:Debito", "menu : 1:Credito,2:Debito"}));
  for (const std::string& l : roteiro.Diario()) EXPECT_NE(l.rfind("ERRO", 0), 0u) << l;
}

TEST_F(SiTefTest, AnApprovalRecordsTheTransactionFromTheResponseItAppended) {
  // Value 4029 is the discount. It is taken off the amount paid, so a payment of 10 with 1,50 is
  // recorded as 8.5.
  std::vector<std::string> linhas = Aprovacao("123456789", {"4029=1,50"});
  linhas.push_back("dialogo=");
  for (const std::string& l : Aprovacao("000111222")) linhas.push_back(l);
  roteiro.Escrever(linhas);
  auto s = Servico();
  s->SetValor(Currency::Parse("30"));
  // A transaction reloaded at start-up that the component no longer holds: the sale's list is longer than
  // the component's pending responses.
  auto antiga = std::make_unique<TTransacaoEfetuada>();
  antiga->NumeroControle = "999999";
  s->GetTransacoesEfetuadas().Add(std::move(antiga));

  TTransacao t = Transacao(ttCredito, toFA, "10", 3);
  ASSERT_TRUE(s->EfetuaTransacao(t));
  // The control number is the last six digits of the NSU: 123456789 gives 456789, and 000111222
  // gives 111222 further down.
  EXPECT_EQ(s->NumControle(), "456789");
  EXPECT_EQ(s->TipoImpressao(), tiVenda);
  EXPECT_EQ(s->GetDesconto(), Currency::Parse("1.5"));
  ASSERT_EQ(s->GetTransacoesEfetuadas().Count(), 2);
  // The reloaded entry holds position 0, so the new one is at 1 although its response is the
  // component's first. Using one index for both lists would read the wrong response.
  const TTransacaoEfetuada& r = s->GetTransacoesEfetuadas()[1];
  EXPECT_EQ(r.NumeroControle, "456789");
  EXPECT_EQ(r.FormaPgto, "[03] Cartão");
  EXPECT_EQ(r.COO, 77);
  EXPECT_EQ(r.QtdeParcelas, 3);
  EXPECT_EQ(r.ValorOperacao, Currency::Parse("8.5"));
  EXPECT_EQ(r.Tipo, ttCredito);
  EXPECT_FALSE(r.ImpressoCCD);
  EXPECT_EQ(r.Comprovante1Via, (std::vector<std::string>{"VIA CLIENTE", "123456789"}));
  EXPECT_EQ(r.Comprovante2Via, (std::vector<std::string>{"VIA LOJA", "123456789"}));
  // The pending file holds both.
  TListaTransacoesEfetuadas lida;
  lida.SetArquivoDeDados(dir.Path().string() + "/ListaTransacoesEfetuadas.ini");
  lida.LerArquivo();
  ASSERT_EQ(lida.Count(), 2);
  EXPECT_EQ(lida[1].NumeroControle, "456789");

  // The printout is the customer's copy followed by the shop's. An unknown control number gives an
  // empty list, not an error.
  EXPECT_EQ(s->GetImpressao("456789"),
            (std::vector<std::string>{"VIA CLIENTE", "123456789", "VIA LOJA", "123456789"}));
  EXPECT_TRUE(s->GetImpressao("123123").empty());

  // Five seconds as a fraction of a day. The 5.0 matters, as the integer division 5 / 86400 would
  // be zero and the clock would stand still.
  agora += 5.0 / 86400;
  ASSERT_TRUE(s->EfetuaTransacao(Transacao(ttDebito, toAV, "10")));
  EXPECT_EQ(s->NumControle(), "111222");
  // The second dialogue brings no 4029, so the first payment's discount must not carry over.
  EXPECT_EQ(s->GetDesconto(), Currency());
  EXPECT_EQ(s->GetImpressao("111222"),
            (std::vector<std::string>{"VIA CLIENTE", "000111222", "VIA LOJA", "000111222"}));
  EXPECT_EQ(s->GetImpressao("456789").size(), 4u);
}

// The library writes Windows-1252: a receipt with an accented letter is recorded and read back as the text it is.
TEST_F(SiTefTest, AReceiptInTheLibrarysCodePageIsRecordedAsItsText) {
  // The doubled backslashes hand the escapes to the script as text. With a single one, the
  // compiler would read the letter after \xC9 as another hex digit, because D is one. In
  // Windows-1252 the bytes C9 and C0 are É and À.
  roteiro.Escrever(Aprovacao("123456789", {"121=VIA CLIENTE\\x0ACR\\xC9DITO \\xC0 VISTA"}));
  auto s = Servico();
  s->SetValor(Currency::Parse("10"));
  ASSERT_TRUE(s->EfetuaTransacao(Transacao(ttCredito, toAV)));
  TListaTransacoesEfetuadas lida;
  lida.SetArquivoDeDados(dir.Path().string() + "/ListaTransacoesEfetuadas.ini");
  lida.LerArquivo();
  ASSERT_EQ(lida.Count(), 1);
  EXPECT_EQ(lida[0].Comprovante1Via, (std::vector<std::string>{"VIA CLIENTE", "CRÉDITO À VISTA"}));
}

TEST_F(SiTefTest, TheCardDataFallBackToTheDefaultsOnUnexpectedValues) {
  struct TCaso {
    std::vector<std::string> valores;
    TDadosNFCe esperado;
  };
  // Card brands 3 and 9 are kept, while 0, 10 and "x" become 99. The expiry comes out as
  // month/year: "2512" has its halves swapped because 25 cannot be a month, "1225" just gets its
  // slash, "12/25" stays, and a missing one gives "00/00". Letters are not rejected, so "ab12"
  // becomes "ab/12". Network codes without a name, such as 00271 or 7, give "Indefinida".
  const std::vector<TCaso> casos = {
      {{"950=12345678000199", "951=3", "952=AUT01", "136=411111", "131=00000", "1003=MARIA", "1002=2512",
        "1190=1234"},
       {"12345678000199", 3, "AUT01", "411111", "Outra, nao definida", "MARIA", "12/25", "1234"}},
      {{"951=0", "1002=1225", "131=00301"}, {"", 99, "", "000000", "CTF Frota", "Indefinida", "12/25", "0000"}},
      {{"951=10", "1002=12/25", "131=00271"}, {"", 99, "", "000000", "Indefinida", "Indefinida", "12/25", "0000"}},
      {{"951=x", "131=7"}, {"", 99, "", "000000", "Indefinida", "Indefinida", "00/00", "0000"}},
      {{"951=9", "1002=ab12"}, {"", 9, "", "000000", "Indefinida", "Indefinida", "ab/12", "0000"}},
  };
  for (const TCaso& c : casos) {
    SCOPED_TRACE(c.valores[0]);
    roteiro.Escrever(Aprovacao("77", c.valores));
    auto s = Servico();
    s->SetValor(Currency::Parse("10"));
    ASSERT_TRUE(s->EfetuaTransacao(Transacao(ttCredito, toAV)));
    EXPECT_EQ(TextoDados(s->GetDadosNFCe()), TextoDados(c.esperado));
    s->FinalizaTransacao();
  }
  // The table has 277 entries but ends at code 00301, so the codes have gaps and an entry's
  // position is not its code. NomeRede looks up by code and gives an empty string for a gap such
  // as 00274.
  EXPECT_EQ(TSITEF::TabelaRedesAut().size(), 277u);
  EXPECT_EQ(TSITEF::TabelaRedesAut().back(), "00301=CTF Frota");
  EXPECT_EQ(TSITEF::NomeRede("00277"), "WAYUP");
  EXPECT_EQ(TSITEF::NomeRede("00274"), "");
}

// ---- Confirmation and undo ----

// Two payments made within the same second: each has its own document, so each is confirmed, once.
TEST_F(SiTefTest, ConfirmingSettlesEveryPendingPaymentOncePerDocument) {
  std::vector<std::string> linhas = Aprovacao("111");
  linhas.push_back("dialogo=");
  for (const std::string& l : Aprovacao("222")) linhas.push_back(l);
  roteiro.Escrever(linhas);
  auto s = Servico();
  s->SetValor(Currency::Parse("20"));
  ASSERT_TRUE(s->EfetuaTransacao(Transacao(ttCredito, toAV)));
  ASSERT_TRUE(s->EfetuaTransacao(Transacao(ttDebito, toAV)));
  EXPECT_EQ(Backups().size(), 2u);
  const std::vector<std::string> inicios = roteiro.Chamadas("IniciaFuncaoSiTefInterativo");
  ASSERT_EQ(inicios.size(), 2u);
  // Date and time are the same in both calls; the document number, 10000001 against 10000002, is
  // what tells the payments apart when they are settled.
  EXPECT_EQ(inicios[0].rfind("3|10,00|10000001|20260310|100000|", 0), 0u) << inicios[0];
  EXPECT_EQ(inicios[1].rfind("2|10,00|10000002|20260310|100000|", 0), 0u) << inicios[1];

  // Neither argument matches a payment made here, yet both payments are confirmed: the call
  // settles whatever is pending instead of picking one by kind or number.
  EXPECT_TRUE(s->Confirmacao(ttVoucher, "nada"));
  const std::vector<std::string> livro = roteiro.Livro();
  ASSERT_EQ(livro.size(), 2u);
  EXPECT_EQ(livro[0].rfind("confirma=1 documento=10000001 ", 0), 0u) << livro[0];
  EXPECT_EQ(livro[1].rfind("confirma=1 documento=10000002 ", 0), 0u) << livro[1];
  EXPECT_TRUE(Backups().empty());
  EXPECT_EQ(s->Componente().RespostasPendentes().Count(), 0);
  // The second transaction's confirmation finds nothing left; neither does the end of the sale.
  EXPECT_TRUE(s->Confirmacao(ttDebito, "222"));
  EXPECT_TRUE(s->FinalizaTransacao());
  EXPECT_EQ(roteiro.Livro().size(), 2u);
}

TEST_F(SiTefTest, EndingTheSaleUndoesWhatIsStillUnconfirmed) {
  roteiro.Escrever(Aprovacao("333"));
  auto s = Servico();
  s->SetValor(Currency::Parse("10"));
  // With nothing pending, ending the sale succeeds and leaves no entry in the ledger.
  EXPECT_TRUE(s->FinalizaTransacao());
  EXPECT_TRUE(roteiro.Livro().empty());
  ASSERT_TRUE(s->EfetuaTransacao(Transacao(ttCredito, toAV)));
  EXPECT_TRUE(s->FinalizaTransacao());
  ASSERT_EQ(roteiro.Livro().size(), 1u);
  EXPECT_EQ(roteiro.Livro()[0].rfind("confirma=0 documento=10000001 ", 0), 0u) << roteiro.Livro()[0];
  EXPECT_TRUE(Backups().empty());
}

// ---- Cancelling a wait ----

TEST_F(SiTefTest, TheCancelButtonWorksWhileThePinpadWaitsAndAbandonsThePayment) {
  // Command 23 keeps the library waiting on the pinpad. The script then expects the service to
  // continue with -1, the abandon answer, and ends the dialogue with -2.
  roteiro.Escrever({"passo=10000 23 0 0 0 ", "continua=-1", "passo=-2 0 0 0 0 "});
  auto s = Servico();
  s->SetValor(Currency::Parse("10"));
  siteftest::TVistaSiTef vista;
  s->SetMensagens(&vista);
  // These start with the opposite of what is expected, so the checks below fail if the click is
  // never reached.
  bool resultadoCancelar = true, bloqueado = true, pinpad = false, habilitado = false;
  caixa.AoProcessar = [&] {
    // The hook runs on each round of pending messages. It waits until the button is enabled, and
    // after the first click resultadoCancelar is false, so it does not click twice.
    if (!vista.Cancelar || !resultadoCancelar) return;
    bloqueado = s->Componente().TecladoBloqueado();
    pinpad = s->AguardandoPinpad();
    habilitado = vista.Cancelar;
    resultadoCancelar = s->CancelarOperacao();  // the operator's click on the enabled button
  };
  EXPECT_FALSE(s->EfetuaTransacao(Transacao(ttCredito, toAV)));
  EXPECT_TRUE(habilitado);
  EXPECT_TRUE(pinpad);
  EXPECT_FALSE(bloqueado);
  EXPECT_FALSE(resultadoCancelar);
  EXPECT_EQ(s->GetTransacoesEfetuadas().Count(), 0);
  EXPECT_FALSE(fs::exists(dir / "ListaTransacoesEfetuadas.ini"));
  for (const std::string& l : roteiro.Diario()) EXPECT_NE(l.rfind("ERRO", 0), 0u) << l;
  // The view is declared after the service and so is destroyed first; detaching it keeps the
  // service from holding a dead pointer.
  s->SetMensagens(nullptr);
}

// ---- Administrative operations ----

TEST_F(SiTefTest, AdministrativeOperationsRunInTheWaitWindowAndCollectTheirReport) {
  const std::vector<std::string> relatorio = {"passo=10000 1 0 0 0 Cancelando", "passo=10000 0 134 0 0 4444",
                                              "passo=10000 0 121 0 0 CANCELAMENTO\\x0AVIA CLIENTE",
                                              "passo=10000 0 122 0 0 CANCELAMENTO\\x0AVIA LOJA", "passo=0 0 0 0 0 "};
  roteiro.Escrever(relatorio);
  auto s = Servico();
  siteftest::TVistaSiTef formulario;
  // Attached beforehand so that MensagensLivresNaEspera proves something: the service has to let
  // go of the form's view before it opens the wait window.
  s->SetMensagens(&formulario);
  std::string estadoDurante;
  // Aguarde calls this just before ADM, so it catches the state the service sets for the
  // operation: L during the cancellation, and N again once it is over.
  janelas.DuranteEspera = [&](TDAZoTEFD& c) { estadoDurante = std::string(1, c.EstadoECF()); };
  ASSERT_TRUE(s->CancelamentoPagamento("456789"));
  EXPECT_TRUE(janelas.MensagensLivresNaEspera);
  EXPECT_EQ(janelas.Vista.Operador, "Cancelando");  // the dialogue's message reached the wait window
  EXPECT_EQ(estadoDurante, "L");
  EXPECT_EQ(s->Componente().EstadoECF(), 'N');
  EXPECT_EQ(s->TipoImpressao(), tiCancelamento);
  EXPECT_EQ(s->Componente().TEFCliSiTef().Restricoes, "");
  ASSERT_EQ(roteiro.Chamadas("IniciaFuncaoSiTefInterativo").size(), 1u);
  EXPECT_EQ(roteiro.Chamadas("IniciaFuncaoSiTefInterativo")[0].rfind("200|", 0), 0u);
  const std::vector<std::string> impresso = s->GetImpressao("");
  ASSERT_FALSE(impresso.empty());
  EXPECT_EQ(impresso.front(), "CANCELAMENTO");
  // After an administrative operation the report is returned whatever control number is asked for,
  // unlike a payment's receipts.
  EXPECT_EQ(impresso, s->GetImpressao("qualquer"));

  roteiro.Escrever(relatorio);
  ASSERT_TRUE(s->ReimpressaoCupom());
  EXPECT_EQ(s->TipoImpressao(), tiReimpressao);
  EXPECT_EQ(roteiro.Chamadas("IniciaFuncaoSiTefInterativo")[0].rfind("112|", 0), 0u);
  EXPECT_EQ(s->GetImpressao(""), impresso);

  // The prize redemption prints nothing of its own and keeps the print kind and the report.
  roteiro.Escrever({"passo=10000 0 134 0 0 5555", "passo=0 0 0 0 0 "});
  // Cleared so that the "L" left by the earlier operations cannot be mistaken for this one's
  // state.
  estadoDurante.clear();
  ASSERT_TRUE(s->TransacaoResgatePremio(0, ""));
  EXPECT_EQ(estadoDurante, "N");
  EXPECT_EQ(roteiro.Chamadas("IniciaFuncaoSiTefInterativo")[0].rfind("110|", 0), 0u);
  EXPECT_EQ(s->TipoImpressao(), tiReimpressao);
  EXPECT_EQ(s->GetImpressao(""), impresso);

  // A refused operation: false, and the print kind stays.
  roteiro.Escrever({"passo=-5 0 0 0 0 "});
  EXPECT_FALSE(s->CancelamentoPagamento(""));
  EXPECT_EQ(s->TipoImpressao(), tiReimpressao);
}

// ---- Host events ----

TEST_F(SiTefTest, MessagesGoToTheMessageBoxOrTheLabelsAndThePanelsFollowTheirText) {
  roteiro.Escrever({});
  auto s = Servico();
  TDAZoTEFD& c = s->Componente();
  caixa.QueueMensagem(IDOK);
  EXPECT_EQ(c.DoExibeMsg(opmOK, "Retire o cartão"), IDOK);
  EXPECT_EQ(caixa.Last().Texto, "Retire o cartão");
  EXPECT_EQ(caixa.Last().Titulo, "TEF");
  // 64 is the information icon with a lone OK button. The 36 below is the question icon, 32, plus
  // the Yes/No buttons, 4.
  EXPECT_EQ(caixa.Last().Flags, 64);
  for (int resposta : {IDYES, IDNO}) {
    caixa.QueueMensagem(resposta);
    EXPECT_EQ(c.DoExibeMsg(opmYesNo, "Confirma?"), resposta);
    EXPECT_EQ(caixa.Last().Flags, 36);
  }

  siteftest::TVistaSiTef vista;
  s->SetMensagens(&vista);
  c.DoExibeMsg(opmExibirMsgOperador, "Insira o cartão");
  EXPECT_EQ(vista.Operador, "Insira o cartão");
  EXPECT_TRUE(vista.PainelOperador);
  EXPECT_FALSE(vista.PainelCliente);
  c.DoExibeMsg(opmExibirMsgCliente, "Digite a senha");
  EXPECT_EQ(vista.Cliente, "Digite a senha");
  EXPECT_TRUE(vista.PainelCliente);
  // Removing a message clears its text and hides its own panel; the customer's panel has to stay
  // up until its own removal.
  c.DoExibeMsg(opmRemoverMsgOperador, "");
  EXPECT_EQ(vista.Operador, "");
  EXPECT_FALSE(vista.PainelOperador);
  EXPECT_TRUE(vista.PainelCliente);
  c.DoExibeMsg(opmRemoverMsgCliente, "");
  EXPECT_FALSE(vista.PainelCliente);
  // Counted beforehand to show that opmDestaqueVia opens no message box, besides leaving both
  // labels empty.
  const size_t caixas = caixa.Calls().size();
  c.DoExibeMsg(opmDestaqueVia, "Via do cliente");
  EXPECT_EQ(vista.Operador, "");
  EXPECT_EQ(vista.Cliente, "");
  EXPECT_EQ(caixa.Calls().size(), caixas);
  s->SetMensagens(nullptr);
}

TEST_F(SiTefTest, TheSubtotalIsTheSaleTotalWithADecimalCommaWhateverTheLocale) {
  // The American format uses a decimal point and would group thousands, while the library needs
  // "1234,5" with neither. The scope object restores the previous format when the test ends.
  testformat::Scoped americano(testformat::American());
  roteiro.Escrever({});
  auto s = Servico();
  s->SetValor(Currency::Parse("1234.5"));
  EXPECT_EQ(s->Componente().InfoECFAsString(ineSubTotal), "1234,5");
  EXPECT_EQ(s->Componente().InfoECFAsString(ineTotalAPagar), "0");
  // No operation is running, so there is no wait to cancel.
  EXPECT_FALSE(s->CancelarOperacao());
  EXPECT_FALSE(s->AguardandoPinpad());
}

}  // namespace
