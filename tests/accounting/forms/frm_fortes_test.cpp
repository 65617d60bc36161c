// The accounting-export window offscreen on the whole schema, clock at 10 March 2024: the remembered choices,
// the refusals of "Gerar", a run with its delivery, the correction links of the log and the inventory page.
#include "accounting/forms/frm_fortes.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAccessible>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTextBlock>
#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "accounting/forms/modelo_inventario.h"
#include "accounting/fortes.h"
#include "base/empresa.h"
#include "base/file_routines.h"
#include "base/forms/date_edit_ex.h"
#include "database/sql_helpers.h"
#include "fakes/http_stub.h"
#include "fakes/smtp_stub.h"
#include "platform/access/rights.h"
#include "platform/rtl/app_paths.h"
#include "platform/rtl/text.h"
#include "platform/ui/qt_text.h"
#include "registry/correcoes.h"
#include "registry/forms/abrir_telas.h"
#include "shell/forms/shell_windows.h"
#include "sped/entrega_arquivos.h"
#include "support/file_bytes.h"
#include "support/mdi_forms_test.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using ui::Q;

// Compared both with the window's caption and with the title of its refusal dialogs, so a change
// to either text in the window has to be repeated here.
const char* const kTitulo = "Exportação para o Fortes - Leiaute 120";

// The person form as the correction link finds it: it notes the person its query stood on.
class TFichaPessoaFalsa : public QWidget {
 public:
  // The person is read while the window is being built, so the field keeps the record the query
  // stood on at that moment and not a later one. With a closed or empty query it stays empty,
  // which the tests would see as a wrong id.
  TFichaPessoaFalsa() {
    if (DM1->zqPessoas.Active() && !DM1->zqPessoas.IsEmpty())
      pessoa = DM1->zqPessoas.FieldByName("idPessoa").AsString();
  }
  std::string pessoa;
};

// Withholds at most one right, the inventory adjustment of this window. Everything else stays
// granted, so a difference between two runs of a test can come from that right alone.
class TDireitos : public access_control::IRightsProvider {
 public:
  explicit TDireitos(bool ajuste) : fAjuste(ajuste) {}
  bool ControleLiberado(const std::string& form, const std::string& controle) const override {
    // For frmFortes with AjusteInventario the first half is false and fAjuste decides; for any
    // other pair the first half is already true and fAjuste is not looked at.
    return !(form == "frmFortes" && controle == "AjusteInventario") || fAjuste;
  }

 private:
  bool fAjuste;
};

// Common ground of the window tests: a fixed clock, a temporary program folder, a company in the
// global DadosEmpresa, and helpers that write settings, open the window and read back what was
// committed. Settings go in before Abrir, because Execute loads them.
class JanelaFortes : public testsupport::MdiFormsTest {
 protected:
  void SetUp() override {
    // The clock is set before the base class prepares anything, so whatever reads the time during
    // the set-up already sees March 2024. The window's default period, February 2024, follows from
    // it.
    SetNowSource([] { return EncodeDateTime(2024, 3, 10, 9, 0, 0); });
    MdiFormsTest::SetUp();
    // A failed ASSERT in the base class returns only from the base's own SetUp. Without this check
    // the lines below would go on with a half-built fixture.
    if (HasFatalFailure()) return;
    SetApplicationFolder(programa.Path().string() + "/");
    // Pauses taken through this hook return at once, so the tests do not wait in real time.
    SetSleepHandler([](int) {});
    SetExecutableVersionInfo([](const std::string& k) { return k == "FileVersion" ? "4.0.0.12" : ""; });
    DadosEmpresa.RazaoSocial = "Padaria São José";
    // The four digits after the slash matter: 0009 is expected as the establishment in the window
    // and again in the IIV record of the inventory file.
    DadosEmpresa.CNPJ = "12.345.678/0009-90";
    DadosEmpresa.UF = "CE";
    DadosEmpresa.Lucro = "P";
    DadosEmpresa.Contador.EMail = "contabil@escritorio.cnt.br";
    // There are two company rows on purpose: the test of the accountant's address expects the new
    // address in both.
    ExecutarComitado("INSERT INTO empresa (razaoSocial, nomeFantasia, cnpj) VALUES ('A', 'A', '1'), ('B', 'B', '2')");
  }
  // Creates the window through the MDI shell and then calls Execute by name, which runs directly
  // because both live in the same thread. VLMR and BWTK must be set before that call, since
  // Execute decides by them which options are shown. A window of another class gives null, so
  // callers assert the result first.
  TfrmFortes* Abrir(bool vlmr = true, bool bwtk = false) {
    auto* f = qobject_cast<TfrmFortes*>(
        MDI->CriaForm(TFormClass{"TfrmFortes", [this] { return new TfrmFortes(dm->FDConnection); }}));
    if (!f) return nullptr;
    f->setProperty("VLMR", vlmr);
    f->setProperty("BWTK", bwtk);
    QMetaObject::invokeMethod(f, "Execute");
    return f;
  }
  // Has to run before Abrir: the window takes its remembered values in Execute, and a later change
  // would not reach the fields.
  void Lembrar(const char* chave, const std::string& valor) {
    SetConfig("fortes", chave, Variant(valor), dm->FDConnection, true);
  }
  std::string Lembrado(const char* chave) const {
    return Comitado(std::string("SELECT valor FROM configuracoes WHERE grupo = 'FORTES' AND chave = '") +
                              chave + "'");
  }

