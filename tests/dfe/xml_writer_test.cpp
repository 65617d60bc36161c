/*
 * Exercises TGerador, which builds XML through a sequence of calls: wGrupo opens a group, or
 * closes it when the name starts with a slash, and wCampo formats and checks one value. Problems
 * with a value do not raise; they go to ListaDeAlertas while writing continues. When a layout is
 * loaded, the same calls also feed a second text form, which gtAjustarRegistros completes after
 * the last group. Options and layout are set before writing starts. Later tests cover saving, the
 * signature block and the text helpers.
 */
#include "dfe/xml_writer.h"

#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <fstream>
#include <iterator>
#include <optional>

#include "dfe/signature.h"
#include "platform/rtl/datetime.h"
#include "platform/rtl/file_error.h"
#include "support/temp_dir.h"
#include "toolkit_test_data.h"

namespace {

// One row of the field table: the arguments for a single wCampo call, the XML expected from it and
// at most one alert. The options at the end have defaults, so a row names them only when it
// departs from the usual.
struct TCasoCampo {
  std::string nome;
  TfscTipoCampo tipo;
  // With ocorrencias at 0 an empty or zero value leaves the element out, and with 1 it is written
  // anyway. min and max bound the length of the text.
  int16_t min, max, ocorrencias;
  Variant valor;
  std::string xml;
  std::string alerta;  // the message part of the one alert expected, "" for none
  char decimal = '.';
  bool suprimirDecimais = false;
  bool parse = true;
};

// The test library uses this to print a row, which makes a failure show the case name and not the
// raw bytes of the structure.
std::ostream& operator<<(std::ostream& os, const TCasoCampo& c) { return os << c.nome; }

class CampoPorTipo : public testing::TestWithParam<TCasoCampo> {};

TEST_P(CampoPorTipo, WritesTheKindsTextAndReportsItsProblems) {
  const TCasoCampo& c = GetParam();
  TGerador g;
  // The options must be in place before the call, because the text is formatted as it is written.
  g.Opcoes.DecimalChar = c.decimal;
  g.Opcoes.SuprimirDecimais = c.suprimirDecimais;
  g.wCampo(c.tipo, "X01", "x", c.min, c.max, c.ocorrencias, c.valor, "Campo", c.parse);
  EXPECT_EQ(g.ArquivoFormatoXML, c.xml);
  if (c.alerta.empty()) {
    EXPECT_TRUE(g.ListaDeAlertas.empty()) << g.ListaDeAlertas.front();
  } else {
    ASSERT_EQ(g.ListaDeAlertas.size(), 1u);
    // No group is open, so the path after TAG: is empty.
    EXPECT_EQ(g.ListaDeAlertas[0], "TAG: ID:X01/x(Campo) - " + c.alerta + ".");
  }
}

// The 400 milliseconds must not show up in or round any of the texts: the seconds stay at 09.
const TDateTime kMomento = EncodeDateTime(2021, 3, 5, 14, 7, 9, 400);

// Length checks count characters, so ção fits a maximum of 3 despite its five bytes. For decimals
// the separator is not counted: thirteen whole digits and two decimals make exactly 15, and a
// fourteenth exceeds it. Filling follows the same rule, so 1.5 with a minimum of 5 becomes 001.50.
// A required value that cannot be converted is written as zero or false together with an alert.
INSTANTIATE_TEST_SUITE_P(
    Tipos, CampoPorTipo,
    testing::Values(
        TCasoCampo{"StrOptionalEmpty", tcStr, 1, 10, 0, "", "", ""},
        TCasoCampo{"StrRequiredEmpty", tcStr, 0, 10, 1, "  ", "<x/>", ""},
        TCasoCampo{"StrRequiredEmptyWithMinimum", tcStr, 1, 10, 1, "", "<x/>", "Nenhum valor informado"},
        TCasoCampo{"StrShorterThanMinimum", tcStr, 3, 10, 1, "ab", "<x>ab</x>",
                   "Tamanho menor que o mínimo permitido [ab]"},
        TCasoCampo{"StrLengthCountsCharacters", tcStr, 1, 3, 1, "ção", "<x>cao</x>", ""},
        TCasoCampo{"StrFilteredForXml", tcStr, 0, 20, 1, "A & B  C", "<x>A &amp; B C</x>", ""},
        TCasoCampo{"StrReadyMadeUnfiltered", tcStr, 0, 20, 1, "a&amp;b", "<x>a&amp;b</x>", "", '.', false, false},
        TCasoCampo{"StrOrigKeepsBlanks", tcStrOrig, 0, 20, 1, " a ", "<x> a </x>", "", '.', false, false},
        TCasoCampo{"IntZeroOptional", tcInt, 1, 3, 0, 0, "", ""},
        TCasoCampo{"IntZeroRequiredFilled", tcInt, 3, 3, 1, 0, "<x>000</x>", ""},
        TCasoCampo{"IntFromText", tcInt, 1, 9, 1, " 42 ", "<x>42</x>", ""},
        TCasoCampo{"IntUnconvertible", tcInt, 1, 9, 1, "12a", "<x>0</x>", "Conteúdo inválido [12a]"},
        TCasoCampo{"IntBeyond32Bits", tcInt, 1, 12, 1, "3000000000", "<x>0</x>", "Conteúdo inválido [3000000000]"},
        TCasoCampo{"Int64", tcInt64, 1, 12, 1, int64_t{3000000000}, "<x>3000000000</x>", ""},
        TCasoCampo{"De2RoundsHalfAway", tcDe2, 1, 15, 1, 2.125, "<x>2.13</x>", ""},
        TCasoCampo{"De2DecimalComma", tcDe2, 1, 15, 1, 2.125, "<x>2,13</x>", "", ','},
        TCasoCampo{"De2ZeroOptional", tcDe2, 1, 15, 0, 0.0, "", ""},
        TCasoCampo{"De2ThirteenDigitsFit", tcDe2, 1, 15, 1, 1234567890123.0, "<x>1234567890123.00</x>", ""},
        TCasoCampo{"De2FourteenDigitsTooLong", tcDe2, 1, 15, 1, 12345678901234.0, "<x>12345678901234.00</x>",
                   "Tamanho maior que o máximo permitido [12345678901234]"},
        TCasoCampo{"De2FilledToMinimumPlusSeparator", tcDe2, 5, 15, 1, 1.5, "<x>001.50</x>", ""},
        TCasoCampo{"De2UnconvertibleRequired", tcDe2, 1, 15, 1, "abc", "<x>0.00</x>", "Conteúdo inválido [abc]"},
        TCasoCampo{"De2UnconvertibleIgnoresComma", tcDe4, 1, 15, 1, "abc", "<x>0.00</x>", "Conteúdo inválido [abc]",
                   ','},
        TCasoCampo{"De2FromTextWithDot", tcDe3, 1, 15, 1, "10.5", "<x>10.500</x>", ""},
        TCasoCampo{"De10", tcDe10, 1, 15, 1, 0.5, "<x>0.5000000000</x>", ""},
        TCasoCampo{"SuppressedWhole", tcDe2, 1, 15, 1, 15.0, "<x>15</x>", "", '.', true},
        TCasoCampo{"SuppressedFraction", tcDe2, 1, 15, 1, 15.5, "<x>15.50</x>", "", '.', true},
        TCasoCampo{"DatZeroOptional", tcDat, 10, 10, 0, Variant::Date(0), "", ""},
        TCasoCampo{"Dat", tcDat, 10, 10, 1, Variant::DateTime(kMomento), "<x>2021-03-05</x>", ""},
        TCasoCampo{"DatCFe", tcDatCFe, 8, 8, 1, Variant::DateTime(kMomento), "<x>20210305</x>", ""},
        TCasoCampo{"DatVcto", tcDatVcto, 10, 10, 1, Variant::DateTime(kMomento), "<x>05/03/2021</x>", ""},
        TCasoCampo{"DatHor", tcDatHor, 19, 19, 1, Variant::DateTime(kMomento), "<x>2021-03-05T14:07:09</x>", ""},
        TCasoCampo{"DatHorCFe", tcDatHorCFe, 14, 14, 1, Variant::DateTime(kMomento), "<x>20210305140709</x>", ""},
        TCasoCampo{"Hor", tcHor, 8, 8, 1, Variant::DateTime(kMomento), "<x>14:07:09</x>", ""},
        TCasoCampo{"HorCFe", tcHorCFe, 6, 6, 1, Variant::DateTime(kMomento), "<x>140709</x>", ""},
        TCasoCampo{"HorMidnightOptional", tcHor, 8, 8, 0, Variant::Time(EncodeTime(0, 0, 0)), "", ""},
        TCasoCampo{"EspDigits", tcEsp, 1, 5, 1, "0123", "<x>0123</x>", ""},
        TCasoCampo{"EspNotDigits", tcEsp, 1, 5, 1, "12a", "<x>12a</x>", "Conteúdo inválido"},
        TCasoCampo{"NumStrFilled", tcNumStr, 4, 4, 1, "7", "<x>0007</x>", ""},
        TCasoCampo{"BoolTrue", tcBoolStr, 0, 5, 0, true, "<x>true</x>", ""},
        TCasoCampo{"BoolUnconvertible", tcBoolStr, 0, 5, 1, "talvez", "<x>false</x>", "Conteúdo inválido [talvez]"}),
    [](const testing::TestParamInfo<TCasoCampo>& info) { return info.param.nome; });

TEST(TGerador, NegativeOccurrenceSkipsTheCall) {
  TGerador g;
  // The value is empty and the minimum is 1, which would normally raise an alert; the negative
  // occurrence suppresses that as well as the output.
  g.wCampo(tcStr, "X01", "x", 1, 10, -1, "");
  EXPECT_EQ(g.ArquivoFormatoXML, "");
  EXPECT_TRUE(g.ListaDeAlertas.empty());
}

TEST(TGerador, AlertLineFollowsTheTemplateAndThePathOfOpenGroups) {
  TGerador g;
  // Groups whose text begins with one of these items stay out of the path, so only ide appears in
  // the alert although three groups are open.
  g.IgnorarTagNivel = "|?xml version|NFe xmlns|infNFe versao|obsCont|obsFisco|";
  g.wGrupo("NFe xmlns=\"http://www.portalfiscal.inf.br/nfe\"");
  g.wGrupo("infNFe versao=\"4.00\" Id=\"NFe123\"", "A01");
  g.wGrupo("ide", "B01");
  g.wCampo(tcStr, "B03", "cNF", 8, 8, 1, "", "Código Numérico");
  ASSERT_EQ(g.ListaDeAlertas.size(), 1u);
  EXPECT_EQ(g.ListaDeAlertas[0], "TAG:<ide> ID:B03/cNF(Código Numérico) - Nenhum valor informado.");

  // A blank message adds no alert, which is why the count below is 2 and not 3.
  g.wAlerta("", "", "", "  ");
  // A placeholder may occur more than once, and each occurrence is replaced.
  g.Opcoes.FormatoAlerta = "%MSG%|%TAG%|%MSG%";
  g.wAlerta("Z", "t", "d", "m");
  EXPECT_EQ(g.ListaDeAlertas.size(), 2u);
  EXPECT_EQ(g.ListaDeAlertas[1], "m|t|m");
}

TEST(TGerador, PrefixGoesBeforeEveryElementName) {
  TGerador g;
  g.Prefixo = "ds:";
  g.wGrupo("a");
  g.wCampo(tcStr, "", "b", 0, 5, 1, "1");
  // In an end tag the prefix goes after the slash, not before it.
  g.wGrupo("/a");
  EXPECT_EQ(g.ArquivoFormatoXML, "<ds:a><ds:b>1</ds:b></ds:a>");
}

TEST(TGerador, CnpjCpfChosenByTheDigitCount) {
  struct Caso {
    std::string valor;
    bool obrigatorio, zeros;
    std::string xml;
    std::vector<std::string> alertas;
  };
  // Punctuation is removed before counting: eleven digits make a CPF and the other lengths here a
  // CNPJ. A wrong length brings two alerts, one for the field and one for the pair. Wrong check
  // digits bring one. In each of these cases the number is still written.
  const std::vector<Caso> casos = {
      {"123.456.789-09", true, true, "<CPF>12345678909</CPF>", {}},
      {"11.222.333/0001-81", true, true, "<CNPJ>11222333000181</CNPJ>", {}},
      {"", false, true, "", {}},
      {"123456789012", true, false, "<CNPJ>123456789012</CNPJ>",
       {"TAG: ID:C02/CNPJ(CNPJ) - Conteúdo inválido.", "TAG: ID:C02-C03/CNPJ-CPF(CNPJ/CPF) - Conteúdo inválido."}},
      {"123.456.789-00", true, true, "<CPF>12345678900</CPF>", {"TAG: ID:C03/CPF(CPF) - Conteúdo inválido."}},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.valor);
    TGerador g;
    g.wCampoCNPJCPF("C02", "C03", c.valor, c.obrigatorio, c.zeros);
    EXPECT_EQ(g.ArquivoFormatoXML, c.xml);
    EXPECT_EQ(g.ListaDeAlertas, c.alertas);
  }

