#pragma once
// The SAT service as the layers below the SAT subsystem see it: the SAT subsystem implements ISat and the
// program holds it in ServicoSat (database/program_state.h). The settings and sale records travel by
// reference; they belong to the SAT subsystem and are only named here.
#include <functional>
#include <string>
#include <vector>

#include "persistence/result_records.h"
#include "platform/rtl/datetime.h"
#include "platform/rtl/encoding.h"

enum TSatEstadoOperacao : int {
  sepDESBLOQUEADO,
  sepBLOQUEIO_SEFAZ,
  sepBLOQUEIO_CONTRIBUINTE,
  sepBLOQUEIO_AUTONOMO,
  sepBLOQUEIO_DESATIVACAO
};
enum TSatNivelBateria : int { snbALTO, snbMEDIO, snbBAIXO };
enum TSatStatusLan : int { sslCONECTADO, sslNAO_CONECTADO };
enum TSatTipoCodigo : int { stcAtivacao, stcAtivacaoEmergencia };

// The device's operational status.
struct TSatStatus {
  TDateTime CertEmissao = 0, CertVencimento = 0, DhAtual = 0, DhCFe = 0, DhUltima = 0;
  TSatEstadoOperacao EstadoOperacao = sepDESBLOQUEADO;
  std::string LanMac, ListaFinal, ListaInicial, MtTotal, MtUsada;
  TSatNivelBateria NivelBateria = snbALTO;
  std::string NumeroSerie;
  TSatStatusLan LanStatus = sslCONECTADO;
  std::string UltimoCFe, VersaoLayout, VersaoSB;

  // Dates 0, texts empty, enumerations at their first value.
  void Clear() { *this = TSatStatus(); }
  // The display texts ("Desbloqueado", "Médio", "Não Conectado"...), of the record's value or of a given one.
  std::string EstadoOperacaoToStr() const { return EstadoOperacaoToStr(EstadoOperacao); }
  std::string StatusLanToStr() const { return StatusLanToStr(LanStatus); }
  std::string NivelBateriaToStr() const { return NivelBateriaToStr(NivelBateria); }
  static std::string EstadoOperacaoToStr(TSatEstadoOperacao valor);
  static std::string StatusLanToStr(TSatStatusLan valor);
  static std::string NivelBateriaToStr(TSatNivelBateria valor);
  // The value whose display text equals the text without regard to case (accents included), or -1.
  static int StrToEstadoOperacao(const std::string& texto);
  static int StrToStatusLan(const std::string& texto);
  static int StrToNivelBateria(const std::string& texto);
};

// The answer of the last device command.
struct TResposta {
  int CodigoDeErro = 0;
  int NumeroSessao = 0;
  int CodigoDeRetorno = 0;
  std::string MensagemRetorno;
  int CodigoSEFAZ = 0;
  std::string MensagemSEFAZ;
  std::vector<std::string> RetornoLst;
  std::string RetornoStr;
  std::string ChaveCFe;
  std::string Dados;

  // CodigoDeRetorno 0 and MensagemRetorno empty; nothing else.
  void Clear() {
    CodigoDeRetorno = 0;
    MensagemRetorno.clear();
  }
};

namespace sat {
class TSATDto;
class TConfigSat;
class TConfigRede;
class TConfigImpressao;
class TRespVPFE;
}  // namespace sat
using sat::TConfigImpressao;
using sat::TRespVPFE;
using sat::TConfigRede;
using sat::TConfigSat;
using sat::TSATDto;

