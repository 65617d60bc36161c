// The exits window's "Importar txt" with the program's TXT import installed, in an MDI main window over the whole
// schema.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QPushButton>

#include <fstream>
#include <string>

#include "base/empresa.h"
#include "inbound/importar_nfe.h"
#include "dfe/dfe_util.h"
#include "movements/acoes_lista.h"
#include "movements/forms/lst_movimentacao_nfe.h"
#include "../notas_txt.h"
#include "platform/db/query.h"
#include "platform/rtl/message_box_codes.h"
#include "support/mdi_forms_test.h"
#include "support/temp_dir.h"

namespace {

// Runs the import from the button to the database: a scripted file dialog supplies the path, the
// installed routine stores the notes, and the list is then searched for them.
class ListaImportarTxt : public testsupport::MdiFormsTest {
 protected:
  void SetUp() override {
    MdiFormsTest::SetUp();
    if (HasFatalFailure()) return;
    // The clock is fixed one day after the issue date used in the keys, so the result does not
    // depend on the day the test runs.
    SetNowSource([] { return EncodeDateTime(2024, 3, 6, 16, 0, 0); });
    DadosEmpresa.CNPJ = "11.222.333/0001-81";
    // The list reaches the importer through this installed function, so it has to be set before
    // the button is used.
    movimentacao_nfe::SetImportarTxtNFe(&inbound::ImportarArquivoTxt);
    db::TQuery q(dm->FDConnection,
                 "REPLACE INTO cidades (codCidade, uf, cidade) VALUES ('3550308', 'SP', 'SAO PAULO'), "
                 "('3304557', 'RJ', 'RIO DE JANEIRO')");
    q.ExecSQL();
    dm->FDConnection.Commit();
  }

  testsupport::TempDir pasta;
};

TEST_F(ListaImportarTxt, ImportingTwoNotesShowsThemCommitsAndListsThem) {
  auto chave = [](int numero) {
    return MontarChaveAcesso(35, EncodeDate(2024, 3, 5), "11222333000181", 1, numero, 1, 12345678, 55);
  };
  const std::string arquivo = (pasta / "notas.txt").string();
  // The stream is a temporary, so the file is flushed and closed at the end of this statement,
  // before the import opens it.
  std::ofstream(arquivo, std::ios::binary)
      << "NOTA FISCAL|2\n" + txttest::Nota400("123", chave(123)) + txttest::Nota400("124", chave(124));

  // Set before the form is created, so that the list opens for exits, the "S" that the imported
  // movements carry in modoMov.
  TipoListaMovimentacao = "S";
  auto* lista = MDI->CriaForm<TlstMovimentacaoNFe>();
  ASSERT_TRUE(lista);
  lista->cbSituacao->setCurrentIndex(0);
  ASSERT_TRUE(lista->btnImportarTxt->isEnabled());
  // The answer has to be queued before the click, because the file dialog is asked for while the
  // click is being handled.
  dialogs.QueueArquivo(arquivo);
  lista->btnImportarTxt->click();

  EXPECT_EQ(Comitado("SELECT COUNT(*) FROM movimentacao WHERE tpNota = 'NFe' AND modoMov = 'S'"), "2");
  const std::string id123 = Comitado("SELECT idMovimentacao FROM movimentacao WHERE numNF = 123");
  const std::string id124 = Comitado("SELECT idMovimentacao FROM movimentacao WHERE numNF = 124");
  ASSERT_FALSE(Mensagens().empty());
  EXPECT_EQ(Mensagens().back(), "Notas importadas:\rNota 123 (ID: " + id123 + ")\rNota 124 (ID: " + id124 + ")");
  EXPECT_EQ(dialogs.Last().Flags, MB_ICONINFORMATION);
  db::TQueryDataSet& m = DM1->zqMovimentacao;
  // Locating both ids in the list's own data set shows that it was refreshed after the import, not
  // just that the rows exist.
  EXPECT_TRUE(m.Locate("idMovimentacao", {Variant(int64_t{std::stoll(id123)})}));
  EXPECT_TRUE(m.Locate("idMovimentacao", {Variant(int64_t{std::stoll(id124)})}));
}

}  // namespace
