#pragma once
// The base of every payment-manager back-end of the TEF component: its request and answer, the operation set
// of a manager, the backup files through which approved but unconfirmed answers survive a crash, their
// settling at the next start, the printing of non-payment receipts, the checks before a card payment, and
// the log.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "dfe/component.h"
#include "payments/tef/tefd_resp.h"

class TDAZoTEFD;

class TDAZoTEFDClass : public TDAZoComponent {
 public:
  // EDAZoTEFDErro "TDAZoTEFDClass deve ser criado por TDAZoTEFD" unless the owner is a TDAZoTEFD. Sets the
  // owner's request and answer states to none.
  explicit TDAZoTEFDClass(TDAZoComponent* AOwner);
  ~TDAZoTEFDClass() override;
  TDAZoTEFDClass(const TDAZoTEFDClass&) = delete;
  TDAZoTEFDClass& operator=(const TDAZoTEFDClass&) = delete;

  TDAZoTEFD& Owner() const { return *fOwner; }
  // Prefixes the log lines and names the backup files.
  const std::string& Name() const { return fName; }
  TDAZoTEFDTipo Tipo() const { return fTipo; }
  TDAZoTEFDReq& Req() { return *fReq; }
  TDAZoTEFDResp& Resp() { return *fResp; }

  std::string ArqLOG;
  bool LogDebug = false;
  bool Habilitado = false;
  bool AutoAtivarGP = true;
  // Seconds a request waits for the manager program's status file.
  int EsperaSTS = 7;
  // Seconds a request waits for the response file before the wait ends as interrupted (a manager program that
  // never answers must not hold the program for good).
  int EsperaResposta = 600;
  bool AguardandoResposta = false;
  // ImprimirRelatorio writes a backup file first.
  bool SalvarArquivoBackup = true;

  const std::string& ArqReq() const { return fArqReq; }
  void SetArqReq(const std::string& value);
  const std::string& ArqTemp() const { return fArqTemp; }
  void SetArqTemp(const std::string& value);
  const std::string& ArqResp() const { return fArqResp; }
  void SetArqResp(const std::string& value);
  const std::string& ArqSTS() const { return fArqSTS; }
  void SetArqSTS(const std::string& value);
  const std::string& GPExeName() const { return fGPExeName; }
  void SetGPExeName(const std::string& value);

  bool Inicializado() const { return fInicializado; }
  // True runs Inicializar, false DesInicializar.
  void SetInicializado(bool value);
  int NumVias() const { return fNumVias; }
  virtual void SetNumVias(int value);

  // The log line of this manager (see TDAZoTEFD::GravarLinhaLog); Traduz writes control characters by name.
  void GravaLog(const std::string& AString, bool Traduz = false);
  // A new, empty answer of the kind's class; the caller owns it.
  std::unique_ptr<TDAZoTEFDResp> CriarResposta(TDAZoTEFDTipo ATipo) const;
  // EDAZoTEFDGPNaoInicializado "Gerenciador Padrão: <Name> não foi inicializado".
  void VerificaInicializado() const;
  // "CRT" and "CHQ" (and their parts found in "CRT|CHQ"); never an empty header.
  static bool EhTransacaoPagamento(const std::string& AHeader);
  // The backup files of this manager in the component's folder, in name order.
  std::vector<std::string> ArquivosBackup() const;

