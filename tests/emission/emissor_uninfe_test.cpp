// The exchange-folder back-end against a fake external emitter that takes the request files and leaves the
// answer files, one step per wait: prerequisites, sending with its outcomes, the request files of events,
// voiding, situation and status, and the filing names.
#include "emission/emissor_uninfe.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "emissor_fixture.h"
#include "fakes/uninfe_emitter.h"
#include "platform/rtl/encoding.h"

namespace {

using namespace emissortest;
using fakes::TDesfechoUniNFe;
using fakes::TPedidoUniNFe;
using nfe::TEmissorNFe;
using nfe::TEmissorUniNFe;

// Template for the signature the external program would add. AssinadoUniNFe swaps @ID@ for the Id
// of the signed element. The digest and signature values are fixed and don't depend on the
// request, so the block serves schema validation, which looks at structure, and would not pass a
// cryptographic check.
constexpr const char* kAssinaturaUniNFe =
    "<Signature xmlns=\"http://www.w3.org/2000/09/xmldsig#\"><SignedInfo><CanonicalizationMethod "
    "Algorithm=\"http://www.w3.org/TR/2001/REC-xml-c14n-20010315\"/><SignatureMethod "
    "Algorithm=\"http://www.w3.org/2000/09/xmldsig#rsa-sha1\"/><Reference URI=\"#@ID@\"><Transforms><Transform "
    "Algorithm=\"http://www.w3.org/2000/09/xmldsig#enveloped-signature\"/><Transform "
    "Algorithm=\"http://www.w3.org/TR/2001/REC-xml-c14n-20010315\"/></Transforms><DigestMethod "
    "Algorithm=\"http://www.w3.org/2000/09/xmldsig#sha1\"/><DigestValue>ZGlnZXN0</DigestValue></Reference>"
    "</SignedInfo><SignatureValue>c2lnbmF0dXJl</SignatureValue><KeyInfo><X509Data><X509Certificate>Y2VydA=="
    "</X509Certificate></X509Data></KeyInfo></Signature>";

// The request as the external program signs it: a signature block before the closing tag.
std::string AssinadoUniNFe(std::string xml, const std::string& fecho, const std::string& id) {
  // Works on a copy so the template keeps its placeholder. If xml lacks the closing tag, find
  // gives npos and insert throws std::out_of_range, so a malformed request stops the test here
  // instead of reaching the schema check unsigned.
  std::string assinatura = kAssinaturaUniNFe;
  assinatura.replace(assinatura.find("@ID@"), 4, id);
  xml.insert(xml.find(fecho), assinatura);
  return xml;
}

// Splits on CRLF pairs and drops whatever follows the last one. A result of 21 lines therefore
// means 21 terminators, and a request written with bare LF would come back empty.
std::vector<std::string> LinhasUniNFe(const std::string& texto) {
  std::vector<std::string> linhas;
  size_t inicio = 0;
  for (size_t fim; (fim = texto.find("\r\n", inicio)) != std::string::npos; inicio = fim + 2)
    linhas.push_back(texto.substr(inicio, fim - inicio));
  return linhas;
}

// Fixture that puts the back-end and the fake emitter on the same temporary folders. Time moves
// through the sleep handler alone: a wait asked for by the code under test is recorded and gives
// the fake one step, so no test really sleeps.
class EmissorUniNFeTest : public TEmissorTeste {
 protected:
  void SetUp() override {
    TEmissorTeste::SetUp();
    // The frozen clock feeds expected values further down: the dhEvento of events, the name
    // 20260310T093000 of the status request and the 202603 folder where the voiding is filed.
    SetNowSource([] { return EncodeDateTime(2026, 3, 10, 9, 30, 0); });
    for (const char* pasta : {"enviar", "recusadas", "aguardando"}) fs::create_directories(pasta_ / pasta);
    enviar_ = (pasta_ / "enviar").string();
    recusadas_ = (pasta_ / "recusadas").string();
    DadosEmpresa.Enviar = enviar_;
    DadosEmpresa.Recusadas = recusadas_;
    DadosEmpresa.Aguardando = (pasta_ / "aguardando").string();
    DadosEmpresa.CodCidade = "3550308";
    Set("NFe", "EmissorNFe", "1");
    // The two months are the filing folders used in these tests: 202404 for notes and their
    // events, 202603 for voidings. The enviar and recusadas paths must be set before this line
    // because they are handed over here.
    uni_ = std::make_unique<fakes::TUniNFeFalso>(
        fakes::TUniNFeFalso::TPastas{enviar_, enviadas_, retorno_, recusadas_, "202404", "202603"});
    // The length is stored before the fake moves, so esperas_ also counts a wait that brings no
    // answer. That count is what the time-out tests compare.
    SetSleepHandler([this](int ms) {
      esperas_.push_back(ms);
      uni_->Passo();
    });
  }

