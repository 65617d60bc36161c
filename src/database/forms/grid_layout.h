#pragma once
// The grid layouts of the operators, one config_form row per product, operator, window and grid. The layout
// travels as the grid's own layout text and never touches a file.
#include <cstdint>
#include <string>

#include "persistence/result_records.h"
#include "platform/db/connection.h"

namespace ui {
class TDataGrid;
}

// Applies the operator's stored layout of the grid (nothing when none is stored). A layout that does not
// apply leaves the grid as it was and reports why.
void RestaurarLayoutGrid(int32_t idOperador, const std::string& nomeForm, ui::TDataGrid* grid,
                         TReturnBoolean& retorno, db::TConnection& conexao);
// Stores the grid's layout for the operator, inserting the row the first time; commits nothing.
void SalvarLayoutGrid(int32_t idOperador, const std::string& nomeForm, ui::TDataGrid* grid, TReturnBoolean& retorno,
                      db::TConnection& conexao);
