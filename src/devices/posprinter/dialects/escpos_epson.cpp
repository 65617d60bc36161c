/*
 * Turns print requests into ESC/POS byte sequences and decodes what the printer sends back. The
 * constructor fills the table of fixed commands, while the Comando methods compose the variable
 * ones from the owner's settings as they stand at the call and return them unsent. LeituraCheque,
 * LerStatus and LerInfo talk to the printer themselves through the owner's TxRx. Logos and
 * pictures follow KeyCode2: zero takes the legacy commands, any other value the GS ( L graphics
 * commands, so a logo must be stored, printed and deleted under the same key codes.
 */
#include "devices/posprinter/dialects/escpos_epson.h"

#include <algorithm>

#include "devices/posprinter/dialects/command_bytes.h"
#include "dfe/date_encoding.h"
#include "dfe/text_number.h"
#include "platform/rtl/text.h"

using enum TDAZoPosTipoFonte;

using namespace dialeto;

// Fills Cmd after the base constructor has run. A derived constructor runs later still, so what it
// assigns replaces the entries made here.
TDAZoEscPosEpson::TDAZoEscPosEpson(TDAZoPosPrinter& AOwner) : TDAZoPosPrinterClass(AOwner) {
  ModeloStr = "EscPosEpson";
  Cmd.Zera = B({0x1B, 0x40});
  Cmd.EspacoEntreLinhasPadrao = B({0x1B, 0x32});
  Cmd.EspacoEntreLinhas = B({0x1B, 0x33});
  Cmd.FonteNormal = B({0x1B, 0x21, 0x00});
  Cmd.FonteA = B({0x1B, 0x4D, 0x00});
  Cmd.FonteB = B({0x1B, 0x4D, 0x01});
  Cmd.LigaNegrito = B({0x1B, 0x45, 0x01});
  Cmd.DesligaNegrito = B({0x1B, 0x45, 0x00});
  // GS ! holds width and height in one byte, so either off command clears both and switching one
  // on replaces the other. ComandoFonte gets round this by sending the combined state.
  Cmd.LigaExpandido = B({0x1D, 0x21, 0x10});
  Cmd.DesligaExpandido = B({0x1D, 0x21, 0x00});
  Cmd.LigaAlturaDupla = B({0x1D, 0x21, 0x01});
  Cmd.DesligaAlturaDupla = B({0x1D, 0x21, 0x00});
  Cmd.LigaSublinhado = B({0x1B, 0x2D, 0x01});
  Cmd.DesligaSublinhado = B({0x1B, 0x2D, 0x00});
  Cmd.LigaInvertido = B({0x1D, 0x42, 0x01});
  Cmd.DesligaInvertido = B({0x1D, 0x42, 0x00});
  Cmd.LigaCondensado = B({0x0F});
  Cmd.DesligaCondensado = B({0x12});
  Cmd.AlinhadoEsquerda = B({0x1B, 0x61, 0x00});
  Cmd.AlinhadoCentro = B({0x1B, 0x61, 0x01});
  Cmd.AlinhadoDireita = B({0x1B, 0x61, 0x02});
  Cmd.CorteTotal = B({0x1D, 0x56, 0x00});
  Cmd.CorteParcial = B({0x1D, 0x56, 0x01});
  Cmd.Beep = B({0x1B, 0x28, 0x41, 0x05, 0x00, 0x61, 0x64, 0x01, 0x32, 0x32});
  Cmd.LigaModoPagina = B({0x1B, 0x4C});
  Cmd.DesligaModoPagina = B({0x1B, 0x53});
  Cmd.ImprimePagina = B({0x1B, 0x0C});
  TagsNaoSuportadas = {"<msi>", "<i>", "</i>"};
}

