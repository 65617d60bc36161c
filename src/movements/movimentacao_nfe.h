#pragma once
// The stock windows' rules that need no window: the movement list's filter and its document kinds, the header
// totals and volumes summed from the items, and the release of the notes a movement referred to.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/db/connection.h"
#include "platform/db/query_dataset.h"
#include "platform/rtl/datetime.h"
#include "platform/rtl/variant.h"

namespace movimentacao_nfe {

// The captions of the list's document-kind filter, in index order; "Produção" only for the exit list.
std::vector<std::string> ItensTipo(const std::string& modo);
// The kinds (`tpNota`) an index shows; empty for "Todos" (every kind but "CMP"). An unknown index counts as 0.
std::vector<std::string> TiposDoIndice(int indice);
// The status filter's items: "Todos", then the four codes with their words.
std::vector<std::string> ItensSituacao();

// What the list's five filter controls hold.
struct TFiltroLista {
  std::string Modo;  // "E" or "S"
  TDateTime Inicio = 0, Fim = 0;
  int IndiceTipo = 0;
  // The status code, empty for "Todos".
  std::string Situacao;
  // The nature's code, empty for "Todos".
  std::string NatOp;
};

// A condition with :name markers and the values bound to them.
struct TCondicao {
  std::string Texto;
  std::vector<std::pair<std::string, Variant>> Parametros;
};

// The list's condition over movimentacao; `prefixo` is the table's alias with its dot ("m.") or empty.
TCondicao CondicaoLista(const TFiltroLista& filtro, const std::string& prefixo);
// Puts the condition into the shared query's filter line, binds its values and opens it.
void AplicarFiltro(db::TQueryDataSet& ds, const TFiltroLista& filtro);

// The keys (`refNFe`) of the documents movement `id` refers to, without empty ones.
std::vector<std::string> ChavesReferenciadas(db::TConnection& conn, int64_t id);
// The movements carrying those keys are no longer included in another document; commits when there is a key.
void LiberarChaves(db::TConnection& conn, const std::vector<std::string>& chaves);
// Both of the above for movement `id` (its references must still exist).
void LiberarNotasReferenciadas(db::TConnection& conn, int64_t id);

// The header sums of the items (rounded to cents), with the volumes after them. Cancelled items count in none.
void RecalcularTotais(db::TQueryDataSet& mov, db::TQueryDataSet& itens, const std::string& modo);
// Quantity and weights of the items into the volume fields: exits with a volume species or brand only.
void RecalcularVolumes(db::TQueryDataSet& mov, db::TQueryDataSet& itens, const std::string& modo);

}  // namespace movimentacao_nfe
