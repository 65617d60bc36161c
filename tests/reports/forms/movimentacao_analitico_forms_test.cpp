// The analytic movement report from a fixture of movements of every kind with items, instalments and payment
// types: what is listed, the entry and exit totals, one product's lines, the struck-out cancelled item and the
// fixed-pitch summary page, on the engine's page model and in the PDF.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

#include "base/forms/combo_box_ex2.h"
#include "base/forms/date_edit_ex.h"
#include "reports_forms_fixture.h"
#include "reports/forms/rpt_movimentacao_analitico.h"

namespace {

// Prints the analytic movement report from one March 2024 fixture and checks what it lists, adds
// up and draws. SetUp writes people, products, movements, items and instalments to the database
// before each test. A test then opens the window, sets its filters and clicks print, either
// through Imprimir or by hand when search answers must be queued first. The click leaves a
// prepared report in seams.Previews, which Totais, PaginaDe and the fixture's text helpers read
// back. Those helpers need a preview to exist, so the tests assert the preview count before using
// them.
class MovimentacaoAnalitica : public RelatoriosFormsTest {
 protected:
  void SetUp() override {
    RelatoriosFormsTest::SetUp();
    // A fatal assertion inside the base SetUp returns only from that function, so without this
    // check the inserts would still run on a half-built fixture.
    if (HasFatalFailure()) return;
    ExecutarComitado(
        "INSERT INTO pessoas (idPessoa, razaoSocial, tpCliente, tpFornecedor, status) VALUES "
        "(5, 'CLIENTE BOM', 'S', 'N', 'A'), (6, 'FORNECEDOR UM', 'N', 'S', 'A')");
    // REPLACE overwrites a group that already holds key 1 or 2, where a plain INSERT would fail on
    // the duplicate.
    ExecutarComitado(
        "REPLACE INTO grupo_produtos (idgrupoProduto, descricao, tipo) VALUES (1, 'MERCEARIA', 'P'), "
        "(2, 'LIMPEZA', 'P')");
    ExecutarComitado(
        "INSERT INTO produtos (idProduto, idgrupoProduto, nome, un, status) VALUES (12, 1, 'ARROZ', 'KG', 'A'), "
        "(13, 1, 'FEIJAO', 'KG', 'A'), (20, 2, 'DETERGENTE', 'UN', 'A'), "
        "(30, 2, 'SABAO EM PO CONCENTRADO PARA ROUPAS BRANCAS E COLORIDAS 1KG', 'UN', 'A')");
    // id, kind, direction, status, date, time, person, totals (gross, ICMS base, ICMS, other, discount, net).
    Movimento(100, "NFe", "S", "E", "2024-03-05", "'10:00:00'", 5, "19, 19, 2.34, 0, 1, 18");
    // The gross 70 is 10 × 4 plus 5 × 6, so it includes the FEIJAO item that is cancelled below;
    // adding 0.5 of other expenses gives the net 70.5.
    Movimento(101, "NFe", "E", "E", "2024-03-06", "'11:00:00'", 6, "70, 70, 12.6, 0.5, 0, 70.5");
    Movimento(102, "NFCe", "S", "E", "2024-03-20", "NULL", 5, "4, 0, 0, 0, 0, 4");
    Movimento(103, "TRA", "S", "E", "2024-03-21", "NULL", 5, "5, 0, 0, 0, 0, 5");
    Movimento(104, "VB", "-", "E", "2024-03-22", "NULL", 5, "8, 0, 0, 0, 0, 8");
    // Status "C" is the only thing that keeps this exit out: its date falls in the period and its
    // kind is a listed one. Its 99 would show up at once in the exit totals.
    Movimento(105, "NFe", "S", "C", "2024-03-23", "NULL", 5, "99, 0, 0, 0, 0, 99");
    int id = 110;
    // These seven kinds take ids 110 to 116, each worth 50 and otherwise valid, so a kind that
    // slipped into the report would change both the list and the totals.
    for (const char* tipo : {"-", "AJU", "AVA", "CMP", "CNF", "SUC", "PRO"})
      Movimento(id++, tipo, "S", "E", "2024-03-10", "NULL", 5, "50, 0, 0, 0, 0, 50");
    // Movement 100 adds up to 2 × 5 + 1 × 3 + 3 × 2 = 19 gross, less 1 of discount, which is the
    // 18 its three instalments of 6 pay.
    Item(100, 1, 12, "2", "5", "N");
    Item(100, 2, 20, "1", "3", "N");
    Item(100, 3, 13, "3", "2", "N");
    Item(101, 1, 12, "10", "4", "N");
    // The last argument "S" cancels this one item while its movement stays valid, the case behind
    // the struck-out line and the missing 5 FEIJAO in the summary.
    Item(101, 2, 13, "5", "6", "S");
    Item(102, 1, 12, "1", "4", "N");
    Item(103, 1, 12, "7", "1", "N");
    Item(104, 1, 30, "2", "4", "N");
    Item(105, 1, 12, "9", "11", "N");
    // After the loop above, id is one past the last movement inserted, so this bound follows the
    // list of kinds if it grows. Each gets 50 of ARROZ, far from the 10 and 3 the summary expects.
    for (int m = 110; m < id; ++m) Item(m, 1, 12, "50", "1", "N");
    // Movement 100 paid in two card instalments and in cash.
    ExecutarComitado(
        "INSERT INTO contas (idConta, tpOrigem, idOrigem, parcela, qtdeParcelas, codTipoPg, valor, dtVencimento, "
        "idCaixa) VALUES (501, 'MOV', 100, 1, 2, '03', 6, '2024-04-05', 1), "
        "(502, 'MOV', 100, 2, 2, '03', 6, '2024-05-05', 1), (503, 'MOV', 100, 1, 1, '01', 6, '2024-03-05', 1), "
        "(504, 'MOV', 102, 1, 1, '01', 4, '2024-03-20', 1)");
  }
  // Inserts one movement whose note number equals its id, which lets the tests name movements by
  // the printed numNF. The arguments hora and totais go into the SQL as they are: hora must bring
  // its own quotes or be NULL, and totais must hold six values in column order. The issue time
  // hrEmissao is not filled in here.
  void Movimento(int id, const char* tipo, const char* modo, const char* st, const char* data, const char* hora,
                 int pessoa, const char* totais) {
    ExecutarComitado(std::string("INSERT INTO movimentacao (idMovimentacao, tpNota, stMov, modoMov, dtMovimentacao, "
                     "hrMovimentacao, dtEmissao, numNF, idPessoa, nomePessoa, totalBruto, bcICMS, valICMS, "
                     "valOutrasDespesas, valDesconto, totalLiquido) VALUES (") +
         std::to_string(id) + ", '" + tipo + "', '" + st + "', '" + modo + "', '" + data + "', " + hora + ", '" + data +
         "', " + std::to_string(id) + ", " + std::to_string(pessoa) + ", 'PESSOA " + std::to_string(pessoa) + "', " +
         totais + ")");
  }
  // The database works out subTotal as qtde × valUn, so a line cannot disagree with its own
  // quantity and price. It does not touch the movement's totals, which are given apart in
  // Movimento.
  void Item(int mov, int idItem, int produto, const char* qtde, const char* valUn, const char* cancelado) {
    ExecutarComitado("INSERT INTO itens (idMovimentacao, idItem, idProduto, qtde, valUn, subTotal, cancelado) VALUES (" +
         std::to_string(mov) + ", " + std::to_string(idItem) + ", " + std::to_string(produto) + ", " + qtde + ", " +
         valUn + ", " + qtde + " * " + valUn + ", '" + cancelado + "')");
  }
  // Opens the window, lets the caller set filters, then prints. Returns null when the window could
  // not be created, otherwise the window, so a test can go on to look at its fields.
  TrptMovimentacaoAnalitico* Imprimir(const std::function<void(TrptMovimentacaoAnalitico&)>& filtros = {}) {
    auto* r = MDI->CriaForm<TrptMovimentacaoAnalitico>();
    if (!r) return nullptr;
    // An empty std::function throws when called, and the default argument is one.
    if (filtros) filtros(*r);
    // Cleared after the filters and just before the click, so whatever is in the list afterwards
    // came from this print.
    seams.Previews.clear();
    r->BtnPrint->click();
    return r;
  }
  // The entry and exit rows of the totals grid: total bruto, BC ICMS, ICMS, other expenses, total value.
  std::vector<std::string> Totais(const char* direcao) const {
    // Every text found for a field is appended, not just the first, so a totals band printed twice
    // would give ten values and fail the comparison with five.
    std::vector<std::string> v;
    for (const char* campo : {"TotalBruto", "BcIcms", "ValIcms", "OutrDesp", "ValorTotal"})
      for (const std::string& t : Textos("ReportSummary1", std::string(direcao) + campo)) v.push_back(t);
    return v;
  }
  // The page a band first prints on, from 1; 0 when it does not print.
  int PaginaDe(const std::string& banda) const {
    // Reads the latest preview, and back() on an empty list is undefined, so a preview must exist
    // before this is called.
    const auto& paginas = seams.Previews.back().Pages.Pages;
    for (size_t p = 0; p < paginas.size(); ++p)
      if (paginas[p].FindBand(banda)) return static_cast<int>(p) + 1;
    return 0;
  }
};

TEST_F(MovimentacaoAnalitica, TheListedKindsEntriesFirstTotalsByDirectionAndTheSummaryPage) {
  // No dates are set: the window's own default period has to cover the fixture, whose movements
  // all fall in March 2024.
  TrptMovimentacaoAnalitico* r = Imprimir([](TrptMovimentacaoAnalitico& r) { r.cbResumo->setChecked(true); });
  ASSERT_TRUE(r);
  EXPECT_EQ(r->edtPessoa->text().toStdString(), "[0] TODOS");
  EXPECT_FALSE(r->edtProdutos->isEnabled());
  EXPECT_FALSE(r->cbTipoPg->isEnabled());
  EXPECT_EQ(r->dpFim->Date(), EncodeDateTime(2024, 3, 31, 23, 59, 59));
  // On failure the message shown by the window is printed, which tells an empty result from an
  // error.
  ASSERT_EQ(seams.Previews.size(), 1u) << Aviso();
  // The excluded kinds and the cancelled movement never appear; the transfer does; entries come first.
  EXPECT_EQ(Textos("MasterData2", "numNF"), (std::vector<std::string>{"101", "104", "100", "102", "103"}));
  // Only 101 is an entry, so these are its own five figures, with the cancelled item still inside
  // the 70,00.
  EXPECT_EQ(Totais("Entrada"), (std::vector<std::string>{"70,00", "70,00", "12,60", "0,50", "70,50"}));
  // The "-" direction (104) counts as an exit.
  EXPECT_EQ(Totais("Saida"), (std::vector<std::string>{"36,00", "19,00", "2,34", "0,00", "35,00"}));
  EXPECT_TRUE(Textos("DetailDetalhamento", "nome").empty());

  // The summary: its own page after the totals, fixed pitch, the transfer's 7 of ARROZ and the cancelled entry of
  // 5 FEIJAO left out, a long name pushing its numbers right.
  ASSERT_GT(PaginaDe("ChildResumo"), 0);
  EXPECT_GT(PaginaDe("ChildResumo"), PaginaDe("ReportSummary1") - 1);
  // The summary has to be on the last page, which is also what makes the next line's back() the
  // right page to inspect.
  EXPECT_EQ(PaginaDe("ChildResumo"), static_cast<int>(seams.Previews.back().Pages.Pages.size()));
  const auto& pagina = seams.Previews.back().Pages.Pages.back();
  EXPECT_EQ(pagina.Bands.at(1).Name, "ChildResumo") << "first after the page header";
  const std::vector<std::string> resumo = Linhas("ChildResumo", "mResumo");
  const std::string nomeLongo = "30-SABAO EM PO CONCENTRADO PARA ROUPAS BRANCAS E COLORIDAS 1KG";
  // A product name is padded to 52 characters and followed by three columns of 16, which makes the
  // 100 of the rules. ARROZ gets 10 in from 101 and 2 + 1 out from 100 and 102. The long name has
  // 62 characters, is not cut, and so moves its numbers 10 places to the right.
  EXPECT_EQ(
      resumo,
      (std::vector<std::string>{
          "PRODUTO                                                      ENTRADA           SAIDA           SALDO",
          std::string(100, '='), "12-ARROZ" + std::string(44, ' ') + "              10               3               7",
          "13-FEIJAO" + std::string(43, ' ') + "               0               3              -3",
          "20-DETERGENTE" + std::string(39, ' ') + "               0               1              -1",
          nomeLongo + "               0               2              -2", std::string(100, '-')}));
  const report::TPlacedItem* linha = pagina.Bands.at(1).FindItem("mResumo");
  ASSERT_TRUE(linha);
  EXPECT_EQ(linha->Font.Name, "DejaVu Sans Mono");

  // The kind and nature items of "Todas" carry no description.
  EXPECT_EQ(Textos("ChildBand2", "QRLabelFiltro").at(0),
            "Período de: 01/03/2024 00:00:00 a 31/03/2024 23:59:59 Operação: TODOS Espécie:  Nat. Op.: ");
  // The same content is now looked for in the text of the PDF, which the page-model checks above
  // do not cover.
  Contem(TextoDaVisualizacao(),
         {"Movimentacação do Estoque", "Notas Fiscais de Entrada/Saída",
          "Período de: 01/03/2024 00:00:00 a 31/03/2024 23:59:59 Operação: TODOS Espécie: Nat. Op.:", "NF",
          "Destinatário/Emitente", "Dt. Mov", "Total Bruto", "BC ICMS", "Valor Total", "PESSOA 6", "06/03/2024",
          "R$70,50", "TOTAL BRUTO", "OUTR. DESP", "ENTRADA", "SAÍDA", "36,00", "Resumo", "12-ARROZ"});
}

TEST_F(MovimentacaoAnalitica, EachExportOfThePreviewHoldsTheRowsAndTheTotals) {
  ASSERT_TRUE(Imprimir([](TrptMovimentacaoAnalitico& r) { r.cbResumo->setChecked(true); }));
  ASSERT_EQ(seams.Previews.size(), 1u) << Aviso();
  // Each inner list groups values that belong together, such as the person and date of movement
  // 101 or the figures of one totals row.
  ConfereExportacoes({{"Notas Fiscais de Entrada/Saída"}, {"101"}, {"104"}, {"PESSOA 6", "06/03/2024"},
                      {"ENTRADA", "70,00", "12,60", "0,50", "70,50"}, {"SAÍDA", "36,00", "19,00", "2,34", "35,00"},
                      {"103", "TRA", "PESSOA 5", "21/03/2024", "R$5,00"}});
}

TEST_F(MovimentacaoAnalitica, AMovementWithoutATimeCountsAtMidnightOfItsDate) {
  Movimento(120, "NFe", "S", "E", "2024-03-02", "NULL", 5, "1, 0, 0, 0, 0, 1");
  Movimento(121, "NFe", "S", "E", "2024-03-02", "NULL", 5, "2, 0, 0, 0, 0, 2");
  // Movement 121 still has no movement time but now has an issue time, and the cases below expect
  // it at 08:00:00, while 120, with neither, stands at midnight.
  ExecutarComitado("UPDATE movimentacao SET hrEmissao = '08:00:00' WHERE idMovimentacao = 121");
  const struct {
    int h1, m1, s1, h2, m2, s2;
    std::vector<std::string> listados;
  } casos[] = {{0, 0, 0, 7, 59, 59, {"120"}}, {0, 0, 1, 8, 0, 0, {"121"}}, {8, 0, 1, 23, 59, 59, {}}};
  for (const auto& c : casos) {
    SCOPED_TRACE(c.h1 * 10000 + c.m1 * 100 + c.s1);
    // Drops the messages of the earlier case, so the warning read below belongs to this one.
    dialogs.Clear();
    Imprimir([&c](TrptMovimentacaoAnalitico& r) {
      r.dpInicio->SetDate(EncodeDateTime(2024, 3, 2, c.h1, c.m1, c.s1));
      r.dpFim->SetDate(EncodeDateTime(2024, 3, 2, c.h2, c.m2, c.s2));
    });
    if (c.listados.empty()) {
      EXPECT_EQ(Aviso(), "Não existe dados para exibir.|Aviso|48");
      EXPECT_TRUE(seams.Previews.empty());
      // With no preview the text helpers have nothing to read, so the case ends here.
      continue;
    }
    ASSERT_EQ(seams.Previews.size(), 1u) << Aviso();
    EXPECT_EQ(Textos("MasterData2", "numNF"), c.listados);
    EXPECT_EQ(PaginaDe("ChildResumo"), 0) << "no summary without \"Resumo\"";
  }
}

TEST_F(MovimentacaoAnalitica, AGroupNarrowsTheMovementsAndAPaymentTypeListsAndCountsEachOnce) {
  TrptMovimentacaoAnalitico* r = MDI->CriaForm<TrptMovimentacaoAnalitico>();
  ASSERT_TRUE(r);
  // The search answer is queued before the button is clicked, because the click is what runs the
  // search and consumes it.
  NaBusca("", "2");
  r->btnGrupoProdutos->click();
  EXPECT_EQ(tituloBusca, "Lista auxiliar de Grupos de Produtos");
  EXPECT_EQ(r->edtGrupoProdutos->text().toStdString(), "[2] LIMPEZA");
  r->BtnPrint->click();
  ASSERT_EQ(seams.Previews.size(), 1u) << Aviso();
  // 100 and 104 have a cleaning item; their lines keep the whole movement's totals.
  EXPECT_EQ(Textos("MasterData2", "numNF"), (std::vector<std::string>{"104", "100"}));
  EXPECT_EQ(Textos("MasterData2", "totalBruto"), (std::vector<std::string>{"R$8,00", "R$19,00"}));

  // Card ("03") paid in two instalments: listed once, with all three of its instalments, and counted once in the
  // summary.
  NaBusca("", "0");
  r->btnGrupoProdutos->click();
  r->cbFormaPgto->click();
  ASSERT_TRUE(r->cbTipoPg->isEnabled());
  r->cbTipoPg->setCurrentIndex(r->cbTipoPg->findText("[03]", Qt::MatchStartsWith));
  r->cbResumo->setChecked(true);
  // This test prints twice without Imprimir, so the first preview has to be removed by hand for
  // the count below to be 1.
  seams.Previews.clear();
  r->BtnPrint->click();
  ASSERT_EQ(seams.Previews.size(), 1u) << Aviso();
  EXPECT_EQ(Textos("MasterData2", "numNF"), (std::vector<std::string>{"100"}));
  // The payment type selects the movement, not its instalments: 503 was paid in cash and is still
  // listed.
  EXPECT_EQ(Textos("DetailFormaPg", "conta"), (std::vector<std::string>{"000501", "000502", "000503"}));
  EXPECT_EQ(Textos("DetailFormaPg", "parcelas"), (std::vector<std::string>{"01/02", "02/02", "01/01"}));
  EXPECT_EQ(Textos("DetailFormaPg", "descricao"),
            (std::vector<std::string>{"CARTAO CREDITO", "CARTAO CREDITO", "DINHEIRO"}));
  const std::vector<std::string> resumo = Linhas("ChildResumo", "mResumo");
  // Heading, rule, the three products of movement 100 and the closing rule; the lines are indexed
  // below, so the size is asserted first.
  ASSERT_EQ(resumo.size(), 6u);
  // Matching both card instalments must not double the quantity, which would make it 4. The 1 of
  // movement 102 is absent because that one was paid in cash.
  EXPECT_EQ(resumo[2], "12-ARROZ" + std::string(44, ' ') + "               0               2              -2");
  Contem(TextoDaVisualizacao(), {"Conta", "Parcela", "Dt. Vencimento", "Forma Pgto.", "05/04/2024", "R$6,00"});
}

TEST_F(MovimentacaoAnalitica, OneProductsLinesMakeTheTotalsAndACancelledItemIsStruckOut) {
  TrptMovimentacaoAnalitico* r = MDI->CriaForm<TrptMovimentacaoAnalitico>();
  ASSERT_TRUE(r);
  r->cbDetalhamento->click();
  ASSERT_TRUE(r->btnProdutos->isEnabled());
  // FEIJAO is in one entry, where it is cancelled, and in one exit, where it is not, so a single
  // product covers both outcomes.
  NaBusca("", "13");
  r->btnProdutos->click();
  EXPECT_EQ(tituloBusca, "Lista auxiliar de Produtos");
  EXPECT_EQ(r->edtProdutos->text().toStdString(), "[13] FEIJAO");
  r->cbResumo->setChecked(true);
  r->BtnPrint->click();
  ASSERT_EQ(seams.Previews.size(), 1u) << Aviso();
  EXPECT_EQ(Textos("MasterData2", "numNF"), (std::vector<std::string>{"101", "100"}));
  EXPECT_EQ(Textos("DetailDetalhamento", "nome"), (std::vector<std::string>{"FEIJAO", "FEIJAO"}));
  // The entry's FEIJAO is cancelled: struck out and not counted; the exit's 3 × 2 makes the exit totals.
  std::vector<bool> riscados;
  for (const report::TPreparedPage& p : seams.Previews.back().Pages.Pages)
    for (const report::TPlacedBand& b : p.Bands)
      if (b.Name == "DetailDetalhamento") riscados.push_back(b.FindItem("nome")->Font.StrikeOut);
  EXPECT_EQ(riscados, (std::vector<bool>{true, false}));
  // With one product chosen the totals come from its lines and not from the movement, so the 70,00
  // of 101 gives way to zero.
  EXPECT_EQ(Totais("Entrada"), (std::vector<std::string>{"0,00", "0,00", "0,00", "0,00", "0,00"}));
  // The movement's ICMS figures and its discount of 1 are not spread over the line, so gross and
  // net are both 6,00.
  EXPECT_EQ(Totais("Saida"), (std::vector<std::string>{"6,00", "0,00", "0,00", "0,00", "6,00"}));
  // The summary counts what the detail counts.
  const std::vector<std::string> resumo = Linhas("ChildResumo", "mResumo");
  ASSERT_EQ(resumo.size(), 4u);
  EXPECT_EQ(resumo[2], "13-FEIJAO" + std::string(43, ' ') + "               0               3              -3");
  Contem(TextoDaVisualizacao(),
         {"Item", "Cod.Prod", "Nome do Produto", "Qtde", "Val. Unit", "SubTotal", "3,000", "R$2,00", "R$6,00"});

  // Unchecking the box puts every product back.
  r->cbDetalhamento->click();
  EXPECT_EQ(r->edtProdutos->text().toStdString(), "[0] TODOS");
  EXPECT_FALSE(r->btnProdutos->isEnabled());
}

}  // namespace