  TGerador vazio;
  // With nothing given, a required field and filling with zeros, the CNPJ form is chosen and gets
  // fourteen zeros.
  vazio.wCampoCNPJCPF("C02", "C03", "", true, true);
  EXPECT_EQ(vazio.ArquivoFormatoXML, "<CNPJ>00000000000000</CNPJ>");
}

TEST(TGerador, CnpjAndCpfOfAParty) {
  TGerador g;
  // The last number decides whether the document is written: 1058 writes its digits, while 1600
  // leaves an empty element even though a valid number was passed.
  g.wCampoCNPJ("E02", "11.222.333/0001-81", 1058);
  g.wCampoCNPJ("E02", "11222333000181", 1600);
  g.wCampoCPF("E03", "12345678909", 1058);
  g.wCampoCPF("E03", "", 1600, false);
  EXPECT_EQ(g.ArquivoFormatoXML, "<CNPJ>11222333000181</CNPJ><CNPJ/><CPF>12345678909</CPF><CPF/>");
  EXPECT_TRUE(g.ListaDeAlertas.empty());

  // The last check digit should be 1 and is 0 here, which is enough for an alert.
  g.wCampoCNPJ("E02", "11.222.333/0001-80", 1058);
  EXPECT_EQ(g.ListaDeAlertas, std::vector<std::string>{"TAG: ID:E02/CNPJ(CNPJ(MF)) - Conteúdo inválido."});
}