  // Loads a note and remembers its key in chave_, which the expected file names are built from. A
  // second call replaces chave_, so names for the earlier note must be taken before it.
  TEmissorNFe& ComNotaUniNFe(int nNF = 123) {
    TEmissorNFe& emissor = ComNotaLida(55, nNF);
    chave_ = Componente().NotasFiscais()[0].NumID();
    return emissor;
  }
  // Goes through a real sending so that the protocol is loaded and the event tests can start from
  // an authorised note. It throws on failure because the ASSERT macros can't be used in a function
  // that returns a value. The waits are cleared so later counts start from zero.
  TEmissorNFe& ComNotaAutorizadaUniNFe() {
    TEmissorNFe& emissor = ComNotaUniNFe();
    const TReturnBoolean r = emissor.Enviar(1, false, true);
    if (r.HasError) throw Exception(r.Mensage);
    esperas_.clear();
    return emissor;
  }
  std::string NoMes(const std::string& nome) const { return enviadas_ + "/202404/" + nome; }

  std::unique_ptr<fakes::TUniNFeFalso> uni_;
  std::string enviar_, recusadas_, chave_;
};

TEST_F(EmissorUniNFeTest, FactoryAsksTheExchangeFoldersWithoutASettingAndShowsAMissingFolderOnce) {
  Apagar("NFe", "EmissorNFe");
  // With the setting removed the factory still has to give the exchange-folder back-end. The
  // streamed text shows the last message box if it gave something else.
  EXPECT_NE(dynamic_cast<TEmissorUniNFe*>(Emissor()), nullptr) << (Mensagens().empty() ? "" : Mensagens().back());
  TEmissorNFe::DescartarTudo();
  DadosEmpresa.Recusadas = (pasta_ / "nao-existe").string();
  // Through the factory a missing folder becomes a null result and one message box. GetInstance,
  // called directly in the next test, throws the same text instead.
  EXPECT_EQ(Emissor(), nullptr);
  const auto caixas = dialogos_.CallsOf(TDialogCallKind::Mensagem);
  ASSERT_EQ(caixas.size(), 1u);
  EXPECT_EQ(caixas[0].Texto, "Informe a pasta de erro do UniNFe.");
  EXPECT_EQ(caixas[0].Titulo, "Emissor NFe");
}

TEST_F(EmissorUniNFeTest, PrerequisitesComeInOrderAndMailNeedsNone) {
  const std::string nenhuma = (pasta_ / "nao-existe").string();
  // The rows are in the order in which the folders are checked, and each holds a pointer to the
  // setting so the loop can repair it.
  struct {
    std::string* pasta;
    const char* mensagem;
  } casos[] = {{&DadosEmpresa.Enviar, "Informe a pasta de envio do UniNFe."},
               {&DadosEmpresa.Enviadas, "Informe a pasta para armazenar as NFe enviadas do UniNFe."},
               {&DadosEmpresa.Recusadas, "Informe a pasta de erro do UniNFe."},
               {&DadosEmpresa.Retorno, "Informe a pasta de retorno do UniNFe."},
               {&DadosEmpresa.Aguardando, "Informe a pasta de aguardando do UniNFe."}};
  // All five folders start out missing and the loop repairs one per round. The first round must
  // complain about Enviar although the other four are wrong too; once that is repaired the second
  // must complain about Enviadas, and so on. Reordering the checks would break this test.
  for (auto& caso : casos) *caso.pasta = nenhuma;
  Set("NFe", "pastaSchemas", nenhuma);
  EXPECT_NE(TEmissorUniNFe::GetInstance(nfe::toNFe, Conn(), nfe::toEnvioEmail), nullptr);
  for (auto& caso : casos) {
    try {
      TEmissorUniNFe::GetInstance(nfe::toNFe, Conn(), nfe::toEmissao);
      // Reached when no exception came, so a check that silently passes is reported with the
      // message it should have given.
      ADD_FAILURE() << caso.mensagem;
    } catch (const Exception& e) {
      EXPECT_EQ(std::string(e.what()), caso.mensagem);
    }
    *caso.pasta = (pasta_ / "enviar").string();
  }
  // The schema folder has been wrong since before the loop, yet it is reported only now, which
  // places its check after the five folders.
  try {
    TEmissorUniNFe::GetInstance(nfe::toNFe, Conn(), nfe::toEmissao);
    ADD_FAILURE();
  } catch (const Exception& e) {
    EXPECT_EQ(std::string(e.what()), "Informe a pasta dos schemas da NFe.");
  }
  Set("NFe", "pastaSchemas", testsupport::PastaSchemasNFe());
  // An empty certificate path is accepted for emission, where the external program signs, but
  // refused for download a few lines below.
  Set("NFe", "CaminhoCertificado", "");
  EXPECT_NE(TEmissorUniNFe::GetInstance(nfe::toNFe, Conn(), nfe::toEmissao), nullptr);
  try {
    TEmissorUniNFe::GetInstance(nfe::toNFe, Conn(), nfe::toDownload);
    ADD_FAILURE();
  } catch (const Exception& e) {
    EXPECT_EQ(std::string(e.what()), "Selecione o caminho do certificado em Manutenção >> Configurações >> NF-e");
  }
  // Asking for an instance reads the format again, so a changed setting shows in the static
  // FormatoSubPastas without any further call.
  Set("InfoGeral", "FormatoSubPastas", "yyyy-mm");
  TEmissorUniNFe::GetInstance(nfe::toNFe, Conn(), nfe::toEmissao);
  EXPECT_EQ(TEmissorUniNFe::FormatoSubPastas(), "yyyy-mm");
}

TEST_F(EmissorUniNFeTest, SendingHandsTheNoteOverAndLoadsItsAuthorisation) {
  TEmissorNFe& emissor = ComNotaUniNFe();
  EXPECT_EQ(emissor.Enviar(0, false, false).Mensage, "");
  ASSERT_FALSE(uni_->Pedidos().empty());
  EXPECT_EQ(uni_->Pedidos()[0].first, chave_ + "-nfe.xml");
  EXPECT_NE(uni_->Pedidos()[0].second.find("<infNFe"), std::string::npos);
  // The protocol number is read back from the filed answer into the note held by the component, so
  // the caller sees the authorisation without loading the file.
  EXPECT_EQ(Componente().NotasFiscais()[0].NFe().procNFe.nProt, "135260000000077");
  EXPECT_EQ(TEmissorNFe::ArquivoXMLAtual(), NoMes(chave_ + "-procNFe.xml"));
  // One wait exactly: the first check finds nothing, the fake answers during the wait, and the
  // next check finds the file.
  EXPECT_EQ(esperas_, std::vector<int>{1000});
  // The sending's step shows while it waits and the window goes when it ends.
  ASSERT_FALSE(dialogos_.Calls().empty());
  EXPECT_EQ(dialogos_.Calls().back().Kind, TDialogCallKind::FecharStatus);
  const auto passos = dialogos_.CallsOf(TDialogCallKind::MostrarStatus);
  ASSERT_FALSE(passos.empty());
  EXPECT_EQ(passos.back().Texto, "Enviando dados da NFe...");

  // Already filed at the first check: no wait at all.
  esperas_.clear();
  ComNotaUniNFe(124);
  // The note is filed before sending, under the key that ComNotaUniNFe has just stored, so the
  // order of these two lines matters.
  uni_->ArquivarNota(chave_, LerArquivoTexto(ArquivoDeNota(55, 124)));
  const TReturnBoolean r = emissor.Enviar(1, false, true);
  EXPECT_FALSE(r.HasError) << r.Mensage;
  EXPECT_TRUE(r.Value);
  EXPECT_TRUE(esperas_.empty());

  Componente().NotasFiscais().Clear();
  EXPECT_EQ(emissor.Enviar(1, false, true).Mensage, "Adicione no mínimo uma NF-e");
}

TEST_F(EmissorUniNFeTest, RefusalChainGivesTheReasonDuplicatesAndDenials) {
  // The flags depend on the code, not on the text: 539 also says "Duplicidade" but leaves
  // DuplicidadeNFe false, while 204 sets it. The five denial codes set NFeDenegada.
  const struct {
    int cStat;
    const char* mensagem;
    bool duplicidade, denegada;
  } casos[] = {{204, "Rejeição: Duplicidade de NF-e & outra", true, false},
               {539, "Rejeição: Duplicidade com diferença na chave", false, false},
               {302, "Nota DENEGADA pela SEFAZ", false, true},
               {110, "Nota DENEGADA pela SEFAZ", false, true},
               {205, "Nota DENEGADA pela SEFAZ", false, true},
               {301, "Nota DENEGADA pela SEFAZ", false, true},
               {303, "Nota DENEGADA pela SEFAZ", false, true}};
  int nNF = 300;
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.cStat);
    // Each case gets its own number, 301 to 307, and so its own key and file names; what one case
    // leaves in the folders can't answer the next.
    TEmissorNFe& emissor = ComNotaUniNFe(++nNF);
    // For 204 the answer carries "&amp;amp;" as it would stand in XML, while the expected message
    // has the plain ampersand, so the text must be unescaped on the way.
    uni_->Responder(
        TPedidoUniNFe::Nota,
        fakes::RespostaUniNFe(TDesfechoUniNFe::Recusar, caso.cStat,
                              caso.duplicidade ? "Rejeição: Duplicidade de NF-e &amp; outra" : caso.mensagem));
    const TReturnBoolean r = emissor.Enviar(1, false, true);
    EXPECT_TRUE(r.HasError);
    EXPECT_FALSE(r.Value);
    EXPECT_EQ(r.Mensage, caso.mensagem);
    EXPECT_EQ(emissor.DuplicidadeNFe(), caso.duplicidade);
    EXPECT_EQ(emissor.NFeDenegada(), caso.denegada);
    EXPECT_EQ(TEmissorUniNFe::UltimoCStat(), caso.cStat);
    // The refused note is the one the caller keeps.
    EXPECT_EQ(Componente().NotasFiscais()[0].NumID(), chave_);
    // Fetching the emitter again clears both flags on the object already held, which is why the
    // old reference is checked afterwards.
    Emissor();
    EXPECT_FALSE(emissor.DuplicidadeNFe());
    EXPECT_FALSE(emissor.NFeDenegada());
  }
}

