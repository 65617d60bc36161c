#pragma once
// TlstBase: the base of the list windows. It shows one shared query in a read-only grid, opens the record form
// Ficha to add or edit the current row, deletes rows, prints the grid, lets the operator group its rows, and
// keeps the grid's layout per operator (restored when the window first shows, stored when it closes).
#include <QString>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "base/forms/mdi.h"
#include "database/forms/form_support.h"
#include "platform/db/query_dataset.h"

class QKeyEvent;
class QPushButton;

namespace ui {
class TDataGrid;
}

class TlstBase : public form_support::TFormBase {
  Q_OBJECT

 public:
  explicit TlstBase(QWidget* parent = nullptr);
  ~TlstBase() override;

  // The query shown; when a descendant leaves it empty, the grid's dataset is taken at creation.
  db::TQueryDataSet* FDQMestre = nullptr;
  // The record form that adds and edits rows.
  TFormClass Ficha;
  // A report form of the list (for descendants).
  TFormClass Relatorio;
  // The descendant's find handler; without one "Buscar" stays hidden.
  std::function<void()> OnLocalizarClick;
  // Where the print goes; the print preview when empty.
  std::function<void(const ui::TDataGrid& grid, const QString& titulo)> OnImprimir;

  QPushButton* BtnPrint;
  QPushButton* BtnLocalizar;
  QPushButton* BtnAdd;
  QPushButton* BtnDelete;
  QPushButton* BtnEdit;
  QPushButton* BtnOk;
  ui::TDataGrid* cxGrid1DBTableView1;

  // The creation handler runs at the first show; descendants call the inherited one first.
  void FormCreate() override;
  // Applies the operator's stored layout of the grid.
  virtual void FormPaint();
  void FormClose() override;
  bool FormKeyDown(QKeyEvent& key, QWidget* focado) override;
  virtual void BtnAddClick();
  virtual void BtnEditClick();
  virtual void BtnDeleteClick();
  virtual void BtnOkClick();
  virtual void BtnPrintClick();
  virtual void cxGrid1DBTableView1CellDblClick();
  virtual void ChamaFicha();
  // The delete behind "Apagar": asks, deletes and commits; true only when the row was deleted.
  bool ApagarRegistro();

 protected:
  // Puts a descendant's button at the left end of the button bar.
  void InserirBotaoAEsquerda(QPushButton* botao);
  // Shows the grid's columns of those fields (the first of each pair) first, in that order: the default before
  // a stored layout.
  void OrdenarColunas(const std::vector<std::pair<const char*, const char*>>& campos);
  // The layout is restored once: the window paints on every hover of its buttons, and each restore would
  // undo the operator's column moves of this session.
  void PrimeiraExibicao() override { FormPaint(); }
};
