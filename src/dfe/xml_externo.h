#pragma once
// The parse of a document that comes from outside, shared by the signature check and the reading of notes: libxml2
// with no network, no external DTD or entity, no entity substitution and no DOCTYPE at all. The encoding is the one
// the document declares, UTF-8 when it declares none; a byte-order mark decides when present.
#include <libxml/tree.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

struct TXmlDocFree {
  void operator()(xmlDoc* d) const { xmlFreeDoc(d); }
};
using TXmlDocPtr = std::unique_ptr<xmlDoc, TXmlDocFree>;

// The document, or nullptr when it is not well-formed or carries a DOCTYPE (then *comDoctype is set when given).
TXmlDocPtr InterpretarXMLExterno(const std::string& xml, bool* comDoctype = nullptr);
// The same parse of a text the program already holds as UTF-8, whatever encoding its declaration names.
TXmlDocPtr InterpretarTextoXML(const std::string& texto);

// One element of a parsed document, read by its place: children by name (letter case aside, as the fiscal layouts'
// readers always compared them; a prefixed element is never one of them), values as the parser decoded them. An
// absent element is a null view whose reads give empty texts and null views. Does not own the document.
class TNoXML {
 public:
  TNoXML() = default;
  explicit TNoXML(const xmlNode* no) : fNo(no) {}
  explicit operator bool() const { return fNo != nullptr; }
  // The name, "prefix:name" for a prefixed element.
  std::string Nome() const;
  // The item-th (from 1) child element of that name.
  TNoXML Filho(std::string_view nome, int item = 1) const;
  std::vector<TNoXML> Filhos(std::string_view nome) const;
  // The first child element, whatever its name (the one group inside a choice such as ICMS).
  TNoXML PrimeiroFilho() const;
  // The element's own text (its text and CDATA children), trimmed.
  std::string Texto() const;
  // Texto() of the first child of that name.
  std::string Campo(std::string_view nome) const { return Filho(nome).Texto(); }
  // An attribute without namespace, "" when absent.
  std::string Atributo(const char* nome) const;
  // The element as XML text, UTF-8, as it stands in its document (namespaces declared above it not repeated).
  std::string Serializado() const;

 private:
  const xmlNode* fNo = nullptr;
};