TEST_F(EmissorUniNFeTest, ErrorTextTimeOutAndAnotherNotesAuthorisation) {
  TEmissorNFe& emissor = ComNotaUniNFe();
  // The error text uses HTML entities such as &ccedil;, which plain XML doesn't define; they must
  // reach the caller as accented letters.
  uni_->Responder(TPedidoUniNFe::Nota, fakes::RespostaUniNFe(TDesfechoUniNFe::Erro, 0,
                                                             "Falha no schema: Cria&ccedil;&atilde;o inv&aacute;lida"));
  EXPECT_EQ(emissor.Enviar(1, false, true).Mensage, "Falha no schema: Criação inválida");

  uni_->Responder(TPedidoUniNFe::Nota, fakes::RespostaUniNFe(TDesfechoUniNFe::Calar));
  esperas_.clear();
  const TReturnBoolean calado = emissor.Enviar(1, false, true);
  EXPECT_TRUE(calado.HasError);
  EXPECT_EQ(calado.Mensage, "ERRO AO EMITIR NOTA: Tempo de resposta excedido.");
  // Comparing whole vectors checks both the number of waits and the length of each: 149 waits of
  // 1000 ms, or 149 seconds before giving up on a note.
  EXPECT_EQ(esperas_, std::vector<int>(149, 1000));
  EXPECT_TRUE(dialogos_.CallsOf(TDialogCallKind::FecharStatus).size() > 0);

  // A file under the expected name whose protocol names another key is not this note's authorisation.
  const std::string outra = std::string(chave_).replace(40, 3, "999");
  uni_->Responder(TPedidoUniNFe::Nota, fakes::RespostaUniNFe(TDesfechoUniNFe::Homologar, 100, "Autorizado", outra));
  EXPECT_EQ(emissor.Enviar(1, false, true).Mensage, "ERRO AO EMITIR NOTA: Tempo de resposta excedido.");
}