TEST(TGerador, ClosingDetCutsThePathFromTheFirstItem) {
  TGerador g;
  g.wGrupo("infNFe");
  g.wGrupo("det nItem=\"1\"");
  g.wGrupo("prod");
  EXPECT_EQ(g.TagNivel, "<infNFe><det nItem=\"1\"><prod>");
  // prod is still open at this point. The path is cut from the first det onward, so prod goes with
  // it and no separate closing is needed to restore the path.
  g.wGrupo("/det");
  EXPECT_EQ(g.TagNivel, "<infNFe>");
  g.wGrupo("total");
  g.wGrupo("/total");
  EXPECT_EQ(g.TagNivel, "<infNFe>");
  g.wGrupo("/det");  // nothing of an item left: the path stays
  EXPECT_EQ(g.TagNivel, "<infNFe>");
}

TEST(TGerador, IndentationPerOpenGroupAndAttributeOfAnEmptyElement) {
  TGerador g;
  g.Opcoes.IdentarXML = true;
  // With false as the last argument the declaration opens no level, so the next group starts at
  // the left margin and no end tag is expected.
  g.wGrupo("?xml version=\"1.0\"?", "", false);
  g.wGrupo("a");
  g.wGrupo("b");
  g.wCampo(tcStr, "", "c", 0, 5, 1, "x");
  // The attribute text is trimmed before use, so exactly one blank separates it from the name.
  g.wCampo(tcStr, "", "d", 0, 5, 1, "", "", true, " k=\"1\" ");
  g.wGrupo("/b");
  g.wGrupo("/a");
  EXPECT_EQ(g.ArquivoFormatoXML,
            "<?xml version=\"1.0\"?>\r\n<a>\r\n   <b>\r\n      <c>x</c>\r\n      <d k=\"1\"/>\r\n   </b>\r\n</a>\r\n");
  // Each closing tag takes back one level, so balanced groups end at zero.
  EXPECT_EQ(g.Opcoes.NivelIdentacao, 0);

  TGerador longo;
  // With the short form turned off, an empty element gets a separate end tag.
  longo.Opcoes.TagVaziaNoFormatoResumido = false;
  longo.wCampo(tcStr, "", "d", 0, 5, 1, "", "", true, "k=\"1\"");
  EXPECT_EQ(longo.ArquivoFormatoXML, "<d k=\"1\"></d>");
}

