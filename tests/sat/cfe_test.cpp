/*
 * Checks the sale document TCFe itself: its defaults, what each way of clearing removes, the link
 * between date and time, reading XML, and the bytes that go to and come from files. The document
 * holds two things side by side, the fields and the XML text last read or generated. Several tests
 * pin down when these agree and when they drift apart: after a field is edited, after ClearSessao,
 * and after a failed read.
 */
#include "sat/cfe.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "cfe_fixture.h"
#include "platform/rtl/file_error.h"
#include "support/temp_dir.h"
#include "support/xml_lido.h"

using namespace cfe;

namespace {

// Reads in binary mode, so that line ends are compared exactly as they were written.
std::string LerArquivo(const std::filesystem::path& caminho) {
  std::ifstream in(caminho, std::ios::binary);
  std::ostringstream texto;
  texto << in.rdbuf();
  return texto.str();
}

// Binary mode keeps a lone line feed as it is, and the temporary stream closes before the function
// returns, so the file can be read at once.
void Gravar(const std::filesystem::path& caminho, const std::string& bytes) {
  std::ofstream(caminho, std::ios::binary) << bytes;
}

}  // namespace

TEST(TCFeTest, NewAndClearedDocumentsHoldTheDefaults) {
  TCFe c;
  // The document is taken by non-const reference because the defaults of items and payments only
  // show on new ones. Each call therefore leaves one item and one payment behind, and the document
  // must be cleared before the next call.
  auto conferir = [](TCFe& d) {
    EXPECT_EQ(d.ide.tpAmb, taHomologacao);
    EXPECT_EQ(d.Emit.cRegTrib, RTSimplesNacional);
    EXPECT_EQ(d.Emit.cRegTribISSQN, RTISSNenhum);
    EXPECT_EQ(d.Emit.indRatISSQN, irSim);
    EXPECT_EQ(d.Det.Count(), 0);
    TDetCollectionItem* item = d.Det.New();
    EXPECT_EQ(item->nItem, 0);
    EXPECT_EQ(item->Imposto.ICMS.CST, cst00);
    EXPECT_EQ(item->Imposto.ICMS.CSOSN, csosnVazio);
    EXPECT_EQ(item->Imposto.ICMS.orig, oeNacional);
    EXPECT_EQ(item->Imposto.PIS.CST, pis01);
    EXPECT_EQ(item->Imposto.COFINS.CST, cof01);
    EXPECT_EQ(item->Imposto.ISSQN.indIncFisc, iiNao);
    EXPECT_EQ(item->Prod.indRegra, irArredondamento);
    EXPECT_EQ(d.Pagto.New()->cMP, mpDinheiro);
  };
  conferir(c);
  EXPECT_TRUE(c.RetirarAcentos);
  EXPECT_EQ(c.TamanhoIdentacao, 3);
  // The full sale gives Clear something to remove in every group that is checked again below.
  c.SetXMLString(cfeteste::LerDados("cfe_completo.xml"));
  c.Clear();
  conferir(c);
  EXPECT_EQ(c.Emit.CNPJ, "");
  EXPECT_EQ(c.infCFe.ID, "");
}

TEST(TCFeTest, ClearSessaoKeepsThePointOfSale) {
  TCFe c;
  c.SetXMLString(cfeteste::LerDados("cfe_completo.xml"));
  c.NomeArquivo = "x.xml";
  c.ClearSessao();
  // From here to the version are the values that identify the shop, the till and the device, which
  // outlast a sale. The checks after them cover what belongs to one sale and must be empty or
  // zero.
  EXPECT_EQ(c.ide.CNPJ, "16716114000172");
  EXPECT_EQ(c.ide.signAC, cfeteste::SignAC());
  EXPECT_EQ(c.ide.numeroCaixa, 1);
  EXPECT_EQ(c.ide.tpAmb, taHomologacao);
  EXPECT_EQ(c.ide.nserieSAT, 900004019);
  EXPECT_EQ(c.Emit.xNome, "Mercado Bom Preco Ltda");
  EXPECT_EQ(c.Emit.EnderEmit.CEP, 1001000);
  EXPECT_EQ(c.infCFe.versao, Currency::Parse("0.08"));
  EXPECT_EQ(c.ide.nCFe, 0);
  EXPECT_EQ(c.ide.cNF, 0);
  EXPECT_EQ(c.ide.cDV, 0);
  EXPECT_EQ(c.ide.assinaturaQRCODE, "");
  EXPECT_EQ(c.ide.dEmi(), 0);
  EXPECT_EQ(c.Det.Count(), 0);
  EXPECT_EQ(c.Pagto.Count(), 0);
  EXPECT_EQ(c.Pagto.vTroco, Currency());
  EXPECT_EQ(c.obsFisco.Count(), 0);
  EXPECT_EQ(c.signature.DigestValue, "");
  EXPECT_EQ(c.Dest.CNPJCPF, "");
  EXPECT_EQ(c.XMLOriginal(), "");
  EXPECT_EQ(c.NomeArquivo, "");
}

