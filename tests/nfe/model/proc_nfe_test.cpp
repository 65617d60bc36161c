/*
 * Checks how a TProcNFe joins a note and its authorisation protocol into one nfeProc document. The
 * protocol can come from text in XML_prot, from the object's own fields, from a receipt answer
 * file or from a consultation answer file. The helpers build those answers as text, the fixture
 * adds a note with signature values, and the tests save them in a temporary folder and set the
 * paths before calling GerarXML. Results are read from the generator's text, its alert list and
 * the fields the call fills in. A failed join returns false with empty output, while a path that
 * exists but cannot be read raises.
 */
#include "nfe/model/proc_nfe.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "nfe_fixture.h"
#include "support/xml_lido.h"
#include "platform/rtl/file_error.h"
#include "support/schema_validation.h"
#include "support/temp_dir.h"

namespace {

// Both keys share state, month, CNPJ, model and series and differ in the note number (000000999
// and 000000888) and the last digit, so a protocol matched on the leading part of a key would be
// the wrong one.
const std::string kOutraChave = "35240411222333000181550010000009991123456701";
const std::string kTerceira = "35240411222333000181550010000008881123456702";

// The number goes in twice, as the nProt element and after "ID" in the Id attribute. No xmlns is
// written because the element takes the namespace of the answer or nfeProc around it.
std::string ProtNFe(const std::string& chave, const std::string& nProt) {
  return "<protNFe versao=\"4.00\"><infProt Id=\"ID" + nProt +
         "\"><tpAmb>2</tpAmb><verAplic>SP_NFE_PL009_V4</verAplic><chNFe>" + chave +
         "</chNFe><dhRecbto>2024-04-05T10:21:05-03:00</dhRecbto><nProt>" + nProt +
         "</nProt><digVal>u2fEjVGWKQ/Za6xTwJkNmQ3/+Ek=</digVal><cStat>100</cStat><xMotivo>Autorizado o uso da "
         "NF-e</xMotivo></infProt></protNFe>";
}

// The protocols are appended in the given order with nothing between them, so a caller can pass
// padded or wrapped text to test the edges. Status 104 belongs to the batch, and each protocol has
// its own cStat.
std::string Recibo(const std::vector<std::string>& protocolos) {
  std::string texto = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><retConsReciNFe xmlns=\"" + kNs +
                      "\" versao=\"4.00\"><tpAmb>2</tpAmb><verAplic>SP_NFE_PL009_V4</verAplic><nRec>351000000000001"
                      "</nRec><cStat>104</cStat><xMotivo>Lote processado</xMotivo><cUF>35</cUF><dhRecbto>"
                      "2024-04-05T10:21:05-03:00</dhRecbto>";
  for (const std::string& p : protocolos) texto += p;
  return texto + "</retConsReciNFe>";
}

// Holds two protocol numbers for the same key: 135240000000123 for the authorisation and
// 135240000000777 for the cancellation. The two times also differ, 09:00:00 for the answer and
// 08:59:00 for the cancellation, so a test can tell which part a value was taken from.
std::string ConsultaCancelada() {
  return "<retConsSitNFe xmlns=\"" + kNs +
         "\" versao=\"4.00\"><tpAmb>2</tpAmb><verAplic>SP_NFE_PL009_V4</verAplic><cStat>101</cStat><xMotivo>"
         "Cancelamento de NF-e homologado</xMotivo><cUF>35</cUF><dhRecbto>2024-04-06T09:00:00-03:00</dhRecbto>"
         "<chNFe>" + kChave + "</chNFe>" + ProtNFe(kChave, "135240000000123") +
         "<retCancNFe versao=\"2.00\"><infCanc><tpAmb>2</tpAmb><verAplic>SP_NFE_PL009_V4</verAplic><cStat>101"
         "</cStat><xMotivo>Cancelamento de NF-e homologado</xMotivo><cUF>35</cUF><chNFe>" + kChave +
         "</chNFe><dhRecbto>2024-04-06T08:59:00-03:00</dhRecbto><nProt>135240000000777</nProt></infCanc>"
         "</retCancNFe></retConsSitNFe>";
}

// Binary mode keeps the bytes as given, with no line-end translation. The temporary stream is
// closed at the end of the statement, so the file is complete before GerarXML opens it, and an
// existing file is replaced.
void Gravar(const std::filesystem::path& caminho, const std::string& texto) {
  std::ofstream(caminho, std::ios::binary) << texto;
}

class ProcNFeGerar : public TNFeEscritaTeste {
 protected:
  // A signed-looking note of the example key, as the writer gives it.
  std::string NotaAssinada() {
    // The three signature values are set together because the writer treats a note with the digest
    // alone as neither signed nor unsigned.
    NotaCompletaNFe(nota);
    nota.signature.DigestValue = "ZGlnZXN0";
    nota.signature.SignatureValue = "c2lnbmF0dXJl";
    nota.signature.X509Certificate = "Y2VydA==";
    return Gerar();
  }
  testsupport::TempDir pasta;
  TProcNFe proc;
};

}  // namespace

