#pragma once
// What the list windows share: the columns they show, and moving to the row a find dialog chose.
#include <string>
#include <utility>
#include <vector>

#include "platform/db/query_dataset.h"

// Only the named fields show, with those captions.
void RotularCampos(db::TQueryDataSet& ds, const std::vector<std::pair<const char*, const char*>>& rotulos);
// Makes current the first row whose field equals the text, letter case aside; false (nothing moves) when none.
bool LocalizarLinha(db::TQueryDataSet& ds, const std::string& campo, const std::string& texto);
