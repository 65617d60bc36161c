/*
 * Adapts the Epson dialect to six related printer families and defines the ESC/P2 set separately.
 * The six constructors let TDAZoEscPosEpson run first and then overwrite only the entries that
 * differ, so a change in the Epson table reaches them too. TDAZoEscEpsonP2 derives from the root
 * class and fills its own table. The command methods read the owner's settings at each call, and
 * only the Custom and Datecs LerInfo methods talk to the printer here.
 */
#include "devices/posprinter/dialects/escpos_derived.h"

#include <algorithm>

#include "devices/posprinter/dialects/command_bytes.h"
#include "devices/posprinter/dialects/escpos_bematech.h"
#include "dfe/text_number.h"
#include "platform/rtl/text.h"

using namespace dialeto;
using enum TDAZoPosTipoFonte;

namespace {

// Shared by the dialects that refuse page mode. It is built during start-up, so no such dialect
// may be created by the static initialisation of another source file.
const std::vector<std::string> kTagsModoPagina = {"<mp>",          "</mp>",        "</mp_imprimir>", "<mp_direcao>",
                                                  "<mp_esquerda>", "<mp_topo>",    "<mp_largura>",   "<mp_altura>",
                                                  "<mp_espaco>",   "</mp_configurar>"};

// Only the legacy logo 1 works on these printers.
void ExigirLogoUm(const TDAZoPosPrinter& dono, const std::string& nome) {
  // The comparison is with the number 1; the character '1', which is 49, is refused.
  if (dono.ConfigLogo.KeyCode1 != 1 || dono.ConfigLogo.KeyCode2 != 0)
    throw EPosPrinterException(nome + " apenas aceitas KeyCode1=1, KeyCode2=0");
}

// Trimmed, without a leading "_".
std::string LimparResposta(const AnsiString& r) {
  // Trimming comes first so that an underscore behind leading blanks is found: " _AB1 " gives
  // "AB1". Only one underscore is removed.
  std::string t = Trim(r);
  if (!t.empty() && t.front() == '_') t.erase(0, 1);
  return t;
}

}  // namespace

// ---- Diebold ----

TDAZoEscDiebold::TDAZoEscDiebold(TDAZoPosPrinter& AOwner) : TDAZoEscPosEpson(AOwner) {
  ModeloStr = "EscDiebold";
  Cmd.DesligaExpandido = B({0x1B, 0x21, 0x00});
  Cmd.LigaItalico = B({0x1B, 0x34});
  Cmd.DesligaItalico = B({0x1B, 0x35});
  // Assignment replaces the inherited list instead of extending it, so a tag that must stay
  // refused has to be named here.
  TagsNaoSuportadas = {"<msi>", "<code128c>"};
}

AnsiString TDAZoEscDiebold::ComandoCodBarras(const std::string& ATag, const AnsiString& ACodigo) {
  const TDAZoECFConfigBarras& c = fpPosPrinter.ConfigBarras;
  return MontarCodBarrasBematech(ATag, ACodigo, c.MostrarCodigo, c.LarguraLinha, c.Altura);
}

AnsiString TDAZoEscDiebold::ComandoQrCode(const AnsiString& ACodigo) {
  const TDAZoConfigQRCode& q = fpPosPrinter.ConfigQRCode;
  const AnsiString esc = B({0x1B, 0x28, 0x6B});
  // Only left alignment is told apart; centre and right both send '1'.
  const char alinhamento = fpPosPrinter.Alinhamento() == TDAZoPosTipoAlinhamento::alEsquerda ? '0' : '1';
  // Each block states how many bytes follow its two length bytes. The data block adds 3 for 31 50
  // 30, so a code of 100 bytes announces 103, sent as 67 00. The level goes as a decimal
  // character, 1 as the byte 31, and must be a single digit or its block would outgrow the stated
  // 3.
  return esc + B({0x03, 0x00, 0x31, 0x42}) + alinhamento +
         esc + B({0x03, 0x00, 0x31, 0x43}) + Chr(q.LarguraModulo) +
         esc + B({0x03, 0x00, 0x31, 0x45}) + std::to_string(q.ErrorLevel) +
         esc + LE2(static_cast<int>(ACodigo.size()) + 3) + B({0x31, 0x50, 0x30}) + ACodigo +
         esc + B({0x03, 0x00, 0x31, 0x51, 0x30});
}

