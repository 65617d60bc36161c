// The manager base's file exchange against the simulated payment-manager program: real files, renames and
// deletions in the test's folders, the simulator answering from a thread (or, for the automatic start, as the
// program itself), the waits on the injected clock with a short real pause per round.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "fakes/gp_arquivos/gp_arquivos_simulator.h"
#include "platform/rtl/datetime.h"
#include "platform/rtl/message_box_codes.h"
#include "tefd_fixture.h"

namespace {

namespace fs = std::filesystem;
using tefdteste::Erro;

// A file-exchange manager with its files in the test's request and response folders.
class TGPArquivosTeste : public TDAZoTEFDClassTXT {
 public:
  // The temporary and final request names share one folder, so the rename that hands a request
  // over stays inside it. The temporary name is given with blanks around it to show that the
  // setter trims them.
  TGPArquivosTeste(TDAZoComponent* dono, const std::string& pastaReq, const std::string& pastaResp)
      : TDAZoTEFDClassTXT(dono) {
    SetName("GPArq");
    SetTipo(gpHiperTef);
    SetArqTemp("  " + pastaReq + "/intpos.tmp ");
    SetArqReq(pastaReq + "/intpos.001");
    SetArqSTS(pastaResp + "/intpos.sts");
    SetArqResp(pastaResp + "/intpos.001");
  }
};

bool ContemLinha(const std::vector<std::string>& linhas, const std::string& procurada) {
  return std::find(linhas.begin(), linhas.end(), procurada) != linhas.end();
}

// Ties the component to a simulated manager that works on the same two folders from its own
// thread. The sleep handler drives the clocks of both sides, so a wait of many seconds takes
// little real time while files still appear and vanish for real.
class TDAZoTEFDArquivosTest : public tefdteste::TDAZoTEFDTest {
 protected:
  void SetUp() override {
    TDAZoTEFDTest::SetUp();
    pastaReq = (dir.Path() / "req").string();
    pastaResp = (dir.Path() / "resp").string();
    fs::create_directories(pastaReq);
    fs::create_directories(pastaResp);
    diario = (dir.Path() / "diario.txt").string();
    // The simulator answers in real time: each round pauses a little for real while the injected clock moves on.
    SetSleepHandler([this](int ms) {
      // The flag works once: the first sleep of a second or more clears it and is slept in full.
      // Any other sleep takes 2 ms, so a poll of 10 ms moves the clock by 10 and costs 2.
      const bool real = pausaReal && ms >= 1000;
      if (real) pausaReal = false;
      std::this_thread::sleep_for(std::chrono::milliseconds(real ? ms : 2));
      dormido += ms;
      // Dates count in days, so a millisecond is 1/86400000 of one.
      agora += ms / 86400000.0;
      relogioMs += ms;
    });
    // The registered function holds this fixture's address, so TearDown has to take it out again
    // before the fixture goes away.
    RegistrarGerenciadorTEFD(
        gpHiperTef, [this](TDAZoTEFD& dono) { return std::make_unique<TGPArquivosTeste>(&dono, pastaReq, pastaResp); });
  }

  // The next pause of a second or more is slept for real: the one that lets a manager program just started read what waits for it.
  bool pausaReal = false;

  // The simulator's thread reads this object's clock and works in its folders, so it stops before
  // anything else is taken down.
  void TearDown() override {
    if (gp) gp->Parar();
    RegistrarGerenciadorTEFD(gpHiperTef, nullptr);
    TDAZoTEFDTest::TearDown();
  }

  // The paths must match those in TGPArquivosTeste, or the two sides would wait for each other's
  // files. Tests add answers or faults to the copy they get.
  fakes::TRoteiroGPArquivos Roteiro() const {
    fakes::TRoteiroGPArquivos r;
    r.arqReq = pastaReq + "/intpos.001";
    r.arqSts = pastaResp + "/intpos.sts";
    r.arqResp = pastaResp + "/intpos.001";
    r.diario = diario;
    return r;
  }

  // The script's delays run on the injected clock, which the thread reads through this function.
  void IniciarGP(fakes::TRoteiroGPArquivos r) {
    gp = std::make_unique<fakes::TGPArquivosThread>(std::move(r), [this] { return relogioMs.load(); });
    gp->Iniciar();
  }

  // Changes the script of a simulator that is already running, so a test can start in good order
  // and bring in the fault afterwards. It needs IniciarGP first.
  void AlterarRoteiro(const std::function<void(fakes::TRoteiroGPArquivos&)>& f) {
    gp->Alterar([&](fakes::TGPArquivosSimulado& s) { f(s.Roteiro); });
  }

  // A component on the file-exchange manager, its waits polling every 10 ms.
  std::unique_ptr<TDAZoTEFD> CriarTXT() {
    auto tefd = Criar();
    tefd->SetEsperaSleep(10);
    tefd->SetGPAtual(gpHiperTef);
    return tefd;
  }

