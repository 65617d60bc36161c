#pragma once
// Sale finish 2 of 4, the payment dialog's engine: the amount due, the change, the Pay step's checks and payments.
// TFinalizacaoVenda: the engine of the finish-sale dialog. It keeps the payment-type catalogue and the lines the
// dialog adds for deferred rows and store credit, computes the amount due and the change from what the fields
// hold, runs the Pay step's checks, the customer-credit release and the card, POS and PIX payments (through the
// dialog's windows, IJanelasFinalizacao), and hands the payments over to the sale facade. It never commits.
#include <array>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "database/tef_service.h"
#include "payments/forma_pgto.h"
#include "platform/db/connection.h"
#include "platform/rtl/currency.h"
#include "platform/rtl/datetime.h"

class ISat;
class TVenda;

// The texts of the dialog's fields as they stand; "*" marks a field not in use.
struct TCamposFinalizacao {
  struct TPrazo {
    std::string Valor = "*";
    int Tipo = -1;  // catalogue index of the payment type chosen, -1 none
    int Qtde = 1;
    TDateTime Vencimento = 0;
  };
  std::vector<std::string> AVista;  // one per at-sight field, in order
  std::string Credito;
  std::array<TPrazo, 3> Prazo;
  std::string VAcrescimo;
  std::string VDesconto;
  std::string VTaxa;
};

// The four values a discount or surcharge entry leaves in the dialog, rounded to cents.
struct TAcrescimoDescontoVenda {
  Currency PAcrescimo, VAcrescimo, PDesconto, VDesconto;
};

// Which of the four discount and surcharge fields the operator typed into.
enum class TCampoAcrescimoDesconto { PAcrescimo, VAcrescimo, PDesconto, VDesconto };

// What a card dialog is asked to charge.
struct TOperacaoCartao {
  Currency Valor;
  TDateTime Data = 0;
  std::string NomeFormaPG;  // "[code] description"
  TTipoTransacao Tipo = ttCredito;
  int QtdeParcelas = 0;  // 0: the dialog's own count
  bool VFPe = false;     // MF-e sale
};

// What the POS data dialog answered.
struct TDadosPOS {
  int IdMaquineta = 0;
  int Bandeira = 0;
  std::string NSU;
  std::string CodigoAutorizacao;
  std::string Adquirente;
  bool PosIntegrado = false;
  std::string ChaveRequisicao;
  std::string CodigoEstabelecimento;
  std::string Serial;
};

// The answer of one card payment.
struct ResultadoPagamento {
  Currency Valor;
  Currency Desconto;
  bool Ok = false;
};

// The windows the Pay step opens; the finish dialog implements them.
class IJanelasFinalizacao {
 public:
  virtual ~IJanelasFinalizacao() = default;
  // Machines in the POS-machine registry.
  virtual int QtdeMaquinetas() = 0;
  // The PIX window for the line: true when the payment was received.
  virtual bool PagarPIX(const TFormaPgtoDto& linha) = 0;
  // The TEF operation dialog: true on OK, with the discount the network granted.
  virtual bool PagarTEF(const TOperacaoCartao& operacao, Currency& desconto) = 0;
  // The POS data dialog: true on OK with its data.
  virtual bool PagarPOS(const TOperacaoCartao& operacao, TDadosPOS& dados) = 0;
  virtual void HabilitarPaineis(bool habilitar) = 0;
  // Locks the fields of the lines already paid by card.
  virtual void BloquearPagamentosEfetuados() = 0;
};

// How a Pay press ended.
enum class TResultadoPagar {
  Parar,             // stays open, focus where it was
  PararPrimeiro,     // stays open, focus on the first at-sight field
  PararSemResultado, // shortfall: the dialog's result is cleared, focus on the first at-sight field
  Ok,                // handed over: the dialog closes with OK
};

class TFinalizacaoVenda {
 public:
  static constexpr int kMaxAVista = 10;
  static constexpr int kMaxPrazo = 3;

  // The connection is not owned and serves the catalogue, the settings and the password box.
  explicit TFinalizacaoVenda(db::TConnection& aConector);
  ~TFinalizacaoVenda();

  // Published settings of the dialog, given before SetVenda.
  int32_t IdEntregador = 0;
  bool Delivery = false;
  Currency PercentTaxa;
  Currency ValorTaxa;
  bool TaxaServico = false;
  TTipoComissao TipoComissao = TTipoComissao::Normal;
  bool MFe = false;
  bool DeliveryVFPe = false;  // SAT/DeliveryVFPe, read when the dialog shows
  Currency CreditoDisponivel;  // the sale's exchange credit (TVendaDto::CreditoTroca), taken by SetVenda
  std::string Titulo = "Fechar Venda";

  // Keeps the sale (not owned), sets the default customer when none was chosen, loads the catalogue and forgets
  // the lines of an earlier preparation.
  void SetVenda(TVenda& venda);
  TVenda& Venda() const;
  bool TemVenda() const { return fVenda != nullptr; }

