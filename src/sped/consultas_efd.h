#pragma once
// Pieces of SQL and bindings the EFD blocks share, so that one rule reads the same in every block.
#include <string>

#include "platform/db/query.h"
#include "platform/rtl/datetime.h"

namespace efd {

// Binds :inicio and :fim to the period's days.
inline void Periodo(db::TQuery& q, TDateTime inicio, TDateTime fim) {
  q.ParamByName("inicio") = Variant::Date(inicio);
  q.ParamByName("fim") = Variant::Date(fim);
}

// The goods notes of C100 (alias m): NF-e and NFC-e issued, cancelled, defaced or denied, entries and exits, of the
// period bound to :inicio and :fim. Denied numbers only before 2023: their situation 04 is discontinued since.
inline const char* NotasDoBlocoC() {
  return "(m.tpNota IN ('NFe', 'NFCe')\n"
         "  AND (m.stMov IN ('E', 'C', 'R') OR (m.stMov = 'D' AND :inicio < '2023-01-01'))\n"
         "  AND m.modoMov IN ('S', 'E')\n"
         "  AND m.dtMovimentacao BETWEEN :inicio AND :fim)";
}

// The stock of product `produto` (an SQL expression) at the date bound to `data`: the effective movements up to it
// whose CFOP moves stock, entries added and the rest subtracted, less the compositions consumed up to it.
inline std::string EstoqueNaData(const std::string& produto, const std::string& data) {
  return "(IFNULL((SELECT SUM(IF(m.modoMov = 'E', i.qtde, -i.qtde))\n"
         "         FROM itens i\n"
         "         JOIN movimentacao m ON m.idMovimentacao = i.idMovimentacao\n"
         "         LEFT JOIN cfops c ON c.codCfop = i.codCfop\n"
         "         WHERE i.idProduto = " + produto + " AND i.cancelado = 'N' AND m.stMov = 'E'\n"
         "           AND m.dtMovimentacao <= :" + data + "\n"
         "           AND (c.codCfop IS NULL OR i.codCfop = '' OR IFNULL(c.estoque, 0) = 0)), 0)\n"
         "  - IFNULL((SELECT SUM(ic.qtde)\n"
         "            FROM itens_composicao ic\n"
         "            JOIN movimentacao m ON m.idMovimentacao = ic.idMovimentacao\n"
         "            WHERE ic.idProduto = " + produto + " AND m.dtMovimentacao <= :" + data + "), 0))";
}

// A column of the current row by name.
inline std::string Texto(const db::TQuery& q, const char* campo) { return q.FieldByName(campo).AsString(); }
inline Currency Valor(const db::TQuery& q, const char* campo) { return q.FieldByName(campo).AsCurrency(); }

// The card receivables of the period (alias c, over `contas`, with `tipo_pg` as t) of a card administrator.
inline const char* ContasDeCartao() {
  return "c.status <> 'C' AND c.tipo = 'C' AND t.tPag IN (3, 4) AND DATE(c.dtLancamento) BETWEEN :inicio AND :fim";
}

}  // namespace efd
