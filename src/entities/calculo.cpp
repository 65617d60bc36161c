/*
 * Rounds and truncates amounts, finds a quantity from a total and a price, keeps percent and value
 * pairs in step, and spreads an amount over several values. The later parts build on the first:
 * CalcularQtde and Apportion round through TCalculo, and TCalcAcrescimoDesconto delegates to two
 * TPercentualValor objects. The percent and value pairs need their principal set before anything
 * else. TRateamento works on pointers to the caller's values, collected first and written when the
 * amount is spread.
 */
#include "entities/calculo.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <exception>
#include <string>

#include "dfe/text_number.h"
#include "platform/rtl/exception.h"

namespace {

const char* const kPrincipalInvalido = "O valor principal deve ser maior que ZERO.";
const char* const kValorInvalido = "O valor deve ser maior ou igual a que ZERO.";

// Keeps the two floating-point cases apart: zero divided by zero is an invalid operation, any
// other dividend a division by zero.
[[noreturn]] void DivisionFailure(Currency dividend) {
  if (dividend == Currency()) throw EInvalidOp();
  throw EZeroDivide();
}

// Clamped before the cast, because an int outside the int8_t range would change its value there.
TRoundToRange Digit(int decimals) { return static_cast<TRoundToRange>(std::clamp(decimals, -37, 37)); }

// The rounding routines' failures, raised again with the method's name in front.
template <class F>
double Guarded(const char* method, F&& routine) {
  try {
    return routine();
  } catch (const std::exception& e) {
    // The new exception is a plain Exception: callers get the text of the first one but cannot
    // catch it by its type.
    throw Exception(std::string(method) + ": \r" + e.what());
  }
}

}  // namespace

double TCalculo::Arredondamento(double Value, TRoundToRange Digit) {
  // The sign of Digit is dropped, so 2 and -2 both mean two decimals.
  return Guarded("TCalculo.Arredondamento", [&] { return ArredondarABNT(Value, std::abs(Digit), 0.00001); });
}

double TCalculo::Truncamento(double Value, TRoundToRange Digit) {
  return Guarded("TCalculo.Truncamento", [&] { return TruncarDecimais(Value, std::abs(Digit)); });
}

Currency TCalculo::CalcularQtde(Currency Total, Currency Valor, TTipoCalculo TipoCalculo, TRoundToRange DigitQtde,
                                TRoundToRange DigitTotal) {
  if (Valor == Currency()) DivisionFailure(Total);
  const long double price = Valor.ToLongDouble();
  Currency q = Currency::FromDouble(Arredondamento(static_cast<double>(Total.ToLongDouble() / price), DigitQtde));
  // One step in the last decimal of the quantity: DigitQtde -3 gives 0.001.
  const Currency unit = Currency::FromLongDouble(std::pow(10.0L, -std::abs(static_cast<int>(DigitQtde))));

  bool upward = true;
  // Multiplies the candidate back and compares it with Total; on a mismatch it also sets the
  // direction of the next nudge, so it must run before each one.
  auto accepted = [&] {
    double product = Currency::FromLongDouble(q.ToLongDouble() * price).ToDouble();
    double checked = TipoCalculo == tcTruncamento ? Truncamento(product, DigitTotal)
                                                  : Arredondamento(product, DigitTotal);
    Currency back = Currency::FromDouble(checked);
    if (back == Total) return true;
    upward = back < Total;
    return false;
  };
  // Total 1.00 at price 0.30 with three decimals starts at 3.333. Truncated, 0.9999 gives 0.99,
  // which is too low, so q becomes 3.334 and 1.0002 gives 1.00. Where no quantity fits, as for
  // 10.00 at price 3 with two decimals, q swings between 3.33 and 3.34 and ends at 3.34.
  for (int nudge = 0; !accepted() && nudge < 3; ++nudge) q += upward ? unit : -unit;
  return q;
}

void TPercentualValor::SetPrincipal(Currency value) {
  if (value <= Currency()) throw EParamError(kPrincipalInvalido);
  fPrincipal = value;
}

void TPercentualValor::SetPercentual(Currency value) {
  if (fPrincipal <= Currency()) throw EParamError(kPrincipalInvalido);
  fPercentual = value;
  // 12.5 percent of 80.00 gives 10.00. The result is not rounded to cents here.
  fValor = Currency::FromLongDouble(value.ToLongDouble() / 100.0L * fPrincipal.ToLongDouble());
}

