/*
 * Reads the look-up settings with one GetConfigs call and copies them by position, so the key list
 * and the v[i] reads must keep the same order.
 */
#include "registry/consulta_web_config.h"

#include <vector>

#include "database/sql_helpers.h"
#include "platform/crypto/secret_protection.h"
#include "platform/rtl/text.h"

TConsultaWebConfig LerConsultaWebConfig(db::TConnection& conexao) {
  const std::vector<Variant> v =
      GetConfigs("CONSULTAWEB",
                 {{"URLCNPJ", Variant("")}, {"SITECNPJ", Variant("")}, {"SITECPF", Variant("")},
                  {"URLCEP", Variant("")}, {"USUARIOCEP", Variant("")}, {"SENHACEP", Variant("")},
                  {"ARQUIVOCA", Variant("")}},
                 conexao);
  TConsultaWebConfig c;
  c.UrlCnpj = Trim(v[0].AsString());
  c.SiteCnpj = Trim(v[1].AsString());
  c.SiteCpf = Trim(v[2].AsString());
  c.UrlCep = Trim(v[3].AsString());
  // Unlike the addresses, the account and password keep their outer blanks.
  c.UsuarioCep = v[4].AsString();
  c.SenhaCep = crypto::RevelarSegredo(v[5].AsString());
  c.ArquivoCA = Trim(v[6].AsString());
  return c;
}
