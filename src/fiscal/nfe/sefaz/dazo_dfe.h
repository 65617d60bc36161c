#pragma once
// TDAZoDFe: the base of the fiscal-document components. It owns the settings and the certificate, signing and
// HTTPS facade, logs through the application's handler and raises the stack's errors.
#include <exception>
#include <memory>
#include <string>

#include "fiscal/nfe/sefaz/dfe_configuracoes.h"
#include "fiscal/nfe/sefaz/ssl/dfe_ssl.h"
#include "fiscal/toolkit/component.h"
#include "fiscal/toolkit/dfe_exception.h"

class TDAZoDFe : public TDAZoComponent {
 public:
  // Settings created and named "Configuracoes", SSL created and given the settings' initial values.
  explicit TDAZoDFe(TDAZoComponent* AOwner = nullptr);
  ~TDAZoDFe() override;
  TDAZoDFe(const TDAZoDFe&) = delete;
  TDAZoDFe& operator=(const TDAZoDFe&) = delete;

  TDAZoComponent* Owner() const { return fOwner; }
  TConfiguracoes& Configuracoes() const { return *FPConfiguracoes; }
  TDFeSSL& SSL() const { return *FSSL; }
  // Kept in SSL: called before each signature.
  const TDFeSSLAntesDeAssinar& OnAntesDeAssinar() const { return FSSL->AntesDeAssinar; }
  void SetOnAntesDeAssinar(TDFeSSLAntesDeAssinar value) { FSSL->AntesDeAssinar = std::move(value); }
  TDAZoGravarLog OnGerarLog;

  // The model's part of names ("NFe", "NFCe"); "" in the base.
  virtual std::string GetNomeModeloDFe() const { return ""; }
  // The XML namespace of the documents; "" in the base.
  virtual std::string GetNameSpaceURI() const { return ""; }

  // Tratado becomes false; a non-empty message goes to OnGerarLog, which may set it.
  void FazerLog(const std::string& Msg, bool& Tratado);
  // Logs "ERRO: " + the text (Msg, then CR LF and E's message when given) and raises EDAZoDFeException with
  // the text, unless the log handler set Tratado: then it returns.
  void GerarException(const std::string& Msg, const std::exception* E = nullptr);

 protected:
  struct TAdiarCriacao {};
  // For derived components, whose constructor calls Iniciar so that their CreateConfiguracoes is used.
  TDAZoDFe(TDAZoComponent* AOwner, TAdiarCriacao);
  void Iniciar();
  virtual std::unique_ptr<TConfiguracoes> CreateConfiguracoes();

 private:
  TDAZoComponent* fOwner = nullptr;
  std::unique_ptr<TDFeSSL> FSSL;
  std::unique_ptr<TConfiguracoes> FPConfiguracoes;
};
