// The program in-process exactly as the executable wires it, from an empty program folder and an empty
// database to the logged-in main window, through its windows and out again; any error box fails it.
#include "app/program.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QBuffer>
#include <QImage>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QRadioButton>
#include <QTableWidget>
#include <QApplication>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QStackedWidget>
#include <QTabWidget>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QToolButton>

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <algorithm>
#include <set>
#include <tuple>

#include "base/config_ini.h"
#include "platform/rtl/app_paths.h"
#include "platform/rtl/temp_files.h"
#include "base/file_routines.h"
#include "base/empresa.h"
#include "base/forms/combo_box_ex2.h"
#include "base/forms/db_edit_ex.h"
#include "base/forms/spin_edit_ex.h"
#include "base/forms/main_menu_ex.h"
#include "base/scripted_dialogs.h"
#include "database/data_module.h"
#include "database/email_settings.h"
#include "database/forms/lst_auxiliar.h"
#include "database/sql_helpers.h"
#include "devices/posprinter/dialects/pos_printer_hook.h"
#include "entities/contas_origem.h"
#include "emission/forms/frm_emissao_nfe.h"
#include "inbound/notas_txt.h"
#include "dfe/dfe_util.h"
#include "database/forms/lst_auxiliar.h"
#include "movements/forms/fch_adicao_item_nfe.h"
#include "movements/forms/fch_movimentacao_nfe.h"
#include "movements/forms/fmd_movimentacao_nfe.h"
#include "movements/forms/frm_manutencao_preco.h"
#include "movements/forms/lst_movimentacao_nfe.h"
#include "payments/tef/sitef.h"
#include "payments/tef/tefd.h"
#include "fakes/http_stub.h"
#include "fakes/smtp_stub.h"
#include "fakes/sefaz_simulator.h"
#include "inbound/forms/frm_download_xml.h"
#include "inbound/forms/frm_fornecedor_produto.h"
#include "inbound/forms/frm_importar_xml.h"
#include "inbound/forms/frm_radar_xml.h"
#include "dfe/date_encoding.h"
#include "sped/entrega_arquivos.h"
#include "sped/forms/frm_sped.h"
#include "platform/access/access_control.h"
#include "platform/access/forms/frm_acesso.h"
#include "platform/access/forms/frm_login_window.h"
#include "platform/db/query.h"
#include "platform/ui/data_grid.h"
#include "platform/crypto/secret_protection.h"
#include "platform/net/connectivity.h"
#include "platform/rtl/app_paths.h"
#include "base/support_code.h"
#include "accounting/forms/frm_fortes.h"
#include "registry/forms/fch_grupo_produtos.h"
#include "registry/forms/fch_pessoas.h"
#include "registry/forms/fch_marcas.h"
#include "registry/forms/frm_configuracoes.h"
#include "registry/forms/frm_configuracoes_livres.h"
#include "registry/forms/frm_gerencial_produtos.h"
#include "registry/forms/lst_aidf.h"
#include "registry/forms/lst_categorias.h"
#include "registry/forms/lst_cfop.h"
#include "registry/forms/lst_grupo_produtos.h"
#include "registry/forms/lst_marcas.h"
#include "registry/forms/lst_natureza_operacao.h"
#include "registry/forms/lst_ncm.h"
#include "registry/forms/lst_pessoas.h"
#include "registry/forms/lst_protudos.h"
#include "base/forms/date_edit_ex.h"
#include "reports/forms/rpt_estoque.h"
#include "reports/forms/rpt_ficha_cliente.h"
#include "reports/forms/rpt_movimentacao_analitico.h"
#include "reports/forms/rpt_total_por_cfop.h"
#include "sale/forms/frm_venda_balcao.h"
#include "sale/venda.h"
#include "shell/forms/frm_principal.h"
#include "shell/forms/shell_windows.h"
#include "shell/main_window_steps.h"
#include "support/escolha_na_lista.h"
#include "support/modal.h"
#include "support/schema_validation.h"
#include "notas_fornecedor.h"
#include "programa_janelas.h"
#include "support/db_test.h"
#include "support/file_bytes.h"
#include "support/recording_report_seams.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

// Gives the TLS options as one expression, which the fixture's member initialisers need to build
// their stubs.
fakes::TStubOptions Tls() {
  fakes::TStubOptions o;
  o.tls = true;
  return o;
}

// The update address a run starts with: none stored, a plain http one, or an https one on the
// stub, which answers 503. The last two must both end in the message that the check could not be
// made.
enum class TEndereco { Nenhum, Http, Inalcancavel };

// Runs the whole program inside the test process. A test puts its steps in
// programa.AoCriarPrincipal and calls ExecutarPrograma, which returns when the program has ended.
// Two connections are in play: the program's own, from TConnectionFactory, and the fixture's
// Conn(), which reads the program's database by its full name. The tests written with TEST_F share
// the fixture but must not call GetParam, which has a value only under TEST_P.
class Programa : public testsupport::DbTest,
                 public ::testing::WithParamInterface<TEndereco>,
                 protected TJanelasDoPrograma {
 protected:
  void SetUp() override {
    DbTest::SetUp();
    // A failed ASSERT in the base's SetUp returns from that function alone, so without this check
    // the set-up would go on without a working test database.
    if (HasFatalFailure()) return;
    SetApplicationFolder(pasta.Path().string());
    // Answers the two keys that matter with fixed values and any other with an empty text. The
    // closing check of the first test looks for configuration files named after the COD value.
    SetExecutableVersionInfo([](const std::string& k) {
      return k == "FileVersion" ? std::string("4.0.0.12") : k == "COD" ? std::string("VLMR") : std::string();
    });
    // The program gets a database name of its own beside the base's, so that it can start from
    // nothing; TearDown drops it under the same name.
    banco = DatabaseName() + "_prog";
    // The environment scripts/run gives the program, pointing at the test server.
    const db::TConnectionParams p = testsupport::ServerParams();
    // The password travels in a file of the second temporary folder, and the environment carries
    // just the path to it.
    std::ofstream(segredo.Path() / "password") << p.password << "\n";
    Definir("VELMORA_DB_SOCKET", p.socket);
    Definir("VELMORA_DB_HOST", p.host);
    Definir("VELMORA_DB_PORT", std::to_string(p.port));
    Definir("VELMORA_DB_USER", p.user);
    Definir("VELMORA_DB_PASSWORD_FILE", (segredo.Path() / "password").string());
    Definir("VELMORA_DB_NAME", banco);
    // The update service: answers nothing useful.
    stub.SetHandler([](const fakes::TStubRequest&) {
      fakes::TStubResponse r;
      r.status = 503;
      r.reason = "Service Unavailable";
      return r;
    });
    // The program keeps these addresses, so the scripted dialogs answer every box it shows through
    // this service and no real message box stops the run.
    programa.Servicos.Dialogos = &dialogs;
    programa.Servicos.Conectividade = &online;
    // The stub speaks TLS with a certificate of its own authority, which the update client has to
    // be told to accept.
    programa.Servicos.CaAtualizacao = stub.CaFile();
    // Keeps the key for stored secrets in a temporary folder, so a run touches no key of the user
    // who starts it.
    crypto::SetArquivoChaveSegredos((segredo.Path() / "segredos.chave").string());
  }
  void TearDown() override {
    for (const char* n : {"VELMORA_DB_SOCKET", "VELMORA_DB_HOST", "VELMORA_DB_PORT", "VELMORA_DB_USER",
                          "VELMORA_DB_PASSWORD_FILE", "VELMORA_DB_NAME"})
      unsetenv(n);
    // Done before the base's TearDown, while the fixture's connection is still there to run the
    // statement. IF EXISTS covers a test that failed before the program created its database.
    Conn().ExecDirect("DROP DATABASE IF EXISTS `" + banco + "`");
    DbTest::TearDown();
  }
  // An empty value removes the variable instead of setting it to empty. Thus a server reached by
  // host leaves the socket variable unset, and restoring a variable that did not exist before a
  // test removes it again.
  static void Definir(const char* nome, const std::string& valor) {
    if (valor.empty()) unsetenv(nome);
    else setenv(nome, valor.c_str(), 1);
  }

  // Closes the child windows, then leaves through "Sair" with its question answered yes.
  void FecharTudoESair(TfrmPrincipal& w) { TJanelasDoPrograma::FecharTudoESair(w, dialogs); }
  // Reads the first field of the first row through the fixture's connection, so it sees what the
  // program committed and not what its own transaction still holds. The SQL has to name the
  // program's database, and it has to return a row, as COUNT and MAX do.
  int64_t Valor(const std::string& sql) {
    db::TQuery q(Conn(), sql);
    q.Open();
    return q.Field(0).AsInt64();
  }

  testsupport::TempDir pasta, segredo;
  TScriptedDialogs dialogs;
  Online online;
  fakes::THttpStub stub{Tls()};
  fakes::THttpStub servicoCnpj{Tls()};  // the public CNPJ service the wizard asks
  // Declared after the dialogs and the connectivity whose addresses it holds; members are
  // destroyed in reverse order, so it goes before them.
  TPrograma programa;
  std::string banco;
};

