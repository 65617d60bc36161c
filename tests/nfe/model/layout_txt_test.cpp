/*
 * Checks the text form of an invoice from two sides: the layout tables as CarregarLayoutTXT
 * returns them, and the records the writer produces from a filled note. The table test compares
 * line counts and sample lines for four versions. The writer tests fill a note, change a few
 * fields and call Linhas, which switches the text option on, runs GerarXml and splits the result.
 * Changes to the note therefore have to come before Linhas. Most record checks compare only the
 * start of a line, through TemRegistro.
 */
#include "nfe/model/layout_txt.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "nfe/model/nfe_fixture.h"
#include "platform/rtl/text.h"

namespace {

using namespace nfe;

// The record name and fields of a layout line, without its level and alignment.
std::string Registro(const std::string& linha) { return Trim(linha.substr(linha.find('>') + 1)); }

TEST(CarregarLayoutTXT, FourTablesOfUpperCasedLinesEachEndedByLineFeedAndCarriageReturn) {
  struct TTabela {
    const char* versao;
    size_t linhas;
    std::vector<std::pair<size_t, std::string>> amostras;  // index, line without its level
  };
  // Every sample list includes the table's last line, whose index is one below the count, such as
  // 129 for 130 lines. A record added or lost earlier in a table shifts that sample as well as the
  // count.
  const TTabela tabelas[] = {
      {"4.00", 130,
       {{0, "NOTA FISCAL|1"},
        {1, "A|4.00|^ID^"},
        {2, "B|CUF¨|CNF¨|NATOP¨|MOD¨|SERIE¨|NNF¨|DHEMI¨|DHSAIENT¨|TPNF¨|IDDEST¨|CMUNFG¨|TPIMP¨|TPEMIS¨|CDV¨|TPAMB¨|"
             "FINNFE¨|INDFINAL¨|INDPRES¨|PROCEMI¨|VERPROC¨|DHCONT¨|XJUST¨"},
        {11, "C02A|CPF¨"},
        {46, "N|¨"},
        {71, "Q"},
        {116, "YA01|INDPAG¨|TPAG¨|VPAG¨"},
        {129, "ZD07|IDCSRT¨|HASHCSRT¨"}}},
      {"3.10", 118, {{1, "A|3.10|^ID^"}, {67, "Q"}, {117, "ZC10|XDED¨|VDED¨"}}},
      {"2.00", 105, {{0, "NOTA FISCAL|1"}, {3, "B13|REFNFE¨"}, {104, "ZB|XNEMP¨|XPED¨|XCONT¨"}}},
      {"1.10", 87, {{1, "A|1.10|^ID^"}, {22, "L|TPARMA¨|NSERIE¨|NCANO¨|DESCR¨"}, {86, "ZB|XNEMP¨|XPED¨|XCONT¨"}}},
  };
  for (const TTabela& t : tabelas) {
    const std::string layout = CarregarLayoutTXT(t.versao);
    EXPECT_EQ(layout, UpperCase(layout)) << t.versao;
    // Needs at least two characters: on an empty layout size() - 2 would wrap round and substr
    // would throw std::out_of_range.
    ASSERT_EQ(layout.substr(layout.size() - 2), "\n\r");
    size_t quebras = 0;
    for (size_t p = layout.find("\n\r"); p != std::string::npos; p = layout.find("\n\r", p + 2)) ++quebras;
    EXPECT_EQ(quebras, t.linhas) << t.versao;
    const std::vector<std::string> linhas = LinhasLayoutTXT(layout);
    // Fatal on a mismatch, because the samples index linhas directly, up to 129 for 4.00.
    ASSERT_EQ(linhas.size(), t.linhas) << t.versao;
    for (const auto& [indice, esperado] : t.amostras) EXPECT_EQ(Registro(linhas[indice]), esperado) << t.versao;
    for (const std::string& linha : linhas) EXPECT_EQ(linha[0], '<') << linha;
  }
  // Registro drops the level, so it is checked here: the same first record, NOTA FISCAL|1, has
  // level B in 4.00 and B01 in 2.00.
  EXPECT_EQ(LinhasLayoutTXT(CarregarLayoutTXT("4.00"))[0].substr(0, 4), "<B> ");
  EXPECT_EQ(LinhasLayoutTXT(CarregarLayoutTXT("2.00"))[0].substr(0, 6), "<B01> ");
  // The version must match exactly: the shorter 4.0 and the 4.00 with a trailing blank find no
  // table, and the answer is an empty string.
  for (const char* outra : {"3.00", "4.0", "4.00 ", ""}) EXPECT_EQ(CarregarLayoutTXT(outra), "") << outra;
}

class NFeTXT : public TNFeEscritaTeste {
 protected:
  std::vector<std::string> Linhas() {
    // Set before GerarXml, which fills the text in the same run as the XML. Its result is not
    // looked at here, so these tests judge the text alone.
    escritor.Opcoes.GerarTXTSimultaneamente = true;
    escritor.GerarXml();
    return SplitLines(escritor.Gerador.ArquivoFormatoTXT);
  }
  // Searching backwards from position 0 can match only at the start of a line. Case counts, so
  // C02a and C02A differ, and a closing bar in the argument keeps N| from matching NOTA FISCAL.
  bool TemRegistro(const std::vector<std::string>& linhas, const std::string& inicio) {
    for (const std::string& l : linhas)
      if (l.rfind(inicio, 0) == 0) return true;
    return false;
  }
};

TEST_F(NFeTXT, Layout200BeginsWithTheNoteTheKeyAndTheHeaderInTheLayoutsFieldOrder) {
  PreencherNota(nota, 2.00);
  NovoItem(nota, 1).infAdProd = "COR AZUL & BRANCO";
  NovoItem(nota, 2);
  const std::vector<std::string> linhas = Linhas();
  ASSERT_GE(linhas.size(), 3u);
  EXPECT_EQ(linhas[0], "NOTA FISCAL|1");
  EXPECT_EQ(linhas[1], "A|2.00|NFe" + kChave);
  // Unset fields keep their bars, so later values hold their positions, as in the gap after the
  // date. The 6 after 3550308|1|1 is the check digit that also ends kChave.
  EXPECT_EQ(linhas[2], "B|35|12345670|VENDA|0|55|1|123|2024-04-05|||1|3550308|1|1|6|1|1|0|Velmora 1.0||");
  // Records that are left out must not leave an empty line behind.
  EXPECT_EQ(escritor.Gerador.ArquivoFormatoTXT.find("\r\n\r\n"), std::string::npos);
  // The ampersand stays as typed, where XML would need an entity. The second item has no such
  // text, yet its H record is still written with an empty field.
  EXPECT_TRUE(TemRegistro(linhas, "H|1|COR AZUL & BRANCO"));
  EXPECT_TRUE(TemRegistro(linhas, "H|2|"));
  // The emitter has a CNPJ: the CPF record of its level was never written and stays out.
  EXPECT_TRUE(TemRegistro(linhas, "C02|11222333000181"));
  EXPECT_FALSE(TemRegistro(linhas, "C02a"));
  EXPECT_TRUE(TemRegistro(linhas, "E03|12345678909"));
  // The emitter's fields after its address reach its own record.
  EXPECT_TRUE(TemRegistro(linhas, "C|LOJA EXEMPLO LTDA||123456789110|||"));
}

TEST_F(NFeTXT, Layout400RecordsWithLowerCaseEndings) {
  NotaCompletaNFe(nota);
  // Eleven digits make this a CPF, so the emitter moves from record C02 to C02a, with the
  // punctuation removed.
  nota.Emit.CNPJCPF = "123.456.789-09";
  nota.Dest.idEstrangeiro = "AB123";
  // PreencherNota gave the recipient a CPF. It is cleared so that the foreign identifier is the
  // one written, in E03a.
  nota.Dest.CNPJCPF = "";
  nota.Dest.EnderDest.cPais = 1600;
  nota.Dest.EnderDest.UF = "EX";
  nota.Ide.idDest = doExterior;
  nota.Det.Items(0)->Prod.comb.cProdANP = 320102001;
  nota.Det.Items(0)->Prod.comb.descANP = "GASOLINA COMUM";
  nota.Det.Items(0)->Prod.comb.UFcons = "SP";
  nota.Ide.NFref.New()->refNFe = kChave;
  const std::vector<std::string> linhas = Linhas();
  ASSERT_FALSE(linhas.empty());
  // Unlike 2.00, the text opens with the A record although the 4.00 table also starts with NOTA
  // FISCAL. The key is not compared, since it is built from the emitter's document, which this
  // test changed.
  EXPECT_EQ(linhas[0].rfind("A|4.00|NFe", 0), 0u) << linhas[0];
  EXPECT_TRUE(TemRegistro(linhas, "B|35|"));
  EXPECT_TRUE(TemRegistro(linhas, "C02a|12345678909"));
  EXPECT_TRUE(TemRegistro(linhas, "E03a|AB123"));
  EXPECT_TRUE(TemRegistro(linhas, "BA02|" + kChave));
  EXPECT_TRUE(TemRegistro(linhas, "LA|320102001|GASOLINA COMUM|||||||SP"));
  EXPECT_TRUE(TemRegistro(linhas, "YA01||14|100.00"));
  EXPECT_TRUE(TemRegistro(linhas, "ZD01|11222333000181|SUPORTE VELMORA|suporte@velmora.com.br|1133334444"));
  // The table has a bare N line, at index 46, that only heads a group. It must not reach the text
  // as a record.
  EXPECT_FALSE(TemRegistro(linhas, "N|"));
}

// Groups and fields whose records the 3.10 and 4.00 tables give levels of their own.
TEST_F(NFeTXT, Layout400RecordsOfTheTablesOwnLevels) {
  NotaCompletaNFe(nota);
  TNFrefCollectionItem& papel = *nota.Ide.NFref.New();
  papel.RefNF.cUF = 35;
  papel.RefNF.AAMM = "2403";
  papel.RefNF.CNPJ = "11222333000181";
  // A number here, but written with two digits, as 01 in BA03. The producer's modelo below is
  // already the text 04.
  papel.RefNF.modelo = 1;
  papel.RefNF.serie = 1;
  papel.RefNF.nNF = 10;
  TRefNFP& produtor = nota.Ide.NFref.New()->RefNFP;
  produtor.cUF = 35;
  produtor.AAMM = "2403";
  // The producer's document goes to a record of its own, BA14 for a CPF, while BA10 carries the
  // other fields. BA13 must then be absent.
  produtor.CNPJCPF = "12345678909";
  produtor.IE = "ISENTO";
  produtor.modelo = "04";
  produtor.serie = 2;
  produtor.nNF = 20;
  TProd& prod = nota.Det.Items(0)->Prod;
  prod.NVE.New()->NVE = "AA0001";
  prod.CEST = "2803800";
  prod.nRECOPI = "20130000000000000001";
  // Paying 110 for a note of 100 leaves the 10 of change set on the next line, which appears as
  // YA09|10.00.
  nota.pag.Items(0)->vPag = Currency(110);
  nota.pag.vTroco = Currency(10);
  nota.Transp.vagao = "VAGAO 7";
  nota.compra.xPed = "PED-9";
  nota.Total.ICMSTot.vICMSUFDest = Currency(3);
  const std::vector<std::string> linhas = Linhas();
  for (const char* registro : {"BA03|35|2403|11222333000181|01|1|10", "BA10|35|2403|ISENTO|04|2|20|",
                               "BA14|12345678909", "I05a|AA0001", "I05c|2803800", "LB|20130000000000000001",
                               "YA09|10.00", "X25a|VAGAO 7", "X33|LACRE001", "ZB||PED-9|", "W04e|3.00"})
    EXPECT_TRUE(TemRegistro(linhas, registro)) << registro;
  EXPECT_FALSE(TemRegistro(linhas, "BA13"));
  EXPECT_FALSE(TemRegistro(linhas, "W04c"));
  // Totals that are zero are written as 0.00, not left blank. The 3.00 set in vICMSUFDest is found
  // in W04e instead.
  EXPECT_TRUE(TemRegistro(linhas, "W02|50.00|9.00|0.00|0.00|0.00|0.00|0.00|0.00|100.00|"));
  // The item's own record still takes the fields written after NVE and CEST.
  EXPECT_TRUE(TemRegistro(linhas, "I|P1|SEM GTIN|CAMISETA ALGODAO 1|61091000||5102|UN|"));
}

// 3.10 keeps the card, the devolution and the wagon on the records of their enclosing groups.
TEST_F(NFeTXT, Layout310CardDevolutionAndWagonRecords) {
  NotaCompletaNFCe(nota);
  // NotaCompletaNFCe fills a 4.00 note and takes no version, so the version is changed afterwards,
  // before Linhas writes it.
  nota.infNFe.SetVersao(3.10);
  nota.Det.Items(0)->pDevol = Currency(100);
  nota.Det.Items(0)->vIPIDevol = Currency(5);
  TVeiculo& reboque = *nota.Transp.Reboque.New();
  reboque.placa = "ABC1234";
  reboque.UF = "SP";
  nota.Transp.vagao = "VAGAO 7";
  const std::vector<std::string> linhas = Linhas();
  ASSERT_FALSE(linhas.empty());
  EXPECT_EQ(linhas[0].rfind("A|3.10|NFe", 0), 0u) << linhas[0];
  // Both payments use the YA record: the card adds its CNPJ, brand 01 and authorisation, and the
  // cash payment leaves those fields blank. The wagon follows the trailer's fields in X22, where
  // 4.00 has X25a.
  for (const char* registro : {"YA|03|40.00||46377222000129|01|123456", "YA|01|20.00||||", "UA||100.00||5.00",
                               "X22|ABC1234|SP||VAGAO 7|"})
    EXPECT_TRUE(TemRegistro(linhas, registro)) << registro;
}

TEST_F(NFeTXT, NoTextWithoutTheOptionOrForAVersionWithoutATable) {
  PreencherNota(nota, 4);
  NovoItem(nota, 1);
  // GerarXml is called directly because Linhas would switch the option back on.
  escritor.Opcoes.GerarTXTSimultaneamente = false;
  escritor.GerarXml();
  EXPECT_EQ(escritor.Gerador.ArquivoFormatoTXT, "");

  // The same note and writer run again. Version 3.00 has no text table, but the XML must still be
  // written.
  nota.infNFe.SetVersao(3.00);
  escritor.Opcoes.GerarTXTSimultaneamente = true;
  escritor.GerarXml();
  const std::string& xml = escritor.Gerador.ArquivoFormatoXML;
  EXPECT_EQ(escritor.Gerador.ArquivoFormatoTXT, "");
  EXPECT_NE(xml.find("<infNFe versao=\"3.00\""), std::string::npos);
}

}  // namespace
