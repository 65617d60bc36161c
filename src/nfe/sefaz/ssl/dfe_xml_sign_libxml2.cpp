/*
 * Signs XML documents, validates them against XSD schemas and verifies their signatures with
 * libxml2, leaving digests and key operations to the facade. Signing and verifying share the same
 * route: find the Signature element, bring the signed element and SignedInfo to canonical form,
 * and give those bytes to CalcHash or ValidarHash. The order matters, since SignedInfo carries the
 * digest and so can be signed only after DigestValue is filled in. Compiled schemas sit in a
 * process-wide cache under a mutex, and documents belong to the call that parsed them.
 */
#include "nfe/sefaz/ssl/dfe_xml_sign_libxml2.h"

#include <libxml/c14n.h>
#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/tree.h>
#include <libxml/xmlIO.h>
#include <libxml/xmlerror.h>
#include <libxml/xmlsave.h>
#include <libxml/xmlschemas.h>
#include <sys/stat.h>

#include <atomic>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>

#include "dfe/text_number.h"
#include "dfe/xml_routines.h"
#include "dfe/xml_externo.h"
#include "platform/crypto/openssl_util.h"
#include "platform/rtl/text.h"

namespace {

const char* const kErroParse = "Erro: Falha ao interpretar o XML \"xmlParseDoc\"";
const char* const kErroRaiz = "Erro: Falha ao localizar o nó Raiz";
const char* const kErroNoAssinatura = "Erro: Falha ao localizar o nó de Assinatura";

using DocPtr = TXmlDocPtr;
struct NodeFree {
  // xmlFreeNode frees the children too but does not unlink the node, so a NodePtr may hold only a
  // node that is outside any tree.
  void operator()(xmlNode* n) const { xmlFreeNode(n); }
};
using NodePtr = std::unique_ptr<xmlNode, NodeFree>;

// Installed so that libxml2 does not print schema errors to stderr; a failed compilation is
// recognised by its null result.
void SemMensagensDoSchema(void*, xmlErrorPtr) {}

DocPtr Interpretar(const std::string& xml) { return InterpretarXMLExterno(xml); }

// The part of a name after its prefix.
std::string NomeLocal(const std::string& nome) {
  // "ds:Signature" has its colon at 2 and gives "Signature"; a name without a colon comes back
  // whole.
  const size_t p = nome.find(':');
  return p == std::string::npos ? nome : nome.substr(p + 1);
}

bool NoCorresponde(xmlNode* no, const std::string& nome, const std::string& ns) {
  if (!no || no->type != XML_ELEMENT_NODE || !no->name) return false;
  // libxml2 keeps the prefix apart from the name, so the comparison is on the local name. An empty
  // ns accepts any namespace, while a given one requires the node to have exactly that URI.
  if (nome != reinterpret_cast<const char*>(no->name)) return false;
  if (ns.empty()) return true;
  return no->ns && no->ns->href && ns == reinterpret_cast<const char*>(no->ns->href);
}

// Depth-first search that returns the first match in document order, the starting node included.
// An empty name also returns the starting node, so a caller that wants a descendant must check
// that it did not get its own argument back.
xmlNode* LocalizarNo(xmlNode* inicio, const std::string& nome, const std::string& ns = "") {
  const std::string local = Trim(NomeLocal(nome));
  if (local.empty() || NoCorresponde(inicio, local, ns)) return inicio;
  if (!inicio) return nullptr;
  for (xmlNode* filho = inicio->children; filho; filho = filho->next) {
    if (filho->type != XML_ELEMENT_NODE) continue;
    if (xmlNode* achado = LocalizarNo(filho, local, ns)) return achado;
  }
  return nullptr;
}

// The first child element of that name in the XML-DSig namespace.
xmlNode* Filho(xmlNode* pai, const char* nome) {
  // A null parent gives null, which lets lookups be nested without testing each level.
  for (xmlNode* no = pai ? pai->children : nullptr; no; no = no->next)
    if (NoCorresponde(no, nome, kXMLDSigNamespace)) return no;
  return nullptr;
}

std::string AtributoDe(xmlNode* no, const char* nome) {
  if (!no) return "";
  // Reads only an attribute without a namespace. A missing attribute and an empty one both give an
  // empty string.
  xmlChar* valor = xmlGetNoNsProp(no, BAD_CAST nome);
  std::string texto = valor ? reinterpret_cast<const char*>(valor) : "";
  xmlFree(valor);
  return texto;
}

std::string TextoDe(xmlNode* no) {
  if (!no) return "";
  // Joins the text of all descendants in a newly allocated buffer, which has to be freed here.
  xmlChar* conteudo = xmlNodeGetContent(no);
  std::string texto = conteudo ? reinterpret_cast<const char*>(conteudo) : "";
  xmlFree(conteudo);
  return Trim(texto);
}

// Finds the signature that belongs to infElement by position, not by searching the whole tree.
// With children infNFe, infNFeSupl and Signature and the name "infNFe", the backward walk starts
// at Signature and returns it at once.
xmlNode* LocalizarAssinatura(xmlDoc* doc, const std::string& infElement) {
  xmlNode* raiz = xmlDocGetRootElement(doc);
  if (!raiz) return nullptr;
  const std::string nome = "Signature";
  const std::string ns = kXMLDSigNamespace;
  xmlNode* inf = infElement.empty() ? nullptr : LocalizarNo(raiz, infElement);
  if (inf && inf->parent && inf->parent->type == XML_ELEMENT_NODE) {
    // Walks from the parent's last child back to the signed element, so with several signatures
    // after it the last one is chosen.
    for (xmlNode* no = inf->parent->last; no && no != inf; no = no->prev)
      if (NoCorresponde(no, nome, ns)) return no;
  }
  if (inf)
    for (xmlNode* no = inf->next; no; no = no->next)
      if (NoCorresponde(no, nome, ns)) return no;
  // Without a match beside the signed element, only the root's very last child node is considered.
  return NoCorresponde(raiz->last, nome, ns) ? raiz->last : nullptr;
}

std::string C14N(xmlDoc* doc) {
  xmlChar* saida = nullptr;
  // The zero leaves comments out of the canonical form. A negative length means failure, and an
  // empty result is treated the same way, so no caller ever digests nothing.
  const int n = xmlC14NDocDumpMemory(doc, nullptr, XML_C14N_1_0, nullptr, 0, &saida);
  std::string resultado;
  if (n > 0 && saida) resultado.assign(reinterpret_cast<const char*>(saida), static_cast<size_t>(n));
  xmlFree(saida);
  if (resultado.empty()) throw EDAZoDFeException("Erro ao aplicar transformação C14N");
  return resultado;
}

// Visible to the canonicaliser: the element given as user data and what lies below it. Namespace and attribute
// nodes belong to the element passed as their parent.
int DentroDoNo(void* dados, xmlNodePtr no, xmlNodePtr pai) {
  const auto* alvo = static_cast<const xmlNode*>(dados);
  // A namespace node is an xmlNs, which has no parent link where an xmlNode has one, so the walk
  // must start from the parent given by libxml2. Starting from the node itself would read the
  // wrong memory.
  const xmlNode* atual = no && (no->type == XML_NAMESPACE_DECL || no->type == XML_ATTRIBUTE_NODE) ? pai : no;
  for (; atual; atual = atual->parent)
    if (atual == alvo) return 1;
  return 0;
}

// Inclusive canonical form of the document subset below one element, rendered in place.
std::string C14NNoLugar(xmlDoc* doc, xmlNode* no) {
  xmlOutputBufferPtr saida = xmlAllocOutputBuffer(nullptr);
  if (!saida) throw EDAZoDFeException("Erro ao aplicar transformação C14N");
  std::string resultado;
  // The callback restricts the output to one subtree while the canonicaliser still sees the
  // ancestors, so namespaces declared above the element are rendered on it.
  if (xmlC14NExecute(doc, DentroDoNo, no, XML_C14N_1_0, nullptr, 0, saida) >= 0) {
    const xmlChar* conteudo = xmlOutputBufferGetContent(saida);
    const size_t tamanho = xmlOutputBufferGetSize(saida);
    if (conteudo) resultado.assign(reinterpret_cast<const char*>(conteudo), tamanho);
  }
  // Closing frees the buffer, which is why the bytes were copied out first.
  xmlOutputBufferClose(saida);
  if (resultado.empty()) throw EDAZoDFeException("Erro ao aplicar transformação C14N");
  return resultado;
}

// Inclusive canonical form of one element, the namespaces in scope at it declared on it. The signed group right
// below the root holds most of the document and is rendered in place: a copy would allocate and free the whole
// tree once more. A deeper element (SignedInfo) is small, and copying it as the root of a document of its own
// costs less than the canonicaliser's walk through the whole document.
std::string CanonizarNo(xmlDoc* doc, xmlNode* no) {
  xmlNode* raiz = xmlDocGetRootElement(doc);
  if (!raiz) throw EDAZoDFeException(kErroRaiz);
  // The root and a null node both mean the whole document, which needs no selection.
  if (!no || no == raiz) return C14N(doc);
  if (no->parent == raiz) return C14NNoLugar(doc, no);
  DocPtr novo(xmlNewDoc(BAD_CAST "1.0"));
  xmlNode* copia = novo ? xmlDocCopyNode(no, novo.get(), 1) : nullptr;
  if (!copia) throw EDAZoDFeException("Erro ao selecionar os elementos do XML.");
  xmlDocSetRootElement(novo.get(), copia);
  // Inclusive canonical form shows the namespaces inherited from ancestors; without this walk the
  // copy would lose them and the digest would not match. Going from the nearest ancestor outwards
  // lets the inner declaration win: with a default namespace on Signature and another on the root,
  // SignedInfo keeps the one from Signature, while a prefix declared only on the root is still
  // added.
  for (xmlNode* acima = no->parent; acima && acima->type == XML_ELEMENT_NODE; acima = acima->parent) {
    for (xmlNs* ns = acima->nsDef; ns; ns = ns->next) {
      bool declarado = false;
      for (xmlNs* d = copia->nsDef; d && !declarado; d = d->next) declarado = xmlStrEqual(d->prefix, ns->prefix);
      // A default namespace left empty is no declaration to render.
      if (!declarado && !(ns->prefix == nullptr && (!ns->href || !*ns->href))) xmlNewNs(copia, ns->href, ns->prefix);
    }
  }
  return C14N(novo.get());
}

// Canonical form of the first element with that name, or of the whole document when the name is
// empty, as Assinar asks when the Reference has no URI.
std::string CanonizarElemento(xmlDoc* doc, const std::string& nome) {
  if (nome.empty()) return CanonizarNo(doc, nullptr);
  xmlNode* raiz = xmlDocGetRootElement(doc);
  if (!raiz) throw EDAZoDFeException(kErroRaiz);
  xmlNode* no = LocalizarNo(raiz, nome);
  if (!no) throw EDAZoDFeException(kErroNoAssinatura);
  return CanonizarNo(doc, no);
}

xmlNode* AnexarModeloAssinatura(xmlDoc* doc, const std::string& modelo, const std::string& docElement) {
  // The parser needs a single root, so the template is wrapped in a throwaway element whose
  // children are moved out below.
  DocPtr separado = Interpretar("<a>" + modelo + "</a>");
  if (!separado) throw EDAZoDFeException(kErroParse);
  xmlNode* alvo = xmlDocGetRootElement(doc);
  if (alvo && !docElement.empty()) alvo = LocalizarNo(alvo, docElement);
  if (!alvo) throw EDAZoDFeException("Nenhum elemento encontrado");
  // Copied into the target document because the parsed template is freed on return, and nodes must
  // not outlive the document that owns them.
  NodePtr copia(xmlDocCopyNode(xmlDocGetRootElement(separado.get()), doc, 1));
  if (!copia) throw EDAZoDFeException("Erro ao selecionar os elementos do XML.");
  xmlNode* assinatura = nullptr;
  // Unlinking the first child brings the next one to the front, so the loop ends when the wrapper
  // is empty; NodePtr then frees the wrapper alone. The children go to the end of the target in
  // order, and the last element among them is returned, or null if there was none.
  while (xmlNode* filho = copia->children) {
    xmlUnlinkNode(filho);
    xmlAddChild(alvo, filho);
    if (filho->type == XML_ELEMENT_NODE) assinatura = filho;
  }
  return assinatura;
}

void Preencher(xmlNode* assinatura, const char* nome, const std::string& valor) {
  xmlNode* no = LocalizarNo(assinatura, nome);
  // The starting node is refused as well, since writing there would replace the whole signature
  // with text.
  if (!no || no == assinatura) throw EDAZoDFeException(std::string("Node ") + nome + " não encontrado");
  std::string escapado = valor;  // Base64 holds nothing to escape
  xmlNodeSetContentLen(no, BAD_CAST escapado.data(), static_cast<int>(escapado.size()));
}

std::string Serializar(xmlDoc* doc, xmlNode* no) {
  xmlBufferPtr buf = xmlBufferCreate();
  if (!buf) throw EDAZoDFeException("Erro ao selecionar os elementos do XML.");
  // NO_EMPTY writes an element without content as a start and end tag, the same form the
  // canonicaliser gives it.
  xmlSaveCtxtPtr save = xmlSaveToBuffer(buf, "UTF-8", XML_SAVE_NO_EMPTY);
  if (save) {
    // A node is written alone without an XML declaration; a null node means the whole document.
    if (no)
      xmlSaveTree(save, no);
    else
      xmlSaveDoc(save, doc);
    // Closing flushes the pending output, so the buffer is complete only after this.
    xmlSaveClose(save);
  }
  std::string texto(reinterpret_cast<const char*>(xmlBufferContent(buf)), static_cast<size_t>(xmlBufferLength(buf)));
  xmlBufferFree(buf);
  return texto;
}

std::string Base64Decodificado(const std::string& texto) {
  std::string bytes;
  crypto::Base64Decode(Trim(texto), bytes);
  return bytes;
}

// ---- Compiled schemas, one per file, read again when the file changes ----

struct SchemaFree {
  void operator()(xmlSchema* s) const { xmlSchemaFree(s); }
};

struct TSchemaCompilado {
  // Shared ownership keeps a schema alive for a validation still using it when a newer compilation
  // takes its place in the cache.
  std::shared_ptr<xmlSchema> schema;
  long long mtime = 0;
  long long tamanho = 0;
};

// Guards gSchemas. The counter is atomic because SchemasCompilados reads it without this lock.
std::mutex gSchemasLock;
std::map<std::string, TSchemaCompilado> gSchemas;
std::atomic<int> gCompilacoes{0};

bool Carimbo(const std::string& arquivo, long long& mtime, long long& tamanho) {
  struct stat st {};
  if (stat(arquivo.c_str(), &st) != 0) return false;
  // Seconds and nanoseconds become one number, so 5 s and 250 ns give 5000000250, and two writes
  // within the same second can still be told apart.
  mtime = static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
  tamanho = static_cast<long long>(st.st_size);
  return true;
}

// The schema compiled; nullptr with MsgErro set when it cannot be.
std::shared_ptr<xmlSchema> SchemaDe(const std::string& arquivo, std::string& MsgErro) {
  long long mtime = 0, tamanho = 0;
  // If the file cannot be examined both stamps stay 0, and the attempt to parse it below decides
  // the outcome.
  Carimbo(arquivo, mtime, tamanho);
  // Held during compilation too, so threads asking for the same new schema wait and then share one
  // result instead of each compiling it.
  std::lock_guard lock(gSchemasLock);
  auto it = gSchemas.find(arquivo);
  if (it != gSchemas.end() && it->second.mtime == mtime && it->second.tamanho == tamanho) return it->second.schema;
  xmlSchemaParserCtxtPtr ctxt = xmlSchemaNewParserCtxt(arquivo.c_str());
  if (!ctxt) {
    MsgErro = "Error: não foi possivel criar um contexto de validação para o Schema";
    return nullptr;
  }
  xmlSchemaSetParserStructuredErrors(ctxt, SemMensagensDoSchema, nullptr);
  std::shared_ptr<xmlSchema> schema(xmlSchemaParse(ctxt), SchemaFree());
  xmlSchemaFreeParserCtxt(ctxt);
  // Counts parse attempts, failed ones included; a schema served from the cache adds nothing.
  ++gCompilacoes;
  if (!schema.get()) {
    MsgErro = "Erro: Schema inválido";
    return nullptr;
  }
  // Reached only on success, so a schema that failed to compile is tried again on the next call.
  gSchemas[arquivo] = TSchemaCompilado{schema, mtime, tamanho};
  return schema;
}

struct TUltimoErro {
  int codigo = 0;
  std::string mensagem;
  bool houve = false;
};

// Called by libxml2 for each validation error. Each call overwrites the one before, so the last
// error is the one reported, and trailing line breaks are cut for use in a single-line message.
void GuardarErro(void* dados, xmlErrorPtr erro) {
  if (!erro) return;
  auto* ultimo = static_cast<TUltimoErro*>(dados);
  ultimo->houve = true;
  ultimo->codigo = erro->code;
  ultimo->mensagem = erro->message ? erro->message : "";
  while (!ultimo->mensagem.empty() && (ultimo->mensagem.back() == '\n' || ultimo->mensagem.back() == '\r'))
    ultimo->mensagem.pop_back();
}

}  // namespace

