/*
 * Checks the document validator through its free functions and through its component, mostly with
 * tables of input and exact expected message. The component is given its options and kind, then
 * the document, and Validar then leaves a result, a message, the cleaned text and the calculated
 * digits to be read. Whole messages are compared, so their accents, dots and spacing are part of
 * what is held fixed. The later tests cover the options one at a time (padding, empty input, the
 * event, the exception), and the last one runs odd input through the whole range of kinds.
 */
#include "dfe/validator.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/rtl/exception.h"

namespace {

// Shared by the tables for kinds, e-mail and GTIN prefix, which need no state beside the document.
struct KindCase {
  TDAZoValTipoDocto tipo;
  const char* documento;
  const char* mensagem;  // "" when valid
};

TEST(Validator, DocumentsByKind) {
  // The rows show the order of the checks. Ignored characters go first, so " . - " counts as
  // empty; then length and digits share one message, which is why "5299822472A" with its 11
  // characters gets the length text; the check digits come last. A CPF of one repeated digit has
  // its own message, while an all-zero CNPJ gets the ordinary one. A card number with spaces is
  // refused because the space is not among the characters ignored by default.
  const KindCase cases[] = {
      {docCPF, "529.982.247-25", ""},
      {docCPF, "111.444.777-35", ""},
      {docCPF, "529.982.247-24", "CPF inválido."},
      {docCPF, "111.111.111-11", "CPF inválido !"},
      {docCPF, "000.000.000-00", "CPF inválido !"},
      {docCPF, "", "CPF não pode ser vazio."},
      {docCPF, " . - ", "CPF não pode ser vazio."},
      {docCPF, "1234567890", "CPF deve ter 11 dígitos. (Apenas números)"},
      {docCPF, "5299822472A", "CPF deve ter 11 dígitos. (Apenas números)"},
      {docCNPJ, "11.222.333/0001-81", ""},
      {docCNPJ, "11.444.777/0001-61", ""},
      {docCNPJ, "11.222.333/0001-82", "CNPJ inválido."},
      {docCNPJ, "00.000.000/0000-00", "CNPJ inválido."},
      {docCNPJ, "1122233300018", "CNPJ deve ter 14 dígitos. (Apenas números)"},
      {docCNPJ, "", "CNPJ não pode ser vazio."},
      {docUF, "SP", ""},
      {docUF, "sp", ""},
      {docUF, "EX", ""},
      {docUF, "XX", "UF inválido: XX"},
      {docUF, "SP,RJ", "UF inválido: SP,RJ"},
      {docUF, "", "UF não pode ser vazio."},
      {docNumCheque, "0", ""},
      {docNumCheque, "1", "Número de Cheque inválido."},
      {docNumCheque, "12345679", ""},
      {docNumCheque, "12345678", "Número de Cheque inválido."},
      {docNumCheque, "1234 5679", "Digite apenas os números do Cheque"},
      {docNumCheque, "", "Número de Cheque não pode ser vazio."},
      {docPIS, "170.33259.50-4", ""},
      {docPIS, "123.45678.91-9", ""},
      {docPIS, "170.33259.50-5", "PIS inválido."},
      {docPIS, "1703325950", "PIS deve ter 11 dígitos. (Apenas números)"},
      {docCartaoCredito, "4111111111111111", ""},
      {docCartaoCredito, "5555555555554444", ""},
      {docCartaoCredito, "378282246310005", ""},
      {docCartaoCredito, "4222222222222", ""},
      {docCartaoCredito, "4111111111111112", "Numero do Cartão Inválido."},
      {docCartaoCredito, "378282246310006", "Numero do Cartão Inválido."},
      {docCartaoCredito, "4111 1111 1111 1111", "Cartão deve ter apenas Números"},
      {docCartaoCredito, "", "Número de Cartão não pode ser vazio."},
      {docSuframa, "200106023", ""},
      {docSuframa, "2001060231", ""},
      {docSuframa, "200106024", "Número SUFRAMA inválido."},
      {docSuframa, "20010602", "Código SUFRAMA deve ter no mínimo 9 dígitos. (Apenas números)"},
      {docGTIN, "7891000315507", ""},
      {docGTIN, "96385074", ""},
      {docGTIN, "012345678905", ""},
      {docGTIN, "17891000315504", ""},
      {docGTIN, "7891000315508", "Código GTIN inválido."},
      {docGTIN, "78910003155A7", "Código GTIN inválido, o código GTIN deve conter somente números."},
      {docGTIN, "1234567", "Código GTIN inválido, o código GTIN deve ter 8, 12, 13 ou 14 caracteres."},
      {docGTIN, "", "GTIN não pode ser vazio."},
      {docRenavam, "00639884962", ""},
      {docRenavam, "60390908553", ""},
      {docRenavam, "00639884963", "RENAVAM inválido."},
      {docRenavam, "639884962", "RENAVAM deve ter 11 dígitos. (Apenas números)"},
      {docRenavam, "", "Renavam não pode ser vazio."},
      {docCNH, "02650306461", ""},
      {docCNH, "02650306462", "C.N.H. Inválida !!"},
      {docCNH, "22222222222", "C.N.H. não deve conter números repetidos !"},
      {docCNH, "2650306461", "C.N.H. deve ter 11 dígitos. (Apenas números)"},
      {docCNH, "", "Carteira Nacional de Habilitação não pode ser vazio."},
      {docCAEPF, "293.508.020/001-15", ""},
      {docCAEPF, "529.982.247/001-25", ""},
      {docCAEPF, "293.508.020/001-16", "CAEPF inválido."},
      {docCAEPF, "00000000000000", "CAEPF inválido."},
      {docCAEPF, "2935080200011", "CAEPF deve ter 14 dígitos. (Apenas números)"},
      {docPlacaMercosul, "ABC1D23", ""},
      {docPlacaMercosul, "abc-1234", ""},
      {docPlacaMercosul, "AB1234", "Placa deve ter 7 dígitos. (Somente letras e números)"},
      {docPlacaMercosul, "ABÇ1234", "Placa deve ter 7 dígitos. (Somente letras e números)"},
      {docPlacaMercosul, "ABC 123", "Placa deve ter 7 dígitos. (Somente letras e números)"},
      {docPlacaMercosul, "", "Placa não pode ser vazio."},
      {docCNS, "898001160660761", ""},
      {docCNS, "700000000000005", ""},
      {docCNS, "209579414370007", ""},
      {docCNS, "100000000000007", ""},
      {docCNS, "100000000060018", ""},
      {docCNS, "898001160660762", "O número do Cartão Nacional do SUS informado é inválido!"},
      {docCNS, "209579414370006", "O número do Cartão Nacional do SUS informado é inválido!"},
      {docCNS, "100000000060008", "O número do Cartão Nacional do SUS informado é inválido!"},
      {docCNS, "300000000000000", "O número do Cartão Nacional do SUS informado é inválido!"},
      {docCNS, "89800116066076", "O número do Cartão Nacional do SUS deve ter 15 dígitos"},
      {docCNS, "", "Número Cartão Nacional do SUS não pode ser vazio."},
      {docPrefixoGTIN, "", "Prefixo do Código GTIN não pode ser vazio."},
      {docEmail, "", "E-Mail não pode ser vazio."},
      {docInscEst, "", "Inscrição Estadual não pode ser vazio."},
      {docCEP, "", "CEP não pode ser vazio."},
  };
  // The CNS rows include the case where the check digit would be 10. For 10000000006 the weights
  // 15 down to 5 give 15 + 30 = 45, which leaves 1 modulo 11 and so calls for 10. The sum is then
  // raised by 2 to 47, which leaves 3 and gives 8, and the number ends in 0018. That is why
  // 100000000060018 passes and 100000000060008 fails.
  for (const KindCase& c : cases) {
    EXPECT_EQ(ValidarDocumento(c.tipo, c.documento), c.mensagem) << c.tipo << " " << c.documento;
  }
}

TEST(Validator, ComponentDefaultsAndResult) {
  TDAZoValidador v;
  EXPECT_EQ(v.TipoDocto(), docCPF);
  EXPECT_EQ(v.IgnorarChar(), "./-");
  EXPECT_FALSE(v.AjustarTamanho());
  EXPECT_FALSE(v.PermiteVazio());
  EXPECT_FALSE(v.ExibeDigitoCorreto());
  EXPECT_FALSE(v.RaiseExcept());
  EXPECT_EQ(v.Modulo().MultiplicadorInicial(), 2);

  v.SetDocumento("529.982.247-25");
  EXPECT_TRUE(v.Validar());
  EXPECT_EQ(v.MsgErro(), "");
  EXPECT_EQ(v.DoctoValidado(), "52998224725");
  // For 529982247 the weights 10 down to 2 give 295, which leaves 9 modulo 11, so the first digit
  // is 11 - 9 = 2. With that 2 appended, the weights 11 down to 2 give 347, which leaves 6, so the
  // second is 5.
  EXPECT_EQ(v.DigitoCalculado(), "25");

  v.SetDocumento("529.982.247-24");
  EXPECT_FALSE(v.Validar());
  EXPECT_EQ(v.MsgErro(), "CPF inválido.");
  // The calculated digits are there after a failure too, and they are the right ones, not the
  // typed 24.
  EXPECT_EQ(v.DigitoCalculado(), "25");
}

TEST(Validator, WritingTheDocumentClearsTheLastResult) {
  TDAZoValidador v;
  v.SetDocumento("529.982.247-24");
  ASSERT_FALSE(v.Validar());

  v.SetDocumento("529.982.247-24");  // the same text changes nothing
  EXPECT_EQ(v.MsgErro(), "CPF inválido.");
  EXPECT_EQ(v.DigitoCalculado(), "25");

  // A different text resets the message and the digits at once, so an old result cannot be taken
  // for the new document's. The cleaned text is already available before Validar is called.
  v.SetDocumento(" 111.444.777-35 ");
  EXPECT_EQ(v.MsgErro(), "Função Validar não foi chamada");
  EXPECT_EQ(v.DigitoCalculado(), "");
  EXPECT_EQ(v.DoctoValidado(), "11144477735");

  // An e-mail is only trimmed: dots stay and the case is kept.
  v.SetTipoDocto(docEmail);
  v.SetDocumento(" Ana.Silva@Loja.com.br ");
  EXPECT_EQ(v.DoctoValidado(), "Ana.Silva@Loja.com.br");
}

TEST(Validator, CleaningUsesTheIgnoredCharacters) {
  TDAZoValidador v;
  // The default set has no space, so the inner spaces of this CPF would make it fail without this
  // line.
  v.SetIgnorarChar("./- ");
  v.SetDocumento(" 529 982 247 25 ");
  EXPECT_TRUE(v.Validar()) << v.MsgErro();

  v.SetIgnorarChar("·");  // a two-byte character is dropped as one
  v.SetDocumento("529·982·247·25");
  EXPECT_TRUE(v.Validar()) << v.MsgErro();
  EXPECT_EQ(v.DoctoValidado(), "52998224725");
}

// Unlike in KindCase, the message here is not empty in any row, as the test expects each document
// to fail.
struct SuffixCase {
  TDAZoValTipoDocto tipo;
  const char* documento;
  const char* mensagem;
};

TEST(Validator, ShowingTheCalculatedDigits) {
  // The texts differ by kind and must be kept as they are: the cheque says "correto", CNPJ and
  // CAEPF write "Digito" without the accent, and SUFRAMA and GTIN have one dot before the suffix
  // where the others have three. CPF, CNPJ and CAEPF show two digits, the other kinds with a
  // suffix show one.
  const SuffixCase cases[] = {
      {docCPF, "529.982.247-24", "CPF inválido... Dígito calculado: 25"},
      {docCNPJ, "11.222.333/0001-82", "CNPJ inválido... Digito calculado: 81"},
      {docNumCheque, "12345678", "Número de Cheque inválido... Dígito correto: 9"},
      {docPIS, "170.33259.50-5", "PIS inválido... Dígito calculado: 4"},
      {docCartaoCredito, "4111111111111112", "Numero do Cartão Inválido... Dígito calculado: 1"},
      {docSuframa, "200106024", "Número SUFRAMA inválido. Dígito calculado: 3"},
      {docGTIN, "7891000315508", "Código GTIN inválido. Dígito calculado: 7"},
      {docRenavam, "00639884963", "RENAVAM inválido... Dígito calculado: 2"},
      {docCAEPF, "293.508.020/001-16", "CAEPF inválido... Digito calculado: 15"},
      // No suffix for the driving licence, nor for the repeated-digit CPF.
      {docCNH, "02650306462", "C.N.H. Inválida !!"},
      {docCPF, "222.222.222-22", "CPF inválido !"},
  };
  for (const SuffixCase& c : cases) {
    // A new component for each row keeps the message and digits of one document from reaching the
    // next.
    TDAZoValidador v;
    v.SetExibeDigitoCorreto(true);
    v.SetTipoDocto(c.tipo);
    v.SetDocumento(c.documento);
    EXPECT_FALSE(v.Validar()) << c.documento;
    EXPECT_EQ(v.MsgErro(), c.mensagem) << c.documento;
  }
}

TEST(Validator, EmptyAllowedForEveryKindWithoutTheEvent) {
  // The loop relies on docCPF and docCNS being the first and last kinds with no gaps between them;
  // a kind added after docCNS would not be covered here or in the last test.
  for (int tipo = docCPF; tipo <= docCNS; ++tipo) {
    for (const char* vazio : {"", "   ", " ./- "}) {
      TDAZoValidador v;
      int chamadas = 0;
      v.SetOnMsgErro([&](const std::string&) { ++chamadas; });
      v.SetPermiteVazio(true);
      v.SetTipoDocto(static_cast<TDAZoValTipoDocto>(tipo));
      v.SetDocumento(vazio);
      if (tipo == docEmail && std::string(vazio) == " ./- ") continue;  // dots are no ignored characters there
      EXPECT_TRUE(v.Validar()) << tipo << " [" << vazio << "]";
      EXPECT_EQ(chamadas, 0) << tipo;
      EXPECT_EQ(v.MsgErro(), "") << tipo;
    }
  }
}

TEST(Validator, FailureReachesTheEventAndRaisesOnlyWhenAsked) {
  TDAZoValidador v;
  std::vector<std::string> mensagens;
  v.SetOnMsgErro([&](const std::string& m) { mensagens.push_back(m); });
  v.SetTipoDocto(docCNPJ);
  v.SetDocumento("11.222.333/0001-82");
  EXPECT_FALSE(v.Validar());
  // This must stop the test when it fails, since the next line reads the first element.
  ASSERT_EQ(mensagens.size(), 1u);
  EXPECT_EQ(mensagens[0], "CNPJ inválido.");

  // The same document is validated again without being rewritten: Validar does its work anew, so
  // the event fires a second time before the exception leaves it.
  v.SetRaiseExcept(true);
  try {
    v.Validar();
    ADD_FAILURE() << "no exception";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "CNPJ inválido.");
  }
  EXPECT_EQ(mensagens.size(), 2u);  // the event comes before the exception