TEST(TCFeTest, DateAndTimeAreTwoViewsOfOneValue) {
  TCFe c;
  c.ide.SetDataHora(EncodeDateTime(2022, 3, 5, 14, 30, 5));
  // Setting the date replaces the day and keeps 14:30:05. Setting the time below does the reverse
  // and keeps 2 January 2023.
  c.ide.SetdEmi(EncodeDate(2023, 1, 2));
  EXPECT_EQ(c.ide.DataHora(), EncodeDateTime(2023, 1, 2, 14, 30, 5));
  c.ide.SethEmi(EncodeTime(8, 1, 2));
  EXPECT_EQ(c.ide.DataHora(), EncodeDateTime(2023, 1, 2, 8, 1, 2));
  EXPECT_EQ(c.ide.dEmi(), EncodeDate(2023, 1, 2));
  EXPECT_EQ(c.ide.hEmi(), EncodeTime(8, 1, 2));
}

TEST(TCFeTest, ReadTextIsKeptUntilTheSessionIsCleared) {
  const std::string fixture = cfeteste::LerDados("cfe_completo.xml");
  TCFe c;
  c.SetAsXMLString(fixture);
  // The edit does not reach GetAsXMLString, which returns the text that was read. Once ClearSessao
  // has dropped that text, the XML is built from the fields, with no items but with the emitter.
  c.Det[0]->Prod.xProd = "Outro";
  EXPECT_EQ(c.GetAsXMLString(), fixture);
  c.ClearSessao();
  TXmlLido lido(c.GetAsXMLString());
  ASSERT_TRUE(lido.BemFormado());
  EXPECT_EQ(lido.Contar("/CFe/infCFe/det"), 0);
  EXPECT_EQ(lido.Texto("//emit/xNome"), "Mercado Bom Preco Ltda");
}

TEST(TCFeTest, PaymentsAndServiceTotalsHoldTheirOwnValues) {
  TCFe c;
  c.Pagto.New();
  // The change belongs to the payment list, so clearing the list must reset it along with the
  // entries.
  c.Pagto.vTroco = Currency(3);
  c.Pagto.Clear();
  EXPECT_EQ(c.Pagto.vTroco, Currency());
  // Four different values, so that two fields sharing storage, or one written under another's
  // name, would show.
  c.Total.ISSQNtot.vPIS = Currency(1);
  c.Total.ISSQNtot.vPISST = Currency(2);
  c.Total.ISSQNtot.vCOFINS = Currency(3);
  c.Total.ISSQNtot.vCOFINSST = Currency(4);
  EXPECT_EQ(c.Total.ISSQNtot.vPIS, Currency(1));
  EXPECT_EQ(c.Total.ISSQNtot.vCOFINS, Currency(3));
  TXmlLido lido(c.GerarXML(false));
  EXPECT_EQ(lido.Texto("//ISSQNtot/vPIS"), "1.00");
  EXPECT_EQ(lido.Texto("//ISSQNtot/vPISST"), "2.00");
  EXPECT_EQ(lido.Texto("//ISSQNtot/vCOFINS"), "3.00");
  EXPECT_EQ(lido.Texto("//ISSQNtot/vCOFINSST"), "4.00");
}

