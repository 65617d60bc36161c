/*
 * Turns receipt text with tags into printer bytes and sends them to the device. Imprimir joins the
 * buffered lines with its own text, converts the code page and line breaks, and lets the tag
 * processor call back into TraduzirTag and TraduzirTagBloco, which ask the current dialect for the
 * commands. EnviarStringDevice then opens the port when needed, puts the initialisation in front
 * and writes; ready-made commands reach it through ImprimirCmd. Font state, block settings and the
 * flag for a prepared printer live in the component and outlast a single print.
 */
#include "devices/posprinter/pos_printer.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <filesystem>

#include "devices/posprinter/dialects/dialect_factory.h"
#include "devices/posprinter/dialects/pos_printer_hook.h"
#include "dfe/date_encoding.h"
#include "dfe/text_number.h"
#include "dfe/xml_routines.h"
#include "platform/crypto/openssl_util.h"
#include "platform/rtl/datetime.h"
#include "platform/rtl/text.h"

using enum TDAZoPosTipoFonte;

namespace {

// RegistrarTags pairs this list with help texts by position, and TraduzirTagBloco uses it to
// recognise barcode blocks, so a new tag needs its help text at the same place.
const std::vector<std::string> kTagsCodBarras = {"<ean8>",  "<ean13>",    "<std>",      "<inter>",    "<code11>",
                                                 "<code39>", "<code93>",  "<code128>",  "<upca>",     "<upce>",
                                                 "<codabar>", "<msi>",    "<code128a>", "<code128b>", "<code128c>"};

// A reset keeps only the normal font and font B.
void ZerarFonte(TDAZoPosFonte& fonte) {
  // Has to be read before the set is overwritten.
  const bool fonteB = fonte.contains(ftFonteB);
  fonte = {ftNormal};
  if (fonteB) fonte.insert(ftFonteB);
}

bool NaLista(const std::vector<std::string>& lista, const std::string& valor) {
  return std::find(lista.begin(), lista.end(), valor) != lista.end();
}

// The content as an integer, or nothing when it is not one.
bool LerInteiro(const std::string& texto, int& valor) {
  // Leaves valor untouched on failure. Callers rely on this when they pass a setting directly:
  // "12a", an empty text or a number too large for int keeps the old value.
  std::string t = Trim(texto);
  if (t.empty()) return false;
  const char* inicio = t.data();
  // from_chars accepts a minus sign but no plus sign.
  if (*inicio == '+') ++inicio;
  int lido = 0;
  auto [fim, erro] = std::from_chars(inicio, t.data() + t.size(), lido);
  if (erro != std::errc() || fim != t.data() + t.size()) return false;
  valor = lido;
  return true;
}

// Accepts true and false in any case, or a number, where everything but 0 is true. Other text
// returns false and leaves valor as it was.
bool LerBooleano(const std::string& texto, bool& valor) {
  std::string t = LowerCase(Trim(texto));
  if (t == "true") { valor = true; return true; }
  if (t == "false") { valor = false; return true; }
  int n = 0;
  if (!LerInteiro(t, n)) return false;
  valor = n != 0;
  return true;
}

// A negative count gives an empty text; cast to size_t it would become enormous.
std::string Repetir(char c, int n) { return n > 0 ? std::string(static_cast<size_t>(n), c) : std::string(); }

// "dd/mm hh:nn:ss:zzz", or with the year "dd/mm/yy hh:nn:ss:zzz".
std::string DataHora(bool comAno) {
  TDateParts d;
  TTimeParts t;
  DecodeDateTime(Now(), d, t);
  char buf[64];
  if (comAno)
    std::snprintf(buf, sizeof buf, "%02d/%02d/%02d %02d:%02d:%02d:%03d", d.day, d.month, d.year % 100, t.hour,
                  t.minute, t.second, t.millisecond);
  else
    std::snprintf(buf, sizeof buf, "%02d/%02d %02d:%02d:%02d:%03d", d.day, d.month, t.hour, t.minute, t.second,
                  t.millisecond);
  return buf;
}

}  // namespace

std::string NomeModelo(TDAZoPosPrinterModelo modelo) {
  // Indexed by the enum's value, so the names must keep the enum's order and a new model needs its
  // entry here.
  static const char* const nomes[] = {"ppTexto",      "ppEscPosEpson", "ppEscBematech", "ppEscDaruma", "ppEscVox",
                                      "ppEscDiebold", "ppEscEpsonP2",  "ppCustomPos",   "ppEscPosStar", "ppEscZJiang",
                                      "ppEscGPrinter", "ppEscDatecs",  "ppExterno"};
  return nomes[static_cast<int>(modelo)];
}

int NumeroPaginaCodigo(TDAZoPosPaginaCodigo pagina) {
  switch (pagina) {
    case TDAZoPosPaginaCodigo::pc437: return 437;
    case TDAZoPosPaginaCodigo::pc850: return 850;
    case TDAZoPosPaginaCodigo::pc852: return 852;
    case TDAZoPosPaginaCodigo::pc860: return 860;
    case TDAZoPosPaginaCodigo::pcUTF8: return 65001;
    case TDAZoPosPaginaCodigo::pc1252: return 1252;
    case TDAZoPosPaginaCodigo::pcNone: break;
  }
  // 0 stands for no code page and makes CodificarPaginaDeCodigo remove the accents instead.
  return 0;
}

// ---- the plain-text dialect ----

TDAZoPosPrinterClass::TDAZoPosPrinterClass(TDAZoPosPrinter& AOwner) : fpPosPrinter(AOwner) {}

void TDAZoPosPrinterClass::AntesDecodificar(AnsiString&) {}
void TDAZoPosPrinterClass::AdicionarBlocoResposta(const AnsiString&) {}
void TDAZoPosPrinterClass::DepoisDecodificar(AnsiString&) {}
// Returning false hands the tag back to the component, which then applies its own translation. The
// same holds for blocks.
bool TDAZoPosPrinterClass::TraduzirTag(const AnsiString&, AnsiString&) { return false; }
bool TDAZoPosPrinterClass::TraduzirTagBloco(const AnsiString&, const AnsiString&, AnsiString&) { return false; }
// Without barcode commands the content itself is printed as text, and so is a QR code's.
AnsiString TDAZoPosPrinterClass::ComandoCodBarras(const std::string&, const AnsiString& ACodigo) { return ACodigo; }
AnsiString TDAZoPosPrinterClass::ComandoQrCode(const AnsiString& ACodigo) { return ACodigo; }

AnsiString TDAZoPosPrinterClass::ComandoEspacoEntreLinhas(int Espacos) {
  // 0 means the printer's default spacing, which has a command of its own and takes no parameter.
  if (Espacos == 0) return Cmd.EspacoEntreLinhasPadrao;
  if (Cmd.EspacoEntreLinhas.empty()) return {};
  // The parameter is a single byte, so 300 would go out as 44.
  return Cmd.EspacoEntreLinhas + static_cast<char>(Espacos & 0xFF);
}

AnsiString TDAZoPosPrinterClass::ComandoPaginaCodigo(TDAZoPosPaginaCodigo) { return {}; }
AnsiString TDAZoPosPrinterClass::ComandoGaveta(int) { return {}; }

// EnviarStringDevice searches outgoing data for exactly this string, so the result must stay the
// same as long as the settings do.
AnsiString TDAZoPosPrinterClass::ComandoInicializa() {
  return ComandoEspacoEntreLinhas(fpPosPrinter.EspacoEntreLinhas) + ComandoPaginaCodigo(fpPosPrinter.PaginaDeCodigo);
}

AnsiString TDAZoPosPrinterClass::ComandoPuloLinhas(int NLinhas) {
  AnsiString r;
  // Each skipped line holds one blank before its break.
  for (int i = 0; i < NLinhas; ++i) r += " " + Cmd.PuloDeLinha;
  return r;
}

