// The item window of a movement on the whole schema, opened as the document window opens it: the movement
// current, the item row appended (the product look-up answered by the scripted chooser) or put into edit.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTest>

#include <functional>

#include "base/empresa.h"
#include "base/forms/combo_box_ex2.h"
#include "base/forms/db_controls_ex.h"
#include "base/forms/db_edit_ex.h"
#include "base/scripted_dialogs.h"
#include "base/text_routines.h"
#include "database/program_state.h"
#include "dfe/format_settings.h"
#include "entities/cst.h"
#include "movements/forms/fch_adicao_item_nfe.h"
#include "movements/forms/fch_movimentacao_nfe.h"
#include "movements/forms/fmd_movimentacao_nfe.h"
#include "movements/forms/lst_movimentacao_nfe.h"
#include "platform/db/query.h"
#include "sale/escolhedor_roteirizado.h"
#include "sale/estoque.h"
#include "support/mdi_forms_test.h"

namespace {

using movimentacao_nfe::CamposTributo;
using movimentacao_nfe::TCampoTributo;

// The same 90 is written out in the SQL of the set-up and of Movimento, so the number has to
// change in all these places at once.
constexpr int kNatureza = 90;

// The tests drive real forms over the shared datasets DM1->zqMovimentacao and DM1->zqItens. The
// order is fixed: Movimento makes movement 1 current, then Novo appends an item or Editar puts
// item 500 into edit, and the form opens on that pending row. Fechar removes the items, so a loop
// can use the same ids again.
class FichaItemMovimentacao : public testsupport::MdiFormsTest {
 protected:
  void SetUp() override {
    MdiFormsTest::SetUp();
    if (HasFatalFailure()) return;
    // A fixed morning on the shop's clock.
    SetNowSource([] { return EncodeDateTime(2026, 12, 14, 10, 0, 0); });
    // Company in CE under regime 1 is the starting point: a party's state is judged against this
    // one, and the items use three-digit codes such as 102. Tests that need regime 3 set it before
    // opening the form.
    DadosEmpresa.UF = "CE";
    DadosEmpresa.CRT = 1;
    // Puts the scripted chooser in place of the product look-up for as long as the scope lives;
    // TearDown ends it before the base class takes down the rest.
    escopo = std::make_unique<TEscolhedorScope>(escolhedor);
    ExecutarComitado("INSERT INTO nat_op (idNatOp, descricao, tipo) VALUES (90, 'VENDA TESTE', 'S')");
    // One nature holds CFOPs for each leading digit the tests select by: 1 and 5 within the state,
    // 2 and 6 between states, 3 and 7 abroad.
    ExecutarComitado("REPLACE INTO cfops (codCfop, idNatOp, descricao) VALUES ('1102', 90, 'Compra'), ('2102', 90, 'Compra'), "
         "('3102', 90, 'Compra exterior'), ('5102', 90, 'Venda'), ('5405', 90, 'Venda ST'), ('6102', 90, 'Venda'), "
         "('7102', 90, 'Venda exterior')");
    ExecutarComitado("REPLACE INTO grupo_produtos (idgrupoProduto, descricao, tipo, SubTipo) VALUES (1, 'MERCEARIA', 'P', '00'), "
         "(2, 'VEICULOS', 'V', '00'), (3, 'FARMACIA', 'M', '00'), (4, 'COMBUSTIVEIS', 'C', '00'), "
         "(5, 'GAS', 'G', '00')");
    ExecutarComitado("INSERT INTO produtos (idProduto, idgrupoProduto, nome, un, valVenda, valCompra, status, tpManufatura, "
         "tipoProd, cstICMS, cstPIS, cstCOFINS, cstIPI) VALUES "
         "(1, 1, 'ARROZ', 'KG', 10, 6, 'A', 'T', 0, '102', '99', '99', '99'), "
         "(2, 1, 'CAMISA', 'UN', 50, 30, 'A', 'T', 7, '102', '99', '99', '99'), "
         "(3, 4, 'DIESEL', 'L', 6, 5, 'A', 'T', 0, '102', '99', '99', '99')");
    ExecutarComitado("INSERT INTO produtos_estoque (idProduto, estoque) VALUES (1, 100), (2, 100), (3, 100) "
         "ON DUPLICATE KEY UPDATE estoque = VALUES(estoque)");
    // The ids run P, M, G while the names sort G, M, P, so a grid ordered by id instead of by name
    // would be noticed.
    ExecutarComitado("INSERT INTO grade (idGrade, idProduto, nome) VALUES (11, 2, 'P'), (12, 2, 'M'), (13, 2, 'G')");
    // Tank 2 is left out, so the position in the box and the tank's number differ: tank 3 is the
    // second entry.
    ExecutarComitado("INSERT INTO tanques (idTanque, idProduto) VALUES (1, 3), (3, 3)");
  }
  void TearDown() override {
    SetNowSource(nullptr);
    escopo.reset();
    MdiFormsTest::TearDown();
  }
  // The movement current in the shared dataset, its items open.
  void Movimento(const std::string& modo, const std::string& uf = "", const std::string& proprio = "S") {
    // Movement 1 is rebuilt on each call, which lets a loop change direction, state or
    // own-document flag between rounds.
    ExecutarComitado("DELETE FROM movimentacao WHERE idMovimentacao = 1");
    ExecutarComitado("INSERT INTO movimentacao (idMovimentacao, modoMov, tpNota, stMov, dtMovimentacao, dtEmissao, idNatOp, uf, "
         "docProprio, modFrete) VALUES (1, '" + modo + "', 'NFe', 'M', '2026-12-10', '2026-12-10', 90, '" + uf +
         "', '" + proprio + "', 9)");
    TipoListaMovimentacao = modo;
    // Closing and opening runs the query again with the direction just set; a dataset left open
    // would keep the rows of the earlier one.
    DM1->zqMovimentacao.Close();
    DM1->zqMovimentacao.Open();
    // A failed assertion leaves this helper but not the calling test, which then goes on with no
    // proper current movement.
    ASSERT_TRUE(DM1->zqMovimentacao.Locate("idMovimentacao", {Variant(int64_t{1})}));
    if (!DM1->zqItens.Active()) DM1->zqItens.Open();
    DM1->zqItens.Refresh();
  }
  // A new exit opened from the exit list, of a species without party checks.
  TfmdMovimentacaoNFe* NovaSaida(TlstMovimentacaoNFe*& lista) {
    TipoListaMovimentacao = "S";
    lista = MDI->CriaForm<TlstMovimentacaoNFe>();
    if (!lista) return nullptr;
    lista->BtnAdd->click();
    auto* documento = Aberto<TfmdMovimentacaoNFe>();
    // Set on the pending row after the click that created it. The list comes back through the
    // reference, since the caller has to close it after the document.
    if (documento) DM1->zqMovimentacao.FieldByName("especie") = Variant("ECF");
    return documento;
  }
  // A new exit of the company of CE without a state registration, its first item's form opened on product 1.
  TfchMovimentacaoNFe* PrimeiroItem(TlstMovimentacaoNFe*& lista, TfmdMovimentacaoNFe*& documento) {
    DadosEmpresa.CEP = "60000000";
    DadosEmpresa.IE = "";
    documento = NovaSaida(lista);
    if (!documento) return nullptr;
    // Queued before the click because the look-up runs while the item form is opening.
    escolhedor->QueueChave(1);
    documento->BtnAdd->click();
    return Aberto<TfchMovimentacaoNFe>();
  }
  // A new item, as "Adicionar" opens it; the look-up answers with the product queued, if any.
  TfchMovimentacaoNFe* Novo() {
    SequenciaItem = 1;
    // The row must be in insert state before the form is created, as the form works on the current
    // item.
    DM1->zqItens.Append();
    return MDI->CriaForm<TfchMovimentacaoNFe>();
  }
  // A saved item of the movement put into edit, as the document window edits it.
  TfchMovimentacaoNFe* Editar(const std::string& colunas, const std::string& valores) {
    // The extra columns begin with a comma and their values end the list. With ", tipo" the values
    // read "1, 4, 10, 40, '5102', 'N', 'P'": product, quantity, unit value, subtotal, CFOP,
    // cancelled flag, then the kind.
    ExecutarComitado("INSERT INTO itens (idMovimentacaoItem, idMovimentacao, idItem, idProduto, qtde, valUn, subTotal, codCfop, "
         "cancelado" + colunas + ") VALUES (500, 1, 1, " + valores + ")");
    // The insert bypassed the dataset, so it is reread before item 500 can be located and put into
    // edit.
    DM1->zqItens.Refresh();
    EXPECT_TRUE(DM1->zqItens.Locate("idMovimentacaoItem", {Variant(int64_t{500})}));
    DM1->zqItens.Edit();
    return MDI->CriaForm<TfchMovimentacaoNFe>();
  }
  void Fechar(TfchMovimentacaoNFe* f) {
    // Null is accepted for a form that OK has already closed; the clean-up of the rows is still
    // needed then.
    if (f) f->BtnCancel->click();
    Liberar();
    // The variant rows refer to items by id, so they are deleted before the items themselves.
    ExecutarComitado("DELETE FROM itens_grade");
    ExecutarComitado("DELETE FROM itens");
    if (DM1->zqItens.Active()) DM1->zqItens.Refresh();
  }
  static std::vector<std::string> Codigos(TComboBoxEx2& cb) {
    std::vector<std::string> codigos;
    for (int i = 0; i < cb.count(); ++i) codigos.push_back(ExtrairCodigo(cb.itemText(i).toStdString()));
    return codigos;
  }
  static QString Rotulo(QWidget* campo) {
    // The caption is found through the form layout holding the field. Layouts that do not hold it
    // give no label and are passed over; an empty text means none was found.
    for (QFormLayout* lay : campo->window()->findChildren<QFormLayout*>())
      if (auto* r = qobject_cast<QLabel*>(lay->labelForField(campo))) return r->text();
    return {};
  }
  const TDialogCall* UltimaMensagem() const {
    const auto calls = dialogs.CallsOf(TDialogCallKind::Mensagem);
    // The last call is copied into a member because the local list dies on return. The pointer
    // stays valid, but the next call of this method overwrites what it shows.
    ultima = calls.empty() ? TDialogCall{} : calls.back();
    return calls.empty() ? nullptr : &ultima;
  }

