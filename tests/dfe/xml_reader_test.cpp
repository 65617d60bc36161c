/*
 * Exercises TLeitor, a reader that finds XML tags by text search. A caller sets Arquivo or loads a
 * file into it, then rExtrai cuts a group for a numbered level: level 1 searches Arquivo and a
 * deeper level searches the text kept for the level above, so outer groups must be extracted
 * first. The cut also lands in Grupo, which rCampo and rAtributo read for typed values, and which
 * a caller may set directly. Absent fields give an empty or zero value, while bad dates raise.
 */
#include "dfe/xml_reader.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "dfe/component.h"
#include "platform/rtl/datetime.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/file_error.h"
#include "support/temp_dir.h"

namespace {

// The sample mixes both quote styles, a signed number, comma and dot decimals, and an entity
// escaped twice, so that one text serves the different field kinds. vNF stands before ICMSTot
// because the stop tag test depends on that order.
const std::string kNota =
    "<NFe><infNFe versao=\"4.00\" Id='NFe123'>"
    "<ide><nNF>-12</nNF><dhEmi>2021-03-05T14:07:09-03:00</dhEmi><dEmi>2021-03-05</dEmi>"
    "<xMotivo>A &amp;lt; B</xMotivo><hSaiEnt>08:30:15</hSaiEnt></ide>"
    "<det nItem=\"1\"><prod><vUnCom>10,5000</vUnCom><qCom unidade=\"UN\">2.5</qCom></prod></det>"
    "<det nItem=\"2\"><prod><vUnCom>7.25</vUnCom></prod></det>"
    "<total><vNF>9</vNF><ICMSTot><vBC>100.00</vBC></ICMSTot></total>"
    "</infNFe></NFe>";

class TLeitorNota : public testing::Test {
 protected:
  void SetUp() override { leitor.Arquivo = kNota; }
  TLeitor leitor;
};

TEST_F(TLeitorNota, FieldsReadByKind) {
  ASSERT_NE(leitor.rExtrai(1, "ide"), "");
  // The content is -12 and the sign is dropped, giving 12. The next line also shows that field
  // names match without regard to case.
  EXPECT_EQ(leitor.rCampo(tcInt, "nNF").AsInteger(), 12);
  EXPECT_EQ(leitor.rCampo(tcInt64, "NNF").AsInt64(), 12);
  // The -03:00 offset is not applied: the time comes back as written, 14:07:09.
  EXPECT_EQ(leitor.rCampo(tcDatHor, "dhEmi").AsDateTime(), EncodeDateTime(2021, 3, 5, 14, 7, 9));
  EXPECT_EQ(leitor.rCampo(tcDat, "dEmi").AsDateTime(), EncodeDate(2021, 3, 5));
  EXPECT_EQ(leitor.rCampo(tcHor, "hSaiEnt").AsDateTime(), EncodeTime(8, 30, 15));
  // Entities are decoded once, so &amp;lt; becomes &lt; and not a bare angle bracket. Kind tcEsp
  // returns the content undecoded.
  EXPECT_EQ(leitor.rCampo(tcStr, "xMotivo").AsString(), "A &lt; B");
  EXPECT_EQ(leitor.rCampo(tcEsp, "xMotivo").AsString(), "A &amp;lt; B");
  // Absent fields.
  EXPECT_EQ(leitor.rCampo(tcStr, "vProd").AsString(), "");
  EXPECT_EQ(leitor.rCampo(tcDe2, "vProd").AsFloat(), 0);
  EXPECT_EQ(leitor.rCampo(tcDat, "vProd").AsDateTime(), 0);
  EXPECT_EQ(leitor.rCampo(tcInt, "vProd").AsInteger(), 0);
}

TEST_F(TLeitorNota, RepeatedGroupsAndAttributes) {
  ASSERT_NE(leitor.rExtrai(1, "infNFe"), "");
  EXPECT_EQ(leitor.rAtributo("Id").AsString(), "NFe123");
  // The name may carry its equals sign, and a blank name gives an empty value instead of raising.
  EXPECT_EQ(leitor.rAtributo("versao=").AsString(), "4.00");
  EXPECT_EQ(leitor.rAtributo(" ").AsString(), "");
  // Blanks around the equals sign and inside the quotes are ignored, so the value is NFe9.
  leitor.Grupo = "<infNFe versao='4.00' Id = \" NFe9\">";
  EXPECT_EQ(leitor.rAtributo("Id").AsString(), "NFe9");
  ASSERT_NE(leitor.rExtrai(1, "infNFe"), "");
  // The second argument names the tag whose attribute is wanted. The group starts at infNFe, which
  // has no nItem, and the first det answers with 1.
  EXPECT_EQ(leitor.rAtributo("nItem", "<det").AsString(), "1");

  // The last argument picks the occurrence, counted from 1, within the level 1 text.
  const std::string item1 = leitor.rExtrai(2, "det", "", 1);
  EXPECT_TRUE(item1.starts_with("<det nItem=\"1\">")) << item1;
  EXPECT_TRUE(item1.ends_with("</det>"));
  EXPECT_EQ(leitor.rAtributo("nItem").AsString(), "1");
  ASSERT_NE(leitor.rExtrai(3, "prod"), "");
  EXPECT_DOUBLE_EQ(leitor.rCampo(tcDe10, "vUnCom").AsFloat(), 10.5);
  EXPECT_DOUBLE_EQ(leitor.rCampo(tcDe4, "qCom").AsFloat(), 2.5);

  ASSERT_NE(leitor.rExtrai(2, "det", "", 2), "");
  EXPECT_EQ(leitor.rAtributo("nItem").AsString(), "2");
  ASSERT_NE(leitor.rExtrai(3, "prod"), "");
  EXPECT_DOUBLE_EQ(leitor.rCampo(tcDe2, "vUnCom").AsFloat(), 7.25);

  // There are two det groups, so asking for the third returns nothing and empties Grupo. Level 2
  // still holds item 2, which is why prod can be extracted from it again below.
  EXPECT_EQ(leitor.rExtrai(2, "det", "", 3), "");
  EXPECT_EQ(leitor.Grupo, "");
  // A failed extraction keeps the level's previous text.
  EXPECT_NE(leitor.rExtrai(3, "prod"), "");
}

TEST_F(TLeitorNota, StopTagLimitsTheSearch) {
  ASSERT_NE(leitor.rExtrai(1, "total"), "");
  // The third argument ends the search at that tag. vBC lies inside ICMSTot and is out of reach,
  // giving 0, while vNF comes before it and gives 9.
  EXPECT_EQ(leitor.rCampo(tcDe2, "vBC", "ICMSTot").AsFloat(), 0);
  EXPECT_EQ(leitor.rCampo(tcDe2, "vNF", "ICMSTot").AsFloat(), 9);
  EXPECT_EQ(leitor.rCampo(tcDe2, "vBC").AsFloat(), 100);
  EXPECT_EQ(leitor.rCampo(tcDe2, "vBC", "ausente").AsFloat(), 100);  // no such stop: read as usual
}

// The forms of a tag are tried in their order whatever their places: "<x>" before "<x " before "<x:", "</x>"
// before "</x:"; a longer name ending in the one asked for is another tag.
TEST(TLeitor, TagFormsInTheirOrderAndNamesThatOnlyEndAlike) {
  TLeitor leitor;
  // Each row pairs a text with the group expected from it. When the form with a colon is the one
  // that matches, the cut ends right after the colon of the end tag, as in the third row.
  const struct {
    const char* arquivo;
    const char* grupo;
  } extracoes[] = {
      {"<a><x:y>1</x:y><x>2</x></a>", "<x>2</x>"},
      {"<a><x:y/><x a='1'>3</x></a>", "<x a='1'>3</x>"},
      {"<a><x:y>4</x:y></a>", "<x:y>4</x:"},
      {"<a><xx>5</xx><x>6</x></a>", "<x>6</x>"},
      {"<a><x>7</x:z></a>", "<x>7</x:"},
      {"<a><xx>8</xx></a>", ""},
  };
  for (const auto& c : extracoes) {
    SCOPED_TRACE(c.arquivo);
    leitor.Arquivo = c.arquivo;
    EXPECT_EQ(leitor.rExtrai(1, "x"), c.grupo);
  }
  // vProdX continues the name and xvProd only ends in it, so both are passed over and 7 is read.
  // Prod matches none of the three.
  leitor.Grupo = "<p><vProdX>5</vProdX><xvProd>6</xvProd><vProd>7</vProd></p>";
  EXPECT_EQ(leitor.rCampo(tcDe2, "vProd").AsFloat(), 7);
  EXPECT_EQ(leitor.rCampo(tcDe2, "Prod").AsFloat(), 0);
  // Grupo changed by the caller: the next field is read from the new text.
  leitor.Grupo = "<p><vProd>8</vProd></p>";
  EXPECT_EQ(leitor.rCampo(tcDe2, "VPROD").AsFloat(), 8);
  // An end tag before the start tag: no content.
  leitor.Grupo = "<p></d><d>9</d></p>";
  EXPECT_EQ(leitor.rCampo(tcStr, "d").AsString(), "");
}

// Tags are found at every offset of a long text, near matches before them and the text ending right after.
TEST(TLeitor, FieldsFoundAtEveryOffsetOfALongText) {
  TLeitor leitor;
  for (size_t recuo = 0; recuo < 48; ++recuo) {
    SCOPED_TRACE(recuo);
    // The run of v characters shifts the tag by one position per round, and the blanks vary the
    // distance again: with recuo at 8 there are eight v characters and one blank.
    const std::string antes = std::string(recuo, 'v') + "<vPro>1</vPro><vProdX>2</vProdX>" + std::string(recuo % 7, ' ');
    leitor.Arquivo = "<det>" + antes + "<prod><vProd>" + std::to_string(recuo) + "</vProd></prod></det>";
    ASSERT_EQ(leitor.rExtrai(1, "prod"), "<prod><vProd>" + std::to_string(recuo) + "</vProd></prod>");
    EXPECT_EQ(leitor.rCampo(tcInt, "vProd").AsInteger(), static_cast<int>(recuo));
    leitor.Grupo = antes + "<vProd>" + std::to_string(recuo) + "</vProd>";
    EXPECT_EQ(leitor.rCampo(tcInt, "vProd").AsInteger(), static_cast<int>(recuo));
    EXPECT_EQ(leitor.rExtrai(1, "ausente"), "");
  }
}

TEST_F(TLeitorNota, LevelsOutsideTheListRaise) {
  // Levels run from 1 to 10. Level 10 does not raise even though no outer level was filled.
  EXPECT_THROW(leitor.rExtrai(11, "ide"), EOutOfRange);
  EXPECT_THROW(leitor.rExtrai(0, "ide"), EOutOfRange);
  EXPECT_NO_THROW(leitor.rExtrai(10, "ide"));
}

TEST(TLeitor, DateAndTimeForms) {
  struct Caso {
    TfscTipoCampo tipo;
    std::string conteudo;
    TDateTime esperado;
  };
  // The date and time kind takes day-first and year-first dates, with a blank, a T or nothing
  // before the time. Missing seconds count as zero, so 14:07 becomes 14:07:00. The CFe kinds take
  // bare digits.
  const std::vector<Caso> casos = {
      {tcDatHor, "05/03/2021 14:07:09", EncodeDateTime(2021, 3, 5, 14, 7, 9)},
      {tcDatHor, "05/03/2021T14:07:09", EncodeDateTime(2021, 3, 5, 14, 7, 9)},
      {tcDatHor, "05/03/202114:07:09", EncodeDateTime(2021, 3, 5, 14, 7, 9)},
      {tcDatHor, "2021-03-05T14:07", EncodeDateTime(2021, 3, 5, 14, 7, 0)},
      {tcDatCFe, "20210305", EncodeDate(2021, 3, 5)},
      {tcHorCFe, "140709", EncodeTime(14, 7, 9)},
      {tcDatVcto, "05/03/2021", EncodeDate(2021, 3, 5)},
      {tcDatHorCFe, "20210305140709", EncodeDateTime(2021, 3, 5, 14, 7, 9)},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.conteudo);
    TLeitor leitor;
    leitor.Grupo = "<a><d>" + c.conteudo + "</d></a>";
    EXPECT_EQ(leitor.rCampo(c.tipo, "d").AsDateTime(), c.esperado);
  }
}

