#pragma once
// TDFeReportFortes: the steps every banded fiscal print repeats around the report engine: the report's print
// settings and margins, the PDF output's file, the logo, the expanded logo's box, shrinking a memo's font to
// fit and spreading a text over a width. Stateless.
#include <string>

#include "platform/report/report.h"
#include "printing/dfe_report.h"

// The PDF output of a banded print: where it goes and what the document says about itself.
struct TDFePDFFilter {
  std::string FileName;
  bool ShowProgress = false;
  report::TPdfDocumentInfo DocumentInfo;
};

class TDFeReportFortes {
 public:
  // Progress window, print dialog (only with MostraSetup and no preview), and with NumCopias above 0 the
  // printer named by Impressora, duplex off and the copies.
  static void AjustarReport(report::TReport& FReport, const TDAZoDFeReport& AConfig);
  static void AjustarMargem(report::TReport& FReport, const TDAZoDFeReport& AConfig);
  // A bare name goes to the program's folder; missing folders are created. Exception "Erro ao gerar PDF. ..."
  // for a blank name or a folder that cannot be created.
  static void AjustarFiltroPDF(TDFePDFFilter& PDFFilter, const TDAZoDFeReport& AConfig, const std::string& AFile);
  // A picture file, or the text's Windows-1252 bytes as picture data; false and an empty picture otherwise.
  static bool CarregarLogo(report::TImage& ALogoImage, const std::string& ALogo);
  // The scaling switches, and the box when any of its four sizes is above 0.
  static void AjustarLogo(report::TImage& ALogoImage, const TExpandeLogoMarcaConfig& APropExpandeLogoMarca);
  // Smaller by whole points, down to TamanhoMinimo (at least 1), until the text as one line fits the width.
  static void DiminuirFonteSeNecessario(report::TMemo& ARLMemo, int TamanhoMinimo);
  // The "|" separators widened with blanks: the widest fit narrower than AWidth, never shorter than AText.
  static std::string EspacejarTextoGrafico(const std::string& AText, int AWidth, const report::TFont& AFonte);
};
