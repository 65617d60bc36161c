// Readers of the batch, receipt, status-query and registry answers on texts in the official layouts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dfe/dfe_util.h"
#include "nfe/sefaz/nfe_retornos.h"
#include "platform/rtl/datetime.h"
#include "support/schema_validation.h"

using namespace nfe;

namespace {

// Each argument but the number is fixed, so the same number gives the same key wherever it is
// called. The tests rely on this: they rebuild the expected key instead of storing it.
std::string ChaveDaNota(int numero) {
  return MontarChaveAcesso(35, EncodeDate(2026, 12, 1), "11222333000181", 1, numero, 1, 12345678, 55);
}

// The number is spliced in as one digit, so it must stay between 1 and 9. With 3 the receipt time
// is 10:03:00 and the protocol 135260000000003; with 10 the minutes would read "010", which is no
// time. The reason text does not follow cStat. The readers are expected to return this fragment
// character for character, so a change in its spacing or attributes changes both the input and the
// expected value.
std::string ProtNFe(int numero, int cStat = 100) {
  const std::string n = std::to_string(numero);
  return "<protNFe versao=\"4.00\"><infProt Id=\"ID13526000000000" + n +
         "\"><tpAmb>2</tpAmb><verAplic>SP_NFE_PL009_V4</verAplic><chNFe>" + ChaveDaNota(numero) +
         "</chNFe><dhRecbto>2026-12-16T10:0" + n + ":00-03:00</dhRecbto><nProt>13526000000000" + n +
         "</nProt><digVal>aGFzaGRvY29tcHJvdmFudGUxMjM=</digVal><cStat>" + std::to_string(cStat) +
         "</cStat><xMotivo>Autorizado o uso da NF-e</xMotivo></infProt></protNFe>";
}

// Builds a receipt answer whose code and number of protocols are independent, which lets a test
// pair a code with protocols it should not deliver. The reason text is the same for each code.
std::string RetConsReci(int cStat, int protocolos) {
  std::string xml = "<retConsReciNFe xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"4.00\"><tpAmb>2</tpAmb>"
                    "<verAplic>SP_NFE_PL009_V4</verAplic><nRec>351000000012345</nRec><cStat>" +
                    std::to_string(cStat) + "</cStat><xMotivo>Lote processado</xMotivo><cUF>35</cUF>"
                    "<dhRecbto>2026-12-16T10:00:00-03:00</dhRecbto>";
  // Numbering starts at 1, so the item at index i in the reader's list belongs to note i + 1. More
  // than 9 would break the one-digit rule of ProtNFe.
  for (int i = 1; i <= protocolos; ++i) xml += ProtNFe(i);
  return xml + "</retConsReciNFe>";
}

// Gives the event and its registration in one element, always for note 1. The sequence must be a
// single digit: the Id writes it after a fixed "0", and the protocol ends in it, so sequence 2
// gives "02" and 135260000000092.
std::string ProcEvento(const std::string& tpEvento, const std::string& desc, int seq) {
  return "<procEventoNFe versao=\"1.00\"><evento versao=\"1.00\"><infEvento Id=\"ID" + tpEvento + ChaveDaNota(1) + "0" +
         std::to_string(seq) + "\"><cOrgao>35</cOrgao><tpAmb>2</tpAmb><CNPJ>11222333000181</CNPJ><chNFe>" +
         ChaveDaNota(1) + "</chNFe><dhEvento>2026-12-16T11:00:00-03:00</dhEvento><tpEvento>" + tpEvento +
         "</tpEvento><nSeqEvento>" + std::to_string(seq) + "</nSeqEvento><verEvento>1.00</verEvento>"
         "<detEvento versao=\"1.00\"><descEvento>" + desc + "</descEvento></detEvento></infEvento></evento>"
         "<retEvento versao=\"1.00\"><infEvento><tpAmb>2</tpAmb><verAplic>SP</verAplic><cOrgao>35</cOrgao>"
         "<cStat>135</cStat><xMotivo>Evento registrado</xMotivo><chNFe>" + ChaveDaNota(1) + "</chNFe><tpEvento>" +
         tpEvento + "</tpEvento><nSeqEvento>" + std::to_string(seq) + "</nSeqEvento><nProt>13526000000009" +
         std::to_string(seq) + "</nProt></infEvento></retEvento></procEventoNFe>";
}

TEST(Retornos, BatchAnswerCarriesItsReceipt) {
  TretEnvNFe ret;
  ret.Leitor.Arquivo =
      "<retEnviNFe xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"4.00\"><tpAmb>2</tpAmb>"
      "<verAplic>SP_NFE_PL009_V4</verAplic><cStat>103</cStat><xMotivo>Lote recebido com sucesso</xMotivo>"
      "<cUF>35</cUF><dhRecbto>2026-12-16T10:00:00-03:00</dhRecbto><infRec><nRec>351000000012345</nRec>"
      "<tMed>1</tMed></infRec></retEnviNFe>";
  // The sample is checked against the official schema before it is read, so a passing reader is
  // known to handle a valid layout and not merely this text. An empty list is the expected result.
  EXPECT_EQ(testsupport::ValidarSchema(ret.Leitor.Arquivo, "retEnviNFe_v4.00.xsd"), std::vector<std::string>{});
  ASSERT_TRUE(ret.LerXml());
  EXPECT_EQ(ret.versao, "4.00");
  EXPECT_EQ(ret.cStat, 103);
  EXPECT_EQ(ret.infRec.nRec, "351000000012345");
  EXPECT_EQ(ret.infRec.tMed, 1);
  // The receipt time stands outside infRec in the XML but is kept in infRec by the reader. The
  // offset is not applied: 10:00:00-03:00 is expected as 10:00:00, the local time as written.
  EXPECT_DOUBLE_EQ(ret.infRec.dhRecbto, EncodeDateTime(2026, 12, 16, 10, 0, 0));
}

TEST(Retornos, ReceiptProtocolsOnlyWhenProcessed) {
  TRetConsReciDFe naoProcessado("NFe");
  // Two protocols are present on purpose. The count of 0 below then shows that code 105 keeps them
  // out, not that there was nothing to read.
  naoProcessado.Leitor.Arquivo = RetConsReci(105, 2);
  ASSERT_TRUE(naoProcessado.LerXML());
  EXPECT_EQ(naoProcessado.cStat, 105);
  EXPECT_EQ(naoProcessado.ProtDFe.Count(), 0);

  TRetConsReciDFe processado("NFe");
  processado.Leitor.Arquivo = RetConsReci(104, 3);
  EXPECT_EQ(testsupport::ValidarSchema(processado.Leitor.Arquivo, "retConsReciNFe_v4.00.xsd"),
            std::vector<std::string>{});
  ASSERT_TRUE(processado.LerXML());
  EXPECT_EQ(processado.nRec, "351000000012345");
  // An ASSERT, because the loop dereferences three items and must not run on a shorter list.
  ASSERT_EQ(processado.ProtDFe.Count(), 3);
  for (int i = 0; i < 3; ++i) {
    const TProtDFeCollectionItem& p = *processado.ProtDFe.Items(i);
    // The stored XML must equal the source fragment exactly, without reformatting or an added
    // namespace.
    EXPECT_EQ(p.XMLprotDFe, ProtNFe(i + 1));
    EXPECT_EQ(p.chDFe, ChaveDaNota(i + 1));
    EXPECT_EQ(p.nProt, "13526000000000" + std::to_string(i + 1));
    EXPECT_EQ(p.cStat, 100);
    EXPECT_DOUBLE_EQ(p.dhRecbto, EncodeDateTime(2026, 12, 16, 10, i + 1, 0));
  }
  // Reading again appends.
  ASSERT_TRUE(processado.LerXML());
  // LerXML does not empty the list first, so the three protocols are added to the three already
  // there. A caller that reuses the object must allow for this.
  EXPECT_EQ(processado.ProtDFe.Count(), 6);

  TRetConsReciDFe outro("NFe");
  // Well-formed XML with another root element: the reader answers false.
  outro.Leitor.Arquivo = "<retConsStatServ/>";
  EXPECT_FALSE(outro.LerXML());
}

// Reads one object twice, so the second half can show which fields survive a new answer and which
// are reset. The order of the two parts matters: the later expectations rest on values left by the
// first reading.
TEST(Retornos, StatusQueryWithProtocolCancellationAndEvents) {
  TRetConsSitNFe sit;
  sit.Leitor.Arquivo = "<retConsSitNFe xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"4.00\"><tpAmb>2</tpAmb>"
                       "<verAplic>SP_NFE_PL009_V4</verAplic><cStat>101</cStat><xMotivo>Cancelamento de NF-e "
                       "homologado</xMotivo><cUF>35</cUF><dhRecbto>2026-12-16T12:00:00-03:00</dhRecbto><chNFe>" +
                       ChaveDaNota(1) + "</chNFe>" + ProtNFe(1) +
                       "<retCancNFe versao=\"2.00\"><infCanc><tpAmb>2</tpAmb><verAplic>SP</verAplic>"
                       "<cStat>101</cStat><xMotivo>Cancelamento homologado</xMotivo><cUF>35</cUF><chNFe>" +
                       ChaveDaNota(1) + "</chNFe><dhRecbto>2026-12-16T11:00:05-03:00</dhRecbto>"
                       "<nProt>135260000000077</nProt></infCanc></retCancNFe>" +
                       ProcEvento("110111", "Cancelamento", 1) + ProcEvento("110110", "Carta de Correcao", 2) +
                       "</retConsSitNFe>";
  ASSERT_TRUE(sit.LerXml());
  EXPECT_EQ(sit.cStat, 101);
  EXPECT_EQ(sit.chNfe, ChaveDaNota(1));
  EXPECT_EQ(sit.XMLprotNFe, ProtNFe(1));
  EXPECT_EQ(sit.protNFe.nProt, "135260000000001");
  EXPECT_EQ(sit.protNFe.digVal, "aGFzaGRvY29tcHJvdmFudGUxMjM=");
  EXPECT_EQ(sit.retCancNFe.cStat, 101);
  EXPECT_EQ(sit.retCancNFe.nProt, "135260000000077");
  EXPECT_EQ(sit.retCancNFe.chNFE, ChaveDaNota(1));
  // Guards the two item accesses below; the events are expected in the order of the text.
  ASSERT_EQ(sit.procEventoNFe.Count(), 2);
  const TRetEventoNFe& cancelamento = sit.procEventoNFe.Items(0)->RetEventoNFe;
  EXPECT_EQ(cancelamento.InfEvento.tpEvento, teCancelamento);
  // The kept XML is the whole procEventoNFe element, with both the event and its registration.
  EXPECT_EQ(cancelamento.XML, ProcEvento("110111", "Cancelamento", 1));
  ASSERT_EQ(cancelamento.retEvento.Count(), 1);
  // Sequence 1 gives the protocol ending in 91, which comes from the retEvento half of the
  // element; the event half carries no protocol.
  EXPECT_EQ(cancelamento.retEvento.Items(0)->RetInfEvento.nProt, "135260000000091");
  const TRetEventoNFe& carta = sit.procEventoNFe.Items(1)->RetEventoNFe;
  EXPECT_EQ(carta.InfEvento.tpEvento, teCCe);
  EXPECT_EQ(carta.InfEvento.nSeqEvento, 2);
  EXPECT_EQ(carta.retEvento.Items(0)->RetInfEvento.nProt, "135260000000092");

  // A code without protocol: what was read stays, the cancellation code goes back to 0, the events go.
  sit.Leitor.Arquivo = "<retConsSitNFe versao=\"4.00\"><tpAmb>2</tpAmb><verAplic>SP</verAplic><cStat>217</cStat>"
                       "<xMotivo>NF-e nao consta na base</xMotivo><cUF>35</cUF>" + ProtNFe(2) + "</retConsSitNFe>";
  ASSERT_TRUE(sit.LerXml());
  EXPECT_EQ(sit.cStat, 217);
  // The second text does carry a protocol, that of note 2, ending in 2. The value still ending in
  // 1 shows that code 217 makes the reader pass over it instead of replacing the earlier one.
  EXPECT_EQ(sit.protNFe.nProt, "135260000000001");
  EXPECT_EQ(sit.XMLprotNFe, ProtNFe(1));
  EXPECT_EQ(sit.retCancNFe.cStat, 0);
  EXPECT_EQ(sit.procEventoNFe.Count(), 0);
}

TEST(Retornos, RegistryAnswerFillsItsDocuments) {
  TRetConsCad cad;
  // The CNPJ is written with 13 digits and the CEP with 7, as when leading zeros were lost, in
  // both the query part and the registry entry.
  cad.Leitor.Arquivo = "<retConsCad xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"2.00\"><infCons>"
                       "<verAplic>SP-CAD</verAplic><cStat>111</cStat><xMotivo>Consulta cadastro com uma "
                       "ocorrencia</xMotivo><UF>SP</UF><CNPJ>1222333000181</CNPJ><dhCons>2026-12-16T10:00:00-03:00"
                       "</dhCons><cUF>35</cUF><infCad><IE>110042490114</IE><CNPJ>1222333000181</CNPJ><UF>SP</UF>"
                       "<cSit>1</cSit><indCredNFe>1</indCredNFe><indCredCTe>4</indCredCTe><xNome>EMPRESA TESTE "
                       "LTDA</xNome><xRegApur>NORMAL</xRegApur><CNAE>4751201</CNAE><dIniAtiv>2010-05-03</dIniAtiv>"
                       "<ender><xLgr>RUA DAS FLORES</xLgr><nro>100</nro><xBairro>CENTRO</xBairro><cMun>3550308"
                       "</cMun><xMun>SAO PAULO</xMun><CEP>1001000</CEP></ender></infCad></infCons></retConsCad>";
  ASSERT_TRUE(cad.LerXML());
  EXPECT_EQ(cad.versao, "2.00");
  EXPECT_EQ(cad.cStat, 111);
  // Padded on the left to 14 digits: 1222333000181 becomes 01222333000181.
  EXPECT_EQ(cad.CNPJ, "01222333000181");
  // A missing CPF stays empty; the padding does not turn it into eleven zeros.
  EXPECT_EQ(cad.CPF, "");
  ASSERT_EQ(cad.InfCad.Count(), 1);
  const TInfCadCollectionItem& item = *cad.InfCad.Items(0);
  EXPECT_EQ(item.CNPJ, "01222333000181");
  EXPECT_EQ(item.IE, "110042490114");
  EXPECT_EQ(item.CNAE, 4751201);
  EXPECT_DOUBLE_EQ(item.dIniAtiv, EncodeDate(2010, 5, 3));
  // The city code and the CEP are read from the nested address element but kept directly on the
  // item, as numbers. A CEP therefore has no leading zero here.
  EXPECT_EQ(item.cMun, 3550308);
  EXPECT_EQ(item.CEP, 1001000);

  TRetConsCad vazio;
  vazio.Leitor.Arquivo = "<retConsCad versao=\"2.00\"><infCons><verAplic>SP-CAD</verAplic><cStat>259</cStat>"
                         "<xMotivo>CNPJ da consulta nao cadastrado</xMotivo><UF>SP</UF><CPF>123456789</CPF>"
                         "</infCons></retConsCad>";
  ASSERT_TRUE(vazio.LerXML());
  // Nine digits are padded to the eleven of a CPF.
  EXPECT_EQ(vazio.CPF, "00123456789");
  // The answer has no infCad, yet the list gets one item with empty fields. Code that uses this
  // list cannot take a count of 1 as proof that a taxpayer was found.
  ASSERT_EQ(vazio.InfCad.Count(), 1);
  EXPECT_EQ(vazio.InfCad.Items(0)->IE, "");

  TRetConsCad sem;
  sem.Leitor.Arquivo = "<retConsStatServ versao=\"4.00\"/>";
  EXPECT_FALSE(sem.LerXML());
  // The version is filled in even though the root is refused, so a filled version does not mean
  // that the reading succeeded.
  EXPECT_EQ(sem.versao, "4.00");
}

}  // namespace