TEST_F(EmissorUniNFeTest, CancellationRequestIsTheEscapedUtf8EventAndItsOutcomes) {
  TEmissorNFe& emissor = ComNotaAutorizadaUniNFe();
  EXPECT_EQ(emissor.CancelarNFe("curto").Mensage,
            "O motivo para cancelamento da NFe deve ter no mínimo 15 caracteres e no máximo 1000 caracteres.");
  // The reason mixes outer spaces, an ampersand, angle brackets and an accent, to be compared with
  // the xJust line below.
  const TReturnInteger r = emissor.CancelarNFe("  Cliente desistiu & pediu <estorno> já  ");
  EXPECT_FALSE(r.HasError) << r.Mensage;
  EXPECT_EQ(r.Value, 135);
  EXPECT_EQ(r.Mensage, "CANCELAMENTO HOMOLOGADO");
  // The lot number is kept in the configuration and grows with each request: 1 here, 2 in the
  // refused attempt further down.
  EXPECT_EQ(GetConfig("NFe", "idLote", "0", Conn()).AsString(), "1");
  EXPECT_EQ(TEmissorNFe::ArquivoEventoAtual(), NoMes(chave_ + "_110111_01-procEventoNFe.xml"));

  const std::string pedido = uni_->Pedido(chave_ + "-env-canc.xml");
  const std::vector<std::string> linhas = LinhasUniNFe(pedido);
  ASSERT_EQ(linhas.size(), 21u) << pedido;
  EXPECT_EQ(linhas[0], "<?xml version=\"1.0\" encoding=\"UTF-8\"?>");
  EXPECT_EQ(linhas[2], "<idLote>1</idLote>");
  EXPECT_EQ(linhas[4], "<infEvento Id=\"ID110111" + chave_ + "01\">");
  EXPECT_EQ(linhas[9], "<dhEvento>2026-03-10T09:30:00-03:00</dhEvento>");
  EXPECT_EQ(linhas[15], "<nProt>135260000000077</nProt>");
  // Outer spaces are trimmed, the ampersand becomes a space (hence three in a row), the angle
  // brackets are escaped and the accent is dropped. The voiding request treats its reason
  // differently.
  EXPECT_EQ(linhas[16], "<xJust>Cliente desistiu   pediu &lt;estorno&gt; ja</xJust>");
  EXPECT_TRUE(IsValidUtf8(pedido));
  // The request leaves without a signature, which the schema demands, so one is placed before the
  // closing evento tag. Its reference must repeat the Id of infEvento.
  const std::vector<std::string> erros = testsupport::ValidarSchema(
      AssinadoUniNFe(pedido, "</evento>", "ID110111" + chave_ + "01"), "envEventoCancNFe_v1.00.xsd");
  EXPECT_TRUE(erros.empty()) << testsupport::JuntarErros(erros);

  // The filed cancellation stays in Enviadas and would answer every later attempt.
  fs::remove(NoMes(chave_ + "_110111_01-procEventoNFe.xml"));
  // An offset of 3600 seconds must be written as +01:00, against the -03:00 seen in the first
  // request.
  DefinirFonteFusoHorario([] { return 3600L; });
  uni_->Responder(TPedidoUniNFe::Cancelamento,
                  fakes::RespostaUniNFe(TDesfechoUniNFe::Recusar, 218, "Rejeição: NF-e j&aacute; cancelada"));
  const TReturnInteger recusado = emissor.CancelarNFe("Cliente desistiu da compra");
  // On a refusal Value carries the code of the answer, and the reason follows the fixed heading
  // after a carriage return.
  EXPECT_EQ(recusado.Value, 218);
  EXPECT_EQ(recusado.Mensage, "CANCELAMENTO RECUSADO\rRejeição: NF-e já cancelada");
  EXPECT_NE(uni_->Pedidos().back().second.find("T09:30:00+01:00</dhEvento>"), std::string::npos);
  EXPECT_NE(uni_->Pedidos().back().second.find("<idLote>2</idLote>"), std::string::npos);

  uni_->Responder(TPedidoUniNFe::Cancelamento, fakes::RespostaUniNFe(TDesfechoUniNFe::Erro, 0, "Certificado vencido"));
  const TReturnInteger erro = emissor.CancelarNFe("Cliente desistiu da compra");
  EXPECT_EQ(erro.Mensage, "Erro ao Enviar Cancelamento");
  // The external program's text goes to a message box while the caller gets a general message.
  // Exactly one box also shows that the success and the refusal before it opened none.
  ASSERT_EQ(dialogos_.CallsOf(TDialogCallKind::Mensagem).size(), 1u);
  EXPECT_EQ(dialogos_.CallsOf(TDialogCallKind::Mensagem)[0].Texto, "Certificado vencido");
  EXPECT_EQ(dialogos_.CallsOf(TDialogCallKind::Mensagem)[0].Titulo, "Cancelamento");
  EXPECT_EQ(dialogos_.CallsOf(TDialogCallKind::Mensagem)[0].Flags, 16);

  // Refused without its text: the file system's failure reaches the caller.
  uni_->Responder(TPedidoUniNFe::Cancelamento, fakes::RespostaUniNFe(TDesfechoUniNFe::ErroSemTexto));
  EXPECT_THROW(emissor.CancelarNFe("Cliente desistiu da compra"), Exception);

  uni_->Responder(TPedidoUniNFe::Cancelamento, fakes::RespostaUniNFe(TDesfechoUniNFe::Calar));
  esperas_.clear();
  EXPECT_EQ(emissor.CancelarNFe("Cliente desistiu da compra").Mensage,
            "ERRO AO TENTAR CANCELAR: Tempo de resposta excedido.");
  // Events give up sooner than notes: 29 waits here against 149 for a sending.
  EXPECT_EQ(esperas_.size(), 29u);
}

