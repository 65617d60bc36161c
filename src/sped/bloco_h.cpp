/*
 * Builds the inventory at DataFim: a single query computes stock and value per product, the rows
 * are held while their total is summed, and H005 goes out with that total ahead of one H010 per
 * product, all framed by H001 and H990.
 */
#include "sped/bloco_h.h"

#include <vector>

#include "sped/consultas_efd.h"

namespace efd {

const TBaseEFD& TBlocoH::GetStrings() {
  Limpar();
  Detalhe("H001");
  GerarH001();
  if (DataFim > 0) {
    Detalhe("H005");
    GerarH005();
  }
  Detalhe("H990");
  GerarH990();
  AjustarH001();
  return *this;
}

void TBlocoH::GerarH005() {
  db::TQuery q(Conector(),
               "SELECT s.idProduto, s.un, s.estoqueCalc, s.valCompra, ROUND(s.estoqueCalc * s.valCompra, 2) AS valItem\n"
               "FROM (SELECT p.idProduto, p.un, p.valCompra, " + EstoqueNaData("p.idProduto", "data") +
                   " AS estoqueCalc\n"
                   "      FROM produtos p) s\n"
                   "WHERE s.estoqueCalc > 0\n"
                   "ORDER BY s.idProduto");
  q.ParamByName("data") = Variant::Date(DataFim);
  struct TItem {
    std::string idProduto, un;
    Currency estoque, valCompra, valItem;
  };
  std::vector<TItem> itens;
  Currency total;
  for (q.Open(); !q.Eof(); q.Next()) {
    itens.push_back({q.FieldByName("idProduto").AsString(), q.FieldByName("un").AsString(),
                     q.FieldByName("estoqueCalc").AsCurrency(), q.FieldByName("valCompra").AsCurrency(),
                     q.FieldByName("valItem").AsCurrency()});
    // Adds values the query has already rounded to cents, so H005 equals the sum of its H010
    // lines: two products of 3 x 1.332 give 4.00 each and 8.00 together, not 7.99.
    total += itens.back().valItem;
  }
  // The layout asks for the inventory's own date, not that of the last movement before it.
  Add("|H005|" + GetStrEFD(DataFim, "ddmmyyyy") + GetStrEFD(total, 2) + "01|");
  for (const TItem& t : itens)
    Add("|H010|" + GetStrEFD(t.idProduto) + GetStrEFD(t.un) + GetStrEFD(t.estoque, 3) + GetStrEFD(t.valCompra, 6) +
        GetStrEFD(t.valItem, 2) + "0|" + "|" + "|" + "0|" + GetStrEFD(t.valItem, 2));
}

}  // namespace efd
