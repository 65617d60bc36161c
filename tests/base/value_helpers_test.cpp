/*
 * Checks the small conversions between program values and text, for SQL and for the screen, and
 * then the one-line address of TEmpresa and the starting values of TICMS. SQL text comes out
 * quoted or with a decimal point, while screen text uses the decimal comma.
 */
#include "base/value_helpers.h"

#include <gtest/gtest.h>

#include "base/empresa.h"
#include "platform/rtl/exception.h"

namespace {

// THelperDate::ToString clears the time, so 14:30 prints as 00:00:00, but its ToStringOrEmpty
// prints the time if the mask asks for it. For a date, 0.5 has no day and counts as empty; for a
// date and time it is noon, and only 0 is empty.
TEST(ValueHelpers, Cases) {
  const TDateTime moment = EncodeDateTime(2021, 3, 15, 14, 30, 0);
  struct Case {
    std::string got;
    std::string expected;
  } cases[] = {
      {THelperDate::ToString(moment, "yyyy-MM-dd"), "'2021-03-15'"},
      {THelperDate::ToString(moment, "yyyy-MM-dd hh:nn:ss"), "'2021-03-15 00:00:00'"},
      {THelperDateTime::ToString(moment, "yyyy-MM-dd hh:nn:ss"), "'2021-03-15 14:30:00'"},
      {THelperDate::ToStringOrEmpty(0.5, "dd/MM/yyyy"), ""},
      {THelperDateTime::ToStringOrEmpty(0.5, "hh:nn"), "12:00"},
      {THelperDateTime::ToStringOrEmpty(0, "hh:nn"), ""},
      {THelperDate::ToStringOrEmpty(moment, "dd/MM/yyyy hh:nn"), "15/03/2021 14:30"},
      {THelperString::GetCode("Dinheiro [12]").AsString(), "12"},
      {THelperString::GetCode("[7]  Cartão").AsString(), "7"},
      {THelperString::GetCode("12] x").AsString(), "12"},
      {THelperString::RemoveCode("  [12]  Dinheiro "), "Dinheiro"},
      {THelperString::RemoveCode(" Dinheiro [12] "), "Dinheiro"},
      {THelperString::RemoveCode(" - Todos "), "- Todos"},
      {THelperCurrency::ToSQL(Currency::Parse("1234.5")), "1234.5"},
      {THelperCurrency::ToString(Currency::Parse("1234.5")), "1234,5"},
      {THelperFloat::ToStringF(Currency::Parse("1234.567"), TFloatFormat::ffNumber, 2), "1.234,57"},
      {THelperFloat::ToStringF(Currency::Parse("1234.5"), TFloatFormat::ffFixed, 3), "1234,500"},
      {QuotedSQL("O'Neil"), "'O''Neil'"},
  };
  for (size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(cases[i].got, cases[i].expected) << "row " << i;

  // A text without brackets gives the integer -1 and not an empty text, so callers can tell that
  // no code was found.
  EXPECT_EQ(THelperString::GetCode("Dinheiro").Kind(), TVarKind::vkInteger);
  EXPECT_EQ(THelperString::GetCode("Dinheiro").AsInteger(), -1);
  EXPECT_EQ(THelperString::ToCurrency("1.234,56"), Currency::Parse("1234.56"));
  EXPECT_EQ(THelperString::ToCurrency("abc"), Currency());
  // ToIntegerDef turns unreadable text into 0, and a blank after the digits already makes it
  // unreadable. ToInt64 raises instead, though it accepts a blank in front.
  EXPECT_EQ(THelperString::ToIntegerDef("12 "), 0);
  EXPECT_EQ(THelperString::ToIntegerDef(""), 0);
  EXPECT_EQ(THelperString::ToIntegerDef("-7"), -7);
  EXPECT_EQ(THelperString::ToIntegerDef("12"), 12);
  EXPECT_EQ(THelperString::ToInt64(" 12"), 12);
  EXPECT_THROW(THelperString::ToInt64("1x"), EConvertError);
  EXPECT_THROW(THelperString::ToInt64("99999999999"), EConvertError);
  EXPECT_EQ(THelperDate::DateOnly(moment), EncodeDate(2021, 3, 15));
}

// A missing number becomes "SN", but without a street the number is left out altogether. The state
// is printed only behind a city, and a city standing alone is joined to it without blanks.
TEST(Empresa, AddressInOneLine) {
  struct Case {
    const char *rua, *numero, *bairro, *cidade, *expected;
  } cases[] = {
      {"Rua A", "10", "Centro", "Fortaleza", "Rua A, 10, Centro, Fortaleza - CE"},
      {"Rua A", "", "Centro", "Fortaleza", "Rua A, SN, Centro, Fortaleza - CE"},
      {"", "", "", "Fortaleza", "Fortaleza-CE"},
      {"", "", "", "", ""},
      {"", "10", "Centro", "Fortaleza", "Centro, Fortaleza - CE"},
      {"Rua A", "10", "", "", "Rua A, 10"},
  };
  for (const Case& c : cases) {
    TEmpresa e;
    e.Logradouro = c.rua;
    e.Numero = c.numero;
    e.Bairro = c.bairro;
    e.Cidade = c.cidade;
    e.UF = "CE";
    EXPECT_EQ(e.GetEndereco(), c.expected);
  }
  // Declared without braces, so these zeros must come from the members' own initialization.
  impostos::TICMS icms;
  EXPECT_EQ(icms.Valor, Currency());
  EXPECT_EQ(icms.Aliquota, Currency());
  EXPECT_EQ(icms.PercentRed, Currency());
  EXPECT_EQ(icms.BC, Currency());
  EXPECT_EQ(icms.CST, "");
}

}  // namespace
