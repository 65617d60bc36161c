/*
 * Prints through a POS printer component, with one class per model whose constructors here differ
 * only in their preset. They run Configurar, which joins the preset with the machine settings and
 * activates the component. The Add methods store text in the component's tag language, with the
 * caller's text escaped, and Imprimir sends it line by line or in blocks before cutting the paper.
 */
#include "devices/miniprinter/pos_mini_impressora.h"

#include <array>

#include "base/config_ini.h"
#include "platform/rtl/datetime.h"

namespace {

using enum TDAZoPosPrinterModelo;
using enum TDAZoPosPaginaCodigo;

// The tag of each barcode kind up to s2of5; the pdf kind has none (the component has no PDF417 tag).
constexpr std::array<const char*, 12> kTagsBarrasPos = {"ean13",   "ean8", "upca",   "code93", "code39", "codabar",
                                                     "msi",     "code11", nullptr, "code128", "inter", "std"};

}  // namespace

TPosPrinter::TPosPrinter() {
  DAZoPosPrinter = std::make_unique<TDAZoPosPrinter>();
  DAZoPosPrinter->VerificarImpressora = true;
}

TPosPrinter::~TPosPrinter() {
  // This also runs when Configurar raises in a model's constructor, since the base part is
  // complete by then.
  LimparBuf();
  // A port that fails to close must not end the program from a destructor.
  try {
    DAZoPosPrinter->Desativar();
  } catch (const std::exception&) {
  }
}

void TPosPrinter::Configurar(const TPreset& preset, const std::string* porta) {
  TimeSleep = preset.TimeSleep;
  PularLinha = preset.PularLinha;
  TMiniImpressora& config = TConfigIni::GetInstance().MiniImpressora();
  TDAZoPosPrinter& c = *DAZoPosPrinter;
  c.SetModelo(preset.Modelo);
  // A port passed by the caller wins; otherwise spooler presets take the printer's name and the
  // others the port from the settings.
  std::string p = porta ? *porta : (preset.Spooler ? config.Impressora() : config.Porta());
  if (preset.Spooler && p.compare(0, 4, "RAW:") != 0) p = "RAW:" + p;
  c.SetPorta(p);
  if (preset.PaginaDeCodigo != pcNone) c.PaginaDeCodigo = preset.PaginaDeCodigo;
  // Three cases: null takes the speed from the settings, as in "BAUD=9600"; an empty text leaves
  // the device as it is; other text is passed unchanged.
  if (!preset.Parametros) c.Device().SetParamsString("BAUD=" + std::to_string(config.BaudRate()));
  else if (*preset.Parametros) c.Device().SetParamsString(preset.Parametros);
  // KeyCode1 decides for the pair: 0 or more takes both codes from the settings, a negative value
  // takes both from the preset.
  const bool configurados = config.KeyCode1() >= 0;
  c.ConfigLogo.KeyCode1 = configurados ? config.KeyCode1() : preset.KeyCode1;
  c.ConfigLogo.KeyCode2 = configurados ? config.KeyCode2() : preset.KeyCode2;
  c.EspacoEntreLinhas = 40;
  c.Ativar();
}

void TPosPrinter::VerificarRetorno(int) {}

bool TPosPrinter::Imprimir(bool LimparBuffer) {
  return ImprimirBuffer(LimparBuffer, [this] {
    // The added blank lines go into a copy, so a kept buffer does not grow with each print.
    std::vector<std::string> linhas = lTexto;
    if (PularLinha) linhas.insert(linhas.end(), 5, " ");
    TDAZoPosPrinter& c = *DAZoPosPrinter;
    if (fLinhaALinha) {
      for (const std::string& linha : linhas) c.ImprimirLinha(linha);
    } else {
      EmBlocos(linhas, "\n", [&](const std::string& bloco, bool cheio) {
        if (cheio) Sleep(TimeSleep);
        c.Imprimir(bloco, false, true, true, 1);
      });
    }
    c.CortarPapel(false);
  });
}

void TPosPrinter::CarregarImagem(const std::string&) {}

