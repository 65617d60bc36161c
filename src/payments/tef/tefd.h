#pragma once
// The TEF component: owns one manager per registered kind, selects the current one, keeps the approved
// payments not yet confirmed, and turns what the managers need from outside into events the host answers:
// operator and customer messages, waits, the input lock and a fiscal-printer dialogue through which the
// receipts are printed. Everything runs on the GUI thread.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "dfe/component.h"
#include "payments/tef/tefd_class.h"
#include "payments/tef/tefd_resp.h"

using TModalResult = int;

class TDAZoTEFDCliSiTef;

// The program's identification sent to the managers; each setter trims.
class TDAZoTEFDIdentificacao {
 public:
  const std::string& NomeAplicacao() const { return fNomeAplicacao; }
  void SetNomeAplicacao(const std::string& value);
  const std::string& VersaoAplicacao() const { return fVersaoAplicacao; }
  void SetVersaoAplicacao(const std::string& value);
  const std::string& SoftwareHouse() const { return fSoftwareHouse; }
  void SetSoftwareHouse(const std::string& value);
  const std::string& RazaoSocial() const { return fRazaoSocial; }
  void SetRazaoSocial(const std::string& value);
  const std::string& RegistroCertificacao() const { return fRegistroCertificacao; }
  void SetRegistroCertificacao(const std::string& value);

 private:
  std::string fNomeAplicacao, fVersaoAplicacao, fSoftwareHouse, fRazaoSocial, fRegistroCertificacao;
};

using TDAZoTEFDExibeMsg =
    std::function<void(TDAZoTEFDOperacaoMensagem Operacao, const std::string& Mensagem, TModalResult& AModalResult)>;
using TDAZoTEFDAguardaRespEvent =
    std::function<void(const std::string& Arquivo, int SegundosTimeOut, bool& Interromper)>;
using TDAZoTEFDExibeQRCode = std::function<void(const std::string& Dados)>;
using TDAZoTEFDBloqueiaMouseTeclado = std::function<void(bool Bloqueia, bool& Tratado)>;
using TDAZoTEFDExecutaAcao = std::function<void(bool& Tratado)>;
using TDAZoTEFDComandaECF =
    std::function<void(TDAZoTEFDOperacaoECF Operacao, TDAZoTEFDResp& Resp, int& RetornoECF)>;
using TDAZoTEFDComandaECFSubtotaliza = std::function<void(double DescAcre, int& RetornoECF)>;
using TDAZoTEFDComandaECFPagamento =
    std::function<void(const std::string& IndiceECF, double Valor, int& RetornoECF)>;
using TDAZoTEFDComandaECFAbreVinculado =
    std::function<void(const std::string& COO, const std::string& IndiceECF, double Valor, int& RetornoECF)>;
using TDAZoTEFDComandaECFImprimeVia = std::function<void(
    TDAZoTEFDTipoRelatorio TipoRelatorio, int Via, const std::vector<std::string>& ImagemComprovante, int& RetornoECF)>;
using TDAZoTEFDObterInfoECF = std::function<void(TDAZoTEFDInfoECF Operacao, std::string& RetornoECF)>;
using TDAZoTEFDAntesFinalizarReq = std::function<void(TDAZoTEFDReq& Req)>;
using TDAZoTEFDProcessarTransacoesPendentes = std::function<void(TDAZoTEFDRespostasPendentes& RespostasPendentes)>;
using TDAZoTEFDAntesCancelarTransacao = std::function<void(TDAZoTEFDResp& RespostaPendente)>;
using TDAZoTEFDMudaEstadoReq = std::function<void(TDAZoTEFDReqEstado EstadoReq)>;
using TDAZoTEFDMudaEstadoResp = std::function<void(TDAZoTEFDRespEstado EstadoResp)>;
using TDAZoTEFDGravarLog = std::function<void(TDAZoTEFDTipo GP, const std::string& ALogLine, bool& Tratado)>;

class TDAZoTEFD : public TDAZoComponent {
 public:
  // Creates one manager per registered kind (in the kinds' fixed order) and selects gpPayGo.
  TDAZoTEFD();
  ~TDAZoTEFD() override;
  TDAZoTEFD(const TDAZoTEFD&) = delete;
  TDAZoTEFD& operator=(const TDAZoTEFD&) = delete;