// Walks through the program once for each update address, in one session: start, login, menu
// windows, stock, registries, reports, settings, exports and exit. Later steps build on earlier
// rows, such as product 123, which the reports need, so their order matters. Message boxes are
// collected in dialogs; a step that expects a particular one clears the list first, and one that
// expected a warning clears it afterwards.
TEST_P(Programa, AFirstStartReachesTheLoggedInMainWindowAndEveryWindowWorks) {
  const TEndereco endereco = GetParam();
  bool principal = false;
  std::vector<std::string> modais;
  // Runs inside ExecutarPrograma once the main window exists. An ASSERT that fails in here leaves
  // this lambda and not the test, so the checks after ExecutarPrograma still run.
  programa.AoCriarPrincipal = [&](TfrmPrincipal& w) {
    principal = true;
    // The receipt printers on a maker's library, in the order a port without brand tries them.
    ASSERT_EQ(ClassesHook().size(), 2u);
    EXPECT_EQ(ClassesHook()[0].Brand(), "ELGIN");
    EXPECT_EQ(ClassesHook()[1].Brand(), "EPSON");
    // The program's own connection: rows seeded through it are seen at once by the program's
    // datasets, while Valor reads through the fixture's other connection.
    db::TConnection& c = TConnectionFactory::GetInstance();
    // The payments layer's cancellation of an origin's accounts is installed: a movement without accounts.
    EXPECT_TRUE(CancelarContasOrigem(toMovimentacao, true, 987654321));
    // The address is stored before the first wait lets events run, so the daily check of the
    // start-up timer and the check on demand both find it.
    if (endereco == TEndereco::Http) SetConfig("InfoGeral", "url", std::string("http://127.0.0.1:1/s.php"), c, true);
    if (endereco == TEndereco::Inalcancavel) SetConfig("InfoGeral", "url", stub.BaseUrl() + "/services.php", c, true);
    // The daily check runs from the start-up timer; then the update on demand, before anybody logged in.
    ASSERT_TRUE(Esperar([&] { return JanelaDeLogin(w) != nullptr; }));
    // The test server holds no base_sistema: the first start says, over the login window and without holding it,
    // that the reference tables are empty and how to load them.
    const std::string referencia = "As tabelas de referência (cidades, NCM, CEST, países) não foram carregadas: ";
    // A search with rfind from position 0 that returns 0 means "starts with"; the rest of the
    // notice is left uncompared. The count has to be exactly one, so a notice shown twice fails
    // too.
    EXPECT_EQ(std::count_if(dialogs.Calls().begin(), dialogs.Calls().end(),
                            [&](const TDialogCall& c) {
                              return c.Kind == TDialogCallKind::Aviso && c.Texto.rfind(referencia, 0) == 0;
                            }),
              1);
    // Without an address the daily check says nothing.
    if (endereco == TEndereco::Nenhum) {
      EXPECT_TRUE(dialogs.CallsOf(TDialogCallKind::Mensagem).empty());
    }
    // From here the list holds the update's messages alone, which is what the count of one and
    // Last() rely on.
    dialogs.Clear();
    w.Acao("AtualizarSistema1")->trigger();
    ASSERT_EQ(dialogs.CallsOf(TDialogCallKind::Mensagem).size(), 1u);
    EXPECT_EQ(dialogs.Last().Titulo, "Atualização");
    // 64 is 0x40, the information icon. Masked with 0x30 as in the closing check it gives 0, so
    // this box counts neither as an error nor as a warning.
    EXPECT_EQ(dialogs.Last().Flags, 64);
    if (endereco == TEndereco::Nenhum) {
      EXPECT_EQ(dialogs.Last().Texto, "Nenhum endereço de atualização está configurado.");
    } else {
      EXPECT_EQ(dialogs.Last().Texto.rfind("Não foi possível verificar", 0), 0u) << dialogs.Last().Texto;
    }

    ASSERT_TRUE(Logar(w, "qelvir", "qelvir")) << w.StatusPanel()->text().toStdString();
    // Exactly one row: the login has registered its session, and the start left no other behind.
    EXPECT_EQ(Valor("SELECT COUNT(*) FROM `" + banco + "`.acesso_logados"), 1);
    for (const char* item : {"Acesso", "TrocarSenha", "LoginLogout1", "Backup1", "Restore1", "Sobre1"})
      EXPECT_TRUE(w.Item(item)->EnabledEx()) << item;

    // Every window the shell has: the modal ones open and close, the MDI ones open as children.
    for (const char* item : {"Backup1", "Sobre1", "TrocarSenha", "EmissodeNFe1", "ransmitirVFPe1"})
      modais.push_back(Modal(w.Acao(item)));
    // The issue wizard's recipient page: an unregistered CNPJ and Enter ask the public service, register the
    // company and take it as recipient.
    ExecSQL(c, "INSERT INTO cidades (codCidade, uf, cidade) VALUES ('3550308', 'SP', 'SAO PAULO') "
               "ON DUPLICATE KEY UPDATE cidade = VALUES(cidade)", true);
    // The validity runs far to both sides of today, so the row holds on whatever day the test
    // runs.
    ExecSQL(c, "INSERT INTO aidfs (idAidf, especie, serie, aidf, numInicial, numFinal, ultimoNumero, dtInicio, dtFim) "
               "VALUES (3, 'NFE', '1', 'AIDF-3', 1, 999999, 0, '2000-01-01', '2099-12-31')", true);
    // Points the look-up at the local stub and at the authority that signed the stub's
    // certificate, so nothing leaves the machine.
    SetConfig("CONSULTAWEB", "URLCNPJ", servicoCnpj.BaseUrl(), c, true);
    SetConfig("CONSULTAWEB", "ARQUIVOCA", servicoCnpj.CaFile(), c, true);
    servicoCnpj.Enqueue(fakes::Reply(200, "OK",
                                     R"({"status": "OK", "nome": "empresa nova da consulta ltda", "fantasia": "nova",)"
                                     R"( "uf": "SP", "municipio": "sao paulo", "bairro": "se", "logradouro": "praca)"
                                     R"( da se", "numero": "1", "cep": "01.001-000", "telefone": "(11) 3333-4444",)"
                                     R"( "email": "contato@nova.com.br", "data_situacao": "25/03/2005",)"
                                     R"( "capital_social": "1000.00", "situacao": "ativa", "tipo": "matriz",)"
                                     R"( "porte": "demais", "abertura": "01/02/2000", "natureza_juridica": "206-2", "complemento": "",)"
                                     R"( "motivo_situacao": "", "situacao_especial": "", "data_situacao_especial": ""})",
                                     {{"Content-Type", "application/json; charset=utf-8"}}));
    {
      // Filled inside the timer's callback and checked after the wizard has closed. An ASSERT in
      // the callback would return before reject() and leave the wizard's modal loop running.
      std::string destinatario, pagina;
      QTimer assistente;
      // The menu action blocks while the wizard is open, so the timer, started first, polls for
      // the wizard and drives it from inside its modal loop.
      QObject::connect(&assistente, &QTimer::timeout, [&] {
        auto* j = qobject_cast<TfrmEmissaoNFe*>(QApplication::activeModalWidget());
        if (!j || !j->isVisible()) return;
        // Stopped before the steps, so that they run once even if one of them opens a loop of its
        // own in which the timer would tick again.
        assistente.stop();
        // Keeps a nature the wizard has already chosen and takes the first one only when none is
        // selected.
        if (j->cbNatOp->currentIndex() < 0) j->cbNatOp->setCurrentIndex(0);
        // The button is looked up by its text among the children of the current card, so a button
        // of the same text on another page is not clicked.
        for (QPushButton* b : j->cardPanel->currentWidget()->findChildren<QPushButton*>())
          if (b->text() == "PROSSEGUIR") QTest::mouseClick(b, Qt::LeftButton);
        if (j->cardPanel->currentWidget() == j->crdRemetente) {
          pagina = "destinatario";
          QTest::keyClicks(j->dbEditEx20, "45.997.418/0001-53");
          QTest::keyClick(j->dbEditEx20, Qt::Key_Return);
          // Read while the wizard is still open, because the movement's row is gone once reject()
          // has run.
          destinatario = DM1->zqMovimentacao.FieldByName("nomePessoa").AsString();
        }
        j->reject();
      });
      assistente.start(20);
      w.Acao("EmissodeNFe1")->trigger();
      ASSERT_EQ(pagina, "destinatario") << (dialogs.Calls().empty() ? std::string() : dialogs.Last().Texto);
      ASSERT_EQ(servicoCnpj.RequestCount(), 1u);
      // The masked number typed on the page reaches the service as its 14 digits alone.
      EXPECT_EQ(servicoCnpj.Requests()[0].target, "/v1/cnpj/45997418000153");
      EXPECT_EQ(destinatario, "EMPRESA NOVA DA CONSULTA LTDA")
          << (dialogs.Calls().empty() ? std::string() : dialogs.Last().Texto);
      db::TQuery q(Conn(), "SELECT CONCAT(tipo, tpCliente, '|', razaoSocial, '|', codCidade, '|', cep) FROM `" + banco +
                               "`.pessoas WHERE cpfCnpj = '45997418000153'");
      q.Open();
      ASSERT_FALSE(q.Eof());
      // J and S are the person type and the customer mark. The name was put in capitals, the city
      // became the code of the row seeded above, and the postal code lost its punctuation.
      EXPECT_EQ(q.Field(0).AsString(), "JS|EMPRESA NOVA DA CONSULTA LTDA|3550308|01001000");
    }
    // The issue wizard left at once keeps no movement.
    EXPECT_EQ(Valor("SELECT COUNT(*) FROM `" + banco + "`.movimentacao"), 0);
    w.Acao("Restore1")->trigger();
    w.Acao("Acesso")->trigger();
    w.Acao("Maquineta1")->trigger();
    // The child windows are told apart by their type; the cast gives null for the other two that
    // are open.
    TfrmAcesso* acesso = nullptr;
    for (QMdiSubWindow* sub : w.MdiArea()->subWindowList())
      if (auto* a = qobject_cast<TfrmAcesso*>(sub->widget())) acesso = a;
    ASSERT_NE(acesso, nullptr);
    // Restore, access rights and Maquineta1 each opened as a child; the modal windows before them
    // left none behind.
    EXPECT_EQ(w.QuantidadeFilhos(), 3);
    // The rights tree lists the menu the program really has.
    for (const char* item : {"Backup1", "Restore1", "Pessoas1", "AtualizarSistema1"})
      EXPECT_NE(acesso->ItemMenu(item), nullptr) << item;
    w.MdiArea()->closeAllSubWindows();
    // The closed windows leave the count only as events are handled, so the next step waits for
    // zero before it opens windows and counts them.
    ASSERT_TRUE(Esperar([&] { return w.QuantidadeFilhos() == 0; }));
    // The counter sale opens from its menu item with its own sale facade and the settings' commission mode.
    SetConfig("InfoGeral", "TipoComissao", 3, c, true);
    w.Acao("VendaBalco1")->trigger();
    TfrmVendaBalcao* balcao = nullptr;
    for (QMdiSubWindow* sub : w.MdiArea()->subWindowList())
      if (auto* v = qobject_cast<TfrmVendaBalcao*>(sub->widget())) balcao = v;
    ASSERT_NE(balcao, nullptr);
    ASSERT_NE(balcao->GetVenda(), nullptr);
    // The sale belongs to this window and is already in counter mode, and the stored 3 is read as
    // the shared commission.
    EXPECT_EQ(balcao->GetVenda()->TipoVenda(), TModoVenda::VendaBalcao);
    EXPECT_EQ(balcao->TipoComissao, TTipoComissao::Compartilhada);
    EXPECT_EQ(balcao->lblAviso->text().toStdString(), "CAIXA ABERTO");
    w.MdiArea()->closeAllSubWindows();
    ASSERT_TRUE(Esperar([&] { return w.QuantidadeFilhos() == 0; }));

    // The stock windows: one list at a time; a supplier's note entered by its key, saved and listed.
    w.Acao("EntradanoEstoque1")->trigger();
    auto* estoque = Filho<TlstMovimentacaoNFe>(w);
    ASSERT_NE(estoque, nullptr);
    EXPECT_EQ(estoque->windowTitle().toStdString(), "Lista de ENTRADA no estoque");
    dialogs.Clear();
    w.Acao("SadanoEstoqu1")->trigger();
    // The exit list is refused while the entry list is open, with one message and no second
    // window.
    ASSERT_EQ(dialogs.CallsOf(TDialogCallKind::Mensagem).size(), 1u);
    EXPECT_EQ(dialogs.Last().Texto, "Uma janela do estoque já está aberta.");
    estoque->BtnAdd->click();
    auto* nota = Filho<TfmdMovimentacaoNFe>(w);
    ASSERT_NE(nota, nullptr);
    // The key carries note number 321, which the form has to read back into numNF, and the same
    // supplier number that the person seeded below gets.
    const std::string chave = MontarChaveAcesso(23, Now(), "11222333000181", 1, 321, 1, 1234567, 55);
    w.activateWindow();
    // Focus takes effect only in an active window, and these forms write a field when the focus
    // leaves it. Without the wait the typed text could miss its field.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    nota->dbeChaveNFe->setFocus();
    ASSERT_TRUE(nota->dbeChaveNFe->hasFocus());
    dialogs.Clear();
    QTest::keyClicks(nota->dbeChaveNFe, QString::fromStdString(chave));
    {
      // Leaving the key fills the header and opens the supplier look-up, which is left without a choice.
      QTimer fechador;
      // Closes whatever modal window comes up while the timer lives. It is needed because the
      // look-up opens from inside the change of focus, which does not return until that window is
      // closed.
      QObject::connect(&fechador, &QTimer::timeout, [] {
        if (QWidget* m = QApplication::activeModalWidget()) m->close();
      });
      fechador.start(20);
      nota->BtnOk->setFocus();
      // 321 can only come from the key, since the number itself was never typed.
      EXPECT_TRUE(Esperar([&] { return DM1->zqMovimentacao.FieldByName("numNF").AsString() == "321"; }))
          << (dialogs.Calls().empty() ? std::string() : dialogs.Last().Texto);
    }
    {
      // An item through the item window: the look-up it opens is left without a choice, then the product's code
      // goes into the quick search; a quantity typed, OK, no other item.
      ExecSQL(c, "INSERT INTO produtos (idProduto, idgrupoProduto, nome, un, valVenda, valCompra, status, cstICMSEnt, "
                 "cstPISEnt, cstCOFINSEnt, cstIPIEnt) VALUES (124, 1, 'LAPIS PRETO', 'UN', 3, 1.5, 'A', '102', '70', "
                 "'70', '49')", true);
      // The company's postal code, which the settings window would have set, and the supplier, registered abroad
      // so that its documents need no checking, as its look-up would fill it.
      DadosEmpresa.CEP = "60000000";
      ExecSQL(c, "INSERT INTO pessoas (idPessoa, razaoSocial, cpfCnpj, codCidade, tpFornecedor) VALUES "
                 "(900, 'PAPELARIA DO EXTERIOR', '11222333000181', '9999999', 'S')", true);
      db::TQueryDataSet& m = DM1->zqMovimentacao;
      // The row may still be in edit or insert state from the form, so edit mode is entered only
      // when it is not.
      if (!m.Editing()) m.Edit();
      m.FieldByName("idPessoa") = Variant(int64_t{900});
      m.FieldByName("cpfCnpj") = Variant("11222333000181");
      m.FieldByName("codcidade") = Variant("9999999");
      QTimer fechador;
      QObject::connect(&fechador, &QTimer::timeout, [] {
        if (QWidget* m = QApplication::activeModalWidget()) m->close();
      });
      fechador.start(20);
      nota->BtnAdd->click();
      auto* item = Filho<TfchMovimentacaoNFe>(w);
      // Stopped once the item window is open, so that no window is closed behind the steps that
      // follow.
      fechador.stop();
      ASSERT_NE(item, nullptr) << (dialogs.Calls().empty() ? std::string() : dialogs.Last().Texto);
      w.activateWindow();
      ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
      item->edtBuscaRapida->setFocus();
      QTest::keyClicks(item->edtBuscaRapida, "124");
      QTest::keyClick(item->edtBuscaRapida, Qt::Key_Return);
      ASSERT_EQ(DM1->zqItens.FieldByName("idProduto").AsLargeInt(), 124)
          << (dialogs.Calls().empty() ? std::string() : dialogs.Last().Texto);
      item->dbEdtQtde->setFocus();
      ASSERT_TRUE(item->dbEdtQtde->hasFocus());
      // With the old quantity selected, the typed 4 replaces it instead of being added to its
      // digits.
      item->dbEdtQtde->selectAll();
      QTest::keyClicks(item->dbEdtQtde, "4");
      item->BtnOk->setFocus();  // leaving the quantity writes it and recomputes
      // 4 x 1.50 = 6.00: an entry takes the purchase price. The sale price of 3 would have given
      // 12.00.
      EXPECT_EQ(DM1->zqItens.FieldByName("subTotal").AsCurrency(), Currency(6));
      dialogs.Clear();
      // Queued before the click, because OK saves and then asks its question within the same call.
      dialogs.QueueMensagem(IDNO);  // no other item
      item->BtnOk->click();
      ASSERT_TRUE(Esperar([&] { return Filho<TfchMovimentacaoNFe>(w) == nullptr; }))
          << (dialogs.Calls().empty() ? std::string() : dialogs.Last().Texto);
      EXPECT_EQ(dialogs.Last().Texto, "Deseja inserir outro registro?");
      // The note's window is in front again once its item window is gone, so the walk can go on
      // with it.
      EXPECT_EQ(w.MdiArea()->activeSubWindow()->widget(), nota);
    }
    nota->BtnOk->click();
    ASSERT_TRUE(Esperar([&] { return Filho<TfmdMovimentacaoNFe>(w) == nullptr; }));
    // Counted through the other connection, so the note is committed and not merely shown by the
    // program's dataset. The count of one also shows that saving did not write it twice.
    EXPECT_EQ(Valor("SELECT COUNT(*) FROM `" + banco + "`.movimentacao WHERE chaveNFe = '" + chave + "'"), 1)
        << (dialogs.Calls().empty() ? std::string() : dialogs.Last().Texto);
    Esperar([&] { return DM1->zqMovimentacao.Locate("chaveNFe", {Variant(chave)}); });
    EXPECT_TRUE(DM1->zqMovimentacao.Locate("chaveNFe", {Variant(chave)}));
    {
      // The LEFT JOIN keeps an item whose movement is missing, and IFNULL keeps one whose movement
      // has no key; either shows as 'sem chave' in the failure instead of vanishing. CONCAT turns
      // the decimals into text with their full scale, such as 4.000.
      db::TQuery item(Conn(), "SELECT CONCAT_WS('|', i.idItem, i.idProduto, CONCAT(i.qtde), CONCAT(i.subTotal), "
                              "IFNULL(m.chaveNFe, 'sem chave')) FROM `" + banco + "`.itens i LEFT JOIN `" + banco +
                              "`.movimentacao m ON m.idMovimentacao = i.idMovimentacao WHERE i.idProduto = 124");
      item.Open();
      EXPECT_EQ(item.Eof() ? std::string("<none>") : item.Field(0).AsString(), "1|124|4.000|6.00|" + chave);
    }
    {
      // "Importar txt" with a file of two suppliers' notes of today: both named, committed and listed; the same
      // file again names them as imported.
      ExecSQL(c, "INSERT IGNORE INTO cidades (codCidade, uf, cidade) VALUES ('3550308', 'SP', 'SAO PAULO'), "
                 "('3304557', 'RJ', 'RIO DE JANEIRO')", true);
      const TDateParts d = DecodeDate(Now());
      char hoje[16];
      std::snprintf(hoje, sizeof hoje, "%04d-%02d-%02d", d.year, d.month, d.day);
      std::string notas = "NOTA FISCAL|2\n";
      // The two notes differ in their number and in the key built from it, so each can be
      // recognised in the message and on the second import.
      for (int numero : {611, 612}) {
        std::string nota = txttest::Nota400(std::to_string(numero),
                                            MontarChaveAcesso(35, Now(), "11222333000181", 1, numero, 1, 7654321, 55));
        // Both texts and hoje are ten characters long, so the line keeps its layout. If the
        // template no longer held one of them, find would return npos and replace would throw, so
        // a changed template fails here and not later.
        for (const char* data : {"2024-03-05", "2024-03-06"}) nota.replace(nota.find(data), 10, hoje);
        nota.replace(nota.find("|1|1|3550308|"), 13, "|0|1|3550308|");  // an entry note
        nota.replace(nota.find("I|00123|"), 8, "I|98765|");  // a product no other step uses
        notas += nota;
      }
      const std::string arquivo = (pasta.Path() / "notas.txt").string();
      // Binary mode writes the line ends just as they were built.
      std::ofstream(arquivo, std::ios::binary) << notas;
      ASSERT_TRUE(estoque->btnImportarTxt->isEnabled());
      dialogs.Clear();
      dialogs.QueueArquivo(arquivo);
      estoque->btnImportarTxt->click();
      const std::string inicio = "Notas importadas:\rNota 611 (ID: ";
      ASSERT_FALSE(dialogs.Calls().empty());
      // Only the start is compared, because the ID that follows is given by the database.
      EXPECT_EQ(dialogs.Last().Texto.substr(0, inicio.size()), inicio) << dialogs.Last().Texto;
      EXPECT_NE(dialogs.Last().Texto.find("\rNota 612 (ID: "), std::string::npos) << dialogs.Last().Texto;
      EXPECT_EQ(Valor("SELECT COUNT(*) FROM `" + banco + "`.movimentacao WHERE numNF IN (611, 612)"), 2);
      EXPECT_TRUE(DM1->zqMovimentacao.Locate("numNF", {Variant(611)}));
      EXPECT_TRUE(DM1->zqMovimentacao.Locate("numNF", {Variant(612)}));
      // The same file again: both notes are recognised, so the message names them as imported and
      // gives no ID.
      dialogs.QueueArquivo(arquivo);
      estoque->btnImportarTxt->click();
      EXPECT_EQ(dialogs.Last().Texto, "Notas importadas:\rNota 611: já importada\rNota 612: já importada");
    }
    w.MdiArea()->closeAllSubWindows();
    ASSERT_TRUE(Esperar([&] { return w.QuantidadeFilhos() == 0; }));

    // The registry lists: a brand added through its record form, a seeded product listed, the others open.
    w.Acao("Marcas1")->trigger();
    auto* marcas = Filho<TlstMarcas>(w);
    ASSERT_NE(marcas, nullptr);
    marcas->BtnAdd->click();
    auto* marca = Filho<TfchMarcas>(w);
    ASSERT_NE(marca, nullptr);
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    marca->edtDescricao->setFocus();
    QTest::keyClicks(marca->edtDescricao, "MARCA TESTE");
    // 7 is IDNO, queued for the question about another record; the form then closes, which the
    // wait below needs.
    dialogs.QueueMensagem(7);
    marca->BtnOk->click();
    ASSERT_TRUE(Esperar([&] { return Filho<TfchMarcas>(w) == nullptr; }));
    EXPECT_TRUE(DM1->zqMarcas.Locate("descricao", {Variant(std::string("MARCA TESTE"))}));
    // The dataset above shows the brand in the list, and this count shows that it also reached the
    // table.
    EXPECT_EQ(Valor("SELECT COUNT(*) FROM `" + banco + "`.marcas WHERE descricao = 'MARCA TESTE'"), 1);
    ExecSQL(c, "INSERT INTO produtos (idProduto, idgrupoProduto, nome, un, valVenda, status) VALUES "
               "(123, 1, 'CANETA AZUL', 'UN', 4, 'A')", true);
    w.Acao("Produtos1")->trigger();
    ASSERT_NE(Filho<TlstProtudos>(w), nullptr);
    EXPECT_TRUE(DM1->zqProdutos.Locate("idProduto", {Variant(int64_t{123})}));
    w.Acao("Categorias1")->trigger();
    w.Acao("Pessoas1")->trigger();
    w.Acao("NaturezadeOperao1")->trigger();
    w.Acao("AIDFs1")->trigger();
    EXPECT_NE(Filho<TlstCategorias>(w), nullptr);
    EXPECT_NE(Filho<TlstPessoas>(w), nullptr);
    EXPECT_NE(Filho<TlstNaturezaOperacao>(w), nullptr);
    EXPECT_NE(Filho<TlstAIDF>(w), nullptr);
    // The lists of brands, products, categories, persons, natures and AIDFs stay open side by
    // side, which makes six; the brand's record form is already closed.
    EXPECT_EQ(w.QuantidadeFilhos(), 6);
    w.MdiArea()->closeAllSubWindows();
    ASSERT_TRUE(Esperar([&] { return w.QuantidadeFilhos() == 0; }));

    // The reports from the menu: the month's totals by CFOP and the stock position reach the preview; a month
    // without movements gives the empty-result box.
    {
      testsupport::TRecordingReportSeams seams;
      ExecSQL(c, "INSERT INTO movimentacao (idMovimentacao, tpNota, stMov, modoMov, dtMovimentacao, dtEmissao, numNF) "
                 "VALUES (900001, 'NFe', 'M', 'S', CURDATE(), CURDATE(), 777)", true);
      // 2 units at 4 make the 8 that the totals by CFOP have to show as "8,00".
      ExecSQL(c, "INSERT INTO itens (idMovimentacao, idItem, idProduto, qtde, valUn, subTotal, codCfop) VALUES "
                 "(900001, 1, 123, 2, 4, 8, '5102')", true);
      ExecSQL(c, "UPDATE movimentacao SET stMov = 'E' WHERE idMovimentacao = 900001", true);
      // Joins the text of all bands on all pages of the latest preview. It needs at least one
      // preview, because back() on an empty list is undefined; the ASSERT on the number of
      // previews before each first use guards that.
      auto texto = [&seams] {
        std::string t;
        for (const report::TPreparedPage& p : seams.Previews.back().Pages.Pages)
          for (const report::TPlacedBand& b : p.Bands) t += b.Text() + "\n";
        return t;
      };
      w.Acao("otalporCFOP1")->trigger();
      auto* cfop = Filho<TrptTotalPorCFOP>(w);
      ASSERT_NE(cfop, nullptr);
      dialogs.Clear();
      cfop->BtnPrint->click();
      // Each printed report adds one preview, so the expected number grows from 1 to 4 through
      // this block and shows that texto() reads a new one.
      ASSERT_EQ(seams.Previews.size(), 1u) << (dialogs.Calls().empty() ? std::string() : dialogs.Last().Texto);
      EXPECT_NE(texto().find("5102 - "), std::string::npos) << texto();
      EXPECT_NE(texto().find("8,00"), std::string::npos) << texto();
      cfop->dtpInicio->SetDate(EncodeDate(2001, 1, 1));
      cfop->dtpFim->SetDate(EncodeDate(2001, 1, 31));
      cfop->BtnPrint->click();
      ASSERT_FALSE(dialogs.Calls().empty());
      EXPECT_EQ(dialogs.Last().Texto, "Não existe dados para exibir.");
      // Still one: the empty period gave the message and opened no preview.
      EXPECT_EQ(seams.Previews.size(), 1u);
      // The warning was expected; the closing check looks for unexpected ones.
      dialogs.Clear();
      w.Acao("Estoque2")->trigger();
      auto* estoque = Filho<TrptEstoque>(w);
      ASSERT_NE(estoque, nullptr);
      estoque->BtnPrint->click();
      ASSERT_EQ(seams.Previews.size(), 2u) << (dialogs.Calls().empty() ? std::string() : dialogs.Last().Texto);
      EXPECT_NE(texto().find("CANETA AZUL"), std::string::npos) << texto();
      // The customer card of a seeded customer picked in its look-up, with the month's purchases.
      ExecSQL(c,
              "INSERT INTO pessoas (idPessoa, razaoSocial, codCidade, tpCliente) VALUES "
              "(957, 'CLIENTE DA FICHA', '3550308', 'S')",
              true);
      ExecSQL(c, "UPDATE movimentacao SET idPessoa = 957 WHERE idMovimentacao = 900001", true);
      w.Acao("FichadoCliente1")->trigger();
      auto* ficha = Filho<TrptFichaCliente>(w);
      ASSERT_NE(ficha, nullptr);
      // Set before the click, which blocks in the look-up's modal loop; the zero timer fires
      // inside that loop. If the active window is not the look-up, nothing is done.
      QTimer::singleShot(0, [] {
        auto* busca = qobject_cast<TlstAuxiliar*>(QApplication::activeModalWidget());
        if (!busca) return;
        busca->SetFiltro("CLIENTE DA FICHA", false);
        db::TQueryDataSet& q = busca->zrqAuxiliar();
        // The rows are numbered from 1 here, so the last one is RecordCount() itself. The customer
        // is found by the id in the first column and made current before OK.
        for (int r = 1; q.Active() && r <= q.RecordCount(); ++r)
          if (q.RowValue(r, 0).AsString() == "957") {
            q.SetRecNo(r);
            busca->BtnOk()->click();
            return;
          }
        // Reached when the customer is not in the list: the look-up is closed all the same, so the
        // test fails on the id below and does not hang.
        busca->BtnCancel()->click();
      });
      ficha->BitBtn1->click();
      ASSERT_EQ(ficha->IdPessoa(), 957);
      ficha->cbDetalhamento->setChecked(true);
      ficha->BtnPrint->click();
      ASSERT_EQ(seams.Previews.size(), 3u) << (dialogs.Calls().empty() ? std::string() : dialogs.Last().Texto);
      EXPECT_NE(texto().find("CLIENTE DA FICHA"), std::string::npos) << texto();
      EXPECT_NE(texto().find("Total Geral:"), std::string::npos) << texto();
      // The month's analytic movements with the per-product summary on a page of its own.
      w.Acao("MovimentaoAnaltica1")->trigger();
      auto* analitico = Filho<TrptMovimentacaoAnalitico>(w);
      ASSERT_NE(analitico, nullptr);
      analitico->cbResumo->setChecked(true);
      analitico->BtnPrint->click();
      ASSERT_EQ(seams.Previews.size(), 4u) << (dialogs.Calls().empty() ? std::string() : dialogs.Last().Texto);
      // The summary band is looked for on the last page, so a summary that is missing or followed
      // by another page fails here.
      EXPECT_NE(seams.Previews.back().Pages.Pages.back().FindBand("ChildResumo"), nullptr);
      EXPECT_NE(texto().find("123-CANETA AZUL"), std::string::npos) << texto();
      w.MdiArea()->closeAllSubWindows();
      ASSERT_TRUE(Esperar([&] { return w.QuantidadeFilhos() == 0; }));
    }

    // Manutenção › Configurações behind the support code: the company's trade name changed and saved.
    ExecSQL(c, "INSERT INTO empresa (razaoSocial, nomeFantasia, cnpj, ie, uf, cidade, codCidade, cep, crt, ambiente) "
               "VALUES ('Loja Exemplo Ltda', 'Loja', '11.222.333/0001-81', '110042490114', 'SP', 'SAO PAULO', "
               "'3550308', '01001000', 3, 2)", true);
    EXPECT_TRUE(w.Item("Configuraes1")->EnabledEx());
    // The menu item asks for the support code first, and the answer is calculated for today, as
    // the program checks it.
    dialogs.QueueSenha(SenhaDoDia());
    w.Acao("Configuraes1")->trigger();
    auto* configuracoes = Filho<TfrmConfiguracoes>(w);
    ASSERT_NE(configuracoes, nullptr);
    // No second password is queued, since the open window is found before anything is asked.
    w.Acao("Configuraes1")->trigger();
    EXPECT_EQ(w.QuantidadeFilhos(), 1) << "a second click while it is open does nothing";
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    TDBEditEx* fantasia = configuracoes->Editor("nomeFantasia");
    fantasia->setFocus();
    fantasia->selectAll();
    QTest::keyClicks(fantasia, "LOJA NOVA");
    // Unchecked on purpose: the read below expects False for this setting, which shows that OK
    // saves the settings as well as the company's row.
    configuracoes->cbObrigadoSped->setChecked(false);
    configuracoes->BtnOk->click();
    ASSERT_TRUE(Esperar([&] { return Filho<TfrmConfiguracoes>(w) == nullptr; }))
        << (dialogs.Calls().empty() ? std::string() : dialogs.Last().Texto);
    {
      // Ends the transaction the fixture's connection may still have open. Under repeatable reads
      // it would otherwise go on seeing the tables as they were before the save.
      Conn().Rollback();
      db::TQuery q(Conn(), "SELECT CONCAT(e.nomeFantasia, '|', c.valor) FROM `" + banco + "`.empresa e, `" + banco +
                               "`.configuracoes c WHERE c.grupo = 'INFOGERAL' AND c.chave = 'OBRIGADOSPEDA'");
      q.Open();
      ASSERT_FALSE(q.Eof());
      EXPECT_EQ(q.Field(0).AsString(), "LOJA NOVA|False");
    }
    w.MdiArea()->closeAllSubWindows();
    ASSERT_TRUE(Esperar([&] { return w.QuantidadeFilhos() == 0; }));

    // Exportar Arquivos › Fortes: this month with a customer without postal code writes only the error file, and
    // the notice's line opens the person form on that customer.
    if (endereco == TEndereco::Nenhum) {
      // The person has every field the export needs from it except the postal code, and the
      // movement of today brings it into this month's file.
      ExecSQL(c, "INSERT INTO pessoas (idPessoa, tipo, razaoSocial, cpfCnpj, codCidade, tpCliente) VALUES "
                 "(777001, 'F', 'CLIENTE SEM CEP', '52998224725', '3550308', 'S')", true);
      ExecSQL(c, "INSERT INTO movimentacao (idMovimentacao, tpNota, stMov, modoMov, dtMovimentacao, dtEmissao, "
                 "idPessoa) VALUES (990002, 'NFe', 'M', 'S', CURDATE(), CURDATE(), 777001)", true);
      EXPECT_TRUE(w.Item("Fortes1")->EnabledEx());
      w.Acao("Fortes1")->trigger();
      auto* fortes = Filho<TfrmFortes>(w);
      ASSERT_NE(fortes, nullptr);
      EXPECT_TRUE(fortes->VLMR());
      for (QCheckBox* caixa : {fortes->cbEntradaISS, fortes->cbSaidaISS, fortes->cbCTCs})
        EXPECT_TRUE(caixa->isHidden()) << caixa->objectName().toStdString();
      const TDateParts hoje = DecodeDate(Now());
      fortes->dtpInicio->SetDate(EncodeDate(hoje.year, hoje.month, 1));
      // The last day is worked out from year and month, so the period covers the whole month in a
      // leap year too.
      fortes->dtpFim->SetDate(EncodeDate(hoje.year, hoje.month, DaysInMonth(hoje.year, hoje.month)));
      w.activateWindow();
      ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
      fortes->edtCodigo->setFocus();
      QTest::keyClicks(fortes->edtCodigo, "abc");
      // The field puts typed letters in capitals.
      EXPECT_EQ(fortes->edtCodigo->text().toStdString(), "ABC");
      const fs::path exportacao = pasta / "exportacao";
      fs::create_directories(exportacao);
      dialogs.Clear();
      dialogs.QueuePasta(exportacao.string());
      fortes->btnLocal->click();
      // The form adds the closing slash to the chosen folder, so file names can be appended to it
      // directly.
      EXPECT_EQ(fortes->edtLocal->text().toStdString(), exportacao.string() + "/");
      // The text is queued only when the company has no accountant's address, the case in which
      // the form asks for it. Queued without need, it would stay and answer a later question.
      if (DadosEmpresa.Contador.EMail.empty()) dialogs.QueueTexto(std::string("contabil@escritorio.cnt.br"));
      fortes->BtnOK->click();
      // An error stops the export before anything is written to the chosen folder; the list of
      // errors goes to the program's log folder instead.
      EXPECT_TRUE(fs::is_empty(exportacao));
      EXPECT_TRUE(fs::exists(pasta / "Log" / "erros_fortes.txt"))
          << (dialogs.Calls().empty() ? std::string() : dialogs.Last().Texto);
      // -1 means not found. The loop stops at the first line that begins with the wanted notice,
      // because its position depends on what else the export reported.
      int linha = -1;
      QTextDocument* log = fortes->RichEdit1->document();
      for (int i = 0; i < log->blockCount() && linha < 0; ++i)
        if (log->findBlockByNumber(i).text().startsWith("PAR: CEP (Pessoa 777001)")) linha = i;
      ASSERT_GE(linha, 0) << fortes->RichEdit1->toPlainText().toStdString();
      QTextCursor aviso(log->findBlockByNumber(linha));
      // The line is scrolled into view first, because cursorRect gives its place in the visible
      // area and a click outside that area would not reach it.
      fortes->RichEdit1->setTextCursor(aviso);
      fortes->RichEdit1->ensureCursorVisible();
      const QRect area = fortes->RichEdit1->cursorRect(aviso);
      // Clicks the viewport, which receives the mouse in a text edit, near the left edge and
      // halfway down the line.
      QTest::mouseClick(fortes->RichEdit1->viewport(), Qt::LeftButton, {}, QPoint(5, area.center().y()));
      ASSERT_TRUE(Esperar([&] { return Filho<TfchPessoas>(w) != nullptr; }));
      EXPECT_EQ(DM1->zqPessoas.FieldByName("idPessoa").AsLargeInt(), 777001);
      w.MdiArea()->closeAllSubWindows();
      ASSERT_TRUE(Esperar([&] { return w.QuantidadeFilhos() == 0; }));
    }

    // Manutenção › Configurações Livres: a new SMTP password typed on the e-mail page is stored protected, and the
    // main window's mail settings read it plain.
    EXPECT_TRUE(w.Item("ConfiguraesLivres1")->EnabledEx());
    w.Acao("ConfiguraesLivres1")->trigger();
    auto* livres = Filho<TfrmConfiguracoesLivres>(w);
    ASSERT_NE(livres, nullptr);
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    // setCurrentWidget accepts only a direct page of the tab widget, and that page is two parents
    // above tsEmail. On a hidden page the password field could not take the focus.
    livres->pgcConfiguracoes->setCurrentWidget(livres->tsEmail->parentWidget()->parentWidget());
    auto* senhaSmtp = qobject_cast<QLineEdit*>(livres->Controle("SenhaEmail"));
    ASSERT_NE(senhaSmtp, nullptr);
    EXPECT_EQ(senhaSmtp->echoMode(), QLineEdit::Password);
    senhaSmtp->setFocus();
    QTest::keyClicks(senhaSmtp, "Smtp-Senha-42");
    // Moves the focus away before the click, as a mouse would, so that leaving the field can write
    // what was typed.
    livres->BtnOk->setFocus();
    livres->BtnOk->click();
    ASSERT_TRUE(Esperar([&] { return Filho<TfrmConfiguracoesLivres>(w) == nullptr; }))
        << (dialogs.Calls().empty() ? std::string() : dialogs.Last().Texto);
    {
      Conn().Rollback();
      db::TQuery q(Conn(), "SELECT valor FROM `" + banco +
                               "`.configuracoes WHERE grupo = 'EMAIL' AND chave = 'SENHAEMAIL'");
      q.Open();
      ASSERT_FALSE(q.Eof());
      // The stored value has to be recognised as protected and must not contain the typed text
      // anywhere.
      EXPECT_TRUE(crypto::EhSegredoProtegido(q.Field(0).AsString())) << q.Field(0).AsString();
      EXPECT_EQ(q.Field(0).AsString().find("Smtp-Senha-42"), std::string::npos);
    }
    // Reads through the function the mail code uses, which has to turn the protected value back
    // into the typed one with the key set in SetUp.
    EXPECT_EQ(LerConfiguracaoEmail(c).SenhaEmail, "Smtp-Senha-42");

    // The tax-rule registries: a group added with its exit rule through its record form, the others open.
    w.Acao("GrupodeProdutos1")->trigger();
    auto* grupos = Filho<TlstGrupoProdutos>(w);
    ASSERT_NE(grupos, nullptr);
    grupos->BtnAdd->click();
    auto* grupo = Filho<TfchGrupoProdutos>(w);
    ASSERT_NE(grupo, nullptr);
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    grupo->edtDescricao->setFocus();
    QTest::keyClicks(grupo->edtDescricao, "BEBIDAS");
    // Origin and CST are chosen for the exit rule alone, so one tax row, with operation S, is
    // expected below.
    grupo->Saida->cbOrigem->setCurrentIndex(0);
    grupo->Saida->cbCstIcms->setCurrentIndex(0);
    dialogs.QueueMensagem(7);
    // As a mouse click does: the focus leaves the description, which writes it into the row.
    grupo->BtnOk->setFocus();
    grupo->BtnOk->click();
    ASSERT_TRUE(Esperar([&] { return Filho<TfchGrupoProdutos>(w) == nullptr; }))
        << (dialogs.Calls().empty() ? std::string() : dialogs.Last().Texto);
    EXPECT_EQ(Valor("SELECT COUNT(*) FROM `" + banco + "`.impostos i JOIN `" + banco +
                    "`.grupo_produtos g ON g.idgrupoProduto = i.idgrupoProduto WHERE g.descricao = 'BEBIDAS' AND "
                    "i.operacao = 'S'"),
              1);
    // Counts the whole table: the entry rule, which was not filled in, has left no row.
    EXPECT_EQ(Valor("SELECT COUNT(*) FROM `" + banco + "`.impostos"), 1);
    // The group's products changed at once: 10 % on the purchase price, confirmed with "Sim".
    ExecSQL(c, "INSERT INTO produtos (idProduto, idgrupoProduto, nome, un, valCompra, status) SELECT 125, "
               "idgrupoProduto, 'SUCO', 'UN', 20, 'A' FROM grupo_produtos WHERE descricao = 'BEBIDAS'", true);
    // The button works on the list's current group, so the new group is made current first.
    ASSERT_TRUE(DM1->zqGrupoProdutos.Locate("descricao", {Variant("BEBIDAS")}));
    // Registered before the click, because the window is modal and the click returns only after it
    // has closed. The handler may be given null, and then does nothing.
    WhenModal<TfrmGerencialProdutos>([&](TfrmGerencialProdutos* ajuste) {
      if (!ajuste) return;
      ajuste->edtValorCompra->setText("10");
      // 6 is IDYES, the answer to the confirmation of the price change.
      dialogs.QueueMensagem(6);
      ajuste->findChild<QPushButton*>("btnValorCompra")->click();
      ajuste->btnSair->click();
    });
    grupos->Button1->click();
    // 20 raised by 10 % is 22.00; multiplied by 100 it reads as the whole number 2200, so the
    // cents are compared too.
    EXPECT_EQ(Valor("SELECT valCompra * 100 FROM `" + banco + "`.produtos WHERE idProduto = 125"), 2200);
    w.Acao("CFOPs1")->trigger();
    w.Acao("NCMs1")->trigger();
    EXPECT_NE(Filho<TlstCFOP>(w), nullptr);
    EXPECT_NE(Filho<TlstNCM>(w), nullptr);
    w.MdiArea()->closeAllSubWindows();
    ASSERT_TRUE(Esperar([&] { return w.QuantidadeFilhos() == 0; }));

    // Operator rights do not depend on the update address, so one of the three runs is enough for
    // them.
    if (endereco == TEndereco::Nenhum) {
      // A right granted to a plain operator takes effect at its next login, and so does its removal.
      access_control::TAccessControl gestao(c);
      access_control::TOperador caixa;
      caixa.Nome = "Caixa";
      caixa.Login = "caixa";
      // Saved first, because the rights are stored under caixa.Id.
      gestao.SalvarOperador(caixa, "1");
      gestao.GravarDireitos(caixa.Id, {"Backup1"}, {});
      // The first pass logs in with the right granted. The second takes it away before logging in
      // again, which shows that rights are read at the login and not kept from the session before.
      for (bool concedido : {true, false}) {
        if (!concedido) gestao.GravarDireitos(caixa.Id, {}, {});
        w.Acao("LoginLogout1")->trigger();
        ASSERT_TRUE(Logar(w, "caixa", "1"));
        EXPECT_EQ(w.Item("Backup1")->EnabledEx(), concedido);
        // These items were never granted, so they stay off in both passes, whatever happens to
        // Backup1.
        EXPECT_FALSE(w.Item("Restore1")->EnabledEx());
        EXPECT_FALSE(w.Item("Acesso")->EnabledEx());
        EXPECT_FALSE(w.Item("EntradanoEstoque1")->EnabledEx());
        // These have to work for an operator without any right; otherwise it could not change its
        // password, log out or leave.
        for (const char* item : {"TrocarSenha", "LoginLogout1", "Sair", "Sobre1"})
          EXPECT_TRUE(w.Item(item)->EnabledEx()) << item;
      }
    }
    // Quitting through the menu: the question (answered Yes), the dump on exit, the backup window.
    dialogs.QueueMensagem(6);
    // Leaving opens a modal window and blocks, so the action is put into the event queue.
    // Modal(nullptr), which triggers nothing itself, can then wait for that window, note its name
    // and close it.
    QTimer::singleShot(0, w.Acao("Sair"), &QAction::trigger);
    modais.push_back(Modal(nullptr));
  };
  EXPECT_EQ(ExecutarPrograma(programa), 0);
  // Without this, a program that ended before creating its main window would pass, because all the
  // steps above would simply have been skipped.
  EXPECT_TRUE(principal);
  // The printer list is process-wide; the program empties it at its end, so a second start in the
  // same process begins afresh.
  EXPECT_TRUE(ClassesHook().empty());
  // The same call succeeded while the program ran. Now it has to throw, because the payments
  // layer's function was taken out again at the end.
  EXPECT_THROW(CancelarContasOrigem(toMovimentacao, true, 987654321), std::logic_error);
  // The names stand in the order of opening: five windows from the menu, then the backup window of
  // the exit.
  EXPECT_EQ(modais, (std::vector<std::string>{"frmBackup", "frmSobre", "frmTrocarSenha", "frmEmissaoNFe",
                                               "frmEnviaVFPe", "frmBackup"}));
  for (const TDialogCall& c : dialogs.CallsOf(TDialogCallKind::Mensagem)) {
    // The bits under 0x30 hold the icon: 0x10 is an error, 0x30 a warning and 0x20 a question, so
    // plain questions pass. Boxes from before the last Clear() are no longer in the list.
    EXPECT_NE(c.Flags & 0x30, 0x10) << "error box: " << c.Titulo << ": " << c.Texto;
    EXPECT_NE(c.Flags & 0x30, 0x30) << "warning box: " << c.Titulo << ": " << c.Texto;
  }
  // The program's own files are in the program folder.
  EXPECT_TRUE(fs::exists(pasta / "VLMR.cfgx") || fs::exists(pasta / "VLMR.cfg"));
  // The dump's name is not fixed here, so any .sql file in the backup folder counts.
  bool dump = false;
  for (const auto& e : fs::directory_iterator(pasta / "Backup")) dump = dump || e.path().extension() == ".sql";
  EXPECT_TRUE(dump);
}

