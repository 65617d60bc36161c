#pragma once
// TDAZoDFe: the base of the fiscal-document components. It owns the settings, the certificate, signing and
// HTTPS facade and the endpoint table; it finds endpoints and schema files, saves XML files, logs through the
// application's handler and raises the stack's errors.
#include <exception>
#include <functional>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include "dfe/component.h"
#include "dfe/dfe_exception.h"
#include "dfe/fsc_conversao.h"
#include "dfe/mail.h"
#include "nfe/sefaz/dfe_configuracoes.h"
#include "nfe/sefaz/idazo_integrador.h"
#include "nfe/sefaz/ssl/dfe_ssl.h"
#include "platform/rtl/mem_ini.h"

// Replaces the HTTPS transport of the web services: the envelope, address, action and content type in; the
// answer and the two result codes out.
using TDAZoDFeOnTransmit =
    std::function<void(const std::string& Dados, const std::string& URL, const std::string& SoapAction,
                       const std::string& MimeType, std::string& Resposta, int& HTTPResultCode, int& InternalErrorCode)>;
// A failed transmission: Retentar repeats it, Tratado alone goes on with an empty answer.
using TDAZoDFeOnTransmitError =
    std::function<void(int HttpError, int InternalError, const std::string& URL, const std::string& DadosEnviados,
                       const std::string& SoapAction, bool& Retentar, bool& Tratado)>;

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
  TDAZoDFeOnTransmit OnTransmit;
  TDAZoDFeOnTransmitError OnTransmitError;

  // Linked, not owned; cleared when the linked component goes.
  TDAZoMail* MAIL() const { return FMAIL; }
  void SetMAIL(TDAZoMail* AValue);
  // When set, web-service calls go through it.
  IDAZoIntegrador* Integrador() const { return FIntegrador; }
  void SetIntegrador(IDAZoIntegrador* AValue);

  // Mails through the linked MAIL (EDAZoDFeException "Componente DAZoMail não associado" without one): the
  // one addressee, the subject, the message as body and without tags as the plain alternative, the stream
  // attached as NomeArq, the files of Anexos, the copy and reply-to addresses; sent with MAIL's own thread
  // setting.
  virtual void EnviarEmail(const std::string& sPara, const std::string& sAssunto,
                           const std::vector<std::string>& sMensagem, const std::vector<std::string>& sCC = {},
                           const std::vector<std::string>& Anexos = {}, std::istream* StreamNFe = nullptr,
                           const std::string& NomeArq = "", const std::vector<std::string>& sReplyTo = {});

  // The model's part of names ("NFe", "NFCe"); "" in the base.
  virtual std::string GetNomeModeloDFe() const { return ""; }
  // The XML namespace of the documents; "" in the base.
  virtual std::string GetNameSpaceURI() const { return ""; }
  // The schema base name of a service; "" in the base.
  virtual std::string GetNomeSchema(const std::string& NomeServico) const;

  // The endpoint table into the in-memory INI: WebServices.Params, filled by WebServices.LerParams when
  // empty. With ApenasSeNaoCarregado a loaded table stays as it is, unless Arquivos.IniServicos or the
  // environment changed since it was loaded: then the table is read again.
  virtual void LerParamsIni(bool ApenasSeNaoCarregado = false);
  // The table as loaded.
  const TMemIniFile& IniParams() const { return FPIniParams; }

  // The text between the first "_v" and the following ".xsd".
  virtual std::string ExtrairVersaoSchema(const std::string& NomeArquivo) const;
  // "4.00"; "" when not positive.
  virtual std::string FormatarVersao(double Versao) const;
  // Point or comma as decimal separator; 0 when the text is no number.
  virtual double StrParaVersao(const std::string& Texto) const;
  // The schema file of the name in PathSchemas at Versao, else the highest version below it (Versao becomes
  // the file's, 0 and ArqSchema "" when none). EDAZoDFeException when the folder holds no ".xsd" file.
  virtual void LocalizarArquivoSchema(const std::string& NomeSchema, double& Versao, std::string& ArqSchema);

  // The address of a service for model, state and environment: the section's own key of the highest version
  // not above Versao, else the sections named by "Usar" in turn; the namespace and SOAP action from the
  // sections named by "WSDL" and "SoapAction". Versao becomes the address's version, or the best schema
  // file's when the service has a schema. EDAZoDFeException for an empty model or UF, a missing section, a
  // circular "Usar" chain or an address found nowhere.
  void LerServicoDeParams(const std::string& ModeloDFe, const std::string& UF, TfscTipoAmbiente TipoAmbiente,
                          const std::string& NomeServico, double& Versao, std::string& URL, std::string& Servico,
                          std::string& SoapAction);
  void LerServicoDeParams(const std::string& ModeloDFe, const std::string& UF, TfscTipoAmbiente TipoAmbiente,
                          const std::string& NomeServico, double& Versao, std::string& URL);
  virtual double LerVersaoDeParams(const std::string& ModeloDFe, const std::string& UF,
                                   TfscTipoAmbiente TipoAmbiente, const std::string& NomeServico,
                                   double VersaoBase);
  virtual std::string LerURLDeParams(const std::string& ModeloDFe, const std::string& UF,
                                     TfscTipoAmbiente TipoAmbiente, const std::string& NomeServico,
                                     double VersaoBase);
  // One key of one section: NomeServico + "_" + Versao, else the highest version not above it, else the key
  // without version (Versao 0). A missing section leaves Versao and gives "".
  void LerServicoChaveDeParams(const std::string& NomeSessao, const std::string& NomeServico, double& Versao,
                               std::string& URL);
  void LerDeParams(const std::string& NomeSessao, const std::string& NomeServico, double& Versao,
                   std::string& Servico) {
    LerServicoChaveDeParams(NomeSessao, NomeServico, Versao, Servico);
  }

  // Writes the XML text into the file (folder: the name's own, else aPath, else PathSalvar; created), every
  // "<-><->" removed and a UTF-8 declaration in front. A failure goes through GerarException with "Erro ao
  // salvar."; false when the log handler took it.
  bool Gravar(const std::string& NomeArquivo, const std::string& ConteudoXML, const std::string& aPath = "",
              bool ConteudoEhUTF8 = false);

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
  void Notification(TDAZoComponent* AComponent, TOperation Operation) override;

 private:
  TDAZoComponent* fOwner = nullptr;
  TDAZoMail* FMAIL = nullptr;
  IDAZoIntegrador* FIntegrador = nullptr;
  // The integrator's component as it was linked: a component on its way out may no longer be asked for it.
  TDAZoComponent* FIntegradorComponente = nullptr;
  std::unique_ptr<TDFeSSL> FSSL;
  std::unique_ptr<TConfiguracoes> FPConfiguracoes;
  std::vector<std::string> FListaDeSchemas;
  std::string FPathSchemas;
  TMemIniFile FPIniParams;
  bool FPIniParamsCarregado = false;
  // What the loaded table was read for.
  std::string FPIniParamsArquivo;
  TfscTipoAmbiente FPIniParamsAmbiente = taHomologacao;
  std::string FPSeparadorVersaoSchema = "_v";
};
