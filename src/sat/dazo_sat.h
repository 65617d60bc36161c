#pragma once
// The SAT component: the program's one way to a SAT device (through the maker's library) or to an MF-e
// (through the fiscal integrator). Every SAT function is one framed command: a session number, the log, a host
// event that may answer instead of the device, the driver's call, the decoded and split answer, the session
// check and the decoding of the answers that carry a document. Commands run on the caller's thread; a busy
// flag (not a lock) refuses a second one started while the first is in progress.
#include <functional>
#include <iosfwd>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "nfe/sefaz/ssl/dfe_ssl.h"
#include "sat/cfe.h"
#include "sat/cfe_canc.h"
#include "sat/rede.h"
#include "sat/sat_class.h"

class TDAZoIntegrador;
class TDAZoMail;
class TDAZoSATExtratoClass;

using TDAZoSATGetChave = std::function<void(AnsiString& Chave)>;
using TDAZoSATGetNumeroSessao = std::function<void(int& NumeroSessao)>;
using TDAZoSATDadosResposta = std::function<void(const std::string& Dados, std::string& Resposta)>;
using TDAZoSATResposta1 = std::function<void(std::string& Resposta)>;
using TDAZoSATMensagemSEFAZ = std::function<void(int Codigo, const std::string& Mensagem)>;
using TDAZoSATCalcPath = std::function<void(std::string& APath, const std::string& CNPJ, TDateTime Data)>;

class TDAZoSAT : public TDAZoComponent, public IDonoSAT {
 public:
  explicit TDAZoSAT(TDAZoComponent* AOwner = nullptr);
  ~TDAZoSAT() override;
  TDAZoSAT(const TDAZoSAT&) = delete;
  TDAZoSAT& operator=(const TDAZoSAT&) = delete;

  // Links, dropped when the linked component goes.
  TDAZoMail* MAIL() const { return FMAIL; }
  void SetMAIL(TDAZoMail* valor);
  TDAZoIntegrador* Integrador() const override { return FIntegrador; }
  void SetIntegrador(TDAZoIntegrador* valor);
  // Two-way: sets the printer's DAZoSAT and clears the back link of the printer it replaces.
  TDAZoSATExtratoClass* Extrato() const override { return FExtrato; }
  void SetExtrato(TDAZoSATExtratoClass* valor) override;

  TDAZoSATModelo Modelo() const { return FModelo; }
  // "Não é possível mudar o Modelo com o SAT Inicializado"; "Componente DAZoIntegrador não atribuido a
  // DAZoSAT" for the MF-e without an integrator. Replaces the driver.
  void SetModelo(TDAZoSATModelo valor);
  const std::string& NomeDLL() const override { return FNomeDLL; }
  // Trimmed; a value without a file part gets "SAT.DLL" (a bare name is taken from the program folder).
  void SetNomeDLL(const std::string& valor);
  bool ValidarNumeroSessaoResposta = false;
  int NumeroTentativasValidarSessao = 1;
  std::string ArqLOG;
  TDAZoGravarLog OnGravarLog;

  TDAZoSATConfig& Config() override { return *FConfig; }
  TDAZoSATConfigArquivos& ConfigArquivos() { return *FConfigArquivos; }
  TRede& Rede() { return FRede; }

  TDAZoSATGetChave OnGetcodigoDeAtivacao;
  TDAZoSATGetChave OnGetsignAC;
  TDAZoSATGetNumeroSessao OnGetNumeroSessao;
  std::function<void()> OnAguardandoRespostaChange;
  TDAZoSATDadosResposta OnEnviarDadosVenda;
  TDAZoSATDadosResposta OnCancelarUltimaVenda;
  TDAZoSATResposta1 OnConsultaStatusOperacional;
  TDAZoSATResposta1 OnExtrairLogs;
  TDAZoSATResposta1 OnConsultarSAT;
  TDAZoSATDadosResposta OnConsultarNumeroSessao;
  TDAZoSATMensagemSEFAZ OnMensagemSEFAZ;
  TDAZoSATCalcPath OnCalcPath;
  void AplicarOnCalcPath(std::string& APath, const std::string& CNPJ, TDateTime Data) override {
    if (OnCalcPath) OnCalcPath(APath, CNPJ, Data);
  }

