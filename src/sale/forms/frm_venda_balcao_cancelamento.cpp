// TfrmVendaBalcao: cancelling the sale in progress or a previous one, and reprinting a previous receipt.
#include "database/data_module.h"
#include "sale/forms/frm_cupons_recentes.h"
#include "sale/forms/frm_venda_balcao.h"

namespace {

// Adapter through which the cancellation logic reaches the window without knowing its class. It
// holds the window by reference and keeps no data of its own, so the window has to outlive it.
class TJanelaCancelamentoQt : public IJanelaCancelamento {
 public:
  explicit TJanelaCancelamentoQt(TfrmVendaBalcao& janela) : fJanela(janela) {}
  TVenda& Venda() override { return fJanela.Venda(); }
  std::string Caption() const override { return fJanela.Caption(); }
  TTipoEmissaoDocumento TipoEmissao() const override { return fJanela.TipoEmissao(); }
  std::optional<TCFeVinculado> CFeVinculado() const override { return fJanela.Finalizacao().CFeVinculado(); }
  std::optional<TCupomEscolhido> EscolherCupomCancelamento(TTipoEmissaoDocumento tipo) override {
    TfrmCancelamentoCFe lista(&fJanela);
    return Escolher(lista, tipo);
  }
  std::optional<TCupomEscolhido> EscolherCupomReimpressao(TTipoEmissaoDocumento tipo) override {
    TfrmReimprimirCFe lista(&fJanela);
    return Escolher(lista, tipo);
  }
  void LimparTela() override { fJanela.LimparTela(true); }

 private:
  // Both receipt lists run through the same steps: the connection and emission type are set before
  // exec, and the key and date are read after acceptance, while the caller's dialog still exists.
  // Closing the dialog in another way gives nullopt.
  static std::optional<TCupomEscolhido> Escolher(TfrmCuponsRecentes& lista, TTipoEmissaoDocumento tipo) {
    lista.SetConector(TConnectionFactory::GetInstance());
    lista.SetTipoEmissao(tipo);
    if (lista.exec() != QDialog::Accepted) return std::nullopt;
    return TCupomEscolhido{lista.Chave(), lista.Data()};
  }

  TfrmVendaBalcao& fJanela;
};

}  // namespace

// Built on first use and then reused. The adapter comes first because the cancellation object is
// constructed on a reference to it; the window owns both.
TCancelamentoVendaBalcao& TfrmVendaBalcao::Cancelamento() {
  if (!fCancelamento) {
    fJanelaCancelamento = std::make_unique<TJanelaCancelamentoQt>(*this);
    fCancelamento = std::make_unique<TCancelamentoVendaBalcao>(*fJanelaCancelamento, TConnectionFactory::GetInstance());
  }
  return *fCancelamento;
}

// The command is announced before the cancellation starts, so listeners get it even when
// CancelarVendaTela returns false; that result is dropped here.
void TfrmVendaBalcao::btnCancVendaClick() {
  emit Comando("CancelarVenda", {});
  CancelarVendaTela();
}

bool TfrmVendaBalcao::CancelarVendaTela() { return Cancelamento().CancelarVendaTela(); }
bool TfrmVendaBalcao::CancelarVendaAtual(bool perguntar) { return Cancelamento().CancelarVendaAtual(perguntar); }
bool TfrmVendaBalcao::CancelarVendaAnterior() { return Cancelamento().CancelarVendaAnterior(); }
void TfrmVendaBalcao::MarcarEnvioScanntech(int64_t idVenda) { Cancelamento().MarcarEnvioScanntech(idVenda); }
void TfrmVendaBalcao::ReimprimirVenda1Click() { Cancelamento().ReimprimirVenda(); }
