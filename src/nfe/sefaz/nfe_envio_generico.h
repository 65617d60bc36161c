#pragma once
// TNFeEnvioWebService: any message sent unchanged to a given address and action, the SOAP body of the answer
// handed back. Nothing is saved and the component's status stays idle.
#include <string>

#include "nfe/sefaz/nfe_webservices.h"

namespace nfe {

class TNFeEnvioWebService : public TNFeWebService {
 public:
  explicit TNFeEnvioWebService(TDAZoNFe& AOwner);
  std::string ClassName() const override { return "TNFeEnvioWebService"; }

  void Clear() override;

  std::string XMLEnvio;
  std::string URLEnvio;
  std::string SoapActionEnvio;
  // The versao attribute of the request.
  const std::string& Versao() const { return FVersao; }

 protected:
  void DefinirURL() override;
  void DefinirServicoEAction() override;
  void DefinirDadosMsg() override;
  std::string GerarVersaoDadosSoap() override;
  // True whenever an answer body came back.
  bool TratarResposta() override;
  std::string GerarMsgErro(const std::exception& E) override;

 private:
  std::string FVersao;
};

}  // namespace nfe
