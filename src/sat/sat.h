#pragma once
// The SAT service: the one way the program reaches a SAT device or an MF-e. TSat holds what both back-ends
// share (the SAT component with its extract printer, mail and integrator, the session counter, the archive,
// the code conversions); TSatDAZo and TSatIntegrador implement the commands. One instance per process.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "database/sat_service.h"
#include "dfe/fsc_conversao_icms.h"
#include "dfe/fsc_conversao_payments.h"
#include "dfe/fsc_conversao_taxes.h"
#include "platform/rtl/currency.h"
#include "sat/sat_dto.h"
#include "sat/sat_exception.h"

class TDAZoSAT;
class TDAZoIntegrador;
class TDAZoMail;
class TDAZoSATExtratoESCPOS;
class TDAZoSATExtratoFortes;

namespace sat {

enum TSatModelo : int { smNenhum, smDinamico_cdecl, smDinamico_stdcall, mfe_Integrador_XML };
enum TTipoAmbiente : int { taProducao, taHomologacao };
enum TRegimeTributario : int { rtSimplesNacional, rtNormal };
enum TRegimeTributarioISSQN : int {
  rtiMicroempresaMunicipal,
  rtiEstimativa,
  rtiSociedadeProfissionais,
  rtiCooperativa,
  rtiMEI,
  rtiNenhum
};
enum TSatTipoInterface : int { stiETHE, stiWIFI };
enum TSatTipoLan : int { stlDHCP, stlPPPoE, stlIPFIX };
enum TCriptWiFi : int { cwfNONE, cwfWEP, cwfWPA_PERSONAL, cwfWPA_ENTERPRISE };

class ESatIndRegra : public ESat {
 public:
  using ESat::ESat;
};

struct TEmitente {
  bool RateioIssqn = false;
  std::string CNPJ, IM;
  TRegimeTributario RegTrib = rtSimplesNacional;
  std::string IE;
  TRegimeTributarioISSQN RegTribIssqn = rtiNenhum;
};

class TConfigSat {
 public:
  bool SepararPorMes = false, SalvarCFeCanc = false, SalvarCFe = false;
  int PaginaDeCodigo = 0;
  bool EhUTF8 = false;
  TTipoAmbiente TpAmb = taHomologacao;
  TSatModelo Modelo = smNenhum;
  TEmitente Emitente;
  std::string ArqLog, NomeDLL, versaoDadosEnt;
  bool SalvarEnvio = false;
  std::string CnpjSH;
  int NumeroCaixa = 0;
  std::string CodigoAtivacao, Assinatura;
  std::string DirArquivoAut, DirArquivoEnvio, DirOutput, DirArquivoCanc, DirInput;
  std::string ChaveAcessoValidador;
  void Clear() { *this = TConfigSat(); }
};

struct TLan {
  std::string DNS1, Mask, GW, IP;
  TSatTipoLan Tipo = stlDHCP;
  std::string DNS2;
};
struct TProxy {
  std::string Senha;
  int Proxy = 0;
  std::string Usuario;
  int Porta = 0;
  std::string Ip;
};
class TConfigRede {
 public:
  std::string codigo;
  TLan Lan;
  TProxy Proxy;
  TCriptWiFi Criptografia = cwfNONE;
  std::string senha, SSID;
  TSatTipoInterface tipoInter = stiETHE;
  std::string usuario;
  void Clear() { *this = TConfigRede(); }
};

class TConfigImpressao {
 public:
  bool ImprimeEmUmaLinha = false, ImprimeQRCode = false;
  void Clear() { *this = TConfigImpressao(); }
};

// The card data of the last payment-validator call, as the payment windows read them.
class TRespVPFE {
 public:
  std::string IdPagamento;
  std::string BinCartao, DonoCartao, DataExpiracao, InstituicaoFinanceira;
  int NumParcelas = 0;
  std::string UltimosQuatroDigitos, CodigoPagamento;
  Currency ValorPagamento;
  // The card-brand code ("1" to "9", "99").
  std::string TipoPagamento;
  std::string CodigoAutorizacao, MensagemRetorno;
  // Texts empty, instalments and amount 0.
  void Clear() { *this = TRespVPFE(); }
};

// The card-brand code of a brand's number ("1" to "9"; other numbers "99") or of its name: the first of VISA,
// MASTER, MAESTRO, AMERICAN, SOROCRED, DINERS, ELO, HIPERCARD, AURA, CABAL found in it, without regard to case;
// "99" when none.
std::string CodigoBandeira(const std::string& texto);

// Installation values the service needs and the settings leave open (software house, test buyer).
struct TSatInstalacao {
  std::string SoftwareHouseNome = "Velmora";
  std::string SoftwareHouseSite;
  // The software-house CNPJ, and the pairs (emitter CNPJ, software-house CNPJ) that take precedence in order.
  std::string CnpjSoftwareHousePadrao;
  std::vector<std::pair<std::string, std::string>> CnpjSoftwareHousePorEmitente;
  std::string CpfConsumidorTeste, NomeConsumidorTeste;
};
// The process's installation values (tests replace them).
TSatInstalacao& InstalacaoSat();

// The archive kinds of SalvarXML.
enum class TTipoArquivoSat { envio, cancelamentoEnvio, cancelado, autorizado };

class TSat : public ISat {
 public:
  // Always refused: the back-ends construct through their own GetInstance.
  [[noreturn]] static void Create();
  ~TSat() override;
  TSat(const TSat&) = delete;
  TSat& operator=(const TSat&) = delete;

