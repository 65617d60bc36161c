#pragma once
// The NF-e web services: TNFeWebService puts the NF-e rules into the SOAP template (endpoint by layout,
// header by layout version, integrator routing, the component's status), a table gives every NF-e service's
// names, files, answer elements and integrator method, and TWebServices holds the component's services.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "nfe/model/fsc_conversao_nfe.h"
#include "nfe/sefaz/dazo_nfe.h"
#include "nfe/sefaz/dfe_webservice.h"
#include "nfe/sefaz/nfe_configuracoes.h"
#include "nfe/sefaz/ssl/dfe_ssl.h"

namespace nfe {

// Part of the host name of the RS virtual authoriser, whose answers may come an hour off.
inline constexpr const char* kFragmentoHostSVRS = "svrs.rs.gov.br";

// What one NF-e service sets in Clear and uses through the call.
struct TServicoNFeInfo {
  TStatusDAZoNFe Status = stIdle;
  TLayOut Layout = LayNfeStatusServico;
  std::string ArqEnv, ArqResp;
  // Tried in order on the raw answer; the first found becomes RetWS.
  std::vector<std::string> ElementosResposta;
  // Empty: the service sets no integrator method.
  std::string MetodoIntegrador;
  // The service's own failure text, put before the failure's.
  std::string TextoErro;
};

// The service of a status value (stNFeStatusServico, stNFeRecepcao ... stEnvioWebService); EDAZoNFeException for
// stIdle and the statuses without a service of their own.
const TServicoNFeInfo& InfoServicoNFe(TStatusDAZoNFe Status);

// The SOAP namespace and action of a layout's service. Layout 4.00 fills only what is empty (the endpoint table
// may have given them); before it both are set. Bahia: state 29, NF-e, layout 3.10, normal emission. Zipped
// batches take the action's zip form. EDAZoNFeException for a layout without a service.
void ServicoEActionNFe(TLayOut Layout, const std::string& Wsdl, bool Layout4, bool Bahia, bool Zipado,
                       std::string& Servico, std::string& SoapAction);

class TNFeWebService : public TDFeWebService {
 public:
  explicit TNFeWebService(TDAZoNFe& AOwner);
  std::string ClassName() const override { return "TNFeWebService"; }

  TStatusDAZoNFe Status() const { return FPStatus; }
  TLayOut Layout() const { return FPLayout; }

  void Clear() override;
  // The key's model (55 or 65) when it has one, else the configured model.
  TfscModeloDF ModeloPelaChave(const std::string& AChave) const;

 protected:
  void PrepararServico() override;
  void DefinirURL() override;
  void DefinirParametrosIntegrador() override;
  // An NF-e call goes straight over HTTPS with the integrator unlinked meanwhile.
  void EnviarDados() override;
  void EncerrarServico() override;
  std::string GerarVersaoDadosSoap() override;
  // Sets name=value among the integrator's parameters, replacing an earlier value of that name.
  void DefinirParametro(const std::string& Nome, const std::string& Valor);
  // Bahia's older services: state 29, NF-e, layout 3.10, normal emission.
  bool CasoBahia() const;
  TDAZoNFe& DAZoNFe() const { return FPDAZoNFe; }
  // Status, layout and file names of the service's row of the table.
  void AplicarInfoServico(TStatusDAZoNFe AStatus);
  // The configured layout version as versaoDados and the service's method, when an integrator is linked.
  void DefinirIntegradorPadrao(TStatusDAZoNFe AStatus);
  // RetWS from the service's answer elements (the template's error when none); its text, entities decoded.
  std::string ExtrairResposta(TStatusDAZoNFe AStatus);
  // The UF of the look-up: "SVC-AN" or "SVC-RS" in those contingencies, else the one given.
  std::string UFDeBusca(const std::string& AUF) const;
  // URL, service, action and VersaoServico of the layout's service for that model prefix, UF and environment
  // at the configured layout version.
  void LerEndpoint(const std::string& APrefixoModelo, const std::string& AUF, TfscTipoAmbiente AAmbiente,
                   TfscVersaoDF AVersao);

  TDAZoNFe& FPDAZoNFe;
  TConfiguracoesNFe& FPConfiguracoesNFe;
  TStatusDAZoNFe FPStatus = stIdle;
  TLayOut FPLayout = LayNfeStatusServico;
  // What PrepararServico found, restored by EncerrarServico.
  TSSLType FOldSSLType = LT_all;
  std::string FOldHeaderElement;
};

class TNFeStatusServico : public TNFeWebService {
 public:
  explicit TNFeStatusServico(TDAZoNFe& AOwner);
  std::string ClassName() const override { return "TNFeStatusServico"; }

