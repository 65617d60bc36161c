#pragma once
// The two pick lists of a recent fiscal receipt of the counter sale: TfrmCancelamentoCFe (the receipts still
// inside the cancellation window) and TfrmReimprimirCFe (the receipts of a chosen period). Neither cancels nor
// prints: after OK the caller reads the chosen receipt's access key and the year and month of its emission.
#include <QDialog>
#include <string>
#include <vector>

#include "sale/cupons_recentes.h"
#include "sale/tipos_venda.h"

class QDateEdit;
class QKeyEvent;
class QPushButton;
class QStandardItemModel;
class QTableView;
class QTimeEdit;

namespace db {
class TConnection;
}

// What both lists share: the receipts grid, OK and Cancel, and the chosen receipt.
class TfrmCuponsRecentes : public QDialog {
  Q_OBJECT

 public:
  enum TColuna { cDtEmissao, cHrEmissao, cNumero, cValor, cChave, cCliente };

  // The connection of the receipts query; must outlive the form.
  void SetConector(db::TConnection& conector) { fConector = &conector; }
  // NFCe or CFe: decides the filter, the caption and the messages.
  void SetTipoEmissao(TTipoEmissaoDocumento tipo) { fTipoEmissao = tipo; }
  // The chosen receipt's access key (44 characters) and its emission's year and month ("yyyymm").
  const std::string& Chave() const { return fChave; }
  const std::string& Data() const { return fData; }

  QTableView* DBGridEx1;
  QStandardItemModel* zqCFe;
  QPushButton *BtnOk, *BtnCancelar;

 protected:
  TfrmCuponsRecentes(QWidget* parent, const char* tituloData);
  // The grid shows these receipts, the first one current.
  void Mostrar(std::vector<TCupomRecente> cupons);
  // The information shown when OK finds no receipt.
  virtual std::string MensagemVazia() const = 0;
  void keyPressEvent(QKeyEvent* e) override;
  db::TConnection& Conector() const;

  TTipoEmissaoDocumento fTipoEmissao = dNaoFiscal;

 private:
  // OK: the current row's key and month, or the information when the list is empty.
  void Confirmar();

  db::TConnection* fConector = nullptr;
  std::vector<TCupomRecente> fCupons;
  std::string fChave, fData;
};

class TfrmCancelamentoCFe : public TfrmCuponsRecentes {
  Q_OBJECT

 public:
  explicit TfrmCancelamentoCFe(QWidget* parent = nullptr);

 protected:
  // Runs the query of the cancellation window of the kind and sets the caption.
  void showEvent(QShowEvent* e) override;
  std::string MensagemVazia() const override;
};

class TfrmReimprimirCFe : public TfrmCuponsRecentes {
  Q_OBJECT

 public:
  explicit TfrmReimprimirCFe(QWidget* parent = nullptr);
  // The receipts of the period of the four pickers, again after each change of one.
  void Filtrar();

  QDateEdit *dpInicio, *dpFim;
  QTimeEdit *tpInicio, *tpFim;

 protected:
  // The period from the first day of the month at 00:00 to today at 23:59:59, the query and the caption.
  void showEvent(QShowEvent* e) override;
  std::string MensagemVazia() const override;

 private:
  bool fMostrando = false;
};
