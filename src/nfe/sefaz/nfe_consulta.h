#pragma once
// The consult of a note by its key (TNFeConsulta: protocol, cancellation and events, the note brought up to
// date with its NFeDFe and event files), the voiding of a number range (TNFeInutilizacao, with its stored
// ProcInutNFe) and the taxpayer registry consult (TNFeConsultaCadastro).
#include <memory>
#include <string>

#include "dfe/text_number.h"
#include "nfe/sefaz/nfe_retornos.h"
#include "nfe/sefaz/nfe_webservices.h"
#include "nfe/sefaz/notas_fiscais.h"
#include "platform/rtl/text.h"

namespace nfe {

class TNFeConsulta : public TNFeWebService {
 public:
  TNFeConsulta(TDAZoNFe& AOwner, TNotasFiscais& ANotas);
  std::string ClassName() const override { return "TNFeConsulta"; }

  void Clear() override;

  const std::string& NFeChave() const { return FNFeChave; }
  // Keeps the digits; EDAZoNFeException "Chave \"<value>\" inválida." for a key that is not valid.
  void SetNFeChave(const std::string& AValue);
  bool ExtrairEventos = false;

  const std::string& Protocolo() const { return FProtocolo; }
  TDateTime DhRecbto() const { return FDhRecbto; }
  const std::string& XMotivo() const { return FXMotivo; }
  const std::string& versao() const { return Fversao; }
  TfscTipoAmbiente TpAmb() const { return FTpAmb; }
  const std::string& verAplic() const { return FverAplic; }
  int cStat() const { return FcStat; }
  int cUF() const { return FcUF; }
  const std::string& RetNFeDFe() const { return FRetNFeDFe; }
  const TProcNFe& protNFe() const { return *FprotNFe; }
  const TRetCancNFe& retCancNFe() const { return *FretCancNFe; }
  const TRetEventoNFeCollection& procEventoNFe() const { return *FprocEventoNFe; }

 protected:
  void DefinirURL() override;
  void DefinirServicoEAction() override;
  void DefinirDadosMsg() override;
  void DefinirParametrosIntegrador() override;
  std::string GerarUFSoap() override;
  // True when the situation is known (processed or cancelled).
  bool TratarResposta() override;
  std::string GerarMsgLog() override;
  std::string GerarPrefixoArquivo() override { return Trim(FNFeChave); }

 private:
  // Each procEventoNFe of the text to its own file in the event folder.
  void GravarEventosExtraidos(const std::string& AEventos);

  TNotasFiscais& FNotasFiscais;
  std::string FNFeChave;
  std::string FProtocolo;
  TDateTime FDhRecbto = 0;
  std::string FXMotivo;
  std::string Fversao;
  TfscTipoAmbiente FTpAmb = taHomologacao;
  std::string FverAplic;
  int FcStat = 0;
  int FcUF = 0;
  std::string FRetNFeDFe;
  std::unique_ptr<TProcNFe> FprotNFe;
  std::unique_ptr<TRetCancNFe> FretCancNFe;
  std::unique_ptr<TRetEventoNFeCollection> FprocEventoNFe;
};

class TNFeInutilizacao : public TNFeWebService {
 public:
  explicit TNFeInutilizacao(TDAZoNFe& AOwner);
  std::string ClassName() const override { return "TNFeInutilizacao"; }

  void Clear() override;

  std::string ID;
  int Modelo = 55;
  int Serie = 0;
  int Ano = 0;
  int NumeroInicial = 0;
  int NumeroFinal = 0;
  std::string CNPJ;
  const std::string& Justificativa() const { return FJustificativa; }
  // Trimmed; an empty or shorter than 15 characters text goes through the error routine first.
  void SetJustificativa(const std::string& AValue);

  const std::string& Protocolo() const { return FProtocolo; }
  const std::string& versao() const { return Fversao; }
  TfscTipoAmbiente TpAmb() const { return FTpAmb; }
  const std::string& verAplic() const { return FverAplic; }
  int cStat() const { return FcStat; }
  const std::string& xMotivo() const { return FxMotivo; }
  int cUF() const { return FcUF; }
  TDateTime dhRecbto() const { return FdhRecbto; }
  const std::string& XML_ProcInutNFe() const { return FXML_ProcInutNFe; }
  const std::string& NomeArquivo() const { return FNomeArquivo; }

 protected:
  void DefinirURL() override;
  void DefinirServicoEAction() override;
  void DefinirDadosMsg() override;
  void DefinirParametrosIntegrador() override;
  // True on 102; 102 and 563 build and save ProcInutNFe.
  bool TratarResposta() override;
  std::string GerarMsgLog() override;
  std::string GerarPrefixoArquivo() override { return Trim(ApenasDigitosID()); }

 private:
  std::string ApenasDigitosID() const;

  std::string FJustificativa;
  std::string FProtocolo;
  std::string Fversao;
  TfscTipoAmbiente FTpAmb = taHomologacao;
  std::string FverAplic;
  int FcStat = 0;
  std::string FxMotivo;
  int FcUF = 0;
  TDateTime FdhRecbto = 0;
  std::string FXML_ProcInutNFe;
  std::string FNomeArquivo;
};

class TNFeConsultaCadastro : public TNFeWebService {
 public:
  explicit TNFeConsultaCadastro(TDAZoNFe& AOwner);
  std::string ClassName() const override { return "TNFeConsultaCadastro"; }

  void Clear() override;

  std::string UF;
  const std::string& IE() const { return FIE; }
  const std::string& CNPJ() const { return FCNPJ; }
  const std::string& CPF() const { return FCPF; }
  // A non-empty value empties the other two.
  void SetIE(const std::string& AValue);
  void SetCNPJ(const std::string& AValue);
  void SetCPF(const std::string& AValue);

  const std::string& versao() const { return Fversao; }
  const std::string& verAplic() const { return FverAplic; }
  int cStat() const { return FcStat; }
  const std::string& xMotivo() const { return FxMotivo; }
  int cUF() const { return FcUF; }
  TDateTime DhCons() const { return FDhCons; }
  TRetConsCad& RetConsCad() const { return *FRetConsCad; }

 protected:
  void PrepararServico() override;
  void EncerrarServico() override;
  void DefinirURL() override;
  void DefinirServicoEAction() override;
  void DefinirDadosMsg() override;
  void DefinirParametrosIntegrador() override;
  std::string GerarUFSoap() override;
  // True on 111 and 112.
  bool TratarResposta() override;
  std::string GerarMsgLog() override;

 private:
  // Mato Grosso's 4.00 service takes its own body element and a wrapped message.
  bool CasoMT() const;

  std::string FIE, FCNPJ, FCPF;
  std::string FOldBodyElement;
  std::string Fversao;
  std::string FverAplic;
  int FcStat = 0;
  std::string FxMotivo;
  int FcUF = 0;
  TDateTime FDhCons = 0;
  std::unique_ptr<TRetConsCad> FRetConsCad;
};

}  // namespace nfe