// ESC ! replaces all its modes at once, so the byte is built from the fonts already on plus the
// requested change. With bold on, switching expanded on gives 8 + 32 = 40, sent as 1B 21 28. The
// set is a copy: the owner's own state does not change here.
AnsiString TDAZoEscPosEpson::ComandoFonte(TDAZoPosTipoFonte TipoFonte, bool Ligar) {
  // These four have no bit in the byte built below, so the base class handles them.
  if (TipoFonte == ftNormal || TipoFonte == ftInvertido || TipoFonte == ftItalico || TipoFonte == ftFonteB)
    return TDAZoPosPrinterClass::ComandoFonte(TipoFonte, Ligar);
  TDAZoPosFonte fonte = fpPosPrinter.FonteStatus();
  if (Ligar) fonte.insert(TipoFonte);
  else fonte.erase(TipoFonte);
  int n = 0;
  if (fonte.contains(ftCondensado)) n |= 1;
  if (fonte.contains(ftNegrito)) n |= 8;
  if (fonte.contains(ftAlturaDupla)) n |= 16;
  if (fonte.contains(ftExpandido)) n |= 32;
  if (fonte.contains(ftSublinhado)) n |= 128;
  AnsiString r = B({0x1B, 0x21}) + Chr(n);
  // Reverse and italic lie outside the ESC ! byte and are sent again after it while they are on.
  // The constructor above does not set LigaItalico, which keeps whatever the base gave it.
  if (fonte.contains(ftInvertido)) r += Cmd.LigaInvertido;
  if (fonte.contains(ftItalico)) r += Cmd.LigaItalico;
  return r;
}

// The tag is matched without regard to case. For <ean8> with 1234567, no text and both sizes zero,
// the result is 1D 77 02, 1D 68 32, 1D 48 00, 1D 6B 44 07 and the seven digits.
AnsiString MontarCodBarrasEpson(const std::string& ATag, const AnsiString& ACodigo, bool MostrarCodigo,
                                int LarguraLinha, int Altura) {
  const std::string tag = LowerCase(ATag);
  int m = 0;
  std::string prefixo;
  // Symbology numbers from 0x41 up select the GS k form that takes a length byte before the data,
  // not the one ended by 00. That is why the size is written after m below.
  if (tag == "<upca>") m = 0x41;
  else if (tag == "<upce>") m = 0x42;
  else if (tag == "<ean13>") m = 0x43;
  else if (tag == "<ean8>") m = 0x44;
  else if (tag == "<code39>") m = 0x45;
  else if (tag == "<inter>") m = 0x46;
  else if (tag == "<codabar>") m = 0x47;
  else if (tag == "<code93>") m = 0x48;
  else if (tag == "<code128>" || tag == "<code128b>") { m = 0x49; prefixo = "{B"; }
  else if (tag == "<code128a>") { m = 0x49; prefixo = "{A"; }
  else if (tag == "<code128c>") { m = 0x49; prefixo = "{C"; }
  else if (tag == "<msi>") m = 0x52;
  else return ACodigo;

  AnsiString dados = ACodigo;
  // Code set C carries two digits in one byte. Anything that is not a digit is dropped first.
  if (tag == "<code128c>") {
    std::string digitos = ApenasDigitos(ACodigo);
    // An odd count gets a leading zero so that the digits pair up: 12345 becomes 012345 and then
    // the bytes 1, 23 and 45.
    if (digitos.size() % 2 != 0) digitos.insert(digitos.begin(), '0');
    dados.clear();
    for (size_t i = 0; i + 1 < digitos.size(); i += 2)
      dados.push_back(static_cast<char>((digitos[i] - '0') * 10 + (digitos[i + 1] - '0')));
  }
  // Code 128 data has to open with a code-set selector. Data that already starts with { keeps the
  // caller's own choice; packed set C bytes stop at 99, below { at 123, so they always get the
  // prefix.
  if (m == 0x49 && (dados.empty() || dados.front() != '{')) dados = prefixo + dados;
  // The length travels in a single byte, so the data, selector included, is cut at 255.
  if (dados.size() > 255) dados.resize(255);
  // Zero asks for the default width of 2 and height of 50. Other values are pulled into range: a
  // width of 9 becomes 4 and a height of 300 becomes 255.
  const int l = LarguraLinha == 0 ? 2 : std::clamp(LarguraLinha, 1, 4);
  const int h = Altura == 0 ? 50 : std::clamp(Altura, 1, 255);
  const int t = MostrarCodigo ? 2 : 0;
  return B({0x1D, 0x77}) + Chr(l) + B({0x1D, 0x68}) + Chr(h) + B({0x1D, 0x48}) + Chr(t) + B({0x1D, 0x6B}) + Chr(m) +
         Chr(static_cast<int>(dados.size())) + dados;
}

