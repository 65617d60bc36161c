#include "accounting/registros_familias.h"

#include <charconv>

#include "platform/db/query.h"
#include "platform/rtl/text.h"

namespace fortes {

int64_t InteiroOuZero(const std::string& texto) {
  const std::string t = Trim(texto);
  int64_t valor = 0;
  const auto [fim, erro] = std::from_chars(t.data(), t.data() + t.size(), valor);
  return erro == std::errc() && fim == t.data() + t.size() ? valor : 0;
}

std::string Texto(const db::TQuery& q, const char* campo) { return q.FieldByName(campo).AsString(); }

Currency Valor(const db::TQuery& q, const char* campo) { return q.FieldByName(campo).AsCurrency(); }

std::string CampoData(const db::TQuery& q, const char* campo) {
  const Variant& v = q.FieldByName(campo);
  return TBaseEFD::GetStrData("yyyymmdd", !v.IsNull(), v.IsNull() ? 0 : v.AsDateTime());
}

}  // namespace fortes
