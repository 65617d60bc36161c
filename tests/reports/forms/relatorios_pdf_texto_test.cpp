// The two largest reports written as PDF read back by pdftotext, laid out, against the text the engine wrote
// before its measuring and painting kept fonts between texts: the stock position over several groups and pages,
// and the analytic movement report of a month with its items and per-product summary.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "platform/db/query_dataset.h"
#include "reports/estoque.h"
#include "reports/movimentacao_analitico.h"
#include "reports_forms_fixture.h"

namespace {

// Compares whole reports as laid-out text, either with a stored file or with a second way of
// reading the same data. A change in wording, order or column position is enough to fail.
class RelatoriosPdfTexto : public RelatoriosFormsTest {
 protected:
  // Prepares the report anew on each call, so calling it twice on one report also tests that its
  // data can be read again. The PDF is overwritten each time.
  std::string Texto(report::TReport& relatorio) {
    const std::string arquivo = (pasta / "relatorio.pdf").string();
    report::WritePdfFile(relatorio.Prepare(), relatorio.PdfInfo, arquivo);
    return testsupport::PdfText(arquivo, true);
  }
  static std::string Esperado(const std::string& nome) {
    // Binary mode keeps the stored line ends as they are. A file that cannot be opened gives an
    // empty string, which then shows up as a failed comparison, not as an error of its own.
    std::ifstream in(std::string(VELMORA_SOURCE_DIR) + "/tests/reports/forms/data/" + nome, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // 80 effective NF-e of March 2024, entries and exits taking turns, five items each over 40 products.
  void MesDe80Notas() {
    // All values derive from the row number, so the stored text stays valid on every run. Odd
    // movements are entries and even ones exits, 40 of each, and i % 31 keeps the dates within
    // March. Item row 6, for example, goes to movement 6 DIV 5 + 1 = 2 as item 2, with product 42
    // % 40 + 1 = 3, quantity 1 and subtotal 10. Changing any formula here invalidates
    // movimentacao_analitica.txt.
    Conn().ExecScript(
        "SET @exec_trigger = 1;"
        "INSERT INTO produtos (idProduto, nome, un, valVenda, status)"
        " WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 40)"
        " SELECT i, CONCAT('PRODUTO ', i), 'UN', 10, 'A' FROM n;"
        "INSERT INTO movimentacao (idMovimentacao, tpNota, stMov, modoMov, dtMovimentacao, dtEmissao, hrMovimentacao,"
        "  numNF, nomePessoa, totalBruto, bcICMS, valICMS, totalLiquido)"
        " WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 80)"
        " SELECT i, 'NFe', 'E', IF(i % 2 = 0, 'S', 'E'), DATE_ADD('2024-03-01', INTERVAL i % 31 DAY),"
        "  DATE_ADD('2024-03-01', INTERVAL i % 31 DAY), '10:00:00', i,"
        "  CONCAT('PESSOA ', i % 30), 50 + i, 50, 9, 50 + i FROM n;"
        "INSERT INTO itens (idMovimentacao, idItem, idProduto, qtde, valUn, subTotal)"
        " WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 399)"
        " SELECT i DIV 5 + 1, i % 5 + 1, (i * 7) % 40 + 1, 1 + i % 3, 10, 10 * (1 + i % 3) FROM n;"
        "SET @exec_trigger = NULL;");
    Conn().Commit();
  }
  static relatorios::TFiltrosMovimentacao Marco() {
    relatorios::TFiltrosMovimentacao f;
    f.Inicio = EncodeDateTime(2024, 3, 1, 0, 0, 0);
    // The end carries the last second of the day, so movements of the 31st fall within the period
    // whatever their time.
    f.Fim = EncodeDateTime(2024, 3, 31, 23, 59, 59);
    f.Analitico = true;
    f.Resumo = true;
    return f;
  }
  // Fills only the summary, from a query the caller has already opened. Itens and Contas are left
  // for the caller to set when the report reads the whole month; the block reader gets their SQL
  // itself.
  static relatorios::TOpcoesAnalitico Opcoes(db::TQueryDataSet& resumo) {
    relatorios::TOpcoesAnalitico opcoes;
    opcoes.Resumo = true;
    opcoes.mResumo = relatorios::TextoResumo(relatorios::LinhasResumo(resumo));
    return opcoes;
  }
  // The month's report read `tamanho` movements at a time, as its PDF's text.
  std::string TextoEmBlocos(const relatorios::TFiltrosMovimentacao& f, int tamanho) {
    db::TQueryDataSet resumo(Conn());
    relatorios::ComandoResumoAnalitico(relatorios::kSQLResumoAnalitico, f).Abrir(resumo);
    // blocos and totais are declared before the report that uses them, so they are destroyed after
    // it.
    relatorios::TMovimentosEmBlocos blocos(Conn(), f, relatorios::kSQLMovimentacaoAnalitico,
                                           relatorios::kSQLItensAnalitico, relatorios::kSQLContasAnalitico, tamanho);
    relatorios::TTotaisMovimentacao totais;
    auto relatorio = relatorios::RelatorioMovimentacaoAnalitico(blocos, Opcoes(resumo), DadosEmpresa, totais);
    return Texto(*relatorio);
  }
};

TEST_F(RelatoriosPdfTexto, StockPositionOfSeveralGroupsReadsAsBefore) {
  // 300 products spread evenly over four groups, 75 in each, with a long name on every seventh to
  // test the column's width. Stock runs from -3 to 13: product 1 gets 1 % 17 - 3 = -2. The cast
  // keeps that subtraction signed, since MySQL rejects a negative result when an operand is
  // unsigned.
  Conn().ExecScript(
      "INSERT INTO grupo_produtos (idgrupoProduto, descricao, tipo, SubTipo)"
      " WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 4)"
      " SELECT i, CONCAT('GRUPO ', LPAD(i, 2, '0')), 'P', '00' FROM n"
      " ON DUPLICATE KEY UPDATE descricao = VALUES(descricao), tipo = 'P';"
      "INSERT INTO produtos (idProduto, idgrupoProduto, nome, un, valVenda, status, tpManufatura, EstoqueMin)"
      " WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 300)"
      " SELECT i, i % 4 + 1, CONCAT('PRODUTO ', i, IF(i % 7 = 0, ' COM UM NOME BEM MAIS LONGO QUE OS OUTROS', '')),"
      "  IF(i % 3 = 0, 'KG', 'UN'), 10 + i / 100, 'A', 'T', i % 5 FROM n;"
      "UPDATE produtos_estoque SET estoque = CAST(idProduto AS SIGNED) % 17 - 3;");
  Conn().Commit();
  db::TQueryDataSet ds(Conn());
  relatorios::ComandoEstoque({}).Abrir(ds);
  auto relatorio = relatorios::RelatorioEstoque(ds, DadosEmpresa, "Ativo", true);
  EXPECT_EQ(Texto(*relatorio), Esperado("posicao_estoque.txt"));
}

TEST_F(RelatoriosPdfTexto, AnalyticMovementsOfAMonthReadAsBefore) {
  MesDe80Notas();
  relatorios::TFiltrosMovimentacao f = Marco();
  // The three queries must be opened with the same filter, because the report prints movements,
  // items and summary as one month.
  db::TQueryDataSet mestre(Conn()), itens(Conn()), resumo(Conn());
  relatorios::ComandoMovimentacaoAnalitico(relatorios::kSQLMovimentacaoAnalitico, f).Abrir(mestre);
  relatorios::ComandoItensAnalitico(relatorios::kSQLItensAnalitico, f).Abrir(itens);
  relatorios::ComandoResumoAnalitico(relatorios::kSQLResumoAnalitico, f).Abrir(resumo);
  relatorios::TOpcoesAnalitico opcoes;
  // The options keep the address of the query, so itens has to stay alive and open until the
  // report has been prepared.
  opcoes.Itens = &itens;
  opcoes.Resumo = true;
  opcoes.mResumo = relatorios::TextoResumo(relatorios::LinhasResumo(resumo));
  relatorios::TTotaisMovimentacao totais;
  auto relatorio = relatorios::RelatorioMovimentacaoAnalitico(mestre, opcoes, DadosEmpresa, totais);
  EXPECT_EQ(Texto(*relatorio), Esperado("movimentacao_analitica.txt"));
}

// Read a block of movements at a time, the month prints the same text whatever the block's size: one movement,
// a size that splits the entries and the exits unevenly, exactly the entries of the month, more than the month.
TEST_F(RelatoriosPdfTexto, AnalyticMovementsReadInBlocksPrintTheTextOfTheWholeMonth) {
  MesDe80Notas();
  // The same stored text as the whole-month test, so reading in blocks and reading at once are
  // held to one result.
  const std::string esperado = Esperado("movimentacao_analitica.txt");
  // With 80 movements in the month, 1 gives the most blocks and 1000 takes everything in one.
  for (int tamanho : {1, 7, 40, 1000}) {
    SCOPED_TRACE(tamanho);
    EXPECT_EQ(TextoEmBlocos(Marco(), tamanho), esperado);
  }
}

// Instalments, movements without a direction or with "-", a group that joins the items, and the second reading of
// the same blocks: each as the whole month reads.
TEST_F(RelatoriosPdfTexto, AnalyticMovementsInBlocksWithInstalmentsAndAGroupReadAsTheWholeMonth) {
  MesDe80Notas();
  // Instalment row i belongs to movement i % 80 + 1, so rows 1 and 81 are the two instalments of
  // movement 2. Movements 2 to 41 get two and the others one, which makes the number of
  // instalments vary inside a block.
  Conn().ExecScript(
      "UPDATE movimentacao SET modoMov = NULL WHERE idMovimentacao IN (3, 4, 17);"
      "UPDATE movimentacao SET modoMov = '-' WHERE idMovimentacao IN (8, 9, 61);"
      "REPLACE INTO grupo_produtos (idgrupoProduto, descricao, tipo) VALUES (2, 'LIMPEZA', 'P');"
      "UPDATE produtos SET idgrupoProduto = 2 WHERE idProduto % 3 = 0;"
      "INSERT INTO contas (idConta, tpOrigem, idOrigem, parcela, qtdeParcelas, codTipoPg, valor, dtVencimento,"
      "  idCaixa)"
      " WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 120)"
      " SELECT i, 'MOV', i % 80 + 1, i DIV 80 + 1, 2, IF(i % 2 = 0, '01', '03'), 25 + i, '2024-04-05', 1 FROM n;");
  Conn().Commit();
  relatorios::TFiltrosMovimentacao f = Marco();
  f.FormaPgto = true;
  for (const char* grupo : {"", "2"}) {
    SCOPED_TRACE(grupo);
    f.Grupo = grupo;
    db::TQueryDataSet mestre(Conn()), itens(Conn()), contas(Conn()), resumo(Conn());
    relatorios::ComandoMovimentacaoAnalitico(relatorios::kSQLMovimentacaoAnalitico, f).Abrir(mestre);
    relatorios::ComandoItensAnalitico(relatorios::kSQLItensAnalitico, f).Abrir(itens);
    relatorios::ComandoContasAnalitico(relatorios::kSQLContasAnalitico, f).Abrir(contas);
    relatorios::ComandoResumoAnalitico(relatorios::kSQLResumoAnalitico, f).Abrir(resumo);
    relatorios::TOpcoesAnalitico opcoes = Opcoes(resumo);
    opcoes.Itens = &itens;
    opcoes.Contas = &contas;
    relatorios::TTotaisMovimentacao totais;
    auto inteiro = relatorios::RelatorioMovimentacaoAnalitico(mestre, opcoes, DadosEmpresa, totais);
    // The expected text comes from the whole-month reading of this same data, not from a file, so
    // the fixture may change without a stored text to update.
    const std::string esperado = Texto(*inteiro);
    // Makes sure the instalments are really printed; if both readings left them out, the
    // comparison below would still pass.
    ASSERT_NE(esperado.find("Forma Pgto."), std::string::npos);

    relatorios::TMovimentosEmBlocos blocos(Conn(), f, relatorios::kSQLMovimentacaoAnalitico,
                                           relatorios::kSQLItensAnalitico, relatorios::kSQLContasAnalitico, 3);
    relatorios::TTotaisMovimentacao totaisBlocos;
    auto relatorio = relatorios::RelatorioMovimentacaoAnalitico(blocos, Opcoes(resumo), DadosEmpresa, totaisBlocos);
    EXPECT_EQ(Texto(*relatorio), esperado);
    // Equal texts alone would not show that the data came in pieces; the block counter does.
    EXPECT_GT(blocos.Bloco(), 10u);
    // Preparing the same report again must take the blocks back to the first one, although the
    // previous pass left them at the end.
    EXPECT_EQ(Texto(*relatorio), esperado) << "prepared again";
  }
}

}  // namespace
