/*
 * Carries a SOAP call from preparation to a handled answer, as a template whose steps derived
 * classes override. Executar fixes the order: address and action, data message, envelope, saved
 * request, transmission, answer, log and saved answer. The steps pass their data through the FP
 * fields rather than parameters: FPDadosMsg is wrapped into FPEnvelopeSoap, the transport fills
 * FPRetornoWS, and FPRetWS is what the service takes out of that. A step run out of turn therefore
 * works on empty text or on what an earlier call left.
 */
#include "nfe/sefaz/dfe_webservice.h"

#include "base/dialogs.h"
#include "dfe/date_encoding.h"
#include "dfe/signature.h"
#include "dfe/text_number.h"
#include "dfe/time_zone.h"
#include "dfe/xml_routines.h"
#include "platform/crypto/openssl_util.h"
#include "platform/rtl/datetime.h"
#include "platform/rtl/text.h"

namespace {

constexpr const char* kXsi = "http://www.w3.org/2001/XMLSchema-instance";
constexpr const char* kXsd = "http://www.w3.org/2001/XMLSchema";
constexpr const char* kSoap12 = "http://www.w3.org/2003/05/soap-envelope";

std::string Abertura(const std::string& elemento, const std::string& ns) {
  return "<" + elemento + " xmlns=\"" + ns + "\">";
}

}  // namespace

TDFeWebService::TDFeWebService(TDAZoDFe& AOwner)
    : FPConfiguracoes(AOwner.Configuracoes()), FPDFeOwner(AOwner) {
  // Doubles as the XML prefix in GerarEnvelopeSoap, so it must stay equal to the prefix declared
  // with xmlns in FPSoapEnvelopeAtributtes; changing one alone gives an envelope with an
  // undeclared prefix.
  FPSoapVersion = "soap12";
  FPHeaderElement = "nfeCabecMsg";
  FPBodyElement = "nfeDadosMsg";
  FPSoapEnvelopeAtributtes = std::string("xmlns:xsi=\"") + kXsi + "\" xmlns:xsd=\"" + kXsd + "\" xmlns:soap12=\"" +
                             kSoap12 + "\"";
}

void TDFeWebService::NaoImplementado(const std::string& Passo) {
  GerarException(Passo + " não implementado para: " + ClassName());
}

// The owner's log comes first and may set tratado, which suppresses the message box. Exibir alone
// is not enough to show it: Visualizar must be on too.
void TDFeWebService::FazerLog(const std::string& Msg, bool Exibir) {
  if (Msg.empty()) return;
  bool tratado = false;
  FPDFeOwner.FazerLog(Msg, tratado);
  if (!tratado && Exibir && FPConfiguracoes.WebServices().Visualizar) ::Mensagem(Msg, "Informação", MB_OK);
}

void TDFeWebService::GerarException(const std::string& Msg, const std::exception* E) {
  FPDFeOwner.GerarException(Msg, E);
}

void TDFeWebService::Clear() {
  FPDadosMsg.clear();
  FPRetornoWS.clear();
  FPRetWS.clear();
  FPMsg.clear();
  FPEnviado = false;
  if (IDAZoIntegrador* integrador = FPDFeOwner.Integrador()) integrador->Clear();
}

void TDFeWebService::PrepararServico() {
  Clear();
  DefinirURL();
  if (FPURL.empty()) GerarException("URL não definida para: " + ClassName());
  DefinirServicoEAction();
  if (FPServico.empty()) GerarException("Servico não definido para: " + ClassName());
  if (FPSoapAction.empty()) GerarException("SoapAction não definido para: " + ClassName());
  // "*" lets a service say on purpose that it has no action. It has to be emptied after the check
  // above, which would otherwise reject it as undefined.
  if (FPSoapAction == "*") FPSoapAction.clear();
}

void TDFeWebService::DefinirServicoEAction() {
  FPServico.clear();
  FPSoapAction.clear();
  NaoImplementado("DefinirServicoEAction");
}

void TDFeWebService::DefinirURL() { NaoImplementado("DefinirURL"); }