  // The simulator has to run before Inicializar, which sends an ATV and waits for its status. That
  // ATV takes the id 36001, so a test's own requests start after it.
  std::unique_ptr<TDAZoTEFD> IniciadoTXT(fakes::TRoteiroGPArquivos r) {
    IniciarGP(std::move(r));
    auto tefd = CriarTXT();
    tefd->Inicializar(gpHiperTef);
    return tefd;
  }

  // A reference cast: it throws if the current manager is of another class.
  TGPArquivosTeste& GP(TDAZoTEFD& tefd) { return dynamic_cast<TGPArquivosTeste&>(tefd.TEF()); }

  std::vector<std::string> UltimaRequisicao() {
    auto todas = gp->Requisicoes();
    return todas.empty() ? std::vector<std::string>() : todas.back();
  }

  bool LogContem(const std::string& trecho) const {
    return std::any_of(LogLinhas.begin(), LogLinhas.end(),
                       [&](const std::string& l) { return l.find(trecho) != std::string::npos; });
  }

  // A sale of 100.00 in progress at the printer.
  void VendaDeCem() {
    ecf.Estado = "V";
    ecf.SubTotal = "100";
    ecf.TotalAPagar = "0";
  }

  std::string pastaReq, pastaResp, diario;
  // Atomic because the test's thread moves it on while the simulator's thread reads it.
  std::atomic<int64_t> relogioMs{0};
  std::unique_ptr<fakes::TGPArquivosThread> gp;
};

TEST_F(TDAZoTEFDArquivosTest, AtvEscreveRenomeiaConfereStatusENumeraAsRequisicoes) {
  IniciarGP(Roteiro());
  auto tefd = CriarTXT();
  std::vector<TDAZoTEFDReqEstado> estados;
  // Set before Inicializar, so the states recorded are those of the very first request.
  tefd->OnMudaEstadoReq = [&](TDAZoTEFDReqEstado e) { estados.push_back(e); };
  tefd->Inicializar(gpHiperTef);

  // The manager was created at 10:00:00: the counter starts at 36000 seconds.
  auto primeira = UltimaRequisicao();
  EXPECT_EQ(primeira, (std::vector<std::string>{"000-000 = ATV", "001-000 = 36001", "999-999 = 0"}));
  EXPECT_EQ(estados, (std::vector<TDAZoTEFDReqEstado>{reqIniciando, reqCriandoArquivo, reqAguardandoResposta,
                                                      reqConferindoResposta, reqFinalizada}));
  EXPECT_EQ(GP(*tefd).ArqTemp(), pastaReq + "/intpos.tmp");
  EXPECT_TRUE(LogContem("GPArq FinalizarRequisicao: ATV, Renomeando: " + pastaReq + "/intpos.tmp para: " + pastaReq +
                        "/intpos.001"));
  EXPECT_TRUE(LogContem("Fim da Espera de: " + pastaResp + "/intpos.sts Recebido"));
  for (const char* f : {"intpos.tmp", "intpos.001"}) EXPECT_FALSE(fs::exists(pastaReq + "/" + std::string(f))) << f;
  // The status file must go once it is read, or the next request would find the old one.
  EXPECT_FALSE(fs::exists(pastaResp + "/intpos.sts"));

  EXPECT_TRUE(tefd->ATV());
  EXPECT_EQ(UltimaRequisicao()[1], "001-000 = 36002");
  // An id given by the caller is used as it is and also moves the counter: the next automatic one
  // is 501.
  GP(*tefd).IniciarRequisicao("ATV", 500);
  GP(*tefd).FinalizarRequisicao();
  EXPECT_EQ(UltimaRequisicao()[1], "001-000 = 500");

  // The hook runs before the file is written. Its line falls into key order, between the id and
  // the trailer 999-999.
  tefd->OnAntesFinalizarRequisicao = [](TDAZoTEFDReq& req) { req.GravaInformacao(777, 0, "EXTRA"); };
  tefd->ATV();
  EXPECT_EQ(UltimaRequisicao(),
            (std::vector<std::string>{"000-000 = ATV", "001-000 = 501", "777-000 = EXTRA", "999-999 = 0"}));
}

TEST_F(TDAZoTEFDArquivosTest, StatusAusenteAtrasadoOuDeOutraRequisicao) {
  struct Caso {
    const char* nome;
    std::function<void(fakes::TRoteiroGPArquivos&)> cenario;
    std::string erro;
  };
  const std::vector<Caso> casos = {
      {"sem status", [](auto& r) { r.semStatus = true; }, "O gerenciador padrão GPArq não está ativo !"},
      // Written one second after EsperaSTS, on the clock that stops with the wait: never seen.
      {"status atrasado", [](auto& r) { r.atrasoStatusMs = 8000; }, "O gerenciador padrão GPArq não está ativo !"},
      {"outro ID", [](auto& r) { r.idErradoStatus = true; }, "Falha na comunicação com o Gereciador Padrão: GPArq"},
  };
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.nome);
    auto tefd = IniciadoTXT(Roteiro());
    // The fault comes in after Inicializar, whose own ATV needs a good status.
    AlterarRoteiro(caso.cenario);
    // Inicializar may have slept too, so the wait is measured from here.
    const int antes = dormido;
    EXPECT_EQ(Erro([&] { tefd->ATV(); }), caso.erro);
    EXPECT_FALSE(tefd->AguardandoResposta());
    // A status with another id fails as soon as it is read and clears request and response. A
    // status that does not show up uses the full 7 seconds first.
    if (caso.erro.starts_with("Falha")) {
      EXPECT_EQ(tefd->Req().Header(), "");
      EXPECT_EQ(tefd->Resp().Header(), "");
      EXPECT_LT(dormido - antes, 7000);
    } else {
      EXPECT_GE(dormido - antes, 7000);
    }
    // The cases share the folders, so the old simulator must stop before the next starts;
    // otherwise both could take the same request.
    gp->Parar();
    gp.reset();
  }
}