TEST(TCFeRTest, ReadingCases) {
  const std::string completo = cfeteste::LerDados("cfe_completo.xml");
  TCFe c;
  c.SetXMLString(completo);
  // Reading the same text twice must replace the lists: two items, not four.
  c.SetXMLString(completo);
  EXPECT_EQ(c.Det.Count(), 2);
  EXPECT_EQ(c.Pagto.Count(), 2);
  EXPECT_EQ(c.infCFe.ID, "35220314200166000166599000040190001231234566");
  // The attribute is the text 010000 and is held as a number, so its leading zero exists only in
  // the XML.
  EXPECT_EQ(c.infCFe.versaoSB, 10000);
  EXPECT_EQ(c.ide.DataHora(), EncodeDateTime(2022, 3, 5, 14, 7, 9));
  EXPECT_EQ(c.Dest.CNPJCPF, "11144477735");
  EXPECT_EQ(c.Det[0]->Prod.CEST, "1709600");
  EXPECT_EQ(c.Det[0]->Prod.obsFiscoDet[0]->xCampoDet, "Cod.Produto ANVISA");
  EXPECT_TRUE(c.Det[1]->Prod.EhCombustivel);
  EXPECT_DOUBLE_EQ(c.Det[1]->Prod.vUnCom, 5.899);
  EXPECT_EQ(c.Det[1]->Imposto.ICMS.CSOSN, csosn500);
  EXPECT_EQ(c.Pagto[1]->cMP, mpCartaodeCredito);
  EXPECT_EQ(c.Pagto[1]->cAdmC, 5);
  EXPECT_EQ(c.Pagto.vTroco, Currency::Parse("4.07"));
  EXPECT_EQ(c.obsFisco.Count(), 1);
  EXPECT_EQ(c.InfAdic.obsFisco.Count(), 0);
  EXPECT_EQ(c.InfAdic.infCpl, "Obrigado  pela preferencia");
  EXPECT_EQ(c.signature.URI, c.infCFe.ID);
  EXPECT_FALSE(c.signature.X509Certificate.empty());

  const std::string aplicacao = cfeteste::LerDados("cfe_aplicacao.xml");
  TCFe app;
  app.Emit.xNome = "Configurado";
  // The application file has no mod and no emitter name. Reading resets the first to 0 but keeps
  // the second, so ide is replaced as a whole while emit keeps what the text leaves out.
  app.ide.modelo = 59;
  app.SetXMLString(aplicacao);
  app.SetXMLString(aplicacao);
  EXPECT_EQ(app.Det.Count(), 2);
  EXPECT_EQ(app.Pagto.Count(), 2);
  // The file has no tpAmb, and reading it gives taProducao, although a new document starts with
  // taHomologacao.
  EXPECT_EQ(app.ide.tpAmb, taProducao);
  EXPECT_EQ(app.ide.modelo, 0);
  EXPECT_EQ(app.Emit.xNome, "Configurado");
  EXPECT_EQ(app.Emit.indRatISSQN, irNao);

  // Layout 0.07 with single quotes: observations in both places, CEST not read.
  const std::string antigo =
      "<CFe><infCFe versao='0.07' versaoDadosEnt='0.07' Id='CFe1234'><ide><nserieSAT>1</nserieSAT></ide>"
      "<det nItem='3'><prod><cProd>A</cProd><CEST>1709600</CEST><indRegra>T</indRegra></prod></det>"
      "<det nItem='4'><prod><cProd>B</cProd></prod></det><total></total>"
      "<infAdic><infCpl>x</infCpl><obsFisco xCampo='c1'><xTexto>t1</xTexto></obsFisco></infAdic></infCFe></CFe>";
  TCFe velho;
  velho.SetXMLString(antigo);
  ASSERT_EQ(velho.Det.Count(), 2);
  EXPECT_EQ(velho.Det[0]->nItem, 3);
  EXPECT_EQ(velho.Det[1]->nItem, 4);
  EXPECT_EQ(velho.Det[0]->Prod.CEST, "");
  // The rule T in indRegra is what marks the item as fuel; the text holds no other sign of it.
  EXPECT_TRUE(velho.Det[0]->Prod.EhCombustivel);
  EXPECT_EQ(velho.infCFe.ID, "1234");
  ASSERT_EQ(velho.InfAdic.obsFisco.Count(), 1);
  // Under 0.07 the observation inside infAdic is put in both lists.
  ASSERT_EQ(velho.obsFisco.Count(), 1);
  EXPECT_EQ(velho.obsFisco[0]->xTexto, "t1");

  TCFe semTotal;
  semTotal.SetXMLString("<CFe><infCFe><det nItem=\"1\"><prod><cProd>A</cProd></prod></det></infCFe></CFe>");
  // Without a total element the det elements are not read at all, which is why the short texts in
  // these tests include an empty total.
  EXPECT_EQ(semTotal.Det.Count(), 0);
}