  std::shared_ptr<TEscolhedorRoteirizado> escolhedor = std::make_shared<TEscolhedorRoteirizado>();
  std::unique_ptr<TEscolhedorScope> escopo;
  mutable TDialogCall ultima;
};

TEST_F(FichaItemMovimentacao, TheSetUpFollowsThePartysStateTheRegimeAndTheDirection) {
  ExecutarComitado("INSERT INTO estoque (idEstoque, status, descricao) VALUES (2, 'A', 'LOJA'), (3, 'A', 'DEPOSITO') "
       "ON DUPLICATE KEY UPDATE status = 'A'");
  ConfigurarComitado("InfoGeral", "EstoquePadraoSaida", "3");
  ConfigurarComitado("InfoGeral", "EstoquePadraoEnt", "2");
  const struct {
    const char* modo;
    const char* uf;
    int crt;
    std::vector<std::string> cfops;
    const char* rotuloIcms;
    const char* icms;  // the default selection's code
    bool ipiSelecionado;
    const char* estoque;
  } casos[] = {
      {"S", "EX", 3, {"3102", "7102"}, "CST ICMS", "40", true, "3"},
      {"S", "", 3, {"1102", "5102", "5405"}, "CST ICMS", "40", true, "3"},
      {"E", "CE", 1, {"1102", "5102", "5405"}, "CSOSN", "400", false, "2"},
      {"E", "SP", 2, {"2102", "6102"}, "CSOSN", "400", false, "2"},
  };
  // The rows pair the party's state with the leading digits: EX gives 3 and 7, an empty state
  // counts as the company's own and gives 1 and 5, SP gives 2 and 6. Regime 3 shows CST captions,
  // regimes 1 and 2 CSOSN.
  for (const auto& c : casos) {
    SCOPED_TRACE(std::string(c.modo) + " " + c.uf);
    DadosEmpresa.CRT = c.crt;
    Movimento(c.modo, c.uf);
    TfchMovimentacaoNFe* f = Novo();  // nothing chosen
    ASSERT_TRUE(f);
    EXPECT_EQ(Codigos(*f->cbCFOP), c.cfops);
    EXPECT_EQ(f->cbCFOP->currentIndex(), 0);
    EXPECT_EQ(Rotulo(f->cbCST_ICMS), c.rotuloIcms);
    EXPECT_EQ(combo_ex2::Codigo(*f->cbCST_ICMS), c.icms);
    EXPECT_EQ(f->cbCST_IPI->currentIndex() >= 0, c.ipiSelecionado);
    // The expected codes are taken from the program's own lists for the direction, so this checks
    // which list was chosen and its order, not the codes in it.
    std::vector<std::string> pis;
    for (const std::string& i : std::string(c.modo) == "S" ? TCst::CstPisCofinsSaida() : TCst::CstPisCofinsEntrada())
      pis.push_back(ExtrairCodigo(i));
    EXPECT_EQ(Codigos(*f->cbCST_PIS), pis);
    EXPECT_EQ(Codigos(*f->cbCST_COFINS), pis);
    // One box serves both directions in spite of its name: stock 3 is the default on exits and
    // stock 2 on entries.
    EXPECT_EQ(combo_ex2::Codigo(*f->cbEstoquePadraoEntrada), c.estoque);
    // The import declaration goes with a CFOP beginning with 3.
    EXPECT_EQ(f->pgcItem->isTabVisible(f->pgcItem->indexOf(f->tabImportacao)), c.cfops.front()[0] == '3');
    Fechar(f);
  }
}

TEST_F(FichaItemMovimentacao, TheKindShowsItsTabsAndAFuelItemListsItsProductsTanks) {
  Movimento("S");
  const struct {
    const char* tipo;
    int64_t produto;
    bool veiculo, medicamento, lote, combustivel, tanque;
  } casos[] = {
      {"P", 1, false, false, false, false, false}, {"V", 1, true, false, false, false, false},
      {"M", 1, false, true, true, false, false},   {"C", 3, false, false, false, true, true},
      {"G", 1, false, false, false, true, false},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.tipo);
    // Tank 3 is stored on each kind, so a tank box that appears for C and not for G is decided by
    // the kind and not by the column.
    TfchMovimentacaoNFe* f = Editar(", tipo, idTanque", std::to_string(c.produto) + ", 1, 10, 10, '5102', 'N', '" +
                                                            c.tipo + "', 3");
    ASSERT_TRUE(f);
    auto visivel = [f](QWidget* tab) { return f->pgcItem->isTabVisible(f->pgcItem->indexOf(tab)); };
    EXPECT_EQ(visivel(f->tabVeiculos), c.veiculo);
    EXPECT_EQ(visivel(f->tabMedicamentos), c.medicamento);
    EXPECT_EQ(visivel(f->tabLote), c.lote);
    EXPECT_EQ(visivel(f->tabCombustiveis), c.combustivel);
    EXPECT_FALSE(visivel(f->tabImportacao));
    // Asked relative to its tab, because a widget on a page that is not in front does not count as
    // visible by itself.
    EXPECT_EQ(f->cbTanque->isVisibleTo(f->tabCombustiveis), c.tanque);
    if (c.tanque) {
      // The first entry shows that the list came from the product's tanks, the selection that the
      // stored tank was found among them.
      EXPECT_EQ(f->cbTanque->itemText(0), "[01] TANQUE 1");
      EXPECT_EQ(f->cbTanque->currentText(), "[03] TANQUE 3");
    }
    Fechar(f);
  }
}