TEST_F(TDAZoTEFDArquivosTest, VerificaAtivoAtivaOGerenciadorOuDeixaAFalhaComOChamador) {
  auto tefd = IniciadoTXT(Roteiro());
  AlterarRoteiro([](auto& r) { r.semStatus = true; });

  // With the automatic start off, the failure goes to the caller and the operator sees no message.
  GP(*tefd).AutoAtivarGP = false;
  EXPECT_EQ(Erro([&] { tefd->ADM(); }), "O gerenciador padrão GPArq não está ativo !");
  EXPECT_TRUE(Mensagens(opmOK).empty());

  GP(*tefd).AutoAtivarGP = true;
  // The message is shown first, then the start fails because no program name was set. ADM itself
  // is never sent.
  EXPECT_EQ(Erro([&] { tefd->ADM(); }), "Nome do executável do Gerenciador Padrão não definido");
  EXPECT_EQ(Mensagens(opmOK),
            (std::vector<std::string>{"O Gerenciador Padrão não está ativo e será ativado automaticamente!"}));
}

TEST_F(TDAZoTEFDArquivosTest, AtivacaoAutomaticaIniciaOProgramaDoGerenciador) {
  // The simulator runs here as a separate process, so it gets its script through a file named in
  // an environment variable.
  const std::string roteiro = (dir.Path() / "roteiro.txt").string();
  {
    std::ofstream out(roteiro);
    out << "arq_req=" << pastaReq << "/intpos.001\narq_sts=" << pastaResp << "/intpos.sts\narq_resp=" << pastaResp
        << "/intpos.001\ndiario=" << diario << "\n";
  }
  ::setenv("VELMORA_GP_ARQUIVOS_ROTEIRO", roteiro.c_str(), 1);
  auto tefd = CriarTXT();
  GP(*tefd).SetGPExeName(std::string(" ") + VELMORA_GP_ARQUIVOS_SIMULADO + " ");
  // Nobody answers the first ATV, and this short limit brings the automatic start on soon.
  GP(*tefd).EsperaSTS = 2;
  int msgEm = -1;
  std::vector<int> focoEm;
  tefd->OnExibeMsg = [&](TDAZoTEFDOperacaoMensagem op, const std::string& texto, TModalResult&) {
    msgs.push_back({op, texto, agora});
    // The slept time at the message is the mark from which the pause after the start is measured.
    msgEm = dormido;
    // The program takes real time to start: from here a status limit far above it, and the pause after starting
    // it is real, so that the program has answered the request left unanswered before the next one is written
    // (on a loaded machine it could answer that old one while the new one waits, and the ids would differ).
    GP(*tefd).EsperaSTS = 120;
    pausaReal = true;
  };
  tefd->OnRestauraFocoAplicacao = [&](bool& tratado) {
    focoEm.push_back(dormido);
    tratado = true;
  };

  tefd->Inicializar(gpHiperTef);
  EXPECT_EQ(Mensagens(opmOK),
            (std::vector<std::string>{"O Gerenciador Padrão não está ativo e será ativado automaticamente!"}));
  ASSERT_FALSE(focoEm.empty());
  // The focus returns to the application only after at least 2 seconds on the injected clock,
  // which leaves the started program time to open.
  EXPECT_GE(focoEm.back() - msgEm, 2000);

  tefd->CNF("REDE", "4455", "FIN", "88");
  // The status checks leave no entry in the journal, so the CNF stands alone although ATV requests
  // went before it.
  EXPECT_EQ(fakes::LerDiarioGPArquivos(diario), (std::vector<std::string>{"CNF NSU=4455 DOC=88"}));

  // No thread object owns this process; taking its script away is what makes it end.
  fs::remove(roteiro);
  ::unsetenv("VELMORA_GP_ARQUIVOS_ROTEIRO");
  std::this_thread::sleep_for(std::chrono::milliseconds(100));  // the program sees its script gone and ends
}

