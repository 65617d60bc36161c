/*
 * Maps a digest choice to XML-DSig algorithm identifiers, writes signature blocks in two ways and
 * reads what a document already holds. GerarXML writes a filled block from the fields of
 * TSignature through its Gerador, while MontarAssinaturaXML builds a template as plain text with
 * the digest, signature and certificate values left empty. ExtrairURI returns an identifier
 * without "#", the form MontarAssinaturaXML takes as its URI.
 */
#include "dfe/signature.h"

#include "dfe/dfe_exception.h"
#include "platform/rtl/text.h"

namespace {

std::string Quoted(const std::string& texto) { return "\"" + texto + "\""; }

std::string ElementoAlgoritmo(const std::string& nome, const std::string& algoritmo) {
  return "<" + nome + " Algorithm=" + Quoted(algoritmo) + " />";
}

}  // namespace

// Has to branch on the same digests as MetodoDigest, since the template calls both with one
// Digest: dgstSHA256 gives rsa-sha256 here and sha256 there.
std::string MetodoAssinatura(TSSLDgst Digest) {
  if (Digest == dgstSHA256) return kRSASHA256;
  if (Digest == dgstSHA512) return kRSASHA512;
  return kRSASHA1;
}

std::string MetodoDigest(TSSLDgst Digest) {
  if (Digest == dgstSHA256) return kSHA256;
  if (Digest == dgstSHA512) return kSHA512;
  return kSHA1;
}

// The methods go back to the SHA-1 pair, not to empty text, so a reused object matches a new one.
// Gerador is left alone, as GerarXML resets it.
void TSignature::Clear() {
  URI.clear();
  DigestValue.clear();
  SignatureValue.clear();
  X509Certificate.clear();
  SignatureMethod = kRSASHA1;
  DigestMethod = kSHA1;
}

void TSignature::Assign(const TPersistent& Source) {
  const auto* origem = dynamic_cast<const TSignature*>(&Source);
  if (!origem) {
    TPersistent::Assign(Source);
    return;
  }
  URI = origem->URI;
  DigestValue = origem->DigestValue;
  SignatureValue = origem->SignatureValue;
  X509Certificate = origem->X509Certificate;
  SignatureMethod = origem->SignatureMethod;
  DigestMethod = origem->DigestMethod;
}

bool TSignature::GerarXML() {
  // Each call writes one block of its own: nothing of an earlier one is left behind.
  Gerador.ArquivoFormatoXML.clear();
  // Emptied before writing because the result is read from this list: an alert left from an
  // earlier call would make a good block return false.
  Gerador.ListaDeAlertas.clear();
  Gerador.TagNivel.clear();
  Gerador.Opcoes.TagVaziaNoFormatoResumido = false;
  Gerador.IgnorarTagIdentacao =
      "|Reference URI|SignatureMethod|Transform Algorithm=\"http://www.w3.org/TR|/Transforms|/Reference|";

  Gerador.wGrupo("Signature xmlns=" + Quoted(kXMLDSigNamespace), "XS01");
  Gerador.wGrupo("SignedInfo", "XS02");
  // A trailing "/" marks an element without content, so no closing call follows; groups opened
  // without it are closed further down by a name with a leading "/".
  Gerador.wGrupo("CanonicalizationMethod Algorithm=" + Quoted(kCanonicalXML10) + "/", "XS03");
  Gerador.wGrupo("SignatureMethod Algorithm=" + Quoted(SignatureMethod) + "/", "XS05");
  // URI is written as it stands, so the field must already carry its "#", unlike the parameter of
  // MontarAssinaturaXML.
  Gerador.wGrupo("Reference URI=" + Quoted(URI), "XS07");
  Gerador.wGrupo("Transforms", "XS10");
  Gerador.wGrupo("Transform Algorithm=" + Quoted(kEnvelopedSignature) + "/", "SX12");
  Gerador.wGrupo("Transform Algorithm=" + Quoted(kCanonicalXML10) + "/", "SX12");
  Gerador.wGrupo("/Transforms");
  Gerador.wGrupo("DigestMethod Algorithm=" + Quoted(DigestMethod) + "/", "XS15");
  Gerador.wCampo(tcStr, "XS17", "DigestValue", 0, 999, 1, DigestValue, "Digest Value", false);
  Gerador.wGrupo("/Reference");
  Gerador.wGrupo("/SignedInfo");
  Gerador.wCampo(tcStr, "XS18", "SignatureValue", 0, 999, 1, SignatureValue, "Signature Value", false);
  Gerador.wGrupo("KeyInfo", "XS19");
  Gerador.wGrupo("X509Data", "XS20");
  Gerador.wCampo(tcStr, "XS21", "X509Certificate", 0, 999, 1, X509Certificate, "X509 Certificate", false);
  Gerador.wGrupo("/X509Data");
  Gerador.wGrupo("/KeyInfo");
  Gerador.wGrupo("/Signature");
  return Gerador.ListaDeAlertas.empty();
}

