#pragma once
// NFC-e CSC administration: the request admCscNFCe, the reader of its answer retAdmCscNFCe and the service that
// sends one to SEFAZ (query the active codes, ask for a new one, revoke one).
#include <string>

#include "dfe/fsc_conversao.h"
#include "dfe/fsc_conversao_events.h"
#include "dfe/xml_reader.h"
#include "dfe/xml_writer.h"
#include "nfe/model/nfe_collection.h"
#include "nfe/sefaz/nfe_webservices.h"

namespace nfe {

class TAdmCSCNFCe {
 public:
  TGerador Gerador;
  std::string Versao;
  TfscTipoAmbiente tpAmb = taHomologacao;
  TfscIndOperacao indOP = ioConsultaCSC;
  std::string raizCNPJ;
  int idCsc = 0;
  std::string codigoCsc;

  // dadosCsc only for a revocation; true without alerts.
  bool GerarXML();
  // Now as yyyymmddhhnnss + "-ped-csc.xml".
  std::string ObterNomeArquivo() const;
};

struct TRetdadosCscCollectionItem : TGrupo<TRetdadosCscCollectionItem> {
  int idCsc = 0;
  std::string codigoCsc;
};
using TRetdadosCscCollection = TColecao<TRetdadosCscCollectionItem>;

class TRetAdmCSCNFCe {
 public:
  TLeitor Leitor;
  std::string versao;
  TfscTipoAmbiente tpAmb = taHomologacao;
  TfscIndOperacao indOP = ioConsultaCSC;
  int cStat = 0;
  std::string xMotivo;
  // Appended to; an answer without codes adds one item with idCsc 0.
  TRetdadosCscCollection dadosCsc;

  // False when retAdmCscNFCe is missing or reading fails (what was read stays).
  bool LerXml();
};

class TAdministrarCSCNFCe : public TNFeWebService {
 public:
  explicit TAdministrarCSCNFCe(TDAZoNFe& AOwner);
  std::string ClassName() const override { return "TAdministrarCSCNFCe"; }

  void Clear() override;

  std::string RaizCNPJ;
  TfscIndOperacao indOP = ioConsultaCSC;
  int idCsc = 0;
  std::string codigoCsc;
  TRetAdmCSCNFCe& retAdmCSCNFCe() const { return *FretAdmCSCNFCe; }

 protected:
  void DefinirServicoEAction() override;
  void DefinirDadosMsg() override;
  // True for 150 to 153.
  bool TratarResposta() override;
  std::string GerarMsgLog() override;
  std::string GerarMsgErro(const std::exception& E) override;

 private:
  std::unique_ptr<TRetAdmCSCNFCe> FretAdmCSCNFCe;
};

}  // namespace nfe
