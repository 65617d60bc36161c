#pragma once
// TlstNaturezaOperacao: the list of natures of operation over the data module's zqNatOp, opened from the
// menu's "Natureza de Operação"; its record form is TfchNaturezaOperacao.
#include "registry/forms/lst_descricao.h"

class TlstNaturezaOperacao : public TlstDescricao {
  Q_OBJECT

 public:
  TlstNaturezaOperacao();
};