  // A valid document raises nothing even with the option still on, and the count of messages stays
  // at two.
  v.SetDocumento("11.222.333/0001-81");
  EXPECT_TRUE(v.Validar());
  EXPECT_EQ(mensagens.size(), 2u);
}

TEST(Validator, KindOutsideTheEnumerationRaises) {
  TDAZoValidador v;
  // The cast carries a value that names no kind. RaiseExcept is left off here, so this exception
  // does not depend on that option: it reports a wrong setting, not a wrong document.
  v.SetTipoDocto(static_cast<TDAZoValTipoDocto>(17));
  v.SetDocumento("123");
  try {
    v.Validar();
    ADD_FAILURE() << "no exception";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "Tipo de documento informado inválido!");
  }
  // An empty document stops at the empty test, with the generic name.
  v.SetDocumento("");
  EXPECT_FALSE(v.Validar());
  EXPECT_EQ(v.MsgErro(), "Documento não pode ser vazio.");
}

// The expected text is the one after cleaning and sizing, and it is checked for the rows that fail
// too.
struct PadCase {
  TDAZoValTipoDocto tipo;
  const char* documento;
  const char* validado;
  bool valido;
};

TEST(Validator, AdjustingTheSizePadsOrCuts) {
  // Short numbers get zeros on the left and long ones lose their end: "191" becomes 00000000191
  // and "529982247250" keeps its first 11 digits. This brings back lost leading zeros but does not
  // make a number valid: the 14-digit CNS becomes 070000000000000 with the right length and is
  // still refused. The postal code is trimmed before it is padded to eight.
  const PadCase cases[] = {
      {docCPF, "123.456.789-0", "01234567890", true},
      {docCPF, "191", "00000000191", true},
      {docCPF, "529982247250", "52998224725", true},
      {docCNPJ, "191000100", "00000191000100", false},
      {docPIS, "7033259504", "07033259504", false},
      {docRenavam, "639884962", "00639884962", true},
      {docCAEPF, "93508020001", "00093508020001", false},
      {docCNS, "70000000000000", "070000000000000", false},
      {docCEP, " 1310100 ", "01310100", true},
  };
  for (const PadCase& c : cases) {
    TDAZoValidador v;
    v.SetAjustarTamanho(true);
    v.SetTipoDocto(c.tipo);
    v.SetDocumento(c.documento);
    EXPECT_EQ(v.Validar(), c.valido) << c.documento << ": " << v.MsgErro();
    EXPECT_EQ(v.DoctoValidado(), c.validado) << c.documento;
  }
  // Without the option the short text is refused as it is.
  EXPECT_EQ(ValidaCPF("123.456.789-0"), "CPF deve ter 11 dígitos. (Apenas números)");
}

