// DF-e distribution against the loopback SEFAZ simulator, and the reader of its answer on its own.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "fakes/sefaz_simulator.h"
#include "servicos_sim_fixture.h"
#include "nfe/sefaz/dazo_nfe.h"
#include "nfe/sefaz/dist_dfe.h"
#include "nfe/sefaz/nfe_distribuicao.h"
#include "nfe/sefaz/nfe_webservices.h"
#include "nfe/sefaz/notas_fiscais.h"
#include "dfe/compression.h"
#include "dfe/text_number.h"
#include "dfe/xml_routines.h"
#include "platform/crypto/openssl_util.h"
#include "support/currency_text.h"
// Last: it brings the nfe namespace into the file scope.
#include "nfe/model/nfe_fixture.h"

namespace {

namespace fs = std::filesystem;
using namespace nfe;

const std::string kNsDist = "xmlns=\"http://www.portalfiscal.inf.br/nfe\"";

std::string ResumoNotaDist(const std::string& chave, const std::string& situacao) {
  // The "&amp;" in the name is there so that the tests can see it come back as "&". The situation
  // is a parameter: "2" reads as denied and "3" as cancelled.
  return "<resNFe " + kNsDist + " versao=\"1.01\"><chNFe>" + chave +
         "</chNFe><CNPJ>11222333000181</CNPJ><xNome>FORNECEDOR &amp; FILHOS LTDA</xNome><IE>123456789110</IE>"
         "<dhEmi>2026-12-10T10:00:00-03:00</dhEmi><tpNF>1</tpNF><vNF>150.00</vNF>"
         "<digVal>AAAAAAAAAAAAAAAAAAAAAAAAAAA=</digVal><dhRecbto>2026-12-10T10:00:05-03:00</dhRecbto>"
         "<nProt>135260000000001</nProt><cSitNFe>" + situacao + "</cSitNFe></resNFe>";
}

std::string ResumoEventoDist(const std::string& chave) {
  // Event type 110111 and sequence 1 return in the expected file name, as "110111" before the key
  // and "01" after it.
  return "<resEvento " + kNsDist + " versao=\"1.01\"><cOrgao>35</cOrgao><CNPJ>11222333000181</CNPJ><chNFe>" + chave +
         "</chNFe><dhEvento>2026-12-11T09:00:00-03:00</dhEvento><tpEvento>110111</tpEvento>"
         "<nSeqEvento>1</nSeqEvento><xEvento>Cancelamento</xEvento><dhRecbto>2026-12-11T09:00:02-03:00</dhRecbto>"
         "<nProt>135260000000002</nProt></resEvento>";
}

// Adds distribution helpers to the simulator fixture: a way to obtain a genuinely authorised note
// and a way to look at the last request sent. Event saving is left at its default, and the tests
// that need it switch it on.
class DistribuicaoDFeNFe : public sefaztest::TSimuladorNFeTeste {
 protected:
  void SetUp() override {
    TSimuladorNFeTeste::SetUp();
    // Event codes can be turned into event types only after this registration; the tests that use
    // the reader without this fixture make the same call themselves.
    RegistrarStrParaTpEventoNFe();
    nfe_.Configuracoes().Arquivos().Salvar = true;
  }
  TDistribuicaoDFe& Dist() { return WS().DistribuicaoDFe(); }
  // The nfeProc of a note authorised on the simulator.
  std::string NotaProcessada(std::string& chave) {
    NotaFiscal& nota = nfe_.NotasFiscais().Add();
    NotaCompletaNFe(nota.NFe());
    nota.NFe().Ide.tpAmb = taHomologacao;
    nota.Assinar();
    // EXPECT rather than ASSERT, because ASSERT returns with no value and this function returns a
    // string.
    EXPECT_TRUE(WS().Envia("1", true));
    // Key and XML are copied out before Clear destroys the note that the reference points to.
    chave = nota.NumID();
    const std::string xml = nota.XMLOriginal();
    nfe_.NotasFiscais().Clear();
    fs::remove_all(pasta_ / "notas");
    return xml;
  }
  std::string UltimaDistribuicao() const {
    // Searched from the newest back, since authorising a note or sending an event leaves requests
    // of other services in the same log. With no match the empty result makes the searches in the
    // tests fail.
    const auto pedidos = sim_.Requests();
    for (auto p = pedidos.rbegin(); p != pedidos.rend(); ++p)
      if (p->service == "NFeDistribuicaoDFe") return p->dataMessage;
    return "";
  }
};

TEST_F(DistribuicaoDFeNFe, DocumentsAreUnpackedNamedAndSaved) {
  std::string chaveNota;
  const std::string nfeProc = NotaProcessada(chaveNota);
  sim_.Distribute("resNFe_v1.01.xsd", ResumoNotaDist(kChave, "3"));
  sim_.Distribute("resEvento_v1.01.xsd", ResumoEventoDist(kChave));
  sim_.Distribute("procNFe_v4.00.xsd", nfeProc, true);  // a ZIP archive; the others gzip
  const std::vector<std::string> nomes = {kChave + "-resNFe.xml", "110111" + kChave + "01-resEventoNFe.xml",
                                          chaveNota + "-nfe.xml"};

  ASSERT_TRUE(nfe_.DistribuicaoDFePorUltNSU(35, "11222333000181", "0")) << Dist().Msg();

  // The names follow the order of the documents in the answer, and NomeArq holds the last of them.
  EXPECT_EQ(Dist().ListaArqs(), nomes);
  EXPECT_EQ(Dist().NomeArq(), nomes.back());
  // The event summary is listed but not on disk, because SalvarEvento is off. Only the two notes
  // are expected, sorted for the comparison with the folder listing.
  std::vector<std::string> notas = {nomes[0], nomes[2]};
  std::sort(notas.begin(), notas.end());
  EXPECT_EQ(sefaztest::ArquivosAbaixo(pasta_ / "salvos"), notas);

  const TRetDistDFeInt& r = Dist().retDistDFeInt();
  EXPECT_EQ(r.cStat, 138);
  ASSERT_EQ(r.docZip.Count(), 3);
  const TdocZipCollectionItem& resumo = *r.docZip.Items(0);
  // NSU values stay as text of 15 digits, leading zeros included.
  EXPECT_EQ(resumo.NSU, "000000000000001");
  EXPECT_EQ(resumo.schema, schresNFe);
  EXPECT_EQ(resumo.resDFe.chDFe, kChave);
  EXPECT_EQ(resumo.resDFe.xNome, "FORNECEDOR & FILHOS LTDA");
  // Comes from the "3" in the summary; the full note further down gets its situation from the
  // protocol instead.
  EXPECT_EQ(resumo.resDFe.cSitDFe, snCancelado);
  EXPECT_EQ(resumo.resDFe.vNF, C("150.00"));
  EXPECT_EQ(resumo.NomeArq, nomes[0]);
  EXPECT_EQ(sefaztest::FalhasSchema(resumo.XML, "resNFe_v1.01.xsd"), "");
  const TdocZipCollectionItem& evento = *r.docZip.Items(1);
  EXPECT_EQ(evento.schema, schresEvento);
  EXPECT_EQ(evento.resEvento.tpEvento, teCancelamento);
  EXPECT_EQ(evento.resEvento.nSeqEvento, 1);
  EXPECT_EQ(sefaztest::FalhasSchema(evento.XML, "resEvento_v1.01.xsd"), "");
  const TdocZipCollectionItem& nota = *r.docZip.Items(2);
  EXPECT_EQ(nota.schema, schprocNFe);
  // A full note fills the same resDFe fields as a summary, so callers can read the key and the
  // situation in one place for both.
  EXPECT_EQ(nota.resDFe.chDFe, chaveNota);
  EXPECT_EQ(nota.resDFe.cSitDFe, snAutorizado);
  EXPECT_FALSE(nota.resDFe.nProt.empty());
  EXPECT_EQ(sefaztest::FalhasSchema(nota.XML, "procNFe_v4.00.xsd"), "");

  const std::string pedido = UltimaDistribuicao();
  EXPECT_EQ(sefaztest::FalhasSchema(pedido, "distDFeInt_v1.01.xsd"), "");
  EXPECT_NE(pedido.find("<cUFAutor>35</cUFAutor>"), std::string::npos);
  EXPECT_NE(sim_.Requests().back().envelope.find("<nfeDistDFeInteresse"), std::string::npos);
  // The query goes to the national section, not to that of São Paulo, although 35 is sent as the
  // author's state.
  EXPECT_EQ(sim_.Requests().back().section, "NFe_AN_H");

  // With SalvarEvento the event summary is written too.
  fs::remove_all(pasta_ / "salvos");
  // The folder was emptied just before, so the listing at the end shows only what this second
  // query wrote.
  nfe_.Configuracoes().Arquivos().SalvarEvento = true;
  ASSERT_TRUE(nfe_.DistribuicaoDFePorUltNSU(35, "11222333000181", "0"));
  // The list is the same as before: the setting decides what is written, not what is named.
  EXPECT_EQ(Dist().ListaArqs(), nomes);
  std::vector<std::string> todos = nomes;
  std::sort(todos.begin(), todos.end());
  EXPECT_EQ(sefaztest::ArquivosAbaixo(pasta_ / "salvos"), todos);
}

TEST_F(DistribuicaoDFeNFe, FullEventIsReadAndSavedUnderItsIdentifier) {
  std::string chave;
  const std::string nfeProc = NotaProcessada(chave);
  NotaFiscal& nota = nfe_.NotasFiscais().Add();
  nota.LerXML(nfeProc);
  // Taken while the note is still loaded, since the list is cleared before the check that needs
  // it.
  const std::string autorizacao = nota.NFe().procNFe.nProt;
  ASSERT_TRUE(nfe_.Cancelamento("Cancelamento por erro de digitacao", 3));
  // The reference is into the event list, not the note list, so it stays usable after the notes
  // are cleared and during the queries below.
  const TInfEventoCollectionItem& enviado = *nfe_.EventoNFe().Evento.Items(0);
  ASSERT_FALSE(enviado.RetInfEvento.XML.empty());
  nfe_.NotasFiscais().Clear();
  // The simulator hands back the very event that it registered, so the values read can be compared
  // with those sent.
  sim_.Distribute("procEventoNFe_v1.00.xsd", enviado.RetInfEvento.XML);
  // The identifier begins with letters and the file name keeps only its digits.
  const std::string nome = ApenasDigitos(enviado.InfEvento.id) + "-procEventoNFe.xml";

  ASSERT_TRUE(nfe_.DistribuicaoDFePorChaveNFe(35, "11222333000181", chave));

  EXPECT_EQ(Dist().ListaArqs(), std::vector<std::string>{nome});
  EXPECT_TRUE(sefaztest::ArquivosAbaixo(pasta_ / "salvos").empty());  // events only with SalvarEvento
  const TRetDistDFeInt& r = Dist().retDistDFeInt();
  ASSERT_EQ(r.docZip.Count(), 1);
  const TdocZipCollectionItem& item = *r.docZip.Items(0);
  EXPECT_EQ(item.schema, schprocEventoNFe);
  // An event fills procEvento and leaves the note fields empty.
  EXPECT_TRUE(item.resDFe.chDFe.empty());
  const TprocEvento& p = item.procEvento;
  EXPECT_EQ(p.Id, enviado.InfEvento.id);
  EXPECT_EQ(p.chDFe, chave);
  EXPECT_EQ(p.tpEvento, teCancelamento);
  EXPECT_EQ(p.nSeqEvento, 1);
  EXPECT_EQ(p.detEvento.xJust, "Cancelamento por erro de digitacao");
  // Two protocols must not be mixed up: the one inside detEvento is the note's authorisation, the
  // one in RetinfEvento belongs to the event's own registration.
  EXPECT_EQ(p.detEvento.nProt, autorizacao);
  EXPECT_FALSE(autorizacao.empty());
  EXPECT_EQ(p.RetinfEvento.cStat, 135);
  EXPECT_EQ(p.RetinfEvento.nProt, enviado.RetInfEvento.nProt);
  EXPECT_EQ(sefaztest::FalhasSchema(item.XML, "procEventoNFe_v1.00.xsd"), "");

  nfe_.Configuracoes().Arquivos().SalvarEvento = true;
  ASSERT_TRUE(nfe_.DistribuicaoDFePorChaveNFe(35, "11222333000181", chave));
  EXPECT_EQ(sefaztest::ArquivosAbaixo(pasta_ / "salvos"), std::vector<std::string>{nome});
}

TEST_F(DistribuicaoDFeNFe, NothingFoundIsTrueWithoutFiles) {
  // Code 137, nothing found, is still a successful query; the empty lists are what tells the
  // caller that there is no document.
  ASSERT_TRUE(nfe_.DistribuicaoDFePorUltNSU(35, "11222333000181", "5"));
  EXPECT_EQ(Dist().retDistDFeInt().cStat, 137);
  EXPECT_TRUE(Dist().ListaArqs().empty());
  EXPECT_TRUE(Dist().NomeArq().empty());
  EXPECT_TRUE(sefaztest::ArquivosAbaixo(pasta_ / "salvos").empty());

  fakes::TSefazScript roteiro;
  // Any rejection, unlike 137, raises, and here the message is the service's reason by itself.
  roteiro.cStat = 656;
  roteiro.xMotivo = "Rejeicao: Consumo Indevido";
  sim_.Script("NFeDistribuicaoDFe", roteiro);
  EXPECT_EQ(ssltest::ErroDe([&] { nfe_.DistribuicaoDFePorNSU(35, "11222333000181", "7"); }),
            "Rejeicao: Consumo Indevido");
}

TEST_F(DistribuicaoDFeNFe, QueryFormsAndNsuTexts) {
  struct Caso {
    // The three inputs may be given together, but only one is used. NSU wins over the key and the
    // key over ultNSU, as the last two rows show.
    std::string ultNSU, NSU, chave, esperado;
  };
  const std::vector<Caso> casos = {
      {"123", "", "", "<distNSU><ultNSU>000000000000123</ultNSU></distNSU>"},
      {"", "", "", "<distNSU><ultNSU>000000000000000</ultNSU></distNSU>"},
      // Above 2^31: still the number asked, not a restart from zero.
      {"3000000000", "", "", "<distNSU><ultNSU>000003000000000</ultNSU></distNSU>"},
      {"999999999999999", "", "", "<distNSU><ultNSU>999999999999999</ultNSU></distNSU>"},
      {"12a", "", "", "<distNSU><ultNSU>000000000000000</ultNSU></distNSU>"},
      {"1234567890123456", "", "", "<distNSU><ultNSU>000000000000000</ultNSU></distNSU>"},
      {"100", "42", kChave, "<consNSU><NSU>000000000000042</NSU></consNSU>"},
      {"100", "", kChave, "<consChNFe><chNFe>" + kChave + "</chNFe></consChNFe>"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.esperado);
    // ultNSU is padded to 15 digits, so "123" becomes 000000000000123. Text that is empty, has a
    // letter or is longer than 15 digits becomes all zeros, which asks from the beginning.
    ASSERT_TRUE(nfe_.DistribuicaoDFe(35, "11222333000181", c.ultNSU, c.NSU, c.chave)) << Dist().Msg();
    const std::string pedido = UltimaDistribuicao();
    EXPECT_NE(pedido.find(c.esperado), std::string::npos) << pedido;
    // Counts how many of the three query forms the request has; finding the expected one does not
    // rule out a second beside it.
    int formas = 0;
    for (const char* f : {"<distNSU>", "<consNSU>", "<consChNFe>"}) formas += pedido.find(f) != std::string::npos;
    EXPECT_EQ(formas, 1);
    EXPECT_EQ(sefaztest::FalhasSchema(pedido, "distDFeInt_v1.01.xsd"), "");
  }

  // A CPF and no author state.
  ASSERT_TRUE(nfe_.DistribuicaoDFePorChaveNFe(0, "12345678909", kChave));
  const std::string pedido = UltimaDistribuicao();
  // State 0 means no author state, and the element is left out rather than sent as zero.
  EXPECT_EQ(pedido.find("<cUFAutor>"), std::string::npos);
  // The length of the number decides the element: 11 digits go as CPF, 14 as CNPJ.
  EXPECT_NE(pedido.find("<CPF>12345678909</CPF>"), std::string::npos);
  EXPECT_EQ(sefaztest::FalhasSchema(pedido, "distDFeInt_v1.01.xsd"), "");
}

TEST_F(DistribuicaoDFeNFe, LargeNsusComeBackAsAsked) {
  sim_.Distribute("resNFe_v1.01.xsd", ResumoNotaDist(kChave, "1"));
  // Makes the simulator number its documents above 3000000000, more than a signed 32-bit integer
  // can hold.
  sim_.Fault(fakes::TSefazFault::LargeNsu);
  ASSERT_TRUE(nfe_.DistribuicaoDFePorUltNSU(35, "11222333000181", "0"));
  // A copy, because the next query replaces the answer it comes from. Passing this value back is
  // how a caller continues where it stopped.
  const std::string ultimo = Dist().retDistDFeInt().ultNSU;
  EXPECT_EQ(ultimo, "000003000000001");
  EXPECT_EQ(Dist().retDistDFeInt().docZip.Items(0)->NSU, ultimo);

  ASSERT_TRUE(nfe_.DistribuicaoDFePorUltNSU(35, "11222333000181", ultimo));
  EXPECT_NE(UltimaDistribuicao().find("<ultNSU>000003000000001</ultNSU>"), std::string::npos);
}

TEST_F(DistribuicaoDFeNFe, NamesFromTheAnswerMustBeTheExpectedDigits) {
  sim_.Distribute("resNFe_v1.01.xsd", ResumoNotaDist(kChave, "1"));
  sim_.Distribute("resEvento_v1.01.xsd", ResumoEventoDist(kChave));
  nfe_.Configuracoes().Arquivos().SalvarEvento = true;
  // The keys in the answer now carry text that is not the expected run of digits. File names are
  // built from them, so this would otherwise reach the disk.
  sim_.Fault(fakes::TSefazFault::HostileNames);

  ASSERT_TRUE(nfe_.DistribuicaoDFePorUltNSU(35, "11222333000181", "0"));

  const TRetDistDFeInt& r = Dist().retDistDFeInt();
  ASSERT_EQ(r.docZip.Count(), 2);
  // The value is still reported exactly as received; only the file name is refused. The document
  // counts as read, yet it is neither listed nor saved.
  EXPECT_EQ(r.docZip.Items(0)->resDFe.chDFe, fakes::kSefazHostileName);
  EXPECT_TRUE(r.docZip.Items(0)->NomeArq.empty());
  EXPECT_TRUE(r.docZip.Items(1)->NomeArq.empty());
  EXPECT_TRUE(Dist().ListaArqs().empty());
  EXPECT_TRUE(sefaztest::ArquivosAbaixo(pasta_ / "salvos").empty());
  EXPECT_FALSE(fs::exists("/tmp/velmora-fora-resNFe.xml"));
}

TEST_F(DistribuicaoDFeNFe, BrokenDocZipRaisesWithTheReadingError) {
  const std::vector<std::pair<fakes::TSefazFault, std::string>> casos = {
      {fakes::TSefazFault::DocZipBadBase64, "Conteúdo do docZip NSU 000000000000001 não está em Base64"},
      {fakes::TSefazFault::DocZipBadGzip, "Erro de compactação (zlib): incorrect header check"},
  };
  sim_.Distribute("resNFe_v1.01.xsd", ResumoNotaDist(kChave, "1"));
  for (const auto& [falha, erro] : casos) {
    sim_.Fault(falha);
    const std::string texto = ssltest::ErroDe([&] { nfe_.DistribuicaoDFePorUltNSU(35, "11222333000181", "0"); });
    // The service's general text comes first and the reader's own error last, so the cause is not
    // lost behind the heading.
    EXPECT_EQ(texto, "WebService Distribuição de DFe:\r\n- Inativo ou Inoperante tente novamente.\r\n" + erro);
    // The item being read stays, with its received content.
    ASSERT_EQ(Dist().retDistDFeInt().docZip.Count(), 1);
    // With the received content at hand a caller can still examine the document that failed,
    // although nothing was saved.
    EXPECT_FALSE(Dist().retDistDFeInt().docZip.Items(0)->InfZip.empty());
    EXPECT_TRUE(sefaztest::ArquivosAbaixo(pasta_ / "salvos").empty());
  }
}

// The reader alone: a broken document after a good one keeps the good one and reports the reading error.
TEST(RetornoDistribuicaoDFe, BrokenDocumentKeepsTheEarlierOnes) {
  RegistrarStrParaTpEventoNFe();
  // The content is inserted as given, so a case can pass text that is not Base64 at all.
  auto docZip = [](const std::string& nsu, const std::string& schema, const std::string& conteudo) {
    return "<docZip NSU=\"" + nsu + "\" schema=\"" + schema + "\">" + conteudo + "</docZip>";
  };
  const std::string bom = crypto::Base64Encode(CompactarGZip(ResumoNotaDist(kChave, "2")));
  std::string comQuebras = bom;
  // Line breaks and blanks inside the Base64 text must be skipped. This copy therefore has to
  // decode to the same summary as the unbroken one.
  comQuebras.insert(20, "\r\n  ");
  const std::string cabecalho = "<retDistDFeInt " + kNsDist +
                                " versao=\"1.01\"><tpAmb>2</tpAmb><verAplic>SIM</verAplic><cStat>138</cStat>"
                                "<xMotivo>Documento localizado</xMotivo><dhResp>2026-12-16T10:00:00-03:00</dhResp>"
                                "<ultNSU>000000000000003</ultNSU><maxNSU>000000000000003</maxNSU><loteDistDFeInt>";
  struct Caso {
    std::string ruim;
    // An empty text here means that any error will do, because a search for "" matches every
    // message.
    std::string mensagem;  // part of the reading error
  };
  const std::vector<Caso> casos = {
      {docZip("000000000000003", "resNFe_v1.01.xsd", "%%%"), "Base64"},
      {docZip("000000000000003", "resNFe_v1.01.xsd", crypto::Base64Encode("nada compactado aqui")), ""},
      {docZip("000000000000003", "resXYZ_v1.01.xsd", bom), "\"schresXYZ\" não é um valor TSchemaDFe válido."},
      // 17 MB of blanks after a valid summary pack into a few kilobytes.
      {docZip("000000000000003", "resNFe_v1.01.xsd",
              crypto::Base64Encode(CompactarGZip(ResumoNotaDist(kChave, "2") + std::string(17 << 20, ' ')))),
       "limite de 16 MB"},
  };
  // The broken document is third in each answer, after two good ones. In the last row 17 << 20
  // blanks are 17 MB once unpacked, past the 16 MB limit, however small they were when packed.
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.ruim);
    TRetDistDFeInt r("NFe");
    r.Leitor.Arquivo = cabecalho + docZip("000000000000001", "resNFe_v1.01.xsd", bom) +
                       docZip("000000000000002", "resNFe_v1.01.xsd", comQuebras) + c.ruim +
                       "</loteDistDFeInt></retDistDFeInt>";
    const std::string erro = ssltest::ErroDe([&] { r.LerXml(); });
    EXPECT_FALSE(erro.empty());
    EXPECT_NE(erro.find(c.mensagem), std::string::npos) << erro;
    // The count includes the item that failed: it is added before its content is unpacked.
    ASSERT_EQ(r.docZip.Count(), 3);
    for (int i = 0; i < 2; ++i) {
      // From the "2" in the summary, in both the unbroken and the broken-up copy.
      EXPECT_EQ(r.docZip.Items(i)->resDFe.cSitDFe, snDenegado);
      // The summary was packed without a declaration, so the reader adds one in front.
      EXPECT_TRUE(r.docZip.Items(i)->XML.starts_with("<?xml version=\"1.0\" encoding=\"UTF-8\"?><resNFe"));
    }
    // The fields of the answer itself are read even though a document inside it fails.
    EXPECT_EQ(r.ultNSU, "000000000000003");
  }

  TRetDistDFeInt vazio("NFe");
  vazio.Leitor.Arquivo = "<retConsStatServ/>";
  // A different root element gives false, not an exception.
  EXPECT_FALSE(vazio.LerXml());
}