  // Prefixes the backup log line.
  std::string Name;
  TDAZoTEFDIdentificacao& Identificacao() { return fIdentificacao; }

  // ---- Settings ----
  bool MultiplosCartoes() const { return fMultiplosCartoes; }
  // The three below refuse a change while answers are pending.
  void SetMultiplosCartoes(bool value);
  bool AutoEfetuarPagamento() const { return fAutoEfetuarPagamento; }
  void SetAutoEfetuarPagamento(bool value);
  bool AutoFinalizarCupom() const { return fAutoFinalizarCupom; }
  void SetAutoFinalizarCupom(bool value);
  int NumeroMaximoCartoes() const { return fNumeroMaximoCartoes; }
  // max(value, 0); 0 means no limit.
  void SetNumeroMaximoCartoes(int value);
  int NumVias() const { return fNumVias; }
  // Passed on to the managers still holding the old value.
  void SetNumVias(int value);
  int EsperaSTS() const { return fEsperaSTS; }
  // Passed on to the file-exchange managers still holding the old value.
  void SetEsperaSTS(int value);
  int EsperaSleep() const { return fEsperaSleep; }
  // 10 to 500 ms.
  void SetEsperaSleep(int value);
  const std::string& ArqLOG() const { return fArqLOG; }
  // Passed on to the managers still holding the old value.
  void SetArqLOG(const std::string& value);
  // Empty becomes "TEF" beside the executable.
  const std::string& PathBackup();
  // Trimmed, one trailing separator removed; refused while the current manager is initialised.
  void SetPathBackup(const std::string& value);

  bool ExibirMsgAutenticacao = true;
  bool ImprimirViaClienteReduzida = false;
  int EsperaMinimaMensagemFinal = 5;
  bool CHQEmGerencial = false;
  double TrocoMaximo = 0;
  bool SuportaSaque = true;
  bool SuportaDesconto = true;
  bool ConfirmarAntesDosComprovantes = false;

  // ---- Events ----
  TDAZoTEFDExibeMsg OnExibeMsg;
  TDAZoTEFDAguardaRespEvent OnAguardaResp;
  TDAZoTEFDExibeQRCode OnExibeQRCode;
  TDAZoTEFDBloqueiaMouseTeclado OnBloqueiaMouseTeclado;
  TDAZoTEFDExecutaAcao OnLimpaTeclado;
  TDAZoTEFDExecutaAcao OnRestauraFocoAplicacao;
  TDAZoTEFDComandaECF OnComandaECF;
  TDAZoTEFDComandaECFSubtotaliza OnComandaECFSubtotaliza;
  TDAZoTEFDComandaECFPagamento OnComandaECFPagamento;
  TDAZoTEFDComandaECFAbreVinculado OnComandaECFAbreVinculado;
  TDAZoTEFDComandaECFImprimeVia OnComandaECFImprimeVia;
  TDAZoTEFDObterInfoECF OnInfoECF;
  TDAZoTEFDAntesFinalizarReq OnAntesFinalizarRequisicao;
  TDAZoTEFDProcessarTransacoesPendentes OnDepoisConfirmarTransacoes;
  TDAZoTEFDAntesCancelarTransacao OnAntesCancelarTransacao;
  TDAZoTEFDProcessarTransacoesPendentes OnDepoisCancelarTransacoes;
  TDAZoTEFDMudaEstadoReq OnMudaEstadoReq;
  TDAZoTEFDMudaEstadoResp OnMudaEstadoResp;
  TDAZoTEFDGravarLog OnGravarLog;

