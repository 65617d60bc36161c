/*
 * Passes a ready-made XML through the common web service steps without changing it. The caller
 * fills XMLEnvio, URLEnvio and SoapActionEnvio; the version for the SOAP header is read out of the
 * XML itself.
 */
#include "nfe/sefaz/nfe_envio_generico.h"

#include "dfe/xml_routines.h"

namespace nfe {

namespace {

// The value of the first versao attribute of the text; "" when none.
std::string VersaoDoTexto(const std::string& xml) {
  // The value runs to the next quote: versao="4.00" gives 4.00. An unclosed quote gives an empty
  // string.
  const std::string marca = "versao=\"";
  const size_t inicio = xml.find(marca);
  if (inicio == std::string::npos) return "";
  const size_t fim = xml.find('"', inicio + marca.size());
  return fim == std::string::npos ? std::string() : xml.substr(inicio + marca.size(), fim - inicio - marca.size());
}

}  // namespace

TNFeEnvioWebService::TNFeEnvioWebService(TDAZoNFe& AOwner) : TNFeWebService(AOwner) { Clear(); }

void TNFeEnvioWebService::Clear() {
  TNFeWebService::Clear();
  FPStatus = stIdle;
  FPLayout = LayNfeStatusServico;
  FPArqEnv.clear();
  FPArqResp.clear();
  FVersao.clear();
}

void TNFeEnvioWebService::DefinirURL() { FPURL = URLEnvio; }

void TNFeEnvioWebService::DefinirServicoEAction() {
  FPSoapAction = SoapActionEnvio;
  FPServico = SoapActionEnvio;
}

void TNFeEnvioWebService::DefinirDadosMsg() {
  // Has to run before GerarVersaoDadosSoap, which writes this value.
  FVersao = VersaoDoTexto(XMLEnvio);
  FPDadosMsg = XMLEnvio;
}

std::string TNFeEnvioWebService::GerarVersaoDadosSoap() { return "<versaoDados>" + FVersao + "</versaoDados>"; }

bool TNFeEnvioWebService::TratarResposta() {
  // The body is extracted first because the check for an empty answer follows on it.
  FPRetWS = ExtrairPrimeiraTagXML({"soap:Body"}, FPRetornoWS, false, false, true);
  VerificarRetornoVazio();
  return true;
}

std::string TNFeEnvioWebService::GerarMsgErro(const std::exception& /*E*/) {
  return "WebService: " + FPServico + "\r\n- Inativo ou Inoperante tente novamente.";
}

}  // namespace nfe
