#pragma once
// TlstCategorias: the list of categorias over the data module's zqCategorias; its record form is TfchCategorias.
#include "registry/forms/lst_descricao.h"

class TlstCategorias : public TlstDescricao {
  Q_OBJECT

 public:
  TlstCategorias();
};
