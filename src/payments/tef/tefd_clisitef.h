#pragma once
// The TEF component's manager for the SiTef client library: opens the library's connection, starts each
// operation, leads the library's interactive dialogue (messages, menus, questions, typed fields) through the
// component's display operations and this manager's two events, keeps every value the library returns in a
// TDAZoTEFDRespCliSiTef, and confirms or undoes each document once. The screens are the program's.
#include <functional>
#include <string>
#include <vector>

#include "payments/tef/clisitef_api.h"
#include "payments/tef/tefd_class.h"
#include "payments/tef/tefd_clisitef_resp.h"

enum TDAZoTEFDCliSiTefOperacaoCampo { tcString, tcDouble, tcCMC7, tcBarCode, tcStringMask };

using TDAZoTEFDCliSiTefExibeMenu = std::function<void(const std::string& Titulo, const std::vector<std::string>& Opcoes,
                                                      int& ItemSelecionado, bool& VoltarMenu)>;
using TDAZoTEFDCliSiTefObtemCampo =
    std::function<void(const std::string& Titulo, int TamanhoMinimo, int TamanhoMaximo, int TipoCampo,
                       TDAZoTEFDCliSiTefOperacaoCampo Operacao, std::string& Resposta, bool& Digitado,
                       bool& VoltarMenu)>;

// Registers the manager and its answer class for gpCliSiTef, once; the component does it when it is created.
void RegistrarCliSiTef();

class TDAZoTEFDCliSiTef : public TDAZoTEFDClass {
 public:
  // Kind gpCliSiTef, name "CliSiTef", no exchange files, a TDAZoTEFDRespCliSiTef answer.
  explicit TDAZoTEFDCliSiTef(TDAZoComponent* AOwner);
  ~TDAZoTEFDCliSiTef() override;

  // ---- Settings ----
  std::string PinPadChaveAcesso;
  std::string PinPadIdentificador;
  bool ExibirErroRetorno = true;
  std::string CodigoLoja;
  std::string EnderecoIP;
  std::string NumeroTerminal;
  std::string CNPJEstabelecimento;
  std::string CNPJSoftwareHouse;
  TDAZoTEFDCliSiTefExibeMenu OnExibeMenu;
  TDAZoTEFDCliSiTefObtemCampo OnObtemCampo;
  // Whether the approved payment of a backed-up answer belongs to a sale already recorded (to be confirmed,
  // never undone); unset: none does.
  std::function<bool(const TDAZoTEFDResp&)> OnVendaGravada;
  int OperacaoADM = 110;
  int OperacaoATV = 111;
  int OperacaoCHQ = 1;
  int OperacaoCNC = 200;
  int OperacaoCRT = 0;
  int OperacaoPRE = 115;
  int OperacaoReImpressao = 112;
  std::string Operador;
  // name=value lines sent when the connection is configured.
  std::vector<std::string> ParametrosAdicionais;
  std::string Restricoes;
  int PortaPinPad = 0;
  // The library's messages are Windows-1252 text, converted to the program's UTF-8; true: they already are.
  bool UsaUTF8 = false;

  // Pre-set answers, "<field type>=<answer>"; cleared when a transaction is finished.
  const std::vector<std::string>& Respostas() const { return fRespostas; }
  // The stored number, or the current time "hhmmss" when none.
  std::string DocumentoFiscal() const;
  void SetDocumentoFiscal(const std::string& value) { fDocumentoFiscal = value; }
  // The stored moment, or now when 0.
  TDateTime DataHoraFiscal() const;
  void SetDataHoraFiscal(TDateTime value) { fDataHoraFiscal = value; }
  const std::string& PathDLL() const { return fSiTefAPI.PathDLL(); }
  void SetPathDLL(const std::string& value) { fSiTefAPI.SetPathDLL(value); }
  TDAZoTEFCliSiTefAPI& SiTefAPI() { return fSiTefAPI; }
  TDAZoTEFDRespCliSiTef& RespCliSiTef();