  // ---- Managers and state ----
  TDAZoTEFDTipo GPAtual() const { return fGPAtual; }
  // Selects the manager of the kind; gpNenhum is stored and keeps the manager; a kind not registered leaves
  // no current manager.
  void SetGPAtual(TDAZoTEFDTipo value);
  // The current manager; EDAZoTEFDErro naming the selected kind when there is none.
  TDAZoTEFDClass& TEF() const;
  bool TemTEF() const { return fTEF != nullptr; }
  TDAZoTEFDClassList& Gerenciadores() { return fTEFList; }
  // The manager of a kind, null when not registered.
  TDAZoTEFDClass* Gerenciador(TDAZoTEFDTipo ATipo) const { return fTEFList.PorTipo(ATipo); }
  // The SiTef manager (payments/tef/tefd_clisitef.h); EDAZoTEFDErro when it is not registered.
  TDAZoTEFDCliSiTef& TEFCliSiTef() const;
  TDAZoTEFDReq& Req() const { return TEF().Req(); }
  TDAZoTEFDResp& Resp() const { return TEF().Resp(); }
  bool AguardandoResposta() const { return fTEF && fTEF->AguardandoResposta; }
  TDAZoTEFDRespostasPendentes& RespostasPendentes() { return fRespostasPendentes; }
  // The current manager's files when it is a file-exchange manager, else empty.
  std::string ArqTemp() const;
  std::string ArqReq() const;
  std::string ArqSTS() const;
  std::string ArqResp() const;
  std::string GPExeName() const;
  TDAZoTEFDReqEstado EstadoReq() const { return fEstadoReq; }
  // Fires OnMudaEstadoReq on a change only.
  void SetEstadoReq(TDAZoTEFDReqEstado value);
  TDAZoTEFDRespEstado EstadoResp() const { return fEstadoResp; }
  void SetEstadoResp(TDAZoTEFDRespEstado value);
  bool TecladoBloqueado() const { return fTecladoBloqueado; }

  // ---- Host operations (GP gpNenhum: the current manager, or every enabled one where stated) ----
  // Checks the required events and the backup folder, then initialises the manager(s).
  void Inicializar(TDAZoTEFDTipo GP = gpNenhum);
  void DesInicializar(TDAZoTEFDTipo GP = gpNenhum);
  bool Inicializado(TDAZoTEFDTipo GP = gpNenhum);
  void AtivarGP(TDAZoTEFDTipo GP = gpNenhum);
  bool ATV(TDAZoTEFDTipo GP = gpNenhum);
  bool ADM(TDAZoTEFDTipo GP = gpNenhum);
  bool CRT(double Valor, const std::string& IndiceFPG_ECF, const std::string& DocumentoVinculado = "",
           int Moeda = 0);
  bool CHQ(double Valor, const std::string& IndiceFPG_ECF, const std::string& DocumentoVinculado = "",
           const std::string& CMC7 = "", char TipoPessoa = ' ', const std::string& DocumentoPessoa = "",
           TDateTime DataCheque = 0, const std::string& Banco = "", const std::string& Agencia = "",
           const std::string& AgenciaDC = "", const std::string& Conta = "", const std::string& ContaDC = "",
           const std::string& Cheque = "", const std::string& ChequeDC = "", const std::string& Compensacao = "");
  bool CNC(const std::string& Rede, const std::string& NSU, TDateTime DataHoraTransacao, double Valor,
           const std::string& CodigoAutorizacaoTransacao = "");
  void CNF(const std::string& Rede, const std::string& NSU, const std::string& Finalizacao,
           const std::string& DocumentoVinculado = "");
  void NCN(const std::string& Rede, const std::string& NSU, const std::string& Finalizacao, double Valor = 0,
           const std::string& DocumentoVinculado = "");
  virtual bool PRE(double Valor, const std::string& DocumentoVinculado = "", int Moeda = 0);
  // Resposta is emptied first.
  bool CDP(const std::string& EntidadeCliente, std::string& Resposta);
  void ExibirMensagemPinPad(const std::string& MsgPinPad);

  // Every enabled manager undoes its backups; the pending list is emptied even on error.
  void CancelarTransacoesPendentes();
  // Confirms the pending answers not yet confirmed; with the flag also deletes their files and empties the list.
  void ConfirmarTransacoesPendentes(bool ApagarRespostasPendentes = true);
  // Prints every pending receipt, then confirms (or, when printing is given up, undoes) them.
  void ImprimirTransacoesPendentes();
  // Deletes the pending answers' files without telling the managers, then empties the list.
  void ApagarRespostasPendentes();
  // The pending answers summed per payment index and registration order, sorted by the order (stable).
  void AgruparRespostasPendentes(TDAZoTEFDArrayGrupoRespostasPendentes& Grupo);
  // Drives the fiscal receipt to its end (a non-fiscal one through simulated sale and payment stages).
  void FinalizarCupom(bool DesbloquearMouseTecladoNoTermino = true);

