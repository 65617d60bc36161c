/*
 * Checks the cancellation document TCFeCanc both ways: fields to XML through GerarXML, and XML to
 * fields through SetXMLString or LoadFromFile. GerarXML(true) gives the part an application sends,
 * GerarXML(false) the full document. Expected texts are compared byte for byte, and TXmlLido
 * parses the same text to check that it is well formed and in the right element order.
 */
#include "sat/cfe_canc.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cfe_fixture.h"
#include "support/temp_dir.h"
#include "support/xml_lido.h"

using namespace cfecanc;

namespace {

using Nomes = std::vector<std::string>;
const char* kChave = "35220314200166000166599000040190001231234566";

void Pedido(TCFeCanc& c) {
  c.infCFe.versao = Currency::Parse("0.08");
  // chCanc carries the CFe prefix in front of the key, while infCFe.ID is held without it.
  c.infCFe.chCanc = std::string("CFe") + kChave;
  c.ide.CNPJ = "16716114000172";
  c.ide.signAC = cfeteste::SignAC();
  c.ide.numeroCaixa = 1;
  c.Dest.CNPJCPF = "11144477735";
}

}  // namespace

TEST(TCFeCancTest, RequestHoldsOnlyWhatTheApplicationSends) {
  TCFeCanc c;
  Pedido(c);
  const std::string xml = c.GerarXML(true);
  // Neither the version 0.08 nor the buyer's CPF set in Pedido may appear here, so dest stays
  // empty. numeroCaixa 1 is padded to 001.
  const std::string esperado = std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?><CFeCanc><infCFe chCanc=\"CFe") +
                               kChave + "\"><ide><CNPJ>16716114000172</CNPJ><signAC>" + cfeteste::SignAC() +
                               "</signAC><numeroCaixa>001</numeroCaixa></ide><emit></emit><dest></dest><total></total>"
                               "</infCFe></CFeCanc>";
  EXPECT_EQ(xml, esperado);
  TXmlLido lido(xml);
  ASSERT_TRUE(lido.BemFormado());
  EXPECT_EQ(lido.Filhos("/CFeCanc/infCFe"), (Nomes{"ide", "emit", "dest", "total"}));

  // With a zero version the same request does carry the buyer's CPF, so the version decides what
  // goes into dest.
  c.infCFe.versao = Currency();
  TXmlLido antigo(c.GerarXML(true));
  EXPECT_EQ(antigo.Texto("//dest/CPF"), "11144477735");
}

TEST(TCFeCancTest, DeviceDocumentSurvivesReadingAndWriting) {
  const std::string fixture = cfeteste::LerDados("cfe_canc_completo.xml");
  TCFeCanc c;
  c.SetXMLString(fixture);
  EXPECT_EQ(c.infCFe.ID, "35220314200166000166599000040190001241234563");
  EXPECT_EQ(c.infCFe.chCanc, std::string("CFe") + kChave);
  EXPECT_EQ(c.infCFe.DataHora(), EncodeDateTime(2022, 3, 5, 14, 15, 12));
  EXPECT_EQ(c.ide.nCFe, 124);
  EXPECT_EQ(c.Emit.EnderEmit.nro, "007");
  EXPECT_EQ(c.Total.vCFe, Currency::Parse("85.93"));
  ASSERT_EQ(c.InfAdic.obsFisco.Count(), 1);

  std::string esperado = fixture;
  // The seven characters Id="CFe shrink to four, because reading drops the prefix from the key and
  // writing does not put it back.
  esperado.replace(esperado.find("Id=\"CFe"), 7, "Id=\"");
  const std::string escrito = c.GerarXML(false);
  EXPECT_EQ(escrito, esperado);
  EXPECT_NE(escrito.find("<infCFe versao=\"0.08\"  Id=\""), std::string::npos);
  TXmlLido lido(escrito);
  ASSERT_TRUE(lido.BemFormado());
  EXPECT_EQ(lido.Filhos("/CFeCanc/infCFe"), (Nomes{"dEmi", "hEmi", "ide", "emit", "dest", "total", "infAdic"}));
  EXPECT_EQ(lido.Filhos("/CFeCanc/infCFe/ide"),
            (Nomes{"cUF", "cNF", "mod", "nserieSAT", "nCFe", "dEmi", "hEmi", "cDV", "CNPJ", "signAC",
                   "assinaturaQRCODE", "numeroCaixa"}));

  TCFeCancW w(c);
  EXPECT_EQ(w.ObterNomeArquivo(), "35220314200166000166599000040190001241234563-can-cfe.xml");
  // The writer was made before this change and still gives the new name, so it reads the document
  // at the call. A prefixed ID loses its CFe in the file name.
  c.infCFe.ID = std::string("CFe") + kChave;
  EXPECT_EQ(w.ObterNomeArquivo(), std::string(kChave) + "-can-cfe.xml");
}

TEST(TCFeCancTest, ReadingReplacesTheWholeDocumentAndFilesKeepAccents) {
  TCFeCanc c;
  c.SetXMLString(cfeteste::LerDados("cfe_canc_completo.xml"));
  // Elements missing from the second text go back to empty or zero instead of keeping what the
  // first one set.
  c.SetXMLString("<CFeCanc><infCFe chCanc=\"CFe1\"><ide><numeroCaixa>002</numeroCaixa></ide></infCFe></CFeCanc>");
  EXPECT_EQ(c.Emit.xNome, "");
  EXPECT_EQ(c.InfAdic.obsFisco.Count(), 0);
  EXPECT_EQ(c.ide.nserieSAT, 0);
  EXPECT_EQ(c.ide.numeroCaixa, 2);

  TCFeCanc acentuado;
  acentuado.SetXMLString(cfeteste::LerDados("cfe_canc_completo.xml"));
  acentuado.RetirarAcentos = false;
  acentuado.Emit.xNome = "Padaria São João Ltda";
  acentuado.GerarXML(false);
  testsupport::TempDir pasta;
  const std::string arquivo = (pasta / "canc.xml").string();
  EXPECT_TRUE(acentuado.SaveToFile(arquivo));
  TCFeCanc relido;
  EXPECT_TRUE(relido.LoadFromFile(arquivo));
  EXPECT_EQ(relido.Emit.xNome, "Padaria São João Ltda");
  EXPECT_EQ(relido.NomeArquivo, arquivo);
}
