#pragma once
// DF-e distribution messages: the request distDFeInt in its three query forms (one NSU, one key, everything
// after the last NSU held) and the reader of the answer retDistDFeInt, which unpacks every docZip (Base64,
// then gzip, zlib or a ZIP archive) and reads the note summary, event summary, full note or full event inside.
#include <string>

#include "dfe/fsc_conversao.h"
#include "dfe/fsc_conversao_document.h"
#include "dfe/fsc_conversao_events.h"
#include "dfe/xml_reader.h"
#include "dfe/xml_writer.h"
#include "nfe/model/nfe_collection.h"
#include "platform/rtl/currency.h"
#include "platform/rtl/datetime.h"

namespace nfe {

// An NSU as the service expects it: a text of 1 to 15 digits zero-filled to 15; anything else (empty, other
// characters, more than 15 digits) 15 zeros.
std::string NSUDistribuicao(const std::string& ANSU);

class TDistDFeInt {
 public:
  // AVersao is the versao attribute, ANameSpace goes unchanged into the start tag, AtagGrupoMsg (optional)
  // encloses the request, AtagconsChDFe and AtagchDFe name the query by key, AGerarcUFAutor writes cUFAutor.
  TDistDFeInt(std::string AVersao, std::string ANameSpace, std::string AtagGrupoMsg, std::string AtagconsChDFe,
              std::string AtagchDFe, bool AGerarcUFAutor);

  TGerador Gerador;
  TfscTipoAmbiente tpAmb = taHomologacao;
  // Not written when 0.
  int cUFAutor = 0;
  std::string CNPJCPF;
  // One query form is written: NSU, else Chave, else ultNSU.
  std::string ultNSU;
  std::string NSU;
  std::string Chave;

  // True without alerts; an invalid key is alert A12 and the request is still written.
  bool GerarXML();
  // Now as yyyymmddhhnnss + "-con-dist-dfe.xml".
  std::string ObterNomeArquivo() const;

 private:
  std::string FVersao, FNameSpace, FtagGrupoMsg, FtagconsChDFe, FtagchDFe;
  bool FGerarcUFAutor;
};

// Summary or header of a distributed note.
struct TresDFe : TGrupo<TresDFe> {
  std::string chDFe;
  std::string CNPJCPF;
  std::string xNome;
  std::string IE;
  TDateTime dhEmi = 0;
  TfscTipoNFe tpNF = tnSaida;
  Currency vNF;
  std::string digVal;
  TDateTime dhRecbto = 0;
  std::string nProt;
  TSituacaoDFe cSitDFe = snAutorizado;
};

// Summary of a distributed event.
struct TresEvento : TGrupo<TresEvento> {
  int cOrgao = 0;
  std::string CNPJCPF;
  std::string chDFe;
  TDateTime dhEvento = 0;
  TfscTpEvento tpEvento = teNaoMapeado;
  int8_t nSeqEvento = 0;
  std::string xEvento;
  TDateTime dhRecbto = 0;
  std::string nProt;
};

struct TDetEventoCTe : TGrupo<TDetEventoCTe> {
  std::string chCTe;
  TpcteModal modal = mdRodoviario;
  TDateTime dhEmi = 0;
  std::string nProt;
  TDateTime dhRecbto = 0;
};

struct TDetEventoEmit : TGrupo<TDetEventoEmit> {
  std::string CNPJ;
  std::string IE;
  std::string xNome;
};

struct TitensAverbadosCollectionItem : TGrupo<TitensAverbadosCollectionItem> {
  TDateTime dhEmbarque = 0;
  TDateTime dhAverbacao = 0;
  std::string nDue;
  int nItem = 0;
  int nItemDue = 0;
  int qItem = 0;
  int motAlteracao = 0;
};
using TitensAverbadosCollection = TColecao<TitensAverbadosCollectionItem>;

// The event's "emit" group keeps the document's name, which Qt's signal keyword takes over where its headers came
// first: the keyword is set aside for this one declaration.
#pragma push_macro("emit")
#undef emit
struct TprocEvento_DetEvento : TGrupo<TprocEvento_DetEvento> {
  std::string versao;
  std::string descEvento;
  std::string nProt;
  std::string xJust;
  std::string xCorrecao;
  int tpAutor = 0;
  std::string verAplic;
  TDetEventoCTe CTe;
  TDetEventoEmit emit;
  TitensAverbadosCollection itensAverbados;
};
#pragma pop_macro("emit")

struct TprocEvento_RetInfEvento : TGrupo<TprocEvento_RetInfEvento> {
  std::string Id;
  TfscTipoAmbiente tpAmb = taHomologacao;
  std::string verAplic;
  int cOrgao = 0;
  int cStat = 0;
  std::string xMotivo;
  std::string chDFe;
  TfscTpEvento tpEvento = teNaoMapeado;
  std::string xEvento;
  int nSeqEvento = 0;
  std::string CNPJDest;
  // Never filled by the reader.
  std::string emailDest;
  int cOrgaoAutor = 0;
  TDateTime dhRegEvento = 0;
  std::string nProt;
};

// A full distributed event.
struct TprocEvento : TGrupo<TprocEvento> {
  std::string Id;
  int cOrgao = 0;
  TfscTipoAmbiente tpAmb = taHomologacao;
  std::string CNPJ;
  std::string chDFe;
  TDateTime dhEvento = 0;
  TfscTpEvento tpEvento = teNaoMapeado;
  int nSeqEvento = 0;
  std::string verEvento;
  TprocEvento_DetEvento detEvento;
  TprocEvento_RetInfEvento RetinfEvento;
};

// One document of the answer.
struct TdocZipCollectionItem : TGrupo<TdocZipCollectionItem> {
  std::string NSU;
  TSchemaDFe schema = schresNFe;
  // The Base64 content as received.
  std::string InfZip;
  TresDFe resDFe;
  TresEvento resEvento;
  TprocEvento procEvento;
  // The unpacked document's root element with an XML declaration; empty when no known root was found.
  std::string XML;
  // Set by the distribution service when it names the document; empty: not saved.
  std::string NomeArq;
};
using TdocZipCollection = TColecao<TdocZipCollectionItem>;

class TRetDistDFeInt {
 public:
  // AtpDFe is the document kind ("NFe"): it names the summary, key and document elements.
  explicit TRetDistDFeInt(std::string AtpDFe);

  TLeitor Leitor;
  std::string versao;
  TfscTipoAmbiente tpAmb = taHomologacao;
  std::string verAplic;
  int cStat = 0;
  std::string xMotivo;
  TDateTime dhResp = 0;
  std::string ultNSU;
  std::string maxNSU;
  TdocZipCollection docZip;
  // The whole answer, unchanged.
  std::string XML;

  // Reads Leitor.Arquivo: false without retDistDFeInt. A docZip that is no Base64, does not unpack or names
  // no schema raises Exception with the reading error's message; the items read before it stay.
  bool LerXml();
  // The file's text into Leitor.Arquivo, then LerXml. EFileError when it cannot be read.
  bool LerXMLFromFile(const std::string& CaminhoArquivo);

 private:
  void LerDocumento(TdocZipCollectionItem& item, const std::string& documento);
  std::string FtpDFe;
};

}  // namespace nfe
