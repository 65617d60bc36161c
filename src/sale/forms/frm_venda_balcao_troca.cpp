// The counter-sale window's exchange of goods: the letter "T" opens the exchange form on the window's sale, and
// the new goods it put into the sale become the sale in progress.
#include <QPushButton>

#include "base/dialogs.h"
#include "entities/venda_dto.h"
#include "sale/forms/frm_troca_mercadoria.h"
#include "sale/forms/frm_venda_balcao.h"
#include "sale/venda.h"

void TfrmVendaBalcao::Troca() {
  if (bVendaAberta) {
    Mensagem("Finalize a venda atual antes de realizar uma Troca de Mercadoria", Caption(), MB_ICONINFORMATION);
    return;
  }
  {
    TfrmTrocaMercadoria troca(this, Venda());
    troca.exec();
  }
  if (Venda().GetDados().Itens.Count() == 0) return;
  // The exchange brings no surcharge or discount of its own.
  MostrarVenda(false);
  btnGravar->setVisible(!AutoFechar);
}