// An empty state means that the range of any state will do.
struct CepCase {
  const char* cep;
  const char* uf;
  const char* mensagem;
};

TEST(Validator, PostalCodeRanges) {
  // The RR range, 69300-000 to 69399-999, is cut out of the middle of AM: 69299-999 and 69400-000
  // belong to AM, but 69350-000 is refused for it. The state is trimmed but its case is not
  // changed, so " SP " passes and "sp" is reported as an invalid state, unlike in the docUF kind,
  // which accepts "sp". Without a state the message leaves out the "para" part.
  const CepCase cases[] = {
      {"69300-000", "RR", ""},
      {"69399-999", "RR", ""},
      {"69350-000", "", ""},
      {"69350-000", "AM", "CEP inválido para AM !"},
      {"69299-999", "AM", ""},
      {"69400-000", "AM", ""},
      {"01000-000", "SP", ""},
      {"00999-999", "", "CEP inválido !"},
      {"00999-999", "SP", "CEP inválido para SP !"},
      // Between the end of MT and the start of MS.
      {"78900-000", "", "CEP inválido !"},
      {"78999-999", "MT", "CEP inválido para MT !"},
      {"78950-000", "MS", "CEP inválido para MS !"},
      {"78950-000", "RO", "CEP inválido para RO !"},
      {"76800-000", "RO", ""},
      {"72800-000", "GO", ""},
      {"73000-000", "DF", ""},
      {"99999-999", "RS", ""},
      {"13010-100", " SP ", ""},
      {"13010-100", "sp", "UF inválido: sp"},
      {"13010-100", "XX", "UF inválido: XX"},
      {"1301010", "SP", "CEP deve ter 8 dígitos. (Apenas números)"},
      {"1301A100", "SP", "CEP deve ter 8 dígitos. (Apenas números)"},
  };
  for (const CepCase& c : cases) {
    EXPECT_EQ(ValidarDocumento(docCEP, c.cep, c.uf), c.mensagem) << c.cep << " " << c.uf;
  }
  // All 27 states are tried, so a range widened by mistake over the gap from 78900-000 would show
  // here whichever state it belongs to. Any message will do.
  for (const char* uf : {"AC", "AL", "AP", "AM", "BA", "CE", "DF", "ES", "GO", "MA", "MT", "MS", "MG", "PA",
                         "PB", "PR", "PE", "PI", "RJ", "RN", "RS", "RO", "RR", "SC", "SP", "SE", "TO"}) {
    EXPECT_NE(ValidarDocumento(docCEP, "78900000", uf), "") << uf;
  }

  // The complement is stored back trimmed.
  TDAZoValidador v;
  v.SetTipoDocto(docCEP);
  v.SetDocumento("13010100");
  v.SetComplemento("  SP ");
  EXPECT_TRUE(v.Validar());
  EXPECT_EQ(v.Complemento(), "SP");
}