int TDFeSSLXmlSignLibXml2::SchemasCompilados() { return gCompilacoes.load(); }

void TDFeSSLXmlSignLibXml2::InicializarLibXml2() {
  if (fpInicializado) return;
  // The flag is per process and fpInicializado per object: several objects may arrive here, but
  // the parser is initialised once.
  static std::once_flag once;
  std::call_once(once, [] { xmlInitParser(); });
  fpInicializado = true;
}

void TDFeSSLXmlSignLibXml2::DefinirPadraoAssinatura(std::string& SignatureNode, std::string& SelectionNamespaces) {
  SignatureNode = "Signature";
  SelectionNamespaces = kXMLDSigNamespace;
}

// Replaces any earlier signature and returns the signed text. The steps depend on each other:
// digest the content, attach the template, fill DigestValue, sign SignedInfo, then add the
// certificate.
std::string TDFeSSLXmlSignLibXml2::Assinar(const std::string& ConteudoXML, const std::string& docElement,
                                           const std::string& infElement, const std::string&, const std::string&,
                                           const std::string& IdSignature, const std::string& IdAttr) {
  InicializarLibXml2();
  // Line breaks go before parsing, so that the text returned is the text digested and signed.
  std::string xml = AjustarQuebrasLinha(ConteudoXML, "");
  // Only the first 50 characters are examined for the declaration. If it is missing, one is added
  // for parsing and taken off the result again, so the caller gets back the form it sent.
  const bool declarado = XMLDeclaradoUTF8(xml.substr(0, 50));
  if (!declarado) xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>" + RemoverDeclaracaoXML(xml);
  const std::string uri = ExtrairURI(xml, NomeLocal(docElement), IdAttr);
  DocPtr doc = Interpretar(xml);
  if (!doc) throw EDAZoDFeException(kErroParse);
  // The old signature goes before anything is digested; left in place, it would be part of a
  // whole-document digest and remain beside the new one.
  if (xmlNode* antiga = LocalizarAssinatura(doc.get(), NomeLocal(infElement))) {
    xmlUnlinkNode(antiga);
    xmlFreeNode(antiga);
  }
  // Taken before the template is attached, so a signature over the whole document does not cover
  // itself. A non-empty URI narrows the digest to infElement.
  const std::string entrada = CanonizarElemento(doc.get(), uri.empty() ? "" : NomeLocal(infElement));
  xmlNode* assinatura = AnexarModeloAssinatura(
      doc.get(), MontarAssinaturaXML(uri, true, IdSignature, fpDFeSSL.SSLDgst), NomeLocal(docElement));
  if (!assinatura) throw EDAZoDFeException("Nenhum elemento encontrado");
  // Must precede the canonicalisation of SignedInfo, which contains this value: changing it later
  // would break the signature.
  Preencher(assinatura, "DigestValue", fpDFeSSL.CalcHash(entrada, fpDFeSSL.SSLDgst, outBase64, false));
  xmlNode* signedInfo = LocalizarNo(assinatura, "SignedInfo");
  if (!signedInfo || signedInfo == assinatura) throw EDAZoDFeException("Node SignedInfo não encontrado");
  fpDFeSSL.CarregarCertificadoSeNecessario();
  // What gets signed is the canonical SignedInfo, not the content; the content is covered through
  // the digest inside it.
  Preencher(assinatura, "SignatureValue",
            fpDFeSSL.CalcHash(CanonizarNo(doc.get(), signedInfo), fpDFeSSL.SSLDgst, outBase64, true));
  Preencher(assinatura, "X509Certificate", fpDFeSSL.DadosCertificado().DERBase64);
  std::string resultado = Serializar(doc.get(), nullptr);
  if (!declarado) resultado = RemoverDeclaracaoXML(resultado);
  return AjustarQuebrasLinha(resultado, "");
}

