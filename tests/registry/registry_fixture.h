#pragma once
// What the look-up tests share: the schema database with a few cities, the look-up settings pointed at a
// loopback stub, and a network probe the test decides.
#include <string>

#include "database/sql_helpers.h"
#include "fakes/http_stub.h"
#include "platform/db/query.h"
#include "platform/net/connectivity.h"
#include "support/schema_db_test.h"

namespace registrytest {

class TRede : public net::IConnectivity {
 public:
  bool Ligada = true;
  bool Connected() const override { return Ligada; }
};

class ConsultaWebTest : public testsupport::SchemaDbTest {
 protected:
  void SetUp() override {
    SchemaDbTest::SetUp();
    Exec("INSERT INTO cidades (codCidade, uf, cidade) VALUES ('3599991', 'SP', 'VILA TESTE'), "
             "('9990001', 'ZZ', 'CIDADE DUPLA'), ('9990002', 'ZZ', 'CIDADE DUPLA') "
             "ON DUPLICATE KEY UPDATE cidade = VALUES(cidade)");
    Conn().Commit();
  }
  void Configurar(const std::string& chave, const std::string& valor) {
    SetConfig("CONSULTAWEB", chave, Variant(valor), Conn(), true);
  }
  // Every address at the stub, trusted through its CA.
  void ApontarPara(const fakes::THttpStub& stub) {
    for (const char* chave : {"URLCNPJ", "SITECNPJ", "SITECPF", "URLCEP"}) Configurar(chave, stub.BaseUrl());
    Configurar("ARQUIVOCA", stub.CaFile());
  }

  TRede rede;
};

// A TLS stub; foreignCa: its certificate from a CA the client does not trust; onlyTls: the one version offered.
inline fakes::TStubOptions Tls(bool foreignCa = false, int onlyTls = 0) {
  fakes::TStubOptions o;
  o.tls = true;
  o.foreignCa = foreignCa;
  o.onlyTlsVersion = onlyTls;
  return o;
}

inline fakes::TStubResponse Json(int status, const std::string& corpo) {
  return fakes::Reply(status, status == 200 ? "OK" : "Erro", corpo, {{"Content-Type", "application/json; charset=utf-8"}});
}

inline fakes::TStubResponse Html(const std::string& corpo, fakes::THeaderPairs extras = {}) {
  extras.emplace_back("Content-Type", "text/html; charset=utf-8");
  return fakes::Reply(200, "OK", corpo, extras);
}

}  // namespace registrytest
