/*
 * Gives the persistence tests small concrete DTOs to work on: one without fields, one with a broad
 * mix of field kinds and one with just an enum field. The constructors create the fields through
 * AddField and keep the returned pointers in public members, so a test can reach a field directly.
 * A counter of live objects lets tests check that DTOs are freed.
 */
#pragma once
// DTOs the persistence tests share.
#include <array>
#include <string>
#include <string_view>

#include "persistence/custom_field.h"
#include "persistence/dto.h"

enum class TTipoTeste : uint8_t { Nenhum, Dinheiro, Cheque };

// Names follow the enumerators' order: Cheque has the value 2 and stands at position 2. A new
// enumerator needs its name at the same position and a larger array.
template <>
struct TEnumNames<TTipoTeste> {
  static constexpr std::array<std::string_view, 3> Names{"Nenhum", "Dinheiro", "Cheque"};
};

// A DTO without fields, as the parent of fields made one by one.
class TBareDto : public TDto {
 public:
  std::string GetTableName() const override { return "teste"; }
};

// One field of every kind.
class TPessoaTesteDto : public TDto {
 public:
  TPessoaTesteDto() {
    IdPessoa = AddField<TIntegerField>("IdPessoa", "idPessoa", "", TKeyField::AutoInc, 0);
    RazaoSocial = AddField<TStringField>("RazaoSocial", "razaoSocial", "Razão social", TKeyField::Normal, "", -1);
    DtNascimento = AddField<TDateField>("DtNascimento", "dtNascimento", "", TKeyField::Normal, 0);
    Ativo = AddField<TBooleanField>("Ativo", "ativo", "Ativo", TKeyField::Normal, false);
    LimiteCredito = AddField<TCurrencyField>("LimiteCredito", "limiteCredito", "Limite", 2, Currency(0),
                                             TKeyField::Normal);
    Codigo = AddField<TInt64Field>("Codigo", "codigo", "", TKeyField::Normal, 0);
    Hora = AddField<TTimeField>("Hora", "hora", "", TKeyField::Normal, 0);
    Momento = AddField<TDateTimeField>("Momento", "momento", "", TKeyField::Normal, 0);
    Tipo = AddField<TEnumField<TTipoTeste>>("Tipo", "tipo", "Tipo", TKeyField::Normal, TTipoTeste::Nenhum, 10);
    // Counted last: if an AddField threw, the destructor would not run, and the count would still
    // be right.
    ++alive;
  }
  ~TPessoaTesteDto() override { --alive; }
  std::string GetTableName() const override { return "pessoas"; }

  // DTOs of this class not yet freed.
  static inline int alive = 0;

  // Set in the constructor and not deleted by this class, whose destructor only lowers the count.
  TIntegerField* IdPessoa;
  TStringField* RazaoSocial;
  TDateField* DtNascimento;
  TBooleanField* Ativo;
  TCurrencyField* LimiteCredito;
  TInt64Field* Codigo;
  TTimeField* Hora;
  TDateTimeField* Momento;
  TEnumField<TTipoTeste>* Tipo;
};

class TEnumOnlyDto : public TDto {
 public:
  TEnumOnlyDto() {
    Tipo = AddField<TEnumField<TTipoTeste>>("Tipo", "tipo", "Tipo", TKeyField::Normal, TTipoTeste::Nenhum, 10);
  }
  std::string GetTableName() const override { return "tipos"; }
  TEnumField<TTipoTeste>* Tipo;
};
