#pragma once
// TDFeWebService: the template of every SEFAZ web-service call. Derived services fill the steps (endpoint,
// namespace and action, data message, answer); the template fixes their order, the SOAP 1.2 envelope, the
// transport (the application's hook, the linked integrator or the certificate facade), the retry hook, the
// certificate-expiry check, the saved request and answer files, and the logging and error rules.
#include <exception>
#include <string>

#include "dfe/xml_writer.h"
#include "nfe/sefaz/dazo_dfe.h"
#include "nfe/sefaz/dfe_configuracoes.h"

class TDFeWebService {
 public:
  // Stores the owner and its settings and sets the SOAP 1.2 defaults. Derived constructors call Clear.
  explicit TDFeWebService(TDAZoDFe& AOwner);
  virtual ~TDFeWebService() = default;
  TDFeWebService(const TDFeWebService&) = delete;
  TDFeWebService& operator=(const TDFeWebService&) = delete;

  // The actual class's name, used in the log and the failure texts.
  virtual std::string ClassName() const { return "TDFeWebService"; }

  // One call; true when the service's answer handling says the answer is good.
  virtual bool Executar();
  // Empties the data message, both answers and the message; clears a linked integrator.
  virtual void Clear();

  const std::string& SoapVersion() const { return FPSoapVersion; }
  const std::string& SoapEnvelopeAtributtes() const { return FPSoapEnvelopeAtributtes; }
  // Element inside the SOAP header; empty: no header.
  const std::string& HeaderElement() const { return FPHeaderElement; }
  const std::string& BodyElement() const { return FPBodyElement; }
  const std::string& CabMsg() const { return FPCabMsg; }
  const std::string& DadosMsg() const { return FPDadosMsg; }
  const std::string& EnvelopeSoap() const { return FPEnvelopeSoap; }
  const std::string& RetornoWS() const { return FPRetornoWS; }
  // The answer's result element as the service took it out.
  const std::string& RetWS() const { return FPRetWS; }
  const std::string& Msg() const { return FPMsg; }
  // True once the last Executar's request left for the server: an answer missing after that may have been lost,
  // and the server may have acted on the request.
  bool Enviado() const { return FPEnviado; }
  const std::string& URL() const { return FPURL; }
  const std::string& VersaoServico() const { return FPVersaoServico; }
  // Name parts of the saved request and answer files; empty: not saved.
  const std::string& ArqEnv() const { return FPArqEnv; }
  const std::string& ArqResp() const { return FPArqResp; }
  const std::string& Servico() const { return FPServico; }
  // "*" in a service's definition: no action is sent.
  const std::string& SoapAction() const { return FPSoapAction; }
  // Empty: the transport's default content type.
  const std::string& MimeType() const { return FPMimeType; }
  const std::string& AuthorizationHeader() const { return FPAuthorizationHeader; }

  // Copies the owner's writer options into a request writer's and sets the process-wide time zone from
  // WebServices.TimeZoneConf.
  void AjustarOpcoes(::TGeradorOpcoes& AOpcoes) const;

 protected:
  // To the owner's log; when nobody took it, shown in the message box with Exibir and WebServices.Visualizar.
  virtual void FazerLog(const std::string& Msg, bool Exibir);
  virtual void GerarException(const std::string& Msg, const std::exception* E = nullptr);
  // Clear, the URL, the namespace and the action, each checked.
  virtual void PrepararServico();
  virtual void DefinirServicoEAction();
  virtual void DefinirURL();
  virtual void DefinirDadosMsg();
  // Clears the linked integrator and sets versaoDados and cUF.
  virtual void DefinirParametrosIntegrador();
  virtual void GerarEnvelopeSoap();
  virtual void SalvarEnvio();
  virtual void EnviarDados();
  virtual bool TratarResposta();
  virtual void SalvarResposta();
  // Runs last after a prepared call, whatever happened.
  virtual void EncerrarServico() {}
  // EDAZoDFeException "Erro ao obter resposta do webservice." (with the whole answer) when RetWS is empty.
  virtual void VerificarRetornoVazio();
  // The owner's namespace + "/wsdl/".
  virtual std::string GetUrlWsdl() const;
  // Signs through the facade; the signed text becomes DadosMsg. A failure goes through GerarException.
  virtual void AssinarXML(const std::string& AXML, const std::string& docElement, const std::string& infElement,
                          const std::string& MsgErro, const std::string& SignatureNode = "",
                          const std::string& SelectionNamespaces = "", const std::string& IdSignature = "");
  virtual std::string GerarMsgLog() { return ""; }
  virtual std::string GerarMsgErro(const std::exception& /*E*/) { return ""; }
  virtual std::string GerarDadosCabecalho();
  virtual std::string GerarVersaoDadosSoap();
  virtual std::string GerarUFSoap();
  // "yyyymmddhhnnss" of now.
  virtual std::string GerarPrefixoArquivo();

  // A step a class does not provide: "<step> não implementado para: " + the class name.
  void NaoImplementado(const std::string& Passo);

  std::string FPSoapVersion;
  std::string FPSoapEnvelopeAtributtes;
  std::string FPHeaderElement;
  std::string FPBodyElement;
  std::string FPCabMsg;
  std::string FPDadosMsg;
  std::string FPEnvelopeSoap;
  std::string FPRetornoWS;
  std::string FPRetWS;
  std::string FPMsg;
  bool FPEnviado = false;
  std::string FPURL;
  std::string FPVersaoServico;
  TConfiguracoes& FPConfiguracoes;
  TDAZoDFe& FPDFeOwner;
  std::string FPArqEnv;
  std::string FPArqResp;
  std::string FPServico;
  std::string FPSoapAction;
  std::string FPMimeType;
  std::string FPAuthorizationHeader;

 private:
  // One transmission through the hook, the integrator or the facade.
  void Transmitir();
  void TransmitirIntegrador();
};
