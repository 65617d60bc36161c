/*
 * Exercises the auxiliary look-up list against a real database: searching while typing,
 * confirming, sorting, row colours and the stored search. Keys change the search box and restart a
 * timer, and the timer or Enter then runs the query with the text as a bound pattern. The fixture
 * replaces that timer with one fired by hand, so no test depends on real pauses. Picker builds a
 * list over a chosen statement and Ids reads the rows back in the order shown. The data module,
 * the operator's id and the owner's name are set up first because the list draws on them.
 */
#include "database/forms/lst_auxiliar.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QHeaderView>
#include <QPushButton>
#include <QTest>

#include "base/forms/choice_controls_ex.h"
#include "base/forms/edit_ex.h"
#include "base/scripted_dialogs.h"
#include "database/data_module.h"
#include "database/sql_helpers.h"
#include "platform/db/query.h"
#include "platform/ui/data_grid.h"
#include "support/schema_db_test.h"

namespace {

// Fires only when the test says so.
class TTimerManual : public ITimerConsulta {
 public:
  void Start() override {
    fAtivo = true;
    // Restarts are counted too, so the total equals the number of edits that restarted the pause.
    ++fPartidas;
  }
  void Stop() override { fAtivo = false; }
  bool Active() const override { return fAtivo; }
  void Disparar() {
    // Does nothing while stopped, and does not stop itself: a test that finds the timer inactive
    // afterwards proves that the list stopped it.
    if (fAtivo && OnTimer) OnTimer();
  }
  int Partidas() const { return fPartidas; }

 private:
  bool fAtivo = false;
  int fPartidas = 0;
};

// The double-quoted "%%" is the marker that the list replaces with a bound parameter when it
// searches.
constexpr const char* kMarcas = "SELECT idMarca, descricao FROM marcas WHERE descricao LIKE \"%%\" ORDER BY idMarca";

class LstAuxiliar : public testsupport::SchemaDbTest {
 protected:
  void SetUp() override {
    SchemaDbTest::SetUp();
    // A fatal failure in the base SetUp returns only from there, so it is tested before the
    // connection is used.
    if (HasFatalFailure()) return;
    // The table is emptied so that the ids inserted next are its whole content.
    Conn().ExecDirect("DELETE FROM marcas");
    // Fourteen rows exceed the limit of 10 that some searches get. Quotes, a backslash and a
    // percent sign are there for the escaping cases: the four backslashes of id 7 are two in the
    // SQL text and one in the stored value, C:\TEMP.
    Conn().ExecDirect(
        "INSERT INTO marcas (idMarca, descricao) VALUES (1, 'ARROZ BRANCO'), (2, 'ARROZ INTEGRAL'), "
        "(3, 'FEIJAO PRETO'), (4, 'BANANA'), (5, 'O''BRIEN'), (6, 'TV 32\"'), (7, 'C:\\\\TEMP'), "
        "(8, '100% ALGODAO'), (9, 'ZETA 09'), (10, 'ZETA 10'), (11, 'ZETA 11'), (12, 'ZETA 12'), "
        "(13, 'ZETA 13'), (14, 'ZETA 14')");
    // The data module reads through its own connection and would not see uncommitted rows.
    Conn().Commit();
    dm_ = std::make_unique<TDM1>();
    DM1 = dm_.get();
    dm_->FDConnection.SetParams(Params());
    dm_->FDConnection.Open();
    // The operator's id is global, so its value is saved here and put back in TearDown.
    idAnterior_ = IdOperador;
    IdOperador = "7";
    // The owner's object name becomes the first part of the stored search's name.
    owner_.setObjectName(QStringLiteral("frmVenda"));
  }
  void TearDown() override {
    IdOperador = idAnterior_;
    // Released before the base fixture's own cleanup, the reverse of the order in SetUp.
    dm_.reset();
    SchemaDbTest::TearDown();
  }

