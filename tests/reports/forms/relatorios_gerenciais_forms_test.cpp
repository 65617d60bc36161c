// The listings over movements and products: PIS/COFINS taxation, totals by CFOP, the stock position and totals
// by CST, each from a small fixture, read back from the PDF of its preview.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "base/forms/choice_controls_ex.h"
#include "base/forms/combo_box_ex2.h"
#include "base/forms/date_edit_ex.h"
#include "reports_forms_fixture.h"
#include "reports/forms/rpt_estoque.h"
#include "reports/forms/rpt_total_por_cfop.h"
#include "reports/forms/rpt_total_por_cst.h"
#include "reports/forms/rpt_tributacao_pis_cofins.h"

namespace {


// Base of the listing suites. It registers person 5, whom Movimento names in every movement it
// writes, so a derived suite adds just its own products, movements and items. Derived SetUp
// methods must call this one first and stop if it failed.
class Gerenciais : public RelatoriosFormsTest {
 protected:
  // A movement and its items ("idProduto qtde valUn subTotal" and the rest of the columns given).
  void Movimento(int id, const char* modo, const char* st, const char* data, const char* numNF = "NULL") {
    // numNF goes into the SQL without quotes, so the default becomes a real NULL and "100" a plain
    // literal. The one date fills both dtMovimentacao and dtEmissao, so no fixture here can tell
    // which of the two a period filter reads.
    ExecutarComitado(std::string("INSERT INTO movimentacao (idMovimentacao, tpNota, stMov, modoMov, dtMovimentacao, dtEmissao, "
                     "numNF, serie, idPessoa, nomePessoa) VALUES (") +
         std::to_string(id) + ", 'NFe', '" + st + "', '" + modo + "', '" + data + "', '" + data + "', " + numNF +
         ", '1', 5, 'CLIENTE BOM')");
  }
  // extras and valores are pasted right after the fixed columns, so each must start with a comma
  // and both must name the same number of columns: ", cstPIS" goes with ", '01'". Quantities and
  // prices are passed as text, so "1.005" reaches the SQL exactly as written, without a trip
  // through a double.
  void Item(int mov, int idItem, int produto, const char* qtde, const char* valUn, const char* subTotal,
            const std::string& extras = "", const std::string& valores = "") {
    ExecutarComitado("INSERT INTO itens (idMovimentacao, idItem, idProduto, qtde, valUn, subTotal" + extras + ") VALUES (" +
         std::to_string(mov) + ", " + std::to_string(idItem) + ", " + std::to_string(produto) + ", " + qtde + ", " +
         valUn + ", " + subTotal + valores + ")");
  }
  void SetUp() override {
    RelatoriosFormsTest::SetUp();
    // A fatal assertion leaves only the function it stands in, so a failure in the base SetUp has
    // to be checked here before the database is used.
    if (HasFatalFailure()) return;
    ExecutarComitado("INSERT INTO pessoas (idPessoa, razaoSocial, tpCliente, status) VALUES (5, 'CLIENTE BOM', 'S', 'A')");
  }
};

// The form opens on exits with ten codes and none chosen, and with the whole of March 2024, the
// month of the fixture's fixed clock.
TEST_F(Gerenciais, PisCofinsAsksForACodeAndSwitchingTheOperationRefillsTheCodes) {
  auto* r = MDI->CriaForm<TrptTributacaoPisCofins>();
  ASSERT_TRUE(r);
  EXPECT_EQ(r->cbMovimentacao->currentText().toStdString(), "[S] Saída");
  EXPECT_EQ(r->cbCST->count(), 10);
  EXPECT_EQ(r->cbCST->currentIndex(), -1);
  EXPECT_EQ(r->dtpInicio->Date(), EncodeDate(2024, 3, 1));
  EXPECT_EQ(r->dtpFim->Date(), EncodeDate(2024, 3, 31));
  r->BtnPrint->click();
  EXPECT_EQ(Aviso(), "Selecione um CST.|Relatório de tributação PIS/COFINS|64");
  // A code is chosen before the operation changes; without it the index would be -1 already and
  // the check for a cleared choice would prove nothing.
  r->cbCST->setCurrentIndex(0);
  r->cbMovimentacao->setCurrentIndex(0);
  EXPECT_EQ(r->cbCST->count(), 23);
  EXPECT_EQ(r->cbCST->currentIndex(), -1) << "the switch clears the choice";
  EXPECT_EQ(r->cbCST->itemText(0).toStdString().rfind("[50] ", 0), 0u);
  // Both warnings have the same text, so the first is dropped here; otherwise Aviso could return
  // it even if the second click showed nothing.
  dialogs.Clear();
  r->BtnPrint->click();
  EXPECT_EQ(Aviso(), "Selecione um CST.|Relatório de tributação PIS/COFINS|64");
  EXPECT_TRUE(seams.Previews.empty());
}

// Only movements 50 and 51 meet every condition. Each of the others fails one: 52 and 53 by
// status, 54 by its code '06', 55 as an entry, 56 by falling one day after the period.
TEST_F(Gerenciais, PisCofinsSumsAProductOverTheEffectiveMovementsOfThePeriod) {
  ExecutarComitado("INSERT INTO produtos (idProduto, nome, ncm) VALUES (10, 'ARROZ', '10063021'), (11, 'FEIJAO', '07133319')");
  Movimento(50, "S", "E", "2024-03-05");
  Movimento(51, "S", "E", "2024-03-20");
  Movimento(52, "S", "C", "2024-03-21");
  Movimento(53, "S", "M", "2024-03-22");
  Movimento(54, "S", "E", "2024-03-23");
  Movimento(55, "E", "E", "2024-03-24");
  Movimento(56, "S", "E", "2024-04-01");
  const std::string pis = ", cstPIS", um = ", '01'";
  // ARROZ sums over two movements: 2 + 3 = 5 units and 20 + 30 = 50. The left-out rows have other
  // quantities, such as 100 and 7, so one that slipped in would change the sums visibly.
  Item(50, 1, 10, "2", "10", "20", pis, um);
  Item(51, 1, 10, "3", "10", "30", pis, um);
  Item(52, 1, 10, "100", "10", "1000", pis, um);
  Item(53, 1, 11, "100", "10", "1000", pis, um);
  Item(54, 1, 11, "1", "10", "10", pis, ", '06'");
  Item(55, 1, 11, "1", "10", "10", pis, um);
  Item(56, 1, 10, "7", "10", "70", pis, um);
  // A second product within movement 51, 1.5 × 4 = 6, gives the report two rows and the grand
  // total of 50 + 6 = 56.
  Item(51, 2, 11, "1.5", "4", "6", pis, um);
  auto* r = MDI->CriaForm<TrptTributacaoPisCofins>();
  ASSERT_TRUE(r);
  // The first entry is code 01, as the period line expected below confirms; it must match the '01'
  // stored in the items.
  r->cbCST->setCurrentIndex(0);
  r->BtnPrint->click();
  // Textos reads the last preview without checking that there is one, so this has to be a fatal
  // assertion. Aviso in the message tells which warning came up instead.
  ASSERT_EQ(seams.Previews.size(), 1u) << Aviso();
  EXPECT_EQ(Textos("MasterData2", "produto"), (std::vector<std::string>{"10 - ARROZ", "11 - FEIJAO"}));
  EXPECT_EQ(Textos("MasterData2", "qtde"), (std::vector<std::string>{"5,000", "1,500"}));
  EXPECT_EQ(Textos("MasterData2", "subTotal"), (std::vector<std::string>{"50,00", "6,00"}));
  Contem(TextoDaVisualizacao(),
         {"Relatório de Tributação PIS\\COFINS-[S] Saída",
          "Periodo de:01/03/2024 a 31/03/2024 CST: [01] Operação Tributável", "Produto", "NCM", "Quantidade",
          "SubTotal", "10063021", "Total Geral:", "56,00"});
}

// Data for the totals by CFOP: movements 60 and 61 count, 62 lies in February and 63 has status
// 'C'. The items vary the code, the kind and the freight, so that rounding, truncation and freight
// each leave a trace in the totals.
class TotalPorCFOP : public Gerenciais {
 protected:
  void SetUp() override {
    Gerenciais::SetUp();
    if (HasFatalFailure()) return;
    ExecutarComitado("INSERT INTO produtos (idProduto, nome) VALUES (10, 'ARROZ')");
    // REPLACE overwrites a code that the table already holds, so the descriptions printed are the
    // ones given here.
    ExecutarComitado("REPLACE INTO cfops (codCfop, descricao, estoque) VALUES ('5102', 'VENDA DE MERCADORIA', 0), "
         "('5405', 'VENDA COM ST', 0), ('6102', 'VENDA FORA DO ESTADO', 0)");
    Movimento(60, "S", "E", "2024-03-05", "100");
    Movimento(61, "S", "E", "2024-03-20", "101");
    Movimento(62, "S", "E", "2024-02-10", "90");
    Movimento(63, "S", "C", "2024-03-10", "102");
    const std::string cfop = ", codCfop, tipo, valFrete";
    Item(60, 1, 10, "2", "10", "20", cfop, ", '5102', 'P', 0");
    // Kind 'C' with a third decimal: 1.005 × 1 is cut to 1.00, where kind 'P' with the same
    // numbers gives 1.01.
    Item(60, 2, 10, "1.005", "1", "1", cfop, ", '5405', 'C', 0");
    // The stored subTotal is 1, yet the item is expected to weigh 1.01 + 2 of freight = 3.01. That
    // cent shows the report works from quantity and unit value, not from the stored column.
    Item(61, 1, 10, "1.005", "1", "1", cfop, ", '5102', 'P', 2");
    Item(62, 1, 10, "5", "10", "50", cfop, ", '5102', 'P', 0");
    // The only item with 6102, in a movement of status 'C': if that code appears in the listing,
    // the status filter has stopped working.
    Item(63, 1, 10, "5", "10", "50", cfop, ", '6102', 'P', 0");
  }
};

TEST_F(TotalPorCFOP, AllCfopsOfThePeriodInCodeOrderWithTheirTotalsAndTheTruncatedKind) {
  auto* r = MDI->CriaForm<TrptTotalPorCFOP>();
  ASSERT_TRUE(r);
  EXPECT_EQ(r->cbCFOP->currentText().toStdString(), "- Todos");
  r->BtnPrint->click();
  ASSERT_EQ(seams.Previews.size(), 1u) << Aviso();
  EXPECT_EQ(Textos("MasterData2", "cfop"),
            (std::vector<std::string>{"5102 - VENDA DE MERCADORIA", "5405 - VENDA COM ST"}));
  // 20.00 + 1.005 × 1 rounded (1.01) + 2.00 of freight; the "C" item truncated to 1.00.
  EXPECT_EQ(Textos("MasterData2", "valor"), (std::vector<std::string>{"23,01", "1,00"}));
  // With the detail box left unchecked no document row is printed, so Textos finds no such control
  // and returns an empty list.
  EXPECT_TRUE(Textos("DetailData1", "numNF").empty());
  Contem(TextoDaVisualizacao(), {"Total por CFOP", "Periodo de: 01/03/2024 a 31/03/2024 CFOP: - Todos", "CFOP",
                                 "Total", "5102 - VENDA DE MERCADORIA", "23,01"});
}

TEST_F(TotalPorCFOP, TheDetailListsTheDocumentsOfThePeriodWhichAddUpToTheTotal) {
  auto* r = MDI->CriaForm<TrptTotalPorCFOP>();
  ASSERT_TRUE(r);
  r->cbCFOP->setCurrentIndex(r->cbCFOP->findText("[5102]", Qt::MatchStartsWith));
  // findText gives -1 for a code that is not in the list, and 0 is the first entry; either would
  // print something other than the single code wanted.
  ASSERT_GT(r->cbCFOP->currentIndex(), 0);
  r->cbDetalhamento->setChecked(true);
  r->BtnPrint->click();
  ASSERT_EQ(seams.Previews.size(), 1u) << Aviso();
  EXPECT_EQ(Textos("MasterData2", "valor"), (std::vector<std::string>{"23,01"}));
  EXPECT_EQ(Textos("DetailData1", "numNF"), (std::vector<std::string>{"100", "101"}));
  // Document 100 is 2 × 10 = 20.00 and document 101 is 1.01 + 2.00 of freight = 3.01; together
  // they make the 23.01 of the code's row above.
  EXPECT_EQ(Textos("DetailData1", "valor"), (std::vector<std::string>{"20,00", "3,01"}));
  Contem(TextoDaVisualizacao(), {"Dt. Movim.", "Espécie", "Destinatário/Emitente", "05/03/2024", "5 - CLIENTE BOM",
                                 "CFOP: [5102]"});
}

TEST_F(TotalPorCFOP, WithoutMovementsInThePeriodTheEmptyResultShowsAndTheFiltersStay) {
  auto* r = MDI->CriaForm<TrptTotalPorCFOP>();
  ASSERT_TRUE(r);
  // The fixture's movements are all from 2024, so January 2023 gives an empty result although the
  // table has rows.
  r->dtpInicio->SetDate(EncodeDate(2023, 1, 1));
  r->dtpFim->SetDate(EncodeDate(2023, 1, 31));
  r->BtnPrint->click();
  EXPECT_EQ(Aviso(), "Não existe dados para exibir.|Aviso|48");
  EXPECT_TRUE(seams.Previews.empty());
  // The dates must survive the warning, so the user can correct the period without typing it
  // again.
  EXPECT_EQ(r->dtpInicio->Date(), EncodeDate(2023, 1, 1));
}

// Stock fixture in which each product stands for one rule: 10 and 11 have entries and exits, 12 is
// in a service group, 13 has no group, 14 is of manufacture 'P' and 15 is inactive.
class Estoque : public Gerenciais {
 protected:
  void SetUp() override {
    Gerenciais::SetUp();
    if (HasFatalFailure()) return;
    ExecutarComitado("REPLACE INTO grupo_produtos (idgrupoProduto, descricao, tipo) VALUES (1, 'MERCEARIA', 'P'), "
         "(2, 'SERVICOS', 'S')");
    ExecutarComitado("INSERT INTO produtos (idProduto, idgrupoProduto, nome, un, valVenda, status, tpManufatura, EstoqueMin) "
         "VALUES (10, 1, 'ARROZ', 'KG', 5, 'A', 'T', 2), (11, 1, 'FEIJAO', 'KG', 8, 'A', 'T', 0), "
         "(12, 2, 'CORTE', 'UN', 30, 'A', 'T', 0), (13, NULL, 'AVULSO', 'UN', 3, 'A', 'T', 0), "
         "(14, 1, 'PAO CASEIRO', 'UN', 2, 'A', 'P', 0), (15, 1, 'VELHO', 'UN', 1, 'I', 'T', 0)");
    Movimento(70, "E", "M", "2024-03-01");
    Movimento(71, "S", "M", "2024-03-02");
    // Entries less exits give ARROZ 10 - 2 = 8 and FEIJAO 5 - 8 = -3. CORTE, AVULSO and PAO
    // CASEIRO also get entries, so their expected zeros come from a rule and not from missing
    // data.
    Item(70, 1, 10, "10", "4", "40");
    Item(70, 2, 11, "5", "6", "30");
    Item(70, 3, 12, "3", "1", "3");
    Item(70, 4, 13, "4", "1", "4");
    Item(70, 5, 14, "6", "1", "6");
    Item(71, 1, 11, "8", "8", "64");
    Item(71, 2, 10, "2", "5", "10");
    // The movements stay at 'M' while their items go in and turn to 'E' together afterwards, so
    // the change of status finds every item in place. Keep this statement last when adding items.
    ExecutarComitado("UPDATE movimentacao SET stMov = 'E' WHERE idMovimentacao IN (70, 71)");
  }
  // Opens a new form, lets the caller set its filters and prints. Earlier previews are dropped
  // just before the click, so a test may call this twice and still expect exactly one preview. It
  // returns null when the form was not created, hence the ASSERT_TRUE on the result.
  TrptEstoque* Imprimir(const std::function<void(TrptEstoque&)>& filtros = {}) {
    auto* r = MDI->CriaForm<TrptEstoque>();
    if (!r) return nullptr;
    if (filtros) filtros(*r);
    seams.Previews.clear();
    r->BtnPrint->click();
    return r;
  }
};

TEST_F(Estoque, ProductsByGroupWithComputedStockAndTotals) {
  TrptEstoque* r = Imprimir();
  ASSERT_TRUE(r);
  EXPECT_EQ(r->BtnCancel->text().toStdString(), "Sair");
  EXPECT_EQ(r->edtMarca->text().toStdString(), "TODOS");
  ASSERT_EQ(seams.Previews.size(), 1u) << Aviso();
  // The product without a group first, under an empty name; the inactive one left out.
  EXPECT_EQ(Textos("GroupHeader1", "grupo"),
            (std::vector<std::string>{"Grupo: ", "Grupo: MERCEARIA", "Grupo: SERVICOS"}));
  EXPECT_EQ(Textos("MasterData2", "nome"),
            (std::vector<std::string>{"AVULSO", "ARROZ", "FEIJAO", "PAO CASEIRO", "CORTE"}));
  // No group and a service group count no movements; own production counts none while the setting is off;
  // selling more than was bought gives a negative stock and value.
  EXPECT_EQ(Textos("MasterData2", "estoque"),
            (std::vector<std::string>{"0,000", "8,000", "-3,000", "0,000", "0,000"}));
  // Each value is stock times sale price: 8 × 5 = 40 and -3 × 8 = -24. The negative value is kept
  // in the sum, so the group and the report both end at 16.
  EXPECT_EQ(Textos("MasterData2", "subTotal"),
            (std::vector<std::string>{"0,00", "40,00", "-24,00", "0,00", "0,00"}));
  EXPECT_EQ(Textos("GroupFooter1", "valGroupFooter1"), (std::vector<std::string>{"0,00", "16,00", "0,00"}));
  EXPECT_EQ(Textos("ReportSummary1", "valReportSummary1"), (std::vector<std::string>{"16,00"}));
  Contem(TextoDaVisualizacao(), {"Posição do Estoque", "Situação dos Produtos: Ativo", "Grupo: MERCEARIA", "ID",
                                 "Estoq. Min", "Estoq. Atual", "Val.Venda", "SubTotal", "Total do Grupo:",
                                 "Total Geral:", "16,00", "-24,00"});
}

TEST_F(Estoque, EachExportOfThePreviewHoldsTheRowsAndTheTotals) {
  ASSERT_TRUE(Imprimir());
  ASSERT_EQ(seams.Previews.size(), 1u) << Aviso();
  // Each inner list must be found whole in a single exported row, in every export format. A value
  // that lands on a neighbouring row fails even though it is in the file.
  ConfereExportacoes({{"Posição do Estoque"},
                      {"Grupo: MERCEARIA"},
                      {"ARROZ", "8,000", "5,00", "40,00"},
                      {"FEIJAO", "-3,000", "8,00", "-24,00"},
                      {"CORTE", "0,000", "30,00", "0,00"},
                      {"Total do Grupo:", "16,00"},
                      {"Total Geral:", "16,00"}});
}

TEST_F(Estoque, TheExportsPutTheTotalsUnderTheValuesTheySum) {
  ASSERT_TRUE(Imprimir());
  ASSERT_EQ(seams.Previews.size(), 1u) << Aviso();
  const report::TPreparedReport& paginas = seams.Previews[0].Pages;
  // "40,00" is ARROZ's subtotal, so its column is the reference for the title and the totals.
  const int subTotal = exportacoes::ColunaExportada(paginas, "40,00");
  // A negative column has to stop the test here, or the comparisons below could agree on a value
  // that was never found.
  ASSERT_GE(subTotal, 0);
  EXPECT_EQ(exportacoes::ColunaExportada(paginas, "SubTotal"), subTotal);
  EXPECT_EQ(exportacoes::ColunaExportada(paginas, "16,00"), subTotal) << "the group's and the grand total";
  EXPECT_LT(exportacoes::ColunaExportada(paginas, "Total do Grupo:"), subTotal);
}

TEST_F(Estoque, APriceTableOwnProductionAndHiddenValues) {
  ExecutarComitado("INSERT INTO tabela_precos (idTabelaPreco, nome) VALUES (1, 'ATACADO')");
  // Only ARROZ gets a price in the table, which leaves FEIJAO and PAO CASEIRO to show the fallback
  // to the product's own price.
  ExecutarComitado("INSERT INTO precos (idProduto, idTabelaPreco, valVenda) VALUES (10, 1, 4.5)");
  // With the setting on, the 6 units of PAO CASEIRO count, where the default run above expects
  // zero.
  ConfigurarComitado("ESTOQUE", "CALCULAR_PRODUCAO_PROPRIA", "S");
  Imprimir([](TrptEstoque& r) {
    r.cbTabelaPrecos->setCurrentIndex(1);
    r.ComboGrupo->setCurrentIndex(r.ComboGrupo->findText("[001]", Qt::MatchStartsWith));
  });
  ASSERT_EQ(seams.Previews.size(), 1u) << Aviso();
  EXPECT_EQ(Textos("MasterData2", "nome"), (std::vector<std::string>{"ARROZ", "FEIJAO", "PAO CASEIRO"}));
  // ARROZ at the table's price, FEIJAO (no price in the table) at its own.
  EXPECT_EQ(Textos("MasterData2", "valVenda"), (std::vector<std::string>{"4,50", "8,00", "2,00"}));
  EXPECT_EQ(Textos("MasterData2", "estoque"), (std::vector<std::string>{"8,000", "-3,000", "6,000"}));
  // 8 × 4.50 - 3 × 8.00 + 6 × 2.00 = 36 - 24 + 12 = 24.
  EXPECT_EQ(Textos("ReportSummary1", "valReportSummary1"), (std::vector<std::string>{"24,00"}));

  // A second form over the same data. VELHO, the inactive product, shows that the third status
  // choice really lists everything.
  Imprimir([](TrptEstoque& r) {
    r.cbExibirValores->setChecked(false);
    r.rgStatus->SetItemIndex(2);
  });
  ASSERT_EQ(seams.Previews.size(), 1u) << Aviso();
  const std::string texto = TextoDaVisualizacao();
  Contem(texto, {"Situação dos Produtos: Todos", "VELHO", "Estoq. Atual"});
  // Without values, the titles and the total captions must go too, not just the numbers; a total
  // caption with nothing beside it would fail here.
  for (const char* oculto : {"Val.Venda", "SubTotal", "Total do Grupo:", "Total Geral:"})
    EXPECT_EQ(texto.find(oculto), std::string::npos) << oculto;
}

TEST_F(Estoque, AGroupThatGoesOnToANewPageRepeatsItsHeaderThereAndKeepsItsTotal) {
  std::string valores;
  // Eighty more products in group 1, enough to carry it past one page. They have no movements, so
  // their stock is zero and the totals stay as in the shorter report.
  for (int id = 100; id < 180; ++id)
    valores += std::string(valores.empty() ? "" : ", ") + "(" + std::to_string(id) + ", 1, 'ITEM " +
               std::to_string(id) + "', 'UN', 1, 'A', 'T', 0)";
  ExecutarComitado("INSERT INTO produtos (idProduto, idgrupoProduto, nome, un, valVenda, status, tpManufatura, EstoqueMin) "
       "VALUES " + valores);
  ASSERT_TRUE(Imprimir());
  ASSERT_EQ(seams.Previews.size(), 1u) << Aviso();
  const std::vector<report::TPreparedPage>& paginas = seams.Previews.back().Pages.Pages;
  ASSERT_GE(paginas.size(), 2u);
  // Under the page header of each continued page, the group's header and its column titles again.
  for (size_t p = 1; p < paginas.size(); ++p) {
    SCOPED_TRACE("page " + std::to_string(p + 1));
    const report::TPlacedBand* primeira = nullptr;
    // The first band that is not the page header is what the reader sees at the top of the
    // continued page.
    for (const report::TPlacedBand& b : paginas[p].Bands)
      if (b.BandType != report::TBandType::Header) {
        primeira = &b;
        break;
      }
    // Must be fatal, since the pointer is used right below; a page holding nothing but its header
    // leaves it null.
    ASSERT_NE(primeira, nullptr);
    EXPECT_EQ(primeira->Name, "GroupHeader1");
    ASSERT_NE(primeira->FindItem("grupo"), nullptr);
    // This relies on the page breaks falling inside MERCEARIA, which holds 83 of the 85 rows; keep
    // that in mind when changing the number of products.
    EXPECT_EQ(primeira->FindItem("grupo")->Text, "Grupo: MERCEARIA");
    EXPECT_NE(primeira->FindItem("tit_nome"), nullptr);
  }
  EXPECT_EQ(Textos("GroupFooter1", "valGroupFooter1"), (std::vector<std::string>{"0,00", "16,00", "0,00"}));
  EXPECT_EQ(Textos("ReportSummary1", "valReportSummary1"), (std::vector<std::string>{"16,00"}));
  // The 80 new products and the 5 active ones of the fixture: no row is lost or printed twice at a
  // page break.
  EXPECT_EQ(Textos("MasterData2", "nome").size(), 85u);
}

// Two exits and one entry whose codes differ in the first digit or in the last two. Document 200
// mixes two codes and repeats a product, which the detail test needs.
class TotalPorCST : public Gerenciais {
 protected:
  void SetUp() override {
    Gerenciais::SetUp();
    if (HasFatalFailure()) return;
    ExecutarComitado("INSERT INTO produtos (idProduto, nome, ncm) VALUES (10, 'ARROZ', '10063021'), (11, 'FEIJAO', '07133319')");
    Movimento(80, "S", "E", "2024-03-05", "200");
    Movimento(81, "S", "E", "2024-03-06", "201");
    Movimento(82, "E", "E", "2024-03-07", "300");
    const std::string cst = ", cstIcms", c060 = ", '060'";
    Item(80, 1, 10, "1", "10", "10", cst, c060);
    Item(80, 2, 11, "1", "20", "20", cst, ", '000'");
    // ARROZ again in the same document and code, with another quantity and unit value: it adds 10
    // to the value of 060 and tells whether the detail merges the two lines.
    Item(80, 3, 10, "2", "5", "10", cst, c060);
    Item(81, 1, 10, "1", "7", "7", cst, ", '260'");
    Item(82, 1, 11, "1", "9", "9", cst, ", '000'");
  }
};

TEST_F(TotalPorCST, OneRowPerStoredCodeOfTheChosenCstWithItsDescription) {
  auto* r = MDI->CriaForm<TrptTotalPorCST>();
  ASSERT_TRUE(r);
  EXPECT_EQ(r->cbCST->count(), 11);
  EXPECT_EQ(r->cbCST->itemText(10).toStdString(), "Todos");
  r->cbCST->setCurrentIndex(r->cbCST->findText("[60]", Qt::MatchStartsWith));
  r->BtnPrint->click();
  ASSERT_EQ(seams.Previews.size(), 1u) << Aviso();
  // The choice [60] matches the last two digits, so the stored 060 and 260 both come in, each in
  // its own row: 10 + 10 = 20 and 7.
  EXPECT_EQ(Textos("MasterData2", "cstIcms"), (std::vector<std::string>{"060", "260"}));
  EXPECT_EQ(Textos("MasterData2", "descricao"),
            (std::vector<std::string>{" - Cobrado anteriormente por substituição tributária",
                                      " - Cobrado anteriormente por substituição tributária"}));
  EXPECT_EQ(Textos("MasterData2", "valor"), (std::vector<std::string>{"20,00", "7,00"}));
  // No operation was chosen, so nothing stands between "Operação:" and the period.
  Contem(TextoDaVisualizacao(), {"Total por CST", "Operação: Periodo de: 01/03/2024 a 31/03/2024\nCST: [60]"});
}

TEST_F(TotalPorCST, TheDetailListsEachDocumentUnderEachCodeAndItsProductsOnce) {
  auto* r = MDI->CriaForm<TrptTotalPorCST>();
  ASSERT_TRUE(r);
  r->cbCST->setCurrentIndex(10);
  // Restricts the report to exits. Document 300, an entry with 9 under 000, would otherwise raise
  // that code from 20 to 29.
  r->cbOperacao->setCurrentIndex(2);
  r->cbDetalheItens->setChecked(true);
  EXPECT_TRUE(r->cbDetalheNotas->isChecked()) << "the items need the notes";
  r->BtnPrint->click();
  ASSERT_EQ(seams.Previews.size(), 1u) << Aviso();
  EXPECT_EQ(Textos("MasterData2", "cstIcms"), (std::vector<std::string>{"000", "060", "260"}));
  EXPECT_EQ(Textos("MasterData2", "valor"), (std::vector<std::string>{"20,00", "20,00", "7,00"}));
  // Document 200 under 000 and under 060, with that code's value only.
  EXPECT_EQ(Textos("NotasDetail", "numNF"), (std::vector<std::string>{"200", "200", "201"}));
  EXPECT_EQ(Textos("NotasDetail", "valor"), (std::vector<std::string>{"20,00", "20,00", "7,00"}));
  // Its products once each, the quantity summed and the first line's unit value.
  EXPECT_EQ(Textos("ItensDetail", "produto"),
            (std::vector<std::string>{"10 - ARROZ", "11 - FEIJAO", "10 - ARROZ", "11 - FEIJAO", "10 - ARROZ"}));
  // The products are those of the whole document, not of the code above them: document 200 lists
  // ARROZ (1 + 2 = 3) and FEIJAO under both 000 and 060.
  EXPECT_EQ(Textos("ItensDetail", "qtde"), (std::vector<std::string>{"3,000", "1,000", "3,000", "1,000", "1,000"}));
  EXPECT_EQ(Textos("ItensDetail", "valUn"),
            (std::vector<std::string>{"R$10,000", "R$20,000", "R$10,000", "R$20,000", "R$7,000"}));
  Contem(TextoDaVisualizacao(), {"Operação: Saída", "Emitente/Destinatário", "Produto", "NCM", "5 - CLIENTE BOM"});
  // The link works the other way too: items cannot stay checked once the notes they hang from are
  // switched off.
  r->cbDetalheNotas->setChecked(false);
  EXPECT_FALSE(r->cbDetalheItens->isChecked());
}

}  // namespace