// One document with problems, written by the given writer.
void EscreverDocumentoComProblemas(TGerador& g) {
  g.wGrupo("NFe", "NFE");
  g.wCampo(tcInt, "", "QTD", 1, 3, 1, 1);
  // This is the first of four alerts: a required value is missing. The next call adds one for text
  // that is not a number, and the short document number after it adds two.
  g.wCampo(tcStr, "B03", "cNF", 8, 8, 1, "");
  g.wCampo(tcDe2, "W16", "vNF", 1, 15, 1, "abc");
  g.wCampoCNPJCPF("C02", "C03", "123", true, false);
  g.wCampo(tcInt, "B02", "cUF", 2, 2, 1, 35);
  g.wGrupo("/NFe");
  // Called last, because it completes the second text form once all groups are written.
  g.gtAjustarRegistros("NFe1");
}

TEST(TGerador, SomenteValidarKeepsTheAlertsAndWritesNothing) {
  TGerador completo;
  completo.LayoutArquivoTXT = LinhasDadosTeste("txt_layout.txt");
  EscreverDocumentoComProblemas(completo);
  // Both outputs must exist in the full run. Otherwise the empty texts expected further down would
  // prove nothing about validation mode.
  ASSERT_FALSE(completo.ArquivoFormatoXML.empty());
  ASSERT_FALSE(completo.ArquivoFormatoTXT.empty());

  TGerador validando;
  // Must be set before the first call, since each call decides at once whether to write.
  validando.Opcoes.SomenteValidar = true;
  validando.LayoutArquivoTXT = LinhasDadosTeste("txt_layout.txt");
  EscreverDocumentoComProblemas(validando);
  // The lists must agree in content and in order, so validating alone tells a user the same as
  // producing the document.
  EXPECT_EQ(validando.ListaDeAlertas, completo.ListaDeAlertas);
  EXPECT_EQ(validando.ListaDeAlertas.size(), 4u);
  EXPECT_EQ(validando.ArquivoFormatoXML, "");
  EXPECT_EQ(validando.ArquivoFormatoTXT, "");
}