  // A picker of brands on the owner window, on the data module's connection.
  std::unique_ptr<TlstAuxiliar> Picker(const char* sql = kMarcas, QWidget* owner = nullptr) {
    auto d = std::make_unique<TlstAuxiliar>(owner ? owner : &owner_);
    auto timer = std::make_unique<TTimerManual>();
    // The pointer is taken before ownership moves to the list. It refers to the timer of the
    // latest Picker and is valid only as long as that list lives.
    timer_ = timer.get();
    d->SetTimer1(std::move(timer));
    d->zrqAuxiliar().SetSQLText(sql);
    return d;
  }
  // The ids in the grid's order.
  static std::vector<int> Ids(TlstAuxiliar& d) {
    std::vector<int> ids;
    db::TQueryDataSet& q = d.zrqAuxiliar();
    // A blank list has no open query, which is reported as no rows.
    if (!q.Active()) return ids;
    const int campo = q.FieldIndex("idMarca");
    // Grid rows are mapped to record numbers through RecNoAt, so the ids follow the order on
    // screen even after a header click.
    for (int r = 0; r < d.grdAuxiliar()->model()->rowCount(); ++r)
      ids.push_back(q.RowValue(d.grdAuxiliar()->RecNoAt(r), campo).AsInteger());
    return ids;
  }
  static void Tecla(TlstAuxiliar& d, Qt::Key tecla) { QTest::keyClick(d.grdAuxiliar(), tecla); }
  static void Digitar(TlstAuxiliar& d, const char* texto) { QTest::keyClicks(d.grdAuxiliar(), texto); }
  static std::string Padrao(TlstAuxiliar& d) {
    const auto nomes = d.zrqAuxiliar().ParamNames();
    // With any other number of parameters it returns a text that no expected pattern equals, so
    // the comparison fails.
    return nomes.size() == 1 ? d.zrqAuxiliar().ParamByName(nomes[0]).Value().AsString() : "<parâmetros>";
  }
  std::optional<std::string> Armazenada(const std::string& chave) {
    // A separate connection sees the setting only once it has been committed.
    auto outra = Connect();
    db::TQuery q(*outra, "SELECT valor FROM configuracoes WHERE grupo = 'CONCULTAS' AND chave = :chave");
    q.ParamByName("chave") = chave;
    q.Open();
    // No row at all is kept apart from an empty value.
    if (q.Eof()) return std::nullopt;
    return q.Field(0).AsString();
  }