TEST(Validator, EmailRules) {
  // The free function judges the e-mail as given, so an outer space is refused, although the
  // component trims it in SetDocumento. There must be one at sign, not at either end, with a dot
  // somewhere after it: "abc.loja@com" has its dot on the wrong side. A dot may not come first or
  // last, stand next to the at sign or be doubled.
  const KindCase cases[] = {
      {docEmail, "ab@c.com", ""},
      {docEmail, "ana.silva@loja.com.br", ""},
      {docEmail, "a@b.co", "e-mail não pode conter menos do que 8 caracteres!"},
      {docEmail, " ab@c.com", "e-mail inválido!"},
      {docEmail, "ab@c.com ", "e-mail inválido!"},
      {docEmail, "abc.@loja.com", "e-mail inválido!"},
      {docEmail, "abc@.loja.com", "e-mail inválido!"},
      {docEmail, "abc@loja..com", "e-mail inválido!"},
      {docEmail, "abc@lo@ja.com", "e-mail inválido!"},
      {docEmail, "abcloja.com", "e-mail inválido!"},
      {docEmail, "abc.loja@com", "e-mail inválido!"},
      {docEmail, ".abc@loja.com", "e-mail inválido!"},
      {docEmail, "abc@loja.com.", "e-mail inválido!"},
      {docEmail, "@abcloja.com", "e-mail inválido!"},
      {docEmail, "abc@loja.com@", "e-mail inválido!"},
      {docEmail, "joão@loja.com", "e-mail inválido!"},
      {docEmail, "jo+ao@loja.com", "e-mail inválido!"},
      {docEmail, "jo˜ao@loja.com", "e-mail inválido!"},
      {docEmail, "jo³ao@loja.com", "e-mail inválido!"},
      {docEmail, "jo_ao-1@loja.com", ""},
  };
  for (const KindCase& c : cases) {
    EXPECT_EQ(ValidarDocumento(c.tipo, c.documento), c.mensagem) << "[" << c.documento << "]";
  }
  // Characters, not bytes, count towards the minimum length: seven of them, nine bytes.
  EXPECT_EQ(ValidarDocumento(docEmail, "é@b.çom"), "e-mail não pode conter menos do que 8 caracteres!");
}

