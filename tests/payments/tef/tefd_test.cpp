/*
 * Checks the rules the TEFD facade enforces: which events and folders must be in place before a
 * manager starts, which settings may change and when, how printer handlers' results are read, and
 * how messages, input locking, grouping and logging behave. Calls go through TDAZoTEFD to the
 * manager selected as current. Time, sleeping, input control and dialogs are recorded in agora,
 * dormido, Entrada and msgs, so waits and order can be compared exactly. Many handlers capture
 * test locals by reference, so changing a variable between calls changes what the handler does.
 */
#include "payments/tef/tefd.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <clocale>
#include <filesystem>
#include <fstream>

#include "platform/rtl/app_paths.h"
#include "platform/rtl/message_box_codes.h"
#include "tefd_fixture.h"

namespace fs = std::filesystem;
using tefdteste::Erro;
using tefdteste::TDAZoTEFDTest;

namespace {

TEST_F(TDAZoTEFDTest, MissingEventsAreRefusedInOrder) {
  auto tefd = Criar();
  tefd->OnExibeMsg = nullptr;
  tefd->OnComandaECF = nullptr;
  tefd->OnAguardaResp = nullptr;
  tefd->OnComandaECFAbreVinculado = nullptr;
  tefd->OnComandaECFImprimeVia = nullptr;
  tefd->OnInfoECF = nullptr;
  tefd->OnComandaECFPagamento = nullptr;
  // A second, fully wired object lends its handlers, so they can be put back one at a time and the
  // next missing event shows up.
  auto full = Criar();
  EXPECT_EQ(Erro([&] { tefd->Inicializar(gpCliSiTef); }), "Evento \"OnExibeMsg\" não programado");
  tefd->OnExibeMsg = full->OnExibeMsg;
  EXPECT_EQ(Erro([&] { tefd->Inicializar(gpCliSiTef); }), "Evento \"OnComandaECF\" não programado");
  tefd->OnComandaECF = full->OnComandaECF;
  EXPECT_EQ(Erro([&] { tefd->Inicializar(gpCliSiTef); }), "Evento \"OnAguardaResp\" não programado");
  // OnAguardaResp is still missing here. It is demanded for gpCliSiTef but not for gpTefDial, so
  // the check moves on to the next event.
  EXPECT_EQ(Erro([&] { tefd->Inicializar(gpTefDial); }), "Evento \"OnComandaECFAbreVinculado\" não programado");
  tefd->OnComandaECFAbreVinculado = full->OnComandaECFAbreVinculado;
  EXPECT_EQ(Erro([&] { tefd->Inicializar(gpTefDial); }), "Evento \"OnComandaECFImprimeVia\" não programado");
  tefd->OnComandaECFImprimeVia = full->OnComandaECFImprimeVia;
  EXPECT_EQ(Erro([&] { tefd->Inicializar(gpTefDial); }), "Evento \"OnInfoECF\" não programado");
  tefd->OnInfoECF = full->OnInfoECF;
  // Without OnAguardaResp and OnComandaECFPagamento another manager initialises.
  tefd->Inicializar(gpTefDial);
  EXPECT_TRUE(tefd->Inicializado());
  EXPECT_TRUE(Teste(*tefd).Habilitado);
}

TEST_F(TDAZoTEFDTest, BackupFolderDefaultCreationAndRules) {
  auto tefd = Criar();
  EXPECT_EQ(tefd->PathBackup(), ApplicationFolder() + "TEF");
  // Inicializar creates the folder, not the setter, and mode 0700 lets only its owner reach the
  // backups.
  tefd->Inicializar(gpTefDial);
  ASSERT_TRUE(fs::is_directory(tefd->PathBackup()));
  struct stat st {};
  ::stat(tefd->PathBackup().c_str(), &st);
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  // Moving the folder under a running manager would leave its backups behind, so the setter
  // refuses until the manager is shut down.
  EXPECT_EQ(Erro([&] { tefd->SetPathBackup((dir / "outra").string()); }),
            "PathBackup não pode ser modificado com o DAZoTEFD Inicializado");
  tefd->DesInicializar(gpTefDial);
  EXPECT_FALSE(tefd->Inicializado());
  // Surrounding spaces and the trailing slash are dropped. Inicializar then creates both missing
  // levels, a and a/b.
  tefd->SetPathBackup("  " + (dir / "a" / "b").string() + "/ ");
  EXPECT_EQ(tefd->PathBackup(), (dir / "a" / "b").string());
  tefd->Inicializar(gpTefDial);
  EXPECT_TRUE(fs::is_directory(dir / "a" / "b"));
  tefd->DesInicializar();

  // A folder that cannot exist: its parent is a file.
  std::ofstream(dir / "arquivo") << "x";
  tefd->SetPathBackup((dir / "arquivo" / "TEF").string());
  EXPECT_EQ(Erro([&] { tefd->Inicializar(gpTefDial); }),
            "Diretório de Backup não existente:\r\n" + (dir / "arquivo" / "TEF").string());
}

TEST_F(TDAZoTEFDTest, ManagerFailuresAtInitialisation) {
  // Registration has to come before Criar, because the managers are made along with the object.
  // Removing the factory right afterwards keeps the extra kind out of the other tests, while the
  // manager already made stays usable.
  RegistrarGerenciadorTEFD(gpTefGpu, [](TDAZoTEFD& dono) {
    return std::make_unique<tefdteste::TGerenciadorTeste>(&dono, gpTefGpu, "GPU");
  });
  auto tefd = Criar();
  RegistrarGerenciadorTEFD(gpTefGpu, nullptr);
  auto& teste = Teste(*tefd);
  auto& gpu = dynamic_cast<tefdteste::TGerenciadorTeste&>(*tefd->Gerenciador(gpTefGpu));
  tefd->Inicializar(gpTefDial);
  tefd->Inicializar(gpTefGpu);
  teste.FalharInicializar = true;
  gpu.FalharInicializar = true;
  tefd->DesInicializar();
  // Without a kind, a failing manager does not stop the others: the error texts are collected,
  // each ended by CRLF. For a single kind, as below, the text is passed on without the line end.
  EXPECT_EQ(Erro([&] { tefd->Inicializar(); }), "Gerenciador Teste falhou\r\nGerenciador GPU falhou\r\n");
  EXPECT_FALSE(teste.Inicializado());

  gpu.FalharInicializar = false;
  EXPECT_EQ(Erro([&] { tefd->Inicializar(gpTefDial); }), "Gerenciador Teste falhou");
  EXPECT_FALSE(tefd->Inicializado(gpTefDial));
  EXPECT_EQ(teste.Chamadas.back(), "Inicializar");
}

TEST_F(TDAZoTEFDTest, NoCurrentManagerUntilARegisteredKindIsSelected) {
  auto tefd = Criar();
  EXPECT_EQ(tefd->GPAtual(), gpPayGo);
  EXPECT_FALSE(tefd->TemTEF());
  EXPECT_EQ(Erro([&] { tefd->CRT(10, "01"); }), "Gerenciador Padrão não disponível: gpPayGo");
  EXPECT_EQ(Erro([&] { tefd->Inicializar(gpCappta); }), "Gerenciador Padrão não disponível: gpCappta");
  tefd->SetGPAtual(gpTefDial);
  // A registered kind can be selected at any time, but its operations are refused until it has
  // been initialised.
  EXPECT_EQ(Erro([&] { tefd->ATV(); }), "Gerenciador Padrão: Teste não foi inicializado");
  EXPECT_EQ(Erro([&] { tefd->CRT(10, "01"); }), "Gerenciador Padrão: Teste não foi inicializado");
  // gpNenhum does not replace the selection: the manager chosen before stays current.
  tefd->SetGPAtual(gpNenhum);
  EXPECT_EQ(&tefd->TEF(), &Teste(*tefd));
  tefd->Inicializar(gpTefDial);
  EXPECT_TRUE(tefd->ATV());
  // The base operations run (here the payment check refuses the free printer); those it lacks name themselves.
  EXPECT_EQ(Erro([&] { tefd->CRT(10, "01"); }),
            "ECF deve estar em Estado de \"Venda\", \"Pagamento\" ou \"Não Fiscal\"");
  EXPECT_EQ(Erro([&] { tefd->ExibirMensagemPinPad("oi"); }), "ExibirMensagemPinPad não disponível para: Teste");
}

TEST_F(TDAZoTEFDTest, SettersWithRules) {
  auto tefd = Criar(true);
  auto& teste = Teste(*tefd);
  auto& txt = *tefd->Gerenciador(gpTefDisc);

  // Both limits are inclusive: 9 and 501 are refused, while 10 is accepted below.
  EXPECT_EQ(Erro([&] { tefd->SetEsperaSleep(9); }), "Valor mínimo de EsperaSleep deve ser: 10");
  EXPECT_EQ(Erro([&] { tefd->SetEsperaSleep(501); }), "Valor máximo de EsperaSleep deve ser: 500");
  tefd->SetEsperaSleep(250);
  tefd->SetEsperaSleep(10);
  EXPECT_EQ(tefd->EsperaSleep(), 10);
  // A negative count is raised to 0 instead of being refused, unlike EsperaSleep above.
  tefd->SetNumeroMaximoCartoes(-3);
  EXPECT_EQ(tefd->NumeroMaximoCartoes(), 0);

  // A shared value reaches only managers without a value of their own, which is why the manager is
  // set first: teste keeps its 1 while the untouched txt follows to 3. EsperaSTS and ArqLOG obey
  // the same rule.
  teste.SetNumVias(1);
  tefd->SetNumVias(3);
  EXPECT_EQ(teste.NumVias(), 1);
  EXPECT_EQ(txt.NumVias(), 3);
  teste.EsperaSTS = 9;
  tefd->SetEsperaSTS(20);
  EXPECT_EQ(teste.EsperaSTS, 9);
  EXPECT_EQ(txt.EsperaSTS, 20);
  txt.ArqLOG = "proprio.log";
  tefd->SetArqLOG("tef.log");
  EXPECT_EQ(teste.ArqLOG, "tef.log");
  EXPECT_EQ(txt.ArqLOG, "proprio.log");

  // One pending answer is enough to lock the three settings below, so open payments are not
  // finished under different rules from those they started with. Writing the value a setting
  // already has is still allowed.
  tefd->RespostasPendentes().Add(Resposta("CRT", "1", "1", 10, false));
  tefd->SetMultiplosCartoes(false);  // the current value
  EXPECT_EQ(Erro([&] { tefd->SetMultiplosCartoes(true); }),
            "Existem Respostas Pendentes. Não é possível alterar \"MultiplosCartoes\"");
  EXPECT_EQ(Erro([&] { tefd->SetAutoEfetuarPagamento(true); }),
            "Existem Respostas Pendentes. Não é possível alterar \"AutoEfetuarPagamento\"");
  EXPECT_EQ(Erro([&] { tefd->SetAutoFinalizarCupom(false); }),
            "Existem Respostas Pendentes. Não é possível alterar \"AutoFinalizarCupom\"");
  EXPECT_FALSE(tefd->MultiplosCartoes());
  EXPECT_TRUE(tefd->AutoFinalizarCupom());

  std::vector<int> eventos;
  tefd->OnMudaEstadoReq = [&](TDAZoTEFDReqEstado e) { eventos.push_back(e); };
  // The offset of 10 keeps answer states apart from request states in the shared list, so the
  // order between the two kinds is checked as well.
  tefd->OnMudaEstadoResp = [&](TDAZoTEFDRespEstado e) { eventos.push_back(10 + e); };
  // The state is already reqNenhum, so nothing changes and no event is raised; the repeated calls
  // below stay silent for the same reason.
  tefd->SetEstadoReq(reqNenhum);
  tefd->SetEstadoReq(reqIniciando);
  tefd->SetEstadoReq(reqIniciando);
  tefd->SetEstadoResp(respProcessando);
  tefd->SetEstadoResp(respProcessando);
  EXPECT_EQ(eventos, (std::vector<int>{reqIniciando, 10 + respProcessando}));
}

TEST_F(TDAZoTEFDTest, PrinterStateAndNumbers) {
  auto tefd = Criar();
  tefd->SetGPAtual(gpTefDial);
  // The handler's letter is accepted in lower case and returned in upper case.
  ecf.Estado = "n";
  EXPECT_EQ(tefd->EstadoECF(), 'N');
  ecf.Estado = "X";
  EXPECT_EQ(Erro([&] { tefd->EstadoECF(); }),
            "Retorno de \"OnInfoEcf( ineEstadoECF, Retorno )\" deve ser:\r\n\"L\" = Livre\r\n\"V\" = Venda de "
            "Itens\r\n\"P\" - Pagamento (ou SubTotal efetuado)\r\n\"C\" ou \"R\" - CDC ou Cupom Vinculado\r\n\"G\" "
            "ou \"R\" - Relatório Gerencial\r\n\"N\" - Recebimento Não Fiscal\r\n\"O\" - Outro");

  // Empty answers are asked again, three at most.
  int perguntas = 0;
  auto original = tefd->OnInfoECF;
  // Counts the questions: the first two replies are empty and the third is "v", just within the
  // limit. Starting again from -10 keeps all three replies empty, so the printer is reported as
  // not responding.
  tefd->OnInfoECF = [&](TDAZoTEFDInfoECF, std::string& r) { r = std::string(++perguntas < 3 ? "" : "v"); };
  EXPECT_EQ(tefd->EstadoECF(), 'V');
  perguntas = -10;
  try {
    tefd->EstadoECF();
    FAIL();
  } catch (const EDAZoTEFDECF& e) {
    EXPECT_STREQ(e.what(), "Impressora não responde.");
  }
  tefd->OnInfoECF = original;

  // A failing handler: Yes asks again, No gives up with the handler's text.
  ecf.Estado = "L";
  ecf.FalhasInfo = 1;
  respostasSimNao = {IDYES};
  EXPECT_EQ(tefd->EstadoECF(), 'L');
  EXPECT_EQ(Mensagens(opmYesNo), (std::vector<std::string>{"Impressora não responde.\r\nDeseja continuar ?"}));
  // No reply is scripted this time and the question is answered No, so the handler's own error
  // text comes out.
  ecf.FalhasInfo = 1;
  try {
    tefd->EstadoECF();
    FAIL();
  } catch (const EDAZoTEFDECF& e) {
    EXPECT_STREQ(e.what(), "sem comunicação");
  }

  ecf.SubTotal = "abc";
  // The second argument decides what happens to text that is not a number: with -98787158 an error
  // is raised, with 0, as below, that 0 is returned.
  EXPECT_EQ(Erro([&] { tefd->InfoECFAsDouble(ineSubTotal, -98787158); }),
            "Erro na conversão do Valor Retornado de: OnInfoECF( ineSubTotal)");
  ecf.TotalAPagar = "abc";
  EXPECT_EQ(tefd->InfoECFAsDouble(ineTotalAPagar, 0), 0);
  // Copied into a string because a later setlocale call may overwrite the buffer behind the
  // returned pointer.
  const std::string anterior = std::setlocale(LC_NUMERIC, nullptr);
  // The decimal comma must be read the same way under any process locale: "30,00" is 30.0 even
  // under "C", where a conversion that follows the locale would stop at the comma.
  for (const char* local : {"C", "pt_BR.UTF-8", "de_DE.UTF-8"}) {
    std::setlocale(LC_NUMERIC, local);
    ecf.SubTotal = "30,00";
    EXPECT_DOUBLE_EQ(tefd->InfoECFAsDouble(ineSubTotal, -98787158), 30.0) << local;
  }
  std::setlocale(LC_NUMERIC, anterior.c_str());
}

TEST_F(TDAZoTEFDTest, PrinterCallbacks) {
  auto tefd = Criar();
  tefd->SetGPAtual(gpTefDial);
  struct TCaso {
    std::function<void()> chamar;
    std::string naoTratado, erro;
  };
  // The handlers below return whatever this holds: -1 is reported as not treated, 0 as a failed
  // operation, and 2 passes as success.
  int retorno = -1;
  tefd->OnComandaECF = [&](TDAZoTEFDOperacaoECF, TDAZoTEFDResp&, int& r) { r = retorno; };
  tefd->OnComandaECFSubtotaliza = [&](double, int& r) { r = retorno; };
  tefd->OnComandaECFPagamento = [&](const std::string&, double, int& r) { r = retorno; };
  tefd->OnComandaECFAbreVinculado = [&](const std::string&, const std::string&, double, int& r) { r = retorno; };
  tefd->OnComandaECFImprimeVia = [&](TDAZoTEFDTipoRelatorio, int, const std::vector<std::string>&, int& r) {
    r = retorno;
  };
  const TCaso casos[] = {
      {[&] { tefd->ComandarECF(opeAbreGerencial); }, "Operação [opeAbreGerencial] não tratada em \"OnComandaECF\"",
       "Erro ao executar Operação: [opeAbreGerencial]"},
      {[&] { tefd->ECFSubtotaliza(1.5); }, "\"OnComandaECFSubtotaliza\" não tratada",
       "Erro ao executar \"OnComandaECFSubtotaliza\""},
      {[&] { tefd->ECFPagamento("01", 10); }, "\"OnComandaECFPagamento\" não tratada",
       "Erro ao executar \"OnComandaECFPagamento\""},
      {[&] { tefd->ECFAbreVinculado("123", "01", 10); }, "\"OnComandaECFAbreVinculado\" não tratado",
       "Erro ao executar \"OnComandaECFAbreVinculado\""},
      {[&] { tefd->ECFImprimeVia(trGerencial, 1, {"x"}); }, "\"OnComandaECFImprimeVia\" não tratado",
       "Erro ao executar \"OnComandaECFImprimeVia\""},
  };
  for (const TCaso& caso : casos) {
    retorno = -1;
    try {
      caso.chamar();
      // ADD_FAILURE lets the loop go on, where FAIL would leave the test and hide the remaining
      // cases.
      ADD_FAILURE() << caso.naoTratado;
    } catch (const EDAZoTEFDECF& e) {
      EXPECT_EQ(e.what(), caso.naoTratado);
    }
    retorno = 0;
    EXPECT_EQ(Erro(caso.chamar), caso.erro);
    retorno = 2;
    EXPECT_EQ(Erro(caso.chamar), "");
  }
  EXPECT_NE(std::find(LogLinhas.begin(), LogLinhas.end(), "Teste ComandarECF: Oper: opeAbreGerencial"),
            LogLinhas.end());
  EXPECT_NE(std::find(LogLinhas.begin(), LogLinhas.end(), "Teste ECFImprimeVia: trGerencial Via: 1"),
            LogLinhas.end());
  EXPECT_NE(std::find(LogLinhas.begin(), LogLinhas.end(), "Teste ECFAbreVinculado: COO: 123 Indice: 01 Valor: 10.00"),
            LogLinhas.end());

  // Without handlers: the subtotal becomes a plain command, a payment cannot be registered.
  std::vector<TDAZoTEFDOperacaoECF> ops;
  tefd->OnComandaECF = [&](TDAZoTEFDOperacaoECF op, TDAZoTEFDResp&, int& r) {
    ops.push_back(op);
    r = 1;
  };
  tefd->OnComandaECFSubtotaliza = nullptr;
  tefd->OnComandaECFPagamento = nullptr;
  // The subtotal has a fallback and arrives as opeSubTotalizaCupom. The payment has none:
  // OnComandaECF has no parameters for the payment index and the amount.
  tefd->ECFSubtotaliza(0);
  EXPECT_EQ(ops, (std::vector<TDAZoTEFDOperacaoECF>{opeSubTotalizaCupom}));
  EXPECT_EQ(Erro([&] { tefd->ECFPagamento("01", 5); }), "\"OnComandaECFPagamento\" não tratada");
}

TEST_F(TDAZoTEFDTest, MessagesWaitFocusAndUnlock) {
  auto tefd = Criar();
  tefd->SetGPAtual(gpTefDial);
  TModalResult inicial = -5;
  tefd->OnExibeMsg = [&](TDAZoTEFDOperacaoMensagem op, const std::string& texto, TModalResult& r) {
    // Keeps the result as the handler receives it, to show that it starts at 0 and not with an
    // earlier dialog's reply.
    inicial = r;
    msgs.push_back({op, texto, agora});
    if (op == opmYesNo) r = IDYES;
  };

  tefd->BloquearMouseTeclado(true);
  Entrada.clear();
  EXPECT_EQ(tefd->DoExibeMsg(opmYesNo, "Pergunta?"), IDYES);
  EXPECT_EQ(inicial, 0);
  // A question needs the operator, so input is unlocked for it and locked again afterwards.
  // Keystrokes are discarded before the unlocking; otherwise a key pressed earlier could answer
  // the question.
  EXPECT_EQ(Entrada, (std::vector<std::string>{"frente", "descartar", "liberar", "bloquear"}));
  EXPECT_TRUE(tefd->TecladoBloqueado());
  Entrada.clear();
  tefd->DoExibeMsg(opmExibirMsgOperador, "Aguarde");
  tefd->DoExibeMsg(opmDestaqueVia, "Destaque");
  // Together the two messages bring the application forward once and leave the lock as it is.
  EXPECT_EQ(Entrada, (std::vector<std::string>{"frente"}));
  EXPECT_NE(std::find(LogLinhas.begin(), LogLinhas.end(), "Teste DoExibeMsg: Oper: opmYesNo Mensagem: Pergunta?"),
            LogLinhas.end());

  // A customer message kept for the minimum time; another 2 s later waits the remaining 3 s.
  msgs.clear();
  dormido = 0;
  tefd->DoExibeMsg(opmExibirMsgCliente, "Aprovada", true);
  // Times are counted in days, so 2.0 / 86400 is two seconds.
  agora += 2.0 / 86400;
  tefd->DoExibeMsg(opmExibirMsgOperador, "operador não espera");
  EXPECT_EQ(dormido, 0);
  tefd->DoExibeMsg(opmExibirMsgCliente, "Retire o cartão");
  EXPECT_EQ(dormido, 3000);
  ASSERT_EQ(msgs.size(), 3u);
  // Sleeping also moves the fake clock: 2 s passed plus 3 s slept put the two customer messages 5
  // s apart. The tolerance absorbs the rounding of times stored as fractions of a day.
  EXPECT_NEAR((msgs[2].quando - msgs[0].quando) * 86400, 5.0, 1e-3);

  // The removal of a customer message waits for the operator message instead.
  dormido = 0;
  tefd->DoExibeMsg(opmExibirMsgOperador, "Processando", true);
  tefd->DoExibeMsg(opmRemoverMsgCliente, "");
  EXPECT_EQ(dormido, 5000);

  msgs.clear();
  // Without OnExibeQRCode the data goes out as a customer message with a QRCODE= prefix. Once the
  // handler is set, it gets the bare data and no message is sent.
  tefd->DoExibeQRCode("00020101");
  ASSERT_EQ(msgs.size(), 1u);
  EXPECT_EQ(msgs[0].op, opmExibirMsgCliente);
  EXPECT_EQ(msgs[0].texto, "QRCODE=00020101");
  std::string qr;
  tefd->OnExibeQRCode = [&](const std::string& d) { qr = d; };
  tefd->DoExibeQRCode("abc");
  EXPECT_EQ(qr, "abc");
  EXPECT_EQ(msgs.size(), 1u);
}

TEST_F(TDAZoTEFDTest, InputLockPurgeAndFocusHandlers) {
  auto tefd = Criar();
  bool tratarBloqueio = false, tratarLimpeza = false, tratarFoco = false;
  // Each handler tells through its flag whether it did the work itself; false lets the built-in
  // action run.
  tefd->OnBloqueiaMouseTeclado = [&](bool, bool& t) { t = tratarBloqueio; };
  tefd->OnLimpaTeclado = [&](bool& t) { t = tratarLimpeza; };
  tefd->OnRestauraFocoAplicacao = [&](bool& t) { t = tratarFoco; };

  tefd->BloquearMouseTeclado(true);
  tefd->BloquearMouseTeclado(false);
  tefd->RestaurarFocoAplicacao();
  EXPECT_EQ(Entrada, (std::vector<std::string>{"bloquear", "descartar", "liberar", "frente"}));

  Entrada.clear();
  tratarBloqueio = tratarLimpeza = tratarFoco = true;
  tefd->BloquearMouseTeclado(true);
  tefd->BloquearMouseTeclado(false);
  tefd->RestaurarFocoAplicacao();
  EXPECT_TRUE(Entrada.empty());
  // The lock handler now declines while the purge handler still claims its part, so only the
  // release runs. The two steps of unlocking are decided separately.
  tratarBloqueio = false;
  tefd->BloquearMouseTeclado(false);
  EXPECT_EQ(Entrada, (std::vector<std::string>{"liberar"}));
  EXPECT_NE(std::find(LogLinhas.begin(), LogLinhas.end(), "BloquearMouseTeclado: SIM"), LogLinhas.end());
  EXPECT_NE(std::find(LogLinhas.begin(), LogLinhas.end(), "BloquearMouseTeclado: NAO"), LogLinhas.end());
}

TEST_F(TDAZoTEFDTest, GroupingKeepsFirstSeenOrderAmongEquals) {
  auto tefd = Criar();
  // The two answers with index 01 and order 2 are added up, 10.00 + 2.50 = 12.50. Index 02 has
  // order 1 and so comes first, although it was added second.
  const std::tuple<const char*, int, double> respostas[] = {{"01", 2, 10.00}, {"02", 1, 5.00}, {"01", 2, 2.50}};
  for (const auto& [indice, ordem, valor] : respostas) {
    auto r = Resposta("CRT", "1", "1", valor, false);
    r->SetIndiceFPG_ECF(indice);
    r->SetOrdemPagamento(ordem);
    tefd->RespostasPendentes().Add(std::move(r));
  }
  // The entry put in beforehand has to vanish: the array is rebuilt, not appended to.
  TDAZoTEFDArrayGrupoRespostasPendentes grupo{{"lixo", 7, 1}};
  tefd->AgruparRespostasPendentes(grupo);
  ASSERT_EQ(grupo.size(), 2u);
  EXPECT_EQ(grupo[0].IndiceFPG_ECF, "02");
  EXPECT_EQ(grupo[0].OrdemPagamento, 1);
  EXPECT_DOUBLE_EQ(grupo[0].Total, 5.00);
  EXPECT_EQ(grupo[1].IndiceFPG_ECF, "01");
  EXPECT_EQ(grupo[1].OrdemPagamento, 2);
  EXPECT_DOUBLE_EQ(grupo[1].Total, 12.50);
}

TEST_F(TDAZoTEFDTest, LogFileLines) {
  auto tefd = Criar();
  tefd->SetGPAtual(gpTefDial);
  const std::string log = (dir / "tef.log").string();
  tefd->SetArqLOG(log);
  // A fixed clock makes the time stamp predictable; the 65 milliseconds must appear as 065.
  agora = EncodeDateTime(2026, 12, 16, 9, 8, 7, 65);
  Teste(*tefd).GravaLog("linha um");
  // The literal is split because A, B and C are hex digits and would be read as part of the \x02
  // escape. Passing true writes control characters by name, such as [STX].
  Teste(*tefd).GravaLog("\x02" "ABC\x03", true);
  bool tratar = true;
  tefd->OnGravarLog = [&](TDAZoTEFDTipo gp, const std::string&, bool& t) {
    EXPECT_EQ(gp, gpTefDial);
    // A line the handler marks as treated is not written to the file, so the text read below has
    // only the first two.
    t = tratar;
  };
  Teste(*tefd).GravaLog("fora do arquivo");
  std::ifstream in(log, std::ios::binary);
  std::string texto((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(texto, "-- 16/12 09:08:07:065 - linha um\r\n-- 16/12 09:08:07:065 - [STX]ABC[ETX]\r\n");

  // A missing folder is not created, and the failure does not reach the caller.
  tratar = false;
  Teste(*tefd).ArqLOG = (dir / "sem_pasta" / "tef.log").string();
  EXPECT_NO_THROW(Teste(*tefd).GravaLog("perdida"));
  EXPECT_FALSE(fs::exists(dir / "sem_pasta"));
}

}  // namespace
