// The program in-process exactly as the executable wires it, from an empty program folder and an empty
// database to the logged-in main window, through its windows and out again; any error box fails it.
#include "app/program.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QStackedWidget>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <sys/prctl.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>

#include "base/config_ini.h"
#include "base/file_routines.h"
#include "base/empresa.h"
#include "base/forms/combo_box_ex2.h"
#include "base/forms/db_edit_ex.h"
#include "base/forms/main_menu_ex.h"
#include "base/scripted_dialogs.h"
#include "database/data_module.h"
#include "database/email_settings.h"
#include "database/sql_helpers.h"
#include "devices/posprinter/dialects/pos_printer_hook.h"
#include "entities/contas_origem.h"
#include "fiscal/nfe/emission/forms/frm_emissao_nfe.h"
#include "fiscal/toolkit/dfe_util.h"
#include "movements/forms/fch_movimentacao_nfe.h"
#include "movements/forms/fmd_movimentacao_nfe.h"
#include "movements/forms/lst_movimentacao_nfe.h"
#include "payments/tef/sitef.h"
#include "payments/tef/tefd.h"
#include "fakes/http_stub.h"
#include "platform/access/access_control.h"
#include "platform/access/forms/frm_acesso.h"
#include "platform/access/forms/frm_login_window.h"
#include "platform/db/query.h"
#include "platform/crypto/secret_protection.h"
#include "platform/net/connectivity.h"
#include "platform/rtl/app_paths.h"
#include "base/scrambler.h"
#include "registry/forms/fch_grupo_produtos.h"
#include "registry/forms/fch_marcas.h"
#include "registry/forms/frm_configuracoes.h"
#include "registry/forms/frm_configuracoes_livres.h"
#include "registry/forms/lst_aidf.h"
#include "registry/forms/lst_categorias.h"
#include "registry/forms/lst_cfop.h"
#include "registry/forms/lst_grupo_produtos.h"
#include "registry/forms/lst_marcas.h"
#include "registry/forms/lst_natureza_operacao.h"
#include "registry/forms/lst_ncm.h"
#include "registry/forms/lst_pessoas.h"
#include "registry/forms/lst_protudos.h"
#include "sale/forms/frm_venda_balcao.h"
#include "sale/venda.h"
#include "shell/forms/frm_principal.h"
#include "shell/forms/shell_windows.h"
#include "support/db_test.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

class Online : public net::IConnectivity {
 public:
  bool Connected() const override { return true; }
};

fakes::TStubOptions Tls() {
  fakes::TStubOptions o;
  o.tls = true;
  return o;
}

enum class TEndereco { Nenhum, Http, Inalcancavel };

class Programa : public testsupport::DbTest, public ::testing::WithParamInterface<TEndereco> {
 protected:
  void SetUp() override {
    DbTest::SetUp();
    if (HasFatalFailure()) return;
    SetApplicationFolder(pasta.Path().string());
    SetExecutableVersionInfo([](const std::string& k) {
      return k == "FileVersion" ? std::string("4.0.0.12") : k == "COD" ? std::string("VLMR") : std::string();
    });
    banco = DatabaseName() + "_prog";
    // The environment scripts/run gives the program, pointing at the test server.
    const db::TConnectionParams p = testsupport::ServerParams();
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
    programa.Servicos.Dialogos = &dialogs;
    programa.Servicos.Conectividade = &online;
    programa.Servicos.CaAtualizacao = stub.CaFile();
    crypto::SetArquivoChaveSegredos((segredo.Path() / "segredos.chave").string());
  }
  void TearDown() override {
    for (const char* n : {"VELMORA_DB_SOCKET", "VELMORA_DB_HOST", "VELMORA_DB_PORT", "VELMORA_DB_USER",
                          "VELMORA_DB_PASSWORD_FILE", "VELMORA_DB_NAME"})
      unsetenv(n);
    Conn().ExecDirect("DROP DATABASE IF EXISTS `" + banco + "`");
    crypto::SetArquivoChaveSegredos("");
    TConfigIni::DeleteInstance();
    ArquivoConfig.clear();
    SetExecutableVersionInfo(nullptr);
    SetApplicationFolder("");
    SetApplicationTitle("");
    DbTest::TearDown();
  }
  static void Definir(const char* nome, const std::string& valor) {
    if (valor.empty()) unsetenv(nome);
    else setenv(nome, valor.c_str(), 1);
  }

