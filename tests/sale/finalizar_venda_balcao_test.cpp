// The finish of the counter sale: its limits, the consumer's data, the non-fiscal finish, the TEF closing and the
// CF-e through the SAT service over its simulated library.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "sat/sat_fixture.h"
#include "finalizar_cfe_fixture.h"
#include "finalizar_venda_fixture.h"

namespace {

using saletest::FinalizarVendaBalcao;
using saletest::FinalizarVendaTEF;

// Expected texts are compared whole, so the doubled spaces and the \r breaks are part of the value
// and must match the program's message character for character.
const char* const kTextoNT =
    "Segundo a Nota Técnica  (NT 2013.005, pág 93)  disponibilizada\r"
    "pela  Sefaz,  não é permitido que seja emitida uma NFC-e com o\r"
    "valor superior a R$10.000,00 sem que seja informado o Endereço\r"
    "do destinatário.";

// With no items the finish returns before any message and before the finish dialog, whose openings
// the fake window collects in pedidos. The second half checks that a held sale gets its normal
// type even when the finish is then refused.
TEST_F(FinalizarVendaBalcao, AnEmptySaleIsNotFinishedAndAHeldOneBecomesNormal) {
  fin->FinalizarVenda();
  EXPECT_TRUE(dialogs.Calls().empty());
  EXPECT_TRUE(janela->pedidos.empty());

  Vender("10.00");
  venda->GetDados().Tipo = "ESP";
  // Without payment types the finish stops right after the change of type, so the new Tipo can be
  // seen without completing a sale.
  Exec("DELETE FROM tipo_pg");
  fin->FinalizarVenda();
  EXPECT_EQ(venda->GetDados().Tipo, "NOR");
  EXPECT_EQ(Textos(), std::vector<std::string>{"Cadastre os tipos de Pgto. antes de finalizar a venda."});
  EXPECT_TRUE(janela->pedidos.empty());
}

TEST_F(FinalizarVendaBalcao, TheLimitsOfTheNFCeAndTheCFe) {
  // One row of the limits table: the sale's value, whether NFC-e is switched on, the SAT equipment
  // (0 for none), the customer (0 for a walk-in) and the refusal expected.
  struct Caso {
    const char* valor;
    bool nfce;
    int sat;
    int32_t cliente;
    const char* recusa;  // nullptr: the finish dialog opens
  };
  const char* const cfe =
      "A Secretária  da Fazenda  definiu  que na  emissão de CFe, o\r"
      "Valor Máximo  permitido  é de  R$ 10.000,00 (dez mil reais).\r"
      "Nessa situação,  quando o  Valor da Venda for maior ou igual\r"
      "a R$ 10.000,00, a emissão de CFe está vedada, porém, pode-se\r"
      "substituir a  emissão de CFe  por  Nota Fiscal, 1 ou 1-A, ou\r"
      "Nota Fiscal Eletrônica - NF-e, modelo 55.";
  // The two limits differ at the boundary: an NFC-e of exactly 10000.00 passes and 10000.01 is
  // refused, while the CF-e already refuses 10000.00 and lets 9999.99 through. A registered
  // customer lifts the NFC-e refusal but not the CF-e one, as the row with both switched on shows.
  // The last row is above 999.999,00 with no fiscal document at all.
  const Caso casos[] = {
      {"10000.01", true, 0, 0, kTextoNT},
      {"10000.01", true, 0, 20, nullptr},
      {"10000.00", true, 0, 0, nullptr},
      {"10000.00", false, 1, 0, cfe},
      {"10000.00", true, 1, 20, cfe},
      {"9999.99", false, 1, 0, nullptr},
      {"999999.01", false, 0, 0, "O valor da venda não deve ultrapassar 999.999,00"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(std::string(c.valor) + (c.nfce ? " NFC-e" : "") + " SAT " + std::to_string(c.sat));
    Config("NFCe", "ativado", c.nfce ? "True" : "False");
    TConfigSATBlo::GetInstance().Sat().SetEquipamentoSAT(c.sat);
    // Each row sells into a new sale, so that its total is the row's value alone and not the sum
    // of the rows before it.
    venda->NewVenda();
    Vender(c.valor);
    venda->SetCliente(c.cliente);
    dialogs.Clear();
    janela->pedidos.clear();
    fin->FinalizarVenda();
    if (c.recusa) {
      ASSERT_EQ(Textos(), std::vector<std::string>{c.recusa});
      EXPECT_EQ(UltimaMensagem().Flags, MB_ICONINFORMATION);
      EXPECT_TRUE(janela->pedidos.empty());
    } else {
      EXPECT_TRUE(Textos().empty());
      EXPECT_EQ(janela->pedidos.size(), 1u);
    }
    // The type is checked after refusals too. With NFC-e and SAT both on, NFC-e wins, which is why
    // the expression tests it first.
    EXPECT_EQ(janela->tipos.back(), c.nfce ? NFCe : c.sat ? CFe : dNaoFiscal) << "restored at the end";
  }
}

TEST_F(FinalizarVendaBalcao, TheWalkInConsumersData) {
  struct Caso {
    TCamposConsumidor campos;
    bool cidade;
    const char* recusa;
    TCampoConsumidor foco;
  };
  // Fields run name, document, district, street, number, note, voucher. The document is checked
  // when a name is given: 111.444.777-36 has a wrong check digit, since the same number ending in
  // 35 is accepted further down. A single letter such as "A" or "R" counts as a missing district
  // or street, and a blank as a missing number.
  const Caso casos[] = {
      {{"MARIA", "123", "", "", "", "", ""}, false, "CPF/CNPJ Inválido.", TCampoConsumidor::CpfCnpj},
      {{"MARIA", "111.444.777-36", "", "", "", "", ""}, false, "CPF/CNPJ Inválido.", TCampoConsumidor::CpfCnpj},
      {{"MARIA", "", "A", "RUA B", "1", "", ""}, true, "Informe o bairro.", TCampoConsumidor::Bairro},
      {{"", "", "CENTRO", "R", "1", "", ""}, true, "Informe o logradouro.", TCampoConsumidor::Logradouro},
      {{"", "", "CENTRO", "RUA B", " ", "", ""}, true, "Informe o número.", TCampoConsumidor::Numero},
  };
  Vender("10.00");
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.recusa);
    // The city code is what makes the address compulsory: the rows without it leave the address
    // empty and are refused only for their document.
    venda->GetDados().Cliente->Codcidade = c.cidade ? "2304400" : "";
    janela->campos = c.campos;
    janela->focos.clear();
    dialogs.Clear();
    fin->FinalizarVenda();
    ASSERT_EQ(Textos(), std::vector<std::string>{c.recusa});
    EXPECT_EQ(UltimaMensagem().Flags, MB_ICONERROR);
    // The refused field must receive the focus, and just once, so the operator lands where the
    // correction is needed.
    EXPECT_EQ(janela->focos, std::vector<TCampoConsumidor>{c.foco});
    EXPECT_TRUE(janela->pedidos.empty());
  }
  EXPECT_EQ(Valor(Conn(), "SELECT COUNT(*) FROM movimentacao"), "0") << "nothing written";