void TPercentualValor::SetValor(Currency value) {
  // Checked first because the principal is the divisor below.
  if (fPrincipal <= Currency()) throw EParamError(kPrincipalInvalido);
  if (value < Currency()) throw EParamError(kValorInvalido);
  fValor = value;
  fPercentual = Currency::FromLongDouble(value.ToLongDouble() / fPrincipal.ToLongDouble() * 100.0L);
}

Currency TPercentualValor::GetMontante(bool SomaOperacao) const {
  return SomaOperacao ? fPrincipal + fValor : fPrincipal - fValor;
}

Currency TCalcAcrescimoDesconto::Montante() const { return fPrincipal + ValorAcrescimo() - ValorDesconto(); }

void TCalcAcrescimoDesconto::CheckPrincipal() const {
  if (fPrincipal <= Currency()) throw EParamError(kPrincipalInvalido);
}

void TCalcAcrescimoDesconto::SetPrincipal(Currency value) {
  if (value <= Currency()) throw EParamError(kPrincipalInvalido);
  fPrincipal = value;
  // Both pairs need the principal too, as each refuses to compute without one. Percents and values
  // entered earlier stay as they were, so set the principal before them.
  fAcrescimo.SetPrincipal(value);
  fDesconto.SetPrincipal(value);
}

void TCalcAcrescimoDesconto::SetPercentualAcrescimo(Currency value) {
  CheckPrincipal();
  fAcrescimo.SetPercentual(value);
  fDesconto.SetPercentual(Currency());
}

void TCalcAcrescimoDesconto::SetPercentualDesconto(Currency value) {
  CheckPrincipal();
  fAcrescimo.SetPercentual(Currency());
  fDesconto.SetPercentual(value);
}

void TCalcAcrescimoDesconto::SetValorAcrescimo(Currency value) {
  CheckPrincipal();
  // The surcharge goes first: a negative value is refused here, before the discount is touched.
  fAcrescimo.SetValor(value);
  fDesconto.SetValor(Currency());
}

void TCalcAcrescimoDesconto::SetValorDesconto(Currency value) {
  CheckPrincipal();
  // The surcharge is zeroed before the discount is checked, so it stays zero even when a negative
  // discount is refused.
  fAcrescimo.SetValor(Currency());
  fDesconto.SetValor(value);
}

void TRateamento::Clear() {
  fConjunto.clear();
  fConjuntoDescAcres.clear();
}

void TRateamento::Ratear(Currency value) { Apportion(value, fConjunto); }

void TRateamento::RatearDescAcres(Currency value) {
  // Apportion pairs values and targets by position, so unequal lists would index past the end or
  // leave targets out.
  if (fConjuntoDescAcres.size() != fConjunto.size())
    throw EParamError("TRateamento.RatearDescAcres: o número de destinos difere do número de valores.");
  Apportion(value, fConjuntoDescAcres);
}

void TRateamento::Apportion(Currency value, const std::vector<Currency*>& targets) {
  // The values before any share, so a value listed twice still counts with what it was.
  std::vector<Currency> values;
  values.reserve(fConjunto.size());
  Currency sum;
  for (const Currency* v : fConjunto) {
    values.push_back(*v);
    sum += *v;
  }
  const TRoundToRange digit = Digit(qtdeDec);
  const Currency amount = Currency::FromDouble(TCalculo::Arredondamento(value.ToDouble(), digit));
  // Raised before the first write, so a failure here leaves the targets unchanged.
  if (sum == Currency()) DivisionFailure(amount);
  // Kept at full precision: a ratio rounded to cents would send most of a small amount to one value.
  const long double ratio = amount.ToLongDouble() / sum.ToLongDouble();

  Currency total;
  Currency largest;
  size_t largestAt = 0;
  for (size_t i = 0; i < values.size(); ++i) {
    const Currency v = values[i];
    const Currency share =
        Currency::FromDouble(TCalculo::Arredondamento(static_cast<double>(ratio * v.ToLongDouble()), digit));
    // Rounding up can use up the amount early. For 0.03 over five values of 1.00 each share is
    // 0.01; after four of them the total is 0.04, so the fifth gets nothing and the correction
    // below takes 0.01 back from the first.
    if (std::abs(total.Raw()) > std::abs(amount.Raw())) break;
    *targets[i] += share;
    total += share;
    // The strict comparison keeps the first of equal values; when none is above zero, position 0
    // takes the remainder.
    if (v > largest) {
      largest = v;
      largestAt = i;
    }
  }
  // 10.00 over three equal values gives 3.33 each, 9.99 in all; the missing 0.01 goes to the
  // first, whose share becomes 3.34.
  if (total != amount && !targets.empty()) *targets[largestAt] += amount - total;
}