AnsiString TDAZoEscDiebold::ComandoLogo() {
  const TDAZoConfigLogo& l = fpPosPrinter.ConfigLogo;
  // The characters '0' and '5' select 5; '1' and '2' read as 12 and are limited to 9; an
  // unreadable pair selects 0.
  return B({0x1D, 0x30, 0x39}) + Chr(std::min(NumeroKeyCodes(l.KeyCode1, l.KeyCode2, 0), 9));
}

std::string TDAZoEscDiebold::LerInfo() { return "Fabricante=Diebold\r\n"; }

// ---- Custom ----

TDAZoEscCustomPos::TDAZoEscCustomPos(TDAZoPosPrinter& AOwner) : TDAZoEscPosEpson(AOwner) {
  ModeloStr = "EscCustomPos";
  Cmd.CorteTotal = B({0x1B, 0x69});
  Cmd.CorteParcial = B({0x1B, 0x6D});
  // The list starts afresh here, dropping the inherited entries, before the page-mode tags are
  // appended.
  TagsNaoSuportadas = {"<msi>", "</beep>"};
  TagsNaoSuportadas.insert(TagsNaoSuportadas.end(), kTagsModoPagina.begin(), kTagsModoPagina.end());
}

AnsiString TDAZoEscCustomPos::ComandoFonte(TDAZoPosTipoFonte TipoFonte, bool Ligar) {
  // These three have no bit in the mode byte below and keep the Epson commands.
  if (TipoFonte == ftNormal || TipoFonte == ftInvertido || TipoFonte == ftFonteB)
    return TDAZoEscPosEpson::ComandoFonte(TipoFonte, Ligar);
  // ESC ! replaces the whole mode, so every change must resend all styles in force. The change is
  // made on a copy of the current state: with bold on (08), switching expanded on sends 28, and
  // switching bold off after that sends 20.
  TDAZoPosFonte fonte = fpPosPrinter.FonteStatus();
  if (Ligar) fonte.insert(TipoFonte);
  else fonte.erase(TipoFonte);
  int n = 0;
  if (fonte.contains(ftCondensado)) n |= 0x01;
  if (fonte.contains(ftNegrito)) n |= 0x08;
  if (fonte.contains(ftAlturaDupla)) n |= 0x10;
  if (fonte.contains(ftExpandido)) n |= 0x20;
  if (fonte.contains(ftItalico)) n |= 0x40;
  if (fonte.contains(ftSublinhado)) n |= 0x80;
  AnsiString r = B({0x1B, 0x21}) + Chr(n);
  // Inverted print has no bit in n, so its own command is sent again after the mode byte.
  if (fonte.contains(ftInvertido)) r += Cmd.LigaInvertido;
  return r;
}

AnsiString TDAZoEscCustomPos::ComandoQrCode(const AnsiString& ACodigo) {
  const TDAZoConfigQRCode& q = fpPosPrinter.ConfigQRCode;
  const AnsiString gs = B({0x1D, 0x28, 0x6B});
  // Tipo 2 is sent as 0 and other values as 1, and a module width below 2 is raised to 2. The
  // level goes as a raw byte here, not as a digit character as in the Diebold dialect.
  return gs + B({0x03, 0x00, 0x31, 0x41}) + Chr(q.Tipo == 2 ? 0 : 1) +
         gs + B({0x03, 0x00, 0x31, 0x42}) + Chr(std::max(2, q.LarguraModulo)) +
         gs + B({0x03, 0x00, 0x31, 0x45}) + Chr(q.ErrorLevel) +
         gs + LE2(static_cast<int>(ACodigo.size()) + 3) + B({0x31, 0x50, 0x31}) + ACodigo +
         gs + B({0x03, 0x00, 0x31, 0x51, 0x31});
}

AnsiString TDAZoEscCustomPos::ComandoConfiguraModoPagina() { return {}; }

void TDAZoEscCustomPos::ValidarCodigosLogo() { ExigirLogoUm(fpPosPrinter, "Custom"); }

AnsiString TDAZoEscCustomPos::ComandoImprimirImagemRasterStr(const AnsiString& RasterStr, int AWidth, int AHeight) {
  return MontarImagemColunas(*this, RasterStr, AWidth, AHeight, true);
}

AnsiString TDAZoEscCustomPos::ComandoGravarLogoRasterStr(const AnsiString&, int, int) {
  throw EPosPrinterException("Comando GravarLogoRasterStr ainda não suportado na CustomPos");
}

AnsiString TDAZoEscCustomPos::ComandoApagarLogo() {
  throw EPosPrinterException("Comando ApagarLogo ainda não suportado na CustomPos");
}

