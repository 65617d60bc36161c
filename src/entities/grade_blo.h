#pragma once
// The business objects of the grade tables: the generic operations, with a default selection that carries the
// joined column, so every read fills it.
#include <cstdint>
#include <string>
#include <vector>

#include "entities/grade_dto.h"
#include "persistence/blo.h"

class TGradeBlo : public TBLO<TGradeDto> {
 public:
  using TBLO<TGradeDto>::TBLO;
  // The generic selection with the variant's stock (null, so zero, without an estoque_grade row).
  std::vector<std::string> GetDefaultSelect() override;
};

class TItensGradeBlo : public TBLO<TItensGradeDto> {
 public:
  using TBLO<TItensGradeDto>::TBLO;
  // The generic selection with the variant's name (empty when the variant is gone).
  std::vector<std::string> GetDefaultSelect() override;
  // The variant rows of one document item, in the order the server gives them; never raises.
  TReturnObjLstDto<TItensGradeDto> SelectByIdMovimentacaoItem(int64_t aValue);
};
