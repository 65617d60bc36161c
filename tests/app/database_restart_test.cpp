// The whole program on a MariaDB server of the test's own, which is stopped while the operator works and
// started again when the lost-connection box asks: each window tells what failed, the program goes on, and the
// repeated action does its job on the new session. The logins' rows of acesso_logados follow the program's
// life: removed at the exit, and a dead program's removed at the station's next start.
#include "app/program.h"
#include <gtest/gtest.h>
#include <QListWidget>
#include <QStandardItemModel>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include "base/empresa.h"
#include "base/forms/combo_box_ex2.h"
#include "base/scripted_dialogs.h"
#include "database/data_module.h"
#include "database/sql_helpers.h"
#include "emission/forms/frm_emissao_nfe.h"
#include "inbound/forms/frm_fornecedor_produto.h"
#include "inbound/forms/frm_importar_xml.h"
#include "platform/crypto/secret_protection.h"
#include "platform/db/query.h"
#include "platform/net/connectivity.h"
#include "platform/rtl/app_paths.h"
#include "support/escolha_na_lista.h"
#include "platform/rtl/message_box_codes.h"
#include "reports/forms/rpt_estoque.h"
#include "sale/forms/frm_finaliza_venda_balcao.h"
#include "sale/forms/frm_venda_balcao.h"
#include "shell/main_window_steps.h"
#include "support/modal.h"
#include "support/private_server.h"
#include "support/program_state_scope.h"
#include "support/recording_report_seams.h"
#include "support/schema_validation.h"
#include "support/temp_dir.h"
#include "notas_fornecedor.h"
#include "programa_janelas.h"

namespace fs = std::filesystem;

namespace {

// The operator at the lost-connection box: the server is started again, then "Repetir".
class TOperadorQueReinicia : public TScriptedDialogs {
 public:
  explicit TOperadorQueReinicia(testsupport::TPrivateServer& servidor) : servidor_(servidor) {}
  int Mensagem(const std::string& texto, const std::string& titulo, int flags) override {
    const int resposta = TScriptedDialogs::Mensagem(texto, titulo, flags);
    if (titulo != "CONEXÃO PERDIDA") return resposta;
    servidor_.Start();
    return IDRETRY;
  }

 private:
  testsupport::TPrivateServer& servidor_;
};

class ReinicioDoServidor : public ::testing::Test, protected TJanelasDoPrograma {
 protected:
  void SetUp() override {
    servidor.Start();
    SetApplicationFolder(pasta.Path().string());
    SetExecutableVersionInfo([](const std::string& k) {
      return k == "FileVersion" ? std::string("4.0.0.12") : k == "COD" ? std::string("VLMR") : std::string();
    });
    for (const auto& [nome, valor] : servidor.Environment()) {
      setenv(nome.c_str(), valor.c_str(), 1);
      definidas.push_back(nome);
    }
    setenv("VELMORA_DB_NAME", "velmora", 1);
    definidas.push_back("VELMORA_DB_NAME");
    programa.Servicos.Dialogos = &dialogs;
    programa.Servicos.Conectividade = &online;
    crypto::SetArquivoChaveSegredos((pasta.Path() / "segredos.chave").string());
  }
  void TearDown() override {
    for (const std::string& n : definidas) unsetenv(n.c_str());
  }
  // The first column of the first row, read on a session of the test's own.
  std::string Lido(const std::string& sql) {
    db::TConnectionParams p = servidor.Params();
    p.database = "velmora";
    db::TConnection c(p);
    db::TQuery q(c, sql);
    q.Open();
    return q.Eof() ? "<none>" : q.Field(0).AsString();
  }
  size_t Perguntas() const {
    size_t n = 0;
    for (const TDialogCall& c : dialogs.CallsOf(TDialogCallKind::Mensagem)) n += c.Titulo == "CONEXÃO PERDIDA";
    return n;
  }
  // The error boxes shown since the last Clear.
  std::vector<TDialogCall> Erros() const {
    std::vector<TDialogCall> erros;
    for (const TDialogCall& c : dialogs.CallsOf(TDialogCallKind::Mensagem))
      if ((c.Flags & 0x30) == 0x10) erros.push_back(c);
    return erros;
  }

