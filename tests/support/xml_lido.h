#pragma once
// A writer's output as libxml2 reads it: well-formedness, XPath look-ups with the NF-e namespace as "n" and
// XML-DSig as "ds", and the child element names of a group in document order.
#include <libxml/parser.h>
#include <libxml/xpath.h>
#include <libxml/xpathInternals.h>

#include <string>
#include <vector>

class TXmlLido {
 public:
  explicit TXmlLido(const std::string& texto)
      : doc_(xmlReadMemory(texto.data(), static_cast<int>(texto.size()), "documento.xml", "UTF-8",
                           XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING)) {}
  ~TXmlLido() {
    if (doc_ != nullptr) xmlFreeDoc(doc_);
  }
  TXmlLido(const TXmlLido&) = delete;
  TXmlLido& operator=(const TXmlLido&) = delete;

  bool BemFormado() const { return doc_ != nullptr; }

  int Contar(const std::string& xpath) const {
    int n = 0;
    Visitar(xpath, [&](xmlNodePtr) { ++n; });
    return n;
  }
  // The text of the first match; "" when nothing matches.
  std::string Texto(const std::string& xpath) const {
    std::string texto;
    bool primeiro = true;
    Visitar(xpath, [&](xmlNodePtr no) {
      if (!primeiro) return;
      primeiro = false;
      xmlChar* conteudo = xmlNodeGetContent(no);
      if (conteudo != nullptr) texto = reinterpret_cast<const char*>(conteudo);
      xmlFree(conteudo);
    });
    return texto;
  }
  // Names of the element children of the first match, in order.
  std::vector<std::string> Filhos(const std::string& xpath) const {
    std::vector<std::string> nomes;
    bool primeiro = true;
    Visitar(xpath, [&](xmlNodePtr no) {
      if (!primeiro) return;
      primeiro = false;
      for (xmlNodePtr filho = no->children; filho != nullptr; filho = filho->next)
        if (filho->type == XML_ELEMENT_NODE) nomes.emplace_back(reinterpret_cast<const char*>(filho->name));
    });
    return nomes;
  }

 private:
  template <class F>
  void Visitar(const std::string& xpath, F f) const {
    if (doc_ == nullptr) return;
    xmlXPathContextPtr ctx = xmlXPathNewContext(doc_);
    xmlXPathRegisterNs(ctx, BAD_CAST "n", BAD_CAST "http://www.portalfiscal.inf.br/nfe");
    xmlXPathRegisterNs(ctx, BAD_CAST "ds", BAD_CAST "http://www.w3.org/2000/09/xmldsig#");
    xmlXPathObjectPtr r = xmlXPathEvalExpression(BAD_CAST xpath.c_str(), ctx);
    if (r != nullptr && r->nodesetval != nullptr)
      for (int i = 0; i < r->nodesetval->nodeNr; ++i) f(r->nodesetval->nodeTab[i]);
    xmlXPathFreeObject(r);
    xmlXPathFreeContext(ctx);
  }

  xmlDocPtr doc_;
};
