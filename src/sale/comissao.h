#pragma once
// Commission rows of table comissoes: what one person earns on one receivable account of a sale, and the store
// that writes them. Nothing here commits.
#include <cstdint>
#include <memory>
#include <string>

#include "persistence/obj_lst.h"
#include "persistence/result_records.h"
#include "platform/db/connection.h"
#include "platform/rtl/currency.h"
#include "platform/rtl/datetime.h"

class TComissaoDto {
 public:
  // Every member 0 or empty.
  void Clear() { *this = TComissaoDto(); }

  // 0 while not stored.
  int64_t IdComissao = 0;
  int32_t IdVendedor = 0;
  int64_t IdConta = 0;
  TDateTime DtBase = 0;
  // 0: not closed; the column is then left out of the statement.
  TDateTime DtFechamento = 0;
  std::string Tipo;
  std::string Status;
  Currency Valor;
  std::string Historico;
};

// Owns its rows, in order of addition.
class TListaComissaoDto : public TObjLst<TComissaoDto> {
 public:
  TListaComissaoDto() : TObjLst<TComissaoDto>(true) {}
  TComissaoDto* GetObject(int index) const { return Items(index); }
  // Frees the row it replaces.
  void SetObject(int index, TComissaoDto* value) { Replace(index, value); }
  // The first row of that salesperson, or none.
  TComissaoDto* Find(int32_t idVendedor) const;
};

class TComissaoBlo {
 public:
  explicit TComissaoBlo(db::TConnection& aConector);
  // On the program's one connection.
  TComissaoBlo();

  // The current row: a copy of the last one given to SetComissao.
  TComissaoDto& Registro() { return fRegistro; }
  // Nothing for a missing row.
  void SetComissao(const TComissaoDto* comissao);
  void Clear() { fRegistro.Clear(); }
  // Updates a row with a key, or inserts it under a new key from getId (written into Registro). A failure sets the
  // key to 0 and raises "TComissaoBlo.Gravar: Erro ao Gravar Comissão.\r" + the database's text.
  TReturnBoolean Gravar();

 private:
  db::TConnection& fConector;
  TComissaoDto fRegistro;
};
