/*
 * Builds the command bytes of the Bematech and Elgin printers and decodes their status answers.
 * The constructor fills Cmd with the fixed commands, while the Comando methods compute those that
 * depend on the owner's settings, read from fpPosPrinter at each call. Only LerStatus and LerInfo
 * exchange bytes with the printer here, through TxRx. The Elgin class keeps the inherited table
 * and replaces just the QR code, drawer and status. The barcode and key-code functions are free
 * functions because another dialect calls them too.
 */
#include "devices/posprinter/dialects/escpos_bematech.h"

#include <algorithm>
#include <charconv>

#include "devices/posprinter/dialects/command_bytes.h"
#include "devices/posprinter/dialects/escpos_epson.h"
#include "platform/rtl/text.h"

using namespace dialeto;

AnsiString MontarCodBarrasBematech(const std::string& ATag, const AnsiString& ACodigo, bool MostrarCodigo,
                                   int LarguraLinha, int Altura) {
  const bool code128 = LowerCase(ATag).starts_with("<code128");
  AnsiString r = MontarCodBarrasEpson(code128 ? "<code128>" : ATag, ACodigo, MostrarCodigo, LarguraLinha, Altura);
  // GS w L, GS h H, GS H T and GS k m take twelve bytes; the length byte and the data follow. The prefix is
  // found by position: the height byte may itself be "{".
  constexpr size_t kTamanho = 12;
  constexpr size_t kDados = 13;
  // Two data bytes must exist before they are erased, hence the minimum of 15. With "{B" before
  // "ABC", r has 18 bytes and a length byte of 5; after the erase it has 16, and the length byte
  // is rewritten as 16 - 13 = 3. Without that rewrite the printer would wait for two more data
  // bytes.
  if (code128 && r.size() >= kDados + 2 && r[kDados] == '{') {
    r.erase(kDados, 2);
    r[kTamanho] = static_cast<char>(r.size() - kDados);
  }
  return r;
}

// The codes are characters, not values: 50 and 48 read as "20" and give 20. Both characters must
// be consumed, so "2x" gives Padrao, and so does the pair 1, 0, which holds no digit.
int NumeroKeyCodes(int KeyCode1, int KeyCode2, int Padrao) {
  const std::string texto{static_cast<char>(KeyCode1), static_cast<char>(KeyCode2)};
  int n = 0;
  auto [fim, erro] = std::from_chars(texto.data(), texto.data() + texto.size(), n);
  return erro == std::errc() && fim == texto.data() + texto.size() ? n : Padrao;
}

TDAZoEscBematech::TDAZoEscBematech(TDAZoPosPrinter& AOwner) : TDAZoPosPrinterClass(AOwner) {
  ModeloStr = "EscBematech";
  Cmd.Zera = B({0x1B, 0x40});
  Cmd.EspacoEntreLinhasPadrao = B({0x1B, 0x32});
  Cmd.EspacoEntreLinhas = B({0x1B, 0x33});
  Cmd.LigaNegrito = B({0x1B, 0x45});
  Cmd.DesligaNegrito = B({0x1B, 0x46});
  Cmd.LigaExpandido = B({0x1B, 0x57, 0x01});
  Cmd.DesligaExpandido = B({0x1B, 0x57, 0x00});
  Cmd.LigaAlturaDupla = B({0x1B, 0x64, 0x01});
  Cmd.DesligaAlturaDupla = B({0x1B, 0x64, 0x00});
  Cmd.LigaSublinhado = B({0x1B, 0x2D, 0x01});
  Cmd.DesligaSublinhado = B({0x1B, 0x2D, 0x00});
  Cmd.LigaItalico = B({0x1B, 0x34});
  Cmd.DesligaItalico = B({0x1B, 0x35});
  Cmd.LigaCondensado = B({0x1B, 0x0F});
  Cmd.DesligaCondensado = B({0x1B, 0x48});
  // The normal font also ends condensed and italic print.
  Cmd.FonteNormal = B({0x1B, 0x21, 0x00}) + Cmd.DesligaCondensado + Cmd.DesligaItalico;
  // FonteNormal, FonteA and FonteB are copies, so the condensed and italic entries must be
  // assigned before them; a later change to those entries does not reach the copies.
  Cmd.FonteA = Cmd.DesligaCondensado;
  Cmd.FonteB = Cmd.LigaCondensado;
  Cmd.AlinhadoEsquerda = B({0x1B, 0x61, 0x00});
  Cmd.AlinhadoCentro = B({0x1B, 0x61, 0x01});
  Cmd.AlinhadoDireita = B({0x1B, 0x61, 0x02});
  Cmd.CorteTotal = B({0x1B, 0x77});
  Cmd.CorteParcial = B({0x1B, 0x6D});
  Cmd.Beep = B({0x1B, 0x28, 0x41, 0x04, 0x00, 0x01, 0x02, 0x01, 0x00});
  TagsNaoSuportadas = {"<msi>", "<code128c>", "<mp>"};
}

