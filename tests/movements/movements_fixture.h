#pragma once
// The movement rules on the whole schema: the data module's shared queries on the test's database, a fixed clock
// (14 December 2026, 10:00), the company in Ceará and movements seeded row by row.
#include <cstdint>
#include <memory>
#include <string>

#include "base/empresa.h"
#include "base/scripted_dialogs.h"
#include "database/data_module.h"
#include "platform/db/query.h"
#include "platform/rtl/datetime.h"
#include "support/schema_db_test.h"

namespace testsupport {

class MovimentacaoDbTest : public SchemaDbTest {
 protected:
  void SetUp() override {
    SchemaDbTest::SetUp();
    if (HasFatalFailure()) return;
    SetNowSource([] { return EncodeDateTime(2026, 12, 14, 10, 0, 0); });
    dm = std::make_unique<TDM1>();
    DM1 = dm.get();
    dm->FDConnection.SetParams(Params());
    dm->FDConnection.Open();
    IdOperador = std::to_string(7);
    TipoListaMovimentacao = 'E';
    DadosEmpresa.UF = "CE";
    DadosEmpresa.IE = "";
    DadosEmpresa.CEP = "60000000";
    DadosEmpresa.CRT = 1;
  }
  void TearDown() override {
    dm.reset();
    SchemaDbTest::TearDown();
  }

  // One committed statement of the seed.
  void Executar(const std::string& sql) {
    db::TQuery q(dm->FDConnection, sql);
    q.ExecSQL();
    dm->FDConnection.Commit();
  }
  std::string Valor(const std::string& sql) {
    db::TQuery q(dm->FDConnection, sql);
    q.Open();
    return q.Eof() ? std::string("<none>") : q.Field(0).AsString();
  }
  // A movement with the columns the lists filter on; the rest keep their defaults.
  void Movimento(int64_t id, const std::string& modo, const std::string& tipo, const std::string& situacao,
                 const std::string& data, int natOp = 1, const std::string& chave = "") {
    Executar("INSERT INTO movimentacao (idMovimentacao, modoMov, tpNota, stMov, dtMovimentacao, dtEmissao, idNatOp, "
             "chaveNFe, nomePessoa) VALUES (" +
             std::to_string(id) + ", '" + modo + "', '" + tipo + "', '" + situacao + "', '" + data + "', '" + data +
             "', " + std::to_string(natOp) + ", " + (chave.empty() ? "NULL" : "'" + chave + "'") + ", 'Pessoa " +
             std::to_string(id) + "')");
  }

  TScriptedDialogs dialogs;
  TDialogProviderScope dialogScope{dialogs};
  std::unique_ptr<TDM1> dm;
};

}  // namespace testsupport
