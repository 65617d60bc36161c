#pragma once
// What the SAT component shares with its drivers: the settings written into each CF-e, the archive settings
// with their folder rule, the split device answer, the device status and the driver base, whose SAT functions
// all fail until a driver of a real device kind overrides them.
#include <cstdint>
#include <string>
#include <vector>

#include "dfe/component.h"
#include "dfe/fsc_conversao.h"
#include "nfe/sefaz/ssl/dfe_ssl.h"
#include "platform/rtl/datetime.h"
#include "platform/rtl/encoding.h"

class TDAZoIntegrador;
class TDAZoSATConfig;
class TDAZoSATExtratoClass;
namespace cfe {
class TCFe;
}
namespace cfecanc {
class TCFeCanc;
}

// What the settings, the drivers and the extract printer ask of the SAT component (TDAZoSAT) that owns or
// links them, so none of them needs the component's header.
class IDonoSAT {
 public:
  virtual ~IDonoSAT() = default;
  virtual TDAZoSATConfig& Config() = 0;
  virtual TDFeSSL& SSL() = 0;
  virtual std::string GetNomeModeloCFe() const = 0;
  // The host's OnCalcPath on an archive folder; nothing without one.
  virtual void AplicarOnCalcPath(std::string& APath, const std::string& CNPJ, TDateTime Data) = 0;
  virtual const std::string& NomeDLL() const = 0;
  virtual int numeroSessao() const = 0;
  virtual AnsiString codigoDeAtivacao() const = 0;
  virtual TDAZoIntegrador* Integrador() const = 0;
  // The command frame of the component (see TDAZoSAT) and its log line.
  virtual void IniciaComando() = 0;
  virtual std::string FinalizaComando(const std::string& Retorno) = 0;
  virtual void DoLog(const std::string& AString) = 0;
  // The documents the component holds.
  virtual cfe::TCFe& CFe() = 0;
  virtual cfecanc::TCFeCanc& CFeCanc() = 0;
  // The two-way link with the extract printer.
  virtual TDAZoSATExtratoClass* Extrato() const = 0;
  virtual void SetExtrato(TDAZoSATExtratoClass* valor) = 0;
};

class EDAZoSATErro : public Exception {
 public:
  using Exception::Exception;
};

enum TDAZoSATModelo : int { satNenhum, satDinamico_cdecl, satDinamico_stdcall, mfe_Integrador_XML };
enum TDAZoSATStatusLan : int { lanCONECTADO, lanNAO_CONECTADO };
enum TDAZoSATNivelBateria : int { batALTO, batMEDIO, batBAIXO };
enum TDAZoSATEstadoOperacao : int {
  opDESBLOQUEADO,
  opBLOQUEIO_SEFAZ,
  opBLOQUEIO_CONTRIBUINTE,
  opBLOQUEIO_AUTONOMO,
  opBLOQUEIO_DESATIVACAO
};

// The identity and version data the component writes into each CF-e.
class TDAZoSATConfig : public TDAZoComponent {
 public:
  // The owner must be a SAT component: "Dono de TDAZoSATConfig deve ser TDAZoSAT".
  explicit TDAZoSATConfig(TDAZoComponent* AOwner);

  double infCFe_versaoDadosEnt = 0.07;
  std::string ide_CNPJ;
  int ide_numeroCaixa = 0;
  TfscTipoAmbiente ide_tpAmb = taHomologacao;
  std::string emit_CNPJ, emit_IE, emit_IM;
  TfscRegTrib emit_cRegTrib = RTSimplesNacional;
  TfscRegTribISSQN emit_cRegTribISSQN = RTISSMicroempresaMunicipal;
  TfscindRatISSQN emit_indRatISSQN = irSim;
  std::string ArqSchema;