std::string TDAZoEscCustomPos::LerInfo() {
  std::string info = "Fabricante=CUSTOM\r\n";
  info += "Firmware=" + fpPosPrinter.TxRx(B({0x1D, 0x49, 0x03}), 4) + "\r\n";
  AnsiString resposta = fpPosPrinter.TxRx(B({0x1D, 0x49, 0x01}), 1);
  std::string modelo;
  // No answer counts as type 0, which matches neither group, so no second query is made.
  const unsigned char tipo = resposta.empty() ? 0 : static_cast<unsigned char>(resposta[0]);
  if (tipo == 0x8E || tipo == 0xFF) {
    resposta = fpPosPrinter.TxRx(B({0x1D, 0x49, 0xFF}), 2);
    if (resposta == B({0x02, 0x0A})) modelo = "K3";
    else if (resposta == B({0x02, 0x29})) modelo = "Q3X";
    else if (resposta == B({0x02, 0x4F})) modelo = "Q3X ETH";
  } else if (tipo == '_' || tipo == 'e') {
    resposta = fpPosPrinter.TxRx(B({0x1D, 0x49, 0x05}), 1);
    if (resposta == B({0xBC})) modelo = "KUBE II";
    else if (resposta == B({0xA6})) modelo = "KUBE II ETH";
  }
  // An unrecognised model is shown by its raw answer in readable form: that of the second query if
  // one was sent, otherwise that of the first.
  if (modelo.empty()) modelo = TraduzirControles(resposta);
  info += "Modelo=" + modelo + "\r\n";
  const AnsiString g = fpPosPrinter.TxRx(B({0x1D, 0x49, 0x02}), 1);
  if (!g.empty()) info += std::string("Guilhotina=") + (Bit(static_cast<unsigned char>(g[0]), 1) ? "1" : "0") + "\r\n";
  return info;
}

// ---- Star ----

TDAZoEscPosStar::TDAZoEscPosStar(TDAZoPosPrinter& AOwner) : TDAZoEscPosEpson(AOwner) {
  ModeloStr = "EscPosStar";
  Cmd.Beep = B({0x1B, 0x1D, 0x07, 0x01, 0x02, 0x05});
}

AnsiString TDAZoEscPosStar::ComandoImprimirImagemRasterStr(const AnsiString& RasterStr, int AWidth, int AHeight) {
  return MontarImagemColunas(*this, RasterStr, AWidth, AHeight, false);
}

// ---- ZJiang ----

TDAZoEscZJiang::TDAZoEscZJiang(TDAZoPosPrinter& AOwner) : TDAZoEscPosEpson(AOwner) {
  ModeloStr = "EscZJiang";
  Cmd.CorteTotal = B({0x1D, 0x56, 0x01});
  Cmd.Beep = B({0x1B, 0x42, 0x01, 0x03});
  // The Epson constructor has already filled these three, so they are emptied to keep page-mode
  // bytes from being sent. The matching tags are added to the inherited list of refused ones.
  Cmd.LigaModoPagina.clear();
  Cmd.DesligaModoPagina.clear();
  Cmd.ImprimePagina.clear();
  TagsNaoSuportadas.insert(TagsNaoSuportadas.end(), kTagsModoPagina.begin(), kTagsModoPagina.end());
}

AnsiString TDAZoEscZJiang::ComandoQrCode(const AnsiString& ACodigo) {
  const TDAZoConfigQRCode& q = fpPosPrinter.ConfigQRCode;
  // The level goes as a letter, the width is capped at 8, so 10 is sent as 8, and the length takes
  // two bytes, low byte first.
  return B({0x1B, 0x5A, 0x00}) + LetraNivelQrCode(q.ErrorLevel) + Chr(std::min(8, q.LarguraModulo)) +
         LE2(static_cast<int>(ACodigo.size())) + ACodigo;
}

void TDAZoEscZJiang::ValidarCodigosLogo() { ExigirLogoUm(fpPosPrinter, ModeloStr); }

// ---- GPrinter ----

TDAZoEscGPrinter::TDAZoEscGPrinter(TDAZoPosPrinter& AOwner) : TDAZoEscPosEpson(AOwner) {
  ModeloStr = "EscGPrinter";
  Cmd.Beep = B({0x1B, 0x42, 0x01, 0x03});
}

// ---- Datecs ----

