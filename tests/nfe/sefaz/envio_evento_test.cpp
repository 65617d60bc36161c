// The event service and the component's event operations against the loopback SEFAZ simulator.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "dfe_doubles.h"
#include "fakes/sefaz_simulator.h"
#include "fakes/smtp_stub.h"
#include "dfe/mail.h"
#include "servicos_sim_fixture.h"
#include "nfe/sefaz/dazo_nfe.h"
#include "nfe/sefaz/nfe_envio_evento.h"
#include "nfe/sefaz/nfe_eventos.h"
#include "nfe/sefaz/nfe_webservices.h"
#include "nfe/sefaz/notas_fiscais.h"
#include "dfe/dfe_util.h"
#include "dfe/text_number.h"
#include "support/currency_text.h"
#include "dfe/xml_routines.h"
// Last: it brings the nfe namespace into the file scope.
#include "nfe/model/nfe_fixture.h"

namespace {

namespace fs = std::filesystem;
using namespace nfe;

// Fixture for sending events to the simulator. A test usually authorises a note, adds events to
// the component's batch, sends them, and then compares what the simulator received with the result
// stored in each event. NotaAutorizada and NovoEvento return references into lists owned by the
// component, so clearing or replacing a list ends the life of what they returned.
class EnvioEventoNFe : public sefaztest::TSimuladorNFeTeste {
 protected:
  // A note authorised on the simulator and kept in the list with its protocol.
  NotaFiscal& NotaAutorizada() {
    NotaFiscal& nota = nfe_.NotasFiscais().Add();
    NotaCompletaNFe(nota.NFe());
    // Set before signing, because the signature covers the content and a later change would no
    // longer match it.
    nota.NFe().Ide.tpAmb = taHomologacao;
    nota.Assinar();
    // The checks here are EXPECTs, since a function that returns a value cannot use ASSERT; a
    // failed authorisation is recorded and the test runs on.
    EXPECT_TRUE(WS().Envia("1", true));
    EXPECT_EQ(nota.cStat(), 100);
    return nota;
  }
  // Adds an event to the batch with the fields that the component does not have to work out.
  // Sequence number and protocol stay unset, so tests can see them filled in during sending: the
  // number becomes 1, and the protocol comes from the loaded note or from a consult.
  TInfEvento& NovoEvento(TfscTpEvento tipo, const std::string& chave) {
    TInfEvento& e = nfe_.EventoNFe().Evento.New()->InfEvento;
    e.tpEvento = tipo;
    e.chNFe = chave;
    e.CNPJ = "11222333000181";
    e.dhEvento = Now();
    e.versaoEvento = "1.00";
    if (tipo == teCancelamento) e.detEvento.xJust = "Cancelamento por erro de digitacao";
    if (tipo == teCCe) {
      e.detEvento.xCorrecao = "Correcao do endereco de entrega do destinatario";
      // The empty text does not go out as such: by the time the letter is sent the field holds
      // kCondicaoUsoCCe, as the correction letter test checks.
      e.detEvento.SetxCondUso("");
    }
    return e;
  }
  std::vector<fakes::TSefazRequest> PedidosDe(const std::string& servico) const { return sim_.RequestsOf(servico); }
};

// Cancelamento consults the note first, even though the listed note already holds its protocol,
// and then sends the event. EnviarEvento makes no such consult when the protocol is at hand.
TEST_F(EnvioEventoNFe, CancellationConsultsThenStoresTheEvent) {
  NotaFiscal& nota = NotaAutorizada();
  const std::string chave = nota.NumID();

  ASSERT_TRUE(nfe_.Cancelamento("Cancelamento por erro de digitacao", 5));

  const auto pedidos = sim_.Requests();
  // Guards the index of the last request but one: the authorisation made at least one request, the
  // cancellation two more.
  ASSERT_GE(pedidos.size(), 3u);
  EXPECT_EQ(pedidos[pedidos.size() - 2].service, "NfeConsultaProtocolo");
  EXPECT_EQ(pedidos.back().service, "RecepcaoEvento");
  EXPECT_EQ(pedidos.back().section, "NFe_SP_H");
  // The simulator's own record of the note has moved from 100 to 101, so the event took effect
  // there and was not just answered.
  EXPECT_EQ(sim_.Note(chave).cStat, 101);

  const TInfEventoCollectionItem& evento = *nfe_.EventoNFe().Evento.Items(0);
  EXPECT_EQ(evento.RetInfEvento.cStat, 135);
  EXPECT_FALSE(evento.RetInfEvento.nProt.empty());
  // Event type, access key and sequence number in two digits make up the file name, so a second
  // event of the same type for the same note gets another file.
  const std::string nome = "110111" + chave + "01-procEventoNFe.xml";
  EXPECT_EQ(fs::path(evento.RetInfEvento.NomeArquivo).filename().string(), nome);
  ASSERT_TRUE(fs::exists(evento.RetInfEvento.NomeArquivo));
  const std::string documento = LerArquivo(evento.RetInfEvento.NomeArquivo);
  // The stored document must pass both checks: the schema covers its structure, and xmlsec the
  // signature over infEvento, which would break if the signed part were altered while the answer
  // was added.
  EXPECT_EQ(sefaztest::FalhasSchema(documento, "procEventoNFe_v1.00.xsd"), "");
  EXPECT_EQ(Xmlsec(documento, "infEvento"), "");
  EXPECT_EQ(WS().EnvEvento().idLote, 5);
}

// Two events of different types travel in one batch, and each answer must find its way back to its
// own event. Differing protocols and file names show that neither result has overwritten the
// other.
TEST_F(EnvioEventoNFe, MixedBatchGivesEachEventItsOwnResultAndDocument) {
  NotaFiscal& nota = NotaAutorizada();
  const std::string chave = nota.NumID();
  NovoEvento(teCCe, chave);
  NovoEvento(teCancelamento, chave).detEvento.nProt = nota.NFe().procNFe.nProt;

  ASSERT_TRUE(nfe_.EnviarEvento(9)) << WS().EnvEvento().Msg();

  const TInfEventoCollection& eventos = nfe_.EventoNFe().Evento;
  ASSERT_EQ(eventos.Count(), 2);
  const TRetInfEvento& cce = eventos.Items(0)->RetInfEvento;
  const TRetInfEvento& canc = eventos.Items(1)->RetInfEvento;
  EXPECT_EQ(cce.cStat, 135);
  EXPECT_EQ(canc.cStat, 135);
  EXPECT_NE(cce.nProt, canc.nProt);
  EXPECT_NE(cce.NomeArquivo, canc.NomeArquivo);
  EXPECT_NE(cce.XML.find("<tpEvento>110110</tpEvento>"), std::string::npos);
  // Looks for the other event's type as well, because a document holding the whole batch would
  // pass the check for its own type.
  EXPECT_EQ(cce.XML.find("<tpEvento>110111</tpEvento>"), std::string::npos);
  EXPECT_NE(canc.XML.find("<tpEvento>110111</tpEvento>"), std::string::npos);
  for (const TRetInfEvento* r : {&cce, &canc}) {
    EXPECT_EQ(sefaztest::FalhasSchema(LerArquivo(r->NomeArquivo), "procEventoNFe_v1.00.xsd"), "");
    EXPECT_EQ(Xmlsec(LerArquivo(r->NomeArquivo), "infEvento"), "");
  }
  // Both in the folder of the first event's type.
  EXPECT_EQ(fs::path(cce.NomeArquivo).parent_path(), fs::path(canc.NomeArquivo).parent_path());
}

TEST_F(EnvioEventoNFe, ManifestationGoesToTheNationalEnvironment) {
  NotaFiscal& nota = NotaAutorizada();
  // The key is copied before the list is cleared, as the reference to the note is no longer valid
  // after that. With no note loaded, the event is sent on its key alone.
  const std::string chave = nota.NumID();
  nfe_.NotasFiscais().Clear();
  NovoEvento(teManifDestCiencia, chave);

  ASSERT_TRUE(nfe_.EnviarEvento(3)) << WS().EnvEvento().Msg();

  const auto eventos = PedidosDe("RecepcaoEvento");
  ASSERT_EQ(eventos.size(), 1u);
  // The configured state would lead to NFe_SP_H; the event type alone moves the request to the
  // national section.
  EXPECT_EQ(eventos[0].section, "NFe_AN_H");
  EXPECT_EQ(nfe_.EventoNFe().Evento.Items(0)->RetInfEvento.cStat, 135);
}

TEST_F(EnvioEventoNFe, EventsAreCompletedFromTheLoadedNote) {
  NotaFiscal& nota = NotaAutorizada();
  // Key and CNPJ are left empty, so EnviarEvento has to supply both before the message is built.
  TInfEvento& evento = NovoEvento(teCancelamento, "");
  evento.CNPJ.clear();
  const size_t antes = sim_.Requests().size();

  ASSERT_TRUE(nfe_.EnviarEvento(4));

  const auto pedidos = sim_.Requests();
  ASSERT_EQ(pedidos.size(), antes + 1);  // no consult: the note holds its protocol
  EXPECT_EQ(evento.chNFe, nota.NumID());
  EXPECT_EQ(evento.detEvento.nProt, nota.NFe().procNFe.nProt);
  EXPECT_EQ(evento.nSeqEvento, 1);
  // The message is checked as well as the event object, since values filled in after the XML was
  // built would show up only in the object.
  EXPECT_NE(pedidos.back().dataMessage.find("<nSeqEvento>1</nSeqEvento>"), std::string::npos);
  EXPECT_NE(pedidos.back().dataMessage.find("<CNPJ>11222333000181</CNPJ>"), std::string::npos);

  // Without a protocol anywhere the consult fetches it.
  nota.NFe().procNFe.nProt.clear();
  // From here on the first event's reference is dead; the batch is built anew, with a letter ahead
  // of the cancellation that lacks a protocol.
  nfe_.EventoNFe().Evento.Clear();
  TInfEvento& outro = NovoEvento(teCCe, nota.NumID());
  outro.nSeqEvento = 2;
  TInfEvento& cancelamento = NovoEvento(teCancelamento, nota.NumID());
  const size_t antesConsulta = sim_.Requests().size();
  tratarLog_ = true;
  // The return value is not checked: the note was already cancelled above, and only the consult
  // and the protocol it brings matter here.
  nfe_.EnviarEvento(6);
  EXPECT_EQ(sim_.Requests()[antesConsulta].service, "NfeConsultaProtocolo");
  EXPECT_FALSE(cancelamento.detEvento.nProt.empty());
}

// EnviarCartaCorrecao copies the holder's event into the component's batch and sends it from
// there. The copy replaces what the batch held and gets the correction letter's type, while
// sequence number 2 is kept and not reset to 1.
TEST_F(EnvioEventoNFe, CorrectionLetterGoesAsItsOwnEvent) {
  NotaFiscal& nota = NotaAutorizada();
  TInfEvento& carta = nfe_.CartaCorrecao().CCe().Evento.New()->InfEvento;
  // Whatever type the holder's event carries, it goes as a correction letter.
  carta.tpEvento = teManifDestCiencia;
  carta.chNFe = nota.NumID();
  carta.CNPJ = "11222333000181";
  carta.dhEvento = Now();
  carta.nSeqEvento = 2;
  carta.versaoEvento = "1.00";
  carta.detEvento.xCorrecao = "Correcao do endereco de entrega do destinatario";
  carta.detEvento.SetxCondUso("");
  NovoEvento(teCancelamento, nota.NumID());  // replaced by the copy

  ASSERT_TRUE(nfe_.EnviarCartaCorrecao(12)) << WS().EnvEvento().Msg();

  ASSERT_EQ(nfe_.EventoNFe().Evento.Count(), 1);
  const TInfEventoCollectionItem& enviado = *nfe_.EventoNFe().Evento.Items(0);
  EXPECT_EQ(enviado.InfEvento.tpEvento, teCCe);
  EXPECT_EQ(enviado.InfEvento.nSeqEvento, 2);
  EXPECT_EQ(enviado.InfEvento.detEvento.xCondUso(), kCondicaoUsoCCe);
  // The holder still has its own event, so sending has copied it and not moved it.
  EXPECT_EQ(nfe_.CartaCorrecao().CCe().Evento.Count(), 1);
  const auto pedidos = PedidosDe("RecepcaoEvento");
  ASSERT_EQ(pedidos.size(), 1u);
  EXPECT_EQ(pedidos[0].section, "NFe_SP_H");
  EXPECT_NE(pedidos[0].dataMessage.find("<tpEvento>110110</tpEvento>"), std::string::npos);
  // The sent batch has to satisfy the letter's own envelope schema; further down, the stored
  // document is checked against both the general event schema and the one for letters.
  EXPECT_EQ(sefaztest::FalhasSchema(pedidos[0].dataMessage, "envCCe_v1.00.xsd"), "");

  const TRetInfEvento& r = enviado.RetInfEvento;
  EXPECT_EQ(r.cStat, 135);
  EXPECT_EQ(fs::path(r.NomeArquivo).filename().string(), "110110" + nota.NumID() + "02-procEventoNFe.xml");
  const std::string documento = LerArquivo(r.NomeArquivo);
  EXPECT_EQ(sefaztest::FalhasSchema(documento, "procEventoNFe_v1.00.xsd"), "");
  EXPECT_EQ(sefaztest::FalhasSchema(documento, "procCCeNFe_v1.00.xsd"), "");
  EXPECT_EQ(Xmlsec(documento, "infEvento"), "");
}

// An EPEC for NFC-e in SP goes to that state's own service, and one for NF-e goes to the national
// section. NFC-e in RJ is also given the national layout, but finds no address there, so nothing
// is sent.
TEST_F(EnvioEventoNFe, EpecRoutesByIssuerStateAndModel) {
  struct Caso {
    TfscModeloDF modelo;
    std::string uf;
    TLayOut layout;
    std::string secao;  // "" when the look-up finds no endpoint (no national NFC-e events)
    std::string servico;
  };
  const std::vector<Caso> casos = {
      {moNFCe, "SP", LayNFCeEPEC, "NFCe_SP_H", "EventoEPEC"},
      {moNFCe, "RJ", LayNFeEventoAN, "", ""},
      {moNFe, "SP", LayNFeEventoAN, "NFe_AN_H", "RecepcaoEvento"},
  };
  tratarLog_ = true;
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.uf + (c.modelo == moNFCe ? " NFC-e" : " NF-e"));
    nfe_.Configuracoes().Geral().SetModeloDF(c.modelo);
    nfe_.Configuracoes().WebServices().SetUF(c.uf);
    const int modelo = c.modelo == moNFCe ? 65 : 55;
    // The key starts with 35 in every case, RJ included. The first two cases differ only in the
    // configured state, so it is that setting, not the key, that changes the route between them.
    const std::string chave = MontarChaveAcesso(35, Now(), "11222333000181", 1, 77, 4, 12345678, modelo);
    nfe_.EventoNFe().Evento.Clear();
    TInfEvento& e = NovoEvento(teEPECNFe, chave);
    e.detEvento.cOrgaoAutor = 35;
    e.detEvento.verAplic = "VELMORA1";
    e.detEvento.dhEmi = Now();
    e.detEvento.IE = "123456789110";
    e.detEvento.dest.UF = "SP";
    e.detEvento.dest.CNPJCPF = "11222333000181";
    e.detEvento.vNF = C("10.00");
    const size_t antes = sim_.Requests().size();
    // ErroDe catches the error so that the loop goes on; its text is not compared, since the
    // number of requests already tells whether an address was found.
    ssltest::ErroDe([&] { nfe_.EnviarEvento(20); });