TEST(TLeitor, BadContentRaises) {
  TLeitor leitor;
  // Month 13 and a letter within the month both raise for a date kind, whereas a decimal kind
  // turns 1.5x into 0.
  leitor.Grupo = "<a><d>2021-13-05</d><e>2021-0a-05</e><f>true</f><n>1.5x</n></a>";
  EXPECT_THROW(leitor.rCampo(tcDat, "d"), EConvertError);
  EXPECT_THROW(leitor.rCampo(tcDat, "e"), EConvertError);
  EXPECT_EQ(leitor.rCampo(tcDe2, "n").AsFloat(), 0);
  // rCampo rejects these three kinds here, with a message that gives the tag in upper case
  // followed by the content.
  for (TfscTipoCampo tipo : {tcBoolStr, tcStrOrig, tcNumStr}) {
    try {
      leitor.rCampo(tipo, "f");
      ADD_FAILURE() << "no error for kind " << tipo;
    } catch (const EDAZoException& e) {
      EXPECT_EQ(e.Message(), "Tag <F> com conteúdo inválido. true");
    }
  }
}

TEST(TLeitor, ImpliedDecimalsAndCnpjOrCpf) {
  TLeitor leitor;
  // With this option the content is digits only and the kind supplies the decimals: 12345 is
  // 123.45 for tcDe2 and 12.345 for tcDe3.
  leitor.FloatIsIntString = true;
  leitor.Grupo = "<emit><CNPJ> </CNPJ><CPF>12345678909</CPF><v>12345</v><w>1x</w></emit>";
  EXPECT_DOUBLE_EQ(leitor.rCampo(tcDe2, "v").AsFloat(), 123.45);
  EXPECT_DOUBLE_EQ(leitor.rCampo(tcDe3, "v").AsFloat(), 12.345);
  EXPECT_EQ(leitor.rCampo(tcDe2, "w").AsFloat(), 0);
  // The CNPJ holds just a blank, so the CPF is returned instead.
  EXPECT_EQ(leitor.rCampoCNPJCPF(), "12345678909");
  leitor.Grupo = "<emit><CNPJ>11222333000181</CNPJ></emit>";
  EXPECT_EQ(leitor.rCampoCNPJCPF(), "11222333000181");
}