  // An empty name leaves the CPF field alone; the fields go into the customer record.
  dialogs.Clear();
  // The city code of the last row is still set, so the address is still checked and passes here.
  // The document "123" raises no error because the name is empty, and it is not stored either. The
  // note loses its outer blanks and the voucher text "7" becomes the number 7.
  janela->campos = {"", "123", "CENTRO", "RUA B", "12", "  ENTREGAR CEDO ", "7"};
  fin->FinalizarVenda();
  EXPECT_TRUE(Textos().empty());
  ASSERT_EQ(janela->pedidos.size(), 1u);
  // This reference is read again after the next finish, so the test needs the sale to keep the
  // same customer object in between.
  const TPessoaDto& cli = *venda->GetDados().Cliente;
  EXPECT_EQ(cli.Cpfcnpj, "");
  EXPECT_EQ(cli.Bairro + "|" + cli.Logradouro + "|" + cli.Numero, "CENTRO|RUA B|12");
  EXPECT_EQ(venda->GetDados().Obs, "ENTREGAR CEDO");
  EXPECT_EQ(venda->GetDados().Vale, 7);

  // Clearing the city lets the empty address below pass. The name is then stored trimmed and the
  // document as bare digits, 111.444.777-35 becoming 11144477735.
  venda->GetDados().Cliente->Codcidade = "";
  janela->campos = {" JOSE ", "111.444.777-35", "", "", "", "", ""};
  fin->FinalizarVenda();
  EXPECT_EQ(cli.Razaosocial, "JOSE");
  EXPECT_EQ(cli.Cpfcnpj, "11144477735");
}

// For a registered customer the document typed in the window is still validated, but the
// customer's own name and document stay as they are. The discount question depends on the
// customer's pDesconto.
TEST_F(FinalizarVendaBalcao, ARegisteredCustomersDocumentIsCheckedAndItsDiscountOffered) {
  Vender("10.00");
  venda->SetCliente(20);
  janela->campos = {"OUTRO", "123", "", "", "", "", ""};
  fin->FinalizarVenda();
  EXPECT_EQ(Textos(), std::vector<std::string>{"CPF/CNPJ Inválido."});

  dialogs.Clear();
  janela->campos = {"OUTRO", "191", "", "", "", "", ""};
  janela->campos.CpfCnpj = "11.222.333/0001-81";
  fin->FinalizarVenda();
  EXPECT_TRUE(Textos().empty());
  EXPECT_EQ(venda->GetDados().Cliente->Razaosocial, "CLIENTE") << "nothing is copied";
  EXPECT_EQ(venda->GetDados().Cliente->Cpfcnpj, "11144477735");
  ASSERT_EQ(janela->pedidos.size(), 1u);
  EXPECT_FALSE(janela->pedidos[0].DescontoCliente) << "no discount, no question";

  venda->SetCliente(21);
  venda->GetDados().Cliente->pDesconto = Currency(5);
  janela->campos = {};
  // No comes first, then Yes. The earlier finish already left request 0, so these two are requests
  // 1 and 2, and only the second carries the 5 percent.
  for (int botao : {IDNO, IDYES}) {
    dialogs.Clear();
    dialogs.QueueMensagem(botao);
    fin->FinalizarVenda();
    ASSERT_EQ(Textos(), std::vector<std::string>{"Cliente tem um desconto pré-cadastrado, deseja aplicar na venda?"});
    // MB_DEFBUTTON2 preselects No, so pressing Enter without reading does not grant the discount.
    EXPECT_EQ(UltimaMensagem().Flags, MB_ICONQUESTION | MB_YESNO | MB_DEFBUTTON2);
  }
  ASSERT_EQ(janela->pedidos.size(), 3u);
  EXPECT_FALSE(janela->pedidos[1].DescontoCliente);
  ASSERT_TRUE(janela->pedidos[2].DescontoCliente);
  EXPECT_EQ(*janela->pedidos[2].DescontoCliente, Currency(5));
}