  // Runs the events until the condition holds; false when it never does within a generous bound.
  static bool Esperar(const std::function<bool()>& condicao) {
    for (int i = 0; i < 12000 && !condicao(); ++i) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
      QThread::msleep(5);
    }
    return condicao();
  }
  static TfrmLoginWindow* JanelaDeLogin(TfrmPrincipal& w) {
    for (QMdiSubWindow* sub : w.MdiArea()->subWindowList())
      if (auto* login = qobject_cast<TfrmLoginWindow*>(sub->widget())) return login;
    return nullptr;
  }
  // Types into the real login window and waits until the main window has taken the operator in.
  static bool Logar(TfrmPrincipal& w, const std::string& login, const std::string& senha) {
    if (!Esperar([&] { return JanelaDeLogin(w) != nullptr; })) return false;
    TfrmLoginWindow* janela = JanelaDeLogin(w);
    janela->EditLogin()->setText(QString::fromStdString(login));
    janela->EditSenha()->setText(QString::fromStdString(senha));
    janela->BtnOK()->click();
    return Esperar([&] {
      return JanelaDeLogin(w) == nullptr && !w.Timer1()->isActive() &&
             w.StatusPanel()->text().contains(" Operador: ");
    });
  }
  // A window that opens modally: opened from the event loop, closed once it shows; its object name.
  static std::string Modal(QAction* acao) {
    std::string vista;
    if (acao) QTimer::singleShot(0, acao, &QAction::trigger);
    QTimer fechador;
    QObject::connect(&fechador, &QTimer::timeout, [&] {
      if (QWidget* m = QApplication::activeModalWidget()) {
        vista = m->objectName().toStdString();
        m->close();
      }
    });
    fechador.start(20);
    Esperar([&] { return !vista.empty(); });
    return vista;
  }
  template <class T>
  static T* Filho(TfrmPrincipal& w) {
    for (QMdiSubWindow* sub : w.MdiArea()->subWindowList())
      if (auto* f = qobject_cast<T*>(sub->widget())) return f;
    return nullptr;
  }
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
  TPrograma programa;
  std::string banco;
};

