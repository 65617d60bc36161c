#pragma once
// TfrmPGPos: the data of a card payment made on a stand-alone POS machine: the machine, the card brand and, for
// an MF-e sale, the authorisation code and NSU. TfrmSelecionaMaquinaPOS picks one registered machine.
#include <QDialog>
#include <string>
#include <vector>

#include "database/tef_service.h"
#include "platform/rtl/currency.h"

class QLineEdit;
class QListWidget;
class QStackedWidget;
class QTableWidget;
class QPushButton;

// One row of maquineta_pos as the POS dialogs keep it.
struct TMaquinetaPOS {
  int IdMaquinetaPOS = 0;
  std::string Descricao;
  std::string Adquirente;
  std::string Serial;
  std::string CodigoEstabelecimento;
  std::string ChaveRequisicao;
  int TpMaquineta = 0;  // 1: integrated with the payment validator
  int IdFinanceira = 0;
};

// Every registered machine through the data module's query, in its order; a failed read raises.
std::vector<TMaquinetaPOS> LerMaquinetasPOS();

// The machine a POS dialog hands to its caller.
struct TMaquinetaEscolhida {
  int IdMaquineta = 0;
  std::string CodigoEstabelecimento;
  std::string Adquirente;
  std::string ChaveRequisicao;
  std::string Serial;

  // Copies the machine's identifiers.
  void Pegar(const TMaquinetaPOS& m);
};

enum TEtapaOperacao { eoBandeira, eoNSU, eoMaquina };

class TfrmPGPos : public QDialog, public TMaquinetaEscolhida {
  Q_OBJECT

 public:
  explicit TfrmPGPos(QWidget* parent = nullptr);

  int Bandeira = 0;  // 1 to 9 or 99
  Currency ValorOperacao;
  TTipoTransacao TipoCD = ttCredito;
  bool VFPe = false;  // the sale's document is an MF-e
  std::string NSU;
  std::string CodigoAutorizacao;
  bool PosIntegrado = false;

  // Fills the brands, the caption and the machines (a failed read raises), then shows the dialog modally.
  int Execute();
  // The steps before showing.
  void Preparar();
  // OK of the current step; refusals keep the dialog open.
  void Confirmar();
  void Cancelar();
  TEtapaOperacao Etapa() const { return fEtapa; }

  QStackedWidget* pnlCartoes;
  QListWidget* lstBandeira;
  QLineEdit* edtCodigoAutorizacao;
  QLineEdit* edtCodigoPagamento;
  QTableWidget* grdMaquinas;
  QPushButton* btnOk;
  QPushButton* btnCancelar;

 public slots:
  void reject() override;

 protected:
  void keyPressEvent(QKeyEvent* evento) override;

 private:
  void MostrarEtapa(TEtapaOperacao etapa);
  void PegarMaquina();

  TEtapaOperacao fEtapa = eoMaquina;
  std::vector<TMaquinetaPOS> fMaquinas;
};

class TfrmSelecionaMaquinaPOS : public QDialog, public TMaquinetaEscolhida {
  Q_OBJECT

 public:
  explicit TfrmSelecionaMaquinaPOS(QWidget* parent = nullptr);

  int Qtde = 0;  // registered machines

  // Reads the machines; with exactly one its values are taken. Shows nothing: the caller shows the dialog
  // when Qtde is not 1.
  void Execute();
  // Takes the current row; with no machines tells the operator and stays open.
  void Confirmar();

  QTableWidget* grdMaquinas;
  QPushButton* btnOk;
  QPushButton* btnCancelar;

 private:
  std::vector<TMaquinetaPOS> fMaquinas;
};
