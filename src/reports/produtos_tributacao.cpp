/*
 * Lists products with their tax settings and prices, several lines of labelled fields per product,
 * and ends with a product count. ComandoProdutosTributacao turns the chosen filters into the
 * query, whose column names RelatorioProdutosTributacao then reads by text, so renaming a column
 * means changing both. The PIS and COFINS choice lists are derived from the exit codes of the
 * PIS/COFINS report, and the COFINS list is built on top of the PIS one. Two further statements
 * look up products and NCM codes.
 */
#include "reports/produtos_tributacao.h"

#include "reports/pis_cofins.h"

namespace relatorios {

// Ends in a comma on purpose: ComandoProdutosTributacao appends the valVenda column and the FROM
// clause, so this text is not a complete statement and any replacement base must end the same way.
const char* const kSQLProdutosTributacao =
    "SELECT p.idProduto, p.nome, CONCAT(LPAD(p.idProduto, '8', '0'), ' - ', p.nome) AS Produto,\n"
    "       CONCAT(LPAD(p.idgrupoProduto, '3', '0'), ' - ', g.descricao) AS Grupo, p.idgrupoProduto, g.descricao,\n"
    "       p.status, p.ncm, p.un, p.cstICMS, p.pRedICMS, p.pICMS, p.pAgrICMSST, p.pRedICMSST, p.pICMSST,\n"
    "       p.cstPIS, p.pPIS, p.natReceitaPIS, p.cstCOFINS, p.pCOFINS, p.natReceitaCOFINS, p.valCompra,";

// LIKE "%%" matches any value that is not null, so as written every product is listed, since its
// id alone satisfies the OR. The left joins keep products that have no group or stock row, and a
// product with several stock rows appears once for each.
const char* const kSQLBuscaProdutosTributacao =
    "SELECT p.idProduto AS ID, p.nome AS Produto, p.referencia AS `Referência`, g.descricao AS Grupo,\n"
    "       pe.estoque AS Estoque, p.descricao AS `Descrição`, p.valCompra AS `Val. Compra`,\n"
    "       p.valVenda AS `Val. Venda`\n"
    "FROM produtos AS p\n"
    "LEFT JOIN grupo_produtos AS g ON g.idgrupoProduto = p.idgrupoProduto\n"
    "LEFT JOIN produtos_estoque AS pe ON pe.idProduto = p.idProduto\n"
    "WHERE p.idProduto LIKE \"%%\" OR p.nome LIKE \"%%\" OR g.descricao LIKE \"%%\" OR p.descricao LIKE \"%%\"\n"
    "   OR p.referencia LIKE \"%%\" OR p.valCompra LIKE \"%%\" OR p.valVenda LIKE \"%%\"\n"
    "ORDER BY p.idProduto";

const char* const kSQLBuscaNcm =
    "SELECT codNcm AS NCM, descricao AS `Descrição` FROM ncm\n"
    "WHERE codNcm LIKE \"%%\" OR descricao LIKE \"%%\"\n"
    "ORDER BY codNcm";

std::vector<std::string> CstPisProdutos() {
  std::vector<std::string> lista = {"Todos"};
  for (const std::string& item : CstPisCofinsSaida())
    if (item.rfind("[05]", 0) != 0) lista.push_back(item);
  return lista;
}

std::vector<std::string> CstCofinsProdutos() {
  std::vector<std::string> lista = CstPisProdutos();
  lista.insert(lista.begin() + 3,
               "[03] Operação Tributável (base de cálculo = quantidade vendida x alíquota por unidade de produto)");
  return lista;
}

TComandoRelatorio ComandoProdutosTributacao(const std::string& base, const TFiltrosTributacao& f, int crt) {
  // The price table is tested in the ON clause, not in WHERE, so a product without a price there
  // is still listed and IFNULL falls back to its own valVenda. The leading line break separates
  // the column from the base's closing comma.
  TComandoRelatorio c(base +
                      "\n       IFNULL(pr.valVenda, p.valVenda) AS valVenda\n"
                      "FROM produtos AS p\n"
                      "LEFT JOIN grupo_produtos AS g ON g.idgrupoProduto = p.idgrupoProduto\n"
                      "LEFT JOIN precos AS pr ON pr.idProduto = p.idProduto AND pr.idTabelaPreco = :idTabelaPreco");
  // "Padrão" is no table: no price row matches.
  c.Parametro("idTabelaPreco", f.TabelaPreco.empty() ? Variant(int32_t{-1}) : Variant(f.TabelaPreco));
  // A chosen product overrides the other filters: group, NCM, status and tax codes are ignored,
  // though the price table still applies.
  if (!f.Produto.empty()) {
    c.Condicao("p.idProduto = :idProduto", "idProduto", Variant(f.Produto));
  } else {
    if (!f.Grupo.empty()) c.Condicao("p.idgrupoProduto = :idgrupoProduto", "idgrupoProduto", Variant(f.Grupo));
    if (!f.Ncm.empty()) c.Condicao("p.ncm = :ncm", "ncm", Variant(f.Ncm));
    if (!f.Status.empty()) c.Condicao("p.status = :status", "status", Variant(f.Status));
    // With crt 3 the first character of the stored code is skipped and the next two are compared,
    // so "060" matches the filter "60". For any other crt the whole stored code must equal the
    // filter.
    if (!f.CstIcms.empty())
      c.Condicao(crt == 3 ? "SUBSTRING(p.cstICMS, 2, 2) = :cstICMS" : "p.cstICMS = :cstICMS", "cstICMS",
                 Variant(f.CstIcms));
    if (!f.CstPis.empty()) c.Condicao("p.cstPIS = :cstPIS", "cstPIS", Variant(f.CstPis));
    if (!f.CstCofins.empty()) c.Condicao("p.cstCOFINS = :cstCOFINS", "cstCOFINS", Variant(f.CstCofins));
  }
  c.Linha("ORDER BY p.idProduto");
  return c;
}

// Takes the display texts of the choices, not the codes used in the query. The NCM and CST texts
// pass through Esquerda with limits of 20 or 15, while product, group and status go in whole.
std::string FiltroProdutosTributacao(const std::string& produto, const std::string& grupo, const std::string& ncm,
                                     const std::string& status, const std::string& icms, const std::string& pis,
                                     const std::string& cofins) {
  return "Produto: " + produto + ", Grupo: " + grupo + ", NCM: " + Esquerda(ncm, 20) + ", Status: " + status +
         ", CST ICMS: " + Esquerda(icms, 20) + ", CST PIS: " + Esquerda(pis, 15) +
         ", CST COFINS: " + Esquerda(cofins, 15);
}

std::unique_ptr<report::TReport> RelatorioProdutosTributacao(db::TQueryDataSet& ds, const TEmpresa& empresa,
                                                             const std::string& filtro) {
  auto r = std::make_unique<report::TReport>();
  r->Name = "frxReport";
  r->Page.SetOrientation(report::TOrientation::Landscape);
  MontarCabecalho(*r, empresa, "Produto por Tributação").Filtro->Caption = filtro;
  // The band's 96 units hold five rows, at 2, 20, 38, 56 and 74. The rightmost field ends at 926 +
  // 121 = 1047, which is why the page is set to landscape. Another row needs a taller band.
  report::TBand& produto = r->AddBand("MasterData1", report::TBandType::Detail, 96);
  produto.Borders.Bottom = true;
  produto.Borders.Color = report::clSilver;
  const TFormato dinheiro = TFormato::Moeda, taxa = TFormato::Numero;
  CamposRotulados(produto, ds,
                  {{"Produto:", "Produto", 0, 2, 420, TFormato::Texto, 56},
                   {"UN:", "un", 424, 2, 60, TFormato::Texto, 24},
                   {"NCM:", "ncm", 488, 2, 110, TFormato::Texto, 32},
                   {"Grupo:", "Grupo", 600, 2, 200, TFormato::Texto, 42},
                   {"Val. Compra:", "valCompra", 804, 2, 120, dinheiro, 70},
                   {"Val. Venda:", "valVenda", 926, 2, 121, dinheiro, 62},
                   {"CST ICMS/CSOSN:", "cstICMS", 20, 38, 150, TFormato::Texto, 96},
                   {"ICMS %:", "pICMS", 190, 38, 130, taxa, 60},
                   {"Red. ICMS %:", "pRedICMS", 340, 38, 150, taxa, 76},
                   {"ICMS ST %:", "pICMSST", 510, 38, 150, taxa, 64},
                   {"Agr. ICMS ST %:", "pAgrICMSST", 680, 38, 160, taxa, 92},
                   {"Red. ICMS ST %:", "pRedICMSST", 860, 38, 160, taxa, 92},
                   {"CST PIS:", "cstPIS", 20, 56, 150, TFormato::Texto, 96},
                   {"PIS %:", "pPIS", 190, 56, 130, taxa, 60},
                   {"Nat. Receita PIS:", "natReceitaPIS", 340, 56, 200, TFormato::Texto, 124},
                   {"CST COFINS:", "cstCOFINS", 20, 74, 150, TFormato::Texto, 96},
                   {"COFINS %:", "pCOFINS", 190, 74, 130, taxa, 60},
                   {"Nat. Receita COFINS:", "natReceitaCOFINS", 340, 74, 200, TFormato::Texto, 124}});
  // Fills the row at 20, left free between the product's own data at 2 and the tax fields that
  // start at 38.
  Rotulo(produto, "lblTributacao", "Tributação", 0, 20, 200);
  r->OnDataRecord = RegistrosDe(ds);
  report::TBand& resumo = r->AddBand("ReportSummary1", report::TBandType::Summary, 24);
  report::TLabel& quantidade = resumo.Add<report::TLabel>("lblQuantidade", 0, 4, 400, 16);
  quantidade.Font.Bold = true;
  // The number of products printed.
  resumo.BeforePrint = [&ds, &quantidade](report::TBand&, bool&) {
    // The count is read when the summary band is about to print, not when the report is built, and
    // a closed dataset gives 0. Both ds and the label are held by reference, so the dataset must
    // live as long as the report.
    quantidade.Caption = "Quantidade de Produtos: " + std::to_string(ds.Active() ? ds.RecordCount() : 0);
  };
  return r;
}

}  // namespace relatorios