// A run killed in the middle of an emission and of an accountant's file: the next start removes the folder with
// the note's XML and the half-written file, and leaves the finished file as it was.
TEST_F(Programa, TheStartRemovesWhatAKilledRunLeft) {
  // Called for its effect: the folder is settled at the first call, so this comes before TMPDIR
  // changes. Otherwise this process's folder would lie among those counted below.
  PrivateTempFolder();  // this process's own stays where it is
  const char* tmpdir = std::getenv("TMPDIR");
  // An unset variable is kept as an empty text, which Definir later turns back into unset.
  const std::string antes = tmpdir ? tmpdir : "";
  fs::create_directories(pasta / "tmp");
  fs::create_directories(pasta / "contador");
  std::ofstream(pasta / "contador" / "SPED.txt") << "bom";
  Definir("TMPDIR", (pasta / "tmp").string());
  // A real process is needed: SIGKILL lets no destructor run, so its files stay behind just as
  // after a crash.
  const pid_t filho = fork();
  ASSERT_GE(filho, 0);
  if (filho == 0) {
    // Drops the folder name inherited from the parent, so that the next call makes one under the
    // new TMPDIR with the child's own process number in its name.
    SetPrivateTempFolder("");
    std::ofstream(PrivateTempFolder() + "35200112345678000199550010000001231000001234-nfe.xml") << "<NFe/>";
    // Left undeleted on purpose, because its destructor would tidy up the half-written file that
    // the test needs.
    auto* parcial = new TArquivoTemporario((pasta / "contador" / "SPED.txt").string());
    // The signal comes only after all four bytes are written, so the parent is sure to find a
    // partly written file.
    if (write(parcial->Fd(), "meta", 4) == 4) raise(SIGKILL);
    // Reached only if the write or the signal failed; the exit is then a normal one and
    // WIFSIGNALED fails in the parent. _exit also keeps the child from running the parent's exit
    // handlers and the remaining tests.
    _exit(2);
  }
  int status = 0;
  ASSERT_EQ(waitpid(filho, &status, 0), filho);
  ASSERT_TRUE(WIFSIGNALED(status));
  // The folder carries the process number of its maker, so only what the child left is counted.
  const std::string prefixo = "velmora-" + std::to_string(filho) + "-";
  auto restos = [&] {
    int n = 0;
    // Adds 1 for each name that starts with the prefix and 0 for the others.
    for (const auto& e : fs::directory_iterator(pasta / "tmp")) n += e.path().filename().string().rfind(prefixo, 0) == 0;
    return n;
  };
  ASSERT_EQ(restos(), 1);
  // Two entries: the finished file and the half-written one beside it. This proves that there is
  // something to remove before the program starts.
  ASSERT_EQ(std::distance(fs::directory_iterator(pasta / "contador"), fs::directory_iterator()), 2);
  programa.AoCriarPrincipal = [&](TfrmPrincipal& w) {
    ASSERT_TRUE(Esperar([&] { return JanelaDeLogin(w) != nullptr; }));
    // No backup window is awaited here, because nobody logged in; answering the question with Yes
    // is enough to leave.
    dialogs.QueueMensagem(6);
    QTimer::singleShot(0, w.Acao("Sair"), &QAction::trigger);
  };
  EXPECT_EQ(ExecutarPrograma(programa), 0);
  // Put back only after the program has ended, since the start has to look for leftovers in the
  // test's folder.
  Definir("TMPDIR", antes);
  EXPECT_EQ(restos(), 0);
  // One file is left, and reading it below shows that the finished file survived and not the
  // partial one.
  ASSERT_EQ(std::distance(fs::directory_iterator(pasta / "contador"), fs::directory_iterator()), 1);
  std::ifstream bom(pasta / "contador" / "SPED.txt");
  std::string texto;
  std::getline(bom, texto);
  EXPECT_EQ(texto, "bom");
}