TEST(TCFeRTest, ConversionErrorsPassAndKeepWhatWasRead) {
  TCFe c;
  const std::string original = cfeteste::LerDados("cfe_aplicacao.xml");
  c.SetXMLString(original);
  // Each text has one value that cannot be converted: the item number x1, month 13 with day 45,
  // and hour 25 with minute 61.
  const std::string ruins[] = {
      "<CFe><infCFe><ide><CNPJ>1</CNPJ></ide><det nItem=\"x1\"><prod></prod></det><total/></infCFe></CFe>",
      "<CFe><infCFe><ide><dEmi>20221345</dEmi></ide><total/></infCFe></CFe>",
      "<CFe><infCFe><ide><hEmi>256100</hEmi></ide><total/></infCFe></CFe>",
  };
  for (const std::string& ruim : ruins) {
    EXPECT_THROW(c.SetXMLString(ruim), EConvertError) << ruim;
    EXPECT_EQ(c.XMLOriginal(), original);
  }
  // The first bad text had already replaced the CNPJ and the items before its item number failed.
  // After EConvertError the fields and XMLOriginal therefore no longer describe the same document.
  EXPECT_EQ(c.ide.CNPJ, "1");
  EXPECT_EQ(c.Det.Count(), 1);
}

TEST(TCFeTest, BytesAndFiles) {
  TCFe c;
  cfeteste::VendaReferencia(c);
  c.RetirarAcentos = false;
  // The cup has no place in Windows-1252 and becomes a question mark, while the accented letters
  // do and survive because RetirarAcentos is off.
  c.Det[0]->Prod.xProd = "Café ☕ açúcar";
  const std::string xml = c.GerarXML(true);
  EXPECT_EQ(xml.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>", 0), 0u);
  TXmlLido lido(xml);
  EXPECT_EQ(lido.Texto("//xProd"), "Café ? açúcar");

  // Without a UTF-8 declaration the bytes are Windows-1252.
  const std::string ansi = "<CFe><infCFe><emit><xNome>Jo\xe3o</xNome></emit><total/></infCFe></CFe>";
  // Byte E3 is the letter ã in Windows-1252. The field receives it as UTF-8, but XMLOriginal gives
  // back the bytes that were passed in.
  TCFe lidoAnsi;
  lidoAnsi.SetXMLString(ansi);
  EXPECT_EQ(lidoAnsi.Emit.xNome, "João");
  EXPECT_EQ(lidoAnsi.XMLOriginal(), ansi);

  testsupport::TempDir pasta;
  Gravar(pasta / "linhas.xml", "<CFe><infCFe>\n<emit><xNome>A</xNome></emit>\n<total/></infCFe></CFe>");
  TCFe doArquivo;
  EXPECT_TRUE(doArquivo.LoadFromFile((pasta / "linhas.xml").string()));
  // Loading turns each line feed into CR LF and ends the last line as well, so the kept text can
  // differ from the file.
  EXPECT_EQ(doArquivo.XMLOriginal(), "<CFe><infCFe>\r\n<emit><xNome>A</xNome></emit>\r\n<total/></infCFe></CFe>\r\n");
  EXPECT_EQ(doArquivo.NomeArquivo, (pasta / "linhas.xml").string());
  EXPECT_TRUE(doArquivo.SaveToFile((pasta / "salvo.xml").string()));
  EXPECT_EQ(LerArquivo(pasta / "salvo.xml"), doArquivo.XMLOriginal());

  TCFe faltando;
  try {
    // A missing file raises EFileError with the path instead of returning false.
    faltando.LoadFromFile((pasta / "nao_existe.xml").string());
    ADD_FAILURE() << "no exception";
  } catch (const EFileError& e) {
    EXPECT_EQ(e.FileName(), (pasta / "nao_existe.xml").string());
  }
}
