#pragma once
// TfrmTrocaMercadoria ("Troca de Mercadoria"): the exchange of goods of a recent sale, shown modally by the
// counter-sale window with its sale facade. It shows the exchange's state and hands every command to
// TTrocaMercadoria; it closes after a credit or a cash refund, or when the operator confirms leaving.
#include <QDialog>
#include <functional>
#include <memory>

#include "sale/troca_mercadoria.h"

class QDateEdit;
class QLabel;
class QPushButton;
class QStandardItem;
class QStandardItemModel;
class QTableView;
class TEditEx;
class TVenda;

class TfrmTrocaMercadoria : public QDialog {
  Q_OBJECT

 public:
  // The returned-items grid's columns, then the new-items grid's.
  enum TColunaDevolvido { cdTroca, cdDescricao, cdQtde, cdUN, cdValUn, cdSubTotal, cdGrade };
  enum TColunaNovo { cnDescricao, cnQtde, cnUN, cnValUn, cnSubTotal, cnGrade };

  // On the data module's connection and movement queries; the facade outlives the form.
  TfrmTrocaMercadoria(QWidget* parent, TVenda& venda);
  ~TfrmTrocaMercadoria() override;

  TTrocaMercadoria& Troca() { return *fTroca; }

  // The commands, as their buttons run them.
  void btnPesquisarClick();
  void edtIdVendaEnter();
  void btnAdicionarClick();
  void btnRemoverClick();
  void btnGerarCreditoClick();
  void btnDevolucaoClick();
  // Esc and "RETORNAR": closes after "Deseja realmente sair?".
  void reject() override;

  TEditEx *edtIdVenda, *edtCliente, *edtValor;
  QDateEdit* edtData;
  QPushButton *btnPesquisar, *btnAdicionar, *btnRemover, *btnGerarCredito, *btnDevolucao, *btnRetornar;
  QTableView *grdDevolvidos, *grdNovos;
  QStandardItemModel *cdsDevolvidos, *cdsNovos;
  QLabel *lbValorVenda, *lbCredito, *lbNovos, *lbAPagar;

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  void MontarTela();
  // The boxes, both grids and the totals from the exchange's state.
  void Mostrar();
  void MostrarTotais();
  void ItemAlterado(QStandardItem* item);
  // The minus key, and the comma on rows sold by the unit, never reach a grid's quantity.
  bool TeclaRecusada(const QTableView* grade, const QString& texto) const;

  std::unique_ptr<TTrocaMercadoria> fTroca;
  bool fMostrando = false;
};