TEST_F(FinalizarVendaBalcao, ANonFiscalFinishCommitsPrintsResetsAndCloses) {
  Vender("10.00");
  janela->pagamentos = {"10.00"};
  janela->autoFechar = true;
  // A web delivery order makes the finish tell the delivery service about the sale. Nothing is
  // registered for it here, so it answers with an error, which is shown but does not undo the sale
  // or stop the window from being cleared and closed.
  venda->GetDados().TpDeliveryWeb = 1;
  venda->GetDados().CorrelationId = "PED-1";
  fin->FinalizarVenda();
  EXPECT_EQ(Outra("SELECT CONCAT(tpNota, ':', stMov) FROM movimentacao"), "VB:E");
  EXPECT_EQ(Outra("SELECT COUNT(*) FROM contas"), "1");
  EXPECT_EQ(impressora.impressoes, 1) << "ImpComprovante is on by default";
  EXPECT_EQ(janela->limpezas, 1);
  EXPECT_EQ(janela->saidas, 1);
  const auto msgs = dialogs.CallsOf(TDialogCallKind::Mensagem);
  ASSERT_EQ(msgs.size(), 1u) << "the empty registry answers";
  EXPECT_EQ(msgs[0].Texto, "Objeto não encontrado.");
  EXPECT_EQ(msgs[0].Titulo, "Delivery Web");
  EXPECT_EQ(msgs[0].Flags, MB_ICONERROR);
}

TEST_F(FinalizarVendaBalcao, WithoutTheReceiptSettingTheOperatorIsAskedAndExchangeCouponsFollowTheAnswer) {
  TConfigIni::GetInstance().SetImpComprovante(false);
  Config("Troca", "Ativado", "True");
  Vender("10.00");
  janela->pagamentos = {"10.00"};
  // The answers are taken in order: Yes prints the receipt, "0" is below the minimum and brings
  // the question back, "2" asks for two exchange coupons. That gives 1 + 2 = 3 prints.
  dialogs.QueueMensagem(IDYES);
  dialogs.QueueNumero("0");
  dialogs.QueueNumero("2");
  fin->FinalizarVenda();
  ASSERT_FALSE(Textos().empty());
  EXPECT_EQ(Textos()[0], "Deseja Imprimir o comprovante?");
  EXPECT_EQ(dialogs.CallsOf(TDialogCallKind::InputNumero).size(), 2u) << "asked until at least 1";
  EXPECT_EQ(dialogs.CallsOf(TDialogCallKind::InputNumero)[0].Titulo, "Qtde vias de troca");
  EXPECT_EQ(impressora.impressoes, 3) << "the receipt and two coupons";
  EXPECT_EQ(janela->limpezas, 1);
  EXPECT_EQ(janela->saidas, 0);

  // The payment of 10.00 set above still serves this second sale. Declining the receipt also drops
  // the coupons, so the counter stays at 3, yet the sale is written as the second movement.
  Vender("10.00");
  dialogs.Clear();
  dialogs.QueueMensagem(IDNO);
  fin->FinalizarVenda();
  EXPECT_EQ(impressora.impressoes, 3) << "declined: nothing printed";
  EXPECT_EQ(Outra("SELECT COUNT(*) FROM movimentacao"), "2");
}

TEST_F(FinalizarVendaBalcao, ServicesOnlyAndTheDeclinedPrintFinishWithoutADocumentEvenWithNFCe) {
  Config("NFCe", "ativado", "True");
  Config("InfoGeral", "BloquearEstoqueNegativo", "False");
  // Type "S" marks the item as a service. A sale made up only of services goes to servicos and has
  // no goods to put on an NFC-e.
  auto servico = Item("30.00", 150);
  servico->Tipo = "S";
  venda->AddItem(std::move(servico));
  janela->pagamentos = {"30.00"};
  fin->FinalizarVenda();
  EXPECT_EQ(Outra("SELECT COUNT(*) FROM servicos"), "1");
  // The window is switched to the non-fiscal type for this sale and back to NFCe at the end. The
  // first and last entries show both changes.
  EXPECT_EQ(janela->tipos.front(), dNaoFiscal);
  EXPECT_EQ(janela->tipos.back(), NFCe);
  EXPECT_EQ(janela->limpezas, 1);

  TConfigIni::GetInstance().SetImpComprovante(false);
  // With this setting a fiscal document is issued only when the sale is printed, so the No queued
  // below ends in a plain VB movement although NFC-e is on.
  Config("InfoGeral", "EmitirSomenteImprimirVenda", "True");
  Vender("10.00");
  dialogs.Clear();
  dialogs.QueueMensagem(IDNO);
  fin->FinalizarVenda();
  EXPECT_EQ(Outra("SELECT CONCAT(tpNota, ':', stMov) FROM movimentacao"), "VB:E");
  EXPECT_EQ(janela->limpezas, 2);
}