TEST_F(FichaItemMovimentacao, AVehicleItemShowsItsStoredCodesAndWritesTheChosenOnesBack) {
  Movimento("S");
  // Stored numbers are matched to padded codes: vehicle type 6 selects [06], fuel 2 selects [02],
  // colour 4 selects [04].
  TfchMovimentacaoNFe* f =
      Editar(", tipo, cstICMS, cstPIS, cstCOFINS, cstIPI, bcICMS, veic_tpOperacao, veic_tpVeiculo, "
             "veic_especieVeiculo, veic_tpCombustivel, veic_tpPintura, veic_corDENETRAN",
             "1, 1, 10, 10, '5102', 'N', 'V', '102', '99', '99', '99', 10, 3, 6, 9, 2, 'M', 4");
  ASSERT_TRUE(f);
  EXPECT_EQ(f->cbTipoOperacao->currentText(), "[3] Venda direta");
  EXPECT_EQ(f->cbTipoVeiculo->currentText(), "[06] Automóvel");
  EXPECT_EQ(f->cbEspecieVeiculo->currentText(), "[1] Passageiro");  // 9 is no species: the first
  EXPECT_EQ(f->cbCombustivel->currentText(), "[02] GASOLINA");
  EXPECT_EQ(f->cbTipoPintura->currentText(), "[M] Metálica");
  EXPECT_EQ(f->cbCodCorDENATRAN->currentText(), "[04] BRANCA");
  f->cbTipoVeiculo->setCurrentIndex(f->cbTipoVeiculo->findText("[14] Caminhão"));
  // The entry N stands for a null column, not for the letter, as the saved row below shows.
  f->cbTipoOperacao->setCurrentIndex(f->cbTipoOperacao->findText("[N] Sem informações"));
  dialogs.QueueMensagem(IDNO);
  f->BtnOk->click();
  Liberar();
  // CONCAT_WS skips nulls, so IFNULL keeps the empty operation type in its place. The species
  // comes back as 1: the stored 9 was replaced by the entry shown.
  EXPECT_EQ(Comitado("SELECT CONCAT_WS('|', IFNULL(veic_tpOperacao, 'nulo'), veic_tpVeiculo, veic_especieVeiculo, "
                     "veic_tpCombustivel, veic_tpPintura, veic_corDENETRAN) FROM itens WHERE idMovimentacaoItem = 500"),
            "nulo|14|1|2|M|4");
  Fechar(nullptr);
}

TEST_F(FichaItemMovimentacao, EveryTaxEditIsEditableExactlyWhenItsSituationCodeAllowsIt) {
  auto esperado = [](int codigo, int indice, const std::string& modo, bool proprio) {
    return CSTValido(codigo, indice, modo, proprio);
  };
  // Four rounds, two directions by own or outside document, because the rule takes both besides
  // the code and the field.
  for (const char* modo : {"E", "S"})
    for (const bool proprio : {true, false}) {
      SCOPED_TRACE(std::string(modo) + (proprio ? " own" : " outside"));
      Movimento(modo, "", proprio ? "S" : "N");
      TfchMovimentacaoNFe* f = Editar("", "1, 1, 10, 10, '5102', 'N'");
      ASSERT_TRUE(f);
      const struct {
        TComboBoxEx2* cb;
        // Each box governs a range of tax indexes. Index 24 lies in none of the four ranges, so it
        // is not checked here.
        int primeiro, ultimo;
      } caixas[] = {{f->cbCST_ICMS, 0, 17}, {f->cbCST_IPI, 18, 20}, {f->cbCST_PIS, 21, 23}, {f->cbCST_COFINS, 25, 27}};
      int conferidos = 0;
      for (const auto& caixa : caixas)
        for (int item = 0; item < caixa.cb->count(); ++item) {
          // Selecting the entry makes the form set its edits read-only or not, which is then
          // compared field by field with the rule.
          caixa.cb->setCurrentIndex(item);
          const std::string codigo = combo_ex2::Codigo(*caixa.cb);
          for (const TCampoTributo& c : CamposTributo()) {
            if (c.Indice < caixa.primeiro || c.Indice > caixa.ultimo) continue;
            EXPECT_EQ(!f->Tributo(c.Indice)->ReadOnlyEx(), esperado(std::stoi(codigo), c.Indice, modo, proprio))
                << codigo << " " << c.Edit;
            ++conferidos;
          }
        }
      // Guards against passing with nothing compared, as would happen if the boxes came up empty.
      EXPECT_GT(conferidos, 100);
      Fechar(f);
    }
}

// The same exit item saved from the movement's item form and from the issue wizard's: base 51,00 at 1,65 % PIS
// and 7,6 % COFINS, each situation code giving the same stored taxes in both.
TEST_F(FichaItemMovimentacao, BothItemFormsSaveThePisAndCofinsOfTheSituationCode) {
  const struct {
    const char* cst;
    const char* taxas;  // bcPIS|vPIS|bcCOFINS|vCOFINS
  } casos[] = {{"01", "51.00|0.84|51.00|3.88"}, {"02", "51.00|0.84|51.00|3.88"}, {"04", "0.00|0.00|0.00|0.00"},
               {"06", "0.00|0.00|0.00|0.00"},   {"49", "51.00|0.84|51.00|3.88"}, {"99", "51.00|0.84|51.00|3.88"}};
  // The taxes follow from the base of 5 × 10.20 = 51: 1.65 % is 0.8415, stored as 0.84, and 7.6 %
  // is 3.876, stored as 3.88. Codes 04 and 06 store zero for base and value.
  const auto Taxas = [this] {
    return Comitado("SELECT CONCAT_WS('|', bcPIS, vPIS, bcCOFINS, vCOFINS) FROM itens WHERE idMovimentacaoItem = 500");
  };
  const auto Escolher = [](TComboBoxEx2* cb, const char* cst) {
    cb->setCurrentIndex(IndiceDoCodigo(combo_ex2::Itens(*cb), cst, -1));
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.cst);
    // The order must match colunas just below; the same code goes to PIS and COFINS, so one table
    // row serves both.
    const std::string item = "1, 5, 10.2, 51, '5102', 'N', 'P', 0, '102', '" + std::string(c.cst) + "', '" + c.cst +
                             "', '99', 1.65, 7.6";
    const std::string colunas = ", tipo, orig, cstICMS, cstPIS, cstCOFINS, cstIPI, pPIS, pCOFINS";

    Movimento("S");
    TfchMovimentacaoNFe* f = Editar(colunas, item);
    ASSERT_TRUE(f);
    // The operator picks the codes again and leaves the quantity.
    Escolher(f->cbCST_PIS, c.cst);
    Escolher(f->cbCST_COFINS, c.cst);
    // Called directly in place of a real focus change, so the recalculation runs without an active
    // window.
    f->dbEdtQtdeExit();
    dialogs.QueueMensagem(IDNO);
    f->BtnOk->click();
    Liberar();
    // A form still open means the save was refused; stopping here gives the refusal's text instead
    // of a puzzling difference in the taxes.
    ASSERT_EQ(Aberto<TfchMovimentacaoNFe>(), nullptr) << (Mensagens().empty() ? "" : Mensagens().back());
    EXPECT_EQ(Taxas(), c.taxas) << "movement item form";
    Fechar(nullptr);

    Movimento("S");
    // The row is inserted by hand because Editar would also open the movement's item form, and
    // here the wizard's must be the one editing it.
    ExecutarComitado("INSERT INTO itens (idMovimentacaoItem, idMovimentacao, idItem, idProduto, qtde, valUn, subTotal, codCfop, "
         "cancelado" + colunas + ") VALUES (500, 1, 1, " + item + ")");
    DM1->zqItens.Refresh();
    ASSERT_TRUE(DM1->zqItens.Locate("idMovimentacaoItem", {Variant(int64_t{500})}));
    DM1->zqItens.Edit();
    auto assistente = std::make_unique<TfchAdicaoItemNfe>();
    // Shown rather than executed, so the test keeps control and can read result() after the click.
    assistente->show();
    Escolher(assistente->cbCST_PIS, c.cst);
    Escolher(assistente->cbCST_COFINS, c.cst);
    assistente->dbEdtQtdeExit();
    dialogs.QueueMensagem(IDNO);
    assistente->btnAdd->click();
    EXPECT_EQ(assistente->result(), QDialog::Accepted) << (Mensagens().empty() ? "" : Mensagens().back());
    EXPECT_EQ(Taxas(), c.taxas) << "wizard item form";
    // The wizard goes before its item row is deleted.
    assistente.reset();
    Fechar(nullptr);
  }
}