void TDFeWebService::DefinirDadosMsg() {
  FPDadosMsg.clear();
  NaoImplementado("DefinirDadosMsg");
}

void TDFeWebService::DefinirParametrosIntegrador() {
  IDAZoIntegrador* integrador = FPDFeOwner.Integrador();
  if (!integrador) return;
  // Drops what an earlier call left in the list. This has to happen before TransmitirIntegrador
  // appends the envelope, or the envelope would be lost.
  integrador->Clear();
  integrador->Parametros().push_back("versaoDados=" + FPVersaoServico);
  integrador->Parametros().push_back("cUF=" + std::to_string(FPConfiguracoes.WebServices().UFCodigo()));
}

std::string TDFeWebService::GerarUFSoap() {
  return "<cUF>" + std::to_string(FPConfiguracoes.WebServices().UFCodigo()) + "</cUF>";
}

std::string TDFeWebService::GerarVersaoDadosSoap() {
  NaoImplementado("GerarVersaoDadosSoap");
  return "";
}

std::string TDFeWebService::GerarDadosCabecalho() { return GerarUFSoap() + GerarVersaoDadosSoap(); }

std::string TDFeWebService::GerarPrefixoArquivo() { return DataHoraCompacta(Now()); }

std::string TDFeWebService::GetUrlWsdl() const { return FPDFeOwner.GetNameSpaceURI() + "/wsdl/"; }

void TDFeWebService::GerarEnvelopeSoap() {
  const std::string& s = FPSoapVersion;
  std::string envelope = "<" + s + ":Envelope " + FPSoapEnvelopeAtributtes + ">";
  // Header and body elements both take FPServico as their default namespace, so
  // DefinirServicoEAction must have run. FPDadosMsg goes in as it is, without escaping, and must
  // already be well-formed XML without a declaration of its own.
  if (!FPHeaderElement.empty()) {
    envelope += "<" + s + ":Header>" + Abertura(FPHeaderElement, FPServico) + GerarDadosCabecalho() + "</" +
                FPHeaderElement + "></" + s + ":Header>";
  }
  envelope += "<" + s + ":Body>" + Abertura(FPBodyElement, FPServico) + FPDadosMsg + "</" + FPBodyElement + "></" +
              s + ":Body></" + s + ":Envelope>";
  FPEnvelopeSoap = envelope;
}

void TDFeWebService::SalvarEnvio() {
  if (FPArqEnv.empty()) return;
  // Taken once so that the plain file and its "-soap" companion carry the same time stamp even if
  // the second changes between the two writes.
  const std::string prefixo = GerarPrefixoArquivo();
  const std::string pasta = FPConfiguracoes.Arquivos().PathSalvar();
  if (FPConfiguracoes.Geral().Salvar)
    FPDFeOwner.Gravar(prefixo + "-" + FPArqEnv + ".xml", FPDadosMsg, pasta, XMLAssinado(FPDadosMsg));
  if (FPConfiguracoes.WebServices().Salvar)
    FPDFeOwner.Gravar(prefixo + "-" + FPArqEnv + "-soap.xml", FPEnvelopeSoap, pasta, XMLAssinado(FPEnvelopeSoap));
}

void TDFeWebService::SalvarResposta() {
  if (FPArqResp.empty()) return;
  const std::string prefixo = GerarPrefixoArquivo();
  const std::string pasta = FPConfiguracoes.Arquivos().PathSalvar();
  // FPRetWS is the extracted result and FPRetornoWS the whole answer; the two settings choose
  // independently which of them is written.
  if (FPConfiguracoes.Geral().Salvar) FPDFeOwner.Gravar(prefixo + "-" + FPArqResp + ".xml", FPRetWS, pasta, true);
  if (FPConfiguracoes.WebServices().Salvar)
    FPDFeOwner.Gravar(prefixo + "-" + FPArqResp + "-soap.xml", FPRetornoWS, pasta, true);
}