  // The operation set. By default a request goes to the manager program as files: the request written to
  // ArqTemp and renamed to ArqReq, acknowledged by ArqSTS, answered in ArqResp.
  // EDAZoTEFDErro "Requisição anterior não concluida" during a wait. Confirms the earlier payments first (multiple
  // cards) and checks the manager program (all but ATV); removes the files of the last request; AID > 0 sets
  // the request counter, else it grows by one.
  virtual void IniciarRequisicao(const std::string& AHeader, int AID = 0);
  virtual void IdentificarRequisicao() {}
  // Adds the trailer, writes and renames the request, and waits EsperaSTS seconds for a matching status
  // (EDAZoTEFDGPNaoResponde without one, EDAZoTEFDSTSInvalido for another request's).
  virtual void FinalizarRequisicao();
  // False for a TDAZoTEFDRespTXT whose header, ID or trailer does not match the request; true otherwise.
  virtual bool ConferirResposta();
  // Waits for the response file (at most EsperaResposta seconds), discarding files of other requests; an
  // interrupted wait without the file raises its reading error.
  virtual void LerRespostaRequisicao();
  virtual void FinalizarResposta(bool ApagarArqResp);
  // Writes the component's current answer (card data masked) to the next free backup file, flushed, mode
  // 0600; sets its ArqBackup and returns the name.
  virtual std::string CopiarResposta();
  // A non-payment answer: its receipt printed in a management report and confirmed, or its operator text.
  virtual void ProcessarResposta();
  // Reads the answer; an approved one is backed up, added to the pending answers and (AutoEfetuarPagamento)
  // registered at the printer; false also when its registration is given up and the payments are undone.
  virtual bool ProcessarRespostaPagamento(const std::string& IndiceFPG_ECF, double Valor);
  // "Nenhuma Requisição Iniciada" when no request header is set.
  virtual void VerificarRequisicaoIniciada();
  // Prints the answer's receipt in a management report, then confirms (or, after a failed print, undoes) it.
  virtual void ImprimirRelatorio();
  // Confirms every backup file (the receipt was completed before the interruption).
  virtual void ConfirmarTransacoesPendentesClass();
  // Refuses an amount that the receipt's balance, the change limit or the card limit does not allow.
  virtual void ValidarValorPagamento(double Valor);
  // Removes the files of an unfinished request and a dead response, settles the backups, checks the manager
  // program.
  virtual void Inicializar();
  // Inicializado false, logged.
  virtual void DesInicializar();
  // Starts GPExeName without waiting, then restores the focus after 2 s.
  virtual void AtivarGP();
  // ATV; when the program does not answer and AutoAtivarGP, tells the operator, starts it and repeats ATV.
  virtual void VerificaAtivo();
  // The start-up recovery: confirms the backups when the printer shows a closed receipt, else undoes them.
  virtual void VerificarTransacoesPendentesClass(bool aVerificarCupom);
  // Undoes every backup file, one non-confirmation per linked document.
  virtual void CancelarTransacoesPendentesClass();
  // Confirms the pending payments of the current kind not yet confirmed (before a further card).
  virtual void ConfirmarTransacoesAnteriores();
  virtual bool ATV();
  virtual bool ADM();
  virtual bool CRT(double Valor, const std::string& IndiceFPG_ECF, const std::string& DocumentoVinculado = "",
                   int Moeda = 0);
  virtual bool CDP(const std::string& EntidadeCliente, std::string& Resposta);
  virtual bool CHQ(double Valor, const std::string& IndiceFPG_ECF, const std::string& DocumentoVinculado = "",
                   const std::string& CMC7 = "", char TipoPessoa = ' ', const std::string& DocumentoPessoa = "",
                   TDateTime DataCheque = 0, const std::string& Banco = "", const std::string& Agencia = "",
                   const std::string& AgenciaDC = "", const std::string& Conta = "", const std::string& ContaDC = "",
                   const std::string& Cheque = "", const std::string& ChequeDC = "",
                   const std::string& Compensacao = "");
  // With Resp's network, NSU, finalisation, amount and linked document.
  virtual void NCN();
  virtual void NCN(const std::string& Rede, const std::string& NSU, const std::string& Finalizacao, double Valor = 0,
                   const std::string& DocumentoVinculado = "");
  // With Resp's network, NSU, finalisation and linked document.
  virtual void CNF();
  virtual void CNF(const std::string& Rede, const std::string& NSU, const std::string& Finalizacao,
                   const std::string& DocumentoVinculado = "");
  virtual bool CNC();
  virtual bool CNC(const std::string& Rede, const std::string& NSU, TDateTime DataHoraTransacao, double Valor,
                   const std::string& CodigoAutorizacaoTransacao = "");
  virtual bool PRE(double Valor, const std::string& DocumentoVinculado = "", int Moeda = 0);
  virtual void ExibirMensagemPinPad(const std::string& MsgPinPad);

 protected:
  void SetName(const std::string& value) { fName = value; }
  // Also the answer's TipoGP.
  void SetTipo(TDAZoTEFDTipo value);
  // Replaces the answer object by the descendant's class; its TipoGP becomes Tipo.
  void SetResp(std::unique_ptr<TDAZoTEFDResp> value);
  // The default body of a file-exchange operation.
  [[noreturn]] void NaoDisponivel(const std::string& Operacao) const;
  // With LogDebug, the answer's content with its card data masked.
  void GravaLogConteudo(const std::string& Titulo, const TDAZoTEFDResp& AResp);

  bool fInicializado = false;
  int fNumVias = 2;
  int fIDSeq = 0;

 private:
  TDAZoTEFD* fOwner;
  std::string fName;
  TDAZoTEFDTipo fTipo = gpNenhum;
  std::unique_ptr<TDAZoTEFDReq> fReq;
  std::unique_ptr<TDAZoTEFDResp> fResp;
  // ADM, PRE and CNC once the request fields are set: send, read, process, finish.
  bool ConcluirRequisicaoAdministrativa();
  // Sleeps and pumps events until the file exists, Limite passes or the host interrupts; true when it exists.
  bool AguardarArquivo(const std::string& Prefixo, const std::string& Arquivo, const std::string& ArquivoEvento,
                       TDateTime Inicio, TDateTime Limite, bool SegundosRestantes, bool& Interromper);
  std::string fArqReq, fArqTemp, fArqResp, fArqSTS, fGPExeName;
};

// The base of the managers reached only through exchanged files; its answer is a TDAZoTEFDRespTXT.
class TDAZoTEFDClassTXT : public TDAZoTEFDClass {
 public:
  explicit TDAZoTEFDClassTXT(TDAZoComponent* AOwner);
};

// The component's owning list of managers.
class TDAZoTEFDClassList {
 public:
  TDAZoTEFDClass& Add(std::unique_ptr<TDAZoTEFDClass> AObject);
  TDAZoTEFDClass& GetObject(int Index) const;
  void SetObject(int Index, std::unique_ptr<TDAZoTEFDClass> AObject);
  int Count() const { return static_cast<int>(fItens.size()); }
  // Null when no manager of the kind is held.
  TDAZoTEFDClass* PorTipo(TDAZoTEFDTipo ATipo) const;
  void Clear() { fItens.clear(); }

 private:
  std::vector<std::unique_ptr<TDAZoTEFDClass>> fItens;
};

// Registration of the manager kinds: the component creates one manager per registered kind when it is created.
// An empty factory removes the kind.
using TDAZoTEFDFabricaGerenciador = std::function<std::unique_ptr<TDAZoTEFDClass>(TDAZoTEFD& AOwner)>;
void RegistrarGerenciadorTEFD(TDAZoTEFDTipo Tipo, TDAZoTEFDFabricaGerenciador Fabrica);
// Null when the kind is not registered.
const TDAZoTEFDFabricaGerenciador* FabricaGerenciadorTEFD(TDAZoTEFDTipo Tipo);