TEST_F(FichaItemMovimentacao, TheWeightTotalsFollowTheQuantityAndTheFcpHasItsOwnTab) {
  Movimento("S");
  // Unit weights times the quantity: 4 × 1.25 gives 5,0000 and 4 × 1.1 gives 4,4000; after typing
  // 2 the gross total is 2,5000.
  TfchMovimentacaoNFe* f = Editar(", tipo, pesoBruto, pesoLiquido", "1, 4, 10, 40, '5102', 'N', 'P', 1.25, 1.1");
  ASSERT_TRUE(f);
  EXPECT_EQ(f->edtPesoBrutoTotal->text(), "5,0000");
  EXPECT_EQ(f->edtPesoLiquidoTotal->text(), "4,4000");
  EXPECT_TRUE(f->edtPesoBrutoTotal->isReadOnly());
  EXPECT_EQ(Rotulo(f->edtPesoLiquidoTotal), QString::fromUtf8("P. Líquido Total"));
  principal->activateWindow();
  // Focus events reach the field only in an active window, and leaving the field is what
  // recalculates.
  ASSERT_TRUE(QTest::qWaitForWindowActive(principal.get()));
  f->dbEdtQtde->setFocus();
  f->dbEdtQtde->selectAll();
  QTest::keyClicks(f->dbEdtQtde, "2");
  QTest::keyClick(f->dbEdtQtde, Qt::Key_Tab);
  EXPECT_EQ(f->edtPesoBrutoTotal->text(), "2,5000");
  EXPECT_EQ(f->pgcItem->tabText(f->pgcItem->indexOf(f->tabFCP)), "Fundo de Combate a Pobreza");
  // The FCP edits are those of index 9 to 17. The equality works both ways: these lie on the tab,
  // and no other tax edit does.
  for (const TCampoTributo& c : CamposTributo())
    EXPECT_EQ(f->tabFCP->isAncestorOf(f->Tributo(c.Indice)), c.Indice >= 9 && c.Indice <= 17) << c.Edit;
  Fechar(f);
}

TEST_F(FichaItemMovimentacao, MoneyShowsTwoDecimalsQuantitiesThreeAndLeavingAFieldKeepsItsStoredDigits) {
  Movimento("S");
  // The values need more digits than some fields show or fewer than others do: 4 × 10.125 is 40.5,
  // shown as 40,50, while the unit value keeps its three decimals.
  TfchMovimentacaoNFe* f = Editar(", tipo, valDesconto, pesoBruto", "1, 4, 10.125, 40.5, '5102', 'N', 'P', 1.5, 1.25");
  ASSERT_TRUE(f);
  const std::pair<TDBEditEx*, const char*> mostrados[] = {{f->dbEdtQtde, "4,000"},   {f->dbEdtValorUn, "10,125"},
                                                         {f->DBEdit5, "40,50"},     {f->DBEdit6, "1,50"},
                                                         {f->DBEdit7, "0,00"},      {f->DBEdit9, "1,2500"}};
  for (const auto& [campo, texto] : mostrados) EXPECT_EQ(campo->text().toStdString(), texto) << campo->objectName().toStdString();
  principal->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(principal.get()));
  // Passing through the discount writes nothing; a typed quantity is shown with its three decimals.
  f->DBEdit6->setFocus();
  QTest::keyClick(f->DBEdit6, Qt::Key_Tab);
  // The column still reads 1.5 although the edit shows 1,50: leaving an untouched field must not
  // write the formatted text back.
  EXPECT_EQ(DM1->zqItens.FieldByName("valDesconto").AsString(), "1.5");
  EXPECT_EQ(f->DBEdit6->text().toStdString(), "1,50");
  f->dbEdtQtde->setFocus();
  f->dbEdtQtde->selectAll();
  QTest::keyClicks(f->dbEdtQtde, "2");
  QTest::keyClick(f->dbEdtQtde, Qt::Key_Tab);
  EXPECT_EQ(f->dbEdtQtde->text().toStdString(), "2,000");
  EXPECT_EQ(DM1->zqItens.FieldByName("qtde").AsCurrency(), Currency(2));
  Fechar(f);
}

TEST_F(FichaItemMovimentacao, ANegativeQuantityIsRefusedOnceWithTheFocusBackAndItsTextSelected) {
  Movimento("E");
  TfchMovimentacaoNFe* f = Editar(", tipo, cstICMS, cstPIS, cstCOFINS, cstIPI",
                                  "1, 4, 10, 40, '1102', 'N', 'P', '102', '99', '99', '99'");
  ASSERT_TRUE(f);
  principal->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(principal.get()));
  f->dbEdtQtde->setFocus();
  QTest::keyClick(f->dbEdtQtde, Qt::Key_End);
  QTest::keyClick(f->dbEdtQtde, Qt::Key_A, Qt::ControlModifier);
  EXPECT_EQ(f->dbEdtQtde->selectedText(), f->dbEdtQtde->text()) << "Ctrl+A selects the field's text";
  QTest::keyClicks(f->dbEdtQtde, "-5");
  // Cleared just before the Tab, so the messages counted afterwards come from this one attempt to
  // leave.
  dialogs.Clear();
  QTest::keyClick(f->dbEdtQtde, Qt::Key_Tab);
  // Waits through the event loop, because the focus need not be back yet when the key event
  // returns.
  QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(f->dbEdtQtde));
  // Comparing the entire list proves the box appeared once; moving the focus back must not run the
  // check a second time.
  EXPECT_EQ(Mensagens(), std::vector<std::string>{"A quantidade deve ser maior que zero."});
  EXPECT_EQ(f->dbEdtQtde->selectedText(), f->dbEdtQtde->text());
  // The other fields left meanwhile calculate nothing: the item keeps its values.
  EXPECT_EQ(DM1->zqItens.FieldByName("subTotal").AsCurrency(), Currency(40));
  // A good quantity typed over it goes on as before.
  QTest::keyClicks(f->dbEdtQtde, "3");
  QTest::keyClick(f->dbEdtQtde, Qt::Key_Tab);
  EXPECT_EQ(Mensagens().size(), 1u);
  EXPECT_EQ(DM1->zqItens.FieldByName("subTotal").AsCurrency(), Currency(30));
  Fechar(f);
}

