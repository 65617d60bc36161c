/*
 * Three factory functions turn a configured back-end kind into the object that does the work, each
 * built around the facade passed as ssl and owned by the caller through the returned unique_ptr.
 * They keep no state, so each call gives a fresh object. Kinds this build does not serve raise
 * EDAZoDFeException in the signing and XML factories, whereas the HTTP factory has no failing
 * branch.
 */
#include "nfe/sefaz/ssl/dfe_ssl_backends.h"

#include <string>

#include "nfe/sefaz/ssl/dfe_openssl.h"
#include "nfe/sefaz/ssl/dfe_win_crypt.h"
#include "nfe/sefaz/ssl/dfe_xml_sign_libxml2.h"

std::unique_ptr<TDFeSSLCryptClass> CriarSSLCrypt(TSSLCryptLib lib, TDFeSSL& ssl) {
  switch (lib) {
    case cryOpenSSL: return std::make_unique<TDFeOpenSSL>(ssl);
    case cryWinCrypt: return std::make_unique<TDFeWinCrypt>(ssl);
    case cryCapicom:
      throw EDAZoDFeException("Suporte a libCapicom foi desativado por compilação {$DEFINE DFE_SEM_CAPICOM}");
    case cryNone: return std::make_unique<TDFeSSLCryptClass>(ssl);
    // An integer cast to the enum can still land here; the number goes into the message, so 99
    // reads "SSLCryptLib inválido: 99".
    default: throw EDAZoDFeException("SSLCryptLib inválido: " + std::to_string(static_cast<int>(lib)));
  }
}

std::unique_ptr<TDFeSSLHttpClass> CriarSSLHttp(TSSLHttpLib lib, TDFeSSL& ssl) {
  switch (lib) {
    // The Windows transports' roles are played by the one libcurl transport.
    case httpWinINet:
    case httpWinHttp:
    case httpOpenSSL:
    case httpIndy: return std::make_unique<TDFeHttpOpenSSL>(ssl);
    // httpNone ends here too, so an unknown kind is not told apart from it.
    default: return std::make_unique<TDFeSSLHttpClass>(ssl);
  }
}

std::unique_ptr<TDFeSSLXmlSignClass> CriarSSLXmlSign(TSSLXmlSignLib lib, TDFeSSL& ssl) {
  switch (lib) {
    case xsMsXml: throw EDAZoDFeException("Suporte a \"xsMsXml\" disponível apenas em MSWINDOWS");
    case xsXmlSec:
      throw EDAZoDFeException(
          "Suporte a \"xsXmlSec\" foi desativado por compilação {$DEFINE DFE_SEM_OPENSSL} ou "
          "{$DEFINE DFE_SEM_XMLSEC}");
    case xsMsXmlCapicom:
      throw EDAZoDFeException(
          "Suporte a \"xsMsXmlCapicom\" disponível apenas em MSWINDOWS, e sem a diretiva de compilação "
          "{$DEFINE DFE_SEM_CAPICOM}");
    case xsNone: return std::make_unique<TDFeSSLXmlSignClass>(ssl);
    case xsLibXml2: return std::make_unique<TDFeSSLXmlSignLibXml2>(ssl);
    default: throw EDAZoDFeException("SSLXmlSignLib inválido: " + std::to_string(static_cast<int>(lib)));
  }
}
