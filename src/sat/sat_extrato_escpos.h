#pragma once
// TDAZoSATExtratoESCPOS: the CF-e extract on a receipt printer. It writes the extract line by line into the
// receipt-printer component's buffer in its tag language and has the component print it; it can also give
// the full extract as plain text. Every text taken from the document or the settings is escaped, so that it
// prints as it stands and never acts as a tag.
#include <functional>
#include <string>

#include "sat/sat_extrato.h"

class TDAZoPosPrinter;

enum TAutoSimNao { rAuto, rSim, rNao };

class TDAZoSATExtratoESCPOS : public TDAZoSATExtratoClass {
 public:
  TDAZoSATExtratoESCPOS() = default;
  std::string ClassName() const override { return "TDAZoSATExtratoESCPOS"; }

  TAutoSimNao ImprimeChaveEmUmaLinha = rAuto;
  // Not owned; cleared when the component goes.
  TDAZoPosPrinter* PosPrinter() const { return FPosPrinter; }
  void SetPosPrinter(TDAZoPosPrinter* AValue);

  void ImprimirExtrato(cfe::TCFe* ACFe = nullptr) override;
  void ImprimirExtratoResumido(cfe::TCFe* ACFe = nullptr) override;
  void ImprimirExtratoCancelamento(cfe::TCFe* ACFe = nullptr, cfecanc::TCFeCanc* ACFeCanc = nullptr) override;
  // The full extract without tags and without QR code; the buffer is emptied. EDAZoSATErro "Nenhum CFe
  // carregado na memória" without a document.
  std::string GerarImpressaoFiscalMFe(cfe::TCFe* ACFe = nullptr);

 protected:
  void Notification(TDAZoComponent* AComponent, TOperation Operation) override;

 private:
  // Exception "Componente PosPrinter não associado"; activates the component.
  void AtivarImpressora();
  void ImprimirBuffer();
  // Activates the printer, runs the sections and prints the buffer; a failing section empties it.
  void ImprimirSecoes(const std::function<void()>& Secoes);
  bool LogoLateralAtivo() const;
  bool QRCodeLateralAtivo() const;
  void Linha(const std::string& ALinha);
  int Condensada() const;
  int Normal() const;
  int Expandida() const;
  // The sections of the extract.
  std::string MontarEnderecoEmitente() const;
  void MontarCabecalho(bool Cancelamento);
  void MontarItens();
  void MontarTotais(bool Cancelamento);
  void MontarPagamentos();
  void MontarObsFisco();
  void MontarEntrega();
  void MontarObsContribuinte(bool Resumido);
  void MontarRodape(bool Cancelamento);
  void MontarCancelamento();
  void MontarFechamento();
  // The key's text and barcodes; the cancellation's key prints on one line and one barcode whenever Code 128 C
  // is at hand.
  void MontarChaveCodBarras(const std::string& ID, bool Cancelamento);
  // The QR code and the text beside it in two page-mode regions; the height is the QR code's, or the text's
  // when that is taller and AlturaDoTexto.
  void MontarQRCodeLateral(const std::string& Conteudo, const std::string& Texto, bool AlturaDoTexto);
  void MontarCompleto(bool Resumido);

  TDAZoPosPrinter* FPosPrinter = nullptr;
};