TEST_F(TDAZoTEFDArquivosTest, AdmPassaPelosEstadosDaResposta) {
  auto r = Roteiro();
  // Values in a wrong form read as 0 or empty.
  r.respostas["ADM"] = {{"009-000 = 0", "030-000 = OPERACAO CONCLUIDA", "028-000 = duas", "018-000 = x1"}};
  auto tefd = IniciadoTXT(r);
  std::vector<TDAZoTEFDRespEstado> estados;
  // Set after Inicializar, so the list holds the states of the ADM alone.
  tefd->OnMudaEstadoResp = [&](TDAZoTEFDRespEstado e) { estados.push_back(e); };

  EXPECT_TRUE(tefd->ADM());
  // The state falls back to respNenhum between the end of the wait and the processing of the
  // answer.
  EXPECT_EQ(estados,
            (std::vector<TDAZoTEFDRespEstado>{respAguardandoResposta, respNenhum, respProcessando, respConcluida}));
  EXPECT_EQ(Mensagens(opmOK), (std::vector<std::string>{"OPERACAO CONCLUIDA"}));
  // An administrative answer is not kept pending: its file is deleted and the request is cleared.
  EXPECT_FALSE(fs::exists(pastaResp + "/intpos.001"));
  EXPECT_EQ(tefd->Req().Header(), "");
}

TEST_F(TDAZoTEFDArquivosTest, RespostaMortaDe101TambemEApagadaNaInicializacao) {
  auto r = Roteiro();
  // This simulator has no thread; it just leaves an answer file behind, as an earlier run would.
  fakes::TGPArquivosSimulado(r).DeixarRespostaFF(4242);
  {
    // The same file with the status "101".
    TDAZoTEFArquivo a;
    a.LeArquivo(r.arqResp);
    a.GravaInformacao(9, 0, "101");
    a.GravarArquivo(r.arqResp);
  }
  auto tefd = IniciadoTXT(r);
  // The leftover answer must not lead to an undo, so neither the journal nor the log has an NCN.
  EXPECT_TRUE(fakes::LerDiarioGPArquivos(diario).empty());
  EXPECT_FALSE(LogContem("NCN"));
}

TEST_F(TDAZoTEFDArquivosTest, RespostaDeOutraRequisicaoOuIncompletaEDesprezada) {
  for (const char* falha : {"outro ID", "sem trailer", "vazia", "ilegível"}) {
    SCOPED_TRACE(falha);
    const std::string f = falha;
    // The count of checks further down would otherwise include lines from the case before.
    LogLinhas.clear();
    auto r = Roteiro();
    // These faults touch the first answer and a good one follows, so ADM still succeeds after
    // going back to its wait.
    r.idErradoPrimeiro = f == "outro ID";
    r.semTrailerPrimeiro = f == "sem trailer";
    r.vazioPrimeiro = f == "vazia";
    r.ilegivelPrimeiro = f == "ilegível";
    r.respostas["ADM"] = {{"009-000 = 0", "300-002 = FULANO DE TAL"}};
    auto tefd = IniciadoTXT(r);
    GP(*tefd).LogDebug = true;

    EXPECT_TRUE(tefd->ADM());
    EXPECT_TRUE(
        LogContem("GPArq LerRespostaRequisicao: ADM, Arquivo inválido desprezado: \"" + pastaResp + "/intpos.001\""));
    // One check for the discarded file and one for the good file that came after it.
    EXPECT_EQ(std::count_if(LogLinhas.begin(), LogLinhas.end(),
                            [](const std::string& l) {
                              return l.find("Verificando conteudo de: ") != std::string::npos &&
                                     l.find("LerRespostaRequisicao: ADM") != std::string::npos;
                            }),
              2);
    // The card holder never reaches the log, neither in the discarded file nor in the debug contents.
    EXPECT_FALSE(LogContem("FULANO"));
    // The name has 13 characters and the log shows 13 asterisks in its place.
    EXPECT_TRUE(LogContem("300-002 = *************"));
    gp->Parar();
    gp.reset();
  }
}

