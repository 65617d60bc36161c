// The main window on a database holding the program's schema, with fake access control, windows and services.
#include "shell/forms/frm_principal.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTimer>
#include <QToolButton>
#include <set>
#include <stdexcept>

#include "base/config_ini.h"
#include "base/empresa.h"
#include "base/file_routines.h"
#include "base/forms/category_buttons_ex.h"
#include "base/forms/main_menu_ex.h"
#include "base/forms/mdi.h"
#include "base/scrambler.h"
#include "base/support_code.h"
#include "base/scripted_dialogs.h"
#include "database/data_module.h"
#include "database/schema_environment.h"
#include "database/sql_helpers.h"
#include "dfe/date_encoding.h"
#include "platform/rtl/app_paths.h"
#include "shell/forms/shell_windows.h"
#include "shell/shell_services.h"
#include "support/schema_db_test.h"
#include "support/temp_dir.h"
#include "support/textos_mensagens.h"

// Windows that stand in for those of the layers above the shell, recording what the main window gives them.
class TfrmLoginWindow : public QWidget {
  Q_OBJECT
};

// Q_OBJECT gives each of these empty windows its own class name at run time; without it they would
// report themselves as QWidget. They are declared outside any namespace, so the name carries no
// prefix.
class TlstGrupoProdutos : public QWidget {
  Q_OBJECT
};
class TlstProtudos : public QWidget {
  Q_OBJECT
};
class TlstMovimentacaoNFe : public QWidget {
  Q_OBJECT
};
class TfrmConfiguracoes : public QWidget {
  Q_OBJECT
};

// The main window cannot know this class, so the commission type has to reach it by property name.
// Renaming the property would break that link without a compile error.
class TfrmVendaBalcao : public QWidget {
  Q_OBJECT
  Q_PROPERTY(int TipoComissao MEMBER TipoComissao)

 public:
  // Differs from the 3 that the test configures, so a value left unset is noticed.
  int TipoComissao = -1;
  int Vendas = 0;
};

// Execute is invokable so that it can be called by name through the meta-object, like the property
// beside it. The counter shows whether a second click ran it again.
class TfrmFortes : public QWidget {
  Q_OBJECT
  Q_PROPERTY(bool VLMR MEMBER VLMR)

 public:
  bool VLMR = false;
  int Execucoes = 0;
  Q_INVOKABLE void Execute() { ++Execucoes; }
};

class TfrmSped : public QWidget {
  Q_OBJECT
  Q_PROPERTY(bool GravarDadosECF MEMBER GravarDadosECF)
  Q_PROPERTY(bool GravarDadosLMC MEMBER GravarDadosLMC)

 public:
  // Both flags start as true, so finding them false proves that the command switched them off.
  bool GravarDadosECF = true;
  bool GravarDadosLMC = true;
};

namespace {

// Access control driven by plain fields: a test sets logado, master and direitos, then has the
// window read them again.
class TAcessoFalso : public IControleAcesso {
 public:
  // Ends the session and opens a login window in the area, which takes ownership of it. Deletion
  // on close is set on the subwindow, so closing it removes both.
  void Logoff(QMdiArea* area) override {
    logado = false;
    ++logoffs;
    auto* w = new TfrmLoginWindow;
    area->addSubWindow(w)->setAttribute(Qt::WA_DeleteOnClose);
    w->show();
  }
  void Encerrar() override { logado = false; }
  bool Logado() const override { return logado; }
  int IdUsuario() const override { return 7; }
  std::string NomeUsuario() const override { return "Maria"; }
  // Being logged in comes first: even a master gets nothing after Logoff. A master needs no entry
  // in direitos, anyone else needs the item by name.
  bool MenuLiberado(const std::string& item) const override { return logado && (master || direitos.count(item)); }
  void ConfigurarEmail(const access_control::TMailSettings& e) override { email = e; }
  void AbrirAcesso() override {}
  void TrocarSenha() override {}

