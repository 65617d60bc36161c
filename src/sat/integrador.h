#pragma once
// The fiscal integrator exchange: a command written as an XML file into the integrator's input folder (a
// temporary name, then a rename that never overwrites), its answer awaited in the output folder and found by
// the session number. The wait blocks the calling thread in 100 ms sleeps (platform/rtl/datetime.h, which
// tests drive in simulated time) and re-submits a command the integrator has not taken every 5 seconds.
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "dfe/component.h"
#include "nfe/sefaz/idazo_integrador.h"
#include "sat/integrador_documento.h"
#include "sat/vfpe.h"

class TDAZoIntegrador;

class EIntegradorException : public Exception {
 public:
  using Exception::Exception;
};

class EComandoIntegradorException : public Exception {
 public:
  using Exception::Exception;
};

// Lets the owner supply the session number of the next command.
using TDAZoIntegradorGetNumeroSessao = std::function<void(int& NumeroSessao)>;

// The folders, time-out and last answer of one component's exchanges.
class TComandoIntegrador {
 public:
  // The owner only logs. The folders default to "Integrador/Input/" and "Integrador/Output/" beside the program.
  explicit TComandoIntegrador(TDAZoIntegrador& AOwner);

  // Stored trimmed, "\" read as "/", with a final "/"; empty stays empty.
  const std::string& PastaInput() const { return FPastaInput; }
  void SetPastaInput(const std::string& valor);
  const std::string& PastaOutput() const { return FPastaOutput; }
  void SetPastaOutput(const std::string& valor);
  // Copies of commands (secrets masked) and answers in dated sub-folders; empty: no copies.
  std::string PastaBackup;
  // Seconds; 25 or less waits 25.
  int Timeout = 30;

  // The Erro group of the last answer.
  const std::string& Erro() const { return FErro; }
  // True after an exchange that ended without an answer.
  bool ErroTimeout() const { return FErroTimeout; }
  // The whole text of the last answer.
  const std::string& Resposta() const { return FResposta; }
  TIntegradorResposta& IntegradorResposta() { return FIntegradorResposta; }
  const TIntegradorResposta& IntegradorResposta() const { return FIntegradorResposta; }

  // Writes the command as "<Nome in lower case>-<session>.xml", waits for its answer and returns the whole
  // answer when the integrator says "EE", else its useful part. TimeOutComando above 0 replaces Timeout.
  // EComandoIntegradorException when a file cannot be written or renamed, or "Sem Resposta do Integrador"
  // (ErroTimeout set, no command file left).
  std::string EnviaComando(int numeroSessao, const std::string& Nome, const std::string& Comando,
                           int TimeOutComando = 0);
  // Erro, Resposta and the verdict emptied, ErroTimeout false.
  void Clear();
  // One scan of the output folder: the trimmed answer of that session (or an NFC-e switch broadcast), whose
  // file is then deleted; "" when none. Other sessions' files stay. A name that is not a regular file of at
  // most 1 MB (a FIFO, a link, a device) is skipped and logged once.
  std::string AguardaArqResposta(int numeroSessao);
  // Writes "<base>.tmp" in Windows-1252 and renames it to "<base>.xml", never over an existing file; returns
  // the final name.
  std::string CriarArquivoComando(const std::string& ArqBase, const std::string& Comando);
  // The content, secrets masked, under today's "yyyymmdd" sub-folder of PastaBackup as "<name part>.xml".
  void GravarBackup(const std::string& Nome, const std::string& Conteudo);
  // The retorno element's text, else Resposta's; Erro from the Erro group; the whole answer when both are
  // empty.
  std::string ExtrairRetorno(const std::string& Resposta);

 private:
  [[noreturn]] void GerarErroComando(const std::string& Mensagem);
  // The file's text; an unreadable file is retried five times 500 ms apart, then read as "". EArquivoRecusado
  // at once for a file that is not to be read.
  std::string LerArquivoResposta(const std::string& Arquivo);

  TDAZoIntegrador& FOwner;
  TLeitor FLeitor;
  std::string FPastaInput, FPastaOutput;
  std::string FErro;
  bool FErroTimeout = false;
  std::string FResposta;
  TIntegradorResposta FIntegradorResposta;
  std::set<std::string> FRecusados;  // already logged
};

// The integrator component: builds a command from a component name, a method name and name=value parameters,
// exchanges it and splits the result at "|". Also the four payment-validator operations.
class TDAZoIntegrador : public TDAZoComponent, public IDAZoIntegrador {
 public:
  explicit TDAZoIntegrador(TDAZoComponent* AOwner = nullptr);
  TDAZoIntegrador(const TDAZoIntegrador&) = delete;
  TDAZoIntegrador& operator=(const TDAZoIntegrador&) = delete;

