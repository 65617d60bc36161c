#pragma once
// What the quick issue wizard reads when it opens: the natures of operation it offers and the AIDF a new
// movement starts with.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/db/connection.h"
#include "platform/db/query_dataset.h"

namespace nfe {

// The natures of exit (nat_op.tipo "S"), as idNatOp and descricao, ordered by descricao.
std::vector<std::pair<int64_t, std::string>> NaturezasDeSaida(db::TConnection& conexao);
// The first AIDF of species "NFE" copied into the record's idAidf, especie, aidf and serie (the record put in
// edit state when browsing); false, with the record untouched, when there is none.
bool CopiarAidfNFe(db::TQueryDataSet& movimentacao);

}  // namespace nfe
