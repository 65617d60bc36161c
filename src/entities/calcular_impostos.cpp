/*
 * Computes the taxes of one item in two phases: the setters and CarregarItem store inputs and
 * rates, then Calcular writes base and value into the tax holders. Calcular does not run by
 * itself, so the holders keep their earlier results after an input changes, while GetSubTotal and
 * GetTotal are computed anew on each call. Amounts are rounded to cents at each base and each tax,
 * not once at the end.
 */
#include "entities/calcular_impostos.h"

#include "entities/calculo.h"
#include "platform/rtl/exception.h"

namespace {

Currency Round2(long double value) {
  return Currency::FromDouble(TCalculo::Arredondamento(static_cast<double>(value), -2));
}

// rate / 100 x base, rounded to cents.
Currency Aplicar(Currency aliquota, Currency base) {
  return Round2(aliquota.ToLongDouble() / 100.0L * base.ToLongDouble());
}

void NaoNegativo(Currency value, const char* mensagem) {
  if (value < Currency()) throw EParamError(mensagem);
}

}  // namespace

void TcalcularImpostos::SetQtde(Currency value) {
  if (value <= Currency()) throw EParamError("A quantidade deve ser maior que zero.");
  fQtde = value;
}

void TcalcularImpostos::SetValorUnit(Currency value) {
  NaoNegativo(value, "O valor unitário deve ser maior ou igual a ZERO.");
  fValUn = value;
}

void TcalcularImpostos::SetValorDesconto(Currency value) {
  NaoNegativo(value, "O valor do desconto deve ser maior ou igual a ZERO.");
  fDesconto = value;
}

void TcalcularImpostos::SetValorSeguro(Currency value) {
  NaoNegativo(value, "O valor do seguro deve ser maior ou igual a ZERO.");
  fSeguro = value;
}

void TcalcularImpostos::SetValorOutrasDespesas(Currency value) {
  NaoNegativo(value, "O valor de outras despesas deve ser maior ou igual a ZERO.");
  fOutrDesp = value;
}

void TcalcularImpostos::SetFrete(int32_t modalidade, Currency value) {
  NaoNegativo(value, "O valor do frete deve ser maior ou igual a ZERO.");
  // Both fields are written only after the check, so mode and value cannot come from different
  // calls.
  fModFrete = modalidade;
  fFrete = value;
}

void TcalcularImpostos::SetRegraCalculo(const std::string& value) {
  fRegraCalculo = value == "C" ? rcTruncamento : rcArredondamento;
}

Currency TcalcularImpostos::GetSubTotal() const {
  // The rule matters only beyond the cents: 3 x 0.3333 = 0.9999 gives 1.00 rounded and 0.99
  // truncated.
  const double bruto = static_cast<double>(fQtde.ToLongDouble() * fValUn.ToLongDouble());
  const double cortado =
      fRegraCalculo == rcTruncamento ? TCalculo::Truncamento(bruto, -2) : TCalculo::Arredondamento(bruto, -2);
  return Currency::FromDouble(cortado);
}

Currency TcalcularImpostos::GetTotal() const { return GetSubTotal() - fDesconto + fOutrDesp + fFrete; }