AnsiString TDAZoEscBematech::ComandoCodBarras(const std::string& ATag, const AnsiString& ACodigo) {
  const TDAZoECFConfigBarras& c = fpPosPrinter.ConfigBarras;
  return MontarCodBarrasBematech(ATag, ACodigo, c.MostrarCodigo, c.LarguraLinha, c.Altura);
}

AnsiString TDAZoEscBematech::ComandoQrCode(const AnsiString& ACodigo) {
  const TDAZoConfigQRCode& q = fpPosPrinter.ConfigQRCode;
  // The module width goes out doubled, so a setting of 4 is sent as 8. The length follows in two
  // bytes, low byte first: 300 bytes of code give 2C 01.
  return B({0x1D, 0x6B, 0x51}) + Chr(q.ErrorLevel) + Chr(q.LarguraModulo * 2) + B({0x00, 0x01}) +
         LE2(static_cast<int>(ACodigo.size())) + ACodigo;
}

AnsiString TDAZoEscBematech::ComandoPaginaCodigo(TDAZoPosPaginaCodigo APagCodigo) {
  using enum TDAZoPosPaginaCodigo;
  switch (APagCodigo) {
    case pc437: return B({0x1B, 0x74, 0x03});
    case pc850: return B({0x1B, 0x74, 0x02});
    case pc860: return B({0x1B, 0x74, 0x04});
    case pcUTF8: return B({0x1B, 0x74, 0x08});
    case pcNone:
    case pc852:
    case pc1252: break;
  }
  return {};
}

AnsiString TDAZoEscBematech::ComandoGaveta(int NumGaveta) {
  const TDAZoConfigGaveta& g = fpPosPrinter.ConfigGaveta;
  // The command has room for one time only, so the longer of the two is sent. It must stay within
  // 0 to 255, since Chr keeps just the low byte. Drawer numbers 0 and 1 both select the first
  // command.
  const int t = std::max(g.TempoON, g.TempoOFF);
  return (NumGaveta < 2 ? B({0x1B, 0x76}) : B({0x1B, 0x80})) + Chr(t);
}

AnsiString TDAZoEscBematech::ComandoInicializa() {
  // The mode switch goes first so that the commands after it are read in that mode.
  return B({0x1D, 0xF9, 0x20, 0x00}) + TDAZoPosPrinterClass::ComandoInicializa();
}

void TDAZoEscBematech::LerStatus(TDAZoPosPrinterStatus& AStatus) {
  using enum TDAZoPosTipoStatus;
  try {
    const AnsiString r = fpPosPrinter.TxRx(B({0x1D, 0xF8, 0x31}), 5);
    // Only the first two of the five requested bytes are decoded, so an answer of two is enough.
    // The check comes before any flag is inserted, so a failed reading adds stErroLeitura alone.
    if (r.size() < 2) throw EPosPrinterException("Leitura Status, retorno inválido");
    const auto b1 = static_cast<unsigned char>(r[0]);
    const auto b2 = static_cast<unsigned char>(r[1]);
    if (Bit(b1, 2) || Bit(b1, 4)) AStatus.insert(stImprimindo);
    if (Bit(b1, 3)) AStatus.insert(stOffLine);
    if (Bit(b2, 1)) AStatus.insert(stPoucoPapel);
    if (Bit(b2, 2) || Bit(b2, 5)) AStatus.insert(stSemPapel);
    // Drawer and cover are reported open when their bit is clear, unlike the other flags. A second
    // byte of 90 (bits 4 and 7 set) therefore adds nothing, while 00 adds both.
    if (!Bit(b2, 4)) AStatus.insert(stGavetaAberta);
    if (Bit(b2, 6)) AStatus.insert(stErro);
    if (!Bit(b2, 7)) AStatus.insert(stTampaAberta);
  } catch (const std::exception&) {
    AStatus.insert(stErroLeitura);
  }
}