  TDAZoSATClass& SAT() { return *FSAT; }
  TDFeSSL& SSL() override { return FSSL; }
  bool Inicializado() const { return FInicializado; }
  void SetInicializado(bool valor) { valor ? Inicializar() : DesInicializar(); }
  std::string ModeloStr() const { return FSAT->ModeloStr(); }
  int numeroSessao() const override { return FnumeroSessao; }
  // Ask the host's event at each read; empty without one.
  AnsiString codigoDeAtivacao() const override;
  AnsiString signAC() const;
  const std::string& RespostaComando() const { return FRespostaComando; }
  bool AguardandoResposta() const { return FAguardandoResposta; }
  cfe::TCFe& CFe() override { return FCFe; }
  cfecanc::TCFeCanc& CFeCanc() override { return FCFeCanc; }
  cfe::TLoteCFeCollection& LoteCFe() { return FLoteCFe; }
  cfecanc::TLoteCFeCancCollection& LoteCFeCanc() { return FLoteCFeCanc; }
  TDAZoSATStatus& Status() { return FStatus; }
  TDAZoSATResposta& Resposta() { return FResposta; }
  const std::string& PrefixoCFe() const { return FPrefixoCFe; }
  std::string GetNomeModeloCFe() const override { return FPrefixoCFe; }

  // "Modelo de SAT não definido" for satNenhum; binds the driver and, with a data version not above 0, adopts
  // the device's layout version.
  void Inicializar();
  void DesInicializar();
  void InicializaCFe(cfe::TCFe* ACFe = nullptr);
  void CFe2CFeCanc();

  // The SAT functions: each returns the decoded answer and leaves it split in Resposta. EDAZoSATErro.
  std::string AssociarAssinatura(const AnsiString& CNPJvalue, const AnsiString& assinaturaCNPJs);
  std::string AtivarSAT(int subComando, const AnsiString& CNPJ, int cUF);
  std::string AtualizarSoftwareSAT();
  std::string BloquearSAT();
  // Cancels CFe: "CFe" + its ID, with CFeCanc's application part.
  std::string CancelarUltimaVenda();
  std::string CancelarUltimaVenda(const AnsiString& chave, const AnsiString& dadosCancelamento);
  std::string ComunicarCertificadoICPBRASIL(const AnsiString& certificado);
  // Empty data sends Rede's document; other data is read into Rede first.
  std::string ConfigurarInterfaceDeRede(const AnsiString& dadosConfiguracao = "");
  std::string ConsultarNumeroSessao(int cNumeroDeSessao);
  std::string ConsultarSAT();
  std::string ConsultarStatusOperacional();
  std::string DesbloquearSAT();
  // Sends CFe's application part.
  std::string EnviarDadosVenda();
  std::string EnviarDadosVenda(const AnsiString& dadosVenda);
  // The device log (code 15000) into the stream, the list of lines or the file.
  void ExtrairLogs(std::ostream& AStream);
  void ExtrairLogs(std::vector<std::string>& AStringList);
  void ExtrairLogs(const std::string& NomeArquivo);
  std::string TesteFimAFim(const AnsiString& dadosVenda);
  std::string TrocarCodigoDeAtivacao(const AnsiString& codigoDeAtivacaoOuEmergencia, int opcao,
                                     const AnsiString& novoCodigo);

  // Against Config.ArqSchema through SSL; no command is sent.
  bool ValidarDadosVenda(const std::string& dadosVenda, std::string& msgErro);
  // The device's layout version, at least VersaoLayout when that is above 0.
  double VerificarVersaoSAT(double VersaoLayout = 0);
  // The archive paths of CFe and CFeCanc. Only a 44-digit access key names a default file.
  std::string CalcCFeNomeArq(const std::string& Pasta, std::string NomeArquivo = "", const std::string& Sufixo = "",
                             const std::string& Extensao = ".xml");
  std::string CalcCFeCancNomeArq(const std::string& Pasta, std::string NomeArquivo = "",
                                 const std::string& Sufixo = "", const std::string& Extensao = ".xml");

