/*
 * Supplies the NF-e side of a SOAP call whose steps are run by TDFeWebService. A fixed table gives
 * each service its status, layout, file names and answer elements; the base class turns these into
 * an endpoint and changes the component's shared state for the length of the call. The endpoint
 * look-up has to come before the service and action are named and before the message is built,
 * since both use what it found. PrepararServico and EncerrarServico work as a pair: the first
 * saves the SSL type and header, the second puts them back. The status service shows the full
 * path, from request text to decoded answer and log.
 */
#include "nfe/sefaz/nfe_webservices.h"

#include <cmath>
#include <map>

#include "nfe/sefaz/nfe_autorizacao.h"
#include "nfe/sefaz/nfe_consulta.h"
#include "nfe/sefaz/nfe_csc.h"
#include "nfe/sefaz/nfe_distribuicao.h"
#include "nfe/sefaz/nfe_envio_generico.h"
#include "nfe/sefaz/nfe_envio_evento.h"
#include "nfe/sefaz/nfe_mensagens.h"
#include "dfe/date_encoding.h"
#include "dfe/dfe_util.h"
#include "dfe/fsc_conversao_document.h"
#include "dfe/text_number.h"
#include "dfe/time_zone.h"
#include "dfe/xml_routines.h"
#include "platform/rtl/datetime.h"
#include "platform/rtl/text.h"

