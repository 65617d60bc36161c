/*
 * Turns XML text from outside into a libxml2 tree and reads its elements through light views. Two
 * parse functions put their own hooks into a fresh parser context, run it, and hand the tree out
 * only when it is well-formed and has no DOCTYPE. TNoXML then walks raw node pointers inside that
 * tree, so the TXmlDocPtr must outlive every view taken from it.
 */
#include "dfe/xml_externo.h"

#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/xmlerror.h>
#include <libxml/xmlsave.h>

#include <cctype>
#include <cstdint>
#include <mutex>

namespace {

void SemMensagens(void*, xmlErrorPtr) {}

// A DOCTYPE stops the parse before any of its declarations is read.
void RecusarDoctype(void* ctx, const xmlChar*, const xmlChar*, const xmlChar*) {
  // The hook gets the context itself as user data; _private must already hold the address of the
  // caller's flag when the parse starts.
  auto* ctxt = static_cast<xmlParserCtxtPtr>(ctx);
  *static_cast<bool*>(ctxt->_private) = true;
  xmlStopParser(ctxt);
}

}  // namespace

TXmlDocPtr InterpretarXMLExterno(const std::string& xml, bool* comDoctype) {
  if (comDoctype) *comDoctype = false;
  // libxml2 takes the length as an int, so a larger text is refused before the cast below.
  if (xml.empty() || xml.size() > static_cast<size_t>(INT32_MAX)) return nullptr;
  static std::once_flag once;
  std::call_once(once, [] { xmlInitParser(); });
  xmlParserCtxtPtr ctxt = xmlCreateMemoryParserCtxt(xml.data(), static_cast<int>(xml.size()));
  if (!ctxt) return nullptr;
  bool doctype = false;
  ctxt->_private = &doctype;
  xmlCtxtUseOptions(ctxt, XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
  // The SAX table belongs to this context alone, so other parses keep their own handlers.
  ctxt->sax->internalSubset = RecusarDoctype;
  ctxt->sax->externalSubset = RecusarDoctype;
  ctxt->sax->serror = SemMensagens;
  xmlParseDocument(ctxt);
  // xmlFreeParserCtxt does not free the tree, so the smart pointer owns it from here, and a
  // refused document is freed on return.
  TXmlDocPtr doc(ctxt->myDoc);
  // Read before the context is freed.
  const bool bom = ctxt->wellFormed && !doctype;
  ctxt->myDoc = nullptr;
  xmlFreeParserCtxt(ctxt);
  if (doc && (doc->intSubset || doc->extSubset)) doctype = true;
  if (comDoctype) *comDoctype = doctype;
  if (!bom || doctype) return nullptr;
  return doc;
}

// Naming "UTF-8" in the read call overrides the encoding declaration. The hooks go in first
// because that call parses the whole text in one step and returns the tree already detached from
// the context.
TXmlDocPtr InterpretarTextoXML(const std::string& texto) {
  if (texto.empty() || texto.size() > static_cast<size_t>(INT32_MAX)) return nullptr;
  static std::once_flag once;
  std::call_once(once, [] { xmlInitParser(); });
  xmlParserCtxtPtr ctxt = xmlNewParserCtxt();
  if (!ctxt) return nullptr;
  bool doctype = false;
  ctxt->_private = &doctype;
  ctxt->sax->internalSubset = RecusarDoctype;
  ctxt->sax->externalSubset = RecusarDoctype;
  ctxt->sax->serror = SemMensagens;
  TXmlDocPtr doc(xmlCtxtReadMemory(ctxt, texto.data(), static_cast<int>(texto.size()), nullptr, "UTF-8",
                                   XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING));
  const bool bom = ctxt->wellFormed && !doctype;
  xmlFreeParserCtxt(ctxt);
  if (!bom || !doc || doc->intSubset || doc->extSubset) return nullptr;
  return doc;
}

namespace {

std::string_view Nome(const xmlChar* s) { return s ? std::string_view(reinterpret_cast<const char*>(s)) : ""; }

bool MesmoNome(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  // The cast to unsigned char matters: tolower is undefined for the negative values that non-ASCII
  // bytes may have as char.
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

// A prefixed element is not the layout's (SEFAZ refuses namespace prefixes).
bool Elemento(const xmlNode* no, std::string_view nome) {
  // A default namespace has no prefix, so <a xmlns="..."> matches "a" while <p:a> does not.
  return no->type == XML_ELEMENT_NODE && !(no->ns && no->ns->prefix) && MesmoNome(Nome(no->name), nome);
}

bool Branco(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

}  // namespace

std::string TNoXML::Nome() const {
  if (!fNo) return "";
  const std::string local(::Nome(fNo->name));
  return fNo->ns && fNo->ns->prefix ? std::string(::Nome(fNo->ns->prefix)) + ":" + local : local;
}

// item falls only on a match: with 2, the first match leaves 1 and the second reaches 0 and is
// returned. Zero or a negative item gives a null view.
TNoXML TNoXML::Filho(std::string_view nome, int item) const {
  if (!fNo) return {};
  for (const xmlNode* f = fNo->children; f; f = f->next)
    if (Elemento(f, nome) && --item == 0) return TNoXML(f);
  return {};
}

std::vector<TNoXML> TNoXML::Filhos(std::string_view nome) const {
  std::vector<TNoXML> filhos;
  if (fNo)
    for (const xmlNode* f = fNo->children; f; f = f->next)
      if (Elemento(f, nome)) filhos.emplace_back(f);
  return filhos;
}

TNoXML TNoXML::PrimeiroFilho() const {
  if (fNo)
    for (const xmlNode* f = fNo->children; f; f = f->next)
      if (f->type == XML_ELEMENT_NODE) return TNoXML(f);
  return {};
}

// Text inside nested elements is left out: <a> 1<b>2</b>3 </a> gives "13".
std::string TNoXML::Texto() const {
  std::string texto;
  if (fNo)
    for (const xmlNode* f = fNo->children; f; f = f->next)
      if ((f->type == XML_TEXT_NODE || f->type == XML_CDATA_SECTION_NODE) && f->content)
        texto += reinterpret_cast<const char*>(f->content);
  size_t a = 0, b = texto.size();
  while (a < b && Branco(texto[a])) ++a;
  while (b > a && Branco(texto[b - 1])) --b;
  return texto.substr(a, b - a);
}

std::string TNoXML::Atributo(const char* nome) const {
  if (!fNo || fNo->type != XML_ELEMENT_NODE) return "";
  // libxml2 returns an allocated copy, freed below once it is in the string.
  xmlChar* valor = xmlGetNoNsProp(fNo, BAD_CAST nome);
  std::string texto = valor ? reinterpret_cast<const char*>(valor) : "";
  xmlFree(valor);
  return texto;
}

std::string TNoXML::Serializado() const {
  if (!fNo) return "";
  xmlBufferPtr buf = xmlBufferCreate();
  if (!buf) return "";
  if (xmlSaveCtxtPtr save = xmlSaveToBuffer(buf, "UTF-8", XML_SAVE_NO_DECL)) {
    xmlSaveTree(save, const_cast<xmlNode*>(fNo));
    // Closing flushes the output into buf, so it must come before the content is read.
    xmlSaveClose(save);
  }
  std::string texto(reinterpret_cast<const char*>(xmlBufferContent(buf)), static_cast<size_t>(xmlBufferLength(buf)));
  xmlBufferFree(buf);
  return texto;
}
