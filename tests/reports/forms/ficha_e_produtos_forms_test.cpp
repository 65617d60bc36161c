// The customer card, products by taxation and the simple product list, each from a small fixture of persons with
// cities, movements with items and CFOPs, products with groups and a price table, read back from the preview's
// page model and its PDF.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include "base/forms/combo_box_ex2.h"
#include "base/forms/date_edit_ex.h"
#include "reports_forms_fixture.h"
#include "reports/forms/rpt_ficha_cliente.h"
#include "reports/forms/rpt_produtos_tributacao.h"
#include "reports/forms/rpt_relacao_simples_produto.h"

namespace {


// Drives three report forms as a user would, through their buttons, lists and search, and reads
// the printed texts back from the captured preview. Each fixture first stores rows that should
// print next to rows that differ in one point and should not, so a lost filter shows up as an
// extra line. The print click adds an entry to the shared preview list, which tests clear before
// printing again. When nothing can be printed, the notice or error message is compared and the
// list must stay empty.
const std::string kSeis(6, ' ');

// Seeds one customer whose movements each meet or miss one condition of the purchase list, and two
// customers for the empty cases. Its helpers write movements and items, and print the card for a
// chosen customer.
class FichaCliente : public RelatoriosFormsTest {
 protected:
  void SetUp() override {
    RelatoriosFormsTest::SetUp();
    // A fatal failure in the base set-up returns from that function alone; without this test the
    // inserts below would still run.
    if (HasFatalFailure()) return;
    // REPLACE works whether or not the schema already holds this city, where a plain INSERT would
    // fail on a duplicate key.
    ExecutarComitado("REPLACE INTO cidades (codCidade, uf, cidade) VALUES ('2304400', 'CE', 'FORTALEZA')");
    // Customer 7 has all fields filled, 8 has a city but no purchases, and 9 has a NULL city,
    // which is enough for the report to find no data.
    ExecutarComitado(
        "INSERT INTO pessoas (idPessoa, razaoSocial, nomeFantasia, cpfCnpj, rgIe, logradouro, numero, bairro, "
        "complemento, cep, tel, cel, email, limiteCredito, obs, codCidade, tpCliente, status) VALUES "
        "(7, 'MARIA DA SILVA', 'MARIA', '12345678909', '2001', 'RUA DO SOL', '45', 'ALDEOTA', 'APTO 3', '60150160', "
        "'8532000000', '85999990000', 'maria@exemplo.com', 500, 'CLIENTE ANTIGA', '2304400', 'S', 'A'), "
        "(8, 'JOSE SEM COMPRAS', '', '', '', '', '', '', '', '', '', '', '', 0, '', '2304400', 'S', 'A'), "
        "(9, 'ANA SEM CIDADE', '', '', '', '', '', '', '', '', '', '', '', 0, '', NULL, 'S', 'A')");
    // The second name has 58 characters, so the 50-character column has to cut it, just after
    // VACUO.
    ExecutarComitado(
        "INSERT INTO produtos (idProduto, nome) VALUES (10, 'ARROZ'), "
        "(11, 'CAFE TORRADO E MOIDO EXTRA FORTE EMBALAGEM A VACUO DE 500G'), (12, 'FEIJAO')");
    // The two codes differ in estoque: items under 5102 are listed as purchases and items under
    // 5949 are not.
    ExecutarComitado("REPLACE INTO cfops (codCfop, descricao, estoque) VALUES ('5102', 'VENDA', 0), ('5949', 'REMESSA', 1)");
    Movimento(200, "NFe", "S", "E", "2024-03-05");
    // Of these four items the first two print. The second has no CFOP at all and still counts, the
    // third is cancelled, and the fourth uses the CFOP that moves stock.
    Item(200, 1, 10, "2", "5", "1", "N", "'5102'");
    Item(200, 2, 11, "1", "3.5", "0", "N", "NULL");
    Item(200, 3, 12, "4", "2", "0", "S", "'5102'");
    Item(200, 4, 12, "6", "2", "0", "N", "'5949'");
    int id = 201;
    // These types are effective exits inside the period with an ordinary item, so the movement
    // type alone keeps them off the card.
    for (const char* tipo : {"AJU", "AVA", "TRA"}) {
      Movimento(id, tipo, "S", "E", "2024-03-06");
      // The item goes to the movement just written; the increment then moves on to the next one.
      Item(id++, 1, 10, "9", "1", "0", "N", "'5102'");
    }
    // The same kind of document as movement 200, but an entry, so its item must not be listed.
    Movimento(204, "NFe", "E", "E", "2024-03-07");
    Item(204, 1, 10, "9", "1", "0", "N", "'5102'");
    // Movement 205 lies after the printed period and still sets the date of the last purchase,
    // 02/04/2024. Movement 206 is later, but its status C keeps it from counting.
    Movimento(205, "NFCe", "S", "E", "2024-04-02");
    Movimento(206, "NFCe", "S", "C", "2024-05-01");
  }
  // The status comes before the mode in the value list, the reverse of the parameters, because the
  // columns are named in that order. All movements belong to customer 7.
  void Movimento(int id, const char* tipo, const char* modo, const char* st, const char* data) {
    ExecutarComitado(std::string("INSERT INTO movimentacao (idMovimentacao, tpNota, stMov, modoMov, dtMovimentacao, dtEmissao, "
                     "idPessoa) VALUES (") +
         std::to_string(id) + ", '" + tipo + "', '" + st + "', '" + modo + "', '" + data + "', '" + data + "', 7)");
  }
  // The CFOP is pasted as raw SQL, so callers pass either a quoted code or NULL; the cancelled
  // flag gets its quotes here. The subtotal is quantity times unit value, before the discount.
  void Item(int mov, int idItem, int produto, const char* qtde, const char* valUn, const char* desconto,
            const char* cancelado, const char* cfop) {
    ExecutarComitado(
        "INSERT INTO itens (idMovimentacao, idItem, idProduto, qtde, valUn, subTotal, valDesconto, cancelado, "
        "codCfop) VALUES (" +
        std::to_string(mov) + ", " + std::to_string(idItem) + ", " + std::to_string(produto) + ", " + qtde + ", " +
        valUn + ", " + qtde + " * " + valUn + ", " + desconto + ", '" + cancelado + "', " + cfop + ")");
  }
  // Chooses the customer through the search button and prints. It returns null when the form
  // cannot be created; a form that comes back does not mean that a preview was made, so tests
  // check the list or the notice.
  TrptFichaCliente* Escolher(const std::string& id, bool detalhamento) {
    auto* r = MDI->CriaForm<TrptFichaCliente>();
    if (!r) return nullptr;
    // The search's answer has to be ready before the click that asks for it.
    NaBusca("", id);
    r->BitBtn1->click();
    r->cbDetalhamento->setChecked(detalhamento);
    // Cleared right before printing, so the count afterwards belongs to this click alone.
    seams.Previews.clear();
    r->BtnPrint->click();
    return r;
  }
  // Builds a total line as the card prints it: 100 blanks, the label, then the value right-aligned
  // in ten characters. \"R$ 13,50\" has eight, so two blanks go before it. The value must not
  // exceed ten characters, since the subtraction is unsigned.
  static std::string Total(const std::string& rotulo, const std::string& valor) {
    return std::string(100, ' ') + rotulo + std::string(10 - valor.size(), ' ') + valor;
  }
};

TEST_F(FichaCliente, WithoutACustomerItAsksForOneAndTheEditTakesNoText) {
  auto* r = MDI->CriaForm<TrptFichaCliente>();
  ASSERT_TRUE(r);
  EXPECT_TRUE(r->edtPessoas->isReadOnly());
  QTest::keyClicks(r->edtPessoas, "MARIA");
  EXPECT_TRUE(r->edtPessoas->text().isEmpty());
  // The period's editors are hidden until the detail box is ticked, as the dates serve the
  // purchase list alone.
  EXPECT_FALSE(r->dtpInicio->isVisibleTo(r));
  r->cbDetalhamento->setChecked(true);
  EXPECT_TRUE(r->dtpInicio->isVisibleTo(r));
  // The default period is March 2024, the month of the seeded purchases, so the tests below print
  // without setting dates.
  EXPECT_EQ(r->dtpInicio->Date(), EncodeDate(2024, 3, 1));
  EXPECT_EQ(r->dtpFim->Date(), EncodeDate(2024, 3, 31));
  r->BtnPrint->click();
  // The notice is compared as text, title and flags joined by bars.
  EXPECT_EQ(Aviso(), "Selecione um Cliente|Ficha do Cliente|48");
  EXPECT_TRUE(seams.Previews.empty());
}

TEST_F(FichaCliente, TheCardAndThePeriodsPurchasesInFixedColumnsWithTheirTotals) {
  // Two items are left: 2 × 5,00 = 10,00 and 1 × 3,50 = 3,50, together 13,50. The single discount
  // of 1,00 brings the general total to 12,50.
  TrptFichaCliente* r = Escolher("7", true);
  ASSERT_TRUE(r);
  EXPECT_EQ(tituloBusca, "Lista auxiliar de Clientes");
  EXPECT_EQ(r->edtPessoas->text().toStdString(), "MARIA DA SILVA");
  // The list must hold one entry before it is read. On failure the notice is printed too, which
  // tells why the form refused.
  ASSERT_EQ(seams.Previews.size(), 1u) << Aviso();
  // Only the NF-e's items that are not cancelled and whose CFOP moves no stock; the long name cut to 50.
  EXPECT_EQ(Linhas("DetalCompras", "qrmCompras"),
            (std::vector<std::string>{"0000000200" + kSeis + "05/03/2024" + kSeis + "ARROZ" + std::string(45, ' ') +
                                          kSeis + "    2,000" + kSeis + "    5,000" + kSeis + "     10,00",
                                      "0000000200" + kSeis + "05/03/2024" + kSeis +
                                          "CAFE TORRADO E MOIDO EXTRA FORTE EMBALAGEM A VACUO" + kSeis + "    1,000" +
                                          kSeis + "    3,500" + kSeis + "      3,50",
                                      std::string(100, ' ') + std::string(24, '_'), Total("Total:       ", "R$ 13,50"),
                                      Total("Desconto:    ", "R$ 1,00"), Total("Total Geral: ", "R$ 12,50")}));
  // The last purchase is the latest effective exit of any period.
  EXPECT_EQ(Textos("DetailBand1", "dtUltima"), (std::vector<std::string>{"02/04/2024"}));
  EXPECT_EQ(Textos("DetailBand1", "qrlCidade"), (std::vector<std::string>{"FORTALEZA - CE"}));
  const std::string texto = TextoDaVisualizacao();
  Contem(texto, {"Ficha do Cliente",
                 "Razão Social:",
                 "MARIA DA SILVA",
                 "Fantasia:",
                 "CNPJ/CPF:",
                 "12345678909",
                 "Logradouro:",
                 "RUA DO SOL",
                 "ALDEOTA",
                 "APTO 3",
                 "60150160",
                 "85999990000",
                 "maria@exemplo.com",
                 "Última Compra:",
                 "Lim. Crédito:",
                 "R$500,00",
                 "CLIENTE ANTIGA",
                 "COMPRAS",
                 "Periodo de:01/03/2024 a 31/03/2024:",
                 "Quantidade",
                 "Val. Unid.",
                 "Subtotal",
                 "Total Geral:"});
  // FEIJAO appears on the cancelled item and on the one that moves stock, so its name anywhere in
  // the text means that one of those filters was lost.
  EXPECT_EQ(texto.find("FEIJAO"), std::string::npos) << texto;
}

TEST_F(FichaCliente, NoPurchasesGiveThreeZeroTotalsAndACustomerWithoutACityIsNotFound) {
  ASSERT_TRUE(Escolher("8", true));
  ASSERT_EQ(seams.Previews.size(), 1u) << Aviso();
  // With the detail on, the rule and the three totals print even when no item was found, with
  // zeros instead of blanks.
  EXPECT_EQ(Linhas("DetalCompras", "qrmCompras"),
            (std::vector<std::string>{std::string(100, ' ') + std::string(24, '_'), Total("Total:       ", "R$ 0,00"),
                                      Total("Desconto:    ", "R$ 0,00"), Total("Total Geral: ", "R$ 0,00")}));
  // With the detail off, the same customer gives neither lines nor totals, and the period heading
  // is gone as well.
  ASSERT_TRUE(Escolher("8", false));
  ASSERT_EQ(seams.Previews.size(), 1u) << Aviso();
  EXPECT_TRUE(Linhas("DetalCompras", "qrmCompras").empty());
  EXPECT_EQ(TextoDaVisualizacao().find("Periodo de:"), std::string::npos);
  // The customer exists, but its missing city makes the card's query come back empty, so a notice
  // appears in place of the preview.
  ASSERT_TRUE(Escolher("9", true));
  EXPECT_EQ(Aviso(), "Não existe dados para exibir.|Aviso|48");
  EXPECT_TRUE(seams.Previews.empty());
}

// Seeds six products that differ in group, status, regime of the ICMS code and price, shared by
// the taxation report and the simple list.
class Produtos : public RelatoriosFormsTest {
 protected:
  void SetUp() override {
    RelatoriosFormsTest::SetUp();
    if (HasFatalFailure()) return;
    ExecutarComitado(
        "REPLACE INTO grupo_produtos (idgrupoProduto, descricao, tipo) VALUES (1, 'MERCEARIA', 'P'), "
        "(2, 'LIMPEZA', 'P')");
    // Product 43 is inactive, 44 has no group and 45 carries the three-digit code 102. Products 40
    // and 41 have the same ICMS code apart from the origin digit, 000 and 100.
    ExecutarComitado(
        "INSERT INTO produtos (idProduto, idgrupoProduto, nome, un, status, ncm, cstICMS, pICMS, cstPIS, pPIS, "
        "cstCOFINS, pCOFINS, valCompra, valVenda) VALUES "
        "(40, 1, 'ARROZ', 'KG', 'A', '10063021', '000', 18, '01', 1.65, '01', 7.6, 3, 5), "
        "(41, 1, 'FEIJAO', 'KG', 'A', '07133319', '100', 12, '06', 0, '03', 0, 4, 8), "
        "(42, 2, 'SABAO', 'UN', 'A', '34011190', '260', 0, '01', 1.65, '01', 7.6, 1, 2), "
        "(43, 1, 'VELHO', 'UN', 'I', '10063021', '200', 18, '01', 0, '01', 0, 1, 1), "
        "(44, NULL, 'CAFE', 'UN', 'A', '09012100', '060', 0, '04', 0, '04', 0, 6, 9), "
        "(45, 2, 'BALA', 'UN', 'A', '17049020', '102', 0, '49', 0, '49', 0, 0.1, 0.2)");
    ExecutarComitado("INSERT INTO tabela_precos (idTabelaPreco, nome) VALUES (1, 'ATACADO')");
    // The price table covers products 40 and 42 alone, which lets the tests see both a table price
    // and the fall-back to the product's own price.
    ExecutarComitado("INSERT INTO precos (idProduto, idTabelaPreco, valVenda) VALUES (40, 1, 4.5), (42, 1, 1.8)");
  }
};

TEST_F(Produtos, ByTaxationTheDefaultsListTheActiveProductsOfEveryGroupInIdOrder) {
  auto* r = MDI->CriaForm<TrptProdutosTributacao>();
  ASSERT_TRUE(r);
  EXPECT_EQ(r->edtProduto->text().toStdString(), "TODOS");
  EXPECT_EQ(r->cbStatus->currentText().toStdString(), "[A] Ativo");
  // The list jumps from 04 to 06, so up to 04 an entry's index equals its code, as the [03] at
  // index 3 shows.
  EXPECT_EQ(r->cbPIS->count(), 10) << "Todos and nine codes, no 05";
  EXPECT_EQ(r->cbCOFINS->itemText(3).toStdString().rfind("[03] ", 0), 0u);
  EXPECT_EQ(r->cbPIS->findText("[05]", Qt::MatchStartsWith), -1);
  r->BtnPrint->click();
  ASSERT_EQ(seams.Previews.size(), 1u) << Aviso();
  EXPECT_EQ(Textos("MasterData1", "Produto"),
            (std::vector<std::string>{"00000040 - ARROZ", "00000041 - FEIJAO", "00000042 - SABAO", "00000044 - CAFE",
                                      "00000045 - BALA"}));
  // CAFE has no group: its group prints nothing.
  EXPECT_EQ(Textos("MasterData1", "Grupo"),
            (std::vector<std::string>{"001 - MERCEARIA", "001 - MERCEARIA", "002 - LIMPEZA", "002 - LIMPEZA"}));
  // Five of the six products are counted, as the default status leaves out the inactive one.
  EXPECT_EQ(Textos("ReportSummary1", "lblQuantidade"), (std::vector<std::string>{"Quantidade de Produtos: 5"}));
  Contem(TextoDaVisualizacao(),
         {"Produto por Tributação",
          "Produto: TODOS, Grupo: - Todos, NCM: TODOS, Status: [A] Ativo, CST ICMS: Todos, CST PIS: Todos, CST "
          "COFINS: Todos",
          "Produto:",
          "UN:",
          "NCM:",
          "10063021",
          "Val. Compra:",
          "R$3,00",
          "Val. Venda:",
          "R$5,00",
          "Tributação",
          "CST ICMS/CSOSN:",
          "ICMS %:",
          "18,00",
          "Red. ICMS ST %:",
          "CST PIS:",
          "PIS %:",
          "1,65",
          "Nat. Receita PIS:",
          "CST COFINS:",
          "COFINS %:",
          "7,60",
          "Nat. Receita COFINS:",
          "Quantidade de Produtos: 5"});
}

TEST_F(Produtos, ByTaxationTheExportsKeepTheRatesOfOneKindInOneColumn) {
  auto* r = MDI->CriaForm<TrptProdutosTributacao>();
  ASSERT_TRUE(r);
  QTest::mouseClick(r->BtnPrint, Qt::LeftButton);
  ASSERT_EQ(seams.Previews.size(), 1u) << Aviso();
  const report::TPreparedReport& paginas = seams.Previews[0].Pages;
  // The helper takes the first cell that holds the text. ARROZ prints first and has all three
  // rates, 18,00, 1,65 and 7,60, so the columns compared here come from one product.
  EXPECT_EQ(exportacoes::ColunaExportada(paginas, "COFINS %:"), exportacoes::ColunaExportada(paginas, "PIS %:"));
  EXPECT_EQ(exportacoes::ColunaExportada(paginas, "7,60"), exportacoes::ColunaExportada(paginas, "1,65")) << "COFINS % under PIS %";
  EXPECT_EQ(exportacoes::ColunaExportada(paginas, "18,00"), exportacoes::ColunaExportada(paginas, "1,65"));
  EXPECT_EQ(exportacoes::ColunaExportada(paginas, "Nat. Receita COFINS:"), exportacoes::ColunaExportada(paginas, "Nat. Receita PIS:"));
}

TEST_F(Produtos, ByTaxationTheCodesMatchAndTheFilterLineCutsTheirTexts) {
  // The filter line shortens each choice to a fixed length: \"[00] Tributada integ\" is 20
  // characters for ICMS, while \"[01] Operação T\" is 15 for PIS, and COFINS is cut like PIS.
  const struct {
    int crt;
    const char* lista;
    const char* codigo;
    std::vector<std::string> ids;
    const char* filtro;
  } casos[] = {
      // Under the normal regime the stored code's origin digit does not count.
      {3, "cbICMS", "[00]", {"40", "41"}, "CST ICMS: [00] Tributada integ, CST PIS: Todos"},
      {1, "cbICMS", "[102]", {"45"}, "CST ICMS: [102] Tributada pelo, CST PIS"},
      {3, "cbPIS", "[01]", {"40", "42"}, "CST PIS: [01] Operação T, CST COFINS: Todos"},
      {3, "cbCOFINS", "[03]", {"41"}, "CST COFINS: [03] Operação T"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(std::string(c.lista) + " " + c.codigo);
    // The regime is shared state read by the form, so it is set before the form is created. Under
    // 3 the ICMS choice is the two-digit [00], under 1 the three-digit [102].
    DadosEmpresa.CRT = c.crt;
    auto* r = MDI->CriaForm<TrptProdutosTributacao>();
    ASSERT_TRUE(r);
    auto* lista = r->findChild<TComboBoxEx2*>(c.lista);
    ASSERT_TRUE(lista);
    lista->setCurrentIndex(lista->findText(c.codigo, Qt::MatchStartsWith));
    // A code that is not found gives -1, and 0 is the entry for all; with either one the report
    // would run unfiltered.
    ASSERT_GT(lista->currentIndex(), 0);
    seams.Previews.clear();
    r->BtnPrint->click();
    ASSERT_EQ(seams.Previews.size(), 1u) << Aviso();
    std::vector<std::string> ids;
    // The conversion stops at the first character that is no digit, so \"00000040 - ARROZ\"
    // becomes 40.
    for (const std::string& p : Textos("MasterData1", "Produto")) ids.push_back(std::to_string(std::stoi(p)));
    EXPECT_EQ(ids, c.ids);
    EXPECT_EQ(r->zqMestre().RecordCount(), static_cast<int>(c.ids.size()));
    Contem(TextoDaVisualizacao(), {c.filtro});
    // The form is closed at the end of each pass, because the next case works under its own regime
    // and filter.
    form_support::Fechar(*r);
    Liberar();
  }
}

TEST_F(Produtos, AChosenProductIgnoresEveryOtherFilterAndLimparRestoresTheDefaults) {
  auto* r = MDI->CriaForm<TrptProdutosTributacao>();
  ASSERT_TRUE(r);
  // A filter is set first so that the check after the search can show the choice putting it back
  // to the first entry.
  r->cbICMS->setCurrentIndex(r->cbICMS->findText("[60]", Qt::MatchStartsWith));
  // Product 43 is inactive and would be hidden by the default status, so its printing shows that
  // the status filter is not applied to a chosen product.
  NaBusca("", "43");
  r->BitBtn1->click();
  EXPECT_EQ(tituloBusca, "Lista Auxiliar de Produtos");
  EXPECT_EQ(r->edtProduto->text().toStdString(), "[43] VELHO");
  EXPECT_EQ(r->cbICMS->currentIndex(), 0) << "the choice clears the other filters";
  for (QWidget* w :
       std::initializer_list<QWidget*>{r->cbGrupoProduto, r->edNCM, r->cbStatus, r->cbICMS, r->cbPIS, r->cbCOFINS})
    EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();
  // The price table stays open because it changes the printed price and not which products are
  // listed.
  EXPECT_TRUE(r->cbTabelaPrecos->isEnabled());
  r->BtnPrint->click();
  ASSERT_EQ(seams.Previews.size(), 1u) << Aviso();
  EXPECT_EQ(Textos("MasterData1", "Produto"), (std::vector<std::string>{"00000043 - VELHO"}));

  NaBusca("", "40");
  r->BitBtn1->click();
  // Entry 1 is the seeded table, where product 40 costs 4,50 instead of its own 5,00.
  r->cbTabelaPrecos->setCurrentIndex(1);
  seams.Previews.clear();
  r->BtnPrint->click();
  ASSERT_EQ(seams.Previews.size(), 1u) << Aviso();
  EXPECT_EQ(Textos("MasterData1", "valVenda"), (std::vector<std::string>{"R$4,50"}));

  r->Button1->click();
  EXPECT_EQ(r->edtProduto->text().toStdString(), "TODOS");
  EXPECT_EQ(r->edNCM->text().toStdString(), "TODOS");
  EXPECT_TRUE(r->cbICMS->isEnabled());
  EXPECT_EQ(r->cbStatus->currentText().toStdString(), "[A] Ativo");
  seams.Previews.clear();
  r->BtnPrint->click();
  ASSERT_EQ(seams.Previews.size(), 1u) << Aviso();
  // Five products again: the chosen product is forgotten and the active status applies once more,
  // which leaves out product 43.
  EXPECT_EQ(Textos("MasterData1", "Produto").size(), 5u);
}

TEST_F(Produtos, TheSimpleListHasEveryProductByNameADashWithoutAGroupAndTheCount) {
  auto* r = MDI->CriaForm<TrptRelacaoSimplesProduto>();
  ASSERT_TRUE(r);
  EXPECT_EQ(r->cbGrupoProdutos->currentText().toStdString(), "- Todos");
  EXPECT_EQ(r->cbTabelaPrecos->currentText().toStdString(), "- Padrão");
  r->BtnPrint->click();
  ASSERT_EQ(seams.Previews.size(), 1u) << Aviso();
  EXPECT_EQ(seams.Previews[0].Pages.Title, "Relação Simples de Produtos");
  // Sorted by name and not by id, and VELHO is included: this list does not filter by status as
  // the taxation report does.
  EXPECT_EQ(Textos("MasterData1", "Produto"),
            (std::vector<std::string>{"00000040 - ARROZ", "00000045 - BALA", "00000044 - CAFE", "00000041 - FEIJAO",
                                      "00000042 - SABAO", "00000043 - VELHO"}));
  // A product without a group gets a dash here, while the taxation report prints nothing for it.
  EXPECT_EQ(Textos("MasterData1", "Grupo"),
            (std::vector<std::string>{"MERCEARIA", "LIMPEZA", "-", "MERCEARIA", "LIMPEZA", "MERCEARIA"}));
  EXPECT_EQ(Textos("Footer1", "qtdeProdutos"), (std::vector<std::string>{"6"}));
  Contem(TextoDaVisualizacao(), {"Relação Simples de Produtos", "Grupo de Produto: - Todos", "Produto", "Grupo", "UN",
                                 "Val. Venda", "00000044 - CAFE", "R$9,00", "Qtde.:"});

  r->cbGrupoProdutos->setCurrentIndex(r->cbGrupoProdutos->findText("[2]", Qt::MatchStartsWith));
  r->cbTabelaPrecos->setCurrentIndex(1);
  seams.Previews.clear();
  r->BtnPrint->click();
  ASSERT_EQ(seams.Previews.size(), 1u) << Aviso();
  EXPECT_EQ(Textos("MasterData1", "Produto"), (std::vector<std::string>{"00000045 - BALA", "00000042 - SABAO"}));
  // SABAO takes 1,80 from the price table. BALA has no row there and keeps its own 0,20, so a
  // missing table price neither drops the product nor prints zero.
  EXPECT_EQ(Textos("MasterData1", "valVenda"), (std::vector<std::string>{"R$0,20", "R$1,80"}));
  EXPECT_EQ(Textos("Footer1", "qtdeProdutos"), (std::vector<std::string>{"2"}));
  Contem(TextoDaVisualizacao(), {"Grupo de Produto: [2] LIMPEZA"});
}

TEST_F(Produtos, AnErrorOpeningTheSimpleListIsWrappedWithTheCaption) {
  // The query fails although no price table is chosen, because it reads this table in the default
  // case too.
  ExecutarComitado("DROP TABLE precos");
  auto* r = MDI->CriaForm<TrptRelacaoSimplesProduto>();
  ASSERT_TRUE(r);
  r->BtnPrint->click();
  const std::vector<std::string> m = Mensagens();
  ASSERT_EQ(m.size(), 1u);
  // A search limited to position 0 tests for a prefix: the report's own sentence and a line break
  // come first. The database's error follows, recognised below by the name of the dropped table.
  EXPECT_EQ(m[0].rfind("Erro ao Imprimir Relatório Relação Simples de Produtos.\r", 0), 0u) << m[0];
  EXPECT_NE(m[0].find("precos"), std::string::npos) << m[0];
  // After the failure the form must be usable again, so its cancel button has to be enabled.
  EXPECT_TRUE(r->BtnCancel->isEnabled());
  EXPECT_TRUE(seams.Previews.empty());
}

}  // namespace
