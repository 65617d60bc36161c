// The product record form in an MDI main window over the whole schema, opened on an appended or edited row of
// zqProdutos as the product list opens it; the clock fixed, the message boxes and file choosers scripted.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QImage>
#include <QCameraDevice>
#include <QMediaDevices>
#include <QPixmap>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include "base/dialogs.h"
#include "base/empresa.h"
#include "base/forms/combo_box_ex2.h"
#include "base/forms/db_controls_ex.h"
#include "base/forms/db_edit_ex.h"
#include "base/file_routines.h"
#include "base/forms/edit_ex.h"
#include "base/jpeg_image.h"
#include "database/forms/lst_auxiliar.h"
#include "database/sql_helpers.h"
#include "platform/access/rights.h"
#include "platform/db/query.h"
#include "platform/rtl/datetime.h"
#include "registry/forms/fch_codigo_barras.h"
#include "registry/forms/fch_produtos.h"
#include "registry/forms/frm_captura_camera.h"
#include "support/file_bytes.h"
#include "support/format_settings_scope.h"
#include "support/jpeg_fixture.h"
#include "support/mdi_forms_test.h"
#include "support/temp_dir.h"

namespace {

// Base of the tests below. The form works on the shared dataset DM1->zqProdutos, so a test reads
// the pending record through Campo and the stored row through Comitado, and the two may differ
// until the save goes through.
class FichaProdutos : public testsupport::MdiFormsTest {
 protected:
  // An ASSERT that fails inside the base SetUp only leaves that function, so the fatal failure is
  // checked here before any SQL runs. The fixed clock is what lets the tests expect 2026-12-14 in
  // dtCadastro and dtAtualizacao.
  void SetUp() override {
    MdiFormsTest::SetUp();
    if (HasFatalFailure()) return;
    SetNowSource([] { return EncodeDateTime(2026, 12, 14, 10, 0, 0); });
    // Group 1 is a product group and group 2 a service group; the picker test moves between them.
    // REPLACE overwrites rows that already hold these ids, where a plain INSERT would fail on a
    // duplicate key.
    ExecutarComitado("REPLACE INTO grupo_produtos (idgrupoProduto, descricao, tipo) VALUES (1, 'MERCEARIA', 'P'), "
         "(2, 'OFICINA', 'S'), (3, 'GAS', 'G')");
    ExecutarComitado("INSERT INTO ncm (codNcm, descricao) VALUES ('22021000', 'REFRIGERANTES'), ('96081000', 'CANETAS')");
    // Product 50 is filled so that it passes the checks of the form as it stands. Each test spoils
    // only the columns it is about, and any message on saving can then be traced to that change.
    ExecutarComitado("INSERT INTO produtos (idProduto, idgrupoProduto, nome, un, ncm, valCompra, valAquisicao, valVenda, "
         "tpManufatura, tipoProd, origem, cstICMS, cstPIS, cstCOFINS, origemEnt, cstICMSEnt, cstPISEnt, cstCOFINSEnt, "
         "codBarras, pICMS) VALUES (50, 1, 'CANETA AZUL', 'UN', '96081000', 2, 2, 4, 'T', 7, '0', '000', '01', '01', "
         "'0', '000', '50', '50', '7890000000017', 18)");
  }
  // The row is appended before the form is created, because the form takes over the dataset in the
  // state it finds.
  TfchProdutos* Novo() {
    DM1->zqProdutos.Open();
    DM1->zqProdutos.Append();
    return MDI->CriaForm<TfchProdutos>();
  }
  // Returns nullptr when the id is not in the dataset, so callers assert the pointer before using
  // the form.
  TfchProdutos* Editar(int64_t id) {
    db::TQueryDataSet& p = DM1->zqProdutos;
    // Tests change rows by SQL between two openings, as with the unit 'XYZ' below. A dataset still
    // open from the first call must be refreshed or it would go on showing the old values.
    if (p.Active()) p.Refresh();
    else p.Open();
    if (!p.Locate("idProduto", {Variant(id)})) return nullptr;
    p.Edit();
    return MDI->CriaForm<TfchProdutos>();
  }
  // Assigning to the returned field changes the current record directly, without passing through
  // the editor's own key handling.
  static db::TDataField& Campo(const char* nome) { return DM1->zqProdutos.FieldByName(nome); }
  // The closing bracket is part of the match, so "0" finds "[0]" but not "[00]". A code absent
  // from the list is reported as a non-fatal failure and the combo keeps its selection.
  static void Escolher(QComboBox* cb, const char* codigo) {
    for (int i = 0; i < cb->count(); ++i)
      if (cb->itemText(i).startsWith(QString("[") + codigo + "]")) return cb->setCurrentIndex(i);
    ADD_FAILURE() << codigo;
  }
  // Enter in the name editor: combos and button edits keep Enter for themselves.
  static void Salvar(TfchProdutos* f) {
    // The tab comes to the front first, since an editor on a hidden page cannot take the keyboard
    // focus.
    f->pgcProduto->setCurrentWidget(f->tsGeral);
    f->DBEditExDescricao->setFocus();
    QTest::keyClick(f->DBEditExDescricao, Qt::Key_Return);
  }
  // The picker the action opens: its rows (first column) are read, then the row with that first column is chosen,
  // or the picker is cancelled when there is none.
  std::vector<std::string> Escolhendo(const std::function<void()>& abrir, const std::string& escolha = {}) {
    // The picker is modal, so abrir() does not return until it closes. The timer is therefore
    // armed before the call and fires inside the picker's own event loop. If no picker is active
    // by then, the result stays empty.
    std::vector<std::string> linhas;
    QTimer::singleShot(0, [&] {
      auto* busca = qobject_cast<TlstAuxiliar*>(QApplication::activeModalWidget());
      if (!busca) return;
      db::TQueryDataSet& r = busca->zrqAuxiliar();
      // Rows are numbered from 1. The whole list is read before one is chosen, so the caller gets
      // every row whichever one it picks.
      for (int n = 1; n <= r.RecordCount(); ++n) linhas.push_back(r.RowValue(n, 0).AsString());
      titulo = busca->windowTitle().toStdString();
      for (int n = 1; n <= r.RecordCount(); ++n)
        if (!escolha.empty() && r.RowValue(n, 0).AsString() == escolha) {
          // The row is made current before accept(), because the form takes its values from the
          // picker's current row.
          r.SetRecNo(n);
          busca->accept();
          return;
        }
      // Reached with an empty choice and also when the code is not listed; without it the modal
      // loop would never end and the test would hang.
      busca->reject();
    });
    abrir();
    return linhas;
  }
  // Fills what the save asks for. The situation codes go through the combos because the form
  // writes those into the record when saving: origin "0" and code "00" are stored together as
  // "000".
  void PreencherValido(TfchProdutos* f) {
    Campo("nome") = Variant("LAPIS");
    Campo("idgrupoProduto") = Variant(int32_t{1});
    Campo("grupo") = Variant("MERCEARIA");
    Campo("tipo") = Variant("P");
    Campo("ncm") = Variant("96081000");
    Campo("valCompra") = Variant(Currency(1));
    Campo("valVenda") = Variant(Currency(3));
    Escolher(f->cbOrigem, "0");
    Escolher(f->cbCstIcmsSaida, "00");
    Escolher(f->cbCstPisSaida, "01");
    Escolher(f->cbCstCofinsSaida, "01");
    Escolher(f->cbOrigemEnt, "0");
    Escolher(f->cbCstIcmsEntrada, "00");
    Escolher(f->cbCstPisEntrada, "50");
    Escolher(f->cbCstCofinsEntrada, "50");
  }