namespace nfe {

namespace {

// Copied into the table's texts when the table is first built, so nothing may ask for the table
// during another file's static initialisation.
const std::string kInoperante = "- Inativo ou Inoperante tente novamente.";

const std::map<TStatusDAZoNFe, TServicoNFeInfo>& TabelaServicos() {
  // Built once, on the first call. Each row repeats its key as Status except stEnvioWebService,
  // which stores stIdle, so a generic call leaves the component's status idle. The two receipt
  // rows differ in status only.
  static const std::map<TStatusDAZoNFe, TServicoNFeInfo> tabela = {
      {stNFeStatusServico,
       {stNFeStatusServico, LayNfeStatusServico, "ped-sta", "sta",
        {"nfeStatusServicoNF2Result", "NfeStatusServicoNFResult", "nfeResultMsg"}, "NfeStatusServico2Soap12",
        "WebService Consulta Status serviço:\r\n" + kInoperante}},
      {stNFeRecepcao,
       {stNFeRecepcao, LayNfeRecepcao, "env-lot", "rec",
        {"nfeAutorizacaoLoteResult", "nfeAutorizacaoResult", "nfeAutorizacaoLoteZipResult", "nfeResultMsg",
         "nfeResultMsgZip", "nfeRecepcaoLote2Result"},
        "NfeAutorizacaoLote12", ""}},
      {stNFeRetRecepcao,
       {stNFeRetRecepcao, LayNfeRetRecepcao, "ped-rec", "pro-rec",
        {"nfeRetAutorizacaoResult", "nfeRetAutorizacaoLoteResult", "nfeResultMsg", "nfeRetRecepcao2Result"},
        "NfeRetAutorizacaoLote12", ""}},
      {stNFeRecibo,
       {stNFeRecibo, LayNfeRetRecepcao, "ped-rec", "pro-rec",
        {"nfeRetAutorizacaoResult", "nfeRetAutorizacaoLoteResult", "nfeResultMsg", "nfeRetRecepcao2Result"},
        "NfeRetAutorizacaoLote12", ""}},
      {stNFeConsulta,
       {stNFeConsulta, LayNfeConsulta, "ped-sit", "sit", {"NfeConsultaNF2Result", "NfeConsultaNFResult", "nfeResultMsg"},
        "NfeConsulta2Soap12", ""}},
      {stNFeInutilizacao,
       {stNFeInutilizacao, LayNfeInutilizacao, "ped-inu", "inu",
        {"nfeInutilizacaoNF2Result", "nfeInutilizacaoNFResult", "nfeResultMsg"}, "NfeInutilizacao2Soap12", ""}},
      {stNFeCadastro,
       {stNFeCadastro, LayNfeCadastro, "ped-cad", "cad",
        {"consultaCadastro2Result", "nfeResultMsg", "consultaCadastro4Result"}, "CadConsultaCadastro2Soap12", ""}},
      {stNFeEvento,
       {stNFeEvento, LayNFeEvento, "ped-eve", "eve",
        {"nfeRecepcaoEventoResult", "nfeRecepcaoEventoNFResult", "nfeResultMsg"}, "RecepcaoEvento", ""}},
      {stAdmCSCNFCe,
       {stAdmCSCNFCe, LayAdministrarCSCNFCe, "ped-csc", "csc", {"cscNFCeResult", "nfeResultMsg"}, "",
        "WebService Administrar CSC da NFC-e:\r\n" + kInoperante}},
      {stDistDFeInt,
       {stDistDFeInt, LayDistDFeInt, "con-dist-dfe", "dist-dfe", {"nfeDistDFeInteresseResult", "nfeResultMsg"}, "",
        "WebService Distribuição de DFe:\r\n" + kInoperante}},
      {stEnvioWebService, {stIdle, LayNfeStatusServico, "", "", {"soap:Body"}, "", ""}},
  };
  return tabela;
}

// With apenasVazio a value already present wins, which is how names supplied by the endpoint
// look-up survive.
void Definir(std::string& campo, const std::string& valor, bool apenasVazio) {
  if (!apenasVazio || campo.empty()) campo = valor;
}

}  // namespace

// The reference points into the static table and stays valid for the whole run. A status without a
// row raises, even though stIdle may appear as the Status inside a row.
const TServicoNFeInfo& InfoServicoNFe(TStatusDAZoNFe Status) {
  const auto& tabela = TabelaServicos();
  const auto it = tabela.find(Status);
  if (it == tabela.end())
    throw EDAZoNFeException("Serviço NF-e não definido para o status " + std::to_string(static_cast<int>(Status)));
  return it->second;
}

// Each case passes a service name and an action suffix for layout 4.00, then the same pair for
// older layouts. With Wsdl "W/" and both outputs empty, the status layout in 4.00 gives
// "W/NFeStatusServico4" and "W/NFeStatusServico4/nfeStatusServicoNF"; before 4.00, Bahia gives
// "W/NfeStatusServico/NfeStatusServicoNF" as the action.
void ServicoEActionNFe(TLayOut Layout, const std::string& Wsdl, bool Layout4, bool Bahia, bool Zipado,
                       std::string& Servico, std::string& SoapAction) {
  // Layout 4.00 keeps what the table gave; before it both are set whatever the table gave.
  auto definir = [&](const std::string& servico4, const std::string& acao4, const std::string& servicoAntigo,
                     const std::string& acaoAntiga) {
    if (Layout4) {
      Definir(Servico, Wsdl + servico4, true);
      // Runs after Servico is settled, so a service name from the look-up with no action gets an
      // action built on that name.
      Definir(SoapAction, Servico + acao4, true);
    } else {
      Servico = Wsdl + servicoAntigo;
      SoapAction = Servico + acaoAntiga;
    }
  };
  switch (Layout) {
    case LayNfeStatusServico:
      // Outside Bahia the old suffix is empty, which makes the action equal to the service name.
      definir("NFeStatusServico4", "/nfeStatusServicoNF", Bahia ? "NfeStatusServico" : "NfeStatusServico2",
              Bahia ? "/NfeStatusServicoNF" : "");
      break;
    case LayNfeAutorizacao:
      definir("NFeAutorizacao4", "/nfeAutorizacaoLote", "NfeAutorizacao", "");
      break;
    case LayNfeRecepcao:
      // The layout version plays no part here: both values are replaced, even those the look-up
      // gave.
      Servico = Wsdl + "NfeRecepcao2";
      SoapAction = Servico;
      break;
    case LayNfeRetAutorizacao:
      definir("NFeRetAutorizacao4", "/nfeRetAutorizacaoLote", "NfeRetAutorizacao", "");
      break;
    case LayNfeRetRecepcao:
      Servico = Wsdl + "NfeRetRecepcao2";
      SoapAction = Servico;
      break;
    case LayNfeConsulta:
      definir("NFeConsultaProtocolo4", "/nfeConsultaNF", Bahia ? "NfeConsulta" : "NfeConsulta2", "");
      break;
    case LayNfeInutilizacao:
      // Kept apart from definir because a service name already present is respected here, while
      // the action is always rebuilt from it.
      if (Bahia && !Layout4) {
        Definir(Servico, Wsdl + "NfeInutilizacao", true);
        SoapAction = Servico + "/NfeInutilizacao";
      } else {
        definir("NFeInutilizacao4", "/nfeInutilizacaoNF", "NfeInutilizacao2", "");
      }
      break;
    case LayNfeCadastro:
      definir("CadConsultaCadastro4", "/consultaCadastro", "CadConsultaCadastro2", "");
      break;
    case LayNFeEvento:
    case LayNFeEventoAN:
    case LayNFCeEPEC:
      definir("NFeRecepcaoEvento4", "/nfeRecepcaoEvento", "RecepcaoEvento", "");
      break;
    case LayAdministrarCSCNFCe:
      Servico = Wsdl + "CscNFCe";
      SoapAction = Servico + "/admCscNFCe";
      break;
    case LayDistDFeInt:
      Servico = Wsdl + "NFeDistribuicaoDFe";
      SoapAction = Servico + "/nfeDistDFeInteresse";
      break;
    default:
      throw EDAZoNFeException("Serviço e SoapAction não definidos para o layout " + LayOutParaServico(Layout));
  }
  // Appended last, to an action from either source: in 4.00 "nfeAutorizacaoLote" ends as
  // "nfeAutorizacaoLoteZIP", before it "NfeAutorizacao" ends as "NfeAutorizacaoLoteZip". In 4.00 a
  // filled action is kept, so a second call on the same strings would add the suffix twice;
  // DefinirURL clears them for each call.
  if (Zipado && (Layout == LayNfeAutorizacao || Layout == LayNfeRecepcao))
    SoapAction += Layout4 ? "ZIP" : "LoteZip";
}

// ---- TNFeWebService ----

TNFeWebService::TNFeWebService(TDAZoNFe& AOwner)
    : TDFeWebService(AOwner), FPDAZoNFe(AOwner), FPConfiguracoesNFe(AOwner.Configuracoes()) {
  FPLayout = LayNfeStatusServico;
}

// The SSL object belongs to the component, so its certificate flag is put back to true for
// whichever service runs next. FPStatus becomes idle here, hence a derived Clear has to call this
// one first and set its own status afterwards.
void TNFeWebService::Clear() {
  TDFeWebService::Clear();
  FPStatus = stIdle;
  FPDAZoNFe.SSL().UseCertificateHTTP = true;
}

void TNFeWebService::PrepararServico() {
  TDFeWebService::PrepararServico();
  FOldSSLType = FPDAZoNFe.SSL().SSLType;
  // Must be saved before the header is cleared below, or EncerrarServico would restore an empty
  // one.
  FOldHeaderElement = FPHeaderElement;
  // Layout 4.00 carries the state and version in the message, so the envelope has no header.
  if (FPConfiguracoesNFe.Geral().VersaoDF == ve400) FPHeaderElement.clear();
  FPDAZoNFe.SetStatus(FPStatus);
}

// Everything is emptied first because layout 4.00 fills only blank names: a service or action left
// from the previous call would otherwise be reused.
void TNFeWebService::DefinirURL() {
  FPVersaoServico.clear();
  FPURL.clear();
  FPServico.clear();
  FPSoapAction.clear();
  double versao = 0;
  FPDAZoNFe.LerServicoDeParams(FPLayout, versao, FPURL, FPServico, FPSoapAction);
  FPVersaoServico = FPDAZoNFe.FormatarVersao(versao);
}

void TNFeWebService::DefinirParametro(const std::string& Nome, const std::string& Valor) {
  IDAZoIntegrador* integrador = FPDAZoNFe.Integrador();
  if (!integrador) return;
  std::vector<std::string>& parametros = integrador->Parametros();
  const std::string linha = Nome + "=" + Valor;
  for (std::string& p : parametros) {
    // The "=" is part of the comparison, so setting "versao" does not overwrite a
    // "versaoDados=..." entry.
    if (p.starts_with(Nome + "=")) {
      p = linha;
      return;
    }
  }
  parametros.push_back(linha);
}

void TNFeWebService::DefinirParametrosIntegrador() {
  TDFeWebService::DefinirParametrosIntegrador();
  if (IDAZoIntegrador* integrador = FPDAZoNFe.Integrador())
    integrador->SetNomeComponente(UpperCase(FPDAZoNFe.GetNomeModeloDFe()));
}

void TNFeWebService::EnviarDados() {
  IDAZoIntegrador* integrador = FPDAZoNFe.Integrador();
  if (!integrador || FPConfiguracoesNFe.Geral().ModeloDF() != moNFe) {
    TDFeWebService::EnviarDados();
    return;
  }
  // Only NFC-e calls go through the integrator.
  FPDAZoNFe.SetIntegrador(nullptr);
  // The integrator is linked again on both ways out. Without the catch, a failed NF-e call would
  // leave the component without it for later NFC-e calls.
  try {
    TDFeWebService::EnviarDados();
  } catch (...) {
    FPDAZoNFe.SetIntegrador(integrador);
    throw;
  }
  FPDAZoNFe.SetIntegrador(integrador);
}

// Valid only after PrepararServico: without it, the defaults LT_all and an empty header would be
// written over the real settings.
void TNFeWebService::EncerrarServico() {
  FPDAZoNFe.SSL().SSLType = FOldSSLType;
  FPHeaderElement = FOldHeaderElement;
  FPDAZoNFe.SetStatus(stIdle);
}

std::string TNFeWebService::GerarVersaoDadosSoap() {
  // The version found by DefinirURL is preferred; the look-up by layout runs only when that is
  // empty, and its result is kept for the rest of the call.
  if (FPVersaoServico.empty()) FPVersaoServico = FPDAZoNFe.LerVersaoDeParams(FPLayout);
  return "<versaoDados>" + FPVersaoServico + "</versaoDados>";
}

bool TNFeWebService::CasoBahia() const {
  const TGeralConfNFe& geral = FPConfiguracoesNFe.Geral();
  return FPConfiguracoesNFe.WebServices().UFCodigo() == 29 && geral.ModeloDF() == moNFe &&
         geral.VersaoDF == ve310 && geral.FormaEmissao == teNormal;
}

TfscModeloDF TNFeWebService::ModeloPelaChave(const std::string& AChave) const {
  const std::string chave = Trim(AChave);
  if (!chave.empty()) {
    const std::string modelo = ModeloDaChave(chave);
    if (modelo == "55") return moNFe;
    if (modelo == "65") return moNFCe;
  }
  return FPConfiguracoesNFe.Geral().ModeloDF();
}

void TNFeWebService::AplicarInfoServico(TStatusDAZoNFe AStatus) {
  const TServicoNFeInfo& info = InfoServicoNFe(AStatus);
  // Taken from the row and not from AStatus, because the two differ for stEnvioWebService.
  FPStatus = info.Status;
  FPLayout = info.Layout;
  FPArqEnv = info.ArqEnv;
  FPArqResp = info.ArqResp;
}

void TNFeWebService::DefinirIntegradorPadrao(TStatusDAZoNFe AStatus) {
  IDAZoIntegrador* integrador = FPDAZoNFe.Integrador();
  if (!integrador) return;
  DefinirParametro("versaoDados", VersaoDFParaStr(FPConfiguracoesNFe.Geral().VersaoDF));
  integrador->SetNomeMetodo(InfoServicoNFe(AStatus).MetodoIntegrador,
                            FPConfiguracoes.WebServices().Ambiente == taHomologacao);
}

// FPRetWS keeps the element as it arrived, and only the returned copy has its entities decoded,
// since services may send the inner XML as escaped text. The emptiness check comes first, so an
// answer with none of the elements never reaches a reader.
std::string TNFeWebService::ExtrairResposta(TStatusDAZoNFe AStatus) {
  FPRetWS = ExtrairPrimeiraTagXML(InfoServicoNFe(AStatus).ElementosResposta, FPRetornoWS, false, true, true);
  VerificarRetornoVazio();
  return ConverterEntidadesXML(FPRetWS, true, true);
}

std::string TNFeWebService::UFDeBusca(const std::string& AUF) const {
  const TfscTipoEmissao forma = FPConfiguracoesNFe.Geral().FormaEmissao;
  if (forma == teSVCAN) return "SVC-AN";
  if (forma == teSVCRS) return "SVC-RS";
  return AUF;
}

void TNFeWebService::LerEndpoint(const std::string& APrefixoModelo, const std::string& AUF,
                                 TfscTipoAmbiente AAmbiente, TfscVersaoDF AVersao) {
  // Starts from the requested version, where DefinirURL starts from 0, and is formatted only after
  // the look-up has run.
  double versao = VersaoDFParaDbl(AVersao);
  FPURL.clear();
  FPServico.clear();
  FPSoapAction.clear();
  FPDAZoNFe.LerServicoDeParams(APrefixoModelo, AUF, AAmbiente, LayOutParaServico(FPLayout), versao, FPURL, FPServico,
                               FPSoapAction);
  FPVersaoServico = FPDAZoNFe.FormatarVersao(versao);
}

// ---- TNFeStatusServico ----

TNFeStatusServico::TNFeStatusServico(TDAZoNFe& AOwner) : TNFeWebService(AOwner) { Clear(); }

// The base Clear has to run first because it sets the status to idle. Environment and state start
// from the configuration and not from zero, so they are meaningful before any answer has been
// read.
void TNFeStatusServico::Clear() {
  TNFeWebService::Clear();
  const TServicoNFeInfo& info = InfoServicoNFe(stNFeStatusServico);
  FPStatus = info.Status;
  FPLayout = info.Layout;
  FPArqEnv = info.ArqEnv;
  FPArqResp = info.ArqResp;
  Fversao.clear();
  FtpAmb = FPConfiguracoes.WebServices().Ambiente;
  FverAplic.clear();
  FcStat = 0;
  FxMotivo.clear();
  FcUF = FPConfiguracoes.WebServices().UFCodigo();
  FdhRecbto = 0;
  FTMed = 0;
  FdhRetorno = 0;
  FxObs.clear();
}

void TNFeStatusServico::DefinirServicoEAction() {
  // The >= comparison relies on the version enumeration being declared in ascending order. A
  // status query is not a batch, so it is never zipped.
  ServicoEActionNFe(FPLayout, GetUrlWsdl(), FPConfiguracoesNFe.Geral().VersaoDF >= ve400, CasoBahia(), false,
                    FPServico, FPSoapAction);
}

void TNFeStatusServico::DefinirDadosMsg() {
  TConsStatServ consulta(FPVersaoServico, AtributoNameSpaceNFe(), "", true);
  consulta.tpAmb = FPConfiguracoes.WebServices().Ambiente;
  consulta.cUF = FPConfiguracoes.WebServices().UFCodigo();
  // The options have to be in place before GerarXML writes the text. Its result is not checked,
  // because the writer records problems as alerts and still produces a complete message.
  AjustarOpcoes(consulta.Gerador.Opcoes);
  consulta.GerarXML();
  FPDadosMsg = consulta.Gerador.ArquivoFormatoXML;
}

void TNFeStatusServico::DefinirParametrosIntegrador() {
  TNFeWebService::DefinirParametrosIntegrador();
  IDAZoIntegrador* integrador = FPDAZoNFe.Integrador();
  if (!integrador) return;
  // This is the configured layout version, which need not equal the FPVersaoServico found for the
  // endpoint.
  DefinirParametro("versaoDados", VersaoDFParaStr(FPConfiguracoesNFe.Geral().VersaoDF));
  integrador->SetNomeMetodo(InfoServicoNFe(stNFeStatusServico).MetodoIntegrador,
                            FPConfiguracoes.WebServices().Ambiente == taHomologacao);
}

bool TNFeStatusServico::TratarResposta() {
  FPRetWS = ExtrairPrimeiraTagXML(InfoServicoNFe(stNFeStatusServico).ElementosResposta, FPRetornoWS, false, true, true);
  VerificarRetornoVazio();

  TRetConsStatServ resposta("");
  resposta.Leitor.Arquivo = ConverterEntidadesXML(FPRetWS, true, true);
  // The result is not tested: when the answer element is missing, the new reader still has cStat
  // 0, which is copied below and makes the method return false.
  resposta.LerXml();
  Fversao = resposta.versao;
  FtpAmb = resposta.tpAmb;
  FverAplic = resposta.verAplic;
  FcStat = resposta.cStat;
  FxMotivo = resposta.xMotivo;
  FcUF = resposta.cUF;

  // The RS authoriser has answered an hour ahead outside summer time.
  FdhRecbto = resposta.dhRecbto;
  // The URL is lowered to match the lower-case fragment. A missing date is 0 and is left alone, so
  // that it still reads as absent.
  if (LowerCase(FPURL).find(kFragmentoHostSVRS) != std::string::npos && resposta.dhRecbto != 0) {
    // Dates count in days, so the difference times 24 * 60 is in minutes, and 1e-6 keeps an exact
    // 51 from being floored to 50 by rounding error. An answer of 11:00 read at 10:00 is 60
    // minutes off and, outside summer time, becomes 10:00; one of 10:50 is exactly 50 off and
    // stays.
    const double minutos = std::floor(std::fabs(resposta.dhRecbto - Now()) * 24 * 60 + 1e-6);
    if (minutos > 50 && !HorarioVeraoUF(CodigoUFParaUF(resposta.cUF), resposta.dhRecbto))
      FdhRecbto = resposta.dhRecbto - 1.0 / 24;
  }

  FTMed = resposta.tMed;
  FdhRetorno = resposta.dhRetorno;
  FxObs = resposta.xObs;
  FPMsg = FxMotivo + "\r\n" + FxObs;

  TWebServicesConf& ws = FPConfiguracoes.WebServices();
  // A tMed of 2 stores 2000. Negative values become 0 before the cast, which would otherwise turn
  // them into a huge wait. The setting is in the component's configuration and outlasts this call.
  if (ws.AjustaAguardaConsultaRet) ws.AguardarConsultaRet = static_cast<unsigned>(std::max(FTMed, 0) * 1000);
  return FcStat == 107;
}

std::string TNFeStatusServico::GerarMsgLog() {
  // Zero means that no date was read and prints as blank, not as the calendar day a zero date
  // stands for.
  auto dataHora = [](TDateTime valor) { return valor == 0 ? std::string() : FormatarDataHoraBR(valor); };
  return "Versão Layout: " + Fversao + " \r\n" + "Ambiente: " + TipoAmbienteParaStr(FtpAmb) + "\r\n" +
         "Versão Aplicativo: " + FverAplic + " \r\n" + "Status Código: " + std::to_string(FcStat) + "\r\n" +
         "Status Descrição: " + FxMotivo + "\r\n" + "UF: " + CodigoUFParaUF(FcUF) + "\r\n" +
         "Recebimento: " + dataHora(FdhRecbto) + "\r\n" + "Tempo Médio: " + std::to_string(FTMed) + "\r\n" +
         "Retorno: " + dataHora(FdhRetorno) + "\r\n" + "Observação: " + FxObs + "\r\n";
}

// The exception is ignored because this supplies only the service's own text, which goes before
// the failure's message.
std::string TNFeStatusServico::GerarMsgErro(const std::exception& /*E*/) {
  return InfoServicoNFe(stNFeStatusServico).TextoErro;
}

// ---- TWebServices ----

TWebServices::TWebServices(TDAZoNFe& AOwner)
    : FDAZoNFe(AOwner),
      FStatusServico(std::make_unique<TNFeStatusServico>(AOwner)),
      FEnviar(std::make_unique<TNFeRecepcao>(AOwner, AOwner.NotasFiscais())),
      FRetorno(std::make_unique<TNFeRetRecepcao>(AOwner, AOwner.NotasFiscais())),
      FRecibo(std::make_unique<TNFeRecibo>(AOwner, AOwner.NotasFiscais())),
      FConsulta(std::make_unique<TNFeConsulta>(AOwner, AOwner.NotasFiscais())),
      FInutilizacao(std::make_unique<TNFeInutilizacao>(AOwner)),
      FConsultaCadastro(std::make_unique<TNFeConsultaCadastro>(AOwner)),
      FEnvEvento(std::make_unique<TNFeEnvEvento>(AOwner, AOwner.EventoNFe())),
      FAdministrarCSC(std::make_unique<TAdministrarCSCNFCe>(AOwner)),
      FEnvioWebService(std::make_unique<TNFeEnvioWebService>(AOwner)),
      FDistribuicaoDFe(std::make_unique<TDistribuicaoDFe>(AOwner)) {}

// Defined here, where the service classes are complete: the header only declares them, and
// unique_ptr needs the full type to delete its object. The services keep working on the owner and
// the lists passed at construction, so the owner has to outlive this object.
TWebServices::~TWebServices() = default;

}  // namespace nfe
