#pragma once
// TfrmEnviaVFPe "Enviar Pagamento Fiscal": the CF-e and NFC-e documents of a period whose card payments have not
// reached the payment validator yet; OK sends one payment group of the current document through
// TfrmEnviarPagamento, "Transmitir Todos" sends one group of every listed document in a batch.
#include <QDialog>
#include <memory>

#include "platform/db/connection.h"
#include "platform/db/query_dataset.h"

class QDateTimeEdit;
class QPushButton;
class TEditEx;
namespace ui {
class TDataGrid;
}

class TfrmEnviaVFPe : public QDialog {
  Q_OBJECT

 public:
  // The documents are read, and the rows written and committed, on that connection (not owned).
  explicit TfrmEnviaVFPe(db::TConnection& conexao, QWidget* parent = nullptr);
  ~TfrmEnviaVFPe() override;

  QDateTimeEdit* dpInicio;
  QDateTimeEdit* dpFim;
  TEditEx* edtNomePessoa;
  QPushButton* btnSolicitante;
  ui::TDataGrid* grdDocumentos;
  QPushButton* btnTransmitirTodos;
  QPushButton* btnOk;
  QPushButton* btnCancelar;
  db::TQueryDataSet& qDocumentos() { return *fDocumentos; }
  // The customer the list is narrowed to; 0 for every customer ("TODOS").
  int IdPessoa() const { return fIdPessoa; }

  // Reads the list again over the period and the customer.
  void Atualizar();
  void BtnOkClick();
  void BtnTransmitirTodosClick();
  void BtnSolicitanteClick();

 protected:
  void showEvent(QShowEvent* evento) override;
  bool eventFilter(QObject* objeto, QEvent* evento) override;

 private:
  db::TConnection& fConexao;
  std::unique_ptr<db::TQueryDataSet> fDocumentos;
  int fIdPessoa = 0;
  bool fMostrado = false;
};
