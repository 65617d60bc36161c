// The free settings window inside an MDI main window on the whole schema: what it shows, its enabling rules,
// the checks, Esc and Cancelar, what "Salvar" stores (the secrets protected) and its browse buttons.
#include "registry/forms/frm_configuracoes_livres.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>

#include "base/config_ini.h"
#include "base/empresa.h"
#include "base/forms/combo_box_ex2.h"
#include "base/forms/edit_ex.h"
#include "database/sql_helpers.h"
#include "platform/crypto/secret_protection.h"
#include "platform/rtl/app_paths.h"
#include "platform/rtl/datetime.h"
#include "platform/rtl/message_box_codes.h"
#include "registry_forms_fixture.h"
#include "support/temp_dir.h"

namespace {

// Gives each test an empty configuracoes table, a settings folder and key file of its own and a
// fixed clock, so that what a test finds stored can only come from itself or the window. Tests
// open the window with Abrir, reach its controls by setting key through Texto, Caixa and Numero,
// and read the committed rows with Config and Linhas.
class ConfiguracoesLivresForm : public RegistryFormsTest {
 protected:
  void SetUp() override {
    RegistryFormsTest::SetUp();
    if (HasFatalFailure()) return;
    // The folder is set before the instance is dropped: the next GetInstance then reads the
    // settings file under this test's folder instead of keeping an earlier test's values.
    SetApplicationFolder(pasta.Path().string());
    TConfigIni::DeleteInstance();
    crypto::SetArquivoChaveSegredos((pasta / "chave" / "segredos.chave").string());
    // The save test expects this very moment, 2024-03-05 14:30:15, as the stored entry time.
    SetNowSource([] { return EncodeDateTime(2024, 3, 5, 14, 30, 15, 0); });
    // The browse test compares the folder of the chosen emitter file with this number.
    DadosEmpresa.CNPJ = "11222333000181";
    // With no rows left the window shows its own defaults, and Linhas can prove that nothing was
    // written by counting 0.
    Exec("DELETE FROM configuracoes");
    Conn().Commit();
  }
  TfrmConfiguracoesLivres* Abrir() {
    auto* f = MDI->CriaForm<TfrmConfiguracoesLivres>();
    // Runs the events posted while the window was being made, before a test looks at it.
    QApplication::processEvents();
    return f;
  }
  // Like Caixa and Numero, gives nullptr when the key has no control or one of another class. The
  // tests use the result unchecked, so a wrong key crashes the test instead of failing a check.
  static QLineEdit* Texto(TfrmConfiguracoesLivres* f, const char* chave) {
    return qobject_cast<QLineEdit*>(f->Controle(chave));
  }
  static QCheckBox* Caixa(TfrmConfiguracoesLivres* f, const char* chave) {
    return qobject_cast<QCheckBox*>(f->Controle(chave));
  }
  static QSpinBox* Numero(TfrmConfiguracoesLivres* f, const char* chave) {
    return qobject_cast<QSpinBox*>(f->Controle(chave));
  }
  std::string Config(const std::string& grupo, const std::string& chave) {
    return Comitado("SELECT valor FROM configuracoes WHERE grupo = '" + grupo + "' AND chave = '" + chave + "'");
  }
  std::string Linhas() { return Comitado("SELECT COUNT(*) FROM configuracoes"); }
  void Guardar(const char* grupo, const char* chave, const char* valor) {
    Configurar(grupo, chave, valor);
    // Without the commit the value would stay inside this connection's transaction.
    Conn().Commit();
  }