TEST_F(FichaItemMovimentacao, TheChecksBeforeSavingStopAtTheFirstFailureWithItsBoxAndFocus) {
  DadosEmpresa.CRT = 3;
  const std::string comuns = ", tipo, cstICMS, cstPIS, cstCOFINS, cstIPI, bcICMS, pICMS, vICMS, pesoLiquido, "
                             "comb_cProdANP, comb_pGLP, comb_pGNn, comb_pGNi, med_nLote, med_qLote, med_dFab, med_dVal";
  // Regime 3, CST 00: the ICMS base, rate and value must be there.
  auto item = [](const std::string& tipo, const std::string& bc, const std::string& resto) {
    // The base varies, rate and value stay 18 and 1.8, which agree for a base of 10. The rest
    // begins with the net weight, the next column in comuns.
    return "1, 1, 10, 10, '5102', 'N', '" + tipo + "', '000', '99', '99', '99', " + bc + ", 18, 1.8, " + resto;
  };
  // The exit's computation gave a base: the operator clears it.
  const auto ZerarBase = [](TfchMovimentacaoNFe&) { DM1->zqItens.FieldByName("bcICMS") = Variant(Currency()); };
  const std::string semCombustivel = "1, NULL, 0, 0, 0, NULL, NULL, NULL, NULL";
  const std::string lote = "1, NULL, 0, 0, 0, 'L1', 5, '2026-01-10', '2027-01-10'";
  // Each row breaks one rule, or sits at its edge. For code 210203001, 60 + 30 + 9 = 99 is refused
  // and 60 + 30 + 10 passes, while 210203002 passes with zero weight and zero shares. A batch made
  // on its expiry day passes; one made the day after does not.
  const struct {
    const char* caso;
    std::string valores;
    std::function<void(TfchMovimentacaoNFe&)> ajuste;
    std::vector<int> respostas;
    const char* mensagem;  // empty: the checks pass
    int icone;
    const char* foco;
  } casos[] = {
      {"zero base, No", item("P", "10", semCombustivel), ZerarBase, {IDNO},
       "Você tem certeza que a base de Cálculo deve ser zerada.", MB_ICONQUESTION, ""},
      {"zero base, Yes", item("P", "10", semCombustivel), ZerarBase, {IDYES}, "", 0, ""},
      {"fuel without tank", item("C", "10", semCombustivel),
       [](TfchMovimentacaoNFe& f) { f.cbTanque->setCurrentIndex(-1); }, {}, "Selecione o Tanque.", MB_ICONINFORMATION,
       "cbTanque"},
      {"LPG without net weight", item("G", "10", "0, '210203001', 60, 30, 10, NULL, NULL, NULL, NULL"), nullptr, {},
       "Informe o peso liquido unitário no cadastro de produtos", MB_ICONERROR, ""},
      {"LPG sum not 100", item("G", "10", "1, '210203001', 60, 30, 9, NULL, NULL, NULL, NULL"), nullptr, {},
       "A soma dos campos %GLP + %GNn + %GNi deve ser igual a 100", MB_ICONERROR, "dbePGLP"},
      {"LPG sum 100", item("G", "10", "1, '210203001', 60, 30, 10, NULL, NULL, NULL, NULL"), nullptr, {}, "", 0, ""},
      {"other gas code", item("G", "10", "0, '210203002', 0, 0, 0, NULL, NULL, NULL, NULL"), nullptr, {}, "", 0, ""},
      {"batch number", item("M", "10", "1, NULL, 0, 0, 0, '', 5, '2026-01-10', '2027-01-10'"), nullptr, {},
       "Informe o número do lote do produto", MB_ICONINFORMATION, "dbeNumeroLote"},
      {"batch quantity", item("M", "10", "1, NULL, 0, 0, 0, 'L1', 0, '2026-01-10', '2027-01-10'"), nullptr, {},
       "Informe a quantidade de itens do lote do produto", MB_ICONINFORMATION, "dbeQtdeLote"},
      {"fabrication date", item("M", "10", "1, NULL, 0, 0, 0, 'L1', 5, NULL, '2027-01-10'"), nullptr, {},
       "Informe a data de fabricação do lote do produto", MB_ICONINFORMATION, "dbeDataFabricacao"},
      {"expiry date", item("M", "10", "1, NULL, 0, 0, 0, 'L1', 5, '2026-01-10', NULL"), nullptr, {},
       "Informe a data de vencimento do lote do produto", MB_ICONINFORMATION, "dbeDataValidade"},
      {"made after expiry", item("M", "10", "1, NULL, 0, 0, 0, 'L1', 5, '2027-01-11', '2027-01-10'"), nullptr, {},
       "A data de fabricação não pode ser superior a data de validade.", MB_ICONINFORMATION, "dbeDataFabricacao"},
      {"made on the expiry day", item("M", "10", "1, NULL, 0, 0, 0, 'L1', 5, '2027-01-10', '2027-01-10'"), nullptr,
       {}, "", 0, ""},
      {"batch passes", item("M", "10", lote), nullptr, {}, "", 0, ""},
      {"empty tax edit", item("P", "10", semCombustivel), [](TfchMovimentacaoNFe&) { DM1->zqItens.FieldByName("pICMS") = Variant(); },
       {}, "Informe o(a) Percentual do ICMS", MB_ICONINFORMATION, "dbepICMS"},
  };
  principal->activateWindow();
  for (const auto& c : casos) {
    SCOPED_TRACE(c.caso);
    Movimento("S");
    TfchMovimentacaoNFe* f = Editar(comuns, c.valores);
    ASSERT_TRUE(f);
    if (c.ajuste) c.ajuste(*f);
    // Boxes shown while the form opened are dropped first, then the answers are queued, so the
    // last message belongs to the check itself.
    dialogs.Clear();
    for (int r : c.respostas) dialogs.QueueMensagem(r);
    // The check is called on its own, without OK, so a row that passes is not saved and the form
    // stays open for inspection.
    const bool valido = f->ValidarItem();
    EXPECT_EQ(valido, std::string(c.mensagem).empty());
    const TDialogCall* m = UltimaMensagem();
    if (*c.mensagem) {
      ASSERT_TRUE(m);
      EXPECT_EQ(m->Texto, c.mensagem);
      EXPECT_EQ(m->Titulo, "Ficha do item");
      EXPECT_EQ(m->Flags & 0xF0, c.icone);
    } else if (m) {
      // A row that passes may still have asked about the zero base, as when Yes is answered; no
      // other box is accepted.
      EXPECT_EQ(m->Texto, "Você tem certeza que a base de Cálculo deve ser zerada.");
    }
    if (*c.foco) {
      ASSERT_TRUE(f->focusWidget());
      EXPECT_EQ(f->focusWidget()->objectName().toStdString(), c.foco);
    }
    // The focus shows its tab.
    if (*c.foco) {
      EXPECT_TRUE(f->pgcItem->currentWidget()->isAncestorOf(f->focusWidget()));
    }
    Fechar(f);
  }
}

TEST_F(FichaItemMovimentacao, TheGradeShowsEveryVariantByNameAndItsDistributionDecidesTheSave) {
  Movimento("S");
  // A second item of the same product, whose variant row must neither appear in this item's grid
  // nor change when it is saved.
  ExecutarComitado("INSERT INTO itens (idMovimentacaoItem, idMovimentacao, idItem, idProduto, qtde, valUn, subTotal) VALUES "
       "(400, 1, 9, 2, 1, 1, 1)");
  TfchMovimentacaoNFe* f = Editar(", tipo, cstICMS, cstPIS, cstCOFINS, cstIPI, bcICMS",
                                  "2, 10, 50, 500, '5102', 'N', 'P', '102', '99', '99', '99', 500");
  ASSERT_TRUE(f);
  // The rows are written after the form has opened, so the grid is loaded again explicitly to pick
  // them up.
  ExecutarComitado("INSERT INTO itens_grade (idMovimentacaoItem, idGrade, qtde) VALUES (500, 11, 4), (500, 13, 5), (400, 12, 7)");
  f->CarregarGrade();
  auto linhas = [f] {
    std::vector<std::string> r;
    // Variants are the columns of the grid: row 0 holds the name, row 1 the quantity, so a column
    // reads as "G=5".
    for (int c = 0; c < f->vgGrade->model()->columnCount(); ++c)
      r.push_back(f->vgGrade->model()->index(0, c).data().toString().toStdString() + "=" +
                  f->vgGrade->model()->index(1, c).data().toString().toStdString());
    return r;
  };
  EXPECT_TRUE(f->lgGrade->isVisibleTo(f));
  // M has no stored row for item 500 and appears as 0; the 7 belongs to item 400.
  EXPECT_EQ(linhas(), (std::vector<std::string>{"G=5", "M=0", "P=4"}));
  EXPECT_EQ(f->edtQtdeTotal->text(), "10");
  // 4 + 5 = 9 against an item quantity of 10. While the two differ, the distributed total is bold
  // and dark red.
  EXPECT_EQ(f->edtQtdeDistribuida->text(), "9");
  EXPECT_TRUE(f->edtQtdeDistribuida->font().bold());
  EXPECT_EQ(f->edtQtdeDistribuida->palette().color(QPalette::Text), QColor(128, 0, 0));
  // The name row takes no typing; a negative quantity is not posted.
  QAbstractItemModel* modelo = f->vgGrade->model();
  EXPECT_FALSE(modelo->flags(modelo->index(0, 1)) & Qt::ItemIsEditable);
  EXPECT_FALSE(modelo->setData(modelo->index(1, 1), "-2"));
  EXPECT_EQ(linhas()[1], "M=0");
  // Esc typed in a cell leaves the cell, not the window.
  principal->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(principal.get()));
  f->vgGrade->setFocus();
  f->vgGrade->setCurrentIndex(modelo->index(1, 0));
  f->vgGrade->edit(modelo->index(1, 0));
  ASSERT_TRUE(QApplication::focusWidget() && f->vgGrade->isAncestorOf(QApplication::focusWidget()));
  // Sent to the cell's editor, which has the focus; Liberar then runs, so a window closed by the
  // key would be missed by the next check.
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
  Liberar();
  ASSERT_EQ(Aberto<TfchMovimentacaoNFe>(), f);

  dialogs.Clear();
  f->BtnOk->click();
  ASSERT_FALSE(Mensagens().empty());
  EXPECT_EQ(Mensagens().back(), "A quantidade distribuida na grade difere da quantidade total do item.");
  EXPECT_EQ(f->focusWidget(), f->vgGrade);

  // One unit for M makes 4 + 1 + 5 = 10, which removes the warning colours and lets the save
  // through.
  ASSERT_TRUE(modelo->setData(modelo->index(1, 1), "1"));
  EXPECT_EQ(f->edtQtdeDistribuida->text(), "10");
  EXPECT_FALSE(f->edtQtdeDistribuida->font().bold());
  EXPECT_NE(f->edtQtdeDistribuida->palette().color(QPalette::Text), QColor(128, 0, 0));
  dialogs.Clear();
  f->BtnOk->click();
  Liberar();
  EXPECT_EQ(Aberto<TfchMovimentacaoNFe>(), nullptr) << (Mensagens().empty() ? "" : Mensagens().back());
  // Item 500 gains a row for M, and the row of item 400 is unchanged. The fixed ordering makes the
  // joined text comparable.
  EXPECT_EQ(Comitado("SELECT GROUP_CONCAT(CONCAT(idMovimentacaoItem, ':', idGrade, '=', qtde) ORDER BY "
                     "idMovimentacaoItem, idGrade) FROM itens_grade"),
            "400:12=7,500:11=4,500:12=1,500:13=5");
  Fechar(nullptr);
}

