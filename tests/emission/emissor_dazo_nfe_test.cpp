// The in-process back-end against the loopback SEFAZ simulator: sending with its outcomes, the verification
// after a duplicate, cancellation, correction letter, number voiding, the status service, the status window
// and the certificate store.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "emissor_fixture.h"
#include "nfe/sefaz/nfe_autorizacao.h"
#include "nfe/sefaz/nfe_webservices.h"
#include "platform/crypto/certificate_store.h"

namespace {

using namespace emissortest;
using nfe::TEmissorNFe;

// Runs the emitter against the simulator and judges each operation from three sides: the result
// returned, the note held by the shared component, and the requests the simulator recorded. A note
// goes from a generated XML file through LerArquivoXML into the component, and Enviar,
// VerificarNFe, CancelarNFe or CartaCorrecaoEletronica then work on what is loaded there. So a
// note has to be loaded before it is sent, and the cancellation and letter tests start from an
// authorised one. Scripted codes and faults replace the simulator's normal answer where a test
// needs a particular outcome.
class EmissorDAZoNFeTest : public TEmissorTeste {
 protected:
  // The base set-up comes first because it builds the database, the simulator's files and the
  // company. The clock is then fixed at 10 March 2026, which is why the voiding test expects year
  // 26 in its request.
  void SetUp() override {
    TEmissorTeste::SetUp();
    SetNowSource([] { return EncodeDateTime(2026, 3, 10, 9, 30, 0); });
  }
  // The emitter with one note of the company loaded from its XML file.
  TEmissorNFe& ComNota(nfe::TTipoVendaXML tipo = nfe::toNFe, int nNF = 123) {
    // The factory returns null when a prerequisite is missing and explains it only in a dialog.
    // The last recorded dialog text becomes the exception's text, so a failed set-up names its
    // cause instead of dereferencing null.
    TEmissorNFe* emissor = Emissor(tipo);
    if (!emissor) throw Exception("sem emissor: " + (Mensagens().empty() ? std::string() : Mensagens().back()));
    // The path is kept so that a test can read the same unsigned file again later and send the
    // same access key twice.
    arquivoNota_ = ArquivoDeNota(tipo == nfe::toNFe ? 55 : 65, nNF);
    const TReturnBoolean lido = emissor->LerArquivoXML(arquivoNota_);
    if (lido.HasError) throw Exception(lido.Mensage);
    return *emissor;
  }
  // The loaded note authorised at the simulator and saved, as the callers do.
  TEmissorNFe& ComNotaAutorizada() {
    TEmissorNFe& emissor = ComNota();
    // A failure here throws, so a test built on an authorised note stops at once and does not go
    // on with a rejected one.
    const TReturnBoolean r = emissor.Enviar(1, false, true);
    if (r.HasError) throw Exception(r.Mensage);
    emissor.GravarXML("");
    return emissor;
  }
  std::string arquivoNota_;
};

// Each refusal is provoked alone: first lot number 0 with a note loaded, then a valid lot number
// with the note list emptied. The closing check covers requests to any service, not just the
// authorisation.
TEST_F(EmissorDAZoNFeTest, ArgumentsAreRefusedBeforeAnythingIsSent) {
  TEmissorNFe& emissor = ComNota();
  const TReturnBoolean lote = emissor.Enviar(0, false, true);
  EXPECT_TRUE(lote.HasError);
  EXPECT_FALSE(lote.Value);
  EXPECT_EQ(lote.Mensage, "Informe o número do lote.");
  Componente().NotasFiscais().Clear();
  EXPECT_EQ(emissor.Enviar(1, false, true).Mensage, "Adicione no mínimo uma NF-e");
  EXPECT_TRUE(sim_.Requests().empty());
}

TEST_F(EmissorDAZoNFeTest, AuthorisationAndOutOfTimeAuthorisationSucceed) {
  TEmissorNFe& emissor = ComNota();
  const TReturnBoolean r = emissor.Enviar(1, false, true);
  EXPECT_FALSE(r.HasError) << r.Mensage;
  EXPECT_TRUE(r.Value);
  // The code is read from the note itself, which shows that SEFAZ's answer was written back to it
  // and not only summed up in the returned result.
  EXPECT_EQ(Componente().NotasFiscais()[0].cStat(), 100);
  EXPECT_FALSE(emissor.DuplicidadeNFe());
  EXPECT_FALSE(emissor.NFeDenegada());

  // Code 150 is an authorisation granted out of time and must count as success just like 100. Note
  // 124 is used because 123 is already authorised at the simulator.
  sim_.Script("NfeAutorizacao", Codigos({150}));
  ASSERT_FALSE(emissor.LerArquivoXML(ArquivoDeNota(55, 124)).HasError);
  const TReturnBoolean fora = emissor.Enviar(2, false, true);
  EXPECT_FALSE(fora.HasError) << fora.Mensage;
  EXPECT_TRUE(fora.Value);
}

TEST_F(EmissorDAZoNFeTest, NfeOfSaoPauloGoiasAndBahiaGoesAsynchronouslyWhileNfceGoesAsAsked) {
  // SP appears twice on purpose: model 55 must send indSinc 0 and model 65 must send 1, so neither
  // the state nor the model decides alone. RS is the model 55 case that stays synchronous.
  const struct {
    const char* uf;
    nfe::TTipoVendaXML tipo;
    const char* indSinc;
  } casos[] = {{"SP", nfe::toNFe, "0"}, {"GO", nfe::toNFe, "0"}, {"BA", nfe::toNFe, "0"},
               {"RS", nfe::toNFe, "1"}, {"SP", nfe::toNFCe, "1"}};
  int n = 200;
  for (const auto& c : casos) {
    // The state is changed before ComNota because asking for the emitter is what copies the
    // company's data into the component.
    DadosEmpresa.UF = c.uf;
    TEmissorNFe& emissor = ComNota(c.tipo, ++n);
    // The outcome is not checked, as only the request's content matters here. Numbers run from 201
    // to 205, so no case repeats a note already sent.
    emissor.Enviar(1, false, true);
    // The simulator's list grows from case to case, hence the look at the last entry.
    const auto envios = PedidosDe("NfeAutorizacao");
    ASSERT_FALSE(envios.empty()) << c.uf;
    EXPECT_NE(envios.back().dataMessage.find(std::string("<indSinc>") + c.indSinc + "</indSinc>"), std::string::npos)
        << c.uf << " " << c.tipo;
  }
}

TEST_F(EmissorDAZoNFeTest, ADuplicateIsAFailureThatDuplicidadeNFeReports) {
  ComNotaAutorizada();
  TEmissorNFe& emissor = *Emissor();
  // Reading the file again puts the unsigned note back in place of the authorised one, with the
  // same key, so the second sending meets the simulator's record of the first.
  ASSERT_FALSE(emissor.LerArquivoXML(arquivoNota_).HasError);
  const TReturnBoolean r = emissor.Enviar(2, false, true);
  EXPECT_TRUE(r.HasError);
  EXPECT_FALSE(r.Value);
  // The flag is what tells this failure from other rejections and lets a caller go on to
  // VerificarNFe.
  EXPECT_TRUE(emissor.DuplicidadeNFe());
}

TEST_F(EmissorDAZoNFeTest, EveryDenialCodeIsReportedAsADeniedNote) {
  int n = 300;
  for (int codigo : {110, 205, 301, 302, 303}) {
    // The script replaces the simulator's normal authorisation for the sending below; loading the
    // note in between sends nothing. The notes are numbered 301 to 305, one for each code.
    sim_.Script("NfeAutorizacao", Codigos({codigo}));
    TEmissorNFe& emissor = ComNota(nfe::toNFe, ++n);
    const TReturnBoolean r = emissor.Enviar(1, false, true);
    EXPECT_TRUE(r.HasError) << codigo;
    EXPECT_FALSE(r.Value) << codigo;
    EXPECT_EQ(r.Mensage, "Nota DENEGADA pela SEFAZ") << codigo;
    EXPECT_TRUE(emissor.NFeDenegada()) << codigo;
    // Code 205 is exempt: for it the test accepts either state of Confirmada, while the other four
    // codes must leave the note confirmed.
    EXPECT_TRUE(Componente().NotasFiscais()[0].Confirmada() || codigo == 205) << codigo;
  }
}

TEST_F(EmissorDAZoNFeTest, ARejectionAndACommunicationFailureGiveTheirTexts) {
  sim_.Script("NfeAutorizacao", Codigos({539}));
  TEmissorNFe& emissor = ComNota();
  const TReturnBoolean r = emissor.Enviar(1, false, true);
  EXPECT_TRUE(r.HasError);
  EXPECT_NE(r.Mensage.find("Duplicidade de NF-e, com diferença na Chave de Acesso"), std::string::npos) << r.Mensage;
  EXPECT_FALSE(emissor.NFeDenegada());

  // The same note is still loaded, so only the transport differs from the sending above. The
  // failure must come back as a result with a specific text, not as an exception or the generic
  // one.
  sim_.Fault(fakes::TSefazFault::SoapFault500);
  const TReturnBoolean falha = emissor.Enviar(2, false, true);
  EXPECT_TRUE(falha.HasError);
  EXPECT_FALSE(falha.Mensage.empty());
  EXPECT_NE(falha.Mensage, "Erro desconhecido");
}

TEST_F(EmissorDAZoNFeTest, TheStatusWindowFollowsTheSteps) {
  TEmissorNFe& emissor = ComNota();
  // Clearing here drops the calls recorded while the note was loaded, so the sequence starts with
  // the sending.
  dialogos_.Clear();
  // This sending passes false as the third argument, where the other tests pass true, and the
  // status texts are expected with it.
  const TReturnBoolean r = emissor.Enviar(1, false, false);
  ASSERT_FALSE(r.HasError) << r.Mensage;
  std::vector<std::string> passos;
  // Status texts and closings are flattened into one list in call order, so the last entry tells
  // whether the window ended up hidden.
  for (const TDialogCall& c : dialogos_.Calls()) {
    if (c.Kind == TDialogCallKind::MostrarStatus) passos.push_back(c.Texto);
    if (c.Kind == TDialogCallKind::FecharStatus) passos.push_back("(oculta)");
  }
  ASSERT_FALSE(passos.empty());
  EXPECT_EQ(passos.front(), "Enviando dados da NFe...");
  // The receiving text only has to occur somewhere; just the first and last steps have fixed
  // places.
  EXPECT_NE(std::find(passos.begin(), passos.end(), "Recebendo dados da NFe..."), passos.end());
  EXPECT_EQ(passos.back(), "(oculta)");
  EXPECT_TRUE(dialogos_.CallsOf(TDialogCallKind::Mensagem).empty());
}

TEST_F(EmissorDAZoNFeTest, VerificationSucceedsOnlyForAnAuthorisedNoteWithItsProtocol) {
  ComNotaAutorizada();
  TEmissorNFe& emissor = *Emissor();
  ASSERT_FALSE(emissor.LerArquivoXML(arquivoNota_).HasError);
  ASSERT_TRUE(emissor.Enviar(2, false, true).HasError);
  ASSERT_TRUE(emissor.DuplicidadeNFe());
  const TReturnBoolean r = emissor.VerificarNFe();
  EXPECT_FALSE(r.HasError) << r.Mensage;
  EXPECT_TRUE(r.Value);
  const nfe::NotaFiscal& nota = Componente().NotasFiscais()[0];
  // The protocol number is compared with the simulator's own record, so a value left over from
  // elsewhere would not pass.
  EXPECT_EQ(nota.NFe().procNFe.nProt, sim_.Note(nota.NumID()).nProt);
  EXPECT_EQ(nota.NFe().procNFe.chNFe, nota.NumID());
  // Digest validation must be on after a verification. It is checked again after the unknown note
  // and after the communication failure, so an early exit may not leave it off.
  EXPECT_TRUE(Componente().Configuracoes().Geral().ValidarDigest);

  // Never authorised: SEFAZ does not know it (217).
  sim_.Script("NfeAutorizacao", Codigos({204}));
  // The scripted 204 makes the sending look like a duplicate although the simulator never
  // authorised note 777. The verification that follows is not scripted and gets the simulator's
  // real answer.
  ASSERT_FALSE(emissor.LerArquivoXML(ArquivoDeNota(55, 777)).HasError);
  ASSERT_TRUE(emissor.Enviar(3, false, true).HasError);
  const TReturnBoolean desconhecida = emissor.VerificarNFe();
  EXPECT_TRUE(desconhecida.HasError);
  EXPECT_FALSE(desconhecida.Value);
  EXPECT_NE(desconhecida.Mensage.find("não consta na base de dados"), std::string::npos) << desconhecida.Mensage;
  EXPECT_TRUE(Componente().Configuracoes().Geral().ValidarDigest);

  // The text SEFAZ sends with a rejection has to reach the caller's message.
  sim_.Script("NfeConsultaProtocolo", Resposta(226, "Rejeição: Código da UF do Emitente diverge da UF autorizadora"));
  const TReturnBoolean rejeitada = emissor.VerificarNFe();
  EXPECT_TRUE(rejeitada.HasError);
  EXPECT_NE(rejeitada.Mensage.find("diverge da UF autorizadora"), std::string::npos) << rejeitada.Mensage;

  sim_.Fault(fakes::TSefazFault::SoapFault500);
  const TReturnBoolean falha = emissor.VerificarNFe();
  EXPECT_TRUE(falha.HasError);
  EXPECT_NE(falha.Mensage, "Erro desconhecido");
  EXPECT_TRUE(Componente().Configuracoes().Geral().ValidarDigest);
}

TEST_F(EmissorDAZoNFeTest, CancellationChecksTheNoteAndTheReasonThenSends) {
  TEmissorNFe& emissor = ComNotaAutorizada();
  const std::string chave = Componente().NotasFiscais()[0].NumID();
  // Fourteen characters is one below the minimum. The result is -1 and no event leaves the
  // program.
  const TReturnInteger curto = emissor.CancelarNFe(std::string(14, 'x'));
  EXPECT_EQ(curto.Value, -1);
  EXPECT_EQ(curto.Mensage, "O motivo para cancelamento da NFe deve ter no mínimo 15 caracteres.");
  EXPECT_TRUE(PedidosDe("RecepcaoEvento").empty());

  // No upper limit here: the component's own checks decide.
  std::string longo;
  // A reason of 2000 characters may come back as a result or as an exception; both are accepted.
  // The test only demands that the minimum-length message is not the one given.
  try {
    const TReturnInteger r = emissor.CancelarNFe(std::string(2000, 'm'));
    longo = r.Mensage;
  } catch (const std::exception& e) {
    longo = e.what();
  }
  EXPECT_NE(longo, "O motivo para cancelamento da NFe deve ter no mínimo 15 caracteres.");

  const TReturnInteger r = emissor.CancelarNFe("Pedido cancelado pelo cliente");
  EXPECT_FALSE(r.HasError) << r.Mensage;
  EXPECT_EQ(r.Value, 135);
  // The simulator's own record of the note must have turned to cancelled, beyond the 135 given to
  // the caller.
  EXPECT_EQ(sim_.Note(chave).cStat, 101);

  EXPECT_TRUE(emissor.GravarEvento(teCancelamento, "ignorado"));
  // The month folder is 202404 although the clock stands at March 2026, so it follows the note and
  // not the day of the cancellation. The second argument given to GravarEvento has no part in the
  // name.
  const std::string evento = enviadas_ + kCnpjEmpresa + "/NFe/202404/" + chave + "-eve-canc.xml";
  EXPECT_EQ(TEmissorNFe::ArquivoEventoAtual(), evento);
  EXPECT_NE(LerArquivoTexto(evento).find("<procEventoNFe"), std::string::npos);
  struct stat st {};
  ASSERT_EQ(::stat(evento.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u) << "the owner's alone, as the notes are";
  // Foreign content is put in the file to show that a second save replaces it.
  GravarArquivoTexto(evento, "antigo");
  EXPECT_TRUE(emissor.GravarEvento(teCancelamento, ""));
  EXPECT_NE(LerArquivoTexto(evento).find("<procEventoNFe"), std::string::npos);
  EXPECT_FALSE(emissor.CarregarPelaChave(nfe::txCancelamento, chave, "").HasError);

  // One more note in the component is enough for the reason accepted above to be refused.
  Componente().NotasFiscais().Add();
  EXPECT_EQ(emissor.CancelarNFe("Pedido cancelado pelo cliente").Mensage, "Informe uma NFe para cancelamento");
}

TEST_F(EmissorDAZoNFeTest, CancellationAnsweredWithOutOfTimeCancelSucceeds) {
  TEmissorNFe& emissor = ComNotaAutorizada();
  sim_.Script("RecepcaoEvento", Codigos({155}));
  // Value carries SEFAZ's event code, so a caller has to accept 155 as well as 135 as a completed
  // cancellation.
  const TReturnInteger r = emissor.CancelarNFe("Pedido cancelado pelo cliente");
  EXPECT_FALSE(r.HasError) << r.Mensage;
  EXPECT_EQ(r.Value, 155);
}

TEST_F(EmissorDAZoNFeTest, CorrectionLetterChecksSequenceThenTextAndSucceedsOnlyWith135) {
  TEmissorNFe& emissor = ComNotaAutorizada();
  const std::string chave = Componente().NotasFiscais()[0].NumID();
  // Sequence and text are both wrong here, and the sequence message shows which is checked first.
  const TReturnInteger seq = emissor.CartaCorrecaoEletronica(0, "");
  EXPECT_EQ(seq.Value, -1);
  EXPECT_EQ(seq.Mensage, "O número seguencial de evento deve ser maior ou igual a um.");
  // These lengths lie just outside the accepted range of 15 to 1000; the loop further down sends
  // exactly its two ends.
  for (size_t tamanho : {14u, 1001u}) {
    const TReturnInteger r = emissor.CartaCorrecaoEletronica(1, std::string(tamanho, 'c'));
    EXPECT_TRUE(r.HasError);
    EXPECT_EQ(r.Mensage, "O texto deve conter no mínimo 15 e no máximo 1000 caracteres.") << tamanho;
  }
  // SEFAZ takes at most 20 letters for a note: the 21st is not even signed.
  const TReturnInteger vigesimaPrimeira = emissor.CartaCorrecaoEletronica(21, "Corrige o endereco do destinatario");
  EXPECT_TRUE(vigesimaPrimeira.HasError);
  EXPECT_EQ(vigesimaPrimeira.Mensage, "Uma NF-e admite no máximo 20 cartas de correção.");
  EXPECT_TRUE(PedidosDe("RecepcaoEvento").empty());

  int sequencia = 0;
  for (size_t tamanho : {15u, 1000u}) {
    // The sequence is raised before use, so the two letters go out as 1 and 2, and the second
    // request must carry nSeqEvento 2.
    const TReturnInteger r = emissor.CartaCorrecaoEletronica(++sequencia, std::string(tamanho, 'c'));
    EXPECT_FALSE(r.HasError) << tamanho << " " << r.Mensage;
    EXPECT_EQ(r.Value, 135);
  }
  const auto pedidos = PedidosDe("RecepcaoEvento");
  ASSERT_EQ(pedidos.size(), 2u);
  EXPECT_NE(pedidos[1].dataMessage.find("<nSeqEvento>2</nSeqEvento>"), std::string::npos);
  EXPECT_NE(pedidos[1].dataMessage.find("<chNFe>" + chave + "</chNFe>"), std::string::npos);

  // Code 136 means the event was registered but not linked to the note. Value still carries the
  // code while HasError is set, so a caller must not judge by a positive value.
  sim_.Script("RecepcaoEvento", Codigos({136}));
  const TReturnInteger vinculo = emissor.CartaCorrecaoEletronica(3, "Corrige o endereco do destinatario");
  EXPECT_TRUE(vinculo.HasError);
  EXPECT_EQ(vinculo.Value, 136);

  EXPECT_TRUE(emissor.GravarEvento(teCCe, ""));
  // The file name holds the key and the kind of event but no sequence number, so letters of one
  // note share a single file.
  EXPECT_EQ(TEmissorNFe::ArquivoEventoAtual(), enviadas_ + kCnpjEmpresa + "/NFe/202404/" + chave + "-eve-cce.xml");
  struct stat st {};
  ASSERT_EQ(::stat(TEmissorNFe::ArquivoEventoAtual().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(EmissorDAZoNFeTest, VoidingChecksItsArgumentsInOrderAndSendsTheCurrentYear) {
  TEmissorNFe* emissor = Emissor();
  ASSERT_NE(emissor, nullptr);
  const std::string j = "Numeracao pulada por falha do sistema";
  // Each row corrects one more argument and leaves the later ones invalid, so its message proves
  // the order of the checks. Series 0 is valid, since the row holding it gets as far as the
  // initial number; the missing series is -1.
  const struct {
    std::string cnpj, justificativa;
    int modelo, serie, inicial, final_;
    const char* mensagem;
  } casos[] = {
      {"", "", 0, -1, 0, 0, "Informe o CNPJ."},
      {kCnpjEmpresa, "", 0, -1, 0, 0, "Informe a Justificativa."},
      {kCnpjEmpresa, j, 54, -1, 0, 0, "Informe o Modelo."},
      {kCnpjEmpresa, j, 55, -1, 0, 0, "Informe a Série."},
      {kCnpjEmpresa, j, 55, 0, 0, 0, "Informe o número inicial."},
      {kCnpjEmpresa, j, 65, 0, 1, 0, "Informe o número final."},
  };
  for (const auto& c : casos) {
    const TReturnBoolean r = emissor->InutilizarSequencia(c.cnpj, c.justificativa, c.modelo, c.serie, c.inicial,
                                                          c.final_);
    EXPECT_TRUE(r.HasError);
    EXPECT_EQ(r.Mensage, c.mensagem);
  }
  EXPECT_TRUE(PedidosDe("NfeInutilizacao").empty());

  for (int modelo : {55, 65}) {
    // The numbers are 2075 for model 55 and 2085 for model 65, each a range of one.
    const TReturnBoolean r = emissor->InutilizarSequencia(kCnpjEmpresa, j, modelo, 1, 2020 + modelo, 2020 + modelo);
    EXPECT_FALSE(r.HasError) << modelo << " " << r.Mensage;
    EXPECT_TRUE(r.Value);
    const auto pedidos = PedidosDe("NfeInutilizacao");
    ASSERT_FALSE(pedidos.empty());
    EXPECT_NE(pedidos.back().dataMessage.find("<ano>26</ano>"), std::string::npos) << pedidos.back().dataMessage;
    EXPECT_NE(pedidos.back().dataMessage.find("<mod>" + std::to_string(modelo) + "</mod>"), std::string::npos);
  }
  // Number 2075 of model 55, series 1, was voided in the loop, so asking again must fail with a
  // text.
  const TReturnBoolean repetido = emissor->InutilizarSequencia(kCnpjEmpresa, j, 55, 1, 2075, 2075);
  EXPECT_TRUE(repetido.HasError);
  EXPECT_FALSE(repetido.Mensage.empty());
}

TEST_F(EmissorDAZoNFeTest, TheStatusServiceSucceedsFor107Only) {
  TEmissorNFe* emissor = Emissor(nfe::toNFe, nfe::toDownload);
  ASSERT_NE(emissor, nullptr);
  const TReturnBoolean r = emissor->ConsultaServico();
  EXPECT_FALSE(r.HasError) << r.Mensage;
  EXPECT_TRUE(r.Value);
  EXPECT_EQ(r.Mensage, "");

  // Every GetInstance unloads the certificate, so that the next call loads it afresh.
  ASSERT_TRUE(Componente().SSL().CertificadoLido());
  ASSERT_NE(Emissor(nfe::toNFe, nfe::toDownload), nullptr);
  EXPECT_FALSE(Componente().SSL().CertificadoLido());

  sim_.Script("NfeStatusServico", Resposta(108, "Servico Paralisado Momentaneamente"));
  // The pointer taken at the start is still good, because asking for the emitter again hands out
  // the same instance.
  const TReturnBoolean parado = emissor->ConsultaServico();
  EXPECT_TRUE(parado.HasError);
  EXPECT_EQ(parado.Mensage, "Servico Paralisado Momentaneamente");
}

TEST_F(EmissorDAZoNFeTest, AStoreCertificateChosenBySerialAuthenticatesTheCall) {
  ASSERT_NE(Emissor(), nullptr);
  ASSERT_FALSE(Emissor()->ConsultaServico().HasError);
  // The subject presented with the file certificate is the reference for the store certificate,
  // which is the same one imported.
  const std::string sujeitoArquivo = sim_.Requests().back().clientSubject;
  ASSERT_FALSE(sujeitoArquivo.empty());

  const char* anterior = std::getenv("XDG_DATA_HOME");
  // The value is copied because a later setenv may invalidate the pointer getenv returned. After
  // that the pointer only tells whether the variable existed.
  const std::string guardado = anterior ? anterior : "";
  // The variable is redirected before the store's folder is worked out, so the import lands in the
  // test's temporary folder.
  setenv("XDG_DATA_HOME", (pasta_ / "dados").string().c_str(), 1);
  crypto::TCertificateStore store(crypto::TCertificateStore::FolderOf(false, "My"));
  const std::optional<std::string> serie = store.Import(cert_.pkcs12, cert_.password);
  ASSERT_TRUE(serie.has_value());
  Set("NFe", "TipoCertificado", "1");
  Set("NFe", "numeroSerieCertificado", *serie);
  // The password is queued before the call because a store certificate has it asked in a dialog.
  dialogos_.QueueSenha(cert_.password);
  // The emitter is asked for again after the settings change, since that call is what applies
  // them.
  TEmissorNFe* emissor = Emissor();
  ASSERT_NE(emissor, nullptr);
  const TReturnBoolean r = emissor->ConsultaServico();
  EXPECT_FALSE(r.HasError) << r.Mensage;
  EXPECT_EQ(sim_.Requests().back().clientSubject, sujeitoArquivo);

  // The settings form's choice: the store's entries listed, the serial of the row chosen, nothing left loaded.
  TDFeWinCrypt::EsquecerPINs();
  dialogos_.QueueLinha(0);
  // The remembered PINs were just dropped, so the password is queued once more.
  dialogos_.QueueSenha(cert_.password);
  const TReturnString escolha = emissor->SelecionarCertificado();
  EXPECT_FALSE(escolha.HasError);
  EXPECT_EQ(escolha.Value, *serie);
  EXPECT_EQ(dialogos_.CallsOf(TDialogCallKind::EscolherLinha).size(), 1u);
  EXPECT_FALSE(Componente().SSL().CertificadoLido());
  EXPECT_EQ(Componente().Configuracoes().Geral().SSLLib(), libWinCrypt);
  // Row -1 stands for a dialog closed without a choice and gives an empty serial.
  dialogos_.QueueLinha(-1);
  EXPECT_EQ(emissor->SelecionarCertificado().Value, "");

  // An unknown serial does not stop the factory; the failure shows only when the service is
  // called.
  Set("NFe", "numeroSerieCertificado", "0BADC0DE");
  ASSERT_NE(Emissor(), nullptr);
  const TReturnBoolean desconhecido = Emissor()->ConsultaServico();
  EXPECT_TRUE(desconhecido.HasError);
  EXPECT_FALSE(desconhecido.Mensage.empty());
  // A variable that did not exist before is removed, not left set to an empty text.
  if (anterior)
    setenv("XDG_DATA_HOME", guardado.c_str(), 1);
  else
    unsetenv("XDG_DATA_HOME");
}

}  // namespace
