/*
 * Checks the routines that put punctuation into document numbers, postal codes, telephones and
 * state registrations. Tables pair an input with its expected text and send each row through the
 * free functions, or through TDAZoValidador, which cleans the text before formatting it. The cases
 * concentrate on input that is too short, too long, already punctuated or empty, since formatting
 * returns a text for all of these and does not judge whether the number is valid.
 */
#include "dfe/document_format.h"

#include <gtest/gtest.h>

#include "dfe/validator.h"

namespace {

// The routines share one signature, so a plain function pointer lets a single table mix them; the
// name only labels a failure.
struct FormatCase {
  std::string (*routine)(const std::string&);
  const char* name;
  const char* in;
  const char* out;
};

TEST(DocumentFormat, DocumentsAndPostalCodes) {
  // Short numbers are filled with zeros on the left and extra digits are cut on the right. Only
  // fourteen digits count as a CNPJ, so thirteen come out as a CPF made of the first eleven. A CEP
  // of up to five digits is taken as the first part and gets -000, while six digits are filled on
  // the left.
  const FormatCase cases[] = {
      {FormatarCPF, "CPF", "1234", "000.000.012-34"},
      {FormatarCPF, "CPF", "529.982.247-25", "529.982.247-25"},
      {FormatarCPF, "CPF", "529982247251", "529.982.247-25"},
      {FormatarCPF, "CPF", "", "000.000.000-00"},
      {FormatarCNPJ, "CNPJ", "11222333000181", "11.222.333/0001-81"},
      {FormatarCNPJ, "CNPJ", "191", "00.000.000/0001-91"},
      {FormatarCAEPF, "CAEPF", "29350802000115", "293.508.020/001-15"},
      {FormatarCNPJouCPF, "CNPJ or CPF", "11.222.333/0001-81", "11.222.333/0001-81"},
      {FormatarCNPJouCPF, "CNPJ or CPF", "52998224725", "529.982.247-25"},
      {FormatarCNPJouCPF, "CNPJ or CPF", "1122233300018", "112.223.330-00"},
      {FormatarCNPJouCPF, "CNPJ or CPF", "abc", ""},
      {FormatarPlaca, "plate", " abc1d23 ", "ABC-1D23"},
      {FormatarPlaca, "plate", "ABC12345", "ABC-1234"},
      {FormatarPlaca, "plate", "AB", "AB-"},
      {FormatarCheque, "cheque", " 1234 ", "000123-4"},
      {FormatarCheque, "cheque", "123456789", "123456-7"},
      {FormatarPIS, "PIS", "17033259504", "17.03325.950.4"},
      {FormatarPIS, "PIS", "504", "00.00000.050.4"},
      {FormatarCEP, "CEP", "12345", "12345-000"},
      {FormatarCEP, "CEP", "1234", "01234-000"},
      {FormatarCEP, "CEP", "123456", "00123-456"},
      {FormatarCEP, "CEP", "13010-100", "13010-100"},
      {FormatarCEP, "CEP", "130101009", "13010-100"},
      {FormatarCEP, "CEP", "", "00000-000"},
  };
  for (const FormatCase& c : cases) EXPECT_EQ(c.routine(c.in), c.out) << c.name << " " << c.in;
  // An integer has lost the leading zero of the CEP, and the padding to eight digits restores it.
  EXPECT_EQ(FormatarCEPInteiro(1310100), "01310-100");
  EXPECT_EQ(FormatarCEPInteiro(12345), "12345-000");
}

// The separate area code is used only when the number has none of its own and is not an 0800
// number. Leading zeros are dropped, twelve or thirteen digits starting with 55 get the country
// prefix, and a number with nothing but zeros gives an empty text even with an area code.
TEST(DocumentFormat, Telephones) {
  struct Case {
    const char* fone;
    const char* ddd;
    const char* out;
  } cases[] = {
      {"44998765432", "", "(44)99876-5432"},
      {"(44) 99876-5432", "44", "(44)99876-5432"},
      {"08001234567", "", "0800-123-4567"},
      {"0800 123 4567", "44", "0800-123-4567"},
      {"30251234", "44", "(44)3025-1234"},
      {"30251234", "", "3025-1234"},
      {"998765432", "", "99876-5432"},
      {"998765432", "44", "(44)99876-5432"},
      {"4430251234", "", "(44)3025-1234"},
      {"044 3025-1234", "", "(44)3025-1234"},
      {"554430251234", "", "+55(44)3025-1234"},
      {"5544998765432", "", "+55(44)99876-5432"},
      {"55044998765432", "", "+55(44)99876-5432"},
      {"0000", "44", ""},
      {"", "44", ""},
      {"abc", "", ""},
      {"1234", "", "0000-1234"},
  };
  for (const auto& c : cases) EXPECT_EQ(FormatarFone(c.fone, c.ddd), c.out) << c.fone << " / " << c.ddd;
}

// The mask is filled from the right: three characters in four places get a zero in front, and six
// lose the first two. Places count characters and not bytes, so "ção" takes three of them.
TEST(DocumentFormat, Masks) {
  struct Case {
    const char* texto;
    const char* mascara;
    const char* out;
  } cases[] = {
      {"123", "**-**", "01-23"},
      {" 123 ", "**-**", "01-23"},
      {"123456", "**-**", "34-56"},
      {"", "(**)", "(00)"},
      {"12", "", ""},
      {"ção", "*-**", "ç-ão"},
  };
  for (const auto& c : cases) EXPECT_EQ(AplicarMascara(c.texto, c.mascara), c.out) << c.texto << " " << c.mascara;
}

// Within one state the mask may depend on the length (nine or ten digits in RN) or on a leading P
// in SP. The word ISENTO in any letter case, and text for an unknown state, come back untouched.
TEST(DocumentFormat, StateRegistrations) {
  struct Case {
    const char* ie;
    const char* uf;
    const char* out;
  } cases[] = {
      {"ISENTO", "SP", "ISENTO"},
      {" isento ", "MG", " isento "},
      {"IsEnTo", "", "IsEnTo"},
      {"110042490114", "SP", "110.042.490.114"},
      {"110.042.490.114", "sp", "110.042.490.114"},
      {"P011004243002", "SP", "P-01100424.3/002"},
      {"P-01100424.3/002", "SP", "P-01100424.3/002"},
      {"3123456789017", "MG", "312.345.678/9017"},
      {"0100482300112", "AC", "01.004.823/001-12"},
      {"240000048", "AL", "240000048"},
      {"12345663", "BA", "0123456-63"},
      {"0730000100109", "DF", "07300001001-09"},
      {"0013000001-9", "MT", "0013000001-9"},
      {"1234567850", "PR", "123.45678-50"},
      {"032141840", "PE", "0321418-40"},
      {"18100100000049", "PE", "18.1.001.0000004-9"},
      {"200400401", "RN", "20.040.040-1"},
      {"2004004011", "RN", "20.0.400.401-1"},
      {"00000000625213", "RO", "0000000062521-3"},
      {"101625213", "RO", "101.62521-3"},
      {"2243658792", "RS", "224/3658792"},
      {"29010227836", "TO", "29.01.022783-6"},
      {"290102278", "TO", "29.010.227-8"},
      {"9999999", "RJ", "09.999.99-9"},
      {"12345", "EX", "12345"},
      {"123", "XX", "123"},
  };
  for (const auto& c : cases) EXPECT_EQ(FormatarIE(c.ie, c.uf), c.out) << c.uf << " " << c.ie;
  EXPECT_EQ(MascaraIE("P011004243002", "sp"), "*-********.*/***");
  EXPECT_EQ(MascaraIE("1", "SP"), "***.***.***.***");
  // Without a state mask there is one star per character: two here, although the text has four
  // bytes in UTF-8.
  EXPECT_EQ(MascaraIE("ÇÇ", "EX"), "**");
}

TEST(DocumentFormat, ValidatorFormatsTheCleanedDocumentByKind) {
  struct Case {
    TDAZoValTipoDocto tipo;
    const char* documento;
    const char* complemento;
    const char* out;
  } cases[] = {
      {docCPF, "52998224725", "", "529.982.247-25"},
      {docCNPJ, "11222333000181", "", "11.222.333/0001-81"},
      {docInscEst, "p-01100424.3/002", "SP", "P-01100424.3/002"},
      {docInscEst, " isento ", "SP", "ISENTO"},
      {docNumCheque, "1234", "", "000123-4"},
      {docPIS, "170.33259.50-4", "", "17.03325.950.4"},
      {docCEP, "13010-100", "", "13010-100"},
      {docCAEPF, "29350802000115", "", "293.508.020/001-15"},
      {docPlacaMercosul, "abc-1d23", "", "ABC-1D23"},
      {docSuframa, "20.0106.02-3", "", "200106023"},
      {docGTIN, " 7891000315507 ", "", "7891000315507"},
      {docEmail, " Ana@Loja.com ", "", "Ana@Loja.com"},
  };
  for (const auto& c : cases) {
    // A new validator for each row keeps the kind, complement and message of one case out of the
    // next.
    TDAZoValidador v;
    v.SetTipoDocto(c.tipo);
    v.SetDocumento(c.documento);
    v.SetComplemento(c.complemento);
    // Cleaning comes first, so " isento " turns into "ISENTO" here while FormatarIE alone leaves
    // it as it is.
    EXPECT_EQ(v.Formatar(), c.out) << c.documento;
    EXPECT_EQ(v.MsgErro(), "Função Validar não foi chamada") << "formatting does not validate";
  }
}

}  // namespace
