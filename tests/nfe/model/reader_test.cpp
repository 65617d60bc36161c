/*
 * Checks what a TNFeR fills into a TNFe from XML text. Escrever produces text with the real
 * writer, NotaMinima builds small notes by hand for cases the writer would not give, and Ler runs
 * the reader over either. The reader works on the caller's note in place, so several tests look at
 * what a read leaves untouched as well as at what it sets. Text without a usable version, Id or
 * unprefixed note element gives false, while malformed numbers and dates inside a group raise
 * EConvertError.
 */
#include "nfe/model/nfe_reader.h"

#include <gtest/gtest.h>

#include "nfe_fixture.h"
#include "support/xml_lido.h"
#include "platform/rtl/exception.h"
#include "support/schema_validation.h"

namespace {


// The text written for a note.
std::string Escrever(TNFe& n, TfscTagAssinatura assinatura = taSomenteParaNaoAssinada) {
  // The note is taken by non-const reference because writing stores the access key in it. The
  // default option adds a Signature block to an unsigned note. The result of GerarXml is dropped,
  // so alerts do not fail a test here.
  TNFeW w(&n);
  w.Opcoes.GerarTagAssinatura = assinatura;
  w.GerarXml();
  return w.Gerador.ArquivoFormatoXML;
}

// The reader gets a pointer to n and does not start from a new note, so values from before the
// call can still be there afterwards.
bool Ler(TNFe& n, const std::string& xml) {
  TNFeR leitor(&n);
  leitor.Arquivo = xml;
  return leitor.LerXml();
}

// A small note text in the given layout, for the reading edges.
// `depois` follows infNFe inside NFe.
std::string NotaMinima(const std::string& versao, const std::string& ide, const std::string& resto = "",
                       const std::string& depois = "") {
  // The Id always carries kChave, so a test can vary the version and groups while the key stays
  // valid. Text in resto lands after emit but still inside infNFe, where the note's groups belong.
  return "<NFe xmlns=\"" + kNs + "\"><infNFe versao=\"" + versao + "\" Id=\"NFe" + kChave + "\"><ide>" + ide +
         "</ide><emit><CNPJ>11222333000181</CNPJ><xNome>LOJA</xNome><enderEmit><xLgr>RUA</xLgr></enderEmit>"
         "</emit>" + resto + "</infNFe>" + depois + "</NFe>";
}

}  // namespace

using NFeReader = TNFeEscritaTeste;

TEST_F(NFeReader, AuthorisedNoteFillsTheModelAndTheProtocol) {
  NotaCompletaNFe(nota);
  Autorizar(nota);
  const std::string xml = Escrever(nota);
  const std::vector<std::string> erros = testsupport::ValidarSchema(xml, "procNFe_v4.00.xsd");
  EXPECT_TRUE(erros.empty()) << erros.front();

  TNFe lida;
  ASSERT_TRUE(Ler(lida, xml));
  EXPECT_EQ(lida.infNFe.ID, "NFe" + kChave);
  EXPECT_DOUBLE_EQ(lida.infNFe.Versao(), 4);
  EXPECT_EQ(lida.procNFe.cStat, 100);
  EXPECT_EQ(lida.procNFe.nProt, "135240000000123");
  // The text carries the offset -03:00, but the value read is the clock time as written, with no
  // conversion to another zone.
  EXPECT_DOUBLE_EQ(lida.procNFe.dhRecbto, EncodeDateTime(2024, 4, 5, 10, 21, 5));
  EXPECT_EQ(lida.procNFe.tpAmb, taHomologacao);
  EXPECT_EQ(lida.Det.Count(), 2);
  EXPECT_EQ(lida.Det.Items(1)->Imposto.ICMS.CST, cst60);
  EXPECT_EQ(lida.Det.Items(1)->Imposto.ICMS.vICMSSTRet, Currency(5));
  EXPECT_EQ(lida.Transp.Vol.Items(0)->Lacres.Count(), 2);
  EXPECT_EQ(lida.Cobr.Dup.Count(), 2);
  EXPECT_EQ(lida.pag.Count(), 1);
  EXPECT_EQ(lida.pag.Items(0)->tPag, fpDuplicataMercantil);
  // The note was never signed: the writer put out an empty block, and its reference already
  // pointed at the Id of infNFe.
  EXPECT_EQ(lida.signature.URI, "#NFe" + kChave);

  // A bare note read afterwards keeps the protocol.
  nota.procNFe.nProt = "";
  EXPECT_TRUE(Ler(lida, Escrever(nota)));
  EXPECT_EQ(lida.procNFe.nProt, "135240000000123");
}

