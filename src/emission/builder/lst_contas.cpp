/*
 * Sums a note's accounts, in whole or by payment timing, and spreads any difference from its total
 * over them.
 */
#include "emission/builder/lst_contas.h"

#include "entities/calculo.h"

TConta& TLstContas::Add(std::unique_ptr<TConta> conta) {
  fItens.push_back(std::move(conta));
  return *fItens.back();
}

Currency TLstContas::GetTotalConta() const {
  Currency total;
  for (const auto& c : fItens) total += c->Valor;
  return total;
}

Currency TLstContas::GetAVistaConta() const {
  Currency total;
  for (const auto& c : fItens)
    if (c->AVista) total += c->Valor;
  return total;
}

Currency TLstContas::GetAPrazoConta() const {
  Currency total;
  for (const auto& c : fItens)
    if (!c->AVista) total += c->Valor;
  return total;
}

void TLstContas::RatiarContas() {
  if (fItens.empty() || TotalNota == GetTotalConta()) return;
  TRateamento rateamento;
  for (const auto& c : fItens) rateamento.AddValor(c->Valor);
  // Accounts of 60.00 and 40.00 against a TotalNota of 110.00 leave 10.00 to spread, giving 66.00
  // and 44.00; a surplus makes the difference negative.
  rateamento.Ratear(TotalNota - GetTotalConta());
}
