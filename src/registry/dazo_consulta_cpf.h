#pragma once
// TDAZoConsultaCPF: the federal CPF situation page. Captcha reads the image out of the page's data URI and
// Consulta posts the birth date and captcha on the same HTTP object (its cookies go along), every value
// URL-encoded, and reads the answer by its same-line labels. Failures raise EDAZoConsultaCPFException or the
// HTTP client's error.
#include <string>

#include "dfe/http_client.h"
#include "platform/rtl/exception.h"

class EDAZoConsultaCPFException : public Exception {
 public:
  using Exception::Exception;
};

class TDAZoConsultaCPF : public TDAZoHTTP {
 public:
  TDAZoConsultaCPF();

  // The site, "https://host[:port]", without the service paths.
  std::string Site;

  // The captcha's PNG bytes.
  std::string Captcha();
  bool Consulta(const std::string& ACPF, const std::string& ADataNascimento, const std::string& ACaptcha,
                bool ARemoverEspacosDuplos);

  std::string CPF, DataNascimento, DataInscricao, Nome, Situacao, DigitoVerificador, Emissao, CodCtrlControle;

 private:
  // Nothing fills it: the site's token field goes empty.
  std::string FTokenCaptcha;
};
