#pragma once
// TlstMarcas: the list of marcas over the data module's zqMarcas; its record form is TfchMarcas.
#include "registry/forms/lst_descricao.h"

class TlstMarcas : public TlstDescricao {
  Q_OBJECT

 public:
  TlstMarcas();
};
