#pragma once
// The DANFC-e on roll and page printers through the banded report engine. TDAZoNFeDANFCeFortesFr holds the
// two reports of one print, the sale receipt (rlVenda: normal, summary, contingency, homologation and
// cancelled variants) and the cancelled receipt (rlCancelamento), and fills their bands from the note and
// the component's settings in the before-print handlers. TDAZoNFeDANFCeFortes creates the form for each
// print, sets paper, margins, printer and output, and prints, previews or writes the PDF.
#include <iosfwd>
#include <memory>
#include <string>

#include "platform/report/report.h"
#include "printing/dfe_report_fortes.h"
#include "printing/nfe_danfe_class.h"

namespace nfe {

class TDAZoNFeDANFCeFortes;

class TDAZoNFeDANFCeFortesFr {
 public:
  // The bands of both reports, ALargura report pixels wide.
  TDAZoNFeDANFCeFortesFr(TDAZoNFeDANFCeFortes& AOwner, const TNFe& ANFe, int ALargura);
  TDAZoNFeDANFCeFortesFr(const TDAZoNFeDANFCeFortesFr&) = delete;
  TDAZoNFeDANFCeFortesFr& operator=(const TDAZoNFeDANFCeFortesFr&) = delete;

  report::TReport rlVenda;
  report::TReport rlCancelamento;
  TDFePDFFilter RLPDFFilter1;
  // Items, item adjustments, the item legend, the gap after the items and the cancelled header's rule left out.
  bool fResumido = false;
  // 0 printer or preview, 1 PDF.
  int fFiltro = 0;

 private:
  void MontarVenda();
  void MontarCancelamento();
  void Resetar();

  void rlVendaBeforePrint();
  void rlbMsgContingenciaBeforePrint(report::TBand& ABanda, bool& PrintIt);
  void rlbLegendaBeforePrint(report::TBand& ABanda, bool& PrintIt);
  void rlbDetItemBeforePrint(report::TBand& ABanda, bool& PrintIt);
  void rlbDescItemBeforePrint(report::TBand& ABanda, bool& PrintIt);
  void rlbFreteItemBeforePrint(report::TBand& ABanda, bool& PrintIt);
  void rlbOutroItemBeforePrint(report::TBand& ABanda, bool& PrintIt);
  void rlbTotalBeforePrint(report::TBand& ABanda);
  void rlbPagamentoBeforePrint(report::TBand& ABanda);
  void rlbChaveDeAcessoBeforePrint();
  void rlbQRLateralBeforePrint(report::TBand& ABanda);
  void rlbRodapeBeforePrint(report::TBand& ABanda);
  void rlCancelamentoBeforePrint();
  void rlbConsumidorCancBeforePrint(report::TBand& ABanda);
  void rlbMensagemFiscalCancBeforePrint(report::TBand& ABanda);
  void rlbMensagemContribuinteCancBeforePrint(report::TBand& ABanda, bool& PrintIt);

  // The consumer, protocol and authorisation memos of one set (ASufixo "" or "1").
  void PreencherConsumidor(const std::string& ASufixo);
  std::string QRCodeTexto() const;
  std::string URLConsulta() const;
  std::string SistemaTexto() const;

  TDAZoNFeDANFCeFortes& fDAZoNFeDANFCeFortes;
  const TNFe& fpNFe;
  int fLargura;
  int fNumItem = 0;
  int fNumPagto = 0;
};

class TDAZoNFeDANFCeFortes : public TDAZoNFeDANFCEClass {
 public:
  TDAZoNFeDANFCeFortes();
  std::string ClassName() const override { return "TDAZoNFeDANFCeFortes"; }

  // "Lucida Console" 7: the item lines and their adjustments.
  report::TFont FonteLinhaItem;
  int TamanhoLogoHeight = 50;
  int TamanhoLogoWidth = 77;

  void ImprimirDANFE(const TNFe* ANFe) override;
  void ImprimirDANFEResumido(const TNFe* ANFe) override;
  void ImprimirDANFEPDF(const TNFe* ANFe) override;
  void ImprimirDANFEPDF(std::ostream& AStream, const TNFe* ANFe) override;
  void ImprimirDANFEResumidoPDF(const TNFe* ANFe) override;
  void ImprimirDANFEResumidoPDF(std::ostream& AStream, const TNFe* ANFe) override;
  // The cancelled receipt, in summary mode.
  void ImprimirDANFECancelado(const TNFe* ANFe) override;
  void ImprimirEVENTO(const TNFe* ANFe) override;
  void ImprimirEVENTOPDF(const TNFe* ANFe) override;
  void ImprimirEVENTOPDF(std::ostream& AStream, const TNFe* ANFe) override;

 private:
  // The argument, or the first note of the NF-e component; "Componente DAZoNFe não atribuído" otherwise.
  const TNFe& EscolherNota(const TNFe* ANFe);
  // One print: a form for the note, the chosen report set up and sent to its output. A PDF whose report
  // cannot be prepared raises, with ArquivoPDF emptied first.
  void Imprimir(bool ACancelado, bool AResumido, std::ostream* AStream, int AFiltro);

  const TNFe* FpNFe = nullptr;
};

}  // namespace nfe