  bool logado = false, master = false;
  std::set<std::string> direitos;
  int logoffs = 0;
  access_control::TMailSettings email;
};

// A SAT service whose answers the tests choose. falhar makes the activity query throw, falha makes
// the blocking throw with that text, and the counters show how often each was reached.
class TSatFalso : public ISat {
 public:
  bool Ativo() override {
    // Counted before the throw, so a query that fails is still seen as one that was made.
    ++consultas;
    if (falhar) throw std::runtime_error("usb");
    return ativo;
  }
  void AtualizarSoftwareSAT(std::string& r) override { r = "atualizado"; }
  bool Cancelar(const std::string&) override { return false; }
  std::string ConsultarNumeroSessao(int) override { return ""; }
  void ConsultarSat(std::string& r) override { r = "consultado"; }
  bool EnviarVenda(TSATDto&) override { return false; }
  void GetConfigImpressao(TConfigImpressao&) override {}
  void GetConfigRede(TConfigRede&) override {}
  void GetConfigSat(TConfigSat&) override {}
  TSatStatus GetStatusOperacional() override {
    TSatStatus s;
    s.NumeroSerie = "900004019";
    return s;
  }
  bool Iniciar() override { return true; }
  bool TesteFimAFim() override { return true; }
  bool TrocarCodigoAtivacao(TSatTipoCodigo, const std::string&, const std::string&) override { return false; }
  bool Parar() override { return true; }
  TResposta GetResposta() override {
    TResposta r;
    // The tests expect this code padded to five digits, as in 08000 SAT bloqueado.
    r.CodigoDeRetorno = 8000;
    r.MensagemRetorno = "SAT bloqueado";
    return r;
  }
  // The main window never reaches the payment validator.
  bool EnviarPagamento(const AnsiString&, const AnsiString&, const AnsiString&, double, double,
                       std::string& msg) override {
    return SemValidador(msg);
  }
  bool VerificarStatusValidador(const std::string&, std::string& msg) override { return SemValidador(msg); }
  bool EnviarStatusValidador(const std::string&, const std::string&, const std::string&, const std::string&,
                             const std::string&, const std::string&, const std::string&, const std::string&, double,
                             const std::string&, const std::string&, std::string& msg) override {
    return SemValidador(msg);
  }
  bool RespostaFiscal(const std::string&, const std::string&, const std::string&, const std::string&,
                      const std::string&, const std::string&, const std::string&, const std::string&,
                      std::string& msg) override {
    return SemValidador(msg);
  }
  // It returns a reference and there is no object to refer to, so throwing is the only answer.
  TRespVPFE& GetRespVPFE() override { throw std::logic_error("sem validador"); }
  TReturn<std::vector<std::string>> GetXMLsPeriodo(TDateTime, TDateTime) override { return {}; }
  TReturnString GetXML() override { return {}; }
  TReturnBoolean EnviarEmail(const std::string&, const std::string&) override { return {}; }
  void AssociarAssinatura(const std::string&, const std::string&, const std::string&) override {}
  void Ativar(const std::string&, int) override {}
  void BloquearSat() override {
    // Throws before the counter moves, so bloqueios holds only the blocks that succeeded.
    if (!falha.empty()) throw Exception(falha);
    ++bloqueios;
  }
  void DesbloquearSat() override {}
  void ComunicarSertificado(const std::string&) override {}
  void ExtrairLogs(const std::string& a) override { logs = a; }
  void GerarXMLInterfaceRede(const std::string&) override {}
  void LerXMLInterfaceRede(const std::string&) override {}
  void ImprimirCFe(const std::string&) override {}
  void ImprimirCFeCancelado(const std::string&) override {}
  void SetConfigImpressao(const TConfigImpressao*) override {}
  void SetConfigRede(const TConfigRede*) override {}
  void SetConfigSat(const TConfigSat*) override {}

  std::string falha;  // BloquearSat raises it when set

  static bool SemValidador(std::string& msg) {
    msg = "sem validador";
    return false;
  }

  bool ativo = true, falhar = false;
  int consultas = 0, bloqueios = 0;
  std::string logs;
};

// FinalizaDia notes its step and then throws. The closing test uses this to show that a failed TEF
// closing does not stop the steps after it.
class TTefFalso : public ATEF {
 public:
  // Keeps a reference to the fixture's list, shared with the backup fake, so one list shows the
  // order across both. The list must outlive this object.
  explicit TTefFalso(std::vector<std::string>& passos) : passos_(passos) {}
  bool FinalizaDia() override {
    passos_.push_back("tef");
    throw std::runtime_error("sem TEF");
  }
  bool InicializaDia() override { return true; }
  bool EfetuaTransacao(const TTransacao&) override { return false; }
  bool Confirmacao(TTipoTransacao, const std::string&) override { return false; }
  bool FinalizaTransacao() override { return false; }
  bool CancelarOperacao() override { return false; }
  Currency GetDesconto() override { return {}; }
  TDadosNFCe GetDadosNFCe() override { return {}; }
  bool CancelamentoPagamento(const std::string&) override { return false; }
  bool TransacaoResumoVendas(const std::string&) override { return false; }
  bool ConsultaParcelas(const std::string&) override { return false; }
  bool ReimpressaoCupom() override { return false; }
  bool IdentificacaoAutomacaoComercial(const std::string&, const std::string&) override { return false; }
  bool TransacaoResgatePremio(int, const std::string&) override { return false; }
  std::vector<std::string> GetImpressao(const std::string&) override { return {}; }
  bool AguardandoPinpad() override { return false; }

 protected:
  std::string LerComprovante() override { return {}; }

 private:
  std::vector<std::string>& passos_;
};

class TBackupFalso : public IBackupRunner {
 public:
  explicit TBackupFalso(std::vector<std::string>& passos) : passos_(passos) {}
  bool Execute(const std::string& banco, const db::TConnectionParams&, const std::string& arquivo, bool msg) override {
    passos_.push_back("dump " + banco + " " + arquivo.substr(arquivo.rfind('/') + 1) + (msg ? " msg" : ""));
    return true;
  }

