#pragma once
// The reference schema "base_sistema" that a new company database copies its public code tables from, filled
// from the project's data files (one "<table>.csv" per table: UTF-8, ";"-separated, the header naming the
// table's columns). The schema is created when missing; a file is loaded again only when its contents changed,
// adding and updating rows (none removed), and the same change is carried into the company databases named,
// except to rows the company edited or deleted.
#include <string>
#include <vector>

namespace db {
class TConnection;
}

// One data file's outcome, in the order the files were looked at.
struct TCargaArquivo {
  std::string arquivo;  // "ncm.csv"
  enum TSituacao { Carregado, SemMudanca, Recusado } situacao = SemMudanca;
  size_t linhas = 0;     // data lines of the file
  std::string mensagem;  // for a refused file: what is wrong and where ("ncm.csv, linha 12: …")
};

struct TCargaBaseSistema {
  // Set when the schema exists with tables that lack the columns the copy needs: nothing was loaded.
  std::string incompativel;
  std::vector<TCargaArquivo> arquivos;
  bool Ok() const;
};

// The tables of the reference schema, in the order the company copy reads them.
const std::vector<std::string>& TabelasBaseSistema();

// Loads the data files of `pasta` into "base_sistema" on the connection's server, each file in a transaction
// of its own (a file with a bad line loads nothing); `empresas` are company databases that receive the
// change (one that does not exist yet is skipped: its first start copies the rows). What is wrong with a file,
// the schema or a statement on a file's rows comes back in the result; EParamError for a bad database name.
TCargaBaseSistema CarregarBaseSistema(db::TConnection& conexao, const std::string& pasta,
                                      const std::vector<std::string>& empresas);