// Proves that the hand-built answers are valid, so a failure in a later test points at the join
// and not at its input.
TEST_F(ProcNFeGerar, AnswerFixturesMeetTheirSchemas) {
  const std::vector<std::string> recibo =
      testsupport::ValidarSchema(Recibo({ProtNFe(kOutraChave, "135240000000001"), ProtNFe(kChave, "135240000000123")}),
                                 "retConsReciNFe_v4.00.xsd");
  // Calling front() here is sound because gtest evaluates the streamed part only when the check
  // fails, and then the list has at least one entry.
  EXPECT_TRUE(recibo.empty()) << recibo.front();
  const std::vector<std::string> consulta = testsupport::ValidarSchema(ConsultaCancelada(), "retConsSitNFe_v4.00.xsd");
  EXPECT_TRUE(consulta.empty()) << consulta.front();
}

TEST_F(ProcNFeGerar, BothTextsGivenAreJoinedAsTheyStand) {
  const std::string nfe = NotaAssinada();
  const std::string protocolo = ProtNFe(kOutraChave, "135240000000001");  // pairing is the caller's business
  // The declaration in front and the second NFe behind must both vanish: the first NFe element
  // alone is cut out of the text and copied unchanged.
  proc.XML_NFe = "<?xml version=\"1.0\"?>" + nfe + "<NFe xmlns=\"" + kNs + "\"><segunda/></NFe>";
  proc.XML_prot = protocolo;
  proc.Versao = "4.00";
  // This file does not exist, and the call still succeeds, which shows that the path is not needed
  // once both texts are given.
  proc.PathNFe = (pasta / "nao_existe.xml").string();
  ASSERT_TRUE(proc.GerarXML());
  const std::string esperado = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><nfeProc versao=\"4.00\" xmlns=\"" + kNs +
                               "\">" + nfe + protocolo + "</nfeProc>";
  EXPECT_EQ(proc.Gerador.ArquivoFormatoXML, esperado);
  const std::vector<std::string> erros = testsupport::ValidarSchema(proc.Gerador.ArquivoFormatoXML, "procNFe_v4.00.xsd");
  EXPECT_TRUE(erros.empty()) << erros.front();
}

TEST_F(ProcNFeGerar, OneTextAloneWritesNothingAndFails) {
  proc.XML_NFe = NotaAssinada();
  EXPECT_FALSE(proc.GerarXML());
  EXPECT_EQ(proc.Gerador.ArquivoFormatoXML, "");
  // XML names are case sensitive, so a lowercase nfe does not count as the note, even though both
  // texts are now filled.
  proc.XML_NFe = "<nfe/>";
  proc.XML_prot = ProtNFe(kChave, "135240000000123");
  EXPECT_FALSE(proc.GerarXML());  // no note element in the text
  EXPECT_EQ(proc.Gerador.ArquivoFormatoXML, "");
}

TEST_F(ProcNFeGerar, ProtocolFromTheFields) {
  const std::string nfe = NotaAssinada();
  Gravar(pasta / "nota.xml", nfe);
  // The columns are layout, verAplic, key, protocol number and expected dhRecbto. Layout 2.00 has
  // no offset, and the last row falls in summer time, hence -02:00. That row also passes a number
  // that already starts with "ID", which must not be doubled in the Id attribute.
  const std::tuple<std::string, std::string, std::string, std::string, std::string> casos[] = {
      {"2.00", "SP_NFE_PL_008i2", kChave, "135240000000123", "<dhRecbto>2024-01-15T10:21:05</dhRecbto>"},
      {"4.00", "SP_NFE_PL009_V4", kChave, "135240000000123", "<dhRecbto>2024-01-15T10:21:05-03:00</dhRecbto>"},
      {"4.00", "SVRS202401", "43" + kChave.substr(2), "ID135240000000123", "<dhRecbto>2015-12-15T10:21:05-02:00</dhRecbto>"},
  };
  ConfiguracaoFusoHorario().SetModoDeteccao(tzPCN);
  for (const auto& [versao, aplicativo, chave, protocolo, recebimento] : casos) {
    TProcNFe p;
    p.PathNFe = (pasta / "nota.xml").string();
    p.Versao = versao;
    p.verAplic = aplicativo;
    p.nProt = protocolo;
    p.tpAmb = taHomologacao;
    p.cStat = 100;
    p.xMotivo = "Autorizado o uso da NF-e";
    // With position 0, rfind can match only at the start of the string, so this is a prefix test.
    p.dhRecbto = aplicativo.rfind("SVRS", 0) == 0 ? EncodeDateTime(2015, 12, 15, 10, 21, 5)
                                                   : EncodeDateTime(2024, 1, 15, 10, 21, 5);
    if (aplicativo.rfind("SVRS", 0) == 0) {
      // The key of the note file is read over any key given; this case needs an RS key.
      std::string rs = nfe;
      // The search text up to the state digits, Id="NFe, is 7 characters long, so the replacement
      // hits just the 35. The check digit stays as it was.
      rs.replace(rs.find("Id=\"NFe35") + 7, 2, "43");
      Gravar(pasta / "nota.xml", rs);
    }
    ASSERT_TRUE(p.GerarXML()) << versao << aplicativo;
    const std::string& xml = p.Gerador.ArquivoFormatoXML;
    EXPECT_NE(xml.find(recebimento), std::string::npos) << xml;
    EXPECT_NE(xml.find("<infProt Id=\"ID135240000000123\">"), std::string::npos) << xml;
    // Neither message field was set, yet both elements are expected when the protocol is built
    // from fields: cMsg as 0 and xMsg empty.
    EXPECT_NE(xml.find("<cMsg>0</cMsg><xMsg></xMsg></infProt></protNFe></nfeProc>"), std::string::npos);
    EXPECT_EQ(p.chNFe.substr(0, 2), chave.substr(0, 2));
  }
}