TEST(TLeitor, GroupStackAndLastPosition) {
  TLeitor leitor;
  leitor.Arquivo = "<x/>";
  leitor.Grupo = "um";
  leitor.GroupStore();
  leitor.Grupo = "dois";
  leitor.GroupStore();
  leitor.Grupo = "";
  // Passing false reads the top of the stack without removing it, so the next restore yields the
  // same text. Once the stack is empty, a restore puts Arquivo into Grupo.
  leitor.GroupRestore(false);
  EXPECT_EQ(leitor.Grupo, "dois");
  leitor.GroupRestore();
  leitor.GroupRestore();
  EXPECT_EQ(leitor.Grupo, "um");
  leitor.GroupRestore();
  EXPECT_EQ(leitor.Grupo, "<x/>");
  // Positions count from 1, and 0 means not found: the last ab in abcab starts at 4.
  EXPECT_EQ(leitor.PosLast("ab", "abcab"), 4);
  EXPECT_EQ(leitor.PosLast("z", "abcab"), 0);
}

TEST(TLeitor, LoadsFilesByTheirByteOrderMark) {
  testsupport::TempDir pasta;
  auto gravar = [&](const std::string& nome, const std::string& bytes) {
    std::ofstream((pasta / nome).string(), std::ios::binary) << bytes;
    return (pasta / nome).string();
  };
  TLeitor leitor;
  // Without a mark, the byte E7 is read as a single-byte character. Line breaks become CR LF and
  // the last line gets one too.
  EXPECT_TRUE(leitor.CarregarArquivo(gravar("ansi.xml", "<a>\xE7</a>\n<b/>")));
  EXPECT_EQ(leitor.Arquivo, "<a>ç</a>\r\n<b/>\r\n");
  leitor.CarregarArquivo(gravar("utf8.xml", "\xEF\xBB\xBF<a>ç</a>"));
  EXPECT_EQ(leitor.Arquivo, "<a>ç</a>\r\n");
  // The explicit length of 14 keeps the zero bytes, which would otherwise end the literal. The
  // last four bytes are a surrogate pair that must join into one character.
  leitor.CarregarArquivo(gravar("utf16.xml", std::string("\xFF\xFE<\0a\0>\0\xE7\0\x3D\xD8\x00\xDE", 14)));
  EXPECT_EQ(leitor.Arquivo, "<a>ç\U0001F600\r\n");
  EXPECT_THROW(leitor.CarregarArquivo((pasta / "falta.xml").string()), EFileError);

  // Text from a stream is kept as it stands, with no line break added.
  std::istringstream fluxo("<a>x</a>");
  EXPECT_TRUE(leitor.CarregarArquivo(fluxo));
  EXPECT_EQ(leitor.Arquivo, "<a>x</a>");
}

TEST(DecodificarTextoXML, EntitiesOnceAndCData) {
  EXPECT_EQ(DecodificarTextoXML(" a &lt;&gt;&quot;&#39;&amp;amp; "), "a <>\"'&amp;");
  // An invalid number or an unknown entity name stays in the text unchanged.
  EXPECT_EQ(DecodificarTextoXML("&#xE7;&#x1F600;&#xZZ;&nbsp;"), "ç\U0001F600&#xZZ;&nbsp;");
  // CDATA content is not decoded, so &amp; survives, but its outer blanks are trimmed.
  EXPECT_EQ(DecodificarTextoXML("<![CDATA[ &amp; <b> ]]>"), "&amp; <b>");
}

}  // namespace
