/*
 * Copies a protocol record field by field, so a field added to the class must be added here too or
 * copies will lack it.
 */
#include "fiscal/nfe/model/proc_nfe.h"

namespace nfe {

void TProcNFe::Assign(const TPersistent& Source) {
  const auto* origem = dynamic_cast<const TProcNFe*>(&Source);
  // AssignError must not return, because the lines below dereference origem, which is null for any
  // other type.
  if (origem == nullptr) AssignError(Source);
  if (origem == this) return;
  PathNFe = origem->PathNFe;
  PathRetConsReciNFe = origem->PathRetConsReciNFe;
  PathRetConsSitNFe = origem->PathRetConsSitNFe;
  tpAmb = origem->tpAmb;
  verAplic = origem->verAplic;
  chNFe = origem->chNFe;
  dhRecbto = origem->dhRecbto;
  nProt = origem->nProt;
  digVal = origem->digVal;
  cStat = origem->cStat;
  xMotivo = origem->xMotivo;
  Versao = origem->Versao;
  cMsg = origem->cMsg;
  xMsg = origem->xMsg;
  XML_NFe = origem->XML_NFe;
  XML_prot = origem->XML_prot;
}

}  // namespace nfe