  void Clear() override;

  const std::string& versao() const { return Fversao; }
  TfscTipoAmbiente tpAmb() const { return FtpAmb; }
  const std::string& verAplic() const { return FverAplic; }
  int cStat() const { return FcStat; }
  const std::string& xMotivo() const { return FxMotivo; }
  int cUF() const { return FcUF; }
  // Corrected by an hour for the RS authoriser's answers that are off (see TratarResposta).
  TDateTime dhRecbto() const { return FdhRecbto; }
  int TMed() const { return FTMed; }
  TDateTime dhRetorno() const { return FdhRetorno; }
  const std::string& xObs() const { return FxObs; }

 protected:
  void DefinirServicoEAction() override;
  void DefinirDadosMsg() override;
  void DefinirParametrosIntegrador() override;
  // True on 107.
  bool TratarResposta() override;
  std::string GerarMsgLog() override;
  std::string GerarMsgErro(const std::exception& E) override;

 private:
  std::string Fversao;
  TfscTipoAmbiente FtpAmb = taHomologacao;
  std::string FverAplic;
  int FcStat = 0;
  std::string FxMotivo;
  int FcUF = 0;
  TDateTime FdhRecbto = 0;
  int FTMed = 0;
  TDateTime FdhRetorno = 0;
  std::string FxObs;
};

class TNFeRecepcao;
class TNFeRetRecepcao;
class TNFeRecibo;
class TNFeConsulta;
class TNFeInutilizacao;
class TNFeConsultaCadastro;
class TNFeEnvEvento;
class TAdministrarCSCNFCe;
class TNFeEnvioWebService;
class TDistribuicaoDFe;

// The component's services, one object each, reused for every call.
class TWebServices {
 public:
  explicit TWebServices(TDAZoNFe& AOwner);
  ~TWebServices();
  TWebServices(const TWebServices&) = delete;
  TWebServices& operator=(const TWebServices&) = delete;

  TDAZoNFe& DAZoNFe() const { return FDAZoNFe; }
  TNFeStatusServico& StatusServico() const { return *FStatusServico; }
  TNFeRecepcao& Enviar() const { return *FEnviar; }
  TNFeRetRecepcao& Retorno() const { return *FRetorno; }
  TNFeRecibo& Recibo() const { return *FRecibo; }
  TNFeConsulta& Consulta() const { return *FConsulta; }
  TNFeInutilizacao& Inutilizacao() const { return *FInutilizacao; }
  TNFeConsultaCadastro& ConsultaCadastro() const { return *FConsultaCadastro; }
  TNFeEnvEvento& EnvEvento() const { return *FEnvEvento; }
  TAdministrarCSCNFCe& AdministrarCSC() const { return *FAdministrarCSC; }
  TNFeEnvioWebService& EnvioWebService() const { return *FEnvioWebService; }
  TDistribuicaoDFe& DistribuicaoDFe() const { return *FDistribuicaoDFe; }

  // The authorisation and, unless processed synchronously, the receipt polling. Always true; the failures go
  // through the component's error routine.
  bool Envia(int64_t ALote, bool ASincrono = false, bool AZipado = false);
  bool Envia(const std::string& ALote, bool ASincrono = false, bool AZipado = false);
  // Voids the range: EDAZoNFeException "CNPJ: <digits>, inválido." first; a failed voiding goes through the
  // error routine. Always true when it returns.
  bool Inutiliza(const std::string& ACNPJ, const std::string& AJustificativa, int Ano, int Modelo, int Serie,
                 int NumeroInicial, int NumeroFinal);

 private:
  TDAZoNFe& FDAZoNFe;
  std::unique_ptr<TNFeStatusServico> FStatusServico;
  std::unique_ptr<TNFeRecepcao> FEnviar;
  std::unique_ptr<TNFeRetRecepcao> FRetorno;
  std::unique_ptr<TNFeRecibo> FRecibo;
  std::unique_ptr<TNFeConsulta> FConsulta;
  std::unique_ptr<TNFeInutilizacao> FInutilizacao;
  std::unique_ptr<TNFeConsultaCadastro> FConsultaCadastro;
  std::unique_ptr<TNFeEnvEvento> FEnvEvento;
  std::unique_ptr<TAdministrarCSCNFCe> FAdministrarCSC;
  std::unique_ptr<TNFeEnvioWebService> FEnvioWebService;
  std::unique_ptr<TDistribuicaoDFe> FDistribuicaoDFe;
};

}  // namespace nfe
