#pragma once
// TVenda: the one object through which the counter-sale window, the finish dialog and the exchange of goods work
// on a sale. It holds the sale record inside the sale store, spreads discounts, surcharges, the service fee and
// interest over the items, computes the payment plan, takes the payment lines with their change, checks stock,
// and computes and writes the commissions. It never commits: the window that drives it commits or rolls back.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "entities/movimentacao_blo.h"
#include "entities/venda_dto.h"
#include "payments/forma_pgto.h"
#include "payments/lancamento.h"
#include "persistence/result_records.h"
#include "platform/db/connection.h"
#include "platform/rtl/currency.h"
#include "sale/comissao.h"
#include "sale/servico_blo.h"
#include "sale/tipos_venda.h"
#include "sale/venda_blo.h"
#include "sat/sat_dto.h"

// How much of the change came off one payment line (its index in the payment list).
struct TTrocoForma {
  int Indice = 0;
  Currency Valor;
};

class TVenda {
 public:
  // The sale, SAT, movement and service objects on the connection, then Clear.
  TVenda(db::TConnection& aConector, TModoVenda pTipoVenda);
  // On the program's one connection.
  explicit TVenda(TModoVenda pTipoVenda);
  virtual ~TVenda();
  TVenda(const TVenda&) = delete;
  TVenda& operator=(const TVenda&) = delete;

  // A new sale on the same facade: empty sale record, SAT record, movement and service; change, keys and
  // delivery person 0; service-fee mode and partial payment off; mode Normal; no payment lines (a list of the
  // caller's is let go, not emptied).
  virtual void Clear();
  // Clear, then a new empty payment list of the facade's own. Always true.
  bool NewVenda();
  // Clear, then the stored sale of that key; true when one was loaded.
  virtual bool SelectVenda(int64_t id);

  TVendaDto& GetDados() const { return *fVendaBlo->Registro(); }
  // The dynamic PIX charges asked while this sale was paid, whatever their answer: the movement written for it
  // takes them (pix_cobrancas). Emptied by Clear.
  std::vector<int64_t> CobrancasPix;
  TVendaBlo& GetVendaBlo() const { return *fVendaBlo; }
  TMovimentacaoBlo& GetMovimentancaoBlo() const { return *fMovimentacaoBlo; }
  TServicoBlo& GetServicoBlo() const { return *fServicoBlo; }
  sat::TSATDto& GetSAT() const { return *fSatDto; }
  // None before NewVenda or SetPagamento.
  TListaFormaPgto* GetListaFormaPgto() const { return fLstFormaPgto; }
  int64_t GetIdMovimentacao() const { return fIdMov; }
  int32_t GetIdServico() const { return fIdServ; }
  Currency GetTroco() const { return fVTroco; }
  // Where SetPagamento took the change from, in list order.
  const std::vector<TTrocoForma>& GetTrocoFormas() const { return fTrocoFormas; }
  // A line with a value other than 0 and a payment identifier of the payment validator.
  bool GetVFPe() const;
  Currency SomarFormasPgto() const;
  // An item not cancelled that is a product (Tipo other than "S").
  bool CriarMovimentacao() const;
  // An item not cancelled that is a service (Tipo "S").
  bool CriarServico() const;
  TModoVenda TipoVenda() const { return fTipoVenda; }
  bool GetTaxaServico() const { return bTaxaServico; }
  TTipoComissao GetTipoComissao() const { return fTipoComissao; }
  int32_t GetEntregador() const { return fIdEntregador; }
  bool GetPagamentoParcial() const { return fPagamentoParcial; }
  void SetPagamentoParcial(bool value) { fPagamentoParcial = value; }

  // Items. Every one refuses EPropertyError "Selecione uma venda." without the sale store and EParamError
  // "O items está em branco." without the item; in Pedidos mode each change recomputes the plan.
  // Numbers the item one above the largest number in the list (cancelled ones too), dates it today and appends
  // it; Value is its index.
  virtual TReturnInteger AddItem(std::unique_ptr<TItemVendaDto> item);
  // Removes and frees that very item, recording its number for deletion when the sale is stored; the index it
  // had, -1 when it is not in the list.
  int32_t DeletarItem(TItemVendaDto* item);
  // The given copy takes the place of the item with its number (unknown number: "O items está em branco.").
  void EditarItem(std::unique_ptr<TItemVendaDto> item);
  // The item with that number is cancelled ("S"): it stays in the list and counts in no total.
  void CancelItem(const TItemVendaDto* item);
  void LimparItensDeletados();

  // Apportionment over the items in proportion to their subtotals, the remainder to the largest one. Zerar clears
  // the items' own discounts, surcharges and fee share and shares to three decimals; without it a value of 0
  // changes nothing. Value operations leave promotional items out; the refusals come before any change.
  void SetValAcrescimo(Currency valor, bool Zerar);
  void SetValDesconto(Currency valor, bool Zerar);
  void SetPerAcrescimo(Currency valor, bool Zerar);
  // Refuses above 99.99.
  void SetPerDesconto(Currency valor, bool Zerar);
  // Only in service-fee mode, where the fee is also the sale's commission.
  void SetComissaoTaxa(Currency valor);
  void RatearJuros(Currency valor);

