#pragma once
// The records shared by the TEF component and its managers: the enumerations and exceptions, the request
// written to a payment manager, the manager's answer with the component's additions, the file-exchange
// answer and the list of approved answers still waiting for confirmation.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "payments/tef/tef_arquivo.h"
#include "payments/tef/tef_resp.h"
#include "platform/rtl/datetime.h"

enum TDAZoTEFDTipo {
  gpNenhum,
  gpTefDial,
  gpTefDisc,
  gpHiperTef,
  gpCliSiTef,
  gpTefGpu,
  gpVeSPague,
  gpBanese,
  gpTefAuttar,
  gpGoodCard,
  gpFoxWin,
  gpCliDTEF,
  gpPetrocard,
  gpCrediShop,
  gpTicketCar,
  gpConvCard,
  gpCappta,
  gpPayGo,
  gpPayGoWeb
};
enum TDAZoTEFDReqEstado {
  reqNenhum,
  reqIniciando,
  reqCriandoArquivo,
  reqAguardandoResposta,
  reqConferindoResposta,
  reqFinalizada
};
enum TDAZoTEFDRespEstado { respNenhum, respAguardandoResposta, respProcessando, respConcluida };
enum TDAZoTEFDOperacaoMensagem {
  opmOK,
  opmYesNo,
  opmExibirMsgOperador,
  opmRemoverMsgOperador,
  opmExibirMsgCliente,
  opmRemoverMsgCliente,
  opmDestaqueVia
};
enum TDAZoTEFDOperacaoECF {
  opeAbreGerencial,
  opeFechaGerencial,
  opePulaLinhas,
  opeSubTotalizaCupom,
  opeFechaCupom,
  opeFechaVinculado,
  opeCancelaCupom,
  opeImprimePagamentos
};
enum TDAZoTEFDTipoRelatorio { trGerencial, trVinculado };
enum TDAZoTEFDInfoECF { ineSubTotal, ineEstadoECF, ineTotalAPagar };

// The value names as they appear in log lines and messages ("gpCliSiTef", "opeAbreGerencial").
std::string NomeTipoTEFD(TDAZoTEFDTipo valor);
std::string NomeOperacaoMensagem(TDAZoTEFDOperacaoMensagem valor);
std::string NomeOperacaoECF(TDAZoTEFDOperacaoECF valor);
std::string NomeTipoRelatorio(TDAZoTEFDTipoRelatorio valor);
std::string NomeInfoECF(TDAZoTEFDInfoECF valor);

// Usage and configuration errors of the component and its managers; the text passes TextoNativo.
class EDAZoTEFDErro : public EDAZoTEFErro {
 public:
  explicit EDAZoTEFDErro(const std::string& Msg);
};
// The manager program did not acknowledge a request.
class EDAZoTEFDGPNaoResponde : public EDAZoTEFDErro {
 public:
  using EDAZoTEFDErro::EDAZoTEFDErro;
};
class EDAZoTEFDGPNaoInicializado : public EDAZoTEFDErro {
 public:
  using EDAZoTEFDErro::EDAZoTEFDErro;
};
// A status file that does not match its request.
class EDAZoTEFDSTSInvalido : public EDAZoTEFDErro {
 public:
  using EDAZoTEFDErro::EDAZoTEFDErro;
};
// A fiscal-printer callback failed; the print loops offer a retry on this class only.
class EDAZoTEFDECF : public EDAZoTEFDErro {
 public:
  using EDAZoTEFDErro::EDAZoTEFDErro;
};

// How many times the settling and printing loops try one item before leaving it for the next start.
constexpr int kTentativasTEFD = 3;

// An empty name does nothing; a file still present after the deletion raises EDAZoTEFArquivo
// "Erro ao apagar o arquivo:\r\n" + name.
void ApagarArquivoVerificando(const std::string& NomeArquivo);

// The request to a payment manager: each property also writes its line (sequence 0) into Conteudo.
class TDAZoTEFDReq {
 public:
  TDAZoTEFDReq() { Clear(); }
  // Empties the content and resets the properties without writing lines; TipoPessoa "F".
  void Clear();
  // Any other code.
  void GravaInformacao(int Identificacao, int Sequencia, const std::string& Informacao);

  const std::string& Header() const { return fHeader; }
  void SetHeader(const std::string& value);
  int ID() const { return fID; }
  void SetID(int value);
  const std::string& DocumentoVinculado() const { return fDocumentoVinculado; }
  // Only the digits are kept.
  void SetDocumentoVinculado(const std::string& value);
  double ValorTotal() const { return fValorTotal; }
  // Integer cents, at least three digits ("005" for 0.05).
  void SetValorTotal(double value);
  int Moeda() const { return fMoeda; }
  // Decimal text, "0" included.
  void SetMoeda(int value);
  const std::string& CMC7() const { return fCMC7; }
  void SetCMC7(const std::string& value);
  char TipoPessoa() const { return fTipoPessoa; }
  void SetTipoPessoa(char value);
  const std::string& DocumentoPessoa() const { return fDocumentoPessoa; }
  void SetDocumentoPessoa(const std::string& value);
  TDateTime DataCheque() const { return fDataCheque; }
  void SetDataCheque(TDateTime value);
  const std::string& Rede() const { return fRede; }
  void SetRede(const std::string& value);
  const std::string& NSU() const { return fNSU; }
  // Trimmed.
  void SetNSU(const std::string& value);
  const std::string& CodigoAutorizacaoTransacao() const { return fCodigoAutorizacaoTransacao; }
  // Trimmed.
  void SetCodigoAutorizacaoTransacao(const std::string& value);
  TDateTime DataHoraTransacaoComprovante() const { return fDataHoraTransacaoComprovante; }
  // The date under 022, the time under 023.
  void SetDataHoraTransacaoComprovante(TDateTime value);
  const std::string& Finalizacao() const { return fFinalizacao; }
  void SetFinalizacao(const std::string& value);
  const std::string& Banco() const { return fBanco; }
  void SetBanco(const std::string& value);
  const std::string& Agencia() const { return fAgencia; }
  void SetAgencia(const std::string& value);
  const std::string& AgenciaDC() const { return fAgenciaDC; }
  void SetAgenciaDC(const std::string& value);
  const std::string& Conta() const { return fConta; }
  void SetConta(const std::string& value);
  const std::string& ContaDC() const { return fContaDC; }
  void SetContaDC(const std::string& value);
  const std::string& Cheque() const { return fCheque; }
  void SetCheque(const std::string& value);
  const std::string& ChequeDC() const { return fChequeDC; }
  void SetChequeDC(const std::string& value);

