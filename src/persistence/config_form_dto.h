#pragma once
// TConfigFormDto: one row of config_form, a grid layout kept per product, operator, window and grid.
#include <string>

#include "persistence/custom_field.h"
#include "persistence/dto.h"

class TConfigFormDto : public TDto {
 public:
  TConfigFormDto();
  std::string GetTableName() const override { return "config_form"; }

  TIntegerField* IdConfigForm;
  TStringField* Modulo;
  TIntegerField* IdOperador;
  // The operator's display name, brought by the join of the business object's SELECT; never written.
  TStringField* Operador;
  TStringField* Form;
  TStringField* Objeto;
  TStringField* Config;
};
