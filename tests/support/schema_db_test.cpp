#include "support/schema_db_test.h"

#include "base/config_ini.h"
#include "base/file_routines.h"
#include "base/scrambler.h"
#include "database/schema/def_vlmr.h"

namespace testsupport {

void SchemaDbTest::SetUp() {
  DbTest::SetUp();
  if (HasFatalFailure()) return;
  TDefVLMR definicao(Conn(), false);
  definicao.CriarBD();
  Conn().Commit();
}

void EscreverConfiguracaoEmpresa(const std::string& arquivo, const std::string& banco, bool alcancavel) {
  ArquivoConfig = arquivo;
  ChaveConfig = CalcularChave("4VLMR");
  TConfigIni::DeleteInstance();
  db::TConnectionParams p = ServerParams(false);
  TConfigIni& c = TConfigIni::GetInstance();
  c.ConectorServidor().SetHostName(p.host);
  c.ConectorServidor().SetPort(alcancavel ? static_cast<int>(p.port) : 1);
  c.ConectorServidor().SetUser(p.user);
  c.ConectorServidor().SetPassword(p.password);
  c.ConectorServidor().SetDatabase(banco);
  TConfigIni::DeleteInstance();
}

}  // namespace testsupport
