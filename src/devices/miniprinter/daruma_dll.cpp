/*
 * Drives the printer through a library opened at run time, whose entry points sit in one static
 * record shared by the living objects. Constructing the first object loads the library and
 * destroying the last unloads it. The Add methods only append tagged text to lTexto; Imprimir
 * converts it to Windows-1252 and sends it in blocks, and VerificarRetorno turns the library's
 * error codes into exceptions. SetIp works on the settings file alone, so it can run before an
 * object is built.
 */
#include "devices/miniprinter/daruma_dll.h"

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <memory>

#include "base/dialogs.h"
#include "base/file_routines.h"
#include "platform/dynlib/library.h"
#include "platform/report/bitmap.h"
#include "platform/rtl/app_paths.h"
#include "platform/rtl/encoding.h"
#include "platform/rtl/message_box_codes.h"

namespace {

using TSemArgumentos = int();
using TImprimirTexto = int(const char* texto, int tamanho);
using TEnviarBMP = int(const char* arquivo);

// The loaded library, shared by every living TDarumaDLL.
struct TBibliotecaDaruma {
  dynlib::TLibrary biblioteca;
  int usuarios = 0;
  TSemArgumentos* BuscarPortaVelocidade = nullptr;
  TImprimirTexto* ImprimirTexto = nullptr;
  TSemArgumentos* AcionarGaveta = nullptr;
  TEnviarBMP* EnviarBMP = nullptr;
};

TBibliotecaDaruma& Daruma() {
  static TBibliotecaDaruma d;
  return d;
}

// The pointers lead into the library being closed, so they are cleared with it; Carregar fills
// them again for the next first object.
void Descarregar() {
  TBibliotecaDaruma& d = Daruma();
  d.biblioteca.Close();
  d.BuscarPortaVelocidade = nullptr;
  d.ImprimirTexto = nullptr;
  d.AcionarGaveta = nullptr;
  d.EnviarBMP = nullptr;
  LiberarMemoria();
}

void Carregar() {
  TBibliotecaDaruma& d = Daruma();
  // Only the first user goes on to open the library; later ones just raise the count.
  if (d.usuarios++ > 0) return;
  try {
    d.biblioteca.Open(TDarumaDLL::kBiblioteca);
  } catch (const std::exception&) {
    // The object under construction will get no destructor call, so its count is taken back here;
    // otherwise the next object would skip the loading and call null pointers.
    d.usuarios = 0;
    throw EMiniImpressora("Erro ao carregar a biblioteca Daruma32.dll");
  }
  d.BuscarPortaVelocidade = d.biblioteca.Function<TSemArgumentos>("eBuscarPortaVelocidade_DUAL_DarumaFramework");
  d.ImprimirTexto = d.biblioteca.Function<TImprimirTexto>("iImprimirTexto_DUAL_DarumaFramework");
  d.AcionarGaveta = d.biblioteca.Function<TSemArgumentos>("iAcionarGaveta_DUAL_DarumaFramework");
  d.EnviarBMP = d.biblioteca.Function<TEnviarBMP>("iEnviarBMP_DUAL_DarumaFramework");
  // A library without any of the entry points called would be called through a null pointer.
  if (!d.biblioteca.Symbol("iLeituraX_ECF_Daruma") || !d.BuscarPortaVelocidade || !d.ImprimirTexto ||
      !d.AcionarGaveta || !d.EnviarBMP) {
    // Unlike after a failed Open, the library is open here and has to be closed too.
    d.usuarios = 0;
    Descarregar();
    throw EMiniImpressora("Erro ao carregar as funções da biblioteca Daruma32.dll");
  }
}

void Liberar() {
  TBibliotecaDaruma& d = Daruma();
  if (d.usuarios > 0 && --d.usuarios == 0) Descarregar();
}

// The library's tag of each barcode kind up to s2of5.
constexpr std::array<const char*, 12> kTagsBarras = {"ean13",  "ean8",   "upc-a", "code93",  "code39", "codabar",
                                                     "msi",    "code11", "pdf",   "code128", "i2of5",  "s2of5"};

// Owns the document, so every exit of SetIp after the parse frees it, the raising ones included; a
// copy would free it twice.
struct TDocumentoXml {
  xmlDocPtr doc;
  ~TDocumentoXml() { xmlFreeDoc(doc); }
};

xmlNodePtr Filho(xmlNodePtr pai, const char* nome) {
  // A null parent gives null, so calls can be nested without testing the level between.
  for (xmlNodePtr n = pai ? pai->children : nullptr; n; n = n->next)
    if (n->type == XML_ELEMENT_NODE && std::strcmp(reinterpret_cast<const char*>(n->name), nome) == 0) return n;
  return nullptr;
}

}  // namespace

TDarumaDLL::TDarumaDLL() {
  Carregar();
  try {
    VerificarRetorno(Daruma().BuscarPortaVelocidade());
  } catch (...) {
    // A constructor that raises gets no destructor call, so the use counted by Carregar is given
    // back here.
    Liberar();
    throw;
  }
}

TDarumaDLL::~TDarumaDLL() {
  LimparBuf();
  Liberar();
}

