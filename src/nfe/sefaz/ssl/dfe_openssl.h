#pragma once
// The OpenSSL back-ends of the facade: TDFeOpenSSL (certificate and key from PKCS#12 data, digests and RSA
// signatures) and TDFeHttpOpenSSL (HTTPS on the program's libcurl client, presenting the certificate).
#include <memory>
#include <string>

#include "nfe/sefaz/ssl/dfe_ssl.h"
#include "platform/crypto/certificate.h"
#include "platform/net/http_client.h"

// The record filled from a certificate: names, serial, thumbprint, ICP-Brasil CNPJ or CPF when the subject
// gives none, end of validity in local time, DER in Base64; Tipo as given.
void PreencherDadosCertificado(TDadosCertificado& Dados, X509* Certificado, TSSLTipoCertificado Tipo);
// The certificate of Base64 DER text; nullptr when it holds none.
crypto::X509Ptr CertificadoDeBase64(const std::string& DadosX509Base64);
// The raw digest, or (Assina) its RSA PKCS#1 v1.5 signature with the key.
AnsiString ResumoOuAssinatura(EVP_PKEY* Chave, const EVP_MD* Digest, const AnsiString& Dados, bool Assina);
// Hash equals the raw digest exactly, or (Assinado) is the certificate's RSA signature of the data.
bool ConferirResumo(X509* Certificado, const EVP_MD* Digest, const AnsiString& Dados, const AnsiString& Hash,
                    bool Assinado);

class TDFeOpenSSL : public TDFeSSLCryptClass {
 public:
  explicit TDFeOpenSSL(TDFeSSL& ADFeSSL);
  ~TDFeOpenSSL() override;
  std::string ClassName() const override { return "TDFeOpenSSL"; }

  void CarregarCertificadoDeDadosPFX() override;
  void Clear() override;
  std::string Versao() override { return OpenSSLVersion(); }
  AnsiString CalcHash(const AnsiString& AStream, TSSLDgst Digest, bool Assina) override;
  bool ValidarHash(const AnsiString& AStream, TSSLDgst Digest, const AnsiString& Hash, bool Assinado) override;
  void DescarregarCertificado() override;
  bool CarregarCertificadoPublico(const std::string& DadosX509Base64) override;

  std::string OpenSSLVersion() const;
  // OpenSSL 3 is linked: never older than 1.1.0.
  bool OpenSSLOldVersion() const { return false; }
  X509* Certificado() const { return fCertificado.get(); }

 private:
  crypto::PKeyPtr fChave;
  crypto::X509Ptr fCertificado;
};

class TDFeHttpOpenSSL : public TDFeSSLHttpClass {
 public:
  explicit TDFeHttpOpenSSL(TDFeSSL& ADFeSSL);
  ~TDFeHttpOpenSSL() override;
  std::string ClassName() const override { return "TDFeHttpOpenSSL"; }

  void ConfigConnection() override;
  std::string LastErrorDesc() override;
  void Execute() override;
  void Abortar() override;
  void Desligar() override;

 private:
  // What a request takes from the facade.
  struct TConfiguracao {
    net::THttpSettings settings;
    std::string falhaVersao;  // "... não suporta ..." when the TLS version is refused
  };
  TConfiguracao Capturar();

  net::THttpClient fHttp;
  TConfiguracao fConfiguracao;
  std::string fHeaders;
  std::string fUltimaFalha;
  std::string fErroSocket;
};