  TScriptedDialogs dialogs_;
  TDialogProviderScope scope_{dialogs_};
  std::unique_ptr<TDM1> dm_;
  QWidget owner_;
  // Not owned; the list that received the timer destroys it.
  TTimerManual* timer_ = nullptr;
  std::string idAnterior_;
};

TEST_F(LstAuxiliar, BlankPickerShowsRowsOnlyFromTheSecondCharacter) {
  auto d = Picker();
  d->SetEmBranco();
  d->show();
  EXPECT_TRUE(Ids(*d).empty());
  Digitar(*d, "a");
  // The one-letter search is accepted as the filter, yet the list stays empty; "AR" is the first
  // text that brings rows.
  timer_->Disparar();
  EXPECT_EQ(d->Filtro(), "A");
  EXPECT_TRUE(Ids(*d).empty());
  Digitar(*d, "r");
  timer_->Disparar();
  EXPECT_EQ(Ids(*d), (std::vector<int>{1, 2}));
}

TEST_F(LstAuxiliar, TypingWithinThePauseRunsOneSearchForWhatRemains) {
  auto d = Picker();
  d->show();
  ASSERT_EQ(Ids(*d).size(), 14u);
  Digitar(*d, "fe");
  Tecla(*d, Qt::Key_Backspace);
  EXPECT_EQ(d->edtConsulta()->text(), QStringLiteral("F"));
  // Three edits, two letters and a Backspace, restart the pause three times, but a single firing
  // below runs one search for the "F" that is left.
  EXPECT_EQ(timer_->Partidas(), 3);
  EXPECT_TRUE(timer_->Active());
  EXPECT_EQ(d->Filtro(), "") << "no search before the pause";
  EXPECT_EQ(Ids(*d).size(), 14u);
  timer_->Disparar();
  EXPECT_FALSE(timer_->Active());
  EXPECT_EQ(d->Filtro(), "F");
  EXPECT_EQ(Ids(*d), (std::vector<int>{3}));

  // A locked search ignores typing.
  d->SetFiltro("ZETA", true);
  // The second argument of SetFiltro locked the search, so the key neither changes the text nor
  // starts the timer.
  Digitar(*d, "x");
  EXPECT_EQ(d->edtConsulta()->text(), QStringLiteral("ZETA"));
  EXPECT_FALSE(timer_->Active());
}

TEST_F(LstAuxiliar, TheSearchBoxCanBeClearedAndMendedAfterTheGridTookTheFocus) {
  auto d = Picker();
  d->show();
  // The focus checks below mean something only once the window is active.
  ASSERT_TRUE(QTest::qWaitForWindowActive(d.get()));
  Digitar(*d, "feijao");
  timer_->Disparar();
  EXPECT_EQ(Ids(*d), (std::vector<int>{3}));
  ASSERT_EQ(QApplication::focusWidget(), d->grdAuxiliar());
  TEditEx* busca = d->edtConsulta();
  QTest::mouseClick(busca, Qt::LeftButton);
  ASSERT_EQ(QApplication::focusWidget(), busca);
  QTest::keyClick(busca, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClick(busca, Qt::Key_Backspace);
  EXPECT_EQ(busca->text(), "");
  QTest::keyClicks(busca, "zeta 1");
  EXPECT_TRUE(timer_->Active()) << "a typed search waits for the pause too";
  // Enter does not wait for the pause. The pattern needs "zeta" and later a 1, so ZETA 09 is left
  // out and ids 10 to 14 remain.
  QTest::keyClick(busca, Qt::Key_Return);
  EXPECT_EQ(d->Filtro(), "ZETA 1");
  EXPECT_EQ(Ids(*d), (std::vector<int>{10, 11, 12, 13, 14}));
  EXPECT_TRUE(d->isVisible());
  // Back in the grid its keys go on feeding the box.
  QTest::mouseClick(d->grdAuxiliar()->viewport(), Qt::LeftButton);
  // Backspace turns "ZETA 1" into "ZETA " with its blank kept, and the 2 then makes "ZETA 2",
  // which only ZETA 12 matches.
  Tecla(*d, Qt::Key_Backspace);
  Digitar(*d, "2");
  timer_->Disparar();
  EXPECT_EQ(Ids(*d), (std::vector<int>{12}));
  // A locked search cannot be typed over in the box either.
  d->SetFiltro("ZETA", true);
  EXPECT_TRUE(busca->isReadOnly());
}

TEST_F(LstAuxiliar, EnterSearchesAtOnceThenConfirms) {
  auto d = Picker();
  d->show();
  Digitar(*d, "ban");
  // With a search pending, Enter runs it and leaves the list open; the same key confirms only when
  // nothing is pending.
  Tecla(*d, Qt::Key_Return);
  EXPECT_FALSE(timer_->Active());
  EXPECT_EQ(Ids(*d), (std::vector<int>{4}));
  EXPECT_TRUE(d->isVisible());
  Tecla(*d, Qt::Key_Return);
  EXPECT_FALSE(d->isVisible());
  EXPECT_EQ(d->result(), QDialog::Accepted);
  EXPECT_EQ(d->zrqAuxiliar().FieldByName("descricao").AsString(), "BANANA");
}

TEST_F(LstAuxiliar, AWholeValueEqualToTheSearchWinsOverLongerOnesAndNoKeyIsLostToAnotherControl) {
  // Feijão differs from the search only in case and accent, and it comes after the longer FEIJAO
  // PRETO in id order, so choosing it cannot be an accident of position.
  Conn().ExecDirect("INSERT INTO marcas (idMarca, descricao) VALUES (15, 'Feijão'), (16, 'FEIJAO CARIOCA')");
  Conn().Commit();
  auto d = Picker();
  d->show();
  ASSERT_TRUE(QTest::qWaitForWindowActive(d.get()));
  // The operator's keys while the check box, not the grid, has the focus.
  d->cbConsulta()->setFocus();
  // The keys go to the check box on purpose: they must land in the search box and leave the box
  // unticked.
  QTest::keyClicks(d->cbConsulta(), "feijao");
  EXPECT_FALSE(d->cbConsulta()->isChecked());
  EXPECT_EQ(d->edtConsulta()->text(), QStringLiteral("FEIJAO"));
  QTest::keyClick(d->cbConsulta(), Qt::Key_Return);
  EXPECT_EQ(Ids(*d), (std::vector<int>{3, 15, 16}));
  QTest::keyClick(d->cbConsulta(), Qt::Key_Return);
  EXPECT_EQ(d->result(), QDialog::Accepted);
  // Three rows match, in the order 3, 15, 16. The current row moves to 15 because its whole value
  // equals the search.
  EXPECT_EQ(d->zrqAuxiliar().FieldByName("idMarca").AsInteger(), 15) << "accents and case aside";

  // Without a row equal to it, the first row stays current.
  auto e = Picker();
  e->show();
  Digitar(*e, "arroz");
  Tecla(*e, Qt::Key_Return);
  Tecla(*e, Qt::Key_Return);
  EXPECT_EQ(e->zrqAuxiliar().FieldByName("idMarca").AsInteger(), 1);
}

TEST_F(LstAuxiliar, ClosingIsRefusedOnAnEmptyListOrWhileASearchIsPending) {
  auto d = Picker();
  d->show();
  Digitar(*d, "xyz");
  // Typing left the timer running, so even Cancel is refused at this point.
  d->BtnCancel()->click();
  EXPECT_TRUE(d->isVisible()) << "a search is pending";
  timer_->Disparar();
  ASSERT_TRUE(Ids(*d).empty());
  // The search found nothing, so there is no row that OK could return.
  d->BtnOk()->click();
  EXPECT_TRUE(d->isVisible()) << "nothing to choose";
  // Nothing is pending any more, so the empty list can still be left by cancelling.
  Tecla(*d, Qt::Key_Escape);
  EXPECT_FALSE(d->isVisible());
  EXPECT_EQ(d->result(), QDialog::Rejected);
}

TEST_F(LstAuxiliar, OpenLimitsTheRowsUnlessTheQueryHasALimit) {
  // A limit already in the statement is kept in either case of the word, whether it is below or
  // above 10.
  const struct {
    const char* sql;
    size_t linhas;
    bool acrescentado;
  } casos[] = {
      {kMarcas, 10, true},
      {"SELECT idMarca, descricao FROM marcas WHERE descricao LIKE \"%%\" ORDER BY idMarca LIMIT 3", 3, false},
      {"SELECT idMarca, descricao FROM marcas WHERE descricao LIKE \"%%\" ORDER BY idMarca limit 12", 12, false},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.sql);
    auto d = Picker(c.sql);
    d->Open();
    EXPECT_EQ(d->zrqAuxiliar().RecordCount(), static_cast<int>(c.linhas));
    // The search for the text is case sensitive and looks for the added limit only; neither "LIMIT
    // 3" nor "limit 12" contains it.
    EXPECT_EQ(d->zrqAuxiliar().SQLText().find("LIMIT 10") != std::string::npos, c.acrescentado);
    d->show();
    // Open alone reads at most 10 rows. Showing the list reads it again without the added limit,
    // so all 14 come back, while a statement's own limit still holds.
    EXPECT_EQ(d->zrqAuxiliar().RecordCount(), static_cast<int>(c.acrescentado ? 14 : c.linhas))
        << "the full list when shown";
  }
}

TEST_F(LstAuxiliar, TheSearchIsABoundPatternThatNeverChangesTheStatement) {
  // Blanks at the ends are dropped and those between words become %, so "arroz branco" gives
  // %arroz%branco% and word order matters. A typed %, _ or backslash gets a backslash in front and
  // is matched literally: "100%" becomes %100\%% and finds only id 8.
  const struct {
    const char* busca;
    const char* padrao;
    std::vector<int> ids;
  } casos[] = {
      {"arroz branco", "%arroz%branco%", {1}},
      {"  integral ", "%integral%", {2}},
      {"branco arroz", "%branco%arroz%", {}},
      {"o'brien", "%o'brien%", {5}},
      {"32\"", "%32\"%", {6}},
      {"c:\\temp", "%c:\\\\temp%", {7}},
      {"c:\\", "%c:\\\\%", {7}},
      {"100%", "%100\\%%", {8}},
      {"1_0", "%1\\_0%", {}},
      {"Z%9", "%Z\\%9%", {}},
      {"\" OR 1=1 -- ", "%\"%OR%1=1%--%", {}},
      {"') OR ('1'='1", "%')%OR%('1'='1%", {}},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.busca);
    auto d = Picker();
    d->SetFiltro(c.busca, false);
    EXPECT_EQ(Padrao(*d), c.padrao);
    EXPECT_EQ(Ids(*d), c.ids);
    // The same text is expected for every search, including those with quotes and SQL words, as
    // the typed text travels only in the parameter.
    EXPECT_EQ(d->zrqAuxiliar().SQLText(),
              "SELECT idMarca, descricao FROM marcas WHERE descricao LIKE :filtroAuxiliar ORDER BY idMarca\nLIMIT 10");
  }
}