TEST(TGerador, SalvarArquivoWritesOneWindows1252Line) {
  testsupport::TempDir pasta;
  TGerador g;
  g.wTexto("<x>ação</x>");
  g.ArquivoFormatoTXT = "A|é|";
  const std::string xml = (pasta / "nota.xml").string();
  const std::string txt = (pasta / "nota.txt").string();
  ASSERT_TRUE(g.SalvarArquivo(xml));
  ASSERT_TRUE(g.SalvarArquivo(txt, fgTXT));
  // The file is read in binary mode so that the single-byte characters and the CR LF are compared
  // as they are on disk.
  auto ler = [](const std::string& nome) {
    std::ifstream in(nome, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  EXPECT_EQ(ler(xml), "<x>a\xE7\xE3o</x>\r\n");
  EXPECT_EQ(ler(txt), "A|\xE9|\r\n");
  // Saving neither clears the text nor adds the line break to it: the second save replaces the
  // file, and the mark comes before the one break at the end.
  g.wTexto("!");
  ASSERT_TRUE(g.SalvarArquivo(xml));
  EXPECT_EQ(ler(xml), "<x>a\xE7\xE3o</x>!\r\n");
  // The folder does not exist and is not created, so the save raises.
  EXPECT_THROW(g.SalvarArquivo((pasta / "falta" / "nota.xml").string()), EFileError);
}

TEST(TGerador, OutputIsWellFormedXml) {
  TGerador g;
  g.Opcoes.IdentarXML = true;
  // A line break inside a value is replaced by this text, since the value has to stay on one line.
  g.Opcoes.QuebraLinha = ";";
  g.wGrupo("?xml version=\"1.0\" encoding=\"UTF-8\"?", "", false);
  g.wGrupo("NFe xmlns=\"http://www.portalfiscal.inf.br/nfe\"");
  g.wGrupo("infNFe versao=\"4.00\" Id=\"NFe1\"");
  g.wCampo(tcStr, "", "xNome", 1, 60, 1, "Ferragens \"Zé\" & <Filhos>\r\nLtda");
  g.wCampo(tcStr, "", "xFant", 1, 60, 1, "");
  g.wCampo(tcDe2, "", "vProd", 1, 15, 1, 10.0, "", true, "moeda='BRL'");
  g.wCampo(tcDatHor, "", "dhEmi", 19, 19, 1, Variant::DateTime(EncodeDateTime(2021, 3, 5, 14, 7, 9)));
  g.wGrupo("/infNFe");
  // The signature is written by a generator of its own, with its own options and text, which is
  // then added as a finished piece. It must go in after infNFe is closed and before NFe is, so
  // that it becomes the last child of the root.
  TSignature assinatura;
  assinatura.Gerador.Opcoes.IdentarXML = true;
  assinatura.URI = "#NFe1";
  assinatura.DigestValue = "abc=";
  assinatura.GerarXML();
  g.wTexto(assinatura.Gerador.ArquivoFormatoXML);
  g.wGrupo("/NFe");

  // A parser outside the program judges the result and returns null when the text is not well
  // formed. The option keeps it from using the network.
  xmlDocPtr doc = xmlReadMemory(g.ArquivoFormatoXML.data(), static_cast<int>(g.ArquivoFormatoXML.size()), "nfe.xml",
                                nullptr, XML_PARSE_NONET);
  ASSERT_NE(doc, nullptr) << g.ArquivoFormatoXML;
  xmlNodePtr inf = xmlFirstElementChild(xmlDocGetRootElement(doc));
  xmlNodePtr nome = xmlFirstElementChild(inf);
  // The returned text is a copy owned by the caller, hence the xmlFree below, separate from
  // freeing the document.
  xmlChar* texto = xmlNodeGetContent(nome);
  // The parser undoes the escapes, so quotes and angle brackets are back. The accent stays lost
  // and the line break is a semicolon, because both were changed before writing.
  EXPECT_STREQ(reinterpret_cast<const char*>(texto), "Ferragens \"Ze\" & <Filhos>;Ltda");
  xmlFree(texto);
  // The empty xFant counts as a child because it is required and so is still written.
  EXPECT_EQ(xmlChildElementCount(inf), 4u);
  EXPECT_STREQ(reinterpret_cast<const char*>(xmlLastElementChild(xmlDocGetRootElement(doc))->name), "Signature");
  xmlFreeDoc(doc);
}

TEST(TGerador, TxtFormFromTheLayout) {
  TGerador g;
  // Loaded before the first group, since the second text form is built up during the same calls
  // that write the XML.
  g.LayoutArquivoTXT = LinhasDadosTeste("txt_layout.txt");
  g.wGrupo("NFe", "NFe");
  g.wCampo(tcInt, "", "QTD", 1, 3, 1, 1);
  g.wGrupo("infNFe versao=\"4.00\" Id=\"NFe123\"", "A01");
  g.wGrupo("ide", "B01");
  g.wCampo(tcInt, "B02", "cUF", 2, 2, 1, 35);
  g.wGrupo("/ide");
  g.wGrupo("emit", "C02A");
  g.wCampo(tcStr, "C02", "CNPJ", 0, 14, 1, "11222333000181");
  g.wGrupo("/emit");
  // A group without fields and a group that repeats are both part of the comparison with the
  // expected file.
  g.wGrupo("dest", "E01");
  g.wGrupo("/dest");
  for (int item = 1; item <= 2; ++item) {
    g.wGrupo("det nItem=\"" + std::to_string(item) + "\"", "H01");
    g.wCampo(tcDe2, "I11", "vProd", 1, 15, 1, 10.0 * item);
    g.wGrupo("/det");
  }
  g.wGrupo("/infNFe");
  g.wGrupo("/NFe");
  g.gtAjustarRegistros("NFe123");
  EXPECT_EQ(g.ArquivoFormatoTXT, TextoDadosTeste("txt_expected.txt", "\r\n", false));
}

TEST(TGerador, NoTxtFormWithoutALayout) {
  TGerador g;
  g.wGrupo("ide", "B01");
  g.wCampo(tcInt, "B02", "cUF", 2, 2, 1, 35);
  g.gtAjustarRegistros("NFe1");
  EXPECT_EQ(g.ArquivoFormatoTXT, "");
  // Without a layout the record path is not tracked either.
  EXPECT_EQ(g.IDNivel, "");
}

TEST(ItemNaListaBarras, MatchesTheStartOfTheText) {
  const std::string lista = "|?xml version|NFe xmlns|infNFe versao|";
  EXPECT_TRUE(ItemNaListaBarras("NFe xmlns=\"x\"", lista));
  EXPECT_TRUE(ItemNaListaBarras("infNFe versao=\"4.00\"", lista));
  // An item must match in full: infNFe is shorter than the listed infNFe versao. On the next line
  // the item does occur, but not at the start of the text.
  EXPECT_FALSE(ItemNaListaBarras("infNFe", lista));
  EXPECT_FALSE(ItemNaListaBarras("xNFe xmlns", lista));
  EXPECT_FALSE(ItemNaListaBarras("ide", ""));
  // The empty item between two bars matches nothing, although every text could be said to begin
  // with it.
  EXPECT_FALSE(ItemNaListaBarras("ide", "||"));
}

TEST(PrepararTextoXML, StepsFollowTheFlags) {
  // The first flag strips accents, the third argument squeezes runs of blanks, and the fourth puts
  // the last argument in place of line breaks. All are on here, so the CR LF becomes one
  // semicolon.
  EXPECT_EQ(PrepararTextoXML(true, "  Açaí  &  'x' \r\n y ", true, true, ";"), "Acai &amp; &#39;x&#39; ; y");
  // With the first two turned off, accents and the double blank survive, and an empty replacement
  // joins a and b.
  EXPECT_EQ(PrepararTextoXML(false, "Açaí  a\nb", false, true, ""), "Açaí  ab");
  EXPECT_EQ(PrepararTextoXML(false, "a\nb", false, false, ";"), "a\nb");
  // A character with no plain equivalent becomes a question mark and is not dropped.
  EXPECT_EQ(PrepararTextoXML(true, "中", false, true, ""), "?");
}

}  // namespace
