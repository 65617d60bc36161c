// NF-e events: a batch of every type written, signed through the facade and checked against the official
// schemas and xmlsec1; the Id, author, organ and offset rules; file names; the INI form; stored events and
// the answer reader.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dfe/dfe_util.h"
#include "dfe/time_zone.h"
#include "dfe/xml_routines.h"
#include "nfe/sefaz/dazo_nfe.h"
#include "nfe/sefaz/nfe_eventos.h"
#include "nfe/sefaz/sefaz_fixture.h"
#include "nfe/sefaz/xmlsec_oracle.h"
#include "platform/rtl/datetime.h"
#include "platform/rtl/file_error.h"
#include "support/schema_validation.h"
#include "support/temp_dir.h"

using namespace nfe;

namespace {

// Builds NF-e events in memory, writes them as an envEvento batch and checks the text, the
// signatures and what the readers get back. The fixture holds one batch that Novo fills; GerarXML
// leaves its text in Gerador.ArquivoFormatoXML, Pedacos cuts that into single events, and the
// facade signs them one at a time. Signed pieces then go to the schema and xmlsec checks, or into
// a stored document that is read again. Several tests address events by position, so the order of
// the Novo calls matters. The time zone mode lives outside the fixture and is put back after each
// test.
constexpr const char* kNs = "http://www.portalfiscal.inf.br/nfe";

// With the defaults, Chave(55) is 35, 2612, 11222333000181, 55, 001, 000000010, 1, 12345678 and a
// check digit: 44 digits. The date, the number and the code are fixed, so two calls with the same
// arguments give the same key, and tests rely on that when they compare ids.
std::string Chave(int modelo, int serie = 1, const std::string& emitente = "11222333000181", int uf = 35) {
  return MontarChaveAcesso(uf, EncodeDate(2026, 12, 1), emitente, serie, 10, 1, 12345678, modelo);
}

// The evento elements of a batch, each as its own document.
std::vector<std::string> Pedacos(const std::string& lote) {
  std::vector<std::string> pedacos;
  // The space after the name keeps the search to the opening tag of an event; envEvento is spelled
  // with a capital E and cannot match. A text without events gives an empty vector, so callers
  // assert the size before they index.
  for (size_t p = lote.find("<evento "); p != std::string::npos; p = lote.find("<evento ", p + 1)) {
    const size_t fim = lote.find("</evento>", p);
    // Nine is the length of the closing tag, which is therefore part of the piece.
    pedacos.push_back(lote.substr(p, fim + 9 - p));
  }
  return pedacos;
}

// Inside a batch, detEvento takes its namespace from an element around it. Cut out alone it would
// have none and the schema would not recognise it, so the declaration is inserted right behind the
// tag name. If the tag is not found and the text comes back shorter than that name, insert throws
// std::out_of_range.
std::string DetEventoComNamespace(const std::string& evento) {
  std::string det = ExtrairTagXML(evento, "detEvento", true, false, false);
  return det.insert(std::string("<detEvento").size(), std::string(" xmlns=\"") + kNs + "\"");
}

// GoogleTest builds a new fixture for each test, so the batch starts empty every time and a test
// sees just the events it added itself.
class Eventos : public ::testing::Test {
 protected:
  void SetUp() override {
    // Makes the written offset depend on the state instead of the machine's clock settings; the
    // -03:00 and -04:00 expected below hold on any host only because of this.
    ConfiguracaoFusoHorario().SetModoDeteccao(tzPCN);
    nfe_.Configuracoes().Geral().SetSSLLib(libOpenSSL);
    nfe_.Configuracoes().Certificados().SetDadosPFX(sefaztest::Empresa().pkcs12);
    nfe_.Configuracoes().Certificados().SetSenha(sefaztest::Empresa().password);
    evento_.Versao = "1.00";
    evento_.idLote = 123;
  }
  // The mode is not a member of the fixture, so without this reset it would leak into later tests
  // in the same process.
  void TearDown() override { ConfiguracaoFusoHorario().SetModoDeteccao(tzSistema); }