TEST(Validator, GtinPrefix) {
  // The check digit is tested before the prefix: 3811234567898 ends in 8 where 7 is due, so it
  // gets the plain GTIN message and its prefix is not mentioned. In the prefix message the number
  // appears as it was typed, separators included, while the three digits come from the cleaned
  // text.
  const KindCase cases[] = {
      {docPrefixoGTIN, "7891000315507", ""},
      {docPrefixoGTIN, "3811234567897", "Prefixo \"381\" do GTIN \"3811234567897\" informado inválido"},
      {docPrefixoGTIN, "3811234567898", "Código GTIN inválido."},
      {docPrefixoGTIN, "96385074", ""},                                                   // 963 of the GTIN-8 itself
      {docPrefixoGTIN, "14000003", "Prefixo \"140\" do GTIN \"14000003\" informado inválido"},
      {docPrefixoGTIN, "012345678905", ""},                                               // 001, GS1 US
      {docPrefixoGTIN, "17891000315504", ""},                                             // 789 after the packing digit
      // Separators are checked from the cleaned digits.
      {docPrefixoGTIN, "789-1000-31550-7", ""},
      {docPrefixoGTIN, "381-1234567897", "Prefixo \"381\" do GTIN \"381-1234567897\" informado inválido"},
  };
  for (const KindCase& c : cases) {
    EXPECT_EQ(ValidarPrefixoGTIN(c.documento), c.mensagem) << c.documento;
  }
}