TEST_P(Programa, AFirstStartReachesTheLoggedInMainWindowAndEveryWindowWorks) {
  const TEndereco endereco = GetParam();
  bool principal = false;
  std::vector<std::string> modais;
  programa.AoCriarPrincipal = [&](TfrmPrincipal& w) {
    principal = true;
    // The receipt printers on a maker's library, in the order a port without brand tries them.
    ASSERT_EQ(ClassesHook().size(), 2u);
    EXPECT_EQ(ClassesHook()[0].Brand(), "ELGIN");
    EXPECT_EQ(ClassesHook()[1].Brand(), "EPSON");
    db::TConnection& c = TConnectionFactory::GetInstance();
    // The payments layer's cancellation of an origin's accounts is installed: a movement without accounts.
    EXPECT_TRUE(CancelarContasOrigem(toMovimentacao, true, 987654321));
    if (endereco == TEndereco::Http) SetConfig("InfoGeral", "url", std::string("http://127.0.0.1:1/s.php"), c, true);
    if (endereco == TEndereco::Inalcancavel) SetConfig("InfoGeral", "url", stub.BaseUrl() + "/services.php", c, true);
    // The daily check runs from the start-up timer; then the update on demand, before anybody logged in.
    ASSERT_TRUE(Esperar([&] { return JanelaDeLogin(w) != nullptr; }));
    // Without an address the daily check says nothing.
    if (endereco == TEndereco::Nenhum) {
      EXPECT_TRUE(dialogs.CallsOf(TDialogCallKind::Mensagem).empty());
    }
    dialogs.Clear();
    w.Acao("AtualizarSistema1")->trigger();
    ASSERT_EQ(dialogs.CallsOf(TDialogCallKind::Mensagem).size(), 1u);
    EXPECT_EQ(dialogs.Last().Titulo, "Atualização");
    EXPECT_EQ(dialogs.Last().Flags, 64);
    if (endereco == TEndereco::Nenhum) {
      EXPECT_EQ(dialogs.Last().Texto, "Nenhum endereço de atualização está configurado.");
    } else {
      EXPECT_EQ(dialogs.Last().Texto.rfind("Não foi possível verificar", 0), 0u) << dialogs.Last().Texto;
    }

    ASSERT_TRUE(Logar(w, "qelvir", "qelvir")) << w.StatusPanel()->text().toStdString();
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
    ExecSQL(c, "INSERT INTO aidfs (idAidf, especie, serie, aidf, numInicial, numFinal, ultimoNumero, dtInicio, dtFim) "
               "VALUES (3, 'NFE', '1', 'AIDF-3', 1, 999999, 0, '2000-01-01', '2099-12-31')", true);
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
      std::string destinatario, pagina;
      QTimer assistente;
      QObject::connect(&assistente, &QTimer::timeout, [&] {
        auto* j = qobject_cast<TfrmEmissaoNFe*>(QApplication::activeModalWidget());
        if (!j || !j->isVisible()) return;
        assistente.stop();
        if (j->cbNatOp->currentIndex() < 0) j->cbNatOp->setCurrentIndex(0);
        for (QPushButton* b : j->cardPanel->currentWidget()->findChildren<QPushButton*>())
          if (b->text() == "PROSSEGUIR") QTest::mouseClick(b, Qt::LeftButton);
        if (j->cardPanel->currentWidget() == j->crdRemetente) {
          pagina = "destinatario";
          QTest::keyClicks(j->dbEditEx20, "45.997.418/0001-53");
          QTest::keyClick(j->dbEditEx20, Qt::Key_Return);
          destinatario = DM1->zqMovimentacao.FieldByName("nomePessoa").AsString();
        }
        j->reject();
      });
      assistente.start(20);
      w.Acao("EmissodeNFe1")->trigger();
      ASSERT_EQ(pagina, "destinatario") << (dialogs.Calls().empty() ? std::string() : dialogs.Last().Texto);
      ASSERT_EQ(servicoCnpj.RequestCount(), 1u);
      EXPECT_EQ(servicoCnpj.Requests()[0].target, "/v1/cnpj/45997418000153");
      EXPECT_EQ(destinatario, "EMPRESA NOVA DA CONSULTA LTDA")
          << (dialogs.Calls().empty() ? std::string() : dialogs.Last().Texto);
      db::TQuery q(Conn(), "SELECT CONCAT(tipo, tpCliente, '|', razaoSocial, '|', codCidade, '|', cep) FROM `" + banco +
                               "`.pessoas WHERE cpfCnpj = '45997418000153'");
      q.Open();
      ASSERT_FALSE(q.Eof());
      EXPECT_EQ(q.Field(0).AsString(), "JS|EMPRESA NOVA DA CONSULTA LTDA|3550308|01001000");
    }
    // The issue wizard left at once keeps no movement.
    EXPECT_EQ(Valor("SELECT COUNT(*) FROM `" + banco + "`.movimentacao"), 0);
    w.Acao("Restore1")->trigger();
    w.Acao("Acesso")->trigger();
    w.Acao("Maquineta1")->trigger();
    TfrmAcesso* acesso = nullptr;
    for (QMdiSubWindow* sub : w.MdiArea()->subWindowList())
      if (auto* a = qobject_cast<TfrmAcesso*>(sub->widget())) acesso = a;
    ASSERT_NE(acesso, nullptr);
    EXPECT_EQ(w.QuantidadeFilhos(), 3);
    // The rights tree lists the menu the program really has.
    for (const char* item : {"Backup1", "Restore1", "Pessoas1", "AtualizarSistema1"})
      EXPECT_NE(acesso->ItemMenu(item), nullptr) << item;
    w.MdiArea()->closeAllSubWindows();
    ASSERT_TRUE(Esperar([&] { return w.QuantidadeFilhos() == 0; }));
    // The counter sale opens from its menu item with its own sale facade and the settings' commission mode.
    SetConfig("InfoGeral", "TipoComissao", 3, c, true);
    w.Acao("VendaBalco1")->trigger();
    TfrmVendaBalcao* balcao = nullptr;
    for (QMdiSubWindow* sub : w.MdiArea()->subWindowList())
      if (auto* v = qobject_cast<TfrmVendaBalcao*>(sub->widget())) balcao = v;
    ASSERT_NE(balcao, nullptr);
    ASSERT_NE(balcao->GetVenda(), nullptr);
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
    ASSERT_EQ(dialogs.CallsOf(TDialogCallKind::Mensagem).size(), 1u);
    EXPECT_EQ(dialogs.Last().Texto, "Uma janela do estoque já está aberta.");
    estoque->BtnAdd->click();
    auto* nota = Filho<TfmdMovimentacaoNFe>(w);
    ASSERT_NE(nota, nullptr);
    const std::string chave = MontarChaveAcesso(23, Now(), "11222333000181", 1, 321, 1, 1234567, 55);
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    nota->dbeChaveNFe->setFocus();
    ASSERT_TRUE(nota->dbeChaveNFe->hasFocus());
    dialogs.Clear();
    QTest::keyClicks(nota->dbeChaveNFe, QString::fromStdString(chave));
    {
      // Leaving the key fills the header and opens the supplier look-up, which is left without a choice.
      QTimer fechador;
      QObject::connect(&fechador, &QTimer::timeout, [] {
        if (QWidget* m = QApplication::activeModalWidget()) m->close();
      });
      fechador.start(20);
      nota->BtnOk->setFocus();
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
      item->dbEdtQtde->selectAll();
      QTest::keyClicks(item->dbEdtQtde, "4");
      item->BtnOk->setFocus();  // leaving the quantity writes it and recomputes
      EXPECT_EQ(DM1->zqItens.FieldByName("subTotal").AsCurrency(), Currency(6));
      dialogs.Clear();
      dialogs.QueueMensagem(IDNO);  // no other item
      item->BtnOk->click();
      ASSERT_TRUE(Esperar([&] { return Filho<TfchMovimentacaoNFe>(w) == nullptr; }))
          << (dialogs.Calls().empty() ? std::string() : dialogs.Last().Texto);
      EXPECT_EQ(dialogs.Last().Texto, "Deseja inserir outro registro?");
      EXPECT_EQ(w.MdiArea()->activeSubWindow()->widget(), nota);
    }
    nota->BtnOk->click();
    ASSERT_TRUE(Esperar([&] { return Filho<TfmdMovimentacaoNFe>(w) == nullptr; }));
    EXPECT_EQ(Valor("SELECT COUNT(*) FROM `" + banco + "`.movimentacao WHERE chaveNFe = '" + chave + "'"), 1)
        << (dialogs.Calls().empty() ? std::string() : dialogs.Last().Texto);
    Esperar([&] { return DM1->zqMovimentacao.Locate("chaveNFe", {Variant(chave)}); });
    EXPECT_TRUE(DM1->zqMovimentacao.Locate("chaveNFe", {Variant(chave)}));
    {
      db::TQuery item(Conn(), "SELECT CONCAT_WS('|', i.idItem, i.idProduto, CONCAT(i.qtde), CONCAT(i.subTotal), "
                              "IFNULL(m.chaveNFe, 'sem chave')) FROM `" + banco + "`.itens i LEFT JOIN `" + banco +
                              "`.movimentacao m ON m.idMovimentacao = i.idMovimentacao WHERE i.idProduto = 124");
      item.Open();
      EXPECT_EQ(item.Eof() ? std::string("<none>") : item.Field(0).AsString(), "1|124|4.000|6.00|" + chave);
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
    dialogs.QueueMensagem(7);
    marca->BtnOk->click();
    ASSERT_TRUE(Esperar([&] { return Filho<TfchMarcas>(w) == nullptr; }));
    EXPECT_TRUE(DM1->zqMarcas.Locate("descricao", {Variant(std::string("MARCA TESTE"))}));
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
    EXPECT_EQ(w.QuantidadeFilhos(), 6);
    w.MdiArea()->closeAllSubWindows();
    ASSERT_TRUE(Esperar([&] { return w.QuantidadeFilhos() == 0; }));

    // Manutenção › Configurações behind the support code: the company's trade name changed and saved.
    ExecSQL(c, "INSERT INTO empresa (razaoSocial, nomeFantasia, cnpj, ie, uf, cidade, codCidade, cep, crt, ambiente) "
               "VALUES ('Loja Exemplo Ltda', 'Loja', '11.222.333/0001-81', '110042490114', 'SP', 'SAO PAULO', "
               "'3550308', '01001000', 3, 2)", true);
    EXPECT_TRUE(w.Item("Configuraes1")->EnabledEx());
    dialogs.QueueSenha(SenhaDoDia());
    w.Acao("Configuraes1")->trigger();
    auto* configuracoes = Filho<TfrmConfiguracoes>(w);
    ASSERT_NE(configuracoes, nullptr);
    w.Acao("Configuraes1")->trigger();
    EXPECT_EQ(w.QuantidadeFilhos(), 1) << "a second click while it is open does nothing";
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    TDBEditEx* fantasia = configuracoes->Editor("nomeFantasia");
    fantasia->setFocus();
    fantasia->selectAll();
    QTest::keyClicks(fantasia, "LOJA NOVA");
    configuracoes->cbObrigadoSped->setChecked(false);
    configuracoes->BtnOk->click();
    ASSERT_TRUE(Esperar([&] { return Filho<TfrmConfiguracoes>(w) == nullptr; }))
        << (dialogs.Calls().empty() ? std::string() : dialogs.Last().Texto);
    {
      Conn().Rollback();
      db::TQuery q(Conn(), "SELECT CONCAT(e.nomeFantasia, '|', c.valor) FROM `" + banco + "`.empresa e, `" + banco +
                               "`.configuracoes c WHERE c.grupo = 'INFOGERAL' AND c.chave = 'OBRIGADOSPEDA'");
      q.Open();
      ASSERT_FALSE(q.Eof());
      EXPECT_EQ(q.Field(0).AsString(), "LOJA NOVA|False");
    }
    w.MdiArea()->closeAllSubWindows();
    ASSERT_TRUE(Esperar([&] { return w.QuantidadeFilhos() == 0; }));

    // Manutenção › Configurações Livres: a new SMTP password typed on the e-mail page is stored protected, and the
    // main window's mail settings read it plain.
    EXPECT_TRUE(w.Item("ConfiguraesLivres1")->EnabledEx());
    w.Acao("ConfiguraesLivres1")->trigger();
    auto* livres = Filho<TfrmConfiguracoesLivres>(w);
    ASSERT_NE(livres, nullptr);
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    livres->pgcConfiguracoes->setCurrentWidget(livres->tsEmail->parentWidget()->parentWidget());
    auto* senhaSmtp = qobject_cast<QLineEdit*>(livres->Controle("SenhaEmail"));
    ASSERT_NE(senhaSmtp, nullptr);
    EXPECT_EQ(senhaSmtp->echoMode(), QLineEdit::Password);
    senhaSmtp->setFocus();
    QTest::keyClicks(senhaSmtp, "Smtp-Senha-42");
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
      EXPECT_TRUE(crypto::EhSegredoProtegido(q.Field(0).AsString())) << q.Field(0).AsString();
      EXPECT_EQ(q.Field(0).AsString().find("Smtp-Senha-42"), std::string::npos);
    }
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
    EXPECT_EQ(Valor("SELECT COUNT(*) FROM `" + banco + "`.impostos"), 1);
    w.Acao("CFOPs1")->trigger();
    w.Acao("NCMs1")->trigger();
    EXPECT_NE(Filho<TlstCFOP>(w), nullptr);
    EXPECT_NE(Filho<TlstNCM>(w), nullptr);
    w.MdiArea()->closeAllSubWindows();
    ASSERT_TRUE(Esperar([&] { return w.QuantidadeFilhos() == 0; }));

    if (endereco == TEndereco::Nenhum) {
      // A right granted to a plain operator takes effect at its next login, and so does its removal.
      access_control::TAccessControl gestao(c);
      access_control::TOperador caixa;
      caixa.Nome = "Caixa";
      caixa.Login = "caixa";
      gestao.SalvarOperador(caixa, "1");
      gestao.GravarDireitos(caixa.Id, {"Backup1"}, {});
      for (bool concedido : {true, false}) {
        if (!concedido) gestao.GravarDireitos(caixa.Id, {}, {});
        w.Acao("LoginLogout1")->trigger();
        ASSERT_TRUE(Logar(w, "caixa", "1"));
        EXPECT_EQ(w.Item("Backup1")->EnabledEx(), concedido);
        EXPECT_FALSE(w.Item("Restore1")->EnabledEx());
        EXPECT_FALSE(w.Item("Acesso")->EnabledEx());
        EXPECT_FALSE(w.Item("EntradanoEstoque1")->EnabledEx());
        for (const char* item : {"TrocarSenha", "LoginLogout1", "Sair", "Sobre1"})
          EXPECT_TRUE(w.Item(item)->EnabledEx()) << item;
      }
    }
    // Quitting through the menu: the question (answered Yes), the dump on exit, the backup window.
    dialogs.QueueMensagem(6);
    QTimer::singleShot(0, w.Acao("Sair"), &QAction::trigger);
    modais.push_back(Modal(nullptr));
  };
  EXPECT_EQ(ExecutarPrograma(programa), 0);
  EXPECT_TRUE(principal);
  EXPECT_TRUE(ClassesHook().empty());
  EXPECT_THROW(CancelarContasOrigem(toMovimentacao, true, 987654321), std::logic_error);
  EXPECT_EQ(modais, (std::vector<std::string>{"frmBackup", "frmSobre", "frmTrocarSenha", "frmEmissaoNFe",
                                               "frmEnviaVFPe", "frmBackup"}));
  for (const TDialogCall& c : dialogs.CallsOf(TDialogCallKind::Mensagem)) {
    EXPECT_NE(c.Flags & 0x30, 0x10) << "error box: " << c.Titulo << ": " << c.Texto;
    EXPECT_NE(c.Flags & 0x30, 0x30) << "warning box: " << c.Titulo << ": " << c.Texto;
  }
  // The program's own files are in the program folder.
  EXPECT_TRUE(fs::exists(pasta / "VLMR.cfgx") || fs::exists(pasta / "VLMR.cfg"));
  bool dump = false;
  for (const auto& e : fs::directory_iterator(pasta / "Backup")) dump = dump || e.path().extension() == ".sql";
  EXPECT_TRUE(dump);
}