  // True when PaginaDeCodigo is 65001; true sets 65001, false sets 0 only when it was 65001.
  bool EhUTF8() const { return PaginaDeCodigo == 65001; }
  void SetEhUTF8(bool valor);
  // Of the device's answers; 0 is Windows-1252.
  uint16_t PaginaDeCodigo = 0;
  TSSLXmlSignLib XmlSignLib() const { return FXmlSignLib; }
  // Also the signing library of the owner's SSL.
  void SetXmlSignLib(TSSLXmlSignLib valor);

 private:
  IDonoSAT& FOwner;
  TSSLXmlSignLib FXmlSignLib = xsNone;
};

// Which XML files the component saves, and where.
class TDAZoSATConfigArquivos : public TDAZoComponent {
 public:
  // The owner must be a SAT component: "Dono de TDAZoSATConfig deve ser TDAZoSAT".
  explicit TDAZoSATConfigArquivos(TDAZoComponent* AOwner);

  bool SalvarCFe = false, SalvarCFeCanc = false, SalvarEnvio = false;
  bool SepararPorCNPJ = false, SepararPorModelo = false, SepararPorAno = false;
  bool SepararPorMes() const { return FSepararPorMes; }
  // False also clears SepararPorDia.
  void SetSepararPorMes(bool valor);
  bool SepararPorDia() const { return FSepararPorDia; }
  // True also sets SepararPorMes.
  void SetSepararPorDia(bool valor);
  // An empty folder reads as the program folder + "Vendas", "Cancelamentos" or "Enviado", then stored.
  const std::string& PastaCFeVenda();
  const std::string& PastaCFeCancelamento();
  const std::string& PastaEnvio();
  // Stored trimmed, without a trailing separator.
  void SetPastaCFeVenda(const std::string& valor);
  void SetPastaCFeCancelamento(const std::string& valor);
  void SetPastaEnvio(const std::string& valor);
  std::string PrefixoArqCFe = "AD";
  std::string PrefixoArqCFeCanc = "ADC";

  // The archive folder of a document: APath (empty: PastaCFeVenda) with the CNPJ, model, year, month and day
  // sub-folders configured (Data 0: now), as the owner's OnCalcPath leaves it; ends with "/" unless empty.
  std::string CalcPath(const std::string& APath, std::string CNPJ, TDateTime Data);

 private:
  const std::string& PastaPadrao(std::string& pasta, const char* nome);
  IDonoSAT& FOwner;
  bool FSepararPorMes = false, FSepararPorDia = false;
  std::string FPastaCFeVenda, FPastaCFeCancelamento, FPastaEnvio;
};

// One device answer split at "|".
class TDAZoSATResposta {
 public:
  int numeroSessao() const { return FnumeroSessao; }
  int codigoDeRetorno() const { return FcodigoDeRetorno; }
  int codigoDeErro() const { return FcodigoDeErro; }
  const std::string& mensagemRetorno() const { return FmensagemRetorno; }
  int codigoSEFAZ() const { return FcodigoSEFAZ; }
  const std::string& mensagemSEFAZ() const { return FmensagemSEFAZ; }
  const std::vector<std::string>& RetornoLst() const { return FRetornoLst; }
  const std::string& RetornoStr() const { return FRetornoStr; }
  // Clears the record and splits the text.
  void SetRetornoStr(const std::string& valor);
  void Clear();

 private:
  int FnumeroSessao = 0, FcodigoDeRetorno = 0, FcodigoDeErro = 0, FcodigoSEFAZ = 0;
  std::string FmensagemRetorno, FmensagemSEFAZ, FRetornoStr;
  std::vector<std::string> FRetornoLst;
};

