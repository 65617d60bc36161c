// The settings window over the company row, configuracoes and the machine settings file, inside an MDI main
// window on the whole schema: what it shows, what "Salvar" stores and when, the checks and the maintenance tab.
#include "registry/forms/frm_configuracoes.h"

#include <gtest/gtest.h>

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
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
#include "devices/transports/spooler.h"
#include "platform/crypto/secret_protection.h"
#include "platform/db/query.h"
#include "platform/rtl/app_paths.h"
#include "platform/rtl/message_box_codes.h"
#include "registry_forms_fixture.h"
#include "sat/sat_config.h"
#include "support/temp_dir.h"

namespace {

// Starts each test with an empty configuracoes table and a settings folder of its own; Empresa and
// Maquinetas add the rows a test needs. The usual path is AbrirParaSalvar, some edits, Salvar,
// then a look at the stores: DesfazerELer and Config for the database, Arquivo for the raw
// settings file, Sat and TConfigIni for values as the program reads them. TConfigIni keeps what it
// has read, so it must be dropped before it can show what the file holds.
class Configuracoes : public RegistryFormsTest {
 protected:
  void SetUp() override {
    RegistryFormsTest::SetUp();
    if (HasFatalFailure()) return;
    // The folder must be set before the two instances are dropped, because the next GetInstance
    // builds its settings from the folder in force at that time.
    SetApplicationFolder(pasta.Path().string());
    crypto::SetArquivoChaveSegredos((pasta.Path() / "chave" / "segredos.chave").string());
    TConfigIni::DeleteInstance();
    TConfigSATBlo::DeleteInstance();
    // A version from 4 on is the normal case for these tests; the first test switches to a 3.x
    // version to see the connection tab.
    Versao("4.0.0.12");
    // Counts the restarts instead of restarting the test program.
    SetReinicioPrograma([this] { ++reinicios; });
    // The city may already be in the schema; the ON DUPLICATE KEY part keeps the insert from
    // failing then.
    Exec("INSERT INTO cidades (codCidade, uf, cidade) VALUES ('3550308', 'SP', 'SAO PAULO') "
         "ON DUPLICATE KEY UPDATE cidade = VALUES(cidade)");
    // The window's own defaults: none of the first-run settings.
    Exec("DELETE FROM configuracoes");
    Conn().Commit();
  }
  static void Versao(const std::string& v) {
    // v is captured by value because the function stays installed after this call returns. Any key
    // other than FileVersion reads as empty.
    SetExecutableVersionInfo([v](const std::string& k) { return k == "FileVersion" ? v : std::string(); });
  }
  // The company most tests start from: regime 1, environment 2, profile A and a punctuated CNPJ,
  // which a save turns into bare digits.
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
  // Drops what the test's connection left uncommitted, then reads on it: what the window saved.
  std::string DesfazerELer(const std::string& sql) {
    Conn().Rollback();
    db::TQuery q(Conn(), sql);
    q.Open();
    return q.Eof() ? "<none>" : q.Field(0).AsString();
  }
  std::string Config(const std::string& grupo, const std::string& chave) {
    return DesfazerELer("SELECT valor FROM configuracoes WHERE grupo = '" + grupo + "' AND chave = '" + chave + "'");
  }
  static std::string T(const QLineEdit* e) { return e->text().toStdString(); }
  // A company that passes the checks without an accountant.
  TfrmConfiguracoes* AbrirParaSalvar() {
    TfrmConfiguracoes* f = Abrir();
    if (f) f->cbObrigadoSped->setChecked(false);
    return f;
  }
  // Presses OK and expects the window to be gone. A fatal check ends only this helper, so after a
  // refused save the calling test still goes on to its next line; the messages printed here show
  // why the save stopped.
  void Salvar(TfrmConfiguracoes* f) {
    f->BtnOk->click();
    Liberar();
    ASSERT_EQ(MDI->FindForm("TfrmConfiguracoes"), nullptr) << ::testing::PrintToString(Mensagens());
    TConfigIni::DeleteInstance();  // what the file holds, read again
  }
  // Two card machines, so that the TEF list has a first entry to propose and a second one to
  // choose.
  void Maquinetas() {
    Exec("INSERT INTO maquineta_pos (idMaquinetaPOS, descricao, adquirente, serial, codigoEstabelecimento) VALUES"
         " (1, 'POS BALCAO', 'CIELO', 'S1', 'E1'), (2, 'POS CAIXA', 'REDE', 'S2', 'E2')");
    Conn().Commit();
  }
  static TSatConfig& Sat() { return TConfigSATBlo::GetInstance().Sat(); }
  static std::string Arquivo(const std::string& secao, const std::string& chave) {
    TBaseConfig arquivo;
    return arquivo.LerValor(secao, chave, std::string("<none>"));
  }

  // A control of the device tabs by name, shown and typed as text: line edits and combo boxes their text, spin
  // boxes their number, check boxes "1" or "0", radio groups the index of the chosen button.
  static QObject* Controle(TfrmConfiguracoes* f, const std::string& nome) {
    // Searches by object name among QObject children rather than widgets, because a QButtonGroup
    // is no widget. An unknown name is reported and gives a null pointer, which Mostrado turns
    // into "<?>".
    QObject* o = f->findChild<QObject*>(QString::fromStdString(nome));
    EXPECT_TRUE(o) << nome;
    return o;
  }
  static std::string Mostrado(TfrmConfiguracoes* f, const std::string& nome) {
    QObject* o = Controle(f, nome);
    if (auto* e = qobject_cast<QLineEdit*>(o)) return e->text().toStdString();
    if (auto* c = qobject_cast<QComboBox*>(o)) return c->currentText().toStdString();
    if (auto* s = qobject_cast<QSpinBox*>(o)) return std::to_string(s->value());
    if (auto* c = qobject_cast<QCheckBox*>(o)) return c->isChecked() ? "1" : "0";
    if (auto* g = qobject_cast<QButtonGroup*>(o)) return std::to_string(g->checkedId());
    return "<?>";
  }
  // Sets the value directly instead of sending keys, so it also fills text fields that are hidden
  // or disabled; tests about typing itself use QTest::keyClicks. An editable combo box takes free
  // text, another one must already have the item. Radio buttons are clicked, so that their click
  // handlers run.
  static void Digitar(TfrmConfiguracoes* f, const std::string& nome, const std::string& valor) {
    QObject* o = Controle(f, nome);
    const QString v = QString::fromStdString(valor);
    if (auto* e = qobject_cast<QLineEdit*>(o)) e->setText(v);
    else if (auto* c = qobject_cast<QComboBox*>(o); c && c->isEditable()) c->setCurrentText(v);
    else if (auto* c = qobject_cast<QComboBox*>(o)) c->setCurrentIndex(c->findText(v));
    else if (auto* s = qobject_cast<QSpinBox*>(o)) s->setValue(std::stoi(valor));
    else if (auto* c = qobject_cast<QCheckBox*>(o)) c->setChecked(valor == "1");
    else if (auto* g = qobject_cast<QButtonGroup*>(o)) g->button(std::stoi(valor))->click();
    // Reading the value back catches what the control refused: a text missing from a fixed list
    // gives index -1 and shows as empty, and a number outside a spin box's range is clamped.
    EXPECT_EQ(Mostrado(f, nome), valor) << nome;
  }

