/*
 * Connects the sale layer's service interface to the stock class and the Qt entry dialog. The
 * manual entry is an adapter that owns its dialog, so the caller sets it up, runs Executar and
 * reads product, price, surcharge and discount while the adapter still exists.
 */
#include "sale/forms/servicos_venda_balcao_qt.h"

#include <QApplication>

#include "sale/estoque.h"
#include "sale/forms/escolhedor_qt.h"
#include "sale/forms/frm_entrada_manual.h"

namespace {

class TEntradaManualQt : public IEntradaManual {
 public:
  TEntradaManualQt() : fDialogo(QApplication::activeWindow()) {}
  void SetConector(db::TConnection& conector) override { fDialogo.SetConector(conector); }
  void SetAlterarValor(bool valor) override { fDialogo.SetAlterarValor(valor); }
  bool Executar() override { return fDialogo.exec() == QDialog::Accepted; }
  TProdutoDto* Produto() const override { return fDialogo.Produto(); }
  TPrecoDto* Preco() const override { return fDialogo.Preco(); }
  Currency ValorAcrecimo() const override { return fDialogo.ValorAcrecimo(); }
  Currency ValorDesconto() const override { return fDialogo.ValorDesconto(); }

 private:
  TfrmEntradaManual fDialogo;
};

}  // namespace

std::unique_ptr<TProdutoDto> TServicosVendaBalcao::GetSaida(db::TConnection& conector, const std::string& codigo) {
  // The owner window is looked up at each call, so it is the window active at that moment.
  return TEstoque::GetInstance(DonoJanela(QApplication::activeWindow()), conector).GetSaida(codigo);
}

std::unique_ptr<IEntradaManual> TServicosVendaBalcao::CriarEntradaManual() {
  return std::make_unique<TEntradaManualQt>();
}

bool TServicosVendaBalcao::VerificarEstoqueComposicao(const std::string& idProduto, Currency quantidade) {
  // The leading :: picks the free function; without it the method would call itself without end.
  return ::VerificarEstoqueComposicao(idProduto, quantidade);
}
