/*
 * Carries the settings of a TDAZoDFeReport over to the report engine and fits pictures and texts
 * into the space a layout gives them. The report, margin and PDF steps read the configuration and
 * write to the engine's objects, leaving the configuration unchanged. The logo steps report an
 * unusable picture by their result, whereas an unusable PDF path raises an exception.
 */
#include "printing/dfe_report_fortes.h"

#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "dfe/text_number.h"
#include "platform/report/measure.h"
#include "platform/report/seams.h"
#include "platform/rtl/app_paths.h"
#include "platform/rtl/encoding.h"
#include "platform/rtl/text.h"

namespace fs = std::filesystem;

void TDFeReportFortes::AjustarReport(report::TReport& FReport, const TDAZoDFeReport& AConfig) {
  FReport.ShowProgress = AConfig.MostraStatus;
  FReport.ShowPrintDialog = AConfig.MostraSetup && !AConfig.MostraPreview;
  // With zero copies the printer's name, duplex and copies all stay as the report had them.
  if (AConfig.NumCopias() <= 0) return;
  report::TReportPrinter& impressora = FReport.Printer;
  if (!AConfig.Impressora.empty() && AConfig.Impressora != impressora.PrinterName)
    impressora.PrinterName = AConfig.Impressora;
  // Duplex is turned off only where the printer has it; elsewhere the switch means nothing.
  try {
    const std::string nome =
        impressora.PrinterName.empty() ? report::PrinterSeam().CurrentPrinter() : impressora.PrinterName;
    if (report::PrinterSeam().SupportsDuplex(nome)) impressora.Duplex = false;
  } catch (const std::logic_error&) {
    // No printer installed (a PDF-only run): there is no duplex to turn off.
  }
  if (impressora.Copies != AConfig.NumCopias()) impressora.Copies = AConfig.NumCopias();
}

void TDFeReportFortes::AjustarMargem(report::TReport& FReport, const TDAZoDFeReport& AConfig) {
  FReport.Page.SetMargins(AConfig.MargemEsquerda, AConfig.MargemSuperior, AConfig.MargemDireita,
                          AConfig.MargemInferior);
}

// The filter is filled in last, so a failure leaves it untouched. A path with a folder, even a
// relative one, is used as given.
void TDFeReportFortes::AjustarFiltroPDF(TDFePDFFilter& PDFFilter, const TDAZoDFeReport& AConfig,
                                        const std::string& AFile) {
  std::string arquivo = Trim(AFile);
  if (arquivo.empty()) throw Exception("Erro ao gerar PDF. Arquivo não informado");
  const fs::path caminho(arquivo);
  if (!caminho.has_parent_path()) {
    arquivo = ApplicationFolder() + caminho.filename().string();
  } else {
    const fs::path pasta = caminho.parent_path();
    std::error_code erro;
    fs::create_directories(pasta, erro);
    // This test decides, not the error code above: a folder that already exists passes too.
    if (!fs::is_directory(pasta, erro))
      throw Exception("Erro ao gerar PDF. Diretório: " + pasta.string() + " não pode ser criado");
  }
  PDFFilter.ShowProgress = AConfig.MostraStatus;
  PDFFilter.FileName = arquivo;
}

bool TDFeReportFortes::CarregarLogo(report::TImage& ALogoImage, const std::string& ALogo) {
  ALogoImage.Clear();
  if (Trim(ALogo).empty()) return false;
  std::error_code erro;
  // The error code overload returns false instead of throwing when the text is picture data and no
  // valid file path. A file that exists but does not load ends the search here, without trying its
  // name as data.
  if (fs::is_regular_file(fs::path(ALogo), erro)) {
    try {
      ALogoImage.LoadFromFile(ALogo);
      return true;
    } catch (const Exception&) {
      ALogoImage.Clear();
      return false;
    }
  }
  // A picture's bytes carried in a text: its characters are the bytes, as Windows-1252 stores them.
  std::string bytes;
  try {
    bytes = IsValidUtf8(ALogo) ? Utf8ToWin1252(ALogo, TUnmappable::Refuse) : ALogo;
  } catch (const Exception&) {
    bytes = ALogo;
  }
  if (ALogoImage.LoadFromBytes(bytes)) return true;
  // Second try with the untouched text, for raw picture bytes that happened to pass as UTF-8 and
  // were changed by the conversion.
  if (bytes != ALogo && ALogoImage.LoadFromBytes(ALogo)) return true;
  ALogoImage.Clear();
  return false;
}

void TDFeReportFortes::AjustarLogo(report::TImage& ALogoImage, const TExpandeLogoMarcaConfig& APropExpandeLogoMarca) {
  const auto& caixa = APropExpandeLogoMarca;
  ALogoImage.Proportional = caixa.Dimensionar;
  ALogoImage.Stretch = caixa.Esticar;
  // The scaling switches above apply even without a box. Once one size is above 0 all four are
  // copied, zeros included.
  if (caixa.Altura <= 0 && caixa.Esquerda <= 0 && caixa.Topo <= 0 && caixa.Largura <= 0) return;
  ALogoImage.Top = caixa.Topo;
  ALogoImage.Left = caixa.Esquerda;
  ALogoImage.Height = caixa.Altura;
  ALogoImage.Width = caixa.Largura;
}

// Measures on a copy of the font and writes back just the size. From 10 with a minimum of 6 it
// tries 10, 9, 8, 7 and settles on 6 even if the text is still too wide. If measuring throws, the
// size reached so far is kept.
void TDFeReportFortes::DiminuirFonteSeNecessario(report::TMemo& ARLMemo, int TamanhoMinimo) {
  report::TFont fonte = ARLMemo.Font;
  const int minimo = TamanhoMinimo < 1 ? 1 : TamanhoMinimo;
  std::string linha = ARLMemo.Text();
  for (char& c : linha)
    if (c == '\n' || c == '\r') c = ' ';
  try {
    while (fonte.Size > minimo && report::TextWidth(fonte, linha) > ARLMemo.Width) fonte.Size -= 1;
  } catch (const Exception&) {
  }
  ARLMemo.Font.Size = fonte.Size;
}

// Grows the length one character at a time and returns the last one that stayed under the width:
// for 20 characters, if 26 is the first to reach AWidth, the result is justified to 25. A width of
// zero or less skips the search and uses the text's own length.
std::string TDFeReportFortes::EspacejarTextoGrafico(const std::string& AText, int AWidth, const report::TFont& AFonte) {
  const int tamanho = TamanhoTexto(AText);
  auto ajustado = [&](int n) { return JustificarNoSeparador(AText, n, U'|', U' ', true); };
  int n = tamanho + 1;
  // Bounded: a text that never reaches the width (no separator to widen) stops at a generous length.
  const int limite = tamanho + 1 + (AWidth > 0 ? AWidth : 0);
  while (n < limite && report::TextWidth(AFonte, ajustado(n)) < AWidth) ++n;
  return ajustado(n - 1 < tamanho ? tamanho : n - 1);
}
