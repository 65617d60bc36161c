/*
 * Builds the Daruma commands and adapts the column settings to the connected printer. Configurar
 * queries the printer through LerInfo, picks the values out of that text with the helpers below,
 * sends the configuration and then sets FConfigurado. ComandoInicializa reads that flag and puts a
 * default configuration in front while it is false. Configurar should therefore run before the
 * first initialisation on a port that answers; otherwise the default digit is used and the columns
 * stay as they were.
 */
#include "devices/posprinter/dialects/escpos_daruma.h"

#include <algorithm>
#include <charconv>

#include "devices/posprinter/dialects/command_bytes.h"
#include "platform/rtl/text.h"

using namespace dialeto;

namespace {

constexpr double kRazaoCondensadaDaruma = 0.8421;

// The value of "Nome=" in lines of an identification, or nothing.
bool ValorInfo(const std::string& info, const std::string& nome, std::string& valor) {
  const std::string chave = nome + "=";
  // The key is matched only at the start of the text or right after a line feed, so it is not
  // found inside another name or value. In "Fabricante=Daruma\r\nModelo=350\r\n" the search for
  // Modelo stops at the line feed, steps over it and the key, and takes "350" up to the CR. When
  // the key is missing, valor is left untouched.
  size_t p = info.starts_with(chave) ? 0 : info.find("\n" + chave);
  if (p == std::string::npos) return false;
  if (p > 0) ++p;
  p += chave.size();
  const size_t fim = info.find_first_of("\r\n", p);
  valor = info.substr(p, fim == std::string::npos ? std::string::npos : fim - p);
  return true;
}

// The whole trimmed text must be a number that fits an int: " 48 " gives 48, while "48x", an empty
// text or an overflow gives padrao.
int ParaInteiro(const std::string& texto, int padrao) {
  const std::string t = Trim(texto);
  int n = 0;
  auto [fim, erro] = std::from_chars(t.data(), t.data() + t.size(), n);
  return erro == std::errc() && fim == t.data() + t.size() && !t.empty() ? n : padrao;
}

// The answer up to CR without the CR.
AnsiString SemTerminador(AnsiString r) {
  if (!r.empty() && r.back() == '\r') r.pop_back();
  return r;
}

}  // namespace

TDAZoEscDaruma::TDAZoEscDaruma(TDAZoPosPrinter& AOwner) : TDAZoPosPrinterClass(AOwner) {
  ModeloStr = "EscDaruma";
  // Set here as well as in Configurar, which returns early on ports that do not answer.
  RazaoColunaFonte.Condensada = kRazaoCondensadaDaruma;
  Cmd.Zera = B({0x1B, 0x40});
  Cmd.EspacoEntreLinhasPadrao = B({0x1B, 0x32});
  Cmd.EspacoEntreLinhas = B({0x1B, 0x33});
  Cmd.FonteNormal = B({0x1B, 0x21, 0x00, 0x12});
  Cmd.FonteA = B({0x14});
  Cmd.FonteB = B({0x1B, 0x0F});
  Cmd.LigaNegrito = B({0x1B, 0x45});
  Cmd.DesligaNegrito = B({0x1B, 0x46});
  Cmd.LigaExpandido = B({0x1B, 0x57, 0x01});
  Cmd.DesligaExpandido = B({0x1B, 0x57, 0x00});
  // The same codes mean other things in the Bematech table, where 1B 77 is the full cut, so
  // entries cannot be copied between the two.
  Cmd.LigaAlturaDupla = B({0x1B, 0x77, 0x01});
  Cmd.DesligaAlturaDupla = B({0x1B, 0x77, 0x00});
  Cmd.LigaSublinhado = B({0x1B, 0x2D, 0x01});
  Cmd.DesligaSublinhado = B({0x1B, 0x2D, 0x00});
  Cmd.LigaItalico = B({0x1B, 0x34, 0x01});
  Cmd.DesligaItalico = B({0x1B, 0x34, 0x00});
  Cmd.LigaCondensado = B({0x1B, 0x0F});
  Cmd.DesligaCondensado = B({0x12});
  Cmd.AlinhadoEsquerda = B({0x1B, 0x6A, 0x00});
  Cmd.AlinhadoCentro = B({0x1B, 0x6A, 0x01});
  Cmd.AlinhadoDireita = B({0x1B, 0x6A, 0x02});
  // Both cuts send the same bytes, so the printer cannot tell them apart.
  Cmd.CorteTotal = B({0x1B, 0x6D});
  Cmd.CorteParcial = B({0x1B, 0x6D});
  Cmd.Beep = B({0x07});
  TagsNaoSuportadas = {"<code128c>", "<mp>"};
}