AnsiString TDAZoEscPosEpson::ComandoCodBarras(const std::string& ATag, const AnsiString& ACodigo) {
  const TDAZoECFConfigBarras& c = fpPosPrinter.ConfigBarras;
  return MontarCodBarrasEpson(ATag, ACodigo, c.MostrarCodigo, c.LarguraLinha, c.Altura);
}

// The order matters: model, module size and error level come first, then the data is stored, and
// the last command prints what was stored. The store length also counts its three function bytes,
// so a code of 100 bytes announces 103, sent as 67 00.
AnsiString TDAZoEscPosEpson::ComandoQrCode(const AnsiString& ACodigo) {
  const TDAZoConfigQRCode& q = fpPosPrinter.ConfigQRCode;
  const AnsiString gs = B({0x1D, 0x28, 0x6B});
  // Tipo and ErrorLevel go out as text digits inside commands of fixed length, so each must be a
  // single digit.
  return gs + B({0x04, 0x00, 0x31, 0x41}) + std::to_string(q.Tipo) + Chr(0) +
         gs + B({0x03, 0x00, 0x31, 0x43}) + Chr(q.LarguraModulo) +
         gs + B({0x03, 0x00, 0x31, 0x45}) + std::to_string(q.ErrorLevel) +
         gs + LE2(static_cast<int>(ACodigo.size()) + 3) + B({0x31, 0x50, 0x30}) + ACodigo +
         gs + B({0x03, 0x00, 0x31, 0x51, 0x30});
}

AnsiString TDAZoEscPosEpson::ComandoPaginaCodigo(TDAZoPosPaginaCodigo APagCodigo) {
  using enum TDAZoPosPaginaCodigo;
  switch (APagCodigo) {
    case pc437: return B({0x1B, 0x74, 0x00});
    case pc850: return B({0x1B, 0x74, 0x02});
    case pc852: return B({0x1B, 0x74, 0x12});
    case pc860: return B({0x1B, 0x74, 0x03});
    case pc1252: return B({0x1B, 0x74, 0x10});
    // No command for these two: the result is empty and the printer stays on its current code
    // page.
    case pcNone:
    case pcUTF8: break;
  }
  return {};
}

// Drawer 2 and above use the second connector, anything lower the first. The pulse times are
// passed on unscaled, one byte each.
AnsiString TDAZoEscPosEpson::ComandoGaveta(int NumGaveta) {
  const TDAZoConfigGaveta& g = fpPosPrinter.ConfigGaveta;
  return B({0x1B, 0x70}) + Chr(NumGaveta >= 2 ? 1 : 0) + Chr(g.TempoON) + Chr(g.TempoOFF);
}

AnsiString TDAZoEscPosEpson::ComandoConfiguraModoPagina() {
  const TDAZoConfigModoPagina& mp = fpPosPrinter.ConfigModoPagina;
  // The printer numbers directions counterclockwise from left to right, which is why top to bottom
  // is 3 and bottom to top is 1.
  int d = 0;
  switch (mp.Direcao) {
    case TDAZoPosDirecao::dirEsquerdaParaDireita: d = 0; break;
    case TDAZoPosDirecao::dirTopoParaBaixo: d = 3; break;
    case TDAZoPosDirecao::dirDireitaParaEsquerda: d = 2; break;
    case TDAZoPosDirecao::dirBaixoParaTopo: d = 1; break;
  }
  // The print area goes as four 16-bit values, low byte first: a width of 512 is sent as 00 02.
  return B({0x1B, 0x54}) + Chr(d) + ComandoEspacoEntreLinhas(mp.EspacoEntreLinhas) + B({0x1B, 0x57}) +
         LE2(mp.Esquerda) + LE2(mp.Topo) + LE2(mp.Largura) + LE2(mp.Altura);
}

