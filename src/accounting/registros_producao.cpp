// The goods-exits writers beside the notes and receipts: stock on record, production and card operations.
#include "accounting/registros_familias.h"
#include "base/text_routines.h"
#include "platform/db/query.h"
#include "platform/rtl/text.h"

namespace fortes {

namespace {

// The period's own productions, for movement alias m.
const char* const kProducao =
    "m.tpNota = 'PRO' AND m.modoMov = 'E' AND m.stMov = 'E' AND m.dtMovimentacao BETWEEN :inicio AND :fim";

}  // namespace

// Builds one statement for the stock held at the end of DtFim and writes an ECP line per product
// returned. The text is put together in pieces, and the parameters bound later must match the
// pieces that were added.
void TECP::Executar() {
  std::vector<std::string> chaves;
  Separar(',', IDs, chaves);
  std::vector<int64_t> ids;
  // Blank pieces are skipped, so "12,,15" gives two ids. A list that ends up empty adds no IN
  // filter below and therefore means every product, not none.
  for (const std::string& c : chaves)
    if (!Trim(c).empty()) ids.push_back(InteiroOuZero(c));

  // Without the production module every quantity is 0: the stock sums, over every item ever moved, are not read.
  db::TQuery modulo(Conexao(),
                    "SELECT COALESCE((SELECT s.valor FROM configuracoes s WHERE s.grupo = 'ESTOQUE'"
                    " AND s.chave = 'MODULO_PRODUCAO' LIMIT 1), 'N') = 'N' AS semProducao");
  // A missing setting counts as 'N' through the COALESCE, so the module is taken as absent unless
  // the row says otherwise.
  modulo.Open();
  const bool semProducao = modulo.FieldByName("semProducao").AsInt64() != 0;
  std::string sql = "SELECT p.idProduto, p.un,\n";
  // Both branches must give the column estoqueCalc and the aliases p and g, because the WHERE, the
  // ORDER BY and the output loop are shared.
  if (semProducao) {
    sql +=
        "  0 AS estoqueCalc\n"
        "FROM produtos p\n"
        "LEFT JOIN grupo_produtos g ON g.idgrupoProduto = p.idgrupoProduto\n";
  } else {
    // Stock is entries minus exits minus components consumed: 100 in, 30 out and 20 consumed gives
    // 50. Each sum is grouped by product in its own subquery before the join; joining the raw rows
    // would multiply them, three items by two consumptions counting each several times. An item
    // counts when it has no CFOP or one whose estoque is 0; a code absent from cfops leaves
    // cf.estoque null and drops the item.
    sql +=
        "  COALESCE(i.saldo, 0) - COALESCE(c.consumo, 0) AS estoqueCalc\n"
        "FROM produtos p\n"
        "LEFT JOIN grupo_produtos g ON g.idgrupoProduto = p.idgrupoProduto\n"
        "LEFT JOIN (SELECT it.idProduto, SUM(IF(m.modoMov = 'E', it.qtde, -it.qtde)) AS saldo FROM itens it\n"
        "  JOIN movimentacao m ON m.idMovimentacao = it.idMovimentacao\n"
        "  LEFT JOIN cfops cf ON cf.codCfop = it.codCfop\n"
        "  WHERE m.stMov = 'E' AND it.cancelado = 'N' AND (cf.estoque = 0 OR it.codCfop IS NULL OR it.codCfop = '')\n"
        "    AND DATE(m.dtMovimentacao) <= :fim\n"
        "  GROUP BY it.idProduto) i ON i.idProduto = p.idProduto\n"
        "LEFT JOIN (SELECT ic.idProduto, SUM(ic.qtde) AS consumo FROM itens_composicao ic\n"
        "  JOIN movimentacao m ON m.idMovimentacao = ic.idMovimentacao\n"
        "  WHERE DATE(m.dtMovimentacao) <= :fim\n"
        "  GROUP BY ic.idProduto) c ON c.idProduto = p.idProduto\n";
  }
  // A product without a group has a null SubTipo and fails this test, so the LEFT JOIN above does
  // not bring it into the result.
  sql += "WHERE g.SubTipo IN ('00', '01', '02', '03', '04', '05', '06', '10')\n";
  if (!ids.empty()) {
    sql += "  AND p.idProduto IN (";
    // Three ids give ":k0, :k1, :k2". The binding loop below builds the same names from the same
    // indexes, so the two must change together.
    for (size_t i = 0; i < ids.size(); ++i) sql += (i ? ", :k" : ":k") + std::to_string(i);
    sql += ")\n";
  }
  sql += "ORDER BY p.idProduto";
  db::TQuery q(Conexao(), sql);
  // Only the production branch has :fim in its text, hence the same condition here. It occurs
  // twice there, once in each subquery, and is assigned once by name.
  if (!semProducao) q.ParamByName("fim") = Variant::Date(DtFim);
  for (size_t i = 0; i < ids.size(); ++i) q.ParamByName(Concat("k", std::to_string(i))) = Variant(ids[i]);
  q.Open();
  IniciarBarra(q.RecordCount());
  for (; !q.Eof(); q.Next()) {
    // The balance is written as computed: rows with zero or negative stock are not filtered out.
    Add("ECP" + GetStrTexto(Estabelecimento) + GetStrData("yyyymmdd", true, DtFim) +
        GetStrInteiro(true, q.FieldByName("idProduto").AsInt64()) +
        GetStrValor(3, true, q.FieldByName("estoqueCalc").AsCurrency()) + GetStrTexto(Texto(q, "un")));
    Passo();
  }
}

// Sums each manufactured product over the period and writes one IPR line for it, followed by its
// components. With 10 made on the 3rd and 5 on the 20th, the line carries 15 and the date and
// movement of the 3rd; productions on the same date are settled by the lowest movement id.
// Products whose sum is not positive are left out.
void TIPR::Executar() {
  // Date, movement and control code come from the product's first production of the period.
  db::TQuery q(Conexao(), std::string("SELECT f.dtMovimentacao, f.idMovimentacao, t.idProduto, p.un,\n"
                                      "  CONCAT(f.idMovimentacao, t.idProduto) AS controle, t.qtde\n"
                                      "FROM (SELECT i.idProduto, SUM(i.qtde) AS qtde FROM movimentacao m\n"
                                      "  JOIN itens i ON i.idMovimentacao = m.idMovimentacao\n"
                                      "  JOIN produtos pp ON pp.idProduto = i.idProduto\n"
                                      "  WHERE ") +
                              kProducao +
                              " AND pp.tpManufatura = 'P'\n"
                              "  GROUP BY i.idProduto HAVING SUM(i.qtde) > 0) t\n"
                              "JOIN produtos p ON p.idProduto = t.idProduto\n"
                              "JOIN movimentacao f ON f.idMovimentacao = (SELECT m.idMovimentacao FROM movimentacao m\n"
                              "  JOIN itens i ON i.idMovimentacao = m.idMovimentacao\n"
                              "  WHERE i.idProduto = t.idProduto AND " +
                              kProducao +
                              "\n  ORDER BY m.dtMovimentacao, m.idMovimentacao LIMIT 1)\n"
                              "ORDER BY t.idProduto");
  // The period condition is pasted into the statement twice, for the sum and for the first
  // production, so both places use these same two values.
  q.ParamByName("inicio") = Variant::Date(DtInicio);
  q.ParamByName("fim") = Variant::Date(DtFim);
  q.Open();
  IniciarBarra(q.RecordCount());
  for (; !q.Eof(); q.Next()) {
    const TDateTime data = q.FieldByName("dtMovimentacao").AsDateTime();
    Add("IPR" + GetStrTexto(Estabelecimento) + GetStrTexto(Texto(q, "controle")) +
        GetStrInteiro(true, q.FieldByName("idMovimentacao").AsInt64()) + GetStrData("yyyymmdd", true, data) +
        GetStrData("yyyymmdd", true, data) + GetStrTexto(Texto(q, "idProduto")) + GetStrTexto(Texto(q, "un")) +
        GetStrValor(3, true, q.FieldByName("qtde").AsCurrency()));
    // An ICS line does not name the product it was used for. Its place right after the IPR line is
    // the only link, so nothing may be added between the two.
    Componentes(q.FieldByName("idProduto").AsInt64());
    Passo();
  }
}

// Adds up each component over all the period's productions of one product: 4 used in one and 6 in
// another give a single ICS line of 10 with the earlier date. The join matches movement and item,
// so components of another product made in the same movement stay out.
void TIPR::Componentes(int64_t produzido) {
  try {
    // Per product made: a component consumed for two products shows under each with its own sum.
    db::TQuery q(Conexao(),
                 std::string("SELECT MIN(m.dtMovimentacao) AS dtMovimentacao, c.idProduto, p.un, SUM(c.qtde) AS qtde\n"
                             "FROM movimentacao m\n"
                             "JOIN itens i ON i.idMovimentacao = m.idMovimentacao\n"
                             "JOIN itens_composicao c ON c.idMovimentacao = i.idMovimentacao\n"
                             "  AND c.idMovimentacaoItem = i.idMovimentacaoItem\n"
                             "JOIN produtos p ON p.idProduto = c.idProduto\n"
                             "WHERE i.idProduto = :produzido AND ") +
                     kProducao +
                     "\nGROUP BY c.idProduto, p.un HAVING SUM(c.qtde) > 0\n"
                     "ORDER BY c.idProduto");
    q.ParamByName("produzido") = Variant(produzido);
    q.ParamByName("inicio") = Variant::Date(DtInicio);
    q.ParamByName("fim") = Variant::Date(DtFim);
    // The lone "|" is an empty field between the component's id and its unit.
    for (q.Open(); !q.Eof(); q.Next())
      Add("ICS" + GetStrData("yyyymmdd", true, q.FieldByName("dtMovimentacao").AsDateTime()) +
          GetStrInteiro(true, q.FieldByName("idProduto").AsInt64()) + "|" + GetStrTexto(Texto(q, "un")) +
          GetStrValor(3, true, q.FieldByName("qtde").AsCurrency()));
  } catch (const std::exception& e) {
    // A failure is recorded and not passed on, so the remaining products are still exported. ICS
    // lines added before it stay in the output.
    Erros.push_back(std::string("ICS: ") + e.what());
  }
}

// Writes one line per person and month, with the receivables of tPag 3 and tPag 4 summed side by
// side: 100 and 50 of the first and 30 of the second in one month give 150 and 30. A null status
// counts as not cancelled. The order uses the earliest date because mesAno is text, where "012025"
// would sort before "122024".
void TOCC::Executar() {
  // Only the period's days count, so two partial periods of one month never report a receivable twice.
  db::TQuery q(Conexao(),
               "SELECT c.idPessoa, DATE_FORMAT(c.dtLancamento, '%m%Y') AS mesAno,\n"
               "  SUM(IF(t.tPag = 3, c.valor, NULL)) AS credito, SUM(IF(t.tPag = 4, c.valor, NULL)) AS debito\n"
               "FROM pessoas p\n"
               "JOIN contas c ON c.idPessoa = p.idPessoa\n"
               "JOIN tipo_pg t ON t.codTipoPg = c.codTipoPg\n"
               "WHERE p.tpFinanceira = 'S' AND c.tipo = 'C' AND COALESCE(c.status, '') <> 'C' AND t.tPag IN (3, 4)\n"
               "  AND DATE(c.dtLancamento) BETWEEN :inicio AND :fim\n"
               "GROUP BY c.idPessoa, mesAno\n"
               "ORDER BY c.idPessoa, MIN(c.dtLancamento)");
  q.ParamByName("inicio") = Variant::Date(DtInicio);
  q.ParamByName("fim") = Variant::Date(DtFim);
  q.Open();
  IniciarBarra(q.RecordCount());
  for (; !q.Eof(); q.Next()) {
    // A month with only one of the two kinds has a null sum for the other, as the IF yields null
    // and not zero; the line is still written with both fields.
    Add("OCC" + GetStrTexto(Estabelecimento) + GetStrTexto(Texto(q, "mesAno")) +
        GetStrInteiro(true, q.FieldByName("idPessoa").AsInt64()) +
        GetStrValor(2, true, q.FieldByName("credito").AsCurrency()) +
        GetStrValor(2, true, q.FieldByName("debito").AsCurrency()));
    Passo();
  }
}

}  // namespace fortes
