// The download window by access key: through the emitter on the SEFAZ simulator, and through the vendor's
// captcha service on a loopback TLS stub; then the import window that opened it lists the saved note.
// Before Qt, whose emit macro would rewrite the fixture's names.
#include "emission/emissor_fixture.h"
#include "inbound/notas_recebidas.h"

#include <QBuffer>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "base/file_routines.h"
#include "fakes/http_stub.h"
#include "inbound/download_xml.h"
#include "inbound/forms/frm_download_xml.h"
#include "inbound/forms/frm_importar_xml.h"
#include "inbound/forms/frm_radar_xml.h"
#include "inbound/verificacao_nfe_recebida.h"
#include <QStackedWidget>
#include <QTableWidget>
#include "nfe/model/fsc_conversao_nfe.h"
#include "base/forms/combo_box_ex2.h"
#include "inbound/forms/frm_fornecedor_produto.h"
#include "support/escolha_na_lista.h"
#include "support/modal.h"

namespace {

using namespace emissortest;

// The stub speaks TLS because the window refuses a service address without https; the
// plain-address cases further down check that refusal. Its own CA file is what makes the client
// accept its certificate, see Servico.
fakes::TStubOptions Tls() {
  fakes::TStubOptions o;
  o.tls = true;
  return o;
}

// The picture is made 60 pixels wide so that a test can recognise it in the window by its width.
// It goes out as base64 text of the PNG bytes, the form in which the service answers the captcha
// request.
std::string PngBase64() {
  QImage imagem(60, 20, QImage::Format_RGB32);
  imagem.fill(Qt::white);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  imagem.save(&buffer, "PNG");
  return bytes.toBase64().toStdString();
}

// The distribution service's summary of a note.
std::string Resumo(const std::string& chave) {
  // A summary holds the key, the issuer, the total and the protocol number but no signed note, so
  // there is nothing in it to save. The window has to refuse it even though it names the key asked
  // for.
  return "<resNFe xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"1.01\"><chNFe>" + chave +
         "</chNFe><CNPJ>" + inboundtest::kFornecedor + "</CNPJ><xNome>DISTRIBUIDORA NORTE LTDA</xNome><IE>123456789110"
         "</IE><dhEmi>2026-12-01T10:00:00-03:00</dhEmi><tpNF>1</tpNF><vNF>50.00</vNF><digVal>"
         "AAAAAAAAAAAAAAAAAAAAAAAAAAA=</digVal><dhRecbto>2026-12-01T10:00:05-03:00</dhRecbto><nProt>135260000000001"
         "</nProt><cSitNFe>1</cSitNFe></resNFe>";
}

// Both ways of downloading share this fixture. SetUp gives the window a private folder to save in,
// a fixed machine id and one authorised note, number 701, which the SEFAZ simulator remembers with
// its digest. The emitter tests hand that note to the simulator's distribution, the captcha tests
// serve it through Servico, and both then look at the dialogs recorded, the requests received and
// the files left in the folder.
class DownloadXML : public TEmissorTeste {
 protected:
  void SetUp() override {
    TEmissorTeste::SetUp();
    // A fatal assertion leaves just the function it stands in, so a failed base SetUp would
    // otherwise run on into the lines below with a half-made fixture.
    if (HasFatalFailure()) return;
    nfe::RegistrarStrParaTpEventoNFe();
    // This must come before a window is made, since the window takes its folder from here: Pasta
    // is this path with a slash at the end.
    SetPrivateTempFolder(temporaria_.Path().string());
    // The captcha service gets this id in upper case and without its blank and line break: "abc
    // 123\n" becomes the id=ABC123 seen in the request bodies.
    SetMachineIdSource([] { return "abc 123\n"; });
    nota_ = inboundtest::NotaDe(inboundtest::kFornecedor, inboundtest::kEmpresa, 701);
    autorizada_ = inboundtest::Autorizada(nota_);
    inboundtest::ConfiarNaAutoridade(Conn(), pasta_ / "confiaveis");
    // Authorised at the supplier's SEFAZ: the import's consultation confirms it.
    sim_.Remember(nota_.chave, 100, nota_.digest);
  }
  void TearDown() override {
    TEmissorTeste::TearDown();
  }
  // The vendor's service on the stub: the endpoint names the download address, which answers the captcha
  // request with the picture and the download with `download` (its requests are kept).
  void Servico(std::function<fakes::TStubResponse(const fakes::TStubRequest&)> download) {
    // The address and the CA file are read from the configuration, so both have to be set before a
    // key is typed. The CA file is the stub's own, as no public authority signed its certificate.
    Set("InfoGeral", inbound::kChaveUrlDownload, servico_.BaseUrl() + "/services.php");
    Set("InfoGeral", inbound::kChaveCaDownload, servico_.CaFile());
    // The answer depends on what is asked. The endpoint gives the download address, with a line
    // break the client has to trim; a post without a captcha field gets the picture; a post with
    // one goes to the test's own handler. A download whose fields got lost on the way would
    // therefore receive the picture instead of the note.
    servico_.SetHandler([this, download](const fakes::TStubRequest& r) {
      if (r.target == "/services.php") return fakes::Reply(200, "OK", servico_.BaseUrl() + "/nfe.php\n");
      if (r.body.find("captcha=") == std::string::npos) return fakes::Reply(200, "OK", PngBase64());
      return download(r);
    });
  }
  // Types the key as the operator does, key by key and ended by Enter, so the field's own checks
  // run. The field is cleared first because several tests type more than one key into the same
  // window. The dialogs and requests that follow have already been recorded when this returns.
  void Digitar(TfrmDownloadXML& janela, const std::string& chave) {
    janela.meChaveAcesso->clear();
    janela.meChaveAcesso->setFocus();
    QTest::keyClicks(janela.meChaveAcesso, QString::fromStdString(chave));
    QTest::keyClick(janela.meChaveAcesso, Qt::Key_Return);
  }
  std::string Memo(const TfrmDownloadXML& janela) const { return janela.mmMsg->toPlainText().toStdString(); }
  // Plain notices such as "Download concluído!" are recorded as a kind of their own, apart from
  // the message boxes that Mensagens() gives. A test can thus require the notice and the absence
  // of error boxes separately.
  std::vector<std::string> Simples() const {
    std::vector<std::string> textos;
    for (const TDialogCall& c : dialogos_.CallsOf(TDialogCallKind::MensagemSimples)) textos.push_back(c.Texto);
    return textos;
  }
  // The folder belongs to the window alone. The trusted certificates and schemas live under
  // pasta_, so a single file here means that the download wrote something.
  bool PastaVazia() const { return fs::is_empty(temporaria_.Path()); }
  // The saved note, which must be its owner's alone as the notes are.
  std::string Salvo() const {
    const std::filesystem::path arquivo = temporaria_.Path() / (nota_.chave + ".xml");
    EXPECT_EQ(std::filesystem::status(arquivo).permissions(),
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    return LerArquivoTexto(arquivo);
  }

  testsupport::TempDir temporaria_;
  fakes::THttpStub servico_{Tls()};
  inboundtest::TNotaAssinada nota_;
  std::string autorizada_;
};

// One window goes through the whole sequence: a short key, a wrong key, a refused status, nothing
// found, a summary and finally the note. The order matters, because the event counts add up from
// case to case and the window closes on the success at the end.
TEST_F(DownloadXML, ThroughTheEmitterTheKeyIsCheckedAcknowledgedAndTheNoteSavedAsItCame) {
  TfrmDownloadXML janela(Conn());
  janela.show();
  EXPECT_EQ(janela.windowTitle(), "Download XML");
  EXPECT_EQ(janela.TipoDownload(), 0);
  EXPECT_FALSE(janela.panelCaptcha->isVisible());
  EXPECT_EQ(Memo(janela), "Digite a Chave de acesso");
  EXPECT_EQ(janela.Pasta, temporaria_.Path().string() + "/");

  // 43 digits do nothing; a wrong last digit is refused in the window.
  Digitar(janela, nota_.chave.substr(0, 43));
  // The last of the 44 digits is the check digit worked out from the other 43, so any other digit
  // there makes the key invalid. The next digit up is taken, with 9 going round to 0, so that the
  // character stays a digit.
  std::string errada = nota_.chave;
  errada[43] = errada[43] == '9' ? '0' : static_cast<char>(errada[43] + 1);
  EXPECT_TRUE(dialogos_.Calls().empty());
  Digitar(janela, errada);
  EXPECT_EQ(Simples(), std::vector<std::string>{"Chave invalida."});
  // The key is refused in the window itself, before the emitter is asked for anything, so not even
  // a status request goes out.
  EXPECT_TRUE(PedidosDe("NfeStatusServico").empty());

  struct Caso {
    const char* nome;
    std::function<void()> preparar;
    std::string caixa;  // the error box's start; "" for none
    std::string memo;
    size_t eventos;  // acknowledgements sent so far
  };
  const Caso casos[] = {
      {"status refused", [this] { sim_.Script("NfeStatusServico", Resposta(108)); },
       "Erro ao verificar comunicação com o servidor da Sefaz.\r\n", "Baixando XML. Por favor aguarde.", 0},
      {"nothing for the key", [] {}, "",
       "Nenhum documento localizado, aguarde a Sefaz liberar o documento para download.", 1},
  };
  // The cases depend on their order. With the status refused the window stops before the
  // acknowledgement, so the count stays 0; the second case passes the status check and sends the
  // first one, so the count is 1. That one then finds no document after a single recorded wait of
  // 10000.
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    dialogos_.Clear();
    esperas_.clear();
    c.preparar();
    Digitar(janela, nota_.chave);
    EXPECT_EQ(Memo(janela), c.memo);
    if (c.caixa.empty()) {
      // The text after << is evaluated only when the check fails, that is when the list has an
      // entry, so front() is not called on an empty list. The same pattern is used throughout.
      EXPECT_TRUE(Mensagens().empty()) << Mensagens().front();
      EXPECT_EQ(esperas_, std::vector<int>{10000});
    } else {
      ASSERT_EQ(Mensagens().size(), 1u);
      EXPECT_EQ(Mensagens()[0].rfind(c.caixa, 0), 0u) << Mensagens()[0];
      EXPECT_EQ(dialogos_.Last().Flags, 16);
      EXPECT_EQ(dialogos_.Last().Titulo, "Download XML");
    }
    EXPECT_EQ(PedidosDe("RecepcaoEvento").size(), c.eventos);
    EXPECT_TRUE(PastaVazia());
    EXPECT_TRUE(janela.Arquivo.empty());
    EXPECT_TRUE(janela.isVisible());
  }
  EXPECT_NE(PedidosDe("RecepcaoEvento")[0].dataMessage.find("<tpEvento>210210</tpEvento>"), std::string::npos);
  EXPECT_NE(PedidosDe("RecepcaoEvento")[0].dataMessage.find(nota_.chave), std::string::npos);