TEST_F(Programa, WithTefActivatedTheProgramHoldsTheSiTefServiceAndEndsItsDayOnClosing) {
  fs::copy_file(std::string(VELMORA_FAKE_CLISITEF_DIR) + "/clisitef_completa/CliSiTef32I.dll",
                pasta / "CliSiTef32I.dll");
  std::ofstream(pasta / "roteiro_clisitef.txt") << "diario=" << (pasta / "diario_clisitef.txt").string() << "\n";
  Definir("CLISITEF_FAKE_ROTEIRO", (pasta / "roteiro_clisitef.txt").string());
  std::shared_ptr<ATEF> servico;
  programa.AoCriarPrincipal = [&](TfrmPrincipal& w) {
    TConfigIni::GetInstance().TEF().SetAtivarTEF(true);
    TConfigIni::GetInstance().TEF().SetTipo(1);
    ASSERT_TRUE(Esperar([&] { return JanelaDeLogin(w) != nullptr; }));
    servico = ServicoTef;
    auto* aberto = dynamic_cast<TSITEF*>(servico.get());
    ASSERT_NE(aberto, nullptr);
    EXPECT_TRUE(aberto->Componente().TEFCliSiTef().Inicializado());
    // Nobody logged in: closing asks, dumps and ends.
    dialogs.QueueMensagem(6);
    QTimer::singleShot(0, w.Acao("Sair"), &QAction::trigger);
  };
  EXPECT_EQ(ExecutarPrograma(programa), 0);
  Definir("CLISITEF_FAKE_ROTEIRO", "");
  auto* sitef = dynamic_cast<TSITEF*>(servico.get());
  ASSERT_NE(sitef, nullptr);
  std::ifstream diario(pasta / "diario_clisitef.txt");
  std::string primeira;
  std::getline(diario, primeira);
  EXPECT_EQ(primeira.rfind("ConfiguraIntSiTefInterativoEx(127.0.0.1|00000000|SE000001|0|[ParmsClient=1=", 0), 0u)
      << primeira;
  // The day was ended: the manager is no longer initialised.
  EXPECT_FALSE(sitef->Componente().TEFCliSiTef().Inicializado());
}

TEST(ProgramaProcesso, CoreDumpsAreOffAfterTheStartCall) {
  ASSERT_EQ(prctl(PR_SET_DUMPABLE, 1, 0, 0, 0), 0);
  EXPECT_TRUE(DesligarDespejosDeMemoria());
  EXPECT_EQ(prctl(PR_GET_DUMPABLE, 0, 0, 0, 0), 0);
  prctl(PR_SET_DUMPABLE, 1, 0, 0, 0);  // the rest of this process as it was
}

INSTANTIATE_TEST_SUITE_P(EnderecoDeAtualizacao, Programa,
                         ::testing::Values(TEndereco::Nenhum, TEndereco::Http, TEndereco::Inalcancavel),
                         [](const ::testing::TestParamInfo<TEndereco>& i) {
                           return i.param == TEndereco::Nenhum ? std::string("Nenhum")
                                  : i.param == TEndereco::Http ? std::string("Http")
                                                               : std::string("Inalcancavel");
                         });

}  // namespace
