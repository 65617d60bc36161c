/*
 * Builds the base component and reports its errors. Iniciar creates the SSL facade, then the
 * settings, then copies the settings' values into the facade. GerarException passes its text
 * through FazerLog first, which lets the log handler suppress the throw.
 */
#include "fiscal/nfe/sefaz/dazo_dfe.h"

#include "platform/crypto/openssl_util.h"

// Virtual calls made while this constructor runs reach this class's versions. A derived component
// therefore uses the deferred constructor and calls Iniciar from its own body, where its
// CreateConfiguracoes and GetNameSpaceURI apply.
TDAZoDFe::TDAZoDFe(TDAZoComponent* AOwner) : TDAZoDFe(AOwner, TAdiarCriacao{}) { Iniciar(); }

TDAZoDFe::TDAZoDFe(TDAZoComponent* AOwner, TAdiarCriacao) : fOwner(AOwner) {}

TDAZoDFe::~TDAZoDFe() = default;

std::unique_ptr<TConfiguracoes> TDAZoDFe::CreateConfiguracoes() { return std::make_unique<TConfiguracoes>(this); }

void TDAZoDFe::Iniciar() {
  // The facade first, so that the settings' setters always find it.
  FSSL = std::make_unique<TDFeSSL>();
  // FPConfiguracoes is still null while the settings are being built, so their constructor must
  // not call Configuracoes().
  FPConfiguracoes = CreateConfiguracoes();
  FPConfiguracoes->Name = "Configuracoes";

  const TCertificadosConf& certificados = FPConfiguracoes->Certificados();
  FSSL->SetURLPFX(certificados.URLPFX());
  FSSL->SetArquivoPFX(certificados.ArquivoPFX());
  FSSL->SetDadosPFX(certificados.DadosPFX());
  FSSL->SetNumeroSerie(certificados.NumeroSerie());
  // Held in a local copy so that it can be wiped as soon as the facade has been given it.
  AnsiString senha = certificados.Senha();
  FSSL->SetSenha(senha);
  crypto::Cleanse(senha);
  FSSL->NameSpaceURI = GetNameSpaceURI();

  const TWebServicesConf& webServices = FPConfiguracoes->WebServices();
  FSSL->ProxyHost = webServices.ProxyHost();
  FSSL->ProxyPort = webServices.ProxyPort();
  FSSL->ProxyUser = webServices.ProxyUser();
  FSSL->ProxyPass = webServices.ProxyPass();
  FSSL->TimeOut = webServices.TimeOut();
  FSSL->TimeOutPorThread = webServices.TimeOutPorThread();
  FSSL->SSLType = webServices.SSLType();
  FSSL->ArquivoCA = webServices.ArquivoCA();

  const TGeralConf& geral = FPConfiguracoes->Geral();
  FSSL->SetSSLCryptLib(geral.SSLCryptLib());
  FSSL->SetSSLHttpLib(geral.SSLHttpLib());
  FSSL->SetSSLXmlSignLib(geral.SSLXmlSignLib());
}

void TDAZoDFe::FazerLog(const std::string& Msg, bool& Tratado) {
  // Reset first, so an empty message or an absent handler leaves the error unhandled and
  // GerarException throws.
  Tratado = false;
  if (!Msg.empty() && OnGerarLog) OnGerarLog(Msg, Tratado);
}

void TDAZoDFe::GerarException(const std::string& Msg, const std::exception* E) {
  std::string texto = Msg;
  if (E) texto += "\r\n" + std::string(E->what());
  bool tratado = false;
  FazerLog("ERRO: " + texto, tratado);
  if (!tratado) throw EDAZoDFeException(texto);
}