AnsiString TDAZoPosPrinterClass::ComandoFonte(TDAZoPosTipoFonte TipoFonte, bool Ligar) {
  switch (TipoFonte) {
    case ftCondensado: return Ligar ? Cmd.LigaCondensado : Cmd.DesligaCondensado;
    case ftExpandido: return Ligar ? Cmd.LigaExpandido : Cmd.DesligaExpandido;
    case ftNegrito: return Ligar ? Cmd.LigaNegrito : Cmd.DesligaNegrito;
    case ftSublinhado: return Ligar ? Cmd.LigaSublinhado : Cmd.DesligaSublinhado;
    case ftInvertido: return Ligar ? Cmd.LigaInvertido : Cmd.DesligaInvertido;
    case ftItalico: return Ligar ? Cmd.LigaItalico : Cmd.DesligaItalico;
    // Font B has no "off" command; switching it off selects font A.
    case ftFonteB: return Ligar ? Cmd.FonteB : Cmd.FonteA;
    case ftAlturaDupla: return Ligar ? Cmd.LigaAlturaDupla : Cmd.DesligaAlturaDupla;
    case ftNormal: break;
  }
  return {};
}

AnsiString TDAZoPosPrinterClass::ComandoConfiguraModoPagina() { return {}; }
AnsiString TDAZoPosPrinterClass::ComandoPosicionaModoPagina(TDAZoPoint) { return {}; }
AnsiString TDAZoPosPrinterClass::ComandoCarregaCheque(bool, int) { return {}; }
AnsiString TDAZoPosPrinterClass::ComandoEjetarCheque() { return {}; }
void TDAZoPosPrinterClass::Configurar() {}
void TDAZoPosPrinterClass::LerStatus(TDAZoPosPrinterStatus&) {}
std::string TDAZoPosPrinterClass::LerInfo() { return {}; }
AnsiString TDAZoPosPrinterClass::ComandoLerCMC7(int) { return {}; }
std::string TDAZoPosPrinterClass::LeituraCheque() { return {}; }
AnsiString TDAZoPosPrinterClass::ComandoImprimirImagemRasterStr(const AnsiString&, int, int) { return {}; }
AnsiString TDAZoPosPrinterClass::ComandoLogo() { return {}; }
AnsiString TDAZoPosPrinterClass::ComandoGravarLogoRasterStr(const AnsiString&, int, int) { return {}; }
AnsiString TDAZoPosPrinterClass::ComandoApagarLogo() { return {}; }

// An empty name gives an empty raster, which the callers turn into an empty command, while a name
// without a file raises.
TDAZoRaster TDAZoPosPrinterClass::ArquivoImagemToRasterStr(const std::string& ArquivoImagem) {
  if (Trim(ArquivoImagem).empty()) return {};
  // With the error code argument the test doesn't throw; a path that can't be examined counts as
  // not found.
  std::error_code erro;
  if (!std::filesystem::is_regular_file(ArquivoImagem, erro))
    throw EPosPrinterException("Arquivo: " + ArquivoImagem + " não encontrado");
  report::TBitmap imagem;
  imagem.LoadFromFile(ArquivoImagem);
  // Inverted at threshold 127, so that dark pixels become printed dots.
  return BitmapParaRaster(imagem, true, 127);
}

AnsiString TDAZoPosPrinterClass::ComandoImprimirImagemArquivo(const std::string& ArquivoImagem) {
  const TDAZoRaster r = ArquivoImagemToRasterStr(ArquivoImagem);
  return r.Raster.empty() ? AnsiString() : ComandoImprimirImagemRasterStr(r.Raster, r.Largura, r.Altura);
}

AnsiString TDAZoPosPrinterClass::ComandoImprimirImagemStream(const AnsiString& ABMPStream) {
  // Inverted because the raster marks a printed dot with 1. Data that isn't a one-bit BMP raises
  // here, so no test for an empty raster follows.
  const TDAZoRaster r = BMPMonocromaticoParaRaster(ABMPStream, true);
  return ComandoImprimirImagemRasterStr(r.Raster, r.Largura, r.Altura);
}

AnsiString TDAZoPosPrinterClass::ComandoGravarLogoArquivo(const std::string& ArquivoImagem) {
  const TDAZoRaster r = ArquivoImagemToRasterStr(ArquivoImagem);
  return r.Raster.empty() ? AnsiString() : ComandoGravarLogoRasterStr(r.Raster, r.Largura, r.Altura);
}

AnsiString TDAZoPosPrinterClass::ComandoGravarLogoStream(const AnsiString& ABMPStream) {
  const TDAZoRaster r = BMPMonocromaticoParaRaster(ABMPStream, true);
  return ComandoGravarLogoRasterStr(r.Raster, r.Largura, r.Altura);
}

// ---- the component ----

namespace {
std::unique_ptr<TDAZoPosPrinterClass> NovoDialetoTexto(TDAZoPosPrinter& dono) {
  auto d = std::make_unique<TDAZoPosPrinterClass>(dono);
  // Plain text has no narrower or wider font, so both ratios of 1 keep the normal number of
  // columns.
  d->RazaoColunaFonte.Condensada = 1.0;
  d->RazaoColunaFonte.Expandida = 1.0;
  return d;
}
}  // namespace

TDAZoPosPrinter::TDAZoPosPrinter() : fDevice(std::make_unique<TDAZoDevice>()) {
  // Held as a raw pointer because it may also point to an external dialect, which the component
  // doesn't own.
  fPosPrinter = NovoDialetoTexto(*this).release();
  RegistrarTags();
  // The callbacks look up fPosPrinter at each call, so they stay valid when the model changes.
  fTagProcessor.OnTraduzirTag = [this](const AnsiString& t, AnsiString& r) { TraduzirTag(t, r); };
  fTagProcessor.OnTraduzirTagBloco = [this](const AnsiString& t, const AnsiString& c, AnsiString& r) {
    TraduzirTagBloco(t, c, r);
  };
  fTagProcessor.OnAdicionarBlocoResposta = [this](const AnsiString& c) { fPosPrinter->AdicionarBlocoResposta(c); };
}

TDAZoPosPrinter::~TDAZoPosPrinter() {
  LiberarHook();
  LiberarDialeto();
}

void TDAZoPosPrinter::LiberarDialeto() {
  // An external dialect belongs to the caller and is never deleted here; any other was released
  // from a unique_ptr into this pointer and must be.
  if (fPosPrinter != fModeloExterno) delete fPosPrinter;
  fPosPrinter = nullptr;
}