  // Window title of the last picker that Escolhendo found open.
  std::string titulo;
  testsupport::TempDir dir;
};

// Answering Yes after a save starts another insert in the same form, and the combos keep their
// choices for it.
TEST_F(FichaProdutos, ANewProductOpensOnUnitAndAnotherKeepsTheCodesChosen) {
  TfchProdutos* f = Novo();
  ASSERT_TRUE(f);
  EXPECT_EQ(f->windowTitle(), "Ficha de Produtos");
  EXPECT_EQ(f->cbUnidade->currentText(), "[UN] UNIDADE");
  PreencherValido(f);
  // The answer is queued before the save, as the question comes up while Salvar is still running.
  dialogs.QueueMensagem(IDYES);
  Salvar(f);
  ASSERT_EQ(Mensagens(), std::vector<std::string>{"Deseja inserir outro registro?"});
  EXPECT_EQ(Comitado("SELECT CONCAT_WS('|', un, cstICMS, cstPIS, cstCOFINSEnt, dtCadastro, dtAtualizacao) FROM "
                     "produtos WHERE nome = 'LAPIS'"),
            "UN|000|01|50|2026-12-14|2026-12-14");
  ASSERT_EQ(DM1->zqProdutos.State(), db::TDataSetState::dsInsert);
  // The unit and the situation codes are left alone on purpose: the values expected for BORRACHA
  // can only come from the choices made for LAPIS.
  Campo("nome") = Variant("BORRACHA");
  Campo("idgrupoProduto") = Variant(int32_t{1});
  Campo("grupo") = Variant("MERCEARIA");
  Campo("ncm") = Variant("96081000");
  Campo("valCompra") = Variant(Currency(1));
  Campo("valVenda") = Variant(Currency(2));
  dialogs.QueueMensagem(IDNO);
  Salvar(f);
  EXPECT_EQ(Comitado("SELECT CONCAT_WS('|', un, cstICMS, cstPIS, cstCOFINSEnt) FROM produtos WHERE nome = "
                     "'BORRACHA'"),
            "UN|000|01|50");
  // The preferences of the price panel went with the save.
  EXPECT_EQ(Comitado("SELECT valor FROM configuracoes WHERE grupo = 'INFOGERAL' AND chave = 'OBTERIMPVENDA'"), "False");
}

// Covers stored values that the combos do not offer as they stand. A lower-case 'kg' is matched to
// KG, while the production kind 'K' matches no item and leaves that combo empty.
TEST_F(FichaProdutos, TheUnitRuleAndTheStoredKindsOfProductionAndGrade) {
  ExecutarComitado("UPDATE produtos SET un = 'kg', tpManufatura = 'K', pesoLiquido = 0, cargaBalanca = 'N' WHERE idProduto = 50");
  TfchProdutos* f = Editar(50);
  ASSERT_TRUE(f);
  EXPECT_EQ(f->cbUnidade->currentText(), "[KG] QUILOGRAMA");
  EXPECT_EQ(f->cbProducao->currentIndex(), -1);
  // Opening a product sold by the kilogram corrects the record: a net weight of 0 becomes 1 and
  // the scale flag turns from N to S.
  EXPECT_EQ(Campo("pesoLiquido").AsCurrency(), Currency(1));
  EXPECT_EQ(Campo("cargaBalanca").AsString(), "S");
  // The flag is set when KG applies but is not taken back when the unit changes to UN.
  Escolher(f->cbUnidade, "UN");
  EXPECT_EQ(Campo("cargaBalanca").AsString(), "S");
  Escolher(f->cbUnidade, "KG");
  Salvar(f);
  // The text after << is evaluated only when the expectation fails, so front() is not called on an
  // empty list.
  EXPECT_TRUE(Mensagens().empty()) << Mensagens().front();
  // The empty production combo does not wipe the column: 'K' is still there after the save.
  EXPECT_EQ(Comitado("SELECT CONCAT_WS('|', un, tpManufatura, tipoProd, cargaBalanca) FROM produtos WHERE idProduto "
                     "= 50"),
            "KG|K|7|S");
  // An unknown unit falls back to UN on opening, and the next save stores that UN in place of
  // 'XYZ'.
  ExecutarComitado("UPDATE produtos SET un = 'XYZ' WHERE idProduto = 50");
  f = Editar(50);
  ASSERT_TRUE(f);
  EXPECT_EQ(f->cbUnidade->currentText(), "[UN] UNIDADE");
  Escolher(f->cbProducao, "T");
  Salvar(f);
  EXPECT_EQ(Comitado("SELECT CONCAT_WS('|', un, tpManufatura) FROM produtos WHERE idProduto = 50"), "UN|T");
}

// The save stops at the first check that fails, shows one message, brings the right tab forward
// and puts the focus on the editor to be filled.
TEST_F(FichaProdutos, ARefusedCheckNamesItsTabAndEditorAndKeepsTheFormOpen) {
  TfchProdutos* f = Editar(50);
  ASSERT_TRUE(f);
  Escolher(f->cbCstIcmsSaida, "60");
  // The CEST is registered for '9608', which is the start of the product's NCM '96081000'. That
  // match, together with situation code 60, makes the CEST compulsory.
  ExecutarComitado("INSERT INTO cest (codNcm, codCest, descricao) VALUES ('9608', '2000100', 'CANETAS')");
  Salvar(f);
  ASSERT_EQ(Mensagens(), std::vector<std::string>{"Informe o código CEST"});
  EXPECT_EQ(f->pgcProduto->currentWidget(), f->tsGeral);
  EXPECT_EQ(QApplication::focusWidget(), f->dbeCestCps);
  EXPECT_EQ(DM1->zqProdutos.State(), db::TDataSetState::dsEdit);
  // The combos were written all the same.
  EXPECT_EQ(Campo("cstICMS").AsString(), "060");
  // The message list is emptied so that the next comparison sees only the second save. Filling the
  // CEST lets that save get past the first check and reach the missing PIS code.
  dialogs.Clear();
  f->cbCstPisEntrada->setCurrentIndex(-1);
  Campo("cest") = Variant("2000100");
  Salvar(f);
  ASSERT_EQ(Mensagens(), std::vector<std::string>{"Informe o CST do PIS de entrada."});
  EXPECT_EQ(f->pgcProduto->currentWidget(), f->tsImpEntrada);
  EXPECT_EQ(QApplication::focusWidget(), f->cbCstPisEntrada);
}

TEST_F(FichaProdutos, SituationCodesLockTheRatesAndTheLockedOnesAreSavedAsZero) {
  TfchProdutos* f = Editar(50);
  ASSERT_TRUE(f);
  // Code 10 leaves all five ICMS rates of the exit side open, and code 60 locks the same five.
  Escolher(f->cbCstIcmsSaida, "10");
  for (TDBEditEx* e : {f->dbepRedICMS, f->dbepICMS, f->dbepICMSST, f->dbepAgrICMSST, f->dbepRedICMSST})
    EXPECT_FALSE(e->ReadOnlyEx()) << e->objectName().toStdString();
  Escolher(f->cbCstIcmsSaida, "60");
  for (TDBEditEx* e : {f->dbepRedICMS, f->dbepICMS, f->dbepICMSST, f->dbepAgrICMSST, f->dbepRedICMSST})
    EXPECT_TRUE(e->ReadOnlyEx()) << e->objectName().toStdString();
  // The entry side follows a different rule: with the same code 60 its three ST rates stay
  // editable.
  Escolher(f->cbCstIcmsEntrada, "60");
  for (TDBEditEx* e : {f->dbepICMSSTEnt, f->dbepAgrICMSSTEnt, f->dbepRedICMSSTEnt}) EXPECT_FALSE(e->ReadOnlyEx());
  // The PIS rate and the revenue nature work in opposition: 06 locks the rate and enables the
  // nature, 01 does the reverse.
  Escolher(f->cbCstPisSaida, "06");
  EXPECT_TRUE(f->dbepPIS->ReadOnlyEx());
  EXPECT_TRUE(f->dbeNatReceitaPISSaida->isEnabled());
  Escolher(f->cbCstPisSaida, "01");
  EXPECT_FALSE(f->dbepPIS->ReadOnlyEx());
  EXPECT_FALSE(f->dbeNatReceitaPISSaida->isEnabled());
  // This CEST row belongs to '0000', which does not begin the NCM '96081000', so code 60 can be
  // saved here without a CEST.
  ExecutarComitado("INSERT INTO cest (codNcm, codCest) VALUES ('0000', '0000000')");
  Salvar(f);
  EXPECT_TRUE(Mensagens().empty()) << Mensagens().front();
  // The product had an ICMS rate of 18. Since code 60 locks that editor, the save stores 0.00.
  EXPECT_EQ(Comitado("SELECT CONCAT_WS('|', cstICMS, pICMS) FROM produtos WHERE idProduto = 50"), "060|0.00");
}

TEST_F(FichaProdutos, TheGroupPickerSwitchesServiceAndProductAndCopiesTheGroupsRules) {
  // Group 1 has a rule for entry (E) and one for exit (S), group 2 only one for exit. The
  // differing origins, rates and CFOPs show which rule was copied.
  ExecutarComitado("INSERT INTO impostos (idImposto, idgrupoProduto, operacao, origem, cstICMS, pICMS, cstPIS, cstCOFINS, "
       "CfopCupom) VALUES (1, 1, 'E', '1', '000', 12, '50', '50', NULL), (2, 1, 'S', '0', '000', 18, '01', '01', "
       "'5102'), (3, 2, 'S', '0', '090', 0, '99', '99', '5933')");
  // Starting from a locked rate lets the test see the editor open again once group 1 brings back
  // code 00.
  ExecutarComitado("UPDATE produtos SET cstICMS = '060', pICMS = 0 WHERE idProduto = 50");
  TfchProdutos* f = Editar(50);
  ASSERT_TRUE(f);
  EXPECT_TRUE(f->dbepICMS->ReadOnlyEx());
  Escolhendo([&] { f->dbeGrupo->ButtonClick(); }, "2");
  EXPECT_EQ(titulo, "Lista auxiliar de Grupos de Produtos");
  EXPECT_EQ(f->lblNcmCnae->text(), "CNAE");
  EXPECT_EQ(f->lblCestCps->text(), "CPS");
  EXPECT_EQ(f->liSN->text(), "Aliq. ISS");
  EXPECT_TRUE(Campo("ncm").IsNull());
  // Only an exit rule: the entry side is cleared on the form's first choice.
  EXPECT_EQ(f->cbCstIcmsEntrada->currentIndex(), -1);
  EXPECT_EQ(Campo("pICMSEnt").AsCurrency(), Currency(0));
  EXPECT_EQ(f->DBEditEx24->text(), "5933");
  // A CNAE is put in so that the return to a product group can be seen to clear it, just as the
  // service group cleared the NCM.
  Campo("idCnae") = Variant(int32_t{4520001});
  Escolhendo([&] { f->dbeGrupo->ButtonClick(); }, "1");
  EXPECT_EQ(f->lblNcmCnae->text(), "NCM");
  EXPECT_TRUE(Campo("idCnae").IsNull());
  EXPECT_EQ(f->cbCstIcmsSaida->currentText().left(4), "[00]");
  EXPECT_FALSE(f->dbepICMS->ReadOnlyEx());
  // A cancelled picker changes nothing.
  Escolhendo([&] { f->dbeGrupo->ButtonClick(); });
  EXPECT_EQ(Campo("grupo").AsString(), "MERCEARIA");
  // The NCM was lost on the way through the service group and has to be given again before the
  // save.
  Campo("ncm") = Variant("96081000");
  Salvar(f);
  EXPECT_TRUE(Mensagens().empty()) << Mensagens().front();
  // The exit side holds rule 2 (origin 0 with 00, 18 %, CFOP 5102) and the entry side rule 1
  // (origin 1 with 00, hence 100, at 12 %).
  EXPECT_EQ(Comitado("SELECT CONCAT_WS('|', cstICMS, pICMS, cstICMSEnt, pICMSEnt, codCfop) FROM produtos WHERE "
                     "idProduto = 50"),
            "000|18.00|100|12.00|5102");
}

TEST_F(FichaProdutos, TheClassificationPickersListWhatTheProductMayTake) {
  // This tax rule is keyed by NCM instead of group, so choosing the NCM should bring code 60 and
  // CFOP 5405 with it.
  ExecutarComitado("INSERT INTO impostos (idImposto, codNcm, operacao, origem, cstICMS, pICMS, cstPIS, cstCOFINS, CfopCupom) "
       "VALUES (7, '22021000', 'S', '0', '060', 0, '04', '04', '5405')");
  // The first three rows carry the full NCM 22021000 or a beginning of it, and the picker should
  // list them. 22029900 shares only its first four digits and should stay out.
  ExecutarComitado("INSERT INTO cest (codNcm, codCest, descricao) VALUES ('22021000', '0300700', 'A'), ('2202', '0300800', 'B'), "
       "('22', '0300900', 'C'), ('22029900', '0301000', 'D')");
  ExecutarComitado("INSERT INTO nat_receita (idNatReceita, natReceita, descricao, cst) VALUES (1, '101', 'BEBIDAS', '04'), "
       "(2, '102', 'OUTRAS', '06')");
  // The table is emptied so that the CFOP lists below can be compared exactly.
  ExecutarComitado("DELETE FROM cfops");
  ExecutarComitado("INSERT INTO nat_op (idNatOp, descricao, tipo) VALUES (90, 'VENDA NFCE', 'S'), (91, 'OUTRA', 'S')");
  ExecutarComitado("INSERT INTO cfops (codCfop, descricao, idNatOp) VALUES ('5102', 'VENDA', 90), ('5405', 'VENDA ST', 91), "
       "('1102', 'COMPRA', 91), ('6102', 'VENDA FORA', 90)");
  // Without an NCM the CEST picker must refuse. The old CEST is there to show that choosing an NCM
  // clears it.
  ExecutarComitado("UPDATE produtos SET ncm = NULL, cest = '1234567' WHERE idProduto = 50");
  TfchProdutos* f = Editar(50);
  ASSERT_TRUE(f);
  f->dbeCestCps->ButtonClick();
  EXPECT_EQ(Mensagens(), std::vector<std::string>{"Selecione o NCM antes de selecionar o CEST."});
  Escolhendo([&] { f->dbeNcmCnae->ButtonClick(); }, "22021000");
  EXPECT_EQ(titulo, "Lista auxiliar de NCM");
  EXPECT_EQ(Campo("ncm").AsString(), "22021000");
  EXPECT_TRUE(Campo("cest").IsNull());
  EXPECT_EQ(Campo("codCfop").AsString(), "5405");
  EXPECT_TRUE(f->dbepICMS->ReadOnlyEx());
  EXPECT_EQ(Escolhendo([&] { f->dbeCestCps->ButtonClick(); }, "0300800"),
            (std::vector<std::string>{"0300700", "0300800", "0300900"}));
  EXPECT_EQ(Campo("cest").AsString(), "0300800");
  // Of the four CFOPs only those starting with 5 are offered; 1102 and 6102 are left out.
  EXPECT_EQ(Escolhendo([&] { f->DBEditEx24->ButtonClick(); }), (std::vector<std::string>{"5102", "5405"}));
  // With NFCe on, the list is narrowed further to its operation nature, 90. That drops 5405, and
  // 6102 stays out although it belongs to 90 as well.
  SetConfig("NFCe", "ativado", Variant(true), dm->FDConnection, false);
  SetConfig("NFCe", "natOp", Variant(int32_t{90}), dm->FDConnection, false);
  EXPECT_EQ(Escolhendo([&] { f->DBEditEx24->ButtonClick(); }, "5102"), std::vector<std::string>{"5102"});
  EXPECT_EQ(Campo("codCfop").AsString(), "5102");
  // The natures are filtered by the PIS code. The NCM rule set it to 04, so only the first row
  // appears.
  EXPECT_EQ(Escolhendo([&] { f->dbeNatReceitaPISSaida->ButtonClick(); }, "1"), std::vector<std::string>{"1"});
  EXPECT_EQ(Campo("natReceitaPIS").AsString(), "101");
  EXPECT_EQ(Campo("idNatReceitaPIS").AsInteger(), 1);
}

TEST_F(FichaProdutos, ThePricePanelFeedsTheFormulasAndRefusesANegativeMargin) {
  testformat::Scoped formato(testformat::Brazilian());
  ConfigurarComitado("INFOGERAL", "OBTERIMPVENDA", "True");
  // The numbers are easy to follow: 15 % freight on 10 is 1.5, which gives an acquisition value of
  // 11.5. PIS 1 and COFINS 2 add up to 3 % sale tax.
  ExecutarComitado("UPDATE produtos SET valCompra = 10, pFrete = 15, pLucro = 50, pCusto = 0, pComissao = 0, cstICMS = '060', "
       "pICMS = 18, pPIS = 1, pCOFINS = 2 WHERE idProduto = 50");
  TfchProdutos* f = Editar(50);
  ASSERT_TRUE(f);
  EXPECT_TRUE(f->cbObterImpVenda->isChecked());
  EXPECT_TRUE(f->dbePImpVenda->ReadOnlyEx());
  EXPECT_FALSE(f->cbObterImpCompra->isChecked());
  EXPECT_TRUE(f->edtFreteVal->text().isEmpty());
  f->btnCalcular->click();
  EXPECT_EQ(f->edtFreteVal->text(), "1,500");
  // The exit code 60 locks the ICMS rate: it counts 0 in the sale taxes.
  EXPECT_EQ(Campo("pImpVenda").AsCurrency(), Currency(3));
  EXPECT_EQ(Campo("pICMS").AsCurrency(), Currency(0));
  EXPECT_EQ(Campo("valAquisicao").AsCurrency(), Currency::Parse("11.5"));
  const Currency venda = Campo("valVenda").AsCurrency();
  // 11.5 plus the 50 % margin is 17.25 before taxes. The sale taxes must push the price above
  // that.
  EXPECT_GT(venda, Currency::Parse("17.25"));
  // A sale value of 5 is below the cost. The check comes when the editor loses the focus, and the
  // short wait lets pending events run before the messages are read.
  Digitar(f->DBEditExValVenda, "5");
  f->dbeValCompra->setFocus();
  QTest::qWait(20);
  EXPECT_EQ(Mensagens(), std::vector<std::string>{"O valor de venda não pode ser menor que a soma do valor de "
                                                  "Aquisição + Custo + Lucro + ImpVenda + Comissão."});
  // The refused value is rolled back to the calculated one, and the margin stays at 50 instead of
  // turning negative.
  EXPECT_EQ(Campo("valVenda").AsCurrency(), venda);
  EXPECT_EQ(Campo("pLucro").AsCurrency(), Currency(50));
}

TEST_F(FichaProdutos, TheSaleValueTakesNoMinusSignAsItIsTyped) {
  testformat::Scoped formato(testformat::Brazilian());
  TfchProdutos* f = Editar(50);
  ASSERT_TRUE(f);
  // Both editors of the sale value: on "Geral" and on the price panel.
  for (QLineEdit* editor : {static_cast<QLineEdit*>(f->DBEditExValVenda), static_cast<QLineEdit*>(f->DBEditEx16)}) {
    SCOPED_TRACE(editor->objectName().toStdString());
    // Climbs from the editor to the window and selects each tab page on the way, nested ones
    // included. QTabWidget keeps its pages in an inner stacked widget, so the tab widget is the
    // page's grandparent.
    for (QWidget* w = editor->parentWidget(); w; w = w->parentWidget())
      if (auto* abas = qobject_cast<QTabWidget*>(w->parentWidget() ? w->parentWidget()->parentWidget() : nullptr))
        abas->setCurrentWidget(w);
    const struct {
      const char* digitado;
      const char* mostrado;
    } casos[] = {{"-3", "3"}, {"3-", "3"}, {"-0,5", "0,5"}, {"12,75", "12,75"}};
    // The minus is dropped wherever it is typed, while the digits and the decimal comma remain;
    // the last case shows that a plain value passes unchanged.
    for (const auto& c : casos) {
      Digitar(editor, c.digitado);
      EXPECT_EQ(editor->text().toStdString(), c.mostrado) << c.digitado;
    }
  }
}

TEST_F(FichaProdutos, ThePricesWorkedOutShowTheDecimalsOfTheirColumns) {
  testformat::Scoped formato(testformat::Brazilian());
  ExecutarComitado("UPDATE produtos SET valCompra = 10, pFrete = 15, pLucro = 50, pCusto = 0, pComissao = 0, "
                   "EstoqueMin = 2.5 WHERE idProduto = 50");
  TfchProdutos* f = Editar(50);
  ASSERT_TRUE(f);
  f->btnCalcular->click();
  // 10 + 15 % freight = 11,5 plus 50 % margin.
  EXPECT_EQ(Campo("valVenda").AsCurrency(), Currency::Parse("17.25"));
  // Prices show three decimals, percentages two and stock quantities four, whatever the number of
  // digits in the value itself.
  const std::pair<TDBEditEx*, const char*> mostrados[] = {
      {f->DBEditExValVenda, "17,250"}, {f->dbeValCompra, "10,000"}, {f->dbePFrete, "15,00"}, {f->dbeEstoqueMin, "2,5000"}};
  for (const auto& [campo, texto] : mostrados) EXPECT_EQ(campo->text().toStdString(), texto) << campo->objectName().toStdString();
}

TEST_F(FichaProdutos, BarCodesAreUniqueGeneratedAndAddedThroughTheirOwnForm) {
  // One code sits in the product table and one in the table of additional codes, since a new code
  // must be absent from both.
  ExecutarComitado("INSERT INTO produtos (idProduto, idgrupoProduto, nome, codBarras) VALUES (51, 1, 'OUTRO', '111')");
  ExecutarComitado("INSERT INTO produtos_barras (idProduto, codBarras) VALUES (51, '222')");
  TfchProdutos* f = Editar(50);
  ASSERT_TRUE(f);
  // Hyphen, dot and slash are dropped and letters become capitals, but the space stays.
  Digitar(f->debCodBarras, "1-2.3/4 a");
  EXPECT_EQ(f->debCodBarras->text(), "1234 A");
  for (const char* tomado : {"111", "222"}) {
    dialogs.Clear();
    Campo("codBarras") = Variant(tomado);
    Salvar(f);
    EXPECT_EQ(Mensagens(), std::vector<std::string>{"Código de barras já cadastrado."}) << tomado;
  }
  dialogs.Clear();
  // Scripted draws replace the random ones. Draw 5 gives 9000000000056, which product 51 is made
  // to hold, so a second draw is needed. Draw 6 gives 9000000000063. The last digit is the EAN-13
  // check digit: 9 + 3 x 6 = 27, and 3 more make 30.
  std::vector<int64_t> sorteios = {5, 6};
  size_t n = 0;
  f->Sorteio = [&](int64_t) { return sorteios[n++]; };
  ExecutarComitado("UPDATE produtos SET codBarras = '9000000000056' WHERE idProduto = 51");
  dialogs.QueueMensagem(IDYES);
  f->debCodBarras->ButtonClick();
  EXPECT_EQ(Campo("codBarras").AsString(), "9000000000063");
  // Apagar on an empty tab, then an additional code through its own form.
  f->pgcProduto->setCurrentWidget(f->tsCodigoBarras);
  dialogs.Clear();
  f->btnDeleteBarras->click();
  EXPECT_EQ(Mensagens(), std::vector<std::string>{"A tabela não possui registros."});
  dialogs.Clear();
  f->btnAddBarras->click();
  auto* barras = Aberto<TfchCodigoBarras>();
  ASSERT_TRUE(barras);
  // The new code is still pending at this point: the stored row keeps the old one until the
  // additional code is saved.
  EXPECT_EQ(Comitado("SELECT codBarras FROM produtos WHERE idProduto = 50"), "7890000000017");
  for (const char* texto : {"111", "9000000000063", "   "}) {
    dialogs.Clear();
    DM1->zqProdutosBarras.FieldByName("codBarras") = Variant(texto);
    barras->BtnOk->click();
    EXPECT_EQ(Mensagens().size(), 1u) << texto;
  }
  dialogs.Clear();
  DM1->zqProdutosBarras.FieldByName("codBarras") = Variant("333");
  dialogs.QueueMensagem(IDNO);
  barras->BtnOk->click();
  EXPECT_EQ(Mensagens(), std::vector<std::string>{"Deseja inserir outro registro?"});
  // Both the product posted by Adicionar and the code are committed.
  EXPECT_EQ(Comitado("SELECT codBarras FROM produtos WHERE idProduto = 50"), "9000000000063");
  EXPECT_EQ(Comitado("SELECT idProduto FROM produtos_barras WHERE codBarras = '333'"), "50");
}

TEST_F(FichaProdutos, WithoutTheRightTheBarCodeButtonsRefuse) {
  // Denies just the edit and delete buttons of the bar codes and allows every other control.
  class TSemBarras : public access_control::IRightsProvider {
   public:
    bool ControleLiberado(const std::string& form, const std::string& controle) const override {
      return !(form == "Produtos" && (controle == "btnEditBarras" || controle == "btnDeleteBarras"));
    }
  };
  // Put in place before the form is opened, because the edit button is expected to be disabled
  // from the start.
  access_control::TRightsProviderScope direitos(std::make_shared<TSemBarras>());
  TfchProdutos* f = Editar(50);
  ASSERT_TRUE(f);
  EXPECT_FALSE(f->btnEditBarras->isEnabled());
  f->pgcProduto->setCurrentWidget(f->tsCodigoBarras);
  // The signal is emitted directly, as a double click on the grid is a second way into editing and
  // must refuse even though the button is already disabled.
  emit f->dbgCodigoBarras->doubleClicked(QModelIndex());
  EXPECT_EQ(Mensagens(), std::vector<std::string>{"Não é possivel editar registros"});
}

TEST_F(FichaProdutos, PicturesWaitForTheFirstSaveAndTheGalleryHoldsThree) {
  TfchProdutos* novo = Novo();
  ASSERT_TRUE(novo);
  novo->BitBtn4->click();
  novo->btnAddImagens->click();
  EXPECT_EQ(Mensagens(), (std::vector<std::string>{"Salve o produto antes de inserir uma imagem.",
                                                   "Salve o produto antes de inserir uma imagem."}));
  // The insert is cancelled before Editar, which needs the same dataset for product 50.
  novo->BtnCancel->click();
  Liberar();
  dialogs.Clear();
  TfchProdutos* f = Editar(50);
  ASSERT_TRUE(f);
  for (int i = 0; i < 3; ++i) {
    const std::string arquivo = (dir / ("g" + std::to_string(i) + ".jpg")).string();
    // Each picture gets a different width, so the three files are not identical.
    WriteFileBytes(arquivo, testsupport::MakeJpeg(20 + i, 20, false));
    dialogs.QueueArquivo(arquivo);
    f->btnAddImagens->click();
  }
  EXPECT_EQ(f->cdsImagens().size(), 3u);
  // No file is queued for the fourth click, since the limit message is expected in place of the
  // chooser.
  f->btnAddImagens->click();
  EXPECT_EQ(Mensagens(), std::vector<std::string>{"Só é possivel adicionar no máximo 3 imagens"});
  // DISTINCT folds the three rows into one name: gallery pictures are stored as 'webcam' even when
  // they come from a file.
  EXPECT_EQ(Comitado("SELECT GROUP_CONCAT(DISTINCT nome) FROM produtos_imagem WHERE idProduto = 50"), "webcam");
  f->btnDelImagens->click();
  EXPECT_EQ(Comitado("SELECT COUNT(*) FROM produtos_imagem"), "2");
  dialogs.Clear();
  WriteFileBytes(dir / "grande.jpg", testsupport::MakeJpeg(400, 400, true));
  dialogs.QueueArquivo((dir / "grande.jpg").string());
  f->BitBtn4->click();
  // A picture over the size limit is refused before anything is replaced, so the two gallery rows
  // are still there.
  EXPECT_EQ(Mensagens(), std::vector<std::string>{"Tamanho da imagem excedeu 100 Kb."});
  EXPECT_EQ(Comitado("SELECT COUNT(*) FROM produtos_imagem"), "2");
  WriteFileBytes(dir / "foto.jpg", testsupport::MakeJpeg(30, 40, false));
  dialogs.QueueArquivo((dir / "foto.jpg").string());
  f->BitBtn4->click();
  // The main picture replaces the whole gallery, leaving a single row. Its name is the file name
  // without the dot: foto.jpg becomes fotojpg.
  EXPECT_EQ(Comitado("SELECT GROUP_CONCAT(nome) FROM produtos_imagem"), "fotojpg");
  TJPEGImage camera;
  camera.LoadFromBytes(testsupport::MakeJpeg(16, 16, false));
  f->ImagemDaCamera(camera);
  EXPECT_EQ(Comitado("SELECT GROUP_CONCAT(nome) FROM produtos_imagem"), "webcam");
  f->BitBtn5->click();
  EXPECT_EQ(Comitado("SELECT COUNT(*) FROM produtos_imagem"), "0");
}

TEST_F(FichaProdutos, TheCameraItemIsOffWithoutACameraAndACapturedFrameBecomesTheOnlyPicture) {
  TfchProdutos* f = Editar(50);
  ASSERT_TRUE(f);
  // The image control's own menu offers the camera; a machine without one has it off.
  EXPECT_EQ(f->Image->contextMenuPolicy(), Qt::ActionsContextMenu);
  EXPECT_TRUE(f->Image->actions().contains(f->acCamera));
  // The test may run on a machine with a camera, so the disabled state is checked only where none
  // is found.
  if (QMediaDevices::videoInputs().isEmpty()) {
    EXPECT_FALSE(f->acCamera->isEnabled());
  }
  // A frame as the camera delivers it: a wide one is scaled into the stored size and replaces the gallery.
  for (int i = 0; i < 2; ++i) {
    TJPEGImage g;
    g.LoadFromBytes(testsupport::MakeJpeg(20, 20, false));
    imagens_produto::AdicionarImagemGaleria(Conn(), 50, g);
  }
  // The wide frame is reduced to 480 pixels across with its proportions kept: 480 / 1280 = 0.375,
  // and 720 x 0.375 = 270.
  QImage quadro(1280, 720, QImage::Format_RGB32);
  quadro.fill(Qt::darkGreen);
  TJPEGImage capturada;
  capturada.LoadFromBytes(JpegDaCaptura(quadro));
  EXPECT_EQ(capturada.Width(), 480);
  EXPECT_EQ(capturada.Height(), 270);
  f->ImagemDaCamera(capturada);
  EXPECT_TRUE(Mensagens().empty());
  EXPECT_FALSE(f->Image->pixmap().isNull());
  // The row count and the name are joined in one string, so "1webcam" proves that the two gallery
  // pictures are gone.
  EXPECT_EQ(Comitado("SELECT CONCAT(COUNT(*), nome) FROM produtos_imagem WHERE idProduto = 50"), "1webcam");
  // The stored Base64 must decode to exactly the captured bytes, which rules out a second JPEG
  // compression on the way to the table.
  EXPECT_EQ(DecodificarBase64(Comitado("SELECT base64 FROM produtos_imagem WHERE idProduto = 50")), capturada.Bytes());
}

TEST_F(FichaProdutos, TheDuplicateCopiesTheStoredRowAndGoesOnEditingTheCopy) {
  TfchProdutos* f = Editar(50);
  ASSERT_TRUE(f);
  // This name is only in the pending record. The copy must come from the stored row and so still
  // be called CANETA AZUL.
  Campo("nome") = Variant("NAO GRAVADO");
  dialogs.QueueMensagem(IDYES);
  f->cxbDuplicarProduto->click();
  EXPECT_EQ(Mensagens(), (std::vector<std::string>{"Deseja duplicar esse cadastro?", "Produto duplicado com sucesso."}));
  // After duplicating, the current record is the copy, already in edit state, and its id is read
  // from there.
  const int64_t copia = Campo("idProduto").AsLargeInt();
  EXPECT_NE(copia, 50);
  EXPECT_EQ(DM1->zqProdutos.State(), db::TDataSetState::dsEdit);
  // The copy has no bar code, since codes must be unique, and its registration date is the fixed
  // today.
  EXPECT_EQ(Comitado("SELECT CONCAT_WS('|', nome, COALESCE(codBarras, ''), dtCadastro) FROM produtos WHERE "
                     "idProduto = " + std::to_string(copia)),
            "CANETA AZUL||2026-12-14");
  // A column name is enough to reach its editor: the form finds the tab that holds it and moves
  // the focus there.
  f->SelecionarCampo("cstPIS");
  EXPECT_EQ(f->pgcProduto->currentWidget(), f->tsImpSaida);
  EXPECT_EQ(QApplication::focusWidget(), f->cbCstPisSaida);
}

}  // namespace
