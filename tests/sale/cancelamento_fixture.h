#pragma once
// The counter-sale window as the cancellation tests script it.
#include <optional>
#include <string>
#include <vector>

#include "sale/cancelamento_venda_balcao.h"
#include "sale/venda.h"

namespace saletest {

// The counter-sale window as the cancellation sees it: the pick lists answer what the test set.
class TJanelaCancelamentoRoteirizada : public IJanelaCancelamento {
 public:
  explicit TJanelaCancelamentoRoteirizada(TVenda& v) : venda(v) {}
  TVenda& Venda() override { return venda; }
  std::string Caption() const override { return "Venda Balcão"; }
  TTipoEmissaoDocumento TipoEmissao() const override { return tipo; }
  std::optional<TCFeVinculado> CFeVinculado() const override { return cfe; }
  std::optional<TCupomEscolhido> EscolherCupomCancelamento(TTipoEmissaoDocumento t) override {
    listas.push_back("cancelamento:" + std::to_string(t));
    return escolhido;
  }
  std::optional<TCupomEscolhido> EscolherCupomReimpressao(TTipoEmissaoDocumento t) override {
    listas.push_back("reimpressao:" + std::to_string(t));
    return escolhido;
  }
  void LimparTela() override {
    ++limpezas;
    venda.NewVenda();
  }

  TVenda& venda;
  TTipoEmissaoDocumento tipo = dNaoFiscal;
  std::optional<TCFeVinculado> cfe;
  std::optional<TCupomEscolhido> escolhido;
  std::vector<std::string> listas;
  int limpezas = 0;
};

}  // namespace saletest