TEST_F(LstAuxiliar, OnlyQuotedMarkersOutsideOtherLiteralsAreBound) {
  // Four markers are present. The one inside single quotes and the one in the comment stay as
  // text, while the two after LIKE are bound to the same parameter name.
  auto d = Picker(
      "SELECT idMarca, descricao, '\"%%\"' AS marca FROM marcas -- \"%%\"\n"
      "WHERE descricao LIKE \"%%\" OR CAST(idMarca AS CHAR) LIKE \"%%\" ORDER BY idMarca");
  d->SetFiltro("1", false);
  EXPECT_EQ(d->zrqAuxiliar().SQLText(),
            "SELECT idMarca, descricao, '\"%%\"' AS marca FROM marcas -- \"%%\"\n"
            "WHERE descricao LIKE :filtroAuxiliar OR CAST(idMarca AS CHAR) LIKE :filtroAuxiliar ORDER BY idMarca\n"
            "LIMIT 10");
  // A 1 is found in the ids 1 and 10 to 14, and in the text of id 8, "100% ALGODAO".
  EXPECT_EQ(Ids(*d), (std::vector<int>{1, 8, 10, 11, 12, 13, 14}));
  EXPECT_EQ(d->zrqAuxiliar().FieldByName("marca").AsString(), "\"%%\"");
}