TEST_F(EmissorUniNFeTest, CorrectionLetterNumberThreeUsesTwoDigitNames) {
  TEmissorNFe& emissor = ComNotaAutorizadaUniNFe();
  // The text is long enough on its own, so the refusal can come from the sequence number zero.
  EXPECT_EQ(emissor.CartaCorrecaoEletronica(0, std::string(20, 'x')).Mensage,
            "O número seguencial de evento deve ser maior ou igual a um.");
  const TReturnInteger r = emissor.CartaCorrecaoEletronica(3, "Endereço de entrega: Rua Três, 45");
  EXPECT_FALSE(r.HasError) << r.Mensage;
  EXPECT_EQ(r.Mensage, "Carta de correção HOMOLOGADA");
  // A filed correction letter has just the two-digit sequence after the key, whereas a
  // cancellation also carries its event type, as in _110111_01.
  EXPECT_TRUE(fs::exists(NoMes(chave_ + "_03-procEventoNFe.xml")));
  const std::vector<std::string> linhas = LinhasUniNFe(uni_->Pedido(chave_ + "-03-env-cce.xml"));
  ASSERT_EQ(linhas.size(), 21u);
  EXPECT_EQ(linhas[3], "<evento versao=\"1.00\">");
  EXPECT_EQ(linhas[4], "<infEvento Id=\"ID110110" + chave_ + "03\">");
  // The sequence is padded to 03 in the Id and in the file names but stands as a plain 3 in this
  // element.
  EXPECT_EQ(linhas[11], "<nSeqEvento>3</nSeqEvento>");
  EXPECT_EQ(linhas[15], "<xCorrecao>Endereco de entrega: Rua Tres, 45</xCorrecao>");
  EXPECT_EQ(linhas[16].rfind("<xCondUso>A Carta de Correcao e disciplinada pelo paragrafo 1o-A", 0), 0u);

  // The filed letter has to go first, otherwise it would be taken as the answer to the second
  // attempt with the same sequence.
  fs::remove(NoMes(chave_ + "_03-procEventoNFe.xml"));
  uni_->Responder(TPedidoUniNFe::CartaCorrecao,
                  fakes::RespostaUniNFe(TDesfechoUniNFe::Recusar, 573, "Duplicidade de evento"));
  const TReturnInteger recusada = emissor.CartaCorrecaoEletronica(3, "Endereço de entrega: Rua Três, 45");
  EXPECT_EQ(recusada.Value, 573);
  EXPECT_EQ(recusada.Mensage, "Carta de correção RECUSADA\rDuplicidade de evento");
}