TEST(Validator, ClasslessRoutines) {
  EXPECT_EQ(ValidaCPF("111.111.111-11"), "CPF inválido !");
  EXPECT_EQ(ValidaCPF(""), "CPF não pode ser vazio.");
  EXPECT_EQ(ValidaCNPJ("11.222.333/0001-81"), "");
  EXPECT_EQ(ValidaIE("ISENTO", ""), "");
  EXPECT_EQ(ValidaIE("110.042.490.114", "SP"), "");
  EXPECT_EQ(ValidaGTIN("7891000315507"), "");
  // The number of digits picks the kind: 14 are judged as a CNPJ and 11 as a CPF. Thirteen digits
  // also go to the CNPJ check and get its length message, and an empty text goes to the CPF check.
  EXPECT_EQ(ValidarCNPJouCPF("11.222.333/0001-81"), "");
  EXPECT_EQ(ValidarCNPJouCPF("529.982.247-25"), "");
  EXPECT_EQ(ValidarCNPJouCPF("1122233300018"), "CNPJ deve ter 14 dígitos. (Apenas números)");
  EXPECT_EQ(ValidarCNPJouCPF("112.223.330-00"), "CPF inválido.");
  EXPECT_EQ(ValidarCNPJouCPF(""), "CPF não pode ser vazio.");
  // From the right the digits are weighted 3, 1, 3 and so on: 789100031550 gives 73, and 7 more
  // reach the next multiple of ten. An empty text has the sum 0 and so the digit 0.
  EXPECT_EQ(CalcularDigitoGTIN("789100031550"), 7);
  EXPECT_EQ(CalcularDigitoGTIN(""), 0);
}

}  // namespace

