#pragma once
// The fees that the financial company of a card machine keeps, per card brand (table bandeiras_taxas): one
// rate for debit, one for vouchers and one per number of credit instalments, each a percentage.
#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "entities/tipo_nfce.h"
#include "persistence/blo.h"
#include "persistence/custom_field.h"
#include "persistence/dto.h"
#include "persistence/obj_lst_dto.h"

// The card brands by code (also contas.CodigoBandeira): 1 to 9 and 99 have a name, every other code none.
inline constexpr std::array<std::string_view, 100> BandeirasCartao = [] {
  std::array<std::string_view, 100> nomes{};
  nomes[1] = "Visa";
  nomes[2] = "Mastercard";
  nomes[3] = "American Express";
  nomes[4] = "Sorocred";
  nomes[5] = "Diners Club";
  nomes[6] = "Elo";
  nomes[7] = "Hipercard";
  nomes[8] = "Aura";
  nomes[9] = "Cabal";
  nomes[99] = "Outros";
  return nomes;
}();

class TBandeirasTaxasDto : public TDto {
 public:
  TBandeirasTaxasDto();
  std::string GetTableName() const override { return "bandeiras_taxas"; }

  // The rate in percent for a payment code and an instalment count: credit by count (Cred13 for 0, for more
  // than 12 and for a negative count), debit, vouchers; 0 for every other code.
  Currency GetTaxa(TTipoNFCe aTipo, int aQtdePar) const;

  TIntegerField* IdBandeirasTaxas;
  TIntegerField* IdMaquinetaPOS;
  TIntegerField* IdBandeira;
  // The machine's financial company and its name, read through the joins; never written.
  TIntegerField* IdFinanceira;
  TStringField* Financeira;
  TCurrencyField* Debito;
  TCurrencyField* Vale;
  // Cred[0] … Cred[11] for 1 to 12 instalments, Cred[12] for any other count.
  std::array<TCurrencyField*, 13> Cred;
};

class TListaBanTax : public TObjLstDto<TBandeirasTaxasDto> {
 public:
  using TObjLstDto<TBandeirasTaxasDto>::TObjLstDto;
  using TObjLstDto<TBandeirasTaxasDto>::Find;
  // The first row, in list order, of that machine and brand; none otherwise. The list keeps it.
  TBandeirasTaxasDto* Find(int aIdMaquineta, int aIdBandeira) const;
};

class TBandeirasTaxasBlo : public TBLO<TBandeirasTaxasDto> {
 public:
  using TBLO<TBandeirasTaxasDto>::TBLO;

  // The table's columns with the machine's financial company (idFinanceira, financeira) joined in.
  std::vector<std::string> GetDefaultSelect() override;
  // The machine's rows by brand, then a new row for every named brand without one (its debit rate an explicit
  // 0, so that saving writes it; no machine id: the caller sets it before saving).
  TReturnObjLstDto<TBandeirasTaxasDto> SelectByMaquineta(int aValue);
};
