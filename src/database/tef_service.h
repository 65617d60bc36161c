#pragma once
// The TEF card-payment service: the payment manager behind one abstract class, the records passed through it
// and the transactions of the current sale, kept in a crash-safe file until they are confirmed. The payments
// subsystem implements ATEF (D-TEF, SiTef); the program holds it in ServicoTef (database/program_state.h).
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/rtl/currency.h"
#include "platform/rtl/datetime.h"

// Ordinals are stored in the pending file and passed to the libraries.
enum TTipoTransacao { ttCredito, ttDebito, ttVoucher, ttPrivateLabel };
enum TTipoOperacao { toAV, toFA, toFL, toPA, toPD };
enum TTipoImpressao { tiVenda, tiReimpressao, tiCancelamento };

// The two-letter plan code that libraries take: "AV", "FA", "FL", "PC" (toPA), "PD".
std::string CodigoTipoOperacao(TTipoOperacao tipo);

struct TTransacao {
  std::string NomeFormaPG;  // "[code] description" of the sale's payment means
  TTipoTransacao Tipo = ttCredito;
  Currency Valor;
  int COO = 0;
  TTipoOperacao TipoOperacao = toAV;
  int NumeroParcelas = 1;
  Currency ValorParcelas;
  Currency ValorTaxaServicos;
  TDateTime Data = 0;  // of a pre-dated payment
};

// Card data of the last transaction for the fiscal document; Bandeira in the NFC-e code list.
struct TDadosNFCe {
  std::string CNPJ;
  int Bandeira = 0;
  std::string NumeroAutorizacao;
  std::string BinCartao;
  std::string InstituicaoFinanceira;
  std::string DonoCartao;
  std::string DataExpiracao;  // "MM/YY"
  std::string UltimosQuatroDigitos;
};

// One transaction of the current sale.
struct TTransacaoEfetuada {
  Currency ValorOperacao;  // the amount less the network's discount
  int QtdeParcelas = 0;
  std::string NumeroControle;
  std::string FormaPgto;
  bool ImpressoCCD = false;  // its receipts were printed
  bool VendaGravada = false;  // its sale is recorded: the payment is to be confirmed, never undone
  int COO = 0;
  TTipoTransacao Tipo = ttCredito;
  std::vector<std::string> Comprovante2Via;  // one printed line a string
  std::vector<std::string> Comprovante1Via;
};

// The pending transactions and their file "ListaTransacoesEfetuadas.ini".
class TListaTransacoesEfetuadas {
 public:
  int Count() const { return static_cast<int>(itens_.size()); }
  TTransacaoEfetuada& operator[](int i) { return *itens_.at(static_cast<size_t>(i)); }
  const TTransacaoEfetuada& operator[](int i) const { return *itens_.at(static_cast<size_t>(i)); }
  TTransacaoEfetuada& Add(std::unique_ptr<TTransacaoEfetuada> item);
  void RemoverUltima() { itens_.pop_back(); }
  void Clear() { itens_.clear(); }
  // Removes the transactions of no recorded sale (VendaGravada false); true when any went.
  bool RemoverSemVendaGravada();

  // Empty: the executable's folder + "ListaTransacoesEfetuadas.ini", filled in at the first read or write.
  const std::string& ArquivoDeDados() const { return arquivo_; }
  void SetArquivoDeDados(std::string value) { arquivo_ = std::move(value); }

  // Writes the whole list into a fresh file beside the old one and renames it over, so the old file stays
  // whole until the new one is; failures raise.
  void GravarArquivo();
  // Appends the file's transactions; a missing file or a QTDE below 1 adds nothing.
  void LerArquivo();
  // Deletes the file; nothing while the path is still unresolved.
  void ApagaArquivo();

  // The rename of GravarArquivo, replaceable by tests; returns 0 or an errno value.
  using TRenomear = std::function<int(const std::string& de, const std::string& para)>;
  static void SetRenomear(TRenomear renomear);

 private:
  const std::string& Caminho();

  std::vector<std::unique_ptr<TTransacaoEfetuada>> itens_;
  std::string arquivo_;
};

// Where a back-end shows its messages: the TEF operation dialog or the SiTef message window. ATEF never owns it.
class ITefMensagens {
 public:
  virtual ~ITefMensagens() = default;
  virtual void MensagemOperador(const std::string& texto) = 0;
  virtual void MensagemCliente(const std::string& texto) = 0;
  virtual void MostrarPanelOperador(bool visivel) = 0;
  virtual void MostrarPanelCliente(bool visivel) = 0;
  // The cancel button, enabled while the manager waits on the pinpad.
  virtual void HabilitarCancelar(bool habilitado) = 0;
  // What the labels show now.
  virtual std::string TextoOperador() const = 0;
  virtual std::string TextoCliente() const = 0;
  // Whether the view has a cancel button at all, and whether it is enabled.
  virtual bool TemCancelar() const = 0;
  virtual bool CancelarHabilitado() const = 0;
};

// A TEF back-end. Failures of the manager raise with the class name, ".", the operation, CR and the cause.
class ATEF {
 public:
  virtual ~ATEF() = default;