AnsiString TDAZoEscPosEpson::ComandoPosicionaModoPagina(TDAZoPoint APoint) {
  return B({0x1B, 0x24}) + LE2(APoint.X) + B({0x1D, 0x24}) + LE2(APoint.Y);
}

namespace {
// The wait is sent in tenths of a second in one byte: 2 seconds give 20, and 25 seconds is the
// longest wait that fits.
AnsiString PrepararCheque(int Segundos) {
  return B({0x1B, 0x3D, 0x01, 0x1B, 0x66, 0x00}) + Chr(Segundos * 10) + B({0x1B, 0x4A, 0x00});
}
}  // namespace

AnsiString TDAZoEscPosEpson::ComandoLerCMC7(int SegundosEspera) {
  return PrepararCheque(SegundosEspera) +
         B({0x1C, 0x28, 0x66, 0x08, 0x00, 0x00, 0xFF, 0x01, 0x01, 0x02, 0x01, 0x03, 0x00}) +
         B({0x1C, 0x61, 0x30, 0x01});
}

AnsiString TDAZoEscPosEpson::ComandoCarregaCheque(bool LerCMC7, int SegundosEspera) {
  return (LerCMC7 ? ComandoLerCMC7(0) : PrepararCheque(SegundosEspera)) +
         B({0x1D, 0x28, 0x47, 0x02, 0x00, 0x30, 0x04}) + B({0x1D, 0x28, 0x47, 0x02, 0x00, 0x54, 0x01});
}

AnsiString TDAZoEscPosEpson::ComandoEjetarCheque() {
  return B({0x10, 0x05, 0x03, 0x18}) + Cmd.DesligaModoPagina + B({0x1C, 0x61, 0x32}) + Cmd.PuloDePagina;
}

std::string TDAZoEscPosEpson::LeituraCheque() {
  AnsiString resposta = fpPosPrinter.TxRx(B({0x1C, 0x62}), 0, 2000, true);
  // The terminator itself is not part of the reading.
  if (!resposta.empty() && resposta.back() == '\0') resposta.pop_back();
  // p is the 1-based position of the status byte, with the text right after it. An answer starting
  // with = has no status byte, and an unknown start leaves p at 0 and the result empty.
  int p = 0;
  if (resposta.starts_with("_")) p = 2;
  else if (resposta.starts_with("7*")) p = 3;
  else if (resposta.starts_with("=")) p = 1;
  std::string resultado;
  if (p == 1) {
    resultado = Trim(resposta);
  } else if (p > 1 && static_cast<int>(resposta.size()) >= p) {
    // The size test above makes this index valid. It also keeps substr within bounds when the
    // answer ends at the status byte, which then yields empty text.
    const unsigned char status = static_cast<unsigned char>(resposta[static_cast<size_t>(p - 1)]);
    // Bit 5 marks a failed reading, which the caller sees as an empty string.
    if ((status & 0x20) == 0) resultado = Trim(resposta.substr(static_cast<size_t>(p)));
  }
  // Spaces go first, then whatever stands before the first =, which is itself kept: "A=12 34" ends
  // as "=1234".
  std::erase(resultado, ' ');
  const size_t igual = resultado.find('=');
  if (igual != std::string::npos) resultado = resultado.substr(igual);
  return resultado;
}

