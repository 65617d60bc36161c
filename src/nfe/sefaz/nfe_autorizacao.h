#pragma once
// The authorisation of a batch of signed notes (TNFeRecepcao), the polling of its receipt (TNFeRetRecepcao)
// and the single receipt query (TNFeRecibo). A processed protocol is joined to its note as the stored nfeProc.
#include <cstdint>
#include <memory>
#include <string>

#include "nfe/sefaz/nfe_retornos.h"
#include "nfe/sefaz/nfe_webservices.h"
#include "nfe/sefaz/notas_fiscais.h"
#include "platform/rtl/text.h"

namespace nfe {

// One protocol as an answer gives it, for the note it names.
struct TProtocoloNota {
  TfscTipoAmbiente tpAmb = taHomologacao;
  std::string verAplic, chNFe, nProt, digVal, xMotivo, xMsg;
  TDateTime dhRecbto = 0;
  int cStat = 0;
  int cMsg = 0;
  // The whole protNFe element.
  std::string XMLprot;
};

// A date and time of an answer for the service logs; "" for an unset one.
std::string DataHoraLog(TDateTime valor);
// The first note whose NumID is the digits of the key; nullptr when none.
NotaFiscal* NotaPelaChave(TNotasFiscais& Notas, const std::string& AChave);
// EDAZoNFeException "DigestValue do documento <key> não confere." when the setting asks for the check and the
// protocol's digVal is given and differs from the note's own (exact comparison).
void ConferirDigestValue(const TConfiguracoesNFe& Conf, const NotaFiscal& Nota, const std::string& digVal);
// The protocol's fields into the note's procNFe.
void PreencherProtocolo(NotaFiscal& Nota, const TProtocoloNota& Prot);
// Joins the signed note with the protocol element into nfeProc, its XMLOriginal then; false, the note left
// signed, when the join fails. Versao empty: the service's version.
bool GerarProcNFe(const TDFeWebService& Servico, NotaFiscal& Nota, const std::string& XMLprot,
                  const std::string& Versao = "");
// The authorised note into its own file when that exists, and under the standard name when that differs.
void GravarNotaAutorizada(TDAZoNFe& Componente, NotaFiscal& Nota);

class TNFeRecepcao : public TNFeWebService {
 public:
  TNFeRecepcao(TDAZoNFe& AOwner, TNotasFiscais& ANotas);
  std::string ClassName() const override { return "TNFeRecepcao"; }

  void Clear() override;

  std::string Lote() const { return Trim(FLote); }
  void SetLote(const std::string& AValue) { FLote = AValue; }
  bool Sincrono = false;
  bool Zipado = false;

  std::string Recibo() const { return Trim(FRecibo); }
  const std::string& versao() const { return Fversao; }
  TfscTipoAmbiente TpAmb() const { return FTpAmb; }
  const std::string& verAplic() const { return FverAplic; }
  int cStat() const { return FcStat; }
  int cUF() const { return FcUF; }
  const std::string& xMotivo() const { return FxMotivo; }
  TDateTime dhRecbto() const { return FdhRecbto; }
  int TMed() const { return FTMed; }
  const std::string& Protocolo() const { return FProtocolo; }
  // The batch's layout version: the first note's, else the configured one.
  TfscVersaoDF VersaoDF() const { return FVersaoDF; }

 protected:
  void PrepararServico() override;
  void DefinirURL() override;
  void DefinirServicoEAction() override;
  void DefinirDadosMsg() override;
  void DefinirParametrosIntegrador() override;
  bool TratarResposta() override;
  std::string GerarMsgLog() override;
  std::string GerarPrefixoArquivo() override;

 private:
  // The answer is read as a synchronous one.
  bool LeituraSincrona() const;

  TNotasFiscais& FNotasFiscais;
  std::string FLote;
  std::string FRecibo;
  TfscVersaoDF FVersaoDF = ve400;
  std::string Fversao;
  TfscTipoAmbiente FTpAmb = taHomologacao;
  std::string FverAplic;
  int FcStat = 0;
  int FcUF = 0;
  std::string FxMotivo;
  TDateTime FdhRecbto = 0;
  int FTMed = 0;
  std::string FProtocolo;
  std::unique_ptr<TretEnvNFe> FRetornoAssincrono;
  std::unique_ptr<TRetConsSitNFe> FRetornoSincrono;
};

// What the receipt services share: version, header, endpoint, consReciNFe and the reading of retConsReciNFe.
class TNFeConsultaRecibo : public TNFeWebService {
 public:
  TNFeConsultaRecibo(TDAZoNFe& AOwner, TNotasFiscais& ANotas, TStatusDAZoNFe AStatus);

  void Clear() override;

  std::string Recibo() const { return Trim(FRecibo); }
  void SetRecibo(const std::string& AValue) { FRecibo = AValue; }
  const std::string& versao() const { return Fversao; }
  TfscTipoAmbiente TpAmb() const { return FTpAmb; }
  const std::string& verAplic() const { return FverAplic; }
  int cStat() const { return FcStat; }
  int cUF() const { return FcUF; }
  const std::string& xMotivo() const { return FxMotivo; }
  int cMsg() const { return FcMsg; }
  const std::string& xMsg() const { return FxMsg; }
  TRetConsReciDFe& NFeRetorno() const { return *FNFeRetorno; }

 protected:
  void PrepararServico() override;
  void DefinirURL() override;
  void DefinirServicoEAction() override;
  void DefinirDadosMsg() override;
  void DefinirParametrosIntegrador() override;
  // Reads the answer; true for the service's success code.
  bool TratarResposta() override;
  std::string GerarMsgLog() override;
  virtual int CodigoSucesso() const = 0;

  TNotasFiscais& FNotasFiscais;
  std::string FRecibo;
  TfscVersaoDF FVersaoDF = ve400;
  std::string Fversao;
  TfscTipoAmbiente FTpAmb = taHomologacao;
  std::string FverAplic;
  int FcStat = 0;
  int FcUF = 0;
  std::string FxMotivo;
  int FcMsg = 0;
  std::string FxMsg;
  std::unique_ptr<TRetConsReciDFe> FNFeRetorno;
};

class TNFeRetRecepcao : public TNFeConsultaRecibo {
 public:
  TNFeRetRecepcao(TDAZoNFe& AOwner, TNotasFiscais& ANotas);
  std::string ClassName() const override { return "TNFeRetRecepcao"; }

  // Waits AguardarConsultaRet, then queries until the batch is no longer in processing (105), at most
  // Tentativas + 1 times with the interval (never below 1000 ms) between; true when the batch was processed and
  // a note is confirmed.
  bool Executar() override;
  // Also empties the protocol fields of the notes the previous answer named.
  void Clear() override;

  const std::string& Protocolo() const { return FProtocolo; }
  const std::string& ChaveNFe() const { return FChaveNFe; }

 protected:
  // Restores SSL type and header; the status is Executar's.
  void EncerrarServico() override;
  std::string GerarPrefixoArquivo() override { return Recibo(); }
  int CodigoSucesso() const override { return 105; }

 private:
  bool AplicarProtocolos();

  std::string FProtocolo;
  std::string FChaveNFe;
};

class TNFeRecibo : public TNFeConsultaRecibo {
 public:
  TNFeRecibo(TDAZoNFe& AOwner, TNotasFiscais& ANotas);
  std::string ClassName() const override { return "TNFeRecibo"; }

 protected:
  std::string GerarMsgLog() override;
  int CodigoSucesso() const override { return 104; }
};

}  // namespace nfe