// Unlike LerStatus, this lets an exception from TxRx reach the caller.
std::string TDAZoEscBematech::LerInfo() {
  std::string info;
  auto linha = [&](const std::string& nome, const std::string& valor) { info += nome + "=" + valor + "\r\n"; };
  linha("Modelo", fpPosPrinter.TxRx(B({0x1D, 0xF9, 0x27, 0x00}), 10));
  linha("Serial", fpPosPrinter.TxRx(B({0x1D, 0xF9, 0x27, 0x01}), 0));
  linha("Firmware", fpPosPrinter.TxRx(B({0x1D, 0xF9, 0x27, 0x03}), 3));
  const AnsiString st = fpPosPrinter.TxRx(B({0x1D, 0xF8, 0x31}), 5);
  // A set bit gives "0". The line is left out when the answer has fewer than three bytes.
  if (st.size() > 2) linha("Guilhotina", Bit(static_cast<unsigned char>(st[2]), 2) ? "0" : "1");
  return info;
}

AnsiString TDAZoEscBematech::ComandoImprimirImagemRasterStr(const AnsiString& RasterStr, int AWidth, int AHeight) {
  return MontarImagemColunas(*this, RasterStr, AWidth, AHeight, true);
}

AnsiString TDAZoEscBematech::ComandoLogo() {
  const TDAZoConfigLogo& l = fpPosPrinter.ConfigLogo;
  // With a second key code the pair is read as a decimal number: '1' and '2' select logo 12, and
  // an unreadable pair selects logo 1.
  const int n = l.KeyCode2 != 0 ? NumeroKeyCodes(l.KeyCode1, l.KeyCode2, 1) : ValorKeyCode(l.KeyCode1);
  // Only whether a factor exceeds 1 counts: X adds 1 and Y adds 2, so factors 3 and 1 give 1, and
  // 2 and 2 give 3.
  return B({0x1C, 0x70}) + Chr(n) + Chr((l.FatorX > 1 ? 1 : 0) + (l.FatorY > 1 ? 2 : 0));
}

void TDAZoEscBematech::ValidarLogoLegado() const {
  const TDAZoConfigLogo& l = fpPosPrinter.ConfigLogo;
  if (l.KeyCode1 != 1 || l.KeyCode2 != 0)
    throw EPosPrinterException("Bematech apenas aceitas KeyCode1=1, KeyCode2=0");
}

AnsiString TDAZoEscBematech::ComandoGravarLogoRasterStr(const AnsiString& RasterStr, int AWidth, int AHeight) {
  ValidarLogoLegado();
  return MontarLogoFSq(RasterStr, AWidth, AHeight, 1);
}

AnsiString TDAZoEscBematech::ComandoApagarLogo() {
  ValidarLogoLegado();
  // Deleting goes through the same builder as storing: logo 1 is replaced by a 1 by 1 image whose
  // only byte is zero.
  return MontarLogoFSq(AnsiString(1, '\0'), 1, 1, 1);
}

// ---- Elgin ----

TDAZoEscElgin::TDAZoEscElgin(TDAZoPosPrinter& AOwner) : TDAZoEscBematech(AOwner) { ModeloStr = "EscElgin"; }

AnsiString TDAZoEscElgin::ComandoQrCode(const AnsiString& ACodigo) {
  const TDAZoConfigQRCode& q = fpPosPrinter.ConfigQRCode;
  // The first command sets width and type, the second prints. The code carries no length and ends
  // at the zero byte, so it must not contain one itself. Level 1 puts "MA," before the code.
  return B({0x1D, 0x6F, 0x00}) + Chr(q.LarguraModulo) + Chr(0) + Chr(q.Tipo) + B({0x1D, 0x6B, 0x0B}) +
         LetraNivelQrCode(q.ErrorLevel) + "A," + ACodigo + Chr(0);
}

AnsiString TDAZoEscElgin::ComandoGaveta(int) {
  const TDAZoConfigGaveta& g = fpPosPrinter.ConfigGaveta;
  return B({0x1B, 0x76, 0x6E}) + Chr(std::max(g.TempoON, g.TempoOFF));
}

void TDAZoEscElgin::LerStatus(TDAZoPosPrinterStatus& AStatus) {
  using enum TDAZoPosTipoStatus;
  try {
    const AnsiString r = fpPosPrinter.TxRx(B({0x05}), 1);
    if (r.empty()) throw EPosPrinterException("Leitura Status, sem resposta");
    const auto b = static_cast<unsigned char>(r[0]);
    // Bits 0 and 3 count when clear, the others when set, so an answer of 09 adds no flag.
    if (!Bit(b, 0)) AStatus.insert(stOffLine);
    if (Bit(b, 1)) AStatus.insert(stSemPapel);
    if (Bit(b, 2)) AStatus.insert(stGavetaAberta);
    if (!Bit(b, 3)) AStatus.insert(stTampaAberta);
    if (Bit(b, 4)) AStatus.insert(stPoucoPapel);
  } catch (const std::exception&) {
    AStatus.insert(stErroLeitura);
  }
}