TEST_F(FinalizarVendaBalcao, WithoutAnEmitterTheNFCeFinishStopsBeforeWriting) {
  Config("NFCe", "ativado", "True");
  // No emitter exists for this value. The finish has to find that out before its first insert, or
  // a movement would remain for a note that nobody can issue.
  Config("NFe", "EmissorNFe", "9");
  Vender("10.00");
  janela->pagamentos = {"10.00"};
  fin->FinalizarVenda();
  EXPECT_EQ(Outra("SELECT COUNT(*) FROM movimentacao"), "0");
  EXPECT_EQ(janela->limpezas, 0) << "the sale stays on the screen";
  EXPECT_EQ(janela->tipos.back(), NFCe);
}


TEST_F(FinalizarVendaTEF, TheFinishConfirmsEachTransactionAfterItsReceiptThenEndsTheCycle) {
  Aprovar("000123");
  Aprovar("000124", ttDebito);
  // Printing the sale declined: the TEF receipts print all the same.
  TConfigIni::GetInstance().SetImpComprovante(false);
  // This answers the question about the sale's receipt, while the failed TEF print below is
  // answered through formularios.
  dialogs.QueueMensagem(IDNO);
  impressora.falhas = 1;
  formularios->respostas = {true};
  fin->FinalizarVenda();
  EXPECT_EQ(impressora.impressoes, 2) << "one receipt per transaction";
  EXPECT_EQ(Outra("SELECT stMov FROM movimentacao"), "E");
  // Each transaction is confirmed by the function of its own card type, in the order of approval.
  // The single FinalizaTransacao must come last, as it closes the cycle for all of them.
  EXPECT_EQ(Diario(), (std::vector<std::string>{"ConfirmaCartaoCredito", "ConfirmaCartaoDebito", "FinalizaTransacao"}));
  const TListaTransacoesEfetuadas& lista = ServicoTef->GetTransacoesEfetuadas();
  ASSERT_EQ(lista.Count(), 2);
  EXPECT_TRUE(lista[0].ImpressoCCD && lista[1].ImpressoCCD);
  // The failed first print answered "Sim": the pass starts again from the first transaction.
  size_t tef = 0;
  for (const TDialogCall& c : dialogs.CallsOf(TDialogCallKind::MostrarStatus))
    if (c.Texto == "Imprimindo TEF...") ++tef;
  // One status for the print that failed, then two for the repeated pass, makes 3. The failed
  // print is not counted in impressoes, which is why that stays at 2.
  EXPECT_EQ(tef, 3u);
  EXPECT_EQ(janela->limpezas, 1);
}

TEST_F(FinalizarVendaTEF, AFailedPrintAnsweredNoEndsThePassesAndTheTransactionsAreConfirmedAllTheSame) {
  Aprovar("000123");
  Aprovar("000124", ttDebito);
  TConfigIni::GetInstance().SetImpComprovante(false);
  dialogs.QueueMensagem(IDNO);
  impressora.falhas = 1;
  // Answering No gives up on printing for the remaining receipts as well, so just one status is
  // shown. The money has been taken all the same, so confirmation does not depend on paper.
  formularios->respostas = {false};
  fin->FinalizarVenda();
  EXPECT_EQ(impressora.impressoes, 0) << "the second receipt is not tried either";
  size_t tef = 0;
  for (const TDialogCall& c : dialogs.CallsOf(TDialogCallKind::MostrarStatus))
    if (c.Texto == "Imprimindo TEF...") ++tef;
  EXPECT_EQ(tef, 1u);
  EXPECT_EQ(Diario(), (std::vector<std::string>{"ConfirmaCartaoCredito", "ConfirmaCartaoDebito", "FinalizaTransacao"}));
  EXPECT_EQ(janela->limpezas, 1);
}

