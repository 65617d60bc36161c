#pragma once
// Cancelling at the counter: the sale in progress (first the CF-e it is bound to, when the SAT service issued one
// and the sale could not be written), or a previous sale, non-fiscal, NFC-e through the NF-e emitter or CF-e
// through the SAT service; and reprinting a previous NFC-e or CF-e. Plain C++: the window implements
// IJanelaCancelamento for the pick lists and its own reset; messages go through the program's dialogs.
#include <cstdint>
#include <optional>
#include <string>

#include "sale/finalizar_venda_balcao.h"
#include "sale/tipos_venda.h"

class TVenda;

namespace db {
class TConnection;
}
namespace nfe {
class TEmissorNFe;
}

// The receipt chosen in a pick list: its access key and the year and month of its emission ("yyyymm").
struct TCupomEscolhido {
  std::string Chave;
  std::string Data;
};

// What the cancellation needs of the counter-sale window.
class IJanelaCancelamento {
 public:
  virtual ~IJanelaCancelamento() = default;
  virtual TVenda& Venda() = 0;
  // The caption of the messages and of the reason's input box.
  virtual std::string Caption() const = 0;
  virtual TTipoEmissaoDocumento TipoEmissao() const = 0;
  // The CF-e the sale on the screen is bound to (the finish's binding); none.
  virtual std::optional<TCFeVinculado> CFeVinculado() const = 0;
  // The pick lists shown modally with the connection and the kind: the chosen receipt after OK, none otherwise.
  virtual std::optional<TCupomEscolhido> EscolherCupomCancelamento(TTipoEmissaoDocumento tipo) = 0;
  virtual std::optional<TCupomEscolhido> EscolherCupomReimpressao(TTipoEmissaoDocumento tipo) = 0;
  // The window's LimparTela(true).
  virtual void LimparTela() = 0;
};

class TCancelamentoVendaBalcao {
 public:
  // Both must outlive the object; the connection is the program's, on which the sale runs.
  TCancelamentoVendaBalcao(IJanelaCancelamento& janela, db::TConnection& conector);

  // "Can Venda" (F8, "C"): the sale in progress when it has a stored key or any item, else a previous one.
  bool CancelarVendaTela();
  // The sale in progress, after the question when asked; true when it ended with the commit. A bound CF-e is
  // cancelled first; its refusal is shown and the sale stays.
  bool CancelarVendaAtual(bool perguntar);
  // A previous sale by the window's document; true when it ended with the commit.
  bool CancelarVendaAnterior();
  // "Reimprimir Venda": the chosen NFC-e or CF-e printed again.
  void ReimprimirVenda();
  // vendas.envioScanntech of that sale becomes "P", committed.
  void MarcarEnvioScanntech(int64_t idVenda);

  // DiretorioXML of the SAT settings + "CF-e/Aut/" + data + "/" + chave + "-cfe.xml" when data is six digits
  // and chave 44 digits; empty otherwise, without touching the file system.
  static std::string CaminhoCFe(const std::string& data, const std::string& chave);
  // The archived CF-e of the receipt when it exists; otherwise "Arquivo XML não encontrado" is shown and the
  // answer is empty.
  std::string ArquivoCFe(const std::string& data, const std::string& chave);

 private:
  // The cancellation reason, asked again while shorter than 15 characters; none when the box was cancelled.
  std::optional<std::string> MotivoCancelamento();
  // The NFC-e emitter with the stored note of that key loaded; none after its message.
  nfe::TEmissorNFe* EmissorComNota(const std::string& chave);
  bool CancelarNFCeAnterior();
  // True once the SAT service cancelled the CF-e; false when the CF-e was refused (shown) or the file missing.
  bool CancelarCFeAnterior(bool& recusado);
  // The cancelled receipt's movement (with the reason given to SEFAZ, when one was), its accounts, the facade
  // and the Scanntech mark.
  void CancelarMovimentacao(const std::string& chave, const std::string& motivo = "");
  bool ScanntechAtivo();
  void ConfirmarECommitar();
  bool Perguntar(const std::string& texto);
  void Erro(const std::string& texto);
  // The SAT service exists; otherwise its absence is shown.
  bool SatPronto();
  // "Erro ao Cancelar CFe" + CR + the SAT's code + " - " + its message.
  std::string RecusaSat();

  IJanelaCancelamento& fJanela;
  db::TConnection& fConector;
};
