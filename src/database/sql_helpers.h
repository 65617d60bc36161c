#pragma once
// The program's routines around the database outside the business objects: the settings table, one-off
// statements, keys, SQL date literals and the line slots of the shared queries.
#include <string>
#include <vector>

#include "platform/db/connection.h"
#include "platform/db/query_dataset.h"
#include "platform/rtl/variant.h"

// The stored value of `configuracoes` (group and key upper-cased, the key cut to 50 characters), or the default
// as given when there is no row or the value is null. Raises "Erro GetConfig.\r…".
Variant GetConfig(const std::string& grupo, const std::string& chave, const Variant& padrao, db::TConnection& conn);
// Inserts or updates the row; a Boolean is stored as "True"/"False". Commits only when asked.
// Raises "Erro SetConfig.\r…".
void SetConfig(const std::string& grupo, const std::string& chave, const Variant& valor, db::TConnection& conn,
               bool commit);
// Runs one statement, opening the connection when it was closed and closing it again afterwards.
bool ExecSQL(db::TConnection& conn, const std::string& sql, bool commit);
std::string GetUUID(db::TConnection& conn);
// "'2021-03-05'" when the time is 0, else "'2021-03-05 10:20:30'" (the date from the first argument).
std::string DataToSQL(TDateTime data, TDateTime hora = 0);

// Line slots: 0 SELECT, 1 columns, 2 FROM, 3 joins, 4 fixed filter, 5 dynamic filter, 6 ORDER BY, 7 extra.
void SQLAddWhere(db::TQueryDataSet& ds, const std::string& condicao, bool abrir);
void SQLRemoveWhere(db::TQueryDataSet& ds, bool abrir);
void SQLRemoveOrder(db::TQueryDataSet& ds);
void SQLRemoveWhereOrder(db::TQueryDataSet& ds);

// "[key] value" per row (or the value alone without a key column), after the first item when given.
std::vector<std::string> ListaChaveValor(db::TConnection& conn, const std::string& sql, const std::string& campoValor,
                                         const std::string& campoChave, const std::string& primeiroItem);

// The auto-increment key field of the dataset, or "".
std::string NomeCampoAutoInc(db::TQueryDataSet& ds);
// The table after FROM, lower-cased.
std::string NomeTabela(const db::TQueryDataSet& ds);
// The next key of the dataset's table from the database function getId.
int64_t ProximoId(db::TQueryDataSet& ds);
