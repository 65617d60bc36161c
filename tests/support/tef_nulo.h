#pragma once
// A TEF service that approves everything and answers empty data; tests override the operations they watch.
#include <string>
#include <vector>

#include "database/tef_service.h"

namespace testsupport {

// Overrides are public except LerComprovante, which derived classes can still replace.
class TTefNulo : public ATEF {
 public:
  bool InicializaDia() override { return true; }
  bool FinalizaDia() override { return true; }
  bool EfetuaTransacao(const TTransacao&) override { return true; }
  bool Confirmacao(TTipoTransacao, const std::string&) override { return true; }
  bool FinalizaTransacao() override { return true; }
  bool CancelarOperacao() override { return true; }
  // Empty braces return a value-initialised result, here and in the other data getters.
  Currency GetDesconto() override { return {}; }
  TDadosNFCe GetDadosNFCe() override { return {}; }
  bool CancelamentoPagamento(const std::string&) override { return true; }
  bool TransacaoResumoVendas(const std::string&) override { return true; }
  bool ConsultaParcelas(const std::string&) override { return true; }
  bool ReimpressaoCupom() override { return true; }
  bool IdentificacaoAutomacaoComercial(const std::string&, const std::string&) override { return true; }
  bool TransacaoResgatePremio(int, const std::string&) override { return true; }
  std::vector<std::string> GetImpressao(const std::string&) override { return {}; }
  // False because this asks about a state rather than success: nothing is ever waiting on the
  // pinpad.
  bool AguardandoPinpad() override { return false; }

 protected:
  std::string LerComprovante() override { return {}; }
};

}  // namespace testsupport