// Returns true only when the document satisfies the schema. Otherwise MsgErro tells what stopped
// it: an unreadable document, an unusable schema or the last validation error.
bool TDFeSSLXmlSignLibXml2::Validar(const std::string& ConteudoXML, const std::string& ArqSchema,
                                    std::string& MsgErro) {
  InicializarLibXml2();
  MsgErro.clear();
  DocPtr doc = Interpretar(ConteudoXML);
  if (!doc || !xmlDocGetRootElement(doc.get())) {
    MsgErro = kErroParse;
    return false;
  }
  std::shared_ptr<xmlSchema> schema = SchemaDe(ArqSchema, MsgErro);
  if (!schema) return false;
  std::unique_ptr<xmlSchemaValidCtxt, void (*)(xmlSchemaValidCtxtPtr)> ctxt(xmlSchemaNewValidCtxt(schema.get()),
                                                                              xmlSchemaFreeValidCtxt);
  if (!ctxt) {
    MsgErro = "Erro: Não foi possivel criar um contexto para o Schema";
    return false;
  }
  TUltimoErro ultimo;
  xmlSchemaSetValidStructuredErrors(ctxt.get(), GuardarErro, &ultimo);
  // Zero means valid; a positive result is an error code and a negative one an internal failure.
  // Both end in false, and houve tells whether libxml2 described the problem.
  if (xmlSchemaValidateDoc(ctxt.get(), doc.get()) == 0) return true;
  // Code and text are joined, so error 1871 on an element x reads "1871 - Element 'x': ...".
  MsgErro = ultimo.houve ? std::to_string(ultimo.codigo) + " - " + ultimo.mensagem
                         : "Erro indefinido, ao validar o Documento com o Schema";
  return false;
}

