#pragma once
// TConfigFormBlo: the grid layouts of config_form, read with the operator's display name.
#include <cstdint>
#include <string>
#include <vector>

#include "persistence/blo.h"
#include "persistence/config_form_dto.h"

// The product code under which this program keeps its layouts.
inline constexpr const char* kModuloConfigForm = "VLMR";

class TConfigFormBlo : public TBLO<TConfigFormDto> {
 public:
  using TBLO<TConfigFormDto>::TBLO;

  // The generic SELECT with the operator's display name joined from acesso_operadores.
  std::vector<std::string> GetDefaultSelect() override;
  // The layouts of this product for the operator, the window and the grid; every value bound.
  TReturnObjLstDto<TConfigFormDto> Select(int32_t idOperador, const std::string& form, const std::string& objeto);
};
