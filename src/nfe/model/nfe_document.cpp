/*
 * Implements the parts of the NF-e document that need more than field access: the version
 * attribute, the fuel text, deep copying and loading from XML. TNFe::Assign copies group by group
 * through each group's own Assign, while SetXMLString lets a reader fill the note.
 */
#include "nfe/model/nfe_document.h"

#include <cstdio>
#include <string_view>

#include "dfe/fsc_conversao_lookup.h"
#include "dfe/text_number.h"
#include "nfe/model/nfe_reader.h"

namespace nfe {

namespace {

constexpr std::string_view kTiposCombustivel[] = {
    "01 - ALCOOL",
    "02 - GASOLINA",
    "03 - DIESEL",
    "04 - GASOGENIO",
    "05 - GAS METANO",
    "06 - ELETRICO/FONTE INTERNA",
    "07 - ELETRICO/FONTE EXTERNA",
    "08 - GASOL/GAS NATURAL COMBUSTIVEL",
    "09 - ALCOOL/GAS NATURAL COMBUSTIVEL",
    "10 - DIESEL/GAS NATURAL COMBUSTIVEL",
    "11 - VIDE/CAMPO/OBSERVACAO",
    "12 - ALCOOL/GAS NATURAL VEICULAR",
    "13 - GASOLINA/GAS NATURAL VEICULAR",
    "14 - DIESEL/GAS NATURAL VEICULAR",
    "15 - GAS NATURAL VEICULAR",
    "16 - ALCOOL/GASOLINA",
    "17 - GASOLINA/ALCOOL/GAS NATURAL",
    "18 - GASOLINA/ELETRICO"};

}  // namespace

std::string TInfNFe::VersaoStr() const {
  // A version that is zero or negative is written as 2.00; otherwise two decimals are forced, so
  // 3.1 becomes versao="3.10".
  if (FVersao <= 0) return "versao=\"2.00\"";
  char texto[32];
  std::snprintf(texto, sizeof texto, "%.2f", FVersao);
  return "versao=\"" + std::string(texto) + "\"";
}

void TInfNFe::Assign(const TInfNFe& Source) {
  ID = Source.ID;
  FVersao = Source.Versao();
}

std::string TveicProd::CombDescricao() const {
  const std::string digitos = TextoNumerico(tpComb) ? std::string(tpComb) : "";
  // std::stoi throws on empty text and on overflow; at most nine digits always fit an int. Code 0
  // then leads to tpComb being returned unchanged.
  const int codigo = digitos.empty() || digitos.size() > 9 ? 0 : std::stoi(digitos);
  const std::string texto = codigo >= 1 ? TextoDaTabela(codigo - 1, kTiposCombustivel) : "";
  return texto.empty() ? tpComb : texto;
}

void TNFe::Assign(const TPersistent& Source) {
  const auto* origem = dynamic_cast<const TNFe*>(&Source);
  // The copy below reads through origem, so AssignError must not return.
  if (origem == nullptr) AssignError(Source);
  if (origem == this) return;
  // A group added to TNFe needs its line here, or copies keep the target's old content.
  infNFe.Assign(origem->infNFe);
  Ide.Assign(origem->Ide);
  Emit.Assign(origem->Emit);
  Avulsa.Assign(origem->Avulsa);
  Dest.Assign(origem->Dest);
  Retirada.Assign(origem->Retirada);
  Entrega.Assign(origem->Entrega);
  autXML.Assign(origem->autXML);
  Det.Assign(origem->Det);
  Total.Assign(origem->Total);
  Transp.Assign(origem->Transp);
  Cobr.Assign(origem->Cobr);
  pag.Assign(origem->pag);
  infIntermed.Assign(origem->infIntermed);
  InfAdic.Assign(origem->InfAdic);
  exporta.Assign(origem->exporta);
  compra.Assign(origem->compra);
  cana.Assign(origem->cana);
  infNFeSupl.Assign(origem->infNFeSupl);
  signature.Assign(origem->signature);
  procNFe.Assign(origem->procNFe);
  infRespTec.Assign(origem->infRespTec);
}

void TNFe::SetXMLString(const std::string& XML) {
  TNFeR leitor(this);
  // Arquivo receives the XML text itself and must be set before LerXml.
  leitor.Arquivo = XML;
  leitor.LerXml();
}

}  // namespace nfe