// The device status of a 10000 answer.
class TDAZoSATStatus {
 public:
  std::string NSERIE, LAN_MAC;
  TDAZoSATStatusLan STATUS_LAN = lanCONECTADO;
  TDAZoSATNivelBateria NIVEL_BATERIA = batALTO;
  std::string MT_TOTAL, MT_USADA;
  TDateTime DH_ATUAL = 0;
  std::string VER_SB, VER_LAYOUT, ULTIMO_CFe, LISTA_INICIAL, LISTA_FINAL;
  TDateTime DH_CFe = 0, DH_ULTIMA = 0, CERT_EMISSAO = 0, CERT_VENCIMENTO = 0;
  TDAZoSATEstadoOperacao ESTADO_OPERACAO = opDESBLOQUEADO;
  void Clear() { *this = TDAZoSATStatus(); }
};

// The texts of the status enumerations; the "StrTo" forms set ok false (and give the first value) for an
// unknown text, except StrToStatusLan, which gives lanNAO_CONECTADO for anything but "CONECTADO".
std::string StatusLanToStr(TDAZoSATStatusLan valor);
TDAZoSATStatusLan StrToStatusLan(bool& ok, const std::string& texto);
std::string NivelBateriaToStr(TDAZoSATNivelBateria valor);
TDAZoSATNivelBateria StrToNivelBateria(bool& ok, const std::string& texto);
std::string EstadoOperacaoToStr(TDAZoSATEstadoOperacao valor);
TDAZoSATEstadoOperacao StrToEstadoOperacao(bool& ok, const std::string& texto);

// The device driver. Each SAT function returns the device's raw answer (bytes in the device's code page); the
// component decodes and splits it. The driver reads the activation code, the session number and the library
// name from its owner at each call.
class TDAZoSATClass : public TDAZoComponent {
 public:
  // The owner must be a SAT component: "Essa Classe deve ser instanciada por TDAZoSAT".
  explicit TDAZoSATClass(TDAZoComponent* AOwner);
  // Releases the library first.
  ~TDAZoSATClass() override;

  virtual std::string ModeloStr() const { return fpModeloStr; }
  // The base binds nothing: not implemented.
  virtual void LoadDLLFunctions();
  // Unloads the owner's library when loaded.
  virtual void ReleaseDLLFunctions();
  // Nothing when bound already. "Arquivo não encontrado: <path>" for a NomeDLL with a folder and no file;
  // "Erro ao carregar a função: <name> na Biblioteca: <NomeDLL>" (the entry point cleared) otherwise.
  virtual void BindDLLFunction(const std::string& FunctionName, void*& FunctionPtr);
  virtual void Inicializar() { LoadDLLFunctions(); }
  virtual void DesInicializar() { ReleaseDLLFunctions(); }

  virtual std::string AssociarAssinatura(const AnsiString& CNPJvalue, const AnsiString& assinaturaCNPJs);
  virtual std::string AtivarSAT(int subComando, const AnsiString& CNPJ, int cUF);
  virtual std::string AtualizarSoftwareSAT();
  virtual std::string BloquearSAT();
  virtual std::string CancelarUltimaVenda(const AnsiString& chave, const AnsiString& dadosCancelamento);
  virtual std::string ComunicarCertificadoICPBRASIL(const AnsiString& certificado);
  virtual std::string ConfigurarInterfaceDeRede(const AnsiString& dadosConfiguracao);
  virtual std::string ConsultarNumeroSessao(int cNumeroDeSessao);
  virtual std::string ConsultarSAT();
  virtual std::string ConsultarStatusOperacional();
  virtual std::string DesbloquearSAT();
  virtual std::string EnviarDadosVenda(const AnsiString& dadosVenda);
  virtual std::string ExtrairLogs();
  virtual std::string TesteFimAFim(const AnsiString& dadosVenda);
  virtual std::string TrocarCodigoDeAtivacao(const AnsiString& codigoDeAtivacaoOuEmergencia, int opcao,
                                             const AnsiString& novoCodigo);

 protected:
  // "Procedure: <name> " CR LF " não implementada para o SAT: <ModeloStr>".
  [[noreturn]] void ErroNaoImplementado(const std::string& NomeProcedure) const;
  IDonoSAT& fpOwner;
  std::string fpModeloStr = "Não Definido";
};