TEST_F(NFeReader, DatesAndPaymentsByLayout) {
  TNFe n310;
  // Layout 3.10 repeats the whole pag element, one per payment, so two of them must become two
  // items, with the card data on the second.
  ASSERT_TRUE(Ler(n310, NotaMinima("3.10", "<cUF>35</cUF><dhEmi>2016-05-10T10:20:30-03:00</dhEmi>",
                                   "<pag><tPag>01</tPag><vPag>10.00</vPag></pag><pag><tPag>03</tPag><vPag>5.00</vPag>"
                                   "<card><tpIntegra>2</tpIntegra><tBand>02</tBand></card></pag>")));
  EXPECT_DOUBLE_EQ(n310.Ide.dEmi, EncodeDateTime(2016, 5, 10, 10, 20, 30));
  ASSERT_EQ(n310.pag.Count(), 2);
  EXPECT_EQ(n310.pag.Items(1)->tPag, fpCartaoCredito);
  EXPECT_EQ(n310.pag.Items(1)->tBand, bcMasterCard);

  TNFe n200;
  // This payment is planted before the read so that the checks can tell a list left alone from one
  // that was cleared and not refilled.
  n200.pag.New()->vPag = Currency(7);
  ASSERT_TRUE(Ler(n200, NotaMinima("2.00", "<dEmi>2011-02-03</dEmi><dSaiEnt>2011-02-04</dSaiEnt><hSaiEnt>08:30:00"
                                           "</hSaiEnt>",
                                   "<pag><tPag>01</tPag><vPag>10.00</vPag></pag>")));
  EXPECT_DOUBLE_EQ(n200.Ide.dEmi, EncodeDate(2011, 2, 3));
  EXPECT_DOUBLE_EQ(n200.Ide.dSaiEnt, EncodeDate(2011, 2, 4));
  EXPECT_DOUBLE_EQ(n200.Ide.hSaiEnt, EncodeTime(8, 30, 0));
  ASSERT_EQ(n200.pag.Count(), 1);  // left alone
  EXPECT_EQ(n200.pag.Items(0)->vPag, Currency(7));

  TNFe n400;
  // Layout 4.00 has one pag with a detPag for each payment. The change, vTroco, belongs to the
  // group, so it is read into the collection itself and not into an item.
  ASSERT_TRUE(Ler(n400, NotaMinima("4.00", "<dhEmi>2024-04-05T10:20:30-03:00</dhEmi>",
                                   "<pag><detPag><tPag>01</tPag><vPag>30.00</vPag></detPag><detPag><indPag>1</indPag>"
                                   "<tPag>15</tPag><vPag>20.00</vPag></detPag><vTroco>5.00</vTroco></pag>")));
  EXPECT_EQ(n400.pag.vTroco, Currency(5));
  ASSERT_EQ(n400.pag.Count(), 2);
  EXPECT_EQ(n400.pag.Items(1)->indPag, ipPrazo);
  EXPECT_EQ(n400.pag.Items(1)->tPag, fpBoletoBancario);
}

