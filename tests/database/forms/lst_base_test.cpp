/*
 * Opens a real list window over the marcas table and drives it with clicks and keys, then judges
 * the result by the messages recorded in `dialogs` and by SQL read back from the database. Column
 * layouts travel from the grid's header into config_form when the window closes, and back into the
 * grid at the next opening. `Valor` does not see rows that are still uncommitted, and several
 * tests use this to tell posted work from committed work. The operator in `IdOperador` decides
 * which layout row a window uses, so tests set it before opening.
 */
#include "database/forms/lst_base.h"

#include <gtest/gtest.h>

#include <QHeaderView>
#include <QPdfWriter>
#include <QPushButton>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTest>
#include <filesystem>

#include "database/forms/grid_layout.h"
#include "platform/db/query.h"
#include "platform/ui/data_grid.h"
#include "platform/ui/grid_printer.h"
#include "support/temp_dir.h"
#include "database_forms_fixture.h"

namespace {

using Colunas = std::vector<std::string>;

class ListForm : public BaseFormsTest {
 protected:
  TlstMarcaTeste* AbrirLista() {
    Liberar();
    return Abrir<TlstMarcaTeste>();
  }
  static void Fechar(TlstMarcaTeste* lista) {
    lista->BtnOk->click();
    Liberar();
  }
  // `moveSection` works on visual positions while `ColumnOfField` gives a model column, so
  // `visualIndex` has to translate first. From the default order, descricao goes from position 1
  // to 0 and idMarca slides to 1, which is `kMovida`.
  static void MoverDescricaoParaFrente(TlstMarcaTeste* lista) {
    QHeaderView* h = lista->cxGrid1DBTableView1->horizontalHeader();
    h->moveSection(h->visualIndex(lista->cxGrid1DBTableView1->Model().ColumnOfField("descricao")), 0);
  }
  static Colunas ColunasDe(TlstMarcaTeste* lista) { return lista->cxGrid1DBTableView1->VisibleColumns(); }
};

const Colunas kPadrao{"idMarca", "descricao"};
const Colunas kMovida{"descricao", "idMarca"};

TEST_F(ListForm, EditOnAnEmptyListSaysThereIsNothingToShow) {
  TlstMarcaTeste* lista = AbrirLista();
  ASSERT_TRUE(lista);
  lista->BtnEdit->click();
  // An assertion that stops the test, because `dialogs.Last()` below needs at least one recorded
  // message.
  ASSERT_EQ(Mensagens(), std::vector<std::string>{"Não existe registro para exibir."});
  EXPECT_EQ(dialogs.Last().Titulo, "Erro");
  EXPECT_EQ(dialogs.Last().Flags, 16);
  EXPECT_FALSE(Aberto<TfchMarcaTeste>());
}

TEST_F(ListForm, ButtonsRefusedByTheRightsRefuseThroughTheirKeysToo) {
  Marca(10, "Uma");
  const struct {
    const char* botao;
    Qt::Key tecla;  // Key_unknown: the handler called by name
    const char* recusa;
  } casos[] = {
      {"BtnAdd", Qt::Key_Insert, "Não é possivel inserir registros"},
      {"BtnEdit", Qt::Key_F2, "Não é possivel editar registros"},
      {"BtnDelete", Qt::Key_unknown, "Não é possivel Apagar registros"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.botao);
    // The set names the refused rights as form, dot, button, for example TlstMarcaTeste.BtnAdd. It
    // must be in force before `AbrirLista`, since the opened window is expected to have that
    // button disabled already.
    access_control::TRightsProviderScope direitos(
        std::make_shared<TDireitosTeste>(std::set<std::string>{std::string("TlstMarcaTeste.") + c.botao}));
    // Without this the refusal from the previous case would still be recorded and the exact
    // comparison below would find two messages.
    dialogs.Clear();
    TlstMarcaTeste* lista = AbrirLista();
    ASSERT_TRUE(lista);
    auto* botao = lista->findChild<QPushButton*>(c.botao);
    EXPECT_FALSE(botao->isEnabled());
    lista->cxGrid1DBTableView1->setFocus();
    // A disabled button ignores `click()`, so the refusal is reached by shortcut. Deletion has no
    // shortcut in the grid, hence the direct call to its handler.
    if (c.tecla != Qt::Key_unknown) QTest::keyClick(lista->cxGrid1DBTableView1, c.tecla);
    else lista->BtnDeleteClick();
    EXPECT_EQ(Mensagens(), std::vector<std::string>{c.recusa});
    EXPECT_EQ(dialogs.Last().Titulo, "Erro");
    EXPECT_FALSE(Aberto<TfchMarcaTeste>());
    // A refused insert or edit must not leave the dataset half way into a new or changed record.
    EXPECT_EQ(DM1->zqMarcas.State(), db::TDataSetState::dsBrowse);
    Fechar(lista);
  }
  EXPECT_EQ(Valor("SELECT COUNT(*) FROM marcas"), "1");
}

TEST_F(ListForm, DeleteKeyInTheGridDoesNothingAndTheButtonDeletesAndCommits) {
  Marca(10, "Uma");
  Marca(11, "Outra");
  TlstMarcaTeste* lista = AbrirLista();
  ASSERT_TRUE(lista);
  lista->cxGrid1DBTableView1->setFocus();
  QTest::keyClick(lista->cxGrid1DBTableView1, Qt::Key_Delete);
  EXPECT_TRUE(dialogs.Calls().empty());
  EXPECT_EQ(DM1->zqMarcas.RecordCount(), 2);

  // The answer is queued before the click, because the question is asked and answered while
  // `click()` is still running.
  dialogs.QueueMensagem(IDYES);
  lista->BtnDelete->click();
  EXPECT_EQ(Mensagens(), std::vector<std::string>{"Deseja apagar o registro atual?"});
  EXPECT_EQ(Valor("SELECT GROUP_CONCAT(idMarca) FROM marcas"), "11") << "deleted and committed";
  EXPECT_EQ(DM1->zqMarcas.RecordCount(), 1);
}

TEST_F(ListForm, ClosingCommitsWhatAnotherWindowPosted) {
  TlstMarcaTeste* lista = AbrirLista();
  ASSERT_TRUE(lista);
  PostarSemCommit(20, "De outra janela");
  lista->cxGrid1DBTableView1->setFocus();
  // Zero here shows the posted row is still uncommitted, so the count of 1 after Escape can come
  // only from a commit made by closing.
  EXPECT_EQ(Valor("SELECT COUNT(*) FROM marcas"), "0");
  QTest::keyClick(lista->cxGrid1DBTableView1, Qt::Key_Escape);
  Liberar();
  EXPECT_FALSE(Aberto<TlstMarcaTeste>());
  EXPECT_EQ(Valor("SELECT COUNT(*) FROM marcas"), "1");
}

TEST_F(ListForm, EachOperatorKeepsTheLayoutLeftAtClosing) {
  Marca(10, "Uma");
  TlstMarcaTeste* lista = AbrirLista();
  ASSERT_TRUE(lista);
  EXPECT_EQ(ColunasDe(lista), kPadrao) << "first opening";
  MoverDescricaoParaFrente(lista);
  Fechar(lista);
  // The aggregates fold the table into one text, so a single read checks both that one row exists
  // and how it is keyed: module, operator, form and grid.
  EXPECT_EQ(Valor("SELECT CONCAT_WS('|', COUNT(*), MIN(modulo), MIN(idOperador), MIN(form), MIN(objeto)) "
                  "FROM config_form"),
            "1|VLMR|7|TlstMarcaTeste|cxGrid1DBTableView1");

  IdOperador = std::string("8");
  lista = AbrirLista();
  EXPECT_EQ(ColunasDe(lista), kPadrao) << "another operator";
  Fechar(lista);

  IdOperador = std::string("7");
  lista = AbrirLista();
  EXPECT_EQ(ColunasDe(lista), kMovida);
  Fechar(lista);
  // Three closings leave two rows: operator 7 saved twice over the same row and operator 8 once,
  // even though 8 moved nothing.
  EXPECT_EQ(Valor("SELECT COUNT(*) FROM config_form"), "2");
  EXPECT_TRUE(Mensagens().empty());
}

TEST_F(ListForm, AnOperatorIdThatIsNoNumberIsOperatorZero) {
  IdOperador = std::string("abc");
  // Closing saves a layout even when no column was moved, so this is enough to reveal the operator
  // number in use.
  Fechar(AbrirLista());
  EXPECT_EQ(Valor("SELECT GROUP_CONCAT(idOperador) FROM config_form"), "0");
}

TEST_F(ListForm, ALayoutThatDoesNotApplyLeavesTheGridAsItWas) {
  Marca(10, "Uma");
  // The row carries the same key the window looks up for operator 7, so opening finds it and fails
  // on its content.
  Conn().ExecDirect("INSERT INTO config_form (idConfigForm, modulo, idOperador, form, objeto, config) VALUES "
                    "(900, 'VLMR', 7, 'TlstMarcaTeste', 'cxGrid1DBTableView1', 'isto não é um layout')");
  Conn().Commit();
  TlstMarcaTeste* lista = AbrirLista();
  ASSERT_TRUE(lista);
  ASSERT_EQ(Mensagens().size(), 1u);
  EXPECT_EQ(dialogs.Last().Titulo, "Marcas");
  EXPECT_EQ(dialogs.Last().Flags, 16);
  EXPECT_EQ(ColunasDe(lista), kPadrao);

  // Moving a column first separates "left as it was" from "reset to the default": a failed restore
  // must keep `kMovida`, not bring back `kPadrao`.
  MoverDescricaoParaFrente(lista);
  TReturnBoolean r;
  RestaurarLayoutGrid(7, "TlstMarcaTeste", lista->cxGrid1DBTableView1, r, DM1->FDConnection);
  EXPECT_TRUE(r.HasError);
  EXPECT_EQ(ColunasDe(lista), kMovida);
}

TEST_F(ListForm, TheLayoutRoutinesRefuseWhatTheyCannotKey) {
  TlstMarcaTeste* lista = AbrirLista();
  ASSERT_TRUE(lista);
  ui::TDataGrid* grade = lista->cxGrid1DBTableView1;
  const struct {
    int32_t operador;
    const char* form;
    ui::TDataGrid* grid;
    const char* recusa;  // "" for success
  } casos[] = {
      {-1, "TlstMarcaTeste", grade, "Informe o operador do sistema"},
      {0, "   ", grade, "Informe o nome do Form"},
      {0, "TlstMarcaTeste", nullptr, "Informe a grid"},
      {0, "TlstMarcaTeste", grade, ""},
  };
  // Operator 0 is valid while -1 is not, and a form name of blanks counts as missing. In the last
  // case the restore runs before anything was saved, so having no stored layout is a success too.
  for (const auto& c : casos) {
    for (auto rotina : {&RestaurarLayoutGrid, &SalvarLayoutGrid}) {
      TReturnBoolean r;
      rotina(c.operador, c.form, c.grid, r, DM1->FDConnection);
      EXPECT_EQ(r.HasError, *c.recusa != '\0') << c.recusa;
      EXPECT_EQ(r.Value, *c.recusa == '\0');
      EXPECT_EQ(r.Mensage, c.recusa);
    }
  }
  // The successful save is still pending in the caller's transaction; the row shows up after the
  // explicit commit below.
  EXPECT_EQ(Valor("SELECT COUNT(*) FROM config_form"), "0") << "nothing committed by the routines";
  DM1->FDConnection.Commit();
  EXPECT_EQ(Valor("SELECT GROUP_CONCAT(idOperador) FROM config_form"), "0");
}

TEST_F(ListForm, LayoutsNeverTouchTheTemporaryFolder) {
  testsupport::TempDir temp;
  const QByteArray antes = qgetenv("TEMP"), antesTmp = qgetenv("TMPDIR");
  // Both variables are redirected because Windows takes its temporary folder from TEMP and Unix
  // systems from TMPDIR.
  qputenv("TEMP", temp.Path().string().c_str());
  qputenv("TMPDIR", temp.Path().string().c_str());
  TlstMarcaTeste* lista = AbrirLista();
  MoverDescricaoParaFrente(lista);
  Fechar(lista);
  // The second opening makes the restore path run under the redirected folder as well, not just
  // the save.
  Fechar(AbrirLista());
  qputenv("TEMP", antes);
  qputenv("TMPDIR", antesTmp);
  EXPECT_TRUE(std::filesystem::is_empty(temp.Path()));
  // Proves a layout really was stored, so the empty folder is not merely the result of nothing
  // having happened.
  EXPECT_EQ(Valor("SELECT COUNT(*) FROM config_form"), "1");
}

TEST_F(ListForm, AFailedLayoutSaveShowsWhyAndKeepsWhatOtherWindowsPosted) {
  // Makes the layout insert fail inside the server with a recognisable text, which the message
  // shown to the user must contain.
  Conn().ExecDirect("CREATE TRIGGER recusa_layout BEFORE INSERT ON config_form FOR EACH ROW "
                    "SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'layout recusado'");
  TlstMarcaTeste* lista = AbrirLista();
  ASSERT_TRUE(lista);
  PostarSemCommit(20, "Item de outra janela");
  MoverDescricaoParaFrente(lista);
  Fechar(lista);
  EXPECT_FALSE(Aberto<TlstMarcaTeste>());
  ASSERT_EQ(Mensagens().size(), 1u);
  EXPECT_NE(dialogs.Last().Texto.find("layout recusado"), std::string::npos) << dialogs.Last().Texto;
  EXPECT_EQ(dialogs.Last().Titulo, "Marcas");
  // After a failed save the closing skips its usual commit. The row posted by the other window
  // stays pending, and the commit below still brings it through.
  EXPECT_EQ(Valor("SELECT COUNT(*) FROM marcas"), "0") << "not committed";
  DM1->FDConnection.Commit();
  EXPECT_EQ(Valor("SELECT descricao FROM marcas"), "Item de outra janela") << "not rolled back either";
  EXPECT_EQ(Valor("SELECT COUNT(*) FROM config_form"), "0");
}

TEST_F(ListForm, PrintsTheGridOnA4LandscapeUnderTheWindowsCaption) {
  Marca(10, "Uma");
  TlstMarcaTeste* lista = AbrirLista();
  ASSERT_TRUE(lista);
  QTemporaryDir dir;
  const QString arquivo = dir.filePath("marcas.pdf");
  QString titulo;
  QPageLayout pagina;
  // The callback runs inside `click()`, so capturing the locals by reference works. The page
  // layout is copied out because the writer ends with the callback, which also completes the PDF
  // before it is read.
  lista->OnImprimir = [&](const ui::TDataGrid& grid, const QString& t) {
    titulo = t;
    QPdfWriter writer(arquivo);
    ui::TGridPrinter::Render(grid, writer, t);
    pagina = writer.pageLayout();
  };
  lista->BtnPrint->click();
  EXPECT_EQ(titulo, "Marcas");
  // `QPdfWriter` starts in portrait, so landscape has to come from `Render`.
  EXPECT_EQ(pagina.orientation(), QPageLayout::Landscape);
  EXPECT_EQ(pagina.pageSize().id(), QPageSize::A4);
  QFile pdf(arquivo);
  ASSERT_TRUE(pdf.open(QIODevice::ReadOnly));
  // The title is looked for as UTF-16BE, where M is the bytes 00 4D; a search for the plain
  // one-byte text would not match that form.
  QStringEncoder utf16(QStringEncoder::Utf16BE);
  EXPECT_TRUE(pdf.readAll().contains(QByteArray(utf16.encode(QStringLiteral("Marcas")))));
}

}  // namespace
