/*
 * Runs the database definition through the test's own connection and reads its results back as
 * text. Statements, reads and runs all commit on that connection, so none of them works inside a
 * transaction the one before left open.
 */
#include "schema_fixture.h"

#include "platform/db/query.h"

namespace schematest {

void Esquema::Rodar(bool sincronizar, const std::function<void(TDB&)>& antes,
                    const TDefVLMR::TAjusteTabela& ajuste) {
  Conn().Commit();
  TDefVLMR definicao(Conn(), sincronizar, {}, ajuste);
  if (antes) antes(*definicao.DadosTabela());
  definicao.CriarBD();
  Conn().Commit();
}

void Esquema::Exec(const std::string& sql) {
  Conn().ExecDirect(sql);
  Conn().Commit();
}

std::vector<std::string> Esquema::Coluna(const std::string& sql) {
  Conn().Commit();
  std::vector<std::string> out;
  db::TQuery q(Conn(), sql);
  for (q.Open(); !q.Eof(); q.Next()) out.push_back(q.Field(0).IsNull() ? "null" : q.Field(0).AsString());
  return out;
}

// With no row the marker text comes back, which makes stoll in Contar throw.
std::string Esquema::Valor(const std::string& sql) {
  std::vector<std::string> v = Coluna(sql);
  return v.empty() ? "<none>" : v.front();
}

int64_t Esquema::Contar(const std::string& sql) { return std::stoll(Valor(sql)); }

}  // namespace schematest
