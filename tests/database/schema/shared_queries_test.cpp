// The twenty shared queries of the data module open on the whole database.
#include <gtest/gtest.h>

#include "database/data_module.h"
#include "schema_fixture.h"

namespace schematest {
namespace {

class ConsultasCompartilhadas : public Esquema {};

TEST_F(ConsultasCompartilhadas, OpenOnTheWholeDatabase) {
  // Synchronisation is off for this run, and the run has to finish first, because the data module
  // opens its own connection and finds only what is committed.
  Rodar(false);
  TDM1 dm;
  dm.FDConnection.SetParams(Params());
  dm.FDConnection.Open();
  for (db::TQueryDataSet* ds : {&dm.zqContas, &dm.zqTipoPg, &dm.zqMaquinetaPOS, &dm.zqNotasReferenciadas, &dm.zqEmpresa,
                                &dm.zqAIDFs, &dm.zqCidades, &dm.zqNatOp, &dm.zqCFOPs, &dm.zqNcm, &dm.zqCategorias,
                                &dm.zqMarcas, &dm.zqProdutos, &dm.zqFornecedorProdutos, &dm.zqProdutosBarras,
                                &dm.zqNatReceita, &dm.zqMovimentacao, &dm.zqPessoas, &dm.zqGrupoProdutos, &dm.zqItens}) {
    // A failing Open is recorded with the dataset's name and the loop goes on, so one run reports
    // every query that breaks.
    EXPECT_NO_THROW(ds->Open()) << ds->Name();
  }
  // The test inserts no person, so this first row has to come from the schema run itself.
  EXPECT_EQ(dm.zqPessoas.FieldByName("razaoSocial").AsString(), "CLIENTE VENDA BALCÃO");
  EXPECT_TRUE(dm.zqPessoas.FindField("cidade") != nullptr);
  EXPECT_EQ(dm.zqCategorias.UpdateTableName(), "categorias");
  EXPECT_EQ(dm.zqItens.UpdateTableName(), "itens");
  EXPECT_TRUE(dm.zqItens.FindField("CodDescProd") != nullptr);
  EXPECT_TRUE(dm.zqGrupoProdutos.FieldByName("categoria").ReadOnly);
}

}  // namespace
}  // namespace schematest