// Flags are only added, never removed, so the caller should pass an empty set to get the present
// state. A query left unanswered adds nothing, so a missing flag does not prove that the condition
// is absent.
void TDAZoEscPosEpson::LerStatus(TDAZoPosPrinterStatus& AStatus) {
  using enum TDAZoPosTipoStatus;
  auto bit = [](unsigned char b, int n) { return (b >> n) & 1; };
  try {
    fpPosPrinter.SetAtivo(true);
    AnsiString r = fpPosPrinter.TxRx(B({0x10, 0x04, 0x01}));
    if (!r.empty()) {
      unsigned char b = static_cast<unsigned char>(r[0]);
      // This bit works in reverse: clear means the drawer is reported open.
      if (!bit(b, 2)) AStatus.insert(stGavetaAberta);
      if (bit(b, 3)) AStatus.insert(stOffLine);
      if (bit(b, 5)) AStatus.insert(stErro);
      if (bit(b, 6)) AStatus.insert(stImprimindo);
    }
    r = fpPosPrinter.TxRx(B({0x10, 0x04, 0x02}));
    if (!r.empty()) {
      unsigned char b = static_cast<unsigned char>(r[0]);
      if (bit(b, 2)) AStatus.insert(stTampaAberta);
      if (bit(b, 3)) AStatus.insert(stImprimindo);
      if (bit(b, 5)) AStatus.insert(stSemPapel);
      if (bit(b, 6)) AStatus.insert(stErro);
    }
    r = fpPosPrinter.TxRx(B({0x10, 0x04, 0x04}));
    if (!r.empty()) {
      unsigned char b = static_cast<unsigned char>(r[0]);
      // The paper sensors report in pairs of bits, and both must be set: 0x0C gives stPoucoPapel
      // and 0x60 gives stSemPapel.
      if (bit(b, 2) && bit(b, 3)) AStatus.insert(stPoucoPapel);
      if (bit(b, 5) && bit(b, 6)) AStatus.insert(stSemPapel);
    }
    if (fpPosPrinter.TemCheque == 1) {
      // Both answers are decoded alike except for bit 2, where the request's length tells them
      // apart: three bytes mean stSlip, four mean stMICR.
      for (const AnsiString& pedido : {B({0x10, 0x04, 0x05}), B({0x10, 0x04, 0x08, 0x01})}) {
        r = fpPosPrinter.TxRx(pedido);
        if (r.empty()) continue;
        unsigned char b = static_cast<unsigned char>(r[0]);
        if (!bit(b, 2)) AStatus.insert(pedido.size() == 3 ? stSlip : stMICR);
        if (bit(b, 3)) AStatus.insert(stAguardandoSlip);
        if (!bit(b, 5)) AStatus.insert(stTOF);
        if (!bit(b, 6)) AStatus.insert(stBOF);
      }
    }
  } catch (const std::exception&) {
    AStatus.insert(stErroLeitura);
  }
}

// Gives one name=value line per item. Fabricante, Firmware and Modelo appear even when empty, and
// an exception from their queries reaches the caller.
std::string TDAZoEscPosEpson::LerInfo() {
  std::string info;
  // Takes off the closing 00, the outer blanks and the leading underscore: _ABC followed by 00
  // gives ABC.
  auto limpar = [](AnsiString r) {
    if (!r.empty() && r.back() == '\0') r.pop_back();
    std::string t = Trim(r);
    if (!t.empty() && t.front() == '_') t.erase(0, 1);
    return t;
  };
  auto linha = [&](const std::string& nome, const std::string& valor) { info += nome + "=" + valor + "\r\n"; };
  linha("Fabricante", limpar(fpPosPrinter.TxRx(B({0x1D, 0x49, 0x42}), 0, 500, true)));
  linha("Firmware", limpar(fpPosPrinter.TxRx(B({0x1D, 0x49, 0x41}), 0, 500, true)));
  linha("Modelo", limpar(fpPosPrinter.TxRx(B({0x1D, 0x49, 0x43}), 0, 500, true)));
  std::string serial;
  // The serial number is optional: a failed exchange is ignored and the line is simply left out.
  try {
    serial = limpar(fpPosPrinter.TxRx(B({0x1D, 0x49, 0x44}), 0, 500, true));
    if (serial.empty()) serial = limpar(fpPosPrinter.TxRx(B({0x1D, 0x49, 0x44}), 1, 500, false));
  } catch (const std::exception&) {
  }
  if (!serial.empty()) linha("Serial", serial);
  // One byte of feature bits. Without an answer none of the lines below is written, which differs
  // from a value of 0.
  AnsiString t = fpPosPrinter.TxRx(B({0x1D, 0x49, 0x32}), 1, 500, false);
  if (!t.empty()) {
    const unsigned char b = static_cast<unsigned char>(t[0]);
    linha("Guilhotina", (b & 0x02) ? "1" : "0");
    linha("Cheque", (b & 0x08) ? "1" : "0");
    linha("Autenticacao", (b & 0x40) ? "1" : "0");
    linha(" MICR", (b & 0x08) ? "1" : "0");
  }
  return info;
}

