#pragma once
// The loyalty-card ledger (table pontuacao_fidelidade): points a customer earned with a sale (credits) and used
// on a movement (debits), and the balance over a validity window of months. Nothing here commits.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "persistence/blo.h"
#include "persistence/custom_field.h"
#include "persistence/dto.h"
#include "platform/rtl/currency.h"
#include "platform/rtl/datetime.h"

// The kind of an entry, stored as its ordinal.
enum class TTipoPontucao : int32_t { Sem, Credito, Debito };

template <>
struct TEnumNames<TTipoPontucao> {
  static constexpr std::array<std::string_view, 3> Names{"Sem", "Credito", "Debito"};
};

class TPontuacaoDto : public TDto {
 public:
  TPontuacaoDto();
  std::string GetTableName() const override { return "pontuacao_fidelidade"; }

  TInt64Field* IdPontuacao;
  TIntegerField* IdCliente;
  TDateField* DtLancamento;
  TEnumField<TTipoPontucao>* Tipo;
  // Whole points; the kind says whether they add to the balance or subtract from it.
  TIntegerField* Pontos;
  // The sale of a credit (0 for a counter sale never stored); null in a debit.
  TInt64Field* IdVenda;
  // The movement of a debit; null in a credit.
  TInt64Field* IdMovimentacao;
};

struct TReturnPontuacaoValores {
  int32_t Credito = 0;
  int32_t Debito = 0;
  int32_t Saldo = 0;
};

class TPontuacaoBlo : public TBLO<TPontuacaoDto> {
 public:
  // With a current entry of its own.
  explicit TPontuacaoBlo(db::TConnection& aConector);
  // On the program's one connection.
  TPontuacaoBlo();

  // Writes the credit of a sale: Value x "PontosPorValorPago" + Value x the customer's own factor, rounded to a
  // whole number, dated the last day of the current month. A stored sale (idVenda above 0) rewrites its entry; a
  // sale id of 0 names no sale and always gets an entry of its own.
  TReturnBoolean AddCredito(int64_t idVenda, int32_t idCliente, Currency Value);
  // Writes or rewrites the debit of a movement, dated today.
  TReturnBoolean AddDebito(int64_t idMovimentacao, int32_t idCliente, int32_t Value);
  // The entry of that sale or movement into the current entry, which stays as it was when there is none; a
  // failed read raises its message.
  TPontuacaoDto* SelectByIdVenda(int64_t id);
  TPontuacaoDto* SelectByIdMovimentacao(int64_t id);
  // Setting "ValidadePontos" (default 1).
  int32_t GetValidadeMeses();
  // The first date that still counts: today that many months back, the day clamped to the month's end.
  TDateTime LimiteValidade();
  // The customer's credits, debits and balance within the validity window; entries of cancelled movements and
  // of sales not finished do not count.
  TReturnPontuacaoValores GetValores(int32_t idCliente);
  // The key of the entry the last AddCredito or AddDebito wrote (0 after a failure), for undoing it.
  int64_t IdGravado() const { return fIdGravado; }

 private:
  TPontuacaoDto* SelectPor(const char* coluna, int64_t id);
  TReturnBoolean Gravar();

  std::unique_ptr<TPontuacaoDto> fRegistro;
  int64_t fIdGravado = 0;
};
