#pragma once
// TEmissorNFe: the one entry point through which the program issues, verifies, cancels, corrects, voids,
// prints, mails and fetches NF-e and NFC-e. The back-ends derive from it; whichever is built first serves the whole process.
// The notes live in one process-wide NF-e component, which every GetInstance reconfigures from the company
// record and the settings table, so the configuration in force is that of the last caller.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "dfe/fsc_conversao_events.h"
#include "dfe/mail.h"
#include "nfe/sefaz/dazo_nfe.h"
#include "nfe/sefaz/dist_dfe.h"
#include "nfe/sefaz/idazo_integrador.h"
#include "nfe/sefaz/nfe_eventos.h"
#include "persistence/result_records.h"
#include "platform/db/connection.h"
#include "platform/rtl/datetime.h"

namespace nfe {

class TDAZoNFeDANFeRL;
class TDAZoNFeDANFCeFortes;
class TDAZoNFeDANFeESCPOS;

// SEFAZ's answer to the protocol consultation of a key.
struct TSituacaoNFe {
  bool Respondida = false;  // false: no answer came, Falha says why
  int cStat = 0;
  std::string xMotivo;
  std::string digVal;  // of the authorisation protocol SEFAZ holds; "" without one
  std::string Falha;
};

// The document kind.
enum TTipoVendaXML : int { toNFe, toNFCe };
// What the caller is about to do: decides the prerequisites a back-end checks.
enum TTipoOperacao : int { toEmissao, toDownload, toEnvioEmail };
// The stored XML looked up by access key: the note, its cancellation, a correction letter.
enum TTipoXML : int { txNFe, txCancelamento, txCCe };

// What the emitter needs of the SAT subsystem, which lives above this folder: the program installs one.
class IProvedorSATEmissor {
 public:
  virtual ~IProvedorSATEmissor() = default;
  // The shared fiscal integrator, created once for the process.
  virtual std::unique_ptr<IDAZoIntegrador> CriarIntegrador() = 0;
  // The SAT settings' equipment: 1 SAT device, 2 integrator.
  virtual int EquipamentoSAT() = 0;
  // PastaInput and PastaOutput of the integrator from the SAT settings' integrator folders.
  virtual void ConfigurarPastasIntegrador(IDAZoIntegrador& integrador) = 0;
};
// Not owned; nullptr removes it. Without one the integrator link is left as it is.
void SetProvedorSATEmissor(IProvedorSATEmissor* provedor);
IProvedorSATEmissor* ProvedorSATEmissor();

class TEmissorNFe {
 public:
  // The emitter is obtained through the factory: both refuse.
  [[noreturn]] static void Create();
  [[noreturn]] void Destroy();
  virtual ~TEmissorNFe() = default;
  TEmissorNFe(const TEmissorNFe&) = delete;
  TEmissorNFe& operator=(const TEmissorNFe&) = delete;

  // While true, printing and mailing attach the logo files.
  bool bCarregarLogo = false;

  // Drops the process's instance; the shared components stay and the next GetInstance builds the back-end
  // then configured.
  static void DeleteInstance();
  // The instance, nullptr before the first GetInstance.
  static TEmissorNFe* Instancia();
  // Tests only: the instance and every shared component go, as at the start of the process.
  static void DescartarTudo();

  // An event's failure as the operator sees it: "<status> - <reason>", or the reason alone when SEFAZ's status
  // is not known.
  static std::string TextoFalhaEvento(const TReturnInteger& r);

  // The shared NF-e component (created on first need).
  static TDAZoNFe& GetDAZoNFe();
  // The shared components, nullptr before CriarInstancia.
  static TDAZoNFeDANFeRL* DANFE();
  // The banded DANFC-e (roll and page printers) and the DANFC-e on receipt printers.
  static TDAZoNFeDANFCeFortes* DANFCeFortes();
  static TDAZoNFeDANFeESCPOS* DANFCeESCPOS();
  static TDAZoMail* Mail();
  static IDAZoIntegrador* Integrador();
  // The XML file the current note was last loaded from or saved to, and the event file; "" when not set.
  static const std::string& ArquivoXMLAtual();
  static const std::string& ArquivoEventoAtual();

  // The full name of a stored note, cancellation or correction letter; a key that is not 44 digits fails
  // with "A chave deve conter 44 caracteres". The file need not exist.
  virtual TReturnString CaminhoPelaChave(TTipoXML TipoXML, const std::string& chave, const std::string& numCCe);
  // That stored XML loaded into the component (the note, or the event).
  TReturnBoolean CarregarPelaChave(TTipoXML TipoXML, const std::string& chave, const std::string& numCCe);
  // Replaces the component's notes by the note of the file: "Arquivo não encontrado." or "Arquivo não é válido."
  // (no note left then).
  TReturnBoolean LerArquivoXML(const std::string& fileName);
  // Replaces the events of the event request by the event of the file, with the same two messages.
  TReturnBoolean LerArquivoEvento(const std::string& fileName);
  // The first note's XML as it was read; "Xml não carregada." without a note.
  TReturnString GetXML();
  // True when every loaded note passes the business rules; else their texts in Erros (emptied first).
  bool ValidarRegrasdeNegocios(std::string& Erros);