// Lets a legacy logo number be configured either as the number 5 or as the character 5, code 53.
int ValorKeyCode(int AValue) { return AValue >= '0' && AValue <= '9' ? AValue - '0' : AValue; }

void VerificarFaixaKeyCode(int AValue, const std::string& NomeKeyCode) {
  if (AValue < 32 || AValue > 126) throw EPosPrinterException(NomeKeyCode + " deve estar entre 32 a 126");
}

// Within this class it is called only when KeyCode2 is not zero. Being virtual, it lets a derived
// dialect narrow the accepted codes.
void TDAZoEscPosEpson::ValidarCodigosLogo() {
  VerificarFaixaKeyCode(fpPosPrinter.ConfigLogo.KeyCode1, "KeyCode1");
  VerificarFaixaKeyCode(fpPosPrinter.ConfigLogo.KeyCode2, "KeyCode2");
}

// GS ( L has two length bytes, which end at 65535. A body of 65536 bytes switches to GS 8 L with
// the length 00 00 01 00.
AnsiString EmbrulharGraficoEpson(const AnsiString& Corpo) {
  const int tamanho = static_cast<int>(Corpo.size());
  if (tamanho > 65535) return B({0x1D, 0x38, 0x4C}) + InteiroParaBytesLE(tamanho, 4) + Corpo;
  return B({0x1D, 0x28, 0x4C}) + LE2(tamanho) + Corpo;
}

AnsiString TDAZoEscPosEpson::ComandoLogo() {
  const TDAZoConfigLogo& l = fpPosPrinter.ConfigLogo;
  if (l.KeyCode2 != 0) {
    ValidarCodigosLogo();
    return B({0x1D, 0x28, 0x4C, 0x06, 0x00, 0x30, 0x45}) + Chr(l.KeyCode1) + Chr(l.KeyCode2) + Chr(l.FatorX) +
           Chr(l.FatorY);
  }
  // The legacy command can only double a side: bit 0 for width, bit 1 for height. Factors of 3 and
  // 1 therefore give 1, double width.
  return B({0x1C, 0x70}) + Chr(ValorKeyCode(l.KeyCode1)) + Chr((l.FatorX > 1 ? 1 : 0) + (l.FatorY > 1 ? 2 : 0));
}

AnsiString MontarLogoFSq(const AnsiString& RasterStr, int AWidth, int AHeight, int KeyCode) {
  if (KeyCode != 1)
    throw EPosPrinterException(
        "DAZoPosPrinter gravando Logo em modo Legado (FS q), somente aceita a posição \"1\"");
  // FS q wants column bytes: one band as high as the picture.
  const std::vector<AnsiString> bandas = RasterParaColunas(RasterStr, AWidth, 0);
  // An empty raster gives no band; the padding below then supplies 00 bytes in its place.
  AnsiString dados = bandas.empty() ? AnsiString() : bandas.front();
  // Height in groups of eight rows, rounded up: 20 rows give 3.
  const int y8 = (AHeight + 7) / 8;
  const size_t tamanho = static_cast<size_t>(AWidth) * static_cast<size_t>(y8) * 8;
  if (dados.size() < tamanho) dados.resize(tamanho, '\0');
  return B({0x1C, 0x71, 0x01}) + LE2(AWidth) + LE2(y8) + dados;
}

