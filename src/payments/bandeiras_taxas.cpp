/*
 * Maps the fee rows of card machines, picks the rate for a payment and builds the list used to
 * edit one machine's fees. The constructor registers each field with its column name, and
 * GetDefaultSelect supplies the two joined columns that the table itself lacks. SelectByMaquineta
 * starts from that select, reads the stored rows and then appends lines that exist only in memory
 * for the named brands still without one.
 */
#include "payments/bandeiras_taxas.h"

#include <memory>
#include <set>

#include "platform/rtl/text.h"

TBandeirasTaxasDto::TBandeirasTaxasDto() {
  IdBandeirasTaxas = AddField<TIntegerField>("IdBandeirasTaxas", "idBandeirasTaxas", "", TKeyField::AutoInc, 0);
  IdMaquinetaPOS = AddField<TIntegerField>("IdMaquinetaPOS", "idMaquinetaPOS", "", TKeyField::Normal, 0);
  IdBandeira = AddField<TIntegerField>("IdBandeira", "idBandeira", "", TKeyField::Normal, 0);
  IdFinanceira = AddField<TIntegerField>("IdFinanceira", "idFinanceira", "", TKeyField::ForeignField, 0);
  Financeira = AddField<TStringField>("Financeira", "financeira", "", TKeyField::ForeignField, "", -1);
  Debito = AddField<TCurrencyField>("Debito", "debito", "Débito", 2, Currency(0), TKeyField::Normal);
  Vale = AddField<TCurrencyField>("Vale", "vale", "Vales", 2, Currency(0), TKeyField::Normal);
  // The names count from 1 and the array from 0: i = 1 registers Cred01 ("01 Par") at Cred[0], and
  // i = 13 registers Cred13 ("... Par") at Cred[12].
  for (int i = 1; i <= 13; ++i) {
    const std::string n = Concat(i < 10 ? "0" : "", std::to_string(i));
    Cred[i - 1] = AddField<TCurrencyField>("Cred" + n, "cred" + n, i < 13 ? n + " Par" : std::string("... Par"), 2,
                                           Currency(0), TKeyField::Normal);
  }
}

Currency TBandeirasTaxasDto::GetTaxa(TTipoNFCe aTipo, int aQtdePar) const {
  switch (aTipo) {
    // A count of 3 reads Cred[2] and 12 reads Cred[11], while 0 or 13 reads Cred[12].
    case TTipoNFCe::CartaoCredito: return Cred[aQtdePar >= 1 && aQtdePar <= 12 ? aQtdePar - 1 : 12]->Value();
    case TTipoNFCe::CartaoDebito: return Debito->Value();
    case TTipoNFCe::ValeAlimentacao:
    case TTipoNFCe::ValeRefeicao:
    case TTipoNFCe::ValePresente:
    case TTipoNFCe::ValeCombustivel: return Vale->Value();
    default: return Currency(0);
  }
}

TBandeirasTaxasDto* TListaBanTax::Find(int aIdMaquineta, int aIdBandeira) const {
  for (TBandeirasTaxasDto* dto : *this)
    if (dto->IdMaquinetaPOS->Value() == aIdMaquineta && dto->IdBandeira->Value() == aIdBandeira) return dto;
  return nullptr;
}

std::vector<std::string> TBandeirasTaxasBlo::GetDefaultSelect() {
  std::vector<std::string> lines = TBLO<TBandeirasTaxasDto>::GetDefaultSelect();
  // The columns go in behind the first line, so the base text must have its SELECT alone there;
  // each ends in a comma because the base columns follow.
  lines.insert(lines.begin() + 1, {"  m.idFinanceira,", "  p.razaoSocial AS financeira,"});
  lines.push_back("  LEFT JOIN maquineta_pos AS m ON (m.idMaquinetaPos = bandeiras_taxas.idMaquinetaPos)");
  lines.push_back("  LEFT JOIN pessoas       AS p ON (p.idPessoa       = m.idFinanceira)");
  return lines;
}

TReturnObjLstDto<TBandeirasTaxasDto> TBandeirasTaxasBlo::SelectByMaquineta(int aValue) {
  std::vector<std::string> lines = GetDefaultSelect();
  lines.insert(lines.end(), {"WHERE", "  bandeiras_taxas.idMaquinetaPOS = :idMaquinetaPOS",
                             "ORDER BY bandeiras_taxas.idBandeira, bandeiras_taxas.idBandeirasTaxas"});
  TReturnObjLstDto<TBandeirasTaxasDto> result = GetList(lines, {{"idMaquinetaPOS", Variant(int32_t{aValue})}});
  if (result.HasError) return result;
  // Every named brand without a row, not only those after the last row's brand.
  std::set<int> precificadas;
  for (const TBandeirasTaxasDto* dto : *result.Value) precificadas.insert(dto->IdBandeira->Value());
  try {
    for (int codigo = 1; codigo < static_cast<int>(BandeirasCartao.size()); ++codigo) {
      // Codes 10 to 98 have an empty name and are skipped, so at most ten lines are added.
      if (BandeirasCartao[codigo].empty() || precificadas.count(codigo)) continue;
      auto dto = std::make_unique<TBandeirasTaxasDto>();
      // The unique_ptr lets go only after Add has returned; if Add throws, the new line is still
      // freed here.
      result.Value->Add(dto.get());
      TBandeirasTaxasDto* linha = dto.release();  // the list has it now
      linha->IdBandeira->SetValue(codigo);
      // Not null and changed, so that a save writes the 0.
      linha->Debito->SetValue(Currency(1));
      linha->Debito->SetValue(Currency(0));
    }
  } catch (const std::exception& e) {
    // The rows read and the lines added before the failure stay in result.Value beside the error.
    result.HasError = true;
    result.Mensage = blo_sql::ReadFailure(Registro(), "", e);
  }
  return result;
}