TEST_F(Programa, WithTefActivatedTheProgramHoldsTheSiTefServiceAndEndsItsDayOnClosing) {
  // The fake library takes the real one's name in the program folder, where the program looks for
  // it.
  fs::copy_file(std::string(VELMORA_FAKE_CLISITEF_DIR) + "/clisitef_completa/CliSiTef32I.dll",
                pasta / "CliSiTef32I.dll");
  // The script tells the fake where to keep its diary of calls, and the environment variable tells
  // it where the script is.
  std::ofstream(pasta / "roteiro_clisitef.txt") << "diario=" << (pasta / "diario_clisitef.txt").string() << "\n";
  Definir("CLISITEF_FAKE_ROTEIRO", (pasta / "roteiro_clisitef.txt").string());
  // A second owner of the service: it keeps the object alive after the program has let go of it,
  // so its state can still be checked then.
  std::shared_ptr<ATEF> servico;
  programa.AoCriarPrincipal = [&](TfrmPrincipal& w) {
    // Set as soon as the main window exists and before the wait lets the start go on, so that the
    // service is created with TEF switched on.
    TConfigIni::GetInstance().TEF().SetAtivarTEF(true);
    TConfigIni::GetInstance().TEF().SetTipo(1);
    ASSERT_TRUE(Esperar([&] { return JanelaDeLogin(w) != nullptr; }));
    servico = ServicoTef;
    // The cast checks the choice of maker: a service of another class gives null and fails the
    // next line.
    auto* aberto = dynamic_cast<TSITEF*>(servico.get());
    ASSERT_NE(aberto, nullptr);
    EXPECT_TRUE(aberto->Componente().TEFCliSiTef().Inicializado());
    // Nobody logged in: closing asks, dumps and ends.
    dialogs.QueueMensagem(6);
    QTimer::singleShot(0, w.Acao("Sair"), &QAction::trigger);
  };
  EXPECT_EQ(ExecutarPrograma(programa), 0);
  Definir("CLISITEF_FAKE_ROTEIRO", "");
  // Cast again from the kept pointer. It is null when the steps above never ran, so that case
  // fails clearly here.
  auto* sitef = dynamic_cast<TSITEF*>(servico.get());
  ASSERT_NE(sitef, nullptr);
  std::ifstream diario(pasta / "diario_clisitef.txt");
  std::string primeira;
  std::getline(diario, primeira);
  // The diary's first line has to be the configuring call, before any other use of the library.
  // Only its beginning is compared, so what follows in the last parameter stays open.
  EXPECT_EQ(primeira.rfind("ConfiguraIntSiTefInterativoEx(127.0.0.1|00000000|SE000001|0|[ParmsClient=1=", 0), 0u)
      << primeira;
  // The day was ended: the manager is no longer initialised.
  EXPECT_FALSE(sitef->Componente().TEFCliSiTef().Inicializado());
}