TEST_F(TDAZoTEFDArquivosTest, CrtAprovadoFicaPendenteComSuasVias) {
  auto r = Roteiro();
  // The three answers serve the three CRT calls in turn: paid at once, in instalments, and dated
  // ahead. A test that adds a CRT has to add its answer at the right place.
  r.respostas["CRT"] = {
      {"009-000 = 0", "010-000 = REDE1", "011-000 = 10", "012-000 = 777", "027-000 = FIN1", "028-000 = 2",
       "029-001 = \"TOTAL\"", "029-002 = \"L2\"", "029-003 = \"V2A\"", "029-004 = V2B", "029-005 =  "},
      {"009-000 = P1", "012-000 = 778", "011-000 = 40", "018-000 = 2", "019-000 = 1", "019-001 = 16012027",
       "020-001 = 5000", "021-001 = 91", "019-002 = 16022027", "020-002 = 5000", "021-002 = 92", "028-000 = 2",
       "029-001 = A", "029-002 = B"},
      {"009-000 = 0", "012-000 = 779", "011-000 = 24", "024-000 = 20012027"}};
  auto tefd = IniciadoTXT(r);
  tefd->SetAutoFinalizarCupom(false);
  VendaDeCem();

  ASSERT_TRUE(tefd->CRT(100, "01", "55"));
  // The id is 36003 because Inicializar took 36001 and the check before the sale took 36002. The
  // amount goes in cents, 100.00 as 10000.
  EXPECT_EQ(UltimaRequisicao(), (std::vector<std::string>{"000-000 = CRT", "001-000 = 36003", "002-000 = 55",
                                                          "003-000 = 10000", "004-000 = 0", "999-999 = 0"}));
  ASSERT_EQ(tefd->RespostasPendentes().Count(), 1);
  TDAZoTEFDResp& p = tefd->RespostasPendentes().Item(0);
  EXPECT_EQ(p.ImagemComprovante1aVia, (std::vector<std::string>{"TOTAL", "L2"}));
  EXPECT_EQ(p.ImagemComprovante2aVia, (std::vector<std::string>{"V2A", "V2B"}));
  EXPECT_EQ(p.ArqRespPendente, pastaResp + "/intpos.001");
  // The manager's answer file stays while the payment is pending, next to the component's own
  // backup.
  EXPECT_TRUE(fs::exists(p.ArqRespPendente));
  EXPECT_EQ(p.IndiceFPG_ECF(), "01");
  EXPECT_TRUE(p.Credito);
  EXPECT_EQ(p.TipoOperacao, opAvista);
  EXPECT_EQ(p.ArqBackup(), Backup(*tefd, 1, "GPArq"));
  EXPECT_TRUE(fs::exists(p.ArqBackup()));
  EXPECT_TRUE(ecf.Comandos.empty());  // not asked to register the payment

  // Empties the list, so that Item(0) below is the next answer. The reference p points into that
  // list and is not used after this.
  tefd->ApagarRespostasPendentes();
  // The status "P1" counts as approved here, as "0" does.
  ASSERT_TRUE(tefd->CRT(100, "01"));
  TDAZoTEFDResp& parcelado = tefd->RespostasPendentes().Item(0);
  // This answer brings one set of receipt lines, so both copies get the same text.
  EXPECT_EQ(parcelado.ImagemComprovante2aVia, parcelado.ImagemComprovante1aVia);
  EXPECT_EQ(parcelado.TipoOperacao, opParcelado);
  EXPECT_EQ(parcelado.ParceladoPor, parcADM);
  EXPECT_TRUE(parcelado.Debito);
  ASSERT_EQ(parcelado.Parcelas.size(), 2u);
  // Instalment fields are joined by their sequence number: 019-002, 020-002 and 021-002 give the
  // second one, due 16022027 (day, month, year), 5000 cents, NSU 92.
  EXPECT_EQ(parcelado.Parcelas[1].Vencimento, EncodeDate(2027, 2, 16));
  EXPECT_DOUBLE_EQ(parcelado.Parcelas[1].Valor, 50);
  EXPECT_EQ(parcelado.Parcelas[1].NSUParcela, "92");

  tefd->ApagarRespostasPendentes();
  ASSERT_TRUE(tefd->CRT(100, "01"));
  EXPECT_EQ(tefd->RespostasPendentes().Item(0).TipoOperacao, opPreDatado);
  EXPECT_EQ(tefd->RespostasPendentes().Item(0).DataPreDatado, EncodeDate(2027, 1, 20));
}

TEST_F(TDAZoTEFDArquivosTest, CrtComPagamentoAutomaticoRegistraOuDesfaz) {
  auto r = Roteiro();
  r.respostas["CRT"] = {{"009-000 = 0", "010-000 = REDE1", "012-000 = 777", "027-000 = FIN1", "003-000 = 10000"}};
  auto tefd = IniciadoTXT(r);
  tefd->SetAutoFinalizarCupom(false);
  tefd->SetAutoEfetuarPagamento(true);
  VendaDeCem();

  EXPECT_TRUE(tefd->CRT(100, "01"));
  // The payment is registered with the printer inside CRT itself, and the 100.00 leaves nothing to
  // pay.
  EXPECT_EQ(ecf.Comandos, (std::vector<std::string>{"Pagamento 01 100.00"}));
  EXPECT_NE(tefd->RespostasPendentes().Item(0).OrdemPagamento(), 0);
  EXPECT_DOUBLE_EQ(tefd->RespostasPendentes().SaldoAPagar, 0);
  EXPECT_EQ(Entrada.front(), "bloquear");
  tefd->ApagarRespostasPendentes();
  // Removed by hand so that the last check of this test speaks of the second payment alone.
  fs::remove(Backup(*tefd, 1, "GPArq"));

  // The printer refuses the payment and the operator gives up: the card payment is undone and not approved.
  ecf.Comandos.clear();
  tefd->OnComandaECFPagamento = [&](const std::string&, double, int& retorno) {
    ecf.Comandos.push_back("Pagamento falhou");
    // 0 tells the component that the printer refused the command.
    retorno = 0;
  };
  EXPECT_FALSE(tefd->CRT(100, "01"));
  EXPECT_EQ(Mensagens(opmYesNo), (std::vector<std::string>{"Erro na impressão.\r\nDeseja tentar novamente ?"}));
  // Giving up cancels the receipt. The payment was not yet confirmed, so it is undone with an NCN,
  // whose document is empty because CRT got none.
  EXPECT_EQ(ecf.Comandos, (std::vector<std::string>{"Pagamento falhou", "opeCancelaCupom"}));
  EXPECT_EQ(fakes::LerDiarioGPArquivos(diario), (std::vector<std::string>{"NCN NSU=777 DOC="}));
  EXPECT_EQ(tefd->RespostasPendentes().Count(), 0);
  EXPECT_FALSE(fs::exists(Backup(*tefd, 1, "GPArq")));
}