  const std::string& NumControle() const { return fNumeroControle; }
  void SetNumControle(std::string value) { fNumeroControle = std::move(value); }
  ITefMensagens* Mensagens() const { return fMensagens; }
  void SetMensagens(ITefMensagens* mensagens) { fMensagens = mensagens; }
  TTipoImpressao TipoImpressao() const { return fTipoImpressao; }
  void SetTipoImpressao(TTipoImpressao value) { fTipoImpressao = value; }
  Currency ValorTotal() const { return fValorTotal; }
  void SetValor(Currency aValorTotal) { fValorTotal = aValorTotal; }

  // Opens the TEF day; called once after the back-end is built.
  virtual bool InicializaDia() = 0;
  // Closes the TEF day; called when the main window closes.
  virtual bool FinalizaDia() = 0;
  // The pending list owned by the service.
  virtual TListaTransacoesEfetuadas& GetTransacoesEfetuadas() { return fTransacoesEfetuadas; }
  // True: approved, NumControle set, one transaction appended and the file rewritten, TipoImpressao tiVenda.
  // False: not done, the list unchanged.
  virtual bool EfetuaTransacao(const TTransacao& Transacao) = 0;
  // Confirms a transaction after its receipts were printed.
  virtual bool Confirmacao(TTipoTransacao Tipo, const std::string& NumeroControle) = 0;
  // Ends the manager's cycle; what was not confirmed is undone.
  virtual bool FinalizaTransacao() = 0;
  // Stops the operation in progress (while AguardandoPinpad).
  virtual bool CancelarOperacao() = 0;
  // The network's discount on the last transaction.
  virtual Currency GetDesconto() = 0;
  // Card data of the last transaction, defaults filled in.
  virtual TDadosNFCe GetDadosNFCe() = 0;
  // On success NumControle is the cancellation's and TipoImpressao tiCancelamento.
  virtual bool CancelamentoPagamento(const std::string& NumeroControle) = 0;
  virtual bool TransacaoResumoVendas(const std::string& NumeroControle) = 0;
  virtual bool ConsultaParcelas(const std::string& NumeroControle) = 0;
  // TipoImpressao becomes tiReimpressao.
  virtual bool ReimpressaoCupom() = 0;
  virtual bool IdentificacaoAutomacaoComercial(const std::string& NomeAutomacao,
                                               const std::string& VersaoAutomacao) = 0;
  virtual bool TransacaoResgatePremio(int COO, const std::string& NumeroControle) = 0;
  // The receipt chosen by TipoImpressao, one line a string; empty when there is nothing to print.
  virtual std::vector<std::string> GetImpressao(const std::string& NumeroControle) = 0;
  // True while cancelling must go through CancelarOperacao.
  virtual bool AguardandoPinpad() = 0;

  // Undoes one payment of no recorded sale where the manager settles payments one by one (SiTef); D-TEF leaves
  // it to the next end of the cycle.
  virtual void DesfazerPagamento(const std::string& NumeroControle) { (void)NumeroControle; }
  // Confirms again each payment of a recorded sale the manager has not confirmed, rewriting the pending file;
  // returns a "\rControle N, R$ V" line for each one still unconfirmed, empty when none is left.
  std::string ConfirmarPagamentosGravados();
  // Before the counter's next sale and when a sale is abandoned: the recorded sales' payments confirmed, then
  // (finalizar) the cycle ended over a non-empty list, the pending file deleted and the list cleared. With a
  // recorded sale's payment unconfirmed, the payments of no recorded sale are first undone (DesfazerPagamento)
  // and leave the list and the file; while one stays unconfirmed the cycle is not ended and the unconfirmed
  // lines are returned; empty when the list was released.
  std::string LiberarParaNovaVenda(bool finalizar);
  // "\rControle N, R$ V", with " (erro)" when a cause is given.
  static std::string DescreverPagamento(const TTransacaoEfetuada& t, const std::string& erro = "");
  // The operator's message for the lines LiberarParaNovaVenda returned.
  static std::string AvisoPagamentosNaoConfirmados(const std::string& naoConfirmados);

 protected:
  // The stored receipt of the transaction NumControle; empty when there is none.
  virtual std::string LerComprovante() = 0;

  // Appends the approved transaction (NumControle, the copies, the amount less GetDesconto), rewrites the
  // pending file and sets tiVenda; when the file cannot be written the list is left as it was and the error
  // raised.
  void RegistrarTransacao(const TTransacao& Transacao, std::vector<std::string> Via1, std::vector<std::string> Via2);
  // The first Largura characters, padded on the right with blanks.
  static std::string CampoAlfanumerico(const std::string& Texto, int Largura);
  // The digits cut to their first Largura, padded on the left with "0".
  static std::string CampoNumerico(int64_t Numero, int Largura);
  // The amount with Decimais decimals and no separators, cut to Largura and padded on the left with "0".
  static std::string CampoValor(Currency Valor, int Largura, int Decimais);

  std::string fNumeroControle;
  ITefMensagens* fMensagens = nullptr;
  TListaTransacoesEfetuadas fTransacoesEfetuadas;
  TTipoImpressao fTipoImpressao = tiVenda;
  Currency fValorTotal;
};
