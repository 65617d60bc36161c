/*
 * Prepares the state the movement tests start from and gives them direct SQL access for seeding
 * rows and reading back values. SetUp replaces process-wide state, namely DadosEmpresa, the clock
 * and the account cancellation hook, after the base class has built the database. The seeding
 * helpers insert through Conn(), so they need SetUp to have run.
 */
#include "entities_fixture.h"

#include "base/empresa.h"
#include "platform/db/query.h"
#include "support/sp_company.h"

void MovimentacaoDbTest::SetUp() {
  SchemaDbTest::SetUp();
  // A failed ASSERT in the base returns from the base's SetUp alone, so the check is needed to
  // stop here as well.
  if (HasFatalFailure()) return;
  // Leaves the table to the rows that Aidf adds.
  Exec("DELETE FROM aidfs");
  DadosEmpresa = testsupport::EmpresaSP();
  Agora(14, 10);
  // Records the call in contas and answers true, so the arguments can be checked afterwards.
  SetCancelarContasOrigem([this](TTipoOrigem origem, bool somenteAvisar, int64_t id) {
    contas.push_back({origem, somenteAvisar, id});
    return true;
  });
}

void MovimentacaoDbTest::TearDown() {
  SchemaDbTest::TearDown();
}

void MovimentacaoDbTest::Agora(int hora, int minuto) {
  const TDateTime instante = Hoje() + EncodeTime(hora, minuto, 0);
  // The instant is captured by value, so the clock stands still until the next Agora.
  SetNowSource([instante] { return instante; });
}

void MovimentacaoDbTest::Aidf(int id, const std::string& especie, const std::string& aidf, const std::string& serie,
                              int ultimo, int final) {
  db::TQuery q(Conn(),
               "INSERT INTO aidfs (idAidf, especie, serie, aidf, numInicial, numFinal, ultimoNumero)"
               " VALUES (:id, :especie, :serie, :aidf, 1, :final, :ultimo)");
  q.ParamByName("id") = Variant(static_cast<int32_t>(id));
  q.ParamByName("especie") = Variant(especie);
  q.ParamByName("serie") = Variant(serie);
  q.ParamByName("aidf") = Variant(aidf);
  q.ParamByName("final") = Variant(static_cast<int32_t>(final));
  q.ParamByName("ultimo") = Variant(static_cast<int32_t>(ultimo));
  q.ExecSQL();
}

void MovimentacaoDbTest::Produto(int64_t id, const std::string& nome, const std::string& tipoGrupo,
                                 const std::string& cstIcms, const std::string& cstPis, const std::string& cstCofins,
                                 const std::string& cstIpi, const std::string& cfop) {
  // Stays null without a group type, so idgrupoProduto is bound as NULL.
  Variant grupo;
  if (!tipoGrupo.empty()) {
    // grupos_ starts at 100, so the first group gets id 101 and a further product gets a group of
    // its own.
    const int32_t idGrupo = ++grupos_;
    db::TQuery g(Conn(), "INSERT INTO grupo_produtos (idgrupoProduto, descricao, tipo) VALUES (:id, 'G', :tipo)");
    g.ParamByName("id") = Variant(idGrupo);
    g.ParamByName("tipo") = Variant(tipoGrupo);
    g.ExecSQL();
    grupo = Variant(idGrupo);
  }
  // An empty code becomes NULL, not an empty string.
  auto ouNulo = [](const std::string& s) { return s.empty() ? Variant() : Variant(s); };
  db::TQuery q(Conn(),
               "INSERT INTO produtos (idProduto, idgrupoProduto, nome, un, cstICMS, cstPIS, cstCOFINS, cstIPI, codCfop,"
               " pICMS, pPIS, pCOFINS, pIPI, pRedICMS, pAgrICMSST, pRedICMSST, pICMSST, comb_cProdANP, comb_CODIF)"
               " VALUES (:id, :grupo, :nome, 'KG', :icms, :pis, :cofins, :ipi, :cfop,"
               " 18, 1.65, 7.6, 10, 0, 40, 0, 18, '210203001', 'CODIF1')");
  q.ParamByName("id") = Variant(id);
  q.ParamByName("grupo") = grupo;
  q.ParamByName("nome") = Variant(nome);
  q.ParamByName("icms") = ouNulo(cstIcms);
  q.ParamByName("pis") = ouNulo(cstPis);
  q.ParamByName("cofins") = ouNulo(cstCofins);
  q.ParamByName("ipi") = ouNulo(cstIpi);
  q.ParamByName("cfop") = ouNulo(cfop);
  q.ExecSQL();
}

std::string MovimentacaoDbTest::Coluna(const std::string& sql) {
  db::TQuery q(Conn(), sql);
  q.Open();
  if (q.Eof()) return "<none>";
  return q.Field(0).IsNull() ? "<null>" : q.Field(0).AsString();
}