TDAZoEscDatecs::TDAZoEscDatecs(TDAZoPosPrinter& AOwner) : TDAZoEscPosEpson(AOwner) {
  ModeloStr = "EscDatecs";
  Cmd.Beep = B({0x07});
}

AnsiString TDAZoEscDatecs::ComandoQrCode(const AnsiString& ACodigo) {
  const TDAZoConfigQRCode& q = fpPosPrinter.ConfigQRCode;
  // The width is capped at 14 and the level is shifted up by one, so settings 0 to 3 go out as 1
  // to 4.
  return B({0x1D, 0x53, 0x00, 0x1D, 0x51, 0x06}) + Chr(std::min(14, q.LarguraModulo)) + Chr(q.ErrorLevel + 1) +
         LE2(static_cast<int>(ACodigo.size())) + ACodigo;
}

void TDAZoEscDatecs::ValidarCodigosLogo() { ExigirLogoUm(fpPosPrinter, ModeloStr); }

std::string TDAZoEscDatecs::LerInfo() {
  std::string info;
  auto linha = [&](const std::string& nome, const std::string& valor) {
    info += nome + "=" + LimparResposta(valor) + "\r\n";
  };
  linha("Fabricante", "Datecs");
  const AnsiString r = fpPosPrinter.TxRx(B({0x1B, 0x5A}), 0, 800);
  // The answer holds the model in its first 22 characters and the firmware in the next three. The
  // size test is needed because substr throws when its start lies beyond the end; the model's
  // substr starts at 0 and accepts a short answer.
  linha("Firmware", r.size() > 22 ? r.substr(22, 3) : std::string());
  linha("Modelo", r.substr(0, 22));
  AnsiString serial;
  // A failed serial query leaves the value empty and the rest is still reported, whereas a failure
  // of the query above leaves the method.
  try {
    serial = fpPosPrinter.TxRx(B({0x1B, 0x4E}), 0);
  } catch (const std::exception&) {
  }
  linha("Serial", serial);
  linha("Guilhotina", "0");
  return info;
}

// ---- ESC/P2 ----

TDAZoEscEpsonP2::TDAZoEscEpsonP2(TDAZoPosPrinter& AOwner) : TDAZoPosPrinterClass(AOwner) {
  ModeloStr = "EscEpsonP2";
  // The trailing 0F switches condensed print on right after the reset. It agrees with FonteNormal,
  // which is condensed in this dialect, while FonteA is the uncondensed one.
  Cmd.Zera = B({0x1B, 0x40, 0x0F});
  Cmd.EspacoEntreLinhasPadrao = B({0x1B, 0x32});
  Cmd.EspacoEntreLinhas = B({0x1B, 0x30});
  Cmd.LigaCondensado = B({0x0F});
  Cmd.DesligaCondensado = B({0x12});
  Cmd.FonteNormal = Cmd.LigaCondensado;
  Cmd.FonteA = Cmd.DesligaCondensado;
  Cmd.FonteB = Cmd.LigaCondensado;
  Cmd.LigaNegrito = B({0x1B, 0x47});
  Cmd.DesligaNegrito = B({0x1B, 0x48});
  // The parameter is the character '1' or '0' here, but the raw byte 01 or 00 for underline.
  Cmd.LigaExpandido = B({0x1B, 0x57, 0x31});
  Cmd.DesligaExpandido = B({0x1B, 0x57, 0x30});
  Cmd.LigaSublinhado = B({0x1B, 0x2D, 0x01});
  Cmd.DesligaSublinhado = B({0x1B, 0x2D, 0x00});
  Cmd.LigaItalico = B({0x1B, 0x34});
  Cmd.DesligaItalico = B({0x1B, 0x35});
  // Covers barcodes, QR code, alignment, cuts, logo, drawer, beep and page mode. The constructor
  // sets no commands for cuts, alignment or beep, so removing such a tag from the list also means
  // filling its Cmd entry.
  TagsNaoSuportadas = {"<ean8>",    "<ean13>",   "<std>",       "<inter>",      "<code11>",     "<code39>",
                       "<code93>",  "<code128>", "<upca>",      "<upce>",       "<codabar>",    "<msi>",
                       "<code128a>", "<code128b>", "<code128c>", "<qrcode>",    "<ad>",         "<ae>",
                       "<ce>",      "<in>",      "</in>",       "</corte_parcial>", "</corte_total>",
                       "<logo_imprimir>", "</abre_gaveta>", "<abre_gaveta>", "</beep>", "<mp>"};
}