  // Two folders, so that logs written under the program folder never count as output: the
  // inventory test can ask for an entirely empty destino after a refusal.
  testsupport::TempDir programa, destino;
};

// Opens the window twice on the same settings: first with both switches on, then without them and
// with another tax regime. What differs between the two must come from the switches and the
// regime, since the stored choices are the same.
TEST_F(JanelaFortes, ExecuteLoadsTheRememberedChoicesAndTheSwitches) {
  // The three kinds of stored value are an impossible date, a valid one and plain text. There is
  // no 31 February, so the start falls back to 1 February 2024, one month before the clock's
  // March.
  Lembrar("dtInicio", "31/02/2024");
  Lembrar("dtFim", "2024-01-31");
  Lembrar("codigo", "ABC");
  // Both are stored as on, so the cleared boxes found below are the work of VLMR and not of the
  // stored value. The second opening finds issEntrada still on, so hiding the option did not
  // overwrite the choice.
  Lembrar("issEntrada", "True");
  Lembrar("ctc", "True");
  Lembrar("OrigemCSTs", "1");
  Lembrar("nfSaida", "False");
  auto* f = Abrir(true, true);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->windowTitle().toStdString(), kTitulo);
  EXPECT_EQ(f->dtpInicio->Date(), EncodeDate(2024, 2, 1)) << "no valid date: the previous month's first day";
  EXPECT_EQ(f->dtpFim->Date(), EncodeDate(2024, 1, 31));
  EXPECT_EQ(f->dtpFimIIV->Date(), EncodeDate(2024, 1, 31));
  EXPECT_EQ(f->edtCodigo->text().toStdString(), "ABC");
  EXPECT_EQ(f->edtCodigoIIV->text().toStdString(), "ABC");
  EXPECT_EQ(f->edtEstabelecimento->text().toStdString(), "0009");
  EXPECT_EQ(f->cbCSTs->currentText().toStdString(), "[1] Movimentação");
  // VLMR: the ISS and CTC options hidden and off; BWTK: the fuel book offered.
  for (QCheckBox* c : {f->cbEntradaISS, f->cbSaidaISS, f->cbCTCs}) {
    EXPECT_TRUE(c->isHidden()) << c->objectName().toStdString();
    EXPECT_FALSE(c->isChecked()) << c->objectName().toStdString();
  }
  EXPECT_FALSE(f->cbLMC->isHidden());
  EXPECT_TRUE(f->cbLMC->isChecked());
  EXPECT_FALSE(f->cbSaidasCF->isHidden());
  // The output detail follows "NFs de Saída".
  EXPECT_FALSE(f->cbSaidasNF->isChecked());
  EXPECT_TRUE(f->gbDetalhamento->isHidden());
  // Ticking the box must bring the detail group back at once, without another Execute.
  f->cbSaidasNF->setChecked(true);
  EXPECT_FALSE(f->gbDetalhamento->isHidden());
  // The inventory page under the normal regime.
  EXPECT_TRUE(f->cbUtilizarCSTCadastro->isChecked());
  EXPECT_EQ(f->gbCST->title().toStdString(), "CST");
  ASSERT_EQ(f->clbCST->count(), 10);
  EXPECT_EQ(f->clbCST->item(0)->text().toStdString(), "[000] Tributada integralmente");
  EXPECT_EQ(f->clbCST->item(9)->text().toStdString(), "[090] Outros");
  for (int i = 0; i < 10; ++i) EXPECT_EQ(f->clbCST->item(i)->checkState(), Qt::Checked);
  EXPECT_EQ(f->lbCst->text().toStdString(), "CST: Desmarque os CSTs que NÃO deseja incluir no inventário");
  f->close();
  Liberar();

  // The regime is changed between the two windows because the list of codes is filled on opening.
  // With CRT 1 the same ten places hold CSOSN codes, from 101 to 900, and the label above the list
  // changes its wording too.
  DadosEmpresa.CRT = 1;
  f = Abrir(false);
  ASSERT_NE(f, nullptr);
  EXPECT_FALSE(f->cbEntradaISS->isHidden());
  EXPECT_TRUE(f->cbEntradaISS->isChecked());
  EXPECT_TRUE(f->cbLMC->isHidden());
  EXPECT_FALSE(f->cbLMC->isChecked());
  ASSERT_EQ(f->clbCST->count(), 10);
  EXPECT_EQ(f->clbCST->item(0)->text().toStdString(), "[101] Tributada pelo Simples Nacional com permissão de crédito");
  EXPECT_EQ(f->clbCST->item(9)->text().toStdString(), "[900] Outros");
  EXPECT_EQ(f->lbCst->text().toStdString(), "CSOSN: Desmarque os CSOSNs que NÃO deseja incluir no inventário");
}