    // The layout is chosen before the address is looked up, so it can be checked even when no
    // request goes out.
    EXPECT_EQ(WS().EnvEvento().Layout(), c.layout);
    const auto pedidos = sim_.Requests();
    if (c.secao.empty()) {
      EXPECT_EQ(pedidos.size(), antes);
    } else {
      ASSERT_EQ(pedidos.size(), antes + 1);
      EXPECT_EQ(pedidos.back().section, c.secao);
      EXPECT_EQ(pedidos.back().service, c.servico);
    }
  }
}

TEST_F(EnvioEventoNFe, RefusalsBeforeSending) {
  EXPECT_EQ(ssltest::ErroDe([&] { nfe_.EnviarEvento(1); }), "ERRO: Nenhum Evento adicionado ao Lote");
  // One more than the limit of 20, with sequence numbers 1 to 21 to keep the events distinct.
  for (int i = 0; i < 21; ++i) NovoEvento(teCCe, kChave).nSeqEvento = i + 1;
  EXPECT_EQ(ssltest::ErroDe([&] { nfe_.EnviarEvento(1); }),
            "ERRO: Conjunto de Eventos transmitidos (máximo de 20) excedido. Quantidade atual: 21");

  nfe_.EventoNFe().Evento.Clear();
  NotaFiscal& nota = nfe_.NotasFiscais().Add();
  NotaCompletaNFe(nota.NFe());
  nota.GerarXML();
  std::string outraChave = kChave;
  // Swaps one digit for a different one whatever it was: a 9 becomes 8, and any other digit
  // becomes 9. With a note loaded, an event whose key belongs to none of the listed notes is
  // refused.
  outraChave[30] = outraChave[30] == '9' ? '8' : '9';
  NovoEvento(teCCe, outraChave);
  EXPECT_EQ(ssltest::ErroDe([&] { nfe_.EnviarEvento(1); }),
            "Não existe NFe com a chave [" + outraChave + "] carregada");

  // The list must be empty again, or the missing schema could be hidden behind the check of keys
  // against loaded notes.
  nfe_.NotasFiscais().Clear();
  nfe_.EventoNFe().Evento.Clear();
  NovoEvento(teConfInternalizacao, kChave);
  EXPECT_EQ(ssltest::ErroDe([&] { nfe_.EnviarEvento(1); }),
            "Falha na validação da Mensagem do Evento: Schema do Evento não foi definido");
  // Covers all the refusals above: none of them got as far as the event service.
  EXPECT_TRUE(PedidosDe("RecepcaoEvento").empty());
}

