// The settings window over the company row, configuracoes and the machine settings file, inside an MDI main
// window on the whole schema: what it shows, what "Salvar" stores and when, the checks and the maintenance tab.
#include "registry/forms/frm_configuracoes.h"

#include <gtest/gtest.h>

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>
#include <filesystem>
#include <fstream>

#include "base/config_ini.h"
#include "base/file_routines.h"
#include "base/forms/combo_box_ex2.h"
#include "base/forms/db_edit_ex.h"
#include "database/data_module.h"
#include "database/schema_environment.h"
#include "database/sql_helpers.h"
#include "platform/db/query.h"
#include "platform/rtl/app_paths.h"
#include "platform/rtl/message_box_codes.h"
#include "registry_forms_test.h"
#include "support/temp_dir.h"

namespace {

class Configuracoes : public RegistryFormsTest {
 protected:
  void SetUp() override {
    RegistryFormsTest::SetUp();
    if (HasFatalFailure()) return;
    SetApplicationFolder(pasta.Path().string());
    TConfigIni::DeleteInstance();
    Versao("4.0.0.12");
    SetReinicioPrograma([this] { ++reinicios; });
    Exec("INSERT INTO cidades (codCidade, uf, cidade) VALUES ('3550308', 'SP', 'SAO PAULO') "
         "ON DUPLICATE KEY UPDATE cidade = VALUES(cidade)");
    // The window's own defaults: none of the first-run settings.
    Exec("DELETE FROM configuracoes");
    Conn().Commit();
  }
  void TearDown() override {
    SetReinicioPrograma(nullptr);
    TConfigIni::DeleteInstance();
    SetExecutableVersionInfo(nullptr);
    SetApplicationFolder("");
    RegistryFormsTest::TearDown();
  }
  static void Versao(const std::string& v) {
    SetExecutableVersionInfo([v](const std::string& k) { return k == "FileVersion" ? v : std::string(); });
  }
  void Empresa() {
    Exec("INSERT INTO empresa (razaoSocial, nomeFantasia, cnpj, ie, uf, cidade, codCidade, cep, crt, ambiente, perfil,"
         " tpAtividade, bairro, logradouro, numero) VALUES ('LOJA EXEMPLO LTDA', 'LOJA', '11.222.333/0001-81',"
         " '110042490114', 'SP', 'SAO PAULO', '3550308', '01001000', 1, 2, 'A', '0', 'CENTRO', 'RUA A', '1')");
    Conn().Commit();
  }
  TfrmConfiguracoes* Abrir() {
    auto* f = MDI->CriaForm<TfrmConfiguracoes>();
    QApplication::processEvents();
    return f;
  }
  std::string Comitado(const std::string& sql) {
    Conn().Rollback();
    db::TQuery q(Conn(), sql);
    q.Open();
    return q.Eof() ? "<none>" : q.Field(0).AsString();
  }
  std::string Config(const std::string& grupo, const std::string& chave) {
    return Comitado("SELECT valor FROM configuracoes WHERE grupo = '" + grupo + "' AND chave = '" + chave + "'");
  }
  static std::string T(const QLineEdit* e) { return e->text().toStdString(); }

