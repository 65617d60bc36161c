/*
 * Checks the validation of state registrations, each judged by the rules of its UF. ValidaIE takes
 * a registration and a UF and answers with an empty string when it is accepted or with the full
 * error message when it is not, so most rows compare one string. The later tests drive
 * TDAZoValidador directly, because the adjusted document and the calculated digit can be read only
 * there. In that case the type, options, UF and document are set first, Validar runs, and the
 * results are read afterwards.
 */
#include "dfe/state_registration.h"

#include <gtest/gtest.h>

#include "dfe/validator.h"

namespace {

struct ExampleCase {
  const char* uf;
  const char* valida;
  const char* digitoTrocado;  // the same registration with one check digit changed
};

TEST(StateRegistration, OneValidExamplePerUf) {
  const ExampleCase cases[] = {
      {"AC", "01.004.823/001-12", "01.004.823/001-13"},
      {"AC", "01.004.823/001-12", "01.004.823/001-02"},
      {"AL", "24.000.004-8", "24.000.004-9"},
      {"AP", "03.012.345-9", "03.012.345-8"},
      {"AM", "04.293.368-4", "04.293.368-5"},
      {"BA", "123456-63", "123456-64"},
      {"BA", "123456-63", "123456-73"},
      {"CE", "06000001-5", "06000001-6"},
      {"DF", "07.300001.001-09", "07.300001.001-08"},
      {"DF", "07.300001.001-09", "07.300001.001-19"},
      {"ES", "082.560.79-0", "082.560.79-1"},
      {"GO", "10.987.654-7", "10.987.654-8"},
      {"MA", "12000038-5", "12000038-6"},
      {"MT", "0013000001-9", "0013000001-8"},
      {"MS", "28.312.010-0", "28.312.010-1"},
      {"MG", "312.345.678/9017", "312.345.678/9018"},
      {"MG", "312.345.678/9017", "312.345.678/9027"},
      {"PA", "15-999999-5", "15-999999-6"},
      {"PB", "16.004.017-5", "16.004.017-6"},
      {"PR", "123.45678-50", "123.45678-51"},
      {"PR", "123.45678-50", "123.45678-60"},
      {"PE", "0321418-40", "0321418-41"},
      {"PE", "0321418-40", "0321418-50"},
      {"PE", "18.1.001.0000004-9", "18.1.001.0000004-8"},
      {"PI", "19.301.656-7", "19.301.656-8"},
      {"RJ", "99.999.99-3", "99.999.99-4"},
      {"RN", "20.040.040-1", "20.040.040-2"},
      {"RS", "224/3658792", "224/3658793"},
      {"RO", "0000000062521-3", "0000000062521-4"},
      {"RR", "24006628-1", "24006628-2"},
      {"SC", "251.040.852", "251.040.853"},
      {"SE", "27123456-3", "27123456-4"},
      {"SP", "110.042.490.114", "110.042.490.115"},
      {"SP", "110.042.490.114", "110.042.491.114"},
      {"SP", "100.000.020.129", "100.000.020.128"},
      {"SP", "P-01100424.3/002", "P-01100424.4/002"},
      {"TO", "29.01.022783-6", "29.01.022783-7"},
  };
  for (const ExampleCase& c : cases) {
    EXPECT_EQ(ValidaIE(c.valida, c.uf), "") << c.uf << " " << c.valida;
    const std::string erro = ValidaIE(c.digitoTrocado, c.uf);
    // The message is the same whichever check digit is wrong, so it does not tell which of the two
    // failed.
    EXPECT_EQ(erro, std::string("Insc.Estadual inválida para ") + c.uf + " Dígito verificador inválido.")
        << c.uf << " " << c.digitoTrocado;
  }
}

// An empty mensagem means that the registration is accepted.
struct MessageCase {
  const char* ie;
  const char* uf;
  const char* mensagem;
};

// The rows also fix which message wins when several could apply. The UF is matched in upper case,
// so "sp" is refused before the number is looked at. Digit positions in the messages count from 1
// at the left: in 340000048 for AL, digit 1 is the 3 where a 2 is required. A comma in the message
// separates single choices, as in 0,1,5, while a hyphen marks a range, as in 1-9.
TEST(StateRegistration, RefusalsAndRangesOfTheirOwn) {
  const MessageCase cases[] = {
      // Exempt registrations skip every other test, the UF included.
      {"  isento ", "", ""},
      {"ISENTO", "SP", ""},
      {"Isento", "XX", ""},
      {"110042490114", "", "Informe a UF no campo Complemento"},
      {"110042490114", "sp", "UF inválido: sp"},
      {"110042490114", "XX", "UF inválido: XX"},
      {"1", "SP", "Caracteres inválidos na Inscrição Estadual"},
      {"X10042490114", "SP", "Caracteres inválidos na Inscrição Estadual"},
      {"1100424P0114", "SP", "Caracteres inválidos na Inscrição Estadual"},
      {"123456789", "EX",
       "Insc.Estadual inválida para EX Tamanho inválido: Esperado 0 caracteres, mas foram digitados somente 9 "
       "caracteres."},
      {"11004249011", "SP",
       "Insc.Estadual inválida para SP Tamanho inválido: Esperado 12 caracteres, mas foram digitados somente 11 "
       "caracteres."},
      {"0930000100109", "DF", "Insc.Estadual inválida para DF Dígito 2 deveria ser 7,8 "},
      {"340000048", "AL", "Insc.Estadual inválida para AL Dígito 1 deveria ser 2 "},
      {"120000048", "GO", "Insc.Estadual inválida para GO Dígito 2 deveria ser 0,1,5 "},
      {"090000000", "RO", "Insc.Estadual inválida para RO Dígito 1 deveria ser 1-9 "},
      {"29320227836", "TO", "Insc.Estadual inválida para TO Dígito 3 deveria ser 0,9 "},
      {"P0110042430A2", "SP", "Caracteres inválidos na Inscrição Estadual"},
      // A rural registration must start with "P"; the ordinary pattern has no letter place.
      {"p-01100424.3/002", "SP", ""},
      // AP: the middle range turns a check value of 11 into 1, the upper range adds nothing and gives 0,
      // the lower range adds 5 and gives 0.
      {"030170071", "AP", ""},
      {"030170070", "AP", "Insc.Estadual inválida para AP Dígito verificador inválido."},
      {"030190290", "AP", ""},
      {"030000020", "AP", ""},
      // GO: inside its own range a check value of 10 becomes 1, outside it 0.
      {"101031051", "GO", ""},
      {"101031050", "GO", "Insc.Estadual inválida para GO Dígito verificador inválido."},
      {"100000070", "GO", ""},
      // MT pads nine digits to eleven by itself.
      {"130000019", "MT", ""},
  };
  for (const MessageCase& c : cases) {
    EXPECT_EQ(ValidaIE(c.ie, c.uf), c.mensagem) << c.uf << " " << c.ie;
  }
}

// The validated form is filled in even when Validar returns false, with the punctuation removed.
// For CE, 6000001-5 becomes 060000015 with the option and passes; without it the text stays at
// eight digits, 60000015, and fails. Cutting keeps the left part: 2400000487 loses its final 7.
TEST(StateRegistration, ValidatedFormAfterPaddingAndCutting) {
  struct Case {
    const char* ie;
    const char* uf;
    bool ajustar;
    bool valido;
    const char* validado;
  } cases[] = {
      // BA pads to nine whatever the option says; its modulus follows the first digit as given.
      {"123456-63", "BA", false, true, "012345663"},
      {"0013000001-9", "MT", false, true, "00130000019"},
      {"130000019", "MT", false, true, "00130000019"},
      // With the option a longer registration is cut to the UF's size.
      {"2400000487", "AL", true, true, "240000048"},
      {"2400000487", "AL", false, false, "2400000487"},
      {"6000001-5", "CE", true, true, "060000015"},
      {"6000001-5", "CE", false, false, "60000015"},
  };
  for (const auto& c : cases) {
    // A new validator for each row keeps the message and validated form of one row out of the
    // next.
    TDAZoValidador v;
    v.SetTipoDocto(docInscEst);
    v.SetAjustarTamanho(c.ajustar);
    // The document is set before the UF here and after it in the next test; Validar must work with
    // either order.
    v.SetDocumento(c.ie);
    v.SetComplemento(c.uf);
    EXPECT_EQ(v.Validar(), c.valido) << c.uf << " " << c.ie << ": " << v.MsgErro();
    EXPECT_EQ(v.DoctoValidado(), c.validado) << c.uf << " " << c.ie;
  }
}

TEST(StateRegistration, ShowingTheCalculatedDigit) {
  TDAZoValidador v;
  v.SetTipoDocto(docInscEst);
  v.SetExibeDigitoCorreto(true);
  v.SetComplemento("SP");
  v.SetDocumento("110.042.490.115");
  EXPECT_FALSE(v.Validar());
  EXPECT_EQ(v.MsgErro(), "Insc.Estadual inválida para SP Dígito verificador inválido... Calculado: 4");
  EXPECT_EQ(v.DigitoCalculado(), "4");

  // The first step fails first and the second never runs.
  v.SetDocumento("110.042.491.114");
  // Only the document was changed, so the type, UF and option set earlier must still hold for this
  // second run.
  EXPECT_FALSE(v.Validar());
  EXPECT_EQ(v.MsgErro(), "Insc.Estadual inválida para SP Dígito verificador inválido... Calculado: 0");
}

}  // namespace
