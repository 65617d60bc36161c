#pragma once
// Readers of the SEFAZ answers to a batch (retEnviNFe), a receipt query (retConsReciNFe), a note's status query
// (retConsSitNFe, with its protocol, cancellation and events) and a registry query (retConsCad). Each reads the
// text put into its Leitor and returns false when its group is missing or reading fails.
#include <string>

#include "dfe/fsc_conversao.h"
#include "dfe/xml_reader.h"
#include "nfe/model/nfe_collection.h"
#include "nfe/model/proc_nfe.h"
#include "nfe/sefaz/nfe_eventos.h"
#include "nfe/sefaz/nfe_mensagens.h"
#include "platform/rtl/datetime.h"

namespace nfe {

struct TInfREC {
  std::string nRec;
  TDateTime dhRecbto = 0;
  int tMed = 0;
};

class TretEnvNFe : public TCabecalhoRetorno {
 public:
  TLeitor Leitor;
  std::string versao;
  TInfREC infRec;

  bool LerXml();
};

struct TProtDFeCollectionItem : TGrupo<TProtDFeCollectionItem> {
  std::string XMLprotDFe;
  std::string Id;
  TfscTipoAmbiente tpAmb = taHomologacao;
  std::string verAplic;
  std::string chDFe;
  TDateTime dhRecbto = 0;
  std::string nProt;
  std::string digVal;
  int cStat = 0;
  std::string xMotivo;
  int cMSg = 0;
  std::string xMsg;
};
using TProtDFeCollection = TColecao<TProtDFeCollectionItem>;

class TRetConsReciDFe : public TCabecalhoRetorno {
 public:
  // tagGrupoMsg: "NFe" reads retConsReciNFe and its protNFe.
  explicit TRetConsReciDFe(std::string AtagGrupoMsg);

  TLeitor Leitor;
  std::string versao;
  std::string nRec;
  int cMsg = 0;
  std::string xMsg;
  // Filled on 104 only, and appended to: a second reading adds the protocols again.
  TProtDFeCollection ProtDFe;

  bool LerXML();

 private:
  std::string FtagGrupoMsg;
};

struct TRetCancNFe : TCabecalhoRetorno {
  std::string versao;
  std::string chNFE;
  TDateTime dhRecbto = 0;
  std::string nProt;
};

struct TRetEventoNFeCollectionItem {
  TRetEventoNFe RetEventoNFe;
  void Assign(const TRetEventoNFeCollectionItem& Source) {
    if (&Source != this) RetEventoNFe = Source.RetEventoNFe;
  }
};
using TRetEventoNFeCollection = TColecao<TRetEventoNFeCollectionItem>;

class TRetConsSitNFe : public TCabecalhoRetorno {
 public:
  TLeitor Leitor;
  std::string versao;
  std::string nRec;
  TDateTime dhRecbto = 0;
  std::string chNfe;
  // Kept from an earlier reading when the code carries no protocol.
  TProcNFe protNFe;
  std::string XMLprotNFe;
  TRetCancNFe retCancNFe;
  // Rebuilt by every reading.
  TRetEventoNFeCollection procEventoNFe;

  bool LerXml();
};

struct TInfCadCollectionItem : TGrupo<TInfCadCollectionItem> {
  std::string IE;
  std::string CNPJ;
  std::string CPF;
  std::string UF;
  int cSit = 0;
  int indCredNFe = 0;
  int indCredCTe = 0;
  std::string xNome;
  std::string xFant;
  std::string xRegApur;
  int CNAE = 0;
  TDateTime dIniAtiv = 0;
  TDateTime dUltSit = 0;
  TDateTime dBaixa = 0;
  std::string IEUnica;
  std::string IEAtual;
  std::string xLgr;
  std::string nro;
  std::string xCpl;
  std::string xBairro;
  int cMun = 0;
  std::string xMun;
  int CEP = 0;
};
using TInfCadCollection = TColecao<TInfCadCollectionItem>;

class TRetConsCad {
 public:
  TLeitor Leitor;
  std::string versao;
  // Zero-filled to 14 and 11 when shorter; after reading, those of the last registration.
  std::string CNPJ;
  std::string CPF;
  std::string verAplic;
  int cStat = 0;
  std::string xMotivo;
  std::string UF;
  std::string IE;
  TDateTime dhCons = 0;
  int cUF = 0;
  // Never empty after a successful reading.
  TInfCadCollection InfCad;

  bool LerXML();
};

}  // namespace nfe