TEST_F(JanelaFortes, TheFolderFieldsAndTheLogHaveTheirOwnAccessibleNames) {
  TfrmFortes* f = Abrir();
  ASSERT_NE(f, nullptr);
  // Asks Qt's accessibility layer for the name a screen reader would get. The "(none)" result
  // keeps a widget without an interface apart from one whose name is empty.
  auto nome = [](QWidget* w) {
    QAccessibleInterface* i = QAccessible::queryAccessibleInterface(w);
    return i ? i->text(QAccessible::Name).toStdString() : std::string("(none)");
  };
  // A field beside its button is named by its caption, not by the group around it.
  const std::vector<std::pair<QWidget*, std::string>> casos = {
      {f->dtpInicio, "Data Inicio"},
      {f->edtCodigo, "Cód Empresa"},
      {f->edtLocal, "Local do arquivo"},
      {f->edtLocalIIV, "Local Arquivo"},
      {f->RichEdit1, "Mensagens da exportação"},
  };
  for (const auto& [w, esperado] : casos) EXPECT_EQ(nome(w), esperado);
}

// The cases form a chain: each step repairs what the one before it was refused for and breaks the
// next thing, so the expected text also proves the order of the checks. The rows cannot be
// reordered or run alone.
TEST_F(JanelaFortes, GerarRefusesInOrderAndAsksForTheAccountantsAddress) {
  auto* f = Abrir();
  ASSERT_NE(f, nullptr);
  fs::create_directories(destino / "saida");
  const std::string pasta = (destino / "saida").string() + "/";
  const struct {
    const char* caso;
    std::function<void()> preparar;
    std::string texto;
  } casos[] = {
      {"no code", [&] { f->edtCodigo->clear(); }, "Informe o código da empresa."},
      {"folder \\",
       [&] {
         // The code is put right again here, otherwise the run would still stop at the missing
         // code and never get as far as the folder.
         f->edtCodigo->setText("ABC");
         f->edtLocal->setText("\\");
       },
       "Selecione uma pasta de destino válida!"},
      {"missing folder", [&] { f->edtLocal->setText(Q((destino / "nenhuma/").string())); },
       "Selecione uma pasta de destino válida!"},
      {"end before start",
       [&] {
         f->edtLocal->setText(Q(pasta));
         // The end lies one day before the start, the smallest reversed period. The next step
         // moves the end to 10 February, equal to the start, which has to pass.
         f->dtpInicio->SetDate(EncodeDate(2024, 2, 10));
         f->dtpFim->SetDate(EncodeDate(2024, 2, 9));
       },
       "A data final do período é anterior à data inicial."},
      {"regime",
       [&] {
         // A period of one day is a period.
         f->dtpFim->SetDate(EncodeDate(2024, 2, 10));
         DadosEmpresa.CRT = 4;
       },
       "Selecione o regime tributario em: Manutenção >> Configurações >> aba Cadastro Empresa >> Código do regitro "
       "tributário"},
      {"environment",
       [&] {
         // Regime 3 passes, while 4 in the step before was treated as no choice at all; the next
         // obstacle is then the environment 0.
         DadosEmpresa.CRT = 3;
         DadosEmpresa.Ambiente = 0;
       },
       "Selecione o tipo de emviente em: Manutenção >> Configurações >> aba NF-e/ NFC-e/MDF-e >> Anbiente"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.caso);
    dialogs.Clear();
    c.preparar();
    f->BtnOkClick();
    // Exactly one dialog: a refusal ends the run at the first problem instead of going on to
    // report the next.
    ASSERT_EQ(dialogs.Calls().size(), 1u);
    EXPECT_EQ(dialogs.Last().Texto, c.texto);
    EXPECT_EQ(dialogs.Last().Titulo, kTitulo);
    EXPECT_EQ(dialogs.Last().Flags, 64);
    // The button is disabled during a run, so each early return has to enable it again, or the
    // operator could not correct the field and retry.
    EXPECT_TRUE(f->BtnOK->isEnabled());
  }
  DadosEmpresa.Ambiente = 1;
  for (QCheckBox* c :
       {f->cbEntradasNF, f->cbSaidasNF, f->cbEntradaISS, f->cbSaidaISS, f->cbCTCs, f->cbLMC, f->cbSaidasCF})
    c->setChecked(false);
  // Production alone is not enough: its records go into the exits file and make no file of their
  // own, so the window still asks for at least one file.
  f->cbProducao->setChecked(true);
  dialogs.Clear();
  f->BtnOkClick();
  ASSERT_EQ(dialogs.Calls().size(), 1u);
  EXPECT_EQ(dialogs.Last().Kind, TDialogCallKind::MensagemSimples);
  EXPECT_EQ(dialogs.Last().Texto, "Selecione pelo menos um arquivo para exportação");

  // The accountant's address: a bad one refused, nothing saved; a good one with an apostrophe stored as typed.
  f->cbEntradasNF->setChecked(true);
  DadosEmpresa.Contador.EMail = "";
  dialogs.Clear();
  // This answers the question for the address. The domain has an empty part before its dot, so it
  // must be refused after the question and before anything is stored.
  dialogs.QueueTexto(std::string("x@.com"));
  f->BtnOkClick();
  EXPECT_EQ(Mensagens(), (std::vector<std::string>{
                             "O email do contador está em branco.\rPor favor informe o email do contador para gerar o "
                             "arquivo",
                             "E-mail inválido"}));
  // The field already holds ABC, but the choices are saved only once the checks are passed, so the
  // table has no row yet.
  EXPECT_EQ(Lembrado("codigo"), "<none>");
  dialogs.Clear();
  dialogs.QueueTexto(std::string("d'avila@escritorio.cnt.br"));
  dialogs.QueueMensagem(7);       // not to the folder
  dialogs.QueueMensagemTempo(2);  // the failed upload: no mail
  f->BtnOkClick();
  EXPECT_EQ(DadosEmpresa.Contador.EMail, "d'avila@escritorio.cnt.br");
  // In SQL the apostrophe is doubled inside the literal, so this finds the single one that was
  // typed. The count is 2 because both company rows from the set-up receive the address.
  EXPECT_EQ(Comitado("SELECT COUNT(*) FROM empresa WHERE contadorEMail = 'd''avila@escritorio.cnt.br'"), "2");
  // The choices are kept even though the upload failed: saving them does not depend on the
  // delivery.
  EXPECT_EQ(Lembrado("codigo"), "ABC");
  EXPECT_TRUE(f->BtnOK->isEnabled());
}

