#pragma once
// TfchCategorias: the record form of one row of categorias on the data module's zqCategorias.
#include "registry/forms/fch_descricao.h"

class TfchCategorias : public TfchDescricao {
  Q_OBJECT

 public:
  TfchCategorias();
};
