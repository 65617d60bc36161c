/*
 * Checks the text and number routines, mostly as tables of calls with their expected strings that
 * go through ExpectAll. Many text routines come in two kinds: one counts characters of UTF-8 text,
 * the Ansi one counts single bytes, and the rows with accented letters tell them apart. Results
 * that are not strings, such as counts, positions and lists, are checked one by one. The number
 * tests at the end run twice, under Brazilian and American settings, and must give the same
 * answers both times.
 */
#include "dfe/text_number.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/format_settings_scope.h"
#include "platform/rtl/exception.h"

namespace {

using Lines = std::vector<std::string>;

// The calls are made while the table is being built, so an exception in one row ends the test
// before any row is compared.
struct TextCase {
  std::string got;
  std::string expected;
};

// The index in a failure counts from 0 and is the way to find the row. EXPECT_EQ lets the later
// rows run after a failure.
void ExpectAll(const std::vector<TextCase>& cases) {
  for (size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(cases[i].got, cases[i].expected) << "case " << i;
}

TEST(TextoLargura, FillCutAndAlign) {
  // Centring puts the odd fill character on the right: "ab" in 5 leaves 3, one before and two
  // after. Literals such as "\xC7" "a" are split because a hex escape takes in all hex digits that
  // follow, and "a" is one.
  ExpectAll({
      {PreencherEsquerda("12345", 3, '0'), "123"},  // the left part is kept
      {PreencherDireita("12345", 3, '0'), "123"},
      {PreencherEsquerda("7", 3, '0'), "007"},
      {PreencherDireita("ab", 4, '*'), "ab**"},
      {PreencherDireita("Ação", 6, '.'), "Ação.."},  // widths count characters, not bytes
      {PreencherEsquerda("Ação", 2, ' '), "Aç"},
      {PreencherDireita("ab", 4, U'ç'), "abçç"},
      {Centralizar("ab", 5, '*'), "*ab**"},
      {Centralizar("ab", 6, '*'), "**ab**"},
      {Centralizar("abcdef", 3, '*'), "abc"},
      {ZerosEsquerda(" 7 ", 3), "007"},
      {InteiroComZeros(42, 5), "00042"},
      {Int64ComZeros(12345678901, 12), "012345678901"},
      {Espacos(3), "   "},
      {EsquerdaTexto("Ação", 2), "Aç"},
      {PreencherDireitaAnsi("\xC7" "a", 4, '-'), "\xC7" "a--"},
      {PreencherEsquerdaAnsi("\xC7" "a", 3, '-'), "-\xC7" "a"},
      {PreencherEsquerdaAnsi("12345", 3, '0'), "123"},
      {CentralizarAnsi("a", 4, ' '), " a  "},
  });
  // The word has 4 characters but takes 6 bytes in UTF-8.
  EXPECT_EQ(TamanhoTexto("Ação"), 4);
  // A width of zero or less must give an empty string, also where the text itself is longer.
  for (int width : {0, -1}) {
    EXPECT_EQ(PreencherDireita("abc", width, ' '), "");
    EXPECT_EQ(PreencherEsquerda("abc", width, ' '), "");
    EXPECT_EQ(Centralizar("abc", width, ' '), "");
    EXPECT_EQ(JustificarNoSeparador("a|b", width, '|', ' ', true), "");
    EXPECT_EQ(ZerosEsquerda("1", width), "");
    EXPECT_EQ(PreencherDireitaAnsi("abc", width, ' '), "");
    EXPECT_EQ(PreencherEsquerdaAnsi("abc", width, ' '), "");
    EXPECT_EQ(CentralizarAnsi("abc", width, ' '), "");
    EXPECT_EQ(Espacos(width), "");
    EXPECT_EQ(EsquerdaTexto("abc", width), "");
  }
}

TEST(TextoLargura, JustifyOnSeparator) {
  // The separators are dropped and their room is shared out with the fill. "A|B|C" in 10 has 3
  // letters, which leaves 7 for two gaps: 3, then 4. In 9 the gaps are 3 and 3. A text longer than
  // the width is cut before this, so "A|B|C|D" in 5 becomes "A|B|C" and has two gaps of 1.
  ExpectAll({
      {JustificarNoSeparador("A|B|C", 9, '|', '.', true), "A...B...C"},
      {JustificarNoSeparador("A|B|C", 10, '|', '.', true), "A...B....C"},  // the rightmost gets the rest
      {JustificarNoSeparador("A B", 5, ' ', ' ', true), "A   B"},
      {JustificarNoSeparador("Qtd|Descrição|Total", 24, '|', ' ', true), "Qtd   Descrição    Total"},
      {JustificarNoSeparador("ABC", 5, '|', '.', true), "ABC.."},    // no separator: filled on the right
      {JustificarNoSeparador(" A|B ", 6, '|', '.', true), "A....B"},  // trimmed before spreading
      {JustificarNoSeparador(" A|B ", 6, '|', '.', false), " A..B "},
      {JustificarNoSeparador("A|B|C|D", 5, '|', '.', true), "A.B.C"},  // cut to the width first
  });
}

TEST(TextoTestes, ClassesAndFilters) {
  // The tests differ on an empty string: the numeric and Base64 ones refuse it, the hexadecimal
  // and alphanumeric ones accept it.
  EXPECT_FALSE(TextoNumerico(""));
  EXPECT_TRUE(TextoNumerico("0123"));
  EXPECT_FALSE(TextoNumerico("12a"));
  EXPECT_TRUE(TextoHexadecimal(""));
  EXPECT_TRUE(TextoHexadecimal("09afAF"));
  EXPECT_FALSE(TextoHexadecimal("0G"));
  EXPECT_TRUE(TextoAlfanumerico(""));
  EXPECT_FALSE(TextoAlfanumerico("ação"));  // accented letters are no letters here
  EXPECT_TRUE(TextoBinario("0110"));
  EXPECT_FALSE(TextoBinario("012"));
  // Base64 text must have a length divisible by 4 and at most two "=", at the end. The last row is
  // 4 bytes long, so it passes on length and is refused for its characters. The first row alone
  // names std::pair, and the type of the whole list is deduced from it.
  for (auto [text, expected] : {std::pair{"QUJD", true}, {"QQ==", true}, {"QUI=", true}, {"Q===", false},
                                {"QUJ", false}, {"", false}, {"QU=D", false}, {"QU\xC3\xA7", false}})
    EXPECT_EQ(TextoBase64(text), expected) << text;
  EXPECT_TRUE(CaractereBase64('+'));
  EXPECT_FALSE(CaractereLetra(U'ç'));
  EXPECT_EQ(ApenasDigitos("a1-2ç3"), "123");
  EXPECT_EQ(ApenasAlfanumericos("a1-2ç3 Z"), "a123Z");
  // The result follows the order of the source text, not that of the allowed characters.
  EXPECT_EQ(ApenasCaracteres("ação-1", "çã1"), "çã1");
  EXPECT_TRUE(TextoVazio(""));
  EXPECT_TRUE(TextoPreenchido(" "));
  EXPECT_TRUE(ValorZerado(0.0));
  // The zero test is exact, with no tolerance: even 1e-300 counts as a value.
  EXPECT_TRUE(ValorNaoZerado(1e-300));
  EXPECT_TRUE(InteiroZerado(0));
  // The last argument says whether a text of blanks counts as empty. A text that is kept comes
  // back untrimmed.
  EXPECT_EQ(SeVazio("  ", "x", true), "x");
  EXPECT_EQ(SeVazio("  ", "x", false), "  ");
  EXPECT_EQ(SeVazio(" a ", "x", true), " a ");
  EXPECT_TRUE(TextoNaLista("b", {"a", "b"}));
  EXPECT_FALSE(TextoNaLista("B", {"a", "b"}));
}

TEST(TextoBusca, CountsAndPositions) {
  // Overlapping matches count: "aa" starts at the first, second and third letter of "aaaa".
  // Replacing works differently and takes two matches from the same text.
  EXPECT_EQ(ContarOcorrencias("aaaa", "aa"), 3);
  EXPECT_EQ(ContarOcorrencias("aaa", "aa"), 2);
  EXPECT_EQ(ContarOcorrencias("abc", ""), 0);
  EXPECT_EQ(ContarOcorrencias("ççç", "çç"), 2);
  EXPECT_EQ(UltimaPosicao("a", "çaça"), 4);  // in characters
  EXPECT_EQ(UltimaPosicao("x", "abc"), 0);
  // Positions start at 1, both in the starting point and in the answer, and 0 means not found. A
  // start of 0 searches from the beginning.
  EXPECT_EQ(PosicaoAnsi("b", "abab", 3), 4);
  EXPECT_EQ(PosicaoAnsi("b", "abab", 0), 2);
  EXPECT_EQ(PosicaoAnsi("x", "abab", 1), 0);
  ExpectAll({
      {RemoverZerosEsquerda("0000"), "0"},
      {RemoverZerosEsquerda("0012"), "12"},
      {RemoverZerosEsquerda("120"), "120"},
      {RemoverZerosEsquerda(""), ""},
      {RemoverEspacosRepetidos("  a   b  c "), "a b c"},
      {TextoEntre("x<a>1</a>y", "<a>", "</a>", false), "1"},
      {TextoEntre("x<a>1</a>y", "<a>", "</a>", true), "<a>1</a>"},
      {TextoEntre("x<a>1", "<a>", "</a>", false), ""},
      {TextoEntre("x<a>1", "<a>", "</a>", true), ""},
      {TextoEntre("x1</a>", "<a>", "</a>", false), ""},
      {TextoEntre("a|b|c", "|", "|", true), "|b|"},  // the end marker is searched after the start marker
  });
}

TEST(TextoBusca, FastReplace) {
  // The fourth argument asks for all matches instead of the first, the fifth ignores letter case.
  // Ignoring case does not ignore accents, so "und" does not match "Ünd". The order of removal in
  // RemoverTextos shows in the result: taking "ab" out of "abcab" first would leave "c", while
  // "abc" first and then "ab" leaves nothing.
  ExpectAll({
      {SubstituirTextoRapido("Hello WORLD world", "world", "Earth", true, true), "Hello Earth Earth"},
      {SubstituirTextoRapido("Hello WORLD world", "world", "Earth", false, true), "Hello Earth world"},
      {SubstituirTextoRapido("Hello WORLD world", "world", "Earth", true, false), "Hello WORLD Earth"},
      // Ignoring case keeps the letter case of what is not replaced, accented letters included.
      {SubstituirTextoRapido("Ação AÇÃO ação", "AçÃo", "x", true, true), "x x x"},
      {SubstituirTextoRapido("Ünd Ação", "und", "e", true, true), "Ünd Ação"},
      {SubstituirTextoRapido("ÚNICO É único", "é", "e", true, true), "ÚNICO e único"},
      {SubstituirTextoRapido("1-2-3", "-", "+", true, true), "1+2+3"},
      {SubstituirTextoRapido("aaaa", "aa", "b", true, false), "bb"},  // matches never overlap
      {SubstituirTextoRapido("aXbXc", "X", "YY", true, false), "aYYbYYc"},
      {SubstituirTextoRapido("aXXbXXc", "XX", "", true, false), "abc"},
      {SubstituirTextoRapido("", "a", "b", true, false), ""},
      {SubstituirTextoRapido("abc", "", "x", true, false), "abc"},
      {SubstituirTexto("a.b.c", ".", ","), "a,b,c"},
      {SubstituirTexto("abc", "x", "y"), "abc"},
      {RemoverTrecho("ab", "xabyab"), "xy"},
      {RemoverTextos("aab", {"aa", "ab"}), "a"},  // equal lengths: the later piece first
      {RemoverTextos("abcab", {"ab", "abc"}), ""},  // the longest first
  });
  // Many matches: the position list grows past its first allocation.
  std::string many, expected;
  // Each match grows from two characters to three, so the result is 3000 characters long against
  // 2000 in the source.
  for (int i = 0; i < 1000; ++i) many += "ab", expected += "xyz";
  EXPECT_EQ(SubstituirTextoRapido(many, "AB", "xyz", true, true), expected);
}

TEST(TextoBusca, Tags) {
  EXPECT_EQ(RemoverTags("a<b>c</b>d"), "acd");
  EXPECT_EQ(RemoverTags("a<b"), "a<b");
  EXPECT_EQ(RemoverTags("Ação <i>sim</i>"), "Ação sim");
  // Starting from -1 shows that the call writes pos in each case, also when it finds nothing and
  // sets 0.
  int pos = -1;
  // The tag comes back in lower case, while pos is its place in the original text, counted from 1.
  EXPECT_EQ(LocalizarTag("x<A HREF>y", 1, pos), "<a href>");
  EXPECT_EQ(pos, 2);
  EXPECT_EQ(LocalizarTag("a<<B>", 1, pos), "<b>");  // the last "<" before ">" opens the tag
  EXPECT_EQ(pos, 3);
  // Starting at 2 skips the tag that opens at 1, so the one at 5 is found.
  EXPECT_EQ(LocalizarTag("<a>b<c>", 2, pos), "<c>");
  EXPECT_EQ(pos, 5);
  EXPECT_EQ(LocalizarTag("a<b", 1, pos), "");
  EXPECT_EQ(pos, 0);
  Lines lines{"a", "  ", "", "\t", "b"};
  RemoverLinhasVazias(lines);
  EXPECT_EQ(lines, (Lines{"a", "b"}));
}

TEST(TextoDivisao, DelimitersAndFields) {
  // A semicolon is tried before a comma and a comma before a bar; a blank is the answer when none
  // occurs. A second argument replaces these candidates.
  EXPECT_EQ(DetectarDelimitador("a,b;c"), U';');  // the candidates' order, not the text's
  EXPECT_EQ(DetectarDelimitador("a|b,c"), U',');
  EXPECT_EQ(DetectarDelimitador("abc"), U' ');
  EXPECT_EQ(DetectarDelimitador("a\tb", "\t"), U'\t');

  Lines list{"keep"};
  // DividirTexto adds to the list and returns how many fields it added, here 4 after the "keep"
  // already there. A doubled quote inside quotes stands for one, and the delimiter at the end
  // opens a last, empty field.
  EXPECT_EQ(DividirTexto("a b;\"c;d\";\"e\"\"f\";", ';', list, '"'), 4);
  EXPECT_EQ(list, (Lines{"keep", "a b", "c;d", "e\"f", ""}));
  EXPECT_EQ(DividirTexto("", ';', list, '"'), 0);
  EXPECT_EQ(list.size(), 5u);

  EXPECT_EQ(SepararDelimitado(',', "x,,\"y,z\",ç"), (Lines{"x", "", "y,z", "ç"}));
  EXPECT_EQ(SepararDelimitado(',', ""), Lines{});

  list = {"old"};
  // Unlike DividirTexto, SepararCampos replaces what the list held and takes the quote before the
  // separator. Blanks and tabs after a separator are skipped.
  SepararCampos("a,  b,\t\"c, d\",", list, '"', ',');
  EXPECT_EQ(list, (Lines{"a", "b", "c, d", ""}));
  SepararCampos("'x''y'|z", list, '\'', '|');
  EXPECT_EQ(list, (Lines{"x'y", "z"}));
}

TEST(TextoLinhas, BreaksAndWrapping) {
  // QuebrarLinhas leaves the break character at the end of its line, beyond the width if need be:
  // "aaa bbb " is 8 characters for a width of 7. QuebrarLinhasAnsi ends each line with LF instead
  // of CRLF; its third argument limits the number of lines, 0 meaning no limit, and its last one
  // pads lines to the width. A cut that falls in a closing tag moves on, which is why one row
  // keeps 7 characters in a width of 5.
  ExpectAll({
      {AjustarQuebrasLinha("a\r\nb\rc", "|"), "a|b|c"},
      {AjustarQuebrasLinha("a\r\nb\rc\n", "\r\n"), "a\r\nb\r\nc\r\n"},
      {AjustarQuebrasLinha("a\r\nb", "\n"), "a\nb"},
      {AjustarQuebrasLinha(" \r\n ", "|"), " \r\n "},  // blank after trimming: as given
      {RemoverQuebraFinal("ab\r\n"), "ab"},
      {RemoverQuebraFinal("ab\n"), "ab\n"},
      {RemoverQuebraFinal("ab;", ";"), "ab"},
      {QuebrarLinhas("aaa bbb ccc", 7, ' '), "aaa bbb \r\nccc"},
      {QuebrarLinhas("aaa bb ccc", 7, ' '), "aaa bb \r\nccc"},
      {QuebrarLinhas("abcdefghij", 4, ' '), "abcd\r\nefgh\r\nij"},  // no break point: a hard cut
      {QuebrarLinhas("ab\r\ncd ef", 10, ' '), "ab\r\ncd ef"},
      {QuebrarLinhas("ab\n\ncd", 10, ' '), "ab\r\n\r\ncd"},
      {QuebrarLinhas("ab cd", 0, ' '), "ab cd"},
      {QuebrarLinhas("ação lá", 5, ' '), "ação \r\nlá"},
      {QuebrarLinhasAnsi("abcdef", 3, 0, false), "abc\ndef\n"},
      {QuebrarLinhasAnsi("abcdef", 3, 1, false), "abc\n"},
      {QuebrarLinhasAnsi("ab\r\ncdef", 3, 0, true), "ab \ncde\nf  \n"},
      {QuebrarLinhasAnsi("", 3, 0, false), "\n"},
      {QuebrarLinhasAnsi("", 3, 0, true), "   \n"},
      {QuebrarLinhasAnsi("abc</b>", 5, 0, false), "abc</b>\n"},
      {QuebrarLinhasAnsi("ab</b>xyz", 3, 0, false), "ab</b\n>xy\nz\n"},
      // Padding never cuts the characters kept with a tag.
      {QuebrarLinhasAnsi("ab</b>xyz", 3, 0, true), "ab</b\n>xy\nz  \n"},
      {QuebrarLinhasAnsi("ab\ncd", 0, 0, false), "ab\ncd\n"},  // no width: lines end at LF only
  });
}

TEST(TextoLimpeza, AccentsAndControls) {
  // Characters with no plain counterpart still take up one place: a tab, "º" or the euro sign
  // becomes a blank and the emoji a question mark, while CR, LF and backspace are kept.
  // DesescaparHex leaves an incomplete escape as it stands and goes on with the next one.
  ExpectAll({
      {TirarAcentos("Ação nº 5"), "Acao n  5"},
      {TirarAcentos("a\tb\r\nc\x7F" "d\be"), "a b\r\nc d\be"},
      {TirarAcentos("ÀÉÎÕÜçñ×Ø÷ÿÞß§°"), "AEIOUcnx0/ybB  "},
      {TirarAcentos("€ 😀"), "  ?"},
      {TraduzirControles("\x02" "A\x04\xFF\x1B\x7F"), "[STX]A[4][255][ESC][127]"},
      {TraduzirControles(std::string("\0\r\n", 3)), "[NUL][CR][LF]"},
      {EscaparNaoImprimiveis("\x02" "A\xFF~"), "\\x02A\\xFF~"},
      {DesescaparHex("\\x4G\\x41"), "\\x4GA"},
      {DesescaparHex("\\x41\\x"), "A\\x"},
      {DesescaparHex("\\x0d\\x0D"), "\r\r"},
  });
  EXPECT_EQ(CaractereSemAcento('\xC7'), 'C');
  // On a single byte the ordinal sign stays as it is, whereas TirarAcentos turns it into a blank.
  EXPECT_EQ(CaractereSemAcento('\xBA'), '\xBA');
  EXPECT_EQ(CaractereSemAcento('a'), 'a');
  AnsiString all;
  // The counter is an int because a char cannot hold 256, so the loop could not end with one. All
  // byte values, NUL included, must survive the round trip.
  for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
  EXPECT_EQ(DesescaparHex(EscaparNaoImprimiveis(all)), all);
}

TEST(TextoLimpeza, XmlEntities) {
  // The second argument selects decoding instead of escaping, and the third says that the input
  // bytes are already UTF-8; the result is UTF-8 in each row. Entity names are matched with their
  // letter case, and numeric or unknown references are left alone.
  ExpectAll({
      {ConverterEntidadesXML("a<b & 'c'", false, false), "a&lt;b &amp; &#39;c&#39;"},
      {ConverterEntidadesXML("\"x\" > \xC1", false, false), "&quot;x&quot; &gt; Á"},
      {ConverterEntidadesXML("&Aacute;gua &amp; sal", true, false), "Água & sal"},
      {ConverterEntidadesXML("\xC1gua &ccedil;&apos;", true, false), "Água ç'"},
      {ConverterEntidadesXML("\xC3\x81gua &Ccedil;", true, true), "Água Ç"},
      {ConverterEntidadesXML("&#193; &nbsp; &AMP;", true, false), "&#193; &nbsp; &AMP;"},
  });
}

// The routines below must not depend on the process-wide settings: each case runs under both.
class WithSettings : public ::testing::TestWithParam<TFormatSettings> {
 protected:
  // GoogleTest builds a new fixture for each test and parameter, so the settings are in place
  // before the test body starts.
  testformat::Scoped scope_{GetParam()};
};

TEST_P(WithSettings, WritesNumbers) {
  // Masks use the comma for grouping and the point for decimals, whatever the output uses. 1.005
  // is stored slightly below that value, so rounding the raw double would give 1,00 instead of
  // 1,01. An amount that rounds to zero loses its minus sign. FloatParaTexto ignores grouping in
  // the mask, and an empty mask gives a short form in which 0.1 + 0.2 reads 0.3. An unknown mask
  // number, 99, falls back to two decimals.
  ExpectAll({
      {FormatarFloatBR(0), "0,00"},
      {FormatarFloatBR(1234.5, ",0.000"), "1.234,500"},
      {FormatarFloatBR(1234567.891), "1.234.567,89"},
      {FormatarFloatBR(-3), "-3,00"},
      {FormatarFloatBR(-0.001), "0,00"},
      {FormatarFloatBR(1.005), "1,01"},  // halves away from zero, on the amount as typed
      {FormatarFloatBR(0.125), "0,13"},
      {FormatarFloatBR(999.996), "1.000,00"},
      {FormatarFloatBR(1234.5, "0.##"), "1234,5"},
      {FormatarFloatBR(1234, "#.##"), "1234"},
      {FormatarFloatBR(0.5, "0"), "1"},
      {FormatarFloatBR(12.5, "R$ #,##0.00"), "R$ 12,50"},
      {FormatarFloatBR(-1234567, "#,##0"), "-1.234.567"},
      {FormatarFloatBR(1e15, ",0.00"), "1.000.000.000.000.000,00"},
      {FormatarValorMascara(0, 1234.5), "1.234,50"},
      {FormatarValorMascara(7, 1.5), "1,5000"},
      {FormatarValorMascara(8, 5), "05%"},  // the value is not scaled
      {FormatarValorMascara(99, 1), "1,00"},
      {FloatParaTexto(1234.5, '.', "0.00"), "1234.50"},
      {FloatParaTexto(1234.5, '.', ",0.00"), "1234.50"},
      {FloatParaTexto(1234.5, ',', "0.000"), "1234,500"},
      {FloatParaTexto(0.1 + 0.2, '.', ""), "0.3"},
      {FloatParaTexto(-1234567.25, '.', ""), "-1234567.25"},
      {FloatParaTexto(1e20, '.', ""), "1E20"},
      {FloatParaTexto(0.00001, '.', ""), "1E-5"},
      {FloatParaTexto(2.5, '.', MascaraDecimais(2, false)), "2.50"},
      {MascaraDecimais(2, true), ",0.00"},
      {MascaraDecimais(3, false), "0.000"},
      {MascaraDecimais(0, true), "0"},
      {MascaraDecimais(-1, false), "0"},
  });
}

TEST_P(WithSettings, ReadsNumbers) {
  // With several separators the last one marks the decimals and the earlier ones are dropped, so
  // "1,2,3" is 12.3. A lone separator is a decimal mark too, which makes "1.000" one and not a
  // thousand.
  const std::pair<const char*, double> cases[] = {
      {" 1.234,50 ", 1234.5}, {"1,234,567.89", 1234567.89}, {"1.234.567,89", 1234567.89}, {"1,2,3", 12.3},
      {"1.000", 1},           {"12,5", 12.5},               {"12.5", 12.5},               {"-3", -3},
      {"+0,5", 0.5},          {",5", 0.5},                  {"7", 7},                     {"1,5E3", 1500},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(TextoParaFloat(text), expected) << text;
  EXPECT_EQ(TextoParaFloatPadrao("abc", 7), 7);
  EXPECT_EQ(TextoParaFloatPadrao("", 7), 7);
  EXPECT_EQ(TextoParaFloatPadrao("2,5", 7), 2.5);
  // The number of decimals says how many digits at the right are the fraction: "12345" with 2 is
  // 12345 / 100 = 123.45, and "5" with 3 is 0.005.
  EXPECT_EQ(TextoParaFloatDecimaisImplicitos("12345", 2), 123.45);
  EXPECT_EQ(TextoParaFloatDecimaisImplicitos("5", 3), 0.005);
  EXPECT_EQ(TextoParaFloatDecimaisImplicitos("12", 0), 12);
}

TEST_P(WithSettings, BadNumbersRaiseQuotingTheText) {
  // Blank text is an error as well, and "1e999" is refused because it is too large for a double,
  // not read as infinity.
  for (const char* text : {"abc", "", "  ", "1.2x", "--1", "1e", "1 2", "e5", "1e999"}) {
    try {
      TextoParaFloat(text);
      ADD_FAILURE() << "no error for " << text;
    } catch (const EConvertError& e) {
      // The text is quoted as it was given, so the row of two blanks must show both between the
      // quotes.
      EXPECT_NE(e.Message().find("\"" + std::string(text) + "\""), std::string::npos) << e.Message();
    }
    EXPECT_EQ(TextoParaFloatPadrao(text, -1), -1) << text;
  }
  try {
    TextoParaFloatDecimaisImplicitos("12a", 2);
    ADD_FAILURE() << "no error";
  } catch (const EConvertError& e) {
    // The message must quote the text as passed in, without a decimal mark put into it.
    EXPECT_NE(e.Message().find("\"12a\""), std::string::npos) << e.Message();
  }
}

// The lambda names the runs by position, so its names must follow the order in Values. A further
// setting needs a name of its own, since GoogleTest does not accept duplicate names.
INSTANTIATE_TEST_SUITE_P(Formato, WithSettings, ::testing::Values(testformat::Brazilian(), testformat::American()),
                         [](const auto& info) { return info.index == 0 ? "Brasil" : "EUA"; });

}  // namespace
