#pragma once
// The accounts (instalments and payments) of a note being built, and the list that makes them add up to the
// note's total before they are written.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/rtl/currency.h"
#include "platform/rtl/datetime.h"

class TConta {
 public:
  std::string NumeroAutorizacao;
  Currency Valor;
  bool AVista = false;
  std::string CNPJAdquirente;
  // NF-e payment-means code: 1 cash, 2 cheque, 3 credit card, 4 debit card ...
  int32_t TipoPagamento = 0;
  // 0 not informed, 1 integrated, 2 not integrated.
  int32_t TipoIntegracao = 0;
  TDateTime DtVencimento = 0;
  int32_t CodigoBandeira = 0;
};

class TLstContas {
 public:
  Currency TotalNota;
  Currency TotalDesconto;

  // Appends the account, owned by the list from now on.
  TConta& Add(std::unique_ptr<TConta> conta);
  int Count() const { return static_cast<int>(fItens.size()); }
  bool Empty() const { return fItens.empty(); }
  TConta& Items(int index) const { return *fItens.at(static_cast<size_t>(index)); }

  // The sum of every account, of those paid on the spot, of the others.
  Currency GetTotalConta() const;
  Currency GetAVistaConta() const;
  Currency GetAPrazoConta() const;
  // TotalNota + TotalDesconto.
  Currency GetBrutoNota() const { return TotalNota + TotalDesconto; }
  Currency GetLiquidoNota() const { return TotalNota; }
  // Apportions TotalNota - GetTotalConta over the accounts in proportion to them (two decimals), so that they
  // add up to TotalNota; nothing for an empty list or equal sums.
  void RatiarContas();

 private:
  std::vector<std::unique_ptr<TConta>> fItens;
};
