/*
 * Keeps the settings that fiscal printers share consistent as they are set, and turns numbers into
 * print text. Folder and file name are stored apart, yet either setter accepts a full path and
 * passes on the other half, so one call can change both. PathPDF works out its answer at each read
 * and stores nothing back.
 */
#include "printing/dfe_report.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <filesystem>

#include "dfe/format_settings.h"
#include "dfe/text_number.h"
#include "dfe/xml_routines.h"
#include "platform/rtl/app_paths.h"
#include "platform/rtl/text.h"

namespace fs = std::filesystem;

void TCasasDecimais::SetqCom(int AValue) { FqCom = std::clamp(AValue, 0, 4); }

void TCasasDecimais::SetvUnCom(int AValue) { FvUnCom = std::clamp(AValue, 0, 10); }

// One object for the whole program, built on the first call. Printers copy Sistema and Site from
// it when constructed, so later changes reach new printers but not existing ones.
TDFeReportIdentificacao& DFeReportIdentificacao() {
  static TDFeReportIdentificacao identificacao;
  return identificacao;
}

TDAZoDFeReport::TDAZoDFeReport() : Sistema(DFeReportIdentificacao().Sistema), Site(DFeReportIdentificacao().Site) {}

std::string TDAZoDFeReport::PathPDF() const {
  std::string pasta = Trim(FPathPDF);
  if (pasta.empty()) pasta = ApplicationFolder() + "pdf/";
  if (UsaSeparadorPathPDF) pasta = ComBarraFinal(AplicarSeparadorPathPDF(pasta));
  return pasta;
}

// "out/nota.pdf" stores the folder "out/" and the name "nota.pdf"; a bare "nota.pdf" keeps the
// stored folder.
void TDAZoDFeReport::SetPathPDF(const std::string& AValue) {
  if (AValue == FPathPDF) return;
  const std::string valor = Trim(AValue);
  const fs::path caminho(valor);
  std::string pasta = valor;
  std::string documento;
  if (caminho.has_extension() && caminho.has_filename()) {
    documento = caminho.filename().string();
    pasta = caminho.parent_path().string();
  }
  if (!pasta.empty()) FPathPDF = ComBarraFinal(pasta);
  if (!documento.empty()) SetNomeDocumento(documento);
}

void TDAZoDFeReport::SetNomeDocumento(const std::string& AValue) {
  if (AValue == FNomeDocumento) return;
  std::string valor = Trim(AValue);
  const fs::path caminho(valor);
  // With "out/" the folder is taken and the remaining name is empty, so the old name stays.
  if (caminho.has_parent_path()) {
    FPathPDF = ComBarraFinal(caminho.parent_path().string());
    valor = caminho.filename().string();
  }
  if (valor.empty()) return;
  if (!fs::path(valor).has_extension()) valor += ".pdf";
  FNomeDocumento = valor;
}

void TDAZoDFeReport::SetNumCopias(int AValue) {
  if (AValue >= 0) FNumCopias = AValue;
}

std::string TDAZoDFeReport::AplicarSeparadorPathPDF(const std::string& APath) const { return APath; }

std::string TDAZoDFeReport::FormatarQuantidade(double dValor, bool dForcarDecimais) const {
  double inteira = 0;
  const double fracao = std::modf(dValor, &inteira);
  // With dForcarDecimais false, 12.0 gives "12", while 2.5 goes on to the mask or the qCom
  // decimals.
  if (!(std::fabs(fracao) > 0) && !dForcarDecimais) {
    // The shortest plain decimal form, with the system's decimal separator.
    char buffer[64];
    auto [fim, erro] = std::to_chars(buffer, buffer + sizeof buffer, dValor, std::chars_format::fixed);
    std::string texto = erro == std::errc() ? std::string(buffer, fim) : std::to_string(dValor);
    // A whole number has no point in the to_chars form; this matters for std::to_string, used when
    // the digits overflow the buffer.
    std::replace(texto.begin(), texto.end(), '.', CopiarFormatoSistema().DecimalSeparator);
    return texto;
  }
  if (FCasasDecimais.Formato == tdetMascara) return FormatarFloatBR(dValor, FCasasDecimais.MaskqCom);
  return FormatarFloatBR(dValor, MascaraDecimais(FCasasDecimais.qCom(), true));
}

std::string TDAZoDFeReport::FormatarValorUnitario(double dValor) const {
  if (FCasasDecimais.Formato == tdetMascara) return FormatarFloatBR(dValor, FCasasDecimais.MaskvUnCom);
  return FormatarFloatBR(dValor, MascaraDecimais(FCasasDecimais.vUnCom(), true));
}

std::string TDAZoDFeReport::AplicarTag(const std::string& AText, const std::string& AWord, const std::string& ATag) {
  // An empty word has no occurrence to wrap.
  if (AWord.empty()) return AText;
  const std::string fechamento = SubstituirTexto(ATag, "<", "</");
  return SubstituirTexto(AText, AWord, ATag + AWord + fechamento);
}