// Checks two links in turn: the digest ties the content to SignedInfo, and the signature value
// ties SignedInfo to the certificate in the document. True needs both.
bool TDFeSSLXmlSignLibXml2::VerificarAssinatura(const std::string& ConteudoXML, std::string& MsgErro,
                                                const std::string& infElement, const std::string&,
                                                const std::string&, const std::string&, const std::string&) {
  InicializarLibXml2();
  MsgErro.clear();
  // The certificate read from the document must not stay in place of the taxpayer's.
  struct Descarregar {
    TDFeSSL& ssl;
    // Runs on every way out, early returns and exceptions included.
    ~Descarregar() { ssl.DescarregarCertificado(); }
  } descarregar{fpDFeSSL};
  DocPtr doc = Interpretar(ConteudoXML);
  if (!doc) {
    MsgErro = kErroParse;
    return false;
  }
  xmlNode* raiz = xmlDocGetRootElement(doc.get());
  if (!raiz) {
    MsgErro = kErroRaiz;
    return false;
  }
  const std::string inf = NomeLocal(infElement);
  xmlNode* assinatura = LocalizarAssinatura(doc.get(), inf);
  if (!assinatura) {
    MsgErro = kErroNoAssinatura;
    return false;
  }
  // Every part of the signature is read from its place in it, and the digested element is the one its Reference
  // names beside it: a copy of any of them elsewhere in the document is never what is checked.
  const std::string textoAssinatura = Serializar(doc.get(), assinatura);
  xmlNode* signedInfo = Filho(assinatura, "SignedInfo");
  xmlNode* referencia = Filho(signedInfo, "Reference");
  const std::string uri = AtributoDe(referencia, "URI");
  const std::string digestTexto = TextoDe(Filho(referencia, "DigestValue"));
  const std::string digest = Base64Decodificado(digestTexto);
  const TSSLDgst tipo = ObterAlgoritmoDigest(textoAssinatura);
  std::string entrada;
  // A missing SignedInfo gives a null Reference too, and the reads above then yielded empty
  // strings, so testing here is early enough.
  if (!signedInfo || !referencia) {
    MsgErro = kErroNoAssinatura;
    return false;
  }
  if (!uri.empty()) {
    xmlNode* alvo = nullptr;
    // Searches only the signature's own siblings for the Id. A URI of "#A1" is met by an element
    // with Id "A1", which must also be named infElement when that name is given.
    for (xmlNode* no = assinatura->parent ? assinatura->parent->children : nullptr; no && !alvo; no = no->next)
      if ((inf.empty() || NoCorresponde(no, inf, "")) && "#" + AtributoDe(no, "Id") == uri) alvo = no;
    if (!alvo) {
      MsgErro = "Reference URI=\"" + uri + "\" não aponta para o elemento \"" + infElement + "\" assinado";
      return false;
    }
    entrada = CanonizarNo(doc.get(), alvo);
  } else {
    // Enveloped signature over the whole document: digested without the signature.
    xmlUnlinkNode(assinatura);
    // The root is found by its own name, which selects the whole document, now without the
    // signature.
    entrada = CanonizarElemento(doc.get(), reinterpret_cast<const char*>(raiz->name));
    // Put back so that the document owns and frees it, and so that SignedInfo again inherits the
    // root's namespaces when it is canonicalised below.
    xmlAddChild(raiz, assinatura);
  }
  // The digest is compared first because it needs no certificate. An empty digest, from a missing
  // or undecodable value, counts as a mismatch.
  if (digest.empty() || !fpDFeSSL.ValidarHash(entrada, tipo, digest, false)) {
    MsgErro = "DigestValue não confere. Conteúdo de \"" + infElement + "\" foi alterado";
    return false;
  }
  const std::string certificado = TextoDe(Filho(Filho(Filho(assinatura, "KeyInfo"), "X509Data"), "X509Certificate"));
  // Makes the document's certificate the current one, so the next ValidarHash uses its public key.
  // This is the load that descarregar undoes.
  fpDFeSSL.CarregarCertificadoPublico(certificado);
  const std::string valor = Base64Decodificado(TextoDe(Filho(assinatura, "SignatureValue")));
  // Uses the same digest algorithm as the content check, read from the signature's own text.
  if (valor.empty() || !fpDFeSSL.ValidarHash(CanonizarNo(doc.get(), signedInfo), tipo, valor, true)) return false;
  // Registered only after both checks have passed, with the certificate and digest text exactly as
  // read from this signature.
  fpDFeSSL.RegistrarAssinaturaVerificada({certificado, digestTexto});
  return true;
}
