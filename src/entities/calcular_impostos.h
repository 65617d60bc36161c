#pragma once
// The taxes of one document item: subtotal, item total, and base and value of PIS, COFINS, IPI, the three FCP
// kinds, ICMS and ICMS ST. It ignores the situation codes: the caller decides which values it keeps.
#include <string>

#include "base/empresa.h"
#include "platform/db/query_dataset.h"
#include "platform/rtl/currency.h"

enum TRegraCalculo { rcArredondamento = 0, rcTruncamento = 1 };

class TcalcularImpostos {
 public:
  TcalcularImpostos() = default;
  TcalcularImpostos(const TcalcularImpostos&) = delete;
  TcalcularImpostos& operator=(const TcalcularImpostos&) = delete;

  // Each refusal raises EParamError and leaves the calculator unchanged.
  void SetQtde(Currency value);  // greater than zero
  void SetValorUnit(Currency value);
  void SetValorDesconto(Currency value);
  void SetValorSeguro(Currency value);
  void SetValorOutrasDespesas(Currency value);
  // Mode and value together: a refused value stores neither.
  void SetFrete(int32_t modalidade, Currency value);
  // "C" truncates the subtotal; any other text, "c" included, rounds it.
  void SetRegraCalculo(const std::string& value);

  TRegraCalculo RegraCalculo() const { return fRegraCalculo; }
  void SetRegraCalculo(TRegraCalculo value) { fRegraCalculo = value; }

  Currency Qtde() const { return fQtde; }
  Currency ValorUnit() const { return fValUn; }
  Currency ValorDesconto() const { return fDesconto; }
  Currency ValorSeguro() const { return fSeguro; }
  Currency ValorOutrasDespesas() const { return fOutrDesp; }
  int32_t ModFrete() const { return fModFrete; }
  Currency Frete() const { return fFrete; }

  impostos::TICMS& ICMS() { return fIcms; }
  impostos::TICMSST& ICMSST() { return fIcmsSt; }
  impostos::TPisCofinsIpi& PIS() { return fPis; }
  impostos::TPisCofinsIpi& COMFINS() { return fCofins; }
  impostos::TPisCofinsIpi& IPI() { return fIpi; }
  impostos::TFCP& FCP() { return fFCP; }
  impostos::TFCP& FCPST() { return fFCPST; }
  impostos::TFCP& FCPSTRet() { return fFCPSTRet; }

  // Fills BC and Valor of the holders from the inputs and rates as they are now; validates nothing.
  void Calcular();
  // Quantity times unit value, rounded or truncated to cents by the rule.
  Currency GetSubTotal() const;
  // Subtotal - discount + other expenses + freight (whatever the freight mode); insurance stays out.
  Currency GetTotal() const;
  // Zeroes quantity, unit value and every number of the holders, and empties the ICMS CST; discount,
  // insurance, other expenses, freight, its mode, the rule and the PIS, COFINS and IPI CSTs stay.
  void Limpar();

 private:
  Currency fQtde;
  Currency fValUn;
  Currency fOutrDesp;
  Currency fSeguro;
  Currency fDesconto;
  int32_t fModFrete = 0;
  Currency fFrete;
  impostos::TICMS fIcms;
  impostos::TICMSST fIcmsSt;
  impostos::TPisCofinsIpi fPis;
  impostos::TPisCofinsIpi fCofins;
  impostos::TPisCofinsIpi fIpi;
  impostos::TFCP fFCPST;
  impostos::TFCP fFCP;
  impostos::TFCP fFCPSTRet;
  TRegraCalculo fRegraCalculo = rcArredondamento;
};

// The inputs of a document item row: quantity, unit value, discount, insurance, other expenses, the freight with
// the movement's freight mode, the ICMS and ICMS ST percentages and the rates.
void CarregarItem(TcalcularImpostos& calculo, db::TQueryDataSet& itens, int32_t modFrete);
