/*
 * Holds the behaviour of a payment line and reads the catalogue of payment types from tipo_pg. The
 * date setters pass through one age check before they store anything, while Clone and Clear copy
 * whole objects and skip it. The catalogue reader turns each row's numeric code into the fiscal
 * type and the TEF and PIX flags.
 */
#include "payments/forma_pgto.h"

#include <algorithm>

#include "database/data_module.h"
#include "platform/db/query.h"
#include "platform/rtl/exception.h"

namespace {

// Today 120 calendar months back, the day cut to the month's last one.
TDateTime Limite() {
  // Cutting the day matters on 29 February: from 29/02/2024 the limit is 28/02/2014, as 2014 has
  // no such day.
  const TDateParts hoje = DecodeDate(Date());
  const int ano = hoje.year - 10;
  return EncodeDate(ano, hoje.month, std::min(hoje.day, DaysInMonth(ano, hoje.month)));
}

}  // namespace

void TFormaPgtoDto::Clear() { *this = TFormaPgtoDto(); }

std::unique_ptr<TFormaPgtoDto> TFormaPgtoDto::Clone() const {
  // A plain copy: the dates travel without their check, however old they are.
  return std::make_unique<TFormaPgtoDto>(*this);
}

// Compares days without the time, and the limit day itself still passes. The setters call this
// before assigning, so a refusal leaves the old date in place.
void TFormaPgtoDto::Conferir(TDateTime value, const char* mensagem) const {
  if (DateOf(value) < Limite()) throw EParamError(mensagem);
}

void TFormaPgtoDto::SetLancamento(TDateTime value) {
  Conferir(value, "A data de lançamento é muito antiga.");
  fLancamento = value;
}

void TFormaPgtoDto::SetPagamento(TDateTime value) {
  Conferir(value, "A data de pagamento é muito antiga.");
  fPagamento = value;
}

void TFormaPgtoDto::SetVencimento(TDateTime value) {
  if (Tipo == TTipoFormaPgto::Parcela) Conferir(value, "A data de vencimento é muito antiga.");
  fVencimento = value;
}

TFormaPgtoDto* TListaFormaPgto::Find(const std::string& aCodTipoPg) const {
  for (TFormaPgtoDto* linha : *this)
    if (linha->CodTipoPg == aCodTipoPg) return linha;
  return nullptr;
}

TFormaPgtoBlo::TFormaPgtoBlo() : TFormaPgtoBlo(TConnectionFactory::GetInstance()) {}

std::unique_ptr<TListaFormaPgto> TFormaPgtoBlo::GetListaFormaPgto() {
  // Owning is asked for explicitly because this list type does not own its lines by default.
  auto lista = std::make_unique<TListaFormaPgto>(true);
  db::TQuery q(fConector,
               "SELECT codTipoPg, descricao, parcelado, tPag, tpPix, chavePix\n"
               "FROM tipo_pg\n"
               "ORDER BY codTipoPg");
  for (q.Open(); !q.Eof(); q.Next()) {
    auto linha = std::make_unique<TFormaPgtoDto>();
    linha->CodTipoPg = q.FieldByName("codTipoPg").AsString();
    linha->CodTipoPgLanc = linha->CodTipoPg;
    linha->Descricao = q.FieldByName("descricao").AsString();
    linha->Parcelado = q.FieldByName("parcelado").AsString() == "S";
    // A code that is not a number reads as cash.
    int32_t tPag = 1;
    const Variant& campo = q.FieldByName("tPag");
    try {
      if (!campo.IsNull()) tPag = campo.AsInteger();
    } catch (const Exception&) {
      tPag = 1;
    }
    // Keeps the cast below within 0 to 99; a code of 150 or -1 is read as 1.
    if (tPag < 0 || tPag > 99) tPag = 1;
    linha->fTipoNFCe = static_cast<TTipoNFCe>(tPag);
    linha->TEF = tPag == 3 || tPag == 4 || (tPag >= 10 && tPag <= 13);
    linha->PIX = tPag == 17;
    linha->TipoPix = q.FieldByName("tpPix").AsString();
    linha->ChavePix = q.FieldByName("chavePix").AsString();
    lista->Add(std::move(linha));
  }
  return lista;
}