TEST_F(FichaItemMovimentacao, ChoosingAGradeProductLoadsItsVariantsAndAnyOtherEmptiesThem) {
  Movimento("S");
  // Queued before Novo because creating the form already asks for the product.
  escolhedor->QueueChave(2);
  TfchMovimentacaoNFe* f = Novo();
  ASSERT_TRUE(f);
  EXPECT_EQ(DM1->zqItens.FieldByName("idProduto").AsLargeInt(), 2);
  EXPECT_TRUE(f->lgGrade->isVisibleTo(f));
  EXPECT_EQ(f->fdmGrade.RecordCount(), 3);
  // Records count from 1 here, and a new item starts with each variant at zero.
  for (int r = 1; r <= 3; ++r) EXPECT_EQ(f->fdmGrade.RowValue(r, f->fdmGrade.FieldIndex("Qtde")).AsInteger(), 0);
  EXPECT_EQ(f->fdmGrade.RowValue(1, f->fdmGrade.FieldIndex("Nome")).AsString(), "G");

  // No product from the look-up changes nothing.
  escolhedor->QueueCancelar();
  emit f->dbeNome->ButtonClick();
  // A cancelled look-up must leave product and variants as they were; emptying them would lose a
  // distribution already typed.
  EXPECT_EQ(DM1->zqItens.FieldByName("idProduto").AsLargeInt(), 2);
  EXPECT_EQ(f->fdmGrade.RecordCount(), 3);

  // A product without variants: the group hides and OK skips the grade.
  escolhedor->QueueChave(1);
  emit f->dbeNome->ButtonClick();
  EXPECT_EQ(DM1->zqItens.FieldByName("idProduto").AsLargeInt(), 1);
  EXPECT_FALSE(f->lgGrade->isVisibleTo(f));
  EXPECT_EQ(f->fdmGrade.RecordCount(), 0);
  EXPECT_TRUE(f->listaItensGrade.IsEmpty());
  dialogs.QueueMensagem(IDNO);  // no other item (CSOSN 102 asks nothing of the base)
  f->BtnOk->click();
  Liberar();
  EXPECT_EQ(Aberto<TfchMovimentacaoNFe>(), nullptr) << (Mensagens().empty() ? "" : Mensagens().back());
  // One item and no variant rows: the three variants loaded for the first product have left
  // nothing behind.
  EXPECT_EQ(Comitado("SELECT CONCAT(COUNT(*), '/', (SELECT COUNT(*) FROM itens_grade)) FROM itens"), "1/0");
  Fechar(nullptr);
}

TEST_F(FichaItemMovimentacao, TheFieldExitsFollowTheSaleModeTheSubtotalAndTheDiscount) {
  Movimento("S");
  TfchMovimentacaoNFe* f = Editar(", tipo, cstICMS, cstPIS, cstCOFINS, cstIPI",
                                  "1, 1, 10, 10, '5102', 'N', 'P', '102', '99', '99', '99'");
  ASSERT_TRUE(f);
  db::TQueryDataSet& i = DM1->zqItens;
  auto col = [&i](const char* campo) { return i.FieldByName(campo).AsCurrency(); };
  // The prices are replaced by two tiers: 10 from quantity 0 and 9 from quantity 3.
  f->Produto->ListaPrecos.Clear();
  for (const auto& [minima, valor] : {std::pair{0, 10}, std::pair{3, 9}}) {
    auto faixa = std::make_unique<TPrecoDto>();
    faixa->QtdeMinima = minima;
    faixa->SetValor(Currency(valor));
    f->Produto->ListaPrecos.Add(std::move(faixa));
  }
  // Wholesale-retail: the tier follows the quantity, and the subtotal gives no unit value.
  ConfigurarComitado("InfoGeral", "ModoVenda", "2");
  // Quantity 3 reaches the second tier, so the unit value becomes 9 and the subtotal 3 × 9 = 27.
  i.FieldByName("qtde") = Variant(Currency(3));
  f->dbEdtQtdeExit();
  EXPECT_EQ(col("valUn"), Currency(9));
  EXPECT_EQ(col("subTotal"), Currency(27));
  EXPECT_EQ(f->edtQtdeTotal->text(), "3");
  // In this mode the tier owns the unit value: 30 / 3 would give 10, yet it stays at 9.
  i.FieldByName("subTotal") = Variant(Currency(30));
  f->DBEdit5Exit();
  EXPECT_EQ(col("valUn"), Currency(9));
  // Otherwise the subtotal sets the unit value, and a quantity of 0 leaves it as it is.
  ConfigurarComitado("InfoGeral", "ModoVenda", "0");
  i.FieldByName("qtde") = Variant(Currency(4));
  i.FieldByName("subTotal") = Variant(Currency(50));
  // Here the division applies: 50 / 4 gives 12.5, and the typed subtotal of 50 is kept.
  f->DBEdit5Exit();
  EXPECT_EQ(col("valUn"), Currency::Parse("12.5"));
  EXPECT_EQ(col("subTotal"), Currency(50));
  // With quantity 0 there is nothing to divide by, so the unit value stays at 12.5 whatever
  // subtotal is typed.
  i.FieldByName("qtde") = Variant(Currency());
  i.FieldByName("subTotal") = Variant(Currency(80));
  f->DBEdit5Exit();
  EXPECT_EQ(col("valUn"), Currency::Parse("12.5"));
  // Quantity 4 at 12.5 brings the subtotal back to 50, so the discount of 51 below exceeds it by
  // one.
  i.FieldByName("qtde") = Variant(Currency(4));
  f->dbEdtQtdeExit();
  // A discount above the subtotal is refused with the focus back on it.
  principal->activateWindow();
  i.FieldByName("valDesconto") = Variant(Currency(51));
  dialogs.Clear();
  f->DBEdit6Exit();
  ASSERT_NE(UltimaMensagem(), nullptr);
  EXPECT_EQ(UltimaMensagem()->Texto, "O desconto NÃO pode ser maior que o subtoal.");
  EXPECT_EQ(UltimaMensagem()->Flags & 0xF0, MB_ICONINFORMATION);
  EXPECT_EQ(f->focusWidget(), f->DBEdit6);
  // Whole units take no decimal comma.
  f->Produto->un = "UN";
  f->dbEdtQtde->setFocus();
  f->dbEdtQtde->selectAll();
  QTest::keyClicks(f->dbEdtQtde, "2,5");
  // The product's unit decides what the quantity accepts: with UN the comma is dropped, while the
  // unit value below still takes it.
  EXPECT_FALSE(f->dbEdtQtde->text().contains(','));
  // Its price keeps its cents: a pen at 2,00 is not one at 200.
  f->dbEdtValorUn->setFocus();
  f->dbEdtValorUn->selectAll();
  QTest::keyClicks(f->dbEdtValorUn, "2,00");
  EXPECT_EQ(f->dbEdtValorUn->text().toStdString(), "2,00");
  Fechar(f);
}