// Runs the whole path: the window writes the files, packs them, uploads the archive to a local TLS
// server and sends the mail through a local SMTP server. Both stubs have certificates of their
// own, which the hook further down makes known to the clients.
TEST_F(JanelaFortes, ARunWritesTheFilesAndDeliversThem) {
  fakes::TStubOptions tls;
  tls.tls = true;
  fakes::THttpStub http(tls);
  fakes::TSmtpStubOptions o;
  o.security = fakes::TSmtpSecurity::StartTls;
  fakes::TSmtpStub smtp(o);
  std::vector<std::string> enviados;
  // Two kinds of request arrive. The one that mentions enviosped is answered with the address to
  // upload to; any other is taken as the upload, and the file name is cut out of its multipart
  // header.
  http.SetHandler([&](const fakes::TStubRequest& r) {
    if (r.body.find("enviosped") != std::string::npos) return fakes::Reply(200, "OK", http.BaseUrl() + "/recebe");
    const size_t nome = r.body.find("filename=\"");
    // The marker filename=" is 10 characters long, so the name starts at nome + 10. With the
    // marker at 100 and the closing quote at 128, the length is 128 - 100 - 10 = 18, that of
    // FORTES_02_2024.zip.
    enviados.push_back(r.body.substr(nome + 10, r.body.find('"', nome + 10) - nome - 10));
    return fakes::Reply(200, "OK", "OK");
  });
  db::TConnection& c = dm->FDConnection;
  SetConfig("InfoGeral", "url", http.BaseUrl() + "/services.php", c, false);
  SetConfig("Email", "NomeRemetente", "Fornecedor", c, false);
  SetConfig("Email", "EmailRemetente", "envio@fornecedor.com.br", c, false);
  SetConfig("Email", "UsuarioEmail", "envio@fornecedor.com.br", c, false);
  SetConfig("Email", "SenhaEmail", "segredo", c, false);
  SetConfig("Email", "ServidorSMTP", "127.0.0.1", c, false);
  SetConfig("Email", "PortaEmail", std::to_string(smtp.Port()), c, false);
  SetConfig("Email", "SiteFornecedor", "https://www.fornecedor.com.br", c, true);
  Lembrar("local", destino.Path().string() + "/");
  Lembrar("codigo", "ABC");

  auto* f = Abrir();
  ASSERT_NE(f, nullptr);
  bool desabilitado = false;
  // Called from inside the run, after the button was disabled and before the delivery starts. That
  // makes it the one place to see the disabled button and to hand over the certificate files;
  // without them the connections to the stubs could not be verified.
  f->PrepararEntrega = [&](TEntregaArquivos& e, fortes::TFortes& exportacao) {
    desabilitado = !f->BtnOK->isEnabled();
    e.XMLsNFe = nullptr;
    e.XMLsSat = nullptr;
    e.ArquivoCA = http.CaFile();
    exportacao.ArquivoCAEmail = smtp.CaFile();
  };
  f->cbSaidasNF->setChecked(false);
  dialogs.QueueMensagem(7);
  f->BtnOkClick();
  EXPECT_TRUE(desabilitado);
  EXPECT_TRUE(f->BtnOK->isEnabled());
  // The name is made of the code and the first and last day as ddmmyyyy. Nothing set the period
  // here, so it is the month before the clock's: 1 to 29 February, 2024 being a leap year.
  const fs::path entradas = destino / "ABC_01022024_29022024_ENTRADAS.fs";
  ASSERT_TRUE(fs::exists(entradas)) << (dialogs.Calls().empty() ? "" : dialogs.Last().Texto);
  // The file is in Windows-1252, where ã is the single byte E3; a search for the UTF-8 form would
  // find nothing.
  EXPECT_NE(ReadFileBytes(entradas).find("|Vers\xE3o: 4"), std::string::npos);
  EXPECT_EQ(fs::status(entradas).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write)
      << "the company's books are the owner's alone";
  EXPECT_TRUE(fs::exists(destino / "FORTES_02_2024.zip"));
  EXPECT_EQ(enviados, std::vector<std::string>{"FORTES_02_2024.zip"});
  ASSERT_EQ(smtp.Messages().size(), 1u);
  EXPECT_EQ(Mensagens().back(), "Email enviado com sucesso.");
  // The choices and the delivery's month, committed.
  EXPECT_EQ(Lembrado("nfSaida"), "False");
  EXPECT_EQ(Lembrado("dtInicio"), "2024-02-01");
  // The stored month is that of the delivery, March by the clock, while the archive's name carries
  // the exported month, 02_2024.
  EXPECT_EQ(Comitado("SELECT valor FROM configuracoes WHERE grupo = 'INFOGERAL' AND chave = 'MESSPED'"),
            "03/2024");
}