// Names and help texts are parallel lists, and the last argument says whether the tag encloses a
// block. Inserting a name without its help text would shift the rest of that group.
void TDAZoPosPrinter::RegistrarTags() {
  fTagProcessor.AddTags({"<e>", "</e>", "<a>", "</a>", "<n>", "</n>", "<s>", "</s>", "<c>", "</c>", "<i>", "</i>",
                         "</fn>"},
                        {"Liga Expandido", "Desliga Expandido", "Liga Altura Dupla", "Desliga Altura Dupla",
                         "Liga Negrito", "Desliga Negrito", "Liga Sublinhado", "Desliga Sublinhado",
                         "Liga Condensado", "Desliga Condensado", "Liga Italico", "Desliga Italico", "Fonte Normal"},
                        false);
  fTagProcessor.AddTags({"</fa>", "</fb>", "<in>", "</in>", "</ae>", "</ce>", "</ad>"},
                        {"Liga Fonte Tipo A (normal)", "Liga Fonte Tipo B (condensada)",
                         "Liga Fonte Invertida (Fundo Preto)", "Desliga Fonte Invertida",
                         "Liga Alinhamento a Esquerda", "Liga Alinhamento ao Centro", "Liga Alinhamento a Direita"},
                        false);
  fTagProcessor.AddTags({"</linha_simples>", "</linha_dupla>", "</pular_linhas>"},
                        {"Imprime Linha Simples", "Imprime Linha Dupla",
                         "Pula N Linhas de acordo com propriedade do componente"},
                        false);
  fTagProcessor.AddTags(
      {"</logo>", "</corte>", "</corte_parcial>", "</corte_total>", "</abre_gaveta>", "</beep>", "</zera>", "</lf>",
       "</cr>", "</reset>"},
      {"Imprime Logotipo já gravado na Impressora (use utilitário do fabricante)",
       "Efetua Corte, conforme configuração de \"TipoCorte\"",
       "Efetua Corte Parcial no Papel (não disponivel em alguns modelos)", "Efetua Corte Total no papel",
       "Aciona a abertura da Gaveta de Dinheiro", "Emite um Beep na Impressora (não disponivel em alguns modelos)",
       "Reseta as configurações de Fonte Alinhamento.<LF>Ajusta Página de Código e Espaço entre Linhas",
       "Pula para a própxima linha", "Retorna para o Inicio da Linha", "Reseta as configurações de Fonte Alinhamento"},
      false);
  fTagProcessor.AddTags({"<ad>", "<ae>", "<ce>"},
                        {"Texto Alinhado a Direita", "Texto Alinhado a Esquerda", "Texto Centralizado"}, true);
  std::vector<std::string> barras = kTagsCodBarras;
  barras.push_back("<qrcode>");
  fTagProcessor.AddTags(
      barras,
      {"Cod.Barras EAN8 - 7 numeros e 1 dig.verificador", "Cod.Barras EAN13 - 12 numeros e 1 dig.verificador",
       "Cod.Barras \"Standard 2 of 5\" - apenas números, tamanho livre",
       "Cod.Barras \"Interleaved 2 of 5\" - apenas números, tamanho PAR",
       "Cod.Barras Code11 - apenas números, tamanho livre",
       "Cod.Barras Code39 - Aceita: 0..9,A..Z, ,$,%,*,+,-,.,/, tamanho livre",
       "Cod.Barras Code93 - Aceita: 0..9,A..Z,-,., ,$,/,+,%, tamanho livre",
       "Cod.Barras Code128 - Todos os caracteres ASCII, tamanho livre",
       "Cod.Barras UPCA - 11 numeros e 1 dig.verificador", "Cod.Barras UPCE - 11 numeros e 1 dig.verificador",
       "Cod.Barras CodaBar - Aceita: 0..9,A..D,a..d,$,+,-,.,/,:, tamanho livre",
       "Cod.Barra MSI - Apenas números, 1 dígito verificador", "Cod.Barras Code128 - Subtipo A",
       "Cod.Barras Code128 - Subtipo B (padrão) = <code128>",
       "Cod.Barras Code128 - Subtipo C (informar valores em BCD)", "Cod.Barras QrCode"},
      true);
  // Keeps each name next to its own help and block flag, since simple and block tags are mixed in
  // this group.
  struct TUnica {
    const char* nome;
    bool bloco;
    const char* ajuda;
  };
  static const TUnica unicas[] = {
      {"<abre_gaveta>", true, "Abertura de Gaveta Específica (1 ou 2)"},
      {"<barra_mostrar>", true, "Configura se deve exibir conteudo abaixo do Cod.Barras: 0-NAO; 1-SIM"},
      {"<barra_largura>", true, "Configura a Largura das Barras do Cod.Barras: 0 a 5. (0=default)"},
      {"<barra_altura>", true, "Configura a Altura do Cod.Barras: 0 a 255. (0=default)"},
      {"<qrcode>", true, "Imprime QRCode de acordo com \"ConfigQRCode\""},
      {"<qrcode_tipo>", true, "Configura o Tipo de QRCode: 1,2"},
      {"<qrcode_largura>", true, "Configura a Largura do QRCode: 1 a 16"},
      {"<qrcode_error>", true, "Configura o Error Level do QRCode: 0 a 3"},
      {"<bmp>", true,
       "Imprime Imagem BMP monocromática. Conteúdo pode ser: Path da Imagem, Stream em Base64 ou AscII Art (0 e 1)"},
      {"<mp>", false, "Liga Modo de Impressão em Página (em memória)"},
      {"</mp>", false, "Desliga Modo de Impressão Página (em memória)"},
      {"</mp_imprimir>", false, "Comanda a Impressão da Página na memória"},
      {"<mp_direcao>", true,
       "Direção Texto no Modo Página: 0-Esquerda/Direta, 1-Topo/Baixo, 2-Direita/Esquerda, 3-Baixo/Topo"},
      {"<mp_esquerda>", true, "Posição Inicial Horizontal Modo Página (Esquerda)"},
      {"<mp_topo>", true, "Posição Inicial Vertical Modo Página (Topo)"},
      {"<mp_largura>", true, "Largura da Região no Modo Página"},
      {"<mp_altura>", true, "Altura da Região no Modo Página"},
      {"<mp_espaco>", true, "Espaço entre Linhas na Região no Modo Página"},
      {"</mp_configurar>", false, "Envia a configuração de Coordenadas da Região e direção do Modo Página"},
      {"<mp_pos>", true, "Define Posição X,Y no Modo Página"},
      {"<logo_imprimir>", true, "Configura a Impressão ou não do Logo Tipo: 0-NÃO, 1-SIM (default = 1)"},
      {"<logo_kc1>", true, "Configura a posição KC1 do Logo a ser impresso. Ex: 0=48"},
      {"<logo_kc2>", true, "Configura a posição KC2 do Logo a ser impresso. Ex: 1=49"},
      {"<logo_fatorx>", true, "Configura o aumento Horizonal do Logo, de 1 a 4"},
      {"<logo_fatory>", true, "Configura o aumento Vertical do Logo, de 1 a 4"},
      {"<ignorar_tags>", true, "Ignora todas as Tags contidas no Bloco"},
      // The escape: a literal "<" that outside text can carry without opening a tag.
      {"</lt>", false, "Imprime o caractere <"},
  };
  for (const TUnica& u : unicas) fTagProcessor.AddTags({u.nome}, {u.ajuda}, u.bloco);
}

int TDAZoPosPrinter::ColunasFonteCondensada() const {
  // Rounds down, so a column that fits only in part isn't counted: 48 columns at a ratio of 1.8
  // give 26.
  return static_cast<int>(std::trunc(ColunasFonteNormal / fPosPrinter->RazaoColunaFonte.Condensada));
}

int TDAZoPosPrinter::ColunasFonteExpandida() const {
  return static_cast<int>(std::trunc(ColunasFonteNormal / fPosPrinter->RazaoColunaFonte.Expandida));
}

// Follows the font tags already translated, so a ruled line after <c> is as long as the condensed
// font allows. Condensed wins when both widths are on.
int TDAZoPosPrinter::Colunas() const {
  if (fFonteStatus.contains(ftCondensado)) return ColunasFonteCondensada();
  if (fFonteStatus.contains(ftExpandido)) return ColunasFonteExpandida();
  return ColunasFonteNormal;
}

void TDAZoPosPrinter::GravarLog(const std::string& AString, bool Traduz, bool AdicionaTempo) {
  std::string linha = Traduz ? TraduzirControles(AString) : AString;
  bool tratado = false;
  // The handler sees the line before the time is added and can keep it out of the file by setting
  // tratado. The file is written by the global function of the same name.
  if (OnGravarLog) OnGravarLog(linha, tratado);
  if (tratado || ArqLOG.empty()) return;
  if (AdicionaTempo) linha = "-- " + DataHora(false) + " - " + linha;
  ::GravarLog(ArqLOG, linha);
}

void TDAZoPosPrinter::AdicionarLinhaBuffer(const std::string& linha) {
  fBuffer.push_back(linha);
  // With LinhasBuffer 5 the sixth line sends all six. At 0 the buffer grows until something
  // prints.
  if (LinhasBuffer > 0 && static_cast<int>(fBuffer.size()) > LinhasBuffer) {
    GravarLog("Esvaziando Buffer: " + std::to_string(fBuffer.size()) + " linhas");
    Imprimir("", false, true, true, 1);
  }
}

std::string TDAZoPosPrinter::EscaparTexto(const std::string& AString) {
  // The reverse is the </lt> case of TraduzirTag: "a<b" becomes "a</lt>b" here and prints as
  // "a<b".
  return SubstituirTextoRapido(AString, "<", "</lt>", true, false);
}

