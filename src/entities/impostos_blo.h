#pragma once
// TImpostosBlo: the tax rules with three named selections beside the generic operations. Callers rely on the
// texts "diverge de um" (a CFOP without a rule of its own) and "diverge de dois". Nothing is raised.
#include <cstdint>
#include <string>

#include "entities/impostos_dto.h"
#include "persistence/blo.h"

class TImpostosBlo : public TBLO<TImpostosDto> {
 public:
  using TBLO<TImpostosDto>::TBLO;

  // The one rule of the CFOP, owned by the caller; none or several rows fail.
  TReturnCustom<TImpostosDto*> SelectByCfop(const std::string& aCodCfop);
  // Up to two rules, the entry ("E") before the exit ("S"); more fail and still carry the list.
  TReturnObjLstDto<TImpostosDto> SelectByGrupo(int32_t aCodGrupo);
  TReturnObjLstDto<TImpostosDto> SelectByNcm(const std::string& aCodNcm);

 private:
  TReturnObjLstDto<TImpostosDto> SelectPar(const std::string& coluna, const Variant& valor);
  std::string Divergencia(const char* quantidade) const;
};