TEST_F(NFeReader, IcmsPartitionAndTransferAreRecognised) {
  // The enclosing element decides the enum value, not the CST digits alone: 60 under ICMSST gives
  // cstRep60, 60 under ICMS60 gives cst60, and 10 under ICMSPart gives cstPart10.
  const std::string itens =
      "<det nItem=\"1\"><prod><cProd>1</cProd></prod><imposto><ICMS><ICMSPart><orig>0</orig><CST>10</CST>"
      "<UFST>RJ</UFST></ICMSPart></ICMS></imposto></det>\r\n"
      "<det nItem=\"2\">\r\n<prod><cProd>2</cProd>\r\n<xProd>DUAS\r\nLINHAS</xProd></prod><imposto><ICMS>"
      "<ICMSST><orig>0</orig><CST>60</CST></ICMSST></ICMS></imposto></det>\r\n"
      "<det nItem=\"3\"><prod><cProd>3</cProd></prod><imposto><ICMS><ICMS60><orig>0</orig><CST>60</CST>"
      "</ICMS60></ICMS></imposto></det><total><ICMSTot><vNF>1.00</vNF></ICMSTot></total>";
  TNFe n;
  ASSERT_TRUE(Ler(n, NotaMinima("4.00", "<cUF>35</cUF>", itens)));
  ASSERT_EQ(n.Det.Count(), 3);
  EXPECT_EQ(n.Det.Items(0)->Imposto.ICMS.CST, cstPart10);
  EXPECT_EQ(n.Det.Items(0)->Imposto.ICMS.UFST, "RJ");
  EXPECT_EQ(n.Det.Items(1)->Imposto.ICMS.CST, cstRep60);
  // Line breaks inside a value are removed without leaving a space, so DUAS, CR LF, LINHAS becomes
  // DUASLINHAS.
  EXPECT_EQ(n.Det.Items(1)->Prod.xProd, "DUASLINHAS");
  EXPECT_EQ(n.Det.Items(2)->Imposto.ICMS.CST, cst60);
  EXPECT_EQ(n.Det.Items(2)->Prod.nItem, 3);
  EXPECT_EQ(n.Total.ICMSTot.vNF, Currency(1));
}

TEST_F(NFeReader, EachGroupIsReadFromItsPlaceOnly) {
  const std::string itens =
      "<det nItem=\"1\"><prod><cProd>1</cProd><NVE>AA0001</NVE><NVE>A00001</NVE><DI><nDI>1</nDI>"
      "<adi><nAdicao>1</nAdicao><nDraw>20240001</nDraw></adi></DI></prod><imposto><PIS><PISAliq><CST>01</CST>"
      "<vBC>10.00</vBC></PISAliq></PIS></imposto></det>"
      "<total><ICMSTot><vNF>1.00</vNF></ICMSTot></total><cobr><dup><nDup>001</nDup></dup></cobr>";
  // A duplicata, a recipient and an additional text outside their groups, in infNFeSupl, and a protocol in a
  // bare note: none of them is the note's.
  const std::string fora =
      "<infNFeSupl><dup><nDup>999</nDup></dup><dest><CNPJ>44556677000186</CNPJ></dest>"
      "<infAdic><infCpl>PAGO</infCpl></infAdic><protNFe><infProt><cStat>100</cStat></infProt></protNFe>"
      "</infNFeSupl>";
  TNFe n;
  ASSERT_TRUE(Ler(n, NotaMinima("4.00", "<cUF>35</cUF>", itens, fora)));
  ASSERT_EQ(n.Det.Count(), 1);
  ASSERT_EQ(n.Det.Items(0)->Prod.NVE.Count(), 2);
  EXPECT_EQ(n.Det.Items(0)->Prod.NVE.Items(1)->NVE, "A00001");
  ASSERT_EQ(n.Det.Items(0)->Prod.DI.Count(), 1);
  EXPECT_EQ(n.Det.Items(0)->Prod.DI.Items(0)->adi.Items(0)->nDraw, "20240001");
  EXPECT_EQ(n.Det.Items(0)->Imposto.PIS.CST, pis01);
  EXPECT_EQ(n.Det.Items(0)->Imposto.PIS.vBC, Currency(10));
  // One duplicata and not two: the dup with number 999 sits in infNFeSupl, outside the cobr group,
  // and must not be collected.
  ASSERT_EQ(n.Cobr.Dup.Count(), 1);
  EXPECT_EQ(n.Cobr.Dup.Items(0)->nDup, "001");
  EXPECT_EQ(n.Dest.CNPJCPF, "");
  EXPECT_EQ(n.InfAdic.infCpl, "");
  EXPECT_EQ(n.procNFe.cStat, 0);
  // An escaped group stays the text it is.
  TNFe escapada;
  ASSERT_TRUE(Ler(escapada, NotaMinima("4.00", "<natOp>VENDA &lt;ide&gt;&amp;lt;</natOp>",
                                       "<infAdic><infCpl>&lt;dup&gt;&lt;nDup&gt;9&lt;/nDup&gt;&lt;/dup&gt;</infCpl>"
                                       "</infAdic>")));
  // Entities are decoded exactly once. The input &amp;lt; becomes the four characters &lt; and not
  // "<", which a second pass would give.
  EXPECT_EQ(escapada.Ide.natOp, "VENDA <ide>&lt;");
  EXPECT_EQ(escapada.InfAdic.infCpl, "<dup><nDup>9</nDup></dup>");
  EXPECT_EQ(escapada.Cobr.Dup.Count(), 0);
}