  TDAZoTEFArquivo Conteudo;

 private:
  std::string fHeader, fDocumentoVinculado, fCMC7, fDocumentoPessoa, fRede, fNSU, fCodigoAutorizacaoTransacao,
      fFinalizacao, fBanco, fAgencia, fAgenciaDC, fConta, fContaDC, fCheque, fChequeDC;
  int fID = 0, fMoeda = 0;
  double fValorTotal = 0;
  char fTipoPessoa = 'F';
  TDateTime fDataCheque = 0, fDataHoraTransacaoComprovante = 0;
};

// A manager's answer as the component keeps it: the kind that produced it, the fiscal printer's payment index
// and the order of its registration there (899-002 and 899-003).
class TDAZoTEFDResp : public TDAZoTEFResp {
 public:
  TDAZoTEFDResp() = default;

  // The base fields plus the two below; TipoGP stays.
  void Clear() override;
  // Also TipoGP, IndiceFPG_ECF and OrdemPagamento when the source is a TDAZoTEFDResp.
  void Assign(const TDAZoTEFResp& Source) override;
  // 899-002 and 899-003 here, the rest in the base.
  void ProcessarTipoInterno(TDAZoTEFLinha& ALinha) override;
  // The card-data lines of this class (holder, expiry, BIN, last digits): their values never reach a log or a
  // backup file. None in this class.
  virtual bool EhDadoCartao(int Identificacao, int Sequencia) const;
  // The content with every card-data value replaced by asterisks of its length.
  TDAZoTEFArquivo ConteudoProtegido() const;
  // The protected content as CR LF separated lines, for log lines.
  std::string TextoProtegido() const;

  const std::string& IndiceFPG_ECF() const { return fIndiceFPG_ECF; }
  void SetIndiceFPG_ECF(const std::string& value);
  int OrdemPagamento() const { return fOrdemPagamento; }
  void SetOrdemPagamento(int value);

  TDAZoTEFDTipo TipoGP = gpNenhum;

 private:
  std::string fIndiceFPG_ECF;
  int fOrdemPagamento = 0;
};

// The answer of a file-exchange manager, mapped from its numbered lines.
class TDAZoTEFDRespTXT : public TDAZoTEFDResp {
 public:
  void ConteudoToProperty() override;
  // Status 0 in any number of digits, or "P1" in any letter case.
  bool GetTransacaoAprovada() const override;
  bool TrailerOk() const { return !Trailer.empty(); }
  // 010-004 and 136 (BIN), 010-005 (last digits), 300-001 (expiry), 300-002 (holder).
  bool EhDadoCartao(int Identificacao, int Sequencia) const override;
};

// The approved answers of the receipt in progress. Items are TDAZoTEFDResp.
class TDAZoTEFDRespostasPendentes : public TDAZoTEFRespostasPendentes {
 public:
  TDAZoTEFDResp& Add(std::unique_ptr<TDAZoTEFDResp> resp);
  // EDAZoTEFDErro when the item is not a TDAZoTEFDResp.
  TDAZoTEFDResp& Item(int Index) const;
  // round2(SaldoAPagar − round2(sum of ValorTotal − Saque + Desconto of the items with OrdemPagamento 0)).
  double SaldoRestante() const;

  double SaldoAPagar = 0;
};

struct TDAZoTEFDGrupoRespostaPendente {
  std::string IndiceFPG_ECF;
  int OrdemPagamento = 0;
  double Total = 0;
};
using TDAZoTEFDArrayGrupoRespostasPendentes = std::vector<TDAZoTEFDGrupoRespostaPendente>;

// Registration of the answer class of a manager kind (the card-client manager registers its own). An empty
// factory removes the registration.
using TDAZoTEFDFabricaResposta = std::function<std::unique_ptr<TDAZoTEFDResp>()>;
void RegistrarRespostaTEFD(TDAZoTEFDTipo Tipo, TDAZoTEFDFabricaResposta Fabrica);
// A new, empty answer of the kind's class (TDAZoTEFDRespTXT when none is registered) with TipoGP set.
std::unique_ptr<TDAZoTEFDResp> CriarRespostaTEFD(TDAZoTEFDTipo Tipo);

// round2 of the TEF amounts.
double ArredondarTEFD(double valor);
