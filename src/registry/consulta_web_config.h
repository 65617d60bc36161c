#pragma once
// TConsultaWebConfig: where the web look-ups of the registry forms go, read from group "CONSULTAWEB" of
// `configuracoes`. No address or account is built in: an empty one makes its look-up fail with a message.
#include <string>

#include "platform/db/connection.h"

struct TConsultaWebConfig {
  std::string UrlCnpj;         // URLCNPJ: the CNPJ JSON service ("https://host"; "/v1/cnpj/…" is added)
  std::string SiteCnpj;        // SITECNPJ: the federal registry site of the CNPJ card ("https://host")
  std::string SiteCpf;         // SITECPF: the federal CPF situation site ("https://host")
  std::string UrlCep;          // URLCEP: the postal-code service of the forms (up to its path)
  std::string UsuarioCep;      // USUARIOCEP: its account
  std::string SenhaCep;        // SENHACEP: its password (stored protected or plain)
  std::string ArquivoCA;       // ARQUIVOCA: trusted roots of these services; empty: the system store
};

// Raises what GetConfig raises; a protected password that cannot be opened raises ESegredoError.
TConsultaWebConfig LerConsultaWebConfig(db::TConnection& conexao);