TEST_F(EmissorUniNFeTest, VoidingRequestIsUtf8WithItsAccentsAndMeetsTheSchema) {
  TEmissorNFe& emissor = ComNotaUniNFe();
  EXPECT_EQ(emissor.InutilizarSequencia("", "x", 55, 1, 1, 2).Mensage, "Informe o CNPJ.");
  const TReturnBoolean r =
      emissor.InutilizarSequencia("11.222.333/0001-81", "Numeração pulada por falha & reinício", 55, 1, 10, 12);
  EXPECT_FALSE(r.HasError) << r.Mensage;
  EXPECT_TRUE(r.Value);
  // The Id joins 35, the year 26, the CNPJ without its mask, model 55, series 001 and the first
  // and last numbers padded to nine digits: 000000010 and 000000012. With the ID prefix that makes
  // 2+2+2+14+2+3+9+9 = 43 characters.
  const std::string id =
      "ID352611222333000181550010000000100000000"
      "12";
  ASSERT_EQ(id.size(), 43u);
  const std::string pedido = uni_->Pedido(id + "-ped-inu.xml");
  ASSERT_FALSE(pedido.empty());
  EXPECT_TRUE(IsValidUtf8(pedido));
  // Unlike the events, the voiding keeps its accents and escapes the ampersand instead of
  // replacing it, so the UTF-8 check above has real multi-byte letters to look at.
  EXPECT_NE(pedido.find("    <xJust>Numeração pulada por falha &amp; reinício</xJust>\r\n"), std::string::npos);
  EXPECT_NE(pedido.find("    <CNPJ>11222333000181</CNPJ>\r\n"), std::string::npos);
  const std::vector<std::string> erros =
      testsupport::ValidarSchema(AssinadoUniNFe(pedido, "</inutNFe>", id), "inutNFe_v4.00.xsd");
  EXPECT_TRUE(erros.empty()) << testsupport::JuntarErros(erros);

  // A voiding has no note key to take a month from; its file lies under 202603, the month of the
  // frozen clock.
  fs::remove(enviadas_ + "/202603/" + id + "-procInutNFe.xml");
  uni_->Responder(TPedidoUniNFe::Inutilizacao,
                  fakes::RespostaUniNFe(TDesfechoUniNFe::Recusar, 256, "Faixa j&aacute; inutilizada"));
  EXPECT_EQ(emissor.InutilizarSequencia("11222333000181", "Numeração pulada por falha", 55, 1, 10, 12).Mensage,
            "Inutilização RECUSADA\rFaixa já inutilizada");
}