 private:
  std::vector<std::string>& passos_;
};

// Builds the main window on a prepared database with fakes behind each service it uses here. The
// order in SetUp matters: rows, data module and registrations must be in place before the window
// is created, because creation already reads the company. TearDown takes them apart in reverse.
class Principal : public testsupport::SchemaDbTest {
 protected:
  void SetUp() override {
    SchemaDbTest::SetUp();
    if (HasFatalFailure()) return;
    SetApplicationFolder(pasta.Path().string());
    // The configuration file lies in the temporary folder and goes away with the test.
    ArquivoConfig = (pasta / "VLMR.cfg").string();
    ChaveConfig = CalcularChave("4VLMR");
    // Answers only FileVersion; other keys get an empty text. The start-up test finds this version
    // in the window title.
    SetExecutableVersionInfo([](const std::string& k) { return k == "FileVersion" ? std::string("3.10.4.70") : std::string(); });
    Conn().ExecDirect(
        "INSERT INTO empresa (razaoSocial, nomeFantasia, cnpj, uf, crt, ambiente, cidade, contadorNome, contadoruf, "
        "contadorEMail, enviadas) VALUES ('Loja Modelo', 'Modelo', '12.345.678/0001-95', 'SP', 1, 1, '', '', '', "
        "'', '')");
    // The reference tables loaded, as scripts/run leaves them: the start says nothing of them.
    for (const char* linha : {"INSERT INTO cidades (codCidade, uf, cidade) VALUES ('3550308', 'SP', 'SAO PAULO')",
                              "INSERT INTO ncm (codNcm, descricao) VALUES ('96081000', 'CANETAS')",
                              "INSERT INTO cest (codNcm, codCest, descricao) VALUES ('96081000', '1902700', 'CANETAS')",
                              "INSERT INTO paises (codPais, pais) VALUES ('1058', 'BRASIL')"})
      Conn().ExecDirect(linha);
    // The data module opens a connection of its own below and would not see rows that were not
    // committed.
    Conn().Commit();
    dm.FDConnection.SetParams(Params());
    dm.FDConnection.Open();
    DM1 = &dm;
    MDI = std::make_unique<TMDI>();
    JanelasShell().Acesso = &acesso;
    // The person list's class is only registered here: its item needs it to be enabled.
    JanelasShell().Classes["TlstPessoas"] = {"TlstPessoas", [] { return new QWidget; }};
    // Only registered classes can be opened. The brand list, the restore window and the about
    // window are left out, and tests below count on their absence.
    RegistrarJanela<TlstGrupoProdutos>();
    RegistrarJanela<TlstProtudos>();
    RegistrarJanela<TlstMovimentacaoNFe>();
    RegistrarJanela<TfrmVendaBalcao>();
    RegistrarJanela<TfrmFortes>();
    RegistrarJanela<TfrmSped>();
    RegistrarJanela<TfrmConfiguracoes>();
    // The hook receives a plain QWidget, so the cast holds only as long as it is called with the
    // sale window and no other.
    JanelasShell().NovaVenda = [](QWidget* w) { ++static_cast<TfrmVendaBalcao*>(w)->Vendas; };
    JanelasShell().Modais["TfrmBackup"] = [this] { passos.push_back("janela backup"); };
    ServicosShell().AbrirUrl = [this](const std::string& u) { urls.push_back(u); };
    // Hands out the fixture's own object, so a test can compare ServicoSat with sat by identity.
    ServicosShell().CriarSat = [this] { return sat; };
    // Notes the mode and updates nothing.
    ServicosShell().Atualizar = [this](db::TConnection&, int32_t, TModoAtualizacao m) {
      atualizacoes.push_back(m == TModoAtualizacao::Automatica ? "auto" : "manual");
    };
    // Created last, as its constructor depends on what was set above. MDI then needs it as the
    // parent of the child windows.
    w = std::make_unique<TfrmPrincipal>();
    MDI->SetFormPai(w.get());
  }
  void TearDown() override {
    // SetUp may have returned before the window existed, hence the check.
    if (w) w->MdiArea()->closeAllSubWindows();
    w.reset();
    // No event loop runs here, so deferred deletions would stay pending. They are carried out
    // while MDI and the data module still exist.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    MDI.reset();
    DM1 = nullptr;
    // The services the window started go before the data module's connection.
    ServicoSat.reset();
    ServicoTef.reset();
    dm.FDConnection.Close();
    SchemaDbTest::TearDown();
  }
  // Sets the session directly, without the login window. ControleMenu runs before MontaBotao so
  // that the buttons are built from items already brought up to date.
  void Logar(bool master, std::set<std::string> direitos) {
    acesso.logado = true;
    acesso.master = master;
    acesso.direitos = std::move(direitos);
    w->ControleMenu();
    w->MontaBotao();
  }
  // Returns the texts in the order of the category, so comparing the whole list also catches a
  // wrong order or a button that should be gone.
  std::vector<std::string> Botoes(int categoria) {
    std::vector<std::string> r;
    for (QToolButton* b : w->CategoryButtonsEx()->Categorias().at(categoria)->Buttons()) r.push_back(b->text().toStdString());
    return r;
  }
  bool Ligado(const char* item) { return w->Item(item)->EnabledEx(); }
  void Fechar(QWidget* filho) {
    MDI->ApagaForm(filho);
    // Carries out the deletion at once; otherwise the window could still be found by the next
    // call.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  std::vector<std::string> Mensagens() const { return testsupport::TextosMensagens(dialogs); }

  testsupport::TempDir pasta;
  TScriptedDialogs dialogs;
  // Comes after dialogs, so it is destroyed before the provider it refers to.
  TDialogProviderScope scope{dialogs};
  TDM1 dm;
  TAcessoFalso acesso;
  std::shared_ptr<TSatFalso> sat = std::make_shared<TSatFalso>();
  std::vector<std::string> passos, urls, atualizacoes;
  std::unique_ptr<TfrmPrincipal> w;
};

TEST_F(Principal, CreationFillsTheCompanyAndRunsTheDefaults) {
  EXPECT_EQ(DadosEmpresa.RazaoSocial, "Loja Modelo");
  // The row stores 12.345.678/0001-95; the company data keeps the digits alone.
  EXPECT_EQ(DadosEmpresa.CNPJ, "12345678000195");
  EXPECT_EQ(w->windowTitle(), "Velmora");
  EXPECT_FALSE(w->ServidorSecundario());
  // The text after the check is evaluated only when it fails, so Last is not asked of an empty
  // list.
  EXPECT_TRUE(dialogs.Calls().empty()) << dialogs.Last().Texto;
}

TEST_F(Principal, RightsDecideItemsAndButtonsWithoutGaps) {
  // Nobody logged in: only the always-available items.
  w->ControleMenu();
  // Logging in again (a closed login window) and quitting stay possible too.
  for (const char* item : {"Manuteno1", "AtualizarSistema1", "Sobre1", "LoginLogout1", "Sair"})
    EXPECT_TRUE(Ligado(item)) << item;
  for (const char* item : {"Pessoas1", "TrocarSenha", "Backup1", "Configuraes1"}) EXPECT_FALSE(Ligado(item)) << item;

  // Without any right an operator still changes its own password, logs out and quits.
  Logar(false, {});
  for (const char* item : {"TrocarSenha", "LoginLogout1", "Sair", "Acesso1"}) EXPECT_TRUE(Ligado(item)) << item;
  EXPECT_FALSE(Ligado("Acesso"));
  EXPECT_EQ(Botoes(0), (std::vector<std::string>{"Trocar Senha", "Login / Logout", "Fechar"}));

  // Four rights are granted, but only two become buttons in the second category: Marcas1 has no
  // registered window, and Cadastro1 is enabled without giving a button there.
  Logar(false, {"GrupodeProdutos1", "Produtos1", "Marcas1", "Cadastro1"});
  EXPECT_FALSE(Ligado("Pessoas1"));
  EXPECT_FALSE(Ligado("Marcas1"));  // granted, but its window is not registered
  EXPECT_TRUE(Ligado("Cadastro1"));
  EXPECT_EQ(Botoes(0), (std::vector<std::string>{"Trocar Senha", "Login / Logout", "Fechar"}));
  EXPECT_EQ(Botoes(1), (std::vector<std::string>{"Grupo de Produtos", "Produtos"}));
  EXPECT_EQ(Botoes(3), std::vector<std::string>{"Suporte"});
  EXPECT_TRUE(w->CategoryButtonsEx()->isEnabled());

  // A master has each right without naming any, yet still gets no item whose window or service is
  // missing.
  Logar(true, {});
  EXPECT_EQ(Botoes(0), (std::vector<std::string>{"Trocar Senha", "Login / Logout", "Fechar"}));
  EXPECT_EQ(Botoes(1), (std::vector<std::string>{"Pessoas", "Grupo de Produtos", "Produtos"}));
  EXPECT_EQ(Botoes(2), (std::vector<std::string>{"Entrada no Estoque", "Saída no Estoque", "EFD/SINTEGRA"}));
  EXPECT_EQ(Botoes(3), std::vector<std::string>{"Suporte"});
  EXPECT_FALSE(Ligado("Bloquear1"));  // no SAT service
  EXPECT_FALSE(Ligado("Restore1"));  // not registered
}

TEST_F(Principal, CommandsOpenTheirWindowsOnceAndSetUpOnlyNewOnes) {
  // Stored before the window opens, as the value is handed over when the window is new.
  SetConfig("InfoGeral", "TipoComissao", 3, dm.FDConnection, true);
  Logar(true, {});
  w->Acao("GrupodeProdutos1")->trigger();
  w->Acao("GrupodeProdutos1")->trigger();
  EXPECT_EQ(w->QuantidadeFilhos(), 1);

  w->VendaBalco1Click();
  auto* venda = qobject_cast<TfrmVendaBalcao*>(MDI->FindForm("TfrmVendaBalcao"));
  ASSERT_NE(venda, nullptr);
  EXPECT_EQ(venda->TipoComissao, 3);
  w->VendaBalco1Click();
  // The second click finds the window open and must not start another sale in it.
  EXPECT_EQ(venda->Vendas, 1);

  w->ExportaoparaoFortes1Click();
  w->ExportaoparaoFortes1Click();
  auto* fortes = qobject_cast<TfrmFortes*>(MDI->FindForm("TfrmFortes"));
  ASSERT_NE(fortes, nullptr);
  EXPECT_TRUE(fortes->VLMR);
  EXPECT_EQ(fortes->Execucoes, 1);

  w->EfdSontegra1Click();
  auto* sped = qobject_cast<TfrmSped*>(MDI->FindForm("TfrmSped"));
  ASSERT_NE(sped, nullptr);
  EXPECT_FALSE(sped->GravarDadosECF);
  EXPECT_FALSE(sped->GravarDadosLMC);

  // Unregistered classes open nothing.
  EXPECT_EQ(w->AbrirJanela("TlstMarcas").first, nullptr);
  EXPECT_FALSE(w->AbrirModal("TfrmSobre"));
  // Product groups, counter sale, Fortes and Sped: one window each, despite the repeated clicks.
  // The two refused openings added none and, as the next check shows, gave no message.
  EXPECT_EQ(w->QuantidadeFilhos(), 4);
  EXPECT_TRUE(dialogs.Calls().empty());
}

TEST_F(Principal, OneStockListAtATimeKeepsItsMode) {
  w->SadanoEstoqu1Click();
  // The mode is a global that the list depends on, so it must not change while a list is open. The
  // refused command below therefore has to leave it at S.
  EXPECT_EQ(TipoListaMovimentacao, "S");
  QWidget* lista = MDI->FindForm("TlstMovimentacaoNFe");
  ASSERT_NE(lista, nullptr);
  w->EntradanoEstoque1Click();
  EXPECT_EQ(TipoListaMovimentacao, "S");
  ASSERT_EQ(dialogs.Calls().size(), 1u);
  EXPECT_EQ(dialogs.Last().Texto, "Uma janela do estoque já está aberta.");
  EXPECT_EQ(dialogs.Last().Titulo, "Velmora");
  EXPECT_EQ(dialogs.Last().Flags, MB_ICONINFORMATION);
  // Once the list is really gone, the same command succeeds and the mode becomes E.
  Fechar(lista);
  w->EntradanoEstoque1Click();
  EXPECT_EQ(TipoListaMovimentacao, "E");
}

TEST_F(Principal, TheSupportCodeGuardsTheSettingsWindow) {
  // A clock that moves only when the test moves it. It is captured by reference, so adding to
  // agora is enough to let time pass.
  auto agora = std::chrono::steady_clock::time_point(std::chrono::hours(1));
  EsperaSenhaSuporte() = TEsperaSenhaSuporte([&agora] { return agora; });
  // The pause is also kept in the database, on the program's clock.
  TDateTime relogio = EncodeDateTime(2024, 5, 17, 9, 30, 0);
  SetNowSource([&relogio] { return relogio; });
  // An empty code that was confirmed is refused with the same message as a wrong one.
  for (std::optional<std::string> codigo : {std::optional<std::string>("000000"), std::optional<std::string>("")}) {
    dialogs.QueueSenha(codigo);
    w->Configuraes1Click();
    EXPECT_EQ(dialogs.Last().Texto, "Somente o suporte técnico tem acesso.");
    EXPECT_EQ(dialogs.Last().Titulo, "Acesso restrito");
  }
  dialogs.QueueSenha(std::nullopt);
  w->Configuraes1Click();
  EXPECT_EQ(MDI->FindForm("TfrmConfiguracoes"), nullptr);
  // Three wrong tries: the window takes no code for 30 seconds.
  w->Configuraes1Click();
  EXPECT_EQ(dialogs.Last().Texto, "Senha errada três vezes. Tente de novo em 30 segundos.");
  EXPECT_EQ(MDI->FindForm("TfrmConfiguracoes"), nullptr);
  // Both clocks must move: this one frees the pause held in memory, the next the one held in the
  // database. A TDateTime counts days, so 30 seconds are 30 divided by 86400.
  agora += TEsperaSenhaSuporte::kEspera;
  relogio += 30.0 / 86400.0;
  dialogs.QueueSenha(SenhaDoDia());
  w->Configuraes1Click();
  EXPECT_NE(MDI->FindForm("TfrmConfiguracoes"), nullptr);
  dialogs.Clear();
  // With the window already open no code is asked for, so the dialogs stay unused.
  w->Configuraes1Click();
  EXPECT_TRUE(dialogs.Calls().empty());
  // The replaced object refers to a local variable, so a fresh one must take its place before the
  // test returns.
  EsperaSenhaSuporte() = TEsperaSenhaSuporte();
}

// Three wrong codes, then the program starts again: the pause goes on, for that operator at this station only.
TEST_F(Principal, TheSupportCodesPauseOutlivesARestart) {
  TDateTime relogio = EncodeDateTime(2024, 5, 17, 9, 30, 0);
  SetNowSource([&relogio] { return relogio; });
  // The pause belongs to the operator's name, which is why changing it further down lifts the
  // wait.
  NomeOperador = "JOSE";
  for (int i = 0; i < 3; ++i) {
    dialogs.QueueSenha(std::string("000000"));
    w->Configuraes1Click();
  }
  // A new run: the process's own pause is gone.
  EsperaSenhaSuporte() = TEsperaSenhaSuporte();
  // Ten of the thirty seconds pass, so the message must name 20. With the object in memory just
  // replaced, that number can only come from the database.
  relogio += 10.0 / 86400.0;
  dialogs.Clear();
  w->Configuraes1Click();
  EXPECT_TRUE(dialogs.CallsOf(TDialogCallKind::InputSenha).empty()) << "no code is asked during the pause";
  EXPECT_EQ(dialogs.Last().Texto, "Senha errada três vezes. Tente de novo em 20 segundos.");
  // Another operator is asked.
  NomeOperador = "MARIA";
  dialogs.Clear();
  dialogs.QueueSenha(SenhaDoDia());
  w->Configuraes1Click();
  EXPECT_NE(MDI->FindForm("TfrmConfiguracoes"), nullptr);
}

TEST_F(Principal, SatCommandsAnswerAndReportTheirFailures) {
  // Sets the service directly, without running the start-up timer.
  ServicoSat = sat;
  // Blocking is confirmed first: after No the service must not be reached at all.
  dialogs.QueueMensagem(IDNO);
  w->Bloquear1Click();
  EXPECT_EQ(sat->bloqueios, 0);
  dialogs.QueueMensagem(IDYES);
  w->Bloquear1Click();
  EXPECT_EQ(sat->bloqueios, 1);
  EXPECT_EQ(dialogs.Last().Texto, "08000 SAT bloqueado");

  w->ConsultarStatusOperacional1Click();
  EXPECT_EQ(dialogs.Last().Titulo, "Retorno do status operacional");
  EXPECT_NE(dialogs.Last().Texto.find("NSERIE.........: 900004019"), std::string::npos);

  // Stands in for the file dialog: it accepts when saving, with a fixed path, and refuses when
  // opening.
  w->EscolherArquivo = [](bool salvar, const QString&, QString& a) {
    a = salvar ? "/tmp/SAT_LOG.txt" : "";
    return salvar;
  };
  w->ExtrairLogs1Click();
  EXPECT_EQ(sat->logs, "/tmp/SAT_LOG.txt");
  EXPECT_EQ(dialogs.Last().Texto, "Log extraido.");

  ServicoSat.reset();
  // The question comes before the service is looked for, so an answer is needed even with none
  // present.
  dialogs.QueueMensagem(IDYES);
  try {
    w->Bloquear1Click();
    FAIL();
  } catch (const std::exception& e) {
    // Finding the text at position 0 checks only the beginning; what the exception adds after it
    // is left open.
    EXPECT_EQ(std::string(e.what()).rfind("TfrmPrincipal.Bloquear: \rSAT/MFe não inicializado\r", 0), 0u) << e.what();
  }
  try {
    w->ConsultarStatusOperacional1Click();
    FAIL();
  } catch (const std::exception& e) {
    const std::string m = e.what();
    EXPECT_EQ(m.rfind("TfrmPrincipal.ConsultarStatusOperacional: \r", 0), 0u) << m;
    // Unlike the blocking above, this failure must not carry the text about an uninitialised
    // device.
    EXPECT_EQ(m.find("SAT/MFe não inicializado"), std::string::npos);
  }
  // From the menu the failure is shown, not thrown.
  ServicoSat = sat;
  sat->falha = "Porta USB fechada";
  Logar(true, {});
  dialogs.QueueMensagem(IDYES);
  // Triggers the menu action instead of calling the method, as only that path turns the exception
  // into a message.
  w->Acao("Bloquear1")->trigger();
  EXPECT_EQ(dialogs.Last().Flags, MB_ICONERROR);
  EXPECT_EQ(dialogs.Last().Texto, "TfrmPrincipal.Bloquear: \rSAT/MFe não inicializado\rPorta USB fechada");
}

TEST_F(Principal, TheSatItemsAreOnlyOfferedWithASatService) {
  const char* const itens[] = {"AtualizarSATMFe1", "ExtrairLogs1", "ComunicarCertificado1", "Bloquear1",
                               "Desbloquear1", "ConsultarStatusOperacional1", "ConsultarSATMFe1", "esteFimaFim1"};
  Logar(true, {});
  // Even a master does not get these items, since the service is missing and not the right.
  for (const char* item : itens) EXPECT_FALSE(Ligado(item)) << item;
  // The menu above them is off as well when none of its items can be used.
  EXPECT_FALSE(Ligado("SATMFe1"));
  EXPECT_TRUE(Ligado("Pessoas1")) << "other items keep their rights";

  // The start-up timer creates the service and offers them.
  TConfigIni::GetInstance().TEF().SetAtivarTEF(false);
  w->TimerInicioTimer();
  ASSERT_EQ(ServicoSat, sat);
  // Starting up calls Logoff, which ends the session in the fake, so the user has to be logged in
  // again before the items are checked.
  Logar(true, {});
  for (const char* item : itens) EXPECT_TRUE(Ligado(item)) << item;
  EXPECT_TRUE(Ligado("SATMFe1"));

  // Rights still decide when there is one.
  Logar(false, {"Bloquear1", "SATMFe1"});
  EXPECT_TRUE(Ligado("Bloquear1"));
  EXPECT_FALSE(Ligado("Desbloquear1"));
}

TEST_F(Principal, TheSatCheckShowsTheDisconnectionAndNeverRunsWithNfce) {
  const std::string aviso =
      "SAT/MFe desconectado, por favor verifique a conexão usb e o módulo ou contate o suporte técnico.";
  struct Caso {
    const char* nome;
    bool servico, ativo, falhar, nfce;
    bool avisa;
  };
  // The columns are service present, active, failing, NFC-e switched on and warning expected. The
  // NFC-e case has an inactive device, so it would warn if the setting were not looked at first.
  const Caso casos[] = {{"active", true, true, false, false, false}, {"inactive", true, false, false, false, true},
                        {"error", true, true, true, false, true},    {"no service", false, true, false, false, true},
                        {"NFC-e", true, false, false, true, false}};
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    // The cases share one window and one service, so messages and counter start afresh for each.
    dialogs.Clear();
    sat->ativo = c.ativo;
    sat->falhar = c.falhar;
    sat->consultas = 0;
    ServicoSat = c.servico ? sat : nullptr;
    SetConfig("NFCe", "ativado", c.nfce, dm.FDConnection, true);
    w->TimerMFeTimer();
    auto tempos = dialogs.CallsOf(TDialogCallKind::MensagemTempo);
    ASSERT_EQ(tempos.size(), c.avisa ? 1u : 0u);
    if (c.avisa) {
      EXPECT_EQ(tempos[0].Texto, aviso);
      EXPECT_EQ(tempos[0].Titulo, "SAT/MFe");
      EXPECT_EQ(tempos[0].Segundos, 3u);
      EXPECT_TRUE(tempos[0].BloquearTudo);
    }
    // One query where a service exists and NFC-e is off, the failing case included; without a
    // service the warning comes with no query.
    EXPECT_EQ(sat->consultas, c.servico && !c.nfce ? 1 : 0);
    // The timer must be running again after each outcome, an exception too, or the device would
    // not be checked any more. The busy flag must be released for the same reason.
    EXPECT_TRUE(w->TimerMFe()->isActive());
    EXPECT_FALSE(w->VerificandoSat());
  }
}

TEST_F(Principal, TheSatCheckSkipsWhileASaleIsInProgressAndLeavesItsFlag) {
  // An inactive device would give a warning, so silence proves that the check was skipped.
  sat->ativo = false;
  ServicoSat = sat;
  SetConfig("NFCe", "ativado", false, dm.FDConnection, true);
  VendaEmAndamento = true;
  w->TimerMFeTimer();
  EXPECT_EQ(sat->consultas, 0);
  EXPECT_TRUE(dialogs.CallsOf(TDialogCallKind::MensagemTempo).empty());
  EXPECT_TRUE(VendaEmAndamento) << "the check never clears the sale's flag";
  EXPECT_TRUE(w->TimerMFe()->isActive());
  // Ending the sale is enough for the next tick to query again; it also resets the global for
  // later tests.
  VendaEmAndamento = false;
  w->TimerMFeTimer();
  EXPECT_EQ(sat->consultas, 1);
}

TEST_F(Principal, TheStartUpTimerLogsInAndTheLoginWaitFinishesIt) {
  TConfigIni::GetInstance().TEF().SetAtivarTEF(false);
  // Starts at 1 so that the 0 expected below can only come from the start-up.
  SetConfig("NFe", "EmissorNFe", 1, dm.FDConnection, true);
  w->TimerInicioTimer();
  EXPECT_TRUE(dialogs.Calls().empty()) << dialogs.Last().Texto;
  EXPECT_EQ(w->windowTitle(), "Velmora 3.10.4.70");
  EXPECT_EQ(w->StatusPanel()->text(), "Loja Modelo");
  EXPECT_EQ(acesso.logoffs, 1);
  EXPECT_EQ(ServicoSat, sat);
  EXPECT_TRUE(w->TimerMFe()->isActive());
  EXPECT_TRUE(w->Timer1()->isActive());
  EXPECT_EQ(GetConfig("NFe", "EmissorNFe", "", dm.FDConnection).AsString(), "0");
  EXPECT_EQ(atualizacoes, std::vector<std::string>{"auto"});
  EXPECT_EQ(acesso.email.NomeRemetente, GetConfig("Email", "NomeRemetente", "", dm.FDConnection).AsString());

  // The login window is open: the wait goes on.
  w->Timer1Timer();
  EXPECT_TRUE(w->Timer1()->isActive());
  // The login is played in two steps, session first and then the closed window, because the next
  // tick of the wait reads the session as soon as it finds the window gone.
  acesso.logado = true;
  acesso.master = true;
  Fechar(MDI->FindForm("TfrmLoginWindow"));
  w->Timer1Timer();
  EXPECT_FALSE(w->Timer1()->isActive());
  EXPECT_EQ(w->StatusPanel()->text(), "Loja Modelo Operador: Maria");
  EXPECT_EQ(IdOperador, "7");
  EXPECT_EQ(NomeOperador, "Maria");
  EXPECT_TRUE(Ligado("Pessoas1"));

  // Logging out puts things back as after the start: another login window, items off, no operator
  // in the panel and the wait running again.
  w->LoginLogout1Click();
  EXPECT_EQ(acesso.logoffs, 2);
  EXPECT_FALSE(Ligado("Pessoas1"));
  EXPECT_EQ(w->StatusPanel()->text(), "Loja Modelo");
  EXPECT_TRUE(w->Timer1()->isActive());
}

TEST_F(Principal, ClosingAsksOnlyWithoutOtherWindowsAndRunsTheExitSteps) {
  dialogs.QueueMensagem(IDNO);
  EXPECT_FALSE(w->FormCloseQuery());
  EXPECT_EQ(dialogs.Last().Texto, "Deseja encerrar a aplicação?");
  EXPECT_EQ(dialogs.Last().Flags, MB_ICONQUESTION + MB_YESNO);
  // Opens a login window. It does not count as an open screen, so the question is asked and Yes
  // allows the closing.
  acesso.Logoff(w->MdiArea());
  dialogs.QueueMensagem(IDYES);
  EXPECT_TRUE(w->FormCloseQuery());
  Logar(true, {});
  w->Acao("GrupodeProdutos1")->trigger();
  dialogs.Clear();
  // With a list open the closing is refused outright: one warning and no question.
  EXPECT_FALSE(w->FormCloseQuery());
  ASSERT_EQ(dialogs.Calls().size(), 1u);
  EXPECT_EQ(dialogs.Last().Texto, "O sistema não pode ser encerrado.\rUma ou mais telas estão abertas.");
  EXPECT_EQ(dialogs.Last().Titulo, "Velmora");
  EXPECT_EQ(dialogs.Last().Flags, MB_ICONWARNING);
  // The update hands over and ends the program: refused the same way while a window is open.
  atualizacoes.clear();
  dialogs.Clear();
  w->Acao("AtualizarSistema1")->trigger();
  EXPECT_TRUE(atualizacoes.empty());
  ASSERT_EQ(dialogs.Calls().size(), 1u);
  EXPECT_EQ(dialogs.Last().Texto, "O sistema não pode ser encerrado.\rUma ou mais telas estão abertas.");

  TConfigIni::GetInstance().TEF().SetAtivarTEF(true);
  ServicoTef = std::make_shared<TTefFalso>(passos);
  TBackupFalso backup(passos);
  SetBackupRunner(&backup);
  // Called directly, so the exit steps run while the program goes on, and the test can repeat them
  // under other conditions.
  w->FormClose();
  // The automatic file is named after the database and the day, as in LOJA_autoBkp_20210118.sql,
  // so a second dump on the same day gets the same name.
  const std::string dump = "dump " + DatabaseName() + " " + DatabaseName() + "_autoBkp_" +
                           FormatarDataBR(Date(), "YYYYMMDD") + ".sql msg";
  // The order counts: TEF first, whose exception is passed over, then the dump, and the backup
  // window last, since no manual backup is recorded for today.
  EXPECT_EQ(passos, (std::vector<std::string>{"tef", dump, "janela backup"}));
  // A manual backup today: no window.
  passos.clear();
  SetConfig("Backup", "data", FormatarDataBR(Date()), dm.FDConnection, true);
  TConfigIni::GetInstance().SetBackupAutomatico(true);
  w->FormClose();
  EXPECT_EQ(passos, (std::vector<std::string>{"tef", dump}));
  // Before anyone logged in: the automatic dump, never the operator's backup window.
  passos.clear();
  // With the date emptied a manual backup would be due again, so only the missing login can keep
  // the window away.
  SetConfig("Backup", "data", std::string(), dm.FDConnection, true);
  acesso.logado = false;
  w->FormClose();
  EXPECT_EQ(passos, (std::vector<std::string>{"tef", dump}));
}

// The link must carry the default support number and the company's name and CNPJ in the text.
TEST_F(Principal, TheSupportChatStoresTheVendorNumberAndEncodesTheCompany) {
  w->imgWhatsClick();
  ASSERT_EQ(urls.size(), 1u);
  EXPECT_NE(urls[0].find("/send?phone=55" + std::string(kWhatsAppSuportePadrao) + "&text="), std::string::npos);
  // Spaces become %20 and the slash %2F, while asterisks, dots and hyphens stay as they are. The
  // CNPJ appears here with its punctuation, not as the bare digits of the company data.
  EXPECT_NE(urls[0].find("*Loja%20Modelo*%20de%20CNPJ:%20*12.345.678%2F0001-95*"), std::string::npos);
}

}  // namespace

#include "frm_principal_test.moc"
