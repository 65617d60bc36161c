/*
 * Parses XML held in memory through a libxml2 context whose DOCTYPE callbacks are replaced, and
 * hands the tree to the caller only when it is well-formed and has no DOCTYPE.
 */
#include "nfe/sefaz/ssl/xml_externo.h"

#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/xmlerror.h>

#include <cstdint>
#include <mutex>

namespace {

void SemMensagens(void*, xmlErrorPtr) {}

// A DOCTYPE stops the parse before any of its declarations is read.
void RecusarDoctype(void* ctx, const xmlChar*, const xmlChar*, const xmlChar*) {
  auto* ctxt = static_cast<xmlParserCtxtPtr>(ctx);
  *static_cast<bool*>(ctxt->_private) = true;
  xmlStopParser(ctxt);
}

}  // namespace

TXmlDocPtr InterpretarXMLExterno(const std::string& xml, bool* comDoctype) {
  if (comDoctype) *comDoctype = false;
  if (xml.empty() || xml.size() > static_cast<size_t>(INT32_MAX)) return nullptr;
  static std::once_flag once;
  std::call_once(once, [] { xmlInitParser(); });
  xmlParserCtxtPtr ctxt = xmlCreateMemoryParserCtxt(xml.data(), static_cast<int>(xml.size()));
  if (!ctxt) return nullptr;
  bool doctype = false;
  // The callback receives only the context, so _private carries the address of this local flag to
  // it.
  ctxt->_private = &doctype;
  xmlCtxtUseOptions(ctxt, XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
  ctxt->sax->internalSubset = RecusarDoctype;
  ctxt->sax->externalSubset = RecusarDoctype;
  ctxt->sax->serror = SemMensagens;
  xmlParseDocument(ctxt);
  TXmlDocPtr doc(ctxt->myDoc);
  const bool bom = ctxt->wellFormed && !doctype;
  // From here doc alone owns the tree: xmlFreeParserCtxt does not free it, and a partial tree of a
  // refused document goes with doc on return.
  ctxt->myDoc = nullptr;
  xmlFreeParserCtxt(ctxt);
  if (doc && (doc->intSubset || doc->extSubset)) doctype = true;
  if (comDoctype) *comDoctype = doctype;
  if (!bom || doctype) return nullptr;
  return doc;
}