  // The process's instance, whatever back-end created it; nullptr when none.
  static std::shared_ptr<TSat> GetInstance();
  // Empties the process-wide slot; the instance ends with its last reference.
  static void DeleteInstance();
  static bool InstanceIsNull();

  // Base start: cleans the integrator folders while the device is not started; false.
  bool Iniciar() override;
  void ImprimirCFe(const std::string& NomeArquivo) override;
  void ImprimirCFeCancelado(const std::string& NomeArquivo) override;
  TReturn<std::vector<std::string>> GetXMLsPeriodo(TDateTime aInicio, TDateTime aFim) override;
  TReturnString GetXML() override;
  TReturnBoolean EnviarEmail(const std::string& xml, const std::string& email) override;
  // The payment-validator calls, through the integrator whichever back-end is in use.
  bool EnviarPagamento(const AnsiString& AChaveRequisicao, const AnsiString& ASerialPOS,
                       const AnsiString& ACodigoEstabelecimento, double AIcmsBase, double AValorTotalVenda,
                       std::string& AMsgRetorno) final;
  bool VerificarStatusValidador(const std::string& AIdPagamento, std::string& AMsgRetorno) final;
  // A non-numeric AParcelas counts as 0 instalments.
  bool EnviarStatusValidador(const std::string& AIdPagamento, const std::string& ACodigoAutorizacao,
                             const std::string& ABin, const std::string& ADonoCartao,
                             const std::string& ADataExpiracao, const std::string& AInstituicaoFinanceira,
                             const std::string& AParcelas, const std::string& ACodigoPagamento,
                             double AValorPagamento, const std::string& ATipo,
                             const std::string& AUltimosQuatroDigitos, std::string& AMsgRetorno) final;
  bool RespostaFiscal(const std::string& AIdPagamento, const std::string& AChaveAcesso, const std::string& ANsu,
                      const std::string& ANumerodeAprovacao, const std::string& ABandeira,
                      const std::string& AAdquirente, const std::string& AImpressaoFiscal,
                      const std::string& ANumeroDocumento, std::string& AMsgRetorno) final;
  TRespVPFE& GetRespVPFE() final { return RespVPFE; }
  using ISat::EnviarVenda;
  // A missing record: ESat "Informe o número da venda." (the MF-e service keeps it in its answer instead).
  bool EnviarVenda(TSATDto* Venda) { return Venda ? EnviarVenda(*Venda) : VendaAusente(); }

