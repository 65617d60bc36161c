// The NCM windows over the whole schema: the NCM's entry and exit rules posted before its row and committed
// with it, carried to a new code, and left alone when they could not be read; the save follows the rights.
#include <gtest/gtest.h>

#include <QPushButton>
#include <QTabWidget>

#include "base/dialogs.h"
#include "database/data_module.h"
#include "entities/impostos_dto.h"
#include "platform/access/access_control.h"
#include "platform/access/rights.h"
#include "registry/forms/fch_ncm.h"
#include "registry/forms/lst_ncm.h"
#include "regras_impostos_fixture.h"

namespace {

// The three seeded codes differ in their stored rules: 22021000 has one entry rule (E) and one
// exit rule (S), 04011010 has one entry and two exit rules, and 96081000 has none. Changing these
// counts changes what the tests below exercise.
class NcmForms : public RegrasImpostosTest {
 protected:
  void SetUp() override {
    RegrasImpostosTest::SetUp();
    // A fatal failure in the base set-up returns from that function alone, so it has to be tested
    // here before any SQL runs.
    if (HasFatalFailure()) return;
    Exec("INSERT INTO ncm (codNcm, descricao, pNacional) VALUES ('22021000', 'REFRIGERANTES', 12.5), "
         "('96081000', 'CANETAS', 0), ('04011010', 'LEITE', 0)");
    Exec("INSERT INTO impostos (codNcm, operacao, cstICMS, origem, cstPIS, natComtribuicaoEstPIS, natCreditoEstPIS, "
         "idNatReceitaPIS, natReceitaPIS, pICMS) VALUES "
         "('22021000', 'E', '000', '0', '50', '01', NULL, NULL, NULL, 18), "
         "('22021000', 'S', '060', '0', '04', NULL, '101', 11, '101', 0), "
         "('04011010', 'E', '000', '0', '50', NULL, NULL, NULL, NULL, 0), "
         "('04011010', 'S', '000', '0', '01', NULL, NULL, NULL, NULL, 0), "
         "('04011010', 'S', '040', '0', '01', NULL, NULL, NULL, NULL, 0)");
    // Other connections see the seeded rows only after this commit.
    Conn().Commit();
  }
  // An empty code opens the form on a new record; any other code is located in the dataset first,
  // because the edit button works on the current row. Returns null when the list cannot be created
  // or the code is not found.
  TfchNCM* Ficha(const std::string& codigo) {
    lista = MDI->CriaForm<TlstNCM>();
    if (!lista) return nullptr;
    if (codigo.empty()) {
      lista->BtnAdd->click();
    } else {
      if (!DM1->zqNcm.Locate("codNcm", {Variant(codigo)})) return nullptr;
      lista->BtnEdit->click();
    }
    return Aberto<TfchNCM>();
  }
  // For saves that are expected to succeed. Tests that expect a refusal click BtnOk themselves,
  // since they still need the form afterwards.
  void Salvar(TfchNCM* f) {
    f->BtnOk->click();
    Liberar();
  }
  TlstNCM* lista = nullptr;
};

TEST_F(NcmForms, ANewNcmWithoutRulesSavesOnlyItsRow) {
  TfchNCM* f = Ficha("");
  ASSERT_TRUE(f);
  EXPECT_EQ(f->windowTitle().toStdString(), "Ficha de NCM");
  EXPECT_TRUE(lista->btnAjuste->isVisibleTo(lista));
  DM1->zqNcm.FieldByName("codNcm") = Variant(std::string("85171231"));
  DM1->zqNcm.FieldByName("descricao") = Variant(std::string("TELEFONES"));
  dialogs.QueueMensagem(IDNO);
  Salvar(f);
  EXPECT_EQ(Mensagens(), std::vector<std::string>{"Deseja inserir outro registro?"});
  EXPECT_EQ(Comitado("SELECT descricao FROM ncm WHERE codNcm = '85171231'"), "TELEFONES");
  // No combo was touched, so the save must not write an empty entry or exit rule beside the row.
  EXPECT_EQ(Regras("codNcm = '85171231'"), "");
}

TEST_F(NcmForms, TheEntryRuleIsPostedWithTheRowUnderEitherRegime) {
  // The code offered depends on the regime: under 3 the two-digit "00" is chosen and stored as
  // "000", under 1 the three-digit "102" is stored as it is. The last column is what Regras
  // returns: operation, stored code and origin.
  const struct {
    int crt;
    const char* codigo;
    const char* cst;
    const char* gravado;
  } casos[] = {{3, "11111111", "00", "E|000|0"}, {1, "22222222", "102", "E|102|0"}};
  for (const auto& c : casos) {
    SCOPED_TRACE(c.gravado);
    // Set before the form opens, so that the form works under this regime; Escolher fails the test
    // if the combo does not list the code.
    DadosEmpresa.CRT = c.crt;
    TfchNCM* f = Ficha("");
    ASSERT_TRUE(f);
    DM1->zqNcm.FieldByName("codNcm") = Variant(std::string(c.codigo));
    DM1->zqNcm.FieldByName("descricao") = Variant(std::string("NOVO"));
    Escolher(f->Entrada->cbOrigem, "0");
    Escolher(f->Entrada->cbCstIcms, c.cst);
    Escolher(f->Entrada->cbNatContribuicaoPIS, "31");
    dialogs.QueueMensagem(IDNO);
    Salvar(f);
    EXPECT_EQ(Regras(std::string("codNcm = '") + c.codigo + "'"), c.gravado);
    // The credit combo was left alone. CONCAT_WS skips nulls, so the -1 seen here is a value
    // really written to the column.
    EXPECT_EQ(Regras(std::string("codNcm = '") + c.codigo + "'", "natComtribuicaoEstPIS, natCreditoEstPIS"), "31|-1");
  }
}

TEST_F(NcmForms, TheHiddenExitPageCarriesTheStoredExitRuleAndANewCodeTakesBothRules) {
  TfchNCM* f = Ficha("22021000");
  ASSERT_TRUE(f);
  // The exit controls are hidden within their page but must still be loaded, because the save
  // writes the exit rule back from this form. The stored "060" shows as code "60".
  EXPECT_FALSE(f->Saida->cbCstIcms->isVisibleTo(f->tsSaida));
  EXPECT_EQ(combo_ex2::Codigo(*f->Saida->cbCstIcms), "60");
  EXPECT_EQ(combo_ex2::Codigo(*f->Entrada->cbNatContribuicaoPIS), "01");
  EXPECT_EQ(combo_ex2::Codigo(*f->Saida->cbNatCreditoPIS), "101");
  EXPECT_EQ(f->Entrada->edtPICMS->text().toStdString().substr(0, 2), "18");
  // Changes the key of the row being edited. The old code must disappear together with its rules,
  // and both rules must turn up under the new one.
  DM1->zqNcm.FieldByName("codNcm") = Variant(std::string("22021001"));
  Digitar(f->Entrada->edtPICMS, "12");
  Salvar(f);
  // No answer was queued: saving an edited record does not ask about inserting another, unlike
  // saving a new one.
  EXPECT_TRUE(Mensagens().empty());
  EXPECT_EQ(Comitado("SELECT COUNT(*) FROM ncm WHERE codNcm = '22021000'"), "0");
  EXPECT_EQ(Regras("codNcm = '22021000'"), "");
  // The entry rule shows the typed 12.00 in place of the seeded 18, while the exit rule keeps its
  // 060, 04, 11 and 101 although nobody could see or edit it.
  EXPECT_EQ(Regras("codNcm = '22021001'",
                   "operacao, cstICMS, pICMS, cstPIS, idNatReceitaPIS, natReceitaPIS, natCreditoEstPIS"),
            "E|000|12.00|50|101;S|060|0.00|04|11|101|101");
}

TEST_F(NcmForms, ThreeRulesShowTheCountMessageAndASaveTouchesNoRule) {
  TfchNCM* f = Ficha("04011010");
  ASSERT_TRUE(f);
  ASSERT_EQ(Mensagens(),
            std::vector<std::string>{"A quantidade de registros de impostos encontrada diverge de dois."});
  EXPECT_EQ(dialogs.Last().Flags, 16);
  // With three rules found instead of two, the form loads none of them: there is no entry object
  // and the combo has no selection.
  EXPECT_EQ(f->DtoEntrada(), nullptr);
  EXPECT_EQ(f->Entrada->cbCstIcms->currentIndex(), -1);
  // These choices are made on purpose, to give the save something it could wrongly write. The
  // description is saved, yet the three rules stay as seeded.
  Escolher(f->Entrada->cbOrigem, "0");
  Escolher(f->Entrada->cbCstIcms, "20");
  DM1->zqNcm.FieldByName("descricao") = Variant(std::string("LEITE UHT"));
  Salvar(f);
  EXPECT_EQ(Comitado("SELECT descricao FROM ncm WHERE codNcm = '04011010'"), "LEITE UHT");
  EXPECT_EQ(Regras("codNcm = '04011010'"), "E|000|0;S|000|0;S|040|0");
}

TEST_F(NcmForms, TheChecksRefuseWithTheirTextAndSaveNothing) {
  const struct {
    const char* codigo;
    const char* descricao;
    // When true, an entry code is chosen without an origin, which makes the rule incomplete. The
    // first two cases fail on the row's own fields.
    bool entrada;
    const char* texto;
    int flags;
  } casos[] = {{"", "X", false, "Informe o código do NCM.", 16},
               {"33333333", "", false, "Informe a descrição.", 16},
               {"33333333", "X", true, "Informe a Origem de Entrada do Produto.", 64}};
  for (const auto& c : casos) {
    SCOPED_TRACE(c.texto);
    dialogs.Clear();
    TfchNCM* f = Ficha("");
    ASSERT_TRUE(f);
    DM1->zqNcm.FieldByName("codNcm") = Variant(std::string(c.codigo));
    DM1->zqNcm.FieldByName("descricao") = Variant(std::string(c.descricao));
    if (c.entrada) Escolher(f->Entrada->cbCstIcms, "00");
    // Clicked directly because the refused form stays open; it is then cancelled so that the next
    // case starts with a new one.
    f->BtnOk->click();
    ASSERT_EQ(Mensagens(), std::vector<std::string>{c.texto});
    EXPECT_EQ(dialogs.Last().Flags, c.flags);
    EXPECT_EQ(dialogs.Last().Titulo, "Ficha de NCM");
    f->BtnCancel->click();
    Liberar();
  }
  EXPECT_EQ(Comitado("SELECT COUNT(*) FROM ncm WHERE codNcm = '33333333'"), "0");
}

TEST_F(NcmForms, AFailedRowPostLeavesNoRuleOfThatSave) {
  // Makes the database refuse the NCM row itself. The rule is posted before the row, so by then it
  // has already been written and has to be undone.
  DM1->FDConnection.ExecDirect("CREATE TRIGGER recusa BEFORE INSERT ON ncm FOR EACH ROW SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'ncm "
       "recusado'");
  TfchNCM* f = Ficha("");
  ASSERT_TRUE(f);
  DM1->zqNcm.FieldByName("codNcm") = Variant(std::string("44444444"));
  DM1->zqNcm.FieldByName("descricao") = Variant(std::string("MADEIRA"));
  Escolher(f->Entrada->cbOrigem, "0");
  Escolher(f->Entrada->cbCstIcms, "00");
  f->BtnOk->click();
  ASSERT_EQ(Mensagens().size(), 1u);
  // Regras reads through another connection and would not see an uncommitted rule. Committing
  // whatever is still pending makes a leftover rule visible, so the empty result proves that it
  // was taken back.
  DM1->FDConnection.Commit();
  EXPECT_EQ(Regras("codNcm = '44444444'"), "");
  // The form is still open with its values, so once the trigger is gone the same form can be saved
  // again, and this time both rule and row must be written.
  DM1->FDConnection.ExecDirect("DROP TRIGGER recusa");
  dialogs.QueueMensagem(IDNO);
  Salvar(f);
  EXPECT_EQ(Regras("codNcm = '44444444'"), "E|000|0");
  // The messages were not cleared in between: one for the failed post and one for the question
  // after the good save.
  EXPECT_EQ(Mensagens().size(), 2u) << Mensagens().back();
}

TEST_F(NcmForms, SavingFollowsTheOperatorsRightOfTheAccessLayer) {
  const struct {
    bool concedido;
  } casos[] = {{false}, {true}};
  for (const auto& c : casos) {
    SCOPED_TRACE(c.concedido);
    auto direitos = std::make_shared<access_control::TDireitos>();
    // A right is a pair of form name and control name; without it the button is disabled.
    if (c.concedido) direitos->Controles.insert({"fchNCM", "BtnOk"});
    // Declared before the form opens and kept until the end of the turn, so the form is created
    // and closed under the same rights.
    access_control::TRightsProviderScope escopo(direitos);
    TfchNCM* f = Ficha("96081000");
    ASSERT_TRUE(f);
    EXPECT_EQ(f->BtnOk->isEnabled(), c.concedido);
    f->BtnCancel->click();
    dialogs.Clear();
    Liberar();
    // The list is closed as well, so that the next turn opens its windows under its own rights.
    lista->close();
    Liberar();
  }
}

TEST_F(NcmForms, TheSearchMovesToTheChosenCode) {
  lista = MDI->CriaForm<TlstNCM>();
  ASSERT_TRUE(lista);
  EXPECT_EQ(Titulos(*lista->cxGrid1DBTableView1), (std::vector<std::string>{"Cod. NCM", "Descrição"}));
  // Typing "CANET" must narrow the lookup to the one matching row, and accepting it must move the
  // list's dataset there.
  const TBusca b = Buscar([&] { lista->BtnLocalizar->click(); }, "CANET", "96081000");
  EXPECT_EQ(b.listados, std::vector<std::string>{"96081000"});
  EXPECT_EQ(DM1->zqNcm.FieldByName("codNcm").AsString(), "96081000");
}

}  // namespace
