#pragma once
// TfchMarcas: the record form of one row of marcas on the data module's zqMarcas.
#include "registry/forms/fch_descricao.h"

class TfchMarcas : public TfchDescricao {
  Q_OBJECT

 public:
  TfchMarcas();
};
