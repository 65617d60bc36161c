#pragma once
// NF-e events: the batch request envEvento with every type's details, its INI form, the stored events
// (procEventoNFe) read back, and the reader of the answer retEnvEvento.
#include <cstdint>
#include <string>

#include "dfe/fsc_conversao.h"
#include "dfe/fsc_conversao_document.h"
#include "dfe/fsc_conversao_events.h"
#include "dfe/signature.h"
#include "dfe/xml_reader.h"
#include "dfe/xml_writer.h"
#include "nfe/model/fsc_conversao_nfe.h"
#include "nfe/model/nfe_collection.h"
#include "nfe/model/nfe_document.h"
#include "platform/rtl/currency.h"
#include "platform/rtl/datetime.h"
#include "platform/rtl/encoding.h"
#include "platform/rtl/exception.h"

namespace nfe {

// Raised by ObterNomeArquivo for a type without a file name.
class EventoException : public Exception {
 public:
  using Exception::Exception;
};

// The condition of use that an empty correction-letter xCondUso stands for.
extern const char* const kCondicaoUsoCCe;
// The interested party's xCondUso when it allows the carrier to authorise others.
extern const char* const kCondicaoUsoAtorInteressado;

// The EPEC recipient.
struct TDestinatario : TGrupo<TDestinatario> {
  std::string UF;
  std::string CNPJCPF;
  std::string idEstrangeiro;
  std::string IE;
};

struct TitemPedidoCollectionItem : TGrupo<TitemPedidoCollectionItem> {
  int numItem = 0;
  Currency qtdeItem;
};
using TitemPedidoCollection = TColecao<TitemPedidoCollectionItem>;

struct TDetEvento : TGrupo<TDetEvento> {
  std::string versao;
  std::string descEvento;
  std::string xCorrecao;
  const std::string& xCondUso() const { return FxCondUso; }
  // An empty text stores the correction letter's condition of use.
  void SetxCondUso(const std::string& value);
  std::string nProt;
  std::string xJust;
  int cOrgaoAutor = 0;
  TfscTipoAutor tpAutor = taEmpresaEmitente;
  std::string verAplic;
  std::string chNFeRef;
  TDateTime dhEmi = 0;
  TfscTipoNFe tpNF = tnSaida;
  std::string IE;
  TDestinatario dest;
  Currency vNF;
  Currency vICMS;
  Currency vST;
  TitemPedidoCollection itemPedido;
  std::string idPedidoCancelado;
  TDateTime dhEntrega = 0;
  std::string nDoc;
  std::string xNome;
  double latGPS = 0;
  double longGPS = 0;
  std::string hashComprovante;
  TDateTime dhHashComprovante = 0;
  std::string nProtEvento;
  TautXMLCollection autXML;
  TAutorizacao tpAutorizacao = taNaoPermite;

 private:
  std::string FxCondUso;
};

struct TInfEvento : TGrupo<TInfEvento> {
  std::string id;
  // The value set, else the key's state code (0 when the key does not start with digits).
  int cOrgao() const;
  void SetcOrgao(int value) { FcOrgao = value; }
  TfscTipoAmbiente tpAmb = taHomologacao;
  std::string CNPJ;
  std::string chNFe;
  TDateTime dhEvento = 0;
  TfscTpEvento tpEvento = teCCe;
  int nSeqEvento = 0;
  std::string versaoEvento;
  TDetEvento detEvento;
  // The description written in descEvento; empty for the types it does not name.
  std::string DescEvento() const;
  // Six digits; empty when the type has no code.
  std::string TipoEvento() const;
  // The upper-case description of any type, "Não Definido" for the others.
  static std::string DescricaoTipoEvento(TfscTpEvento tpEvento);

 private:
  int FcOrgao = 0;
};

// The event's identification (id, cOrgao as read, environment, author, key, time, type, sequence, version) onto
// another; the detail is left alone.
void CopiarIdentificacaoEvento(const TInfEvento& Origem, TInfEvento& Destino);

struct TRetchNFePendCollectionItem : TGrupo<TRetchNFePendCollectionItem> {
  std::string ChavePend;
};

struct TRetInfEvento : TGrupo<TRetInfEvento> {
  std::string Id;
  std::string NomeArquivo;
  TfscTipoAmbiente tpAmb = taHomologacao;
  std::string verAplic;
  int cOrgao = 0;
  int cStat = 0;
  std::string xMotivo;
  std::string chNFe;
  TfscTpEvento tpEvento = teNaoMapeado;
  std::string xEvento;
  int nSeqEvento = 0;
  std::string CNPJDest;
  std::string emailDest;
  int cOrgaoAutor = 0;
  TDateTime dhRegEvento = 0;
  std::string nProt;
  TColecao<TRetchNFePendCollectionItem> chNFePend;
  // The answer's infEvento in UTF-8 with an XML declaration.
  AnsiString XML;
};

struct TInfEventoCollectionItem {
  TInfEvento InfEvento;
  TSignature signature;
  TRetInfEvento RetInfEvento;
  std::string XML;
  void Assign(const TInfEventoCollectionItem& Source);
};
using TInfEventoCollection = TColecao<TInfEventoCollectionItem>;

struct TRetInfEventoCollectionItem : TGrupo<TRetInfEventoCollectionItem> {
  TRetInfEvento RetInfEvento;
};
using TRetInfEventoCollection = TColecao<TRetInfEventoCollectionItem>;

// The reader of an answer retEnvEvento, a stored procEventoNFe or both; it never raises.
class TRetEventoNFe {
 public:
  TLeitor Leitor;
  int64_t idLote = 0;
  std::string versao;
  TfscTipoAmbiente tpAmb = taHomologacao;
  std::string verAplic;
  int cOrgao = 0;
  int cStat = 0;
  std::string xMotivo;
  TRetInfEventoCollection retEvento;
  // The event read from an evento group.
  TInfEvento InfEvento;
  TSignature signature;
  AnsiString XML;

  // Reads Leitor.Arquivo; false when it holds neither an event nor an answer, or on a reading error.
  bool LerXml();
};

class TEventoNFe {
 public:
  TGerador Gerador;
  int64_t idLote = 0;
  TInfEventoCollection Evento;
  // Written as the versao of envEvento, evento and detEvento and as verEvento.
  std::string Versao;

  // Writes envEvento and sets each event's id; true without alerts.
  bool GerarXML();
  // The request file's name for the type; EventoException for a type without one.
  std::string ObterNomeArquivo(TfscTpEvento tpEvento) const;
  // Appends the stored event of the file or text (EFileError for an unreadable file).
  bool LerXML(const std::string& CaminhoArquivo);
  bool LerXMLFromString(const std::string& AXML);
  // Replaces the events with those of the INI text or file; CCe makes every one a correction letter. Raises
  // the INI loader's errors.
  bool LerFromIni(const std::string& AIniString, bool CCe = false);

 private:
  void GerarDetalhes(const TInfEvento& evento);
};

}  // namespace nfe
