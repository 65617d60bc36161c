// The quick issue wizard on the offscreen platform, over the program's shared queries on the private server:
// its opening, the pages and their checks, the key filters, the look-ups through the real list dialog, the item
// buttons, "EMITIR" up to the run, and the closing.
#include "emission/forms/frm_emissao_nfe.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "support/modal.h"
#include "base/empresa.h"
#include "base/forms/combo_box_ex2.h"
#include "base/forms/db_controls_ex.h"
#include "base/forms/db_edit_ex.h"
#include "base/forms/edit_ex.h"
#include "base/scripted_dialogs.h"
#include "database/data_module.h"
#include "database/forms/lst_auxiliar.h"
#include "database/sql_helpers.h"
#include "entities/contas_origem.h"
#include "emission/forms/servicos_emissao_nfe.h"
#include "dfe/time_zone.h"
#include "platform/db/query.h"
#include "platform/rtl/message_box_codes.h"
#include "platform/rtl/text.h"
#include "support/schema_db_test.h"
#include "support/sp_company.h"

namespace emissaojanelatest {

// A CNPJ of the registry, one the query answers, a CPF, and the company's IE of SP.
const char* const kCnpjCliente = "11222333000181";
// Belongs to none of the seeded people, so looking it up reaches the CNPJ query hook.
const char* const kCnpjNovo = "45997418000153";
// The document of seeded person 42, who lives in RJ.
const char* const kCpf = "52998224725";
// Given both to the company and to seeded person 41, so the checks of issuer and recipient pass by
// default.
const char* const kIeSP = "110042490114";

// Runs the wizard on the program's data module and its own connection, with the clock, the message
// boxes, the item form and the CNPJ query replaced by scripted ones. Tests act through widgets or
// the shared movement dataset, then read the scripted dialogs for messages and query the test's
// separate connection for what was committed. SetUp restores the globals that some tests change.
class FrmEmissaoNFeTest : public testsupport::SchemaDbTest {
 protected:
  void SetUp() override {
    SchemaDbTest::SetUp();
    // A fatal check in the base SetUp returns from that function alone, so without this the rest
    // would run with no database.
    if (HasFatalFailure()) return;
    agora_ = EncodeDateTime(2026, 12, 14, 10, 0, 0);
    // The source reads the field at each call, so a test can move the clock by assigning agora_
    // before it opens the window.
    SetNowSource([this] { return agora_; });
    // From here on message boxes go to the scripted dialogs, where tests queue the answers and
    // read the calls.
    escopo_ = std::make_unique<TDialogProviderScope>(dialogos_);
    DadosEmpresa = testsupport::EmpresaSP();
    DadosEmpresa.IE = kIeSP;
    // CRT 1 is the Simples Nacional regime, which the complementary text expected by the nature
    // test mentions.
    DadosEmpresa.CRT = 1;
    // S makes the wizard work on exits. The person list test changes this global, and the next
    // SetUp puts it back.
    TipoListaMovimentacao = "S";
    // Expected later as the operator stored in the posted movement.
    IdOperador = "7";
    // Natures 1 and 2 are exits and 3 is an entry. CFOPs starting with 5 are for operations inside
    // the state and with 6 for outside it, so SP and RJ people lead to different codes. Person 41
    // is a company in SP, 42 an individual in RJ, and 50 a carrier, not a customer.
    Conn().ExecScript(
        "INSERT IGNORE INTO cidades (codCidade, uf, cidade) VALUES ('3550308', 'SP', 'SAO PAULO'),"
        " ('3304557', 'RJ', 'RIO DE JANEIRO'), ('9999999', 'EX', 'EXTERIOR');"
        "DELETE FROM cfops; DELETE FROM nat_op; DELETE FROM aidfs;"
        "INSERT INTO nat_op (idNatOp, descricao, tipo, obs) VALUES (1, 'VENDA', 'S', 'VENDA EM @dataAtual'),"
        " (2, 'BONIFICACAO', 'S', NULL), (3, 'COMPRA', 'E', NULL);"
        "INSERT INTO cfops (codCfop, idNatOp, descricao) VALUES ('5102', 1, 'VENDA'), ('6102', 1, 'VENDA FORA'),"
        " ('5910', 2, 'BONIFICACAO'), ('6910', 2, 'BONIFICACAO FORA');"
        "INSERT INTO pessoas (idPessoa, tipo, tpCliente, tpTransportador, razaoSocial, nomeFantasia, cpfCnpj, rgIe,"
        " codCidade, codPais, bairro, logradouro, numero, cep, tel, email) VALUES"
        " (41, 'J', 'S', 'N', 'CLIENTE PAULISTA LTDA', 'PAULISTA', '11222333000181', '110042490114', '3550308', '1058',"
        " 'CENTRO', 'RUA A', '100', '01001000', '1133334444', 'compras@paulista.com.br'),"
        " (42, 'F', 'S', 'N', 'CLIENTE CARIOCA', 'CARIOCA', '52998224725', '123456789', '3304557', '1058',"
        " 'COPACABANA', 'RUA B', '200', '22010000', '2133334444', ''),"
        " (50, 'J', 'N', 'S', 'TRANSPORTES RAPIDOS', 'RAPIDOS', '19131243000197', '', '3304557', '1058',"
        " 'PORTO', 'AV C', '7', '20000000', '', '');"
        "INSERT INTO produtos (idProduto, nome, un) VALUES (1, 'PRODUTO', 'UN');"
        "UPDATE pessoas SET placaVeiculo = 'ABC1D23', ufVeiculo = 'RJ', rntc = '12345678' WHERE idPessoa = 50;");
    // The program works on another connection, which sees these rows only after the commit.
    Conn().Commit();
    dm_ = std::make_unique<TDM1>();
    dm_->FDConnection.SetParams(Params());
    dm_->FDConnection.Open();
    // The window reaches its datasets through this global, so it must be set before one is
    // created.
    DM1 = dm_.get();
    // The wizard's item buttons call this in place of the real form; FichaItem acts on the shared
    // item dataset as an operator would.
    nfe::SetFichaItemNFe([this] { FichaItem(); });
    // Records the CNPJ as the wizard passes it and returns whatever answer the test prepared, so
    // nothing goes out to the network.
    nfe::SetConsultaCNPJ([this](const std::string& cnpj, db::TConnection&) {
      consultas_.push_back(cnpj);
      return respostaCNPJ_;
    });
  }
  // The window goes first because it works on the data module's datasets, and the dialogs stay
  // scripted until both are gone.
  void TearDown() override {
    janela_.reset();
    dm_.reset();
    escopo_.reset();
    SchemaDbTest::TearDown();
  }

  // Inserts with the fixed id 3, so tests that open the wizard repeatedly either insert it once or
  // delete it in between. Its last used number is 120.
  void Aidf(const char* especie = "NFE") {
    db::TQuery q(Conn(), "INSERT INTO aidfs (idAidf, especie, serie, aidf, numInicial, numFinal, ultimoNumero, dtInicio,"
                         " dtFim) VALUES (3, :e, '1', 'AIDF-3', 1, 999999, 120, '2000-01-01', '2099-12-31')");
    q.ParamByName("e") = Variant(especie);
    q.ExecSQL();
    Conn().Commit();
  }
  // The menu's opening: the shared movement open with a pending insert, then the wizard shown.
  TfrmEmissaoNFe& Abrir(bool comAidf = true) {
    if (comAidf) Aidf();
    db::TQueryDataSet& mov = dm_->zqMovimentacao;
    // The dataset stays open between windows of one test, so it is opened on the first call alone.
    if (!mov.Active()) mov.Open();
    // The wizard expects an insert already pending and fills in its defaults there.
    mov.Append();
    janela_ = std::make_unique<TfrmEmissaoNFe>();
    janela_->show();
    // Lets the events queued by showing the window run before the test looks at it.
    QApplication::processEvents();
    return *janela_;
  }
  db::TQueryDataSet& Mov() { return dm_->zqMovimentacao; }
  // Writes fields straight into the shared movement, entering edit first if needed. Being a map,
  // the fields are set in alphabetical order, not as written. An empty map merely puts the record
  // in edit.
  void Definir(const std::map<std::string, Variant>& campos) {
    if (!Mov().Editing()) Mov().Edit();
    for (const auto& [k, v] : campos) Mov().FieldByName(k) = v;
  }
  // A recipient that passes its page, in SP.
  void DestinatarioValido() {
    // Person, document, IE, state and address agree with each other, so a test can spoil one field
    // and know which check answers. The e-mail may be empty, and its column is really spelt emial.
    Definir({{"idPessoa", Variant(int64_t{41})}, {"cpfCnpj", Variant(kCnpjCliente)}, {"rgIe", Variant(kIeSP)},
             {"uf", Variant("SP")},             {"codcidade", Variant("3550308")},  {"cep", Variant("01001000")},
             {"bairro", Variant("CENTRO")},     {"logradouro", Variant("RUA A")},   {"numero", Variant("100")},
             {"emial", Variant("")}});
  }
  void Prosseguir() {
    // Pages have their own button with the same caption, so the search is confined to the page on
    // show.
    QWidget* card = janela_->cardPanel->currentWidget();
    for (QPushButton* b : card->findChildren<QPushButton*>())
      if (b->text() == "PROSSEGUIR") return QTest::mouseClick(b, Qt::LeftButton);
    ADD_FAILURE() << "no PROSSEGUIR";
  }
  void Voltar() {
    for (QPushButton* b : janela_->cardPanel->currentWidget()->findChildren<QPushButton*>())
      if (b->text() == "VOLTAR") return QTest::mouseClick(b, Qt::LeftButton);
    ADD_FAILURE() << "no VOLTAR";
  }
  QWidget* Pagina() const { return janela_->cardPanel->currentWidget(); }
  // The next lookup list: its caption recorded, filtered, and its first row chosen (cancelled when empty).
  void Escolher(const std::string& filtro, std::string* titulo = nullptr) {
    // This only arranges the choice, so Escolher must be called before the click or key that opens
    // the list. The filter is copied because the function has returned by then, and the caption's
    // string must still be alive at that time.
    WhenModal<TlstAuxiliar>([filtro, titulo](TlstAuxiliar* d) {
      if (titulo) *titulo = d->windowTitle().toStdString();
      d->SetFiltro(filtro, false);
      if (d->zrqAuxiliar().RecordCount() == 0) {
        ADD_FAILURE() << "no row for " << filtro << " in " << d->windowTitle().toStdString();
        // Cancelling ends the dialog's modal loop; otherwise the test would hang after reporting
        // the missing row.
        d->BtnCancel()->click();
        return;
      }
      d->BtnOk()->click();
    });
  }

