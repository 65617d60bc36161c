// The consult by key, the number voiding and the registry consult against the loopback SEFAZ simulator.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "fakes/sefaz_simulator.h"
#include "servicos_sim_fixture.h"
#include "nfe/sefaz/dazo_nfe.h"
#include "nfe/sefaz/nfe_autorizacao.h"
#include "nfe/sefaz/nfe_consulta.h"
#include "nfe/sefaz/nfe_eventos.h"
#include "nfe/sefaz/nfe_webservices.h"
#include "nfe/sefaz/notas_fiscais.h"
#include "nfe/sefaz/ssl/ssl_fixture.h"
#include "dfe/time_zone.h"
#include "dfe/xml_routines.h"
#include "platform/rtl/datetime.h"
#include "support/schema_validation.h"
#include "support/temp_dir.h"
// Last: it brings the nfe namespace into the file scope.
#include "nfe/model/nfe_fixture.h"

namespace {

namespace fs = std::filesystem;
using namespace nfe;

// Runs note consults, number voiding and registry consults end to end through the nfe_ component,
// then checks the parsed answers, the files written under pasta_ and the requests the simulator
// recorded. Two helpers prepare the consult tests: one gets a note authorised and puts it back in
// the list without its protocol, the other registers a cancellation behind the component's back.
// The order matters: the cancellation needs the protocol the simulator gave at authorisation, and
// folders are emptied after this preparation so that files found later come from the call under
// test.
class ConsultaNFe : public sefaztest::TSimuladorNFeTeste {
 protected:
  // A note authorised on the simulator, still in the list with its signed text only.
  NotaFiscal& NotaAutorizadaNoSimulador() {
    NotaFiscal& nota = nfe_.NotasFiscais().Add();
    NotaCompletaNFe(nota.NFe());
    nota.NFe().Ide.tpAmb = taHomologacao;
    nota.Assinar();
    // Copied before the send, so the text holds the signature but no protocol. Reloading it below
    // gives a note that can learn its authorisation only from a consult.
    const std::string assinado = nota.XMLAssinado();
    EXPECT_TRUE(nfe_.WebServices().Envia("1", true));
    EXPECT_EQ(sim_.Note(nota.NumID()).cStat, 100);
    // The simulator keeps its own record of the note, so emptying the list loses nothing a consult
    // needs. The first reference is not used after this point; callers get the reloaded note.
    nfe_.NotasFiscais().Clear();
    NotaFiscal& carregada = nfe_.NotasFiscais().Add();
    carregada.LerXML(assinado);
    return carregada;
  }
  // A cancellation event of the key registered on the simulator, signed and sent as the event service would.
  void CancelarNoSimulador(const std::string& chave, const std::string& nProt) {
    TEventoNFe evento;
    evento.idLote = 1;
    evento.Versao = "1.00";
    TInfEvento& e = evento.Evento.New()->InfEvento;
    e.tpAmb = taHomologacao;
    e.CNPJ = "11222333000181";
    e.chNFe = chave;
    e.dhEvento = Now();
    e.tpEvento = teCancelamento;
    e.nSeqEvento = 1;
    e.versaoEvento = "1.00";
    e.detEvento.nProt = nProt;
    e.detEvento.xJust = "Cancelamento por erro de digitacao";
    evento.GerarXML();
    const std::string xml = evento.Gerador.ArquivoFormatoXML;
    // The signature covers one event, so the evento element is cut out of the generated batch. The
    // 9 added to the end position is the length of the closing tag, which keeps that tag inside
    // the cut.
    const size_t inicio = xml.find("<evento ");
    const size_t fim = xml.find("</evento>") + 9;
    const std::string assinado =
        nfe_.SSL().Assinar(ConverterXMLParaUTF8(xml.substr(inicio, fim - inicio)), "evento", "infEvento", "", "", "", "");
    // Puts the batch together again: its opening part, the signed event without its XML
    // declaration, which may not stand in the middle of a document, and a closing tag written by
    // hand. Whatever followed the first event is dropped, so this works for a batch of one.
    const std::string dados = xml.substr(0, inicio) + RemoverDeclaracaoXML(assinado) + "</envEvento>";
    const std::string ns = "http://www.portalfiscal.inf.br/nfe/wsdl/NFeRecepcaoEvento4";
    const std::string envelope =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><soap12:Envelope xmlns:soap12=\"http://www.w3.org/2003/05/soap-envelope\">"
        "<soap12:Body><nfeDadosMsg xmlns=\"" + ns + "\">" + dados + "</nfeDadosMsg></soap12:Body></soap12:Envelope>";
    // Posts through the SSL layer directly instead of an event service, so what a later consult
    // reports about the cancellation has to come from the simulator's answer.
    const std::string resposta =
        nfe_.SSL().Enviar(envelope, sim_.Url("NFe_SP_H", "RecepcaoEvento"), ns + "/nfeRecepcaoEvento", "", "");
    // ASSERT macros need a function that returns void, and they leave only this helper: the
    // calling test runs on after a failure here. The other helper returns a reference and so uses
    // EXPECT.
    ASSERT_NE(resposta.find("<cStat>135</cStat>"), std::string::npos) << resposta;
  }

};

TEST_F(ConsultaNFe, AuthorisedNoteTakesItsProtocolAndDocument) {
  NotaFiscal& nota = NotaAutorizadaNoSimulador();
  // Clears what the preparation may have written, so the file check below can pass only if the
  // consult saves the note.
  fs::remove_all(pasta_ / "notas");
  TNFeConsulta& consulta = WS().Consulta();
  consulta.SetNFeChave(nota.NumID());

  ASSERT_TRUE(consulta.Executar()) << consulta.Msg();

  EXPECT_EQ(consulta.cStat(), 100);
  EXPECT_EQ(consulta.Protocolo(), sim_.Note(nota.NumID()).nProt);
  EXPECT_EQ(nota.cStat(), 100);
  EXPECT_EQ(nota.NFe().procNFe.nProt, consulta.Protocolo());
  EXPECT_EQ(sefaztest::FalhasSchema(nota.XMLOriginal(), "procNFe_v4.00.xsd"), "");
  // No event was registered and ExtrairEventos was not set, so there is no combined document.
  EXPECT_TRUE(consulta.RetNFeDFe().empty());
  const fs::path arquivo = pasta_ / "notas" / (nota.NumID() + "-nfe.xml");
  ASSERT_TRUE(fs::exists(arquivo));
  EXPECT_NE(LerArquivo(arquivo.string()).find("<nfeProc"), std::string::npos);
  // The last recorded request is the consult itself; earlier ones belong to the preparation.
  const auto pedidos = sim_.Requests();
  EXPECT_EQ(sefaztest::FalhasSchema(pedidos.back().dataMessage, "consSitNFe_v4.00.xsd"), "");
}

TEST_F(ConsultaNFe, CancelledNoteKeepsItsAuthorisationAndSavesItsEvents) {
  NotaFiscal& nota = NotaAutorizadaNoSimulador();
  const std::string chave = nota.NumID();
  CancelarNoSimulador(chave, sim_.Note(chave).nProt);
  TNFeConsulta& consulta = WS().Consulta();
  consulta.SetNFeChave(chave);
  consulta.ExtrairEventos = true;

  ASSERT_TRUE(consulta.Executar()) << consulta.Msg();

  // A cancelled note counts as a successful consult: Executar returns true with status 101.
  EXPECT_EQ(consulta.cStat(), 101);
  ASSERT_EQ(consulta.procEventoNFe().Count(), 1);
  const TRetInfEvento& cancelamento =
      consulta.procEventoNFe().Items(0)->RetEventoNFe.retEvento.Items(0)->RetInfEvento;
  // For a cancelled note the protocol and date of the consult are those of the cancellation event,
  // while protNFe still holds the authorisation's protocol. Code that needs the authorisation must
  // read protNFe.
  EXPECT_EQ(consulta.Protocolo(), cancelamento.nProt);
  EXPECT_EQ(consulta.DhRecbto(), cancelamento.dhRegEvento);
  EXPECT_NE(consulta.Protocolo(), consulta.protNFe().nProt);
  // The authorisation document stays, as the setting to rewrite it is off.
  EXPECT_EQ(nota.NFe().procNFe.cStat, 100);
  EXPECT_EQ(sefaztest::FalhasSchema(nota.XMLOriginal(), "procNFe_v4.00.xsd"), "");

  const fs::path nfedfe = pasta_ / "notas" / (chave + "-NFeDFe.xml");
  bool achou = false;
  // Searched recursively by file name alone, because the file may sit in a subfolder. The flag
  // makes the test fail when nothing matches and the checks inside the loop never run.
  for (const auto& e : fs::recursive_directory_iterator(pasta_ / "notas")) {
    if (e.path().filename() != nfedfe.filename()) continue;
    achou = true;
    const std::string texto = LerArquivo(e.path().string());
    EXPECT_NE(texto.find("<NFeDFe><procNFe"), std::string::npos);
    EXPECT_NE(texto.find("<infNFe"), std::string::npos);
    EXPECT_NE(texto.find("<tpEvento>110111</tpEvento>"), std::string::npos);
  }
  EXPECT_TRUE(achou);
  // The name joins the event type 110111, the note's key and the sequence number in two digits, so
  // nSeqEvento 1 becomes 01.
  const std::string nomeEvento = "110111" + chave + "01-procEventoNFe.xml";
  const auto eventos = sefaztest::ArquivosAbaixo(pasta_ / "eventos");
  // Comparing the whole list also catches a second, unexpected file.
  ASSERT_EQ(eventos, std::vector<std::string>{nomeEvento});
  for (const auto& e : fs::recursive_directory_iterator(pasta_ / "eventos")) {
    if (e.is_regular_file()) {
      EXPECT_EQ(sefaztest::FalhasSchema(LerArquivo(e.path().string()), "procEventoNFe_v1.00.xsd"), "");
    }
  }
}

TEST_F(ConsultaNFe, CancelledNoteTakesTheCancellationWhenAsked) {
  NotaFiscal& nota = NotaAutorizadaNoSimulador();
  const std::string chave = nota.NumID();
  CancelarNoSimulador(chave, sim_.Note(chave).nProt);
  // With this setting on, the consult replaces the note's authorisation data with the
  // cancellation's, the opposite of the test above.
  nfe_.Configuracoes().Geral().AtualizarXMLCancelado = true;
  fs::remove_all(pasta_ / "notas");
  TNFeConsulta& consulta = WS().Consulta();
  consulta.SetNFeChave(chave);

  ASSERT_TRUE(consulta.Executar()) << consulta.Msg();

  EXPECT_EQ(consulta.cStat(), 101);
  const std::string protocoloCancelamento = consulta.Protocolo();
  EXPECT_NE(protocoloCancelamento, consulta.protNFe().nProt);
  const TProcNFe& prot = nota.NFe().procNFe;
  EXPECT_EQ(prot.cStat, 101);
  EXPECT_EQ(prot.nProt, protocoloCancelamento);
  EXPECT_EQ(prot.dhRecbto, consulta.DhRecbto());
  // The note's text is generated again and carries the cancellation's protocol, in the file too.
  EXPECT_NE(nota.XMLOriginal().find("<nProt>" + protocoloCancelamento + "</nProt>"), std::string::npos);
  EXPECT_NE(nota.XMLOriginal().find("<cStat>101</cStat>"), std::string::npos);
  bool gravada = false;
  for (const auto& e : fs::recursive_directory_iterator(pasta_ / "notas")) {
    if (e.path().filename() != chave + "-nfe.xml") continue;
    gravada = true;
    EXPECT_NE(LerArquivo(e.path().string()).find("<nProt>" + protocoloCancelamento + "</nProt>"), std::string::npos);
  }
  EXPECT_TRUE(gravada);
}

TEST_F(ConsultaNFe, EventsAloneAreSavedWithoutNotes) {
  NotaFiscal& nota = NotaAutorizadaNoSimulador();
  // The key is copied because the list, and the note with it, is emptied before the consult.
  const std::string chave = nota.NumID();
  CancelarNoSimulador(chave, sim_.Note(chave).nProt);
  nfe_.NotasFiscais().Clear();
  fs::remove_all(pasta_ / "notas");
  TNFeConsulta& consulta = WS().Consulta();
  consulta.SetNFeChave(chave);
  consulta.ExtrairEventos = true;

  ASSERT_TRUE(consulta.Executar());

  EXPECT_EQ(sefaztest::ArquivosAbaixo(pasta_ / "eventos"), std::vector<std::string>{"110111" + chave + "01-procEventoNFe.xml"});
  EXPECT_TRUE(sefaztest::ArquivosAbaixo(pasta_ / "notas").empty());
}

TEST_F(ConsultaNFe, UnknownNoteAndInvalidKey) {
  NotaFiscal& nota = nfe_.NotasFiscais().Add();
  NotaCompletaNFe(nota.NFe());
  nota.NFe().Ide.tpAmb = taHomologacao;
  nota.Assinar();
  // The note is signed but never sent, so the simulator does not know its key. This copy shows
  // later that a failed consult leaves the text as it was.
  const std::string assinado = nota.XMLOriginal();
  fs::remove_all(pasta_ / "notas");
  TNFeConsulta& consulta = WS().Consulta();
  consulta.SetNFeChave(nota.NumID());

  EXPECT_FALSE(consulta.Executar());
  EXPECT_EQ(consulta.cStat(), 217);
  EXPECT_EQ(nota.XMLOriginal(), assinado);
  EXPECT_EQ(nota.cStat(), 0);
  EXPECT_TRUE(sefaztest::ArquivosAbaixo(pasta_ / "notas").empty());

  std::string errada = nota.NumID();
  // Changes the last digit, the key's check digit: 0 becomes 1 and anything else becomes 0, so the
  // result always differs and is still a digit. The setter refuses it before any request goes out.
  errada.back() = errada.back() == '0' ? '1' : '0';
  const size_t antes = sim_.Requests().size();
  EXPECT_EQ(ssltest::ErroDe([&] { consulta.SetNFeChave(errada); }), "Chave \"" + errada + "\" inválida.");
  EXPECT_EQ(sim_.Requests().size(), antes);
}

TEST_F(ConsultaNFe, VoidingBuildsAndSavesTheSignedDocument) {
  // The CNPJ is passed with its punctuation here, while the other calls pass bare digits; both
  // forms are accepted.
  ASSERT_TRUE(WS().Inutiliza("11.222.333/0001-81", "Numeracao pulada por falha do sistema", 26, 55, 1, 10, 12));

  TNFeInutilizacao& inut = WS().Inutilizacao();
  EXPECT_EQ(inut.cStat(), 102);
  EXPECT_FALSE(inut.Protocolo().empty());
  EXPECT_EQ(sefaztest::FalhasSchema(inut.XML_ProcInutNFe(), "procInutNFe_v4.00.xsd"), "");
  // The file is named after the digits of the request's ID, without its letters.
  const std::string digitos = ApenasDigitos(inut.ID);
  EXPECT_EQ(fs::path(inut.NomeArquivo()).filename().string(), digitos + "-procInutNFe.xml");
  ASSERT_TRUE(fs::exists(inut.NomeArquivo()));
  EXPECT_NE(LerArquivo(inut.NomeArquivo()).find("<retInutNFe"), std::string::npos);
  // xmlsec1 has no schema to tell it which attribute is an identifier, so Id of infInut is
  // declared on the command line; otherwise the signature's reference could not be resolved. The
  // echo adds the exit status to the captured text, where rc=0 means verified.
  const std::string saida = ssltest::Shell("xmlsec1 --verify --trusted-pem " + sim_.CaFile() +
                                           " --id-attr:Id http://www.portalfiscal.inf.br/nfe:infInut " +
                                           inut.NomeArquivo() + " 2>&1; echo \"rc=$?\"");
  EXPECT_NE(saida.find("rc=0"), std::string::npos) << saida;
}

TEST_F(ConsultaNFe, VoidingRefusalsAndChecks) {
  fakes::TSefazScript roteiro;
  roteiro.cStat = 563;
  sim_.Script("NfeInutilizacao", roteiro);
  // On only for the scripted refusal, and off again before the checks that expect a raised
  // message. The refused answer is still built into a document and saved.
  tratarLog_ = true;
  EXPECT_TRUE(WS().Inutiliza("11222333000181", "Numeracao pulada por falha do sistema", 26, 55, 1, 20, 21));
  EXPECT_EQ(WS().Inutilizacao().cStat(), 563);
  EXPECT_FALSE(WS().Inutilizacao().XML_ProcInutNFe().empty());
  EXPECT_TRUE(fs::exists(WS().Inutilizacao().NomeArquivo()));
  tratarLog_ = false;

  // All four calls below must fail before reaching the network, so the request count may not
  // change.
  const size_t antes = sim_.Requests().size();
  EXPECT_EQ(ssltest::ErroDe([&] { WS().Inutiliza("11222333000181", "Numeracao pulada por falha", 26, 59, 1, 1, 2); }),
            "Modelo Inválido: 59");
  // The text has 15 characters with its outer blanks and 13 without, so the refusal shows that
  // blanks are trimmed before the minimum of 15 is tested.
  EXPECT_EQ(ssltest::ErroDe([&] { WS().Inutiliza("11222333000181", " 14 caracteres ", 26, 55, 1, 1, 2); }),
            "A Justificativa para Inutilização de numeração da Nota Fiscal Eletronica deve ter no minimo 15 caracteres");
  // Blanks alone count as no justification and get a message of their own.
  EXPECT_EQ(ssltest::ErroDe([&] { WS().Inutiliza("11222333000181", "   ", 26, 55, 1, 1, 2); }),
            "Informar uma Justificativa para Inutilização de numeração da Nota Fiscal Eletronica");
  EXPECT_EQ(ssltest::ErroDe([&] { WS().Inutiliza("11222333000182", "Numeracao pulada por falha", 26, 55, 1, 1, 2); }),
            "CNPJ: 11222333000182, inválido.");
  EXPECT_EQ(sim_.Requests().size(), antes);
}

TEST_F(ConsultaNFe, RegistryConsult) {
  TNFeConsultaCadastro& cad = WS().ConsultaCadastro();
  // The same service object handles both answers. Expecting 2 entries on the second pass, not 3,
  // shows that the first answer's entry is not carried over.
  for (int codigo : {111, 112}) {
    fakes::TSefazScript roteiro;
    roteiro.cStat = codigo;
    sim_.Script("NfeConsultaCadastro", roteiro);
    cad.UF = "SP";
    cad.SetIE("123456789110");
    // Setting the CNPJ clears the IE set just before, so the setter called last decides what the
    // consult searches by.
    cad.SetCNPJ("11222333000181");
    EXPECT_TRUE(cad.IE().empty());
    ASSERT_TRUE(cad.Executar()) << cad.Msg();
    EXPECT_EQ(cad.cStat(), codigo);
    EXPECT_EQ(cad.RetConsCad().InfCad.Count(), codigo == 111 ? 1 : 2);
  }
  auto pedido = sim_.Requests().back();
  EXPECT_NE(pedido.envelope.find("<soap12:Body><nfeDadosMsg"), std::string::npos);
  EXPECT_NE(pedido.dataMessage.find("versao=\"2.00\""), std::string::npos);
  EXPECT_TRUE(pedido.soapAction.ends_with("CadConsultaCadastro4/consultaCadastro")) << pedido.soapAction;

  // The endpoint file must exist before the two calls that load the parameters. The next consult
  // then uses the addresses written there.
  sim_.WriteEndpointFile(pasta_ / "servicos.ini", true);
  nfe_.Configuracoes().WebServices().LerParams();
  nfe_.LerParamsIni();
  cad.UF = "mt";
  tratarLog_ = true;
  // The result is ignored, since only the envelope matters: for this state, given in lower case,
  // an extra consultaCadastro element wraps a nfeDadosMsg without a namespace.
  cad.Executar();
  pedido = sim_.Requests().back();
  EXPECT_NE(pedido.envelope.find("<soap12:Body><consultaCadastro"), std::string::npos) << pedido.envelope;
  EXPECT_NE(pedido.envelope.find("<nfeDadosMsg><ConsCad"), std::string::npos) << pedido.envelope;
}

TEST_F(ConsultaNFe, ComponentConsultsByKeyOrEveryNote) {
  // With no key given and an empty list there is nothing to consult, which is an error.
  EXPECT_EQ(ssltest::ErroDe([&] { nfe_.Consultar(); }), "ERRO: Nenhuma Nota Fiscal Eletrônica ou Chave Informada!");

  NotaFiscal& nota = NotaAutorizadaNoSimulador();
  const std::string chave = nota.NumID();
  EXPECT_TRUE(nfe_.Consultar());
  EXPECT_EQ(nota.NFe().procNFe.cStat, 100);

  // Consulting by key empties the list, so nota may not be used from here on; the key was copied
  // earlier for this reason.
  EXPECT_TRUE(nfe_.Consultar(chave));
  EXPECT_EQ(nfe_.NotasFiscais().Count(), 0);
  EXPECT_EQ(WS().Consulta().cStat(), 100);
  EXPECT_EQ(WS().Consulta().NFeChave(), chave);

  // This form takes no model, yet the request must carry model 55.
  ASSERT_TRUE(nfe_.Inutilizar("11222333000181", "Numeracao pulada por falha do sistema", 26, 1, 30, 31));
  const auto pedido = sim_.Requests().back();
  EXPECT_NE(pedido.dataMessage.find("<mod>55</mod>"), std::string::npos);
  EXPECT_EQ(WS().Inutilizacao().cStat(), 102);
}

}  // namespace