  // ---- Used by the managers ----
  // The printer's state letter, upper case, one of C G L N O P R V.
  char EstadoECF();
  // Asks OnInfoECF; a handler error offers a retry; three empty answers raise EDAZoTEFDECF.
  std::string InfoECFAsString(TDAZoTEFDInfoECF Operacao);
  // The answer as a number rounded to cents, DefaultValue for an empty or invalid text; -98787158 raises.
  double InfoECFAsDouble(TDAZoTEFDInfoECF Operacao, double DefaultValue);
  // Logs, waits out a message kept for the minimum time, restores focus for questions, unlocks around them.
  TModalResult DoExibeMsg(TDAZoTEFDOperacaoMensagem Operacao, const std::string& Mensagem,
                          bool ManterTempoMinimo = false);
  void DoExibeQRCode(const std::string& Dados);
  // Waits, sleeping EsperaSleep ms and pumping messages, until EsperaMinimaMensagemFinal seconds have passed.
  void AguardarTempoMinimoDeExibicao(TDateTime Inicio);
  // The printer callbacks: a result of 1 or more is success, 0 an error, below 0 not handled (EDAZoTEFDECF).
  int ComandarECF(TDAZoTEFDOperacaoECF Operacao);
  int ECFSubtotaliza(double DescAcres);
  int ECFPagamento(const std::string& Indice, double Valor);
  int ECFAbreVinculado(const std::string& COO, const std::string& Indice, double Valor);
  int ECFImprimeVia(TDAZoTEFDTipoRelatorio TipoRelatorio, int Via, const std::vector<std::string>& ImagemComprovante);
  void BloquearMouseTeclado(bool Bloqueia = true);
  void LimparTeclado();
  void RestaurarFocoAplicacao();

  // A log line of the current manager, or with the component's ArqLOG when there is none.
  void GravaLog(const std::string& AString, bool Traduz = false);
  // Writes "-- dd/mm hh:nn:ss:zzz - " + text to ArqLOG unless OnGravarLog answers Tratado; errors ignored.
  void GravarLinhaLog(const std::string& ArqLOG, const std::string& AString, bool Traduz);
  // A pending answer or backup file left after kTentativasTEFD failed attempts: logged and told with opmOK.
  void AvisarPendenciaNaoResolvida(const std::string& Item, const std::string& Erro);

 private:
  void VerificarPodeAlterar(bool atual, bool novo, const char* propriedade) const;
  std::string NomeGP() const { return fTEF ? fTEF->Name() : std::string(); }
  // The current manager, initialised.
  TDAZoTEFDClass& TEFInicializado() const;
  void ImprimirPassagem(bool& Gerencial, const TDAZoTEFDArrayGrupoRespostasPendentes& Grupo,
                        std::string& MsgAutenticacao);
  void RemoverMensagens(bool& MsgExibida);
  // Runs the step on each pending answer with its manager current; a failing answer is tried again, and left
  // (reported) after kTentativasTEFD attempts.
  void PercorrerPendentes(const std::function<void(TDAZoTEFDResp&)>& Passo);

  TDAZoTEFDIdentificacao fIdentificacao;
  bool fMultiplosCartoes = false;
  bool fAutoEfetuarPagamento = false;
  bool fAutoFinalizarCupom = true;
  int fNumeroMaximoCartoes = 0;
  int fNumVias = 2;
  int fEsperaSTS = 7;
  int fEsperaSleep = 250;
  std::string fArqLOG;
  std::string fPathBackup;
  TDAZoTEFDTipo fGPAtual = gpNenhum;
  TDAZoTEFDClass* fTEF = nullptr;
  TDAZoTEFDReqEstado fEstadoReq = reqNenhum;
  TDAZoTEFDRespEstado fEstadoResp = respNenhum;
  bool fTecladoBloqueado = false;
  TDateTime fTempoInicialMensagemOperador = 0;
  TDateTime fTempoInicialMensagemCliente = 0;
  TDAZoTEFDRespostasPendentes fRespostasPendentes;
  TDAZoTEFDClassList fTEFList;
};
