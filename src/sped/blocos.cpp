/*
 * Frames the lines of GerarRegistros, settling the opening indicator last.
 */
#include "sped/blocos.h"

namespace efd {

const TBaseEFD& TBlocoMoldura::GetStrings() {
  Limpar();
  Passo(fBloco + "001");
  Gerar001();
  GerarRegistros();
  Passo(fBloco + "990");
  Gerar990();
  Ajustar001();
  return *this;
}

}  // namespace efd
