#pragma once
// The one definition of the CF-e XML layout: the application part the program sends to the device, or the
// complete document as the device returns it. Bad data never stops it: every breach is an alert line.
#include <string>

#include "dfe/xml_writer.h"
#include "sat/cfe.h"

namespace cfe {

// The writer's own options; only AjustarTagNro, GerarTagAssinatura and ValidarListaServicos change the CF-e.
class TGeradorOpcoes {
 public:
  bool AjustarTagNro = true;
  bool GerarTagIPIparaNaoTributado = true;
  bool GerarTXTSimultaneamente = false;
  bool NormatizarMunicipios = false;
  TfscTagAssinatura GerarTagAssinatura = taSomenteSeAssinada;
  std::string PathArquivoMunicipios;
  bool ValidarInscricoes = false;
  bool ValidarListaServicos = false;
};

// The start tags left out of the level path of the alerts.
inline constexpr const char* kIgnorarTagNivelCFe = "|?xml version|CFe xmlns|infCFe versao|obsCont|obsFisco|";

class TCFeW {
 public:
  // The document is not owned.
  explicit TCFeW(TCFe& AOwner);
  TGerador Gerador;
  TCFe& CFe;
  TGeradorOpcoes Opcoes;

  // The whole document into Gerador.ArquivoFormatoXML; true when no alert was recorded.
  bool GerarXml(bool ApenasTagsAplicacao);
  // The digits of infCFe.ID + "-cfe.xml".
  std::string ObterNomeArquivo() const;

 private:
  bool FApenasTagsAplicacao = false;
  bool Completo() const { return !FApenasTagsAplicacao; }
  void GerarInfCFe();
  void GerarIde();
  void GerarEmit();
  void GerarDest();
  void GerarEntrega();
  void GerarDet();
  void GerarProd(TDetCollectionItem& item);
  void GerarImposto(const TDetCollectionItem& item);
  void GerarICMS(const TICMS& icms);
  void GerarPIS(const TPIS& pis);
  void GerarPISST(const TPISST& pisst);
  void GerarCOFINS(const TCOFINS& cofins);
  void GerarCOFINSST(const TCOFINSST& cofinsst);
  void GerarISSQN(const TISSQN& issqn);
  void GerarTotal();
  void GerarPgto();
  void GerarInfAdic();
};

// A Signature block is written by this rule when the document's signature holds these values.
bool DeveGerarAssinatura(TfscTagAssinatura regra, const TSignature& assinatura);
// The tax authority's observations, with their count and name alerts under the given identifiers.
void GerarObsFisco(TGerador& gerador, const TobsFiscoCollection& lista, const char* idContagem, const char* idGrupo,
                   const char* idTexto);
// The Signature block after the document by the rule, its URI the digits of the document's key.
void GerarAssinatura(TGerador& gerador, TfscTagAssinatura regra, TSignature& assinatura, const std::string& id);
// A group's start tag with one attribute, its value made XML-safe.
std::string TagComAtributo(const std::string& tag, const std::string& atributo, const std::string& valor,
                           const TGerador& gerador);

}  // namespace cfe
