#pragma once
// TDAZoNFeDANFeRL: the DANFE on page printers through the banded report engine. It picks the layout from
// TipoDANFE and hands each note, event or number voiding to the layout's base form, which creates one form
// per document, scales it, prepares the report, previews, prints or writes the PDF, and frees the forms.
// The layouts register their form makers (RegistrarLayoutDANFe); each form builds its bands in its
// constructor and fills them in their before-print handlers.
#include <functional>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include "nfe/sefaz/nfe_eventos.h"
#include "nfe/sefaz/nfe_mensagens.h"
#include "platform/report/report.h"
#include "printing/dfe_report_fortes.h"
#include "printing/nfe_danfe_class.h"

namespace nfe {

enum TNomeFonte : int { nfTimesNewRoman, nfCourierNew, nfArial };

// The DANFE's fonts.
struct TFonte {
  TNomeFonte Nome = nfTimesNewRoman;
  bool Negrito = false;
  int TamanhoFonteRazaoSocial = 8;
  // 0 or less prints at 7.
  int TamanhoFonteEndereco = 0;
  int TamanhoFonteInformacoesComplementares = 8;
  int TamanhoFonteDemaisCampos = 8;
  // The engine's family name of Nome ("Times New Roman").
  std::string NomeFamilia() const;
};

class TDAZoNFeDANFeRL;

// The base of the portrait, landscape and simplified layouts: an A4 portrait report at 96 pixels per inch,
// Arial 10 black, previewed with the caption "DANFe".
class TfrlDANFeRL {
 public:
  virtual ~TfrlDANFeRL() = default;
  TfrlDANFeRL(const TfrlDANFeRL&) = delete;
  TfrlDANFeRL& operator=(const TfrlDANFeRL&) = delete;

  report::TReport RLNFe;
  TDFePDFFilter RLPDFFilter1;
  // Not owned.
  const TNFe* fpNFe = nullptr;
  TDAZoNFeDANFeRL* fpDANFe = nullptr;
  // Shaded item rows: "$00E5E5E5".
  report::TColor fpCorDestaqueProdutos;
  // 0 printing, 10 in a PDF: left-aligned data fields are that much narrower there.
  int fpAuxDiferencaPDF = 0;
  int fpQuantItens = 0;

  using TFabrica = std::function<std::unique_ptr<TfrlDANFeRL>()>;
  // Every note in one job (or preview), each numbered from page 1; no notes print nothing.
  static void Imprimir(const TFabrica& AFabrica, TDAZoNFeDANFeRL& ADANFe, const std::vector<const TNFe*>& ANotas);
  // The notes as one PDF, each numbered from page 1; the document information is the first note's.
  static void SalvarPDF(const TFabrica& AFabrica, TDAZoNFeDANFeRL& ADANFe, const std::vector<const TNFe*>& ANotas,
                        const std::string& AFile);
  static void SalvarPDF(const TFabrica& AFabrica, TDAZoNFeDANFeRL& ADANFe, const std::vector<const TNFe*>& ANotas,
                        std::ostream& AStream);

 protected:
  TfrlDANFeRL();
};

// The base of the event print (cancellation, correction letter): the same page as the DANFE.
class TfrlDANFeEventoRL {
 public:
  virtual ~TfrlDANFeEventoRL() = default;
  TfrlDANFeEventoRL(const TfrlDANFeEventoRL&) = delete;
  TfrlDANFeEventoRL& operator=(const TfrlDANFeEventoRL&) = delete;

  report::TReport RLEvento;
  TDFePDFFilter RLPDFFilter1;
  // The note the event refers to, or none. Not owned.
  const TNFe* fpNFe = nullptr;
  TDAZoNFeDANFeRL* fpDANFe = nullptr;
  const TInfEventoCollectionItem* fpEventoNFe = nullptr;

  using TFabrica = std::function<std::unique_ptr<TfrlDANFeEventoRL>()>;
  // One event and its note (or none).
  struct TEventoImpresso {
    const TInfEventoCollectionItem* Evento;
    const TNFe* NFe;
  };
  static void Imprimir(const TFabrica& AFabrica, TDAZoNFeDANFeRL& ADANFe, const TInfEventoCollectionItem& FEventoNFe,
                       const TNFe* ANFe);
  static void SalvarPDF(const TFabrica& AFabrica, TDAZoNFeDANFeRL& ADANFe, const TInfEventoCollectionItem& FEventoNFe,
                        const std::string& AFile, const TNFe* ANFe);
  // The events as one PDF, in order, each numbered from page 1.
  static void SalvarPDF(const TFabrica& AFabrica, TDAZoNFeDANFeRL& ADANFe, const std::vector<TEventoImpresso>& AEventos,
                        std::ostream& AStream);
  static void SalvarPDF(const TFabrica& AFabrica, TDAZoNFeDANFeRL& ADANFe, const std::vector<TEventoImpresso>& AEventos,
                        const std::string& AFile);

 protected:
  TfrlDANFeEventoRL();
};

// The base of the number-voiding print: the same page as the DANFE.
class TfrmNFeDAInutRL {
 public:
  virtual ~TfrmNFeDAInutRL() = default;
  TfrmNFeDAInutRL(const TfrmNFeDAInutRL&) = delete;
  TfrmNFeDAInutRL& operator=(const TfrmNFeDAInutRL&) = delete;