  testsupport::TempDir pasta;
  // Number of restarts asked for by the window.
  int reinicios = 0;
};

TEST_F(Configuracoes, AnEmptyDatabaseShowsTheDefaultsAndCancelStoresNothing) {
  TfrmConfiguracoes* f = Abrir();
  ASSERT_TRUE(f);
  EXPECT_EQ(f->windowTitle().toStdString(), "Configurações");
  EXPECT_EQ(DM1->zqEmpresa.State(), db::TDataSetState::dsInsert) << "an empty company table gets a row";
  EXPECT_EQ(f->Editor("codigoReceita")->text().toStdString(), "1210");
  EXPECT_FALSE(f->pgcConfig->isTabVisible(2)) << "Conexão for a version from 4 on";
  // Each row pairs a field with the text it shows when nothing is stored; a failure names the
  // field by its object name.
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
  // The NFC-e group follows its switch, which is off by default as the table above says.
  EXPECT_FALSE(f->gbNFCe->isEnabled());
  EXPECT_EQ(f->edtPassword->echoMode(), QLineEdit::Password);
  EXPECT_EQ(f->edtCSC->echoMode(), QLineEdit::Password);
  // An edit that was not saved: if Cancelar wrote the settings, the count of rows below would not
  // be 0.
  f->edtTimeOut->setText("5");
  f->BtnCancel->click();
  Liberar();
  EXPECT_EQ(DesfazerELer("SELECT COUNT(*) FROM configuracoes WHERE grupo IN ('NFE', 'MYSQL')"), "0");
  EXPECT_EQ(DesfazerELer("SELECT COUNT(*) FROM empresa"), "0");

  // Below version 4 the connection tab is there. A second window is opened for it, after the first
  // one has been closed.
  Versao("3.9.1.5");
  f = Abrir();
  ASSERT_TRUE(f);
  EXPECT_TRUE(f->pgcConfig->isTabVisible(2));
}

TEST_F(Configuracoes, ANewCompanyIsSavedWithoutAnEnvironmentOrProfitRegimeChosen) {
  TfrmConfiguracoes* f = AbrirParaSalvar();
  ASSERT_TRUE(f);
  // The fields are typed as an operator would, with the CNPJ punctuated; the row is expected to
  // hold its 14 digits only.
  for (const auto& [coluna, valor] : {std::pair{"razaoSocial", "LOJA NOVA LTDA"}, std::pair{"nomeFantasia", "LOJA NOVA"},
                                      std::pair{"cnpj", "11.222.333/0001-81"}}) {
    f->Editor(coluna)->setFocus();
    QTest::keyClicks(f->Editor(coluna), valor);
  }
  // The city comes from the lookup and not from typing, which is how the row gets the code 3550308
  // as well.
  Buscar([&] { f->btnCidade->click(); }, "", "SP");
  // Index -1 means that no environment is chosen, and the save must let that pass.
  EXPECT_EQ(f->cbAmbiente->currentIndex(), -1);
  Salvar(f);
  // CONCAT_WS leaves out NULL arguments, so without the two COALESCE calls the unset columns would
  // simply disappear from the text instead of showing as "null".
  EXPECT_EQ(DesfazerELer("SELECT CONCAT_WS('|', razaoSocial, cnpj, codCidade, codigoReceita, COALESCE(ambiente, 'null'),"
                     " COALESCE(lucro, 'null')) FROM empresa"),
            "LOJA NOVA LTDA|11222333000181|3550308|1210|null|null");
  EXPECT_FALSE(TConfigIni::GetInstance().ConectorServidor().PortGravado())
      << "an unchanged port leaves the installation's server in use";
}

TEST_F(Configuracoes, ACompanyTextTakesNoMoreThanItsColumnAndSaysHowMuch) {
  Empresa();
  TfrmConfiguracoes* f = AbrirParaSalvar();
  ASSERT_TRUE(f);
  TDBEditEx* razao = f->Editor("razaoSocial");
  razao->setFocus();
  // The stored name is selected so that typing replaces it; otherwise its letters would count
  // towards the 45 as well.
  razao->selectAll();
  const std::string longa = "COMERCIO DE ARTIGOS DOMESTICOS E UTILIDADES DO LAR LTDA";  // 55 characters
  QTest::keyClicks(razao, QString::fromStdString(longa));
  // The first 45 of the 55 characters end in "UTILIDADES D". The same cut is expected in the
  // column after the save, so nothing is lost between field and row.
  EXPECT_EQ(razao->text().toStdString(), longa.substr(0, 45)) << "typing stops at the column's 45";
  EXPECT_EQ(razao->toolTip().toStdString(), "Até 45 caracteres");
  Salvar(f);
  EXPECT_EQ(DesfazerELer("SELECT razaoSocial FROM empresa"), longa.substr(0, 45));
}

TEST_F(Configuracoes, SaveStoresEveryValueAndTheRegimeChangeAsksFirst) {
  Empresa();
  // No has to come before Yes. After No the company is still in regime 1, so the second round
  // starts from the same state and can check the first choice again; after Yes the stored regime
  // is 3.
  for (int resposta : {IDNO, IDYES}) {
    SCOPED_TRACE(resposta);
    TfrmConfiguracoes* f = Abrir();
    ASSERT_TRUE(f);
    EXPECT_EQ(f->cbCRT->currentText().toStdString(), "[1] Simples Nacional");
    EXPECT_FALSE(f->cbLucro->isEnabled());
    f->Editor("nomeFantasia")->setFocus();
    f->Editor("nomeFantasia")->selectAll();
    // A different name in each round shows that the save took place whatever the answer was.
    QTest::keyClicks(f->Editor("nomeFantasia"), resposta == IDNO ? "LOJA NOVA" : "LOJA OUTRA");
    // Position 2 of the list is regime 3. Leaving regime 1 unlocks the profit field, whose
    // position 1 is stored as "P".
    f->cbCRT->setCurrentIndex(2);
    EXPECT_TRUE(f->cbLucro->isEnabled());
    f->cbLucro->setCurrentIndex(1);
    // Button 0 switches from the external emitter to the other one: the folder fields shown by
    // "aguardando" become read-only and the SSL choice opens.
    f->rgEmissorNFe->button(0)->click();
    EXPECT_TRUE(f->Editor("aguardando")->isReadOnly());
    EXPECT_TRUE(f->cbSSLType->isEnabled());
    f->cbNFCe->setChecked(true);
    EXPECT_TRUE(f->gbNFCe->isEnabled());
    f->edtTimeOut->setText("45000");
    f->cbSaidaIpi->setChecked(true);
    // A click toggles, so it is made only while the box is clear. In the second round the stored
    // "S" has already ticked it, and another click would store "N".
    if (!f->cbEstoqueProducao->isChecked()) f->cbEstoqueProducao->click();
    f->edtWhatsApp->setText("11977776666");
    f->edtQtdeServ->setText("2");
    f->edtHostName->setText("Servidor.Local");
    f->cbObrigadoSped->setChecked(false);  // the example company has no accountant
    dialogs.Clear();
    // The answer must be queued before OK is pressed, because the question comes up during that
    // click.
    dialogs.QueueMensagem(resposta);
    f->BtnOk->click();
    Liberar();
    ASSERT_EQ(Mensagens().size(), 1u);
    EXPECT_EQ(Mensagens()[0], "Ao trocar o CRT da empresa, uma atualização nos impostos deverá ser feita.\rDeseja Continuar?");
    EXPECT_EQ(MDI->FindForm("TfrmConfiguracoes"), nullptr) << "a save closes the window";
    // No drops only the change of regime: name and profit regime are stored in both rounds. With
    // No the row reads regime 1, with Yes regime 3.
    EXPECT_EQ(DesfazerELer("SELECT CONCAT_WS('|', nomeFantasia, crt, lucro, cnpj) FROM empresa"),
              resposta == IDNO ? "LOJA NOVA|1|P|11222333000181" : "LOJA OUTRA|3|P|11222333000181");
    // The mark that the regime was changed is written only after a Yes. Neither round has an older
    // row, since the first one leaves none.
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
    // The company data held in memory must follow the saved row as well.
    EXPECT_EQ(DadosEmpresa.NomeFantasia, resposta == IDNO ? "LOJA NOVA" : "LOJA OUTRA");
  }
}

TEST_F(Configuracoes, AFailingCheckShowsItsTabAndStoresNothing) {
  // A row without a bairro, among other empty columns, so that the first press of OK has something
  // to complain about.
  Exec("INSERT INTO empresa (razaoSocial, nomeFantasia, cnpj, uf, cidade, codCidade) VALUES ('LOJA LTDA', 'LOJA',"
       " '11222333000181', 'SP', 'SAO PAULO', '3550308')");
  Conn().Commit();
  TfrmConfiguracoes* f = Abrir();
  ASSERT_TRUE(f);
  // Puts the last tab in front; the check must then move to the tab that holds the bairro field.
  f->pgcConfig->setCurrentIndex(f->pgcConfig->count() - 1);
  f->BtnOk->click();
  EXPECT_EQ(Mensagens(), std::vector<std::string>{"Informe o bairro"});
  EXPECT_TRUE(f->pgcConfig->currentWidget()->isAncestorOf(f->Editor("bairro")));
  dialogs.Clear();
  // The bairro is still missing here. With SPED switched off and the WhatsApp number emptied, the
  // number is what the second press reports.
  f->cbObrigadoSped->setChecked(false);
  f->edtWhatsApp->clear();
  f->BtnOk->click();
  EXPECT_EQ(Mensagens(), std::vector<std::string>{"O número do WhatsApp não pode ser vazio."});
  EXPECT_NE(MDI->FindForm("TfrmConfiguracoes"), nullptr);
  EXPECT_EQ(DesfazerELer("SELECT COUNT(*) FROM configuracoes WHERE grupo = 'NFE'"), "0");
  // Shift+I shows the hidden switch, and the capital I still reaches the field it was typed into (a folder
  // with an I in its name could not be typed before).
  EXPECT_FALSE(f->cbEmitirSomenteImprimirVenda->isVisibleTo(f));
  QKeyEvent shiftI(QEvent::KeyPress, Qt::Key_I, Qt::ShiftModifier, "I");
  // The handler returns false, so the key is not used up and goes on to the field, although it has
  // already shown the hidden switch.
  EXPECT_FALSE(f->FormKeyDown(shiftI, f->Editor("ie")));
  EXPECT_TRUE(f->cbEmitirSomenteImprimirVenda->isVisibleTo(f));
  TDBEditEx* enviadas = f->Editor("enviadas");
  // Finds the page that holds the field and brings it to front, because a field on a hidden page
  // cannot take the keyboard focus.
  for (int i = 0; i < f->pgcConfig->count(); ++i)
    if (f->pgcConfig->widget(i)->isAncestorOf(enviadas)) f->pgcConfig->setCurrentIndex(i);
  enviadas->setFocus();
  ASSERT_EQ(f->window()->focusWidget(), enviadas);
  enviadas->clear();
  QTest::keyClicks(enviadas, "/tmp/Notas");
  // Sent as a single key that carries both the Shift modifier and the text "I": the first is what
  // the form looks for, the second is what the field must still receive. The path therefore ends
  // in "NotasI".
  QTest::sendKeyEvent(QTest::Click, enviadas, Qt::Key_I, QString("I"), Qt::ShiftModifier);
  EXPECT_EQ(enviadas->text().toStdString(), "/tmp/NotasI");
}

TEST_F(Configuracoes, TheSaveMakesTheExchangeFoldersTheProposedOnesWithoutAskingTheOthersWhenTheOperatorAgrees) {
  namespace fs = std::filesystem;
  Empresa();
  // Has a closing "/", as the folder fields do, so the expected paths can be put together by
  // simple joining.
  const std::string programa = pasta.Path().string() + "/";
  // A plain file. The last part of the test asks for a folder below it, which no file system can
  // make.
  std::ofstream(pasta.Path() / "arquivo") << "x";
  TfrmConfiguracoes* f = AbrirParaSalvar();
  ASSERT_TRUE(f);
  // The sent and returned folders are proposed under the program folder, while the refused folder
  // starts empty. The save is expected to make the proposed ones without a question.
  EXPECT_EQ(T(f->Editor("enviadas")), programa + "NFe/Enviadas/");
  EXPECT_EQ(T(f->Editor("retorno")), programa + "NFe/Retorno/");
  EXPECT_EQ(T(f->Editor("recusadas")), "");
  // Shows the page that holds the field, then replaces its whole text key by key.
  const auto digitar = [&f](const char* coluna, const std::string& texto) {
    TDBEditEx* e = f->Editor(coluna);
    for (int i = 0; i < f->pgcConfig->count(); ++i)
      if (f->pgcConfig->widget(i)->isAncestorOf(e)) f->pgcConfig->setCurrentIndex(i);
    e->setFocus();
    e->selectAll();
    QTest::keyClicks(e, QString::fromStdString(texto));
  };
  // Relative: under the program folder.
  digitar("recusadas", "NFe/Recusadas");
  digitar("aguardando", programa + "fila");
  dialogs.Clear();
  // The answers are used in the order of the questions: No is for "fila", Yes for "NFe/Recusadas".
  // The messages checked below confirm that order.
  dialogs.QueueMensagem(IDNO);
  dialogs.QueueMensagem(IDYES);
  QTest::mouseClick(f->BtnOk, Qt::LeftButton);
  Liberar();
  EXPECT_EQ(Mensagens(), (std::vector<std::string>{"A pasta " + programa + "fila/ não existe.\rDeseja criá-la?",
                                                   "A pasta " + programa + "NFe/Recusadas/ não existe.\rDeseja criá-la?"}));
  ASSERT_EQ(MDI->FindForm("TfrmConfiguracoes"), nullptr) << "the save closes the window";
  // Column, path stored and whether the folder exists. "fila" was declined and yet its path is
  // stored: No refuses the folder, not the setting. "enviar" was left empty and stays so.
  const struct {
    const char* coluna;
    std::string pasta;
    bool feita;
  } casos[] = {{"enviadas", programa + "NFe/Enviadas/", true},
               {"retorno", programa + "NFe/Retorno/", true},
               {"recusadas", programa + "NFe/Recusadas/", true},
               {"aguardando", programa + "fila/", false},
               {"enviar", "", false}};
  for (const auto& c : casos) {
    EXPECT_EQ(DesfazerELer(std::string("SELECT COALESCE(") + c.coluna + ", '') FROM empresa"), c.pasta) << c.coluna;
    EXPECT_EQ(!c.pasta.empty() && fs::is_directory(c.pasta), c.feita) << c.coluna;
  }
  EXPECT_EQ(DadosEmpresa.Enviadas, programa + "NFe/Enviadas/");

  // A folder that cannot be made stops the save: its tab shows it, and nothing is stored.
  f = AbrirParaSalvar();
  ASSERT_TRUE(f);
  // "arquivo" is the plain file made at the start, so the folder cannot be created even though the
  // operator agrees.
  digitar("enviar", programa + "arquivo/envio");
  dialogs.Clear();
  // The "fila" folder is still missing and is asked about again, so the first answer, No, goes to
  // it and the Yes to the new folder. The third message is then the failure.
  dialogs.QueueMensagem(IDNO);
  dialogs.QueueMensagem(IDYES);
  QTest::mouseClick(f->BtnOk, Qt::LeftButton);
  ASSERT_EQ(Mensagens().size(), 3u) << ::testing::PrintToString(Mensagens());
  EXPECT_EQ(Mensagens()[2].rfind("Não foi possível criar a pasta " + programa + "arquivo/envio/: ", 0), 0u)
      << Mensagens()[2];
  EXPECT_NE(MDI->FindForm("TfrmConfiguracoes"), nullptr);
  // window()->focusWidget() is the focus inside this window and does not need the window to be the
  // active one on the desktop.
  EXPECT_EQ(f->window()->focusWidget(), f->Editor("enviar"));
  EXPECT_EQ(DesfazerELer("SELECT COALESCE(enviar, '') FROM empresa"), "");
}

TEST_F(Configuracoes, TheAccountantsCpfIsCheckedLikeEveryCpf) {
  Empresa();
  TfrmConfiguracoes* f = AbrirParaSalvar();
  ASSERT_TRUE(f);
  TDBEditEx* cpf = f->Editor("contadorCpf");
  ASSERT_TRUE(cpf);
  for (int i = 0; i < f->pgcConfig->count(); ++i)
    if (f->pgcConfig->widget(i)->isAncestorOf(cpf)) f->pgcConfig->setCurrentIndex(i);
  // The digits 123456789 call for the check digits 09, so 00 fails. Eleven equal digits would
  // satisfy the arithmetic but are refused as well. The valid number comes last because its save
  // closes the window and leaves f unusable.
  const struct {
    const char* digitado;
    const char* mensagem;
  } casos[] = {{"123.456.789-00", "O CPF do contador não foi validado."},
               {"11111111111", "O CPF do contador não foi validado."},
               {"529.982.247-25", ""}};
  for (const auto& c : casos) {
    SCOPED_TRACE(c.digitado);
    dialogs.Clear();
    f->pgcConfig->setCurrentIndex(0);
    cpf->setFocus();
    cpf->selectAll();
    QTest::keyClicks(cpf, c.digitado);
    QTest::mouseClick(f->BtnOk, Qt::LeftButton);
    if (*c.mensagem) {
      EXPECT_EQ(Mensagens(), std::vector<std::string>{c.mensagem});
      EXPECT_EQ(f->window()->focusWidget(), cpf);
      // The refused number must not have reached the row; IFNULL makes an unset column read as
      // empty text.
      EXPECT_EQ(DesfazerELer("SELECT IFNULL(contadorCpf, '') FROM empresa"), "");
    } else {
      Liberar();
      EXPECT_EQ(MDI->FindForm("TfrmConfiguracoes"), nullptr) << ::testing::PrintToString(Mensagens());
      // Compares just the last two digits, so it holds whether the number is stored with its
      // punctuation or without.
      EXPECT_EQ(DesfazerELer("SELECT RIGHT(contadorCpf, 2) FROM empresa"), "25");
    }
  }
}

TEST_F(Configuracoes, TheImportAndTheMaintenanceButtons) {
  Empresa();
  TfrmConfiguracoes* f = Abrir();
  ASSERT_TRUE(f);
  EXPECT_TRUE(f->btnImportarConfigUniNfe->isEnabled()) << "the external emitter is the default";
  // The emitter keeps its file in a folder named after the company's CNPJ, here the one Empresa
  // stored.
  const std::filesystem::path dir = pasta.Path() / "11222333000181";
  std::filesystem::create_directories(dir);
  std::ofstream(dir / "UniNfeConfig.xml")
      << "<?xml version=\"1.0\"?><nfe_configuracoes><PastaXmlEnviado>/uni/env</PastaXmlEnviado>"
         "<PastaXmlEnvio>/uni/envio</PastaXmlEnvio><PastaXmlRetorno>/uni/ret</PastaXmlRetorno>"
         "<PastaXmlErro>/uni/erro</PastaXmlErro><diretorioSalvarComo>AM</diretorioSalvarComo></nfe_configuracoes>";
  dialogs.QueueArquivo((dir / "UniNfeConfig.xml").string());
  // The import fills the dataset and does not save it. The sent folder "/uni/env" gives two
  // columns, with "EmProcessamento/" and "Autorizados/" added, the error folder becomes the
  // refused one, and the "AM" folder rule must leave "yyyymm" as the format.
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
  // Gives the clean-up something to reset: the stored database version must survive a No and be
  // emptied by a Yes.
  Configurar("INFOGERAL", "VERSAO_BD", "214");
  Conn().Commit();
  dialogs.QueueMensagem(IDNO);
  f->btnLimpeza->click();
  EXPECT_EQ(reinicios, 0);
  dialogs.QueueMensagem(IDYES);
  f->btnLimpeza->click();
  // Lets the work posted by the click run, so that the window is gone and the restart counted
  // before the checks.
  QApplication::processEvents();
  Liberar();
  EXPECT_EQ(MDI->FindForm("TfrmConfiguracoes"), nullptr) << "the window closes before the restart";
  EXPECT_EQ(reinicios, 1);
  EXPECT_EQ(Config("INFOGERAL", "VERSAO_BD"), "");
}

// The spooler of this machine as the printer layer lists it.
class TSpoolerDaLoja : public ISpooler {
 public:
  // Two names, which is the count the model test expects in the printer list whenever a spooler
  // model is chosen.
  std::vector<std::string> Impressoras() override { return {"Caixa", "Escritorio"}; }
  int ImpressoraPadrao() override { return 0; }
  // Opening a printer fails with a text in erro, so the tests can list printers without ever
  // printing.
  std::unique_ptr<ISpoolerPrinter> Abrir(const std::string&, std::string& erro) override {
    erro = "sem impressora";
    return nullptr;
  }
};

// Pickers whose chooser fails.
class TDialogosComFalha : public TScriptedDialogs {
 public:
  // Both choosers throw, but messages still go through the scripted base class, so a test can read
  // the box that reports the failure.
  bool EscolherArquivo(TTipoDialogoArquivo, const std::string&, const std::string&, const std::string&,
                       std::string&) override {
    throw Exception("disco indisponível");
  }
  bool EscolherPasta(const std::string&, std::string&) override { throw Exception("disco indisponível"); }
};

TEST_F(Configuracoes, TheDeviceTabsShowTheirDefaultsOnEmptyStores) {
  // Needed for the TEF list: its default is the first machine, shown as "[1]  POS BALCAO". Without
  // rows nothing could be proposed.
  Maquinetas();
  TfrmConfiguracoes* f = Abrir();
  ASSERT_TRUE(f);
  const std::string exe = ApplicationFolder();
  // Control name and the text Mostrado gives for it, so numbers, check boxes and radio groups
  // appear here as text too. The paths are built on the application folder, which already ends
  // with its separator.
  const std::pair<const char*, std::string> padroes[] = {
      {"cbRegTribISSQN", ""},
      {"cbIndRatISSQN", "[N] Não"},
      {"rgEquipamentoSAT", "0"},
      {"cbModeloSat", "Dinâmico cdecl"},
      {"cbAmbienteSAT", "Homologação"},
      {"seNumeroCaixa", "0"},
      {"edtDiretorioXML", exe},
      {"edtIntegradorInput", exe + "Integrador/Input/"},
      {"edtIntegradorOutput", exe + "Integrador/Output/"},
      {"edtLog", exe + "Log/Sat.txt"},
      {"edtNomeDLL", exe + "SAT.dll"},
      {"edtCodigoAtivacao", ""},
      {"sePagCod", "0"},
      {"edtVersaoEnt", ""},
      {"edtAssinatura", ""},
      {"edtChaveAcessoValidador", ""},
      {"cbTransmitirVFPePosteriormente", "1"},
      {"cbDeliveryVFPe", "0"},
      {"rgRedeTipoInter", "0"},
      {"rgRedeTipoLan", "0"},
      {"cbRedeSeg", ""},
      {"cbRedeProxy", "[0] Não usa proxy"},
      {"seRedeProxyPorta", "0"},
      {"cbImprimir1Linha", "0"},
      {"cbFabricante", "[3] Nenhuma"},
      {"cbPorta", "COM0"},
      {"cbBaudRate", "9600"},
      {"seLogoKC1", "-1"},
      {"seLogoKC2", "-1"},
      {"cbLogoLateral", "0"},
      {"cbQRCodeLateral", "1"},
      {"edtMensagem", "Volte Sempre!!!"},
      {"cbBaixaAutomatica", "1"},
      {"cbComprovante", "1"},
      {"cbPreVisualizarImpressao", "0"},
      {"cbTef", "0"},
      {"rgTEF", "0"},
      {"seNumPDV", "1"},
      {"edtCodigoLojaDTEF", "00000000"},
      {"edtCodigoLojaSITEF", "00000000"},
      {"edtEnderecoIP", "127.0.0.1"},
      {"edtNumeroTerminal", "SE000001"},
      {"sePortaPinpad", "0"},
      {"cbMaquinetaTef", "[1]  POS BALCAO"},
      {"edtChaveRequisicaoTEF", ""},
  };
  for (const auto& [nome, padrao] : padroes) EXPECT_EQ(Mostrado(f, nome), padrao) << nome;
  // "Nenhuma" comes first although its code is 3, so a position in this list is not the
  // manufacturer's code; the number in brackets is.
  EXPECT_EQ(combo_ex2::Itens(*f->cbFabricante),
            (std::vector<std::string>{"[3] Nenhuma", "[0] Daruma DLL", "[1] Bematech POS", "[2] Spooler",
                                      "[4] Epson POS", "[5] Daruma POS", "[6] Elgin Spooler", "[7] Elgin POS",
                                      "[8] Tanca POS"}));
  EXPECT_EQ(f->cbPorta->count(), 15) << "the layer's fourteen ports and the stored one";
  // The activation code and the network passwords must not be readable on the screen, not even
  // while they are empty.
  for (const QLineEdit* secreto : {f->edtCodigoAtivacao, f->edtRedeCodigo, f->edtRedeSenha, f->edtRedeProxySenha})
    EXPECT_EQ(secreto->echoMode(), QLineEdit::Password) << secreto->objectName().toStdString();
  // Ethernet by DHCP without proxy: no Wi-Fi, PPPoE or fixed-address group, the proxy fields disabled.
  for (const QGroupBox* g : {f->gbWifi, f->gbPPPoE, f->gbIPFixo})
    EXPECT_FALSE(g->isVisibleTo(f->tsSat)) << g->title().toStdString();
  EXPECT_FALSE(f->edtRedeProxyIP->isEnabled());
  for (const QWidget* g : std::initializer_list<const QWidget*>{f->gbTipoTef, f->gbDPos, f->gbSitef})
    EXPECT_FALSE(g->isVisibleTo(f->tsTef)) << "TEF off";
  EXPECT_FALSE(f->edtChaveRequisicaoTEF->isVisibleTo(f->tsTef));
}

TEST_F(Configuracoes, TheDeviceTabsStoreEveryValueAndShowItAgain) {
  Empresa();
  Maquinetas();
  TfrmConfiguracoes* f = AbrirParaSalvar();
  ASSERT_TRUE(f);
  // Control, value typed, what its store holds after the save, the value stored.
  using L = std::function<std::string()>;
  // Turns enumerations, numbers and booleans into the same digit text, so that one table can
  // compare them all; true becomes "1".
  auto n = [](auto v) { return std::to_string(static_cast<int>(v)); };
  // The reading is a function and not a value because it must run after the save, when TConfigIni
  // has been dropped and is built again from the file. The two store code fields share the key
  // CODIGOLOJA: with kind 1 chosen the SiTef field wins, so the row where 11111111 is typed
  // expects 12345678 to be stored.
  const struct {
    const char* controle;
    std::string digitado;
    L lido;
    std::string guardado;
  } casos[] = {
      {"cbRegTribISSQN", "MEI", [&] { return n(Sat().RegTribIssqn()); }, "4"},
      {"cbIndRatISSQN", "[S] Sim", [&] { return n(Sat().IndRateioIssqn()); }, "1"},
      {"rgEquipamentoSAT", "2", [&] { return n(Sat().EquipamentoSAT()); }, "2"},
      {"cbModeloSat", "MFe Integrador XML", [&] { return n(Sat().Modelo()); }, "3"},
      {"cbAmbienteSAT", "Produção", [&] { return Config("SAT", "SAT_TPAMB"); }, "0"},
      {"seNumeroCaixa", "7", [&] { return Arquivo("sat", "Sat_NumeroCaixa"); }, "7"},
      {"edtDiretorioXML", "/dados/cfe/", [&] { return Config("SAT", "SAT_DIRETORIOXML"); }, "/dados/cfe/"},
      {"edtIntegradorInput", "/integrador/in/", [&] { return Sat().IntegradorInput(); }, "/integrador/in/"},
      {"edtIntegradorOutput", "/integrador/out/", [&] { return Sat().IntegradorOutput(); }, "/integrador/out/"},
      {"edtLog", "/var/log/loja/Sat.txt", [&] { return Sat().ArqLog(); }, "/var/log/loja/Sat.txt"},
      {"edtNomeDLL", "/opt/sat/libsat.so", [&] { return Sat().NomeDLL(); }, "/opt/sat/libsat.so"},
      {"edtCodigoAtivacao", "Ativa-123", [&] { return Sat().CodigoAtivacao(); }, "Ativa-123"},
      {"sePagCod", "3", [&] { return Config("SAT", "SAT_PAGINADECODIGO"); }, "3"},
      {"edtVersaoEnt", "0.08", [&] { return Sat().versaoDadosEnt(); }, "0.08"},
      {"edtAssinatura", "SgnDaLoja", [&] { return Config("SAT", "ASSINATURA"); }, "SgnDaLoja"},
      {"edtChaveAcessoValidador", "ChaveDoValidador", [&] { return Sat().ChaveAcessoValidador(); }, "ChaveDoValidador"},
      {"rgRedeTipoInter", "1", [&] { return Arquivo("sat", "Rede_TipoInter"); }, "1"},
      {"rgRedeTipoLan", "1", [&] { return Arquivo("sat", "Lan_Tipo"); }, "1"},
      {"edtRedeSSID", "LojaWifi", [&] { return Sat().Rede().SSID(); }, "LojaWifi"},
      {"cbRedeSeg", "WPA PERSONAL", [&] { return n(Sat().Rede().Criptografia()); }, "2"},
      {"edtRedeCodigo", "codigo-wifi", [&] { return Sat().Rede().codigo(); }, "codigo-wifi"},
      {"edtRedeUsuario", "ppp", [&] { return Sat().Rede().usuario(); }, "ppp"},
      {"edtRedeSenha", "senha-ppp", [&] { return Sat().Rede().senha(); }, "senha-ppp"},
      {"edtRedeIP", "10.0.0.2", [&] { return Arquivo("sat", "Lan_IP"); }, "10.0.0.2"},
      {"edtRedeMask", "255.255.255.0", [&] { return Arquivo("sat", "Lan_Mask"); }, "255.255.255.0"},
      {"edtRedeGW", "10.0.0.1", [&] { return Arquivo("sat", "Lan_GW"); }, "10.0.0.1"},
      {"edtRedeDNS1", "10.0.0.53", [&] { return Arquivo("sat", "Lan_DNS1"); }, "10.0.0.53"},
      {"edtRedeDNS2", "10.0.0.54", [&] { return Arquivo("sat", "Lan_DNS2"); }, "10.0.0.54"},
      {"cbRedeProxy", "[1] Proxy com configuração", [&] { return Arquivo("sat", "Proxy_Proxy"); }, "1"},
      {"edtRedeProxyIP", "10.0.0.9", [&] { return Sat().Rede().Proxy().Ip(); }, "10.0.0.9"},
      {"seRedeProxyPorta", "3128", [&] { return n(Sat().Rede().Proxy().Porta()); }, "3128"},
      {"edtRedeProxyUser", "px", [&] { return Sat().Rede().Proxy().Usuario(); }, "px"},
      {"edtRedeProxySenha", "senha-proxy", [&] { return Sat().Rede().Proxy().Senha(); }, "senha-proxy"},
      {"cbImprimir1Linha", "1", [&] { return Arquivo("sat", "Impressao_ImprimeEmUmaLinha"); }, "True"},
      {"cbTransmitirVFPePosteriormente", "0", [&] { return Config("SAT", "TRANSMITIRVFPEPOSTERIORMENTE"); }, "False"},
      {"cbDeliveryVFPe", "1", [&] { return Config("SAT", "DELIVERYVFPE"); }, "True"},
      {"cbFabricante", "[1] Bematech POS", [&] { return n(TConfigIni::GetInstance().MiniImpressora().Fabricante()); }, "1"},
      {"cbPorta", "COM3", [&] { return TConfigIni::GetInstance().MiniImpressora().Porta(); }, "COM3"},
      {"cbBaudRate", "115200", [&] { return n(TConfigIni::GetInstance().MiniImpressora().BaudRate()); }, "115200"},
      {"seLogoKC1", "32", [&] { return n(TConfigIni::GetInstance().MiniImpressora().KeyCode1()); }, "32"},
      {"seLogoKC2", "33", [&] { return n(TConfigIni::GetInstance().MiniImpressora().KeyCode2()); }, "33"},
      {"cbLogoLateral", "1", [&] { return n(TConfigIni::GetInstance().MiniImpressora().LogoLateral()); }, "1"},
      {"cbQRCodeLateral", "0", [&] { return n(TConfigIni::GetInstance().MiniImpressora().QRCodeLateral()); }, "0"},
      {"edtMensagem", "Obrigado pela visita", [&] { return TConfigIni::GetInstance().MiniImpressora().Mensagem(); }, "Obrigado pela visita"},
      {"cbBaixaAutomatica", "0", [&] { return n(TConfigIni::GetInstance().BaixaAutomatica()); }, "0"},
      {"cbComprovante", "0", [&] { return n(TConfigIni::GetInstance().ImpComprovante()); }, "0"},
      {"cbTef", "1", [&] { return n(TConfigIni::GetInstance().TEF().AtivarTEF()); }, "1"},
      {"rgTEF", "1", [&] { return n(TConfigIni::GetInstance().TEF().Tipo()); }, "1"},
      {"edtCaminhoComprovante", "/tef/comprovantes", [&] { return TConfigIni::GetInstance().TEF().CaminhoCupom(); }, "/tef/comprovantes"},
      {"seNumPDV", "4", [&] { return n(TConfigIni::GetInstance().TEF().PDV()); }, "4"},
      {"edtCodigoLojaDTEF", "11111111", [&] { return Config("TEF", "CODIGOLOJA"); }, "12345678"},
      {"edtCodigoLojaSITEF", "12345678", [&] { return Config("TEF", "CODIGOLOJA"); }, "12345678"},
      {"edtEnderecoIP", "192.168.0.5", [&] { return TConfigIni::GetInstance().TEF().EnderecoIP(); }, "192.168.0.5"},
      {"edtNumeroTerminal", "SE000009", [&] { return TConfigIni::GetInstance().TEF().NumeroTerminal(); }, "SE000009"},
      {"sePortaPinpad", "2", [&] { return n(TConfigIni::GetInstance().TEF().PortaPinPad()); }, "2"},
      {"cbMaquinetaTef", "[2]  POS CAIXA", [&] { return Config("TEF", "IDMAQUINETATEF"); }, "2"},
      {"edtChaveRequisicaoTEF", "chave-req", [&] { return Config("TEF", "CHAVEREQUISICAO"); }, "chave-req"},
  };
  // The table is applied from top to bottom, and Digitar checks after each step that the control
  // took its value.
  for (const auto& c : casos) Digitar(f, c.controle, c.digitado);
  Salvar(f);
  for (const auto& c : casos) EXPECT_EQ(c.lido(), c.guardado) << c.controle;
  // The Wi-Fi code and the PPPoE password are two keys, neither in the clear.
  const std::string codigo = Arquivo("sat", "Rede_Codigo"), senha = Arquivo("sat", "Rede_Senha");
  EXPECT_NE(codigo, senha);
  // The four secrets are read as raw file text. Two of the typed values contain the word "senha",
  // so finding it here would mean that a password was written in the clear.
  for (const std::string& guardado : {codigo, senha, Arquivo("sat", "Sat_CodAtiv"), Arquivo("sat", "Proxy_Senha")}) {
    EXPECT_TRUE(crypto::EhSegredoProtegido(guardado)) << guardado;
    EXPECT_EQ(guardado.find("senha"), std::string::npos);
  }

  f = Abrir();
  ASSERT_TRUE(f);
  // A new window must show what was typed, apart from the D-TEF store code: it is loaded from the
  // shared key and so shows the SiTef value, 12345678.
  for (const auto& c : casos)
    EXPECT_EQ(Mostrado(f, c.controle), std::string(c.controle) == "edtCodigoLojaDTEF" ? "12345678" : c.digitado)
        << c.controle;
  // The choices stored above decide the groups: network kind 1 shows the Wi-Fi group, LAN kind 1
  // the PPPoE group and not the fixed address, proxy 1 opens the proxy fields, and TEF kind 1
  // shows the SiTef group.
  EXPECT_TRUE(f->gbWifi->isVisibleTo(f->tsSat));
  EXPECT_TRUE(f->gbPPPoE->isVisibleTo(f->tsSat));
  EXPECT_FALSE(f->gbIPFixo->isVisibleTo(f->tsSat));
  EXPECT_TRUE(f->edtRedeProxyIP->isEnabled());
  EXPECT_TRUE(f->gbSitef->isVisibleTo(f->tsTef));
  EXPECT_FALSE(f->gbDPos->isVisibleTo(f->tsTef));
}

TEST_F(Configuracoes, TheSatRegimeFollowsTheTaxRegimeAndNoPosMachineStoresMinusOne) {
  Empresa();
  // Position in the regime list and the SAT regime it must store: position 2 gives 1, positions 0
  // and 1 give 0. Each round picks another position than the one before, so the regime really
  // changes each time.
  const struct {
    int crt;
    std::string regTrib;
  } casos[] = {{2, "1"}, {0, "0"}, {1, "0"}};
  for (const auto& c : casos) {
    SCOPED_TRACE(c.crt);
    TfrmConfiguracoes* f = AbrirParaSalvar();
    ASSERT_TRUE(f);
    f->cbCRT->setCurrentIndex(c.crt);
    dialogs.Clear();
    // Answers the question about the changed regime. It has to be Yes, as a No would keep the old
    // regime in the company row.
    dialogs.QueueMensagem(IDYES);
    Salvar(f);
    EXPECT_EQ(Config("SAT", "SAT_REGTRIB"), c.regTrib);
    // Maquinetas was not called, so there is no card machine to choose, and -1 stands for that.
    EXPECT_EQ(Config("TEF", "IDMAQUINETATEF"), "-1");
  }
}

// As the operator does it: the model chosen, a file typed as the port and left without Enter, then a click on
// "Salvar"; what was typed into the other fields of the tab is kept the same way.
TEST_F(Configuracoes, WhatIsTypedIntoThePrinterTabIsKeptWithoutEnter) {
  Empresa();
  TfrmConfiguracoes* f = AbrirParaSalvar();
  ASSERT_TRUE(f);
  QWidget* aba = f->tsMiniImpressora;
  for (int i = 0; i < f->pgcConfig->count(); ++i)
    if (f->pgcConfig->widget(i)->isAncestorOf(aba)) f->pgcConfig->setCurrentIndex(i);
  // Focus changes between fields happen only in the active window, and leaving a field with a
  // click is the very thing under test, so the test waits for the activation.
  f->window()->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(f->window()));
  f->cbFabricante->setFocus();
  f->cbFabricante->setCurrentIndex(f->cbFabricante->findText("[4] Epson POS"));
  ASSERT_TRUE(f->cbPorta->isEnabled());
  const std::string arquivo = (pasta.Path() / "impressora.prn").string();
  // A click into the field, Ctrl+A and then the keys: the new text replaces the port shown. No
  // Enter follows.
  QTest::mouseClick(f->cbPorta->lineEdit(), Qt::LeftButton);
  QTest::keyClick(f->cbPorta->lineEdit(), Qt::Key_A, Qt::ControlModifier);
  QTest::keyClicks(f->cbPorta->lineEdit(), QString::fromStdString(arquivo));
  // This click takes the focus away from the port, the moment at which its typed text could get
  // lost.
  QTest::mouseClick(f->edtMensagem, Qt::LeftButton);
  QTest::keyClick(f->edtMensagem, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClicks(f->edtMensagem, "Volte sempre");
  QTest::mouseClick(f->BtnOk, Qt::LeftButton);
  Liberar();
  ASSERT_EQ(MDI->FindForm("TfrmConfiguracoes"), nullptr) << ::testing::PrintToString(Mensagens());
  TConfigIni::DeleteInstance();
  // Read from the file itself. The port is the typed path, letter for letter, and the manufacturer
  // is stored as the code 4, not as the list text.
  EXPECT_EQ(Arquivo("MiniImpressora", "porta"), arquivo);
  EXPECT_EQ(Arquivo("MiniImpressora", "fabricante"), "4");
  EXPECT_EQ(Arquivo("MiniImpressora", "mensagem"), "Volte sempre");
}

// The software house's CNPJ and its CNPJ per emitter, typed on the SAT tab: a pair that does not read is refused
// with its field; a good one is stored in digits, in the machine settings the SAT service reads.
TEST_F(Configuracoes, TheSoftwareHousesCnpjPerEmitterIsTypedOnTheSatTab) {
  Empresa();
  TfrmConfiguracoes* f = AbrirParaSalvar();
  ASSERT_TRUE(f);
  for (int i = 0; i < f->pgcConfig->count(); ++i)
    if (f->pgcConfig->widget(i)->isAncestorOf(f->edtCNPJSoftwareHouse)) f->pgcConfig->setCurrentIndex(i);
  f->window()->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(f->window()));
  // Replaces a field's text as an operator does, with a click, Ctrl+A and the keys, so that
  // leaving the previous field is part of the test.
  auto digitar = [](QLineEdit* e, const char* texto) {
    QTest::mouseClick(e, Qt::LeftButton);
    QTest::keyClick(e, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(e, texto);
  };
  digitar(f->edtCNPJSoftwareHouse, "16.716.114/0001-72");
  // The second number ends in 73 where the valid one ends in 72, so its check digits are wrong and
  // the pair must be refused.
  digitar(f->edtCNPJSoftwareHousePorEmitente, "11.222.333/0001-81=16.716.114/0001-73");
  QTest::mouseClick(f->BtnOk, Qt::LeftButton);
  ASSERT_FALSE(Mensagens().empty());
  // Only the start of the message is compared; what follows it is left open.
  EXPECT_EQ(Mensagens().back().rfind("Informe o CNPJ da Software House por emitente como", 0), 0u) << Mensagens().back();
  // Uses the application's focus, which exists only while the window is active; hence the wait
  // further up.
  EXPECT_EQ(QApplication::focusWidget(), f->edtCNPJSoftwareHousePorEmitente);
  EXPECT_EQ(Arquivo("TEF", "CNPJSoftwareHousePorEmitente"), "<none>") << "nothing saved";
  // Pairs may be written with or without punctuation and with blanks around "=" and after ";".
  // What is stored has digits only and no blanks.
  digitar(f->edtCNPJSoftwareHousePorEmitente, "11.222.333/0001-81 = 14.200.166/0001-66; 14200166000166=16716114000172");
  QTest::mouseClick(f->BtnOk, Qt::LeftButton);
  Liberar();
  ASSERT_EQ(MDI->FindForm("TfrmConfiguracoes"), nullptr) << ::testing::PrintToString(Mensagens());
  TConfigIni::DeleteInstance();
  EXPECT_EQ(Arquivo("TEF", "CNPJSoftwareHouse"), "16716114000172");
  EXPECT_EQ(Arquivo("TEF", "CNPJSoftwareHousePorEmitente"), "11222333000181=14200166000166;14200166000166=16716114000172");
  // A newly opened window shows the stored form and not the text as it was typed.
  f = Abrir();
  ASSERT_TRUE(f);
  EXPECT_EQ(f->edtCNPJSoftwareHousePorEmitente->text().toStdString(),
            "11222333000181=14200166000166;14200166000166=16716114000172");
}

TEST_F(Configuracoes, ThePrinterModelEnablesItsFieldsAndAStoredPortIsKept) {
  // Installed before the window opens, so that its printer list comes from these two names and not
  // from the machine running the test.
  SetSpooler(std::make_shared<TSpoolerDaLoja>());
  // The values are set on the shared instance and never written to the file: the window must read
  // them from that same instance, so it must not be dropped before Abrir.
  TMiniImpressora& mini = TConfigIni::GetInstance().MiniImpressora();
  mini.SetPorta("COM12");
  mini.SetFabricante(2);
  mini.SetImpressora("Escritorio");
  TConfigIni::GetInstance().SetPreVisualizarCFeNFCe(true);
  TfrmConfiguracoes* f = Abrir();
  ASSERT_TRUE(f);
  EXPECT_EQ(f->cbPorta->currentText().toStdString(), "COM12") << "the stored port offered as an extra item";
  // The stored port is added behind the known ones, as the last item.
  EXPECT_EQ(f->cbPorta->findText("COM12"), f->cbPorta->count() - 1);
  EXPECT_EQ(f->cbFabricante->currentText().toStdString(), "[2] Spooler");
  EXPECT_EQ(f->cbImpressora->currentText().toStdString(), "Escritorio");
  EXPECT_TRUE(f->cbPreVisualizarImpressao->isChecked());
  // Model, then the port, printer list, baud rate, preview switch and logo key codes enabled.
  const struct {
    // The last number is the length of the printer list: 2 for the spooler models, 0 for the
    // others. The order mixes models that enable a field with models that do not, so fields are
    // seen both opening and closing again.
    const char* modelo;
    bool porta, impressora, baud, previa, kc;
    int impressoras;
  } casos[] = {
      {"[2] Spooler", false, true, false, true, false, 2},    {"[1] Bematech POS", true, false, true, false, true, 0},
      {"[3] Nenhuma", false, false, false, false, false, 0},  {"[6] Elgin Spooler", false, true, false, true, false, 2},
      {"[0] Daruma DLL", true, false, false, false, false, 0}, {"[5] Daruma POS", true, false, true, false, true, 0},
      {"[4] Epson POS", true, false, false, false, true, 0},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.modelo);
    // Ticks the preview while it is allowed, so that the change of model has something to undo:
    // going from "[2] Spooler" to "[1] Bematech POS" must both disable the box and clear it.
    f->cbPreVisualizarImpressao->setChecked(f->cbPreVisualizarImpressao->isEnabled());
    Digitar(f, "cbFabricante", c.modelo);
    EXPECT_EQ(f->cbPorta->isEnabled(), c.porta);
    EXPECT_EQ(f->cbImpressora->isEnabled(), c.impressora);
    EXPECT_EQ(f->cbImpressora->count(), c.impressoras);
    EXPECT_EQ(f->cbBaudRate->isEnabled(), c.baud);
    EXPECT_EQ(f->cbPreVisualizarImpressao->isEnabled(), c.previa);
    if (!c.previa) {
      EXPECT_FALSE(f->cbPreVisualizarImpressao->isChecked());
    }
    EXPECT_EQ(f->seLogoKC1->isEnabled(), c.kc);
    EXPECT_EQ(f->seLogoKC2->isEnabled(), c.kc);
  }
}

