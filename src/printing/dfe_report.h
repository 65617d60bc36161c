#pragma once
// TDAZoDFeReport: the base of every printer of a fiscal document (DANFE, DANFC-e, CF-e extract). It holds the
// print settings they share: printer and copies, preview, the PDF's folder and name, logo and contact lines,
// margins, decimals of quantities and unit prices, the expanded-logo box and the rescaling of the layouts.
// It prints nothing itself.
#include <string>

#include "dfe/component.h"
#include "dfe/fsc_conversao_options.h"

// Decimals of quantities and unit prices as printed.
class TCasasDecimais {
 public:
  TDetFormato Formato = tdetInteger;
  int qCom() const { return FqCom; }
  // Clamped to 0..4.
  void SetqCom(int AValue);
  int vUnCom() const { return FvUnCom; }
  // Clamped to 0..10.
  void SetvUnCom(int AValue);
  // Number masks used with tdetMascara.
  std::string MaskqCom = ",0.00";
  std::string MaskvUnCom = ",0.00";

 private:
  int FqCom = 2;
  int FvUnCom = 2;
};

// The box, in report pixels, that an expanded logo takes (all four 0: the image keeps its own place).
struct TExpandeLogoMarcaConfig {
  int Altura = 0;
  int Esquerda = 0;
  int Topo = 0;
  int Largura = 0;
  bool Dimensionar = false;
  bool Esticar = true;
};

// The texts naming the issuing system on prints and in PDF files: program settings, neutral by default.
struct TDFeReportIdentificacao {
  std::string Sistema;
  std::string Site;
  // The national NF-e portal's address, printed under the access key of the page DANFE.
  std::string PortalNFe;
  // The PDF's creator (its author is the engine's default, report::DefaultPdfDocumentInfo).
  std::string CriadorPDF;
};
TDFeReportIdentificacao& DFeReportIdentificacao();

class TDAZoDFeReport : public TDAZoComponent {
 public:
  TDAZoDFeReport();
  ~TDAZoDFeReport() override = default;
  // The printing class's name, for the messages that name it.
  virtual std::string ClassName() const { return "TDAZoDFeReport"; }

  bool FormularioContinuo = false;

  // The stored folder, or the program's folder + "pdf/" when empty; refined by AplicarSeparadorPathPDF
  // (with a trailing "/") when UsaSeparadorPathPDF.
  std::string PathPDF() const;
  // A path with an extension splits into folder and NomeDocumento; an empty folder part changes nothing.
  void SetPathPDF(const std::string& AValue);
  bool UsaSeparadorPathPDF = false;
  std::string Impressora;
  int NumCopias() const { return FNumCopias; }
  // A negative value is ignored.
  void SetNumCopias(int AValue);
  bool MostraSetup = false;
  bool MostraPreview = true;
  bool MostraStatus = true;
  // A picture file's name, or the picture's data itself.
  std::string Logo;
  std::string Sistema;
  std::string Usuario;
  std::string Fax;
  std::string Site;
  std::string Email;
  double MargemInferior = 8.0;
  double MargemSuperior = 8.0;
  double MargemEsquerda = 6.0;
  double MargemDireita = 5.1;
  TCasasDecimais& CasasDecimais() { return FCasasDecimais; }
  const TCasasDecimais& CasasDecimais() const { return FCasasDecimais; }
  bool ExpandeLogoMarca = false;
  TExpandeLogoMarcaConfig& ExpandeLogoMarcaConfig() { return FExpandeLogoMarcaConfig; }
  const TExpandeLogoMarcaConfig& ExpandeLogoMarcaConfig() const { return FExpandeLogoMarcaConfig; }
  const std::string& NomeDocumento() const { return FNomeDocumento; }
  // A folder part goes to PathPDF; ".pdf" is added to a name without extension; empty changes nothing.
  void SetNomeDocumento(const std::string& AValue);
  bool AlterarEscalaPadrao = false;
  int NovaEscala = 96;
  // The file(s) written by the last PDF operation, one per line (CR LF).
  const std::string& ArquivoPDF() const { return FArquivoPDF; }

  // The folder a document's PDF goes to; here the given one.
  virtual std::string AplicarSeparadorPathPDF(const std::string& APath) const;
  // A whole number without forced decimals prints without decimals.
  virtual std::string FormatarQuantidade(double dValor, bool dForcarDecimais = true) const;
  virtual std::string FormatarValorUnitario(double dValor) const;

  // Every occurrence of AWord wrapped in ATag and its closing tag ("<n>" closes with "</n>").
  static std::string AplicarTag(const std::string& AText, const std::string& AWord, const std::string& ATag);

 protected:
  std::string FArquivoPDF;

 private:
  std::string FPathPDF;
  std::string FNomeDocumento;
  int FNumCopias = 1;
  TCasasDecimais FCasasDecimais;
  TExpandeLogoMarcaConfig FExpandeLogoMarcaConfig;
};