TEST_F(EnvioEventoNFe, CancellationReportsTheAnswersReason) {
  NotaAutorizada();
  fakes::TSefazScript roteiro;
  roteiro.cStat = 489;
  roteiro.xMotivo = "Rejeicao: CNPJ informado invalido";
  // Scripted after the authorisation and for the event service only, so the consult that
  // Cancelamento makes first is still answered as usual and the refusal comes from the event
  // itself.
  sim_.Script("RecepcaoEvento", roteiro);

  EXPECT_EQ(ssltest::ErroDe([&] { nfe_.Cancelamento("Cancelamento por erro de digitacao"); }),
            "Rejeicao: CNPJ informado invalido");
}

// Goes through the printing and mailing of events, first without a DANFE and then with one that
// records its calls. GravarStream in between builds the batch's XML without sending it, which also
// gives the event its id.
TEST_F(EnvioEventoNFe, PrintingStreamingAndMailOfEvents) {
  const std::string semDanfe = "Componente DANFE não associado.";
  EXPECT_EQ(ssltest::ErroDe([&] { nfe_.ImprimirEvento(); }), semDanfe);
  EXPECT_EQ(ssltest::ErroDe([&] { nfe_.ImprimirInutilizacaoPDF(); }), semDanfe);

  fakes::TSmtpStub stub;
  TDAZoMail mail;
  mail.Host = "127.0.0.1";
  mail.Port = std::to_string(stub.Port());
  mail.From = "loja@example.com";
  nfe_.SetMAIL(&mail);
  NovoEvento(teCCe, kChave);
  // With this set, the mail attempt without a DANFE does not raise an error in the test, and the
  // stub shows that no message left. It is set back afterwards so that later errors surface again.
  tratarLog_ = true;
  nfe_.EnviarEmailEvento("cliente@example.com", "Carta de correcao");
  EXPECT_TRUE(stub.Messages().empty());
  tratarLog_ = false;

  std::ostringstream fluxo;
  ASSERT_TRUE(nfe_.GravarStream(fluxo));
  EXPECT_NE(fluxo.str().find("<envEvento"), std::string::npos);
  const std::string id = nfe_.EventoNFe().Evento.Items(0)->InfEvento.id;
  // "ID" with 2 characters, the event type with 6, the access key with 44 and the sequence number
  // with 2 make 54. The attachment's name further down is this id without its first two
  // characters.
  ASSERT_EQ(id.size(), 54u);

  sefaztest::TDANFEGravador danfe(pasta_.Path().string());
  nfe_.SetDANFE(&danfe);
  nfe_.ImprimirEvento();
  nfe_.ImprimirInutilizacao();
  nfe_.EnviarEmailEvento("cliente@example.com", "Carta de correcao", {"Segue a carta."});
  ASSERT_EQ(danfe.Chamadas.size(), 3u);
  EXPECT_EQ(danfe.Chamadas[0].operacao, "ImprimirEVENTO");
  // No note is loaded, so the event is printed without one.
  EXPECT_EQ(danfe.Chamadas[0].nota, nullptr);
  EXPECT_EQ(danfe.Chamadas[1].operacao, "ImprimirINUTILIZACAO");
  // The third call comes from the mail, which has the PDF made before attaching it after the
  // event's XML.
  EXPECT_EQ(danfe.Chamadas[2].operacao, "ImprimirEVENTOPDF");
  ASSERT_EQ(stub.Messages().size(), 1u);
  const std::vector<std::string> nomes = sefaztest::Anexos(fakes::ParseMime(stub.Messages().back().data));
  EXPECT_EQ(nomes, (std::vector<std::string>{id.substr(2) + "-procEventoNFe.xml",
                                             fs::path(danfe.ArquivoPDF()).filename().string()}));
  // DANFE and mail are locals of this test, while the component belongs to the fixture and
  // outlives them; without the reset it would keep pointers to destroyed objects.
  nfe_.SetDANFE(nullptr);
  nfe_.SetMAIL(nullptr);
}

}  // namespace