// The order matters: the hook must exist before a library port is opened, the USB check may still
// change the model, and only then is the port opened and the dialect configured.
void TDAZoPosPrinter::Ativar() {
  if (fAtivo) return;
  const std::string linha = "\r\n" + Repetir('-', 80) + "\r\n";
  // 82 characters are the line break and the 80 dashes without the closing break, so the title
  // follows the dashes on the same line.
  std::string bloco = linha.substr(0, 82) + "ATIVAR - " + DataHora(true) + "\r\n" +
                      "  - Modelo.: " + fPosPrinter->ModeloStr + "\r\n" +
                      "  - TimeOut: " + std::to_string(fDevice->TimeOut()) + "\r\n" +
                      "  - Porta..: " + fDevice->Porta() + "\r\n" +
                      "  - Tipo...: " + NomeTipoDispositivo(fDevice->DeviceType()).substr(2);
  if (fDevice->IsSerialPort()) bloco += "\r\n  - Params.: " + fDevice->DeviceToString(false);
  GravarLog(bloco + linha, false, false);

  // A failed activation leaves the component inactive, the device closed and the hook dropped.
  struct TDesfazer {
    TDAZoPosPrinter& p;
    // Set only after Configurar has succeeded, so an exception at an earlier step runs the
    // clean-up.
    bool concluida = false;
    ~TDesfazer() {
      if (concluida) return;
      p.fAtivo = false;
      p.fDevice->Desativar();
      p.LiberarHook();
    }
  } desfazer{*this};
  if (fDevice->IsDLLPort()) AtivarHook();
  else LiberarHook();

  // Both start at values that pass the tests below, so a port where detection finds nothing keeps
  // the chosen model.
  TDAZoUSBHardwareType tipo = TDAZoUSBHardwareType::htPOSPrinter;
  int protocolo = 0;
  fDevice->DetectarTipoEProtocoloDispositivoUSB(tipo, protocolo);
  if (static_cast<int>(tipo) > static_cast<int>(TDAZoUSBHardwareType::htPOSPrinter))
    throw EPosPrinterException("Porta: " + fDevice->Porta() + " não está conectada a uma Impressora");
  // The detected protocol is used as a model number; 0 and anything from ppExterno on are ignored.
  // SetModelo would deactivate an active component, which is why this comes before fAtivo is set.
  if (protocolo > 0 && protocolo < static_cast<int>(TDAZoPosPrinterModelo::ppExterno))
    SetModelo(static_cast<TDAZoPosPrinterModelo>(protocolo));

  fDevice->Ativar();
  // Set before Configurar, so that a dialect calling back into Ativar returns at once.
  fAtivo = true;
  fPosPrinter->Configurar();
  desfazer.concluida = true;
  // The printer may have been switched off or exchanged, so the initialisation has to go out again
  // with the first data.
  fInicializada = false;
  // -2 means not asked yet; LerCapacidades later stores -1, 0 or 1.
  TemGuilhotina = TemCheque = TemAutenticacao = TemMICR = -2;
}

void TDAZoPosPrinter::Desativar() {
  if (!fAtivo) return;
  const std::string linha = "\r\n" + Repetir('-', 80) + "\r\n";
  GravarLog(linha + "DESATIVAR - " + DataHora(true) + linha, false, false);
  fDevice->Desativar();
  fAtivo = false;
  fInicializada = false;
  TemGuilhotina = TemCheque = TemAutenticacao = TemMICR = -2;
}

// Builds the new dialect before the old one is deleted, so a failure leaves a usable dialect in
// place, although the component has by then been deactivated.
void TDAZoPosPrinter::SetModelo(TDAZoPosPrinterModelo AValue) {
  if (AValue == fModelo) return;
  if (fAtivo) Desativar();
  GravarLog("SetModelo(" + NomeModelo(AValue) + ")");
  using enum TDAZoPosPrinterModelo;
  if (AValue == ppExterno && !fModeloExterno) throw EPosPrinterException("Nenhum Modelo Externo atribuído");
  std::unique_ptr<TDAZoPosPrinterClass> novo;
  if (AValue == ppTexto) novo = NovoDialetoTexto(*this);
  else if (AValue != ppExterno) novo = CriarDialeto(AValue, *this);
  // Leaving the external dialect gives back the send handler that SetModeloExterno put aside.
  if (fPosPrinter == fModeloExterno && fModeloExterno) OnEnviarStringDevice = fOnEnviarStringDeviceSalvo;
  LiberarDialeto();
  // novo is empty only for ppExterno, where the caller's object takes over.
  fPosPrinter = novo ? novo.release() : fModeloExterno;
  fModelo = AValue;
}

// The caller keeps ownership of AValue and must keep it alive while it is in use. Null switches to
// the plain-text model.
void TDAZoPosPrinter::SetModeloExterno(TDAZoPosPrinterClass* AValue) {
  if (AValue == fModeloExterno && fModelo == TDAZoPosPrinterModelo::ppExterno) return;
  GravarLog("SetModeloExterno()");
  if (!AValue) {
    SetModelo(TDAZoPosPrinterModelo::ppTexto);
    return;
  }
  if (fAtivo) Desativar();
  // Skipped when one external dialect replaces another: the handler saved the first time is still
  // the owner's, and the old dialect isn't ours to delete.
  if (fPosPrinter != fModeloExterno) {
    // Keep the owner's handler so that dropping the external dialect gives it back.
    fOnEnviarStringDeviceSalvo = OnEnviarStringDevice;
    delete fPosPrinter;
  }
  fModeloExterno = AValue;
  fPosPrinter = AValue;
  fModelo = TDAZoPosPrinterModelo::ppExterno;
  // Configured at once, whereas the built-in dialects are configured in Ativar.
  fPosPrinter->Configurar();
}

AnsiString TDAZoPosPrinter::CodificarPaginaDeCodigo(const std::string& ATexto) const {
  int pagina = NumeroPaginaCodigo(PaginaDeCodigo);
  if (pagina == 0) return TirarAcentos(ATexto);
  // The text goes through the Windows-1252 form first, even when the target page is UTF-8.
  return ConverterPaginaCodigo(TextoParaAnsi(TextoCompativelAnsi(ATexto)), pagina, 1252);
}

// Buffered lines come first, then AString. Everything up to the status check can raise before a
// byte of the receipt is sent.
void TDAZoPosPrinter::Imprimir(const std::string& AString, bool PulaLinha, bool DecodificarTags,
                               bool CodificarPagina, int Copias) {
  AnsiString texto;
  try {
    // With ControlePorta an inactive component is activated on demand; without it the caller must
    // have done so.
    if (!ControlePorta && !fAtivo) throw EPosPrinterException("Não está Ativo");
    if (!fAtivo) Ativar();
    if (VerificarImpressora) {
      TDAZoPosPrinterStatus st = LerStatusImpressora(1);
      using enum TDAZoPosTipoStatus;
      // Only the first match is reported, so an open lid hides a missing roll of paper.
      std::string problema;
      if (st.contains(stTampaAberta)) problema = "com Tampa Aberta";
      else if (st.contains(stSemPapel)) problema = "Sem Papel";
      else if (st.contains(stOffLine)) problema = "Desligada";
      else if (st.contains(stErro)) problema = "em Erro";
      if (!problema.empty()) throw EPosPrinterException("Impressora " + problema);
    }
  } catch (...) {
    // Drops the pending lines, which would otherwise be printed at the head of the next receipt.
    fBuffer.clear();
    throw;
  }
  for (const std::string& linha : fBuffer) texto += linha + fPosPrinter->Cmd.PuloDeLinha;
  // Emptied before sending, so a failed transmission isn't repeated by the next print.
  fBuffer.clear();
  texto += AString;

  GravarLog("Imprimir, Copias:" + std::to_string(Copias) + ", DecodificarTags:" + (DecodificarTags ? "SIM" : "NAO") +
            ", TraduzirTags:" + (TraduzirTags() ? "SIM" : "NAO"));
  GravarLog(texto, true);

  // Must come before the tags are decoded: the commands they produce are raw bytes that a
  // conversion could alter.
  if (CodificarPagina) texto = CodificarPaginaDeCodigo(texto);

  const AnsiString& lf = fPosPrinter->Cmd.PuloDeLinha;
  // The pair is replaced before the single characters. For a dialect that breaks with "\n",
  // "a\r\nb" becomes one break; starting with "\r" would make two.
  if (lf != "\r\n") texto = SubstituirTextoRapido(texto, "\r\n", lf, true, false);
  if (lf != "\r") texto = SubstituirTextoRapido(texto, "\r", lf, true, false);
  if (lf != "\n") texto = SubstituirTextoRapido(texto, "\n", lf, true, false);
  if (PulaLinha) texto += lf;

  if (DecodificarTags) {
    // Both calls give the dialect the whole text, once with its tags and once with the finished
    // commands.
    fPosPrinter->AntesDecodificar(texto);
    texto = fTagProcessor.DecodificarTagsFormatacao(texto);
    fPosPrinter->DepoisDecodificar(texto);
  }
  // The tags are decoded once and the same bytes go out for each copy. With ControlePorta the port
  // is opened and closed again every time.
  for (int i = 0; i < Copias; ++i) EnviarStringDevice(texto);
}

