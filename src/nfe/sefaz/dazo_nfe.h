#pragma once
// TDAZoNFe: the NF-e component. On the fiscal-document base it keeps the NF-e settings and its status, and
// computes what an NF-e takes from the settings and public rules: the SEFAZ status-code classes, layout and
// schema names, the endpoint of a layout's service, the 36-digit contingency key and the NFC-e QR-code text
// and consult address.
#include <cstdint>
#include <functional>
#include <memory>
#include <iosfwd>
#include <string>
#include <vector>

#include "nfe/model/fsc_conversao_nfe.h"
#include "nfe/model/nfe_document.h"
#include "nfe/sefaz/dazo_dfe.h"
#include "nfe/sefaz/idazo_danfe.h"
#include "nfe/sefaz/nfe_configuracoes.h"
#include "platform/rtl/currency.h"

namespace nfe {

// The NF-e component's, its notes' and its services' failures.
class EDAZoNFeException : public EDAZoDFeException {
 public:
  using EDAZoDFeException::EDAZoDFeException;
};

class TDAZoNFe;
class TNotasFiscais;
class TWebServices;
class TEventoNFe;
class TinutNFe;

// Holder of a correction-letter request: its events, owned.
class TCartaCorrecao {
 public:
  TCartaCorrecao();
  ~TCartaCorrecao();
  TCartaCorrecao(const TCartaCorrecao&) = delete;
  TCartaCorrecao& operator=(const TCartaCorrecao&) = delete;
  TEventoNFe& CCe() const { return *FCCe; }

 private:
  std::unique_ptr<TEventoNFe> FCCe;
};

using TDAZoNFeStatusChange = std::function<void(TDAZoNFe& Sender)>;

class TDAZoNFe : public TDAZoDFe {
 public:
  explicit TDAZoNFe(TDAZoComponent* AOwner = nullptr);
  ~TDAZoNFe() override;

  TConfiguracoesNFe& Configuracoes() const { return static_cast<TConfiguracoesNFe&>(TDAZoDFe::Configuracoes()); }
  // The notes, owned; created with the component.
  TNotasFiscais& NotasFiscais() const { return *FNotasFiscais; }
  // The web services, owned; created with the component.
  TWebServices& WebServices() const { return *FWebServices; }
  // The event request and the loaded number voiding, owned: kept between calls, and what the DANFE prints.
  TEventoNFe& EventoNFe() const { return *FEventoNFe; }
  TinutNFe& InutNFe() const { return *FInutNFe; }
  // The correction letters to send with EnviarCartaCorrecao, owned.
  TCartaCorrecao& CartaCorrecao() const { return *FCartaCorrecao; }
  TStatusDAZoNFe Status() const { return FStatus; }
  // A change is stored and reported through OnStatusChange.
  void SetStatus(TStatusDAZoNFe stNewStatus);
  TDAZoNFeStatusChange OnStatusChange;

  // Linked, not owned: both ways, stopping at the first unchanged value; cleared when the DANFE goes.
  IDAZoDANFe* DANFE() const { return FDANFE; }
  void SetDANFE(IDAZoDANFe* AValue);

  // The base's mail with the status stNFeEmail meanwhile (stIdle afterwards, also after a failure).
  void EnviarEmail(const std::string& sPara, const std::string& sAssunto, const std::vector<std::string>& sMensagem,
                   const std::vector<std::string>& sCC = {}, const std::vector<std::string>& Anexos = {},
                   std::istream* StreamNFe = nullptr, const std::string& NomeArq = "",
                   const std::vector<std::string>& sReplyTo = {}) override;

  // "NFe" or "NFCe" by Geral.ModeloDF.
  std::string GetNomeModeloDFe() const override;
  // The national NF-e namespace.
  std::string GetNameSpaceURI() const override;
  // Service name, layout, schema ("NfeStatusServico" gives "consStatServ"); "" for a service without one.
  std::string GetNomeSchema(const std::string& NomeServico) const override;

  // 100, 110, 150, 301, 302, 303.
  static bool CstatConfirmada(int AValue);
  static bool CstatProcessado(int AValue);
  // 101, 135, 151, 155.
  static bool CstatCancelada(int AValue);

  // Whether the authorisation services (not the older reception ones) apply.
  static bool EhAutorizacao(TfscVersaoDF AVersao, TfscModeloDF AModelo, int AUFCodigo);
  // The schema of an XML text by its information element (and, for events, its type).
  static TSchemaNFe IdentificaSchema(const std::string& AXML);
  // The schema file of the layout's service at the version or the highest one below it; "" when none.
  std::string GerarNomeArqSchema(TLayOut ALayOut, double VersaoServico);
  // PathSchemas + event prefix (+ the model name for EPEC) + "_v" + version + ".xsd"; "" for version 0. The
  // file's existence is not checked.
  std::string GerarNomeArqSchemaEvento(TSchemaNFe ASchemaEventoNFe, double VersaoServico) const;
  // veqr000 up to layout 3.10; for 4.00 at least veqr100.
  static TfscVersaoQrCode AjustarVersaoQRCode(TfscVersaoQrCode AVersaoQRCode, TfscVersaoDF AVersaoXML);