  virtual TReturnInteger CancelarNFe(const std::string& motivo) = 0;
  virtual TReturnInteger CartaCorrecaoEletronica(int nSeqEvento, const std::string& texto) = 0;
  virtual TReturnBoolean Enviar(int ALote, bool Imprimir, bool Sincrono) = 0;
  // Saves the loaded notes (an empty name: the component's folder and key + "-nfe.xml"); a file that cannot
  // be written raises, the status window hidden first.
  virtual bool GravarXML(const std::string& PathNomeArquivo);
  // Writes the answer of the last event sending beside its note, as key + "-eve-canc.xml" or "-eve-cce.xml",
  // replacing it; false when there was no answer. PathNomeArquivo is not used.
  virtual bool GravarEvento(TfscTpEvento TipoEvento, const std::string& PathNomeArquivo);
  virtual TReturnBoolean InutilizarSequencia(const std::string& ACNPJ, const std::string& AJustificativa, int AModelo,
                                             int ASerie, int ANumeroInicial, int ANumeroFinal) = 0;
  virtual TReturnBoolean VerificarNFe() = 0;
  // True when SEFAZ may hold the note authorised although the last Enviar or VerificarNFe did not confirm it:
  // the answer was lost, or SEFAZ holds it with another content. Cancelling the sale locally is then never safe.
  // False for the back-ends that hand the note to an external program, which keeps its own pending state.
  virtual bool PodeEstarAutorizada() { return false; }
  // Why the last InutilizarSequencia failed: the range or a number of it voided before (563 for the same range,
  // 256 for a number of it), a refusal, or nothing readable. The back-ends that hand the request to an external
  // program only tell refusals.
  enum class TFalhaInutilizacao { JaInutilizada, Recusada, Perdida };
  virtual TFalhaInutilizacao FalhaInutilizacao() const { return TFalhaInutilizacao::Recusada; }
  virtual bool DuplicidadeNFe() = 0;
  virtual bool NFeDenegada() = 0;
  virtual TReturnBoolean ConsultaServico() = 0;
  // Lets the operator pick a store certificate; its serial number in Value. The certificate is unloaded
  // afterwards in every case.
  virtual TReturnString SelecionarCertificado();
  // The monthly folders of the stored XML (NFe, NFCe, CTe, MDFe in that order, each month from aInicio's to
  // aFim's) that exist; the list belongs to the caller. HasError, without a message, when there is none.
  virtual TReturnList<std::string> GetXMLsPeriodo(TDateTime aInicio, TDateTime aFim);
  // The distinct summaries of the notes issued to the company after UltNSU, newest first (a new list owned by
  // the caller); UltNSU becomes the service's last NSU. At most 50 queries, 2000 ms apart. A failure answers
  // the service's message with no summaries and UltNSU unchanged.
  virtual TReturnList<TresDFe> GetNFeDistribuicao(int64_t& UltNSU);
  // The XML of the first document the distribution service returns for the key; a key the checker refuses
  // answers its message without calling the service.
  virtual TReturnString DownloadNFe(const std::string& chave);
  // SEFAZ's situation of any key in that environment (a supplier's note is consulted where it was issued)
  // through the protocol consultation, on a component of its own with the shared component's settings, so the
  // notes loaded there stay. Never raises.
  TSituacaoNFe ConsultarSituacao(const std::string& chave, TfscTipoAmbiente ambiente);
  // The shared component has a certificate to speak to SEFAZ with (a file, its data, a URL or a store serial).
  static bool CertificadoConfigurado();
  // True when the key has 44 characters and no summary of the list carries it.
  static bool ChaveNaoListada(const std::vector<TresDFe>& lista, const std::string& chave);
  // The recipient's manifest of one key: success only with 135. xJust goes with event 210240, which needs 15
  // to 255 characters; the other events carry none. The component's failures raise.
  virtual TReturnBoolean ManifestacaoDestinario(TfscTpEvento TipoManifestacao, const std::string& chave,
                                                const std::string& xJust = "");
  // The same event for every key in one sending: success when one key was accepted; the component's
  // failures raise (more than 20 keys, for one).
  virtual TReturnBoolean ManifestacaoDestinario(TfscTpEvento TipoManifestacao, const std::vector<std::string>& LstChaves);

  // The loaded note as DANFE or DANFC-e, on the print component the model and the machine's receipt printer
  // choose, or through the external DANFE program; the operator is asked for the file when no note is
  // loaded. Every failure ends in one message box; nothing is returned.
  void Imprimir();
  // The loaded note as cancelled, with its loaded cancellation event (asked for when none is loaded).
  void ImprimirCancelado();
  // The loaded events (a correction letter) of the loaded note.
  void ImprimirCCE();
  // Mails the note of file xml (empty: the loaded note) to email, with its XML and its DANFE as PDF.
  // Argument and server problems in Mensage; a failed sending raises the mailer's exception.
  TReturnBoolean EnviarEmail(const std::string& xml, const std::string& email);
  // True when the component holds a note, after asking the operator for its file when it holds none.
  bool GarantirNotaCarregada();
  // True when the event request holds an event, after asking the operator for its file when it holds none.
  bool GarantirEventoCarregado();
  // Starts the external DANFE program for the file, not waited for; nothing when either file is missing.
  void ImprimirUniDANFE(const std::string& arquivo);

