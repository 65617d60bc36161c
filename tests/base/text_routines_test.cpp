/*
 * Pins the exact output of the text helpers: padding, cleaning, splitting, bracketed codes, check
 * digits, amounts in words, URL encoding, tax code rules, digests and random text. Most tests are
 * tables whose rows pair a call with its result, and string results go through ExpectAll. The
 * random text tests share a replaceable byte source, which their fixture clears after each test so
 * that a fixed sequence does not reach the next one.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "base/text_routines.h"
#include "platform/rtl/exception.h"

namespace {

using Strings = std::vector<std::string>;

// Both strings are ready before ExpectAll starts, so a routine that throws ends its test before a
// single row is compared.
struct TextCase {
  std::string got;
  std::string expected;
};

// Each row calls a routine once; the trace names the row by its position.
void ExpectAll(const std::vector<TextCase>& cases) {
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE("row " + std::to_string(i));
    EXPECT_EQ(cases[i].got, cases[i].expected);
  }
}

TEST(TextRoutines, FillingAndCutting) {
  // The fill is added once for each missing character, whatever its own length: "7" lacks two of
  // 3, so "ab" goes in twice and the result has five characters. EntreCrases doubles a backtick
  // inside the name, so that it cannot close the quoting early.
  ExpectAll({
      {CompletarEsquerda("7", "0", 3), "007"},
      {CompletarEsquerda("1234", "0", 3), "1234"},  // never cut
      {CompletarEsquerda("7", "ab", 3), "abab7"},   // a longer fill overshoots
      {CompletarEsquerda("ação", "*", 6), "**ação"},  // characters, not bytes
      {CompletarEsquerda("", "0", 0), ""},
      {CompletarDireita("7", "0", 3), "700"},
      {CompletarDireita("7", "ab", 3), "7abab"},
      {CompletarDireita("1234", " ", 2), "1234"},
      {Esquerda("Ação", 2), "Aç"},
      {Esquerda("abc", 0), ""},
      {Esquerda("abc", -1), ""},
      {Esquerda("abc", 9), "abc"},
      {Direita("São João", 4), "João"},
      {Direita("abc", 0), ""},
      {Direita("abc", 9), "abc"},
      {EntreCrases("pessoas"), "`pessoas`"},
      {EntreCrases("a`b"), "`a``b`"},
  });
}

TEST(TextRoutines, DigitsAndSpecialCharacters) {
  // RemoverCaracteresEspeciais trims before it removes. In the "Rua" row the blanks around the
  // backslash are inside the text at that moment, so two of them stay at the end of the result.
  // RemoverAcentos puts one blank in place of each symbol it drops, so " & " becomes three blanks
  // and the number of characters does not change.
  ExpectAll({
      {SomenteNumeros("(11) 9876-5432"), "1198765432"},
      {SomenteNumeros("R$ 1.234,56-", {",", "-"}), "1234,56-"},
      {SomenteNumeros(" 1 2 ", {" "}), "1 2"},  // blanks kept inside, trimmed at the ends
      {SomenteNumeros("sem dígitos"), ""},
      {RemoverCaracteresEspeciais(" 12.345.678/0001-90 "), "12345678000190"},
      {RemoverCaracteresEspeciais("Rua (A), nº 5 [fundos] {x} \\ ¹²³£¢¬§ª"), "Rua A n 5 fundos x  "},
      {RemoverCaracteresEspeciais("12 34-5", true), "12345"},
      {RemoverCaracteresEspeciais("  a b  "), "a b"},
      {RemoverAcentos("São João & Cia"), "Sao Joao   Cia"},
      {RemoverAcentos("ÁÉÍÓÚáéíóúÀÈÌÒÙàèìòùÂÊÎÔÛâêîôûÃÕãõÜüÇç"), "AEIOUaeiouAEIOUaeiouAEIOUaeiouAOaoUuCc"},
      {RemoverAcentos("1º 2ª §3 ¹²³ £¢¬"), "1  2   3        "},
      {RemoverAcentos("ñ ß"), "ñ ß"},  // outside the table
  });
}

TEST(TextRoutines, ValorSemPontuacao) {
  // The second argument is the number of decimals, and at least one whole digit stays in front of
  // them: 0 with two decimals gives "000", and 0.05 with three gives "0050". The sign is dropped,
  // so -12.345 rounds to 12.35 and reads "1235".
  ExpectAll({
      {ValorSemPontuacao(Currency::Parse("1234.5"), 2), "123450"},
      {ValorSemPontuacao(Currency(0), 2), "000"},
      {ValorSemPontuacao(Currency::Parse("1.005"), 2), "101"},  // halves away from zero
      {ValorSemPontuacao(Currency::Parse("-12.345"), 2), "1235"},
      {ValorSemPontuacao(Currency::Parse("2.5"), 0), "3"},
      {ValorSemPontuacao(Currency::Parse("0.4999"), 0), "0"},
      {ValorSemPontuacao(Currency::Parse("1.5"), 4), "15000"},
      {ValorSemPontuacao(Currency::Parse("1.5"), 6), "1500000"},
      {ValorSemPontuacao(Currency::Parse("0.05"), 3), "0050"},
  });
}

TEST(TextRoutines, SepararAndJuntar) {
  struct Case {
    std::string text;
    Strings before, after;
    int count;
  } cases[] = {
      {"a;b;", {}, {"a", "b", ""}, 3},
      {"a;b", {}, {"a", "b"}, 2},
      {"a", {}, {"a"}, 1},
      {";", {}, {"", ""}, 2},
      {"a;;b", {}, {"a", "", "b"}, 3},
      {"x", {"old"}, {"old", "x"}, 2},  // the list is not cleared
      {"", {"old"}, {"old"}, 0},        // an empty text adds nothing and counts 0
  };
  // The count returned is the length of the whole list after the call, not the number of pieces
  // added: "x" put behind "old" returns 2. Each separator makes one more piece, so a lone ";"
  // gives two empty ones.
  for (auto& c : cases) {
    SCOPED_TRACE(c.text);
    Strings list = c.before;
    EXPECT_EQ(Separar(';', c.text, list), c.count);
    EXPECT_EQ(list, c.after);
  }
  // The last empty piece brings back the closing separator, so joining undoes the first row of the
  // table above.
  EXPECT_EQ(Juntar(';', {"a", "b", ""}), "a;b;");
  EXPECT_EQ(Juntar(',', {}), "");
  EXPECT_EQ(ListaParaArray({"x", "y"}), (Strings{"x", "y"}));
}

TEST(TextRoutines, FinalDoCaminho) {
  // The number says how many folders to keep, counted from the end. Both 0 and a number larger
  // than the path has return all the folders, still without the drive. A closing backslash does
  // not count as a folder.
  ExpectAll({
      {FinalDoCaminho("C:\\Dados\\Xml\\2021\\", 2), "Xml\\2021"},
      {FinalDoCaminho("C:\\Dados\\Xml\\2021\\", 0), "Dados\\Xml\\2021"},
      {FinalDoCaminho("C:\\Dados\\Xml\\2021", 9), "Dados\\Xml\\2021"},
      {FinalDoCaminho("C:\\\\Dados\\\\\\\\Xml\\\\", 1), "Xml"},  // doubled backslashes collapse
      {FinalDoCaminho("Dados\\Xml", 1), "Xml"},
      {FinalDoCaminho("Dados\\Xml", 2), "Dados\\Xml"},  // no drive: nothing dropped
      {FinalDoCaminho("C:", 1), ""},
      {FinalDoCaminho("", 1), ""},
  });
}

TEST(TextRoutines, CodesInBrackets) {
  // ExtrairCodigo needs a "]" that comes after the "[", so "a]b[c" gives nothing. For
  // ExtrairDescricao, 0 takes the text behind the brackets and 1 the text before them. Asking for
  // the wrong side gives an empty text, as does another number or a text without brackets.
  ExpectAll({
      {ExtrairCodigo("[12]  Dinheiro"), "12"},
      {ExtrairCodigo("Dinheiro [12] "), "12"},
      {ExtrairCodigo("[ 7 ] X"), " 7 "},  // not trimmed
      {ExtrairCodigo("12] X"), "12"},     // no "[": from the start
      {ExtrairCodigo("- Todos"), ""},
      {ExtrairCodigo("[12 sem fim"), ""},
      {ExtrairCodigo("a]b[c"), ""},
      {ExtrairDescricao("[12]  Dinheiro", 0), "Dinheiro"},
      {ExtrairDescricao("Dinheiro [12] ", 1), "Dinheiro"},
      {ExtrairDescricao("Dinheiro [12] ", 0), ""},
      {ExtrairDescricao("- Todos", 0), ""},
      {ExtrairDescricao("- Todos", 1), ""},
      {ExtrairDescricao("[12]  Dinheiro", 2), ""},
  });
  const Strings items = {"- Todos", "[3]  A", "[5]  B"};
  const Strings atEnd = {"- Todos", "A [3] ", "B [5] "};
  struct Case {
    // The last row binds a temporary list to this reference. Brace initialization of an aggregate
    // keeps it alive as long as the array, which a constructor taking the list would not do.
    const Strings& list;
    const char* code;
    int defaultIndex;
    bool codeAtEnd;
    int expected;
  } cases[] = {
      {items, "5", 0, false, 2}, {items, "9", 0, false, 0},  {items, "9", 7, false, 7},
      {items, "3", 0, false, 1}, {atEnd, "5", 0, true, 2},   {atEnd, "5", 0, false, 0},
      {items, "5", 0, true, 0},  {Strings{}, "5", 0, false, -1},
  };
  // The code must stand at the end that the flag names, or the default index comes back. That
  // index is returned as given, even 7 for a list of three, but an empty list gives -1.
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.code) + (c.codeAtEnd ? " at the end" : ""));
    EXPECT_EQ(IndiceDoCodigo(c.list, c.code, c.defaultIndex, c.codeAtEnd), c.expected);
  }
}

TEST(TextRoutines, CheckDigits) {
  // Modulo11 weighs the digits from the right with 2, 3 and so on up to the second argument, then
  // starts at 2 again, and returns 11 less the remainder of the sum. "1" gives 11 - 2 = 9.
  // Remainders 0 and 1 would give 11 and 10, which are not single digits, so the third argument is
  // returned instead. DigitoEAN13 weighs with 1 and 3 in turn from the left: "789100000001" sums
  // to 46, and 4 more reach 50.
  ExpectAll({
      // A published NF-e access key: 43 digits and its check digit 5.
      {Modulo11("5206043300991100250655012000000780026730161", 9, "0"), "5"},
      {Modulo11("0", 9, "0"), "0"},         // remainder 0
      {Modulo11("6", 9, "0"), "0"},         // remainder 1
      {Modulo11("6", 9, "X"), "X"},
      {Modulo11("", 9, "0"), "0"},
      {Modulo11("1", 9, "0"), "9"},
      {Modulo11("11111111", 9, "0"), "0"},  // weights 2..9: 44
      {Modulo11("111111111", 9, "0"), "9"}, // the ninth digit starts again at 2: 46
      {Modulo11("111111111", 7, "0"), "8"}, // weights 2..7, then 2, 3, 4: 36
      {DigitoEAN13("789100000001"), "4"},
      {DigitoEAN13("400638133393"), "1"},
      {DigitoEAN13("000000000000"), "0"},
      {DigitoEAN13("7891000000014"), "4"},  // only the first twelve count
  });
}

TEST(TextRoutines, CheckDigitsRefuseTextThatIsNotDigits) {
  struct Case {
    bool ean;
    std::string text;
  } cases[] = {
      {false, "12a4"},         {false, " 123"}, {false, "12-3"},         {false, "١٢٣"},
      {true, "78910000000"},   {true, ""},      {true, "78910000000a"}, {true, "7891 0000001"},
  };
  // Only the digits 0 to 9 of ASCII pass, so digits of another script are refused. DigitoEAN13
  // also refuses fewer than twelve digits, the empty text included, while Modulo11 takes an empty
  // text as the sum 0.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    try {
      c.ean ? DigitoEAN13(c.text) : Modulo11(c.text, 9, "0");
      ADD_FAILURE() << "no exception";
    } catch (const EConvertError& e) {
      // The message must quote the refused text, so that the operator can see which value was
      // wrong.
      EXPECT_NE(e.Message().find("'" + c.text + "'"), std::string::npos) << e.Message();
    }
  }
}

TEST(TextRoutines, ValorPorExtenso) {
  struct Case {
    bool currency;
    const char* amount;
    const char* words;
  } cases[] = {
      {true, "1250.30", "Um Mil e Duzentos e Cinquenta Reais e Trinta Centavos"},
      {false, "2000005", "Dois Milhões Cinco"},
      {true, "0.01", "Um Centavo"},
      {true, "1.00", "Um Reais e Zero Centavos"},
      {false, "100", "Cem"},
      {false, "101", "Cento e Um"},
      {false, "110", "Cento e Dez"},
      {false, "115", "Cento e Quinze"},
      {false, "21", "Vinte e Um"},
      {false, "1000000", "Um Milhão"},
      {false, "1001000", "Um Milhão e Um Mil"},
      {false, "1000", "Um Mil"},
      {false, "1013", "Um Mil e Treze"},
      {false, "300000", "Trezentos Mil"},
      {false, "0", ""},
      {true, "0", "Zero Centavos"},
      {true, "2.50", "Dois Reais e Cinquenta Centavos"},
      {true, "3.4", "Tres Reais e Quarenta Centavos"},
      {true, "0.005", "Um Centavo"},  // rounded to cents, halves away from zero
      {true, "0.1", "Dez Centavos"},
      {false, "12.99", "Doze"},       // without currency words the cents are ignored
      {true, "999999999.99",
       "Novecentos e Noventa e Nove Milhões e Novecentos e Noventa e Nove Mil e Novecentos e Noventa e Nove Reais e "
       "Noventa e Nove Centavos"},
  };
  // With currency words an amount below one names only its cents, so zero still reads "Zero
  // Centavos". Without them zero has no words at all.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.amount);
    EXPECT_EQ(ValorPorExtenso(c.currency, Currency::Parse(c.amount)), c.words);
  }
  // The upper limit applies to the rounded amount: 999999999.995 is below one billion but rounds
  // up to it, so it is refused.
  for (const char* outside : {"-0.01", "1000000000", "999999999.995"}) {
    SCOPED_TRACE(outside);
    EXPECT_THROW(ValorPorExtenso(true, Currency::Parse(outside)), EParamError);
  }
}

TEST(TextRoutines, UrlEncodingAndMonthNames) {
  // Encoding the percent sign after the others would turn the "%20" made from a blank into
  // "%2520". NomeDoMes takes 1 for capitals and 2 for small letters, other styles give the plain
  // name, and a month outside 1 to 12 gives an empty text.
  ExpectAll({
      {CodificarURL("a b%"), "a%20b%25"},
      {CodificarURL("x=1&y=2"), "x%3D1%26y%3D2"},
      {CodificarURL("!*'();:@+$,/?#[]."), "%21%2A%27%28%29%3B%3A%40%2B%24%2C%2F%3F%23%5B%5D%2E"},
      {CodificarURL("%20"), "%2520"},  // the percent sign is encoded once, first
      {CodificarURL("São-Paulo_~"), "São-Paulo_~"},
      {NomeDoMes(3), "Março"},
      {NomeDoMes(3, 1), "MARÇO"},
      {NomeDoMes(3, 2), "março"},
      {NomeDoMes(12, 7), "Dezembro"},
      {NomeDoMes(0, 1), ""},
      {NomeDoMes(13), ""},
  });
}

TEST(TextRoutines, CSTValido) {
  // The answer depends on all four arguments together. Code 60 of kind 4 is refused on an exit,
  // accepted on an entry and refused again once the entry is the company's own. Neighbouring kinds
  // can differ too: on the same entry code 0 is refused for kind 9 and accepted for kind 10.
  struct Case {
    int code, kind;
    const char* operation;
    bool own, expected;
  } cases[] = {
      {60, 4, "S", false, false},
      {60, 4, "E", false, true},
      {60, 4, "E", true, false},
      {0, 0, "E", true, true},
      {40, 0, "E", true, false},
      {40, 1, "E", false, true},
      {101, 2, "E", true, true},  // rate and value take 101 on an own entry, the base does not
      {101, 0, "E", true, false},
      {101, 3, "S", true, false},
      {90, 0, "S", false, false},
      {90, 0, "X", false, false},  // any operation but "E" is an exit
      {900, 8, "S", false, true},
      {51, 9, "S", false, true},
      {0, 9, "E", false, false},
      {0, 10, "E", false, true},
      {60, 14, "S", true, true},
      {90, 15, "E", true, false},
      {90, 17, "S", true, true},
      {1, 18, "S", false, true},  // IPI: the operation does not matter
      {1, 19, "E", true, false},
      {99, 20, "E", true, true},
      {1, 21, "S", true, true},
      {98, 27, "E", false, true},
      {8, 23, "S", false, false},
      {2, 24, "S", false, true},
      {1, 24, "S", false, false},
      {9, 28, "E", true, true},
      {10, 28, "E", true, false},
      {0, 29, "E", false, false},
      {0, -1, "E", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.code) + " kind " + std::to_string(c.kind) + " " + c.operation +
                 (c.own ? " own" : ""));
    EXPECT_EQ(CSTValido(c.code, c.kind, c.operation, c.own), c.expected);
  }
}

TEST(TextRoutines, MD5Texto) {
  ExpectAll({
      {MD5Texto(""), "d41d8cd98f00b204e9800998ecf8427e"},
      {MD5Texto("abc"), "900150983cd24fb0d6963f7d28e17f72"},
      {MD5Texto("ação"), "ce762a2c8073e0b6ad5d9bc99283af67"},  // the UTF-8 bytes
  });
}

class RandomTextTest : public ::testing::Test {
 protected:
  // The source set by a test may hold a reference to one of its local variables, so it must be
  // gone before another test draws text.
  void TearDown() override { SetRandomSource(nullptr); }
};

TEST_F(RandomTextTest, DrawsFromTheAlphabet) {
  const std::string alphabets[] = {"1234567890abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ",
                                   "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ", "1234567890"};
  for (int a = 0; a < 3; ++a) {
    const std::string text = GerarTextoAleatorio(200, a);
    ASSERT_EQ(text.size(), 200u);
    EXPECT_EQ(text.find_first_not_of(alphabets[a]), std::string::npos) << text;
  }
  // Two calls in a row never repeat each other (one chance in 62^32).
  EXPECT_NE(GerarTextoAleatorio(32, 0), GerarTextoAleatorio(32, 0));
}

TEST_F(RandomTextTest, EveryCharacterIsEquallyLikely) {
  // A source that walks every byte value in turn: without rejection of the bytes past the largest
  // multiple of the alphabet's size, the first characters would come up more often.
  unsigned next = 0;
  SetRandomSource([&next](unsigned char* buffer, size_t size) {
    for (size_t i = 0; i < size; ++i) buffer[i] = static_cast<unsigned char>(next++ % 256);
  });
  struct Case {
    int alphabet;
    size_t size;
  } cases[] = {{0, 62}, {1, 52}, {2, 10}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.alphabet);
    next = 0;
    // For 62 characters 256 % 62 is 8, so bytes 0 to 247 are used and 248 to 255 rejected. Three
    // walks then give 744 characters, exactly 12 of each. Without the rejection, one walk would
    // give the first eight characters five times and the others four.
    const size_t usable = 256 - 256 % c.size;
    const std::string text = GerarTextoAleatorio(static_cast<int>(3 * usable), c.alphabet);
    std::map<char, int> counts;
    for (char ch : text) ++counts[ch];
    // The loop below sees only characters that were drawn, so this is the check that none is
    // missing.
    EXPECT_EQ(counts.size(), c.size);
    for (const auto& [ch, n] : counts) EXPECT_EQ(n, static_cast<int>(3 * usable / c.size)) << ch;
  }
}

TEST_F(RandomTextTest, RefusesOutsideItsDomain) {
  // The length must be at least 1 and the alphabet 0, 1 or 2.
  EXPECT_THROW(GerarTextoAleatorio(0, 2), EParamError);
  EXPECT_THROW(GerarTextoAleatorio(-4, 2), EParamError);
  EXPECT_THROW(GerarTextoAleatorio(4, 3), EParamError);
  EXPECT_THROW(GerarTextoAleatorio(4, -1), EParamError);
}

}  // namespace