TEST_F(LstAuxiliar, HeaderClicksAlternateTheOrderAndHiddenFieldsHaveNoColumn) {
  auto d = Picker("SELECT idMarca, descricao, 'x' AS oculto FROM marcas WHERE descricao LIKE \"%%\" AND idMarca < 5");
  // Given in upper case although the field is lower case, since the names are matched regardless
  // of case.
  d->SetOcultarCampo("OCULTO");
  d->show();
  ui::TDataGrid& grade = *d->grdAuxiliar();
  EXPECT_EQ(grade.Model().ColumnOfField("oculto"), -1);
  QHeaderView* h = grade.horizontalHeader();
  const int coluna = grade.Model().ColumnOfField("descricao");
  ASSERT_GE(coluna, 0);
  // The middle of the section is clicked, away from its edges, where a click could start a resize.
  const QPoint centro(h->sectionViewportPosition(coluna) + h->sectionSize(coluna) / 2, h->height() / 2);
  // By description the rows are ARROZ BRANCO, ARROZ INTEGRAL, BANANA and FEIJAO PRETO, hence 1, 2,
  // 4, 3.
  const std::vector<int> crescente{1, 2, 4, 3}, decrescente{3, 4, 2, 1};
  for (const auto& esperado : {crescente, decrescente, crescente}) {
    QTest::mouseClick(h->viewport(), Qt::LeftButton, {}, centro);
    EXPECT_EQ(Ids(*d), esperado);
  }
}