std::string MontarAssinaturaXML(const std::string& URI, bool AddX509Data, const std::string& AtributoAssinatura,
                                TSSLDgst Digest) {
  // AtributoAssinatura lands directly after the closing quote of the namespace, so it needs its
  // own leading space.
  std::string xml = "<Signature xmlns=" + Quoted(kXMLDSigNamespace) + AtributoAssinatura + ">";
  xml += "<SignedInfo>";
  xml += ElementoAlgoritmo("CanonicalizationMethod", kCanonicalXML10);
  xml += ElementoAlgoritmo("SignatureMethod", MetodoAssinatura(Digest));
  // "NFe35" becomes "#NFe35"; an empty URI stays empty without "#", which in XML-DSig refers to
  // the whole document.
  xml += "<Reference URI=" + Quoted(URI.empty() ? "" : "#" + URI) + ">";
  xml += "<Transforms>";
  xml += ElementoAlgoritmo("Transform", kEnvelopedSignature);
  xml += ElementoAlgoritmo("Transform", kCanonicalXML10);
  xml += "</Transforms>";
  xml += ElementoAlgoritmo("DigestMethod", MetodoDigest(Digest));
  xml += "<DigestValue></DigestValue>";
  xml += "</Reference>";
  xml += "</SignedInfo>";
  xml += "<SignatureValue></SignatureValue>";
  xml += "<KeyInfo>";
  if (AddX509Data) xml += "<X509Data><X509Certificate></X509Certificate></X509Data>";
  xml += "</KeyInfo>";
  xml += "</Signature>";
  return xml;
}

std::string ExtrairURI(const std::string& AXML, const std::string& docElement, const std::string& IdAttr) {
  const std::string atributo = IdAttr.empty() ? "Id" : IdAttr;
  size_t inicio = 0;
  if (!docElement.empty()) {
    inicio = AXML.find("<" + docElement);
    if (inicio == std::string::npos) return {};
  }
  const size_t posicao = AXML.find(atributo + "=", inicio);
  if (posicao == std::string::npos) return {};
  const size_t abre = AXML.find('"', posicao + 2);
  if (abre == std::string::npos) throw EDAZoDFeException("Não encontrei inicio do URI: aspas inicial");
  const size_t fecha = AXML.find('"', abre + 1);
  if (fecha == std::string::npos) throw EDAZoDFeException("Não encontrei inicio do URI: aspas final");
  // For <a Id="X1"> the quotes stand at 6 and 9, so 9 - 6 - 1 = 2 characters are taken from 7: X1.
  return AXML.substr(abre + 1, fecha - abre - 1);
}

// Looks at the text alone; no digest or signature value is checked.
bool XMLAssinado(const std::string& AXML) { return UpperCase(AXML).find("<SIGNATURE") != std::string::npos; }