  // The catalogue lines that get an at-sight field (the first ten).
  int QtdeAVista() const;
  // "F1:  " .. "F10: " followed by the description.
  std::string RotuloAVista(int i) const;
  // The deferred choices: "[code] description" with the catalogue index; vouchers are left out.
  std::vector<std::pair<std::string, int>> TiposPrazo() const;
  // The payment list: catalogue lines, then the dialog's own in row order, then the store-credit line.
  const TListaFormaPgto& ListaFormaPgto() const { return fLstFormaPgto; }
  // The line a deferred row added, none before a press used the row.
  TFormaPgtoDto* LinhaPrazo(int k) const { return fPrazo.at(static_cast<size_t>(k)).get(); }
  TFormaPgtoDto* LinhaCatalogo(int i) const;

  // The sale's total with commission, interest and freight.
  Currency TotalVenda() const;
  // The amounts from the fields (Acrecimo, Desconto, avista, vCredito, aPrazo, Total, Troco).
  void CalcularTotais(const TCamposFinalizacao& campos);
  Currency Acrecimo() const { return fAcrecimo; }
  Currency Desconto() const { return fDesconto; }
  // Discounts granted by TEF operations of this dialog, added to the typed discount at every recalculation.
  Currency DescontoTEF() const { return fDescontoTEF; }
  Currency AVista() const { return fAVista; }
  Currency Credito() const { return fCredito; }
  Currency APrazo() const { return fAPrazo; }
  Currency Total() const { return fTotal; }
  Currency Troco() const { return fTroco; }
  // Enter pays when the payments cover the amount due of the last recalculation less a cent.
  bool EnterPaga() const;
  // The first at-sight field's refill: what is due less the other payments (capped at what is due).
  Currency PrimeiroValor(const TCamposFinalizacao& campos) const;
  // A discount or surcharge typed into one of the four fields, over the sale total plus the fee; nothing
  // changes for a zero principal.
  TAcrescimoDescontoVenda CalcularAcrescimoDesconto(TCampoAcrescimoDesconto campo, Currency valor) const;

  // The Pay step after the "Deseja pagar?" question; the texts go to the message box. Exceptions propagate.
  TResultadoPagar Pagar(const TCamposFinalizacao& campos, IJanelasFinalizacao& janelas);
  // The customer-credit release for credit sales of v; false when refused.
  bool LiberarCredito(Currency v);
  // Undoes the TEF transactions of the sale as ATEF::LiberarParaNovaVenda(true) does; failures raise "TfrmFinalizaVendaBalcao.CancelaTef: " + text.
  void CancelaTef();
  // TEF is active in the machine settings and the program has the service.
  static bool TEFAtivo();
  // A TEF payment of this dialog was approved.
  bool TefAprovado() const { return fTefAprovado; }
  // The TEF service holds transactions of the sale.
  static bool TemTransacoesTEF();

  // The lines handed to the sale, owned by the caller from now on (the sale refers to them); none before OK.
  std::unique_ptr<TListaFormaPgto> TakeListaEntregue() { return std::move(fEntregue); }
  TListaFormaPgto* ListaEntregue() const { return fEntregue.get(); }

  // The card kind for a payment code; false for the codes that take no card. Other codes keep `tipo`.
  static bool TipoTransacaoCartao(TTipoNFCe codigo, TTipoTransacao& tipo);
  // The TEF brand after the rule that stores brands above 4 as 99 for the NF-e layout 3.10.
  int BandeiraTEF(int bandeira) const;

 private:
  static Currency Valor(const std::string& texto);
  static bool EmUso(const std::string& texto) { return texto != "*"; }
  void MontarLista();
  // The card, POS and PIX loop; false when the Pay step stops.
  bool PagarCartoes(IJanelasFinalizacao& janelas);
  void PagaComTEF(TFormaPgtoDto& linha, ResultadoPagamento& resposta, IJanelasFinalizacao& janelas);
  void PagaComPOS(TFormaPgtoDto& linha, ResultadoPagamento& resposta, IJanelasFinalizacao& janelas);
  void Entregar();
  // The card lines handed over go to the payment validator of an MF-e sale; nothing here stops the sale.
  void EnviarVFPe();
  void EnviarLinhaVFPe(ISat& sat, TFormaPgtoDto& linha, bool& fim);

  db::TConnection& fConector;
  TVenda* fVenda = nullptr;
  std::unique_ptr<TListaFormaPgto> fCatalogo;
  std::array<std::unique_ptr<TFormaPgtoDto>, kMaxPrazo> fPrazo;
  std::unique_ptr<TFormaPgtoDto> fLinhaCredito;
  TListaFormaPgto fLstFormaPgto;
  std::unique_ptr<TListaFormaPgto> fEntregue;
  Currency fAcrecimo, fDesconto, fDescontoTEF, fAVista, fCredito, fAPrazo, fTotal, fTroco;
  bool fUsarTEF = true;
  bool fTefAprovado = false;
  std::string sChaveRequisicao, sCodigoLoja, sSerialPOS;
};