  // Session numbers: the stored number + 1 (1 after 999999), or the current attempt's once after an unclear
  // failure. consulta leaves nNumeroSessao alone; semGravar does not write the settings file.
  int ProximoNumeroSessao(bool consulta, bool semGravar);
  void GetNumeroSessaoSAT(int& numero) { numero = ProximoNumeroSessao(false, false); }
  void GetNumeroSessaoIntegrador(int& numero) { numero = ProximoNumeroSessao(true, false); }
  // False for a device rejection (6001 to 6010); otherwise arms the retry of the session number.
  bool VerificarErroPerda(int codigo);
  int NumeroSessao() const { return nNumeroSessao; }
  bool VerificandoErroPerda() const { return bVerificarErroPerda; }

  static TfscCodigoMP CodigoMP(int codigo);
  static TfscCSTIcms CstCsosnParaCST(TCstCsosn valor);
  static TfscCSOSNIcms CstCsosnParaCSOSN(TCstCsosn valor);
  static TfscindRatISSQN RateioParaIndRatISSQN(bool valor) { return valor ? irSim : irNao; }
  static TfscRegTribISSQN RegTribISSQNParaPcn(TRegimeTributarioISSQN valor);

  TDAZoSAT& Componente() { return *DAZoSAT1; }
  TDAZoIntegrador& Integrador() { return *DAZoIntegrador1; }
  TDAZoMail& Mail() { return *DAZoMail; }
  // Load the logo file on banded extracts.
  bool bCarregarLogo = true;

 protected:
  // Builds the component with the extract printer of the receipt-printer model, the mail and the integrator.
  TSat();
  // Registers a back-end as the process's instance, or the existing one; creation errors get the prefix
  // "TSatDAZo.GetInstance: ".
  static std::shared_ptr<TSat> Instalar(const std::function<std::shared_ptr<TSat>()>& criar);

  // Writes one archive file (the request kinds first fix the attempt's session number).
  void SalvarXML(const std::string& xml, const std::string& chave, TTipoArquivoSat tipo);
  // The configured integrator folders' own files (".xml", ".tmp"); nothing for a folder not set or missing.
  void LimparPastasIntegrador();
  // The service's part of SetConfigSat: codes, archive folders (created), integrator folders.
  void AplicarConfigServico(const TConfigSat& c);
  // versaoDadosEnt as a number: "0.07" and "0,07" alike; empty or unreadable gives 0.
  static double LerVersaoDadosEnt(const std::string& texto);
  virtual bool VendaAusente() { throw ESat("Informe o número da venda."); }
  // The CF-e of the sale and the test sale in the component; the texts sent.
  void MontarCFeVenda(TSATDto& Venda);
  void MontarCFeTeste();
  // Copies to and from the component's network document, by name.
  void CopiarRedeDoComponente(TConfigRede& c);
  void CopiarRedeParaComponente(const TConfigRede& c);
  void CopiarConfigDoComponente(TConfigSat& c);
  void CopiarConfigParaComponente(const TConfigSat& c);
  void PreencherVenda(TSATDto& Venda);

  std::string sCodAtiv, sAssinatura;
  std::string fDirOutput, fDirInput;
  std::string fDirArquivoAut, fDirArquivoEnvio, fDirArquivoCanc;
  std::string fChaveAcessoValidador;
  bool bIntegradorAtivo = false;
  bool bVerificarErroPerda = false;
  int nNumeroSessao = 0;
  std::unique_ptr<TDAZoMail> DAZoMail;
  std::unique_ptr<TDAZoIntegrador> DAZoIntegrador1;
  std::unique_ptr<TDAZoSATExtratoESCPOS> DAZoSATExtratoESCPOS1;
  std::unique_ptr<TDAZoSATExtratoFortes> DAZoSATExtratoFortes1;
  std::unique_ptr<TDAZoSAT> DAZoSAT1;
  TRespVPFE RespVPFE;

 private:
  void Imprimir(const std::string& NomeArquivo, bool cancelamento);
};

// The answer line: the code padded to 5 digits, a blank and the message (or sem, when the code is below 1).
std::string LinhaRespostaSat(int codigo, const std::string& mensagem, const std::string& sem);

}  // namespace sat