  testsupport::TProgramStateScope estado;
  testsupport::TempDir pasta, xmls;
  testsupport::TPrivateServer servidor{pasta / "db"};
  TOperadorQueReinicia dialogs{servidor};
  Online online;
  TPrograma programa;
  std::vector<std::string> definidas;
};

TEST_F(ReinicioDoServidor, TheImportTheSaleTheReportAndTheIssueWizardGoOnAfterTheServerCameBack) {
  using namespace programatest;
  const TNotaFornecedor nota = NotaDeFornecedor(803);
  std::ofstream(xmls.Path() / (nota.chave + "-procNFe.xml"), std::ios::binary) << nota.autorizada;
  bool chegouAoFim = false;
  const auto percorrer = [&](TfrmPrincipal& w) {
    db::TConnection& c = TConnectionFactory::GetInstance();
    ASSERT_TRUE(Esperar([&] { return JanelaDeLogin(w) != nullptr; }));
    ExecSQL(c, "INSERT INTO empresa (razaoSocial, nomeFantasia, cnpj, ie, uf, cidade, codCidade, cep, crt, ambiente) "
               "VALUES ('Loja Exemplo Ltda', 'Loja', '11.222.333/0001-81', '110042490114', 'SP', 'SAO PAULO', "
               "'3550308', '01001000', 3, 2)", true);
    CarregarEmpresa(DM1->zqEmpresa, DadosEmpresa);
    SetConfig("NFe", "pastaSchemas", testsupport::PastaSchemasNFe(), c, true);
    ExecSQL(c, "INSERT INTO cidades (codCidade, uf, cidade) VALUES ('3550308', 'SP', 'SAO PAULO') "
               "ON DUPLICATE KEY UPDATE cidade = VALUES(cidade)", true);
    ExecSQL(c, "INSERT INTO produtos (idProduto, idgrupoProduto, nome, un, valVenda, status, tpManufatura) "
               "VALUES (500, 1, 'CAMISETA', 'UN', 4, 'A', 'T')", true);
    ExecSQL(c, "UPDATE produtos_estoque SET estoque = 100 WHERE idProduto = 500", true);
    ASSERT_TRUE(Logar(w, "qelvir", "qelvir")) << w.StatusPanel()->text().toStdString();
    EXPECT_EQ(Lido("SELECT COUNT(*) FROM acesso_logados"), "1");
    dialogs.Clear();

    // Estoque › ImportarXML's: the server stops before OK; the box, the server back, the failure in words.
    w.Acao("ImportarXMLs1")->trigger();
    auto* importar = Filho<TfrmImportarXML>(w);
    ASSERT_NE(importar, nullptr);
    dialogs.QueuePasta(xmls.Path().string());
    importar->btnPasta->click();
    ASSERT_EQ(importar->clbNotas->count(), 1);
    importar->clbNotas->item(0)->setCheckState(Qt::Checked);
    importar->cbNatop->setCurrentIndex(importar->cbNatop->findText("[1]", Qt::MatchStartsWith));
    ASSERT_GT(importar->cbCFOP->count(), 0);
    importar->cbCFOP->setCurrentIndex(0);
    servidor.Stop();
    importar->BtnOk->click();
    EXPECT_EQ(Perguntas(), 1u);
    ASSERT_EQ(Erros().size(), 1u);
    EXPECT_EQ(Erros()[0].Titulo, "Importar XML");
    EXPECT_NE(Erros()[0].Texto.find("foi perdida"), std::string::npos) << Erros()[0].Texto;
    ASSERT_TRUE(c.Connected());
    // OK again: the note comes in on the new session.
    WhenModalUntil<TfrmFornecedorProduto>([&](TfrmFornecedorProduto* f) {
      if (!f->isVisible()) return false;
      f->grid->setCurrentCell(0, TfrmFornecedorProduto::colCodigo);
      EscolherNaLista("500");
      f->btnAtribuir->click();
      f->BtnOk->click();
      return true;
    });
    importar->BtnOk->click();
    EXPECT_EQ(dialogs.Last().Texto, "1 NFe(s) importada(s) com sucesso.");
    EXPECT_EQ(Lido("SELECT COUNT(*) FROM movimentacao WHERE chaveNFe = '" + nota.chave + "'"), "1");
    w.MdiArea()->closeAllSubWindows();
    ASSERT_TRUE(Esperar([&] { return w.QuantidadeFilhos() == 0; }));

    // The counter sale: an item typed while the server is down, then the same item and the sale paid.
    dialogs.Clear();
    w.Acao("VendaBalco1")->trigger();
    auto* balcao = Filho<TfrmVendaBalcao>(w);
    ASSERT_NE(balcao, nullptr);
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    ASSERT_TRUE(Esperar([&] { return QApplication::focusWidget() == balcao->edtLancamento; }));
    auto teclar = [](const char* texto) {
      QTest::keyClicks(QApplication::focusWidget(), texto);
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    };
    servidor.Stop();
    teclar("1*500");
    EXPECT_EQ(Perguntas(), 1u);
    EXPECT_EQ(Erros().size(), 1u);
    EXPECT_EQ(balcao->cdsItens->rowCount(), 0);
    balcao->edtLancamento->clear();
    balcao->edtLancamento->setFocus();
    teclar("1*500");
    ASSERT_EQ(balcao->cdsItens->rowCount(), 1) << dialogs.Last().Texto;
    QTimer::singleShot(0, [] {
      if (auto* d = qobject_cast<TfrmFinalizaVendaBalcao*>(QApplication::activeModalWidget())) d->BtnPagar->click();
    });
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F6);
    EXPECT_EQ(Lido("SELECT COUNT(*) FROM movimentacao"), "2");
    w.MdiArea()->closeAllSubWindows();
    ASSERT_TRUE(Esperar([&] { return w.QuantidadeFilhos() == 0; }));

    // Relatórios › Estoque: printed while the server is down, then again.
    testsupport::TRecordingReportSeams seams;
    dialogs.Clear();
    w.Acao("Estoque2")->trigger();
    auto* estoque = Filho<TrptEstoque>(w);
    ASSERT_NE(estoque, nullptr);
    servidor.Stop();
    estoque->BtnPrint->click();
    EXPECT_EQ(Perguntas(), 1u);
    EXPECT_EQ(Erros().size(), 1u);
    EXPECT_TRUE(seams.Previews.empty());
    estoque->BtnPrint->click();
    ASSERT_EQ(seams.Previews.size(), 1u) << dialogs.Last().Texto;

    // Estoque › Emissão de NF-e, opened once, then while the server is down: the box, the server back, the failure;
    // then the wizard opens again on a new row.
    w.MdiArea()->closeAllSubWindows();
    ASSERT_TRUE(Esperar([&] { return w.QuantidadeFilhos() == 0; }));
    const auto assistente = [&] {
      std::string visto;
      QTimer espera;
      QObject::connect(&espera, &QTimer::timeout, [&] {
        auto* j = qobject_cast<TfrmEmissaoNFe*>(QApplication::activeModalWidget());
        if (!j || !j->isVisible()) return;
        espera.stop();
        visto = DM1->zqMovimentacao.State() == db::TDataSetState::dsInsert ? "a new row" : "another state";
        j->reject();
      });
      espera.start(20);
      w.Acao("EmissodeNFe1")->trigger();
      return visto;
    };
    EXPECT_EQ(assistente(), "a new row");
    dialogs.Clear();
    servidor.Stop();
    EXPECT_EQ(assistente(), "");
    EXPECT_EQ(Perguntas(), 1u);
    EXPECT_EQ(Erros().size(), 1u);
    EXPECT_FALSE(DM1->zqMovimentacao.Editing()) << "the row appended for the wizard goes with it";
    dialogs.Clear();
    EXPECT_EQ(assistente(), "a new row");
    EXPECT_TRUE(Erros().empty()) << Erros().front().Texto;
    chegouAoFim = true;
    FecharTudoESair(w, dialogs);
  };
  programa.AoCriarPrincipal = [&](TfrmPrincipal& w) {
    percorrer(w);
    // A failed step leaves the program as it stands: it ends anyway.
    if (!chegouAoFim) QTimer::singleShot(0, [] { QApplication::exit(1); });
  };
  ExecutarPrograma(programa);
  DescartarEmissores();
  ASSERT_TRUE(chegouAoFim);
  // The clean exit ended the login.
  EXPECT_EQ(Lido("SELECT COUNT(*) FROM acesso_logados"), "0");
}

}  // namespace