// The suppliers' notes through the real windows, with the in-process emitter on the SEFAZ simulator: the daily
// acknowledgement at the login (not recorded after a failure), a folder imported through Estoque › ImportarXML's
// and its links form, a note downloaded there through the vendor's captcha service, and a note of the radar
// confirmed, downloaded and imported through Estoque › Radar XML.
TEST_F(Programa, SuppliersNotesComeInThroughTheRadarTheDownloadAndTheFolderImport) {
  using namespace programatest;
  fakes::TSefazSimulator sefaz;
  // Both this file and the copied authority must be in the program folder before the start, so
  // that the emitter calls the simulator and accepts its certificate.
  sefaz.WriteEndpointFile(pasta.Path() / "DAZoNFeServicos.ini", true);
  fs::copy_file(sefaz.CaFile(), pasta.Path() / "CertificadosConfiaveis.pem");
  const fakes::TTaxpayerCertificate certificado = sefaz.IssueTaxpayer(kCnpjEmpresa);
  std::ofstream(pasta.Path() / "certificado.pfx", std::ios::binary) << certificado.pkcs12;
  for (const char* sub : {"enviadas", "retorno"}) fs::create_directories(pasta.Path() / sub);
  testsupport::TempDir temporaria, xmls;
  SetPrivateTempFolder(temporaria.Path().string());
  std::vector<int> esperas;
  // Waits between requests are noted instead of slept, so the test does not lose that time. The
  // handler refers to a local vector and has to be removed before the test returns.
  SetSleepHandler([&esperas](int ms) { esperas.push_back(ms); });
  // A fixed text with a space and small letters; the vendor's request below has to carry it as
  // MAQUINA01.
  SetMachineIdSource([] { return "maquina 01"; });

  // One note for each way in. The first is offered by the simulator's distribution, the second is
  // served by the vendor alone, and the third lies in the chosen folder, so an import shows which
  // way it came.
  const TNotaFornecedor doRadar = NotaDeFornecedor(801), baixada = NotaDeFornecedor(802), daPasta = NotaDeFornecedor(803);
  // Authorised at the supplier's SEFAZ, whose consultation confirms them; their authority is a trusted one.
  for (const TNotaFornecedor* n : {&doRadar, &baixada, &daPasta}) sefaz.Remember(n->chave, 100, n->digest);
  InstalarAutoridade((pasta.Path() / "Certificados" / "Confiaveis").string());
  sefaz.Distribute("procNFe_v4.00.xsd", doRadar.autorizada);
  std::ofstream(xmls.Path() / (daPasta.chave + "-procNFe.xml"), std::ios::binary) << daPasta.autorizada;
  // The vendor's service: the endpoint names the download address, which answers with the picture, then the note.
  fakes::THttpStub vendedor{Tls()};
  QByteArray png;
  {
    // A real picture is encoded, because the window has to decode and show it before it asks for
    // the letters.
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    QImage(40, 16, QImage::Format_RGB32).save(&buffer, "PNG");
  }
  const std::string captcha = png.toBase64().toStdString();
  // The order of the tests matters: the endpoint is known by its path, and a request elsewhere
  // without "captcha=" asks for the picture. Only one that brings an answer gets the note.
  vendedor.SetHandler([&](const fakes::TStubRequest& r) {
    if (r.target == "/services.php") return fakes::Reply(200, "OK", vendedor.BaseUrl() + "/nfe.php");
    if (r.body.find("captcha=") == std::string::npos) return fakes::Reply(200, "OK", captcha);
    return fakes::Reply(200, "OK", baixada.autorizada);
  });
  // Lists the error boxes alone, by the icon bits, so an empty text means no error and a failed
  // check can print the cause.
  auto falhas = [this] {
    std::string texto;
    for (const TDialogCall& c : dialogs.CallsOf(TDialogCallKind::Mensagem))
      if ((c.Flags & 0x30) == 0x10) texto += c.Titulo + ": " + c.Texto + "\n";
    return texto;
  };

  programa.AoCriarPrincipal = [&](TfrmPrincipal& w) {
    db::TConnection& c = TConnectionFactory::GetInstance();
    ASSERT_TRUE(Esperar([&] { return JanelaDeLogin(w) != nullptr; }));
    const std::string b = "`" + banco + "`.";
    ExecSQL(c, "INSERT INTO empresa (razaoSocial, nomeFantasia, cnpj, ie, uf, cidade, codCidade, cep, crt, ambiente, "
               "enviadas, retorno) VALUES ('Loja Exemplo Ltda', 'Loja', '11.222.333/0001-81', '110042490114', 'SP', "
               "'SAO PAULO', '3550308', '01001000', 3, 2, '" + (pasta.Path() / "enviadas").string() + "/', '" +
               (pasta.Path() / "retorno").string() + "/')", true);
    // The table was still empty when the program read the company at its start, so the shared copy
    // is loaded again after the insert.
    CarregarEmpresa(DM1->zqEmpresa, DadosEmpresa);
    for (const auto& [chave, valor] : std::vector<std::pair<std::string, std::string>>{
             {"EmissorNFe", "0"}, {"pastaSchemas", testsupport::PastaSchemasNFe()}, {"TipoCertificado", "0"},
             {"CaminhoCertificado", (pasta.Path() / "certificado.pfx").string()},
             {"SenhaCertificado", certificado.password}})
      SetConfig("NFe", chave, valor, c, true);
    SetConfig("InfoGeral", "URLDownloadXML", vendedor.BaseUrl() + "/services.php", c, true);
    SetConfig("InfoGeral", "ArquivoCADownloadXML", vendedor.CaFile(), c, true);
    ExecSQL(c, "INSERT INTO cidades (codCidade, uf, cidade) VALUES ('3550308', 'SP', 'SAO PAULO') "
               "ON DUPLICATE KEY UPDATE cidade = VALUES(cidade)", true);
    ExecSQL(c, "INSERT INTO aidfs (idAidf, especie, serie, aidf, numInicial, numFinal, ultimoNumero) "
               "VALUES (901, 'NFE', '1', 'NFE', 1, 999999, 0)", true);
    ExecSQL(c, "INSERT INTO produtos (idProduto, idgrupoProduto, nome, un, valVenda, status, tpManufatura) "
               "VALUES (500, 1, 'CAMISETA', 'UN', 4, 'A', 'T')", true);
    // Written as the program stores the date of its daily check, so the two texts can be compared
    // directly.
    const std::string hoje = FormatarDataBR(Date());
    auto verificada = [&] {
      // MAX gives one row even when the setting does not exist yet, and IFNULL makes that an empty
      // text, so Field(0) can be read without testing for the end.
      db::TQuery q(Conn(), "SELECT IFNULL(MAX(valor), '') FROM " + b + "configuracoes WHERE grupo = 'INFOGERAL' AND "
                           "chave = 'VERIFICACAONFE'");
      q.Open();
      return q.Field(0).AsString();
    };

    // The daily check after the login: SEFAZ's status refused, the date stays unwritten.
    sefaz.Script("NfeStatusServico", fakes::TSefazScript::Code(108));
    ASSERT_TRUE(Logar(w, "qelvir", "qelvir")) << w.StatusPanel()->text().toStdString();
    EXPECT_NE(verificada(), hoje);
    // The failure is told once, and it did not keep the login from succeeding.
    ASSERT_EQ(dialogs.CallsOf(TDialogCallKind::Mensagem).size(), 1u) << falhas();
    // Taken as a copy, because the list is cleared a few lines below.
    const TDialogCall falha = dialogs.CallsOf(TDialogCallKind::Mensagem)[0];
    EXPECT_EQ(falha.Texto.rfind("Erro ao verificar comunicação com o servidor da Sefaz.", 0), 0u) << falha.Texto;
    EXPECT_EQ(falha.Titulo, "Radar XML");
    dialogs.Clear();
    // SEFAZ records the acknowledgement of a note it did not authorise itself only when told to.
    sefaz.Script("RecepcaoEvento", fakes::TSefazScript::Items({135}));
    // The next login of the day checks again: the radar's note recorded and acknowledged, the date written.
    w.Acao("LoginLogout1")->trigger();
    ASSERT_TRUE(Logar(w, "qelvir", "qelvir"));
    EXPECT_EQ(falhas(), "");
    // The date is written only now, after a check that succeeded; the failed one had to leave the
    // day open for this second try.
    EXPECT_EQ(verificada(), hoje);
    EXPECT_EQ(Valor("SELECT COUNT(*) FROM " + b + "nfe_radar WHERE situacao = 'A' AND chDFe = '" + doRadar.chave + "'"),
              1);
    ASSERT_EQ(sefaz.RequestsOf("RecepcaoEvento").size(), 1u);
    // 210210 is the acknowledgement; the confirmation further down has to send 210200 instead.
    EXPECT_NE(sefaz.RequestsOf("RecepcaoEvento")[0].dataMessage.find("<tpEvento>210210</tpEvento>"), std::string::npos);

    // Estoque › ImportarXML's: the folder's note listed, checked, its item linked in the links form, imported.
    w.Acao("ImportarXMLs1")->trigger();
    auto* importar = Filho<TfrmImportarXML>(w);
    ASSERT_NE(importar, nullptr);
    dialogs.QueuePasta(xmls.Path().string());
    importar->btnPasta->click();
    ASSERT_EQ(importar->clbNotas->count(), 1) << falhas();
    EXPECT_EQ(importar->clbNotas->item(0)->text().toStdString(), daPasta.chave);
    importar->clbNotas->item(0)->setCheckState(Qt::Checked);
    // The nature is found by its code in brackets at the start of the text, whatever description
    // follows.
    importar->cbNatop->setCurrentIndex(importar->cbNatop->findText("[1]", Qt::MatchStartsWith));
    ASSERT_GT(importar->cbCFOP->count(), 0);
    importar->cbCFOP->setCurrentIndex(0);
    bool vinculou = false;
    // The handler is called again until it returns true, and it returns false while the form is
    // not yet visible. It is registered before the import is clicked, as that click blocks while
    // the form is open.
    WhenModalUntil<TfrmFornecedorProduto>([&](TfrmFornecedorProduto* f) {
      if (!f->isVisible()) return false;
      f->grid->setCurrentCell(0, TfrmFornecedorProduto::colCodigo);
      EscolherNaLista("500");
      f->btnAtribuir->click();
      // The cell is read before OK, because the form's grid is not available once the form has
      // closed.
      vinculou = f->grid->item(0, TfrmFornecedorProduto::colIdProduto)->text() == "500";
      f->BtnOk->click();
      return true;
    });
    importar->BtnOk->click();
    EXPECT_TRUE(vinculou);
    // One note reported, and the count below confirms the row under its key.
    EXPECT_EQ(dialogs.Last().Texto, "1 NFe(s) importada(s) com sucesso.") << falhas();
    EXPECT_EQ(Valor("SELECT COUNT(*) FROM " + b + "movimentacao WHERE chaveNFe = '" + daPasta.chave + "'"), 1);

    // "Download XML" there, the captcha way: the saved note is listed.
    bool baixou = false;
    WhenModalUntil<TfrmDownloadXML>([&](TfrmDownloadXML* d) {
      if (!d->isVisible()) return false;
      // The way without a certificate leads to the vendor's service and its captcha.
      d->rbSemCertificado->setChecked(true);
      d->meChaveAcesso->setFocus();
      QTest::keyClicks(d->meChaveAcesso, QString::fromStdString(baixada.chave));
      QTest::keyClick(d->meChaveAcesso, Qt::Key_Return);
      // The panel shows only when the picture has arrived. Without it the typing is left out,
      // baixou stays false and the check below prints the errors.
      if (d->panelCaptcha->isVisible()) {
        QTest::keyClicks(d->edtCaptcha, "AB12");
        d->btnBaixar->click();
      }
      // The result is taken before the fallback: if the download failed and the window is still
      // open, Cancel closes it so that the click that opened it can return.
      baixou = d->result() == QDialog::Accepted;
      if (d->isVisible()) d->BtnCancel->click();
      return true;
    });
    importar->btnDownloadXML->click();
    EXPECT_TRUE(baixou) << falhas();
    // Still one entry, but another one: the imported note has left the list and the downloaded one
    // has taken its place.
    ASSERT_EQ(importar->clbNotas->count(), 1) << falhas();
    EXPECT_EQ(importar->clbNotas->item(0)->text().toStdString(), baixada.chave);
    // The machine's name arrives in capitals without its space, followed by the typed letters and
    // the note's key.
    EXPECT_EQ(vendedor.Requests().back().body, "id=MAQUINA01&captcha=AB12&chave=" + baixada.chave);
    w.MdiArea()->closeAllSubWindows();
    ASSERT_TRUE(Esperar([&] { return w.QuantidadeFilhos() == 0; }));
    // The entry list shows the imported movement.
    w.Acao("EntradanoEstoque1")->trigger();
    ASSERT_NE(Filho<TlstMovimentacaoNFe>(w), nullptr);
    EXPECT_TRUE(Esperar([&] { return DM1->zqMovimentacao.Locate("chaveNFe", {Variant(daPasta.chave)}); }));
    w.MdiArea()->closeAllSubWindows();
    ASSERT_TRUE(Esperar([&] { return w.QuantidadeFilhos() == 0; }));

    // Estoque › Radar XML: the note listed, confirmed, downloaded through the emitter and imported, its row green.
    EXPECT_TRUE(w.Item("RadarXML1")->EnabledEx());
    // -1 tells a window that never opened from an empty list, which would give 0.
    int linhas = -1;
    std::string chaveDaLinha, depois;
    int painel = -1;
    QColor cor;
    WhenModalUntil<TfrmRadarXML>([&](TfrmRadarXML* r) {
      if (!r->isVisible()) return false;
      linhas = r->grid->rowCount();
      // With no row the steps are skipped and the window is still closed below, so the failure is
      // reported by the check on linhas.
      if (linhas > 0) {
        chaveDaLinha = r->grid->item(0, TfrmRadarXML::colChave)->text().toStdString();
        r->grid->setCurrentCell(0, TfrmRadarXML::colChave);
        // The answer and the simulator's reply are both prepared before the click, which asks and
        // sends within one call.
        dialogs.QueueMensagem(IDYES);
        sefaz.Script("RecepcaoEvento", fakes::TSefazScript::Items({135}));
        r->btnConfirmar->click();
        // Kept here, because the import that follows adds messages of its own and Last() would
        // then give another text.
        depois = dialogs.Last().Texto;
        dialogs.QueueMensagem(IDYES);
        r->btnImportarXML->click();
        painel = r->lgBase->currentIndex();
        // Page 1 holds the import's choices. If the import did not get that far, they are left
        // alone and painel shows where it stopped.
        if (painel == 1) {
          r->cbNatop->setCurrentIndex(r->cbNatop->findText("[1]", Qt::MatchStartsWith));
          r->cbCFOP->setCurrentIndex(0);
          r->btnImportar->click();
          // Read from the cell while the window is open; the colour marks the imported note.
          cor = r->grid->item(0, TfrmRadarXML::colChave)->foreground().color();
        }
      }
      r->BtnOk->click();
      return true;
    });
    w.Acao("RadarXML1")->trigger();
    EXPECT_EQ(falhas(), "");
    ASSERT_EQ(linhas, 1);
    EXPECT_EQ(chaveDaLinha, doRadar.chave);
    EXPECT_EQ(depois, "NFe confirmada com sucesso.");
    EXPECT_EQ(painel, 1);
    EXPECT_EQ(cor, QColor(Qt::darkGreen));
    EXPECT_EQ(Valor("SELECT COUNT(*) FROM " + b + "movimentacao WHERE chaveNFe = '" + doRadar.chave + "'"), 1);
    const auto eventos = sefaz.RequestsOf("RecepcaoEvento");
    // Two events in all: the acknowledgement after the login and the confirmation from the window.
    // The import itself sent no other.
    ASSERT_EQ(eventos.size(), 2u);
    EXPECT_NE(eventos[1].dataMessage.find("<tpEvento>210200</tpEvento>"), std::string::npos);

    dialogs.QueueMensagem(6);
    QTimer::singleShot(0, w.Acao("Sair"), &QAction::trigger);
    Modal(nullptr);
  };
  EXPECT_EQ(ExecutarPrograma(programa), 0);
  DescartarEmissores();
  // These replacements are process-wide and would reach the next test; the sleep handler in
  // particular refers to a vector that ends with this one.
  SetMachineIdSource(nullptr);
  SetSleepHandler(nullptr);
  SetPrivateTempFolder("");
}

