#pragma once
// What the tests of the note's events share: the emitter's environment with the program's data module on its
// own connection (DM1), a recording account-cancellation hook, a note authorised at the simulator and stored,
// movement 7 carrying its key, and AIDF 3 of series 1 with last number 120.
#include <stdexcept>
#include <tuple>

#include "emissor_fixture.h"
#include "entities/contas_origem.h"
#include "platform/db/query.h"
#include "platform/rtl/text.h"

namespace eventostest {

using namespace emissortest;

// One call of the account-cancellation hook.
using TChamadaContas = std::tuple<TTipoOrigem, bool, int64_t>;

class TEventosTeste : public TEmissorTeste {
 protected:
  void SetUp() override {
    TEmissorTeste::SetUp();
    SetNowSource([] { return EncodeDateTime(2026, 3, 10, 9, 30, 0); });
    dm_ = std::make_unique<TDM1>();
    dm_->FDConnection.SetParams(Params());
    dm_->FDConnection.Open();
    DM1 = dm_.get();
    SetCancelarContasOrigem([this](TTipoOrigem origem, bool avisar, int64_t id) {
      contas_.emplace_back(origem, avisar, id);
      if (!falhaContas_.empty()) throw std::runtime_error(falhaContas_);
      return true;
    });
  }
  void TearDown() override {
    dm_.reset();
    TEmissorTeste::TearDown();
  }

  // A note of the company authorised at the simulator and stored, as the wizard leaves it; its key.
  std::string NotaAutorizada(int modelo = 55, int nNF = 123) {
    nfe::TEmissorNFe& emissor = ComNotaLida(modelo, nNF);
    const TReturnBoolean r = emissor.Enviar(1, false, true);
    if (r.HasError) throw Exception(r.Mensage);
    emissor.GravarXML("");
    return Componente().NotasFiscais()[0].NumID();
  }
  // Movement `id` (7) carrying the key, and the shared movement dataset on it.
  db::TQueryDataSet& MovimentoComChave(const std::string& chave, int64_t id = 7) {
    db::TQuery q(Conn(), "INSERT INTO movimentacao (idMovimentacao, chaveNFe, stMov, docProprio, modoMov, dtMovimentacao, "
                         "dtEmissao) VALUES (:id, :c, 'E', 'S', 'S', '2026-03-10', '2026-03-10')");
    q.ParamByName("id") = Variant(id);
    q.ParamByName("c") = Variant(chave);
    q.ExecSQL();
    Conn().Commit();
    dm_->zqMovimentacao.Close();
    dm_->zqMovimentacao.Open();
    EXPECT_TRUE(dm_->zqMovimentacao.Locate("idMovimentacao", {Variant(id)}));
    return dm_->zqMovimentacao;
  }
  // The movement's column as committed, read on the test's connection.
  std::string Coluna(const std::string& coluna, const std::string& tabela = "movimentacao",
                     const std::string& chave = "idMovimentacao = 7") {
    Conn().Rollback();
    db::TQuery q(Conn(), "SELECT " + coluna + " AS v FROM " + tabela + " WHERE " + chave);
    q.Open();
    return q.Eof() ? "<none>" : q.FieldByName("v").AsString();
  }

  // AIDF 3 of species `especie`, series 1, last number 120, and the shared AIDF dataset on it.
  db::TQueryDataSet& Aidf(const std::string& especie = "NFe") {
    db::TQuery q(Conn(),
                 "INSERT INTO aidfs (idAidf, especie, serie, aidf, numInicial, numFinal, ultimoNumero, dtInicio, dtFim)"
                 " VALUES (3, :e, '1', 'NFE', 1, 999999, 120, '2000-01-01', '2099-12-31'),"
                 " (4, 'NFe', '2', 'NFE', 1, 999999, 0, '2000-01-01', '2099-12-31')");
    q.ParamByName("e") = Variant(especie);
    q.ExecSQL();
    Conn().Commit();
    dm_->zqAIDFs.Open();
    EXPECT_TRUE(dm_->zqAIDFs.Locate("idAidf", {Variant(int64_t{3})}));
    return dm_->zqAIDFs;
  }
  void Nota(int64_t id, int numNF, const std::string& stMov, int64_t idAidf = 3, const std::string& proprio = "S") {
    db::TQuery q(Conn(), "INSERT INTO movimentacao (idMovimentacao, numNF, stMov, docProprio, idAidf, modoMov, dtMovimentacao,"
                         " dtEmissao) VALUES (:id, :n, :st, :p, :a, 'S', '2026-03-10', '2026-03-10')");
    q.ParamByName("id") = Variant(id);
    q.ParamByName("n") = Variant(int32_t{numNF});
    q.ParamByName("st") = Variant(stMov);
    q.ParamByName("p") = Variant(proprio);
    q.ParamByName("a") = Variant(idAidf);
    q.ExecSQL();
    Conn().Commit();
  }
  std::string UltimoNumero() { return Coluna("ultimoNumero", "aidfs", "idAidf = 3"); }

  std::unique_ptr<TDM1> dm_;
  std::vector<TChamadaContas> contas_;
  std::string falhaContas_;
};

}  // namespace eventostest