  // Holds the application folder and both key files, "chave" and "outra", that the secret tests
  // use.
  testsupport::TempDir pasta;
};

TEST_F(ConfiguracoesLivresForm, ShowsItsPagesTheDefaultsAndTheSecretsMasked) {
  TfrmConfiguracoesLivres* f = Abrir();
  ASSERT_TRUE(f);
  EXPECT_EQ(f->windowTitle().toStdString(), "Configurações");
  std::vector<std::string> paginas;
  for (int i = 0; i < f->pgcConfiguracoes->count(); ++i)
    paginas.push_back(f->pgcConfiguracoes->tabText(i).toStdString());
  EXPECT_EQ(paginas, (std::vector<std::string>{"Geral", "NFe", "Estoque", "Email", "Delivery Web"}));
  EXPECT_EQ(f->pgcConfiguracoes->currentIndex(), 0);
  EXPECT_TRUE(Caixa(f, "GerarObsAuto")->isChecked());
  EXPECT_EQ(Numero(f, "PortaEmail")->value(), 587);
  EXPECT_EQ(f->cbTipoEmissao->currentText().toStdString(), "[1] Emissão normal");
  // The page of this inner tab control is the certificate kind itself: the save test picks page 0
  // and finds "0" stored as TIPOCERTIFICADO.
  EXPECT_EQ(f->pgcCertificado->currentIndex(), 1);
  EXPECT_EQ(f->Controle("ControleDoCaixa"), nullptr) << "hidden settings have no control";
  // No mailbox is built in: the missing rows show empty fields.
  for (const char* chave : {"NomeRemetente", "EmailRemetente", "UsuarioEmail", "SenhaEmail", "ServidorSMTP"})
    EXPECT_EQ(Texto(f, chave)->text().toStdString(), "") << chave;
  // For each key: whether the field is masked and how it treats letter case. The two are
  // independent: the mail password is masked and keeps its case, while the iFood password is
  // masked and turned to capitals.
  const struct {
    const char* chave;
    bool segredo;
    TEditCharCase caixa;
  } campos[] = {{"SenhaCertificado", true, TEditCharCase::ecNormal},
                {"SenhaEmail", true, TEditCharCase::ecNormal},
                {"Chave2Me", true, TEditCharCase::ecUpperCase},
                {"CredencialIfood", true, TEditCharCase::ecUpperCase},
                {"SenhaShIfood", true, TEditCharCase::ecUpperCase},
                {"SenhaIfood", true, TEditCharCase::ecUpperCase},
                {"UsuarioEmail", false, TEditCharCase::ecNormal},
                {"UsuarioIfood", false, TEditCharCase::ecUpperCase},
                {"motivoContingencia", false, TEditCharCase::ecUpperCase}};
  for (const auto& c : campos) {
    auto* e = qobject_cast<TEditEx*>(f->Controle(c.chave));
    ASSERT_TRUE(e) << c.chave;
    // Comparing the two truth values checks both directions, so a plain field that became masked
    // fails as well.
    EXPECT_EQ(e->echoMode() == QLineEdit::Password, c.segredo) << c.chave;
    EXPECT_EQ(e->CharCase(), c.caixa) << c.chave;
  }

  // The delivery fields follow their switch; the stock time shows while the turnover is on.
  EXPECT_FALSE(f->Controle("Chave2Me")->isEnabled());
  EXPECT_FALSE(f->Controle("UsuarioIfood")->isEnabled());
  Caixa(f, "AtivarDeliveryWeb")->setChecked(true);
  EXPECT_TRUE(f->Controle("Chave2Me")->isEnabled());
  EXPECT_TRUE(f->Controle("MaquinaDeliveryWeb")->isEnabled());
  // isVisibleTo asks whether the control would show if the given ancestor did, so the answer does
  // not depend on the window really being on screen.
  EXPECT_FALSE(f->Controle("TempoEstoque")->isVisibleTo(f));
  Caixa(f, "AtivarCalculo")->setChecked(true);
  EXPECT_TRUE(f->Controle("TempoEstoque")->isVisibleTo(f->tsGeral));
  // While the switch is off the path is read-only rather than disabled, and its browse button is
  // disabled.
  EXPECT_TRUE(f->edtCaminhoUniDANFE->isReadOnly());
  EXPECT_FALSE(f->btnUniDANFE->isEnabled());
  f->cbUsarUniDANFE->setChecked(true);
  EXPECT_FALSE(f->edtCaminhoUniDANFE->isReadOnly());
  EXPECT_TRUE(f->btnUniDANFE->isEnabled());
  f->BtnCancel->click();
  Liberar();
  EXPECT_EQ(Linhas(), "0") << "Cancelar writes nothing";
}

TEST_F(ConfiguracoesLivresForm, TheEmissionTypeTheExternalEmitterAndTheFuelStationFollowTheStoredValues) {
  // Stored values, then what the window makes of them. Codes 9 and 6 select their own entry; 3 and
  // X have none here and fall back to "[1] Emissão normal". Only emitter "1" opens the UniNFe file
  // field, and 0 and 2 both leave it read-only.
  const struct {
    const char* tpEmissao;
    const char* emissor;
    bool posto;
    const char* item;
    bool uniNFe;
  } casos[] = {{"9", "1", false, "[9] Contingência off-line da NFC-e", true},
               {"6", "0", true, "[6] Contingência SVC-AN", false},
               {"3", "2", false, "[1] Emissão normal", false},
               {"X", "1", true, "[1] Emissão normal", true}};
  for (const auto& c : casos) {
    SCOPED_TRACE(std::string(c.tpEmissao) + "/" + c.emissor);
    Guardar("INFOGERAL", "TPEMISSAO", c.tpEmissao);
    Guardar("NFE", "EMISSORNFE", c.emissor);
    // Settings and station mode are set before Abrir, and the window is closed at the end of each
    // round, so each case is seen by a newly opened window.
    ModoPosto = c.posto;
    TfrmConfiguracoesLivres* f = Abrir();
    ASSERT_TRUE(f);
    EXPECT_EQ(f->cbTipoEmissao->currentText().toStdString(), c.item);
    EXPECT_EQ(Texto(f, "arqConfigUniNFe")->isReadOnly(), !c.uniNFe);
    EXPECT_EQ(f->btnUniNFe->isEnabled(), c.uniNFe);
    for (const char* chave : {"CalcPerda", "ExibirDadosFrentista", "BloquearAbertCaixaLMCPendente"})
      EXPECT_EQ(f->Controle(chave)->isVisibleTo(f->tsGeral), c.posto) << chave;
    f->BtnCancel->click();
    Liberar();
  }
}

TEST_F(ConfiguracoesLivresForm, TheChecksBringGeralToFrontAndStoreNothingAndEscAsksFirst) {
  TfrmConfiguracoesLivres* f = Abrir();
  ASSERT_TRUE(f);
  const std::string obrigatorio =
      "É obrigatório informar o WhatsApp do Administrador, se a opção \"Enviar Fechamento de Caixa pelo WhatsApp\" "
      "estiver marcada";
  // The numbers have 10 and 12 digits, one less and one more than the 11-digit number the save
  // test stores. An empty number passes until the WhatsApp report is switched on, and a stock time
  // of 0 passes until the turnover is on.
  const struct {
    const char* numero;
    bool enviar;
    bool giro;
    int tempo;
    std::string mensagem;
  } casos[] = {{"8598888777", false, false, 0, "O número do Administrador está invalido"},
               {"859888877771", false, false, 0, "O número do Administrador está invalido"},
               {"", true, false, 0, obrigatorio},
               {"", false, true, 0, "O tempo de duração do estoque deve ser maior que zero."}};
  for (const auto& c : casos) {
    SCOPED_TRACE(c.mensagem);
    // Drops the previous round's messages, since the checks below expect exactly one.
    dialogs.Clear();
    Texto(f, "NumeroAdm")->setText(c.numero);
    Caixa(f, "EnviarFechamentoWpp")->setChecked(c.enviar);
    Caixa(f, "AtivarCalculo")->setChecked(c.giro);
    Numero(f, "TempoEstoque")->setValue(c.tempo);
    // Leaves another page in front, so that finding page 0 afterwards proves that the failed check
    // brought it there.
    f->pgcConfiguracoes->setCurrentIndex(3);
    f->BtnOk->click();
    EXPECT_EQ(Mensagens(), std::vector<std::string>{c.mensagem});
    ASSERT_EQ(dialogs.Calls().size(), 1u);
    EXPECT_EQ(dialogs.Calls()[0].Flags, MB_ICONINFORMATION);
    EXPECT_EQ(f->pgcConfiguracoes->currentIndex(), 0);
    EXPECT_NE(MDI->FindForm("TfrmConfiguracoesLivres"), nullptr);
    EXPECT_EQ(Linhas(), "0");
  }
  // Esc asks; No keeps the window, Yes closes it without a write.
  for (int resposta : {IDNO, IDYES}) {
    dialogs.Clear();
    dialogs.QueueMensagem(resposta);
    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    // The handler is called directly with the key and the control it was pressed in; true means
    // the form used the key up.
    EXPECT_TRUE(f->FormKeyDown(esc, f->Controle("NumeroAdm")));
    EXPECT_EQ(Mensagens(), std::vector<std::string>{"Deseja sair sem salvar as alterações?"});
    EXPECT_EQ(dialogs.Calls()[0].Flags, MB_YESNO + MB_ICONQUESTION);
    Liberar();
    EXPECT_EQ(MDI->FindForm("TfrmConfiguracoesLivres") != nullptr, resposta == IDNO);
  }
  EXPECT_EQ(Linhas(), "0");
}

TEST_F(ConfiguracoesLivresForm, SaveWritesEveryValueWithTheSecretsProtectedAndCommitsOnce) {
  Guardar("EMAIL", "SENHAEMAIL", "senha-antiga-em-claro");
  TfrmConfiguracoesLivres* f = Abrir();
  ASSERT_TRUE(f);
  EXPECT_EQ(Texto(f, "SenhaEmail")->text().toStdString(), "senha-antiga-em-claro") << "a plain value reads as it is";
  Texto(f, "SenhaEmail")->clear();
  // Typed key by key so that the field's own case rule applies. The mail password keeps its
  // capitals and small letters, while "ifood-senha" further down is stored as "IFOOD-SENHA".
  QTest::keyClicks(Texto(f, "SenhaEmail"), "Nova-Senha-Smtp");
  QTest::keyClicks(Texto(f, "UsuarioEmail"), "Caixa@Loja.example");
  QTest::keyClicks(Texto(f, "SenhaCertificado"), "Pfx-Senha");
  // The delivery fields are disabled until this switch is on, and a disabled Qt widget takes no
  // key presses.
  Caixa(f, "AtivarDeliveryWeb")->setChecked(true);
  QTest::keyClicks(Texto(f, "SenhaIfood"), "ifood-senha");
  // The report switched on in the next line makes this number mandatory, so the save would stop
  // without it.
  Texto(f, "NumeroAdm")->setText("85988887777");
  Caixa(f, "EnviarFechamentoWpp")->setChecked(true);
  // Entry 3 of the list is stored by its code, 9, not by its position.
  f->cbTipoEmissao->setCurrentIndex(3);
  f->pgcCertificado->setCurrentIndex(0);
  f->cbUsarUniDANFE->setChecked(true);
  f->edtCaminhoUniDANFE->setText("/opt/UniDANFE.exe");
  f->BtnOk->click();
  Liberar();
  // The streamed text is evaluated only if the check fails, so the index is never applied to an
  // empty list.
  EXPECT_TRUE(Mensagens().empty()) << Mensagens()[0];
  EXPECT_EQ(MDI->FindForm("TfrmConfiguracoesLivres"), nullptr) << "a save closes the window";
  const struct {
    const char* grupo;
    const char* chave;
    const char* plano;
  } segredos[] = {{"EMAIL", "SENHAEMAIL", "Nova-Senha-Smtp"},
                  {"NFE", "SENHACERTIFICADO", "Pfx-Senha"},
                  {"DELIVERYWEB", "SENHAIFOOD", "IFOOD-SENHA"}};
  for (const auto& s : segredos) {
    const std::string bruto = Config(s.grupo, s.chave);
    // The raw row must be in protected form, while GetConfig on the same key gives back the plain
    // text.
    EXPECT_TRUE(crypto::EhSegredoProtegido(bruto)) << s.chave << " " << bruto;
    EXPECT_EQ(GetConfig(s.grupo, s.chave, Variant(), Conn()).AsString(), s.plano);
  }
  EXPECT_EQ(Config("EMAIL", "USUARIOEMAIL"), "Caixa@Loja.example");
  EXPECT_EQ(Config("INFOGERAL", "NUMEROADM"), "85988887777");
  EXPECT_EQ(Config("INFOGERAL", "ENVIARFECHAMENTOWPP"), "True");
  EXPECT_EQ(Config("INFOGERAL", "TPEMISSAO"), "9");
  EXPECT_EQ(Config("NFE", "TIPOCERTIFICADO"), "0");
  EXPECT_EQ(Config("INFOGERAL", "DHENTRADACONTINGENCIA"), "2024-03-05 14:30:15");
  // Nobody touched the port: a save also writes the values the window showed as defaults.
  EXPECT_EQ(Config("EMAIL", "PORTAEMAIL"), "587");
  EXPECT_EQ(Config("NFE", "EMISSORNFE"), "<none>") << "the emitter choice is not this window's";
  EXPECT_EQ(Config("INFOGERAL", "NATOPENT"), "<none>");
  // Forces a new read, so the two UniDANFE values are taken from the settings file and not from
  // memory.
  TConfigIni::DeleteInstance();
  EXPECT_TRUE(TConfigIni::GetInstance().NFE().UsarUniDANFE());
  EXPECT_EQ(TConfigIni::GetInstance().NFE().CaminhoUniDANFE(), "/opt/UniDANFE.exe");
}

TEST_F(ConfiguracoesLivresForm, ASecretOfAnotherKeyIsNamedWithoutItsValueAndNothingCanBeSaved) {
  // The order matters: the password is stored while the first key file is in use, then the path
  // moves to a second file. It can then no longer be read with the key in force.
  SetConfig("Email", "SenhaEmail", Variant("senha-de-outra-chave"), Conn(), true);
  crypto::SetArquivoChaveSegredos((pasta / "outra" / "segredos.chave").string());
  // Called for its effect alone: it makes the key file in the new folder, and its result is not
  // needed.
  crypto::ProtegerSegredo("cria a outra chave");
  TfrmConfiguracoesLivres* f = Abrir();
  ASSERT_TRUE(f);
  ASSERT_EQ(Mensagens().size(), 1u);
  const std::string texto = Mensagens()[0];
  // rfind from position 0 that returns 0 means "starts with". The message must name the setting
  // and the key file in use, but not show the password.
  EXPECT_EQ(texto.rfind("Erro GetConfig.\r", 0), 0u) << texto;
  EXPECT_NE(texto.find("EMAIL/SENHAEMAIL"), std::string::npos) << texto;
  EXPECT_NE(texto.find((pasta / "outra" / "segredos.chave").string()), std::string::npos) << texto;
  EXPECT_EQ(texto.find("senha-de-outra-chave"), std::string::npos);
  EXPECT_EQ(texto.find("{VLMR-AES1}"), std::string::npos);
  // Saving would overwrite the secret that could not be read, so Cancelar is the way out that is
  // left.
  EXPECT_FALSE(f->BtnOk->isEnabled());
  f->BtnCancel->click();
  Liberar();
  EXPECT_EQ(MDI->FindForm("TfrmConfiguracoesLivres"), nullptr);
}

TEST_F(ConfiguracoesLivresForm, TheBrowseButtonsAndTheCertificateSerial) {
  // Emitter "1" is what enables the button for the external emitter's file.
  Guardar("NFE", "EMISSORNFE", "1");
  TfrmConfiguracoesLivres* f = Abrir();
  ASSERT_TRUE(f);
  // The external emitter's file must be this company's.
  Texto(f, "arqConfigUniNFe")->setText("/antes/UniNfeConfig.xml");
  // The company is recognised by the folder in the path: 99888777000166 is not the CNPJ set up for
  // this test, so the field keeps its earlier text.
  dialogs.QueueArquivo(std::string("/uninfe/99888777000166/UniNfeConfig.xml"));
  f->btnUniNFe->click();
  EXPECT_EQ(Mensagens(), std::vector<std::string>{"O arquivo selecionado não pertence a esta empresa."});
  EXPECT_EQ(Texto(f, "arqConfigUniNFe")->text().toStdString(), "/antes/UniNfeConfig.xml");
  dialogs.Clear();
  dialogs.QueueArquivo(std::string("/uninfe/11222333000181/UniNfeConfig.xml"));
  f->btnUniNFe->click();
  EXPECT_TRUE(Mensagens().empty());
  EXPECT_EQ(Texto(f, "arqConfigUniNFe")->text().toStdString(), "/uninfe/11222333000181/UniNfeConfig.xml");
  ASSERT_FALSE(dialogs.Calls().empty());
  EXPECT_EQ(dialogs.Calls().back().Titulo, "Arquivo de configuração do UNI NFe");
  // The schema folder gets its closing "/"; a cancelled choice keeps the field.
  dialogs.QueuePasta(std::string("/nfe/Schemas"));
  f->btnPastaSchemas->click();
  EXPECT_EQ(Texto(f, "pastaSchemas")->text().toStdString(), "/nfe/Schemas/");
  EXPECT_EQ(dialogs.Calls().back().Titulo, "Selecionar pasta de Schemas.");
  dialogs.QueuePasta(std::nullopt);
  f->btnPastaSchemas->click();
  EXPECT_EQ(Texto(f, "pastaSchemas")->text().toStdString(), "/nfe/Schemas/");
  dialogs.QueueArquivo(std::string("/certificados/Loja.pfx"));
  f->btnCertificado->click();
  EXPECT_EQ(Texto(f, "CaminhoCertificado")->text().toStdString(), "/certificados/Loja.pfx");
  EXPECT_EQ(dialogs.Calls().back().Titulo, "Selecione o Certificado");
  dialogs.QueueArquivo(std::string("/opt/UniDANFE.exe"));
  f->cbUsarUniDANFE->setChecked(true);
  f->btnUniDANFE->click();
  EXPECT_EQ(f->edtCaminhoUniDANFE->text().toStdString(), "/opt/UniDANFE.exe");

  // The serial button: the certificate kind first (uncommitted), then the chooser's serial; no emitter, no change.
  bool comEmissor = true;
  // Stands in for the certificate chooser. comEmissor is captured by reference, so clearing it
  // later turns the next click into the case without an emitter, where the answer stays as Clear
  // leaves it.
  f->SetEscolhaCertificado([&] {
    TReturnString r;
    r.Clear();
    if (comEmissor) {
      r.HasError = false;
      r.Value = "7A3F00C1";
    }
    return r;
  });
  f->btnNumeroSerie->click();
  EXPECT_EQ(Texto(f, "numeroSerieCertificado")->text().toStdString(), "7A3F00C1");
  // Read on the window's own connection the kind is already 1, while Config still finds no row:
  // the click writes it without a commit.
  EXPECT_EQ(GetConfig("NFe", "TipoCertificado", Variant(), DM1->FDConnection).AsString(), "1");
  EXPECT_EQ(Config("NFE", "TIPOCERTIFICADO"), "<none>");
  // The second round changes the kind to 0 and gets no emitter: the kind is written again, but the
  // serial field keeps "ANTES".
  comEmissor = false;
  f->pgcCertificado->setCurrentIndex(0);
  Texto(f, "numeroSerieCertificado")->setText("ANTES");
  f->btnNumeroSerie->click();
  EXPECT_EQ(Texto(f, "numeroSerieCertificado")->text().toStdString(), "ANTES");
  EXPECT_EQ(GetConfig("NFe", "TipoCertificado", Variant(), DM1->FDConnection).AsString(), "0");
  f->BtnCancel->click();
  Liberar();
}

}  // namespace