TEST_F(FichaItemMovimentacao, TheCfopsRuleAndTheSituationCodesShapeTheTaxEdits) {
  DadosEmpresa.CRT = 3;
  // One rule for 5405, two for 6102 that differ in the ICMS rate, and one without origin for 7102.
  // Just the first can be applied without a choice.
  ExecutarComitado("INSERT INTO impostos (codCfop, operacao, origem, cstICMS, pICMS, cstPIS, pPIS, cstCOFINS, pCOFINS, cstIPI, "
       "pIPI) VALUES ('5405', 'S', '2', '260', 0, '04', 0, '04', 0, '99', 0), "
       "('6102', 'S', '0', '000', 12, '01', 1, '01', 3, '50', 5), ('6102', 'S', '0', '000', 7, '01', 1, '01', 3, "
       "'50', 5), ('7102', 'S', '', '041', 0, '08', 0, '08', 0, '53', 0)");
  Movimento("S");
  TfchMovimentacaoNFe* f = Editar(", tipo, orig, cstICMS, cstPIS, cstCOFINS, cstIPI, pICMS, bcICMS, vICMS, bcFCP, pFCP",
                                  "1, 1, 10, 10, '5102', 'N', 'P', 0, '000', '01', '01', '50', 18, 10, 1.8, 10, 2");
  ASSERT_TRUE(f);
  db::TQueryDataSet& i = DM1->zqItens;
  auto codigos = [&i] {
    return i.FieldByName("orig").AsString() + "|" + i.FieldByName("cstICMS").AsString() + "|" +
           i.FieldByName("cstPIS").AsString() + "|" + i.FieldByName("cstIPI").AsString();
  };
  // Two rules, and a rule without origin: nothing changes and nothing shows.
  f->cbCFOP->Clear();
  for (const char* cfop : {"5102", "6102", "7102", "5405"}) f->cbCFOP->addItem(QString("[%1] CFOP").arg(cfop));
  dialogs.Clear();
  f->cbCFOP->setCurrentIndex(1);
  f->cbCFOP->setCurrentIndex(2);
  EXPECT_EQ(codigos(), "0|00|01|50");  // the box holds the CST alone until the check before saving
  EXPECT_TRUE(dialogs.CallsOf(TDialogCallKind::Mensagem).empty());
  // CST 00 leaves the FCP rate and value editable, not its base.
  EXPECT_TRUE(f->Tributo(9)->ReadOnlyEx());
  EXPECT_FALSE(f->Tributo(10)->ReadOnlyEx());
  EXPECT_FALSE(f->Tributo(11)->ReadOnlyEx());
  // The single rule of the CFOP: origin, CSTs and rates, the boxes following.
  f->cbCFOP->setCurrentIndex(3);
  // The rule's code 260 is split: the first digit goes to the origin, the last two to the CST.
  EXPECT_EQ(codigos(), "2|60|04|99");
  EXPECT_EQ(combo_ex2::Codigo(*f->cbCST_ICMS), "60");
  EXPECT_EQ(combo_ex2::Codigo(*f->cbOrigem), "2");
  // CST 40 on an exit: the eighteen ICMS, ST and FCP edits read-only, their columns 0 after the computation.
  f->cbCST_ICMS->setCurrentIndex(f->cbCST_ICMS->findText("[40]", Qt::MatchStartsWith));
  for (int indice = 0; indice <= 17; ++indice) EXPECT_TRUE(f->Tributo(indice)->ReadOnlyEx()) << indice;
  // The computation clears what the code does not allow: the item held a base of 10 and a value of
  // 1.8, and these columns must now be 0.
  ASSERT_TRUE(f->CalcularImpostos());
  for (const TCampoTributo& c : CamposTributo())
    if (c.Indice <= 17) {
      EXPECT_EQ(i.FieldByName(c.Coluna).AsCurrency(), Currency()) << c.Coluna;
    }
  Fechar(f);

  // The Simples codes that carry the credit rename the rate and value.
  DadosEmpresa.CRT = 1;
  // The regime has changed, so movement and form are rebuilt; the form reads the regime when it
  // opens.
  Movimento("S");
  f = Editar(", tipo, cstICMS, cstPIS, cstCOFINS, cstIPI", "1, 1, 10, 10, '5102', 'N', 'P', '101', '99', '99', '99'");
  ASSERT_TRUE(f);
  EXPECT_EQ(Rotulo(f->Tributo(2)), "% ICMS SN");
  EXPECT_EQ(Rotulo(f->Tributo(3)), "Valor ICMS SN");
  // Leaving 101 for 102 puts the plain captions back, so they follow the current selection and not
  // just the code the item opened with.
  f->cbCST_ICMS->setCurrentIndex(f->cbCST_ICMS->findText("[102]", Qt::MatchStartsWith));
  EXPECT_EQ(Rotulo(f->Tributo(2)), "% ICMS");
  EXPECT_EQ(Rotulo(f->Tributo(3)), "Valor ICMS");
  Fechar(f);
}

TEST_F(FichaItemMovimentacao, TheQuickSearchActsOnEnterAndAKitOnAnEntryIsOneItem) {
  ExecutarComitado("INSERT INTO produtos (idProduto, idgrupoProduto, nome, un, valVenda, valCompra, status, tpManufatura, "
       "cstICMS, cstPIS, cstCOFINS, cstIPI) VALUES (20, 1, 'CESTA', 'UN', 30, 25, 'A', 'K', '102', '99', '99', '99')");
  // The kit has a component, so a program that broke it up would put product 1 on the item instead
  // of product 20.
  ExecutarComitado("INSERT INTO composicao (idComposto, idComponente, qtde) VALUES (20, 1, 2)");
  Movimento("E");
  TfchMovimentacaoNFe* f = Novo();  // the look-up left without a choice
  ASSERT_TRUE(f);
  principal->activateWindow();
  EXPECT_TRUE(DM1->zqItens.FieldByName("idProduto").IsNull());
  f->edtBuscaRapida->setFocus();
  QTest::keyClicks(f->edtBuscaRapida, "20");
  // Typing alone must not search: "2" would already be a product of its own.
  EXPECT_TRUE(DM1->zqItens.FieldByName("idProduto").IsNull());
  escolhedor->QueueChave(20);  // should the code match more than one product
  QTest::keyClick(f->edtBuscaRapida, Qt::Key_Return);
  EXPECT_EQ(DM1->zqItens.FieldByName("idProduto").AsLargeInt(), 20);
  // An entry takes the purchase value, 25, and not the sale value of 30.
  EXPECT_EQ(DM1->zqItens.FieldByName("valUn").AsCurrency(), Currency(25));
  // Still the same unsaved row: the kit was not split into items posted behind the form.
  EXPECT_EQ(DM1->zqItens.State(), db::TDataSetState::dsInsert);
  EXPECT_EQ(Aberto<TfchMovimentacaoNFe>(), f);
  Fechar(f);
}

TEST_F(FichaItemMovimentacao, AGasItemPutsTheDangerousGoodsDeclarationInFrontOfTheNotesTextOnce) {
  // The two texts are the two branches: one without the declaration gets it in front, one that
  // already contains it stays exactly as it was.
  for (const std::string antes : {"ENTREGA NA PORTA", "VER ONU 1075 GLP 2.1 ACIMA"}) {
    SCOPED_TRACE(antes);
    Movimento("S");
    // The movement has to be in edit before its text is set, and it stays pending while the item
    // is saved, so the change is read from the dataset and not from the database.
    DM1->zqMovimentacao.Edit();
    DM1->zqMovimentacao.FieldByName("infCpl") = Variant(antes);
    TfchMovimentacaoNFe* f = Editar(", tipo, cstICMS, cstPIS, cstCOFINS, cstIPI",
                                    "1, 1, 10, 10, '5102', 'N', 'G', '102', '99', '99', '99'");
    ASSERT_TRUE(f);
    f->BtnOk->click();
    Liberar();
    ASSERT_EQ(Aberto<TfchMovimentacaoNFe>(), nullptr) << (Mensagens().empty() ? "" : Mensagens().back());
    const std::string depois = DM1->zqMovimentacao.FieldByName("infCpl").AsString();
    if (antes.find("ONU") == std::string::npos) {
      EXPECT_EQ(depois, movimentacao_nfe::TextoGLP + antes);
      EXPECT_EQ(depois.rfind("ONU 1075 GLP 2.1", 0), 0u);
    } else {
      EXPECT_EQ(depois, antes);
    }
    // Drops the pending text, so that the next round can close the dataset and rebuild the
    // movement.
    DM1->zqMovimentacao.Cancel();
    Fechar(nullptr);
  }
}