void TcalcularImpostos::Calcular() {
  auto liquido = [&] { return GetSubTotal() - fDesconto; };
  // The base is the subtotal less discount, without freight, insurance or other expenses. A zero
  // rate still writes the base, with a zero value, unlike fcp below.
  auto simples = [&](impostos::TPisCofinsIpi& tributo) {
    tributo.BC = liquido();
    tributo.Valor = Aplicar(tributo.Aliquota, tributo.BC);
  };
  // A holder without rate keeps what it had.
  auto fcp = [&](impostos::TFCP& tributo) {
    if (tributo.Aliquota <= Currency()) return;
    tributo.BC = liquido();
    tributo.Valor = Aplicar(tributo.Aliquota, tributo.BC);
  };
  simples(fPis);
  simples(fCofins);
  simples(fIpi);
  fcp(fFCP);
  fcp(fFCPST);
  fcp(fFCPSTRet);

  // Freight enters the ICMS and ICMS ST bases only under mode 0; GetTotal adds it under every
  // mode.
  const Currency frete = fModFrete == 0 ? fFrete : Currency();
  Currency base = GetSubTotal() + fOutrDesp + fSeguro - fDesconto + frete;
  // The reduction is a percentage taken off the base: 100.00 with PercentRed 33.33 leaves 66.67.
  fIcms.BC = Round2(base.ToLongDouble() - base.ToLongDouble() * fIcms.PercentRed.ToLongDouble() / 100.0L);
  fIcms.Valor = Aplicar(fIcms.Aliquota, fIcms.BC);

  // Added value and reduction both apply to the same unreduced base.
  base = GetSubTotal() + fOutrDesp + fSeguro - fDesconto + fIpi.Valor + frete;
  // This base also holds the IPI value, so IPI has to be computed before this point. With a
  // subtotal of 100.00 and IPI of 10.00, b is 110.00; PercentAgr 40 and no reduction make the ST
  // base 154.00.
  const long double b = base.ToLongDouble();
  fIcmsSt.BC = Round2(b + b * fIcmsSt.PercentAgr.ToLongDouble() / 100.0L -
                      b * fIcmsSt.PercentRed.ToLongDouble() / 100.0L);
  // ST is what remains after the item's own ICMS, which must therefore be computed first: 18% of
  // 154.00 is 27.72, less 18.00 of ICMS leaves 9.72. A negative difference becomes zero.
  const Currency st = Aplicar(fIcmsSt.Aliquota, fIcmsSt.BC) - fIcms.Valor;
  fIcmsSt.Valor = st < Currency() ? Currency() : st;
}

void TcalcularImpostos::Limpar() {
  fQtde = Currency();
  fValUn = Currency();
  // Copied before the holders are replaced, since a new holder would lose its CST.
  const std::string pis = fPis.CST, cofins = fCofins.CST, ipi = fIpi.CST;
  fIcms = impostos::TICMS();
  fIcmsSt = impostos::TICMSST();
  fPis = impostos::TPisCofinsIpi();
  fCofins = impostos::TPisCofinsIpi();
  fIpi = impostos::TPisCofinsIpi();
  fPis.CST = pis;
  fCofins.CST = cofins;
  fIpi.CST = ipi;
  fFCP = impostos::TFCP();
  fFCPST = impostos::TFCP();
  fFCPSTRet = impostos::TFCP();
}

// Loads inputs only: the caller sets the calculation rule and calls Calcular. The setters can
// raise midway, for example on a zero quantity, and then the calculator holds the fields already
// read from this row beside older values for the rest.
void CarregarItem(TcalcularImpostos& calculo, db::TQueryDataSet& itens, int32_t modFrete) {
  auto valor = [&itens](const char* campo) { return itens.FieldByName(campo).AsCurrency(); };
  calculo.SetQtde(valor("qtde"));
  calculo.SetValorUnit(valor("valUn"));
  calculo.SetValorDesconto(valor("valDesconto"));
  calculo.SetValorSeguro(valor("valSeguro"));
  calculo.SetValorOutrasDespesas(valor("valOutrasDespesas"));
  calculo.SetFrete(modFrete, valor("valFrete"));
  calculo.ICMS().PercentRed = valor("pRedICMS");
  calculo.ICMS().Aliquota = valor("pICMS");
  calculo.ICMSST().PercentAgr = valor("pAgrICMSST");
  calculo.ICMSST().PercentRed = valor("pRedICMSST");
  calculo.ICMSST().Aliquota = valor("pICMSST");
  calculo.PIS().Aliquota = valor("pPIS");
  calculo.COMFINS().Aliquota = valor("pCOFINS");
  calculo.IPI().Aliquota = valor("pIPI");
  calculo.FCP().Aliquota = valor("pFCP");
  calculo.FCPST().Aliquota = valor("pFCPST");
  calculo.FCPSTRet().Aliquota = valor("pFCPSTRet");
}