AnsiString MontarImagemColunas(TDAZoPosPrinterClass& dialeto, const AnsiString& RasterStr, int AWidth,
                               int /*AHeight*/, bool PularLinha) {
  // This spacing stays in force until the last line of the function puts the owner's value back.
  AnsiString r = dialeto.ComandoEspacoEntreLinhas(16);
  // ESC * 33 takes three bytes a column, so a picture of fewer rows still gets a band of 24 dots.
  std::vector<std::string> linhas = RasterStrToAscII(RasterStr, AWidth, false);
  if (!linhas.empty() && linhas.size() < 3) linhas.resize(3, std::string(linhas.front().size(), '0'));
  // Each band is a copy because it gets cut: for a picture 10 columns wide it arrives with 16
  // columns, 48 bytes, and leaves with 30.
  for (AnsiString banda : AsciiArtParaColunas(linhas, 3)) {
    // The bands hold whole bytes of columns; the command counts only the picture's own.
    banda.resize(static_cast<size_t>(AWidth) * 3, '\0');
    r += B({0x1B, 0x2A, 0x21}) + LE2(AWidth) + banda;
    if (PularLinha) r += "\n";
  }
  return r + dialeto.ComandoEspacoEntreLinhas(dialeto.PosPrinter().EspacoEntreLinhas);
}

AnsiString TDAZoEscPosEpson::ComandoGravarLogoRasterStr(const AnsiString& RasterStr, int AWidth, int AHeight) {
  const TDAZoConfigLogo& l = fpPosPrinter.ConfigLogo;
  if (l.KeyCode2 == 0) return MontarLogoFSq(RasterStr, AWidth, AHeight, ValorKeyCode(l.KeyCode1));
  ValidarCodigosLogo();
  // The raster goes in as it came, row by row, whereas the legacy store needs it turned into
  // columns.
  return EmbrulharGraficoEpson("0C0" + Chr(l.KeyCode1) + Chr(l.KeyCode2) + Chr(1) + LE2(AWidth) + LE2(AHeight) + "1" +
                               RasterStr + Chr(1));
}

AnsiString TDAZoEscPosEpson::ComandoApagarLogo() {
  const TDAZoConfigLogo& l = fpPosPrinter.ConfigLogo;
  // The legacy way to delete is to store a 1 × 1 picture of 00 over logo 1, padded to at least
  // eight bytes.
  if (l.KeyCode2 == 0) return MontarLogoFSq(AnsiString(1, '\0'), 1, 1, ValorKeyCode(l.KeyCode1));
  ValidarCodigosLogo();
  return B({0x1D, 0x28, 0x4C, 0x04, 0x00, 0x30, 0x42}) + Chr(l.KeyCode1) + Chr(l.KeyCode2);
}

// KeyCode2 also picks the format for ordinary pictures: zero gives column bands, otherwise raster
// graphics.
AnsiString TDAZoEscPosEpson::ComandoImprimirImagemRasterStr(const AnsiString& RasterStr, int AWidth, int AHeight) {
  if (fpPosPrinter.ConfigLogo.KeyCode2 == 0) return MontarImagemColunas(*this, RasterStr, AWidth, AHeight, true);
  // The first command only loads the picture into the printer's buffer, at scale 1 by 1; the
  // second one prints it.
  return EmbrulharGraficoEpson("0p0" + B({0x01, 0x01}) + "1" + LE2(AWidth) + LE2(AHeight) + RasterStr) +
         B({0x1D, 0x28, 0x4C, 0x02, 0x00, 0x30, 0x32});
}