  // The endpoint of the layout's service for the settings' model, state ("SVC-AN"/"SVC-RS" in those
  // contingencies), environment and layout version.
  void LerServicoDeParams(TLayOut LayOutServico, double& Versao, std::string& URL, std::string& Servico,
                          std::string& SoapAction);
  void LerServicoDeParams(TLayOut LayOutServico, double& Versao, std::string& URL);
  // The service's version for the settings' state and layout, "4.00" form.
  std::string LerVersaoDeParams(TLayOut LayOutServico);
  using TDAZoDFe::LerServicoDeParams;
  using TDAZoDFe::LerVersaoDeParams;

  // The 36 digits the DANFE prints in paper contingency.
  static std::string GerarChaveContingencia(const TNFe& FNFe);
  // The NFC-e QR-code text. EDAZoNFeException when Geral.CSC is empty.
  std::string GetURLQRCode(int CUF, TfscTipoAmbiente TipoAmbiente, const std::string& AChaveNFe,
                           const std::string& Destinatario, TDateTime DataHoraEmissao, Currency ValorTotalNF,
                           Currency ValorTotalICMS, const std::string& DigestValue, double Versao);
  std::string GetURLConsultaNFCe(int CUF, TfscTipoAmbiente TipoAmbiente, double Versao);

  // Operations on SEFAZ; every refusal goes through GerarException.
  // Signs and validates the notes (1 to 50), sends them (WebServices.Envia) and with Imprimir prints the
  // authorised ones (100, 150) on the linked DANFE.
  bool Enviar(const std::string& ALote, bool Imprimir = true, bool Sincrono = false, bool Zipado = false);
  bool Enviar(int64_t ALote, bool Imprimir = true, bool Sincrono = false, bool Zipado = false);
  // With a key: the note list is emptied and that key consulted; without: every loaded note by its key. True
  // whenever the consults ran (their results are in WebServices.Consulta).
  bool Consultar(const std::string& AChave = "", bool AExtrairEventos = false);
  // Voids the range for the configured model (WebServices.Inutiliza).
  // Completes the events (sequence, environment, issuer, key and a cancellation's protocol from the loaded
  // note or a consult) and sends them (1 to 20); a refusal raises with the service's message.
  bool EnviarEvento(int64_t idLote);
  // Replaces the event request with copies of CartaCorrecao.CCe's events as correction letters and sends them
  // (EnviarEvento).
  bool EnviarCartaCorrecao(int64_t idLote);
  // Consults each note and cancels it by event with the justification; a failed event reports the answer's
  // reason.
  bool Cancelamento(const std::string& AJustificativa, int64_t ALote = 0);
  // Runs the CSC administration (AIndOP: 1 query, 2 new code, 3 revocation); a false result raises its
  // message.
  bool AdministrarCSC(const std::string& ARaizCNPJ, int AIndOP, int AIdCSC = 0, const std::string& ACodigoCSC = "");
  // DF-e distribution for the author's state and taxpayer: one NSU, else one key, else everything after AultNSU;
  // a false result raises the service's message.
  bool DistribuicaoDFe(int AcUFAutor, const std::string& ACNPJCPF, const std::string& AultNSU,
                       const std::string& ANSU, const std::string& AchNFe = "");
  bool DistribuicaoDFePorUltNSU(int AcUFAutor, const std::string& ACNPJCPF, const std::string& AultNSU);
  bool DistribuicaoDFePorNSU(int AcUFAutor, const std::string& ACNPJCPF, const std::string& ANSU);
  bool DistribuicaoDFePorChaveNFe(int AcUFAutor, const std::string& ACNPJCPF, const std::string& AchNFe);
  // Through the linked DANFE with no note; "Componente DANFE não associado." without one.
  void ImprimirEvento();
  void ImprimirEventoPDF();
  void ImprimirInutilizacao();
  void ImprimirInutilizacaoPDF();
  // The event XML (generated first when there is none yet) replaces the stream's content.
  bool GravarStream(std::ostream& AStream);
  // Mails the event PDF and XML (the first event's id digits + "-procEventoNFe.xml") with the attachments;
  // without a DANFE nothing is sent.
  void EnviarEmailEvento(const std::string& sPara, const std::string& sAssunto,
                         const std::vector<std::string>& sMensagem = {}, const std::vector<std::string>& sCC = {},
                         const std::vector<std::string>& Anexos = {}, const std::vector<std::string>& sReplyTo = {});
  bool Inutilizar(const std::string& ACNPJ, const std::string& AJustificativa, int AAno, int ASerie, int ANumInicial,
                  int ANumFinal);

 protected:
  std::unique_ptr<TConfiguracoes> CreateConfiguracoes() override;
  void Notification(TDAZoComponent* AComponent, TOperation Operation) override;

 private:
  // The QR-code version for a layout version number.
  TfscVersaoQrCode VersaoQRCodePara(double Versao) const;

  IDAZoDANFe* FDANFE = nullptr;
  // The DANFE's component as it was linked: a component on its way out may no longer be asked for it.
  TDAZoComponent* FDANFEComponente = nullptr;
  TStatusDAZoNFe FStatus = stIdle;
  std::unique_ptr<TNotasFiscais> FNotasFiscais;
  std::unique_ptr<TCartaCorrecao> FCartaCorrecao;
  std::unique_ptr<TEventoNFe> FEventoNFe;
  std::unique_ptr<TWebServices> FWebServices;
  std::unique_ptr<TinutNFe> FInutNFe;
};

}  // namespace nfe