void TDAZoPosPrinter::ImprimirLinha(const std::string& AString) { Imprimir(AString, true, true, true, 1); }

void TDAZoPosPrinter::ImprimirCmd(const AnsiString& AString) {
  // Sends the buffered lines first, so the command takes effect after them and not before.
  if (!fBuffer.empty()) Imprimir("", false, true, true, 1);
  EnviarStringDevice(AString);
}

// Empty data returns before the port is touched, so a command the dialect lacks costs nothing.
void TDAZoPosPrinter::EnviarStringDevice(AnsiString AString) {
  if (AString.empty()) return;
  if (!fDevice->Ativo()) {
    GravarLog("Ativando a porta: " + fDevice->Porta());
    fDevice->Ativar();
  }
  // The first data after activation carries the initialisation in front, unless the data already
  // contains it, as after </zera>. A bare Zera command goes out alone and leaves the flag false,
  // because the reset would undo whatever stood before it.
  if (!fInicializada) {
    AnsiString inicializa = fPosPrinter->ComandoInicializa();
    if (inicializa.empty() || AString.find(inicializa) != AnsiString::npos) {
      fInicializada = true;
    } else if (AString != fPosPrinter->Cmd.Zera) {
      GravarLog("EnviarStringDevice - Inicializando: " + inicializa, true);
      AString = inicializa + AString;
      fInicializada = true;
    }
  }
  // Used on success and on failure alike, so ControlePorta never leaves the port open. On ports
  // other than serial, closing also means the next data is initialised again.
  auto fecharPorta = [this] {
    if (!ControlePorta) return;
    GravarLog("Desativando a porta: " + fDevice->Porta());
    fDevice->Desativar();
    if (!fDevice->IsSerialPort()) fInicializada = false;
  };
  try {
    bool tratado = false;
    // A handler that sets tratado replaces the write to the device; the port has been opened by
    // then all the same.
    if (OnEnviarStringDevice) OnEnviarStringDevice(AString, tratado);
    if (tratado) {
      GravarLog("OnEnviarStringDevice(" + AString + ")", true);
    } else {
      GravarLog("EnviarStringDevice(" + AString + ")", true);
      fDevice->EnviaString(AString);
    }
  } catch (...) {
    fecharPorta();
    throw;
  }
  fecharPorta();
}

void TDAZoPosPrinter::TraduzirTag(const AnsiString& ATag, AnsiString& TagTraduzida) {
  TagTraduzida.clear();
  // An unsupported tag disappears from the text, and the font state below isn't changed by it.
  if (NaLista(fPosPrinter->TagsNaoSuportadas, ATag)) return;
  TDAZoPosPrinterClass& d = *fPosPrinter;
  const TDAZoPosComandos& c = d.Cmd;
  // The dialect is asked first; the table below serves only the tags it declines, while the state
  // tracking further down runs in both cases.
  if (!d.TraduzirTag(ATag, TagTraduzida)) {
    const std::string& t = ATag;
    // "</corte>" follows TipoCorte and falls through to the total cut unless that is ctParcial.
    // The cut tags still feed paper when CortaPapel is off, and "</mp>" prints the page before
    // leaving page mode.
    if (t == "<e>") TagTraduzida = d.ComandoFonte(ftExpandido, true);
    else if (t == "</e>") TagTraduzida = d.ComandoFonte(ftExpandido, false);
    else if (t == "<a>") TagTraduzida = d.ComandoFonte(ftAlturaDupla, true);
    else if (t == "</a>") TagTraduzida = d.ComandoFonte(ftAlturaDupla, false);
    else if (t == "<n>") TagTraduzida = d.ComandoFonte(ftNegrito, true);
    else if (t == "</n>") TagTraduzida = d.ComandoFonte(ftNegrito, false);
    else if (t == "<s>") TagTraduzida = d.ComandoFonte(ftSublinhado, true);
    else if (t == "</s>") TagTraduzida = d.ComandoFonte(ftSublinhado, false);
    else if (t == "<c>") TagTraduzida = d.ComandoFonte(ftCondensado, true);
    else if (t == "</c>") TagTraduzida = d.ComandoFonte(ftCondensado, false);
    else if (t == "<i>") TagTraduzida = d.ComandoFonte(ftItalico, true);
    else if (t == "</i>") TagTraduzida = d.ComandoFonte(ftItalico, false);
    else if (t == "</fn>") TagTraduzida = c.FonteNormal;
    else if (t == "</fa>") TagTraduzida = d.ComandoFonte(ftFonteB, false);
    else if (t == "</fb>") TagTraduzida = d.ComandoFonte(ftFonteB, true);
    else if (t == "<in>") TagTraduzida = d.ComandoFonte(ftInvertido, true);
    else if (t == "</in>") TagTraduzida = d.ComandoFonte(ftInvertido, false);
    else if (t == "</ae>") TagTraduzida = c.AlinhadoEsquerda;
    else if (t == "</ce>") TagTraduzida = c.AlinhadoCentro;
    else if (t == "</ad>") TagTraduzida = c.AlinhadoDireita;
    else if (t == "</linha_simples>") TagTraduzida = Repetir('-', Colunas());
    else if (t == "</linha_dupla>") TagTraduzida = Repetir('=', Colunas());
    else if (t == "</pular_linhas>") TagTraduzida = d.ComandoPuloLinhas(LinhasEntreCupons);
    else if (t == "</logo>") TagTraduzida = ConfigLogo.IgnorarLogo ? AnsiString() : d.ComandoLogo();
    else if (t == "</corte_parcial>" || (t == "</corte>" && TipoCorte == TDAZoPosTipoCorte::ctParcial))
      TagTraduzida = d.ComandoPuloLinhas(LinhasEntreCupons) + (CortaPapel ? c.CorteParcial : AnsiString());
    else if (t == "</corte_total>" || t == "</corte>")
      TagTraduzida = d.ComandoPuloLinhas(LinhasEntreCupons) + (CortaPapel ? c.CorteTotal : AnsiString());
    else if (t == "</abre_gaveta>") TagTraduzida = d.ComandoGaveta(1);
    else if (t == "</beep>") TagTraduzida = c.Beep;
    else if (t == "</zera>") TagTraduzida = c.Zera + d.ComandoInicializa();
    else if (t == "</lf>") TagTraduzida = d.ComandoPuloLinhas(1);
    else if (t == "</cr>") TagTraduzida = "\r";
    else if (t == "</reset>") TagTraduzida = c.Zera;
    else if (t == "<mp>") TagTraduzida = c.LigaModoPagina;
    else if (t == "</mp>") TagTraduzida = c.ImprimePagina + c.DesligaModoPagina;
    else if (t == "</mp_imprimir>") TagTraduzida = c.ImprimePagina;
    else if (t == "</mp_configurar>") TagTraduzida = d.ComandoConfiguraModoPagina();
    else if (t == "</lt>") TagTraduzida = "<";
  }
  // The casts to void are needed because insert and erase return different types.
  auto liga = [this](TDAZoPosTipoFonte f, bool on) { on ? (void)fFonteStatus.insert(f) : (void)fFonteStatus.erase(f); };
  const std::string& t = ATag;
  // Mirrors what the printer has now been told, so that Colunas gives the right width for the tags
  // that follow. "</fn>" drops font B as well, while the resets keep it.
  if (t == "<e>" || t == "</e>") liga(ftExpandido, t == "<e>");
  else if (t == "<a>" || t == "</a>") liga(ftAlturaDupla, t == "<a>");
  else if (t == "<n>" || t == "</n>") liga(ftNegrito, t == "<n>");
  else if (t == "<s>" || t == "</s>") liga(ftSublinhado, t == "<s>");
  else if (t == "<c>" || t == "</c>") liga(ftCondensado, t == "<c>");
  else if (t == "<i>" || t == "</i>") liga(ftItalico, t == "<i>");
  else if (t == "<in>" || t == "</in>") liga(ftInvertido, t == "<in>");
  else if (t == "</fa>" || t == "</fb>") liga(ftFonteB, t == "</fb>");
  else if (t == "</ae>") fAlinhamento = TDAZoPosTipoAlinhamento::alEsquerda;
  else if (t == "</ce>") fAlinhamento = TDAZoPosTipoAlinhamento::alCentro;
  else if (t == "</ad>") fAlinhamento = TDAZoPosTipoAlinhamento::alDireita;
  else if (t == "<mp>" || t == "</mp>") fModoPagina = t == "<mp>";
  else if (t == "</fn>") fFonteStatus = {ftNormal};
  else if (t == "</zera>" || t == "</reset>") {
    // The translation of </zera> includes the initialisation, that of </reset> doesn't, so after
    // the latter EnviarStringDevice has to consider it again.
    fInicializada = t == "</zera>";
    ZerarFonte(fFonteStatus);
  }
  GravarLog("TraduzirTag(" + ATag + ") -> " + TagTraduzida, true);
}