TEST_F(TDAZoTEFDArquivosTest, SegundoCartaoConfirmaOPrimeiroERecusaPerguntaSeContinua) {
  auto r = Roteiro();
  // The first card is approved for 40.00; the second answer has status 5 and is refused.
  r.respostas["CRT"] = {{"009-000 = 0", "010-000 = REDE1", "012-000 = 777", "027-000 = FIN1", "003-000 = 4000"},
                        {"009-000 = 5", "030-000 = TRANSACAO NEGADA"}};
  auto tefd = IniciadoTXT(r);
  tefd->SetAutoFinalizarCupom(false);
  tefd->SetMultiplosCartoes(true);
  VendaDeCem();

  ASSERT_TRUE(tefd->CRT(40, "01", "55"));
  // The path is copied now, because the pending answer it belongs to is gone by the time it is
  // checked.
  const std::string backup = tefd->RespostasPendentes().Item(0).ArqBackup();
  EXPECT_FALSE(tefd->CRT(60, "01", "55"));

  // Before the second card the first was confirmed: its backup says so and its response file went.
  EXPECT_EQ(Mensagens(opmOK), (std::vector<std::string>{"TRANSACAO NEGADA"}));
  EXPECT_EQ(Mensagens(opmYesNo),
            (std::vector<std::string>{"Gostaria de continuar a transação com outra(s) forma(s) de pagamento ?"}));
  EXPECT_NE(std::find(ecf.Comandos.begin(), ecf.Comandos.end(), "opeCancelaCupom"), ecf.Comandos.end());
  // No: the receipt is cancelled and the confirmed first card undone by a cancellation.
  EXPECT_EQ(fakes::LerDiarioGPArquivos(diario), (std::vector<std::string>{"CNF NSU=777 DOC=55", "CNC NSU=777 DOC=55"}));
  EXPECT_EQ(tefd->RespostasPendentes().Count(), 0);
  EXPECT_FALSE(fs::exists(backup));
}

TEST_F(TDAZoTEFDArquivosTest, ConfirmarTransacoesAnterioresReescreveOBackup) {
  auto r = Roteiro();
  r.respostas["CRT"] = {{"009-000 = 0", "012-000 = 777", "003-000 = 4000", "300-002 = FULANO DE TAL"}};
  auto tefd = IniciadoTXT(r);
  tefd->SetAutoFinalizarCupom(false);
  tefd->SetMultiplosCartoes(true);
  VendaDeCem();

  ASSERT_TRUE(tefd->CRT(40, "01"));
  TDAZoTEFDResp& p = tefd->RespostasPendentes().Item(0);
  ASSERT_TRUE(fs::exists(p.ArqRespPendente));
  // Called directly, without a second card, to look at the state in between: the answer is
  // confirmed but still pending.
  GP(*tefd).ConfirmarTransacoesAnteriores();
  EXPECT_TRUE(p.CNFEnviado());
  EXPECT_FALSE(fs::exists(p.ArqRespPendente));
  TDAZoTEFArquivo gravado;
  // Reads the file from disk, since a later start would know of the confirmation only from there.
  // The card holder's name is masked in it too.
  gravado.LeArquivo(p.ArqBackup());
  EXPECT_TRUE(ContemLinha(gravado.Conteudo(), "899-001 = S"));
  EXPECT_TRUE(ContemLinha(gravado.Conteudo(), "300-002 = *************"));
  // Already confirmed: a second call sends nothing.
  GP(*tefd).ConfirmarTransacoesAnteriores();
  EXPECT_EQ(fakes::LerDiarioGPArquivos(diario), (std::vector<std::string>{"CNF NSU=777 DOC="}));
}