namespace {

// Whatever is typed, a document fails through the result and MsgErro, never by an exception.
TEST(Validator, OddInputNeverRaises) {
  // The mix aims at code that indexes or converts without looking: lone two-byte characters,
  // control characters, single signs, texts far too short or too long, and state registration
  // forms such as "P-0110042430 02".
  const char* inputs[] = {"ç", "P", "p", "@", "@@", ".", "-", "0", "00", "1",
                          "ÇÇÇÇÇÇÇÇÇÇÇÇÇÇÇ", "abc@def", "isento", "P1", "\x01\x02", "123456789012345678901234567890",
                          "  7891000315507  ", "789 1000 31550 7", "9", "1ç2", "P-0110042430 02"};
  for (int tipo = docCPF; tipo <= docCNS; ++tipo) {
    for (const char* uf : {"", "SP", "BA", "AP", "MT", "EX", "sp"}) {
      for (const char* in : inputs) {
        TDAZoValidador v;
        v.SetTipoDocto(static_cast<TDAZoValTipoDocto>(tipo));
        // Padding is on for the even kinds and off for the odd ones, so both paths run without
        // doubling the loops, though a given kind sees one setting here.
        v.SetAjustarTamanho(tipo % 2 == 0);
        v.SetDocumento(in);
        v.SetComplemento(uf);
        bool valido = false;
        // RaiseExcept keeps its default of false, so an exception here would come from the checks
        // themselves and not from a reported failure.
        EXPECT_NO_THROW(valido = v.Validar()) << tipo << " [" << in << "] " << uf;
        // The result and the message must agree: Validar returns true exactly when the message is
        // empty.
        EXPECT_EQ(valido, v.MsgErro().empty()) << tipo << " [" << in << "] " << uf;
        // Formatar is called whatever the result was, so it has to cope with text that Validar has
        // just refused.
        EXPECT_NO_THROW(v.Formatar()) << tipo << " [" << in << "]";
      }
    }
  }
}

}  // namespace