void TDAZoPosPrinter::TraduzirTagBloco(const AnsiString& ATag, const AnsiString& ConteudoBloco,
                                       AnsiString& BlocoTraduzido) {
  // The content is the default result, so for a block tag the dialect doesn't support the text
  // still prints without its tags.
  BlocoTraduzido = ConteudoBloco;
  if (NaLista(fPosPrinter->TagsNaoSuportadas, ATag)) return;
  TDAZoPosPrinterClass& d = *fPosPrinter;
  if (d.TraduzirTagBloco(ATag, ConteudoBloco, BlocoTraduzido)) return;
  const std::string& t = ATag;
  // Uses the font in force at this point of the text.
  const int colunas = Colunas();
  int n = 0;
  bool b = false;
  if (t == "<ad>") {
    BlocoTraduzido = PreencherEsquerdaAnsi(ConteudoBloco, colunas, ' ');
  } else if (t == "<ae>") {
    BlocoTraduzido = PreencherDireitaAnsi(ConteudoBloco, colunas, ' ');
  } else if (t == "<ce>") {
    // With 48 columns and 10 characters 19 blanks go in front, and the rest is filled on the
    // right. Content wider than the line gets none.
    int antes = std::max(0, (colunas - static_cast<int>(ConteudoBloco.size())) / 2);
    BlocoTraduzido = PreencherDireitaAnsi(Repetir(' ', antes) + ConteudoBloco, colunas, ' ');
  } else if (t == "<qrcode>") {
    BlocoTraduzido = d.ComandoQrCode(ConteudoBloco);
  } else if (NaLista(kTagsCodBarras, LowerCase(t))) {
    // Cleaned before the dialect sees it, so the dialects can rely on the length and characters
    // set by AjustarCodBarras.
    BlocoTraduzido = d.ComandoCodBarras(t, AjustarCodBarras(ConteudoBloco, t));
  } else if (t == "<abre_gaveta>") {
    // Content that isn't a number opens drawer 1.
    BlocoTraduzido = d.ComandoGaveta(LerInteiro(ConteudoBloco, n) ? n : 1);
  } else if (t == "<bmp>") {
    BlocoTraduzido = TraduzirImagem(ConteudoBloco);
  } else if (t == "<mp_pos>") {
    // "120,40" sets both values; without a comma only X is read and Y keeps its initial value.
    TDAZoPoint p;
    std::string texto = ConteudoBloco;
    size_t virgula = texto.find(',');
    LerInteiro(texto.substr(0, virgula), p.X);
    if (virgula != std::string::npos) LerInteiro(texto.substr(virgula + 1), p.Y);
    BlocoTraduzido = d.ComandoPosicionaModoPagina(p);
  } else {
    // Setting tags print nothing. They change the component's configuration, which stays in force
    // for later receipts, and content that can't be read leaves the old value. A block with no
    // case here gets its content back unchanged.
    BlocoTraduzido.clear();
    if (t == "<barra_mostrar>") { if (LerBooleano(ConteudoBloco, b)) ConfigBarras.MostrarCodigo = b; }
    else if (t == "<barra_largura>") LerInteiro(ConteudoBloco, ConfigBarras.LarguraLinha);
    else if (t == "<barra_altura>") LerInteiro(ConteudoBloco, ConfigBarras.Altura);
    else if (t == "<qrcode_tipo>") { if (LerInteiro(ConteudoBloco, n)) ConfigQRCode.Tipo = std::clamp(n, 1, 2); }
    else if (t == "<qrcode_largura>") { if (LerInteiro(ConteudoBloco, n)) ConfigQRCode.LarguraModulo = std::clamp(n, 1, 16); }
    else if (t == "<qrcode_error>") { if (LerInteiro(ConteudoBloco, n)) ConfigQRCode.ErrorLevel = std::clamp(n, 0, 3); }
    else if (t == "<mp_direcao>") {
      // An invalid direction falls back to 0, unlike the QR code values, which are moved to the
      // nearest limit.
      if (!LerInteiro(ConteudoBloco, n) || n < 0 || n > 3) n = 0;
      ConfigModoPagina.Direcao = static_cast<TDAZoPosDirecao>(n);
    }
    else if (t == "<mp_esquerda>") LerInteiro(ConteudoBloco, ConfigModoPagina.Esquerda);
    else if (t == "<mp_topo>") LerInteiro(ConteudoBloco, ConfigModoPagina.Topo);
    else if (t == "<mp_largura>") LerInteiro(ConteudoBloco, ConfigModoPagina.Largura);
    else if (t == "<mp_altura>") LerInteiro(ConteudoBloco, ConfigModoPagina.Altura);
    else if (t == "<mp_espaco>") LerInteiro(ConteudoBloco, ConfigModoPagina.EspacoEntreLinhas);
    else if (t == "<logo_imprimir>") { if (LerBooleano(ConteudoBloco, b)) ConfigLogo.IgnorarLogo = !b; }
    else if (t == "<logo_kc1>") LerInteiro(ConteudoBloco, ConfigLogo.KeyCode1);
    else if (t == "<logo_kc2>") LerInteiro(ConteudoBloco, ConfigLogo.KeyCode2);
    else if (t == "<logo_fatorx>") LerInteiro(ConteudoBloco, ConfigLogo.FatorX);
    else if (t == "<logo_fatory>") LerInteiro(ConteudoBloco, ConfigLogo.FatorY);
    else BlocoTraduzido = ConteudoBloco;
  }
  GravarLog("TraduzirTagBloco(" + ATag + ", " + ConteudoBloco + ") -> " + BlocoTraduzido, true);
}

// Decides by the content whether it is a drawing of 0 and 1, a BMP in Base64 or a file name. The
// drawing is tested first because 0 and 1 are Base64 characters too.
AnsiString TDAZoPosPrinter::TraduzirImagem(const AnsiString& ConteudoBloco) {
  const std::string conteudo = Trim(ConteudoBloco);
  if (conteudo.empty()) return {};
  TDAZoPosPrinterClass& d = *fPosPrinter;
  if (TextoBinario(conteudo.substr(0, 10))) {
    // Lines are trimmed and empty ones dropped, so a drawing may be indented within the receipt
    // text.
    std::vector<std::string> linhas;
    for (const std::string& linha : SplitLines(conteudo))
      if (std::string l = Trim(linha); !l.empty()) linhas.push_back(l);
    const TDAZoRaster r = AsciiArtParaRaster(linhas);
    if (r.Raster.empty() || r.Largura < 1 || r.Altura < 1) return {};
    return d.ComandoImprimirImagemRasterStr(r.Raster, r.Largura, r.Altura);
  }
  if (TextoBase64(conteudo)) {
    std::string bytes;
    // Bad Base64 raises the same message as a picture that isn't a one-bit BMP.
    if (!crypto::Base64Decode(conteudo, bytes)) throw EDAZoImage("Imagem não é BMP Monocromática");
    return d.ComandoImprimirImagemStream(bytes);
  }
  return d.ComandoImprimirImagemArquivo(conteudo);
}

