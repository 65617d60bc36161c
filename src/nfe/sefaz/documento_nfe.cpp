#include "nfe/sefaz/documento_nfe.h"

#include <libxml/tree.h>
#include <libxml/xmlsave.h>

#include <initializer_list>
#include <vector>

#include "nfe/model/nfe_writer.h"
#include "nfe/sefaz/ssl/xml_externo.h"

namespace nfe {

namespace {

const char* const kNamespaceDSig = "http://www.w3.org/2000/09/xmldsig#";

std::string Texto(const xmlChar* s) { return s ? reinterpret_cast<const char*>(s) : ""; }

bool Elemento(const xmlNode* no, const char* nome, const char* ns) {
  return no && no->type == XML_ELEMENT_NODE && Texto(no->name) == nome && no->ns && Texto(no->ns->href) == ns;
}

std::string Atributo(const xmlNode* no, const char* nome) {
  xmlChar* valor = xmlGetNoNsProp(no, BAD_CAST nome);
  std::string texto = Texto(valor);
  xmlFree(valor);
  return texto;
}

bool SoBrancos(const xmlNode* no) {
  for (const xmlChar* c = no->content; c && *c; ++c)
    if (*c != ' ' && *c != '\t' && *c != '\r' && *c != '\n') return false;
  return true;
}

// The element children of a node, refusing anything else but white space between them.
bool Filhos(const xmlNode* pai, std::vector<const xmlNode*>& filhos) {
  filhos.clear();
  for (const xmlNode* no = pai->children; no; no = no->next) {
    if (no->type == XML_ELEMENT_NODE)
      filhos.push_back(no);
    else if (no->type != XML_TEXT_NODE || !SoBrancos(no))
      return false;
  }
  return true;
}

// Every element below the signature is one of XML-DSig's, so nothing of a note's can hide in it.
bool SoAssinatura(const xmlNode* no, int& referencias) {
  static const std::initializer_list<const char*> kNomes{
      "SignedInfo", "CanonicalizationMethod", "SignatureMethod", "Reference", "Transforms", "Transform",
      "DigestMethod", "DigestValue", "SignatureValue", "KeyInfo", "X509Data", "X509Certificate"};
  for (const xmlNode* filho = no->children; filho; filho = filho->next) {
    if (filho->type != XML_ELEMENT_NODE) continue;
    bool conhecido = false;
    for (const char* nome : kNomes) conhecido = conhecido || Elemento(filho, nome, kNamespaceDSig);
    if (!conhecido) return false;
    if (Texto(filho->name) == "Reference") ++referencias;
    if (!SoAssinatura(filho, referencias)) return false;
  }
  return true;
}

bool AssinaturaDe(const xmlNode* assinatura, const xmlNode* infNFe) {
  int referencias = 0;
  if (!SoAssinatura(assinatura, referencias) || referencias != 1) return false;
  const std::string id = Atributo(infNFe, "Id");
  for (const xmlNode* info = assinatura->children; info; info = info->next)
    if (Elemento(info, "SignedInfo", kNamespaceDSig))
      for (const xmlNode* ref = info->children; ref; ref = ref->next)
        if (Elemento(ref, "Reference", kNamespaceDSig)) return !id.empty() && Atributo(ref, "URI") == "#" + id;
  return false;
}

bool NFeValida(const xmlNode* nfe) {
  std::vector<const xmlNode*> f;
  if (!Filhos(nfe, f) || f.empty() || !Elemento(f[0], "infNFe", kNamespaceNFe)) return false;
  size_t i = 1;
  if (i < f.size() && Elemento(f[i], "infNFeSupl", kNamespaceNFe)) ++i;
  // An NFe read back before signing carries no signature; the inbound check refuses it for that.
  if (i < f.size() && Elemento(f[i], "Signature", kNamespaceDSig)) {
    if (!AssinaturaDe(f[i], f[0])) return false;
    ++i;
  }
  return i == f.size();
}

bool ProtocoloValido(const xmlNode* prot) {
  static const std::initializer_list<const char*> kCampos{"tpAmb", "verAplic", "chNFe", "dhRecbto", "nProt",
                                                          "digVal", "cStat", "xMotivo", "cMsg", "xMsg"};
  std::vector<const xmlNode*> f;
  if (!Filhos(prot, f) || f.empty() || f.size() > 2 || !Elemento(f[0], "infProt", kNamespaceNFe)) return false;
  int referencias = 0;
  if (f.size() == 2 && !(Elemento(f[1], "Signature", kNamespaceDSig) && SoAssinatura(f[1], referencias)))
    return false;
  std::vector<const xmlNode*> campos;
  if (!Filhos(f[0], campos)) return false;
  for (const xmlNode* campo : campos) {
    bool conhecido = false;
    for (const char* nome : kCampos) conhecido = conhecido || Elemento(campo, nome, kNamespaceNFe);
    for (const xmlNode* dentro = campo->children; dentro && conhecido; dentro = dentro->next)
      conhecido = dentro->type == XML_TEXT_NODE;
    if (!conhecido) return false;
  }
  return true;
}

void SemComentarios(xmlNode* no) {
  for (xmlNode* filho = no->children; filho;) {
    xmlNode* proximo = filho->next;
    if (filho->type == XML_COMMENT_NODE || filho->type == XML_PI_NODE) {
      xmlUnlinkNode(filho);
      xmlFreeNode(filho);
    } else if (filho->type == XML_ELEMENT_NODE) {
      SemComentarios(filho);
    }
    filho = proximo;
  }
}

// The element as a document of its own (the namespaces in scope declared on it), serialised as UTF-8.
std::string Serializado(const xmlNode* no) {
  TXmlDocPtr copia(xmlNewDoc(BAD_CAST "1.0"));
  xmlNode* raiz = copia ? xmlDocCopyNode(const_cast<xmlNode*>(no), copia.get(), 1) : nullptr;
  if (!raiz) return "";
  xmlDocSetRootElement(copia.get(), raiz);
  SemComentarios(raiz);
  xmlBufferPtr buf = xmlBufferCreate();
  if (!buf) return "";
  xmlSaveCtxtPtr save = xmlSaveToBuffer(buf, "UTF-8", XML_SAVE_NO_EMPTY | XML_SAVE_NO_DECL);
  if (save) {
    xmlSaveTree(save, raiz);
    xmlSaveClose(save);
  }
  std::string texto(reinterpret_cast<const char*>(xmlBufferContent(buf)), static_cast<size_t>(xmlBufferLength(buf)));
  xmlBufferFree(buf);
  return texto;
}

bool SoDigitosEPonto(const std::string& s) {
  for (char c : s)
    if ((c < '0' || c > '9') && c != '.') return false;
  return !s.empty();
}

}  // namespace

TDocumentoNFe LerDocumentoNFe(const std::string& bytes) {
  TDocumentoNFe r;
  bool doctype = false;
  TXmlDocPtr doc = InterpretarXMLExterno(bytes, &doctype);
  if (!doc) {
    r.Falha = doctype ? TFalhaDocumento::fdDTD : TFalhaDocumento::fdNaoXML;
    return r;
  }
  const xmlNode* raiz = xmlDocGetRootElement(doc.get());
  const xmlNode* nfe = nullptr;
  const xmlNode* prot = nullptr;
  r.Falha = TFalhaDocumento::fdEstrutura;
  if (Elemento(raiz, "nfeProc", kNamespaceNFe)) {
    std::vector<const xmlNode*> f;
    if (!Filhos(raiz, f) || f.size() != 2 || !Elemento(f[0], "NFe", kNamespaceNFe) ||
        !Elemento(f[1], "protNFe", kNamespaceNFe))
      return r;
    nfe = f[0];
    prot = f[1];
  } else if (Elemento(raiz, "NFe", kNamespaceNFe)) {
    nfe = raiz;
  } else {
    r.Falha = TFalhaDocumento::fdNaoNFe;
    return r;
  }
  if (!NFeValida(nfe) || (prot && !ProtocoloValido(prot))) return r;
  const std::string textoNFe = Serializado(nfe);
  const std::string textoProt = prot ? Serializado(prot) : "";
  if (textoNFe.empty() || (prot && textoProt.empty())) return r;
  if (prot) {
    const std::string versao = Atributo(raiz, "versao");
    r.Texto = "<nfeProc" + (SoDigitosEPonto(versao) ? " versao=\"" + versao + "\"" : std::string()) + " xmlns=\"" +
              kNamespaceNFe + "\">" + textoNFe + textoProt + "</nfeProc>";
  } else {
    r.Texto = textoNFe;
  }
  r.Falha = TFalhaDocumento::fdNenhuma;
  return r;
}

}  // namespace nfe