  // Payment plan (Pedidos). EParamError "Informe o plano de vendas" without a plan; the plan is the caller's.
  void SetPlanoVenda(TPlanoVendasDto* plano);
  void SetEntrada(Currency valor);
  // Nothing without a plan with a key.
  void CalcularPlanoVenda(bool RecalcularEntrada);

  // Takes the payment lines (the list stays the caller's and must outlive its use here) and computes the change,
  // which comes off the first line at least as large, else off the down-payment lines in order.
  void SetPagamento(TListaFormaPgto* lst);

  // Load the person of that key into the sale's customer or salesperson (0 clears).
  void SetCliente(int32_t id);
  void SetVendedor(int32_t id);
  void SetTipoComissao(TTipoComissao TipoComissao) { fTipoComissao = TipoComissao; }
  void SetTaxaServico(bool TaxaServico) { bTaxaServico = TaxaServico; }
  // Kept only in service-fee mode.
  void SetEntregador(int32_t id);

  // Stock of the products sold against the quantities; answers in the result, never raises.
  TReturnBoolean VerificarEstoque();
  // Appends the operator, salesperson and unregistered customer to the sale's Obs.
  virtual void GerarOBS();
  // A descendant's; the facade itself raises ENotImplemented.
  virtual void SetReceiturario(TReturnBoolean& result);

  // Commissions.
  // The sale's Comissao and ComissaoGerente from the items, plan and salesperson by the commission mode.
  void CalcularComissao();
  // Spreads the sale's commission and manager share over the payment lines that take part.
  void RatearComissao();
  // Commission rows of the table-service, item and shared modes for the account idConta; the keys of the rows
  // stored are appended to idsGravados. A row that cannot be stored raises TComissaoBlo's error.
  TReturnBoolean GravarComissaoMesa(int64_t idConta, std::vector<int64_t>& idsGravados);
  TReturnBoolean GravarComissaoItem(int64_t idConta, std::vector<int64_t>& idsGravados);
  TReturnBoolean GravarComissaoCompartilhada(int64_t idConta, std::vector<int64_t>& idsGravados);
  // Payables of the outside and RT commissions; failed with "Erro ao lançar comissão terceiros." (and the
  // posting's reason after a carriage return) when the posting fails.
  TReturnBoolean LancarComissaoTerceiros(TTipoOrigem origem, int64_t idOrigem);
  TReturnBoolean LancarComissaoRT(TTipoOrigem origem, int64_t idOrigem);

  // Finalisation. Nothing here commits; the facade rolls back only where a step says so.
  // Writes what the sale's document kind needs now: for a CF-e the SAT record only (the sale stays open), for the
  // other kinds Finalizar; a partial payment posts its accounts under the sale and nothing else.
  virtual TReturnBoolean PreFinalizar(TTipoEmissaoDocumento TipoEmissao);
  // The movement and service record, the advance payments relinked, the accounts, the outside and RT payables,
  // the commission rows and the loyalty credit. A SetVenda failure rolls back; later failures leave what was
  // written in the transaction. "Nenhuma movimentação ou serviço criado." when no item is left.
  virtual TReturnBoolean Finalizar(TTipoEmissaoDocumento TipoEmissao);
  // Always refused: "Módulo não suportado.".
  virtual TReturnBoolean Gravar();
  // A stored sale: its movement, service record and their accounts cancelled. A counter sale this facade wrote:
  // its accounts, commission rows and loyalty entry undone, movement and service record kept. Then Clear.
  virtual void CancelarVenda();
  // After the window rolled a failed attempt back: the movement and service records and their keys are forgotten.
  void EsquecerFinalizacao();
  // The device refused the CF-e: the sale PreFinalizar stored for it goes again (a sale stored before is only
  // let go by this station). Nothing commits.
  void DesfazerGravacaoCFe();
  // Pedidos: a new payment list from the plan's down-payment and instalment types; EParamError naming a code that
  // is not among the payment types.
  void GerarLstFormaPgto();
  // The receivables of the payment lines; Value the key of the last account posted.
  TReturnInt64 LancarContas(TTipoOrigem origem, int64_t idOrigem);
  // The advance payments' accounts moved to this origin (and, in Mobile mode, to the customer).
  TReturnBoolean VincularPgtoAntecipado(TTipoOrigem origem, int64_t idOrigem);
  // Printing. Every routine builds its lines on a printer of its own and releases it; an error is shown in the
  // message box and leaves the sale as it was. Model 3 (no printer) prints nothing.
  // The 48-column receipt; the handed-over amount is shown on the lines the change came off.
  void Imprimir();
  // One voucher per whole unit of each item.
  void ImprimirPreVenda();
  // The promissory note of the cash or other instalment lines of an identified customer.
  void ImprimirPromissoria();
  // The exchange coupon with the deadline of Troca/QtdeDias.
  void ImprimirTroca();
  // Value true once printed, or once the operator gave up (HasError then stays true).
  TReturnBoolean ImprimirTEF(const std::string& NumeroControle);
  // The TEF service's reprint, offered again until a print succeeds or the operator says "Não".
  void ReimprimirTEF();
  // The TEF receipt lines of that transaction (empty: the last one); true when printed or no printer is set.
  bool ImprimirComprovanteTEF(const std::string& NumeroControle);
  // Cancels the last TEF payment and prints its receipt; after a failed print the question loop and the
  // service's FinalizaTransacao.
  void CancelarTEF();