TEST_F(ProcNFeGerar, FieldTextsAreEscaped) {
  Gravar(pasta / "nota.xml", NotaAssinada());
  proc.PathNFe = (pasta / "nota.xml").string();
  proc.Versao = "4.00";
  proc.nProt = "135240000000123";
  proc.xMotivo = "Rejeição: valor < 0 & \"outro\"";
  ASSERT_TRUE(proc.GerarXML());
  // Raw "<" or "&" would make the document unreadable, so it is parsed first and the decoded text
  // is then compared with the original.
  TXmlLido lido(proc.Gerador.ArquivoFormatoXML);
  ASSERT_TRUE(lido.BemFormado());
  EXPECT_EQ(lido.Texto("//n:protNFe/n:infProt/n:xMotivo"), "Rejeição: valor < 0 & \"outro\"");
}

TEST_F(ProcNFeGerar, ReceiptAnswerGivesTheNotesOwnProtocol) {
  const std::string nfe = NotaAssinada();
  Gravar(pasta / "nota.xml", nfe);
  const std::string nosso = ProtNFe(kChave, "135240000000123");
  // The note's own protocol comes last and is padded with spaces. Taking the first protocol or
  // copying the padding would both fail the checks on XML_prot below.
  Gravar(pasta / "recibo.xml", Recibo({ProtNFe(kOutraChave, "135240000000001"), ProtNFe(kTerceira, "135240000000002"),
                                       "  " + nosso + "  "}));
  proc.PathNFe = (pasta / "nota.xml").string();
  proc.PathRetConsReciNFe = (pasta / "recibo.xml").string();
  proc.Versao = "4.00";
  ASSERT_TRUE(proc.GerarXML());
  EXPECT_TRUE(proc.Gerador.ListaDeAlertas.empty());
  EXPECT_EQ(proc.nProt, "135240000000123");
  EXPECT_EQ(proc.XML_prot, nosso);
  EXPECT_NE(proc.Gerador.ArquivoFormatoXML.find(nfe + nosso + "</nfeProc>"), std::string::npos);

  // A protocol number known before the call no longer takes another note's protocol.
  TProcNFe outro;
  outro.PathNFe = proc.PathNFe;
  outro.PathRetConsReciNFe = proc.PathRetConsReciNFe;
  outro.Versao = "4.00";
  // No protocol in the receipt has this number, so the right one can be found only by the note's
  // key.
  outro.nProt = "135240000000999";
  ASSERT_TRUE(outro.GerarXML());
  EXPECT_EQ(outro.XML_prot, nosso);

  TProcNFe semProtocolo;
  Gravar(pasta / "recibo2.xml", Recibo({ProtNFe(kOutraChave, "135240000000001")}));
  semProtocolo.PathNFe = proc.PathNFe;
  semProtocolo.PathRetConsReciNFe = (pasta / "recibo2.xml").string();
  semProtocolo.Versao = "4.00";
  EXPECT_FALSE(semProtocolo.GerarXML());
  EXPECT_EQ(semProtocolo.Gerador.ArquivoFormatoXML, "");
  ASSERT_EQ(semProtocolo.Gerador.ListaDeAlertas.size(), 1u);
  EXPECT_NE(semProtocolo.Gerador.ListaDeAlertas[0].find("ID:XR01/PROTOCOLO/NFe(Numero do protocolo)"),
            std::string::npos);
}