TEST_F(Configuracoes, TheNetworkAndTefGroupsFollowTheirChoices) {
  TfrmConfiguracoes* f = Abrir();
  ASSERT_TRUE(f);
  // Network kind and LAN kind: the Wi-Fi, PPPoE and fixed-address groups shown.
  const struct {
    // The two choices work side by side: network kind 1 alone decides the Wi-Fi group, LAN kind 1
    // the PPPoE group and LAN kind 2 the fixed address. The last row, 1 and 2, shows two groups
    // together.
    int inter, lan;
    bool wifi, pppoe, ipfixo;
  } redes[] = {{1, 0, true, false, false}, {0, 1, false, true, false}, {0, 2, false, false, true},
               {1, 2, true, false, true}};
  for (const auto& r : redes) {
    SCOPED_TRACE(::testing::Message() << r.inter << "/" << r.lan);
    f->rgRedeTipoInter->button(r.inter)->click();
    f->rgRedeTipoLan->button(r.lan)->click();
    EXPECT_EQ(f->gbWifi->isVisibleTo(f->tsSat), r.wifi);
    EXPECT_EQ(f->gbPPPoE->isVisibleTo(f->tsSat), r.pppoe);
    EXPECT_EQ(f->gbIPFixo->isVisibleTo(f->tsSat), r.ipfixo);
  }
  // Both proxy kinds are tried before 0, so the last round proves that the fields are disabled
  // again and not merely still disabled from the start.
  for (int proxy : {1, 2, 0}) {
    f->cbRedeProxy->setCurrentIndex(proxy);
    for (const QWidget* w : std::initializer_list<const QWidget*>{f->edtRedeProxyIP, f->seRedeProxyPorta,
                                                                   f->edtRedeProxyUser, f->edtRedeProxySenha})
      EXPECT_EQ(w->isEnabled(), proxy != 0) << proxy;
  }
  // The TEF switch, then the kind chosen: the kind and request key, D-POS and SiTef groups shown.
  const struct {
    // With the switch off everything is hidden whichever kind is chosen. The last row repeats the
    // first after the switch was off, to show that the groups come back.
    bool ativo;
    int tipo;
    bool escolha, dpos, sitef;
  } tefs[] = {{true, 0, true, true, false}, {true, 1, true, false, true}, {false, 1, false, false, false},
              {false, 0, false, false, false}, {true, 0, true, true, false}};
  for (const auto& t : tefs) {
    SCOPED_TRACE(::testing::Message() << t.ativo << "/" << t.tipo);
    // The kind is clicked before the switch is set, so in some rounds it changes while TEF is off;
    // the groups must then stay hidden.
    f->rgTEF->button(t.tipo)->click();
    f->cbTef->setChecked(t.ativo);
    EXPECT_EQ(f->gbTipoTef->isVisibleTo(f->tsTef), t.escolha);
    EXPECT_EQ(f->edtChaveRequisicaoTEF->isVisibleTo(f->tsTef), t.escolha);
    EXPECT_EQ(f->gbDPos->isVisibleTo(f->tsTef), t.dpos);
    EXPECT_EQ(f->gbSitef->isVisibleTo(f->tsTef), t.sitef);
  }
}

