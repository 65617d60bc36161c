#pragma once
// TDFeSSLXmlSignLibXml2: enveloped XML-DSig signing, its check and XSD validation on libxml2, with the digests
// and RSA signatures of the facade's crypto back-end. Documents are parsed without network, external DTDs or
// entity substitution, and one that carries a DOCTYPE is refused.
#include <string>

#include "nfe/sefaz/ssl/dfe_ssl.h"

class TDFeSSLXmlSignLibXml2 : public TDFeSSLXmlSignClass {
 public:
  explicit TDFeSSLXmlSignLibXml2(TDFeSSL& ADFeSSL) : TDFeSSLXmlSignClass(ADFeSSL) {}
  std::string ClassName() const override { return "TDFeSSLXmlSignLibXml2"; }

  // The signed document; EDAZoDFeException on any failure.
  std::string Assinar(const std::string& ConteudoXML, const std::string& docElement, const std::string& infElement,
                      const std::string& SignatureNode, const std::string& SelectionNamespaces,
                      const std::string& IdSignature, const std::string& IdAttr) override;
  // False with the last schema error (code " - " message) in MsgErro; compiled schemas are kept per file.
  bool Validar(const std::string& ConteudoXML, const std::string& ArqSchema, std::string& MsgErro) override;
  // Digest of the referenced element, then RSA of SignedInfo with the embedded certificate; the facade's
  // certificate is unloaded afterwards.
  bool VerificarAssinatura(const std::string& ConteudoXML, std::string& MsgErro, const std::string& infElement,
                           const std::string& SignatureNode, const std::string& SelectionNamespaces,
                           const std::string& IdSignature, const std::string& IdAttr) override;
  // The signature element is always "Signature" in the XML-DSig namespace.
  virtual void DefinirPadraoAssinatura(std::string& SignatureNode, std::string& SelectionNamespaces);

  // Times a schema file was compiled in this process (the cache's own check).
  static int SchemasCompilados();

 private:
  void InicializarLibXml2();
  bool fpInicializado = false;
};