TEST_F(FinalizarVendaTEF, AnUnconfirmedPaymentIsNamedStaysPendingAndEndsNoCycle) {
  Aprovar("000123");
  Aprovar("000124", ttDebito);
  // A reference to the service's own list: the amount changed here is the one the finish reports.
  // GravarArquivo then brings the pending file in line with it.
  TListaTransacoesEfetuadas& lista = ServicoTef->GetTransacoesEfetuadas();
  lista[1].ValorOperacao = Currency::Parse("6.50");
  lista.GravarArquivo();
  // The added line makes the TEF simulator answer the debit confirmation with code 5. The
  // temporary stream closes at the end of the statement, so the line is on disk before the finish
  // starts.
  std::ofstream(tef.controle, std::ios::app) << "codigo.ConfirmaCartaoDebito=5\n";
  TConfigIni::GetInstance().SetImpComprovante(false);
  dialogs.QueueMensagem(IDNO);
  fin->FinalizarVenda();
  EXPECT_EQ(Diario(), (std::vector<std::string>{"ConfirmaCartaoCredito", "ConfirmaCartaoDebito"}))
      << "no FinalizaTransacao over an unconfirmed payment";
  // Text 0 is the receipt question and text 1 the error. It has to name only the payment left
  // unconfirmed, 000124, and not 000123, which went through.
  const auto textos = Textos();
  ASSERT_EQ(textos.size(), 2u);
  EXPECT_NE(textos[1].find("Controle 000124, R$ 6"), std::string::npos) << textos[1];
  EXPECT_EQ(textos[1].find("000123"), std::string::npos) << textos[1];
  EXPECT_EQ(UltimaMensagem().Flags, MB_ICONERROR);
  // The sale itself stands: a failed confirmation leaves a payment to settle, not a movement to
  // cancel.
  EXPECT_EQ(Outra("SELECT stMov FROM movimentacao"), "E");
  ASSERT_EQ(lista.Count(), 2);
  EXPECT_TRUE(lista[0].ImpressoCCD);
  EXPECT_FALSE(lista[1].ImpressoCCD);
  // The pending file still holds the unconfirmed payment for the next start.
  TListaTransacoesEfetuadas lida;
  // A second list reads the file, so the check covers what is on disk and not what the service
  // holds in memory.
  lida.SetArquivoDeDados(lista.ArquivoDeDados());
  lida.LerArquivo();
  ASSERT_EQ(lida.Count(), 2);
  EXPECT_EQ(lida[1].NumeroControle, "000124");
  EXPECT_FALSE(lida[1].ImpressoCCD);
}

TEST_F(FinalizarVendaTEF, AFailingEndOfTheCycleIsShown) {
  Aprovar("000123");
  // Here the confirmation succeeds and only the closing call fails, with code 1. The operator is
  // told, and the sale still completes.
  std::ofstream(tef.controle, std::ios::app) << "codigo.FinalizaTransacao=1\n";
  TConfigIni::GetInstance().SetImpComprovante(false);
  dialogs.QueueMensagem(IDNO);
  fin->FinalizarVenda();
  EXPECT_EQ(Diario(), (std::vector<std::string>{"ConfirmaCartaoCredito", "FinalizaTransacao"}));
  const auto textos = Textos();
  ASSERT_EQ(textos.size(), 2u);
  // rfind with position 0 can match only at the start of the text, so a result of 0 means "begins
  // with". The rest of the message is left open.
  EXPECT_EQ(textos[1].rfind("O gerenciador TEF não encerrou a transação", 0), 0u) << textos[1];
  EXPECT_EQ(janela->limpezas, 1);
}

TEST_F(FinalizarVendaTEF, AFinishThatStopsBeforeTheDocumentUndoesTheAttemptsPayments) {
  Aprovar("000123");
  // A refused item row makes PreFinalizar refuse.
  Conn().ExecDirect(
      "CREATE TRIGGER recusa_item_tef BEFORE INSERT ON itens FOR EACH ROW"
      " SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'Item recusado'");
  fin->FinalizarVenda();
  ASSERT_EQ(Textos().size(), 1u);
  EXPECT_NE(Textos()[0].find("Item recusado"), std::string::npos) << Textos()[0];
  EXPECT_EQ(Outra("SELECT COUNT(*) FROM movimentacao"), "0");
  // FinalizaTransacao without a confirmation before it is what undoes a payment; after
  // confirmations it merely closes the cycle. The list is emptied too, so the next attempt starts
  // without the old payment.
  EXPECT_EQ(Diario(), std::vector<std::string>{"FinalizaTransacao"}) << "nothing confirmed";
  EXPECT_EQ(ServicoTef->GetTransacoesEfetuadas().Count(), 0);
  EXPECT_EQ(janela->limpezas, 0) << "the sale stays on the screen";
}


// The CF-e of the finish through the SAT service over the simulated SAT library, whose journal counts the sales.
class FinalizarVendaCFe : public FinalizarVendaBalcao {
 protected:
  // A fatal failure in the base SetUp returns from that function only, hence the check before
  // going on. Every test then starts with a sale of 10.00 and a payment that covers it exactly.
  void SetUp() override {
    FinalizarVendaBalcao::SetUp();
    if (HasFatalFailure()) return;
    sat.Ligar(pasta.Path(), Programa());
    TConfigIni::GetInstance().MiniImpressora().SetFabricante(3);
    SetFabricaMiniImpressora(nullptr);
    janela->pagamentos = {"10.00"};
    Vender("10.00");
  }
  // The simulators are disconnected before the base fixture is taken down. This also runs for
  // tests that never called tef.Ligar, so Desligar has to cope with that.
  void TearDown() override {
    tef.Desligar();
    sat.Desligar();
    FinalizarVendaBalcao::TearDown();
  }
  void EstadoSAT(const std::string& chave, const std::string& valor) const { sat.Estado(chave, valor); }
  // Sales are counted on the device side, which reveals a second CF-e for the same sale even when
  // the database looks right.
  int Vendas() const { return sat.Vendas(); }
  saletest::TSatSimulado sat;
  saletest::TTefSimulado tef;
};

