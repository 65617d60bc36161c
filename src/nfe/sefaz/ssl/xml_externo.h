#pragma once
// The parse of a document that comes from outside, shared by the signature check and the reading of notes: libxml2
// with no network, no external DTD or entity, no entity substitution and no DOCTYPE at all. The encoding is the one
// the document declares, UTF-8 when it declares none; a byte-order mark decides when present.
#include <libxml/tree.h>

#include <memory>
#include <string>

struct TXmlDocFree {
  void operator()(xmlDoc* d) const { xmlFreeDoc(d); }
};
using TXmlDocPtr = std::unique_ptr<xmlDoc, TXmlDocFree>;

// The document, or nullptr when it is not well-formed or carries a DOCTYPE (then *comDoctype is set when given).
TXmlDocPtr InterpretarXMLExterno(const std::string& xml, bool* comDoctype = nullptr);