TEST_F(JanelaFortes, AClickOnANoticeLineOpensItsScreen) {
  // Two persons, so that finding 15 shows that the id from the link was used and not simply the
  // first row.
  ExecutarComitado("INSERT INTO pessoas (idPessoa, tipo, razaoSocial) VALUES (14, 'F', 'OUTRA'), (15, 'F', 'MARIA')");
  TFichaPessoaFalsa* aberta = nullptr;
  // The fake takes the place of the person form in the shell's table of window classes, so the
  // opener creates it by the usual way. The lambda leaves a pointer to the new window in aberta,
  // which stays null as long as nothing was opened.
  JanelasShell().Classes["TfchPessoas"] = {"TfchPessoas", [&aberta] { return aberta = new TFichaPessoaFalsa; }};
  RegistrarAbridoresCorrecao();
  auto* f = Abrir();
  ASSERT_NE(f, nullptr);
  // The heading becomes block 0 and carries no link; the notice is block 1, the one that is
  // clicked.
  f->RichEdit1->setPlainText(Q("Erro ao Exportar Aquivo SPED!\n" +
                               TCorrecao::GetMsg("PAR", "Informar o CEP", TTelas::pessoas, TCampos::cep, "15", "")));
  // Lets pending events run first, so that the positions of the lines read below are those of the
  // finished layout.
  QTest::qWait(0);
  // Clicks near the left edge at the given height and then runs the event loop, so that an opening
  // put in the queue has happened before the check.
  auto clicar = [&](int y) {
    QTest::mouseClick(f->RichEdit1->viewport(), Qt::LeftButton, {}, QPoint(5, y));
    QCoreApplication::processEvents();
  };
  const QRect linha = f->RichEdit1->cursorRect(QTextCursor(f->RichEdit1->document()->findBlockByNumber(1)));
  // Qt gives the nearest line for a point below the text, so without a check of the height this
  // click would open the last notice's screen.
  clicar(linha.bottom() + 20);
  EXPECT_EQ(aberta, nullptr) << "below the last line";
  clicar(linha.center().y());
  ASSERT_NE(aberta, nullptr);
  EXPECT_EQ(aberta->pessoa, "15");
  // The opener's exception is swallowed.
  TCorrecao::RegistrarAbridor(TTelas::pessoas, [] { throw std::runtime_error("falhou"); });
  f->RichEdit1Click(1);
  f->RichEdit1Click(0);
  EXPECT_TRUE(dialogs.Calls().empty());
}

