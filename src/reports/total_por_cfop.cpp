/*
 * Builds the totals by CFOP in two steps: a command that completes a base statement with its
 * filters, and a layout over datasets supplied by the caller. The layout prints a line per row of
 * the master. When the documents are wanted too, a single detail dataset is closed, bound to the
 * current CFOP and reopened while the report prints. Both datasets are captured by reference, so
 * they must outlive the returned report.
 */
#include "reports/total_por_cfop.h"

namespace relatorios {

// Rounding happens inside the SUM, line by line, so the total adds cents that were already fixed.
// Two lines of 2 x 0.333 give 0.67 + 0.67 = 1.34, while rounding their sum 1.332 would give 1.33;
// for tipo "C" they give 0.66 + 0.66 = 1.32. The two statements below repeat this expression, and
// all copies must change together or the documents stop adding up to their CFOP.
const char* const kValorItem =
    "SUM(IF(i.tipo <> 'C', ROUND(i.qtde * i.valUn, 2), TRUNCATE(i.qtde * i.valUn, 2)) + i.valFrete + i.valSeguro + "
    "i.valOutrasDespesas)";

const char* const kSQLTotalPorCFOP =
    "SELECT c.codCfop, CONCAT(c.codCfop, ' - ', c.descricao) AS cfop,\n"
    "       SUM(IF(i.tipo <> 'C', ROUND(i.qtde * i.valUn, 2), TRUNCATE(i.qtde * i.valUn, 2)) + i.valFrete +\n"
    "           i.valSeguro + i.valOutrasDespesas) AS valor\n"
    "FROM cfops AS c\n"
    "LEFT JOIN itens AS i ON i.codCfop = c.codCfop\n"
    "JOIN movimentacao AS m ON m.idMovimentacao = i.idMovimentacao";

// Repeats the master's status filter and takes the same period, which is what lets the documents
// add up to the CFOP line above them.
const char* const kSQLDetalheCFOP =
    "SELECT m.dtMovimentacao, m.tpNota AS especie, m.serie, m.numNF, i.codCfop,\n"
    "       CONCAT(m.idPessoa, ' - ', m.nomePessoa) AS pessoa,\n"
    "       SUM(IF(i.tipo <> 'C', ROUND(i.qtde * i.valUn, 2), TRUNCATE(i.qtde * i.valUn, 2)) + i.valFrete +\n"
    "           i.valSeguro + i.valOutrasDespesas) AS valor\n"
    "FROM itens AS i\n"
    "JOIN movimentacao AS m ON m.idMovimentacao = i.idMovimentacao\n"
    "WHERE i.codCfop = :codCfop AND m.stMov = 'E' AND m.dtMovimentacao BETWEEN :inicio AND :fim\n"
    "GROUP BY m.dtMovimentacao, m.tpNota, m.serie, m.numNF\n"
    "ORDER BY m.dtMovimentacao, m.tpNota, m.serie, m.numNF";

TComandoRelatorio ComandoTotalPorCFOP(const std::string& base, TDateTime inicio, TDateTime fim,
                                      const std::string& itemCfop) {
  TComandoRelatorio c(base);
  c.Periodo("m.dtMovimentacao", inicio, fim);
  c.Condicao("m.stMov = 'E'");
  if (!ItemTodos(itemCfop)) c.Condicao("c.codCfop = :codCfop", "codCfop", Variant(ExtrairCodigo(itemCfop)));
  // Grouping and ordering come after the last condition, because SQL accepts them only behind
  // WHERE.
  c.Linha("GROUP BY c.codCfop");
  c.Linha("ORDER BY c.codCfop");
  return c;
}

std::string FiltroTotalPorCFOP(TDateTime inicio, TDateTime fim, const std::string& itemCfop) {
  return "Periodo de: " + DataBR(inicio) + " a " + DataBR(fim) + " CFOP: " + itemCfop;
}

std::unique_ptr<report::TReport> RelatorioTotalPorCFOP(db::TQueryDataSet& mestre, db::TQueryDataSet& detalhe,
                                                        bool comDetalhe, TDateTime inicio, TDateTime fim,
                                                        const TEmpresa& empresa, const std::string& filtro) {
  using report::TAlignment;
  auto r = std::make_unique<report::TReport>();
  r->Name = "frxReport";
  MontarCabecalho(*r, empresa, "Total por CFOP").Filtro->Caption = filtro;
  // The value column spans 560 to 718 (560 + 158). The detail columns below end at the same edge
  // (590 + 128 = 718), so right-aligned document values line up under the total.
  Listagem(*r, mestre, {{"CFOP", "cfop", 0, 560}, {"Total", "valor", 560, 158, TFormato::Numero, TAlignment::Right}},
           "Header2");
  if (comDetalhe) {
    const std::vector<TColuna> colunas = {{"Dt. Movim.", "dtMovimentacao", 20, 90, TFormato::Data},
                                          {"Espécie", "especie", 110, 70},
                                          {"Número", "numNF", 180, 80},
                                          {"Destinatário/Emitente", "pessoa", 260, 330},
                                          {"Valor", "valor", 590, 128, TFormato::Numero, TAlignment::Right}};
    report::TSubDetail& sub = r->AddSubDetail("DetailData1");
    // Runs while the master stands on the CFOP being printed. The dataset is closed first so that
    // Open runs the statement again with the new code; without that the previous CFOP's documents
    // would remain. The dates are copied into the closure because it runs after this function has
    // returned.
    sub.BeforePrint = [&mestre, &detalhe, inicio, fim](report::TSubDetail&, bool&) {
      detalhe.Close();
      detalhe.ParamByName("codCfop") = Variant(mestre.FieldByName("codCfop").AsString());
      detalhe.ParamByName("inicio") = Variant::Date(inicio);
      detalhe.ParamByName("fim") = Variant::Date(fim);
      detalhe.Open();
    };
    sub.OnDataRecord = RegistrosDe(detalhe);
    TitulosColunas(sub.AddBand("Header1", report::TBandType::Header, 18), colunas);
    report::TBand& linha = sub.AddBand("DetailData1", report::TBandType::Detail, 18);
    ColunasDeDados(linha, detalhe, colunas);
    Zebrar(linha);
  }
  return r;
}

}  // namespace relatorios
