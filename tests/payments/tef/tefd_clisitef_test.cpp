/*
 * Runs the SiTef manager through whole dialogues against a simulated library and checks library
 * calls, events, printer commands, backup files and confirmations. A test writes a script to
 * roteiro, then starts an operation such as ADM or CRT; the manager takes the scripted steps in
 * turn, raises events that the fixture answers from its queues, and sends the replies back.
 * Afterwards roteiro supplies the recorded calls and the ledger of finished documents. Writing a
 * new script starts those records afresh, while the messages and waits gathered by the fixture go
 * on accumulating within a test unless it clears them.
 */
#include "payments/tef/tefd_clisitef.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "clisitef_fixture.h"
#include "platform/rtl/file_error.h"
#include "platform/rtl/message_box_codes.h"
#include "tefd_fixture.h"

namespace fs = std::filesystem;
using clisitefteste::PastaCliSiTef;

namespace {

// Holds the queues that answer the manager's events and the lists that record them. The handlers
// set in CriarSiTef capture this, so a component must not outlive the fixture; the tests keep it
// in a local variable.
class TDAZoTEFDCliSiTefTest : public tefdteste::TDAZoTEFDTest {
 protected:
  // A component with the SiTef manager over the simulated library, its events scripted by the test.
  std::unique_ptr<TDAZoTEFD> CriarSiTef() {
    auto tefd = Criar();
    TDAZoTEFDCliSiTef& g = tefd->TEFCliSiTef();
    g.SetPathDLL(PastaCliSiTef());
    g.EnderecoIP = "10.0.0.1";
    g.CodigoLoja = "00000000";
    g.NumeroTerminal = "SE000001";
    g.Operador = "OPER";
    // With Escolhas empty the index stays as the manager passed it. A queued value is a zero-based
    // index into opcoes, and a negative one gives up the menu.
    g.OnExibeMenu = [this](const std::string& titulo, const std::vector<std::string>& opcoes, int& item, bool&) {
      Menus.push_back(titulo + ": " + Juntar(opcoes));
      if (!Escolhas.empty()) {
        item = Escolhas.front();
        Escolhas.pop_front();
      }
    };
    g.OnObtemCampo = [this](const std::string& titulo, int, int, int tipo, TDAZoTEFDCliSiTefOperacaoCampo op,
                            std::string& resposta, bool&, bool&) {
      Campos.push_back(titulo + " " + std::to_string(tipo) + " " + std::to_string(op));
      if (Digitados.empty()) return;  // the pre-set answer accepted as it stands
      resposta = Digitados.front();
      Digitados.pop_front();
    };
    tefd->OnAguardaResp = [this](const std::string& arquivo, int, bool& interromper) {
      Esperas.push_back(arquivo);
      if (!Interrupcoes.empty()) {
        interromper = Interrupcoes.front();
        Interrupcoes.pop_front();
      }
    };
    tefd->OnExibeQRCode = [this](const std::string& dados) { QRCodes.push_back(dados); };
    return tefd;
  }
  // Initialised over the given script of the connection.
  std::unique_ptr<TDAZoTEFD> Inicializado(const std::vector<std::string>& linhas = {}) {
    // The script has to exist before Inicializar, because configuring the connection already reads
    // it. Tests then write a second script for the dialogue, which also drops the configuration
    // call from the record.
    roteiro.Escrever(linhas);
    auto tefd = CriarSiTef();
    tefd->Inicializar(gpCliSiTef);
    return tefd;
  }
  static std::string Juntar(const std::vector<std::string>& v) {
    std::string r;
    for (const std::string& s : v) r += (r.empty() ? "" : ",") + s;
    return r;
  }
  // The buffer and continue value the program sent in each dialogue call.
  std::vector<std::string> Envios() const {
    std::vector<std::string> r;
    // The recorded call has one more value after its last bar, cut off here. What remains is, for
    // example, 0|2 for continue value 0 with buffer 2, or -1| for giving up with an empty buffer.
    for (const std::string& c : roteiro.Chamadas("ContinuaFuncaoSiTefInterativo")) r.push_back(c.substr(0, c.rfind('|')));
    return r;
  }
  bool TemErroNoRoteiro() const {
    // Searching backwards from position 0 can match only at the start, so this tests a prefix. The
    // ledger checks below use the same form to leave date and time out of the comparison.
    for (const std::string& l : roteiro.Diario())
      if (l.rfind("ERRO", 0) == 0) return true;
    return false;
  }
  std::string BackupSiTef(TDAZoTEFD& tefd, int n) { return Backup(tefd, n, "CliSiTef"); }