void TDAZoPosPrinter::ImprimirImagemArquivo(const std::string& ArquivoImagem) {
  GravarLog("ImprimirImagemArquivo( " + ArquivoImagem + " )");
  // The command is built before ImprimirCmd starts, so a missing file raises while the buffered
  // lines are still waiting.
  ImprimirCmd(fPosPrinter->ComandoImprimirImagemArquivo(ArquivoImagem));
}

void TDAZoPosPrinter::ImprimirImagemStream(const AnsiString& ABMPStream) {
  GravarLog("ImprimirImagemStream( " + std::to_string(ABMPStream.size()) + " bytes )");
  ImprimirCmd(fPosPrinter->ComandoImprimirImagemStream(ABMPStream));
}

void TDAZoPosPrinter::ImprimirImagemRasterStr(const AnsiString& RasterStr, int AWidth, int AHeight) {
  GravarLog("ImprimirImagemRasterStr( " + std::to_string(RasterStr.size()) + " bytes, " + std::to_string(AWidth) +
            ", " + std::to_string(AHeight) + " )");
  // Passed on as given: here 1 must already mean a printed dot, with no inversion as in the file
  // and stream variants.
  ImprimirCmd(fPosPrinter->ComandoImprimirImagemRasterStr(RasterStr, AWidth, AHeight));
}

// A negative code keeps the current one. The dialect's logo commands take no codes as parameters,
// so ConfigLogo is the way to hand them over, and the values remain for later calls.
void TDAZoPosPrinter::GuardarCodigosLogo(int AKC1, int AKC2) {
  if (AKC1 >= 0) ConfigLogo.KeyCode1 = AKC1;
  if (AKC2 >= 0) ConfigLogo.KeyCode2 = AKC2;
}

void TDAZoPosPrinter::ImprimirLogo(int AKC1, int AKC2, int AFatorX, int AFatorY) {
  GravarLog("ImprimirLogo( " + std::to_string(AKC1) + ", " + std::to_string(AKC2) + ", " + std::to_string(AFatorX) +
            ", " + std::to_string(AFatorY) + " )");
  GuardarCodigosLogo(AKC1, AKC2);
  if (AFatorX >= 0) ConfigLogo.FatorX = AFatorX;
  if (AFatorY >= 0) ConfigLogo.FatorY = AFatorY;
  // IgnorarLogo isn't looked at here; it is the </logo> tag that obeys it.
  ImprimirCmd(fPosPrinter->ComandoLogo());
}

void TDAZoPosPrinter::GravarLogoArquivo(const std::string& ArquivoImagem, int AKC1, int AKC2) {
  GravarLog("GravarLogoArquivo( " + ArquivoImagem + ", " + std::to_string(AKC1) + ", " + std::to_string(AKC2) + " )");
  GuardarCodigosLogo(AKC1, AKC2);
  ImprimirCmd(fPosPrinter->ComandoGravarLogoArquivo(ArquivoImagem));
}

void TDAZoPosPrinter::GravarLogoStream(const AnsiString& ABMPStream, int AKC1, int AKC2) {
  GravarLog("GravarLogoStream( " + std::to_string(ABMPStream.size()) + " bytes, " + std::to_string(AKC1) + ", " +
            std::to_string(AKC2) + " )");
  GuardarCodigosLogo(AKC1, AKC2);
  ImprimirCmd(fPosPrinter->ComandoGravarLogoStream(ABMPStream));
}

void TDAZoPosPrinter::ApagarLogo(int AKC1, int AKC2) {
  GravarLog("ApagarLogo( " + std::to_string(AKC1) + ", " + std::to_string(AKC2) + " )");
  GuardarCodigosLogo(AKC1, AKC2);
  ImprimirCmd(fPosPrinter->ComandoApagarLogo());
}

// Brings the content to what the barcode type accepts by removing, cutting or filling, never by
// raising. Types not named below, such as <code128>, keep their characters.
AnsiString TDAZoPosPrinter::AjustarCodBarras(const AnsiString& ACodigo, const std::string& ATag) const {
  std::string tag = LowerCase(ATag);
  AnsiString codigo = ACodigo;
  // For 12 digits "789123" becomes "000000789123", and a 13-digit EAN loses its last digit, the
  // check digit.
  auto ajustarTamanho = [&](int tamanho) {
    codigo = ApenasDigitos(codigo);
    if (static_cast<int>(codigo.size()) > tamanho) codigo = codigo.substr(0, static_cast<size_t>(tamanho));
    else codigo = PreencherEsquerdaAnsi(codigo, tamanho, '0');
  };
  if (tag == "<ean8>") ajustarTamanho(7);
  else if (tag == "<ean13>") ajustarTamanho(12);
  else if (tag == "<upca>") ajustarTamanho(11);
  else if (tag == "<inter>") {
    codigo = ApenasDigitos(codigo);
    // This type encodes digits in pairs, so "123" becomes "0123".
    if (codigo.size() % 2 != 0) codigo = "0" + codigo;
  } else if (tag == "<upce>" || tag == "<code128c>" || tag == "<std>" || tag == "<code11>" || tag == "<msi>") {
    codigo = ApenasDigitos(codigo);
  } else if (tag == "<code39>") {
    codigo = ApenasCaracteres(codigo, "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ $%*+-./");
  } else if (tag == "<code93>") {
    // Without the cast, bytes above 127 would be negative where char is signed and would slip
    // through.
    std::erase_if(codigo, [](char c) { return static_cast<unsigned char>(c) > 127; });
  } else if (tag == "<codabar>") {
    codigo = ApenasCaracteres(codigo, "0123456789ABCDabcd$+-./:");
  }
  // Leaves at most 255 characters, a length that still fits in one byte.
  if (codigo.size() > 255) codigo.resize(255);
  return codigo;
}

int TDAZoPosPrinter::CalcularAlturaQRCodeAlfaNumM(const std::string& QRCodeData) const {
  // Alphanumeric capacities of versions 1 to 15 at level M; a full version counts one step higher.
  static const int capacidades[] = {20, 38, 61, 90, 122, 154, 178, 221, 262, 311, 366, 419, 483, 528, 600};
  // Below 20 characters the height is 248, from 20 to 37 it is 280, and at 599 it reaches 696; 600
  // raises.
  const int tamanho = static_cast<int>(QRCodeData.size());
  for (int i = 0; i < static_cast<int>(std::size(capacidades)); ++i)
    if (tamanho < capacidades[i]) return 248 + 32 * i;
  throw EPosPrinterException("QRCode muito grande");
}

// Returns tags and sends nothing: the text has to be printed with tag decoding on.
// "</mp_configurar>" stands last because it builds the command from the values the tags before it
// have stored.
std::string TDAZoPosPrinter::ConfigurarRegiaoModoPagina(int AEsquerda, int ATopo, int AAltura, int ALargura) {
  return "<mp_esquerda>" + std::to_string(AEsquerda) + "</mp_esquerda>" + "<mp_topo>" + std::to_string(ATopo) +
         "</mp_topo>" + "<mp_altura>" + std::to_string(AAltura) + "</mp_altura>" + "<mp_largura>" +
         std::to_string(ALargura) + "</mp_largura>" + "<mp_espaco>" +
         std::to_string(EspacoEntreLinhas) + "</mp_espaco>" + "</mp_configurar>";
}

int TDAZoPosPrinter::CalcularAlturaTexto(int Linhas) const {
  // A spacing of 0 is reckoned as 60, so 10 lines take 620; with a spacing of 30 they take 320.
  const int espaco = EspacoEntreLinhas == 0 ? 60 : EspacoEntreLinhas;
  return Linhas * (espaco + 2);
}

int TDAZoPosPrinter::CalcularLinhasAltura(int Altura) const {
  // Rounds to the nearest line: with a spacing of 30, a height of 100 gives 3. An exact half goes
  // to the even number in the default rounding mode, so 80 gives 2.
  return static_cast<int>(std::nearbyint(static_cast<double>(Altura) / (EspacoEntreLinhas + 2)));
}

void TDAZoPosPrinter::RetornarTags(std::vector<std::string>& AStringList, bool IncluiAjuda) {
  fTagProcessor.RetornarTags(AStringList, IncluiAjuda);
}

