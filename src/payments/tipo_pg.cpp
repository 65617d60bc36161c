/*
 * Maps the rows of tipo_pg to a DTO and queries them by fiscal code, with helpers for PIX keys and
 * form texts. The business object hands its DTO to the base class on construction. The list
 * queries extend the default SELECT built from that DTO's fields, while the code check runs its
 * own COUNT on the same connection.
 */
#include "payments/tipo_pg.h"

#include "database/data_module.h"
#include "platform/db/query.h"

TTipoPgDto::TTipoPgDto() {
  // As a PrimaryKey field the code draws no key on insert; updates find the row by its recorded
  // value, so the code itself can change.
  CodTipoPg = AddField<TStringField>("CodTipoPg", "codTipoPg", "", TKeyField::PrimaryKey, "", -1);
  Descricao = AddField<TStringField>("Descricao", "descricao", "", TKeyField::Normal, "", -1);
  Parcelado = AddField<TBooleanField>("Parcelado", "parcelado", "", TKeyField::Normal, false);
  TPag = AddField<TEnumField<TTipoNFCe>>("TPag", "tPag", "", TKeyField::Normal, TTipoNFCe::Sem, -1);
}

TTipoPgDto* TListaTipoPg::Find(const std::string& aCodigo) const {
  for (TTipoPgDto* dto : *this)
    if (dto->CodTipoPg->Value() == aCodigo) return dto;
  return nullptr;
}

TTipoPgBlo::TTipoPgBlo(db::TConnection& aConector) : TBLO<TTipoPgDto>(aConector) { SetDto(new TTipoPgDto()); }

TTipoPgBlo::TTipoPgBlo() : TTipoPgBlo(TConnectionFactory::GetInstance()) {}

TTipoPgBlo::~TTipoPgBlo() { FreeAndNilRegister(); }

TReturnObjLstDto<TTipoPgDto> TTipoPgBlo::SelecionarPorTipoNFCe(TTipoNFCe aTipo) {
  std::vector<std::string> lines = GetDefaultSelect();
  lines.push_back("WHERE tPag = :tPag");
  return GetList(lines, {{"tPag", Variant(static_cast<int32_t>(aTipo))}});
}

TReturnObjLstDto<TTipoPgDto> TTipoPgBlo::SelectDistinctTipoNFCe() {
  // The correlated MIN keeps one row per tPag: of codes "02" and "05" sharing a tPag, only "02"
  // returns.
  std::vector<std::string> lines = GetDefaultSelect();
  // The grouping picks its row by rule, whatever the server's GROUP BY mode.
  lines.insert(lines.end(), {"WHERE", "  tPag IN (1, 2, 3, 4, 5, 10, 11, 12, 13, 15, 16, 17, 18, 19, 90, 99)",
                             "  AND codTipoPg = (SELECT MIN(t.codTipoPg) FROM tipo_pg t WHERE t.tPag = tipo_pg.tPag)",
                             "ORDER BY tPag"});
  return GetList(lines);
}

// An id below 1 makes the OR true for each row; otherwise the record's own row is left out, so
// saving it unchanged reports no clash.
bool TTipoPgBlo::CodigoEmUso(const std::string& aCodigo, int32_t aIdTipoPg) {
  db::TQuery q(Conector(),
               "SELECT COUNT(*) AS qtde FROM tipo_pg WHERE codTipoPg = :codigo AND (:id < 1 OR idTipoPg <> :id)");
  q.ParamByName("codigo") = Variant(aCodigo);
  q.ParamByName("id") = Variant(aIdTipoPg);
  q.Open();
  return q.FieldByName("qtde").AsInt64() > 0;
}

namespace {

std::string Sem(const std::string& texto, std::string_view retirar) {
  std::string out;
  for (char c : texto)
    if (retirar.find(c) == std::string_view::npos) out += c;
  return out;
}

}  // namespace

std::string NormalizarChavePix(const std::string& aTpChave, const std::string& aChave) {
  // "12.345.678/0001-90" becomes "12345678000190".
  if (aTpChave == "C") return Sem(aChave, ".-/");
  if (aTpChave == "T")
    return aChave.find("+55") == std::string::npos ? "+55" + Sem(aChave, ".-") : Sem(aChave, ".-()");
  return aChave;
}

const std::vector<std::string>& TextosTipoNFCe() {
  // Built once and kept, so the returned reference stays valid. An index is not a code: "[10]"
  // stands at index 5.
  static const std::vector<std::string> textos{
      "[01] Dinheiro",
      "[02] Cheque",
      "[03] Cartão de Crédito",
      "[04] Cartão de Débito",
      "[05] Crédito Loja",
      "[10] Vale Alimentação",
      "[11] Vale Refeição",
      "[12] Vale Presente",
      "[13] Vale Combustível",
      "[15] Boleto Bancário",
      "[16] Depósito Bancário",
      "[17] Pagamento Instantâneo (PIX)",
      "[18] Transferência bancária, Carteira Digital",
      "[19] Programa de fidelidade, Cashback, Crédito Virtual",
      "[90] Sem pagamento",
      "[99] Outros",
  };
  return textos;
}