TEST_F(FinalizarVendaCFe, TheIssuedCFeIsWrittenWithItsNumbersAndCommitted) {
  TConfigIni::GetInstance().SetImpComprovante(false);
  dialogs.QueueMensagem(IDNO);
  fin->FinalizarVenda();
  EXPECT_EQ(Textos(), std::vector<std::string>{"Deseja Imprimir o comprovante?"});
  EXPECT_EQ(Vendas(), 1);
  // The third part is the result of numNf > 0, so the 1 means "has a number" and is not the number
  // itself. The 44 is the length of the access key.
  EXPECT_EQ(Outra("SELECT CONCAT(tpNota, ':', stMov, ':', numNf > 0, ':', LENGTH(chaveNfe)) FROM movimentacao"),
            "CFe:E:1:44");
  const auto status = dialogs.CallsOf(TDialogCallKind::MostrarStatus);
  ASSERT_FALSE(status.empty());
  EXPECT_EQ(status[0].Titulo, "Status do componente SAT/MFe");
  EXPECT_EQ(status[0].Texto, "Emitindo CF-e...");
  EXPECT_EQ(janela->limpezas, 1);
  EXPECT_FALSE(fin->CFeVinculado());
}


TEST_F(FinalizarVendaCFe, AFailedWritingBindsTheSaleToItsCFeAndTheNextFinishOnlyWritesIt) {
  // The movement's insert refuses while the table holds a row.
  Conn().ExecDirect("CREATE TABLE falha_mov (id INT)");
  Conn().ExecDirect("INSERT INTO falha_mov VALUES (1)");
  // The row in falha_mov works as a switch: deleting it lets the second finish write, with the
  // trigger still in place.
  Conn().ExecDirect("CREATE TRIGGER falha_mov_ins BEFORE INSERT ON movimentacao FOR EACH ROW BEGIN "
                    "IF (SELECT COUNT(*) FROM falha_mov) > 0 THEN SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = "
                    "'movimento recusado'; END IF; END");
  Conn().Commit();
  TConfigIni::GetInstance().SetImpComprovante(false);
  dialogs.QueueMensagem(IDNO);
  fin->FinalizarVenda();
  ASSERT_TRUE(fin->CFeVinculado());
  // A copy, because the binding is cleared by the successful second finish and its number and key
  // are compared after that.
  const TCFeVinculado cfe = *fin->CFeVinculado();
  const auto textos = Textos();
  ASSERT_EQ(textos.size(), 2u);
  // The CF-e is issued before the sale is written, so a failed insert cannot take it back. The
  // message gives its number and asks for another finish, which reuses it.
  EXPECT_NE(textos[1].find("\rCF-e " + std::to_string(cfe.NumCFe) +
                           " emitido. Finalize novamente para gravar a venda."),
            std::string::npos)
      << textos[1];
  EXPECT_EQ(Outra("SELECT COUNT(*) FROM movimentacao"), "0");
  EXPECT_EQ(janela->limpezas, 0);
  EXPECT_EQ(janela->pedidos.size(), 1u);

  Conn().ExecDirect("DELETE FROM falha_mov");
  Conn().Commit();
  dialogs.Clear();
  // No answer is queued: the second finish must neither ask about the receipt again nor reopen the
  // finish dialog, as both were settled in the first attempt.
  fin->FinalizarVenda();
  EXPECT_TRUE(Textos().empty()) << Textos()[0];
  EXPECT_EQ(janela->pedidos.size(), 1u) << "no new finish dialog";
  EXPECT_EQ(Vendas(), 1) << "no second CF-e";
  EXPECT_EQ(Outra("SELECT CONCAT(numNf, ':', chaveNfe) FROM movimentacao"),
            std::to_string(cfe.NumCFe) + ":" + cfe.Chave);
  // One account, not two: the failed attempt left none behind.
  EXPECT_EQ(Outra("SELECT COUNT(*) FROM contas"), "1");
  EXPECT_EQ(janela->limpezas, 1);
  EXPECT_FALSE(fin->CFeVinculado());
  Conn().ExecDirect("DROP TRIGGER falha_mov_ins");
  Conn().ExecDirect("DROP TABLE falha_mov");
}


TEST_F(FinalizarVendaCFe, APartialPaymentFinishesWithoutTheSatService) {
  // Only 4.00 of the 10.00 is paid. The sale is still open, so it gets an account for that part
  // but no movement and no fiscal document.
  venda->SetPagamentoParcial(true);
  janela->pagamentos = {"4.00"};
  fin->FinalizarVenda();
  EXPECT_EQ(Vendas(), 0);
  EXPECT_EQ(Outra("SELECT COUNT(*) FROM contas"), "1");
  EXPECT_EQ(Outra("SELECT COUNT(*) FROM movimentacao"), "0") << "only its accounts";
  EXPECT_EQ(janela->limpezas, 1);
  // Other status windows are tolerated; what must not come first is the one for issuing a CF-e.
  EXPECT_TRUE(dialogs.CallsOf(TDialogCallKind::MostrarStatus).empty() ||
              dialogs.CallsOf(TDialogCallKind::MostrarStatus)[0].Texto != "Emitindo CF-e...");
}


