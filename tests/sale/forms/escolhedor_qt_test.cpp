/*
 * Drives the chooser that turns a request (SQL, bound values, hidden columns, kind of list) into
 * an object which first returns its rows and then lets the operator pick one. Each test calls
 * Abrir to check the rows without a window, then arms WhenModal before Escolher, because Escolher
 * blocks while its dialog is open. The result tells three outcomes apart: a picked row, an empty
 * row, and no value after Esc.
 */
#include "sale/forms/escolhedor_qt.h"

#include <gtest/gtest.h>

#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>

#include "support/modal.h"
#include "base/forms/edit_ex.h"
#include "database/forms/lst_auxiliar.h"
#include "sale/forms/frm_tabela_estoque.h"
#include "sale_forms_fixture.h"

namespace {

class QtChooser : public SaleFormsTest {
 protected:
  TEscolhedorQt escolhedor;
};

TEST_F(QtChooser, TheProductListRunsTheQueryWithItsBoundValuesThenPicksTheRow) {
  TPedidoEscolha pedido;
  pedido.Conector = &Conn();
  pedido.Titulo = "Lista auxiliar de produtos";
  // LIKE "%%" matches every non-null name, so it leaves the list whole until the dialog's filter
  // narrows it.
  pedido.SQL = "SELECT idProduto, nome, CAST(:marca AS CHAR) AS marca FROM produtos WHERE nome LIKE :busca AND "
               "nome LIKE \"%%\" ORDER BY idProduto";
  // The values are listed in the opposite order to their places in the SQL, so they must be bound
  // by name. The apostrophe in M'1 would end a quoted literal if the value were pasted in as text.
  pedido.Parametros = {{"busca", Variant("CANETA%")}, {"marca", Variant("M'1")}};
  pedido.Ocultos = {"marca"};
  auto escolha = escolhedor.Criar(pedido);
  const auto linhas = escolha->Abrir();
  ASSERT_EQ(linhas.size(), 2u);
  EXPECT_EQ(linhas[1].Valor("nome").AsString(), "CANETA PRETA");
  EXPECT_EQ(linhas[0].Valor("marca").AsString(), "M'1");

  WhenModal<TlstAuxiliar>([](TlstAuxiliar* d) {
    ASSERT_TRUE(d);
    EXPECT_EQ(d->windowTitle(), "Lista auxiliar de produtos");
    d->SetFiltro("PRETA", false);
    EXPECT_EQ(d->zrqAuxiliar().RecordCount(), 1);
    d->BtnOk()->click();
  });
  const auto escolhida = escolha->Escolher();
  ASSERT_TRUE(escolhida.has_value());
  EXPECT_EQ(escolhida->Valor("idProduto").AsInt64(), 124);
}

TEST_F(QtChooser, ThePickerBindsItsSearchInBothPlacesAndAnEmptyOkIsAnEmptyRow) {
  // LOJAX2 is the decoy: with the underscore as a LIKE wildcard, LOJA_ would match it as well as
  // LOJA_2.
  Conn().ExecDirect("INSERT INTO estoque (idEstoque, status, descricao) VALUES (2, 'A', 'LOJA_2'), (3, 'A', 'LOJAX2')");
  TPedidoEscolha pedido;
  pedido.Tipo = TTipoEscolha::teTabelaEstoque;
  pedido.Conector = &Conn();
  pedido.SQL = "SELECT idEstoque AS ID, descricao AS Estoque FROM estoque WHERE status = 'A' AND "
               "(idEstoque LIKE \"%%\" OR descricao LIKE \"%%\") ORDER BY idEstoque";
  auto escolha = escolhedor.Criar(pedido);
  const std::vector<TLinhaEscolha> linhas = escolha->Abrir();
  ASSERT_EQ(linhas.size(), 3u);
  EXPECT_EQ(linhas[1].Valor("ID").AsInteger(), 2);
  EXPECT_EQ(linhas[1].Valor("Estoque").AsString(), "LOJA_2");
  // The rows come without the window: at the counter it is built only when it must show.
  for (QWidget* w : QApplication::allWidgets()) EXPECT_EQ(qobject_cast<TfrmTabelaEstoque*>(w), nullptr);
  WhenModal<TfrmTabelaEstoque>([](TfrmTabelaEstoque* d) {
    ASSERT_TRUE(d);
    EXPECT_EQ(d->windowTitle(), "Tabela de Estoque");
    QTest::keyClicks(d->edtConsulta(), "loja_");
    EXPECT_EQ(d->edtConsulta()->text(), "LOJA_");
    ASSERT_EQ(d->cdsEstoque().rowCount(), 1) << "the underscore matches only itself";
    EXPECT_EQ(d->DBMemo1()->toPlainText(), "LOJA_2");
    QTest::keyClick(d->grdEstoque(), Qt::Key_Return);
  });
  auto escolhida = escolha->Escolher();
  ASSERT_TRUE(escolhida.has_value());
  EXPECT_EQ(escolhida->Valor("ID").AsInteger(), 2);

  WhenModal<TfrmTabelaEstoque>([](TfrmTabelaEstoque* d) {
    QTest::keyClicks(d->edtConsulta(), "NADA");
    EXPECT_EQ(d->cdsEstoque().rowCount(), 0);
    d->BtnOk()->click();
  });
  escolhida = escolha->Escolher();
  // OK over no rows still counts as an answer, so callers must test Vazia as well as has_value;
  // Esc below gives no value.
  ASSERT_TRUE(escolhida.has_value());
  EXPECT_TRUE(escolhida->Vazia());
  WhenModal<TfrmTabelaEstoque>([](TfrmTabelaEstoque* d) { QTest::keyClick(d->grdEstoque(), Qt::Key_Escape); });
  EXPECT_FALSE(escolha->Escolher().has_value());
}

}  // namespace