TEST_F(ProcNFeGerar, OnlyTheReceiptsOwnProtocolsAreJoined) {
  Gravar(pasta / "nota.xml", NotaAssinada());
  // The note's protocol inside another element, and escaped as a text, is none of the answer's.
  const std::string nosso = ProtNFe(kChave, "135240000000123");
  std::string escapado;
  // Quotes may stand unescaped in element text, so replacing the angle brackets is enough to turn
  // the protocol into plain characters.
  for (char c : nosso) escapado += c == '<' ? "&lt;" : c == '>' ? "&gt;" : std::string(1, c);
  std::string texto = Recibo({"<extra>" + nosso + "</extra>"});
  // The first closing xMotivo is the receipt's own, because its header comes before the protocols.
  texto.insert(texto.find("</xMotivo>"), escapado);
  Gravar(pasta / "recibo.xml", texto);
  proc.PathNFe = (pasta / "nota.xml").string();
  proc.PathRetConsReciNFe = (pasta / "recibo.xml").string();
  proc.Versao = "4.00";
  EXPECT_FALSE(proc.GerarXML());
  EXPECT_EQ(proc.XML_prot, "");
  EXPECT_EQ(proc.Gerador.ArquivoFormatoXML, "");
}

TEST_F(ProcNFeGerar, ConsultAnswerOfACancelledNote) {
  Gravar(pasta / "nota.xml", NotaAssinada());
  Gravar(pasta / "consulta.xml", ConsultaCancelada());
  proc.PathNFe = (pasta / "nota.xml").string();
  proc.PathRetConsSitNFe = (pasta / "consulta.xml").string();
  proc.Versao = "4.00";
  ASSERT_TRUE(proc.GerarXML());
  EXPECT_EQ(proc.nProt, "135240000000777");
  // The protocol is rebuilt here, not copied. Number, time, status and reason come from the
  // cancellation, digVal survives from the authorisation, and the Id follows the new number.
  // Unlike a protocol built from fields, cMsg is empty and not 0.
  EXPECT_EQ(proc.XML_prot,
            "<protNFe versao=\"4.00\"><infProt Id=\"ID135240000000777\"><tpAmb>2</tpAmb><verAplic>SP_NFE_PL009_V4"
            "</verAplic><chNFe>" + kChave + "</chNFe><dhRecbto>2024-04-06T08:59:00-03:00</dhRecbto><nProt>"
            "135240000000777</nProt><digVal>u2fEjVGWKQ/Za6xTwJkNmQ3/+Ek=</digVal><cStat>101</cStat><xMotivo>"
            "Cancelamento de NF-e homologado</xMotivo><cMsg></cMsg><xMsg></xMsg></infProt></protNFe>");
}

TEST_F(ProcNFeGerar, MissingFilesAreAlerts) {
  struct TCaso {
    std::string nota, recibo, consulta, alerta;
  };
  Gravar(pasta / "nota.xml", NotaAssinada());
  const std::string nota = (pasta / "nota.xml").string();
  const std::string falta = (pasta / "falta.xml").string();
  const TCaso casos[] = {
      {falta, "", "", "ID:XR04/NFE(NFE) - Arquivo não encontrado."},
      {nota, falta, "", "ID:XR06/PROTOCOLO(PROTOCOLO) - Arquivo não encontrado."},
      {nota, "", falta, "ID:XR06/SITUAÇÃO(SITUAÇÃO) - Arquivo não encontrado."},
  };
  for (const TCaso& caso : casos) {
    TProcNFe p;
    p.PathNFe = caso.nota;
    p.PathRetConsReciNFe = caso.recibo;
    p.PathRetConsSitNFe = caso.consulta;
    p.Versao = "4.00";
    EXPECT_FALSE(p.GerarXML()) << caso.alerta;
    EXPECT_EQ(p.Gerador.ArquivoFormatoXML, "");
    bool achou = false;
    // The list is searched, not counted, because one missing file can bring further alerts with
    // it, as the three alerts of semNada show.
    for (const std::string& a : p.Gerador.ListaDeAlertas) achou = achou || a.find(caso.alerta) != std::string::npos;
    EXPECT_TRUE(achou) << caso.alerta;
  }
  TProcNFe semNada;
  semNada.PathNFe = falta;
  EXPECT_FALSE(semNada.GerarXML());
  EXPECT_EQ(semNada.Gerador.ListaDeAlertas.size(), 3u);  // no file, no key, no answer

  // A file that exists but cannot be read raises.
  TProcNFe pasta2;
  pasta2.PathNFe = pasta.Path().string();
  EXPECT_THROW(pasta2.GerarXML(), EFileError);
}
