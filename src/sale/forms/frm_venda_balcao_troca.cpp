// The counter-sale window's exchange of goods: the letter "T" opens the exchange form on the window's sale, and
// the new goods it put into the sale become the sale in progress.
#include <QPushButton>
#include <QStandardItemModel>

#include "base/dialogs.h"
#include "base/forms/edit_ex.h"
#include "database/program_state.h"
#include "entities/pessoa_dto.h"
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
  MostrarVendaTroca();
}

void TfrmVendaBalcao::MostrarVendaTroca() {
  const TVendaDto& venda = Venda().GetDados();
  if (venda.Itens.Count() == 0) return;
  cdsItens->removeRows(0, cdsItens->rowCount());
  for (int32_t i = 0; i < venda.Itens.Count(); ++i) {
    AdicionarLinha(*venda.Itens[i], i);
    // The exchange brings no surcharge or discount of its own.
    cdsItens->item(cdsItens->rowCount() - 1, ciVAcrescimo)->setText({});
    cdsItens->item(cdsItens->rowCount() - 1, ciVDesconto)->setText({});
  }
  auto texto = [](TEditEx* e, const std::string& valor) { e->setText(QString::fromStdString(valor)); };
  if (const TPessoaDto* cliente = venda.Cliente) {
    texto(edtNome, cliente->Razaosocial);
    texto(edtCpfCnpj, cliente->Cpfcnpj);
    texto(edtCidade, cliente->Cidade);
    texto(edtUF, cliente->Uf);
    texto(EdtBairro, cliente->Bairro);
    texto(edtLogradouro, cliente->Logradouro);
    texto(edtNumero, cliente->Numero);
  }
  texto(edtObservacao, venda.Obs);
  texto(edtVale, venda.Vale != 0 ? std::to_string(venda.Vale) : std::string());
  AtualizarTotais();
  bVendaAberta = true;
  VendaEmAndamento = true;
  BloquearCamposCliente(false, false);
  btnGravar->setVisible(!AutoFechar);
  AtualizarAviso();
  for (TPanel* p : findChildren<TPanel*>()) p->MakeRounded();
}
