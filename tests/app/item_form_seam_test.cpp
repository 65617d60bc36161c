// The issue wizard's item-form seam as the program fills it: the wizard item form shown modally on the items'
// appended row, and the row left as the form left it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QTimer>

#include "app/program_wiring.h"
#include "base/scripted_dialogs.h"
#include "database/data_module.h"
#include "emission/forms/servicos_emissao_nfe.h"
#include "movements/forms/fch_adicao_item_nfe.h"
#include "platform/db/query.h"
#include "support/schema_db_test.h"

namespace {

// The data module is destroyed before the base class tears down, because it still holds an open
// connection to the test database.
class ItemFormSeam : public testsupport::SchemaDbTest {
 protected:
  void TearDown() override {
    dm.reset();
    SchemaDbTest::TearDown();
  }
  TScriptedDialogs dialogos;
  std::unique_ptr<TDM1> dm;
};

TEST_F(ItemFormSeam, TheWizardsItemFormOpensModallyOnTheAppendedRow) {
  dm = std::make_unique<TDM1>();
  dm->FDConnection.SetParams(Params());
  dm->FDConnection.Open();
  DM1 = dm.get();
  {
    db::TQuery q(dm->FDConnection,
                 "INSERT INTO movimentacao (idMovimentacao, modoMov, tpNota, stMov, dtMovimentacao, "
                 "dtEmissao) VALUES (1, 'S', 'NFe', 'M', '2026-12-10', '2026-12-10')");
    q.ExecSQL();
    dm->FDConnection.Commit();
  }
  dm->zqMovimentacao.Open();
  ASSERT_TRUE(dm->zqMovimentacao.Locate("idMovimentacao", {Variant(int64_t{1})}));
  dm->zqItens.Open();
  // Append puts the items dataset in insert state, and the form is expected to find it so when it
  // opens.
  dm->zqItens.Append();

  TOpcoesServicos opcoes;
  opcoes.Dialogos = &dialogos;
  const TServicosDoPrograma servicos(opcoes);
  std::string mostrada;
  db::TDataSetState estado = db::TDataSetState::dsInactive;
  QTimer fechador;
  // AbrirFichaItemNFe blocks in the form's modal loop, so the steps on the form run from a timer
  // that is started before the call.
  QObject::connect(&fechador, &QTimer::timeout, [&] {
    auto* ficha = qobject_cast<TfchAdicaoItemNfe*>(QApplication::activeModalWidget());
    // The timer goes on ticking every 20 ms; a filled mostrada marks the form as handled, so one
    // answer is queued and Cancel is clicked once.
    if (!ficha || !mostrada.empty()) return;
    mostrada = ficha->metaObject()->className();
    estado = dm->zqItens.State();
    // The answer has to be waiting before the click, which asks its question within the same call.
    dialogos.QueueMensagem(IDYES);
    ficha->btnCancelar->click();
  });
  fechador.start(20);
  nfe::AbrirFichaItemNFe();
  EXPECT_EQ(mostrada, "TfchAdicaoItemNfe");
  EXPECT_EQ(estado, db::TDataSetState::dsInsert);
  // Leaving with Yes drops the appended row, so the dataset is browsing again and holds no record.
  EXPECT_EQ(dm->zqItens.State(), db::TDataSetState::dsBrowse);
  EXPECT_EQ(dm->zqItens.RecordCount(), 0);
  ASSERT_FALSE(dialogos.Calls().empty());
  EXPECT_EQ(dialogos.Calls().back().Texto, "Deseja sair sem salvar as alterações?");
}

}  // namespace