// The real way to a notice, from a click on the button to a click on the line. The person's empty
// postal code is what the run has to complain about; the sale of 10 February lies inside the
// default period, and the links have to work though they are not in the visible text.
TEST_F(JanelaFortes, AFailedRunShowsItsNoticesByTheFieldsCaptionAndTheirClickStillOpensTheScreen) {
  ExecutarComitado("INSERT IGNORE INTO cidades (codCidade, uf, cidade) VALUES ('2304400', 'CE', 'FORTALEZA')");
  ExecutarComitado("INSERT INTO pessoas (idPessoa, tipo, razaoSocial, cpfCnpj, rgIe, codPais, codCidade, cep, numero) VALUES "
                   "(10, 'J', 'ACOUGUE SAO JOAO', '11.222.333/0001-81', '', '1058', '2304400', '', '12')");
  ExecutarComitado("INSERT INTO grupo_produtos (idgrupoProduto, descricao, tipo, SubTipo) VALUES (4, 'BEBIDAS', 'P', '00')");
  ExecutarComitado("INSERT INTO produtos (idProduto, nome, idgrupoProduto, un, status, ncm, origem, cstICMS, pRedICMS, "
                   "origemEnt, cstICMSEnt, cstCOFINSEnt, cstPISEnt, cstCOFINS, cstPIS) VALUES (20, 'CAFE', 4, 'kg', 'A', "
                   "'09012100', '0', '000', 0, '0', '000', '50', '50', '01', '01')");
  ExecutarComitado("INSERT INTO movimentacao (idMovimentacao, modoMov, tpNota, especie, stMov, docProprio, dtMovimentacao, "
                   "dtEmissao, idPessoa, serie, numNF) VALUES (401, 'S', 'NFe', 'NFE', 'E', 'S', '2024-02-10', "
                   "'2024-02-10', 10, '1', 401)");
  ExecutarComitado("INSERT INTO itens (idMovimentacao, idItem, idProduto, codCfop, qtde, cancelado, cstICMS, cstPIS, "
                   "cstCOFINS) VALUES (401, 1, 20, '5102', 1, 'N', '000', '01', '01')");
  Lembrar("local", destino.Path().string() + "/");
  Lembrar("codigo", "ABC");
  TFichaPessoaFalsa* aberta = nullptr;
  JanelasShell().Classes["TfchPessoas"] = {"TfchPessoas", [&aberta] { return aberta = new TFichaPessoaFalsa; }};
  RegistrarAbridoresCorrecao();
  auto* f = Abrir();
  ASSERT_NE(f, nullptr);
  QTest::mouseClick(f->BtnOK, Qt::LeftButton);
  std::vector<std::string> linhas;
  // One entry for each text block, in order, so an index in linhas is also the block number. The
  // click at the end relies on that.
  for (QTextBlock b = f->RichEdit1->document()->begin(); b.isValid(); b = b.next()) linhas.push_back(b.text().toStdString());
  ASSERT_FALSE(linhas.empty());
  const auto cep = std::find_if(linhas.begin(), linhas.end(),
                                [](const std::string& l) { return l.find("Informar o CEP") != std::string::npos; });
  ASSERT_NE(cep, linhas.end()) << ::testing::PrintToString(linhas);
  // The first 45 characters are a padded column with the record, the field's caption and the
  // person; trimming takes the padding away.
  EXPECT_EQ(TrimRight(cep->substr(0, 45)), "PAR: CEP (Pessoa 10)");
  for (const std::string& l : linhas) EXPECT_EQ(l.find("http:"), std::string::npos) << l;
  const auto tempos = dialogs.CallsOf(TDialogCallKind::MensagemTempo);
  ASSERT_FALSE(tempos.empty());
  EXPECT_EQ(tempos.back().Texto, "O sistema encontrou ERROS na exportação.\rO arquivo contábil NÃO foi gerado.");
  const QRect linha = f->RichEdit1->cursorRect(
      QTextCursor(f->RichEdit1->document()->findBlockByNumber(static_cast<int>(cep - linhas.begin()))));
  QTest::mouseClick(f->RichEdit1->viewport(), Qt::LeftButton, {}, QPoint(5, linha.center().y()));
  QCoreApplication::processEvents();
  ASSERT_NE(aberta, nullptr);
  EXPECT_EQ(aberta->pessoa, "10");
}

// Adds a stock of three products, each told apart by one property: CAFÉ is the only inactive one
// and the only one with code 060, so a filter by status and one by code give different rows.
class Inventario : public JanelaFortes {
 protected:
  void SetUp() override {
    JanelaFortes::SetUp();
    if (HasFatalFailure()) return;
    ExecutarComitado(
        "INSERT INTO produtos (idProduto, nome, un, status, cstICMS, pICMS, valCompra) VALUES "
        "(40, 'ARROZ', 'KG', 'A', '000', 18, 100), (41, 'CAFÉ', 'KG', 'I', '060', 0, 214.5), "
        "(42, 'SAL', 'UN', 'A', '000', 7, 10)");
    ExecutarComitado(
        "INSERT INTO movimentacao (idMovimentacao, modoMov, tpNota, stMov, dtMovimentacao, dtEmissao) VALUES "
        "(801, 'E', 'NFe', 'E', '2024-02-01', '2024-02-01')");
    // Stock times purchase price gives the opening total: 10 x 100 + 1 x 214.50 + 2 x 10 =
    // 1,234.50.
    ExecutarComitado(
        "INSERT INTO itens (idMovimentacao, idItem, idProduto, qtde, cancelado, cstICMS) VALUES "
        "(801, 1, 40, 10, 'N', '000'), (801, 2, 41, 1, 'N', '060'), (801, 3, 42, 2, 'N', '000')");
  }
  std::string Total(TfrmFortes* f) const { return f->lbTotal->text().toStdString(); }
};

