#pragma once
// Sale finish 1 of 4, the run: from the finish key to the fiscal document, the print and the TEF confirmation.
// Finishing the counter sale: the limits and the consumer's data, the stock check, the finish dialog, the
// written sale, the fiscal document (NFC-e through the NF-e emitter, CF-e through the SAT service, or none), the
// validator's fiscal answer, printing, the TEF confirmation and the window's reset. Plain C++: the window
// implements IJanelaFinalizacao for its fields, the finish dialog and its own reset; messages go through the
// program's dialogs (base/dialogs.h).
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "payments/forma_pgto.h"
#include "persistence/result_records.h"
#include "platform/rtl/currency.h"
#include "platform/rtl/datetime.h"
#include "sale/sessoes_sat.h"
#include "sale/tipos_venda.h"

class TVenda;

namespace db {
class TConnection;
}
namespace nfe {
class TEmissorNFe;
}

// What the finish dialog is opened with (the window's properties).
struct TPedidoFechamento {
  int32_t IdEntregador = 0;
  bool Delivery = false;
  Currency PercentTaxa;
  Currency ValorTaxa;
  bool TaxaServico = false;
  TTipoComissao TipoComissao = TTipoComissao::Normal;
  bool MFe = false;
  // The registered customer's discount the operator chose to apply, a percent.
  std::optional<Currency> DescontoCliente;
};

// The consumer fields of the window, as typed.
struct TCamposConsumidor {
  std::string Nome;
  std::string CpfCnpj;
  std::string Bairro;
  std::string Logradouro;
  std::string Numero;
  std::string Obs;
  std::string Vale;
};

enum class TCampoConsumidor { CpfCnpj, Bairro, Logradouro, Numero };

// The CF-e a sale is bound to once the SAT service issued it and the sale could not be written.
struct TCFeVinculado {
  int NumCFe = 0;
  std::string Chave;
  TDateTime Data = 0;
};

// What the finish needs of the counter-sale window.
class IJanelaFinalizacao {
 public:
  virtual ~IJanelaFinalizacao() = default;
  // The sale the window drives.
  virtual TVenda& Venda() = 0;
  // The caption of the finish's messages.
  virtual std::string Caption() const = 0;
  // The document the window issues; the finish lowers it for one sale and restores it at the end.
  virtual void SetTipoEmissao(TTipoEmissaoDocumento tipo) = 0;
  // The window's properties handed to the finish dialog (DescontoCliente empty) and its fee ValorTaxa.
  virtual TPedidoFechamento Fechamento() const = 0;
  virtual TCamposConsumidor CamposConsumidor() const = 0;
  virtual void FocarCampo(TCampoConsumidor campo) = 0;
  // The finish dialog "Fechar Venda" shown modally with SetVenda; the payment lines it handed to the sale after
  // Ok (the finish keeps them while the sale refers to them), nothing otherwise.
  virtual std::unique_ptr<TListaFormaPgto> FecharVenda(const TPedidoFechamento& pedido) = 0;
  // The marketplace's DespacharStatusDelivery with the finished status (3).
  virtual void DespacharStatusDelivery(int tipoDelivery, const std::string& id, TReturnBoolean& result) = 0;
  // The window's LimparTela(true).
  virtual void LimparTela() = 0;
  // AutoFechar of the window, and its closing as "Sair" does.
  virtual bool FecharAoFinalizar() const = 0;
  virtual void Sair() = 0;
};

class TFinalizarVendaBalcao {
 public:
  // Both must outlive the object; the connection is the program's, on which the sale runs.
  TFinalizarVendaBalcao(IJanelaFinalizacao& janela, db::TConnection& conector);
  ~TFinalizarVendaBalcao();
  TFinalizarVendaBalcao(const TFinalizarVendaBalcao&) = delete;
  TFinalizarVendaBalcao& operator=(const TFinalizarVendaBalcao&) = delete;

  // The "Finalizar" button (F6, "F", "0") while it is enabled: the Scanntech marks, then FinalizarVenda.
  void btnFinalizarVendaClick();
  // The whole finish; every outcome is shown to the operator. Exceptions of steps before the document was issued
  // reach the caller after the status window was closed and the attempt's TEF transactions undone.
  void FinalizarVenda();
  // Prints the pending TEF receipts and confirms the transactions (only while TEF is in use).
  void ImprimirConfirmarTEF(bool tefEmUso);
  // Tells the marketplace that its order (Status 6, TpDeliveryWeb 0 or more) was finished.
  void AtualizarStatusDelivery();

  // The document and the flags from the settings: NFC-e wins over the SAT device.
  TTipoEmissaoDocumento TipoEmissaoPadrao() const;
  // The CF-e the sale on screen is bound to; none.
  const std::optional<TCFeVinculado>& CFeVinculado() const { return fCFe; }
  // The session of a CF-e of this sale the device may have issued but whose answer could not be read; 0: none.
  int SessaoCFeNaoLido() const { return fSessaoCFeNaoLido; }
  // The window cancelled or reset the sale: the binding and the payment lines are let go.
  void Esquecer();
  // The attempt's approved payments undone as ATEF::LiberarParaNovaVenda(true) does; a recorded sale's payment
  // still unconfirmed is kept, and the operator is told.
  static void DesfazerTEF();

 private:
  bool TemTiposPgto();
  bool LimitesOk(bool nfce, bool sat);
  bool ConsumidorOk();
  // Steps 17 of an NFC-e and a CF-e; false when the sale stays on the screen.
  void EmitirNFCe(nfe::TEmissorNFe& emissor, bool tefEmUso, bool imprimir);
  void EmitirCFe(bool tefEmUso, bool imprimir);
  // The sale stays bound to the unread CF-e of fSessaoCFeNaoLido; its card payments stay as they are.
  void CFeNaoLido();
  // Finalizar of the bound CF-e's sale; false when it failed (shown, rolled back).
  bool GravarCFe();
  // A rejected NFC-e: without TEF the operator may cancel the sale, else it stays pending.
  void FalhaNFCe(const std::string& motivo, bool tefEmUso);
  // The sale stays with its NFC-e to be issued from the stock exits, the TEF payments confirmed; the text
  // (when not empty) goes before the pointer to that window.
  void NFCePendente(const std::string& aviso, bool tefEmUso);
  void Fechar(TTipoEmissaoDocumento tipo, nfe::TEmissorNFe* emissor, const std::string& chave,
              const std::string& numero, bool tefEmUso, bool imprimir);
  void RespostaFiscal(const std::string& chave, const std::string& numero);
  void Imprimir(TTipoEmissaoDocumento tipo, nfe::TEmissorNFe* emissor);
  // Runs a closing step; its exception is shown and the finish goes on.
  void Proteger(const std::function<void()>& passo);
  void Restaurar();
  void Erro(const std::string& texto);
  void Info(const std::string& texto);

  IJanelaFinalizacao& fJanela;
  db::TConnection& fConector;
  std::unique_ptr<TListaFormaPgto> fLinhas;
  std::optional<TCFeVinculado> fCFe;
  // The session of this sale's CF-e the device may have issued without a readable answer: finishing again asks
  // the device for it instead of sending a second sale.
  int fSessaoCFeNaoLido = 0;
  // The stored sale's CF-e session kept from an earlier run, read when its finish starts.
  std::optional<TSessaoSAT> fSessaoGravada;
  bool fImprimirCFe = false;
};