  // Only the note's summary came: refused, nothing written, the key asked again.
  const inboundtest::TNotaAssinada outra = inboundtest::NotaDe(inboundtest::kFornecedor, inboundtest::kEmpresa, 702);
  dialogos_.Clear();
  // The boxes are cleared before the summary is offered, so the single message counted below comes
  // from this attempt. The summary is for note 702, which leaves note 701 still to be downloaded.
  sim_.Distribute("resNFe_v1.01.xsd", Resumo(outra.chave));
  Digitar(janela, outra.chave);
  ASSERT_EQ(Mensagens().size(), 1u);
  EXPECT_EQ(Mensagens()[0], "Erro ao baixar XML\r\nArquivo inválido");
  EXPECT_EQ(Memo(janela), "Digite a Chave de acesso");
  EXPECT_TRUE(janela.meChaveAcesso->text().remove(' ').isEmpty());
  EXPECT_TRUE(PastaVazia());

  dialogos_.Clear();
  // The same key found nothing in the loop above. Now the simulator has the complete note for it,
  // and the file must equal autorizada_ exactly, since rewriting the XML could spoil its
  // signature.
  sim_.Distribute("procNFe_v4.00.xsd", autorizada_);
  Digitar(janela, nota_.chave);
  EXPECT_TRUE(Mensagens().empty()) << Mensagens().front();
  EXPECT_EQ(Simples(), std::vector<std::string>{"Download concluído!"});
  EXPECT_EQ(janela.result(), QDialog::Accepted);
  EXPECT_FALSE(janela.isVisible());
  EXPECT_EQ(janela.Arquivo, nota_.chave + ".xml");
  EXPECT_FALSE(janela.SemCertificado);
  EXPECT_EQ(Salvo(), autorizada_);
}

TEST_F(DownloadXML, ThroughTheEmitterAnEmitterThatCannotBeMadeGivesOneMessageWithItsReason) {
  Set("NFe", "pastaSchemas", (pasta_ / "sem-schemas").string());
  // Emitters made earlier are discarded after the setting is changed, so the window needs a new
  // one, and making it fails on the schema folder that does not exist. One box has to carry both
  // the heading and the reason, which is why the count is checked before the text.
  nfe::TEmissorNFe::DescartarTudo();
  TfrmDownloadXML janela(Conn());
  janela.show();
  Digitar(janela, nota_.chave);
  const std::vector<std::string> textos = Mensagens();
  ASSERT_EQ(textos.size(), 1u) << (textos.empty() ? Memo(janela) : textos.front() + "\n" + textos.back());
  EXPECT_EQ(textos[0],
            "Erro ao baixar XML\r\nEmissor de NF-e não configurado.\r\nInforme a pasta dos schemas da NFe.");
  EXPECT_EQ(dialogos_.Last().Titulo, "Download XML");
  EXPECT_TRUE(PedidosDe("NFeDistribuicaoDFe").empty());
  EXPECT_TRUE(PastaVazia());
  EXPECT_TRUE(janela.isVisible());
}

TEST_F(DownloadXML, ThroughTheCaptchaServiceThePictureIsShownAndTheNoteSavedAsItCame) {
  // The answer ends in a line break that is not part of the note, so comparing the saved file with
  // it shows that nothing is trimmed or formatted again. The handler refers to this string, which
  // therefore has to outlive the window's requests.
  std::string resposta = autorizada_ + "\n";
  Servico([&](const fakes::TStubRequest&) { return fakes::Reply(200, "OK", resposta); });
  TfrmDownloadXML janela(Conn());
  janela.show();
  janela.rbSemCertificado->setChecked(true);
  Digitar(janela, nota_.chave);
  EXPECT_TRUE(Mensagens().empty()) << Mensagens().front();
  ASSERT_TRUE(janela.panelCaptcha->isVisible());
  EXPECT_FALSE(janela.Image1->pixmap().isNull());
  EXPECT_EQ(janela.Image1->pixmap().width(), 60);
  EXPECT_EQ(Memo(janela), "Digite o código da imagem e clique em baixar");
  EXPECT_TRUE(janela.TimerLimite->isActive());
  EXPECT_EQ(janela.TimerLimite->interval(), 110000);
  std::vector<fakes::TStubRequest> pedidos = servico_.Requests();
  // The first request asks the endpoint for the address and the second asks that address for the
  // picture. Pressing Enter in the captcha field repeats the address step before the download,
  // which makes four in all, with the download at index 3.
  ASSERT_EQ(pedidos.size(), 2u);
  EXPECT_EQ(pedidos[0].method, "POST");
  EXPECT_EQ(pedidos[0].Header("Content-Type").rfind("multipart/form-data", 0), 0u);
  EXPECT_NE(pedidos[0].body.find("name=\"serv\"\r\n\r\nnfe\r\n"), std::string::npos) << pedidos[0].body;
  EXPECT_EQ(pedidos[0].Header("User-Agent"),
            "Mozilla/5.0 (Windows NT 6.1; Win64; x64; rv:25.0) Gecko/20100101 Firefox/25.0");
  EXPECT_EQ(pedidos[0].Header("Accept"), "text/html, */*");
  EXPECT_EQ(pedidos[1].target, "/nfe.php");
  EXPECT_EQ(pedidos[1].Header("Content-Type"), "application/x-www-form-urlencoded");
  EXPECT_EQ(pedidos[1].body, "id=ABC123");

  // The code in upper case, at most six letters; Enter in it downloads.
  QTest::keyClicks(janela.edtCaptcha, "x7 kp2q9");
  // The blank counts toward the six places: "x7 kp2q9" stops after "X7 KP2", and q9 is dropped.
  // The blank is then left out of the request, which carries captcha=X7KP2.
  EXPECT_EQ(janela.edtCaptcha->text(), "X7 KP2");
  QTest::keyClick(janela.edtCaptcha, Qt::Key_Return);
  EXPECT_TRUE(Mensagens().empty()) << Mensagens().front();
  pedidos = servico_.Requests();
  ASSERT_EQ(pedidos.size(), 4u);
  EXPECT_EQ(pedidos[3].body, "id=ABC123&captcha=X7KP2&chave=" + nota_.chave);
  EXPECT_EQ(Simples(), std::vector<std::string>{"Download concluído!"});
  EXPECT_EQ(janela.result(), QDialog::Accepted);
  EXPECT_TRUE(janela.SemCertificado);
  EXPECT_EQ(janela.Arquivo, nota_.chave + ".xml");
  EXPECT_FALSE(janela.TimerLimite->isActive());
  // Byte for byte, its attributes' quotes included.
  EXPECT_EQ(Salvo(), resposta);
}

TEST_F(DownloadXML, TheCaptchaServiceMayMoveItsDownloadUpToFiveTimes) {
  // With 5 the path is /nfe.php, /movido1 and so on to /movido5, which answers with the note. With
  // 6, /movido5 sends the client on to /movido6, one move too many, so that address must not be
  // asked for and nothing may be saved.
  for (const int saltos : {5, 6}) {
    SCOPED_TRACE(saltos);
    // The download address moves step by step; a moved form keeps its method and fields (307).
    Servico([saltos, this](const fakes::TStubRequest& r) {
      // The step is the number at the end of the path, 0 for /nfe.php. The endpoint and picture
      // requests do not reach this handler, as Servico answers them first, so the parsed paths are
      // the ones this test hands out.
      const int passo = r.target == "/nfe.php" ? 0 : std::atoi(r.target.substr(std::string("/movido").size()).c_str());
      if (passo < saltos)
        return fakes::Reply(307, "Temporary Redirect", "", {{"Location", "/movido" + std::to_string(passo + 1)}});
      return fakes::Reply(200, "OK", autorizada_);
    });
    dialogos_.Clear();
    TfrmDownloadXML janela(Conn());
    janela.show();
    janela.rbSemCertificado->setChecked(true);
    Digitar(janela, nota_.chave);
    ASSERT_TRUE(janela.panelCaptcha->isVisible());
    QTest::keyClicks(janela.edtCaptcha, "AB12");
    QTest::keyClick(janela.edtCaptcha, Qt::Key_Return);
    std::set<std::string> alvos;
    for (const fakes::TStubRequest& p : servico_.Requests()) {
      alvos.insert(p.target);
      if (p.target.rfind("/movido", 0) == 0) {
        EXPECT_EQ(p.body, "id=ABC123&captcha=AB12&chave=" + nota_.chave);
      }
    }
    EXPECT_TRUE(alvos.count("/movido5"));
    EXPECT_FALSE(alvos.count("/movido6"));
    if (saltos == 5) {
      EXPECT_TRUE(Mensagens().empty()) << Mensagens().front();
      EXPECT_EQ(Salvo(), autorizada_);
      // The file is removed so that the pass with six moves starts with an empty folder, which its
      // last check relies on.
      fs::remove(temporaria_.Path() / (nota_.chave + ".xml"));
    } else {
      EXPECT_FALSE(Mensagens().empty());
      EXPECT_TRUE(Simples().empty());
      EXPECT_TRUE(PastaVazia());
    }
  }
}

TEST_F(DownloadXML, CaptchaServiceFailuresAreShownAndNothingIsWritten) {
  // Signed but never authorised, under the key asked for.
  const inboundtest::TNotaAssinada forjada = inboundtest::Assinar(
      [&](nfe::TNFe& n) {
        inboundtest::NotaSimples(n, inboundtest::kFornecedor, inboundtest::kEmpresa, 701);
      },
      inboundtest::Certificados().fornecedor);
  const inboundtest::TNotaAssinada outra = inboundtest::NotaDe(inboundtest::kFornecedor, inboundtest::kEmpresa, 703);
  // The handler refers to this variable, so giving it a new value in the loop changes what the
  // stub answers without installing the handler again.
  fakes::TStubResponse resposta;
  Servico([&](const fakes::TStubRequest&) { return resposta; });
  struct Caso {
    const char* nome;
    fakes::TStubResponse resposta;
    std::vector<std::string> caixas;  // the boxes, each by its start
    bool reinicia;                    // back to the key
    size_t pedidos;                   // requests of the download step
  };
  // A count of 2 is the address step and one download: an answer with some content ends the
  // attempt and sends the operator back to the key. A count of 4 is the address step and three
  // downloads: empty or failed answers are tried again, and the captcha panel stays open
  // afterwards. A failed attempt shows its own box, so the 503 case expects three, while empty
  // answers show none.
  const Caso casos[] = {
      {"refused code", fakes::Reply(200, "OK", "[ERRO_CAPTCHA] Código inválido"), {"[ERRO_CAPTCHA] Código inválido"},
       true, 2},
      {"no note", fakes::Reply(200, "OK", "<html>manutencao</html>"), {"Erro ao baixar XML\r\nArquivo inválido"}, true, 2},
      {"forged", fakes::Reply(200, "OK", forjada.xml), {"Erro ao baixar XML\r\n" + inbound::kRecusaSemProtocolo}, true, 2},
      // A note of another key is not kept under the key asked for.
      {"another key", fakes::Reply(200, "OK", inboundtest::Autorizada(outra)),
       {"Erro ao baixar XML\r\n" + inbound::kRecusaOutraChave}, true, 2},
      {"empty answers", fakes::Reply(200, "OK", ""), {}, false, 4},
      {"failed answers", fakes::Reply(503, "Service Unavailable"),
       {"HTTP 503 Service Unavailable", "HTTP 503 Service Unavailable", "HTTP 503 Service Unavailable"}, false, 4},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    resposta = c.resposta;
    // Each case gets a window of its own because the case ends by closing it with Cancel.
    TfrmDownloadXML janela(Conn());
    janela.show();
    janela.rbSemCertificado->setChecked(true);
    Digitar(janela, nota_.chave);
    ASSERT_TRUE(janela.panelCaptcha->isVisible()) << (Mensagens().empty() ? "" : Mensagens().front());
    dialogos_.Clear();
    // Typing the key has already cost two requests, for the address and the picture. The count is
    // taken here so that only the download step is measured.
    const size_t antes = servico_.RequestCount();
    QTest::keyClicks(janela.edtCaptcha, "ABC");
    janela.btnBaixar->click();
    // Each step's address, then the download: three attempts when nothing useful came.
    EXPECT_EQ(servico_.RequestCount() - antes, c.pedidos);
    const std::vector<std::string> textos = Mensagens();
    ASSERT_EQ(textos.size(), c.caixas.size());
    for (size_t i = 0; i < textos.size(); ++i) EXPECT_EQ(textos[i].rfind(c.caixas[i], 0), 0u) << textos[i];
    EXPECT_EQ(janela.panelCaptcha->isVisible(), !c.reinicia);
    if (c.reinicia) {
      EXPECT_EQ(Memo(janela), "Digite a Chave de acesso");
    }
    EXPECT_FALSE(janela.TimerLimite->isActive());
    EXPECT_TRUE(PastaVazia());
    EXPECT_TRUE(janela.Arquivo.empty());
    janela.BtnCancel->click();
    EXPECT_EQ(janela.result(), QDialog::Rejected);
  }
}

TEST_F(DownloadXML, AnOldCaptchaANonSecureServiceAndNoServiceAskForTheKeyAgain) {
  Servico([](const fakes::TStubRequest&) { return fakes::Reply(200, "OK", ""); });
  TfrmDownloadXML janela(Conn());
  janela.show();
  janela.rbSemCertificado->setChecked(true);
  Digitar(janela, nota_.chave);
  ASSERT_TRUE(janela.panelCaptcha->isVisible());
  // The time limit passes.
  ASSERT_TRUE(QMetaObject::invokeMethod(janela.TimerLimite, "timeout", Qt::DirectConnection));
  EXPECT_FALSE(janela.panelCaptcha->isVisible());
  EXPECT_FALSE(janela.TimerLimite->isActive());
  EXPECT_EQ(Memo(janela), "Digite a Chave de acesso");
  EXPECT_TRUE(janela.meChaveAcesso->text().remove(' ').isEmpty());

  struct Caso {
    const char* nome;
    std::string endpoint, texto;
  };
  const Caso casos[] = {
      {"plain http", "http://127.0.0.1:1/services.php",
       "Erro ao obter imagem de código\r\nO serviço de download de XML deve usar https: "},
      {"not configured", "", "Erro ao obter imagem de código\r\nO serviço de download de XML não está configurado."},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    dialogos_.Clear();
    // The address is changed while the window stays open, so the setting has to be read again for
    // the next key. Neither of these addresses leads to a request to the stub.
    Set("InfoGeral", inbound::kChaveUrlDownload, c.endpoint);
    Digitar(janela, nota_.chave);
    ASSERT_EQ(Mensagens().size(), 1u);
    EXPECT_EQ(Mensagens()[0].rfind(c.texto, 0), 0u) << Mensagens()[0];
    EXPECT_EQ(dialogos_.Last().Flags, 16);
    EXPECT_FALSE(janela.panelCaptcha->isVisible());
  }
  // The endpoint naming a plain address: not followed.
  dialogos_.Clear();
  Set("InfoGeral", inbound::kChaveUrlDownload, servico_.BaseUrl() + "/services.php");
  servico_.SetHandler([](const fakes::TStubRequest&) { return fakes::Reply(200, "OK", "http://127.0.0.1:1/nfe.php"); });
  Digitar(janela, nota_.chave);
  ASSERT_EQ(Mensagens().size(), 1u);
  EXPECT_EQ(Mensagens()[0], "Erro ao obter imagem de código\r\nO serviço de download indicou um endereço sem https: "
                            "http://127.0.0.1:1/nfe.php");
  // Two requests for the first picture and one to the endpoint that named the plain address make
  // three. A fourth would mean that a refused address had been contacted.
  EXPECT_EQ(servico_.RequestCount(), 3u);
}

TEST_F(DownloadXML, TheImportWindowListsTheDownloadedNoteAndLocksTheFolder) {
  sim_.Distribute("procNFe_v4.00.xsd", autorizada_);
  TfrmImportarXML importar(Conn(), inboundtest::kEmpresa, 7);
  importar.show();
  bool viu = false;
  // The handler is set up before the click because the download window is modal: click() does not
  // return until that window has closed.
  WhenModal<TfrmDownloadXML>([&](TfrmDownloadXML* j) {
    ASSERT_NE(j, nullptr);
    viu = true;
    Digitar(*j, nota_.chave);
    // If the download did not close the window, it is closed here, since the modal loop would
    // otherwise keep the test waiting forever.
    if (j->isVisible()) j->BtnCancel->click();
  });
  importar.btnDownloadXML->click();
  EXPECT_TRUE(viu);
  EXPECT_TRUE(Mensagens().empty()) << Mensagens().front();
  EXPECT_EQ(importar.edtPasta->text().toStdString(), temporaria_.Path().string() + "/");
  ASSERT_EQ(importar.clbNotas->count(), 1);
  EXPECT_EQ(importar.clbNotas->item(0)->text().toStdString(), nota_.chave);
  EXPECT_EQ(importar.clbNotas->item(0)->checkState(), Qt::Checked);
  EXPECT_FALSE(importar.btnPasta->isEnabled());

  // Left with "Sair": the list stays empty.
  WhenModal<TfrmDownloadXML>([](TfrmDownloadXML* j) { j->BtnCancel->click(); });
  importar.btnDownloadXML->click();
  // A cancelled download does not keep the earlier result: the note listed before and its folder
  // both disappear.
  EXPECT_EQ(importar.clbNotas->count(), 0);
  EXPECT_EQ(importar.edtPasta->text(), "");
}

TEST_F(DownloadXML, TheRadarNamesANoteImportedAfterItsGridWasFilled) {
  Conn().ExecDirect("INSERT INTO nfe_radar (idNFeRadar, chDFe, xNome, dhEmi) VALUES (getId('nfe_radar'), '" +
                    nota_.chave + "', 'DISTRIBUIDORA NORTE LTDA', NOW())");
  // Committed so that the row does not depend on which connection the window reads through.
  Conn().Commit();
  TfrmRadarXML janela(Conn(), Emissor(nfe::toNFe, nfe::toDownload), inboundtest::kEmpresa, 7);
  // The grid is filled before the movement is inserted below, so what it shows is out of date by
  // the time the button is pressed. The import has to find the note in the database and not rely
  // on the grid.
  janela.Preparar();
  ASSERT_EQ(janela.grid->rowCount(), 1);
  // The folder import takes the note meanwhile.
  Conn().ExecDirect("INSERT INTO movimentacao (idMovimentacao, stMov, modoMov, tpNota, dtMovimentacao, dtEmissao, "
                    "docProprio, chaveNFe) VALUES (getId('movimentacao'), 'M', 'E', 'NFe', CURDATE(), CURDATE(), 'N', '" +
                    nota_.chave + "')");
  Conn().Commit();
  sim_.Distribute("procNFe_v4.00.xsd", autorizada_);
  dialogos_.Clear();
  // Queued ahead for the question "Deseja importar a XML?". The refusal comes after that yes, so
  // two messages are expected, and the window stays on its first page with no note loaded.
  dialogos_.QueueMensagem(IDYES);
  janela.grid->setCurrentCell(0, 0);
  janela.btnImportarXML->click();
  const std::vector<std::string> textos = Mensagens();
  ASSERT_EQ(textos.size(), 2u);
  EXPECT_EQ(textos[0], "Deseja importar a XML?");
  EXPECT_EQ(textos[1], "NFe já importada.");
  EXPECT_EQ(dialogos_.Last().Flags, 16);
  EXPECT_EQ(janela.lgBase->currentIndex(), 0);
  EXPECT_EQ(janela.Importacao().Count(), 0);
}

// An unconfirmed note is neither refused nor taken in silence: the list shows it with the reason
// after its key, and the import asks before it writes. The same window is answered first with no
// and then with yes.
TEST_F(DownloadXML, AFolderNoteSefazCouldNotConfirmIsMarkedAndImportedOnlyOnTheOperatorsWord) {
  inboundtest::BaseDeImportacao(Conn());
  const fs::path xmls = pasta_ / "xmls";
  GravarArquivoTexto(xmls / (nota_.chave + "-procNFe.xml"), autorizada_);
  // The consultation gets no answer.
  sim_.Fault(fakes::TSefazFault::Cut);
  TfrmImportarXML janela(Conn(), inboundtest::kEmpresa, 7);
  janela.show();
  dialogos_.QueuePasta(xmls.string());
  janela.btnPasta->click();
  EXPECT_TRUE(Mensagens().empty()) << Mensagens().front();
  ASSERT_EQ(janela.clbNotas->count(), 1);
  const std::string marcada = janela.clbNotas->item(0)->text().toStdString();
  EXPECT_EQ(marcada.rfind(nota_.chave + " (não confirmada pela SEFAZ: ", 0), 0u) << marcada;
  EXPECT_EQ(PedidosDe("NfeConsultaProtocolo").size(), 1u);

  // Checks the listed notes, as notes from a chosen folder start unchecked.
  janela.BitBtn1->click();
  janela.cbNatop->setCurrentIndex(janela.cbNatop->findText("[1]", Qt::MatchStartsWith));
  ASSERT_GT(janela.cbCFOP->count(), 0);
  janela.cbCFOP->setCurrentIndex(0);
  // Counts through a connection of its own, so it sees what has been committed and not what the
  // window's own transaction may still hold.
  auto movimentos = [this] {
    return inboundtest::Linhas(*Connect(), "SELECT COUNT(*) FROM movimentacao WHERE chaveNFe = '" + nota_.chave + "'");
  };
  // Asked first; "Não" writes nothing.
  dialogos_.QueueMensagem(IDNO);
  janela.BtnOk->click();
  ASSERT_EQ(Mensagens().size(), 1u);
  const std::string pergunta = Mensagens()[0];
  EXPECT_EQ(pergunta.rfind("As NF-e abaixo não foram confirmadas pela SEFAZ:\n" + nota_.chave +
                               ": não confirmada pela SEFAZ: ", 0),
            0u)
      << pergunta;
  EXPECT_NE(pergunta.find("\nImportar assim mesmo?"), std::string::npos) << pergunta;
  EXPECT_EQ(movimentos(), "0");

  // "Sim": the note goes in as a confirmed one does.
  dialogos_.QueueMensagem(IDYES);
  // Both handlers are armed before the clicks that need them: this one before BtnOk opens the
  // links form, and EscolherNaLista before btnAtribuir opens the look-up list. Each click blocks
  // until its dialog is closed.
  WhenModal<TfrmFornecedorProduto>([](TfrmFornecedorProduto* f) {
    ASSERT_NE(f, nullptr);
    f->grid->setCurrentCell(0, TfrmFornecedorProduto::colCodigo);
    EscolherNaLista("500");
    f->btnAtribuir->click();
    f->BtnOk->click();
  });
  janela.BtnOk->click();
  EXPECT_EQ(Mensagens().back(), "1 NFe(s) importada(s) com sucesso.");
  EXPECT_EQ(movimentos(), "1");
}

}  // namespace
