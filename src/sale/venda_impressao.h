#pragma once
// What the sale facade's printing reaches outside plain C++: the question form of the TEF receipts and the
// spooler exchange coupon (forms of sale/forms, installed by the program at start), and the receipt printer
// (the configured model; tests put their own in its place).
#include <functional>
#include <memory>
#include <string>

#include "devices/miniprinter/mini_impressora.h"

// The fields of the spooler exchange coupon.
struct TDadosCupomTroca {
  std::string Empresa;     // legal name and the CNPJ and phone line, one per line
  std::string InfoVenda;   // sale number with date and time
  std::string DataHora;    // the exchange deadline line
  std::string CodigoBarras;
};

class IFormulariosVenda {
 public:
  virtual ~IFormulariosVenda() = default;
  // TfrmReimprimir with that question; true for "Sim".
  virtual bool PerguntarReimpressao(const std::string& mensagem) = 0;
  // TCupomTrocaSpooler filled with the fields and printed.
  virtual void ImprimirCupomTroca(const TDadosCupomTroca& dados) = 0;
};

// The program's forms; none uninstalls them. Without forms the question answers "Não" and the spooler coupon
// raises, which the printing routine reports like any printer error.
void SetFormulariosVenda(std::shared_ptr<IFormulariosVenda> formularios);
IFormulariosVenda* FormulariosVenda();

using TFabricaMiniImpressora = std::function<std::unique_ptr<AMiniImpressora>()>;
// An empty function goes back to TMiniImpressoraFactory.
void SetFabricaMiniImpressora(TFabricaMiniImpressora fabrica);
// A connected printer of the configured model; nullptr for model 3.
std::unique_ptr<AMiniImpressora> CriarMiniImpressora();
