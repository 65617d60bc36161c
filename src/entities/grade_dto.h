#pragma once
// The variants (grades) of a product, and the quantity of one variant in one document item. The joined
// columns (a variant's stock, an item row's variant name) are read only.
#include <string>

#include "persistence/custom_field.h"
#include "persistence/dto.h"

class TGradeDto : public TDto {
 public:
  TGradeDto();
  std::string GetTableName() const override { return "grade"; }

  TInt64Field* IdGrade;
  TInt64Field* IdProduto;
  TStringField* Nome;
  TCurrencyField* Estoque;  // from estoque_grade
};

class TItensGradeDto : public TDto {
 public:
  TItensGradeDto();
  std::string GetTableName() const override { return "itens_grade"; }

  TInt64Field* IdItensGrade;
  TInt64Field* IdMovimentacaoItem;
  TInt64Field* IdGrade;
  TStringField* Grade;  // the variant's name, from grade
  TIntegerField* Qtde;
};