TEST_F(Inventario, TheFilterListsTheStockAndTheGridKeepsTheTotal) {
  auto* f = Abrir();
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(Total(f), "Total: R$ 0,00");
  f->dtpFimIIV->SetDate(EncodeDate(2024, 2, 29));
  f->btnFiltrarClick();
  EXPECT_FALSE(f->Preenchendo());
  ASSERT_EQ(f->cdsInventario->rowCount(), 3);
  EXPECT_EQ(Total(f), "Total: R$ 1.234,50");
  EXPECT_EQ(f->grdInventario->currentIndex().row(), 0);
  auto celula = [&](int linha, int coluna) {
    return f->cdsInventario->data(f->cdsInventario->index(linha, coluna)).toString().toStdString();
  };
  EXPECT_EQ(celula(1, TModeloInventario::cValorUn), "R$ 214,500");
  // The tax value of the first row: 18% of its base of 10 x 100.
  EXPECT_EQ(celula(0, TModeloInventario::cValor), "180,00");
  EXPECT_EQ(f->cdsInventario->headerData(TModeloInventario::cBaseCalculo, Qt::Horizontal).toString().toStdString(),
            "Base de Cálculo");
  // Stock 2 to 3 at 10: ten more; a deleted row takes its base away; the operator adds no row.
  EXPECT_TRUE(f->cdsInventario->setData(f->cdsInventario->index(2, TModeloInventario::cEstoque), "3"));
  EXPECT_EQ(Total(f), "Total: R$ 1.244,50");
  // The base is derived from stock and unit value, so the model refuses to have it typed in.
  EXPECT_FALSE(f->cdsInventario->setData(f->cdsInventario->index(2, TModeloInventario::cBaseCalculo), "3"));
  // The button deletes the current row, so the row is chosen first. ARROZ is worth 1,000, and
  // 1,244.50 less that leaves 244.50.
  f->grdInventario->setCurrentIndex(f->cdsInventario->index(0, 0));
  f->btnApagarLinha->click();
  EXPECT_EQ(Total(f), "Total: R$ 244,50");
  EXPECT_FALSE(f->cdsInventario->insertRows(0, 1));

  // Only active products, after the warning; no listed code adds no condition at all.
  f->cbSomenteAtivos->setChecked(true);
  dialogs.QueueMensagem(7);
  f->btnFiltrarClick();
  EXPECT_EQ(f->cdsInventario->rowCount(), 2) << "answered no: the grid stays";
  EXPECT_EQ(dialogs.Last().Flags, 36);
  dialogs.QueueMensagem(6);
  f->btnFiltrarClick();
  // Answered yes, the list is read anew: ARROZ, deleted by hand before, is back, and the inactive
  // CAFÉ is left out.
  EXPECT_EQ(f->cdsInventario->rowCount(), 2);
  EXPECT_EQ(f->cdsInventario->Linhas()[1].IdProduto, 42);
  f->cbSomenteAtivos->setChecked(false);
  for (int i = 0; i < f->clbCST->count(); ++i) f->clbCST->item(i)->setCheckState(Qt::Unchecked);
  f->btnFiltrarClick();
  EXPECT_EQ(f->cdsInventario->rowCount(), 3);
  f->clbCST->item(7)->setCheckState(Qt::Checked);  // [060]
  f->btnFiltrarClick();
  ASSERT_EQ(f->cdsInventario->rowCount(), 1);
  EXPECT_EQ(f->cdsInventario->Linhas()[0].IdProduto, 41);
}

TEST_F(Inventario, TheAdjustmentNeedsItsRightAndIsLogged) {
  auto* f = Abrir();
  ASSERT_NE(f, nullptr);
  f->dtpFimIIV->SetDate(EncodeDate(2024, 2, 29));
  // The quantities are chosen to show the rounding rules: a fraction, exactly one, and a whole
  // number above one.
  ExecutarComitado("UPDATE itens SET qtde = 1.5 WHERE idProduto = 40");
  ExecutarComitado("UPDATE itens SET qtde = 5 WHERE idProduto = 42");
  f->btnFiltrarClick();
  auto estoques = [&] {
    std::string s;
    for (const auto& l : f->cdsInventario->Linhas()) s += Concat(s.empty() ? "" : " ", l.Estoque.ToString());
    return s;
  };
  ASSERT_EQ(estoques(), "1.5 1 5");
  {
    // The provider holds for this block, and the one that grants the right takes over after it.
    // Without the right, neither the keys nor the direct call may even ask for a percentage.
    access_control::TRightsProviderScope sem(std::make_shared<TDireitos>(false));
    dialogs.Clear();
    QTest::keyClick(f->grdInventario, Qt::Key_F7, Qt::ControlModifier | Qt::ShiftModifier);
    f->AjustarInventario();
    EXPECT_TRUE(dialogs.Calls().empty());
    EXPECT_EQ(estoques(), "1.5 1 5");
  }
  access_control::TRightsProviderScope com(std::make_shared<TDireitos>(true));
  NomeOperador = "Ana";
  // An empty answer changes nothing; an unreadable one counts as 0 and is asked again.
  dialogs.QueueMensagem(6);
  dialogs.QueueTexto(std::string(""));
  f->AjustarInventario();
  EXPECT_EQ(estoques(), "1.5 1 5");
  dialogs.Clear();
  dialogs.QueueMensagem(6);
  dialogs.QueueTexto(std::string("abc"));
  dialogs.QueueTexto(std::string(" 10 "));
  f->AjustarInventario();
  EXPECT_EQ(dialogs.CallsOf(TDialogCallKind::InputTexto).size(), 2u);
  // With 10% more, 1.5 becomes 1.65 and 5 becomes 5.5, while a stock of exactly 1 stays as it is.
  // The total follows: 165 + 214.50 + 55 = 434.50.
  EXPECT_EQ(estoques(), "1.65 1 5.5");
  EXPECT_EQ(Total(f), "Total: R$ 434,50");
  // The key combination on the window.
  dialogs.QueueMensagem(6);
  dialogs.QueueTexto(std::string("-90"));
  // A key combination needs an active window and the focus in the grid, so the activation is
  // waited for; otherwise the key press could get lost.
  principal->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(principal.get()));
  f->grdInventario->setFocus();
  QTest::keyClick(f->grdInventario, Qt::Key_F7, Qt::ControlModifier | Qt::ShiftModifier);
  // Taking 90% off would leave 0.165, 0.1 and 0.55, but no stock falls below 1.
  EXPECT_EQ(estoques(), "1 1 1");
  // Both adjustments are looked for in the same file, so the second must be added behind the first
  // and not replace it.
  const std::string log = ReadFileBytes(programa / "Log" / "AjusteInventario.txt");
  EXPECT_NE(log.find("Operador 7 - Ana  Percentual: 10%"), std::string::npos) << log;
  EXPECT_NE(log.find("10/03/2024 09:00:00"), std::string::npos) << log;
  EXPECT_NE(log.find("Percentual: -90%"), std::string::npos) << log;
}

