#pragma once
// The chooser of the windows: the product list in the lookup dialog TlstAuxiliar, the stock locations in
// TfrmTabelaEstoque, parented to the asking window (none: the active window).
#include <memory>

#include "sale/escolha.h"

class QWidget;

class TEscolhedorQt : public IEscolhedor {
 public:
  std::unique_ptr<IEscolha> Criar(const TPedidoEscolha& pedido) override;
};

// The opaque handle of a window, and back.
TDonoJanela* DonoJanela(QWidget* janela);
QWidget* JanelaDoDono(TDonoJanela* dono);
