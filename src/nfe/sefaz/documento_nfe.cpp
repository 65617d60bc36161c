/*
 * Reads the bytes of an outside NF-e document into a rebuilt text of its note, refusing what the
 * layout does not have. LerDocumentoNFe parses them, takes the nfeProc or NFe at the root and runs
 * the structural checks over the libxml tree; only when these pass does it serialise the NFe and
 * protNFe elements again. The checks write into `falha` what was found and where, in words for the
 * user. They compare names, places and the signature's reference; no digest is calculated here.
 */
#include "nfe/sefaz/documento_nfe.h"

#include <libxml/tree.h>
#include <libxml/xmlsave.h>

#include <initializer_list>
#include <vector>

#include "nfe/model/nfe_writer.h"
#include "dfe/xml_externo.h"

namespace nfe {

namespace {

const char* const kNamespaceDSig = "http://www.w3.org/2000/09/xmldsig#";

// libxml gives null for an absent text; it becomes an empty string here, so that callers compare
// without a null test.
std::string Texto(const xmlChar* s) { return s ? reinterpret_cast<const char*>(s) : ""; }

// The prefix plays no part, only the namespace address does. A null node or an element outside any
// namespace gives false, so an NFe without xmlns is not taken for a note.
bool Elemento(const xmlNode* no, const char* nome, const char* ns) {
  return no && no->type == XML_ELEMENT_NODE && Texto(no->name) == nome && no->ns && Texto(no->ns->href) == ns;
}

// xmlGetNoNsProp hands over an allocated copy, released here once its text is taken. A missing
// attribute and an empty one both give an empty text.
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

std::string Nome(const xmlNode* no) { return Texto(no->name); }

// The element children of a node; anything else but white space between them is named in `falha`.
bool Filhos(const xmlNode* pai, std::vector<const xmlNode*>& filhos, std::string& falha) {
  filhos.clear();
  for (const xmlNode* no = pai->children; no; no = no->next) {
    if (no->type == XML_ELEMENT_NODE) {
      filhos.push_back(no);
    } else if (no->type == XML_COMMENT_NODE) {
      falha = "comentário em " + Nome(pai);
      return false;
    } else if (no->type == XML_PI_NODE) {
      falha = "instrução de processamento em " + Nome(pai);
      return false;
    } else if (no->type != XML_TEXT_NODE || !SoBrancos(no)) {
      // A CDATA section ends here too, even a blank one, since only a blank text node passes the
      // test above.
      falha = "texto em " + Nome(pai) + ", onde o leiaute tem elementos";
      return false;
    }
  }
  return true;
}

// A field holds text alone: an element or a comment in it is named in `falha`.
bool SoTexto(const xmlNode* campo, std::string& falha) {
  // CDATA is accepted beside plain text because a qrCode, full of ampersands, is commonly written
  // that way.
  for (const xmlNode* dentro = campo->children; dentro; dentro = dentro->next)
    if (dentro->type != XML_TEXT_NODE && dentro->type != XML_CDATA_SECTION_NODE) {
      falha = (dentro->type == XML_ELEMENT_NODE ? Nome(dentro) : std::string("comentário")) + " em " + Nome(campo);
      return false;
    }
  return true;
}

// Every element below the signature is one of XML-DSig's, so nothing of a note's can hide in it.
bool SoAssinatura(const xmlNode* no, int& referencias, std::string& falha) {
  static const std::initializer_list<const char*> kNomes{
      "SignedInfo", "CanonicalizationMethod", "SignatureMethod", "Reference", "Transforms", "Transform",
      "DigestMethod", "DigestValue", "SignatureValue", "KeyInfo", "X509Data", "X509Certificate"};
  for (const xmlNode* filho = no->children; filho; filho = filho->next) {
    if (filho->type != XML_ELEMENT_NODE) continue;
    bool conhecido = false;
    for (const char* nome : kNomes) conhecido = conhecido || Elemento(filho, nome, kNamespaceDSig);
    if (!conhecido) {
      falha = Nome(filho) + " em " + Nome(no);
      return false;
    }
    // The count runs over the whole subtree through the recursion, so the caller starts it at 0.
    // NFeValida demands exactly 1; ProtocoloValido does not look at it.
    if (Nome(filho) == "Reference") ++referencias;
    if (!SoAssinatura(filho, referencias, falha)) return false;
  }
  return true;
}

// The one Reference names the infNFe beside the signature.
bool ReferenciaDe(const xmlNode* assinatura, const xmlNode* infNFe) {
  // An Id of "NFe35" needs the URI "#NFe35". A missing Id reads as an empty text, which a URI of
  // "#" alone would match, hence the test for an empty id below.
  const std::string id = Atributo(infNFe, "Id");
  for (const xmlNode* info = assinatura->children; info; info = info->next)
    if (Elemento(info, "SignedInfo", kNamespaceDSig))
      for (const xmlNode* ref = info->children; ref; ref = ref->next)
        if (Elemento(ref, "Reference", kNamespaceDSig)) return !id.empty() && Atributo(ref, "URI") == "#" + id;
  return false;
}

// infNFeSupl holds qrCode and urlChave, texts, once each.
bool SuplementoValido(const xmlNode* supl, std::string& falha) {
  std::vector<const xmlNode*> f;
  if (!Filhos(supl, f, falha)) return false;
  int qr = 0, url = 0;
  for (const xmlNode* campo : f) {
    const bool ehQr = Elemento(campo, "qrCode", kNamespaceNFe), ehUrl = Elemento(campo, "urlChave", kNamespaceNFe);
    if (!(ehQr || ehUrl)) {
      falha = Nome(campo) + " em infNFeSupl, que só tem qrCode e urlChave";
      return false;
    }
    // Only the counter of the field at hand moves: a second qrCode takes qr to 2 and is refused,
    // while one qrCode and one urlChave leave both at 1.
    if ((ehQr && ++qr > 1) || (ehUrl && ++url > 1)) {
      falha = "um segundo " + Nome(campo) + " em infNFeSupl";
      return false;
    }
    if (!SoTexto(campo, falha)) return false;
  }
  return true;
}

TFalhaDocumento NFeValida(const xmlNode* nfe, std::string& falha) {
  std::vector<const xmlNode*> f;
  if (!Filhos(nfe, f, falha)) return TFalhaDocumento::fdEstrutura;
  if (f.empty() || !Elemento(f[0], "infNFe", kNamespaceNFe)) {
    falha = "NFe sem infNFe no início";
    return TFalhaDocumento::fdEstrutura;
  }
  // i walks the fixed order infNFe, infNFeSupl, Signature and stops at the first element out of
  // place. With infNFe, Signature, infNFeSupl it passes the signature, stops at 2 and names
  // "infNFeSupl em NFe".
  size_t i = 1;
  if (i < f.size() && Elemento(f[i], "infNFeSupl", kNamespaceNFe)) {
    if (!SuplementoValido(f[i], falha)) return TFalhaDocumento::fdEstrutura;
    ++i;
  }
  // An NFe read back before signing carries no signature; the inbound check refuses it for that.
  if (i < f.size() && Elemento(f[i], "Signature", kNamespaceDSig)) {
    int referencias = 0;
    if (!SoAssinatura(f[i], referencias, falha)) return TFalhaDocumento::fdEstrutura;
    // This refusal has a code of its own and leaves `falha` as it was, so Estrutura stays empty
    // for it.
    if (referencias != 1 || !ReferenciaDe(f[i], f[0])) return TFalhaDocumento::fdAssinatura;
    ++i;
  }
  if (i == f.size()) return TFalhaDocumento::fdNenhuma;
  falha = (Elemento(f[i], "Signature", kNamespaceDSig) ? "um segundo Signature" : Nome(f[i])) + " em NFe";
  return TFalhaDocumento::fdEstrutura;
}

bool ProtocoloValido(const xmlNode* prot, std::string& falha) {
  static const std::initializer_list<const char*> kCampos{"tpAmb", "verAplic", "chNFe", "dhRecbto", "nProt",
                                                          "digVal", "cStat", "xMotivo", "cMsg", "xMsg"};
  std::vector<const xmlNode*> f;
  if (!Filhos(prot, f, falha)) return false;
  if (f.empty() || !Elemento(f[0], "infProt", kNamespaceNFe)) {
    falha = "protNFe sem infProt";
    return false;
  }
  int referencias = 0;
  // The protocol may be signed, so a Signature is allowed after infProt and nothing else is. With
  // more than two elements the last one is named, whatever the others are.
  if (f.size() > 2 || (f.size() == 2 && !Elemento(f[1], "Signature", kNamespaceDSig))) {
    falha = Nome(f.back()) + " em protNFe";
    return false;
  }
  if (f.size() == 2 && !SoAssinatura(f[1], referencias, falha)) return false;
  std::vector<const xmlNode*> campos;
  if (!Filhos(f[0], campos, falha)) return false;
  for (const xmlNode* campo : campos) {
    bool conhecido = false;
    for (const char* nome : kCampos) conhecido = conhecido || Elemento(campo, nome, kNamespaceNFe);
    if (!conhecido) {
      falha = Nome(campo) + " em infProt";
      return false;
    }
    if (!SoTexto(campo, falha)) return false;
  }
  return true;
}

// nfeProc holds one NFe and then one protNFe.
bool ProcessadaValida(const xmlNode* raiz, std::vector<const xmlNode*>& f, std::string& falha) {
  // On success f[0] is the NFe and f[1] the protNFe; LerDocumentoNFe takes them by these positions
  // without looking again.
  if (!Filhos(raiz, f, falha)) return false;
  int notas = 0, protocolos = 0;
  for (const xmlNode* no : f) {
    const bool nota = Elemento(no, "NFe", kNamespaceNFe), protocolo = Elemento(no, "protNFe", kNamespaceNFe);
    if (!nota && !protocolo) {
      falha = Nome(no) + " em nfeProc";
      return false;
    }
    if ((nota && ++notas > 1) || (protocolo && ++protocolos > 1)) {
      falha = "um segundo " + Nome(no) + " em nfeProc";
      return false;
    }
  }
  if (f.size() == 2 && notas == 1 && protocolos == 1 && Elemento(f[0], "NFe", kNamespaceNFe)) return true;
  // Strangers and repetitions were refused in the loop, so what remains is a missing element or
  // the wrong order. An empty nfeProc is reported as lacking its NFe.
  falha = notas == 0 ? "nfeProc sem NFe" : protocolos == 0 ? "nfeProc sem protNFe" : "protNFe antes de NFe";
  return false;
}

// Changes the tree it is given, so it runs on Serializado's copy and not on the parsed document.
// Text cut by a comment closes up: 12, a comment and 3 are written as 123.
void SemComentarios(xmlNode* no) {
  for (xmlNode* filho = no->children; filho;) {
    // Taken before the node is freed, as its next pointer is gone afterwards.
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
  // From here the copy belongs to the new document and is released with it on every return.
  xmlDocSetRootElement(copia.get(), raiz);
  SemComentarios(raiz);
  xmlBufferPtr buf = xmlBufferCreate();
  if (!buf) return "";
  // No declaration, because the text may go inside an nfeProc, where XML does not allow one; empty
  // elements are written with a start and an end tag.
  xmlSaveCtxtPtr save = xmlSaveToBuffer(buf, "UTF-8", XML_SAVE_NO_EMPTY | XML_SAVE_NO_DECL);
  if (save) {
    xmlSaveTree(save, raiz);
    // Closing flushes what is pending into the buffer, so the text is read only after it.
    xmlSaveClose(save);
  }
  std::string texto(reinterpret_cast<const char*>(xmlBufferContent(buf)), static_cast<size_t>(xmlBufferLength(buf)));
  xmlBufferFree(buf);
  return texto;
}

// Guards the version that is pasted into a start tag built by hand: "4.00" passes, while an empty
// text, a quote or a space does not.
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
  // Set ahead so that a refusal by ProcessadaValida can return at once with the right code.
  r.Falha = TFalhaDocumento::fdEstrutura;
  if (Elemento(raiz, "nfeProc", kNamespaceNFe)) {
    std::vector<const xmlNode*> f;
    if (!ProcessadaValida(raiz, f, r.Estrutura)) return r;
    nfe = f[0];
    prot = f[1];
  } else if (Elemento(raiz, "NFe", kNamespaceNFe)) {
    nfe = raiz;
  } else {
    r.Falha = TFalhaDocumento::fdNaoNFe;
    return r;
  }
  r.Falha = NFeValida(nfe, r.Estrutura);
  if (r.Falha != TFalhaDocumento::fdNenhuma) return r;
  // NFeValida has just put fdNenhuma here; the refusals still to come are structural again.
  r.Falha = TFalhaDocumento::fdEstrutura;
  if (prot && !ProtocoloValido(prot, r.Estrutura)) return r;
  const std::string textoNFe = Serializado(nfe);
  const std::string textoProt = prot ? Serializado(prot) : "";
  if (textoNFe.empty() || (prot && textoProt.empty())) {
    r.Estrutura = "o documento não pôde ser refeito";
    return r;
  }
  for (const xmlNode* inf = nfe->children; inf && r.Versao.empty(); inf = inf->next)
    if (Elemento(inf, "infNFe", kNamespaceNFe)) r.Versao = Atributo(inf, "versao");
  if (prot) {
    // The nfeProc start tag is written anew rather than copied, so its other attributes do not
    // come along. A versao that is not digits and points is left out and the note is still
    // accepted.
    const std::string versao = Atributo(raiz, "versao");
    r.Texto = "<nfeProc" + (SoDigitosEPonto(versao) ? " versao=\"" + versao + "\"" : std::string()) + " xmlns=\"" +
              kNamespaceNFe + "\">" + textoNFe + textoProt + "</nfeProc>";
  } else {
    r.Texto = textoNFe;
  }
  r.Processada = prot != nullptr;
  r.Falha = TFalhaDocumento::fdNenhuma;
  return r;
}

}  // namespace nfe