TEST_F(Inventario, TheFileIsRefusedOnABadRowAndWrittenFromTheGrid) {
  ExecutarComitado(
      "INSERT INTO grupo_produtos (idgrupoProduto, descricao, tipo, SubTipo) VALUES (4, 'MERCEARIA', 'P', '00')");
  ExecutarComitado(
      "UPDATE produtos SET idgrupoProduto = 4, ncm = '10063021', pRedICMS = 0, cstCOFINSEnt = '50', "
      "cstPISEnt = '50', cstCOFINS = '01', cstPIS = '01'");
  auto* f = Abrir();
  ASSERT_NE(f, nullptr);
  f->dtpFimIIV->SetDate(EncodeDate(2024, 2, 29));
  f->edtCodigoIIV->setText("ABC");
  // The folder is checked before the grid: this one does not exist, and the still empty grid is
  // reported only when the folder is right.
  f->edtLocalIIV->setText(Q((destino / "nenhuma").string()));
  f->btnIIVClick();
  EXPECT_EQ(dialogs.Last().Texto, "Selecione uma pasta de destino válida!");
  f->edtLocalIIV->setText(Q(destino.Path().string() + "/"));
  f->btnIIVClick();
  EXPECT_EQ(dialogs.Last().Texto, "Flitre os produtos que devem constar no inventário");
  f->btnFiltrarClick();
  const struct {
    int coluna;
    const char* valor;
    std::string texto;
  } recusas[] = {{TModeloInventario::cValorUn, "0", "O valor unitário do produto CAFÉ deve ser maior que zero."},
                 {TModeloInventario::cEstoque, "0", "O estoque do produto CAFÉ deve ser maior que zero."}};
  for (const auto& r : recusas) {
    SCOPED_TRACE(r.texto);
    // Filtering again restores the row changed by the case before. Otherwise the zero unit value
    // would still be there and would be refused first.
    f->btnFiltrarClick();
    f->cdsInventario->setData(f->cdsInventario->index(1, r.coluna), r.valor);
    f->btnIIVClick();
    EXPECT_EQ(dialogs.Last().Texto, r.texto);
    EXPECT_EQ(dialogs.Last().Flags, 16);
    EXPECT_TRUE(fs::is_empty(destino.Path()));
  }
  f->btnFiltrarClick();
  // The buttons count from 0 and the stored reasons from 01, so button 4 stands for "05" in the
  // record and in the settings.
  f->grupoMotivoIIV->button(4)->setChecked(true);
  dialogs.QueueMensagem(7);
  f->btnIIVClick();
  const fs::path arquivo = destino / "ABC_29022024.fs";
  ASSERT_TRUE(fs::exists(arquivo)) << testing::PrintToString(Mensagens());
  const std::string bytes = ReadFileBytes(arquivo);
  // CAFÉ's row: one unit at 214.50 gives the same base, and its code 060 is written as origin 0
  // and code 60 in fields of their own.
  EXPECT_NE(bytes.find("IIV|0009|20240229|41|1.00|KG|214.50|05|0|60|214.50|0.00|0.00|0.00|||0.00|0.00|0.00\r\n"),
            std::string::npos)
      << bytes;
  EXPECT_NE(bytes.find("\r\nTRA|"), std::string::npos);
  // The choices come from the inventory page's own fields, so the end date stored is the one set
  // on that page.
  EXPECT_EQ(Lembrado("motivo"), "05");
  EXPECT_EQ(Lembrado("dtFim"), "2024-02-29");
  EXPECT_EQ(Lembrado("codigo"), "ABC");
  EXPECT_EQ(Lembrado("local"), destino.Path().string() + "/");
}

}  // namespace
