/*
 * Supplies small forms and SQL helpers for the form tests. The forms bind their controls to the
 * shared queries of DM1, so that global must be set before one is built; the list and movement
 * forms name their record form through Ficha. Valor and Marca work on the test's own session,
 * while PostarSemCommit writes in the data module's session.
 */
#include "database_forms_fixture.h"

#include <QApplication>
#include <QFormLayout>
#include <QMdiSubWindow>
#include <QTest>

#include "base/forms/combo_box_ex2.h"
#include "base/forms/db_controls_ex.h"
#include "base/forms/db_edit_ex.h"
#include "platform/db/query.h"
#include "platform/ui/data_grid.h"

bool TfchMarcaTeste::SemAutoCommit = false;

TfchMarcaTeste::TfchMarcaTeste() {
  setWindowTitle("Marca");
  DBENumReg->SetDataBinding(&DM1->zqMarcas, "idMarca");
  edtDescricao = new TDBEditEx(pnlCampos);
  edtDescricao->setObjectName("edtDescricao");
  edtDescricao->SetDataBinding(&DM1->zqMarcas, "descricao");
  // memObs and cbTipo get no data binding, so their contents do not come from zqMarcas.
  memObs = new TDBMemoEx(pnlCampos);
  memObs->setObjectName("memObs");
  cbTipo = new TComboBoxEx2(pnlCampos);
  cbTipo->setObjectName("cbTipo");
  cbTipo->addItems({"A", "B"});
  layCampos->addRow("Descrição", edtDescricao);
  layCampos->addRow("Obs", memObs);
  layCampos->addRow("Tipo", cbTipo);
}

void TfchMarcaTeste::FormCreate() {
  TfchBase::FormCreate();
  // Set after the base FormCreate, so that the test's choice is the last one written to
  // AutoCommit.
  if (SemAutoCommit) AutoCommit = false;
}

TlstMarcaTeste::TlstMarcaTeste() {
  setWindowTitle("Marcas");
  cxGrid1DBTableView1->SetDataSet(&DM1->zqMarcas);
  Ficha = FormClass<TfchMarcaTeste>();
}

void TlstMarcaTeste::FormCreate() {
  TlstBase::FormCreate();
  if (!FDQMestre->Active()) FDQMestre->Open();
}

TfchItemTeste::TfchItemTeste() {
  setWindowTitle("Item");
  DBENumReg->SetDataBinding(&DM1->zqItens, "idMovimentacaoItem");
}

TfmdMovimentoTeste::TfmdMovimentoTeste() {
  setWindowTitle("Movimento");
  DBENumReg->SetDataBinding(&DM1->zqMovimentacao, "idMovimentacao");
  DBGridEx->SetDataSet(&DM1->zqItens);
  Ficha = FormClass<TfchItemTeste>();
  edtNomePessoa = new TDBEditEx(pnlCampos);
  edtNomePessoa->setObjectName("edtNomePessoa");
  edtNomePessoa->SetDataBinding(&DM1->zqMovimentacao, "nomePessoa");
  memObs = new TDBMemoEx(pnlCampos);
  memObs->setObjectName("memObs");
  layCampos->addRow("Nome", edtNomePessoa);
  layCampos->addRow("Obs", memObs);
}

void BaseFormsTest::SetUp() {
  // The switch is static and outlives a form; a test that turned it on would otherwise affect the
  // next one.
  TfchMarcaTeste::SemAutoCommit = false;
  MdiFormsTest::SetUp();
}

std::string BaseFormsTest::Valor(const std::string& sql) {
  Conn().Commit();  // a fresh snapshot
  db::TQuery q(Conn(), sql);
  q.Open();
  // No row and a NULL column come back as different texts, so a test can tell both from an empty
  // string.
  return q.Eof() ? "<none>" : q.IsNull(0) ? "<null>" : q.Field(0).AsString();
}

// The row stays in the module's open transaction: other sessions do not see it until that
// connection commits, and a rollback removes it.
void BaseFormsTest::PostarSemCommit(int idMarca, const std::string& descricao) {
  db::TQuery q(dm->FDConnection, "INSERT INTO marcas (idMarca, descricao) VALUES (:id, :d)");
  q.ParamByName("id") = Variant(int32_t{idMarca});
  q.ParamByName("d") = Variant(descricao);
  q.ExecSQL();
}

void BaseFormsTest::Marca(int idMarca, const std::string& descricao) {
  db::TQuery q(Conn(), "INSERT INTO marcas (idMarca, descricao) VALUES (:id, :d)");
  q.ParamByName("id") = Variant(int32_t{idMarca});
  q.ParamByName("d") = Variant(descricao);
  q.ExecSQL();
  Conn().Commit();
}
