/*
 * Lists products by name with group, unit and sale price, and closes with their count.
 * ComandoRelacaoSimples builds the statement; once it is open on a dataset,
 * RelatorioRelacaoSimples lays that dataset out one row per band. The report keeps a reference to
 * the dataset and reads it while printing, so the dataset must outlive the report.
 */
#include "reports/relacao_simples_produto.h"

namespace relatorios {

TComandoRelatorio ComandoRelacaoSimples(const std::string& grupo, const std::string& tabelaPreco) {
  // The price table is tested in the ON clause, so a product with no price there keeps its row and
  // falls back to p.valVenda; the same test in a WHERE would drop it.
  TComandoRelatorio c(
      "SELECT p.idProduto, CONCAT(LPAD(p.idProduto, 8, '0'), ' - ', p.nome) AS Produto,\n"
      "       IFNULL(gp.descricao, '-') AS Grupo, p.un, IFNULL(pr.valVenda, p.valVenda) AS valVenda\n"
      "FROM produtos AS p\n"
      "LEFT JOIN grupo_produtos AS gp ON gp.idgrupoProduto = p.idgrupoProduto\n"
      "LEFT JOIN precos AS pr ON pr.idProduto = p.idProduto AND pr.idTabelaPreco = :idTabelaPreco");
  // "Padrão" is no table: no price row matches.
  c.Parametro("idTabelaPreco", tabelaPreco.empty() ? Variant(int32_t{-1}) : Variant(tabelaPreco));
  // The base has no WHERE, so this condition opens one; it has to be added before the ORDER BY
  // line.
  if (!grupo.empty()) c.Condicao("p.idgrupoProduto = :idgrupoProduto", "idgrupoProduto", Variant(grupo));
  c.Linha("ORDER BY p.nome");
  return c;
}

std::unique_ptr<report::TReport> RelatorioRelacaoSimples(db::TQueryDataSet& ds, const TEmpresa& empresa,
                                                         const std::string& titulo, const std::string& filtro) {
  using report::TAlignment;
  auto r = std::make_unique<report::TReport>();
  r->Name = "frxReport";
  MontarCabecalho(*r, empresa, titulo).Filtro->Caption = filtro;
  const std::vector<TColuna> colunas = {{"Produto", "Produto", 0, 380},
                                        {"Grupo", "Grupo", 384, 200},
                                        {"UN", "un", 586, 40},
                                        {"Val. Venda", "valVenda", 628, 90, TFormato::Moeda, TAlignment::Right}};
  TitulosColunas(r->AddBand("Header1", report::TBandType::ColumnHeader, 18), colunas);
  report::TBand& dados = r->AddBand("MasterData1", report::TBandType::Detail, 18);
  ColunasDeDados(dados, ds, colunas);
  Zebrar(dados);
  r->OnDataRecord = RegistrosDe(ds);
  // The count of the products printed.
  report::TBand& rodape = r->AddBand("Footer1", report::TBandType::Summary, 22);
  rodape.Borders.Top = true;
  Rotulo(rodape, "lblQtde", "Qtde.:", 0, 4, 50, 10);
  report::TLabel& qtde = Rotulo(rodape, "qtdeProdutos", "", 52, 4, 120, 10);
  // Counted when the band prints, not when the report is built; a closed dataset prints 0.
  rodape.BeforePrint = [&ds, &qtde](report::TBand&, bool&) {
    qtde.Caption = std::to_string(ds.Active() ? ds.RecordCount() : 0);
  };
  return r;
}

}  // namespace relatorios
