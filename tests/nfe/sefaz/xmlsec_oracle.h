#pragma once
// xmlsec1 as the oracle of signed messages: the text is written into a folder with the signing authority and
// checked with the Id attribute of the signed element.
#include <filesystem>
#include <string>

#include "nfe/sefaz/ssl/ssl_fixture.h"

namespace sefaztest {

// Empty when xmlsec1 verifies the text against the facade tests' authority, its output otherwise.
inline std::string VerificarXmlsec(const std::filesystem::path& pasta, const std::string& xml,
                                   const std::string& elementoId) {
  ssltest::WriteFile(pasta / "ca.pem", ssltest::Certificados().ca.CertPem());
  ssltest::WriteFile(pasta / "assinado.xml", xml);
  const std::string saida = ssltest::Shell("xmlsec1 --verify --trusted-pem " + (pasta / "ca.pem").string() +
                                           " --id-attr:Id http://www.portalfiscal.inf.br/nfe:" + elementoId + " " +
                                           (pasta / "assinado.xml").string() + " 2>&1; echo \"rc=$?\"");
  return saida.find("rc=0") != std::string::npos ? "" : saida;
}

}  // namespace sefaztest
