/*
 * Registers the columns of the two records, each with an automatically numbered key; the other
 * fields are plain or joined.
 */
#include "entities/grade_dto.h"

TGradeDto::TGradeDto() {
  IdGrade = AddField<TInt64Field>("IdGrade", "idGrade", "", TKeyField::AutoInc, 0);
  IdProduto = AddField<TInt64Field>("IdProduto", "idProduto", "", TKeyField::Normal, 0);
  Nome = AddField<TStringField>("Nome", "nome", "", TKeyField::Normal, "", -1);
  // ForeignField marks a value that comes from the table joined in TGradeBlo's selection and not
  // from grade itself.
  Estoque = AddField<TCurrencyField>("Estoque", "estoque", "", 3, Currency(), TKeyField::ForeignField);
}

TItensGradeDto::TItensGradeDto() {
  IdItensGrade = AddField<TInt64Field>("IdItensGrade", "idItensGrade", "", TKeyField::AutoInc, 0);
  IdMovimentacaoItem = AddField<TInt64Field>("IdMovimentacaoItem", "idMovimentacaoItem", "", TKeyField::Normal, 0);
  IdGrade = AddField<TInt64Field>("IdGrade", "idGrade", "", TKeyField::Normal, 0);
  Grade = AddField<TStringField>("Grade", "grade", "", TKeyField::ForeignField, "", -1);
  Qtde = AddField<TIntegerField>("Qtde", "qtde", "", TKeyField::Normal, 0);
}