TEST_F(FinalizarVendaCFe, ARefusalOfTheSatServiceShowsItsCodeAndMessageAndUndoesTheAttemptsPayments) {
  tef.Ligar(pasta.Path());
  tef.Aprovar("000123");
  // A device that is not activated refuses before issuing anything, so the card payment can be
  // undone without leaving a CF-e unpaid.
  EstadoSAT("ativado", "0");
  fin->FinalizarVenda();
  EXPECT_EQ(Textos(), std::vector<std::string>{"Erro ao Emitir CFe\r6002 - SAT ainda não ativado"});
  EXPECT_EQ(UltimaMensagem().Flags, MB_ICONERROR);
  EXPECT_EQ(tef.Diario(), std::vector<std::string>{"FinalizaTransacao"}) << "nothing confirmed";
  EXPECT_EQ(ServicoTef->GetTransacoesEfetuadas().Count(), 0);
  EXPECT_EQ(Outra("SELECT COUNT(*) FROM movimentacao"), "0");
  EXPECT_FALSE(fin->CFeVinculado());
  EXPECT_EQ(janela->limpezas, 0) << "the sale stays on the screen";
}

TEST_F(FinalizarVendaCFe, AnIssuedCFeWhoseAnswerCannotBeReadIsTakenFromTheSessionAndIssuedOnce) {
  TConfigIni::GetInstance().SetImpComprovante(false);
  // Each of these spoils the answer after the device has already issued the CF-e, so sending the
  // sale again would issue a second one.
  const char* falhas[] = {"poucos_campos", "base64_ruim", "xml_ruim", "resposta_perdida", "outra_sessao"};
  int vendidas = 0;
  for (const char* falha : falhas) {
    SCOPED_TRACE(falha);
    // SetUp supplies the first sale, and later rounds have to make their own.
    if (vendidas > 0) {
      janela->pagamentos = {"10.00"};
      Vender("10.00");
    }
    dialogs.Clear();
    dialogs.QueueMensagem(IDNO);
    EstadoSAT("falha", falha);
    EstadoSAT("falha_funcao", "EnviarDadosVenda");
    // Only the first answer is spoiled, so the consultation of the session that follows gets a
    // good one and the sale ends without an error message.
    EstadoSAT("falha_vezes", "1");
    fin->FinalizarVenda();
    ++vendidas;
    EXPECT_EQ(Textos(), std::vector<std::string>{"Deseja Imprimir o comprovante?"});
    EXPECT_EQ(Vendas(), vendidas) << "one CF-e per sale";
    // Zero means that no session is waiting to be read again.
    EXPECT_EQ(fin->SessaoCFeNaoLido(), 0);
    // The movement holds the CF-e the device issued last.
    EXPECT_EQ("CFe" + Outra("SELECT chaveNfe FROM movimentacao ORDER BY idMovimentacao DESC LIMIT 1"),
              fakes::sat::TEstadoSAT::Ler(sat.estado).Valor("ultima_chave"));
    EXPECT_EQ(Outra("SELECT COUNT(*) FROM movimentacao WHERE stMov = 'E'"), std::to_string(vendidas));
  }
}

TEST_F(FinalizarVendaCFe, AnUnreadableCFeAndSessionBindTheSaleKeepTheCardAndTheNextFinishConsults) {
  tef.Ligar(pasta.Path());
  tef.Aprovar("000123");
  TConfigIni::GetInstance().SetImpComprovante(false);
  dialogs.QueueMensagem(IDNO);
  EstadoSAT("falha", "xml_ruim");
  // Both the sale's answer and the consultation after it are spoiled, which uses up the two
  // failures. The consultation made by the next finish is the third call and gets a good answer.
  EstadoSAT("falha_funcao", "EnviarDadosVenda,ConsultarNumeroSessao");
  EstadoSAT("falha_vezes", "2");
  fin->FinalizarVenda();
  const auto textos = Textos();
  ASSERT_EQ(textos.size(), 2u);
  EXPECT_EQ(textos[1].rfind("CF-e emitido, não lido (sessão " + std::to_string(fin->SessaoCFeNaoLido()) + ")", 0), 0u)
      << textos[1];
  EXPECT_GT(fin->SessaoCFeNaoLido(), 0);
  EXPECT_EQ(Vendas(), 1);
  // The CF-e exists, so undoing the card would leave it unpaid; the sale is not written, so
  // confirming would be too early. The payment therefore waits in the list for the next finish.
  EXPECT_TRUE(tef.Diario().empty()) << "the card is neither undone nor confirmed";
  EXPECT_EQ(ServicoTef->GetTransacoesEfetuadas().Count(), 1);
  EXPECT_EQ(Outra("SELECT COUNT(*) FROM movimentacao"), "0");
  EXPECT_EQ(janela->limpezas, 0);

  // Finishing again asks the device for the session's CF-e: no second sale, the card confirmed.
  dialogs.Clear();
  fin->FinalizarVenda();
  EXPECT_TRUE(Textos().empty()) << Textos().front();
  EXPECT_EQ(Vendas(), 1) << "no second CF-e";
  EXPECT_EQ(fin->SessaoCFeNaoLido(), 0);
  EXPECT_EQ(janela->pedidos.size(), 1u) << "no new finish dialog";
  // The device keeps its key with the prefix "CFe" while the movement stores it without, so the
  // prefix is added before comparing.
  EXPECT_EQ("CFe" + Outra("SELECT chaveNfe FROM movimentacao WHERE stMov = 'E'"),
            fakes::sat::TEstadoSAT::Ler(sat.estado).Valor("ultima_chave"));
  EXPECT_EQ(tef.Diario(), (std::vector<std::string>{"ConfirmaCartaoCredito", "FinalizaTransacao"}));
  EXPECT_EQ(janela->limpezas, 1);
}