// The price maintenance of a saved purchase through the real windows: Estoque › Entrada no Estoque, the
// movement's window, "Calc. Prec. Venda", "Calcular" and "Gravar" write the product's prices.
TEST_F(Programa, ThePriceMaintenanceOfASavedEntryWritesTheProductsPrices) {
  std::string precos;
  programa.AoCriarPrincipal = [&](TfrmPrincipal& w) {
    db::TConnection& c = TConnectionFactory::GetInstance();
    ASSERT_TRUE(Esperar([&] { return JanelaDeLogin(w) != nullptr; }));
    ASSERT_TRUE(Logar(w, "qelvir", "qelvir"));
    // REPLACE works whether or not the new database already holds a group 1, where a plain INSERT
    // could clash.
    ExecSQL(c, "REPLACE INTO grupo_produtos (idgrupoProduto, descricao, tipo, SubTipo) VALUES (1, 'MERCEARIA', 'P', "
               "'00')", true);
    // The old prices differ from the expected ones: 7 has to become 8.50 and 9 has to become 8.50
    // x 1.20 = 10.20, so a row left unchanged cannot pass.
    ExecSQL(c, "INSERT INTO produtos (idProduto, idgrupoProduto, nome, valCompra, valVenda, valAquisicao, pFrete, "
               "pLucro) VALUES (4, 1, 'FEIJAO', 7, 9, 0, NULL, 20)", true);
    ExecSQL(c, "INSERT INTO movimentacao (idMovimentacao, modoMov, tpNota, stMov, dtMovimentacao, dtEmissao, idNatOp) "
               "VALUES (1, 'E', 'NFe', 'M', CURDATE(), CURDATE(), 1)", true);
    ExecSQL(c, "INSERT INTO itens (idMovimentacaoItem, idMovimentacao, idItem, idProduto, qtde, valUn, cancelado) "
               "VALUES (10, 1, 1, 4, 1, 8.5, 'N')", true);
    w.Acao("EntradanoEstoque1")->trigger();
    auto* lista = Filho<TlstMovimentacaoNFe>(w);
    ASSERT_NE(lista, nullptr);
    lista->cbSituacao->setCurrentIndex(0);
    ASSERT_TRUE(Esperar([&] { return DM1->zqMovimentacao.Locate("idMovimentacao", {Variant(int64_t{1})}); }));
    lista->BtnEdit->click();
    auto* nota = Filho<TfmdMovimentacaoNFe>(w);
    ASSERT_NE(nota, nullptr);
    // isVisibleTo asks whether the button would show together with its form, so the answer does
    // not depend on the form being uncovered.
    ASSERT_TRUE(nota->btnCalcPreco->isVisibleTo(nota));
    nota->btnCalcPreco->click();
    auto* manutencao = Filho<TfrmManutencaoPreco>(w);
    ASSERT_NE(manutencao, nullptr) << (dialogs.Calls().empty() ? std::string() : dialogs.Last().Texto);
    EXPECT_EQ(manutencao->windowTitle(), QString::fromUtf8("Manutenção de Preços"));
    // Makes sure that the item's row is loaded and current before the prices are calculated.
    ASSERT_TRUE(DM1->zqItens.Locate("idProduto", {Variant(int64_t{4})}));
    manutencao->btnCalcular->click();
    // The calculated prices stay in the window until "Gravar" is confirmed, so the Yes is queued
    // between the two clicks.
    dialogs.QueueMensagem(IDYES);
    manutencao->btnGravar->click();
    EXPECT_EQ(dialogs.CallsOf(TDialogCallKind::Mensagem).back().Texto, "Deseja gravar as alterações dos registros?");
    ASSERT_TRUE(Esperar([&] { return Filho<TfrmManutencaoPreco>(w) == nullptr; }));
    {
      db::TQuery q(Conn(), "SELECT CONCAT_WS('|', valCompra, valAquisicao, pLucro, valVenda) FROM `" + banco +
                               "`.produtos WHERE idProduto = 4");
      q.Open();
      precos = q.Eof() ? "<none>" : q.Field(0).AsString();
    }
    FecharTudoESair(w);
  };
  EXPECT_EQ(ExecutarPrograma(programa), 0);
  // 8.50 bought, no freight, 20 % profit.
  EXPECT_EQ(precos, "8.500|8.500|20.000|10.200");
  for (const TDialogCall& c : dialogs.CallsOf(TDialogCallKind::Mensagem))
    EXPECT_NE(c.Flags & 0x30, 0x10) << "error box: " << c.Titulo << ": " << c.Texto;
}

