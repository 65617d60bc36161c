#pragma once
// The receivables (exits) or payables (entries) of a movement: the query of its accounts, the shares of the
// note total, the checks before a generation and the generation itself through the financial postings.
// Nothing here commits.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/db/query_dataset.h"
#include "platform/rtl/currency.h"

namespace movimentacao_nfe {

// The largest note total that may be split.
inline const Currency kLimiteParcelamento = Currency::FromRaw(9999999900);

// What the instalment tab holds.
struct TPedidoParcelas {
  int Parcelas = 0;
  bool Entrada = false;
  // The payment form's codTipoPg; empty when none is chosen.
  std::string FormaPagamento;
  int Intervalo = 0;
  // The freight code of the header.
  std::string Frete;
};

// The down payment (0 without one) and the instalments: equal shares rounded to cents, the last account taking
// what rounding left, so that they add up to the total.
struct TValoresParcelas {
  Currency Entrada;
  std::vector<Currency> Parcelas;
};
TValoresParcelas ValoresParcelas(Currency total, int parcelas, bool entrada);

// The refusal before the question: its text and the control that gets the focus (empty for none).
struct TRecusaParcelas {
  std::string Mensagem;
  std::string Controle;
};
// Total over the limit, nothing to post without freight by the recipient or a third party, no payment form;
// an empty text when the generation may go on. `modo` is the direction "E" or "S".
TRecusaParcelas VerificarParcelas(Currency total, const TPedidoParcelas& pedido, const std::string& modo);

// The accounts of movement `id` that the tab shows: origin "MOV", the direction's type ("D" entries, "C" exits),
// without the reversal links ("RST:" in the history). Opens the dataset, editable by idConta.
void AbrirContas(db::TQueryDataSet& contas, int64_t id, const std::string& modo);
// The settled ones among those ids as the cancellation names them, or empty when none is settled.
std::string ContasBaixadas(db::TConnection& conn, const std::vector<int64_t>& ids);
// Every account movement `id` generated (origin "MOV", either type, reversal links included).
std::vector<int64_t> ContasDaMovimentacao(db::TConnection& conn, int64_t id);
void ApagarContas(db::TConnection& conn, const std::vector<int64_t>& ids);

// The header values a generation needs.
struct TMovimentoParcelas {
  int64_t IdMovimentacao = 0;
  std::string NumNF;
  int32_t IdPessoa = 0;
  Currency Total;
};
// Deletes the accounts `ids` and posts the down payment and instalments of the request, from today, with the
// party's due day for receivables. Raises what the postings raise.
void GerarContas(db::TConnection& conn, const TMovimentoParcelas& mov, const std::vector<int64_t>& ids,
                 const TPedidoParcelas& pedido, const std::string& modo);

}  // namespace movimentacao_nfe