void TDFeWebService::EnviarDados() {
  FPRetWS.clear();
  FPRetornoWS.clear();

  const TCertificadosConf& certificado = FPConfiguracoes.Certificados();
  // Any one of serial number, PFX data or PFX file counts as a configured certificate. With none
  // of them the expiry check is skipped, so the facade is not asked for a date.
  const bool configurado =
      !certificado.NumeroSerie().empty() || !certificado.DadosPFX().empty() || !certificado.ArquivoPFX().empty();
  if (configurado && certificado.VerificarValidade) {
    const TDateTime vencimento = FPDFeOwner.SSL().CertDataVenc();
    if (Now() > vencimento)
      throw EDAZoDFeException("Data de Validade do Certificado já expirou: " + FormatarDataBR(vencimento));
  }

  // An empty MIME type counts as XML. A signed envelope is left alone because re-encoding could
  // change the signed content and invalidate the signature.
  if ((FPMimeType.empty() || LowerCase(FPMimeType).find("xml") != std::string::npos) &&
      !XMLAssinado(FPEnvelopeSoap))
    FPEnvelopeSoap = ConverterXMLParaUTF8(FPEnvelopeSoap);

  // Runs until an attempt succeeds, the error hook settles the failure, or an exception leaves.
  // Answers and codes are reset on each pass, so the hook does not see values from the attempt
  // before. There is no limit on attempts here: OnTransmitError must stop asking for a retry at
  // some point.
  for (;;) {
    bool retentar = false;
    bool tratado = false;
    FPRetWS.clear();
    FPRetornoWS.clear();
    int httpResultCode = 0;
    int internalErrorCode = 0;
    try {
      // The application's hook takes precedence over a linked integrator, and the integrator over
      // the facade.
      if (FPDFeOwner.OnTransmit) {
        std::string resposta;
        FPDFeOwner.OnTransmit(FPEnvelopeSoap, FPURL, FPSoapAction, FPMimeType, resposta, httpResultCode,
                              internalErrorCode);
        FPRetornoWS = resposta;
        // Only the internal code decides failure here; an HTTP code set by the hook is not tested.
        // Throwing inside the try sends the failure through OnTransmitError like those of the
        // other transports.
        if (internalErrorCode != 0) throw EDAZoDFeException("Erro ao Transmitir");
      } else if (FPDFeOwner.Integrador()) {
        TransmitirIntegrador();
      } else {
        TDFeSSL& ssl = FPDFeOwner.SSL();
        try {
          FPRetornoWS = ssl.Enviar(FPEnvelopeSoap, FPURL, FPSoapAction, FPMimeType, FPAuthorizationHeader);
        } catch (...) {
          // The codes are copied into the locals because the outer handler passes those, not the
          // facade's, to the error hook.
          httpResultCode = ssl.HTTPResultCode();
          internalErrorCode = ssl.InternalErrorCode();
          throw;
        }
      }
      return;
    } catch (const std::exception&) {
      if (!FPDFeOwner.OnTransmitError) throw;
      FPDFeOwner.OnTransmitError(httpResultCode, internalErrorCode, FPURL, FPEnvelopeSoap, FPSoapAction, retentar,
                                 tratado);
      // A retry wins when the hook sets both flags. With tratado alone the method returns normally
      // with an empty answer, and Executar still goes on to TratarResposta.
      if (retentar) continue;
      if (tratado) {
        FPRetornoWS.clear();
        return;
      }
      throw;
    }
  }
}

// Sends the envelope as Base64 in the "dados" parameter, added to those set by
// DefinirParametrosIntegrador, and finds the answer by its position among the returned fields.
void TDFeWebService::TransmitirIntegrador() {
  IDAZoIntegrador& integrador = *FPDFeOwner.Integrador();
  integrador.Parametros().push_back("dados=" + crypto::Base64Encode(FPEnvelopeSoap));
  integrador.Enviar(true);
  const std::vector<std::string>& campos = integrador.Respostas();
  std::string resposta;
  // The answer is the seventh field, index 6. It is replaced by its decoded form only if it looks
  // like Base64 and decodes; plain XML stays as received.
  if (campos.size() >= 7) {
    resposta = campos[6];
    std::string decodificada;
    if (TextoBase64(resposta) && crypto::Base64Decode(resposta, decodificada)) resposta = decodificada;
  }
  if (Trim(resposta).empty()) {
    // Six fields, or an empty answer of two, carry neither an answer nor an error text.
    if (campos.size() >= 3 && campos.size() <= 5) throw EDAZoDFeException(campos[2]);
    // Reached with, for example, seven fields whose last is blank: the fields are joined line by
    // line so that the message shows all that came back.
    std::string texto = "Resposta do Integrador inválida\r";
    for (size_t i = 0; i < campos.size(); ++i) texto += (i ? "\r\n" : "") + campos[i];
    throw EDAZoDFeException(texto);
  }
  FPRetornoWS = resposta;
}

