#pragma once
// TDFeWinCrypt: the store back-end. Certificates live in the program's certificate store (a folder per
// store name, crypto::TCertificateStore) and are reached by serial number; a protected entry's password
// plays the PIN's role, asked once per serial per process when the facade has none.
#include <string>

#include "nfe/sefaz/ssl/dfe_ssl.h"
#include "platform/crypto/certificate.h"

class TDFeWinCrypt : public TDFeSSLCryptClass {
 public:
  explicit TDFeWinCrypt(TDFeSSL& ADFeSSL);
  ~TDFeWinCrypt() override;
  std::string ClassName() const override { return "TDFeWinCrypt"; }

  // The entry's PKCS#12 as imported (or the facade's DadosPFX), and the password that opened it.
  AnsiString CertPFXData() override;
  AnsiString CertPFXSenha() override;
  void CarregarCertificadoDeDadosPFX() override;
  void CarregarCertificadoDeNumeroSerie() override;
  void LerInfoCertificadoCarregado() override;
  std::string Versao() override;
  AnsiString CalcHash(const AnsiString& AStream, TSSLDgst Digest, bool Assina) override;
  bool ValidarHash(const AnsiString& AStream, TSSLDgst Digest, const AnsiString& Hash, bool Assinado) override;
  void DescarregarCertificado() override;
  // The store's entries to choose from, with an import of a PKCS#12 file.
  std::string SelecionarCertificado() override;
  void LerCertificadosStore() override;
  bool CarregarCertificadoPublico(const std::string& DadosX509Base64) override;

  // The folder of the facade's store (StoreLocation and StoreName).
  std::string PastaStore() const;
  // Forgets every password asked in this process.
  static void EsquecerPINs();

 private:
  const EVP_MD* Digest(TSSLDgst Digest) const;
  void Abrir(const AnsiString& Dados, const AnsiString& Senha);
  // Asks the operator for a PKCS#12 file and its password and adds it to the store.
  void Importar();

  crypto::PKeyPtr fChave;
  crypto::X509Ptr fCertificado;
  AnsiString fPFX;
  AnsiString fPFXSenha;       // scrambled with fPFXChave
  AnsiString fPFXChave;
};