TEST_F(Configuracoes, TheDevicePickersAndTheClosingTime) {
  TfrmConfiguracoes* f = Abrir();
  ASSERT_TRUE(f);
  // Picker, folder or file chosen (nullopt cancels), the field after it.
  const struct {
    // The order of the rows matters: a cancelled choice expects the text left by the row before
    // it. The pickers also differ in the ending they give: the folder fields get a closing "/",
    // the log picker adds "Sat.txt" to the folder, and the TEF receipt folder loses its closing
    // "/".
    QPushButton* botao;
    QLineEdit* campo;
    std::optional<std::string> escolhido;
    std::string depois;
    const char* titulo;
  } casos[] = {
      {f->btnDiretorioXML, f->edtDiretorioXML, "/dados/cfe", "/dados/cfe/", "Selecionar pasta para XML do CFe."},
      {f->btnDiretorioXML, f->edtDiretorioXML, std::nullopt, "/dados/cfe/", "Selecionar pasta para XML do CFe."},
      {f->btnIntegradorInput, f->edtIntegradorInput, "/integrador/in/", "/integrador/in/",
       "Selecionar pasta Input do Integrador."},
      {f->btnIntegradorOutput, f->edtIntegradorOutput, "/integrador/out", "/integrador/out/",
       "Selecionar pasta Output do Integrador."},
      {f->btnArqLog, f->edtLog, "/var/log/loja", "/var/log/loja/Sat.txt",
       "Selecionar pasta para gravação do arquivo de log."},
      {f->btnArqLog, f->edtLog, std::nullopt, "/var/log/loja/Sat.txt",
       "Selecionar pasta para gravação do arquivo de log."},
      {f->btnNomeDLL, f->edtNomeDLL, "/opt/sat/libsat.so", "/opt/sat/libsat.so", "DLL do SAT"},
      {f->btnNomeDLL, f->edtNomeDLL, std::nullopt, "/opt/sat/libsat.so", "DLL do SAT"},
      {f->btnSelecionarCaminhoTef, f->edtCaminhoComprovante, "/tef/comprovantes/", "/tef/comprovantes",
       "Selecionar pasta do Comprovante de Operação do TEF."},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.titulo);
    dialogs.Clear();
    // The SAT library is the one that is chosen as a file; the other buttons ask for a folder, so
    // the answer must go into the matching queue.
    if (c.botao == f->btnNomeDLL) dialogs.QueueArquivo(c.escolhido);
    else dialogs.QueuePasta(c.escolhido);
    c.botao->click();
    EXPECT_EQ(T(c.campo), c.depois);
    ASSERT_EQ(dialogs.Calls().size(), 1u);
    EXPECT_EQ(dialogs.Last().Titulo, c.titulo);
    if (c.botao == f->btnNomeDLL) {
      EXPECT_EQ(dialogs.Last().Filtro, "DLL|*.so");
    }
  }

  // A chooser that fails: the handler's name and the text go to the error log and a box; the field stays.
  for (QPushButton* b : {f->btnNomeDLL, f->btnArqLog}) {
    // Both objects live for one round, so the failing chooser is in place just for this click.
    TDialogosComFalha falha;
    TDialogProviderScope escopo(falha);
    const std::string antes = T(b == f->btnNomeDLL ? f->edtNomeDLL : f->edtLog);
    b->click();
    // The log line starts with the handler's name, which differs between the two buttons, so the
    // second round cannot pass on the text written by the first.
    const std::string texto = std::string(b == f->btnNomeDLL ? "TfrmConfiguracoes.BitBtn2Click: "
                                                             : "TfrmConfiguracoes.BitBtn3Click: ") +
                              "disco indisponível";
    EXPECT_EQ(T(b == f->btnNomeDLL ? f->edtNomeDLL : f->edtLog), antes);
    ASSERT_EQ(falha.CallsOf(TDialogCallKind::Mensagem).size(), 1u);
    EXPECT_NE(falha.CallsOf(TDialogCallKind::Mensagem)[0].Texto.find("disco indisponível"), std::string::npos);
    std::string log;
    // Joins the content of all the files in the log folder, so the test does not depend on how a
    // log file is named.
    for (const auto& e : std::filesystem::directory_iterator(pasta.Path() / "Log")) {
      std::ifstream in(e.path());
      log.append(std::istreambuf_iterator<char>(in), {});
    }
    EXPECT_NE(log.find(texto), std::string::npos) << log;
  }

  // "SAT" versions take digits and dots only.
  f->edtVersaoEnt->clear();
  // The letter and the dash are dropped as they are typed, so "0.0a8-" leaves "0.08".
  QTest::keyClicks(f->edtVersaoEnt, "0.0a8-");
  EXPECT_EQ(T(f->edtVersaoEnt), "0.08");

  // The closing time is held between 18:00 and 23:00 when the field is left.
  f->edtHorarioFechamento->setText("17:30");
  // setText does not emit this signal, so it is sent by hand to act as leaving the field. 17:30
  // lies before the lower limit and is raised to 18:00.
  emit f->edtHorarioFechamento->editingFinished();
  EXPECT_EQ(T(f->edtHorarioFechamento), "18:00");
}

}  // namespace