TEST(ProgramaProcesso, CoreDumpsAreOffAfterTheStartCall) {
  // Switched on first, so that the 0 read below must come from the call under test and not from
  // how the process was started.
  ASSERT_EQ(prctl(PR_SET_DUMPABLE, 1, 0, 0, 0), 0);
  EXPECT_TRUE(DesligarDespejosDeMemoria());
  EXPECT_EQ(prctl(PR_GET_DUMPABLE, 0, 0, 0, 0), 0);
  prctl(PR_SET_DUMPABLE, 1, 0, 0, 0);  // the rest of this process as it was
}

// Gives the TEST_P test its three runs; the TEST_F tests of the same fixture still run once.
INSTANTIATE_TEST_SUITE_P(EnderecoDeAtualizacao, Programa,
                         ::testing::Values(TEndereco::Nenhum, TEndereco::Http, TEndereco::Inalcancavel),
                         [](const ::testing::TestParamInfo<TEndereco>& i) {
                           // GoogleTest allows only letters, digits and underscores in these
                           // names, so each value is spelled out as a plain word.
                           return i.param == TEndereco::Nenhum ? std::string("Nenhum")
                                  : i.param == TEndereco::Http ? std::string("Http")
                                                               : std::string("Inalcancavel");
                         });

// The period's fiscal files through the real window: Estoque › EFD/SINTEGRA on a configured company, January 2024,
// both files written into the chosen folder, their archive uploaded to the vendor's file service of
// InfoGeral/url and the accountant told by mail.
TEST_F(Programa, TheFiscalFilesWindowWritesTheEfdAndSintegraFilesAndDeliversThem) {
  testsupport::TempDir destino;
  fakes::THttpStub servico{Tls()};
  // Plays both ends of the delivery: a request that mentions enviosped asks for the upload address
  // and gets one on this same stub; the upload then gets the receipt.
  servico.SetHandler([&servico](const fakes::TStubRequest& r) {
    if (r.body.find("enviosped") != std::string::npos) return fakes::Reply(200, "OK", servico.BaseUrl() + "/recebe");
    return fakes::Reply(200, "OK", "Arquivo recebido");
  });
  fakes::TSmtpStubOptions seguro;
  seguro.security = fakes::TSmtpSecurity::StartTls;
  fakes::TSmtpStub smtp(seguro);
  const fs::path ca = segredo.Path() / "ca_entrega.pem";
  // The delivery takes a single authority file for the upload and for the mail, so the authorities
  // of both stubs are joined in one.
  WriteFileBytes(ca, ReadFileBytes(servico.CaFile()) + ReadFileBytes(smtp.CaFile()));
  bool propriedades = false;
  programa.AoCriarPrincipal = [&](TfrmPrincipal& w) {
    db::TConnection& c = TConnectionFactory::GetInstance();
    ASSERT_TRUE(Esperar([&] { return JanelaDeLogin(w) != nullptr; }));
    ExecSQL(c, "INSERT INTO empresa (razaoSocial, nomeFantasia, cnpj, ie, uf, cidade, codCidade, cep, crt, ambiente, "
               "perfil, diaPagamentoICMS, contadorEMail) VALUES ('Loja Exemplo Ltda', 'Loja', '11.222.333/0001-81', "
               "'110042490114', 'SP', 'SAO PAULO', '3550308', '01001000', 3, 2, 'A', 10, "
               "'contabil@escritorio.cnt.br')", true);
    CarregarEmpresa(DM1->zqEmpresa, DadosEmpresa);
    for (const auto& [grupo, chave, valor] : std::vector<std::tuple<std::string, std::string, std::string>>{
             {"InfoGeral", "url", servico.BaseUrl() + "/services.php"},
             {"Email", "NomeRemetente", "Loja Exemplo"},
             {"Email", "EmailRemetente", "envio@loja.com.br"},
             {"Email", "SenhaEmail", "segredo"},
             {"Email", "ServidorSMTP", "127.0.0.1"},
             {"Email", "PortaEmail", std::to_string(smtp.Port())}})
      SetConfig(grupo, chave, valor, c, true);
    ASSERT_TRUE(Logar(w, "qelvir", "qelvir"));
    // Clears what the start and the login showed, so the texts collected at the end belong to the
    // export.
    dialogs.Clear();

    w.Acao("EfdSontegra1")->trigger();
    auto* sped = Filho<TfrmSped>(w);
    ASSERT_NE(sped, nullptr);
    // Both properties are read while the window exists and checked after the run.
    propriedades = !sped->property("GravarDadosECF").toBool() && !sped->property("GravarDadosLMC").toBool();
    // The program trusts the system's roots; the stubs' own stand in for them here.
    sped->PrepararEntrega = [&ca](TEntregaArquivos& e) { e.ArquivoCA = ca.string(); };
    sped->mcInicio->setSelectedDate(QDate(2024, 1, 1));
    sped->mcFim->setSelectedDate(QDate(2024, 1, 31));
    // Setting a date from code does not send the calendar's click signal, so the click's handler
    // is called directly to make the period take effect.
    sped->mcFimClick();
    sped->cbEfd->setChecked(true);
    sped->cbSintegra->setChecked(true);
    // The answers are queued in the order of the questions: the folder, the notice that the mail
    // was sent, then whether to open the folder.
    dialogs.QueuePasta(destino.Path().string());
    dialogs.QueueMensagem(IDOK);  // "Email enviado com sucesso."
    dialogs.QueueMensagem(IDNO);  // no file manager
    sped->btnGerar->click();
    FecharTudoESair(w);
  };
  EXPECT_EQ(ExecutarPrograma(programa), 0);
  programatest::DescartarEmissores();
  EXPECT_TRUE(propriedades);
  std::vector<std::string> textos;
  for (const TDialogCall& c : dialogs.CallsOf(TDialogCallKind::Mensagem)) {
    textos.push_back(c.Texto);
    EXPECT_NE(c.Flags & 0x30, 0x10) << "error box: " << c.Titulo << ": " << c.Texto;
  }
  EXPECT_NE(std::find(textos.begin(), textos.end(), "Email enviado com sucesso."), textos.end());
  EXPECT_NE(std::find(textos.begin(), textos.end(), "Deseja ir para o local do(s) arquivo(s)?"), textos.end());
  // The names carry the first and the last day of the period, and the archive takes the name of
  // the EFD file.
  for (const char* nome : {"EFD_20240101_20240131.txt", "SINTEGRA_20240101_20240131.txt", "EFD_20240101_20240131.zip"})
    EXPECT_TRUE(fs::exists(destino.Path() / nome)) << nome;
  // An EFD file has to open with its 0000 record, so this shows more than that a file exists.
  EXPECT_EQ(ReadFileBytes(destino.Path() / "EFD_20240101_20240131.txt").rfind("|0000|", 0), 0u);
  const auto pedidos = servico.Requests();
  // First the question for the address, then the upload to the address it returned; a third
  // request would mean a repeated delivery.
  ASSERT_EQ(pedidos.size(), 2u);
  EXPECT_EQ(pedidos[0].target, "/services.php");
  EXPECT_EQ(pedidos[1].target, "/recebe");
  EXPECT_NE(pedidos[1].body.find("filename=\"EFD_20240101_20240131.zip\""), std::string::npos);
  // One message, which has to name the accountant's address taken from the company's row.
  ASSERT_EQ(smtp.Messages().size(), 1u);
  EXPECT_NE(smtp.Messages()[0].data.find("contabil@escritorio.cnt.br"), std::string::npos);
}

// The company of the fiscal steps, its in-process emitter on the SEFAZ simulator, and the customer and product that
// an exit note needs: the company of SP with its folders, certificate and AIDF, a customer of SP registered with
// its documents and address, a product in stock with its exit taxes, and a cash payment form.
struct TEmissaoNoSimulador {
  // Run before the program starts, because the files have to lie in the program folder by then.
  // The waits of the emitter are replaced by nothing, so the issue takes no extra time.
  TEmissaoNoSimulador(const fs::path& pasta) : pasta(pasta) {
    sefaz.WriteEndpointFile(pasta / "DAZoNFeServicos.ini", true);
    fs::copy_file(sefaz.CaFile(), pasta / "CertificadosConfiaveis.pem");
    certificado = sefaz.IssueTaxpayer(programatest::kCnpjEmpresa);
    std::ofstream(pasta / "certificado.pfx", std::ios::binary) << certificado.pkcs12;
    for (const char* sub : {"enviadas", "retorno"}) fs::create_directories(pasta / sub);
    SetPrivateTempFolder(temporaria.Path().string());
    SetSleepHandler([](int) {});
  }
  // Puts the process-wide settings back however the test ends, a failed ASSERT included. The body
  // runs before the members are destroyed, so the emitters go while the simulator and the
  // temporary folder still exist.
  ~TEmissaoNoSimulador() {
    programatest::DescartarEmissores();
    SetSleepHandler(nullptr);
    SetPrivateTempFolder("");
  }
  // Inside the running program, on its connection.
  void Semear(db::TConnection& c) const {
    // Needs the data module, so it is called from AoCriarPrincipal once the login window has come
    // up and not before ExecutarPrograma.
    ExecSQL(c, "INSERT INTO empresa (razaoSocial, nomeFantasia, cnpj, ie, uf, cidade, codCidade, cep, crt, ambiente, "
               "logradouro, numero, bairro, tel, enviadas, retorno) VALUES ('Loja Exemplo Ltda', 'Loja', "
               "'11.222.333/0001-81', '110042490114', 'SP', 'SAO PAULO', '3550308', '01001000', 3, 2, 'RUA DAS FLORES', "
               "'100', 'CENTRO', '1133334444', '" + (pasta / "enviadas").string() + "/', '" + (pasta / "retorno").string() +
               "/')", true);
    // Refreshes the shared company data, which was read from an empty table when the program
    // started.
    CarregarEmpresa(DM1->zqEmpresa, DadosEmpresa);
    for (const auto& [chave, valor] : std::vector<std::pair<std::string, std::string>>{
             {"EmissorNFe", "0"}, {"pastaSchemas", testsupport::PastaSchemasNFe()}, {"TipoCertificado", "0"},
             {"CaminhoCertificado", (pasta / "certificado.pfx").string()}, {"SenhaCertificado", certificado.password}})
      SetConfig("NFe", chave, valor, c, true);
    ExecSQL(c, "INSERT INTO cidades (codCidade, uf, cidade) VALUES ('3550308', 'SP', 'SAO PAULO') "
               "ON DUPLICATE KEY UPDATE cidade = VALUES(cidade)", true);
    ExecSQL(c, "INSERT IGNORE INTO paises (codPais, pais) VALUES ('1058', 'BRASIL')", true);
    ExecSQL(c, "INSERT INTO aidfs (idAidf, especie, serie, aidf, numInicial, numFinal, ultimoNumero, dtInicio, dtFim) "
               "VALUES (901, 'NFE', '1', 'NFE', 1, 999999, 0, '2000-01-01', '2099-12-31')", true);
    ExecSQL(c, "REPLACE INTO grupo_produtos (idgrupoProduto, descricao, tipo, SubTipo) VALUES (1, 'MERCEARIA', 'P', "
               "'00')", true);
    ExecSQL(c, "REPLACE INTO ncm (codNcm, descricao) VALUES ('96081000', 'CANETAS ESFEROGRAFICAS')", true);
    // Sold at 25 and bought at 10, so the totals show which price was taken: two units of an exit
    // make 50, not 20.
    ExecSQL(c, "INSERT INTO produtos (idProduto, idgrupoProduto, nome, un, ncm, valVenda, valCompra, status, "
               "tpManufatura, origem, cstICMS, pICMS, cstPIS, pPIS, cstCOFINS, pCOFINS, cstIPI, pIPI) VALUES (130, 1, "
               "'CANETA VERDE', 'UN', '96081000', 25, 10, 'A', 'T', 0, '000', 18, '01', 0.65, '01', 3, '53', 0)", true);
    // A stock of 100 is more than any exit here needs.
    ExecSQL(c, "INSERT INTO produtos_estoque (idProduto, estoque) VALUES (130, 100) "
               "ON DUPLICATE KEY UPDATE estoque = VALUES(estoque)", true);
    ExecSQL(c, "INSERT INTO pessoas (idPessoa, tipo, tpCliente, razaoSocial, nomeFantasia, cpfCnpj, rgIe, codCidade, "
               "codPais, bairro, logradouro, numero, cep, tel, status) VALUES (910, 'J', 'S', 'CLIENTE COMPRADOR LTDA', "
               "'COMPRADOR', '45997418000153', '110042490114', '3550308', '1058', 'CENTRO', 'RUA B', '20', '01002000', "
               "'1122221111', 'A')", true);
    ExecSQL(c, "REPLACE INTO tipo_pg (codTipoPg, descricao, tPag) VALUES ('Z1', 'DINHEIRO', 1)", true);
  }

  fs::path pasta;
  fakes::TSefazSimulator sefaz;
  fakes::TTaxpayerCertificate certificado;
  testsupport::TempDir temporaria;
};