void TPosPrinter::AddTexto(const std::string& Texto, const TFonteMiniImpressora* Fonte) {
  // Escaped before the wrapping, so the tags added below stay tags.
  std::string s = TDAZoPosPrinter::EscaparTexto(Texto);
  if (!Fonte) {
    lTexto.push_back(Envolver(s, "<ae>", "</ae>"));
    return;
  }
  const TFonteMiniImpressora& f = *Fonte;
  switch (f.Alinhamento) {
    case TAlinhamento::AEsquerda: s = Envolver(s, "<ae>", "</ae>"); break;
    case TAlinhamento::Centralizado: s = Envolver(s, "<ce>", "</ce>"); break;
    case TAlinhamento::ADireita: s = Envolver(s, "<ad>", "</ad>"); break;
  }
  if (f.Negrito) s = Envolver(s, "<n>", "</n>");
  if (f.Italico) s = Envolver(s, "<i>", "</i>");
  if (f.Sublinhado) s = Envolver(s, "<s>", "</s>");
  if (f.Densidade == TDensidade::Condensado) s = Envolver(s, "<c>", "</c>");
  else if (f.Densidade == TDensidade::Expandido) s = Envolver(s, "<e>", "</e>");
  if (f.DuplaAltura) s = Envolver(s, "<a>", "</a>");
  // The component's second font is switched on by "</fb>" and back by "</fa>".
  if (f.FonteElite) s = Envolver(s, "</fb>", "</fa>");
  lTexto.push_back(s);
}

void TPosPrinter::AddCodigoBarras(const std::string& CodigoBarras, TCodigoBarras Tipo) {
  const std::string codigo = TDAZoPosPrinter::EscaparTexto(CodigoBarras);
  if (!CodigoBarras.empty() && Tipo != TCodigoBarras::qrCode)
    lTexto.push_back("<barra_mostrar>1</barra_mostrar><barra_altura>80</barra_altura>");
  lTexto.push_back("</ce>");
  if (Tipo == TCodigoBarras::qrCode) {
    lTexto.push_back("<qrcode_tipo>2</qrcode_tipo><qrcode_largura>8</qrcode_largura><qrcode_error>0</qrcode_error>"
                     "<qrcode>" + codigo + "</qrcode>");
    return;
  }
  // The QR code has left by now, so the index stays within the 12 entries; pdf finds null and its
  // code goes in as plain text.
  const char* tag = kTagsBarrasPos[static_cast<size_t>(Tipo)];
  if (!tag) {
    lTexto.push_back(codigo);
    return;
  }
  lTexto.push_back(std::string("<n><") + tag + ">" + codigo + "</" + tag + "></n>");
}

void TPosPrinter::AddCorte() { lTexto.push_back("</corte_total>"); }

void TPosPrinter::AddImagem() { lTexto.push_back("</ce></logo></ae>"); }

void TPosPrinter::LimparBuf() { lTexto.clear(); }

void TPosPrinter::AbrirGaveta() {
  try {
    DAZoPosPrinter->AbrirGaveta(1);
  } catch (const std::exception& e) {
    throw EMiniImpressora(std::string("PosPrinter: Erro em AbrirGaveta\r") + e.what());
  }
}

namespace {

// Model table: dialect, pause, five blank lines, spooler port, device parameters, logo key codes, code page.
constexpr const char* kBaud = nullptr;
constexpr const char* kDtr38400 = "BAUD=38400 HANDSHAKE=DTR/DSR";
constexpr const char* kDtr115200 = "BAUD=115200 HANDSHAKE=DTR/DSR";

}  // namespace

// Both constructors run Configurar with the same preset; only the second passes a port. The values
// must follow the field order of TPreset, since they initialize it by position.
#define VELMORA_PRESET(Classe, ...)                                                     \
  Classe::Classe() { Configurar(TPreset{__VA_ARGS__}, nullptr); }                          \
  Classe::Classe(const std::string& Porta) { Configurar(TPreset{__VA_ARGS__}, &Porta); }
// Here that means a pause of 50, no blank lines, port and speed from the settings, logo codes 32
// and 32 unless the settings have their own, and the code page left alone.
VELMORA_PRESET(TBematechPos, ppEscBematech, 50, false, false, kBaud, 32, 32, pcNone)
VELMORA_PRESET(TSpooler, ppEscPosEpson, 150, true, true, "", 48, 48, pcNone)
VELMORA_PRESET(TEpsonPos, ppEscPosEpson, 150, true, false, kDtr38400, 32, 32, pcNone)
VELMORA_PRESET(TDarumaPos, ppEscDaruma, 0, true, false, kBaud, 1, 0, pc1252)
VELMORA_PRESET(TElginSpooler, ppEscPosEpson, 150, true, true, "", 48, 48, pcNone)
VELMORA_PRESET(TElginPos, ppEscPosEpson, 150, true, false, kDtr38400, 48, 48, pcNone)
VELMORA_PRESET(TTancaPos, ppEscPosEpson, 150, true, false, kDtr115200, 1, 0, pcNone)
#undef VELMORA_PRESET