void TDarumaDLL::VerificarRetorno(int Retorno) {
  const char* texto = nullptr;
  // Only the low 16 bits count, read as signed: 65485 becomes -51, out of paper. 1 and codes
  // outside the list, such as -5, return without an error.
  switch (static_cast<std::int16_t>(Retorno)) {
    case 0: texto = "Erro de comunicação, não foi possível enviar o método."; break;
    case -1: texto = "Erro de atualização de Chave."; break;
    case -2: texto = "Linhas e Colunas inválidas."; break;
    case -3: texto = "BMP não é monocromatico."; break;
    case -4: texto = "A chave ou Valor no Arquivo do Registro(Registry) não foi encontada."; break;
    case -8: texto = "Não foi possível localizar o arquivo."; break;
    case -9: texto = "Não foi possível criar arquivo temporário"; break;
    case -10: texto = "Impressora não possui modo gráfico, não permite este tipo de impressão"; break;
    case -11: texto = "Impressora matricial, não permite este tipo de impressão"; break;
    case -27: texto = "Erro Genérico."; break;
    case -50: texto = "Impressora OFF-LINE."; break;
    case -51: texto = "Impressora sem papel."; break;
    case -52: texto = "Impressora inicializando."; break;
    case -99: texto = "Método não executado, parâmetro inválido."; break;
    default: return;
  }
  throw EMiniImpressora(std::string("Mini-impressora Daruma:\r") + texto);
}

bool TDarumaDLL::Imprimir(bool LimparBuffer) {
  return ImprimirBuffer(LimparBuffer, [this] {
    std::vector<std::string> linhas = lTexto;
    linhas.insert(linhas.end(), 4, " ");
    linhas.push_back("<gui></gui>");
    EmBlocos(linhas, "\n", [this](const std::string& bloco, bool) {
      // The block's lines joined by line breaks, without one after the last.
      const AnsiString bytes = Utf8ToWin1252(bloco.substr(0, bloco.size() - 1), TUnmappable::Replace);
      VerificarRetorno(Daruma().ImprimirTexto(bytes.c_str(), 0));
    });
  });
}

void TDarumaDLL::CarregarImagem(const std::string& Arquivo) {
  report::TBitmap imagem;
  imagem.LoadFromFile(Arquivo);
  // A width up to 200 passes with any height, and 576 passes only when the height is 200; 300 x
  // 200 raises before the printer is reached.
  if (imagem.Width() > 200 && !(imagem.Width() == 576 && imagem.Height() == 200))
    throw EMiniImpressora("A imagem deve ter tamanho igual a 200x200 ou 576x200 pixels.");
  const int r = Daruma().EnviarBMP(Utf8ToWin1252(Arquivo, TUnmappable::Replace).c_str());
  // Only 1 brings the success message; other codes go through the table.
  if (r == 1) Mensagem("Logomarca adicionada com sucesso.", "LOGOTIPO (.BIN, .BMP)", MB_OK | MB_ICONINFORMATION);
  else VerificarRetorno(r);
}

void TDarumaDLL::AddTexto(const std::string& Texto, const TFonteMiniImpressora* Fonte) {
  std::string s = Texto;
  // Each wrap encloses the earlier ones: bold and centred text has the bold tag inside the
  // centring one. Left alignment and normal density add no tag.
  if (Fonte) {
    const TFonteMiniImpressora& f = *Fonte;
    if (f.Negrito) s = Envolver(s, "<b>", "</b>");
    if (f.Italico) s = Envolver(s, "<i>", "</i>");
    if (f.Sublinhado) s = Envolver(s, "<s>", "</s>");
    if (f.Alinhamento == TAlinhamento::Centralizado) s = Envolver(s, "<ce>", "</ce>");
    else if (f.Alinhamento == TAlinhamento::ADireita) s = Envolver(s, "<ad>", "</ad>");
    if (f.Densidade == TDensidade::Condensado) s = Envolver(s, "<c>", "</c>");
    else if (f.Densidade == TDensidade::Expandido) s = Envolver(s, "<e>", "</e>");
    if (f.DuplaAltura) s = Envolver(s, "<da>", "</da>");
    if (f.FonteElite) s = Envolver(s, "<fe>", "</fe>");
  }
  lTexto.push_back(s);
}

void TDarumaDLL::AddCodigoBarras(const std::string& CodigoBarras, TCodigoBarras Tipo) {
  // qrCode has index 12, one past the table's last entry, so it must leave before the lookup. The
  // other kinds need the table in the order of TCodigoBarras.
  if (Tipo == TCodigoBarras::qrCode) return;
  const std::string tag = kTagsBarras[static_cast<size_t>(Tipo)];
  lTexto.push_back("<n><" + tag + "><txt><h80>" + CodigoBarras + "</h80></txt></" + tag + "></n>");
}

void TDarumaDLL::AddCorte() { lTexto.push_back("<gui></gui>"); }

void TDarumaDLL::AddImagem() { lTexto.push_back("<bmp></bmp>"); }

void TDarumaDLL::LimparBuf() { lTexto.clear(); }

void TDarumaDLL::AbrirGaveta() {
  try {
    VerificarRetorno(Daruma().AcionarGaveta());
  } catch (const std::exception& e) {
    throw EMiniImpressora(std::string("Daruma: Erro em AbrirGaveta\r") + e.what());
  }
}

void TDarumaDLL::SetIp(const std::string& Endereco) {
  const std::string arquivo = ApplicationFolder() + kArquivoConfiguracao;
  TDocumentoXml xml{xmlReadFile(arquivo.c_str(), nullptr, XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING)};
  if (!xml.doc) throw EMiniImpressora("Não foi possível ler o arquivo " + arquivo);
  xmlNodePtr porta = Filho(Filho(xmlDocGetRootElement(xml.doc), "DUAL"), "PortaComunicacao");
  if (!porta) throw EMiniImpressora("Elemento DUAL/PortaComunicacao não encontrado em " + arquivo);
  // Added as plain text: the address never acts as markup or an entity.
  xmlNodeSetContent(porta, nullptr);
  xmlNodeAddContent(porta, reinterpret_cast<const xmlChar*>(Endereco.c_str()));
  // xmlSaveFile gives the number of bytes written, or -1 on failure.
  if (xmlSaveFile(arquivo.c_str(), xml.doc) < 0) throw EMiniImpressora("Não foi possível gravar o arquivo " + arquivo);
}