bool TDFeWebService::TratarResposta() {
  NaoImplementado("TratarResposta");
  return false;
}

// Tests the extracted result, not the raw answer: a reply that arrived without the expected
// element fails as well, and its text is appended to help find the cause.
void TDFeWebService::VerificarRetornoVazio() {
  if (!FPRetWS.empty()) return;
  std::string texto = "Erro ao obter resposta do webservice.";
  if (!FPRetornoWS.empty()) texto += "\r\n" + FPRetornoWS;
  throw EDAZoDFeException(texto);
}

void TDFeWebService::AssinarXML(const std::string& AXML, const std::string& docElement,
                                const std::string& infElement, const std::string& MsgErro,
                                const std::string& SignatureNode, const std::string& SelectionNamespaces,
                                const std::string& IdSignature) {
  try {
    // Assigned only when signing succeeds, so a failure leaves the previous FPDadosMsg in place.
    FPDadosMsg =
        FPDFeOwner.SSL().Assinar(AXML, docElement, infElement, SignatureNode, SelectionNamespaces, IdSignature, "");
  } catch (const std::exception& e) {
    GerarException((MsgErro.empty() ? std::string() : MsgErro + "\r\n") + e.what());
  }
}

void TDFeWebService::AjustarOpcoes(TGeradorOpcoes& AOpcoes) const {
  const TGeralConf& geral = FPConfiguracoes.Geral();
  AOpcoes.FormatoAlerta = geral.FormatoAlerta();
  AOpcoes.RetirarAcentos = geral.RetirarAcentos;
  AOpcoes.RetirarEspacos = geral.RetirarEspacos;
  AOpcoes.IdentarXML = geral.IdentarXML;
  AOpcoes.QuebraLinha = FPConfiguracoes.WebServices().QuebradeLinha;
  // Reaches beyond this const object: the zone set here also applies to other services in the
  // process until another call replaces it.
  ConfiguracaoFusoHorario().Assign(FPConfiguracoes.WebServices().TimeZoneConf());
}

bool TDFeWebService::Executar() {
  FazerLog("Inicio " + ClassName(), false);
  PrepararServico();
  // Declared after PrepararServico, so a failed preparation does not run EncerrarServico, while
  // later exits do, exceptions included. The destructor must swallow exceptions because one
  // leaving it would terminate the program.
  struct TEncerrar {
    TDFeWebService& servico;
    ~TEncerrar() {
      try {
        servico.EncerrarServico();
      } catch (...) {
        // Restoring the state must not hide the call's own outcome.
      }
    }
  } encerrar{*this};

  // These steps stand outside the try below, so their failures reach the caller without passing
  // through GerarMsgErro. The message must exist before the envelope that copies it, and the
  // envelope before it is saved.
  DefinirDadosMsg();
  if (FPDFeOwner.Integrador()) DefinirParametrosIntegrador();
  GerarEnvelopeSoap();
  SalvarEnvio();

  bool resultado = false;
  try {
    // Set before the transmission so that it is still true when sending fails midway; Clear resets
    // it at the next call.
    FPEnviado = true;
    EnviarDados();
    // Must come before the log and the saving: EnviarDados leaves FPRetWS empty, and
    // SalvarResposta writes what the service extracted. If it throws, both are skipped.
    resultado = TratarResposta();
    FazerLog(GerarMsgLog(), true);
    SalvarResposta();
  } catch (const std::exception& e) {
    resultado = false;
    GerarException(GerarMsgErro(e), &e);
  }
  return resultado;
}