// An exit through the real windows, issued from its list: Estoque › Saída no Estoque, the movement window with the
// nature, the customer by its code, an item through the item window, two instalments through "Gerar Parcelas",
// "Salvar", then "Gerar NFe" on its row: SEFAZ authorises it and the row turns green.
TEST_F(Programa, AnExitWithInstalmentsIsSavedAndIssuedFromTheStockList) {
  // Today at noon on the shop's clock.
  const TDateTime meioDia = DateOf(Now()) + 0.5;
  // With the clock held at noon, a run around midnight cannot put the movement, its due dates and
  // the issue on different days.
  SetNowSource([meioDia] { return meioDia; });
  // Gives the real clock back when the test is left, also through a failed ASSERT. It is declared
  // before emissao and so is destroyed after it.
  struct TRelogioDeVolta {
    ~TRelogioDeVolta() { SetNowSource(nullptr); }
  } relogioDeVolta;
  TEmissaoNoSimulador emissao(pasta.Path());
  std::string situacao, contas, cor;
  std::string chave;
  programa.AoCriarPrincipal = [&](TfrmPrincipal& w) {
    db::TConnection& c = TConnectionFactory::GetInstance();
    ASSERT_TRUE(Esperar([&] { return JanelaDeLogin(w) != nullptr; }));
    ASSERT_TRUE(Logar(w, "qelvir", "qelvir"));
    emissao.Semear(c);
    // The latest message, or an empty text when there is none, since Last() needs at least one; it
    // explains a failed step.
    auto ultima = [this] { return dialogs.Calls().empty() ? std::string() : dialogs.Last().Texto; };

    w.Acao("SadanoEstoqu1")->trigger();
    auto* lista = Filho<TlstMovimentacaoNFe>(w);
    ASSERT_NE(lista, nullptr);
    lista->BtnAdd->click();
    auto* nota = Filho<TfmdMovimentacaoNFe>(w);
    ASSERT_NE(nota, nullptr) << ultima();
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    // The nature chosen and left, then the customer's code typed and left.
    nota->cbNatOp->setFocus();
    nota->cbNatOp->setCurrentIndex(nota->cbNatOp->findText("[2]", Qt::MatchStartsWith));
    // findText gives -1 when nothing matches, which would leave the box without a choice, so this
    // is checked before going on.
    ASSERT_GE(nota->cbNatOp->currentIndex(), 0);
    nota->dbeNome->setFocus();
    // A code typed in the name field is looked up when the focus leaves it; the wait below is for
    // the name that replaces it.
    QTest::keyClicks(nota->dbeNome, "910");
    nota->BtnOk->setFocus();
    ASSERT_TRUE(Esperar([] { return DM1->zqMovimentacao.FieldByName("nomePessoa").AsString() == "CLIENTE COMPRADOR LTDA"; }))
        << DM1->zqMovimentacao.FieldByName("nomePessoa").AsString() << " " << ultima();
    {
      // The item window's product look-up, opened at once, is left without a choice; the code goes into the quick
      // search, two units, OK, no other item.
      QTimer fechador;
      // Closes the product look-up, which would otherwise block the click on BtnAdd, and is
      // stopped as soon as the item window is there.
      QObject::connect(&fechador, &QTimer::timeout, [] {
        if (QWidget* m = QApplication::activeModalWidget()) m->close();
      });
      fechador.start(20);
      nota->BtnAdd->click();
      auto* item = Filho<TfchMovimentacaoNFe>(w);
      fechador.stop();
      ASSERT_NE(item, nullptr) << ultima();
      w.activateWindow();
      ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
      item->edtBuscaRapida->setFocus();
      QTest::keyClicks(item->edtBuscaRapida, "130");
      QTest::keyClick(item->edtBuscaRapida, Qt::Key_Return);
      ASSERT_EQ(DM1->zqItens.FieldByName("idProduto").AsLargeInt(), 130) << ultima();
      item->dbEdtQtde->setFocus();
      item->dbEdtQtde->selectAll();
      QTest::keyClicks(item->dbEdtQtde, "2");
      item->BtnOk->setFocus();
      // 2 x 25 = 50: an exit takes the sale price.
      EXPECT_EQ(DM1->zqItens.FieldByName("subTotal").AsCurrency(), Currency(50));
      dialogs.QueueMensagem(IDNO);  // no other item
      item->BtnOk->click();
      ASSERT_TRUE(Esperar([&] { return Filho<TfchMovimentacaoNFe>(w) == nullptr; })) << ultima();
    }
    EXPECT_EQ(DM1->zqMovimentacao.FieldByName("totalLiquido").AsCurrency(), Currency(50));
    // "Parcelamento": two instalments in cash after a down payment.
    nota->pgcAbas->setCurrentWidget(nota->tabParcelamento);
    nota->edtQtdeParcelas->setValue(2);
    nota->cbEntrada->setCurrentIndex(nota->cbEntrada->findText("SIM"));
    ASSERT_GE(nota->cbEntrada->currentIndex(), 0);
    nota->cbFormaPagamento->setCurrentIndex(nota->cbFormaPagamento->findText("[Z1]", Qt::MatchStartsWith));
    ASSERT_GE(nota->cbFormaPagamento->currentIndex(), 0);
    dialogs.Clear();
    // The click on the next line asks for confirmation before it makes the instalments.
    dialogs.QueueMensagem(IDYES);
    nota->btnGerarPercelas->click();
    // Two instalments and the down payment make three accounts.
    EXPECT_EQ(nota->zqContas->RecordCount(), 3) << ultima();
    nota->BtnOk->click();
    ASSERT_TRUE(Esperar([&] { return Filho<TfmdMovimentacaoNFe>(w) == nullptr; })) << ultima();
    // The newest movement is the one just saved, because the database began without any.
    const int64_t id = Valor("SELECT MAX(idMovimentacao) FROM `" + banco + "`.movimentacao");
    {
      // Joins the accounts in the order of their due dates, each as its type letter and value, so
      // that one comparison covers number, order and amounts.
      db::TQuery q(Conn(), "SELECT GROUP_CONCAT(CONCAT(tipo, valor) ORDER BY dtVencimento SEPARATOR ' ') FROM `" +
                               banco + "`.contas WHERE tpOrigem = 'MOV' AND idOrigem = " + std::to_string(id));
      q.Open();
      contas = q.Field(0).AsString();
    }

    // "Gerar NFe" on its row.
    ASSERT_TRUE(Esperar([&] { return DM1->zqMovimentacao.Locate("idMovimentacao", {Variant(id)}); }));
    dialogs.Clear();
    lista->btnNFe->click();
    {
      // A fresh transaction, so that the read sees the row as the issue left it.
      Conn().Rollback();
      db::TQuery q(Conn(), "SELECT CONCAT(stMov, '|', IFNULL(chaveNFe, '')) FROM `" + banco +
                               "`.movimentacao WHERE idMovimentacao = " + std::to_string(id));
      q.Open();
      const std::string linha = q.Field(0).AsString();
      // The row reads as one letter, a bar and the key: position 0 is the situation, and the key
      // begins at position 2. A missing key gives an empty text.
      situacao = linha.substr(0, 1);
      chave = linha.substr(2);
    }
    ASSERT_TRUE(DM1->zqMovimentacao.Locate("idMovimentacao", {Variant(id)}));
    // The colour is asked from the grid's model. RecNo counts from 1 and the model's rows from 0,
    // hence the minus 1.
    ui::TDataSetModel& modelo = lista->cxGrid1DBTableView1->Model();
    cor = modelo.data(modelo.index(DM1->zqMovimentacao.RecNo() - 1, 0), Qt::ForegroundRole)
              .value<QColor>()
              .name()
              .toStdString();
    w.MdiArea()->closeAllSubWindows();
    ASSERT_TRUE(Esperar([&] { return w.QuantidadeFilhos() == 0; }));
    dialogs.QueueMensagem(6);
    QTimer::singleShot(0, w.Acao("Sair"), &QAction::trigger);
    Modal(nullptr);
  };
  EXPECT_EQ(ExecutarPrograma(programa), 0);
  // 50.00 in three parts is 16.67 twice and 16.66 for the last, which takes the rounding: 16.67 +
  // 16.67 + 16.66 = 50.00.
  EXPECT_EQ(contas, "C16.67 C16.67 C16.66") << "the down payment and two instalments of 50.00, adding up to it";
  EXPECT_EQ(situacao, "E");
  // An access key has 44 digits; the simulator is then asked for the note under exactly this key.
  ASSERT_EQ(chave.size(), 44u);
  EXPECT_EQ(emissao.sefaz.Note(chave).cStat, 100);
  EXPECT_EQ(cor, QColor(Qt::darkGreen).name().toStdString());
  for (const TDialogCall& c : dialogs.CallsOf(TDialogCallKind::Mensagem))
    EXPECT_NE(c.Flags & 0x30, 0x10) << "error box: " << c.Titulo << ": " << c.Texto;
}


// The issue wizard's item form through the real windows: Estoque › Emissão de NF-e, the header and the recipient
// pages, "ADICIONAR ITEM" opening the program's item form, the product chosen in the real product list, "ADICIONAR"
// answered No: the wizard lists the item with its totals.
TEST_F(Programa, TheIssueWizardAddsAnItemChosenInTheProductList) {
  TEmissaoNoSimulador emissao(pasta.Path());
  // Filled by the steps inside the wizard and checked after the run, so a failed step cannot leave
  // a modal window open.
  std::string pagina, ficha, lista, item, total, pergunta;
  int linhas = -1;
  Currency valor;
  programa.AoCriarPrincipal = [&](TfrmPrincipal& w) {
    db::TConnection& c = TConnectionFactory::GetInstance();
    ASSERT_TRUE(Esperar([&] { return JanelaDeLogin(w) != nullptr; }));
    ASSERT_TRUE(Logar(w, "qelvir", "qelvir"));
    emissao.Semear(c);
    QTimer assistente;
    QObject::connect(&assistente, &QTimer::timeout, [&] {
      auto* j = qobject_cast<TfrmEmissaoNFe*>(QApplication::activeModalWidget());
      if (!j || !j->isVisible()) return;
      assistente.stop();
      j->cbNatOp->setCurrentIndex(j->cbNatOp->findText("[2]", Qt::MatchStartsWith));
      // Looks at the current card anew at each call, because the page changes between the calls.
      auto prosseguir = [j] {
        for (QPushButton* b : j->cardPanel->currentWidget()->findChildren<QPushButton*>())
          if (b->text() == "PROSSEGUIR") QTest::mouseClick(b, Qt::LeftButton);
      };
      prosseguir();
      // The recipient is already registered by Semear, so typing the number and Enter take it from
      // the database without the public service.
      if (j->cardPanel->currentWidget() == j->crdRemetente) {
        QTest::keyClicks(j->dbEditEx20, "45.997.418/0001-53");
        QTest::keyClick(j->dbEditEx20, Qt::Key_Return);
      }
      // Goes on until the items page comes, at most four times; a page that does not move on ends
      // the loop, so a refused page cannot keep it turning.
      for (int passo = 0; passo < 4 && j->cardPanel->currentWidget() != j->crdItens; ++passo) {
        QWidget* antes = j->cardPanel->currentWidget();
        prosseguir();
        if (j->cardPanel->currentWidget() == antes) break;
      }
      pagina = j->cardPanel->currentWidget()->objectName().toStdString();
      // Closes the wizard from wherever it stopped, so that the menu action returns and the check
      // on pagina names the page.
      if (j->cardPanel->currentWidget() != j->crdItens) return j->reject();
      // Two handlers are nested: this one is registered before the button that opens the item
      // form, and the one inside it before the button that opens the product list. Each of those
      // clicks blocks until its window has closed.
      WhenModalUntil<TfchAdicaoItemNfe>([&](TfchAdicaoItemNfe* f) {
        if (!f->isVisible()) return false;
        ficha = f->metaObject()->className();
        // The product list of the stock look-up, narrowed by the name typed there.
        WhenModalUntil<TlstAuxiliar>([&](TlstAuxiliar* l) {
          if (!l->isVisible()) return false;
          lista = l->windowTitle().toStdString();
          l->SetFiltro("CANETA", false);
          // OK is used only when the filter left a row; otherwise Cancel closes the list, and the
          // missing product shows in item.
          if (l->zrqAuxiliar().RecordCount() > 0) l->BtnOk()->click();
          else l->BtnCancel()->click();
          return true;
        });
        f->btnAddProduto->click();
        // Read before "ADICIONAR" posts the row, while the chosen product is still the one being
        // edited.
        item = DM1->zqItens.FieldByName("nome").AsString();
        dialogs.QueueMensagem(IDNO);
        f->btnAdd->click();
        pergunta = dialogs.Calls().empty() ? std::string() : dialogs.Last().Texto;
        // A form that did not close by itself is rejected, so the wizard's click can return.
        if (f->isVisible()) f->reject();
        return true;
      });
      QTest::mouseClick(j->btnAddItem, Qt::LeftButton);
      // Taken before reject(), which drops the movement together with its item.
      linhas = DM1->zqItens.RecordCount();
      total = j->dbeTotal->text().toStdString();
      valor = DM1->zqMovimentacao.FieldByName("totalLiquido").AsCurrency();
      j->reject();
    });
    assistente.start(20);
    w.Acao("EmissodeNFe1")->trigger();
    dialogs.QueueMensagem(6);
    QTimer::singleShot(0, w.Acao("Sair"), &QAction::trigger);
    Modal(nullptr);
  };
  EXPECT_EQ(ExecutarPrograma(programa), 0);
  EXPECT_EQ(pagina, "crdItens") << (dialogs.Calls().empty() ? std::string() : dialogs.Last().Texto);
  EXPECT_EQ(ficha, "TfchAdicaoItemNfe");
  EXPECT_FALSE(lista.empty());
  EXPECT_EQ(item, "CANETA VERDE");
  EXPECT_EQ(pergunta, "Deseja inserir outro registro?");
  EXPECT_EQ(linhas, 1);
  // Only the start of the shown total is compared, so its decimals do not matter here; the field's
  // exact value is checked on the next line.
  EXPECT_EQ(total.rfind("25", 0), 0u) << total;
  EXPECT_EQ(valor, Currency(25));
  for (const TDialogCall& c : dialogs.CallsOf(TDialogCallKind::Mensagem))
    EXPECT_NE(c.Flags & 0x30, 0x10) << "error box: " << c.Titulo << ": " << c.Texto;
}

}  // namespace