TEST_F(FinalizarVendaCFe, ACFeWithoutNumberIsInvalidAndTheIntegratorTitlesTheStatusWindow) {
  // Equipment 2: the fiscal integrator.
  TConfigSATBlo::GetInstance().Sat().SetEquipamentoSAT(2);
  tef.Ligar(pasta.Path());
  tef.Aprovar("000123");
  // The device will issue its next CF-e with number 0. The sale counts on the device, but the
  // finish treats the data as invalid: it undoes the payment and binds nothing to the sale.
  EstadoSAT("proximo_ncfe", "0");
  fin->FinalizarVenda();
  EXPECT_EQ(Vendas(), 1);
  EXPECT_EQ(Textos(), std::vector<std::string>{"Erro ao Emitir CFe\rDados do CFe inválido."});
  const auto status = dialogs.CallsOf(TDialogCallKind::MostrarStatus);
  ASSERT_FALSE(status.empty());
  EXPECT_EQ(status[0].Titulo, "Status do componente Integrador");
  EXPECT_EQ(status[0].Texto, "Emitindo CF-e...");
  EXPECT_EQ(tef.Diario(), std::vector<std::string>{"FinalizaTransacao"});
  EXPECT_EQ(Outra("SELECT COUNT(*) FROM movimentacao"), "0");
  EXPECT_FALSE(fin->CFeVinculado());
  EXPECT_EQ(janela->limpezas, 0);
}

TEST_F(FinalizarVendaCFe, AnMFeSaleSendsTheFiscalAnswerOfEachValidatorPaymentAndAFalseAnswerIsShown) {
  integradorteste::TIntegradorPrograma integrador;
  // The integrator simulator runs as a program of its own and exchanges files through the in and
  // out folders. Its journal, integrador.txt, is read below to see what was received.
  ASSERT_TRUE(integrador.Iniciar(VELMORA_INTEGRADOR_SIMULADO, pasta.Path() / "in", pasta.Path() / "out",
                                 pasta.Path() / "modo.txt", "", pasta.Path() / "integrador.txt"));
  // With later transmission switched off, the fiscal answers go out during the finish itself.
  Config("SAT", "TransmitirVFPePosteriormente", "False");
  janela->fechamento.MFe = true;
  // The third identifier is no number: the service answers false without asking the validator.
  janela->pagamentos = {"5.00", "3.00", "2.00"};
  // Identifiers pair with the payments by position: 5.00 has 1001 and is sent, 3.00 has none and
  // is skipped, 2.00 has "x" and fails. One request therefore reaches the integrator.
  janela->idsPagamento = {"1001", "", "x"};
  TConfigIni::GetInstance().SetImpComprovante(false);
  dialogs.QueueMensagem(IDNO);
  fin->FinalizarVenda();
  const std::string chave = Outra("SELECT chaveNfe FROM movimentacao");
  ASSERT_EQ(chave.size(), 44u);
  const auto recebidos = integradorteste::LerDiarioPrograma(pasta.Path() / "integrador.txt");
  ASSERT_EQ(recebidos.size(), 1u);
  EXPECT_EQ(recebidos[0].metodo, "RespostaFiscal");
  // The request carries the key and number of the CF-e just stored, so the fiscal answers can only
  // be sent once the document has been issued.
  EXPECT_EQ(recebidos[0].valores.at("ChaveAcesso"), chave);
  EXPECT_EQ(recebidos[0].valores.at("NumeroDocumento"), Outra("SELECT numNf FROM movimentacao"));
  const auto textos = Textos();
  ASSERT_EQ(textos.size(), 2u);
  EXPECT_EQ(textos[1].rfind("Erro resposta fiscal.\r", 0), 0u) << textos[1];
  EXPECT_EQ(UltimaMensagem().Flags, MB_ICONINFORMATION);
  // A false answer is only reported: the CF-e is already issued, and the movement stays finished.
  EXPECT_EQ(Outra("SELECT stMov FROM movimentacao"), "E");
  EXPECT_EQ(janela->limpezas, 1) << "the finish goes on";
  integrador.Parar();
}

}  // namespace