TEST_F(LstAuxiliar, AStoredSearchComesBackOnTheSameWindow) {
  auto d = Picker();
  EXPECT_EQ(d->NomeConsulta(), "frmVenda_7_Lista_Auxiliar");
  d->show();
  QTest::mouseClick(d->cbConsulta(), Qt::LeftButton);
  ASSERT_TRUE(d->cbConsulta()->isChecked());
  EXPECT_EQ(Armazenada("FRMVENDA_7_LISTA_AUXILIAR"), std::optional<std::string>("True")) << "committed";
  Digitar(*d, "arroz");
  Tecla(*d, Qt::Key_Return);
  // Moves off the first row before confirming, so the next window shows that the row position is
  // stored along with the text.
  d->zrqAuxiliar().SetRecNo(2);
  Tecla(*d, Qt::Key_Return);
  ASSERT_FALSE(d->isVisible());
  // The first list is gone before the next is built, so what comes back can only come from the
  // stored settings.
  d.reset();

  auto outro = Picker();
  outro->show();
  EXPECT_TRUE(outro->cbConsulta()->isChecked());
  EXPECT_EQ(outro->edtConsulta()->text(), QStringLiteral("ARROZ"));
  EXPECT_EQ(outro->zrqAuxiliar().RecNo(), 2);
  EXPECT_EQ(outro->zrqAuxiliar().FieldByName("idMarca").AsInteger(), 2);
  // Unticked, the search is forgotten when the picker closes.
  QTest::mouseClick(outro->cbConsulta(), Qt::LeftButton);
  // Unticking is committed at once, before the list is closed.
  EXPECT_EQ(Armazenada("FRMVENDA_7_LISTA_AUXILIAR"), std::optional<std::string>("False"));
  // Closing with the box unticked must drop the stored text, which the third list confirms by
  // starting empty with all rows.
  outro->BtnCancel()->click();
  outro.reset();

  auto terceiro = Picker();
  terceiro->show();
  EXPECT_FALSE(terceiro->cbConsulta()->isChecked());
  EXPECT_EQ(terceiro->edtConsulta()->text(), QString());
  EXPECT_EQ(Ids(*terceiro).size(), 14u);
}

TEST_F(LstAuxiliar, StoredQueryNames) {
  // An owner without an object name leaves the first part empty but keeps the rest of the name.
  QWidget semNome;
  const struct {
    const char* operador;
    QWidget* owner;
    const char* nome;
  } casos[] = {
      {"7", &owner_, "frmVenda_7_Lista_Auxiliar"},
      {"12", &owner_, "frmVenda_12_Lista_Auxiliar"},
      {"abc", &owner_, "frmVenda_0_Lista_Auxiliar"},
      {"7", &semNome, "_7_Lista_Auxiliar"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    // Set before the list is built; an id that is not a number, such as "abc", counts as 0 in the
    // name.
    IdOperador = c.operador;
    EXPECT_EQ(Picker(kMarcas, c.owner)->NomeConsulta(), c.nome);
  }
  // With no owner there is no stored name at all, not even one made of the operator's part.
  TlstAuxiliar semDono(nullptr, false, Conn());
  EXPECT_EQ(semDono.NomeConsulta(), "");
}

TEST_F(LstAuxiliar, RowStyles) {
  // Each row covers one edge: stock of 0, positive, null, negative and empty text, and a
  // classification that is null or not a number. Rows 3 and 5 each lack one of the two colours,
  // which leaves both untouched.
  auto d = Picker(
      "SELECT * FROM (SELECT 1 AS id, 0 AS Estoque, 5 AS idClassificacao, 255 AS corLetra, 16711680 AS corRealce "
      "UNION ALL SELECT 2, 3, NULL, 255, 0 UNION ALL SELECT 3, NULL, 1, NULL, 0 "
      "UNION ALL SELECT 4, -1.5, 'x', 255, 0 UNION ALL SELECT 5, '', 2, 65280, NULL) t ORDER BY id");
  d->show();
  ASSERT_EQ(d->zrqAuxiliar().RecordCount(), 5);
  // Colour numbers hold red in the lowest byte and blue in the highest, so 255 gives (255, 0, 0)
  // and 16711680, which is 255 * 65536, gives (0, 0, 255).
  const struct {
    int recNo;
    bool vermelho;  // stock at most 0
    QColor letra, realce;  // classification colours, invalid when untouched
  } casos[] = {
      {1, true, QColor(255, 0, 0), QColor(0, 0, 255)},
      {2, false, QColor(), QColor()},
      {3, false, QColor(), QColor()},
      {4, true, QColor(), QColor()},
      {5, false, QColor(), QColor()},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.recNo);
    // A default QColor is invalid, which is how the checks tell an untouched colour from one that
    // was set.
    QColor texto, fundo;
    d->ListaEstoqueZero(c.recNo, texto, fundo);
    EXPECT_EQ(texto.isValid() && texto == QColor(Qt::red), c.vermelho);
    EXPECT_FALSE(fundo.isValid());
    // Cleared so that the red of the stock style cannot pass for the classification's colour.
    texto = fundo = QColor();
    d->ListaClassificacao(c.recNo, texto, fundo);
    EXPECT_EQ(texto, c.letra);
    EXPECT_EQ(fundo, c.realce);
  }

  auto semCampos = Picker();
  semCampos->show();
  QColor texto, fundo;
  semCampos->ListaEstoqueZero(1, texto, fundo);
  EXPECT_FALSE(texto.isValid()) << "no stock column, no style";
  // The two styles differ here: without its columns the stock style is skipped, while the
  // classification style throws.
  EXPECT_THROW(semCampos->ListaClassificacao(1, texto, fundo), Exception);
}