// Full documents read by the reader alone: the situation by the protocol's code, an old note's dEmi, and the
// export items of an event.
TEST(RetornoDistribuicaoDFe, FullDocumentsReadTheirFields) {
  RegistrarStrParaTpEventoNFe();
  // Builds an answer with one document and without dhResp, ultNSU or maxNSU, which the reader must
  // accept as missing.
  auto resposta = [](const std::string& schema, const std::string& documento) {
    return "<retDistDFeInt " + kNsDist +
           " versao=\"1.01\"><tpAmb>2</tpAmb><cStat>138</cStat><loteDistDFeInt><docZip NSU=\"000000000000001\" "
           "schema=\"" + schema + "\">" + crypto::Base64Encode(CompactarGZip(documento)) +
           "</docZip></loteDistDFeInt></retDistDFeInt>";
  };
  // A note with dEmi in place of dhEmi, a date without a time. The key appears only in the Id,
  // after the prefix "NFe".
  auto nfeProc = [](const std::string& cStat) {
    return "<nfeProc " + kNsDist + " versao=\"4.00\"><NFe><infNFe versao=\"4.00\" Id=\"NFe" + kChave +
           "\"><ide><dEmi>2009-05-04</dEmi><tpNF>0</tpNF></ide><emit><CNPJ>11222333000181</CNPJ><xNome>A &amp; B"
           "</xNome><IE>123456789110</IE></emit><total><ICMSTot><vNF>12.34</vNF></ICMSTot></total></infNFe></NFe>"
           "<protNFe versao=\"4.00\"><infProt><digVal>AAAA</digVal><nProt>135090000000001</nProt><cStat>" + cStat +
           "</cStat></infProt></protNFe></nfeProc>";
  };
  // The last row pins the fallback: a protocol code outside the known ones counts as authorised.
  const std::vector<std::pair<std::string, TSituacaoDFe>> situacoes = {
      {"100", snAutorizado}, {"101", snCancelado}, {"110", snDenegado}, {"132", snEncerrado}, {"999", snAutorizado}};
  for (const auto& [cStat, situacao] : situacoes) {
    SCOPED_TRACE(cStat);
    TRetDistDFeInt r("NFe");
    r.Leitor.Arquivo = resposta("procNFe_v4.00.xsd", nfeProc(cStat));
    ASSERT_TRUE(r.LerXml());
    const TresDFe& d = r.docZip.Items(0)->resDFe;
    EXPECT_EQ(d.cSitDFe, situacao);
    // Taken from the Id with its "NFe" prefix removed.
    EXPECT_EQ(d.chDFe, kChave);
    EXPECT_EQ(d.xNome, "A & B");
    EXPECT_EQ(d.tpNF, tnEntrada);
    EXPECT_EQ(d.vNF, C("12.34"));
    // A date alone gives midnight of that day.
    EXPECT_EQ(d.dhEmi, EncodeDate(2009, 5, 4));
  }

  const std::string averbacao =
      "<procEventoNFe " + kNsDist + " versao=\"1.00\"><evento versao=\"1.00\"><infEvento Id=\"ID790700" + kChave +
      "01\"><cOrgao>91</cOrgao><tpAmb>2</tpAmb><CNPJ>11222333000181</CNPJ><chNFe>" + kChave +
      "</chNFe><tpEvento>790700</tpEvento><nSeqEvento>1</nSeqEvento><detEvento versao=\"1.00\"><descEvento>"
      "Averbação para Exportação</descEvento><tpAutor>5</tpAutor><itensAverbados><nDue>26BR0000000001</nDue>"
      "<nItem>1</nItem><qItem>10</qItem></itensAverbados><itensAverbados><nDue>26BR0000000002</nDue><nItem>2</nItem>"
      "<qItem>3</qItem></itensAverbados></detEvento></infEvento></evento><retEvento versao=\"1.00\"><infEvento>"
      "<cStat>135</cStat><xMotivo>Evento registrado</xMotivo></infEvento></retEvento></procEventoNFe>";
  TRetDistDFeInt r("NFe");
  // The event holds two itensAverbados groups, so the reader has to collect repeated elements and
  // not stop at the first.
  r.Leitor.Arquivo = resposta("procEventoNFe_v1.00.xsd", averbacao);
  ASSERT_TRUE(r.LerXml());
  const TdocZipCollectionItem& item = *r.docZip.Items(0);
  EXPECT_EQ(item.schema, schprocEventoNFe);
  EXPECT_EQ(item.procEvento.cOrgao, 91);
  // The code 790700 is resolved through the registration made at the top of the test.
  EXPECT_EQ(item.procEvento.tpEvento, teAverbacaoExportacao);
  EXPECT_EQ(item.procEvento.detEvento.tpAutor, 5);
  ASSERT_EQ(item.procEvento.detEvento.itensAverbados.Count(), 2);
  // Index 1 is the second group, so the order of the document is kept and its values are not those
  // of the first.
  EXPECT_EQ(item.procEvento.detEvento.itensAverbados.Items(1)->nDue, "26BR0000000002");
  EXPECT_EQ(item.procEvento.detEvento.itensAverbados.Items(1)->qItem, 3);
  EXPECT_EQ(item.procEvento.RetinfEvento.cStat, 135);
  // As with any event, the note fields stay empty, though the event does name a note's key.
  EXPECT_TRUE(item.resDFe.chDFe.empty());
  EXPECT_TRUE(item.XML.starts_with("<?xml version=\"1.0\" encoding=\"UTF-8\"?><procEventoNFe"));
}

}  // namespace
