#pragma once
// TCfopDto and TCfopBlo: the rows of table cfops, read for the entry forms' choices and linked to a nature of
// operation by the imports. It never commits.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/db/connection.h"

class TCfopDto {
 public:
  TCfopDto() { Clear(); }
  // Texts empty, nature 0, AlteraEstoque true, not read from the table.
  void Clear();

  std::string CodCfop;
  int32_t IdNatOp = 0;
  std::string Descricao;
  // The row's estoque is 0.
  bool AlteraEstoque = true;
  // The row was read from the table (Gravar then updates it).
  bool Pesquisado() const { return fPesquisado; }

 private:
  friend class TCfopBlo;
  bool fPesquisado = false;
};

class TCfopBlo {
 public:
  // Bound to the connection it reads and writes; the caller keeps it alive. No current record yet.
  explicit TCfopBlo(db::TConnection& aConector) : fConector(aConector) {}

  // The current record (owned), or none.
  TCfopDto* Registro() const { return fRegistro.get(); }
  // Clears the current record when there is one.
  void Clear();
  // The row of that code as the new current record; none found: nullptr and the record kept. EParamError
  // "Informe um CFOP." for an empty code.
  TCfopDto* SelectByCFOP(const std::string& codCfop);
  // Updates the row of the record's code when it was read, else inserts one; estoque 0 when AlteraEstoque.
  // A failure raises "TCfopBlo.Gravar: Erro ao Gravar Cfop." + CR + the error. Nothing without a record.
  void Gravar();
  // "[codCFOP] descricao" of the nature of operation's CFOPs whose code begins with the digits `inicio` ("5": exits
  // in the state; empty: all), by code.
  std::vector<std::string> ListaDaNatOp(int32_t idNatOp, const std::string& inicio);

 private:
  db::TConnection& fConector;
  std::unique_ptr<TCfopDto> fRegistro;
};