  // Shows the component's step in the status window.
  static void DAZoNFeStatusChange(TDAZoNFe& Sender);

 protected:
  struct TConstrucao {};
  explicit TEmissorNFe(TConstrucao) {}

  // Creates the shared components that do not exist yet and sets bCarregarLogo.
  virtual void CriarInstancia();
  // The configuration step every back-end's GetInstance runs after its own checks.
  static void GetInstance(TTipoVendaXML TipoVenda, db::TConnection& Conector, TTipoOperacao TipoOperacao);
  // The instance of the back-end's class when none exists yet (fab builds it), then CriarInstancia.
  static TEmissorNFe& GarantirInstancia(std::unique_ptr<TEmissorNFe> (*fab)());
  // The connection of the last GetInstance.
  static db::TConnection& Conexao();
  static void SetArquivoXMLAtual(const std::string& arquivo);
  static void SetArquivoEventoAtual(const std::string& arquivo);
  // The request emptied, as batch 1.
  static TEventoNFe& NovoLoteEventos(TEventoNFe& lote);
  // One more event of the request: layout "1.00", now, of that type.
  static TInfEvento& AcrescentarEvento(TEventoNFe& lote, TfscTpEvento tpEvento);

  // The recipient's event of a key, addressed to the national environment under the company's CNPJ.
  static void AcrescentarManifesto(TfscTpEvento tipo, const std::string& chave, const std::string& xJust = "");
  // SEFAZ's authorisations (100, 150) and denials of use (110, 205, 301, 302, 303).
  static bool CStatAutorizado(int cStat);
  static bool CStatDenegado(int cStat);
  // Exactly 44 digits: the only key that may become a file name or part of a command.
  static bool ChaveDeArquivoValida(const std::string& chave);
  // An event result before the answer: failed, Value -1, "Erro desconhecido".
  static TReturnInteger ResultadoEventoFalho();
  // The first argument of a number voiding that is missing, in the operator's words; nullptr when all are there.
  static const char* RecusaInutilizacao(const std::string& ACNPJ, const std::string& AJustificativa, int AModelo,
                                        int ASerie, int ANumeroInicial, int ANumeroFinal);
  // The first check of a cancellation that fails (one note, a reason of 15 to 1000 characters); nullptr when
  // it may go.
  static const char* RecusaCancelamento(const std::string& motivo);
  // The same for correction letter nSeqEvento (one note, sequence from 1 to 20, a text of 15 to 1000 characters).
  static const char* RecusaCartaCorrecao(int nSeqEvento, const std::string& texto);
  // The letters SEFAZ takes for one note.
  static constexpr int kMaximoCartasCorrecao = 20;
  // Raises the certificate setting that is missing: the file (type 0) or the store's serial number (type 1).
  static void ChecarCertificado(db::TConnection& Conector);
  // Each month from aInicio's to aFim's, both included, as its first day.
  static void ParaCadaMes(TDateTime aInicio, TDateTime aFim, const std::function<void(TDateTime)>& mes);
  // "ID" + UF code + year + CNPJ digits + model + series (3) + first and last numbers (9 each), of now.
  static std::string IdInutilizacao(const std::string& ACNPJ, int AModelo, int ASerie, int ANumeroInicial,
                                    int ANumeroFinal);
  // The status window of an exchange with an external program: 0 hides it, 1 to 8 show the step's text.
  static void MostrarEtapa(int etapa);
  // The bytes replace the file; the file system's reason raises (EFileError).
  static void GravarArquivo(const std::string& arquivo, const std::string& bytes);
  // The file's bytes; the file system's reason raises (EFileError).
  static std::string LerArquivo(const std::string& arquivo);
  // Runs the exchange under the step's window, hidden again however it ends; a failure goes on as a plain
  // exception with the same text.
  static void ExecutarEtapa(int etapa, const std::function<void()>& troca);
  // Asks decidiu at once and again after each wait of intervaloMs, verificacoes times in all; false when no
  // check decided (the time-out).
  static bool Sondar(int verificacoes, int intervaloMs, const std::function<bool()>& decidiu);

 private:
  enum class TImpressao { Nota, Cancelado, CCe };
  // The three prints' common steps.
  void ImprimirDocumento(TImpressao tipo);
  // Loads a file with carregar after limpar, with the two messages of a missing or invalid file; the
  // current file (definirAtual) is set only on success.
  static TReturnBoolean CarregarArquivo(const std::string& fileName, const std::function<void()>& limpar,
                                        const std::function<bool()>& carregar,
                                        void (*definirAtual)(const std::string&));
};

}  // namespace nfe