AnsiString TDAZoEscDaruma::ComandoConfiguracaoDaruma(char Digito) const {
  return B({0x1B, 0xC6}) + std::string(30, 'X') + Digito + std::string(9, 'X');
}

void TDAZoEscDaruma::Configurar() {
  // Cleared before anything can return or throw, so that after a failed query ComandoInicializa
  // still supplies the configuration.
  FConfigurado = false;
  TDAZoDevice& device = fpPosPrinter.Device();
  // Only these ports answer; the others are configured by the first initialisation.
  if (!device.IsSerialPort() && !device.IsTCPPort() && !device.IsDLLPort()) return;
  const std::string info = LerInfo();
  std::string valor;
  // LerInfo writes 52, 34 or 48 here, with 48 also standing for an answer it cannot read, so the
  // column setting is replaced whenever this point is reached.
  if (ValorInfo(info, "Colunas", valor)) fpPosPrinter.ColunasFonteNormal = ParaInteiro(valor, fpPosPrinter.ColunasFonteNormal);
  // A missing or unreadable model counts as 0 and takes the first branch, with digit '1'. Models
  // from 20001 up take the ratio 0.75 and digit '0'. Both branches set the ratio, because an
  // earlier call may have left the other one.
  const int modelo = ValorInfo(info, "Modelo", valor) ? ParaInteiro(valor, 0) : 0;
  char digito = '1';
  if (modelo <= 20000) {
    RazaoColunaFonte.Condensada = kRazaoCondensadaDaruma;
  } else {
    RazaoColunaFonte.Condensada = 0.75;
    digito = '0';
  }
  device.EnviaString(ComandoConfiguracaoDaruma(digito));
  FConfigurado = true;
}

AnsiString TDAZoEscDaruma::ComandoInicializa() {
  AnsiString r = TDAZoPosPrinterClass::ComandoInicializa();
  // FConfigurado is not set here, so later initialisations repeat the configuration for as long as
  // Configurar has not succeeded.
  if (!FConfigurado) r = ComandoConfiguracaoDaruma('1') + r;
  return r;
}

// A tag without a number in this chain returns the bare code, with no barcode command around it.
AnsiString TDAZoEscDaruma::ComandoCodBarras(const std::string& ATag, const AnsiString& ACodigo) {
  const std::string tag = LowerCase(ATag);
  int m = 0;
  if (tag == "<ean13>") m = 1;
  else if (tag == "<ean8>") m = 2;
  else if (tag == "<std>") m = 3;
  else if (tag == "<inter>") m = 4;
  else if (tag.starts_with("<code128")) m = 5;
  else if (tag == "<code39>") m = 6;
  else if (tag == "<code93>") m = 7;
  else if (tag == "<upca>") m = 8;
  else if (tag == "<codabar>") m = 9;
  else if (tag == "<msi>") m = 10;
  else if (tag == "<code11>") m = 11;
  else return ACodigo;
  const TDAZoECFConfigBarras& c = fpPosPrinter.ConfigBarras;
  // Zero selects the default and other values are forced into range: a width of 1 becomes 2 and 8
  // becomes 5; a height of 0 becomes 50 and 300 becomes 200.
  const int w = c.LarguraLinha == 0 ? 2 : std::clamp(c.LarguraLinha, 2, 5);
  const int h = c.Altura == 0 ? 50 : std::clamp(c.Altura, 50, 200);
  // A zero byte ends the data, so the code itself must not contain one.
  return B({0x1B, 0x62}) + Chr(m) + Chr(w) + Chr(h) + Chr(c.MostrarCodigo ? 1 : 0) + ACodigo + Chr(0);
}