TEST_F(NFeReader, DefaultsOfAbsentData) {
  TNFe n;
  ASSERT_TRUE(Ler(n, NotaMinima("4.00", "<NFref><refNFe>" + kChave + "</refNFe></NFref>", "",
                                "<infNFeSupl><qrCode><![CDATA[https://x.br/qr?chNFe=1&v=2]]></qrCode><urlChave>"
                                "https://x.br</urlChave></infNFeSupl>")));
  ASSERT_EQ(n.Ide.NFref.Count(), 1);
  EXPECT_EQ(n.Ide.NFref.Items(0)->refNFe, kChave);
  EXPECT_EQ(n.Ide.NFref.Items(0)->RefNF.nNF, 0);
  EXPECT_EQ(n.Ide.NFref.Items(0)->RefECF.modelo, ECFModRefVazio);
  // The values from here on are what the reader supplies when the element is absent. The issuer
  // address holds just a street, so the country code and name also come from defaults.
  EXPECT_EQ(n.Dest.indIEDest, inNaoContribuinte);
  EXPECT_EQ(n.Emit.EnderEmit.cPais, 1058);
  EXPECT_EQ(n.Emit.EnderEmit.xPais, "BRASIL");
  // An absent numeric code is marked -2, apart from 0, because the writer draws a new code for 0
  // and would so change the key of an existing note.
  EXPECT_EQ(n.Ide.cNF, -2);
  EXPECT_EQ(n.infNFeSupl.qrCode, "https://x.br/qr?chNFe=1&v=2");

  // Regenerating a note without a numeric code keeps the code 00000000.
  TNFeW w(&n);
  w.GerarXml();
  // The offset skips "NFe" and then 35 digits: state 2, year and month 4, CNPJ 14, model 2, series
  // 3, number 9 and emission type 1. The 8 digits of the code follow.
  EXPECT_EQ(n.infNFe.ID.substr(3 + 35, 8), "00000000");
}

