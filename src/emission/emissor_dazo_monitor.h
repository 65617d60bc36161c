#pragma once
// TEmissorDAZoMonitor: the back-end that drives an external monitor program through command files: it writes
// a one-line command into the monitor's input folder and polls the return folder every 500 ms for the reply,
// an error text or an INI text with one section per answer. The program builds the note and stores the
// authorised XML itself; distribution by NSU and the manifest of a list stay in process.
#include <memory>
#include <string>

#include "emission/emissor_nfe.h"

class TMemIniFile;

namespace nfe {

class TEmissorDAZoMonitor : public TEmissorNFe {
 public:
  // Builds the instance when none exists, checks the monitor's folders (not for toEnvioEmail), runs the
  // configuration step, resets UltimoCStat and tells the monitor the model without waiting; a model command
  // that cannot be written raises.
  static TEmissorNFe* GetInstance(TTipoVendaXML TipoVenda, db::TConnection& Conector, TTipoOperacao TipoOperacao);
  // The status of the last sending's answer; 0 after GetInstance.
  static int UltimoCStat();

  // Success only when the note was authorised (100, 150), then loaded from Aguardando; a denial (110, 205,
  // 301, 302, 303) answers "Nota DENEGADA pela SEFAZ". An NF-e of "SP", "GO" or "BA" goes asynchronously.
  TReturnBoolean Enviar(int ALote, bool Imprimir, bool Sincrono) override;
  bool DuplicidadeNFe() override;
  bool NFeDenegada() override;
  // Success when the monitor answers 100 or 150 for the loaded note's key; the protocol is filled then.
  TReturnBoolean VerificarNFe() override;
  // Value is the answer's status; success for 101, 135, 151, 155, with the event answer loaded.
  TReturnInteger CancelarNFe(const std::string& motivo) override;
  // Success only with 135, with the event and its answer loaded.
  TReturnInteger CartaCorrecaoEletronica(int nSeqEvento, const std::string& texto) override;
  TReturnBoolean InutilizarSequencia(const std::string& ACNPJ, const std::string& AJustificativa, int AModelo,
                                     int ASerie, int ANumeroInicial, int ANumeroFinal) override;
  // Success for status 107.
  TReturnBoolean ConsultaServico() override;
  // Success only with 135; a key that is not 44 digits writes nothing.
  TReturnBoolean ManifestacaoDestinario(TfscTpEvento TipoManifestacao, const std::string& chave,
                                        const std::string& xJust = "") override;
  using TEmissorNFe::ManifestacaoDestinario;
  // The XML of the key's first document (status 138); a key the checker refuses writes no command.
  TReturnString DownloadNFe(const std::string& chave) override;

 private:
  explicit TEmissorDAZoMonitor(TConstrucao c) : TEmissorNFe(c) {}
  static std::unique_ptr<TEmissorNFe> Construir();
  // Writes the command and waits for its reply, which is deleted once read: true with the INI read into ini;
  // false with mensagem the decoded "ERRO:" text or tempoEsgotado. aceitar may refuse an INI reply that is not
  // the one asked for: waiting goes on.
  static bool Trocar(const std::string& nome, const std::string& comando, int verificacoes, TMemIniFile& ini,
                     std::string& mensagem, const char* tempoEsgotado,
                     bool (*aceitar)(const TMemIniFile&, const std::string&) = nullptr, const std::string& chave = "");
  // The event of the component's request written for the monitor.
  static void GravarEventoPedido(const std::string& arquivo);
  // The monitor's event answer file into the component's event-answer reader.
  static void CarregarRetornoEvento(const std::string& arquivo);
};

}  // namespace nfe