  testsupport::TempDir pasta;
  int reinicios = 0;
};

TEST_F(Configuracoes, AnEmptyDatabaseShowsTheDefaultsAndCancelStoresNothing) {
  TfrmConfiguracoes* f = Abrir();
  ASSERT_TRUE(f);
  EXPECT_EQ(f->windowTitle().toStdString(), "Configurações");
  EXPECT_EQ(DM1->zqEmpresa.State(), db::TDataSetState::dsInsert) << "an empty company table gets a row";
  EXPECT_EQ(f->Editor("codigoReceita")->text().toStdString(), "1210");
  EXPECT_FALSE(f->pgcConfig->isTabVisible(2)) << "Conexão for a version from 4 on";
  const struct {
    const QLineEdit* editor;
    const char* padrao;
  } textos[] = {{f->edtQtdeServ, "1"},         {f->edtIdServ, "1"},      {f->edtPrazoCancelamento, "120"},
                {f->edtFormatoPasta, "yyyymm"}, {f->edtAguardar, "1500"}, {f->edtTentativas, "4"},
                {f->edtIntervalo, "1500"},      {f->edtTimeOut, "30000"}};
  for (const auto& t : textos) EXPECT_EQ(T(t.editor), t.padrao) << t.editor->objectName().toStdString();
  const struct {
    const QCheckBox* caixa;
    bool padrao;
  } caixas[] = {{f->cbImpSaidaIcms, false},        {f->cbSaidaIpi, false},          {f->cbNFCe, false},
                {f->cbAjustarAguardar, true},       {f->cbRecalcPrecoVenda, false},  {f->cbBloquearEstoqueNegativo, true},
                {f->cbObrigadoSped, true},          {f->cbScanntech, false},         {f->cbEstoqueProducao, false},
                {f->cbModuloProducao, false},       {f->cbBackupAutomatico, true},   {f->cbSpedAutomatico, false}};
  for (const auto& c : caixas) EXPECT_EQ(c.caixa->isChecked(), c.padrao) << c.caixa->objectName().toStdString();
  EXPECT_EQ(f->rgEmissorNFe->checkedId(), 1);
  EXPECT_EQ(f->cbVersaoNFe->currentText().toStdString(), "4.00");
  EXPECT_EQ(f->cbSSLType->currentText().toStdString(), "LT_TLSv1_2");
  EXPECT_EQ(f->cbPerfil->currentText().toStdString(), "[B] Perfil B");
  EXPECT_EQ(f->cbTpAtividade->currentText().toStdString(), "[1] Outros");
  EXPECT_EQ(f->cbNatOp->currentIndex(), 0);
  EXPECT_EQ(f->edtWhatsApp->text().toStdString(), "(85) 9 8888-7777");
  EXPECT_FALSE(f->gbNFCe->isEnabled());
  EXPECT_EQ(f->edtPassword->echoMode(), QLineEdit::Password);
  EXPECT_EQ(f->edtCSC->echoMode(), QLineEdit::Password);
  f->edtTimeOut->setText("5");
  f->BtnCancel->click();
  Liberar();
  EXPECT_EQ(Comitado("SELECT COUNT(*) FROM configuracoes WHERE grupo IN ('NFE', 'MYSQL')"), "0");
  EXPECT_EQ(Comitado("SELECT COUNT(*) FROM empresa"), "0");

  Versao("3.9.1.5");
  f = Abrir();
  ASSERT_TRUE(f);
  EXPECT_TRUE(f->pgcConfig->isTabVisible(2));
}

TEST_F(Configuracoes, SaveStoresEveryValueAndTheRegimeChangeAsksFirst) {
  Empresa();
  for (int resposta : {IDNO, IDYES}) {
    SCOPED_TRACE(resposta);
    TfrmConfiguracoes* f = Abrir();
    ASSERT_TRUE(f);
    EXPECT_EQ(f->cbCRT->currentText().toStdString(), "[1] Simples Nacional");
    EXPECT_FALSE(f->cbLucro->isEnabled());
    f->Editor("nomeFantasia")->setFocus();
    f->Editor("nomeFantasia")->selectAll();
    QTest::keyClicks(f->Editor("nomeFantasia"), resposta == IDNO ? "LOJA NOVA" : "LOJA OUTRA");
    f->cbCRT->setCurrentIndex(2);
    EXPECT_TRUE(f->cbLucro->isEnabled());
    f->cbLucro->setCurrentIndex(1);
    f->rgEmissorNFe->button(0)->click();
    EXPECT_TRUE(f->Editor("aguardando")->isReadOnly());
    EXPECT_TRUE(f->cbSSLType->isEnabled());
    f->cbNFCe->setChecked(true);
    EXPECT_TRUE(f->gbNFCe->isEnabled());
    f->edtTimeOut->setText("45000");
    f->cbSaidaIpi->setChecked(true);
    if (!f->cbEstoqueProducao->isChecked()) f->cbEstoqueProducao->click();
    f->edtWhatsApp->setText("11977776666");
    f->edtQtdeServ->setText("2");
    f->edtHostName->setText("Servidor.Local");
    f->cbObrigadoSped->setChecked(false);  // the example company has no accountant
    dialogs.Clear();
    dialogs.QueueMensagem(resposta);
    f->BtnOk->click();
    Liberar();
    ASSERT_EQ(Mensagens().size(), 1u);
    EXPECT_EQ(Mensagens()[0], "Ao trocar o CRT da empresa, uma atualização nos impostos deverá ser feita.\rDeseja Continuar?");
    EXPECT_EQ(MDI->FindForm("TfrmConfiguracoes"), nullptr) << "a save closes the window";
    EXPECT_EQ(Comitado("SELECT CONCAT_WS('|', nomeFantasia, crt, lucro, cnpj) FROM empresa"),
              resposta == IDNO ? "LOJA NOVA|1|P|11222333000181" : "LOJA OUTRA|3|P|11222333000181");
    EXPECT_EQ(Config("INFOGERAL", "TROCADOCRT"), resposta == IDNO ? "<none>" : "True");
    EXPECT_EQ(Config("NFE", "EMISSORNFE"), "0");
    EXPECT_EQ(Config("NFE", "TIMEOUT"), "45000");
    EXPECT_EQ(Config("NFE", "SAIDAIPI"), "True");
    EXPECT_EQ(Config("NFCE", "ATIVADO"), "True");
    EXPECT_EQ(Config("NFCE", "NATOP"), "0");
    EXPECT_EQ(Config("ESTOQUE", "CALCULAR_PRODUCAO_PROPRIA"), "S");
    EXPECT_EQ(Config("ESTOQUE", "MODULO_PRODUCAO"), "N");
    EXPECT_EQ(Config("INFOGERAL", "WHATSAPP"), "11977776666");
    EXPECT_EQ(Config("MYSQL", "QTDESERV"), "2");
    EXPECT_EQ(Config("INFOGERAL", "SPEDAUTOMATICO"), "False");
    EXPECT_EQ(TConfigIni::GetInstance().ConectorServidor().HostName(), "Servidor.Local") << "kept as typed";
    EXPECT_EQ(DadosEmpresa.NomeFantasia, resposta == IDNO ? "LOJA NOVA" : "LOJA OUTRA");
  }
}

TEST_F(Configuracoes, AFailingCheckShowsItsTabAndStoresNothing) {
  Exec("INSERT INTO empresa (razaoSocial, nomeFantasia, cnpj, uf, cidade, codCidade) VALUES ('LOJA LTDA', 'LOJA',"
       " '11222333000181', 'SP', 'SAO PAULO', '3550308')");
  Conn().Commit();
  TfrmConfiguracoes* f = Abrir();
  ASSERT_TRUE(f);
  f->pgcConfig->setCurrentIndex(f->pgcConfig->count() - 1);
  f->BtnOk->click();
  EXPECT_EQ(Mensagens(), std::vector<std::string>{"Informe o bairro"});
  EXPECT_TRUE(f->pgcConfig->currentWidget()->isAncestorOf(f->Editor("bairro")));
  dialogs.Clear();
  f->cbObrigadoSped->setChecked(false);
  f->edtWhatsApp->clear();
  f->BtnOk->click();
  EXPECT_EQ(Mensagens(), std::vector<std::string>{"O número do WhatsApp não pode ser vazio."});
  EXPECT_NE(MDI->FindForm("TfrmConfiguracoes"), nullptr);
  EXPECT_EQ(Comitado("SELECT COUNT(*) FROM configuracoes WHERE grupo = 'NFE'"), "0");
  // Shift+I shows the hidden switch.
  EXPECT_FALSE(f->cbEmitirSomenteImprimirVenda->isVisibleTo(f));
  QKeyEvent shiftI(QEvent::KeyPress, Qt::Key_I, Qt::ShiftModifier, "I");
  EXPECT_TRUE(f->FormKeyDown(shiftI, f->Editor("ie")));
  EXPECT_TRUE(f->cbEmitirSomenteImprimirVenda->isVisibleTo(f));
}

TEST_F(Configuracoes, TheImportAndTheMaintenanceButtons) {
  Empresa();
  TfrmConfiguracoes* f = Abrir();
  ASSERT_TRUE(f);
  EXPECT_TRUE(f->btnImportarConfigUniNfe->isEnabled()) << "the external emitter is the default";
  const std::filesystem::path dir = pasta.Path() / "11222333000181";
  std::filesystem::create_directories(dir);
  std::ofstream(dir / "UniNfeConfig.xml")
      << "<?xml version=\"1.0\"?><nfe_configuracoes><PastaXmlEnviado>/uni/env</PastaXmlEnviado>"
         "<PastaXmlEnvio>/uni/envio</PastaXmlEnvio><PastaXmlRetorno>/uni/ret</PastaXmlRetorno>"
         "<PastaXmlErro>/uni/erro</PastaXmlErro><diretorioSalvarComo>AM</diretorioSalvarComo></nfe_configuracoes>";
  dialogs.QueueArquivo((dir / "UniNfeConfig.xml").string());
  f->btnImportarConfigUniNfe->click();
  EXPECT_EQ(DM1->zqEmpresa.FieldByName("aguardando").AsString(), "/uni/env/EmProcessamento/");
  EXPECT_EQ(DM1->zqEmpresa.FieldByName("arquivadas").AsString(), "/uni/env/Autorizados/");
  EXPECT_EQ(DM1->zqEmpresa.FieldByName("recusadas").AsString(), "/uni/erro/");
  EXPECT_EQ(T(f->edtFormatoPasta), "yyyymm");
  // A folder picker adds the closing "/"; a cancelled one keeps the folder.
  dialogs.QueuePasta(std::string("/nfe/enviadas"));
  f->btnEnviadas->click();
  EXPECT_EQ(DM1->zqEmpresa.FieldByName("enviadas").AsString(), "/nfe/enviadas/");
  dialogs.QueuePasta(std::nullopt);
  f->btnEnviadas->click();
  EXPECT_EQ(DM1->zqEmpresa.FieldByName("enviadas").AsString(), "/nfe/enviadas/");

  dialogs.Clear();
  f->cxButton1->click();
  EXPECT_EQ(Mensagens(), std::vector<std::string>{"Estoque Recalculado."});
  Exec("INSERT INTO configuracoes (grupo, chave, valor) VALUES ('INFOGERAL', 'VERSAO_BD', '214') "
       "ON DUPLICATE KEY UPDATE valor = VALUES(valor)");
  Conn().Commit();
  dialogs.QueueMensagem(IDNO);
  f->btnLimpeza->click();
  EXPECT_EQ(reinicios, 0);
  dialogs.QueueMensagem(IDYES);
  f->btnLimpeza->click();
  EXPECT_EQ(reinicios, 1);
  EXPECT_EQ(Config("INFOGERAL", "VERSAO_BD"), "");
}

}  // namespace