AnsiString TDAZoEscDaruma::ComandoQrCode(const AnsiString& ACodigo) {
  TDAZoConfigQRCode& q = fpPosPrinter.ConfigQRCode;
  int w = q.LarguraModulo == 0 ? 5 : std::clamp(q.LarguraModulo, 3, 7);
  // Outside levels 1 to 3 a zero byte is sent in place of the letter.
  char nivel = 0;
  if (q.ErrorLevel >= 1 && q.ErrorLevel <= 3) nivel = LetraNivelQrCode(q.ErrorLevel);
  if (ACodigo.size() > 256) {
    // A long code needs larger modules and a stated level.
    if (q.LarguraModulo < 4) q.LarguraModulo = 4;
    w = std::max(w, 4);
    if (nivel == 0) nivel = 'M';
  }
  // The length counts the width and level bytes too: a code of 300 bytes announces 302, sent as 2E
  // 01.
  return Concat(B({0x1B, 0x81}), LE2(static_cast<int>(ACodigo.size()) + 2), Chr(w), AnsiString(1, nivel), ACodigo);
}

AnsiString TDAZoEscDaruma::ComandoGaveta(int) { return B({0x1B, 0x70}); }

// The bytes are fixed, so key codes and scale factors in ConfigLogo have no effect.
AnsiString TDAZoEscDaruma::ComandoLogo() { return B({0x16, 0x08, 0x16, 0x09}); }

void TDAZoEscDaruma::LerStatus(TDAZoPosPrinterStatus& AStatus) {
  using enum TDAZoPosTipoStatus;
  try {
    AnsiString r = fpPosPrinter.TxRx(B({0x05}), 1);
    if (r.empty()) throw EPosPrinterException("Leitura Status, sem resposta");
    auto b = static_cast<unsigned char>(r[0]);
    if (Bit(b, 0)) AStatus.insert(stImprimindo);
    if (Bit(b, 3)) AStatus.insert(stErro);
    if (!Bit(b, 4)) AStatus.insert(stOffLine);
    if (Bit(b, 5)) AStatus.insert(stSemPapel);
    if (Bit(b, 7)) AStatus.insert(stTampaAberta);
    // The second query adds to the flags of the first, and the bits differ: an open cover is bit 7
    // set in the first answer but bit 4 clear in this one. If this query fails, the flags already
    // inserted stay beside stErroLeitura.
    r = fpPosPrinter.TxRx(B({0x1D, 0x05}), 1);
    if (r.empty()) throw EPosPrinterException("Leitura Status, sem resposta");
    b = static_cast<unsigned char>(r[0]);
    if (Bit(b, 0)) AStatus.insert(stPoucoPapel);
    if (Bit(b, 1)) AStatus.insert(stSemPapel);
    if (Bit(b, 3)) AStatus.insert(stOffLine);
    if (!Bit(b, 4)) AStatus.insert(stTampaAberta);
    if (Bit(b, 6)) AStatus.insert(stErro);
    if (Bit(b, 7)) AStatus.insert(stGavetaAberta);
  } catch (const std::exception&) {
    AStatus.insert(stErroLeitura);
  }
}

std::string TDAZoEscDaruma::LerInfo() {
  std::string info;
  auto linha = [&](const std::string& nome, const std::string& valor) { info += nome + "=" + valor + "\r\n"; };
  auto semPrimeiro = [](const AnsiString& r) { return r.empty() ? r : r.substr(1); };
  // n counts from 1, and a short answer gives an empty value instead of an exception.
  auto caractere = [](const AnsiString& r, size_t n) { return r.size() >= n ? r.substr(n - 1, 1) : std::string(); };
  linha("Fabricante", "Daruma");
  linha("Firmware", semPrimeiro(SemTerminador(fpPosPrinter.TxRx(B({0x1B, 0xC7}), 0x0D, 500, true))));
  linha("Modelo", semPrimeiro(SemTerminador(fpPosPrinter.TxRx(B({0x1B, 0xC3}), 0x0D, 500, true))));
  // The first character is kept here, unlike in the two answers above, so positions 9, 12 and 40
  // count from it.
  const AnsiString r = SemTerminador(fpPosPrinter.TxRx(B({0x1B, 0xE5}), 0x0D, 500, true));
  linha("Guilhotina", caractere(r, 9));
  const std::string colunas = caractere(r, 12);
  linha("Colunas", colunas == "1" ? "52" : colunas == "2" ? "34" : "48");
  linha("CodPage", caractere(r, 40));
  return info;
}