TEST_F(FichaItemMovimentacao, AfterTheLastItemTheDocumentWindowIsInFrontAgain) {
  TlstMovimentacaoNFe* lista = nullptr;
  TfmdMovimentacaoNFe* documento = nullptr;
  auto* f = PrimeiroItem(lista, documento);
  ASSERT_TRUE(f) << (Mensagens().empty() ? "" : Mensagens().back());
  QMdiArea* area = principal->findChild<QMdiArea*>();
  ASSERT_TRUE(area && area->activeSubWindow());
  // First proves the item form was in front, so that the check after the save shows a real return
  // to the document.
  EXPECT_EQ(area->activeSubWindow()->widget(), f);
  dialogs.QueueMensagem(IDNO);  // no other item
  f->BtnOk->click();
  Liberar();
  ASSERT_EQ(Aberto<TfchMovimentacaoNFe>(), nullptr) << (Mensagens().empty() ? "" : Mensagens().back());
  ASSERT_TRUE(area->activeSubWindow());
  EXPECT_EQ(area->activeSubWindow()->widget(), documento);
  // Saving the item must not end the editing of the exit; its header can still be changed.
  EXPECT_TRUE(DM1->zqMovimentacao.Editing());
}

// The document window and its item window share the list's dataset: an item goes to the exit being written,
// whatever the list's period, also late in the evening on the clock's day; a period typed into the
// list meanwhile applies once the document window has closed.
TEST_F(FichaItemMovimentacao, AnItemGoesToTheExitBeingWrittenWhateverItsDate) {
  DadosEmpresa.CEP = "60000000";
  DadosEmpresa.IE = "";
  struct Caso {
    const char* nome;
    int hora, minuto;
    int diasAdiante;  // the date typed into the new exit, from the clock's day; -1 keeps the date it opens with
    const char* dataEsperada;
    int fimDaLista;  // a day of December typed into the list's end date while the exit is written; 0 for none
    bool naLista;    // shown by the list when it comes back
  };
  const Caso casos[] = {
      {"morning, the date it opens with", 10, 0, -1, "2026-12-14", 0, true},
      {"late in the evening, the day it opens with", 23, 30, -1, "2026-12-14", 0, true},
      {"a date typed past the list's period", 10, 0, 3, "2026-12-17", 0, false},
      {"a period typed into the list that leaves both exits out", 10, 0, -1, "2026-12-14", 13, false},
  };
  // With the list ending on the clock's day, three days added give 17/12, which falls outside it;
  // an end date of 13/12 leaves out the new exit and exit 40. In both cases the item must still
  // reach the new exit.
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    SetNowSource([&c] { return EncodeDateTime(2026, 12, 14, c.hora, c.minuto, 0); });
    // Items go before movements, so no item is left pointing at a deleted exit.
    ExecutarComitado("DELETE FROM itens");
    ExecutarComitado("DELETE FROM movimentacao");
    // Another exit of the day, in the list's period.
    ExecutarComitado("INSERT INTO movimentacao (idMovimentacao, modoMov, tpNota, stMov, especie, dtMovimentacao, dtEmissao, "
         "idNatOp, modFrete) VALUES (40, 'S', 'NFe', 'M', 'ECF', '2026-12-14', '2026-12-14', 90, 9)");
    TlstMovimentacaoNFe* lista = nullptr;
    auto* documento = NovaSaida(lista);
    ASSERT_TRUE(documento);
    db::TQueryDataSet& m = DM1->zqMovimentacao;
    m.FieldByName("idNatOp") = Variant(kNatureza);
    if (c.diasAdiante >= 0) m.FieldByName("dtMovimentacao") = Variant::Date(EncodeDate(2026, 12, 14) + c.diasAdiante);
    if (c.fimDaLista > 0) {
      // Typed while the exit is pending. Applying the period at once would rerun the query and
      // throw the new row away, hence the check of its state.
      lista->dtpFim->SetDate(EncodeDate(2026, 12, c.fimDaLista));
      EXPECT_EQ(m.State(), db::TDataSetState::dsInsert);  // the exit being written is not thrown away
    }
    escolhedor->QueueChave(1);
    documento->BtnAdd->click();
    auto* f = Aberto<TfchMovimentacaoNFe>();
    ASSERT_TRUE(f) << (Mensagens().empty() ? "" : Mensagens().back());
    // The id is taken once the item form is open, and the later checks compare against it to show
    // that the current exit has not changed.
    const std::string nova = m.FieldByName("idMovimentacao").AsString();
    EXPECT_NE(nova, "40");
    EXPECT_EQ(m.FieldByName("dtMovimentacao").AsString(), c.dataEsperada);
    dialogs.QueueMensagem(IDNO);  // no other item
    f->BtnOk->click();
    Liberar();
    EXPECT_EQ(Aberto<TfchMovimentacaoNFe>(), nullptr) << (Mensagens().empty() ? "" : Mensagens().back());
    // Joining the movement ids of the items checks two things at once: there is a single item, and
    // it belongs to the new exit, not to exit 40.
    EXPECT_EQ(Comitado("SELECT GROUP_CONCAT(idMovimentacao) FROM itens"), nova);
    EXPECT_EQ(m.FieldByName("idMovimentacao").AsString(), nova);
    // The document is closed first because the list applies the period typed meanwhile only after
    // that; the Locate below then sees the filtered rows.
    documento->close();
    Liberar();
    ASSERT_EQ(Aberto<TfmdMovimentacaoNFe>(), nullptr) << (Mensagens().empty() ? "" : Mensagens().back());
    EXPECT_EQ(m.Locate("idMovimentacao", {Variant(static_cast<int64_t>(std::stoll(nova)))}), c.naLista);
    lista->close();
    Liberar();
  }
}

// While an item form is open over it, the document window's header takes typing: the keys land in the exit being
// written, and the item saved afterwards keeps them there.
TEST_F(FichaItemMovimentacao, WhileAnItemIsOpenTheDocumentsHeaderTakesTypingAndTheItemsSaveKeepsIt) {
  TlstMovimentacaoNFe* lista = nullptr;
  TfmdMovimentacaoNFe* documento = nullptr;
  auto* f = PrimeiroItem(lista, documento);
  ASSERT_TRUE(f) << (Mensagens().empty() ? "" : Mensagens().back());
  db::TQueryDataSet& m = DM1->zqMovimentacao;
  principal->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(principal.get()));
  // The memo can take the focus only while its tab is in front.
  documento->pgcAbas->setCurrentWidget(documento->tabInfAdicionais);
  auto* memo = documento->findChild<TDBMemoEx*>("dbminfCpl");
  ASSERT_TRUE(memo);
  memo->setFocus();
  QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(memo));
  QTest::keyClicks(memo, "ENTREGA NA LOJA");
  EXPECT_EQ(memo->toPlainText().toStdString(), "ENTREGA NA LOJA");
  // Back to the item form.
  f->dbEdtQtde->setFocus();
  QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(f->dbEdtQtde));
  // Moving the focus out of the memo is what writes its text to the dataset, so the column is read
  // after the change of focus.
  EXPECT_EQ(m.FieldByName("infCpl").AsString(), "ENTREGA NA LOJA");
  dialogs.QueueMensagem(IDNO);  // no other item
  f->BtnOk->click();
  Liberar();
  EXPECT_EQ(Aberto<TfchMovimentacaoNFe>(), nullptr) << (Mensagens().empty() ? "" : Mensagens().back());
  EXPECT_TRUE(m.Editing());
  // Column and memo are both checked, since a save that reread the exit could lose the pending
  // text in either place.
  EXPECT_EQ(m.FieldByName("infCpl").AsString(), "ENTREGA NA LOJA");
  EXPECT_EQ(memo->toPlainText().toStdString(), "ENTREGA NA LOJA");
  EXPECT_EQ(Comitado("SELECT COUNT(*) FROM itens WHERE idMovimentacao = " + m.FieldByName("idMovimentacao").AsString()), "1");
  // The document goes before the list, because both work on the same dataset and the exit is still
  // being edited.
  documento->close();
  Liberar();
  lista->close();
  Liberar();
}

}  // namespace