  // Appends an event with the common fields filled and returns a reference into the batch, which
  // keeps ownership. cOrgao is left unset on purpose of the callers: when they do not call
  // SetcOrgao, the writer takes it from the first two digits of the key.
  TInfEvento& Novo(TfscTpEvento tipo, const std::string& chave) {
    TInfEvento& e = evento_.Evento.New()->InfEvento;
    e.tpEvento = tipo;
    e.chNFe = chave;
    e.tpAmb = taHomologacao;
    e.CNPJ = "11222333000181";
    e.dhEvento = EncodeDateTime(2026, 12, 16, 10, 0, 0);
    e.nSeqEvento = 1;
    return e;
  }

  testsupport::TempDir pasta_;
  TDAZoNFe nfe_;
  TEventoNFe evento_;
};

// Each type is added once, except the EPEC, which is added for model 55 and for model 65. That
// makes fourteen events, and their positions are used again for the schema names and for the text
// checks at the end.
TEST_F(Eventos, BatchOfEveryTypeIsValidAndSigned) {
  const std::string chave = Chave(55);
  const std::string protocolo = "135260000000123";
  const std::string justificativa = "Justificativa do evento de teste";
  {
    TInfEvento& e = Novo(teCCe, chave);
    e.detEvento.xCorrecao = "Correcao do endereco de entrega";
    // The setter has to be called for the correction letter to carry its standard condition text.
    // Without the call the tag stays empty and GerarXML returns false, as a later test shows.
    e.detEvento.SetxCondUso("");
  }
  Novo(teCancelamento, chave).detEvento.nProt = protocolo;
  // Item 1 is the cancellation added on the line before, since the correction letter took position
  // 0. Adding an event ahead of it would send this justification to the wrong one.
  evento_.Evento.Items(1)->InfEvento.detEvento.xJust = justificativa;
  // An explicit organ replaces the one in the key, which would otherwise give 35 here.
  Novo(teManifDestConfirmacao, chave).SetcOrgao(91);
  Novo(teManifDestCiencia, chave).SetcOrgao(91);
  Novo(teManifDestDesconhecimento, chave).SetcOrgao(91);
  {
    TInfEvento& e = Novo(teManifDestOperNaoRealizada, chave);
    e.SetcOrgao(91);
    e.detEvento.xJust = justificativa;
  }
  // Fills both EPEC events with the same data, so that differences in the output come from the
  // model in the key alone. The values have one, two and no decimals to exercise the formatting:
  // 150.5 is expected as 150.50.
  auto epec = [&](const std::string& chaveEpec, bool comDestinatario) {
    TInfEvento& e = Novo(teEPECNFe, chaveEpec);
    e.SetcOrgao(91);
    TDetEvento& d = e.detEvento;
    d.cOrgaoAutor = 35;
    d.tpAutor = taEmpresaEmitente;
    d.verAplic = "VELMORA-1";
    d.dhEmi = EncodeDateTime(2026, 12, 16, 9, 0, 0);
    d.tpNF = tnSaida;
    d.IE = "110042490114";
    if (comDestinatario) {
      d.dest.UF = "RJ";
      d.dest.CNPJCPF = "12345678909";
    }
    d.vNF = Currency::Parse("150.5");
    d.vICMS = Currency::Parse("27.09");
    d.vST = Currency::Parse("0");
  };
  epec(chave, true);
  // The schema of an NFC-e EPEC requires the recipient; the case without one is checked below.
  epec(Chave(65), true);
  {
    TInfEvento& e = Novo(tePedProrrog1, chave);
    e.SetcOrgao(35);
    e.detEvento.nProt = protocolo;
    TitemPedidoCollectionItem* item = e.detEvento.itemPedido.New();
    item->numItem = 1;
    item->qtdeItem = Currency::Parse("2");
  }
  {
    TInfEvento& e = Novo(teCanPedProrrog1, chave);
    e.detEvento.nProt = protocolo;
    // Names the extension request added just above by its Id: the letters ID, its type 111500, the
    // same key and its sequence 1 written as 01.
    e.detEvento.idPedidoCancelado = "ID111500" + chave + "01";
  }
  {
    TInfEvento& e = Novo(teCancSubst, Chave(65));
    e.detEvento.cOrgaoAutor = 35;
    e.detEvento.verAplic = "VELMORA-1";
    e.detEvento.nProt = protocolo;
    e.detEvento.xJust = justificativa;
    // The substitute note must have a key other than the cancelled one, so its number is 11 where
    // Chave uses 10, and its code differs too.
    e.detEvento.chNFeRef = MontarChaveAcesso(35, EncodeDate(2026, 12, 1), "11222333000181", 1, 11, 1, 1234567, 65);
  }
  {
    TInfEvento& e = Novo(teComprEntregaNFe, chave);
    e.SetcOrgao(91);
    TDetEvento& d = e.detEvento;
    d.cOrgaoAutor = 35;
    d.verAplic = "VELMORA-1";
    d.dhEntrega = EncodeDateTime(2026, 12, 16, 11, 0, 0);
    d.nDoc = "12345678909";
    d.xNome = "Recebedor da Mercadoria";
    d.latGPS = -23.55052;
    d.longGPS = -46.633308;
    d.hashComprovante = "aGFzaGRvY29tcHJvdmFudGUxMjM=";
    d.dhHashComprovante = EncodeDateTime(2026, 12, 16, 11, 1, 0);
  }
  {
    TInfEvento& e = Novo(teCancComprEntregaNFe, chave);
    e.SetcOrgao(91);
    e.detEvento.cOrgaoAutor = 35;
    e.detEvento.verAplic = "VELMORA-1";
    e.detEvento.nProtEvento = protocolo;
  }
  {
    TInfEvento& e = Novo(teAtorInteressadoNFe, chave);
    e.SetcOrgao(91);
    TDetEvento& d = e.detEvento;
    d.cOrgaoAutor = 35;
    d.verAplic = "VELMORA-1";
    d.tpAutorizacao = taPermite;
    // The schema takes one entry; three are checked below.
    d.autXML.New()->CNPJCPF = "12345678909";
  }

  // The alerts are printed on failure because they name the field that was refused.
  EXPECT_TRUE(evento_.GerarXML()) << testsupport::JuntarErros(evento_.Gerador.ListaDeAlertas);
  // A reference to the generator's own text, not a copy; another GerarXML on this batch would
  // change what it shows.
  const std::string& lote = evento_.Gerador.ArquivoFormatoXML;
  const std::vector<std::string> eventos = Pedacos(lote);
  // Has to stop the test on a mismatch, because the loop and the checks after it index into both
  // lists.
  ASSERT_EQ(eventos.size(), static_cast<size_t>(evento_.Evento.Count()));

  // Runs parallel to the Novo calls above: entry i names the schema of event i. A new event type
  // needs its entry at the same position, for example the two EPEC forms at 6 and 7.
  const char* esquemas[] = {"e110110", "e110111", "e210200",      "e210210", "e210220", "e210240", "e110140NFe",
                            "e110140NFCe", "e111500", "e111502", "e110112", "e110130", "e110131", "e110150"};
  std::string assinados;
  for (size_t i = 0; i < eventos.size(); ++i) {
    // An empty list of errors joins to an empty string, so the comparison passes only when nothing
    // was reported, and a failure shows the messages themselves.
    EXPECT_EQ(testsupport::JuntarErros(testsupport::ValidarSchema(DetEventoComNamespace(eventos[i]), std::string(esquemas[i]) +
                                                                                      "_v1.00.xsd")),
              "")
        << esquemas[i] << ": " << eventos[i];
    // Every event is signed as a document of its own, with infEvento as the signed part, and is
    // handed to xmlsec1 before it goes back into the batch.
    const std::string assinado = nfe_.SSL().Assinar(eventos[i], "evento", "infEvento");
    EXPECT_EQ(sefaztest::VerificarXmlsec(pasta_.Path(), assinado, "infEvento"), "") << esquemas[i];
    // An XML declaration may stand only at the very start of a document, so it has to go before
    // the events are joined.
    assinados += RemoverDeclaracaoXML(assinado);
  }
  // The signed batch is put together from the unsigned head, up to the first event, then the
  // signed events and a closing tag written by hand.
  const std::string assinado = lote.substr(0, lote.find("<evento ")) + assinados + "</envEvento>";
  EXPECT_EQ(testsupport::JuntarErros(testsupport::ValidarSchema(assinado, "envEvento_v1.00.xsd")), "");

  EXPECT_NE(eventos[0].find(std::string("<xCondUso>") + kCondicaoUsoCCe + "</xCondUso>"), std::string::npos);
  // The interested-party event gets its condition text without a setter call. It appears here with
  // taPermite; the next test expects none when the authorisation is 0.
  EXPECT_NE(eventos[13].find(std::string("<xCondUso>") + kCondicaoUsoAtorInteressado + "</xCondUso>"),
            std::string::npos);
  // The same EPEC input is laid out in two ways. For model 55 the values stand inside dest, after
  // the CPF; for model 65 dest closes first and the values follow it, with no vST before the end
  // of detEvento.
  EXPECT_NE(eventos[6].find("<dest><UF>RJ</UF><CPF>12345678909</CPF><vNF>150.50</vNF>"), std::string::npos);
  EXPECT_NE(eventos[7].find("<dest><UF>RJ</UF><CPF>12345678909</CPF></dest><vNF>150.50</vNF><vICMS>27.09</vICMS>"
                            "</detEvento>"),
            std::string::npos);
}

TEST_F(Eventos, NFCeEpecWithoutRecipientAndSeveralInterestedParties) {
  TInfEvento& epec = Novo(teEPECNFe, Chave(65));
  epec.detEvento.vNF = Currency::Parse("10");
  epec.detEvento.vICMS = Currency::Parse("1.8");
  TInfEvento& ator = Novo(teAtorInteressadoNFe, Chave(55));
  // The length of the document picks the tag: 14 digits become CNPJ and 11 become CPF. The entries
  // must keep the order in which they were added.
  for (const char* doc : {"11222333000181", "12345678909", "99888777000100"}) ator.detEvento.autXML.New()->CNPJCPF = doc;
  evento_.GerarXML();
  const auto eventos = Pedacos(evento_.Gerador.ArquivoFormatoXML);
  ASSERT_EQ(eventos.size(), 2u);
  // With no recipient data assigned, the dest element must be left out altogether rather than
  // written empty.
  EXPECT_EQ(eventos[0].find("<dest>"), std::string::npos);
  EXPECT_NE(eventos[0].find("<vNF>10.00</vNF><vICMS>1.80</vICMS></detEvento>"), std::string::npos) << eventos[0];
  EXPECT_NE(eventos[1].find("<autXML><CNPJ>11222333000181</CNPJ></autXML><autXML><CPF>12345678909</CPF></autXML>"
                            "<autXML><CNPJ>99888777000100</CNPJ></autXML><tpAutorizacao>0</tpAutorizacao>"
                            "</detEvento>"),
            std::string::npos)
      << eventos[1];
}

TEST_F(Eventos, UnassignedConditionOfUseIsEmptyWithAnAlert) {
  Novo(teCCe, Chave(55)).detEvento.xCorrecao = "Correcao do endereco de entrega";
  EXPECT_FALSE(evento_.GerarXML());
  // The tag is still written, in its empty form, so the batch has text even though GerarXML
  // reported failure.
  EXPECT_NE(evento_.Gerador.ArquivoFormatoXML.find("<xCondUso/>"), std::string::npos);
  bool alerta = false;
  // Looks through all alerts for the tag name, so the test does not depend on the wording or on
  // how many others there are.
  for (const auto& a : evento_.Gerador.ListaDeAlertas) alerta = alerta || a.find("xCondUso") != std::string::npos;
  EXPECT_TRUE(alerta) << testsupport::JuntarErros(evento_.Gerador.ListaDeAlertas);
}

// Five events, each with one deviation from what Novo sets up; the checks below refer to them by
// position. The values are looked at after GerarXML, which is what fills in the id.
TEST_F(Eventos, IdAuthorOrganAndOffset) {
  const std::string chave = Chave(55);
  const std::string pontuada = FormatarChaveAcesso(chave);
  Novo(teCancelamento, chave).nSeqEvento = 10;
  // The key with separators must give the same id as the plain one, while the chNFe tag keeps it
  // as it was given.
  Novo(teCancelamento, pontuada);
  // Series 920: the emitter is a person, whose CPF sits in the key.
  const std::string chaveCPF = Chave(55, 920, "12345678909");
  Novo(teCancelamento, chaveCPF).CNPJ = "";
  // The author here is not the emitter, so the CNPJ stays although the key carries a CPF.
  Novo(teManifDestCiencia, chaveCPF).CNPJ = "11222333000181";
  Novo(teCCe, chave).SetcOrgao(91);
  evento_.GerarXML();
  const auto eventos = Pedacos(evento_.Gerador.ArquivoFormatoXML);
  ASSERT_EQ(eventos.size(), 5u);

  const TInfEvento& primeiro = evento_.Evento.Items(0)->InfEvento;
  EXPECT_EQ(primeiro.id, "ID110111" + chave + "10");
  // Two letters, six digits of type, 44 of key and two of sequence make 54. The sequence is
  // padded, so 1 becomes 01 and 10 stays 10.
  EXPECT_EQ(primeiro.id.size(), 54u);
  EXPECT_EQ(evento_.Evento.Items(1)->InfEvento.id, "ID110111" + chave + "01");
  EXPECT_NE(eventos[1].find("<chNFe>" + pontuada + "</chNFe>"), std::string::npos);
  // The emitter field of the key starts at index 6, after the state and the year and month. It is
  // 14 wide, so an 11-digit CPF has three zeros in front and starts at index 9.
  EXPECT_NE(eventos[2].find("<CPF>" + chaveCPF.substr(9, 11) + "</CPF>"), std::string::npos) << eventos[2];
  EXPECT_NE(eventos[3].find("<CNPJ>11222333000181</CNPJ>"), std::string::npos);
  EXPECT_NE(eventos[4].find("<cOrgao>91</cOrgao>"), std::string::npos);
  EXPECT_NE(eventos[4].find("<dhEvento>2026-12-16T10:00:00-03:00</dhEvento>"), std::string::npos);
  EXPECT_NE(eventos[0].find("<cOrgao>35</cOrgao>"), std::string::npos);
  EXPECT_NE(eventos[0].find("<dhEvento>2026-12-16T10:00:00-03:00</dhEvento>"), std::string::npos);
  EXPECT_EQ(primeiro.cOrgao(), 35);

  // A western state's offset shows that the organ decides it.
  TEventoNFe oeste;
  oeste.Versao = "1.00";
  TInfEvento& e = oeste.Evento.New()->InfEvento;
  // The key starts with 51 and no organ is set, so cOrgao becomes 51 and the offset -04:00. The
  // hour stays 10:00: the offset is attached to the local time, not used to convert it. The time
  // zone mode set in SetUp applies to this separate batch as well.
  e.chNFe = Chave(55, 1, "11222333000181", 51);
  e.tpEvento = teCCe;
  e.dhEvento = EncodeDateTime(2026, 12, 16, 10, 0, 0);
  oeste.GerarXML();
  EXPECT_NE(oeste.Gerador.ArquivoFormatoXML.find("<cOrgao>51</cOrgao>"), std::string::npos);
  EXPECT_NE(oeste.Gerador.ArquivoFormatoXML.find("T10:00:00-04:00</dhEvento>"), std::string::npos);
}

TEST_F(Eventos, FileNamesDescriptionsAndTheIniForm) {
  // The EPEC file is named after the key of the event, so the batch needs one before the name is
  // asked for; the other names use the batch number 123.
  Novo(teEPECNFe, Chave(55));
  EXPECT_EQ(evento_.ObterNomeArquivo(teManifDestCiencia), "123-man-des.xml");
  EXPECT_EQ(evento_.ObterNomeArquivo(teCCe), "123-cce.xml");
  EXPECT_EQ(evento_.ObterNomeArquivo(teEPECNFe), Chave(55) + "-ped-epec.xml");
  try {
    evento_.ObterNomeArquivo(teComprEntregaNFe);
    // Without this line the test would pass silently if nothing were thrown.
    ADD_FAILURE() << "no exception";
  } catch (const EventoException& e) {
    EXPECT_STREQ(e.what(), "Obter nome do arquivo de Evento não Implementado!");
  }
  EXPECT_EQ(TInfEvento::DescricaoTipoEvento(teCCe), "CARTA DE CORREÇÃO ELETRÔNICA");
  EXPECT_EQ(TInfEvento::DescricaoTipoEvento(teGTV), "Não Definido");

  const std::string chave = Chave(55);
  // Both sections give an idLote so that the choice between them shows. The numbered sections are
  // read in order until the key FIM, which ends the list without becoming an event.
  const std::string ini = "[CCE]\nidLote=5\n[EVENTO]\nidLote=77\n[EVENTO001]\nchNFe=" + chave +
                          "\ncOrgao=35\nCNPJ=11222333000181\ndhEvento=16/12/2026 10:00:00\ntpEvento=110111\n"
                          "nSeqEvento=2\nnProt=135260000000123\nxJust=Justificativa do evento de teste\n"
                          "[EVENTO002]\nchNFe=" + chave + "\ntpEvento=110150\ntpAutorizacao=1\n"
                          "[autXML01]\nCNPJCPF=11.222.333/0001-81\n[autXML02]\nCNPJCPF=123.456.789-09\n"
                          "[EVENTO003]\nchNFe=FIM\n";
  EXPECT_TRUE(evento_.LerFromIni(ini));
  EXPECT_EQ(evento_.idLote, 77);
  // The EPEC added at the start of the test is gone, so reading replaces the events instead of
  // appending to them.
  ASSERT_EQ(evento_.Evento.Count(), 2);
  const TInfEvento& cancelamento = evento_.Evento.Items(0)->InfEvento;
  EXPECT_EQ(cancelamento.tpEvento, teCancelamento);
  EXPECT_EQ(cancelamento.nSeqEvento, 2);
  EXPECT_EQ(cancelamento.versaoEvento, "1.00");
  EXPECT_DOUBLE_EQ(cancelamento.dhEvento, EncodeDateTime(2026, 12, 16, 10, 0, 0));
  EXPECT_EQ(cancelamento.detEvento.nProt, "135260000000123");
  const TInfEvento& ator = evento_.Evento.Items(1)->InfEvento;
  EXPECT_EQ(ator.tpEvento, teAtorInteressadoNFe);
  EXPECT_EQ(ator.detEvento.tpAutorizacao, taPermite);
  ASSERT_EQ(ator.detEvento.autXML.Count(), 2);
  // Punctuation in the INI is dropped: 123.456.789-09 is kept as eleven digits.
  EXPECT_EQ(ator.detEvento.autXML.Items(1)->CNPJCPF, "12345678909");

  // With the second argument true, idLote comes from the CCE section and the event is a correction
  // letter, even though the text says 110111. Its condition text is filled in as well.
  EXPECT_TRUE(evento_.LerFromIni("[CCE]\nidLote=5\n[EVENTO001]\nchNFe=" + chave + "\ntpEvento=110111\n", true));
  EXPECT_EQ(evento_.idLote, 5);
  ASSERT_EQ(evento_.Evento.Count(), 1);
  EXPECT_EQ(evento_.Evento.Items(0)->InfEvento.tpEvento, teCCe);
  EXPECT_EQ(evento_.Evento.Items(0)->InfEvento.detEvento.xCondUso(), kCondicaoUsoCCe);

  // Numbering has to start at 001. The first missing section ends the reading, so a lone 002 gives
  // no events, yet the call still succeeds.
  EXPECT_TRUE(evento_.LerFromIni("[EVENTO002]\nchNFe=" + chave + "\n"));
  EXPECT_EQ(evento_.Evento.Count(), 0);
  EXPECT_FALSE(ssltest::ErroDe([&] { evento_.LerFromIni((pasta_ / "nao-existe.ini").string()); }).empty());
  EXPECT_THROW(evento_.LerXML((pasta_ / "nao-existe.xml").string()), EFileError);
  EXPECT_EQ(evento_.Evento.Count(), 0);
}

// Two answers of different shape: the first has an Id, a CPF as recipient and a protocol, the
// second has no Id but two pending keys. Together they exercise the optional fields and the
// repeated one.
const char* kRetEnvEvento =
    "<retEnvEvento xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"1.00\"><idLote>123</idLote>"
    "<tpAmb>2</tpAmb><verAplic>SP_EVENTOS</verAplic><cOrgao>35</cOrgao><cStat>128</cStat>"
    "<xMotivo>Lote de Evento Processado</xMotivo>"
    "<retEvento versao=\"1.00\"><infEvento Id=\"ID135260000000001\"><tpAmb>2</tpAmb><verAplic>SP_EVENTOS</verAplic>"
    "<cOrgao>35</cOrgao><cStat>135</cStat><xMotivo>Evento registrado e vinculado a NF-e</xMotivo>"
    "<chNFe>35261211222333000181550010000000101123456780</chNFe><tpEvento>110111</tpEvento>"
    "<xEvento>Cancelamento registrado</xEvento><nSeqEvento>1</nSeqEvento><CPFDest>12345678909</CPFDest>"
    "<dhRegEvento>2026-12-16T10:00:05-03:00</dhRegEvento><nProt>135260000000001</nProt></infEvento></retEvento>"
    "<retEvento versao=\"1.00\"><infEvento><tpAmb>2</tpAmb><verAplic>SP_EVENTOS</verAplic><cOrgao>91</cOrgao>"
    "<cStat>135</cStat><xMotivo>Evento registrado</xMotivo><tpEvento>210210</tpEvento>"
    "<chNFePend>35261211222333000181550010000000111123456781</chNFePend>"
    "<chNFePend>35261211222333000181550010000000121123456782</chNFePend></infEvento></retEvento>"
    "</retEnvEvento>";

TEST_F(Eventos, AnswerAndStoredEventAreRead) {
  TRetEventoNFe retorno;
  retorno.Leitor.Arquivo = kRetEnvEvento;
  ASSERT_TRUE(retorno.LerXml());
  EXPECT_EQ(retorno.idLote, 123);
  EXPECT_EQ(retorno.cStat, 128);
  EXPECT_EQ(retorno.versao, "1.00");
  ASSERT_EQ(retorno.retEvento.Count(), 2);
  const TRetInfEvento& r1 = retorno.retEvento.Items(0)->RetInfEvento;
  EXPECT_EQ(r1.Id, "ID135260000000001");
  EXPECT_EQ(r1.cStat, 135);
  EXPECT_EQ(r1.tpEvento, teCancelamento);
  // CNPJDest receives the recipient's document whichever tag carried it; here that was CPFDest.
  EXPECT_EQ(r1.CNPJDest, "12345678909");
  EXPECT_DOUBLE_EQ(r1.dhRegEvento, EncodeDateTime(2026, 12, 16, 10, 0, 5));
  // The stored text is the infEvento element alone, with a declaration put in front of it so that
  // it can stand as a document.
  EXPECT_TRUE(r1.XML.starts_with("<?xml version=\"1.0\" encoding=\"UTF-8\"?><infEvento Id=\"ID135260000000001\">"));
  const TRetInfEvento& r2 = retorno.retEvento.Items(1)->RetInfEvento;
  EXPECT_EQ(r2.cOrgao, 91);
  ASSERT_EQ(r2.chNFePend.Count(), 2);
  EXPECT_EQ(r2.chNFePend.Items(1)->ChavePend, "35261211222333000181550010000000121123456782");

  TRetEventoNFe lixo;
  // Unreadable dates must lead to a false result and not to an exception that reaches the caller.
  lixo.Leitor.Arquivo = "<retEnvEvento><dhRegEvento>nao e data</dhRegEvento><retEvento><infEvento>"
                        "<dhRegEvento>xx</dhRegEvento></infEvento></retEvento></retEnvEvento>";
  EXPECT_FALSE(lixo.LerXml());

  // A stored event written, signed and answered.
  const std::string chave = Chave(55);
  TInfEvento& ator = Novo(teAtorInteressadoNFe, chave);
  ator.detEvento.cOrgaoAutor = 35;
  ator.detEvento.verAplic = "VELMORA-1";
  for (const char* doc : {"12345678909", "11222333000181"}) ator.detEvento.autXML.New()->CNPJCPF = doc;
  evento_.GerarXML();
  const std::string assinado = nfe_.SSL().Assinar(Pedacos(evento_.Gerador.ArquivoFormatoXML)[0], "evento", "infEvento");
  // Wraps the signed event and a handwritten answer in one document. Both parts contain an
  // infEvento, and the organ differs, 35 in the event and 91 in the answer, so a reader that mixed
  // them up would be noticed.
  const std::string proc = "<procEventoNFe xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"1.00\">" +
                           RemoverDeclaracaoXML(assinado) +
                           "<retEvento versao=\"1.00\"><infEvento><tpAmb>2</tpAmb><verAplic>SVRS</verAplic>"
                           "<cOrgao>91</cOrgao><cStat>135</cStat><xMotivo>Evento registrado</xMotivo><chNFe>" +
                           chave + "</chNFe><tpEvento>110150</tpEvento><nSeqEvento>1</nSeqEvento>"
                           "<nProt>891260000000009</nProt></infEvento></retEvento></procEventoNFe>";
  TEventoNFe guardado;
  ASSERT_TRUE(guardado.LerXMLFromString(proc));
  ASSERT_EQ(guardado.Evento.Count(), 1);
  const TInfEventoCollectionItem& item = *guardado.Evento.Items(0);
  // The item keeps the whole text it was read from, wrapper and answer included.
  EXPECT_EQ(item.XML, proc);
  EXPECT_EQ(item.InfEvento.id, "ID110150" + chave + "01");
  EXPECT_EQ(item.InfEvento.tpEvento, teAtorInteressadoNFe);
  EXPECT_EQ(item.InfEvento.versaoEvento, "1");
  EXPECT_EQ(item.InfEvento.cOrgao(), 35);
  ASSERT_EQ(item.InfEvento.detEvento.autXML.Count(), 1);
  EXPECT_EQ(item.InfEvento.detEvento.autXML.Items(0)->CNPJCPF, "12345678909");
  // The signature refers to the signed element by its Id with a # in front, so this must match the
  // id checked above.
  EXPECT_EQ(item.signature.URI, "#ID110150" + chave + "01");
  EXPECT_FALSE(item.signature.DigestValue.empty());
  EXPECT_FALSE(item.signature.SignatureValue.empty());
  EXPECT_FALSE(item.signature.X509Certificate.empty());
  EXPECT_EQ(item.RetInfEvento.cStat, 135);
  EXPECT_EQ(item.RetInfEvento.nProt, "891260000000009");
  EXPECT_EQ(item.RetInfEvento.cOrgao, 91);
}

}  // namespace