TEST_F(TDAZoTEFDArquivosTest, ChqCncPreECdpLevamEDevolvemSeusCampos) {
  auto r = Roteiro();
  r.respostas["CHQ"] = {{"009-000 = 0", "033-000 = 001", "038-000 = 000123"}};
  r.respostas["CDP"] = {{"009-000 = 0", "007-000 = 12345678909"}};
  r.respostas["PRE"] = {{"009-000 = 0", "012-000 = 900"}};
  auto tefd = IniciadoTXT(r);
  tefd->SetAutoFinalizarCupom(false);
  VendaDeCem();

  // The arguments go out under fixed keys: 50 as 5000 cents, the date as day, month and year, and
  // the bank's fields from 033 to 039 in the order given.
  EXPECT_TRUE(tefd->CHQ(50, "02", "55", "CMC7X", 'J', "11222333000181", EncodeDate(2026, 12, 20), "001", "1234", "5",
                        "98765", "0", "000123", "1"));
  EXPECT_EQ(UltimaRequisicao(),
            (std::vector<std::string>{
                "000-000 = CHQ", "001-000 = 36003", "002-000 = 55", "003-000 = 5000", "004-000 = 0", "005-000 = CMC7X",
                "006-000 = J", "007-000 = 11222333000181", "008-000 = 20122026", "033-000 = 001", "034-000 = 1234",
                "035-000 = 5", "036-000 = 98765", "037-000 = 0", "038-000 = 000123", "039-000 = 1", "999-999 = 0"}));
  ASSERT_EQ(tefd->RespostasPendentes().Count(), 1);
  // The cheque's number is taken from 038-000 of the answer.
  EXPECT_EQ(tefd->RespostasPendentes().Item(0).Cheque, "000123");
  tefd->ApagarRespostasPendentes();

  EXPECT_TRUE(tefd->CNC("REDE1", "777", EncodeDateTime(2026, 12, 15, 14, 30, 5), 12.5, " AUT9 "));
  // The value 12.5 goes as 1250 and the authorisation code is trimmed. The moment is split into a
  // date and a time, 15122026 and 143005. Each operation so far used two ids, one for the status
  // check and one for itself.
  EXPECT_EQ(UltimaRequisicao(), (std::vector<std::string>{"000-000 = CNC", "001-000 = 36005", "003-000 = 1250",
                                                          "010-000 = REDE1", "012-000 = 777", "013-000 = AUT9",
                                                          "022-000 = 15122026", "023-000 = 143005", "999-999 = 0"}));

  EXPECT_TRUE(tefd->PRE(25.5, "77"));
  EXPECT_EQ(UltimaRequisicao(), (std::vector<std::string>{"000-000 = PRE", "001-000 = 36007", "002-000 = 77",
                                                          "003-000 = 2550", "004-000 = 0", "999-999 = 0"}));

  // Starts with other text to show that the answer's 007-000 replaces it.
  std::string documento = "antigo";
  EXPECT_TRUE(tefd->CDP("F", documento));
  EXPECT_EQ(documento, "12345678909");
  EXPECT_TRUE(ContemLinha(UltimaRequisicao(), "006-000 = F"));
  EXPECT_FALSE(fs::exists(pastaResp + "/intpos.001"));
}

TEST_F(TDAZoTEFDArquivosTest, CnfENcnNaoLeemResposta) {
  auto tefd = IniciadoTXT(Roteiro());
  std::vector<TDAZoTEFDRespEstado> estados;
  tefd->OnMudaEstadoResp = [&](TDAZoTEFDRespEstado e) { estados.push_back(e); };

  tefd->CNF("REDE1", "123", "FIN", "55");
  tefd->NCN("REDE1", "124", "FIN", 10.5, "55");
  // Without network, NSU and value, the message keeps just its first sentence.
  tefd->NCN("", "", "FIN");
  // These requests end with the status file; no answer is waited for, so its states do not change.
  EXPECT_TRUE(estados.empty());
  EXPECT_EQ(fakes::LerDiarioGPArquivos(diario),
            (std::vector<std::string>{"CNF NSU=123 DOC=55", "NCN NSU=124 DOC=55", "NCN NSU= DOC="}));
  // The CNF shows nothing to the operator. The value is shown with two decimals, 10.5 as 10.50.
  EXPECT_EQ(Mensagens(opmOK), (std::vector<std::string>{
                                  "Última Transação TEF foi cancelada\r\n\r\nRede: REDE1\r\nNSU: 124\r\nValor: 10.50",
                                  "Última Transação TEF foi cancelada"}));
}