  // The held documents through Extrato: EDAZoSATErro "Nenhum componente \"DAZoSATExtrato\" associado",
  // "Nenhum CFe carregado na memória" or "Nenhum CFeCanc ou CFe carregado na memória"; nothing printed then.
  void ImprimirExtrato();
  void ImprimirExtratoResumido();
  void ImprimirExtratoCancelamento();
  // A file of several CF-e ("<LoteCFe>") or cancellations ("<LoteCFeCanc>") into LoteCFe or LoteCFeCanc;
  // false without either batch tag. With AGravarXml each document is written under its archive name
  // (EDAZoSATErro naming the entry when its key is no access key).
  bool LerLoteCFe(const std::string& AFileName, bool AGravarXml = false);
  // Through MAIL (EDAZoSATErro "Componente DAZoMail não associado" without one): the message as body and
  // without tags as the plain alternative, StreamCFe attached as NomeArq, the files of Anexos, the copies.
  void EnviarEmail(const std::string& sPara, const std::string& sAssunto, const std::string& NomeArq,
                   const std::vector<std::string>& sMensagem = {}, const std::vector<std::string>& sCC = {},
                   const std::vector<std::string>& Anexos = {}, std::istream* StreamCFe = nullptr);
  // The same with CFe's XML (generated in full when not held) attached as "AD" + its key + ".xml".
  void EnviarEmail(const std::string& sPara, const std::string& sAssunto,
                   const std::vector<std::string>& sMensagem = {}, const std::vector<std::string>& sCC = {},
                   const std::vector<std::string>& Anexos = {});

  // The command frame: start (busy check, session, log), and finish with the raw answer, which returns the
  // decoded one; the finish runs also when the body failed.
  void IniciaComando() override;
  std::string FinalizaComando(const std::string& Retorno) override;
  // The line, masked, to OnGravarLog and, unless handled, to ArqLOG.
  void DoLog(const std::string& AString) override;

 protected:
  void Notification(TDAZoComponent* AComponent, TOperation Operation) override;

 private:
  // One framed command: the log text, the event (when given) and then the driver, the post-processing.
  std::string Executar(const std::string& ComandoLog, const std::function<std::string()>& Corpo);
  void GerarnumeroSessao();
  void SetAguardandoResposta(bool valor);
  void DecodificaRetorno6000();
  void DecodificaRetorno7000();
  void DecodificaRetorno9000();
  void DecodificaRetorno10000();
  // The field, or an error naming it when the answer is shorter.
  const std::string& Campo(size_t indice) const;
  std::string ExtrairLogsBytes();
  // The linked extract, with a loaded CF-e when asked; EDAZoSATErro otherwise.
  TDAZoSATExtratoClass& ExtratoAssociado(bool ExigeCFe);

  TDAZoMail* FMAIL = nullptr;
  TDAZoIntegrador* FIntegrador = nullptr;
  TDAZoSATExtratoClass* FExtrato = nullptr;
  TDAZoSATModelo FModelo = satNenhum;
  std::string FNomeDLL;
  std::unique_ptr<TDAZoSATConfig> FConfig;
  std::unique_ptr<TDAZoSATConfigArquivos> FConfigArquivos;
  TRede FRede;
  TDFeSSL FSSL;
  std::unique_ptr<TDAZoSATClass> FSAT;
  bool FInicializado = false;
  int FnumeroSessao = 0;
  std::string FRespostaComando;
  bool FAguardandoResposta = false;
  cfe::TCFe FCFe;
  cfecanc::TCFeCanc FCFeCanc;
  cfe::TLoteCFeCollection FLoteCFe;
  cfecanc::TLoteCFeCancCollection FLoteCFeCanc;
  TDAZoSATStatus FStatus;
  TDAZoSATResposta FResposta;
  std::string FPrefixoCFe = "CFe";
  std::string fsComandoLog;
  int fsSessaoAVerificar = 0;
  int fsErrosSessaoCount = 0;
  std::mt19937 FAleatorio;
};
