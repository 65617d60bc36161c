#pragma once
// Moving a list to the row that a find dialog chose.
#include <string>

#include "platform/db/query_dataset.h"

// Makes current the first row whose field equals the text, letter case aside; false (nothing moves) when none.
bool LocalizarLinha(db::TQueryDataSet& ds, const std::string& campo, const std::string& texto);
