#pragma once
// A DTO of the generic table layer whose properties are named after their columns with the first letter
// upper-cased (idMovimentacao is IdMovimentacao); the helpers create the field objects in column order.
#include <string>

#include "persistence/custom_field.h"
#include "persistence/dto.h"

class TTabelaDto : public TDto {
 protected:
  static std::string Propriedade(const std::string& coluna);

  TStringField* Texto(const std::string& coluna, const std::string& rotulo = "", TKeyField chave = TKeyField::Normal,
                      const std::string& padrao = "", int32_t tamanho = -1) {
    return AddField<TStringField>(Propriedade(coluna), coluna, rotulo, chave, padrao, tamanho);
  }
  TIntegerField* Inteiro(const std::string& coluna, const std::string& rotulo = "") {
    return AddField<TIntegerField>(Propriedade(coluna), coluna, rotulo, TKeyField::Normal, 0);
  }
  TInt64Field* Inteiro64(const std::string& coluna, const std::string& rotulo = "",
                         TKeyField chave = TKeyField::Normal) {
    return AddField<TInt64Field>(Propriedade(coluna), coluna, rotulo, chave, 0);
  }
  TCurrencyField* Valor(const std::string& coluna, const std::string& rotulo = "") {
    return AddField<TCurrencyField>(Propriedade(coluna), coluna, rotulo, 2, Currency(0), TKeyField::Normal);
  }
  TDateField* Data(const std::string& coluna, const std::string& rotulo = "") {
    return AddField<TDateField>(Propriedade(coluna), coluna, rotulo, TKeyField::Normal, 0);
  }
  TTimeField* Hora(const std::string& coluna) {
    return AddField<TTimeField>(Propriedade(coluna), coluna, "", TKeyField::Normal, 0);
  }
};
