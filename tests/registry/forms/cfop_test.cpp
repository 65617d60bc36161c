// The CFOP windows over the whole schema: the tax lists by the CFOP's direction, the one default rule saved,
// kept, deleted and read back.
#include <gtest/gtest.h>

#include <QGroupBox>
#include <QLabel>
#include <QPushButton>

#include "base/dialogs.h"
#include "base/forms/choice_controls_ex.h"
#include "database/data_module.h"
#include "entities/impostos_dto.h"
#include "registry/forms/fch_cfop.h"
#include "registry/forms/lst_cfop.h"
#include "regras_impostos_fixture.h"

namespace {

// Adds tax rules to the base fixture and opens CFOP records the way an operator does. The member
// lista is replaced on each call of Ficha, so it refers to the list opened last.
class CfopForms : public RegrasImpostosTest {
 protected:
  void SetUp() override {
    RegrasImpostosTest::SetUp();
    // A fatal assertion in the base SetUp returns from that function alone; without this check the
    // inserts would run on a half-prepared fixture.
    if (HasFatalFailure()) return;
    // 5102 and 1102 are seeded; 5405 gets a rule, 6102 two.
    Exec("INSERT INTO impostos (codCfop, cstICMS, origem, pICMS, cstPIS, pPIS, natReceitaPIS, idNatReceitaPIS, "
         "cstIPI) VALUES ('5405', '060', '0', 0, '04', 0, '', 7, '99'), ('6102', '000', '0', 12, '01', 1.65, NULL, "
         "NULL, '50'), ('6102', '000', '0', 18, '01', 1.65, NULL, NULL, '50'), ('5202', '045', '0', 0, '01', 0, NULL, "
         "NULL, '50')");
    Conn().Commit();
  }
  // An empty code presses add; any other code is located first and then edited. The result is null
  // when the list cannot be created or the code is not found, so callers assert on it before use.
  TfchCFOP* Ficha(const std::string& codigo) {
    lista = MDI->CriaForm<TlstCFOP>();
    if (!lista) return nullptr;
    if (codigo.empty()) {
      lista->BtnAdd->click();
    } else {
      if (!DM1->zqCFOPs.Locate("codCfop", {Variant(codigo)})) return nullptr;
      lista->BtnEdit->click();
    }
    return Aberto<TfchCFOP>();
  }
  // Treat f as gone after this call. Tests that go on with the same CFOP fetch a new pointer
  // through Ficha.
  void Salvar(TfchCFOP* f) {
    f->BtnOk->click();
    Liberar();
  }
  TlstCFOP* lista = nullptr;
};

// 5102 is an exit code and 1102 an entry code. The flag credito covers both halves of the rule: on
// an exit the credit natures are enabled and filled while the contribution natures are disabled
// and empty, and on an entry it is the reverse.
TEST_F(CfopForms, TheTaxListsFollowTheDirectionOfTheCode) {
  const struct {
    const char* cfop;
    const char* ipi;
    const char* pis;
    bool credito;
  } casos[] = {{"5102", "50 51 52 53 54 55 99", "01 02 04 06 07 08 09 49", true},
               {"1102", "00 01 03 04 05 49",
                "50 51 52 53 54 55 56 60 61 62 63 64 65 66 67 70 71 72 73 74 75 98", false}};
  for (const auto& c : casos) {
    SCOPED_TRACE(c.cfop);
    TfchCFOP* f = Ficha(c.cfop);
    ASSERT_TRUE(f);
    EXPECT_EQ(f->windowTitle().toStdString(), "Ficha CFOP");
    EXPECT_EQ(Codigos(*f->Impostos->cbCstIpi), c.ipi);
    EXPECT_EQ(Codigos(*f->Impostos->cbCstPis), c.pis);
    EXPECT_EQ(Codigos(*f->Impostos->cbCstCofins), c.pis);
    EXPECT_EQ(f->Impostos->cbNatCreditoPIS->isEnabled(), c.credito);
    EXPECT_EQ(f->Impostos->cbNatCreditoCOFINS->isEnabled(), c.credito);
    EXPECT_EQ(f->Impostos->cbNatContribuicaoPIS->isEnabled(), !c.credito);
    EXPECT_EQ(f->Impostos->cbNatContribuicaoCOFINS->isEnabled(), !c.credito);
    EXPECT_EQ(f->Impostos->cbNatCreditoPIS->count() > 0, c.credito);
    EXPECT_EQ(f->Impostos->cbNatContribuicaoPIS->count() > 0, !c.credito);
    f->BtnCancel->click();
    // Drops whatever cancelling reported, so the next row starts with no messages.
    dialogs.Clear();
    Liberar();
  }
}

// The row with the empty code stands for a new record, which has no direction yet and is offered
// the same natures as 1102.
TEST_F(CfopForms, TheNatureListOffersExitNaturesFrom4000AndEntryNaturesForANewCode) {
  const struct {
    const char* cfop;
    const char* naturezas;
  } casos[] = {{"5102", "2 4 6"}, {"1102", "1 3 5"}, {"", "1 3 5"}};
  for (const auto& c : casos) {
    SCOPED_TRACE(c.cfop);
    TfchCFOP* f = Ficha(c.cfop);
    ASSERT_TRUE(f);
    // The first item means no nature. It carries no code, which is why it does not show up in the
    // code lists compared below.
    EXPECT_EQ(f->cbNatOp->itemText(0).toStdString(), "- Sem natureza de operação");
    EXPECT_EQ(Codigos(*f->cbNatOp), c.naturezas);
    f->BtnCancel->click();
    Liberar();
  }
  TfchCFOP* f = Ficha("5102");
  ASSERT_TRUE(f);
  EXPECT_EQ(combo_ex2::Codigo(*f->cbNatOp), "2");
}

TEST_F(CfopForms, UnderTheNormalRegimeTheOriginPrecedesTheCstAndReopensSelected) {
  TfchCFOP* f = Ficha("5102");
  ASSERT_TRUE(f);
  EXPECT_EQ(f->Regra(), nullptr);
  Escolher(f->Impostos->cbOrigem, "0");
  Escolher(f->Impostos->cbCstIcms, "60");
  Escolher(f->cbNatOp, "4");
  Salvar(f);
  // The stored ICMS code is the origin followed by the two digits chosen: 0 and 60 give 060. Lists
  // left unselected are stored as -1.
  EXPECT_EQ(Regras("codCfop = '5102'", "cstICMS, origem, cstPIS, natComtribuicaoEstPIS"), "060|0|-1|-1");
  EXPECT_EQ(Comitado("SELECT idNatOp FROM cfops WHERE codCfop = '5102'"), "4");
  f = Ficha("5102");
  ASSERT_TRUE(f);
  EXPECT_EQ(combo_ex2::Codigo(*f->Impostos->cbCstIcms), "60");
  EXPECT_EQ(combo_ex2::Codigo(*f->cbNatOp), "4");
  Escolher(f->cbNatOp, "");
  // Choosing the first item must end as NULL in the database, not as an empty or zero nature.
  f->cbNatOp->setCurrentIndex(0);
  Salvar(f);
  EXPECT_EQ(Comitado("SELECT idNatOp FROM cfops WHERE codCfop = '5102'"), "<null>");
  EXPECT_EQ(Regras("codCfop = '5102'", "cstICMS"), "060") << "updated, not doubled";
}

TEST_F(CfopForms, OnAnExitCfopAnExemptCodeLocksTheRateWhichIsSavedAsZero) {
  TfchCFOP* f = Ficha("5102");
  ASSERT_TRUE(f);
  Escolher(f->Impostos->cbOrigem, "0");
  Escolher(f->Impostos->cbCstIcms, "00");
  Digitar(f->Impostos->edtPICMS, "18");
  // The 18 typed under code 00 is still in the box when 40 locks it, so the save has to write 0.00
  // over a rate that was really entered.
  Escolher(f->Impostos->cbCstIcms, "40");
  EXPECT_TRUE(f->Impostos->edtPICMS->isReadOnly());
  Salvar(f);
  EXPECT_EQ(Regras("codCfop = '5102'", "cstICMS, pICMS"), "040|0.00");
}

// The ICMS code decides whether the rule is written at all. With it cleared, the change of PIS
// from 04 to 01 is dropped without a message and the stored row stays as seeded.
TEST_F(CfopForms, ASaveWithoutIcmsCodeKeepsTheStoredRule) {
  TfchCFOP* f = Ficha("5405");
  ASSERT_TRUE(f);
  ASSERT_TRUE(f->Regra());
  EXPECT_EQ(combo_ex2::Codigo(*f->Impostos->cbCstIcms), "60");
  EXPECT_EQ(f->Impostos->edtNatReceitaPIS->text().toStdString(), "0") << "an empty revenue nature shows 0";
  EXPECT_EQ(f->Impostos->edtIdNatReceitaPIS->text().toStdString(), "7");
  EXPECT_TRUE(f->Impostos->edtPPIS->isReadOnly());
  EXPECT_TRUE(f->Impostos->btnPIS->isEnabled());
  f->Impostos->cbCstIcms->setCurrentIndex(-1);
  Escolher(f->Impostos->cbCstPis, "01");
  Salvar(f);
  EXPECT_TRUE(Mensagens().empty());
  EXPECT_EQ(Regras("codCfop = '5405'", "cstICMS, cstPIS, natReceitaPIS"), "060|04|");
}

// 1102 has no rule and 6102 has two, with rates 12 and 18. Neither case yields a single default,
// so Regra is null and the controls stay empty instead of showing one of the two.
TEST_F(CfopForms, NoRuleOrTwoRulesOpenSilentlyWithEmptyTaxControls) {
  for (const char* cfop : {"1102", "6102"}) {
    SCOPED_TRACE(cfop);
    TfchCFOP* f = Ficha(cfop);
    ASSERT_TRUE(f);
    EXPECT_TRUE(Mensagens().empty());
    EXPECT_EQ(f->Regra(), nullptr);
    EXPECT_EQ(f->Impostos->cbCstIcms->currentIndex(), -1);
    EXPECT_EQ(f->Impostos->edtPICMS->Value(), Currency(0));
    f->BtnCancel->click();
    dialogs.Clear();
    Liberar();
  }
}

// The rule stored as 045 is loaded, so Regra is not null, but 45 has no item to select. The PIS
// code is in its list and is still shown, so one unknown code does not blank the rest.
TEST_F(CfopForms, AStoredCodeOutsideTheListSelectsNothing) {
  TfchCFOP* f = Ficha("5202");
  ASSERT_TRUE(f);
  ASSERT_TRUE(f->Regra());
  EXPECT_EQ(f->Impostos->cbCstIcms->currentIndex(), -1);
  EXPECT_EQ(combo_ex2::Codigo(*f->Impostos->cbCstPis), "01");
}

// Each row passes the checks of the rows above it and fails the next one: code, description, stock
// movement, then the origin, which is demanded once an ICMS code is chosen.
TEST_F(CfopForms, TheChecksInformAndSaveNothing) {
  const struct {
    const char* codigo;
    const char* descricao;
    bool estoque;
    bool cst;
    const char* texto;
  } casos[] = {{"", "X", true, false, "Informe o código do CFOP."},
               {"5910", "", true, false, "Informe a descrição."},
               {"5910", "BONIFICACAO", false, false, "Selecione um tipo de movimentação de Estoque."},
               {"5910", "BONIFICACAO", true, true, "Informe a Origem do Produto."}};
  for (const auto& c : casos) {
    SCOPED_TRACE(c.texto);
    dialogs.Clear();
    TfchCFOP* f = Ficha("");
    ASSERT_TRUE(f);
    db::TQueryDataSet& ds = DM1->zqCFOPs;
    ds.FieldByName("codCfop") = Variant(std::string(c.codigo));
    ds.FieldByName("descricao") = Variant(std::string(c.descricao));
    if (c.estoque) f->rgEstoque->SetItemIndex(1);
    // Runs after the code is written to the row, because the lists depend on the CFOP's direction;
    // only then can an item be chosen from them.
    f->PreencherListas();
    if (c.cst) Escolher(f->Impostos->cbCstIcms, "00");
    f->BtnOk->click();
    // Comparing the whole list of messages also proves that the first failed check stops the
    // others.
    ASSERT_EQ(Mensagens(), std::vector<std::string>{c.texto});
    EXPECT_EQ(dialogs.Last().Titulo, "Ficha CFOP");
    EXPECT_EQ(dialogs.Last().Flags, 64);
    f->BtnCancel->click();
    Liberar();
  }
  EXPECT_EQ(Comitado("SELECT COUNT(*) FROM cfops WHERE codCfop = '5910'"), "0");
}

TEST_F(CfopForms, ANewCfopIsSavedWithItsRuleAndMovesNoStockWhenAskedSo) {
  TfchCFOP* f = Ficha("");
  ASSERT_TRUE(f);
  db::TQueryDataSet& ds = DM1->zqCFOPs;
  ds.FieldByName("codCfop") = Variant(std::string("5910"));
  ds.FieldByName("descricao") = Variant(std::string("BONIFICACAO"));
  // The item index is what the row stores, so index 1 is read back below as estoque 1.
  f->rgEstoque->SetItemIndex(1);
  f->PreencherListas();
  Escolher(f->Impostos->cbOrigem, "0");
  Escolher(f->Impostos->cbCstIcms, "00");
  // 5910 is an exit code, so a credit nature can be chosen, while the contribution nature stays
  // unselected and is stored as -1.
  Escolher(f->Impostos->cbNatCreditoPIS, "101");
  dialogs.QueueMensagem(IDNO);
  Salvar(f);
  EXPECT_EQ(Comitado("SELECT CONCAT(descricao, '|', estoque) FROM cfops WHERE codCfop = '5910'"), "BONIFICACAO|1");
  EXPECT_EQ(Regras("codCfop = '5910'", "cstICMS, natCreditoEstPIS, natComtribuicaoEstPIS"), "000|101|-1");
}

TEST_F(CfopForms, DeletingTheRuleAsksAndALaterSaveWritesANewOne) {
  TfchCFOP* f = Ficha("5405");
  ASSERT_TRUE(f);
  dialogs.QueueMensagem(IDNO);
  f->BitBtn1->click();
  EXPECT_EQ(Mensagens(), std::vector<std::string>{"Deseja apagar o imposto?"});
  EXPECT_EQ(dialogs.Last().Flags, 36);
  EXPECT_TRUE(f->Regra());
  dialogs.QueueMensagem(IDYES);
  f->BitBtn1->click();
  EXPECT_EQ(f->Regra(), nullptr);
  EXPECT_EQ(f->Impostos->cbCstIcms->currentIndex(), -1);
  // The deletion waits in the open transaction, so the committed view still has 060 until the form
  // is saved.
  EXPECT_EQ(Regras("codCfop = '5405'", "cstICMS"), "060") << "not committed by the deletion";
  Escolher(f->Impostos->cbOrigem, "1");
  Escolher(f->Impostos->cbCstIcms, "10");
  Salvar(f);
  // Origin 1 and code 10 give 110. A single row here shows that the save committed the deletion
  // together with the new rule.
  EXPECT_EQ(Regras("codCfop = '5405'", "cstICMS"), "110");
}

TEST_F(CfopForms, TheSearchMovesToTheChosenCode) {
  lista = MDI->CriaForm<TlstCFOP>();
  ASSERT_TRUE(lista);
  EXPECT_EQ(Titulos(*lista->cxGrid1DBTableView1), (std::vector<std::string>{"CFOP", "Descrição", "Nat. Op."}));
  const TBusca b = Buscar([&] { lista->BtnLocalizar->click(); }, "SUBSTITUI", "5405");
  EXPECT_EQ(b.listados, std::vector<std::string>{"5405"});
  EXPECT_EQ(DM1->zqCFOPs.FieldByName("codCfop").AsString(), "5405");
}

}  // namespace
