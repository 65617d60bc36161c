#pragma once
// The back-ends of TDFeSSL by kind, made apart so that dfe_ssl.cpp includes none of them and they include it.
#include <memory>

#include "nfe/sefaz/ssl/dfe_ssl.h"

// cryNone: the base class that signs nothing; cryCapicom and values outside the kinds raise EDAZoDFeException.
std::unique_ptr<TDFeSSLCryptClass> CriarSSLCrypt(TSSLCryptLib lib, TDFeSSL& ssl);
// httpNone (or outside the kinds): the base class; every other kind the one libcurl transport.
std::unique_ptr<TDFeSSLHttpClass> CriarSSLHttp(TSSLHttpLib lib, TDFeSSL& ssl);
// xsNone and xsLibXml2; the Windows and xmlsec kinds and values outside them raise EDAZoDFeException.
std::unique_ptr<TDFeSSLXmlSignClass> CriarSSLXmlSign(TSSLXmlSignLib lib, TDFeSSL& ssl);
