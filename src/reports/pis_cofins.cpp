/*
 * Prints a product list with quantity and value summed for one direction, period and PIS code.
 * ComandoPisCofins completes the base SELECT with conditions and grouping, and RelatorioPisCofins
 * lays out a dataset that must carry that query's produto, ncm, qtde and subTotal columns. The
 * exit code list also feeds the product taxation report, which depends on its prefixes and order.
 */
#include "reports/pis_cofins.h"

#include "entities/cst.h"

namespace relatorios {

const char* const kSQLPisCofins =
    "SELECT CONCAT(i.idProduto, ' - ', p.nome) AS produto, p.ncm, SUM(i.qtde) AS qtde, SUM(i.subTotal) AS subTotal\n"
    "FROM itens AS i\n"
    "JOIN movimentacao AS m ON m.idMovimentacao = i.idMovimentacao\n"
    "JOIN produtos AS p ON p.idProduto = i.idProduto";

// Built on the first call and kept for the rest of the program, so the returned reference stays
// valid. CstCofinsProdutos inserts "[03]" at a fixed position counted from this list, so a new
// entry ahead of "[04]" would misplace it.
const std::vector<std::string>& CstPisCofinsSaida() {
  static const std::vector<std::string> lista = {
      "[01] Operação Tributável (base de cálculo = valor da operação alíquota normal (cumulativo/não cumulativo))",
      "[02] Operação Tributável (base de cálculo = valor da operação (alíquota diferenciada))",
      "[04] Operação Tributável (tributação monofásica (alíquota zero))",
      "[05] Operação Tributável - (Substituição Tributária)",
      "[06] Operação Tributável (alíquota zero)",
      "[07] Operação Isenta da Contribuição",
      "[08] Operação Sem Incidência da Contribuição",
      "[09] Operação com Suspensão da Contribuição",
      "[49] Outras Operações de Saída",
      "[99] Outras Operações"};
  return lista;
}

std::vector<std::string> CstPisCofinsEntrada() {
  // The registry's entry codes, with "[99]" under every regime: an item of any regime may carry it.
  std::vector<std::string> lista = TCst::CstPisCofinsEntrada();
  // The empty test must come first, because back() needs an element. rfind with position 0 is a
  // prefix test, and only the last entry is looked at.
  if (lista.empty() || lista.back().rfind("[99]", 0) != 0) lista.emplace_back("[99] Outras Operações");
  return lista;
}

TComandoRelatorio ComandoPisCofins(const std::string& base, const std::string& modo, TDateTime inicio, TDateTime fim,
                                   const std::string& cst) {
  TComandoRelatorio c(base);
  c.Condicao("m.modoMov = :modoMov", "modoMov", Variant(modo));
  c.Condicao("m.stMov = 'E'");
  c.Periodo("m.dtMovimentacao", inicio, fim);
  c.Condicao("i.cstPIS = :cstPIS", "cstPIS", Variant(cst));
  // The SELECT sums qtde and subTotal, so this grouping is what gives one row per product; it has
  // to follow the conditions and precede ORDER BY.
  c.Linha("GROUP BY i.idProduto");
  c.Linha("ORDER BY i.idProduto");
  return c;
}

std::string FiltroPisCofins(TDateTime inicio, TDateTime fim, const std::string& itemCst) {
  return "Periodo de:" + DataBR(inicio) + " a " + DataBR(fim) + " CST: " + itemCst;
}

std::string TituloPisCofins(const std::string& itemOperacao) {
  return "Relatório de Tributação PIS\\COFINS-" + itemOperacao;
}

std::unique_ptr<report::TReport> RelatorioPisCofins(db::TQueryDataSet& ds, const TEmpresa& empresa,
                                                     const std::string& titulo, const std::string& filtro) {
  auto r = std::make_unique<report::TReport>();
  r->Name = "frxReport";
  const TCabecalho cabecalho = MontarCabecalho(*r, empresa, titulo);
  cabecalho.Filtro->Caption = filtro;
  using report::TAlignment;
  const std::vector<TColuna> colunas = {{"Produto", "produto", 0, 440},
                                        {"NCM", "ncm", 450, 90},
                                        {"Quantidade", "qtde", 540, 80, TFormato::Quantidade, TAlignment::Right},
                                        {"SubTotal", "subTotal", 620, 98, TFormato::Numero, TAlignment::Right}};
  Listagem(*r, ds, colunas);
  // The lambda holds ds by reference, so the dataset must outlive the report. The last column goes
  // with the total, so SubTotal has to stay last in colunas.
  Totalizador(*r, "ReportSummary1", report::TBandType::Summary, "Total Geral: ",
              [&ds] { return NumeroBR(Soma(ds, "subTotal")); }, &colunas.back());
  return r;
}

}  // namespace relatorios
