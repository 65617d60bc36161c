/*
 * Exercises what happens to TEF payments left unsettled: answers are kept in numbered backup
 * files, found again at start-up or on demand, and then confirmed (CNF), undone (NCN) or cancelled
 * (CNC). A test plants backups, triggers one operation, and compares the calls recorded in
 * Chamadas, the messages shown and the files left on disk. In the start-up tests, initialising the
 * manager is itself the trigger. The later tests take an answer through printing and processing,
 * where a good print leads to a confirmation and a failed one to an undo.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "payments/tef/tefd.h"
#include "platform/rtl/message_box_codes.h"
#include "tefd_fixture.h"

namespace fs = std::filesystem;
using tefdteste::Erro;
using tefdteste::TDAZoTEFDTest;
using tefdteste::TGerenciadorTXT;

namespace {

// Reads the bytes unchanged. A file that cannot be opened gives an empty string, which would pass
// a check for absent text, so make sure the file exists first, as the stat call in the next test
// does.
std::string Ler(const std::string& arquivo) {
  std::ifstream in(arquivo, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

bool TemLinha(const std::vector<std::string>& linhas, const std::string& linha) {
  return std::find(linhas.begin(), linhas.end(), linha) != linhas.end();
}

TEST_F(TDAZoTEFDTest, CopiarRespostaTakesTheFirstFreeNumberAndMasksCardData) {
  auto tefd = Criar(true);
  tefd->Inicializar(gpTefDisc);
  auto& txt = *tefd->Gerenciador(gpTefDisc);
  // Numbers 1 and 3 are taken, so the answer has to land in the gap at 2 and not after the highest
  // number.
  std::ofstream(Backup(*tefd, 1, "TXT")) << "000-000 = CRT\r\n";
  std::ofstream(Backup(*tefd, 3, "TXT")) << "000-000 = CRT\r\n";

  TDAZoTEFDResp& resp = txt.Resp();
  // The card prefix arrives twice, under 010-004 and 136-000. BIN takes the longer value from
  // 136-000, which is why the mask read back from the file has eight asterisks.
  resp.Conteudo.SetConteudo({"000-000 = CRT", "001-000 = 17", "002-000 = 4455", "003-000 = 5000",
                             "009-000 = 0", "010-000 = REDE", "010-004 = 541234", "010-005 = 9876",
                             "012-000 = 000123", "027-000 = FIN01", "028-000 = 1", "029-001 = \"VIA\"",
                             "136-000 = 54123456", "300-001 = 12/29", "300-002 = FULANO", "999-999 = 0"});
  resp.ConteudoToProperty();
  // These three are set after the mapping, yet they are stored with the content and survive the
  // trip through the file. For a CRT payment the last one later decides between NCN and CNC.
  resp.SetIndiceFPG_ECF("04");
  resp.SetOrdemPagamento(2);
  resp.SetCNFEnviado(true);

  const std::string esperado = Backup(*tefd, 2, "TXT");
  // Debug logging writes the content itself to the log, so the search for card data has to cover
  // the log as well as the file.
  txt.LogDebug = true;
  EXPECT_EQ(txt.CopiarResposta(), esperado);
  EXPECT_EQ(resp.ArqBackup(), esperado);
  EXPECT_TRUE(TemLinha(LogLinhas, "TEFD CopiarResposta: CRT - 17 Arq: " + esperado));
  struct stat st {};
  ASSERT_EQ(::stat(esperado.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  const std::string texto = Ler(esperado);
  std::string log;
  for (const std::string& l : LogLinhas) log += l + "\n";
  EXPECT_NE(log.find("012-000 = 000123"), std::string::npos);  // the debug lines hold the content
  // Searching for the raw values, not for the masks, catches a leak under any code and in any log
  // line.
  for (const char* segredo : {"541234", "9876", "54123456", "12/29", "FULANO"}) {
    EXPECT_EQ(texto.find(segredo), std::string::npos) << segredo;
    EXPECT_EQ(log.find(segredo), std::string::npos) << segredo;
  }

  TDAZoTEFDRespTXT lida;
  lida.LeArquivo(esperado);
  EXPECT_EQ(lida.Header(), "CRT");
  EXPECT_EQ(lida.ID(), 17);
  EXPECT_EQ(lida.DocumentoVinculado, "4455");
  EXPECT_DOUBLE_EQ(lida.ValorTotal, 50.00);
  EXPECT_EQ(lida.Rede, "REDE");
  EXPECT_EQ(lida.NSU, "000123");
  EXPECT_EQ(lida.Finalizacao, "FIN01");
  EXPECT_EQ(lida.ImagemComprovante1aVia, resp.ImagemComprovante1aVia);
  EXPECT_EQ(lida.IndiceFPG_ECF(), "04");
  EXPECT_EQ(lida.OrdemPagamento(), 2);
  EXPECT_TRUE(lida.CNFEnviado());
  EXPECT_TRUE(lida.TransacaoAprovada());
  // Masked fields come back as asterisks of the original length, so a recovered answer can be
  // settled but no longer tells the card or its holder.
  EXPECT_EQ(lida.BIN, "********");
  EXPECT_EQ(lida.NFCeSAT.UltimosQuatroDigitos, "****");
  EXPECT_EQ(lida.NFCeSAT.DataExpiracao, "*****");
  EXPECT_EQ(lida.NFCeSAT.DonoCartao, "******");
  // The answer in memory keeps its card data.
  EXPECT_EQ(resp.BIN, "54123456");
}

// A printer that cannot give its state offers no proof that the receipt was completed, so both
// payments are undone instead of confirmed.
TEST_F(TDAZoTEFDTest, StartUpWithAnUnreadablePrinterUndoesEveryBackup) {
  auto tefd = Criar();
  auto& teste = Teste(*tefd);
  GravarBackup(*tefd, 1, *Resposta("CRT", "100", "11", 10, false));
  GravarBackup(*tefd, 2, *Resposta("CRT", "200", "22", 20, false));
  ecf.FalhasInfo = 1;  // answered No: the state cannot be read
  // Has to be set before Inicializar, because the check of leftover backups runs inside that call.
  teste.VerificarNaInicializacao = true;
  tefd->Inicializar(gpTefDial);
  // Recorded calls read as command, NSU, document: "NCN 11 100" undoes NSU 11 of document 100.
  EXPECT_EQ(teste.Chamadas, (std::vector<std::string>{"Inicializar", "NCN 11 100", "NCN 22 200"}));
  EXPECT_TRUE(teste.ArquivosBackup().empty());
  EXPECT_TRUE(Mensagens(opmOK).empty());
}

TEST_F(TDAZoTEFDTest, StartUpWithAClosedReceiptConfirmsAndAsksForAReprint) {
  auto tefd = Criar();
  auto& teste = Teste(*tefd);
  GravarBackup(*tefd, 1, *Resposta("CRT", "100", "11", 10, false));
  // This payment has no NSU. It is still confirmed, which leaves the double space in "CNF  200",
  // but the reprint message has nothing to list for it and names only 11 and 33.
  GravarBackup(*tefd, 2, *Resposta("CRT", "200", "", 20, false));
  GravarBackup(*tefd, 3, *Resposta("CRT", "300", "33", 30, false));
  int recebidas = -1;
  tefd->OnDepoisConfirmarTransacoes = [&](TDAZoTEFDRespostasPendentes& lista) {
    recebidas = lista.Count();
    EXPECT_NE(dynamic_cast<tefdteste::TRespTeste*>(&lista.Item(0)), nullptr);
  };
  // L is the free state: no receipt is open, so the sale is taken as finished and its payments are
  // confirmed.
  ecf.Estado = "L";
  teste.VerificarNaInicializacao = true;
  tefd->Inicializar(gpTefDial);
  EXPECT_EQ(teste.Chamadas, (std::vector<std::string>{"Inicializar", "CNF 11 100", "CNF  200", "CNF 33 300"}));
  EXPECT_EQ(recebidas, 3);
  EXPECT_EQ(tefd->RespostasPendentes().Count(), 0);
  EXPECT_TRUE(teste.ArquivosBackup().empty());
  EXPECT_EQ(Mensagens(opmOK), (std::vector<std::string>{
                                  "Transação TEF efetuada.\r\nFavor reimprimir último Cupom.\r\nNSU: 11\r\nNSU: "
                                  "33\r\n\r\n(Para Cielo utilizar os 6 últimos dígitos.)"}));

  // Nothing left: nothing is shown.
  msgs.clear();
  teste.VerificarTransacoesPendentesClass(true);
  EXPECT_TRUE(msgs.empty());
}

TEST_F(TDAZoTEFDTest, UndoingCoversEveryPaymentOfOneDocument) {
  auto tefd = Criar();
  auto& teste = Teste(*tefd);
  tefd->Inicializar(gpTefDial);
  // Both backups carry document 500, and for this manager one NCN settles the whole document. NSU
  // 22 gets no call of its own, yet both answers count as undone and both files are deleted.
  GravarBackup(*tefd, 1, *Resposta("CRT", "500", "11", 10, false));
  GravarBackup(*tefd, 2, *Resposta("CRT", "500", "22", 20, false));
  int desfeitas = -1;
  tefd->OnDepoisCancelarTransacoes = [&](TDAZoTEFDRespostasPendentes& lista) { desfeitas = lista.Count(); };
  teste.CancelarTransacoesPendentesClass();
  EXPECT_EQ(teste.Chamadas, (std::vector<std::string>{"Inicializar", "NCN 11 500"}));
  EXPECT_EQ(desfeitas, 2);
  EXPECT_TRUE(teste.ArquivosBackup().empty());
}

TEST_F(TDAZoTEFDTest, FileExchangeBackupsMatchByNetworkNsuFinalisationAndAmount) {
  auto tefd = Criar(true);
  tefd->Inicializar(gpTefDisc);
  auto& txt = dynamic_cast<TGerenciadorTXT&>(*tefd->Gerenciador(gpTefDisc));
  auto gravar = [&](int n, const std::string& doc, const std::string& nsu) {
    TDAZoTEFArquivo a;
    a.SetConteudo({"000-000 = CRT", "002-000 = " + doc, "003-000 = 1000", "010-000 = REDE", "012-000 = " + nsu,
                   "027-000 = F"});
    a.GravarArquivo(Backup(*tefd, n, "TXT"));
  };
  gravar(1, "1", "11");
  gravar(2, "2", "11");  // the same transaction under another document
  gravar(3, "1", "33");  // the same document, another transaction
  txt.CancelarTransacoesPendentesClass();
  // Backup 2 agrees with backup 1 in all four matching values and is settled by the same NCN.
  // Backup 3 shares only the document, so its different NSU needs a call of its own. The document
  // rule of the previous test does not apply to this answer class.
  EXPECT_EQ(txt.Chamadas, (std::vector<std::string>{"NCN 11", "NCN 33"}));
  EXPECT_TRUE(txt.ArquivosBackup().empty());
}

TEST_F(TDAZoTEFDTest, UndoOrderAndTheUndoOfConfirmedPayments) {
  auto tefd = Criar();
  auto& teste = Teste(*tefd);
  tefd->Inicializar(gpTefDial);
  // The last argument marks an answer as already confirmed. Undoing such a payment takes a CNC
  // cancellation, where an unconfirmed one gets an NCN; the CHQ answer is the exception and gets
  // an NCN although it is marked.
  GravarBackup(*tefd, 1, *Resposta("CRT", "1", "1", 10, true));
  GravarBackup(*tefd, 2, *Resposta("CRT", "2", "2", 10, false));
  GravarBackup(*tefd, 3, *Resposta("ADM", "3", "3", 10, true));
  GravarBackup(*tefd, 4, *Resposta("CHQ", "4", "4", 10, true));
  GravarBackup(*tefd, 5, *Resposta("CRT", "5", "5", 10, true));
  // One result per CNC, in call order: backup 3 fails and then succeeds on the retry, backup 1
  // succeeds, backup 5 fails.
  teste.RespostasCNC = {false, true, true, false};
  respostasSimNao = {IDYES, IDNO};  // retry the first failed cancellation, give up the second
  int antes = 0;
  tefd->OnAntesCancelarTransacao = [&](TDAZoTEFDResp&) {
    ++antes;
    // An exception from this event must not stop the undoing, so all five payments are still
    // worked through.
    throw Exception("o anfitrião falhou");
  };
  int desfeitas = -1;
  tefd->OnDepoisCancelarTransacoes = [&](TDAZoTEFDRespostasPendentes& lista) { desfeitas = lista.Count(); };
  teste.CancelarTransacoesPendentesClass();
  // The unconfirmed payment 2 goes first, then the ADM answer 3, then 1, 4 and 5 in file order.
  EXPECT_EQ(teste.Chamadas, (std::vector<std::string>{"Inicializar", "NCN 2 2", "CNC 3", "CNC 3", "CNC 1",
                                                      "NCN 4 4", "CNC 5"}));
  EXPECT_EQ(Mensagens(opmYesNo).size(), 2u);
  EXPECT_EQ(Mensagens(opmYesNo)[0], "Não foi possível Cancelar a Transação TEF.\r\nDeseja tentar novamente ?");
  // The event is raised before each attempt, not once per payment: five payments give six events
  // because payment 3 was tried twice.
  EXPECT_EQ(antes, 6);
  EXPECT_EQ(desfeitas, 4);  // the one given up is not undone
  // Backup 5 is deleted too, although its cancellation was given up: the operator's No is final
  // and the next start does not ask again.
  EXPECT_TRUE(teste.ArquivosBackup().empty());
}

TEST_F(TDAZoTEFDTest, ABackupThatKeepsFailingIsLeftForTheNextStart) {
  auto tefd = Criar();
  auto& teste = Teste(*tefd);
  tefd->Inicializar(gpTefDial);
  GravarBackup(*tefd, 1, *Resposta("CRT", "1", "11", 10, false));
  GravarBackup(*tefd, 2, *Resposta("CRT", "2", "22", 10, false));
  // Three refusals use up the three attempts for backup 1. The loop then goes on to backup 2, so
  // one stuck payment does not hold up the others.
  teste.FalhasCNF = 3;
  teste.ConfirmarTransacoesPendentesClass();
  EXPECT_EQ(teste.Chamadas, (std::vector<std::string>{"Inicializar", "CNF 11 1", "CNF 11 1", "CNF 11 1", "CNF 22 2"}));
  EXPECT_EQ(teste.ArquivosBackup(), (std::vector<std::string>{Backup(*tefd, 1)}));
  ASSERT_EQ(Mensagens(opmOK).size(), 2u);
  EXPECT_EQ(Mensagens(opmOK)[0], "Não foi possível concluir a Transação TEF pendente:\r\n" + Backup(*tefd, 1) +
                                     "\r\nCNF recusado\r\nEla será tratada na próxima inicialização.");

  // A backup that cannot be read is never undone on half its data.
  fs::remove(Backup(*tefd, 1));
  // A non-empty folder under a backup's name exists but cannot be read as a file. With its NSU and
  // document unknown, no call is sent and the entry stays where it is.
  fs::create_directories(Backup(*tefd, 3) + "/x");
  teste.Chamadas.clear();
  msgs.clear();
  teste.CancelarTransacoesPendentesClass();
  EXPECT_TRUE(teste.Chamadas.empty());
  EXPECT_TRUE(fs::exists(Backup(*tefd, 3)));
  ASSERT_EQ(Mensagens(opmOK).size(), 1u);
  EXPECT_NE(Mensagens(opmOK)[0].find("não pôde ser lido"), std::string::npos);
}

TEST_F(TDAZoTEFDTest, SettlingThePendingList) {
  auto tefd = Criar();
  auto& teste = Teste(*tefd);
  tefd->Inicializar(gpTefDial);
  int eventos = 0;
  tefd->OnDepoisConfirmarTransacoes = [&](TDAZoTEFDRespostasPendentes&) { ++eventos; };
  LogLinhas.clear();
  // With an empty list the call is logged and ends there, without raising the event.
  tefd->ConfirmarTransacoesPendentes();
  EXPECT_EQ(LogLinhas, (std::vector<std::string>{"ConfirmarTransacoesPendentes"}));
  EXPECT_EQ(eventos, 0);

  // Queues an answer together with its backup and a pending answer file, both of which settling
  // has to delete. The list takes ownership, so the returned pointer is valid only until the list
  // is emptied.
  auto adicionar = [&](const std::string& nsu, bool cnf, int backup) {
    auto r = Resposta("CRT", "9", nsu, 10, cnf);
    GravarBackup(*tefd, backup, *r);
    r->SetArqBackup(Backup(*tefd, backup));
    std::ofstream(Backup(*tefd, backup) + ".resp") << "x";
    r->ArqRespPendente = Backup(*tefd, backup) + ".resp";
    return &tefd->RespostasPendentes().Add(std::move(r));
  };
  TDAZoTEFDResp* primeira = adicionar("1", false, 1);
  adicionar("2", true, 2);
  tefd->OnDepoisConfirmarTransacoes = [&](TDAZoTEFDRespostasPendentes& lista) {
    ++eventos;
    EXPECT_EQ(lista.Count(), 2);
    EXPECT_EQ(primeira->Conteudo.LeInformacao(899, 1).AsString(), "S");
    throw Exception("o anfitrião falhou");
  };
  // The handler's exception reaches the caller, but the list has been emptied and the files of
  // both answers deleted all the same. NSU 2 was confirmed before and gets no second CNF.
  EXPECT_THROW(tefd->ConfirmarTransacoesPendentes(true), Exception);
  EXPECT_EQ(teste.Chamadas, (std::vector<std::string>{"Inicializar", "CNF 1 9"}));
  EXPECT_EQ(eventos, 1);
  EXPECT_EQ(tefd->RespostasPendentes().Count(), 0);
  EXPECT_TRUE(fs::is_empty(tefd->PathBackup()));

  // Deleting only: nothing reaches the manager.
  adicionar("3", false, 3);
  tefd->ApagarRespostasPendentes();
  EXPECT_EQ(teste.Chamadas.size(), 2u);
  EXPECT_EQ(tefd->RespostasPendentes().Count(), 0);
  EXPECT_TRUE(fs::is_empty(tefd->PathBackup()));

  // Undoing empties the list even when it fails.
  adicionar("4", false, 4);
  tefd->OnDepoisCancelarTransacoes = [](TDAZoTEFDRespostasPendentes&) { throw Exception("falhou"); };
  EXPECT_THROW(tefd->CancelarTransacoesPendentes(), Exception);
  EXPECT_EQ(tefd->RespostasPendentes().Count(), 0);
  EXPECT_EQ(teste.Chamadas.back(), "NCN 4 9");

  // A confirmation that keeps failing: the answer is left with its file, the operator told.
  tefd->OnDepoisConfirmarTransacoes = nullptr;
  // The confirmation event was detached first because its handler expects two answers and throws.
  adicionar("5", false, 5);
  teste.FalhasCNF = 10;
  msgs.clear();
  tefd->ConfirmarTransacoesPendentes(true);
  // Ten refusals were scripted and seven remain, so three attempts were made.
  EXPECT_EQ(teste.FalhasCNF, 7);
  EXPECT_EQ(tefd->RespostasPendentes().Count(), 0);
  EXPECT_TRUE(fs::exists(Backup(*tefd, 5)));
  EXPECT_EQ(Mensagens(opmOK).size(), 1u);
}

TEST_F(TDAZoTEFDTest, ImprimirRelatorioCopiesTearOffAndConfirmation) {
  auto tefd = Criar();
  auto& teste = Teste(*tefd);
  tefd->Inicializar(gpTefDial);

  // A single copy needs no tear-off prompt. The simulated answer has NSU 555 and no document,
  // hence the trailing space in "CNF 555 ".
  teste.SimularResposta("ADM", {"VIA 1"}, {});
  teste.ImprimirRelatorio();
  EXPECT_EQ(ecf.Comandos, (std::vector<std::string>{"opeAbreGerencial", "ImprimeVia trGerencial 1 VIA 1",
                                                    "opeFechaGerencial"}));
  EXPECT_TRUE(Mensagens(opmDestaqueVia).empty());
  EXPECT_EQ(teste.Chamadas.back(), "CNF 555 ");
  EXPECT_TRUE(teste.ArquivosBackup().empty());

  ecf.Comandos.clear();
  teste.SimularResposta("ADM", {"VIA 1"}, {"VIA 2"});
  teste.Resp().TextoEspecialOperador = "Transação aprovada";
  dormido = 0;
  teste.ImprimirRelatorio();
  EXPECT_EQ(ecf.Comandos, (std::vector<std::string>{"opeAbreGerencial", "ImprimeVia trGerencial 1 VIA 1",
                                                    "opePulaLinhas", "ImprimeVia trGerencial 2 VIA 2",
                                                    "opeFechaGerencial"}));
  EXPECT_EQ(Mensagens(opmDestaqueVia), (std::vector<std::string>{"Destaque a 2ª Via"}));
  // The operator text has to stay for at least five seconds before it is removed.
  EXPECT_GE(dormido, 5000);
  EXPECT_EQ(Mensagens(opmRemoverMsgOperador).size(), 1u);
}

TEST_F(TDAZoTEFDTest, ImprimirRelatorioFailedPrintUndoes) {
  auto tefd = Criar();
  auto& teste = Teste(*tefd);
  tefd->Inicializar(gpTefDial);
  ecf.Estado = "N";  // an open receipt is cancelled first
  teste.SimularResposta("ADM", {"VIA 1"}, {"VIA 2"});
  // The print fails once and the retry question is answered No by default, so the report is given
  // up: the payment is undone, its backup deleted and the keyboard unlocked by the time the caller
  // sees the exception.
  ecf.FalhasImpressao = 1;
  try {
    teste.ImprimirRelatorio();
    FAIL();
  } catch (const EDAZoTEFDECF& e) {
    EXPECT_STREQ(e.what(), "Impressão de Relatório Falhou");
  }
  EXPECT_EQ(ecf.Comandos, (std::vector<std::string>{"opeCancelaCupom", "opeAbreGerencial", "ImprimeVia falhou"}));
  EXPECT_EQ(Mensagens(opmYesNo), (std::vector<std::string>{"Erro na impressão.\r\nDeseja tentar novamente ?"}));
  EXPECT_EQ(teste.Chamadas.back(), "NCN 555 ");
  EXPECT_TRUE(teste.ArquivosBackup().empty());
  EXPECT_FALSE(tefd->TecladoBloqueado());
}

}  // namespace

namespace {

TEST_F(TDAZoTEFDTest, ProcessarRespostaPrintsAndConfirmsOrShowsTheOperatorText) {
  auto tefd = Criar();
  auto& teste = Teste(*tefd);
  tefd->Inicializar(gpTefDial);
  EXPECT_EQ(Erro([&] { teste.ProcessarResposta(); }), "Nenhuma Requisição Iniciada");

  std::vector<TDAZoTEFDRespEstado> estados;
  tefd->OnMudaEstadoResp = [&](TDAZoTEFDRespEstado e) { estados.push_back(e); };
  int recebidas = -1;
  tefd->OnDepoisConfirmarTransacoes = [&](TDAZoTEFDRespostasPendentes& lista) { recebidas = lista.Count(); };
  teste.SimularResposta("ADM", {"RELATORIO"}, {});
  teste.ProcessarResposta();
  EXPECT_EQ(estados, (std::vector<TDAZoTEFDRespEstado>{respProcessando}));
  EXPECT_EQ(ecf.Comandos, (std::vector<std::string>{"opeAbreGerencial", "ImprimeVia trGerencial 1 RELATORIO",
                                                    "opeFechaGerencial"}));
  EXPECT_EQ(recebidas, 1);
  EXPECT_EQ(tefd->RespostasPendentes().Count(), 0);
  EXPECT_EQ(teste.Chamadas.back(), "CNF 555 ");

  ecf.Comandos.clear();
  // With no receipt copies the printer is left alone, and the operator text is shown as an opmOK
  // message instead.
  teste.SimularResposta("ADM", {}, {});
  teste.Resp().TextoEspecialOperador = "Operação cancelada";
  teste.ProcessarResposta();
  EXPECT_TRUE(ecf.Comandos.empty());
  EXPECT_EQ(Mensagens(opmOK), (std::vector<std::string>{"Operação cancelada"}));
}

TEST_F(TDAZoTEFDTest, ConferirRespostaChecksOnlyFileExchangeAnswers) {
  auto tefd = Criar(true);
  auto& txt = *tefd->Gerenciador(gpTefDisc);
  txt.Req().SetHeader("CRT");
  txt.Req().SetID(5);
  // Each refused case breaks one condition: another ID, another header, a missing 999-999 trailer.
  // Such an answer could belong to a different request or be only partly written.
  const std::pair<std::vector<std::string>, bool> casos[] = {
      {{"000-000 = CRT", "001-000 = 5", "999-999 = 0"}, true},
      {{"000-000 = CRT", "001-000 = 6", "999-999 = 0"}, false},
      {{"000-000 = ATV", "001-000 = 5", "999-999 = 0"}, false},
      {{"000-000 = CRT", "001-000 = 5"}, false},
  };
  for (const auto& [linhas, valida] : casos) {
    // One answer object serves all the cases, so it is cleared before the next lines are mapped.
    txt.Resp().Clear();
    txt.Resp().Conteudo.SetConteudo(linhas);
    txt.Resp().ConteudoToProperty();
    EXPECT_EQ(txt.ConferirResposta(), valida) << linhas[1];
  }
  // Any other answer class is accepted as it is.
  EXPECT_TRUE(Teste(*tefd).ConferirResposta());
}

}  // namespace
