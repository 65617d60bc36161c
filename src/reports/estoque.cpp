/*
 * Computes the stock of each product in SQL and lays the rows out by group with optional values
 * and totals. ComandoEstoque supplies the column names that RelatorioEstoque looks up, so a
 * renamed alias must change in both. The rows must arrive sorted by grupo, because the layout
 * starts a group when that key changes. The report reads the dataset while it prints, so the
 * dataset must outlive it.
 */
#include "reports/estoque.h"

namespace relatorios {

// The balance is entries minus exits minus the quantities in itens_composicao: 10 in, 3 out and 2
// in compositions leave 5. With the setting at "N", a product whose tpManufatura is a value other
// than "T" gets 0 without any summing.
TComandoRelatorio ComandoEstoque(const TFiltrosEstoque& f) {
  // A chosen stock location must narrow both the movement and the composition sums, or the balance
  // would mix locations.
  const bool local = !f.Estoque.empty();
  // Own production counts only with the setting on; a missing row reads "N".
  const std::string saldo =
      "IF(IFNULL((SELECT cfg.valor FROM configuracoes AS cfg WHERE cfg.grupo = 'ESTOQUE'\n"
      "                  AND cfg.chave = 'CALCULAR_PRODUCAO_PROPRIA' LIMIT 1), 'N') = 'N' AND p.tpManufatura <> 'T', 0,\n"
      "   IFNULL((SELECT SUM(IF(m.modoMov = 'E', i.qtde, -i.qtde))\n"
      "           FROM itens AS i\n"
      "           JOIN movimentacao AS m ON m.idMovimentacao = i.idMovimentacao\n"
      "           LEFT JOIN cfops AS cf ON cf.codCfop = i.codCfop\n"
      "           WHERE i.idProduto = p.idProduto AND i.cancelado = 'N' AND m.stMov = 'E'\n"
      "             AND (cf.estoque = 0 OR IFNULL(i.codCfop, '') = '') AND gp.tipo <> 'S'" +
      std::string(local ? " AND i.idEstoque = :idEstoque" : "") +
      "), 0)\n"
      "   - IFNULL((SELECT SUM(ic.qtde) FROM itens_composicao AS ic WHERE ic.idProduto = p.idProduto" +
      std::string(local ? " AND ic.idEstoque = :idEstoqueComposicao" : "") + "), 0))";
  // The inner select names the computed stock once, so the outer one can multiply it by the price
  // without repeating the subqueries.
  TComandoRelatorio c(
      "SELECT e.grupo, e.idProduto, e.nome, e.un, e.EstoqueMin, e.valVenda, e.estoque * e.valVenda AS subTotal,\n"
      "       e.estoque\n"
      "FROM (SELECT IFNULL(gp.descricao, '') AS grupo, p.idProduto, p.nome, p.un, p.EstoqueMin,\n"
      "             IFNULL(pr.valVenda, p.valVenda) AS valVenda,\n"
      "             " +
      saldo +
      " AS estoque\n"
      "      FROM produtos AS p\n"
      "      LEFT JOIN grupo_produtos AS gp ON gp.idgrupoProduto = p.idgrupoProduto\n"
      "      LEFT JOIN precos AS pr ON pr.idProduto = p.idProduto AND pr.idTabelaPreco = :idTabelaPreco\n"
      "      WHERE 1 = 1");
  // The join holds this marker in all cases, so it is bound even without a price table. Where the
  // join finds no row, IFNULL falls back to the product's own price.
  c.Parametro("idTabelaPreco", f.TabelaPreco.empty() ? Variant(int32_t{-1}) : Variant(f.TabelaPreco));
  // These markers are in the text just when a location was chosen, so binding follows the same
  // test.
  if (local) {
    c.Parametro("idEstoque", Variant(f.Estoque));
    c.Parametro("idEstoqueComposicao", Variant(f.Estoque));
  }
  // The filters belong to the inner select and must be added before the line that closes it.
  if (!f.Grupo.empty()) c.Condicao("p.idgrupoProduto = :idgrupoProduto", "idgrupoProduto", Variant(f.Grupo));
  if (!f.Marca.empty()) c.Condicao("p.idMarca = :idMarca", "idMarca", Variant(f.Marca));
  if (!f.Status.empty()) c.Condicao("p.status = :status", "status", Variant(f.Status));
  c.Linha(") AS e");
  // The grouping in RelatorioEstoque relies on this order; unsorted rows would split a group into
  // several.
  c.Linha("ORDER BY e.grupo, e.nome");
  return c;
}

std::unique_ptr<report::TReport> RelatorioEstoque(db::TQueryDataSet& ds, const TEmpresa& empresa,
                                                   const std::string& situacao, bool valores) {
  using report::TAlignment;
  auto r = std::make_unique<report::TReport>();
  r->Name = "frxReport";
  report::TReport& rel = *r;
  MontarCabecalho(rel, empresa, "Posição do Estoque").Filtro->Caption = "Situação dos Produtos: " + situacao;
  std::vector<TColuna> colunas = {{"ID", "idProduto", 0, 60},
                                  {"Nome", "nome", 62, 300},
                                  {"Unid.", "un", 364, 40},
                                  {"Estoq. Min", "EstoqueMin", 404, 70, TFormato::Quantidade, TAlignment::Right},
                                  {"Estoq. Atual", "estoque", 474, 70, TFormato::Quantidade, TAlignment::Right}};
  // subTotal must stay the last column pushed, since the totals below take their position from
  // colunas.back().
  if (valores) {
    colunas.push_back({"Val.Venda", "valVenda", 546, 80, TFormato::Numero, TAlignment::Right});
    colunas.push_back({"SubTotal", "subTotal", 628, 90, TFormato::Numero, TAlignment::Right});
  }
  // Each group's rows between its header, kept with them and repeated on the pages they go on to, and its
  // total.
  report::TGroup& porGrupo = rel.AddGroup("grupo", [&ds] { return ds.FieldByName("grupo").AsString(); });
  porGrupo.KeepTogether = true;
  porGrupo.ReprintOnNewPage = true;
  report::TBand& cabecalho = porGrupo.AddHeader("GroupHeader1", 38);
  report::TLabel& grupo = cabecalho.Add<report::TLabel>("grupo", 0, 2, 500, 16);
  grupo.Font.Bold = true;
  // Titles take Left and Width from the same list as the data cells, which keeps them aligned.
  for (const TColuna& c : colunas) {
    report::TLabel& l = cabecalho.Add<report::TLabel>("tit_" + c.Campo, c.Left, 20, c.Width, 16);
    l.Caption = c.Titulo;
    l.Alignment = c.Alinhamento;
    l.Font.Bold = true;
    l.Font.Size = 8;
  }
  // The key is known at print time, so the caption is set here. The captured references point to
  // parts of the report itself.
  cabecalho.BeforePrint = [&porGrupo, &grupo](report::TBand&, bool&) { grupo.Caption = "Grupo: " + porGrupo.CurrentKey(); };
  report::TBand& dados = rel.AddBand("MasterData2", report::TBandType::Detail, 18);
  ColunasDeDados(dados, ds, colunas);
  Zebrar(dados);
  rel.OnDataRecord = RegistrosDe(ds);
  if (valores) {
    auto subTotal = [&ds] {
      const db::TDataField& f = ds.FieldByName("subTotal");
      // A null value counts as 0 in both totals.
      return f.IsNull() ? 0.0 : f.AsFloat();
    };
    report::TAggregate& doGrupo = rel.AddSum("TotalDoGrupo", dados, subTotal);
    report::TAggregate& geral = rel.AddSum("TotalGeral", dados, subTotal);
    report::TBand& rodape = porGrupo.AddFooter("GroupFooter1", 22);
    // Clears the group sum once its footer has printed; the overall sum has no reset. Groups worth
    // 100 and 50 print 100, 50 and then 150.
    doGrupo.ResetAfter = &rodape;
    // A reference into the vector: pushing another column after this could reallocate it and leave
    // the reference dangling.
    const TColuna& somada = colunas.back();
    Totalizador(rodape, rel.Page.PrintableWidthPixels(), "Total do Grupo:",
                [&doGrupo] { return NumeroBR(doGrupo.Value()); }, &somada);
    Totalizador(rel, "ReportSummary1", report::TBandType::Summary, "Total Geral:",
                [&geral] { return NumeroBR(geral.Value()); }, &somada);
  }
  return r;
}

}  // namespace relatorios