  // ---- The manager's operations ----
  // Always keeps 2 copies.
  void SetNumVias(int value) override;
  // Deletes the interim backup of the dialogue first (EFileError when it stays), then writes a new one.
  std::string CopiarResposta() override;
  // Prints a non-payment answer's receipt; the pending answers are emptied afterwards in every case.
  void ProcessarResposta() override;
  // Keeps the approved payment pending (backup, pending list), registers it with AutoEfetuarPagamento and
  // closes the receipt with AutoFinalizarCupom once nothing is left to pay. True.
  bool ProcessarRespostaPagamento(const std::string& IndiceFPG_ECF, double Valor) override;
  // "Nenhuma Requisição Iniciada" when no library function was started.
  void VerificarRequisicaoIniciada() override;
  // Needs OnExibeMenu and OnObtemCampo; binds the library, configures the connection, confirms the backups of
  // recorded sales (OnVendaGravada), then settles the others, unless a recorded one stays unconfirmed.
  void Inicializar() override;
  void DesInicializar() override;
  [[noreturn]] void AtivarGP() override;
  void VerificaAtivo() override {}
  bool ATV() override;
  bool ADM() override;
  bool CRT(double Valor, const std::string& IndiceFPG_ECF, const std::string& DocumentoVinculado = "",
           int Moeda = 0) override;
  // "F" CPF, "J" CNPJ, anything else a mobile number, read on the pinpad.
  bool CDP(const std::string& EntidadeCliente, std::string& Resposta) override;
  bool CHQ(double Valor, const std::string& IndiceFPG_ECF, const std::string& DocumentoVinculado = "",
           const std::string& CMC7 = "", char TipoPessoa = ' ', const std::string& DocumentoPessoa = "",
           TDateTime DataCheque = 0, const std::string& Banco = "", const std::string& Agencia = "",
           const std::string& AgenciaDC = "", const std::string& Conta = "", const std::string& ContaDC = "",
           const std::string& Cheque = "", const std::string& ChequeDC = "",
           const std::string& Compensacao = "") override;
  void NCN(const std::string& Rede, const std::string& NSU, const std::string& Finalizacao, double Valor = 0,
           const std::string& DocumentoVinculado = "") override;
  void CNF(const std::string& Rede, const std::string& NSU, const std::string& Finalizacao,
           const std::string& DocumentoVinculado = "") override;
  bool CNC(const std::string& Rede, const std::string& NSU, TDateTime DataHoraTransacao, double Valor,
           const std::string& CodigoAutorizacaoTransacao = "") override;
  bool PRE(double Valor, const std::string& DocumentoVinculado = "", int Moeda = 0) override;
  // The pinpad's idle message; a failing status raises its text.
  void ExibirMensagemPinPad(const std::string& MsgPinPad) override;
  using TDAZoTEFDClass::CNC;
  using TDAZoTEFDClass::CNF;
  using TDAZoTEFDClass::NCN;

  // Confirms (or undoes) the library's transaction of the document, once per document per request start;
  // nothing after a reprint. A non-confirmation tells the operator what to do with the receipt. A confirmation
  // the library still counts as pending raises EDAZoTEFDErro, and may be sent again.
  void FinalizarTransacao(bool Confirma, const std::string& DocumentoVinculado, const std::string& ParamAdic = "");
  // Confirms (or undoes) the backed-up answers that Escolher picks and deletes their files; the files left.
  std::vector<std::string> FinalizarBackups(bool Confirma, const std::function<bool(const TDAZoTEFDResp&)>& Escolher);
  int DefineMensagemPermanentePinPad(const std::string& Mensagem);
  int ObtemQuantidadeTransacoesPendentes(TDateTime Data, const std::string& CupomFiscal);
  int EnviaRecebeSiTefDireto(int16_t RedeDestino, int16_t FuncaoSiTef, int16_t OffsetCartao,
                             const std::string& DadosTx, std::string& DadosRx, int16_t& CodigoResposta,
                             int16_t TempoEsperaRx, const std::string& CupomFiscal, bool Confirmar);
  int ValidaCampoCodigoEmBarras(const std::string& Dados, int16_t& Tipo);
  bool VerificaPresencaPinPad();
  std::string ObtemDadoPinPadDiretoEx(int TipoDocumento, const std::string& ChaveAcesso,
                                      const std::string& Identificador);

 private:
  // The component's subtotal condition: a software house named, a subtotal event, no automatic payment.
  bool CondicaoSubtotal() const;
  int FazerRequisicao(int Funcao, const std::string& Nome, const std::string& ARestricoes,
                      const std::string& Documento, double Valor);
  int ContinuarRequisicao();
  // Start, dialogue, then the error shown or the answer processed; true on status 0.
  bool Executar(int Funcao, const std::string& Nome, const std::string& ARestricoes, const std::string& Documento,
                double Valor, const std::function<void()>& Processar);
  void AvaliarErro(int Sts);
  void SetResposta(int TipoCampo, const std::string& Resposta);
  std::string Resposta(int TipoCampo) const;

  TDAZoTEFCliSiTefAPI fSiTefAPI;
  bool fIniciouRequisicao = false;
  bool fReimpressao = false;
  bool fCancelamento = false;
  std::vector<std::string> fRespostas;
  std::string fDocumentoFiscal;
  TDateTime fDataHoraFiscal = 0;
  std::string fDocumentosProcessados;
  std::string fArqBackUp;
};
