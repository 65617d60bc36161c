#pragma once
// TDAZoNFeDANFeESCPOS: the DANFC-e, the receipt of an NF-e event and the receipt of a number voiding on a
// receipt printer. Each print builds its lines of tagged text apart, hands them to the linked printer's
// buffer and prints them, so that a print that fails while building leaves nothing for the next receipt.
// Every text taken from the note, the event, the voiding or the settings goes through EscaparTexto before
// it meets the markup.
#include <functional>
#include <string>
#include <vector>

#include "devices/posprinter/pos_printer.h"
#include "printing/nfe_danfe_class.h"

namespace nfe {

class TDAZoNFeDANFeESCPOS : public TDAZoNFeDANFCEClass {
 public:
  TDAZoNFeDANFeESCPOS();
  ~TDAZoNFeDANFeESCPOS() override;
  std::string ClassName() const override { return "TDAZoNFeDANFeESCPOS"; }

  TDAZoPosPrinter* PosPrinter() const { return FPosPrinter; }
  // Moves the free notification to the new printer; the link clears itself when the printer goes.
  void SetPosPrinter(TDAZoPosPrinter* AValue);
  // "<c>" on every body line and the condensed width; clear: no "<c>" and the normal width.
  bool SuportaCondensado = true;

  // A cancelled note (Cancelada) prints the event receipt.
  void ImprimirDANFE(const TNFe* ANFe) override;
  // The event receipt of the component's EventoNFe.
  void ImprimirDANFECancelado(const TNFe* ANFe) override;
  // Without item lines; ImprimeItens comes back as it was, also after a failure.
  void ImprimirDANFEResumido(const TNFe* ANFe) override;
  void ImprimirEVENTO(const TNFe* ANFe) override;
  // The receipt of the component's InutNFe.
  void ImprimirINUTILIZACAO(const TNFe* ANFe) override;
  // Free text between a reset (and the stored logo) and a cut or paper feed.
  void ImprimirRelatorio(const std::vector<std::string>& ATexto, int ACopias = 1, bool ACortaPapel = true,
                         bool ALogo = true);

 protected:
  void Notification(TDAZoComponent* AComponent, TOperation Operation) override;

 private:
  // Raises "Componente PosPrinter não associado"; activates the printer.
  void AtivarPosPrinter();
  // The argument, or the first note of the NF-e component.
  const TNFe& NotaParaImprimir(const TNFe* ANFe, const std::string& AMensagemSemNota) const;
  // Builds the lines apart (none kept when building fails), then hands them to the printer's buffer and prints.
  void ImprimirConstruido(const std::function<void()>& AConstruir);
  void Linha(const std::string& ALinha) { FLinhas.push_back(ALinha); }

  std::string C() const { return SuportaCondensado ? "<c>" : ""; }
  int Largura() const;
  std::string QRCodeTexto(const TNFe& ANFe) const;
  std::string URLConsulta(const TNFe& ANFe) const;
  std::string BlocoQRCode(const std::string& AQRCode) const;
  bool LateralPossivel() const;
  // Homologation and pending-contingency lines; APreenchimento 0: no fill around the pending line.
  std::string MensagensAmbiente(const TNFe& ANFe, char32_t APreenchimento, bool ALateral) const;

  void GerarDANFCe(const TNFe& ANFe);
  void GerarCabecalho(const TNFe& ANFe);
  void GerarItens(const TNFe& ANFe);
  void GerarTotais(const TNFe& ANFe);
  void GerarPagamentos(const TNFe& ANFe);
  void GerarConsumidor(const TNFe& ANFe, int ALargura, std::vector<std::string>& AParte) const;
  std::string GerarIdentificacaoNota(const TNFe& ANFe, int ALargura, bool ALateral) const;
  std::string GerarMensagensFiscais(const TNFe& ANFe) const;
  void GerarIdentificacao(const TNFe& ANFe, const std::string& AQRCode);
  void GerarObservacoes(const TNFe& ANFe);
  void GerarTributos(const TNFe& ANFe);
  void GerarRodape();
  void GerarEvento(const TNFe& ANFe);
  void GerarInutilizacao(const TNFe* ANFe);

  TDAZoPosPrinter* FPosPrinter = nullptr;
  std::vector<std::string> FLinhas;
};

}  // namespace nfe
