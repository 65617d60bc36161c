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

class RelatoriosPdfTexto : public RelatoriosFormsTest {
 protected:
  std::string Texto(report::TReport& relatorio) {
    const std::string arquivo = (pasta / "relatorio.pdf").string();
    report::WritePdfFile(relatorio.Prepare(), relatorio.PdfInfo, arquivo);
    return testsupport::PdfText(arquivo, true);
  }
  static std::string Esperado(const std::string& nome) {
    std::ifstream in(std::string(VELMORA_SOURCE_DIR) + "/tests/reports/forms/data/" + nome, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }
};

TEST_F(RelatoriosPdfTexto, StockPositionOfSeveralGroupsReadsAsBefore) {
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
  relatorios::TFiltrosMovimentacao f;
  f.Inicio = EncodeDateTime(2024, 3, 1, 0, 0, 0);
  f.Fim = EncodeDateTime(2024, 3, 31, 23, 59, 59);
  f.Analitico = true;
  f.Resumo = true;
  db::TQueryDataSet mestre(Conn()), itens(Conn()), resumo(Conn());
  relatorios::ComandoMovimentacaoAnalitico(relatorios::kSQLMovimentacaoAnalitico, f).Abrir(mestre);
  relatorios::ComandoItensAnalitico(relatorios::kSQLItensAnalitico, f).Abrir(itens);
  relatorios::ComandoResumoAnalitico(relatorios::kSQLResumoAnalitico, f).Abrir(resumo);
  relatorios::TOpcoesAnalitico opcoes;
  opcoes.Itens = &itens;
  opcoes.Resumo = true;
  opcoes.mResumo = relatorios::TextoResumo(relatorios::LinhasResumo(resumo));
  relatorios::TTotaisMovimentacao totais;
  auto relatorio = relatorios::RelatorioMovimentacaoAnalitico(mestre, opcoes, DadosEmpresa, totais);
  EXPECT_EQ(Texto(*relatorio), Esperado("movimentacao_analitica.txt"));
}

}  // namespace