TEST_F(EmissorUniNFeTest, VerificationSavesTheNoteWithItsProtocolForHundredAndHundredFifty) {
  for (int cStat : {100, 150}) {
    SCOPED_TRACE(cStat);
    // Gives notes 500 and 550, and 600 is used after the loop, so an authorisation filed for one
    // can't satisfy the check for another.
    TEmissorNFe& emissor = ComNotaUniNFe(400 + cStat);
    uni_->Responder(TPedidoUniNFe::Situacao,
                    fakes::RespostaUniNFe(TDesfechoUniNFe::Homologar, cStat, "Autorizado o uso da NF-e"));
    const TReturnBoolean r = emissor.VerificarNFe();
    EXPECT_FALSE(r.HasError) << r.Mensage;
    EXPECT_TRUE(r.Value);
    // Both files are expected: the note itself and the version joined with its protocol, whose
    // number and status are checked next.
    EXPECT_TRUE(fs::exists(NoMes(chave_ + "-nfe.xml")));
    const std::string proc = LerArquivoTexto(NoMes(chave_ + "-procNFe.xml"));
    EXPECT_NE(proc.find("<nProt>135260000000077</nProt>"), std::string::npos);
    EXPECT_NE(proc.find("<cStat>" + std::to_string(cStat) + "</cStat>"), std::string::npos);
    EXPECT_NE(uni_->Pedido(chave_ + "-ped-sit.xml").find("    <tpEmis>1</tpEmis>"), std::string::npos);
  }
  // The situation of another key is not this note's.
  TEmissorNFe& emissor = ComNotaUniNFe(600);
  uni_->Responder(TPedidoUniNFe::Situacao, fakes::RespostaUniNFe(TDesfechoUniNFe::Homologar, 100, "Autorizado",
                                                                 std::string(chave_).replace(40, 3, "999")));
  EXPECT_EQ(emissor.VerificarNFe().Mensage, "ERRO AO TENTAR VERIFICAR NFE: Tempo de resposta excedido.");
  // Nothing may be filed from an answer about another key, or the note would later pass for
  // authorised.
  EXPECT_FALSE(fs::exists(NoMes(chave_ + "-procNFe.xml")));
}