  const TDialogCall& Ultima() const {
    static const TDialogCall nenhuma;
    // The calls are copied into a member so the returned reference outlives this function. It
    // holds until the next call of Ultima, which replaces the copy. Without a message an empty
    // call is returned, so its text compares equal to an empty string.
    caixas_ = dialogos_.CallsOf(TDialogCallKind::Mensagem);
    return caixas_.empty() ? nenhuma : caixas_.back();
  }
  size_t Caixas() const { return dialogos_.CallsOf(TDialogCallKind::Mensagem).size(); }
  std::string Valor(const std::string& sql) {
    // Ends the old transaction, so the query sees what the program has committed since the last
    // read.
    Conn().Rollback();
    db::TQuery q(Conn(), sql);
    q.Open();
    return q.Eof() ? "<none>" : q.Field(0).AsString();
  }

  // The registered item form: fills and posts the appended or edited item and commits.
  void FichaItem() {
    // Counts openings for both adding and editing, which lets a test prove that a refused button
    // opened nothing.
    ++fichas_;
    db::TQueryDataSet& itens = dm_->zqItens;
    if (itens.State() == db::TDataSetState::dsInsert) {
      // The wizard sets the global item number before calling the form. The rest is fixed at 2
      // units of 10.00, so each added item contributes 20.00 to the note.
      itens.FieldByName("idItem") = Variant(int32_t{SequenciaItem});
      itens.FieldByName("idProduto") = Variant(int64_t{1});
      itens.FieldByName("codCfop") = Variant("5102");
      itens.FieldByName("qtde") = Variant(2.0);
      itens.FieldByName("valUn") = Variant(10.0);
      itens.FieldByName("subTotal") = Variant(20.0);
    }
    // An existing item being edited is posted unchanged.
    if (itens.Editing()) itens.Post();
    // Commits on the program's connection, so a movement posted before the form opened becomes
    // visible to the test as well.
    dm_->FDConnection.Commit();
  }

