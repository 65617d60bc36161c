#pragma once
// The program's routines around the database outside the business objects: the settings table, one-off
// statements, keys, SQL date literals and the line slots of the shared queries.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/db/connection.h"
#include "platform/db/query_dataset.h"
#include "platform/rtl/variant.h"

// The stored value of `configuracoes` (group and key upper-cased, the key cut to 50 characters), or the default
// as given when there is no row or the value is null. The password and credential settings (NFe/SenhaCertificado,
// Email/SenhaEmail, DeliveryWeb/Chave2Me, CredencialIfood, SenhaShIfood, SenhaIfood) come back in plain; one that
// cannot be opened raises "Erro GetConfig.\r" + the protection's text + the group and key. Raises "Erro GetConfig.\r…".
Variant GetConfig(const std::string& grupo, const std::string& chave, const Variant& padrao, db::TConnection& conn);
// Several keys of one group in one round trip: each value as GetConfig gives it, in the order asked.
struct TChaveConfig {
  std::string chave;
  Variant padrao;
};
std::vector<Variant> GetConfigs(const std::string& grupo, const std::vector<TChaveConfig>& chaves,
                                db::TConnection& conn);
// Keys of several groups in one round trip, each value as GetConfig gives it, in the order asked.
struct TGrupoChaveConfig {
  std::string grupo;
  std::string chave;
  Variant padrao;
};
std::vector<Variant> GetConfigs(const std::vector<TGrupoChaveConfig>& chaves, db::TConnection& conn);
// Grows with every SetConfig of this process: settings read earlier are stale when it has moved since.
uint64_t GeracaoConfig();
// Inserts or updates the row; a Boolean is stored as "True"/"False". Commits only when asked.
// A station on a secondary server: MYSQL/QTDESERV above 1 and MYSQL/IDSERV not 1.
bool ServidorSecundario(db::TConnection& conn);
// Those password and credential settings are stored protected (crypto::ProtegerSegredo), a value already
// protected as it comes. Raises "Erro SetConfig.\r…".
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

class TJPEGImage;

// Posts the dataset with the program's messages: true when saved or nothing to save; false after a message
// (an empty required field, a duplicate key, an invalid date), the row staying in edit. Other errors raise
// "Erro em sttSalvar.\r…".
bool sttSalvar(db::TQueryDataSet& ds);
void TratarErroSalvar(const std::exception& erro);
// Asks before deleting the current row; false when the dataset is empty or the delete failed.
bool sttApagar(db::TQueryDataSet& ds);
// The same; apagado tells whether the row was really deleted (false also when the operator said No).
bool sttApagar(db::TQueryDataSet& ds, bool& apagado);
// Before a post: a new row whose auto-increment key is empty or negative gets the next key from getId.
void AtribuirId(db::TQueryDataSet& ds);

// Product pictures (grupo false) or group pictures (grupo true), stored as base64 of the JPEG bytes.
TJPEGImage CarregarImagem(const std::string& id, bool grupo, db::TConnection& conn);
void SalvarImagemArquivo(const std::string& id, const std::string& caminho, bool grupo, db::TConnection& conn);
void SalvarImagem(const std::string& id, const TJPEGImage& imagem, bool grupo, bool manterAnterior,
                  db::TConnection& conn);
// Commits nothing: the delete travels in the caller's transaction.
void ApagarImagem(const std::string& id, bool grupo, db::TConnection& conn);

// True when the server is MySQL 5.5 or later (a temporary connection with the same parameters asks it).
bool VerificarVersaoMySQL(db::TConnection& conn);
// The judging step: true for 5.5 and later; otherwise the message and false.
bool VersaoMySQLAceita(const std::string& versao);
// 0 equal versions, 1 create or upgrade, 2 the executable is older than the database, 3 wait for the main server.
// The connection is closed afterwards.
int VerificarVersaoBanco(const std::string& produto, db::TConnection& conn, int32_t versaoDeclarada);

// The query template with every quoted search marker "%%" replaced by :parametro; other literals, names and
// comments are left as they are. trocados counts the markers.
std::string TrocarMarcadoresBusca(const std::string& sql, const std::string& parametro, int& trocados);
// A look-up list's search condition: "(" + each column LIKE "%%", joined by OR + ")" and a line break.
std::string CondicaoBusca(const std::vector<std::string>& colunas);
// The same over the columns of a look-up list's column list (the first of each pair).
std::string CondicaoBuscaColunas(const std::vector<std::pair<const char*, const char*>>& colunas);
// A look-up list's columns: "  " + each column + " AS `" + its header + "`", joined by ",\n".
std::string ColunasBusca(const std::vector<std::pair<const char*, const char*>>& colunas);
// A text as the body of a LIKE pattern that matches only itself: "\", "%" and "_" escaped.
std::string EscaparLike(const std::string& texto);
// An operator's search as a LIKE pattern body: escaped as EscaparLike, each blank then a "%".
std::string PadraoBuscaLike(const std::string& busca);