TEST_F(NFeReader, ReadingEdges) {
  TNFe semVersao;
  semVersao.Ide.natOp = "ANTES";
  EXPECT_FALSE(Ler(semVersao, "<NFe><infNFe Id=\"NFe" + kChave + "\"><ide><natOp>X</natOp></ide></infNFe></NFe>"));
  // The Id is stored before the missing version stops the read, so a false result does not mean an
  // untouched note.
  EXPECT_EQ(semVersao.infNFe.ID, "NFe" + kChave);
  EXPECT_EQ(semVersao.Ide.natOp, "ANTES");

  TNFe semId;
  EXPECT_FALSE(Ler(semId, "<NFe><infNFe versao=\"4.00\" Id=\"NFe\"><ide/></infNFe></NFe>"));
  // A version that is not a number gives false here, unlike bad numbers inside the groups, which
  // raise.
  EXPECT_FALSE(Ler(semId, NotaMinima("quatro", "")));

  TNFe prefixada;
  // The namespace is the right one, but the reader looks for the plain element names, so a
  // document with a prefix is not recognised.
  EXPECT_FALSE(Ler(prefixada, "<n:NFe xmlns:n=\"" + kNs + "\"><n:infNFe versao=\"4.00\" Id=\"NFe" + kChave +
                                 "\"><n:ide><n:natOp>VENDA</n:natOp></n:ide></n:infNFe></n:NFe>"));
  EXPECT_EQ(prefixada.Ide.natOp, "");

  NotaCompletaNFe(nota);
  const std::string xml = Escrever(nota);
  TNFe duas;
  ASSERT_TRUE(Ler(duas, xml));
  ASSERT_TRUE(Ler(duas, xml));
  // A second read into the same note refills the lists. Were the items appended, there would be 4
  // of them.
  EXPECT_EQ(duas.Det.Count(), 2);
  EXPECT_EQ(duas.Cobr.Dup.Count(), 2);
  EXPECT_EQ(duas.Transp.Vol.Count(), 1);
  EXPECT_EQ(Escrever(duas), xml);
}

TEST_F(NFeReader, MalformedNumbersAndDatesRaise) {
  const std::pair<std::string, std::string> casos[] = {
      {"item", "<det nItem=\"x1\"><prod><cProd>1</cProd></prod></det><total/>"},
      {"data", "<det nItem=\"1\"><prod><cProd>1</cProd><DI><dDI>2024-13-45</dDI></DI></prod></det><total/>"},
      {"forDia", "<cana><safra>2024</safra><forDia dia=\"um\"><qtde>1</qtde></forDia></cana>"},
      {"retTransp", "<transp><retTransp><cMunFG>SP</cMunFG></retTransp></transp>"},
  };
  for (const auto& [nome, resto] : casos) {
    TNFe n;
    EXPECT_THROW(Ler(n, NotaMinima("4.00", "<natOp>LIDA</natOp>", resto)), EConvertError) << nome;
    // Reading stops at the bad value and nothing is rolled back, so ide, which was read earlier,
    // keeps its content. A caller that catches the error holds a partly filled note.
    EXPECT_EQ(n.Ide.natOp, "LIDA") << nome;
  }
  TNFe n;
  EXPECT_THROW(Ler(n, NotaMinima("3.10", "<dhEmi>2016-05-1XT10:20:30</dhEmi>")), EConvertError);
}

// Writes a note, reads it into an empty one and writes that again. Equal texts show that no value
// the writer puts out is lost or altered on the way; fields it leaves out are not covered.
TEST_F(NFeReader, WholeNotesSurviveARoundTrip) {
  struct TCaso {
    std::string nome;
    std::function<void(TNFe&)> montar;
  };
  const std::vector<TCaso> casos = {
      {"NF-e 4.00 autorizada",
       [](TNFe& n) {
         NotaCompletaNFe(n);
         Autorizar(n);
       }},
      {"NFC-e 4.00", [](TNFe& n) { NotaCompletaNFCe(n); }},
      {"NF-e 3.10", [](TNFe& n) { NotaCompletaNFe(n, 3.10); }},
      {"NF-e 2.00",
       [](TNFe& n) {
         // Departure date and time are set separately because layout 2.00 writes them as two
         // elements, dSaiEnt and hSaiEnt.
         NotaCompletaNFe(n, 2);
         n.Ide.dSaiEnt = EncodeDate(2024, 4, 6);
         n.Ide.hSaiEnt = EncodeTime(9, 15, 0);
       }},
      {"NFC-e 3.10",
       [](TNFe& n) {
         NotaCompletaNFCe(n);
         n.infNFe.SetVersao(3.10);
       }},
  };
  for (const TCaso& caso : casos) {
    SCOPED_TRACE(caso.nome);
    TNFe original;
    caso.montar(original);
    const std::string primeiro = Escrever(original);
    TNFe lida;
    ASSERT_TRUE(Ler(lida, primeiro));
    EXPECT_EQ(Escrever(lida), primeiro);
  }
}
