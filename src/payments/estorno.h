#pragma once
// The undoing of postings: the reversal of a settled account, the cancellation of one account or of every
// account of an origin document, and the counter sale's credit questions. Nothing here commits.
#include <cstdint>
#include <string>

#include "entities/contas_origem.h"
#include "platform/rtl/currency.h"
#include "platform/rtl/datetime.h"

// Set up once, it may reverse several accounts in a row.
class TEstorno {
 public:
  // Takes the settled account IdConta back to open, or to cancelled when Cancelar; false after showing why it
  // was refused (an account linked to it by "RST:" + id is settled, it is not settled, it is not found).
  // Database errors raise "TContas.Estornar\r" + text. Accounts linked to it are deleted.
  bool Estornar(bool Cancelar);

  int64_t IdConta = 0;
  std::string Motivo;
  TDateTime DtEstorno = 0;
  int32_t IdOperador = 0;
  // Travel with the request; not stored.
  int32_t IdCaixa = 0;
  std::string CodContasCaixa;
};

// Cancels one account with the server's time and the reason cut to 50 characters. Without a logged-in
// operator it raises "Não Existe nenhum Operador Cadastrado!"; database errors "Erro ao Cancelar Conta\r" + text.
void CancelarConta(const std::string& Motivo, int64_t IdConta);

namespace financeiro {
// Cancels every account of one origin: open ones directly, settled ones listed (SomenteAvisar) or reversed and
// cancelled. False when settled accounts were only listed or a reversal was refused. Errors raise
// "Erro ao Cancelar Conta\r" + text. The program installs it as ::CancelarContasOrigem (src/app).
bool CancelarContasOrigem(TTipoOrigem Origem, bool SomenteAvisar, int64_t IdOrigem);
}  // namespace financeiro

// Whether the person owes receivables that fell due before today.
bool TotalVencido(int32_t IdPessoa);
// The credit left: the limit minus the open receivables, 999999999.00 when the limit is 0 (or no such person).
Currency ConsultarLimiteCredito(int32_t IdPessoa);
