// Authorisation of batches against the loopback SEFAZ simulator: synchronous and asynchronous answers, the
// receipt polling with its waits, the protocols joined into nfeProc and saved, and the component's Enviar.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "dfe_doubles.h"
#include "fakes/sefaz_simulator.h"
#include "servicos_sim_fixture.h"
#include "nfe/sefaz/dazo_nfe.h"
#include "nfe/sefaz/nfe_autorizacao.h"
#include "nfe/sefaz/nfe_webservices.h"
#include "nfe/sefaz/notas_fiscais.h"
#include "dfe/time_zone.h"
#include "dfe/xml_routines.h"
#include "platform/rtl/datetime.h"
#include "sefaz_fixture.h"
#include "support/schema_validation.h"
#include "support/temp_dir.h"
// Last: it brings the nfe namespace into the file scope.
#include "nfe/model/nfe_fixture.h"

namespace {

namespace fs = std::filesystem;
using namespace nfe;

// A component signing with a certificate of the simulator's authority, its notes in a temporary folder, the
// waits of the polling recorded instead of slept.
class AutorizacaoNFe : public sefaztest::TSimuladorNFeTeste {
 protected:
  // The reference is to the element held by the component's list, so a test can read from it what
  // the sending wrote back. tpAmb is set because a note whose environment differs from the
  // component's is refused before anything is sent. The note stays unsigned, which suits
  // nfe_.Enviar.
  NotaFiscal& NovaNota(int nNF = 123) {
    NotaFiscal& nota = nfe_.NotasFiscais().Add();
    NotaCompletaNFe(nota.NFe());
    nota.NFe().Ide.nNF = nNF;
    nota.NFe().Ide.tpAmb = taHomologacao;
    return nota;
  }
  // Signs at once, for the tests that call WS().Envia directly. The signed text then exists before
  // the sending and can be kept as the baseline for checking that a failure changed nothing.
  NotaFiscal& NotaAssinada(int nNF = 123) {
    NotaFiscal& nota = NovaNota(nNF);
    nota.Assinar();
    return nota;
  }
  std::vector<fakes::TSefazRequest> PedidosDe(const std::string& servico) const { return sim_.RequestsOf(servico); }
  // Gives one code per note, in batch order: {0, 539} lets the first note be authorised with 100
  // and rejects the second with 539. Resposta, in contrast, sets a single code for the whole
  // answer, such as 105 for a batch still in processing.
  static fakes::TSefazScript Codigos(std::vector<int> itens) { return fakes::TSefazScript::Items(std::move(itens)); }
  static fakes::TSefazScript Resposta(int cStat, std::string xMotivo = "") {
    return fakes::TSefazScript::Code(cStat, std::move(xMotivo));
  }

};

// The note goes in unsigned, so the digest compared further down exists only because Enviar signed
// it on the way.
TEST_F(AutorizacaoNFe, SynchronousAuthorisationJoinsTheProtocolAndSavesTheNote) {
  sefaztest::TDANFEGravador danfe(pasta_.Path().string());
  nfe_.SetDANFE(&danfe);
  NotaFiscal& nota = NovaNota();

  ASSERT_TRUE(nfe_.Enviar("1", true, true)) << WS().Enviar().Msg();

  TNFeRecepcao& envio = WS().Enviar();
  EXPECT_EQ(envio.cStat(), 100);
  EXPECT_FALSE(envio.Protocolo().empty());
  const TProcNFe& prot = nota.NFe().procNFe;
  EXPECT_EQ(prot.cStat, 100);
  EXPECT_EQ(prot.nProt, envio.Protocolo());
  EXPECT_NE(prot.dhRecbto, 0);
  // The protocol carries the digest of the document it authorises; equality with the signature's
  // own digest ties the two together before they are joined.
  EXPECT_EQ(prot.digVal, nota.NFe().signature.DigestValue);
  EXPECT_EQ(prot.chNFe, nota.NumID());
  EXPECT_TRUE(nota.Confirmada());

  const std::string proc = nota.XMLOriginal();
  EXPECT_NE(proc.find("<nfeProc"), std::string::npos);
  // An empty string means no failures. Wrapping the note in nfeProc must satisfy the schema and
  // also leave the signed infNFe untouched, or its signature would stop verifying.
  EXPECT_EQ(sefaztest::FalhasSchema(proc, "procNFe_v4.00.xsd"), "");
  EXPECT_EQ(Xmlsec(proc, "infNFe"), "");

  const fs::path arquivo = pasta_ / "notas" / (nota.NumID() + "-nfe.xml");
  ASSERT_TRUE(fs::exists(arquivo));
  EXPECT_NE(LerArquivo(arquivo.string()).find("<nfeProc"), std::string::npos);

  const auto envios = PedidosDe("NfeAutorizacao");
  ASSERT_EQ(envios.size(), 1u);
  EXPECT_NE(envios[0].dataMessage.find("<indSinc>1</indSinc>"), std::string::npos);
  EXPECT_NE(envios[0].dataMessage.find("<idLote>1</idLote>"), std::string::npos);
  // The synchronous answer already contains the protocol, so there is no receipt to query and no
  // wait to record.
  EXPECT_TRUE(PedidosDe("NfeRetAutorizacao").empty());
  EXPECT_TRUE(esperas_.empty());

  ASSERT_EQ(danfe.Chamadas.size(), 1u);
  EXPECT_EQ(danfe.Chamadas[0].operacao, "ImprimirDANFE");
  // Addresses are compared: the printer must receive the list's own note, which by then holds the
  // protocol.
  EXPECT_EQ(danfe.Chamadas[0].nota, &nota.NFe());
  // The recorder is a local of this test while the component belongs to the fixture and lives
  // longer, so the pointer is withdrawn before the recorder goes away.
  nfe_.SetDANFE(nullptr);
}

TEST_F(AutorizacaoNFe, SynchronousRejectionLeavesTheNoteAndReportsTheReason) {
  sim_.Script("NfeAutorizacao", Codigos({539}));
  NotaFiscal& nota = NotaAssinada();
  const std::string assinado = nota.XMLOriginal();

  // With tratarLog_ left alone the failure surfaces as an exception, whose text ErroDe returns.
  // Tests that turn tratarLog_ on find it in log_ instead, and Envia then returns true.
  const std::string erro = ssltest::ErroDe([&] { WS().Envia("7", true); });

  EXPECT_NE(erro.find(WS().Enviar().xMotivo()), std::string::npos) << erro;
  EXPECT_FALSE(WS().Enviar().xMotivo().empty());
  EXPECT_EQ(WS().Enviar().cStat(), 539);
  EXPECT_EQ(nota.NFe().procNFe.cStat, 0);
  EXPECT_TRUE(nota.NFe().procNFe.nProt.empty());
  // Compared with the text taken before the sending, so even a partly joined protocol would be
  // noticed.
  EXPECT_EQ(nota.XMLOriginal(), assinado);
  EXPECT_TRUE(PedidosDe("NfeRetAutorizacao").empty());
}

TEST_F(AutorizacaoNFe, SynchronousAnswerWithAReceiptIsReportedAndThenPolled) {
  // The transport forwards the batch as an asynchronous one, so the authoriser answers 103 with a receipt.
  nfe_.OnTransmit = [this](const std::string& dados, const std::string& url, const std::string& acao,
                           const std::string& mime, std::string& resposta, int&, int&) {
    std::string texto = dados;
    const size_t pos = texto.find("<indSinc>1</indSinc>");
    // Both tags are 20 characters long, so the message keeps its size. A message without the tag,
    // such as a receipt query, is forwarded as it came.
    if (pos != std::string::npos) texto.replace(pos, 20, "<indSinc>0</indSinc>");
    resposta = nfe_.SSL().Enviar(texto, url, acao, mime, "");
  };
  tratarLog_ = true;
  NotaFiscal& nota = NotaAssinada();

  EXPECT_TRUE(WS().Envia("8", true));

  // A receipt of 15 characters confirms that the changed flag led the simulator to the
  // asynchronous answer.
  EXPECT_EQ(WS().Enviar().Recibo().size(), 15u);
  bool reportado = false;
  // Searching backwards from position 0 can match only at the start, which makes this a prefix
  // test.
  for (const std::string& linha : log_) reportado |= linha.rfind("ERRO: ", 0) == 0;
  EXPECT_TRUE(reportado);
  ASSERT_EQ(PedidosDe("NfeRetAutorizacao").size(), 1u);
  EXPECT_EQ(nota.cStat(), 100);
  EXPECT_NE(nota.XMLOriginal().find("<nfeProc"), std::string::npos);
}

TEST_F(AutorizacaoNFe, AsynchronousBatchIsPolledWithTheAskedWaits) {
  nfe_.Configuracoes().WebServices().AguardarConsultaRet = 2500;
  nfe_.Configuracoes().WebServices().SetIntervaloTentativas(200);
  // Two queries are answered 105; with the script used up, the simulator answers the third by
  // itself with the authorised protocol.
  sim_.Script("NfeRetAutorizacao", Resposta(105));
  sim_.Script("NfeRetAutorizacao", Resposta(105));
  NotaFiscal& nota = NotaAssinada();

  // The number selects the integer form of Envia, and leaving out the second argument makes the
  // batch asynchronous, as the indSinc of 0 checked below shows.
  ASSERT_TRUE(WS().Envia(int64_t{42}));

  const auto consultas = PedidosDe("NfeRetAutorizacao");
  ASSERT_EQ(consultas.size(), 3u);
  for (const auto& c : consultas)
    EXPECT_NE(c.dataMessage.find("<nRec>" + WS().Enviar().Recibo() + "</nRec>"), std::string::npos);
  EXPECT_EQ(sefaztest::FalhasSchema(consultas[0].dataMessage, "consReciNFe_v4.00.xsd"), "");
  // The first wait is AguardarConsultaRet, taken before the first query. The two others follow the
  // 105 answers and last 1000, not 200, because SetIntervaloTentativas raises smaller values to
  // 1000.
  EXPECT_EQ(esperas_, (std::vector<int>{2500, 1000, 1000}));
  EXPECT_NE(PedidosDe("NfeAutorizacao")[0].dataMessage.find("<indSinc>0</indSinc>"), std::string::npos);
  EXPECT_EQ(WS().Retorno().cStat(), 100);
  EXPECT_EQ(WS().Retorno().ChaveNFe(), nota.NumID());
  EXPECT_EQ(WS().Retorno().Protocolo(), nota.NFe().procNFe.nProt);
  EXPECT_EQ(nota.cStat(), 100);
  EXPECT_EQ(sefaztest::FalhasSchema(nota.XMLOriginal(), "procNFe_v4.00.xsd"), "");
  EXPECT_EQ(nfe_.Status(), stIdle);
}

TEST_F(AutorizacaoNFe, BatchStillInProcessingAfterTheAttemptsFails) {
  nfe_.Configuracoes().WebServices().SetTentativas(2);
  // Two attempts come to three queries, the first and two repeats, so three answers are scripted.
  // Their numbered texts show which one supplied the final message: it must be the last, number 2.
  for (int i = 0; i < 3; ++i) sim_.Script("NfeRetAutorizacao", Resposta(105, "Lote em processamento " + std::to_string(i)));
  tratarLog_ = true;
  NotaAssinada();

  // True despite the failed batch, because tratarLog_ sends the error to the log.
  EXPECT_TRUE(WS().Envia("9"));

  EXPECT_EQ(PedidosDe("NfeRetAutorizacao").size(), 3u);
  EXPECT_EQ(esperas_, (std::vector<int>{0, 1000, 1000}));
  EXPECT_EQ(WS().Retorno().Msg(), "Lote em processamento 2");
  ASSERT_FALSE(log_.empty());
  EXPECT_EQ(log_.back(), "ERRO: Lote em processamento 2");
}

TEST_F(AutorizacaoNFe, ProcessedBatchListsTheNotesNotConfirmed) {
  sim_.Script("NfeAutorizacao", Codigos({0, 539}));
  NotaFiscal& primeira = NotaAssinada(123);
  NotaFiscal& segunda = NotaAssinada(124);
  tratarLog_ = true;

  EXPECT_TRUE(WS().Envia("10"));

  EXPECT_EQ(primeira.cStat(), 100);
  EXPECT_NE(primeira.XMLOriginal().find("<nfeProc"), std::string::npos);
  EXPECT_EQ(segunda.cStat(), 539);
  EXPECT_EQ(segunda.XMLOriginal().find("<nfeProc"), std::string::npos);
  // A line holds the note number, its code and its reason, as in 124->539- followed by the
  // message. Note 123 was authorised and must not appear, although both travelled in the same
  // batch.
  const std::string esperado = "Nota(s) não confirmadas:\r\n124->539-" + segunda.Msg() + "\r\n";
  EXPECT_EQ(WS().Retorno().Msg(), esperado);
  EXPECT_FALSE(segunda.Msg().empty());
  // Its file keeps the signed note of the signing.
  EXPECT_EQ(LerArquivo((pasta_ / "notas" / (segunda.NumID() + "-nfe.xml")).string()).find("<nfeProc"),
            std::string::npos);
}

TEST_F(AutorizacaoNFe, ProtocolOfAnotherKeyChangesNothing) {
  NotaAssinada(123);
  // This sending serves only to obtain a receipt whose protocol names note 123.
  ASSERT_TRUE(WS().Envia("11"));
  const std::string recibo = WS().Enviar().Recibo();
  // The receipt's protocol names a note that is no longer in the list.
  nfe_.NotasFiscais().Clear();
  NotaFiscal& outra = NotaAssinada(555);
  const std::string assinado = outra.XMLOriginal();
  // Setting the receipt by hand lets the query run on its own, without a new sending that would
  // replace it.
  WS().Retorno().SetRecibo(recibo);

  EXPECT_FALSE(WS().Retorno().Executar());

  // The protocol did arrive and was read, so the false result comes from its key matching no note
  // in the list, not from an empty answer.
  EXPECT_EQ(WS().Retorno().NFeRetorno().ProtDFe.Count(), 1);
  EXPECT_EQ(outra.cStat(), 0);
  EXPECT_TRUE(outra.NFe().procNFe.nProt.empty());
  EXPECT_EQ(outra.XMLOriginal(), assinado);
}

TEST_F(AutorizacaoNFe, WrongDigestValueIsRefusedAndLeavesTheNote) {
  fakes::TSefazScript roteiro;
  roteiro.wrongDigVal = true;
  sim_.Script("NfeAutorizacao", roteiro);
  NotaFiscal& nota = NotaAssinada();

  // The batch is asynchronous, and the comparison of digests happens before the note takes
  // anything from the protocol: its status stays 0 and its XML gets no nfeProc.
  const std::string erro = ssltest::ErroDe([&] { WS().Envia("12"); });

  EXPECT_NE(erro.find("DigestValue do documento " + nota.NumID() + " não confere."), std::string::npos) << erro;
  EXPECT_EQ(nota.cStat(), 0);
  EXPECT_EQ(nota.XMLOriginal().find("<nfeProc"), std::string::npos);
}

TEST_F(AutorizacaoNFe, InputsRefusedBeforeAnythingIsSent) {
  NovaNota().NFe().Ide.tpAmb = taProducao;
  EXPECT_EQ(ssltest::ErroDe([&] { nfe_.Enviar("1", false); }),
            "Ambiente do XML (tpAmb) é diferente do configurado no Componente (Configuracoes.WebServices.Ambiente)");

  // The list is emptied between cases; otherwise the production note would trigger the environment
  // error again and hide the next one.
  nfe_.NotasFiscais().Clear();
  EXPECT_EQ(ssltest::ErroDe([&] { nfe_.Enviar("1", false); }), "ERRO: Nenhuma NF-e adicionada ao Lote");

  // One note more than the limit of 50, the smallest batch that must be refused.
  for (int i = 0; i < 51; ++i) NovaNota(200 + i);
  EXPECT_EQ(ssltest::ErroDe([&] { nfe_.Enviar("1", false); }),
            "ERRO: Conjunto de NF-e transmitidas (máximo de 50 NF-e) excedido. Quantidade atual: 51");
  // The empty digest shows that the count is checked before any signing. The request log below
  // covers the three cases together, since nothing clears it in between.
  EXPECT_TRUE(nfe_.NotasFiscais()[0].NFe().signature.DigestValue.empty());
  EXPECT_TRUE(sim_.Requests().empty());
}

TEST_F(AutorizacaoNFe, ZippedBatchGoesAsBase64OfGzip) {
  NotaFiscal& nota = NotaAssinada();

  ASSERT_TRUE(WS().Envia("13", true, true));

  const auto envios = PedidosDe("NfeAutorizacao");
  ASSERT_EQ(envios.size(), 1u);
  // The simulator unpacks the content: the envelope still shows the zipped element, while
  // dataMessage holds the plain enviNFe. The SOAP action has to change along with the element.
  EXPECT_TRUE(envios[0].zipped);
  EXPECT_NE(envios[0].envelope.find("<nfeDadosMsgZip"), std::string::npos);
  EXPECT_TRUE(envios[0].soapAction.ends_with("ZIP")) << envios[0].soapAction;
  EXPECT_NE(envios[0].dataMessage.find("<enviNFe"), std::string::npos);
  EXPECT_EQ(nota.cStat(), 100);
}

TEST_F(AutorizacaoNFe, DataMessageAbove500KbytesIsRefused) {
  NotaFiscal& nota = NotaAssinada();
  // The wrapper is written out here only to measure it. Its batch number must have as many digits
  // as the one given to Envia, or the computed total would be off.
  const std::string prefixo = "<enviNFe xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"4.00\"><idLote>1</idLote>"
                              "<indSinc>0</indSinc>";
  const std::string sufixo = "</NFe></enviNFe>";
  const std::string inicio = "<NFe xmlns=\"http://www.portalfiscal.inf.br/nfe\">";
  // The filler is 600000 less the three fixed pieces, which makes the complete message exactly
  // 600000 bytes. Divided by 1024 that is 585.9, reported as 585 because the fraction is dropped.
  nota.SetXMLAssinado(inicio + std::string(600000 - prefixo.size() - sufixo.size() - inicio.size(), 'x') + sufixo);

  EXPECT_EQ(ssltest::ErroDe([&] { WS().Envia("1"); }),
            "Tamanho do XML de Dados superior a 500 Kbytes. Tamanho atual: 585 Kbytes");
  EXPECT_EQ(WS().Enviar().DadosMsg().size(), 600000u);
  EXPECT_TRUE(sim_.Requests().empty());
}

TEST_F(AutorizacaoNFe, DeniedNoteGetsItsDocumentButIsNotPrinted) {
  for (int denegacao : {110, 302}) {
    SCOPED_TRACE(denegacao);
    sefaztest::TDANFEGravador danfe(pasta_.Path().string());
    nfe_.SetDANFE(&danfe);
    // The fixture is shared by both rounds. Without this the note of the first round would travel
    // again in the second batch, for which only one code is scripted.
    nfe_.NotasFiscais().Clear();
    sim_.Script("NfeAutorizacao", Codigos({denegacao}));
    NotaFiscal& nota = NovaNota(denegacao);

    EXPECT_TRUE(nfe_.Enviar("14", true, true));

    EXPECT_EQ(nota.cStat(), denegacao);
    // A denial counts as confirmed: the note gets its protocol and nfeProc like an authorised one,
    // and only the printing is left out.
    EXPECT_TRUE(nota.Confirmada());
    EXPECT_NE(nota.XMLOriginal().find("<nfeProc"), std::string::npos);
    EXPECT_TRUE(danfe.Chamadas.empty());
    nfe_.SetDANFE(nullptr);
  }
}

TEST_F(AutorizacaoNFe, NoteLoadedFromAnotherFolderIsRewrittenAndCopied) {
  NotaFiscal& origem = NotaAssinada();
  const fs::path fora = pasta_ / "importadas" / "nota.xml";
  fs::create_directories(fora.parent_path());
  // The stream is a temporary that closes at the end of the statement, so the file is complete
  // before it is loaded. Binary mode keeps the signed bytes as they are.
  std::ofstream(fora, std::ios::binary) << origem.XMLAssinado();
  nfe_.NotasFiscais().Clear();
  ASSERT_TRUE(nfe_.NotasFiscais().LoadFromFile(fora.string()));
  NotaFiscal& nota = nfe_.NotasFiscais()[0];

  ASSERT_TRUE(WS().Envia("15", true));

  // The document goes to two places: over the file the note was loaded from, and into the default
  // folder under the name built from the key.
  EXPECT_NE(LerArquivo(fora.string()).find("<nfeProc"), std::string::npos);
  const fs::path padrao = pasta_ / "notas" / (nota.NumID() + "-nfe.xml");
  ASSERT_TRUE(fs::exists(padrao));
  EXPECT_NE(LerArquivo(padrao.string()).find("<nfeProc"), std::string::npos);
}

}  // namespace
