#pragma once
// The stock-location picker "Tabela de Estoque": the active locations in an in-memory table, narrowed by a
// search bound in both places of the query; Enter or "Ok e Sair" accepts the current row.
#include <QDialog>
#include <QStandardItemModel>
#include <string>
#include <vector>

#include "sale/escolha.h"

class QKeyEvent;
class QPlainTextEdit;
class QPushButton;
class QTableView;
class TEditEx;

namespace db {
class TConnection;
}

// The picker's rows ("ID", "Estoque" cut to 30 characters) for that search, without the window.
std::vector<TLinhaEscolha> LinhasTabelaEstoque(db::TConnection& conector, const std::string& sql,
                                               const std::string& filtro);

class TfrmTabelaEstoque : public QDialog {
  Q_OBJECT

 public:
  // sql is the template of every refresh: the quoted "%%" markers stand for the search.
  TfrmTabelaEstoque(QWidget* owner, db::TConnection& conector, std::string sql);

  // The row made current when the dialog shows.
  void SetIdTabelaEstoque(int32_t id) { fIdTabelaEstoque = id; }
  // Runs the query with the search box's text and refills the table.
  void Atualizar();
  // The table's rows, and the current one (empty without rows).
  std::vector<TLinhaEscolha> Linhas() const;
  TLinhaEscolha LinhaAtual() const;

  QTableView* grdEstoque() const { return fGrid; }
  TEditEx* edtConsulta() const { return fEdtConsulta; }
  QPlainTextEdit* DBMemo1() const { return fMemo; }
  QPushButton* BtnOk() const { return fBtnOk; }
  QPushButton* BtnCancel() const { return fBtnCancel; }
  QStandardItemModel& cdsEstoque() { return fTabela; }

 protected:
  void showEvent(QShowEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  void MostrarMemo();

  db::TConnection& fConector;
  std::string fSQL;
  int32_t fIdTabelaEstoque = -1;
  QStandardItemModel fTabela;
  QTableView* fGrid = nullptr;
  TEditEx* fEdtConsulta = nullptr;
  QPlainTextEdit* fMemo = nullptr;
  QPushButton* fBtnOk = nullptr;
  QPushButton* fBtnCancel = nullptr;
};
