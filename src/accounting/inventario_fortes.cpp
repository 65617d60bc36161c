/*
 * Computes each product's stock on a date in a single SQL statement and derives the inventory
 * figures from the rows. ConsultarInventario assembles the statement from the filter, binds its
 * parameters and returns plain rows. The remaining functions need no database: they work out the
 * base, the ICMS and the adjusted quantity, and ItemInventario combines the first two with a row
 * to fill the item to export.
 */
#include "accounting/inventario_fortes.h"

#include <algorithm>
#include <charconv>

#include "accounting/dto_iiv.h"
#include "entities/calculo.h"
#include "platform/db/query.h"
#include "platform/rtl/text.h"

namespace fortes {

namespace {

// ":c0, :c1 …", one bound parameter per code.
std::string ListaParametros(size_t quantidade) {
  // Three codes give ":c0, :c1, :c2", the names that ConsultarInventario binds. Zero codes give an
  // empty text, which IN () cannot take, so the callers test for codes first.
  std::string lista;
  for (size_t i = 0; i < quantidade; ++i) lista += (i ? ", :c" : ":c") + std::to_string(i);
  return lista;
}

// TRoundToRange is a power of ten, so 2 decimals are passed as -2.
Currency Arredondar(double valor, int casas) {
  return Currency::FromDouble(TCalculo::Arredondamento(valor, static_cast<TRoundToRange>(-casas)));
}

}  // namespace

std::vector<TLinhaInventario> ConsultarInventario(db::TConnection& conexao, const TFiltroInventario& filtro) {
  const bool codigos = !filtro.Csts.empty();
  std::string sql = "SELECT p.idProduto, p.nome, p.un, p.cstICMS, p.pICMS, ";
  // Without an entry item the product has no extra cost: its purchase price stands alone.
  sql += filtro.PrecoCusto ? "p.valCompra + COALESCE(calcPreco.preco, 0)" : "p.valCompra";
  // Each sum is grouped by product before it is joined, so the joins do not multiply quantities,
  // and COALESCE turns a missing sum into 0. Entries of 10, exits of 4 and 1 used in compositions
  // leave 5. An item without a CFOP counts; one whose CFOP is not in cfops does not, because
  // c.estoque is then NULL.
  sql +=
      " AS Preco,\n"
      "  COALESCE(calcMov.qtde, 0) - COALESCE(calcComp.qtde, 0) AS estoqueCalc\n"
      "FROM produtos AS p\n"
      "LEFT JOIN (SELECT i.idProduto, SUM(CASE WHEN m.modoMov = 'E' THEN i.qtde ELSE -i.qtde END) AS qtde\n"
      "  FROM itens AS i\n"
      "  JOIN movimentacao AS m ON m.idMovimentacao = i.idMovimentacao AND m.stMov = 'E'\n"
      "  LEFT JOIN cfops AS c ON c.codCfop = i.codCfop\n"
      "  WHERE i.cancelado = 'N' AND m.dtMovimentacao <= :data\n"
      "    AND (c.estoque = 0 OR i.codCfop IS NULL OR i.codCfop = '')\n";
  // Placed inside the sum, this filter changes the quantity: movements with other codes do not
  // count. The registry filter further down picks products and leaves their quantities whole.
  if (!filtro.CstCadastro && codigos) sql += "    AND i.cstICMS IN (" + ListaParametros(filtro.Csts.size()) + ")\n";
  sql +=
      "  GROUP BY i.idProduto) calcMov ON calcMov.idProduto = p.idProduto\n"
      "LEFT JOIN (SELECT i.idProduto, SUM(i.qtde) AS qtde\n"
      "  FROM itens_composicao i\n"
      "  JOIN movimentacao m ON m.idMovimentacao = i.idMovimentacao\n"
      "  WHERE m.dtMovimentacao <= :data\n"
      "  GROUP BY i.idProduto) calcComp ON calcComp.idProduto = p.idProduto\n";
  // Freight 10, other expenses 5 and IPI 15 on a quantity of 20 add 1.50 to the purchase price.
  if (filtro.PrecoCusto)
    // The latest entry item of each product: the latest date, then the highest item key.
    sql +=
        "LEFT JOIN (SELECT u.idProduto, COALESCE((u.valFrete + u.valOutrasDespesas + u.vIpi) / u.qtde, 0) AS preco\n"
        "  FROM (SELECT i.idProduto, i.valFrete, i.valOutrasDespesas, i.vIpi, i.qtde,\n"
        "          ROW_NUMBER() OVER (PARTITION BY i.idProduto\n"
        "                             ORDER BY m.dtMovimentacao DESC, i.idMovimentacaoItem DESC) AS ordem\n"
        "        FROM itens AS i\n"
        "        JOIN movimentacao AS m ON m.idMovimentacao = i.idMovimentacao\n"
        "        WHERE m.modoMov = 'E' AND m.stMov = 'E') u\n"
        "  WHERE u.ordem = 1) calcPreco ON calcPreco.idProduto = p.idProduto\n";
  // Lets each optional condition below start with AND.
  sql += "WHERE 1 = 1\n";
  if (filtro.CstCadastro && codigos) sql += "  AND p.cstICMS IN (" + ListaParametros(filtro.Csts.size()) + ")\n";
  if (filtro.SomenteAtivos) sql += "  AND p.status = 'A'\n";
  // HAVING, because WHERE cannot see the alias estoqueCalc.
  sql += "HAVING estoqueCalc > 0\nORDER BY p.idProduto";

  db::TQuery q(conexao, sql);
  // Bound once by name for both places where :data stands.
  q.ParamByName("data") = Variant::DateTime(DateOf(filtro.Data));
  if (codigos)
    for (size_t i = 0; i < filtro.Csts.size(); ++i)
      q.ParamByName(Concat("c", std::to_string(i))) = Variant(filtro.Csts[i]);
  q.Open();
  std::vector<TLinhaInventario> linhas;
  for (; !q.Eof(); q.Next()) {
    TLinhaInventario l;
    l.IdProduto = q.FieldByName("idProduto").AsInt64();
    l.Nome = q.FieldByName("nome").AsString();
    l.Unidade = q.FieldByName("un").AsString();
    l.CstIcms = q.FieldByName("cstICMS").AsString();
    l.Estoque = q.FieldByName("estoqueCalc").AsCurrency();
    l.ValorUn = q.FieldByName("Preco").AsCurrency();
    l.Aliquota = q.FieldByName("pICMS").AsCurrency();
    linhas.push_back(std::move(l));
  }
  return linhas;
}

// A stock of 10.5 at 1.234 gives 12.957, so a base of 12.96.
Currency BaseCalculoInventario(Currency estoque, Currency valorUn) {
  return Arredondar(valorUn.ToDouble() * estoque.ToDouble(), 2);
}

// Works on the base as already rounded: 18% of 12.96 is 2.3328, so 2.33.
Currency ValorIcmsInventario(Currency aliquota, Currency base) {
  return Arredondar(aliquota.ToDouble() / 100 * base.ToDouble(), 2);
}

Currency AjustarEstoqueInventario(Currency estoque, Currency percentual) {
  // Without this return the floor below would raise 0 or 0.5 to 1.
  if (estoque <= Currency(1)) return estoque;
  // 10 with 5% becomes 10.5; 10 with -95% would be 0.5 and is held at 1.
  return std::max(Arredondar(estoque.ToDouble() * (1 + percentual.ToDouble() / 100), 3), Currency(1));
}

std::unique_ptr<TIivDto> ItemInventario(const TLinhaInventario& linha, const std::string& estabelecimento,
                                        bool empresaEhSimples, TDateTime data, const std::string& motivo) {
  auto item = std::make_unique<TIivDto>(empresaEhSimples);
  const Currency base = BaseCalculoInventario(linha.Estoque, linha.ValorUn);
  item->Estabelecimento = estabelecimento;
  item->Data = data;
  item->Produto = linha.IdProduto;
  item->Quantidade = linha.Estoque;
  item->Unidade = linha.Unidade;
  item->ValorUnitario = linha.ValorUn;
  item->Motivo = motivo;
  // "060" gives Csta "0" and Cstb "60". A code shorter than two characters goes whole into Cstb.
  item->Csta = linha.CstIcms.substr(0, 1);
  item->Cstb = linha.CstIcms.size() >= 2 ? linha.CstIcms.substr(linha.CstIcms.size() - 2) : linha.CstIcms;
  item->BaseCalculoIcms = base;
  item->AliquotaIcms = linha.Aliquota;
  item->ValorIcms = ValorIcmsInventario(linha.Aliquota, base);
  item->CodSitTribCSOSN = 0;
  // The same code is also read as a number, whatever the regime: "102" gives 102. Without leading
  // digits from_chars leaves the 0; it does not skip spaces, hence the Trim.
  int csosn = 0;
  const std::string cst = Trim(linha.CstIcms);
  std::from_chars(cst.data(), cst.data() + cst.size(), csosn);
  item->CSOSN = csosn;
  item->BaseCalculoIcmsST = item->ValorIcmsST = item->ValorFCP = Currency();
  return item;
}

}  // namespace fortes
