#include "reports/estoque.h"

namespace relatorios {

TComandoRelatorio ComandoEstoque(const TFiltrosEstoque& f) {
  const bool local = !f.Estoque.empty();
  // Own production counts only with the setting on; a missing row reads "N".
  const std::string saldo =
      "IF(IFNULL((SELECT cfg.valor FROM configuracoes AS cfg WHERE cfg.grupo = 'ESTOQUE'\n"
      "                  AND cfg.chave = 'CALCULAR_PRODUCAO_PROPRIA' LIMIT 1), 'N') = 'N' AND p.tpManufatura <> 'T', "
      "0,\n"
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
  c.Parametro("idTabelaPreco", f.TabelaPreco.empty() ? Variant(int32_t{-1}) : Variant(f.TabelaPreco));
  if (local) {
    c.Parametro("idEstoque", Variant(f.Estoque));
    c.Parametro("idEstoqueComposicao", Variant(f.Estoque));
  }
  if (!f.Grupo.empty()) c.Condicao("p.idgrupoProduto = :idgrupoProduto", "idgrupoProduto", Variant(f.Grupo));
  if (!f.Marca.empty()) c.Condicao("p.idMarca = :idMarca", "idMarca", Variant(f.Marca));
  if (!f.Status.empty()) c.Condicao("p.status = :status", "status", Variant(f.Status));
  c.Linha(") AS e");
  c.Linha("ORDER BY e.grupo, e.nome");
  return c;
}

namespace {

// The group of a row; outside the rows a text no group has, so the first and last rows always change group.
std::string Grupo(db::TQueryDataSet& ds, int registro) {
  return registro < 1 || registro > ds.RecordCount() ? std::string("\x01")
                                                     : ds.RowValue(registro, ds.FieldIndex("grupo")).AsString();
}

}  // namespace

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
  if (valores) {
    colunas.push_back({"Val.Venda", "valVenda", 546, 80, TFormato::Numero, TAlignment::Right});
    colunas.push_back({"SubTotal", "subTotal", 628, 90, TFormato::Numero, TAlignment::Right});
  }
  // Group header and footer around each run of rows of one group.
  report::TBand& cabecalho = rel.AddBand("GroupHeader1", report::TBandType::Detail, 38);
  report::TLabel& grupo = cabecalho.Add<report::TLabel>("grupo", 0, 2, 500, 16);
  grupo.Font.Bold = true;
  for (const TColuna& c : colunas) {
    report::TLabel& l = cabecalho.Add<report::TLabel>("tit_" + c.Campo, c.Left, 20, c.Width, 16);
    l.Caption = c.Titulo;
    l.Alignment = c.Alinhamento;
    l.Font.Bold = true;
    l.Font.Size = 8;
  }
  cabecalho.BeforePrint = [&ds, &rel, &grupo](report::TBand&, bool& imprimir) {
    const int n = rel.RecordNumber();
    imprimir = n == 1 || Grupo(ds, n - 1) != Grupo(ds, n);
    grupo.Caption = "Grupo: " + Grupo(ds, n);
  };
  report::TBand& dados = rel.AddBand("MasterData2", report::TBandType::Detail, 18);
  ColunasDeDados(dados, ds, colunas);
  Zebrar(dados);
  rel.OnDataRecord = RegistrosDe(ds);
  if (valores) {
    report::TBand& rodape = Totalizador(rel, "GroupFooter1", report::TBandType::Detail, "Total do Grupo:", [&ds, &rel] {
      double total = 0;
      const std::string atual = Grupo(ds, rel.RecordNumber());
      const int campo = ds.FieldIndex("subTotal");
      for (int i = 1; i <= ds.RecordCount(); ++i)
        if (Grupo(ds, i) == atual && !ds.RowValue(i, campo).IsNull()) total += ds.RowValue(i, campo).AsFloat();
      return NumeroBR(total);
    });
    rodape.BeforePrint = [&ds, &rel, valor = rodape.BeforePrint](report::TBand& b, bool& imprimir) {
      const int n = rel.RecordNumber();
      imprimir = Grupo(ds, n + 1) != Grupo(ds, n);
      if (imprimir) valor(b, imprimir);
    };
    Totalizador(rel, "ReportSummary1", report::TBandType::Summary,
                "Total Geral:", [&ds] { return NumeroBR(Soma(ds, "subTotal")); });
  }
  return r;
}

}  // namespace relatorios