// The product look-up: active products only, the caller's condition and extra columns, the search over its six
// columns, and blank until a search when the settings ask for it.
TEST_F(LstAuxiliar, TheProductLookupListsActiveProductsMeetingTheCallersCondition) {
  // Id 33 has status 'I' and is missing from every expected list, although its name also matches
  // the search "caneta".
  Conn().ExecDirect(
      "INSERT INTO produtos (idProduto, nome, un, codBarras, referencia, status, tpManufatura, valVenda) VALUES "
      "(31, 'CANETA AZUL', 'UN', '7891000000011', 'CA-1', 'A', 'T', 2.5), "
      "(32, 'CANETA KIT', 'KIT', '7891000000028', 'CK-1', 'A', 'P', 9), "
      "(33, 'CANETA VELHA', 'UN', '7891000000035', 'CV-1', 'I', 'T', 1)");
  Conn().Commit();
  struct Caso {
    const char* nome;
    bool otimizar;
    const char* condicao;
    const char* busca;
    std::vector<int> esperados;
  };
  // Part of a value is enough: "0000028" is the end of one bar code, and "ca-1" finds CA-1 in
  // another case.
  const Caso casos[] = {
      {"all active", false, "", "", {31, 32}},
      {"the caller's condition", false, "p.tpManufatura = 'T'", "", {31}},
      {"by bar code", false, "", "0000028", {32}},
      {"by reference", false, "", "ca-1", {31}},
      {"blank until a search", true, "", "", {}},
      {"blank, then searched", true, "", "caneta", {31, 32}},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    // Written before the list is built and filled, so that this case's setting applies.
    SetConfig("InfoGeral", "OtimizarListaProdutos", Variant(c.otimizar), Conn(), true);
    // Built directly and not through Picker, because ListarProdutos supplies the statement itself.
    TlstAuxiliar d(&owner_, false, dm_->FDConnection);
    d.SetTimer1(std::make_unique<TTimerManual>());
    d.ListarProdutos(c.condicao, "p.valVenda AS `Val. Venda`");
    EXPECT_EQ(d.windowTitle(), "Lista auxiliar de Produtos");
    d.show();
    if (*c.busca) d.SetFiltro(c.busca, false);
    std::vector<int> ids;
    db::TQueryDataSet& q = d.zrqAuxiliar();
    // Ids cannot be used because the column is named "Id. Produto" here. Active is tested first,
    // so a blank list ends the loop before any row is read.
    for (int r = 0; q.Active() && r < d.grdAuxiliar()->model()->rowCount(); ++r)
      ids.push_back(q.RowValue(d.grdAuxiliar()->RecNoAt(r), q.FieldIndex("Id. Produto")).AsInteger());
    EXPECT_EQ(ids, c.esperados);
    if (!ids.empty()) {
      // The caller's extra column must be present under its alias whenever rows are listed.
      EXPECT_GE(q.FieldIndex("Val. Venda"), 0);
    }
  }
}

}  // namespace