  clisitefteste::TRoteiroCliSiTef roteiro{dir.Path()};
  std::deque<int> Escolhas;
  std::deque<std::string> Digitados;
  std::deque<bool> Interrupcoes;
  std::vector<std::string> Menus, Campos, Esperas, QRCodes;
};

// ---- Initialisation ----

TEST_F(TDAZoTEFDCliSiTefTest, MissingEventsFailBeforeTheLibraryIsTouched) {
  auto tefd = CriarSiTef();
  TDAZoTEFDCliSiTef& g = tefd->TEFCliSiTef();
  auto menu = g.OnExibeMenu;
  // The handler is kept aside and put back, so that the second attempt fails on OnObtemCampo
  // alone.
  g.OnExibeMenu = nullptr;
  EXPECT_EQ(tefdteste::Erro([&] { tefd->Inicializar(gpCliSiTef); }), "Evento \"OnExibeMenu\" não programado");
  g.OnExibeMenu = menu;
  g.OnObtemCampo = nullptr;
  EXPECT_EQ(tefdteste::Erro([&] { tefd->Inicializar(gpCliSiTef); }), "Evento \"OnObtemCampo\" não programado");
  EXPECT_FALSE(g.SiTefAPI().Inicializada());
  EXPECT_TRUE(roteiro.Diario().empty());
}

TEST_F(TDAZoTEFDCliSiTefTest, ConfiguresTheConnectionWithTheParameters) {
  roteiro.Escrever({});
  auto tefd = CriarSiTef();
  TDAZoTEFDCliSiTef& g = tefd->TEFCliSiTef();
  // The port set as a property replaces the PortaPinPad=1 given among the extra parameters, and
  // the space after Outro=x is trimmed. These parameters are joined by a semicolon in one bracket;
  // the two tax numbers go into a second one as entries 1 and 2.
  g.PortaPinPad = 3;
  g.ParametrosAdicionais = {"Outro=x ", "PortaPinPad=1"};
  g.CNPJEstabelecimento = "11222333000181";
  g.CNPJSoftwareHouse = "44555666000199";
  tefd->Inicializar(gpCliSiTef);
  EXPECT_TRUE(g.Inicializado());
  EXPECT_EQ(roteiro.Chamadas("ConfiguraIntSiTefInterativoEx"),
            std::vector<std::string>{
                "10.0.0.1|00000000|SE000001|0|[Outro=x;PortaPinPad=3][ParmsClient=1=11222333000181;2=44555666000199]"});
  // Initialising again does nothing.
  tefd->Inicializar(gpCliSiTef);
  EXPECT_EQ(roteiro.Chamadas("ConfiguraIntSiTefInterativoEx").size(), 1u);
}

TEST_F(TDAZoTEFDCliSiTefTest, TheAutomationVersionGoesOnlyUnderTheSubtotalCondition) {
  // The software house name is given in both rounds, so the subtotal handler alone decides whether
  // the version is sent. Each round needs a new component, as an initialised one does not
  // configure again.
  for (bool subtotal : {false, true}) {
    roteiro.Escrever({});
    auto tefd = CriarSiTef();
    tefd->Identificacao().SetSoftwareHouse("Velmora Sistemas");
    if (subtotal) tefd->OnComandaECFSubtotaliza = [](double, int& r) { r = 1; };
    tefd->Inicializar(gpCliSiTef);
    ASSERT_EQ(roteiro.Chamadas("ConfiguraIntSiTefInterativoEx").size(), 1u);
    EXPECT_EQ(roteiro.Chamadas("ConfiguraIntSiTefInterativoEx")[0],
              subtotal ? "10.0.0.1|00000000|SE000001|0|[VersaoAutomacaoCielo=Velmora 10]"
                       : "10.0.0.1|00000000|SE000001|0|[]");
  }
}

TEST_F(TDAZoTEFDCliSiTefTest, ARefusedConfigurationRaisesItsText) {
  roteiro.Escrever({"configura=1"});
  auto tefd = CriarSiTef();
  EXPECT_EQ(tefdteste::Erro([&] { tefd->Inicializar(gpCliSiTef); }), "Endereço IP inválido ou não resolvido");
  EXPECT_FALSE(tefd->TEFCliSiTef().Inicializado());
}

// ---- Starting a request ----

TEST_F(TDAZoTEFDCliSiTefTest, ACardPaymentStartsWithItsRestrictionsAndStoresTheRequestFields) {
  ecf.Estado = "V";
  ecf.SubTotal = "100";
  auto tefd = Inicializado();
  // A step reads: return code, command, field number, minimum and maximum length, text. 10000 asks
  // for another round and 0 ends the dialogue with success; command 0 hands over a field to store.
  // The doubled backslash keeps \x0A as an escape in the script text.
  roteiro.Escrever({"passo=10000 0 133 0 0 654321", "passo=10000 0 134 0 0 999", "passo=10000 0 121 0 0 VIA\\x0ACLIENTE",
                    "passo=0 0 0 0 0 "});
  ASSERT_TRUE(tefd->CRT(10, "01"));
  // The values are function, amount, document, date, time, operator and restrictions. Document and
  // time are both 100000 here; the next test sets the document to 123, and the fifth value stays
  // 100000.
  EXPECT_EQ(roteiro.Chamadas("IniciaFuncaoSiTefInterativo"),
            std::vector<std::string>{"0|10,00|100000|20261216|100000|OPER|[10]"});
  ASSERT_EQ(tefd->RespostasPendentes().Count(), 1);
  TDAZoTEFDResp& pendente = tefd->RespostasPendentes().Item(0);
  EXPECT_EQ(pendente.Conteudo.LeInformacao(899, 100).AsString(), "CRT");
  EXPECT_EQ(pendente.Conteudo.LeInformacao(899, 102).AsString(), "100000");
  // The amount is kept in cents, so 10.00 is stored as 1000 and mapped back to 10.0 in ValorTotal.
  EXPECT_EQ(pendente.Conteudo.LeInformacao(899, 103).AsString(), "1000");
  EXPECT_FALSE(pendente.Conteudo.LeInformacao(899, 101).AsString().empty());
  EXPECT_EQ(pendente.Header(), "CRT");
  EXPECT_DOUBLE_EQ(pendente.ValorTotal, 10.0);
  EXPECT_EQ(pendente.IndiceFPG_ECF(), "01");
  EXPECT_EQ(pendente.NSU_TEF, "654321");
  EXPECT_EQ(pendente.ImagemComprovante1aVia, (std::vector<std::string>{"VIA", "CLIENTE"}));
  // The definitive backup of the pending payment; the dialogue's interim one is gone.
  EXPECT_TRUE(fs::exists(BackupSiTef(*tefd, 1)));
  EXPECT_FALSE(fs::exists(BackupSiTef(*tefd, 2)));
  EXPECT_EQ(tefd->Resp().ArqBackup(), BackupSiTef(*tefd, 1));
  EXPECT_FALSE(tefd->AguardandoResposta());
}

TEST_F(TDAZoTEFDCliSiTefTest, AmountsAreWrittenTheBrazilianWayAndTheSubtotalTreatmentIsAddedForPayments) {
  auto tefd = Inicializado();
  TDAZoTEFDCliSiTef& g = tefd->TEFCliSiTef();
  // inicia=-2 makes the start call itself fail, so no dialogue takes place: the operation returns
  // false and the text for the code is shown.
  roteiro.Escrever({"inicia=-2"});
  EXPECT_FALSE(tefd->PRE(1234.5, "77"));
  EXPECT_EQ(roteiro.Chamadas("IniciaFuncaoSiTefInterativo"),
            std::vector<std::string>{"115|1.234,50|100000|20261216|100000|OPER|"});
  EXPECT_EQ(Mensagens(opmOK), std::vector<std::string>{"Operação cancelada pelo operador"});

  tefd->Identificacao().SetSoftwareHouse("Velmora");
  tefd->OnComandaECFSubtotaliza = [](double, int& r) { r = 1; };
  g.SetDocumentoFiscal("123");
  g.ExibirErroRetorno = false;
  // The subtotal treatment joins the restrictions of CRT but not those of ADM, although both run
  // with the same software house and handler.
  roteiro.Escrever({"inicia=-2"});
  EXPECT_FALSE(g.CRT(0, "01"));
  EXPECT_FALSE(g.ADM());
  EXPECT_EQ(roteiro.Chamadas("IniciaFuncaoSiTefInterativo"),
            (std::vector<std::string>{"0|0,00|123|20261216|100000|OPER|[10]{TipoTratamento=4}",
                                      "110|0,00|123|20261216|100000|OPER|"}));
  EXPECT_EQ(Mensagens(opmOK).size(), 1u);  // not shown without ExibirErroRetorno
}

TEST_F(TDAZoTEFDCliSiTefTest, ARequestNeedsTheLibraryAndNoOtherWaiting) {
  auto tefd = CriarSiTef();
  TDAZoTEFDCliSiTef& g = tefd->TEFCliSiTef();
  EXPECT_EQ(tefdteste::Erro([&] { g.ADM(); }), "CliSiTEF não inicializado");
  roteiro.Escrever({});
  tefd->Inicializar(gpCliSiTef);
  // Set by hand to stand for a request in progress. The check comes before the start call, so the
  // second request does not reach the library.
  g.AguardandoResposta = true;
  EXPECT_EQ(tefdteste::Erro([&] { g.ADM(); }), "Requisição anterior não concluida");
  EXPECT_TRUE(roteiro.Chamadas("IniciaFuncaoSiTefInterativo").empty());
  EXPECT_EQ(g.DocumentoFiscal(), "100000");
  EXPECT_EQ(tefdteste::Erro([&] { g.VerificarRequisicaoIniciada(); }), "Nenhuma Requisição Iniciada");
}

// ---- The dialogue ----

TEST_F(TDAZoTEFDCliSiTefTest, AMenuSendsTheChosenCodeAndANegativeIndexAbandons) {
  auto tefd = Inicializado();
  // Command 4 brings the title that the menus of command 21 then use. Index 1 of the first menu is
  // the entry 2:Debito, so the code 2 is sent and not the index. The -1 for the second menu
  // becomes the continue value, and the library ends with -2. The resposta and continua lines hold
  // the reply expected for the step before them.
  roteiro.Escrever({"passo=10000 4 0 0 0 Forma de pagamento", "passo=10000 21 0 0 0 1:Credito;2:Debito",
                    "resposta=2", "continua=0", "passo=10000 21 0 0 0 1:A vista;2:Parcelado", "continua=-1",
                    "passo=-2 0 0 0 0 "});
  Escolhas = {1, -1};
  EXPECT_FALSE(tefd->ADM());
  EXPECT_FALSE(TemErroNoRoteiro());
  EXPECT_EQ(Menus, (std::vector<std::string>{"Forma de pagamento: 1:Credito,2:Debito",
                                             "Forma de pagamento: 1:A vista,2:Parcelado"}));
  EXPECT_EQ(Envios(), (std::vector<std::string>{"0|", "0|", "0|2", "-1|"}));
  EXPECT_EQ(Mensagens(opmRemoverMsgOperador).size(), 1u);
  EXPECT_EQ(Mensagens(opmRemoverMsgCliente).size(), 1u);
  // Locked for the dialogue, free around the menus, free at the end.
  EXPECT_EQ(Entrada, (std::vector<std::string>{"bloquear", "descartar", "liberar", "bloquear", "descartar", "liberar",
                                               "bloquear", "descartar", "liberar", "frente"}));
  EXPECT_FALSE(tefd->AguardandoResposta());
}

TEST_F(TDAZoTEFDCliSiTefTest, QuestionsAndKeyWaitsAnswerTheLibrary) {
  auto tefd = Inicializado();
  // Yes sends 0 and no sends 1. When the step has no text the manager supplies its own: a general
  // question for command 20 and a request to press enter for command 22.
  roteiro.Escrever({"passo=10000 20 0 0 0 Confirma valor?", "resposta=0", "passo=10000 20 0 0 0 ", "resposta=1",
                    "passo=10000 22 0 0 0 ", "passo=10000 22 0 0 0 Retire o cartao", "passo=0 0 0 0 0 "});
  respostasSimNao = {IDYES, IDNO};
  EXPECT_TRUE(tefd->ADM());
  EXPECT_FALSE(TemErroNoRoteiro());
  EXPECT_EQ(Mensagens(opmYesNo), (std::vector<std::string>{"Confirma valor?", "CONFIRMA ?"}));
  EXPECT_EQ(Mensagens(opmOK), (std::vector<std::string>{"PRESSIONE <ENTER>", "Retire o cartao"}));
}

TEST_F(TDAZoTEFDCliSiTefTest, TypedFieldsAreStoredOrRewrittenAndNeverLoggedInClear) {
  auto tefd = Inicializado();
  // Commands 30, 34 and 31 reach the handler as kinds 0, 1 and 2. An amount is rewritten before it
  // goes back to the library: 1234.5 typed becomes 1.234,50.
  roteiro.Escrever({"passo=10000 30 512 4 4 Digite o codigo", "resposta=4242", "passo=10000 34 130 1 12 Valor do saque",
                    "resposta=1.234,50", "passo=10000 31 0 0 0 CMC7", "resposta=<CMC7>", "passo=0 0 0 0 0 "});
  Digitados = {"4242", "1234.5", "<CMC7>"};
  EXPECT_TRUE(tefd->ADM());
  EXPECT_FALSE(TemErroNoRoteiro());
  EXPECT_EQ(Campos, (std::vector<std::string>{"Digite o codigo 512 0", "Valor do saque 130 1", "CMC7 0 2"}));
  TDAZoTEFDResp& resp = tefd->Resp();
  EXPECT_EQ(resp.Conteudo.LeInformacao(512, 0).AsString(), "4242");
  EXPECT_EQ(resp.Conteudo.LeInformacao(130, 0).AsString(), " ");  // only command 30 stores
  for (const std::string& l : LogLinhas) {
    EXPECT_EQ(l.find("4242"), std::string::npos) << l;
    EXPECT_EQ(l.find("1.234,50"), std::string::npos) << l;
  }
  // The call itself is still logged, with four asterisks for the four characters of 4242.
  EXPECT_NE(std::find(LogLinhas.begin(), LogLinhas.end(), "ContinuaFuncaoSiTefInterativo, Chamando: Continua = 0 Buffer = ****"),
            LogLinhas.end());
}

TEST_F(TDAZoTEFDCliSiTefTest, MessagesBreakLinesAndQRCodesComeAndGo) {
  auto tefd = Inicializado();
  // Both @ and /n break a line, so Insira/no cartao loses the characters /n and continues with "o
  // cartao". Command 1 goes to the operator, 2 to the customer and 3 to both. 50 shows a QR code
  // and 51 passes empty data to take it away; 13 removes the messages.
  roteiro.Escrever({"passo=10000 1 0 0 0 Aguarde@processando", "passo=10000 2 0 0 0 Insira/no cartao",
                    "passo=10000 3 0 0 0 Ambos", "passo=10000 50 0 0 0 pix@dados", "passo=10000 51 0 0 0 ",
                    "passo=10000 13 0 0 0 ", "passo=0 0 0 0 0 "});
  EXPECT_TRUE(tefd->ADM());
  EXPECT_EQ(Mensagens(opmExibirMsgOperador), (std::vector<std::string>{"Aguarde\r\nprocessando", "Ambos"}));
  EXPECT_EQ(Mensagens(opmExibirMsgCliente), (std::vector<std::string>{"Insira\r\no cartao", "Ambos"}));
  EXPECT_EQ(QRCodes, (std::vector<std::string>{"pix\r\ndados", ""}));
  EXPECT_EQ(Mensagens(opmRemoverMsgOperador).size(), 1u);
  EXPECT_EQ(Mensagens(opmRemoverMsgCliente).size(), 1u);
}

TEST_F(TDAZoTEFDCliSiTefTest, TheTransactionNumberMakesAnInterimBackupAndAFailedEndRemovesIt) {
  auto tefd = Inicializado();
  bool backupDuranteODialogo = false;
  auto exibe = tefd->OnExibeMsg;
  // The key wait serves as a look into the middle of the dialogue: field 133 has been stored by
  // then, so the interim backup must exist. The earlier handler is called afterwards, so messages
  // are still recorded and answered.
  tefd->OnExibeMsg = [&](TDAZoTEFDOperacaoMensagem op, const std::string& texto, TModalResult& r) {
    if (op == opmOK && texto == "PRESSIONE <ENTER>") backupDuranteODialogo = fs::exists(BackupSiTef(*tefd, 1));
    exibe(op, texto, r);
  };
  roteiro.Escrever({"passo=10000 0 133 0 0 123456", "passo=10000 0 1190 0 0 4321", "passo=10000 22 0 0 0 ",
                    "passo=-5 0 0 0 0 "});
  EXPECT_FALSE(tefd->ADM());
  EXPECT_TRUE(backupDuranteODialogo);
  EXPECT_FALSE(fs::exists(BackupSiTef(*tefd, 1)));
  // The answer keeps what the dialogue stored.
  EXPECT_EQ(tefd->Resp().NSU_TEF, "123456");
  EXPECT_EQ(tefd->Resp().NFCeSAT.UltimosQuatroDigitos, "4321");
  for (const std::string& l : LogLinhas) EXPECT_EQ(l.find("4321"), std::string::npos) << l;
  EXPECT_EQ(Mensagens(opmOK).back(), "Sem comunicação com o SiTef");
}

TEST_F(TDAZoTEFDCliSiTefTest, AReprintSendsNoFinishAndACancellationStillConfirms) {
  auto tefd = Inicializado();
  TDAZoTEFDCliSiTef& g = tefd->TEFCliSiTef();
  // Field 56 marks a reprint, which leaves nothing to confirm, so finishing it writes no line to
  // the ledger.
  roteiro.Escrever({"passo=10000 0 56 0 0 1", "passo=0 0 0 0 0 "});
  EXPECT_TRUE(g.ADM());
  g.FinalizarTransacao(true, "100000");
  EXPECT_TRUE(roteiro.Livro().empty());

  roteiro.Escrever({"passo=10000 0 110 0 0 1", "passo=10000 0 134 0 0 765432", "passo=0 0 0 0 0 "});
  EXPECT_TRUE(g.ADM());
  // After field 110 NCN sends confirma=1, and the message is the one for a completed transaction,
  // with the value of field 134 in it.
  tefd->NCN("", "", "", 0, "100000");
  ASSERT_EQ(roteiro.Livro().size(), 1u);
  EXPECT_EQ(roteiro.Livro()[0].rfind("confirma=1 documento=100000 ", 0), 0u);
  EXPECT_EQ(Mensagens(opmOK).back(),
            "Transação TEF efetuada.\r\nFavor reimprimir último Cupom.\r\n765432\r\n(Para Cielo utilizar os 6 "
            "últimos dígitos.)");
}

TEST_F(TDAZoTEFDCliSiTefTest, AnInterruptedWaitAbandonsAndInCommand52UndoesTheTransaction) {
  auto tefd = Inicializado();
  roteiro.Escrever({"passo=10000 23 0 0 0 ", "continua=-1", "passo=-2 0 0 0 0 "});
  Interrupcoes = {true};
  EXPECT_FALSE(tefd->ADM());
  EXPECT_FALSE(TemErroNoRoteiro());
  EXPECT_TRUE(roteiro.Livro().empty());

  // Interrupting command 23 just sent -1 and left the ledger empty. In command 52 the same
  // interruption also finishes the document with confirma=0.
  roteiro.Escrever({"passo=10000 52 0 0 0 ", "continua=-1", "passo=-2 0 0 0 0 "});
  Interrupcoes = {true};
  EXPECT_FALSE(tefd->ADM());
  EXPECT_FALSE(TemErroNoRoteiro());
  ASSERT_EQ(roteiro.Livro().size(), 1u);
  EXPECT_EQ(roteiro.Livro()[0].rfind("confirma=0 documento=100000 ", 0), 0u);
  EXPECT_EQ(Esperas, (std::vector<std::string>{"23", "52"}));

  // A library that asked to wait on its messages: the interrupted wait of command 3 undoes as well.
  roteiro.Escrever({"passo=10000 0 29 0 0 S", "passo=10000 0 107 0 0 1", "passo=10000 3 0 0 0 Aguarde", "continua=-1",
                    "passo=-2 0 0 0 0 "});
  // After the fields sent above, command 3 asks OnAguardaResp too and reports the wait as 52, not
  // as 3.
  Interrupcoes = {true};
  EXPECT_FALSE(tefd->ADM());
  EXPECT_FALSE(TemErroNoRoteiro());
  EXPECT_TRUE(tefd->Resp().Digitado);  // 29 is stored as "True"
  ASSERT_EQ(roteiro.Livro().size(), 1u);
  EXPECT_EQ(roteiro.Livro()[0].rfind("confirma=0 documento=100000 ", 0), 0u);
  EXPECT_EQ(Esperas.back(), "52");
}

// ---- Finishing ----

TEST_F(TDAZoTEFDCliSiTefTest, FinishesEachDocumentOnceWithTheReceiptDateWhenRecent) {
  auto tefd = Inicializado();
  TDAZoTEFDCliSiTef& g = tefd->TEFCliSiTef();
  // The clock of these tests stands at 16 December 2026, 10:00. A receipt from two days before is
  // finished with its own date and time from field 105; the later one, dated 1 December and so
  // fifteen days old, gets the present date and time.
  roteiro.Escrever({"passo=10000 0 105 0 0 20261214083000", "passo=0 0 0 0 0 "});
  EXPECT_TRUE(g.ADM());
  g.FinalizarTransacao(true, "55", "P");
  // The repeat for 55 is dropped, so one document is not sent twice. 5 still goes out although its
  // digit occurs in 55, because whole numbers are compared. The new request further down forgets
  // this list, and 55 is accepted again.
  g.FinalizarTransacao(true, "55", "P");
  g.FinalizarTransacao(true, "5", "P");
  EXPECT_EQ(roteiro.Livro(), (std::vector<std::string>{"confirma=1 documento=55 data=20261214 hora=083000 param=P",
                                                       "confirma=1 documento=5 data=20261214 hora=083000 param=P"}));

  roteiro.Escrever({"passo=10000 0 105 0 0 20261201083000", "passo=0 0 0 0 0 "});
  EXPECT_TRUE(g.ADM());
  g.FinalizarTransacao(true, "55");
  EXPECT_EQ(roteiro.Livro(), std::vector<std::string>{"confirma=1 documento=55 data=20261216 hora=100000 param="});
}

TEST_F(TDAZoTEFDCliSiTefTest, NotConfirmingTellsWhatToDoWithTheReceipt) {
  auto tefd = Inicializado();
  TDAZoTEFDCliSiTef& g = tefd->TEFCliSiTef();
  // The printer state chooses the text: V, which these tests use for an open sale, adds the order
  // to keep the receipt, while O and X do not. The document changes each time because a repeated
  // one would not be finished again.
  ecf.Estado = "O";
  g.FinalizarTransacao(false, "1");
  ecf.Estado = "V";
  g.FinalizarTransacao(false, "2");
  ecf.Estado = "X";  // unreadable
  g.FinalizarTransacao(false, "3");
  EXPECT_EQ(Mensagens(opmOK), (std::vector<std::string>{"Transação não efetuada.",
                                                        "Transação não efetuada.\r\nFavor reter o Cupom",
                                                        "Transação não efetuada."}));
  EXPECT_EQ(roteiro.Livro().size(), 3u);
  EXPECT_EQ(roteiro.Livro()[1].rfind("confirma=0 documento=2 ", 0), 0u);
}

// ---- Payments ----

TEST_F(TDAZoTEFDCliSiTefTest, AGivenUpPaymentRegistrationUndoesThePendingTransaction) {
  ecf.Estado = "V";
  ecf.SubTotal = "50";
  auto tefd = Inicializado();
  tefd->SetAutoEfetuarPagamento(true);
  // Setting r to 0 reports a failed command. The answers yes and then no give one retry and then
  // giving up, hence two attempts and two questions.
  tefd->OnComandaECFPagamento = [this](const std::string&, double, int& r) {
    ecf.Comandos.push_back("Pagamento falhou");
    r = 0;
  };
  roteiro.Escrever({"passo=10000 0 133 0 0 111", "passo=10000 0 121 0 0 VIA", "passo=0 0 0 0 0 "});
  respostasSimNao = {IDYES, IDNO};
  EXPECT_TRUE(tefd->CRT(50, "02", "321"));
  EXPECT_EQ(std::count(ecf.Comandos.begin(), ecf.Comandos.end(), "Pagamento falhou"), 2);
  EXPECT_EQ(Mensagens(opmYesNo), (std::vector<std::string>{"Erro na impressão.\r\nDeseja tentar novamente ?",
                                                           "Erro na impressão.\r\nDeseja tentar novamente ?"}));
  // Giving up unwinds everything: the receipt is cancelled on the printer, the pending list
  // emptied, document 321 undone and its backup deleted, so the next start finds nothing to
  // settle.
  EXPECT_NE(std::find(ecf.Comandos.begin(), ecf.Comandos.end(), "opeCancelaCupom"), ecf.Comandos.end());
  EXPECT_EQ(tefd->RespostasPendentes().Count(), 0);
  ASSERT_EQ(roteiro.Livro().size(), 1u);
  EXPECT_EQ(roteiro.Livro()[0].rfind("confirma=0 documento=321 ", 0), 0u);
  EXPECT_FALSE(fs::exists(BackupSiTef(*tefd, 1)));
}

TEST_F(TDAZoTEFDCliSiTefTest, ARegisteredPaymentTakesItsOrderAndLowersTheBalance) {
  ecf.Estado = "V";
  ecf.SubTotal = "50";
  auto tefd = Inicializado();
  tefd->SetAutoEfetuarPagamento(true);
  roteiro.Escrever({"passo=10000 0 133 0 0 111", "passo=0 0 0 0 0 "});
  // Paying 20.00 of 50.00 leaves 30.00. The ledger stays empty because registering a payment on
  // the printer does not yet confirm it with the library.
  EXPECT_TRUE(tefd->CRT(20, "02", "321"));
  ASSERT_EQ(tefd->RespostasPendentes().Count(), 1);
  EXPECT_EQ(tefd->RespostasPendentes().Item(0).OrdemPagamento(), 2);
  EXPECT_DOUBLE_EQ(tefd->RespostasPendentes().SaldoAPagar, 30.0);
  EXPECT_NE(std::find(ecf.Comandos.begin(), ecf.Comandos.end(), "Pagamento 02 20.00"), ecf.Comandos.end());
  EXPECT_TRUE(roteiro.Livro().empty());
}

TEST_F(TDAZoTEFDCliSiTefTest, APaymentLeftByAStoppedProgramIsSettledAtTheNextStart) {
  // These are the printer states met at the restart: with V the payment is undone, with L it is
  // confirmed.
  for (const char* estado : {"V", "L"}) {
    ecf.Estado = "V";
    ecf.SubTotal = "40";
    msgs.clear();
    {
      auto tefd = Inicializado();
      tefd->SetAutoFinalizarCupom(false);  // as the TEF service runs it: the sale closes the receipt
      roteiro.Escrever({"passo=10000 0 133 0 0 222", "passo=10000 0 134 0 0 333", "passo=10000 0 1190 0 0 9876",
                        "passo=0 0 0 0 0 "});
      ASSERT_TRUE(tefd->CRT(40, "03", "4567"));
      const std::string backup = BackupSiTef(*tefd, 1);
      ASSERT_TRUE(fs::exists(backup));
      // The card's last digits never reach the backup in clear.
      std::ifstream in(backup);
      // The extra parentheses keep this from being read as a function declaration. The stream
      // closes at the end of the block, before the next start deletes the same file.
      const std::string conteudo((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      EXPECT_EQ(conteudo.find("9876"), std::string::npos);
      EXPECT_NE(conteudo.find("134-000 = 333"), std::string::npos);
    }  // the program stops before the sale is finished
    EXPECT_TRUE(roteiro.Livro().empty());

    ecf.Estado = estado;
    // Initialising is enough to settle what the backup describes. Its new script has emptied the
    // ledger, so the one line found there comes from this start.
    auto tefd = Inicializado();
    const bool desfeito = std::string(estado) == "V";
    EXPECT_EQ(roteiro.Livro().size(), 1u) << estado;
    if (!roteiro.Livro().empty()) {
      EXPECT_EQ(roteiro.Livro()[0].rfind(std::string(desfeito ? "confirma=0" : "confirma=1") + " documento=4567 ", 0), 0u)
          << roteiro.Livro()[0];
    }
    EXPECT_FALSE(fs::exists(BackupSiTef(*tefd, 1)));
    ASSERT_FALSE(Mensagens(opmOK).empty());
    EXPECT_EQ(Mensagens(opmOK).back(), desfeito ? "Transação não efetuada.\r\nFavor reter o Cupom"
                                                : "Transação TEF efetuada.\r\nFavor reimprimir último Cupom.\r\n"
                                                  "NSU: 333\r\n\r\n(Para Cielo utilizar os 6 últimos dígitos.)");
  }
}

TEST_F(TDAZoTEFDCliSiTefTest, ANonPaymentReceiptIsPrintedConfirmedAndNotLeftPending) {
  auto tefd = Inicializado();
  int pendentesNoEvento = -1;
  // The starting value -1 tells an event that did not run from one that saw an empty list. The
  // event comes before the list is emptied: it counts 1, and the check after ADM finds 0.
  tefd->OnDepoisConfirmarTransacoes = [&](TDAZoTEFDRespostasPendentes& p) { pendentesNoEvento = p.Count(); };
  roteiro.Escrever({"passo=10000 0 134 0 0 888", "passo=10000 0 121 0 0 RELATORIO\\x0ALINHA 2", "passo=0 0 0 0 0 "});
  EXPECT_TRUE(tefd->ADM());
  EXPECT_NE(std::find(ecf.Comandos.begin(), ecf.Comandos.end(), "ImprimeVia trGerencial 1 RELATORIO"),
            ecf.Comandos.end());
  EXPECT_EQ(pendentesNoEvento, 1);
  EXPECT_EQ(tefd->RespostasPendentes().Count(), 0);
  ASSERT_EQ(roteiro.Livro().size(), 1u);
  EXPECT_EQ(roteiro.Livro()[0].rfind("confirma=1 documento=100000 ", 0), 0u);
  EXPECT_FALSE(fs::exists(BackupSiTef(*tefd, 1)));
}

TEST_F(TDAZoTEFDCliSiTefTest, AnInterimBackupThatCannotBeDeletedRaisesAFileError) {
  auto tefd = Inicializado();
  const std::string backup = BackupSiTef(*tefd, 1);
  auto exibe = tefd->OnExibeMsg;
  tefd->OnExibeMsg = [&](TDAZoTEFDOperacaoMensagem op, const std::string& texto, TModalResult& r) {
    if (op == opmOK && texto == "PRESSIONE <ENTER>") {
      // Something that cannot be removed as a file now stands under the backup's name.
      fs::remove(backup);
      // A directory with another inside is not removed by a plain file deletion. The backup
      // written at field 133 goes first, since a directory cannot take a name already in use.
      fs::create_directories(backup + "/dentro");
    }
    exibe(op, texto, r);
  };
  roteiro.Escrever({"passo=10000 0 133 0 0 1", "passo=10000 22 0 0 0 ", "passo=10000 0 1 0 0 X", "passo=0 0 0 0 0 "});
  std::string erro;
  try {
    tefd->ADM();
  } catch (const EFileError& e) {
    erro = e.what();
  }
  EXPECT_EQ(erro, "Não foi possivel apagar o arquivo \"" + backup + "\" de backup!");
  // The exception must still reset the waiting flag and release the input, or the next request
  // would be refused and the keyboard stay locked.
  EXPECT_FALSE(tefd->AguardandoResposta());
  EXPECT_EQ(Entrada.back(), "liberar");
}

TEST_F(TDAZoTEFDCliSiTefTest, ACheckAndACancellationPreSetTheirAnswers) {
  auto tefd = Inicializado();
  tefd->SetAutoFinalizarCupom(false);
  TDAZoTEFDCliSiTef& g = tefd->TEFCliSiTef();
  // Digitados is empty, so the handler leaves each pre-set answer as it stands and the resposta
  // lines show what CHQ prepared: the tax number reduced to digits and the date as day, month,
  // year. For 517 the arguments are padded with zeros and joined after "0:", as 018 001 1234 5
  // 0000123456 7 654321 0.
  roteiro.Escrever({"passo=10000 30 501 0 0 Pessoa", "resposta=1", "passo=10000 30 502 0 0 Documento",
                    "resposta=12345678000195", "passo=10000 30 506 0 0 Data", "resposta=20122026",
                    "passo=10000 30 517 0 0 Cheque", "resposta=0:01800112345000012345676543210", "passo=0 0 0 0 0 "});
  EXPECT_TRUE(g.CHQ(0, "04", "", "", 'J', "12.345.678/0001-95", EncodeDate(2026, 12, 20), "1", "1234", "5", "123456",
                    "7", "654321", "0", "18"));
  EXPECT_FALSE(TemErroNoRoteiro());
  EXPECT_EQ(roteiro.Chamadas("IniciaFuncaoSiTefInterativo"),
            std::vector<std::string>{"1|0,00|100000|20261216|100000|OPER|[15;25]"});

  // They stay until the transaction is finished.
  EXPECT_EQ(g.Respostas().size(), 4u);
  g.FinalizarTransacao(true, "100000");
  roteiro.Escrever({"inicia=-2"});
  // With the check line already read, the prefix is "1:" and the text follows unchanged; no answer
  // is prepared for the document or the date, which were not given.
  g.CHQ(0, "04", "", "CMC7LIDO");
  EXPECT_EQ(g.Respostas(), (std::vector<std::string>{"501=0", "517=1:CMC7LIDO"}));

  roteiro.Escrever({"inicia=-2"});
  // Finishing drops the two answers of the check, so that those CNC prepares next stand alone. CNC
  // gives the amount twice, as 146 and 147, and the date without its hour.
  g.FinalizarTransacao(true, "1");
  EXPECT_FALSE(g.CNC("", "123", EncodeDateTime(2026, 12, 15, 8, 0, 0), 10));
  EXPECT_EQ(g.Respostas(), (std::vector<std::string>{"146=10,00", "147=10,00", "515=15122026", "516=123"}));
  EXPECT_EQ(roteiro.Chamadas("IniciaFuncaoSiTefInterativo"),
            std::vector<std::string>{"200|10,00|100000|20261216|100000|OPER|[10]"});
  // Finishing clears them.
  g.FinalizarTransacao(false, "2");
  EXPECT_TRUE(g.Respostas().empty());
}

// ---- Others ----

TEST_F(TDAZoTEFDCliSiTefTest, TheOtherOperations) {
  auto tefd = Inicializado();
  TDAZoTEFDCliSiTef& g = tefd->TEFCliSiTef();
  g.SetNumVias(1);
  EXPECT_EQ(g.NumVias(), 2);
  EXPECT_EQ(tefdteste::Erro([&] { tefd->AtivarGP(gpCliSiTef); }), "CliSiTef não pode ser ativado localmente");

  g.PinPadChaveAcesso = "K";
  g.PinPadIdentificador = "I";
  // The first four characters, 0011, are cut from the pin pad's reply before it is returned.
  roteiro.Escrever({"pinpad.dado=0011123.456.789-09"});
  std::string resposta;
  EXPECT_TRUE(g.CDP("F", resposta));
  EXPECT_EQ(resposta, "123.456.789-09");
  g.CDP("J", resposta);
  g.CDP("X", resposta);
  const auto chamadas = roteiro.Chamadas("ObtemDadoPinPadDiretoEx");
  ASSERT_EQ(chamadas.size(), 3u);
  // Ten characters cover the two access values with their bars and six digits. X sends the same
  // digits as F, so its comparison is longer and takes in the prompt.
  EXPECT_EQ(chamadas[0].substr(0, 10), "K|I|011111");
  EXPECT_EQ(chamadas[1].substr(0, 10), "K|I|020808");
  EXPECT_EQ(chamadas[2].substr(0, 24), "K|I|011111NUMERO CELULAR");

  roteiro.Escrever({"mensagem.status=-43"});
  EXPECT_EQ(tefdteste::Erro([&] { g.ExibirMensagemPinPad("VELMORA"); }),
            "Problema na execução de alguma das rotinas no pinpad");
  roteiro.Escrever({});
  g.ExibirMensagemPinPad("VELMORA");
  EXPECT_TRUE(g.VerificaPresencaPinPad());

  // Both flags have to fall: the manager's own and that of the loaded library.
  tefd->DesInicializar(gpCliSiTef);
  EXPECT_FALSE(g.Inicializado());
  EXPECT_FALSE(g.SiTefAPI().Inicializada());
}

}  // namespace
