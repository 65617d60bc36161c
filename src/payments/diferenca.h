#pragma once
// The customer credit ledger (table diferenca): credits granted to a person ("C") and debits against them (any
// other code); the balance is the credits less every other row.
#include <cstdint>
#include <string>

#include "persistence/blo.h"
#include "persistence/custom_field.h"
#include "persistence/dto.h"
#include "platform/rtl/currency.h"

class TDiferencaDto : public TDto {
 public:
  TDiferencaDto();
  std::string GetTableName() const override { return "diferenca"; }

  TInt64Field* IdDiferenca;
  TIntegerField* IdPessoa;
  TDateField* DtBase;
  TStringField* Tipo;
  // Always positive; the sign comes from Tipo.
  TCurrencyField* VValor;
  // Rows written by one event share it.
  TStringField* Historico;
};

class TDiferencaBlo : public TBLO<TDiferencaDto> {
 public:
  using TBLO<TDiferencaDto>::TBLO;

  // Every row of the person, whatever its date; 0 without rows. A database error reaches the caller.
  Currency GetSaldo(int32_t idPessoa);
  // Inserts one row of today for the person: "C" a credit, "D" a debit.
  TReturnBoolean Lancar(int32_t idPessoa, const std::string& tipo, Currency valor, const std::string& historico);
  // Removes the rows of one event (historico equal to aValue); a database error comes back in Mensage.
  TReturnBoolean DeleteByHistorico(const std::string& aValue);
  // The row of that key, the caller's from then on; "A quantidade de registros de diferenca encontrada diverge
  // de um." when none.
  TReturnCustom<TDiferencaDto*> SelectById(int64_t idDiferenca);
};