class ISat {
 public:
  virtual ~ISat() = default;
  // True when the device answers a device query with 8000.
  virtual bool Ativo() = 0;
  // The answer line of the software update; never raises.
  virtual void AtualizarSoftwareSAT(std::string& retorno) = 0;
  // Cancels the CF-e of the file, or the one in memory for an empty name; true on 7000.
  virtual bool Cancelar(const std::string& NomeArquivo) = 0;
  // The answer line of an earlier session's query; never raises.
  virtual std::string ConsultarNumeroSessao(int Numero) = 0;
  // The answer line of a device query; never raises.
  virtual void ConsultarSat(std::string& retorno) = 0;
  // Sends the sale; on true the record holds key, date, time, number and serial of the authorised CF-e.
  virtual bool EnviarVenda(TSATDto& Venda) = 0;
  // After a false EnviarVenda or RecuperarVenda: the session of the sale the device may have issued, its
  // answer and the session's consultation unreadable; 0 when the device's verdict is known.
  virtual int SessaoVendaNaoLida() const { return 0; }
  // The CF-e of the sale sent in session `sessao`, asked of the device instead of sending the sale again; true
  // with the record filled as by EnviarVenda. False when the session holds no CF-e (the sale may be sent) or
  // could not be read (SessaoVendaNaoLida then names it).
  virtual bool RecuperarVenda(TSATDto& Venda, int sessao) {
    static_cast<void>(Venda);
    static_cast<void>(sessao);
    return false;
  }
  // The next EnviarVenda or Cancelar hands its session number to `registrar` once chosen and before the device
  // gets the command; what registrar raises stops the command unsent and reaches the caller (or, through the
  // integrator, comes back as a false EnviarVenda or Cancelar with its text).
  virtual void AntesDeEnviar(std::function<void(int sessao)> registrar) { static_cast<void>(registrar); }
  // What session `sessao` holds of the cancellation of CF-e `chave`, asked of the device instead of cancelling
  // again: 1 cancelled there (the cancellation is then archived as by Cancelar), 0 the device holds no such
  // cancellation in it, -1 the answer could not be read.
  virtual int RecuperarCancelamento(const std::string& chave, int sessao) {
    static_cast<void>(chave);
    static_cast<void>(sessao);
    return -1;
  }
  // After a false Cancelar: the device may have cancelled, neither its answer nor the session could be read.
  virtual bool CancelamentoIncerto() const { return false; }
  // The settings the service holds, into the caller's record.
  virtual void GetConfigImpressao(TConfigImpressao& Configuracoes) = 0;
  virtual void GetConfigRede(TConfigRede& Configuracoes) = 0;
  virtual void GetConfigSat(TConfigSat& Configuracoes) = 0;
  virtual TSatStatus GetStatusOperacional() = 0;
  // Initialises the device access; true when ready.
  virtual bool Iniciar() = 0;
  // The fixed test sale; true on 9000.
  virtual bool TesteFimAFim() = 0;
  // True on 18000.
  virtual bool TrocarCodigoAtivacao(TSatTipoCodigo Tipo, const std::string& CodigoAtual,
                                    const std::string& NovoCodigo) = 0;
  // True when no longer initialised.
  virtual bool Parar() = 0;
  // A copy of the last answer.
  virtual TResposta GetResposta() = 0;
  // The payment validator through the fiscal integrator: true when the validator answers "AP"; AMsgRetorno
  // gets its message, or the call's prefix and the error (these never raise). The keys and the serial are
  // Windows-1252 texts. EnviarPagamento keeps the validator's payment id in GetRespVPFE.
  virtual bool EnviarPagamento(const AnsiString& AChaveRequisicao, const AnsiString& ASerialPOS,
                               const AnsiString& ACodigoEstabelecimento, double AIcmsBase, double AValorTotalVenda,
                               std::string& AMsgRetorno) = 0;
  // True when the card data of the payment have arrived (not while it waits in the validator's queue); they
  // are then in GetRespVPFE.
  virtual bool VerificarStatusValidador(const std::string& AIdPagamento, std::string& AMsgRetorno) = 0;
  // Reports the card data of a payment taken on a stand-alone POS machine; GetRespVPFE takes the arguments.
  virtual bool EnviarStatusValidador(const std::string& AIdPagamento, const std::string& ACodigoAutorizacao,
                                     const std::string& ABin, const std::string& ADonoCartao,
                                     const std::string& ADataExpiracao, const std::string& AInstituicaoFinanceira,
                                     const std::string& AParcelas, const std::string& ACodigoPagamento,
                                     double AValorPagamento, const std::string& ATipo,
                                     const std::string& AUltimosQuatroDigitos, std::string& AMsgRetorno) = 0;
  // Sends the fiscal document that belongs to a payment; GetRespVPFE stays as it was.
  virtual bool RespostaFiscal(const std::string& AIdPagamento, const std::string& AChaveAcesso,
                              const std::string& ANsu, const std::string& ANumerodeAprovacao,
                              const std::string& ABandeira, const std::string& AAdquirente,
                              const std::string& AImpressaoFiscal, const std::string& ANumeroDocumento,
                              std::string& AMsgRetorno) = 0;
  // The service's own record of the last validator call (the same object every time).
  virtual TRespVPFE& GetRespVPFE() = 0;
  // The month folders of the archive (authorised, then cancelled) that exist in the period.
  virtual TReturn<std::vector<std::string>> GetXMLsPeriodo(TDateTime aInicio, TDateTime aFim) = 0;
  // The XML of the CF-e the service holds.
  virtual TReturnString GetXML() = 0;
  virtual TReturnBoolean EnviarEmail(const std::string& xml, const std::string& email) = 0;
  virtual void AssociarAssinatura(const std::string& CNPJEmitente, const std::string& CNPJSoftwareHouse,
                                  const std::string& Assinatura) = 0;
  virtual void Ativar(const std::string& CNPJEmitente, int UFEmitente) = 0;
  virtual void BloquearSat() = 0;
  virtual void DesbloquearSat() = 0;
  virtual void ComunicarSertificado(const std::string& NomeArquivo) = 0;
  virtual void ExtrairLogs(const std::string& NomeArquivo) = 0;
  virtual void GerarXMLInterfaceRede(const std::string& NomeArquivo) = 0;
  virtual void LerXMLInterfaceRede(const std::string& NomeArquivo) = 0;
  // An empty name prints the CF-e just authorised; never raises.
  virtual void ImprimirCFe(const std::string& NomeArquivo) = 0;
  virtual void ImprimirCFeCancelado(const std::string& NomeArquivo) = 0;
  // The values are copied; the caller keeps the record.
  virtual void SetConfigImpressao(const TConfigImpressao* Configuracoes) = 0;
  virtual void SetConfigRede(const TConfigRede* Configuracoes) = 0;
  virtual void SetConfigSat(const TConfigSat* Configuracoes) = 0;
};
