#pragma once
// Sale finish 3 of 4, the payment dialog's window over the engine of sale/finalizacao_venda.h.
// TfrmFinalizaVendaBalcao: the modal payment dialog of the counter sale ("Fechar Venda"): discount, surcharge
// and fee of the whole sale, up to ten at-sight payment types and three deferred rows, the change as the
// operator types, and the Pay step that charges cards, POS and PIX and hands everything to the sale. The
// computing is TFinalizacaoVenda's; the dialog reads and writes its fields.
#include <QDialog>
#include <array>
#include <functional>
#include <memory>
#include <string>

#include "base/forms/edit_ex.h"
#include "sale/finalizacao_venda.h"

class QCheckBox;
class QComboBox;
class QFrame;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QSpinBox;
class TDateEditEx;
class TVenda;

// A money field: digits, the comma and Backspace; tells when it loses the focus.
class TEditValor : public TEditEx {
  Q_OBJECT

 public:
  explicit TEditValor(QWidget* parent = nullptr);

 signals:
  void Saiu();

 protected:
  bool AceitaCaractere(QChar c) const override;
  void focusOutEvent(QFocusEvent* e) override;
};

class TfrmFinalizaVendaBalcao : public QDialog, private IJanelasFinalizacao {
  Q_OBJECT

 public:
  // On the program's one connection unless one is given (not owned).
  explicit TfrmFinalizaVendaBalcao(QWidget* owner = nullptr, db::TConnection* conector = nullptr);
  ~TfrmFinalizaVendaBalcao() override;

  // Published properties, set before SetVenda.
  void SetIdEntregador(int32_t v) { fFinalizacao.IdEntregador = v; }
  void SetDelivery(bool v) { fFinalizacao.Delivery = v; }
  void SetPercentTaxa(Currency v) { fFinalizacao.PercentTaxa = v; }
  void SetValorTaxa(Currency v) { fFinalizacao.ValorTaxa = v; }
  void SetTaxaServico(bool v) { fFinalizacao.TaxaServico = v; }
  void SetTipoComissao(TTipoComissao v) { fFinalizacao.TipoComissao = v; }
  void SetMFe(bool v) { fFinalizacao.MFe = v; }
  Currency PercentTaxa() const { return fFinalizacao.PercentTaxa; }
  Currency ValorTaxa() const { return fFinalizacao.ValorTaxa; }

  // Prepares every field for the sale (not owned).
  void SetVenda(TVenda& value);
  // The customer's preset discount, a percent.
  void SetDescontoCliente(Currency pDesconto);

  void BtnPagarClick();
  void BtnCancelClick();
  void CalcularTotais(QWidget* origem = nullptr);
  void btnLimparTaxaClick();

  TFinalizacaoVenda& Finalizacao() { return fFinalizacao; }
  // The text of the exception that closed the dialog with Cancel ("frmPagamento." + line break + message).
  const std::string& Erro() const { return fErro; }
  // After OK: the payment lines the sale refers to; the caller keeps them until the sale is done.
  std::unique_ptr<TListaFormaPgto> TakeListaFormaPgto() { return fFinalizacao.TakeListaEntregue(); }
  bool ValRec1Informado() const { return bValRec1Informado; }

  QFrame *PanelValor, *PanelAVista, *PanelPrazo;
  TEditValor *edtpDesconto, *edtvDesconto, *edtpAcrescimo, *edtvAcrescimo, *edtvAcrescimoItens, *edtvDescontoItens,
      *edtvTaxaServico;
  QLabel* lTaxaServico;
  QPushButton* btnLimparTaxa;
  QLabel* lVendedor;
  TEditEx* edtVendedor;
  QPushButton* btnVendedor;
  QLabel *LabelValor, *labelAVista, *LabelAprazo;
  std::array<QLabel*, TFinalizacaoVenda::kMaxAVista> lFormaPag;
  std::array<TEditValor*, TFinalizacaoVenda::kMaxAVista> edtValRec;
  TEditValor* edtValCredito;
  QLabel* lblMsgCredito;
  std::array<QLabel*, 3> lTipoPagamento, lValor, lData, lQtdeParc;
  std::array<QComboBox*, 3> cbTipoPG;
  std::array<TEditValor*, 3> edtValPrazo;
  std::array<TDateEditEx*, 3> dtpVencimento;
  std::array<QSpinBox*, 3> seQtde;
  QCheckBox* cbImprimirPromissoria;
  TEditEx *edtTotal, *edtTroco;
  QPushButton *BtnPagar, *BtnCancel;

 public slots:
  void reject() override;

 protected:
  bool eventFilter(QObject* alvo, QEvent* evento) override;
  void showEvent(QShowEvent* evento) override;

 private:
  // IJanelasFinalizacao
  int QtdeMaquinetas() override;
  bool PagarPIX(const TFormaPgtoDto& linha) override;
  bool PagarTEF(const TOperacaoCartao& operacao, Currency& desconto) override;
  bool PagarPOS(const TOperacaoCartao& operacao, TDadosPOS& dados) override;
  void HabilitarPaineis(bool habilitar) override;
  void BloquearPagamentosEfetuados() override;

  void Montar();
  void MontarPainelValor();
  void MontarPainelAVista();
  void MontarPainelPrazo();
  QHBoxLayout* MontarBarra();
  // What leaving or changing each value recomputes, and the buttons.
  void LigarEventos();
  void LimparCampos();
  void HabilitarParcela(int k, bool habilitar = true);
  // The caption of at-sight row i, which also names its amount field.
  void RotularAVista(int i, const QString& texto);
  void ExibirCredito(bool exibir);
  // The credit field is filled first: an exchange's credit, or InfoGeral/PriorizarCredito.
  bool PriorizarCredito() const;
  TCamposFinalizacao Campos() const;
  void edtValRecChange(int i);
  void PreencherPrimeiroValor();
  void AcrescimoDesconto(TEditValor* campo, bool forcar);
  void SairPrazo(int k);
  void AtualizarPagos();
  void Bloquear(TEditValor* campo);

  db::TConnection& fConector;
  TFinalizacaoVenda fFinalizacao;
  bool bValRec1Informado = false;
  bool fPreparando = false;
  bool fCalculando = false;
  std::string fErro;
};
