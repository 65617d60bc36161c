// The six field formatters and the inventory item's line, under either decimal separator of the process.
#include "accounting/base_fortes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "accounting/dto_iiv.h"
#include "accounting_fixture.h"
#include "platform/rtl/datetime.h"
#include "support/format_settings_scope.h"

namespace {

using fortes::TBaseEFD;
using fortestest::Campos;

Currency C(const char* texto) { return Currency::Parse(texto); }

// The obtained text is already computed when a case is built, so whatever influences the formatter
// has to be in force before Casos() is called.
struct TCaso {
  const char* nome;
  std::string obtido;
  const char* esperado;
};

// A function rather than a static table, so that each call runs the formatters again under the
// separator then in force.
std::vector<TCaso> Casos() {
  // Month, day, minute and second have one digit each, so a formatter that drops the leading zeros
  // fails the date and time cases.
  const TDateTime quando = EncodeDateTime(2024, 3, 5, 14, 7, 9);
  // Each formatter puts the separator before its field, so a value that is not informed still
  // yields "|" and later fields keep their position. Text is trimmed before separators turn into
  // blanks: "|A|B|" keeps a blank at both ends, while "AB " loses its own. Amounts round half away
  // from zero, and the lowest one, raw -9223372036854775808 with four decimals kept, is
  // -922337203685477.5808 and so ends in .58.
  return {
      {"texto: trimmed, specials removed, separator made blank", TBaseEFD::GetStrTexto(" Ltda. (Filial) | Centro "),
       "|Ltda Filial   Centro"},
      {"texto: empty", TBaseEFD::GetStrTexto(""), "|"},
      {"texto: plain code and name kept whole", TBaseEFD::GetStrTexto("PRODUTO 5102 X"), "|PRODUTO 5102 X"},
      {"texto: plain with separators inside and at the ends", TBaseEFD::GetStrTexto("|A|B|"), "| A B "},
      {"texto: plain but a blank at the end", TBaseEFD::GetStrTexto("AB "), "|AB"},
      {"texto: a line break inside becomes blanks", TBaseEFD::GetStrTexto("Rua\r\nA"), "|Rua  A"},
      {"texto: tab inside, controls at the ends", TBaseEFD::GetStrTexto("\tA\tB\r\n"), "|A B"},
      {"texto: e-mail loses dot and hyphen", TBaseEFD::GetStrTexto("a-b@x.com"), "|ab@xcom"},
      {"texto: accents kept", TBaseEFD::GetStrTexto("São João"), "|São João"},
      {"texto: not informed", TBaseEFD::GetStrTexto("abc", false), "|"},
      {"valor: one decimal padded", TBaseEFD::GetStrValor(2, true, C("1234.5")), "|1234.50"},
      {"valor: a tie goes up", TBaseEFD::GetStrValor(2, true, C("0.125")), "|0.13"},
      {"valor: a negative tie goes away from zero", TBaseEFD::GetStrValor(2, true, C("-0.125")), "|-0.13"},
      {"valor: negative whole", TBaseEFD::GetStrValor(2, true, Currency(-3)), "|-3.00"},
      {"valor: below a tie", TBaseEFD::GetStrValor(2, true, C("0.1249")), "|0.12"},
      {"valor: rounds to zero without sign", TBaseEFD::GetStrValor(2, true, C("-0.004")), "|0.00"},
      {"valor: no grouping", TBaseEFD::GetStrValor(2, true, C("1234567.891")), "|1234567.89"},
      {"valor: no decimals", TBaseEFD::GetStrValor(0, true, C("2.5")), "|3"},
      {"valor: four decimals", TBaseEFD::GetStrValor(4, true, C("0.0001")), "|0.0001"},
      {"valor: zero", TBaseEFD::GetStrValor(2, true, Currency()), "|0.00"},
      {"valor: zero with three decimals", TBaseEFD::GetStrValor(3, true, Currency()), "|0.000"},
      {"valor: more decimals than kept", TBaseEFD::GetStrValor(6, true, C("1.5")), "|1.500000"},
      {"valor: the lowest amount", TBaseEFD::GetStrValor(2, true, Currency::FromRaw(INT64_MIN)),
       "|-922337203685477.58"},
      {"valor: not informed", TBaseEFD::GetStrValor(2, false, C("1")), "|"},
      {"inteiro", TBaseEFD::GetStrInteiro(true, -42), "|-42"},
      {"inteiro: not informed", TBaseEFD::GetStrInteiro(false, 42), "|"},
      {"data: yyyymmdd", TBaseEFD::GetStrData("yyyymmdd", true, quando), "|20240305"},
      {"data: time of day", TBaseEFD::GetStrData("hh:nn:ss", true, quando), "|14:07:09"},
      {"data: not informed", TBaseEFD::GetStrData("yyyymmdd", false, quando), "|"},
      {"logico: false", TBaseEFD::GetStrLogico(false), "|N"},
      {"logico: true", TBaseEFD::GetStrLogico(true), "|S"},
      {"logico: not informed", TBaseEFD::GetStrLogico(true, false), "|"},
      {"zeros: filled", TBaseEFD::GetStrZeros(8, true, 123), "|00000123"},
      {"zeros: longer kept whole", TBaseEFD::GetStrZeros(2, true, 12345), "|12345"},
      {"zeros: not informed", TBaseEFD::GetStrZeros(8, false, 1), "|"},
  };
}

TEST(FortesFormatters, EachCaseUnderEitherDecimalSeparator) {
  for (const TFormatSettings& formato : {testformat::Brazilian(), testformat::American()}) {
    // Has to stand before the call of Casos(), which does the formatting; the expected texts are
    // the same for both separators, with a point in the amounts.
    testformat::Scoped escopo(formato);
    SCOPED_TRACE(std::string("decimal separator ") + formato.DecimalSeparator);
    for (const TCaso& c : Casos()) EXPECT_EQ(c.obtido, c.esperado) << c.nome;
  }
}

// Fills the fields common to the cases and leaves Motivo, CodSitTribCSOSN and CSOSN alone, since
// those are what the cases vary. Two amounts are ties at two decimals: 12.345 has to come out as
// 12.35 and 0.005 as 0.01.
void Preencher(fortes::TIivDto& d) {
  d.Estabelecimento = "1";
  d.Data = EncodeDate(2024, 3, 31);
  d.Produto = 77;
  d.Quantidade = Currency::Parse("12.345");
  d.Unidade = "KG";
  d.ValorUnitario = Currency::Parse("3.5");
  d.Csta = "0";
  d.Cstb = "00";
  d.BaseCalculoIcms = Currency(10);
  d.AliquotaIcms = Currency(18);
  d.ValorIcms = Currency::Parse("1.8");
  d.ValorFCP = Currency::Parse("0.005");
}

TEST(FortesIiv, EighteenFieldsAndTheirConditions) {
  // Fields 7 to 9 (reason and the two CST parts) are filled only when Motivo has a value, and
  // fields 14 and 15 (the CSOSN pair) only under the Simples regime. The first case sets the CSOSN
  // under the normal regime to show that the regime, and not the value, decides.
  struct {
    const char* nome;
    bool simples;
    const char* motivo;
    bool definirCsosn;
    std::vector<std::string> esperado;
  } casos[] = {
      {"normal regime, no reason: CST and CSOSN fields empty",
       false,
       "",
       true,
       {"IIV", "1", "20240331", "77", "12.35", "KG", "3.50", "", "", "", "10.00", "18.00", "1.80", "0.00", "", "",
        "0.00", "0.00", "0.01"}},
      {"a reason writes the CSTs",
       false,
       "01",
       false,
       {"IIV", "1", "20240331", "77", "12.35", "KG", "3.50", "01", "0", "00", "10.00", "18.00", "1.80", "0.00", "", "",
        "0.00", "0.00", "0.01"}},
      {"Simples with the CSOSN never set",
       true,
       "",
       false,
       {"IIV", "1", "20240331", "77", "12.35", "KG", "3.50", "", "", "", "10.00", "18.00", "1.80", "0.00", "-1", "-1",
        "0.00", "0.00", "0.01"}},
      {"Simples with the CSOSN set",
       true,
       "",
       true,
       {"IIV", "1", "20240331", "77", "12.35", "KG", "3.50", "", "", "", "10.00", "18.00", "1.80", "0.00", "0", "102",
        "0.00", "0.00", "0.01"}},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    fortes::TIivDto d(c.simples);
    Preencher(d);
    d.Motivo = c.motivo;
    // Without this step both members keep -1, their value for "not set", and a Simples item writes
    // that -1 out instead of an empty field.
    if (c.definirCsosn) {
      d.CodSitTribCSOSN = 0;
      d.CSOSN = 102;
    }
    auto linhas = d.GetRegistros();
    // Fatal, because front() below needs at least one line.
    ASSERT_EQ(linhas->size(), 1u);
    EXPECT_EQ(Campos(linhas->front()), c.esperado);
    // The record code plus the eighteen fields.
    EXPECT_EQ(Campos(linhas->front()).size(), 19u);
  }
}

TEST(FortesIiv, ClearRestoresTheDefaultsAndValidarEmptiesTheErrors) {
  fortes::TIivDto d(true);
  Preencher(d);
  // Preencher does not touch CSOSN, so it gets a value here; otherwise the -1 expected after Clear
  // would prove nothing.
  d.CSOSN = 5;
  d.Clear();
  EXPECT_EQ(d.Produto, 0);
  EXPECT_EQ(d.Quantidade, Currency());
  EXPECT_EQ(d.CodSitTribCSOSN, -1);
  EXPECT_EQ(d.CSOSN, -1);
  EXPECT_TRUE(d.Estabelecimento.empty());
  // Even with product 0 and no establishment, a cleared item is expected to report no error.
  d.Validar();
  EXPECT_TRUE(d.GetErros().empty());
}

}  // namespace