void TDAZoPosPrinter::ImprimirTags() {
  GravarLog("ImprimirTags");
  std::vector<std::string> tags;
  RetornarTags(tags, true);
  // Lines already waiting in the buffer are discarded, not printed.
  fBuffer.clear();
  // The block keeps the listed tags from being carried out, so their names appear on paper; the
  // cut stands outside it.
  fBuffer.push_back("</zera><c><ignorar_tags>");
  fBuffer.insert(fBuffer.end(), tags.begin(), tags.end());
  fBuffer.push_back("</ignorar_tags>");
  fBuffer.push_back("</corte_total>");
  Imprimir();
}

void TDAZoPosPrinter::Zerar() {
  GravarLog("Zerar");
  ImprimirCmd(fPosPrinter->Cmd.Zera);
  // Comes after the send, since sending buffered lines may just have set the flag. Inicializar
  // then transmits the initialisation once, as EnviarStringDevice finds it in the data and adds no
  // second copy.
  fInicializada = false;
  ZerarFonte(fFonteStatus);
  Inicializar();
}

void TDAZoPosPrinter::Inicializar() {
  GravarLog("Inicializar");
  ImprimirCmd(fPosPrinter->ComandoInicializa());
  // Needed for dialects whose initialisation is empty, where nothing was sent that could have set
  // the flag.
  fInicializada = true;
}

void TDAZoPosPrinter::Reset() {
  GravarLog("Reset");
  ImprimirCmd(fPosPrinter->Cmd.Zera);
  // Unlike Zerar, sends no initialisation; it goes out with the next data.
  fInicializada = false;
  ZerarFonte(fFonteStatus);
}

void TDAZoPosPrinter::PularLinhas(int NumLinhas) {
  // 0 stands for the configured distance between receipts.
  if (NumLinhas == 0) NumLinhas = LinhasEntreCupons;
  GravarLog("PularLinhas(" + std::to_string(NumLinhas) + ")");
  ImprimirCmd(fPosPrinter->ComandoPuloLinhas(NumLinhas));
}

void TDAZoPosPrinter::CortarPapel(bool Parcial) {
  GravarLog(std::string("CortarPapel(") + (Parcial ? "True" : "False") + ")");
  // Goes through the tag, so the paper feed, CortaPapel and the buffered lines are treated as in a
  // receipt.
  Imprimir(Parcial ? "</corte_parcial>" : "</corte_total>");
}

void TDAZoPosPrinter::AbrirGaveta(int NumGaveta) {
  GravarLog("AbrirGaveta(" + std::to_string(NumGaveta) + ")");
  ImprimirCmd(fPosPrinter->ComandoGaveta(NumGaveta));
}

// Files, parallel and raw ports are written to only; waiting for an answer there would be
// pointless.
bool TDAZoPosPrinter::ImpressoraPermiteLeitura() const {
  return !(fDevice->IsTXTFilePort() || fDevice->IsParallelPort() || fDevice->IsRawPort());
}

// Talks to the device directly, past EnviarStringDevice: no port is opened, no initialisation
// added and no handler called. The port must therefore be open already.
AnsiString TDAZoPosPrinter::TxRx(const AnsiString& ACmd, int BytesToRead, int ATimeOut, bool WaitForTerminator) {
  GravarLog("TX -> " + ACmd, true);
  const int timeOutAnterior = fDevice->TimeOutMilissegundos();
  const int intervaloAnterior = fDevice->SendBytesInterval();
  // Puts the time limit and the send interval back on every way out, exceptions included.
  struct TRestaurar {
    TDAZoDevice& d;
    int t, i;
    ~TRestaurar() {
      d.SetTimeOutMilissegundos(t);
      d.SetSendBytesInterval(i);
    }
  } restaurar{*fDevice, timeOutAnterior, intervaloAnterior};
  fDevice->SetTimeOutMilissegundos(ATimeOut);
  fDevice->SetSendBytesInterval(0);
  // Throws away input left over from before, which would be taken for this command's answer.
  fDevice->Limpar();
  fDevice->EnviaString(ACmd);
  Sleep(10);
  AnsiString resposta;
  // With WaitForTerminator, BytesToRead isn't a count but the code of the character that ends the
  // answer: 0 reads up to a zero byte.
  if (WaitForTerminator)
    resposta = fDevice->LeString(ATimeOut, 0, AnsiString(1, static_cast<char>(BytesToRead)));
  else
    resposta = fDevice->LeString(ATimeOut, BytesToRead);
  GravarLog("RX <- " + resposta, true);
  return resposta;
}

TDAZoPosPrinterStatus TDAZoPosPrinter::LerStatusImpressora(int Tentativas) {
  // At least one attempt is made, even for 0 or a negative number.
  const int vezes = std::max(1, Tentativas);
  GravarLog("LerStatusImpressora( " + std::to_string(vezes) + " )");
  TDAZoPosPrinterStatus status;
  // Returns before activating anything, so a port that can't be read isn't opened just for this.
  if (!ImpressoraPermiteLeitura()) {
    status.insert(TDAZoPosTipoStatus::stApenasEscrita);
    return status;
  }
  const bool estavaAtivo = fAtivo;
  try {
    Ativar();
    // With ControlePorta the component can be active while its port was closed after the last
    // send.
    if (!fDevice->Ativo()) fDevice->Ativar();
    for (int i = 0; i < vezes; ++i) {
      // Each attempt starts empty, so flags of a failed one don't mix with the next.
      status.clear();
      fPosPrinter->LerStatus(status);
      if (!status.contains(TDAZoPosTipoStatus::stErroLeitura)) break;
    }
  } catch (const std::exception&) {
    // A failure becomes a flag in the result, so callers must look for stErroLeitura instead of
    // expecting an exception.
    status.insert(TDAZoPosTipoStatus::stErroLeitura);
  }
  // erase returns 1 when the flag was present and has now been removed; 0 means it was absent, and
  // it is then added.
  if (ConfigGaveta.SinalInvertido && !status.erase(TDAZoPosTipoStatus::stGavetaAberta))
    status.insert(TDAZoPosTipoStatus::stGavetaAberta);
  // Puts the component back as it was found; with ControlePorta the port is closed as well, and
  // the next send reopens it.
  SetAtivo(estavaAtivo);
  if (ControlePorta) fDevice->Desativar();
  return status;
}

// Unlike LerStatusImpressora it passes failures on, after restoring the active state and the port
// just as on success.
std::string TDAZoPosPrinter::LerInfoImpressora() {
  GravarLog("LerInfoImpressora");
  if (!ImpressoraPermiteLeitura())
    throw EPosPrinterException("Leitura de Informações não disponível na porta: " +
                               NomeTipoDispositivo(fDevice->DeviceType()));
  const bool estavaAtivo = fAtivo;
  std::string info;
  try {
    Ativar();
    if (!fDevice->Ativo()) fDevice->Ativar();
    info = fPosPrinter->LerInfo();
  } catch (...) {
    SetAtivo(estavaAtivo);
    if (ControlePorta) fDevice->Desativar();
    throw;
  }
  if (!info.empty()) GravarLog("   " + info, true);
  SetAtivo(estavaAtivo);
  if (ControlePorta) fDevice->Desativar();
  return info;
}

void TDAZoPosPrinter::LerCapacidades() {
  if (!ImpressoraPermiteLeitura()) {
    // -1 marks a port on which the question can't be asked, different from 0 for a feature the
    // printer lacks.
    TemGuilhotina = TemCheque = TemAutenticacao = TemMICR = -1;
    return;
  }
  std::string info = LerInfoImpressora();
  auto valor = [&](const std::string& nome) {
    size_t p = info.find(nome + "=");
    if (p == std::string::npos) return 0;
    // For "Guilhotina=1" this is the character after the equals sign. If the text ends there, the
    // string's closing zero is read, and the result is 0.
    return info[p + nome.size() + 1] == '1' ? 1 : 0;
  };
  TemGuilhotina = valor("Guilhotina");
  TemCheque = valor("Cheque");
  TemAutenticacao = valor("Autenticacao");
  // The leading space keeps a longer name that merely ends in MICR from matching.
  TemMICR = valor(" MICR");
}
