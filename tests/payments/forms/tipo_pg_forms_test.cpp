/*
 * Exercises the payment type list and its record form against the test database. A test opens the
 * form through the list's own buttons, changes fields as the operator would, saves with Enter and
 * then compares the messages shown and the row that was committed. Rows with odd or missing values
 * are inserted directly by SQL, because what the form makes of them on opening and saving is the
 * point of several tests.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QTest>

#include "base/forms/db_edit_ex.h"
#include "payments_forms_fixture.h"
#include "platform/db/query.h"
#include "payments/forms/fch_tipo_pg.h"
#include "payments/forms/lst_tipo_pg.h"
#include "platform/ui/data_grid.h"
#include "support/escolha_na_lista.h"

namespace {

class PaymentTypeForms : public PaymentFormsTest {
 protected:
  TlstTipoPg* AbrirLista() { return MDI->CriaForm<TlstTipoPg>(); }
  // The record form of a new row, or of the row of that code.
  TfchTipoPg* AbrirFicha(const std::string& codigo = {}) {
    // The list is kept in the member because the form is reached through its buttons. Any step
    // that fails yields null, which the tests assert on before using the form.
    lista = AbrirLista();
    if (!lista) return nullptr;
    if (codigo.empty()) {
      lista->BtnAdd->click();
    } else {
      // The dataset is refreshed so that rows inserted by SQL can be located. Edit opens the form
      // for the current row, so Locate has to succeed first.
      DM1->zqTipoPg.Refresh();
      if (!DM1->zqTipoPg.Locate("codTipoPg", {Variant(codigo)})) return nullptr;
      lista->BtnEdit->click();
    }
    return Aberto<TfchTipoPg>();
  }
  // A text that matches no entry gives index -1, which clears the selection, so the label must be
  // written exactly as in the box.
  static void Escolher(QComboBox* cb, const QString& texto) { cb->setCurrentIndex(cb->findText(texto)); }
  // Enter where the operator is.
  static void Salvar(TfchTipoPg* ficha) {
    // The key goes to the focused widget, so saving also works from inside an edit; the form
    // itself is the fallback when nothing has focus.
    QWidget* focado = QApplication::focusWidget();
    QTest::keyClick(focado ? focado : ficha, Qt::Key_Return);
  }

  TlstTipoPg* lista = nullptr;
};

TEST_F(PaymentTypeForms, SavingRefusesAnEmptyCodeOrDescriptionAndAnotherRowsCode) {
  // The same form serves all four attempts: each refusal leaves it open with the focus on the
  // field to correct, and the code is checked before the description.
  TfchTipoPg* ficha = AbrirFicha();
  ASSERT_TRUE(ficha);
  Salvar(ficha);
  ASSERT_EQ(Mensagens(), std::vector<std::string>{"Informe o Cód. Pgto."});
  EXPECT_EQ(dialogs.Last().Titulo, "Ficha de Formas de Pgto.");
  EXPECT_EQ(dialogs.Last().Flags, 16);
  EXPECT_EQ(QApplication::focusWidget(), ficha->edtCodigo);

  dialogs.Clear();
  Digitar(ficha->edtCodigo, "20");
  Salvar(ficha);
  ASSERT_EQ(Mensagens(), std::vector<std::string>{"Informe a Descrição."});
  EXPECT_EQ(dialogs.Last().Flags, 16);
  EXPECT_EQ(QApplication::focusWidget(), ficha->edtDescricao);

  dialogs.Clear();
  // Code 03 belongs to one of the six existing rows, so the count must stay at 6 and the new row
  // must remain unsaved.
  Digitar(ficha->edtCodigo, "03");
  Digitar(ficha->edtDescricao, "outro credito");
  Salvar(ficha);
  ASSERT_EQ(Mensagens(), std::vector<std::string>{"Já existe um tipo de pagamento com esse código."});
  EXPECT_EQ(dialogs.Last().Flags, 64);
  EXPECT_EQ(QApplication::focusWidget(), ficha->edtCodigo);
  EXPECT_EQ(Comitado("SELECT COUNT(*) FROM tipo_pg"), "6");
  EXPECT_EQ(DM1->zqTipoPg.State(), db::TDataSetState::dsInsert) << "the row stays in edit";

  dialogs.Clear();
  Digitar(ficha->edtCodigo, "20");
  // The answer has to be queued before saving, because the question appears during the save.
  dialogs.QueueMensagem(IDNO);
  Salvar(ficha);
  EXPECT_EQ(Mensagens(), std::vector<std::string>{"Deseja inserir outro registro?"});
  // CONCAT_WS skips NULLs, so the trailing separator shows that tpChave was stored as an empty
  // string. The description typed in small letters is stored in capitals.
  EXPECT_EQ(Comitado("SELECT CONCAT_WS('|', descricao, parcelado, tPag, tpPix, tpChave) FROM tipo_pg WHERE "
                     "codTipoPg = '20'"),
            "OUTRO CREDITO|N|1|E|");
}

TEST_F(PaymentTypeForms, AnExistingRowSavesUnderItsOwnCode) {
  // The duplicate check must leave out the row being edited, or no existing record could be saved
  // under its own code.
  TfchTipoPg* ficha = AbrirFicha("03");
  ASSERT_TRUE(ficha);
  EXPECT_EQ(ficha->cbPagNFCe->currentText().toStdString(), "[03] Cartão de Crédito");
  Escolher(ficha->cbParcelado, "[S] SIM");
  Salvar(ficha);
  // The streamed text is evaluated only when the check fails, so front() is not called on an empty
  // list.
  EXPECT_TRUE(Mensagens().empty()) << Mensagens().front();
  // The closed form has to be released before Aberto can report that none is left.
  Liberar();
  EXPECT_FALSE(Aberto<TfchTipoPg>());
  EXPECT_EQ(Comitado("SELECT CONCAT_WS('|', parcelado, tPag) FROM tipo_pg WHERE codTipoPg = '03'"), "S|3");
}

TEST_F(PaymentTypeForms, OpeningDefaultsOfParceladoAndTheFiscalCode) {
  // An empty parcelado and a tPag of 0 match no entry of their boxes, so the form has to pick the
  // defaults, N and 01.
  Exec("INSERT INTO tipo_pg (codTipoPg, descricao, parcelado, tPag) VALUES ('30', 'SEM NADA', '', 0)");
  Conn().Commit();
  TfchTipoPg* ficha = AbrirFicha("30");
  ASSERT_TRUE(ficha);
  EXPECT_EQ(ficha->cbParcelado->currentText().toStdString(), "[N] NÃO");
  EXPECT_EQ(ficha->cbPagNFCe->currentText().toStdString(), "[01] Dinheiro");
  EXPECT_EQ(ficha->cbPagNFCe->count(), 16);
  EXPECT_EQ(ficha->cbTipoChave->currentIndex(), -1);
  // isVisibleTo asks whether the group would show if the form did, so the answer does not depend
  // on the windows around it.
  EXPECT_FALSE(ficha->lgPix->isVisibleTo(ficha));
  Salvar(ficha);
  // The defaults chosen on opening are written even though nothing was edited. IFNULL makes the
  // untouched key visible, as CONCAT_WS would drop a NULL.
  EXPECT_EQ(Comitado("SELECT CONCAT_WS('|', parcelado, tPag, tpPix, IFNULL(chavePix, '<null>')) FROM tipo_pg "
                     "WHERE codTipoPg = '30'"),
            "N|1|E|<null>");
}

TEST_F(PaymentTypeForms, ThePixGroupShowsForPixOnlyWithAFixedStaticKind) {
  // The row is stored with kind D on purpose: the form must show E all the same, and the final
  // check finds E saved.
  Exec("INSERT INTO tipo_pg (codTipoPg, descricao, tPag, tpPix, tpChave, chavePix) VALUES "
       "('17', 'PIX', 17, 'D', 'E', 'Loja@Exemplo.com')");
  Conn().Commit();
  TfchTipoPg* ficha = AbrirFicha("17");
  ASSERT_TRUE(ficha);
  EXPECT_TRUE(ficha->lgPix->isVisibleTo(ficha));
  EXPECT_EQ(ficha->cbTpPix->currentText().toStdString(), "[E] Estático");
  EXPECT_FALSE(ficha->cbTpPix->isEnabled());
  EXPECT_TRUE(ficha->cbTipoChave->isVisibleTo(ficha));
  EXPECT_TRUE(ficha->dbeChavePix->isVisibleTo(ficha));
  EXPECT_EQ(ficha->cbTipoChave->currentText().toStdString(), "[E] Email");
  EXPECT_FALSE(ficha->dbeChavePix->NumbersOnly());
  EXPECT_EQ(ficha->dbeChavePix->text().toStdString(), "Loja@Exemplo.com") << "the key keeps its letter case";

  for (const char* codigo : {"[01] Dinheiro", "[03] Cartão de Crédito", "[18] Transferência bancária, Carteira Digital"}) {
    Escolher(ficha->cbPagNFCe, codigo);
    EXPECT_FALSE(ficha->lgPix->isVisibleTo(ficha)) << codigo;
  }
  Escolher(ficha->cbPagNFCe, "[17] Pagamento Instantâneo (PIX)");
  EXPECT_TRUE(ficha->lgPix->isVisibleTo(ficha));
  // Digits only for telephone and CPF/CNPJ keys, from the operator's choice on.
  for (const auto& [tipo, digitos] : {std::pair{"[T] Telefone", true}, std::pair{"[A] Aleatória", false},
                                      std::pair{"[C] CPF/CNPJ", true}, std::pair{"[E] Email", false}}) {
    // Switching kinds changes only what may be typed. The e-mail address already in the field
    // survives the digits-only kinds, as the saved row shows.
    Escolher(ficha->cbTipoChave, tipo);
    EXPECT_EQ(ficha->dbeChavePix->NumbersOnly(), digitos) << tipo;
  }
  // A hidden group still saves its values.
  Escolher(ficha->cbPagNFCe, "[99] Outros");
  Salvar(ficha);
  EXPECT_EQ(Comitado("SELECT CONCAT_WS('|', tPag, tpPix, tpChave, chavePix) FROM tipo_pg WHERE codTipoPg = '17'"),
            "99|E|E|Loja@Exemplo.com");
}

TEST_F(PaymentTypeForms, TheKeyIsNormalisedByItsKindOnSave) {
  // A telephone without a country code gains +55. One that already has it loses brackets, points
  // and hyphens but keeps its spaces: "+55 (85) 9.8765-4321" becomes "+55 85 987654321". Kind C is
  // reduced to digits, and kind A is stored as it stands, punctuation included.
  const struct {
    const char *tpChave, *guardada, *gravada;
    bool digitos;
  } casos[] = {
      {"T", "85987654321", "+5585987654321", true},
      {"T", "+55 (85) 9.8765-4321", "+55 85 987654321", true},
      {"C", "123.456.789-09", "12345678909", true},
      {"A", "7d9f-0a1b.(x)", "7d9f-0a1b.(x)", false},
  };
  int n = 40;
  for (const auto& c : casos) {
    SCOPED_TRACE(std::string(c.tpChave) + " " + c.guardada);
    // Each case gets its own code, from 40 upwards, so the rows do not collide with each other.
    const std::string codigo = std::to_string(n++);
    db::TQuery q(Conn(), "INSERT INTO tipo_pg (codTipoPg, descricao, tPag, tpChave, chavePix) VALUES (:c, 'PIX', 17, "
                         ":t, :k)");
    q.ParamByName("c") = Variant(codigo);
    q.ParamByName("t") = Variant(std::string(c.tpChave));
    q.ParamByName("k") = Variant(std::string(c.guardada));
    q.ExecSQL();
    Conn().Commit();
    TfchTipoPg* ficha = AbrirFicha(codigo);
    ASSERT_TRUE(ficha);
    EXPECT_EQ(ficha->dbeChavePix->NumbersOnly(), c.digitos) << "set once on show";
    Salvar(ficha);
    // Releases the closed form, so that the next case finds its own form and not this one.
    Liberar();
    EXPECT_EQ(Comitado("SELECT chavePix FROM tipo_pg WHERE codTipoPg = '" + codigo + "'"), c.gravada);
  }
}

TEST_F(PaymentTypeForms, TheListShowsFourColumnsAndOpensAsAnMdiChild) {
  // The list is created by its class here, and the second call at the end must return the same
  // window instead of a new one.
  QWidget* janela = MDI->CriaForm(FormClass<TlstTipoPg>());
  auto* lista = qobject_cast<TlstTipoPg*>(janela);
  ASSERT_TRUE(lista);
  EXPECT_TRUE(qobject_cast<QMdiSubWindow*>(lista->parentWidget()));
  EXPECT_EQ(lista->windowTitle().toStdString(), "Lista de Formas de Pagamento");
  EXPECT_EQ(lista->cxGrid1DBTableView1->VisibleColumns(),
            (std::vector<std::string>{"idTipoPg", "codTipoPg", "descricao", "parcelado"}));
  std::vector<std::string> titulos;
  // The titles are read from the model in column order, so they also prove that the model has no
  // columns beyond the four visible ones.
  auto* modelo = lista->cxGrid1DBTableView1->model();
  for (int c = 0; c < modelo->columnCount(); ++c)
    titulos.push_back(modelo->headerData(c, Qt::Horizontal).toString().toStdString());
  EXPECT_EQ(titulos, (std::vector<std::string>{"ID", "Cód. Tipo Pag.", "Descrição", "Parcelado"}));
  EXPECT_TRUE(lista->BtnBuscarFormasPgto->isHidden());
  EXPECT_TRUE(lista->BtnLocalizar->isVisibleTo(lista));
  EXPECT_EQ(MDI->CriaForm(FormClass<TlstTipoPg>()), janela) << "one list";
}

TEST_F(PaymentTypeForms, FindListsMatchesLiterallyAndMovesTheListToTheChosenCode) {
  // The values reach the table as O'BRIEN and C:\TEMP. OBRIEN and CTEMP are near misses that would
  // be listed if the quote or the backslash were lost from the filter.
  Exec("INSERT INTO tipo_pg (codTipoPg, descricao, tPag) VALUES ('50', 'O''BRIEN', 1), ('51', 'C:\\\\TEMP', 1), "
       "('52', 'OBRIEN', 1), ('5x', 'CTEMP', 1)");
  Conn().Commit();
  TlstTipoPg* lista = AbrirLista();
  ASSERT_TRUE(lista);
  // The order of the cases matters: the last one is not confirmed, so the list must still stand on
  // 5x from the case before. "5X" finding 5x shows that letter case is ignored.
  const struct {
    const char* filtro;
    std::vector<std::string> listados;
    bool confirmar;
    const char* atual;
  } casos[] = {
      {"'", {"50"}, true, "50"},
      {"\\", {"51"}, true, "51"},
      {"5X", {"5x"}, true, "5x"},
      {"CARTAO", {"03", "04"}, false, "5x"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.filtro);
    // The answer to the search window is prepared before the click that opens it, and busca holds
    // what the window showed.
    const auto busca = testsupport::ResponderLista({c.filtro, {}, c.confirmar});
    lista->BtnLocalizar->click();
    EXPECT_EQ(busca->titulo, "Busca");
    EXPECT_EQ(busca->listados, c.listados);
    EXPECT_EQ(DM1->zqTipoPg.FieldByName("codTipoPg").AsString(), c.atual);
  }
}

}  // namespace