  report::TReport RLInu;
  TDFePDFFilter RLPDFFilter1;
  // Not owned.
  const TinutNFe* fpInutNFe = nullptr;
  const TNFe* fpNFe = nullptr;
  TDAZoNFeDANFeRL* fpDANFe = nullptr;

  using TFabrica = std::function<std::unique_ptr<TfrmNFeDAInutRL>()>;
  static void Imprimir(const TFabrica& AFabrica, TDAZoNFeDANFeRL& ADANFe, const TinutNFe& AInutNFe, const TNFe* ANFe);
  static void SalvarPDF(const TFabrica& AFabrica, TDAZoNFeDANFeRL& ADANFe, const TinutNFe& AInutNFe,
                        const std::string& AFile, const TNFe* ANFe);
  static void SalvarPDF(const TFabrica& AFabrica, TDAZoNFeDANFeRL& ADANFe, const TinutNFe& AInutNFe,
                        std::ostream& AStream, const TNFe* ANFe);

 protected:
  TfrmNFeDAInutRL();
};

enum class TLayoutDANFe { Retrato, Paisagem, Simplificado };

// The layouts' form makers, registered by the layouts (and by tests); a missing one fails the print with
// EDAZoNFeException naming it.
void RegistrarLayoutDANFe(TLayoutDANFe ALayout, TfrlDANFeRL::TFabrica AFabrica);
void RegistrarLayoutEventoDANFe(TfrlDANFeEventoRL::TFabrica AFabrica);
void RegistrarLayoutInutilizacaoDANFe(TfrmNFeDAInutRL::TFabrica AFabrica);

class TDAZoNFeDANFeRL : public TDAZoNFeDANFEClass {
 public:
  TDAZoNFeDANFeRL();
  std::string ClassName() const override { return "TDAZoNFeDANFeRL"; }

  // Always false with the portrait layout.
  bool ExibeEAN() const { return FExibeEAN; }
  virtual void SetExibeEAN(bool AValue);
  // tiRetrato also clears ExibeEAN.
  void SetTipoDANFE(TfscTipoImpressao AValue) override;
  std::string MarcadAgua;
  int LarguraCodProd = 54;
  TFonte Fonte;
  int AltLinhaComun = 30;
  int EspacoEntreProdutos() const { return FEspacoEntreProdutos; }
  // Values below 13 give 12.
  void SetEspacoEntreProdutos(int AValue);
  bool AlternaCoresProdutos = false;
  bool LogoemCima = false;
  bool ImprimeContinuacaoDadosAdicionaisPrimeiraPagina = false;

  // tiPaisagem and tiSimplificado their layouts, every other type the portrait one.
  TLayoutDANFe LayoutDANFe() const;

  void ImprimirDANFE(const TNFe* ANFe) override;
  void ImprimirDANFECancelado(const TNFe* ANFe) override;
  // One file per note; several notes with NomeDocumento set go to that one file together.
  void ImprimirDANFEPDF(const TNFe* ANFe) override;
  // One PDF holding the note, or every note of the linked component.
  void ImprimirDANFEPDF(std::ostream& AStream, const TNFe* ANFe) override;
  // EDAZoNFeException "AStream precisa estar definido" without a stream.
  void ImprimirDANFEPDF(std::ostream* AStream, const TNFe* ANFe);
  void ImprimirEVENTO(const TNFe* ANFe) override;
  void ImprimirEVENTOPDF(const TNFe* ANFe) override;
  // The events as one PDF document, each with its note or none.
  void ImprimirEVENTOPDF(std::ostream& AStream, const TNFe* ANFe) override;
  void ImprimirEVENTOPDF(std::ostream* AStream, const TNFe* ANFe);
  void ImprimirINUTILIZACAO(const TNFe* ANFe) override;
  void ImprimirINUTILIZACAOPDF(const TNFe* ANFe) override;
  void ImprimirINUTILIZACAOPDF(std::ostream& AStream, const TNFe* ANFe) override;
  void ImprimirINUTILIZACAOPDF(std::ostream* AStream, const TNFe* ANFe);

  // PathPDF + NomeDocumento, or + the identifier's digits and the suffix.
  std::string NomeArquivoPDF(const std::string& AId, const std::string& ASufixo) const;

 private:
  // The note alone, or every note of the linked component.
  std::vector<const TNFe*> NotasParaImprimir(const TNFe* ANFe) const;
  // Each event with ANFe, or (ANFe none and notes loaded) with its first matching note or none.
  std::vector<TfrlDANFeEventoRL::TEventoImpresso> EventosParaImprimir(const TNFe* ANFe) const;

  bool FExibeEAN = false;
  int FEspacoEntreProdutos = 7;
};

// Applies AlterarEscalaPadrao and NovaEscala to a form's report (the screen taken at 96 pixels per inch).
void AjustarEscalaDANFe(report::TReport& AReport, const TDAZoDFeReport& ADANFe);
// A note number as nine digits grouped by threes with the system's thousands separator ("000.001.234").
std::string NumeroAgrupado(int nNF);
// Every rectangle of the report's bands drawn with a 1-pixel pen (the voiding's PDF).
void PenasDeUmPixel(report::TReport& AReport);
// The DANFE's PDF information: title ATitulo + the nine-digit grouped number, and the note's keywords.
report::TPdfDocumentInfo InfoPDFDANFe(const TNFe& ANFe, const std::string& ATitulo);

}  // namespace nfe