TEST_F(TDAZoTEFDArquivosTest, InicializarApagaRespostaMortaERecuperaOsBackups) {
  auto r = Roteiro();
  fakes::TGPArquivosSimulado(r).DeixarRespostaFF(4242);
  auto tefd = CriarTXT();
  fs::create_directories(tefd->PathBackup());
  // Writes a backup as an earlier run would have left it; the flag in 899-001 says whether that
  // payment was confirmed.
  auto gravar = [&](int numero, const std::string& header, const std::string& nsu, bool cnf) {
    TDAZoTEFArquivo a;
    a.SetConteudo({"000-000 = " + header, "001-000 = 10", "003-000 = 1000", "010-000 = REDE1", "012-000 = " + nsu,
                   "027-000 = FIN", "899-001 = " + std::string(cnf ? "S" : "N"), "999-999 = 0"});
    a.GravarArquivo(Backup(*tefd, numero, "GPArq"));
  };
  // The numbers 1, 2 and 3 differ from the order expected below, so the result cannot come from
  // the file names alone.
  gravar(1, "CRT", "1", true);
  gravar(2, "ADM", "2", true);
  gravar(3, "CRT", "3", false);
  // Started before Inicializar, because the requests for the backups need their status answered.
  IniciarGP(r);

  tefd->Inicializar(gpHiperTef);
  // The dead response never reaches the undo; administrative, cancelled and unconfirmed ones go first.
  EXPECT_EQ(fakes::LerDiarioGPArquivos(diario),
            (std::vector<std::string>{"CNC NSU=2 DOC=", "NCN NSU=3 DOC=", "CNC NSU=1 DOC="}));
  for (int n = 1; n <= 3; ++n) EXPECT_FALSE(fs::exists(Backup(*tefd, n, "GPArq"))) << n;
  EXPECT_FALSE(fs::exists(pastaResp + "/intpos.001"));
  EXPECT_TRUE(LogContem("GPArq Inicializado"));
  EXPECT_EQ(UltimaRequisicao()[0], "000-000 = ATV");  // VerificaAtivo last
}

TEST_F(TDAZoTEFDArquivosTest, GuardasDaRequisicao) {
  IniciarGP(Roteiro());
  auto tefd = CriarTXT();
  // The guard comes before any file is written, so the missing start shows up at once.
  EXPECT_EQ(Erro([&] { GP(*tefd).IniciarRequisicao("ADM"); }), "Gerenciador Padrão: GPArq não foi inicializado");
  tefd->Inicializar(gpHiperTef);

  // Closes what is open, so the two calls below find no request to finish or to read.
  GP(*tefd).FinalizarResposta(false);
  EXPECT_EQ(Erro([&] { GP(*tefd).FinalizarRequisicao(); }), "Nenhuma Requisição Iniciada");
  EXPECT_EQ(Erro([&] { GP(*tefd).LerRespostaRequisicao(); }), "Nenhuma Requisição Iniciada");

  std::string dentro;
  tefd->OnAguardaResp = [&](const std::string&, int segundos, bool&) {
    // Tries to start a request from inside the wait of another, and does so once. Calls with -1
    // are passed over, as they come when the wait has ended.
    if (segundos >= 0 && dentro.empty()) dentro = Erro([&] { GP(*tefd).IniciarRequisicao("ADM"); });
  };
  tefd->ATV();
  EXPECT_EQ(dentro, "Requisição anterior não concluida");
  // From here the waits must run without the nested attempt.
  tefd->OnAguardaResp = [](const std::string&, int, bool&) {};

  // The folder "nada" is never created, so the temporary file is written but the rename has
  // nowhere to go.
  const std::string semPasta = (dir.Path() / "nada" / "intpos.001").string();
  GP(*tefd).SetArqReq(semPasta);
  EXPECT_EQ(Erro([&] { tefd->ATV(); }),
            "Erro ao Renomear:\r\n" + pastaReq + "/intpos.tmp" + "para:" + "\r\n" + semPasta);
}

TEST_F(TDAZoTEFDArquivosTest, EsperaDaRespostaTemLimiteEPodeSerInterrompida) {
  auto r = Roteiro();
  // The status still arrives, so Inicializar and the activity check pass and just the answer is
  // missing.
  r.semResposta = true;
  auto tefd = IniciadoTXT(r);
  EXPECT_EQ(GP(*tefd).EsperaResposta, 600);
  const std::string faltando = "Arquivo: " + pastaResp + "/intpos.001 não encontrado";

  GP(*tefd).EsperaResposta = 3;
  const int antes = dormido;
  EXPECT_EQ(Erro([&] { tefd->ADM(); }), faltando);
  // The limit is in seconds and is measured on the injected clock, 3 as 3000 ms.
  EXPECT_GE(dormido - antes, 3000);
  EXPECT_FALSE(tefd->AguardandoResposta());
  EXPECT_TRUE(
      LogContem("GPArq LerRespostaRequisicao: ADM, Fim da Espera de: " + pastaResp + "/intpos.001 Não recebido"));

  GP(*tefd).EsperaResposta = 600;
  std::vector<std::string> eventos;
  tefd->OnAguardaResp = [&](const std::string& arquivo, int segundos, bool& interromper) {
    // The hook is also called while waiting for the status file; those calls are left out.
    if (arquivo == tefd->ArqResp()) {
      eventos.push_back(std::to_string(segundos));
      if (segundos >= 1) interromper = true;
    }
  };
  EXPECT_EQ(Erro([&] { tefd->ADM(); }), faltando);
  ASSERT_GE(eventos.size(), 2u);
  // The wait reports its end with -1, after the call at second 1 that asked for the interruption.
  // An interrupted wait ends in the same error as one that ran out.
  EXPECT_EQ(eventos.back(), "-1");
  EXPECT_EQ(eventos[eventos.size() - 2], "1");
}

}  // namespace
