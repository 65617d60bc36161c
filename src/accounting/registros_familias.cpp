/*
 * Reads one column of a query's current row in the form an export line needs, for the writers that
 * include the header.
 */
#include "accounting/registros_familias.h"

#include "platform/db/query.h"
#include "platform/rtl/text.h"

namespace fortes {

std::string Texto(const db::TQuery& q, const char* campo) { return q.FieldByName(campo).AsString(); }

Currency Valor(const db::TQuery& q, const char* campo) { return q.FieldByName(campo).AsCurrency(); }

std::string CampoData(const db::TQuery& q, const char* campo) {
  const Variant& v = q.FieldByName(campo);
  // AsDateTime is called only on a value that is not NULL.
  return TBaseEFD::GetStrData("yyyymmdd", !v.IsNull(), v.IsNull() ? 0 : v.AsDateTime());
}

}  // namespace fortes
