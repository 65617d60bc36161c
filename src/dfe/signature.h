#pragma once
// The enveloped XML-DSig block of a signed fiscal document, and the empty template the signers fill.
#include <string>

#include "dfe/xml_writer.h"
#include "platform/rtl/persistent.h"

enum TSSLDgst : int { dgstMD2, dgstMD4, dgstMD5, dgstRMD160, dgstSHA, dgstSHA1, dgstSHA256, dgstSHA512 };

// Identifiers of the algorithms the fiscal documents sign with.
inline constexpr const char* kXMLDSigNamespace = "http://www.w3.org/2000/09/xmldsig#";
inline constexpr const char* kCanonicalXML10 = "http://www.w3.org/TR/2001/REC-xml-c14n-20010315";
inline constexpr const char* kEnvelopedSignature = "http://www.w3.org/2000/09/xmldsig#enveloped-signature";
inline constexpr const char* kRSASHA1 = "http://www.w3.org/2000/09/xmldsig#rsa-sha1";
inline constexpr const char* kRSASHA256 = "http://www.w3.org/2001/04/xmldsig-more#rsa-sha256";
inline constexpr const char* kRSASHA512 = "http://www.w3.org/2001/04/xmldsig-more#rsa-sha512";
inline constexpr const char* kSHA1 = "http://www.w3.org/2000/09/xmldsig#sha1";
inline constexpr const char* kSHA256 = "http://www.w3.org/2001/04/xmlenc#sha256";
inline constexpr const char* kSHA512 = "http://www.w3.org/2001/04/xmlenc#sha512";

// RSA-SHA1 and SHA-1 for every digest but SHA-256 and SHA-512.
std::string MetodoAssinatura(TSSLDgst Digest);
std::string MetodoDigest(TSSLDgst Digest);

class TSignature : public TPersistent {
 public:
  std::string ClassName() const override { return "TSignature"; }

  TGerador Gerador;
  std::string URI;
  std::string DigestValue;
  std::string SignatureValue;
  std::string X509Certificate;
  // The methods the values were made with, so that a block signed with SHA-256 is written as such.
  std::string SignatureMethod = kRSASHA1;
  std::string DigestMethod = kSHA1;

  void Clear();
  // From another TSignature (not its writer); any other source raises.
  void Assign(const TPersistent& Source) override;
  // Writes the block into Gerador.ArquivoFormatoXML; true when the block's writer recorded no alert.
  bool GerarXML();
};

std::string MontarAssinaturaXML(const std::string& URI, bool AddX509Data, const std::string& AtributoAssinatura,
                                TSSLDgst Digest);
// The value of the identifier attribute (Id by default) from the first element named docElement on; "" when
// there is none. EDAZoDFeException when its quotes are missing.
std::string ExtrairURI(const std::string& AXML, const std::string& docElement = "", const std::string& IdAttr = "");
// True when the text holds "<signature" in any letter case.
bool XMLAssinado(const std::string& AXML);