  TDateTime agora_ = 0;
  TScriptedDialogs dialogos_;
  std::unique_ptr<TDialogProviderScope> escopo_;
  std::unique_ptr<TDM1> dm_;
  std::unique_ptr<TfrmEmissaoNFe> janela_;
  // Mutable because the const Ultima refreshes it.
  mutable std::vector<TDialogCall> caixas_;
  int fichas_ = 0;
  // The CNPJs handed to the query, in order.
  std::vector<std::string> consultas_;
  // Left at its default this counts as a failed query; a test clears HasError to make it succeed.
  TReturnCustom<nfe::TDadosCnpj> respostaCNPJ_;
  // The window closed and its movement gone, for the next case of a table.
  void DescartarMovimentacao() {
    janela_.reset();
    // A pending insert or edit is dropped first, so it cannot be written after the rows are
    // deleted.
    if (dm_->zqMovimentacao.Editing()) dm_->zqMovimentacao.Cancel();
    // Items go before the movement they belong to.
    Conn().ExecDirect("DELETE FROM itens");
    Conn().ExecDirect("DELETE FROM movimentacao");
    Conn().Commit();
  }
};

TEST_F(FrmEmissaoNFeTest, WithoutAnNFeAidfTheWizardSaysSoAndCloses) {
  // An AIDF exists, but of the NFC-e species, so the check must look at the species and not merely
  // for a row.
  Aidf("NFCE");
  TfrmEmissaoNFe& j = Abrir(false);
  QApplication::processEvents();
  EXPECT_EQ(Ultima().Texto,
            "Foi detectado que não existe uma AIDF do tipo NFE.\rPor favor, cadastre a AIDF antes de prosseguir com a "
            "operação.");
  EXPECT_EQ(Ultima().Titulo, "Emissão rápida de NF-e");
  EXPECT_EQ(Ultima().Flags, MB_ICONINFORMATION);
  EXPECT_FALSE(j.isVisible());
  EXPECT_EQ(j.result(), QDialog::Rejected);
  // The insert opened by the caller was cancelled together with the window.
  EXPECT_EQ(Mov().State(), db::TDataSetState::dsBrowse);
}

TEST_F(FrmEmissaoNFeTest, OpensOnTheHeaderWithTheConfiguredNatureAndTheDefaults) {
  // Configures nature 2 as the default for exits, which both the combo and the movement must then
  // show.
  SetConfig("InfoGeral", "NatOpSai", "2", Conn(), true);
  // Half an hour before midnight: a date and time taken from different sources could land on
  // different days.
  agora_ = EncodeDateTime(2026, 12, 14, 23, 30, 0);
  TfrmEmissaoNFe& j = Abrir();
  EXPECT_EQ(j.windowTitle().toStdString(), "Emissão rápida de NF-e");
  EXPECT_EQ(Pagina(), j.crdCabecalho);
  EXPECT_EQ(j.cbNatOp->count(), 2) << "exits only";
  EXPECT_EQ(j.cbNatOp->currentText().toStdString(), "[2] BONIFICACAO");
  EXPECT_TRUE(j.cbNatOp->toolTip().isEmpty()) << "the change handler ran at creation";
  EXPECT_EQ(Mov().FieldByName("idNatOp").AsString(), "2");
  EXPECT_EQ(j.cbDocProprio->currentText().toStdString(), "[S] Sim");
  EXPECT_EQ(j.cbFrete->currentText().toStdString(), "[9] Sem frete");
  EXPECT_EQ(j.cbSituacao->currentText().toStdString(), "[M] Montando");
  EXPECT_EQ(j.cbFinalidade->currentText().toStdString(), "[1] Normal");
  EXPECT_FALSE(j.TransportadorVisivel());
  EXPECT_FALSE(j.lblTransportador->isVisible());
  EXPECT_EQ(Mov().FieldByName("modoMov").AsString(), "S");
  EXPECT_EQ(Mov().FieldByName("tpNota").AsString(), "NFe");
  EXPECT_EQ(Mov().FieldByName("somaICMSST").AsString(), "S");
  EXPECT_EQ(DateOf(Mov().FieldByName("dtEmissao").AsDateTime()), EncodeDate(2026, 12, 14));
  // The exit leaves now, its date and time from one instant.
  EXPECT_EQ(DateOf(Mov().FieldByName("dtMovimentacao").AsDateTime()), EncodeDate(2026, 12, 14));
  // Hours and minutes are enough here, so the stored seconds are cut off.
  EXPECT_EQ(Mov().FieldByName("hrMovimentacao").AsString().substr(0, 5), "23:30");
  EXPECT_EQ(Mov().FieldByName("idAidf").AsString(), "3");
  EXPECT_EQ(Mov().FieldByName("especie").AsString(), "NFE");
  EXPECT_EQ(Mov().FieldByName("aidf").AsString(), "AIDF-3");
  EXPECT_EQ(Mov().FieldByName("serie").AsString(), "1");
  // This blue marks the step on show; the recipient's label must have another colour.
  EXPECT_EQ(j.lblCabecalho->palette().color(QPalette::WindowText), QColor(0x00, 0x4B, 0xCC));
  EXPECT_NE(j.lblDestinatario->palette().color(QPalette::WindowText), QColor(0x00, 0x4B, 0xCC));
}

TEST_F(FrmEmissaoNFeTest, TheItemGridShowsItsHeadingsAtTheFirstOpen) {
  TfrmEmissaoNFe& j = Abrir();
  QStringList titulos;
  for (int c = 0; c < j.grdItens->model()->columnCount(); ++c)
    if (!j.grdItens->isColumnHidden(c)) titulos << j.grdItens->model()->headerData(c, Qt::Horizontal).toString();
  EXPECT_EQ(titulos.size(), 17);
  for (const char* titulo : {"Item", "CFOP", "ID Produto", "Nome", "Qtde.", "CST ICMS", "Peso Bruto Total"})
    EXPECT_TRUE(titulos.contains(QString::fromUtf8(titulo))) << titulo << ": " << titulos.join(", ").toStdString();
  // Field names in the headings would mean the grid was shown before its captions were applied.
  for (const char* nome : {"idItem", "idProduto", "qtde"}) EXPECT_FALSE(titulos.contains(nome)) << nome;
}

// On the shop's clock (SP, -03:00) the header keeps the shop's times of day whatever zone the machine keeps:
// the emission's time is a time of day (not a date and time), the exit leaves at the same instant.
TEST_F(FrmEmissaoNFeTest, TheHeaderStoresTheShopsTimesOfDayWhateverTheMachinesZone) {
  const char* antes = std::getenv("TZ");
  // Copied into a string, because the pointer from getenv may no longer be valid once setenv has
  // changed the variable.
  const std::optional<std::string> tzAnterior = antes ? std::optional<std::string>(antes) : std::nullopt;
  for (const char* maquina : {"UTC", "America/Sao_Paulo"}) {
    SCOPED_TRACE(maquina);
    setenv("TZ", maquina, 1);
    tzset();
    // Removes the fixed local clock, so the time must be derived from the UTC source through the
    // shop's zone.
    SetNowSource(nullptr);
    // 13:20:07 in UTC is 10:20:07 at -03:00, the time expected on both machine zones. Reading the
    // machine's clock would give 13:20:07 under UTC.
    SetUtcNowSource([] { return EncodeDateTime(2026, 12, 14, 13, 20, 7); });
    UsarRelogioDaLoja([] { return DadosEmpresa.UF; });
    // Abrir inserts AIDF 3 again on each pass.
    Conn().ExecDirect("DELETE FROM aidfs");
    Conn().Commit();
    TfrmEmissaoNFe& j = Abrir();
    DestinatarioValido();
    j.cardPanel->setCurrentWidget(j.crdItens);
    // Adding an item posts and commits the header, which is what makes the four values readable
    // from the test's connection.
    QTest::mouseClick(j.btnAddItem, Qt::LeftButton);
    EXPECT_EQ(Valor("SELECT CONCAT_WS('|', dtEmissao, hrEmissao, dtMovimentacao, hrMovimentacao) FROM movimentacao "
                    "WHERE idMovimentacao = " + Mov().FieldByName("idMovimentacao").AsString()),
              "2026-12-14|10:20:07|2026-12-14|10:20:07");
    DescartarMovimentacao();
  }
  // The clock and zone are shared by the whole process, so they are put back before the next test,
  // including the case where TZ was not set at all.
  UsarRelogioDaLoja(nullptr);
  SetUtcNowSource(nullptr);
  if (tzAnterior) setenv("TZ", tzAnterior->c_str(), 1);
  else unsetenv("TZ");
  tzset();
}

// The exit proposed when the window opened is brought up to the emission stamped minutes later, as SEFAZ refuses
// an exit before the emission (506); an exit of another day is the operator's and stays.
TEST_F(FrmEmissaoNFeTest, TheExitProposedAtTheOpeningIsNeverBeforeTheEmission) {
  UsarRelogioDaLoja([] { return DadosEmpresa.UF; });
  const struct {
    bool outroDia;
    const char* esperado;
  } casos[] = {{false, "2026-12-14|10:26:30|2026-12-14|10:26:30"}, {true, "2026-12-14|10:26:30|2026-12-13|08:00:00"}};
  for (const auto& c : casos) {
    SCOPED_TRACE(c.outroDia ? "another day" : "the same day");
    SetNowSource(nullptr);
    SetUtcNowSource([] { return EncodeDateTime(2026, 12, 14, 13, 20, 7); });
    Conn().ExecDirect("DELETE FROM aidfs");
    Conn().Commit();
    TfrmEmissaoNFe& j = Abrir();
    // Stands for the operator typing an exit for the day before, at 08:00.
    if (c.outroDia) {
      Mov().FieldByName("dtMovimentacao") = Variant::Date(EncodeDate(2026, 12, 13));
      Mov().FieldByName("hrMovimentacao") = Variant::Time(EncodeTime(8, 0, 0));
    }
    // Six minutes and 23 seconds after the opening, so the emission is stamped 10:26:30. A
    // proposed exit left at 10:20:07 would come before it.
    SetUtcNowSource([] { return EncodeDateTime(2026, 12, 14, 13, 26, 30); });
    DestinatarioValido();
    j.cardPanel->setCurrentWidget(j.crdItens);
    QTest::mouseClick(j.btnAddItem, Qt::LeftButton);
    EXPECT_EQ(Valor("SELECT CONCAT_WS('|', dtEmissao, hrEmissao, dtMovimentacao, hrMovimentacao) FROM movimentacao "
                    "WHERE idMovimentacao = " + Mov().FieldByName("idMovimentacao").AsString()),
              c.esperado);
    DescartarMovimentacao();
  }
  UsarRelogioDaLoja(nullptr);
  SetUtcNowSource(nullptr);
}

// The carrier page belongs to the path only while the freight code calls for it, in both
// directions. The test goes forward and back with the step hidden, shown and hidden again.
TEST_F(FrmEmissaoNFeTest, TheFreightShowsAndHidesTheCarrierStep) {
  TfrmEmissaoNFe& j = Abrir();
  DestinatarioValido();
  Prosseguir();
  ASSERT_EQ(Pagina(), j.crdRemetente) << Ultima().Texto;
  Prosseguir();
  EXPECT_EQ(Pagina(), j.crdInfoGeral) << "no carrier page with [9] Sem frete";
  // The first freight code brings the carrier step in while the user is already past its place, so
  // going back must now land on it.
  j.cbFrete->setCurrentIndex(0);
  EXPECT_TRUE(j.TransportadorVisivel());
  EXPECT_TRUE(j.lblTransportador->isVisible());
  Voltar();
  EXPECT_EQ(Pagina(), j.crdTransportador);
  EXPECT_EQ(j.lblTransportador->palette().color(QPalette::WindowText), QColor(0x00, 0x4B, 0xCC));
  Prosseguir();
  EXPECT_EQ(Pagina(), j.crdTransportador) << "carrier checks";
  EXPECT_EQ(Ultima().Texto, "Informe o CPF/CNPJ do transportador.");
  // The sixth entry hides the step again, so the way back skips from the general data to the
  // recipient.
  j.cbFrete->setCurrentIndex(5);
  EXPECT_FALSE(j.lblTransportador->isVisible());
  Definir({});
  // Pages are set directly here to get past the carrier checks, which still have no carrier to
  // accept.
  j.cardPanel->setCurrentWidget(j.crdInfoGeral);
  Voltar();
  EXPECT_EQ(Pagina(), j.crdRemetente);
  j.cardPanel->setCurrentWidget(j.crdInfoGeral);
  Prosseguir();
  EXPECT_EQ(Pagina(), j.crdItens);
  QTest::mouseClick(j.btnInfo, Qt::LeftButton);
  EXPECT_EQ(Ultima().Texto,
            "Esses são os dados referentes ao itens da NFe, onde irá conter, seus itens da NFeonde será colocado os "
            "itens que foram vendidos. Nela você irá adicionar os produtos que irão conter na nota.");
  EXPECT_EQ(Ultima().Titulo, "Emissão rápida de NF-e");
  EXPECT_EQ(Ultima().Flags, MB_ICONINFORMATION);
  // The items step is marked in pure blue, unlike the 004BCC of the other steps checked here.
  EXPECT_EQ(j.lblItens->palette().color(QPalette::WindowText), QColor(0x00, 0x00, 0xFF));
}

// Each row changes a few header fields of a fresh movement and states the messages expected and
// whether the page advances. The clock stands at 14/12/2026.
TEST_F(FrmEmissaoNFeTest, HeaderChecksKeepThePageWithTheirTexts) {
  const TDateTime hoje = EncodeDate(2026, 12, 14);
  // The limits follow from that date. Emission may go back to 01/01/2025, the first day of the
  // previous year; older than two months asks first, so 13/10 asks (62 days) and 14/10 does not.
  // From 01/01/2025 there are 365 + 347 = 712 days. An exit may lie up to seven days ahead, until
  // 21/12.
  const struct {
    const char* caso;
    std::map<std::string, Variant> campos;
    // The answer to queue for a question, or 0 when the row expects none.
    int resposta;
    std::vector<std::string> textos;
    bool passa;
  } casos[] = {
      {"no AIDF", {{"idAidf", Variant()}}, 0, {"Selecione a AIDF."}, false},
      {"tomorrow", {{"dtEmissao", Variant::Date(hoje + 1)}}, 0, {"A data de emissão não pode ser superior a data atual."},
       false},
      {"before the year back", {{"dtEmissao", Variant::Date(EncodeDate(2024, 12, 31))}}, 0,
       {"A data de emissão não pode ser inferior a 01/01/2025"}, false},
      {"first day of the year back, answered yes",
       {{"dtEmissao", Variant::Date(EncodeDate(2025, 1, 1))}, {"dtMovimentacao", Variant::Date(hoje)}}, IDYES,
       {"A data de emissão é 712 Dia(s) inferior a data atual.Deseja continuar?"}, true},
      {"more than two months back, answered no", {{"dtEmissao", Variant::Date(EncodeDate(2026, 10, 13))}}, IDNO,
       {"A data de emissão é 62 Dia(s) inferior a data atual.Deseja continuar?"}, false},
      {"exactly two months back", {{"dtEmissao", Variant::Date(EncodeDate(2026, 10, 14))}}, 0, {}, true},
      {"exit more than a week ahead", {{"dtMovimentacao", Variant::Date(hoje + 8)}}, 0,
       {"A Data de Emissão não pode ser superior a 21/12/2026"}, false},
      {"entry after today", {{"modoMov", Variant("E")}, {"dtMovimentacao", Variant::Date(hoje + 1)}}, 0,
       {"A Data de Emissão não pode ser superior a data atual."}, false},
      {"movement before the emission",
       {{"dtEmissao", Variant::Date(hoje)}, {"dtMovimentacao", Variant::Date(hoje - 1)}}, 0,
       {"A data da emissão não pode ser superior a data de movimentação"}, false},
  };
  for (const auto& c : casos) {
    // Only the first pass finds no window, so the AIDF is inserted once for the whole table.
    TfrmEmissaoNFe& j = Abrir(janela_ == nullptr);
    Definir(c.campos);
    // Drops messages from the opening, so the list compared below holds this row's alone.
    dialogos_.Clear();
    if (c.resposta) dialogos_.QueueMensagem(c.resposta);
    Prosseguir();
    std::vector<std::string> textos;
    for (const TDialogCall& d : dialogos_.CallsOf(TDialogCallKind::Mensagem)) textos.push_back(d.Texto);
    // Comparing the whole list also fails on an extra message, such as a second check running
    // after the first refused.
    EXPECT_EQ(textos, c.textos) << c.caso;
    EXPECT_EQ(Pagina() == j.crdRemetente, c.passa) << c.caso;
    // Closing cancels the pending insert, so the next row appends to a clean dataset.
    janela_->reject();
  }
}

// The same window serves every row: the recipient is made valid, one row's changes are laid over
// it, and the wizard is asked to go on. An empty text means the page must advance.
TEST_F(FrmEmissaoNFeTest, RecipientChecksKeepThePageWithTheirTextsAndBoxes) {
  const struct {
    const char* caso;
    std::map<std::string, Variant> campos;
    std::string texto;
    int flags;
  } casos[] = {
      {"no person", {{"idPessoa", Variant()}}, "Selecione o Destinatário.", MB_ICONINFORMATION},
      {"abroad passes", {{"codcidade", Variant("9999999")}, {"cep", Variant()}, {"cpfCnpj", Variant("")}}, "", 0},
      {"bad IE", {{"rgIe", Variant("123")}}, "IE do Destinatário Inválida.", MB_ICONERROR},
      {"bad CPF", {{"cpfCnpj", Variant("12345678900")}}, "CPF/CNPJ do Destinatário Inválido.", MB_ICONERROR},
      {"a CPF", {{"cpfCnpj", Variant(kCpf)}, {"rgIe", Variant("")}}, "", 0},
      {"no CEP", {{"cep", Variant()}}, "Informe o CEP Destinatário.", MB_ICONINFORMATION},
      {"no district", {{"bairro", Variant()}}, "Informe o bairro.", MB_ICONINFORMATION},
      {"no street", {{"logradouro", Variant()}}, "Informe o logradouro.", MB_ICONINFORMATION},
      {"no number", {{"numero", Variant()}}, "Informe o número.", MB_ICONINFORMATION},
      {"S/N", {{"numero", Variant("S/N")}}, "O campo número NÃO deve conter letras.", MB_ICONINFORMATION},
      {"12A", {{"numero", Variant("12A")}}, "O campo número NÃO deve conter letras.", MB_ICONINFORMATION},
      {"-1", {{"numero", Variant("-1")}}, "O campo número NÃO deve conter letras.", MB_ICONINFORMATION},
      {"bad e-mail", {{"emial", Variant("compras@")}}, "Email inválido.", MB_ICONINFORMATION},
      {"bad CEP", {{"cep", Variant("0100")}}, "CEP inválido.", MB_ICONINFORMATION},
      {"an NFC-e tests only the emitter", {{"especie", Variant("NFCE")}, {"idPessoa", Variant()}}, "", 0},
  };
  Abrir();
  for (const auto& c : casos) {
    janela_->cardPanel->setCurrentWidget(janela_->crdRemetente);
    DestinatarioValido();
    // The last row turns the note into an NFC-e, so the species is stated again before each row's
    // own changes.
    Definir({{"especie", Variant("NFE")}});
    // Must come after the valid recipient, which would otherwise overwrite the spoiled field.
    Definir(c.campos);
    dialogos_.Clear();
    Prosseguir();
    EXPECT_EQ(Ultima().Texto, c.texto) << c.caso;
    if (!c.texto.empty()) {
      EXPECT_EQ(Ultima().Flags, c.flags) << c.caso;
    }
    // The page stays exactly when a message is expected, which also catches a check that warns but
    // lets the wizard go on.
    EXPECT_EQ(Pagina() == janela_->crdRemetente, !c.texto.empty()) << c.caso;
  }
  // The issuer's IE is checked on the same page, even with a valid recipient. SetUp restores the
  // company's data for the next test.
  DadosEmpresa.IE = "123";
  janela_->cardPanel->setCurrentWidget(janela_->crdRemetente);
  DestinatarioValido();
  Prosseguir();
  EXPECT_EQ(Ultima().Texto, "IE do emitente Inválida.");
  EXPECT_EQ(Ultima().Flags, MB_ICONERROR);
}

TEST_F(FrmEmissaoNFeTest, CarrierChecksByFreightCode) {
  // Pairs a volume field to be cleared with the message that must then appear.
  const std::vector<std::pair<std::string, std::string>> volumes = {
      {"qtdeVolumes", "Informe a quantidade de volumes."},       {"especieVolumes", "Informe a espécie do(s) volume(s)."},
      {"marcaVolumes", "Informe a marca do(s) volume(s)."},     {"numeracaoVolumes", "Informe a numeração do(s) volume(s)."},
      {"pesoB", "Informe peso bruto."},                         {"pesoL", "Informe peso liquido."}};
  TfrmEmissaoNFe& j = Abrir();
  // Fills the volume fields so that the single one cleared afterwards is what gets refused.
  auto cheio = [&] {
    Definir({{"qtdeVolumes", Variant("2")}, {"especieVolumes", Variant("CAIXA")}, {"marcaVolumes", Variant("MARCA")},
             {"numeracaoVolumes", Variant("1")}, {"pesoB", Variant("10")}, {"pesoL", Variant("9")}});
  };
  // The positions are freight codes. For 0 to 2 a carrier is required and checked first, so the
  // volume messages are not reached; for 3 and 4 the volumes alone decide.
  for (int frete : {0, 1, 2, 3, 4}) {
    j.cbFrete->setCurrentIndex(frete);
    for (const auto& [campo, texto] : volumes) {
      j.cardPanel->setCurrentWidget(j.crdTransportador);
      cheio();
      Definir({{campo, Variant()}});
      dialogos_.Clear();
      Prosseguir();
      EXPECT_EQ(Ultima().Texto, frete <= 2 ? "Informe o CPF/CNPJ do transportador." : texto) << frete << " " << campo;
      EXPECT_EQ(Pagina(), j.crdTransportador);
    }
    j.cardPanel->setCurrentWidget(j.crdTransportador);
    cheio();
    dialogos_.Clear();
    Prosseguir();
    // With the volumes complete, codes 3 and 4 go on, while 0 to 2 are still held by the missing
    // carrier.
    EXPECT_EQ(Pagina() == j.crdInfoGeral, frete >= 3) << frete << " " << Ultima().Texto;
  }
}

TEST_F(FrmEmissaoNFeTest, KeyFiltersOfTheDocumentPhoneCepAndVolumeFields) {
  TfrmEmissaoNFe& j = Abrir();
  j.cardPanel->setCurrentWidget(j.crdRemetente);
  // These fields take digits only: the typed text leaves 123, and Backspace, which the filter must
  // let through, leaves 12.
  for (TDBEditEx* campo : {j.dbEditEx20, j.DBEditEx14, j.dbeCEP}) {
    campo->setFocus();
    campo->clear();
    QTest::keyClicks(campo, "1a.2-/ 3");
    QTest::keyClick(campo, Qt::Key_Backspace);
    EXPECT_EQ(campo->text().toStdString(), "12");
  }
  // Puts the carrier step in use before its page is shown.
  j.cbFrete->setCurrentIndex(0);
  j.cardPanel->setCurrentWidget(j.crdTransportador);
  // Of the typed text, letters, the blank, the digit and the ampersand remain, with the letters
  // turned to capitals, which gives AB 1&.
  for (TDBEditEx* campo : {j.dbeVolEspecie, j.dbeVolMarca, j.dbePlaca, j.dbeUfTransp, j.dbeRntc}) {
    campo->setFocus();
    campo->clear();
    QTest::keyClicks(campo, "a!#$%()*+,-./:=?@[\\]_{}b 1&");
    EXPECT_EQ(campo->text().toStdString(), "AB 1&");
  }
}

TEST_F(FrmEmissaoNFeTest, CancelClosesAtOnceWhileInsertingAndAsksOtherwise) {
  {
    TfrmEmissaoNFe& j = Abrir();
    // Adds a ninth line to the shared query, like a filter left by a caller. Cancelling must bring
    // it back to its eight lines, or later users of the dataset would inherit the filter.
    Mov().SQL().push_back("AND m.idMovimentacao > 0");
    ASSERT_EQ(Mov().SQL().size(), 9u);
    QTest::mouseClick(j.btnCancelar, Qt::LeftButton);
    EXPECT_FALSE(j.isVisible());
    // A movement that was not posted yet has nothing to lose, so no question is asked.
    EXPECT_EQ(Caixas(), 0u);
    EXPECT_EQ(Mov().State(), db::TDataSetState::dsBrowse) << "the pending insert is cancelled";
    EXPECT_EQ(Mov().SQL().size(), 8u);
    EXPECT_EQ(Valor("SELECT COUNT(*) FROM movimentacao"), "0");
  }
  {
    // AIDF 3 is still there from the first block, so it is not inserted again.
    TfrmEmissaoNFe& j = Abrir(false);
    EXPECT_EQ(Mov().SQL().size(), 8u);
    Mov().Post();  // posted and committed, as an added item does
    dm_->FDConnection.Commit();
    // Editing a posted movement is the case that asks before closing; the unsaved text shows what
    // gets discarded.
    Mov().Edit();
    Mov().FieldByName("infCpl") = Variant("PENDENTE");
    dialogos_.QueueMensagem(IDNO);
    // Escape in a field must act as the cancel button does, and answering no keeps the window
    // open.
    QTest::keyClick(j.dbeDtEmissao, Qt::Key_Escape);
    EXPECT_EQ(Ultima().Texto, "Deseja sair sem salvar as alterações?");
    EXPECT_EQ(Ultima().Flags, MB_YESNO + MB_ICONQUESTION);
    EXPECT_TRUE(j.isVisible());
    dialogos_.QueueMensagem(IDYES);
    QTest::mouseClick(j.btnCancelar, Qt::LeftButton);
    EXPECT_FALSE(j.isVisible());
    EXPECT_EQ(Mov().State(), db::TDataSetState::dsBrowse);
    EXPECT_EQ(Mov().SQL().size(), 8u) << "fewer than nine lines: nothing removed";
    EXPECT_EQ(Valor("SELECT COUNT(*) FROM movimentacao"), "1") << "what was posted stays";
    // The pending edit was dropped, so the column is still empty although the movement itself
    // remains.
    EXPECT_EQ(Valor("SELECT COALESCE(infCpl, '') FROM movimentacao"), "");
  }
}

TEST_F(FrmEmissaoNFeTest, ThePersonListIsCaptionedByTheDirectionAndTakesTheChosenRow) {
  for (const char* direcao : {"S", "", "E"}) {
    // Set before the window is opened. Of the three values only S gives the customers' caption; an
    // empty direction is treated as an entry.
    TipoListaMovimentacao = direcao;
    TfrmEmissaoNFe& j = Abrir(janela_ == nullptr);
    j.cardPanel->setCurrentWidget(j.crdRemetente);
    std::string titulo;
    // Arranged before the key press that opens the list.
    Escolher("CARIOCA", &titulo);
    // F3 is pressed in the district field, to show that the shortcut works away from the name and
    // document fields.
    QTest::keyClick(j.dbeBairro, Qt::Key_F3);
    EXPECT_EQ(titulo, std::string(direcao) == "S" ? "Lista auxiliar de Clientes" : "Lista auxiliar de Fornecedores");
    EXPECT_EQ(Mov().FieldByName("idPessoa").AsString(), "42");
    EXPECT_EQ(Mov().FieldByName("nomePessoa").AsString(), "CLIENTE CARIOCA");
    EXPECT_EQ(Mov().FieldByName("cpfCnpj").AsString(), kCpf);
    EXPECT_EQ(Mov().FieldByName("uf").AsString(), "RJ");
    EXPECT_EQ(Mov().FieldByName("cidade").AsString(), "RIO DE JANEIRO");
    EXPECT_EQ(Mov().FieldByName("codcidade").AsString(), "3304557");
    EXPECT_EQ(Mov().FieldByName("codPais").AsString(), "1058");
    EXPECT_EQ(Mov().FieldByName("numero").AsString(), "200");
    EXPECT_EQ(Mov().FieldByName("cep").AsString(), "22010000");
    EXPECT_EQ(Mov().FieldByName("telefone").AsString(), "2133334444");
    EXPECT_EQ(Mov().FieldByName("rgIe").AsString(), "") << "an RG is no IE of RJ";
    // The country's name is derived from code 1058, which the chosen person brought.
    EXPECT_EQ(j.DBEditEx6->text().toStdString(), "BRASIL");
    EXPECT_FALSE(j.dbeNome->isReadOnly()) << "a person from the list can be edited";
    j.reject();
  }
}

TEST_F(FrmEmissaoNFeTest, AnIdTypedInTheNameTakesThePersonWithoutTheList) {
  TfrmEmissaoNFe& j = Abrir();
  j.cardPanel->setCurrentWidget(j.crdRemetente);
  // The number is taken as a person's id. No answer is arranged for a list here, so the test
  // relies on none being opened.
  j.dbeNome->setText("41");
  QTest::keyClick(j.dbEditEx20, Qt::Key_F3);
  EXPECT_EQ(Mov().FieldByName("idPessoa").AsString(), "41");
  EXPECT_EQ(Mov().FieldByName("nomePessoa").AsString(), "CLIENTE PAULISTA LTDA");
  EXPECT_EQ(Mov().FieldByName("rgIe").AsString(), kIeSP);
  EXPECT_EQ(Mov().FieldByName("emial").AsString(), "compras@paulista.com.br");
  // A cancelled list changes nothing.
  j.dbeNome->setText("ZZZ");
  // The text is no id, so the list opens; cancelling it must leave person 41 in the movement.
  WhenModal<TlstAuxiliar>([](TlstAuxiliar* d) { d->BtnCancel()->click(); });
  QTest::mouseClick(j.btnPessoas, Qt::LeftButton);
  EXPECT_EQ(Mov().FieldByName("idPessoa").AsString(), "41");
}

TEST_F(FrmEmissaoNFeTest, EnterOnTheCnpjFindsRegistersOrRefuses) {
  TfrmEmissaoNFe& j = Abrir();
  // Advances from the header the way the button does, because entering the recipient page is what
  // locks its fields.
  j.cxButton1Click();
  ASSERT_EQ(Pagina(), j.crdRemetente) << Ultima().Texto;
  EXPECT_TRUE(j.dbeNome->isReadOnly()) << "entering the page locks the recipient";
  EXPECT_EQ(j.dbeNome->Color(), QColor(0xD7, 0xE4, 0xF2));

  j.dbEditEx20->setText(kCnpjCliente);
  QTest::keyClick(j.dbEditEx20, Qt::Key_Return);
  EXPECT_EQ(Mov().FieldByName("idPessoa").AsString(), "41");
  // A registered CNPJ is answered from the database, and the query hook is not called.
  EXPECT_TRUE(consultas_.empty());
  EXPECT_TRUE(j.dbeNome->isReadOnly());

  // A CPF is checked as a CPF: a registered one is taken, an unregistered one opens the fields without a
  // message, an invalid one or any other length is refused with the message of its kind.
  const struct {
    const char* documento;
    const char* mensagem;  // nullptr: none
    const char* idPessoa;
    // Whether the recipient's fields are expected to stay locked after Enter.
    bool travado;
  } casos[] = {{kCpf, nullptr, "42", true},
               {"12345678909", nullptr, "42", false},
               {"12345678900", "O valor informado não é um CPF válido.", "42", false},
               {"1234567", "O valor informado não é um CNPJ válido.", "42", false}};
  for (const auto& c : casos) {
    SCOPED_TRACE(c.documento);
    // The registered CPF first, which locks the recipient again.
    j.dbEditEx20->setText(kCpf);
    QTest::keyClick(j.dbEditEx20, Qt::Key_Return);
    ASSERT_TRUE(j.dbeNome->isReadOnly());
    const size_t antes = Caixas();
    j.dbEditEx20->setText(c.documento);
    QTest::keyClick(j.dbEditEx20, Qt::Key_Return);
    // A count before and after tells a new message from one left by an earlier row.
    ASSERT_EQ(Caixas(), antes + (c.mensagem ? 1 : 0));
    if (c.mensagem) {
      EXPECT_EQ(Ultima().Texto, c.mensagem);
      EXPECT_EQ(Ultima().Flags, MB_ICONINFORMATION);
    }
    // The person stays 42 even for documents that were refused or not found.
    EXPECT_EQ(Mov().FieldByName("idPessoa").AsString(), c.idPessoa);
    EXPECT_EQ(j.dbeNome->isReadOnly(), c.travado);
  }
  EXPECT_EQ(Mov().FieldByName("nomePessoa").AsString(), "CLIENTE CARIOCA");
  EXPECT_TRUE(consultas_.empty());

  // An unregistered one: a time-out and another failure register nothing.
  const std::string pessoas = Valor("SELECT COUNT(*) FROM pessoas");
  // The two failures are worded differently: the transport's time-out is replaced by a general
  // sentence, while the other message is shown as it came.
  for (const std::string& falha :
       {std::string("REST request failed: Error receiving data: (12002) O tempo limite da operação foi atingido"),
        std::string("CNPJ rejeitado pela consulta")}) {
    respostaCNPJ_ = {};
    respostaCNPJ_.Mensage = falha;
    // Typed with its punctuation; the calls compared after the loop show that the query received
    // the digits alone.
    j.dbEditEx20->setText("45.997.418/0001-53");
    QTest::keyClick(j.dbEditEx20, Qt::Key_Return);
    EXPECT_EQ(Ultima().Texto, falha.rfind("REST", 0) == 0 ? "Não foi possível realizar a consulta do CNPJ" : falha);
    EXPECT_EQ(Ultima().Flags, MB_ICONERROR);
    EXPECT_EQ(Valor("SELECT COUNT(*) FROM pessoas"), pessoas);
  }
  EXPECT_EQ(consultas_, (std::vector<std::string>{kCnpjNovo, kCnpjNovo}));

  respostaCNPJ_ = {};
  // Clears the failure flag, so the filled record is now returned as a successful answer.
  respostaCNPJ_.HasError = false;
  nfe::TDadosCnpj& dados = respostaCNPJ_.Value;
  dados.Cnpj = kCnpjNovo;
  // Longer than the name that is stored: the expected text ends after 45 characters, trailing
  // blank included.
  dados.RazaoSocial = "EMPRESA NOVA DA CONSULTA PUBLICA DE CNPJ COM NOME LONGO LTDA";
  dados.NomeFantasia = "NOVA";
  // Telephone and CEP arrive formatted and must be stored as bare digits.
  dados.Telefone = "(11) 3333-4444";
  dados.Cep = "01.001-000";
  dados.CodPais = "1058";
  dados.CodCidade = "3550308";
  dados.Bairro = "SE";
  dados.Logradouro = "PRACA DA SE";
  dados.Numero = "1";
  dados.Email = "contato@nova.com.br";
  j.dbEditEx20->setText(kCnpjNovo);
  QTest::keyClick(j.dbEditEx20, Qt::Key_Return);
  // Read on the test's connection, so the new person was committed even though the movement is
  // still pending. J and S mean a company registered as a customer.
  EXPECT_EQ(Valor("SELECT CONCAT(tipo, tpCliente, '|', razaoSocial, '|', tel, '|', cep) FROM pessoas WHERE cpfCnpj = '" +
                  std::string(kCnpjNovo) + "'"),
            "JS|EMPRESA NOVA DA CONSULTA PUBLICA DE CNPJ COM |1133334444|01001000")
      << "registered and committed";
  EXPECT_EQ(Mov().FieldByName("nomePessoa").AsString(), "EMPRESA NOVA DA CONSULTA PUBLICA DE CNPJ COM ");
  // Only the city's code came from the query; the name was looked up in the database.
  EXPECT_EQ(Mov().FieldByName("cidade").AsString(), "SAO PAULO");
  // A newly registered person can be completed by hand, unlike one found by document, whose fields
  // stay locked.
  EXPECT_FALSE(j.dbeNome->isReadOnly());
}

TEST_F(FrmEmissaoNFeTest, CarrierListAndCarrierEnterFillTheCarrier) {
  TfrmEmissaoNFe& j = Abrir();
  j.cbFrete->setCurrentIndex(0);
  j.cardPanel->setCurrentWidget(j.crdTransportador);
  std::string titulo;
  Escolher("RAPIDOS", &titulo);
  // On the carrier page F3 opens the carriers' list, not the people's, even from a volume field.
  QTest::keyClick(j.dbeVolQtde, Qt::Key_F3);
  EXPECT_EQ(titulo, "Lista auxiliar de Transportadores");
  EXPECT_EQ(Mov().FieldByName("IdTransportador").AsString(), "50");
  EXPECT_EQ(Mov().FieldByName("UfTransp").AsString(), "RJ");
  EXPECT_EQ(Mov().FieldByName("cidadeTransp").AsString(), "RIO DE JANEIRO");
  // Street, district and number joined in that order into the single address field.
  EXPECT_EQ(Mov().FieldByName("enderecoTransp").AsString(), "AV C PORTO 7");
  EXPECT_EQ(Mov().FieldByName("placaVeicTransp").AsString(), "ABC1D23");
  EXPECT_EQ(Mov().FieldByName("ufVeicTrans").AsString(), "RJ");
  EXPECT_EQ(Mov().FieldByName("RNTC").AsString(), "12345678");
  EXPECT_EQ(j.dbeCpfCnpjTransp->text().toStdString(), "19131243000197");
  EXPECT_EQ(j.dbeTransportador->text().toStdString(), "TRANSPORTES RAPIDOS");
  EXPECT_TRUE(j.btnCidadeTransp->isEnabled());

  // Empties the carrier so that the later Enter has to find it again.
  Definir({{"IdTransportador", Variant()}});
  j.dbeCpfCnpjTransp->setText("00000000000000");
  QTest::keyClick(j.dbeCpfCnpjTransp, Qt::Key_Return);
  EXPECT_EQ(Ultima().Texto, "Transportador não encontrado.");
  EXPECT_EQ(Ultima().Flags, MB_ICONERROR);
  // Choosing a city makes no sense without a carrier, so its button follows the failed search.
  EXPECT_FALSE(j.btnCidadeTransp->isEnabled());
  j.dbeCpfCnpjTransp->setText("19131243000197");
  // The same document that the list showed now finds the carrier without the list.
  QTest::keyClick(j.dbeCpfCnpjTransp, Qt::Key_Return);
  EXPECT_EQ(Mov().FieldByName("IdTransportador").AsString(), "50");
}

TEST_F(FrmEmissaoNFeTest, CityAndAidfListsSetTheirFields) {
  // A second NFE series, so that the choice in the list can differ from AIDF 3, added by Abrir.
  Conn().ExecDirect("INSERT INTO aidfs (idAidf, especie, serie, aidf, numInicial, numFinal, ultimoNumero, dtInicio, dtFim)"
                    " VALUES (5, 'NFE', '7', 'AIDF-5', 1, 999, 0, '2000-01-01', '2099-12-31')");
  Conn().Commit();
  TfrmEmissaoNFe& j = Abrir();
  std::string titulo;
  // Arranges the answer for the next list; each click below needs its own.
  auto cidade = [&](const char* nome) { Escolher(nome, &titulo); };
  cidade("EXTERIOR");
  QTest::mouseClick(j.btnCidadeReme, Qt::LeftButton);
  EXPECT_EQ(Mov().FieldByName("codcidade").AsString(), "9999999");
  EXPECT_EQ(Mov().FieldByName("uf").AsString(), "EX");
  EXPECT_EQ(titulo, "Lista auxiliar de Cidades");
  // The foreign city has no country name to show, and choosing a Brazilian one afterwards fills it
  // again.
  EXPECT_EQ(j.DBEditEx6->text().toStdString(), "");
  cidade("SAO PAULO");
  QTest::mouseClick(j.btnCidadeReme, Qt::LeftButton);
  EXPECT_EQ(Mov().FieldByName("cidade").AsString(), "SAO PAULO");
  EXPECT_EQ(j.DBEditEx6->text().toStdString(), "BRASIL");
  cidade("RIO DE");
  QTest::mouseClick(j.btnCidadeTransp, Qt::LeftButton);
  EXPECT_EQ(Mov().FieldByName("UfTransp").AsString(), "RJ");
  EXPECT_EQ(Mov().FieldByName("cidadeTransp").AsString(), "RIO DE JANEIRO");
  // The carrier's city must fill its own columns and leave the recipient's state alone.
  EXPECT_EQ(Mov().FieldByName("uf").AsString(), "SP");

  Escolher("AIDF-5", &titulo);
  QTest::mouseClick(j.btnAIDF, Qt::LeftButton);
  EXPECT_EQ(titulo, "Lista auxiliar de AIDFs");
  EXPECT_EQ(Mov().FieldByName("idAidf").AsString(), "5");
  EXPECT_EQ(Mov().FieldByName("aidf").AsString(), "AIDF-5");
  EXPECT_EQ(Mov().FieldByName("serie").AsString(), "7");
  EXPECT_FALSE(j.cbSituacao->isEnabled());
}

// The same headings after the page has been shown and its events have run, still with no item
// loaded.
TEST_F(FrmEmissaoNFeTest, TheEmptyItemGridOfAFreshStartShowsItsColumnCaptions) {
  TfrmEmissaoNFe& j = Abrir();
  j.cardPanel->setCurrentWidget(j.crdItens);
  QApplication::processEvents();
  std::vector<std::string> titulos;
  for (int c = 0; c < j.grdItens->model()->columnCount(); ++c)
    if (!j.grdItens->isColumnHidden(c))
      titulos.push_back(j.grdItens->model()->headerData(c, Qt::Horizontal).toString().toStdString());
  EXPECT_EQ(titulos.size(), 17u) << ::testing::PrintToString(titulos);
  for (const std::string& t : titulos) EXPECT_FALSE(t.empty());
  // Filled captions are of no use if the header itself is hidden.
  EXPECT_TRUE(j.grdItens->horizontalHeader()->isVisible());
}

TEST_F(FrmEmissaoNFeTest, ItemButtonsOpenTheItemFormAndRefuseWithTheirTexts) {
  TfrmEmissaoNFe& j = Abrir();
  j.cardPanel->setCurrentWidget(j.crdItens);
  // With no items both buttons refuse before opening a form, each with its own text and title.
  QTest::mouseClick(j.btnEditar, Qt::LeftButton);
  EXPECT_EQ(Ultima().Texto, "Não existe registro para exibir.");
  EXPECT_EQ(Ultima().Titulo, "Erro");
  EXPECT_EQ(Ultima().Flags, MB_ICONERROR);
  QTest::mouseClick(j.btnRemover, Qt::LeftButton);
  EXPECT_EQ(Ultima().Texto, "A tabela não possui registros.");
  EXPECT_EQ(Ultima().Titulo, "Aviso");
  EXPECT_EQ(Ultima().Flags, MB_ICONERROR);
  EXPECT_EQ(fichas_, 0);

  // An item needs its movement's id, so the pending header is posted before the form opens.
  QTest::mouseClick(j.btnAddItem, Qt::LeftButton);
  EXPECT_EQ(fichas_, 1);
  const std::string id = Mov().FieldByName("idMovimentacao").AsString();
  ASSERT_FALSE(id.empty());
  EXPECT_EQ(Valor("SELECT COUNT(*) FROM movimentacao WHERE idMovimentacao = " + id), "1") << "posted first";
  // The operator 7 followed by the 1 that the comparison yields when the uuId is not empty.
  EXPECT_EQ(Valor("SELECT CONCAT(idOperador, LENGTH(uuId) > 0) FROM movimentacao"), "71") << "the header written";
  QTest::mouseClick(j.btnAddItem, Qt::LeftButton);
  EXPECT_EQ(SequenciaItem, 2);
  EXPECT_EQ(Valor("SELECT GROUP_CONCAT(idItem ORDER BY idItem) FROM itens"), "1,2");
  // Two items of 20.00 each; the total is recomputed from the items after the form closes.
  EXPECT_EQ(Mov().FieldByName("totalLiquido").AsCurrency(), Currency(40));

  QTest::mouseClick(j.btnEditar, Qt::LeftButton);
  // The third opening, after two additions.
  EXPECT_EQ(fichas_, 3);
  j.btnEditar->setEnabled(false);
  // A click does not reach a disabled button, so the handler is called directly to test its own
  // check.
  j.btnEditarClick();
  EXPECT_EQ(Ultima().Texto, "Não é possivel editar registros");
  EXPECT_EQ(Ultima().Titulo, "Erro");
  j.btnEditar->setEnabled(true);

  dialogos_.QueueMensagem(IDNO);
  QTest::mouseClick(j.btnRemover, Qt::LeftButton);
  EXPECT_EQ(Ultima().Texto, "Deseja apagar o registro atual?");
  EXPECT_EQ(Ultima().Titulo, "Apagar registro");
  EXPECT_EQ(dm_->zqItens.RecordCount(), 2);
  const std::vector<std::string> colunas = {"idItem", "codCfop", "idProduto", "nome", "un", "NCM", "qtde", "valUn",
                                            "subTotal", "cstICMS", "pICMS", "cstPIS", "pPIS", "cstCOFINS", "pCOFINS",
                                            "pesoLiquidoTotal", "pesoBrutoTotal"};
  // Upper case and sorting take letter case and column order out of the comparison, leaving just
  // the set of visible columns.
  auto visiveis = [&j] {
    std::vector<std::string> v;
    for (const std::string& c : j.grdItens->VisibleColumns()) v.push_back(UpperCase(c));
    std::sort(v.begin(), v.end());
    return v;
  };
  std::vector<std::string> esperadas;
  for (const std::string& c : colunas) esperadas.push_back(UpperCase(c));
  std::sort(esperadas.begin(), esperadas.end());
  EXPECT_EQ(visiveis(), esperadas);
  for (int i = 0; i < 2; ++i) {
    dialogos_.QueueMensagem(IDYES);
    QTest::mouseClick(j.btnRemover, Qt::LeftButton);
  }
  // Removing items reloads the dataset, which must not bring hidden columns back into the grid.
  EXPECT_EQ(visiveis(), esperadas) << "after the refresh";
  EXPECT_EQ(dm_->zqItens.RecordCount(), 0);
  EXPECT_EQ(Mov().FieldByName("totalLiquido").AsCurrency(), Currency(0));
}

TEST_F(FrmEmissaoNFeTest, EmitirSavesNothingWhenAnItemFailsOrTheSaveIsRefused) {
  TfrmEmissaoNFe& j = Abrir();
  DestinatarioValido();
  j.cardPanel->setCurrentWidget(j.crdItens);
  QTest::mouseClick(j.btnAddItem, Qt::LeftButton);
  // Changes the CFOP to one for other states while the recipient is in SP, as the issuer is.
  dm_->zqItens.Edit();
  dm_->zqItens.FieldByName("codCfop") = Variant("6102");
  dm_->zqItens.Post();
  // A pending change that serves as a trace: it must not reach the database when issuing is
  // refused.
  Definir({{"infAdFisco", Variant("NAO GRAVAR")}});
  QTest::mouseClick(j.btnEmitir, Qt::LeftButton);
  EXPECT_EQ(Ultima().Texto, "CFOP inválido para operação dentro do estado.");
  EXPECT_EQ(Ultima().Flags, MB_ICONERROR);
  EXPECT_TRUE(j.isVisible());
  EXPECT_EQ(Valor("SELECT COALESCE(infAdFisco, '') FROM movimentacao"), "");

  dm_->zqItens.Edit();
  dm_->zqItens.FieldByName("codCfop") = Variant("5102");
  dm_->zqItens.Post();
  // An empty required field makes the dataset refuse the post, which gives a failure of the save
  // itself after the items have passed.
  Mov().FieldByName("infCpl").Required = true;
  Definir({{"infCpl", Variant()}});
  dialogos_.Clear();
  QTest::mouseClick(j.btnEmitir, Qt::LeftButton);
  // A single message shows that the run did not start after the failed save, as it would have
  // added one of its own.
  ASSERT_EQ(Caixas(), 1u) << "the refusal only, no run: " << Ultima().Texto;
  EXPECT_EQ(Ultima().Titulo, "Ação cancelada");
  EXPECT_TRUE(j.isVisible());
  EXPECT_EQ(Valor("SELECT COALESCE(infAdFisco, '') FROM movimentacao"), "");
  Mov().FieldByName("infCpl").Required = false;
}

TEST_F(FrmEmissaoNFeTest, EmitirSavesCommitsRunsTheEmissionAndCloses) {
  std::vector<std::tuple<TTipoOrigem, bool, int64_t>> contas;
  // Replaces the accounts hook with one that records its calls in this test.
  SetCancelarContasOrigem([&contas](TTipoOrigem o, bool avisar, int64_t id) {
    contas.emplace_back(o, avisar, id);
    return true;
  });
  TfrmEmissaoNFe& j = Abrir();
  DestinatarioValido();
  j.cardPanel->setCurrentWidget(j.crdItens);
  QTest::mouseClick(j.btnAddItem, Qt::LeftButton);
  // With the own-document field at N the run refuses at its first check, so the saving can be
  // tested without a SEFAZ.
  j.cbDocProprio->setCurrentIndex(1);
  // The third situation is stored as C, cancelled, which makes the save call the accounts hook.
  j.cbSituacao->setCurrentIndex(2);
  Definir({{"infAdFisco", Variant("GRAVADO")}});
  dialogos_.Clear();
  QTest::mouseClick(j.btnEmitir, Qt::LeftButton);
  // The hook refers to a local list, so it is removed before the test ends.
  SetCancelarContasOrigem(nullptr);
  EXPECT_EQ(Ultima().Texto, "Informe D. Próprio sim para emitir a NFe.") << "the run's own refusal";
  EXPECT_EQ(Ultima().Flags, MB_ICONWARNING);
  EXPECT_FALSE(j.isVisible());
  // The window counts as accepted although the run refused: the save had already succeeded.
  EXPECT_EQ(j.result(), QDialog::Accepted);
  const int64_t id = Mov().FieldByName("idMovimentacao").AsLargeInt();
  ASSERT_EQ(contas.size(), 1u);
  EXPECT_EQ(contas[0], std::make_tuple(toMovimentacao, true, id));
  // Own document N, state C and the text, joined in one value.
  EXPECT_EQ(Valor("SELECT CONCAT(docProprio, stMov, infAdFisco) FROM movimentacao"), "NCGRAVADO");
}

TEST_F(FrmEmissaoNFeTest, TheNatureReDerivesTheItemsAndLeavingItWritesTheComplementaryText) {
  TfrmEmissaoNFe& j = Abrir();
  ASSERT_EQ(j.cbNatOp->currentText().toStdString(), "[2] BONIFICACAO") << "the first by description";
  DestinatarioValido();
  j.cardPanel->setCurrentWidget(j.crdItens);
  QTest::mouseClick(j.btnAddItem, Qt::LeftButton);
  ASSERT_EQ(dm_->zqItens.FieldByName("codCfop").AsString(), "5102");
  // Puts in a code from another state on purpose, so the next change of nature has something to
  // correct.
  dm_->zqItens.Edit();
  dm_->zqItens.FieldByName("codCfop") = Variant("6102");
  dm_->zqItens.Post();
  // Choosing nature 1 with a recipient in SP gives 5102, and going back to nature 2 gives 5910.
  j.cbNatOp->setCurrentIndex(1);
  EXPECT_EQ(dm_->zqItens.FieldByName("codCfop").AsString(), "5102") << "the nature's CFOP of the state";
  EXPECT_EQ(j.cbNatOp->toolTip().toStdString(), "[1] VENDA");
  j.cbNatOp->setCurrentIndex(0);
  EXPECT_EQ(dm_->zqItens.FieldByName("codCfop").AsString(), "5910");

  // Enter, change and exit are called in the order in which focus would bring them; the
  // complementary text is written on the exit.
  j.cbNatOpEnter();
  j.cbNatOp->setCurrentIndex(1);
  EXPECT_EQ(dm_->zqItens.FieldByName("codCfop").AsString(), "5102");
  Definir({{"numNF", Variant(int32_t{0})}});
  j.cbNatOpExit();
  // The regime's text comes first, then the nature's own note with @dataAtual replaced by the
  // fixed day of the test clock.
  EXPECT_EQ(Mov().FieldByName("infCpl").AsString(),
            "EMPRESA OPTANTE PELO SIMPLES NACIONAL.\r\nDOCUMENTO FISCAL NÃO GERA DIREITO A CRÉDITO FISCAL DE ICMS.\r"
            "VENDA EM 14/12/2026");
  EXPECT_EQ(Mov().FieldByName("idNatOp").AsString(), "1");
}

// Screen readers (and the day script) find a field by the name its label gives it.
TEST_F(FrmEmissaoNFeTest, EveryFieldIsNamedByItsLabel) {
  TfrmEmissaoNFe& j = Abrir();
  // Cidade and UF occur in more than one step, so the names need not be unique across the wizard.
  const std::vector<std::pair<QWidget*, std::string>> campos = {
      {j.dbEditEx20, "CPF/CNPJ"},          {j.dbeNome, "Nome"},
      {j.dbeAidf, "AIDF"},                 {j.DBEditEx12, "Cidade"},
      {j.dbeCpfCnpjTransp, "CNPJ / CPF"},  {j.dbeTransportador, "Transportador"},
      {j.DBEditEx28, "RG / IE"},           {j.DBEditEx26, "Endereço"},
      {j.DBEditEx30, "Cidade"},            {j.DBEditEx31, "UF"},
      {j.dbeVolQtde, "Quantidade"},        {j.dbeVolEspecie, "Espécie"},
      {j.dbeVolMarca, "Marca"},            {j.dbeVolNumeracao, "Numeração"},
      {j.dbeVolPesoLiquido, "Peso Líquido"}, {j.dbeVolPesoBruto, "Peso Bruto"},
      {j.dbePlaca, "Placa"},               {j.dbeUfTransp, "UF"},
      {j.dbeRntc, "RNTC"},                 {j.mmoInfAdFisco, "Para o Fisco"},
      {j.mmoInfCpl, "Para o Contribuinte"}, {j.dbeTotal, "Total da NFe:"}};
  for (const auto& [campo, nome] : campos) {
    // Reads the name through Qt's accessibility interface, the same way assistive tools do.
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(campo);
    ASSERT_NE(a, nullptr) << nome;
    EXPECT_EQ(a->text(QAccessible::Name).toStdString(), nome);
  }
}

// The emitter's status window takes the activation and gives it back while the run works on the saved record: the
// wizard's recompute on activation must not leave that record in edit under the run (the run's own edit of the
// authorised status would then fail after SEFAZ authorised the note).
TEST_F(FrmEmissaoNFeTest, AnActivationDuringTheRunLeavesTheSavedRecordToTheRun) {
  TfrmEmissaoNFe& j = Abrir();
  DestinatarioValido();
  j.cardPanel->setCurrentWidget(j.crdItens);
  QTest::mouseClick(j.btnAddItem, Qt::LeftButton);
  // The run stops at its own first check, with a message: the moment it gives the activation back.
  j.cbDocProprio->setCurrentIndex(1);
  j.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&j));
  // Runs a callback at the moment a message is shown and then answers it like the usual scripted
  // dialogs.
  struct TReativando : TScriptedDialogs {
    std::function<void()> AoAvisar;
    int Mensagem(const std::string& texto, const std::string& titulo, int flags) override {
      if (AoAvisar) AoAvisar();
      return TScriptedDialogs::Mensagem(texto, titulo, flags);
    }
  } reativando;
  // Stays empty if no message appeared, which keeps that case apart from a record that was not in
  // edit.
  std::optional<bool> editando;
  reativando.AoAvisar = [&] {
    // Sent straight to the window, so its activation handler runs inside the message, while the
    // run is still in progress.
    QEvent ativacao(QEvent::ActivationChange);
    QApplication::sendEvent(&j, &ativacao);
    editando = Mov().Editing();
  };
  {
    // Takes over the dialogs just for this click, and the fixture's own scope stays in place
    // around it.
    const TDialogProviderScope escopo(reativando);
    QTest::mouseClick(j.btnEmitir, Qt::LeftButton);
  }
  ASSERT_TRUE(editando.has_value()) << "the run showed no message";
  EXPECT_FALSE(*editando);
  EXPECT_EQ(reativando.CallsOf(TDialogCallKind::Mensagem).back().Texto, "Informe D. Próprio sim para emitir a NFe.");
}

}  // namespace emissaojanelatest
