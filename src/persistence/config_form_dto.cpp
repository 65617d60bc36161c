/*
 * Registers the columns of config_form as field objects, whose key kinds decide which ones the
 * default SELECT names.
 */
#include "persistence/config_form_dto.h"

TConfigFormDto::TConfigFormDto() {
  IdConfigForm = AddField<TIntegerField>("IdConfigForm", "idConfigForm", "", TKeyField::AutoInc, 0);
  Modulo = AddField<TStringField>("Modulo", "modulo", "", TKeyField::Normal, "", -1);
  IdOperador = AddField<TIntegerField>("IdOperador", "idOperador", "", TKeyField::Normal, 0);
  // ForeignField keeps this column out of the default SELECT, so a query must supply it; -1 leaves
  // the text uncut.
  Operador = AddField<TStringField>("Operador", "operador", "", TKeyField::ForeignField, "", -1);
  Form = AddField<TStringField>("Form", "form", "", TKeyField::Normal, "", -1);
  Objeto = AddField<TStringField>("Objeto", "objeto", "", TKeyField::Normal, "", -1);
  Config = AddField<TStringField>("Config", "config", "", TKeyField::Normal, "", -1);
}