  // What the last Finalizar wrote, for the cancellation.
  TTipoOrigem GetOrigem() const { return fOrigem; }
  int64_t GetIdOrigem() const { return fIdOrigem; }
  const std::vector<int64_t>& GetIdsComissao() const { return fIdsComissao; }
  int64_t GetIdPontuacao() const { return fIdPontuacao; }

 protected:
  // The sale record; EPropertyError "Selecione uma venda." without the store.
  TVendaDto& VendaPronta() const;
  // EParamError "O items está em branco." when false.
  static void ConferirItem(bool presente);
  void RecalcularPlano();

  db::TConnection& fConector;
  std::unique_ptr<TVendaBlo> fVendaBlo;
  std::unique_ptr<TMovimentacaoBlo> fMovimentacaoBlo;
  std::unique_ptr<TServicoBlo> fServicoBlo;
  std::unique_ptr<sat::TSATDto> fSatDto;
  int64_t fIdMov = 0;
  int32_t fIdServ = 0;
  TListaFormaPgto* fLstFormaPgto = nullptr;
  std::unique_ptr<TListaFormaPgto> fLstPropria;
  Currency fVTroco;
  std::vector<TTrocoForma> fTrocoFormas;
  bool bTaxaServico = false;
  TTipoComissao fTipoComissao = TTipoComissao::Normal;
  int32_t fIdEntregador = 0;
  bool fPagamentoParcial = false;
  const TModoVenda fTipoVenda;
  TTipoOrigem fOrigem = toSem;
  int64_t fIdOrigem = 0;
  std::vector<int64_t> fIdsComissao;
  int64_t fIdPontuacao = 0;
  // PreFinalizar stored the sale for its CF-e (it was not stored before).
  bool fVendaGravadaParaCFe = false;

 private:
  // The settings one finishing reads, all in one statement: what the movement takes, whether a single
  // instalment carries the commission (InfoGeral/TipoComissao), loyalty (CartaoFidelidade/Ativado) and the
  // automatic note (InfoGeral/GerarObsAuto).
  struct TConfigFinalizacao {
    TMovimentacaoBlo::TConfigVenda Movimentacao;
    bool ComissaoParcelaUnica = false;
    bool Fidelidade = false;
    bool GerarObsAuto = true;
  };
  TConfigFinalizacao LerConfigFinalizacao();
  // Read by PreFinalizar for the Finalizar and LancarContas it runs; empty outside it, where each reads its own.
  std::optional<TConfigFinalizacao> fConfigLida;
  void LancarLinha(TLancamento& l, const TFormaPgtoDto& f, bool baixar, bool parcela);
  // Runs a SetVenda of the movement or service; its failure or EParamError rolls back: false with the result set.
  bool TomarVenda(const std::function<void()>& setVenda, TReturnBoolean& result);
  // The movement or service step of Finalizar; false with the result set when it failed.
  bool GravarMovimentacao(TTipoEmissaoDocumento TipoEmissao, const TMovimentacaoBlo::TConfigVenda& config,
                          TReturnBoolean& result);
  bool GravarServico(TTipoEmissaoDocumento TipoEmissao, TReturnBoolean& result);
  // What an earlier Finalizar of this sale wrote and the transaction still holds: its accounts (the advance
  // payments excepted), commission rows and loyalty credit go, so that finishing again leaves one set.
  void DesfazerTentativa();
  void ApagarComissoesPontuacao();
  // The store credit an exchange gave the customer pays this sale: the part the sale's credit lines used is
  // debited from the ledger (one event per origin), and given back when the finish is undone.
  TReturnBoolean DebitarCreditoTroca();
  void ApagarDebitoTroca();
  std::string HistoricoDebitoTroca() const;
  enum class TCampoRateio { Acrescimo, Desconto, Taxa, Juros };
  void Ratear(Currency valor, bool percentual, bool comPromocionais, TCampoRateio campo, int decimais, bool Zerar);
  // The qualifying items' rows of the item and shared modes; the pot of all their shares.
  Currency SomarComissaoVendedor(TListaComissaoDto& lista, int64_t idConta);
  TReturnBoolean GravarLinhas(TListaComissaoDto& lista, std::vector<int64_t>& idsGravados);
  TReturnBoolean LancarPagar(TLancamento& lancamento);
};
