#pragma once
// TfrmReimprimir: the question of the TEF receipts ("Impressão TEF"), answered "Sim" or "Não"; and the sale
// printing's forms as the program installs them.
#include <QDialog>
#include <string>

#include "sale/venda_impressao.h"

class QLabel;
class QPushButton;

class TfrmReimprimir : public QDialog {
 public:
  // Centred on the parent, fixed size, the focus on "Sim" when shown.
  explicit TfrmReimprimir(QWidget* parent = nullptr);
  void SetMensagem(const std::string& texto);
  QLabel* lMensagem() const { return lMensagem_; }
  QPushButton* btnSim() const { return btnSim_; }
  QPushButton* btnNao() const { return btnNao_; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  QLabel* lMensagem_;
  QPushButton* btnSim_;
  QPushButton* btnNao_;
};

// The question form and the spooler exchange coupon behind the facade's printing.
class TFormulariosVendaQt : public IFormulariosVenda {
 public:
  // The parent of the question form; none centres it on the screen.
  explicit TFormulariosVendaQt(QWidget* pai = nullptr) : pai_(pai) {}
  bool PerguntarReimpressao(const std::string& mensagem) override;
  void ImprimirCupomTroca(const TDadosCupomTroca& dados) override;

 private:
  QWidget* pai_;
};