  TComandoIntegrador& ComandoIntegrador() { return FComandoIntegrador; }
  const TComandoIntegrador& ComandoIntegrador() const { return FComandoIntegrador; }

  // IDAZoIntegrador.
  TDAZoComponent& Componente() override { return *this; }
  // NumeroSessao 0; method, component name and parameters emptied.
  void Clear() override;
  const std::string& NomeComponente() const override { return FNomeComponente; }
  void SetNomeComponente(const std::string& value) override { FNomeComponente = value; }
  std::vector<std::string>& Parametros() override { return FParametros; }
  // "H" + the name in homologation; the MF-e driver assigns the bare name.
  void SetNomeMetodo(const std::string& NomeMetodo, bool Homologacao = false) override;
  // Sends the prepared command (with "numeroSessao" as its first parameter when asked) and returns the result,
  // a leading backslash and quote removed; its "|" fields then in Respostas. EIntegradorException
  // "NomeMetodo não definido" before any file, or the answer's Erro / "Sem resposta do Integrador" for an
  // empty result; the exchange's own exceptions pass through.
  std::string Enviar(bool AdicionarNumeroSessao) override;
  const std::vector<std::string>& Respostas() const override { return FRespostas; }

  const std::string& NomeMetodo() const { return FNomeMetodo; }
  // Of the current or last command.
  int NumeroSessao() const { return FNumeroSessao; }
  TDAZoIntegradorGetNumeroSessao OnGetNumeroSessao;
  // Log file; empty: none.
  std::string ArqLOG;
  // Receives every log line (secrets masked) first.
  TDAZoGravarLog OnGravarLog;

  // Forwards to ComandoIntegrador.
  const std::string& PastaInput() const { return FComandoIntegrador.PastaInput(); }
  void SetPastaInput(const std::string& v) { FComandoIntegrador.SetPastaInput(v); }
  const std::string& PastaOutput() const { return FComandoIntegrador.PastaOutput(); }
  void SetPastaOutput(const std::string& v) { FComandoIntegrador.SetPastaOutput(v); }
  const std::string& PastaBackup() const { return FComandoIntegrador.PastaBackup; }
  void SetPastaBackup(const std::string& v) { FComandoIntegrador.PastaBackup = v; }
  int Timeout() const { return FComandoIntegrador.Timeout; }
  void SetTimeout(int v) { FComandoIntegrador.Timeout = v; }
  bool ErroTimeout() const { return FComandoIntegrador.ErroTimeout(); }
  const std::string& ErroResposta() const { return FComandoIntegrador.Erro(); }
  const std::string& UltimaResposta() const { return FComandoIntegrador.Resposta(); }

  // A random number from 0 to 999998, which OnGetNumeroSessao may replace by a positive one.
  int GerarNumeroSessao();
  // Asks the integrator for the answer it gave to that session.
  std::string ConsultarNumeroSessaoIntegrador(int ANumeroSessao);
  // The payment-validator operations: the caller owns the answer. The exchange's exceptions pass through.
  std::unique_ptr<TRespostaPagamento> EnviarPagamento(TEnviarPagamento& Pagamento);
  std::unique_ptr<TRespostaStatusPagamento> EnviarStatusPagamento(TStatusPagamento& Status);
  std::unique_ptr<TRespostaVerificarStatusValidador> VerificarStatusValidador(TVerificarStatusValidador& Verificar);
  std::unique_ptr<TRetornoRespostaFiscal> RespostaFiscal(TRespostaFiscal& Resposta);

  // The line, masked, to OnGravarLog; to the log file unless the handler took it.
  void DoLog(const std::string& AString);
  // "dd/mm/yy hh:nn:ss:zzz - " + the text appended to ArqLOG; failures ignored.
  void GravarLinhaLog(const std::string& AString);
  // The command document of NomeComponente, NomeMetodo and Parametros; values holding a CDATA section are
  // written unchanged.
  std::string GerarComandoXML();
  [[noreturn]] void GerarErro(const std::string& Mensagem);

 private:
  // Numbers, logs and exchanges one validator request; the answer text parsed into the answer object.
  template <typename TAnswer, typename TRequest>
  std::unique_ptr<TAnswer> OperacaoValidador(const char* Metodo, TRequest& Requisicao);

  TGerador FGerador;
  TComandoIntegrador FComandoIntegrador;
  std::string FNomeMetodo;
  std::string FNomeComponente;
  int FNumeroSessao = 0;
  TParametro FParametro;
  TMetodo FMetodo;
  std::vector<std::string> FParametros;
  std::vector<std::string> FRespostas;
};
