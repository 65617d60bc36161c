/*
 * Lists a nature of operation's CFOPs by turning the given digits into a LIKE prefix: "5" is bound
 * as "5%", and an empty text as "%", which matches every non-null code.
 */
#include "entities/cfops_blo.h"

#include "base/text_routines.h"

std::vector<std::string> TCfopsBlo::ListaDaNatOp(int32_t idNatOp, const std::string& inicio) {
  return ListaCodigoDescricao(fConector,
                              "SELECT codCFOP, descricao FROM cfops WHERE codCFOP LIKE :inicio AND idNatOp = :idNatOp "
                              "ORDER BY codCFOP",
                              "codCFOP", "descricao", {}, false,
                              {{"inicio", Variant(inicio + "%")}, {"idNatOp", Variant(idNatOp)}});
}