TEST_F(EmissorUniNFeTest, StatusServiceSucceedsFor107) {
  TEmissorNFe* emissor = Emissor();
  ASSERT_NE(emissor, nullptr);
  const TReturnBoolean r = emissor->ConsultaServico();
  EXPECT_FALSE(r.HasError) << r.Mensage;
  EXPECT_TRUE(r.Value);
  ASSERT_EQ(uni_->Pedidos().size(), 1u);
  // A status request has no note key, so its name comes from the clock: 2026-03-10 09:30:00 gives
  // 20260310T093000.
  EXPECT_EQ(uni_->Pedidos()[0].first, "20260310T093000-ped-sta.xml");
  // Status 108 is a well-formed answer but not a success; its text is handed to the caller as the
  // message.
  uni_->Responder(TPedidoUniNFe::Status, fakes::RespostaUniNFe(TDesfechoUniNFe::Homologar, 108, "Servico Paralisado"));
  EXPECT_EQ(emissor->ConsultaServico().Mensage, "Servico Paralisado");
}

TEST_F(EmissorUniNFeTest, FilingNamesFollowTheKeysMonthAndTheSubFolderFormat) {
  TEmissorNFe* emissor = Emissor();
  ASSERT_NE(emissor, nullptr);
  // Digits three to six of the key, 2404, give the folder 202404, although the clock stands in
  // March 2026.
  const std::string chave = "35240411222333000181550010000001231000001230";
  EXPECT_EQ(emissor->CaminhoPelaChave(nfe::txCCe, chave, "1").Value,
            enviadas_ + "/202404/" + chave + "_01-procEventoNFe.xml");
  // An empty sequence counts as the first event and gives _01, just as "1" does for the correction
  // letter above.
  EXPECT_EQ(emissor->CaminhoPelaChave(nfe::txCancelamento, chave, "").Value,
            enviadas_ + "/202404/" + chave + "_110111_01-procEventoNFe.xml");
  EXPECT_EQ(emissor->CaminhoPelaChave(nfe::txNFe, "3524", "").Mensage, "A chave deve conter 44 caracteres");
  // A backslash in the format makes nested folders, so 202404 becomes 2024/04. The setting takes
  // effect on the pointer already held once Emissor() is called again.
  Set("InfoGeral", "FormatoSubPastas", "yyyy\\mm");
  Emissor();
  EXPECT_EQ(emissor->CaminhoPelaChave(nfe::txNFe, chave, "").Value, enviadas_ + "/2024/04/" + chave + "-procNFe.xml");

  Set("InfoGeral", "FormatoSubPastas", "yyyymm");
  Emissor();
  for (const char* mes : {"202601", "202602", "202603"}) fs::create_directories(enviadas_ + "/" + mes);
  // From 31 January to 1 March is just 29 days but touches three months. February must appear
  // although neither end of the period lies in it.
  TReturnList<std::string> lista = emissor->GetXMLsPeriodo(EncodeDate(2026, 1, 31), EncodeDate(2026, 3, 1));
  // The list comes back as a raw pointer that the caller must free. Taking ownership before the
  // assertions keeps it from leaking when ASSERT_TRUE leaves the test early.
  std::unique_ptr<std::vector<std::string>> pastas(lista.Value);
  EXPECT_FALSE(lista.HasError);
  ASSERT_TRUE(pastas);
  EXPECT_EQ(*pastas,
            (std::vector<std::string>{enviadas_ + "/202601/", enviadas_ + "/202602/", enviadas_ + "/202603/"}));
}

}  // namespace
