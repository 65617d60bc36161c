// The captcha dialogs of the CNPJ registry page and the CPF situation page against loopback stubs.
#include <gtest/gtest.h>

#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "base/dialogs.h"
#include "base/forms/edit_ex.h"
#include "support/modal.h"
#include "base/scripted_dialogs.h"
#include "fakes/http_stub.h"
#include "registry/forms/frm_consulta_cnpj.h"
#include "registry/forms/frm_consulta_cpf.h"

namespace {

std::string Png() {
  QImage imagem(40, 12, QImage::Format_RGB32);
  imagem.fill(Qt::white);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  imagem.save(&buffer, "PNG");
  return bytes.toStdString();
}

// Turns the PNG bytes into text that can sit inside a data URI, which is how the CPF page delivers
// its captcha.
std::string Base64(const std::string& bytes) {
  return QByteArray::fromStdString(bytes).toBase64().toStdString();
}

fakes::TStubResponse Html(const std::string& corpo) {
  return fakes::Reply(200, "OK", corpo, {{"Content-Type", "text/html; charset=utf-8"}});
}

// Writes each label in a font element and its value in a b element on the next line. The accented
// labels are UTF-8 bytes, which agrees with the charset that Html declares.
std::string Linhas(const std::vector<std::pair<std::string, std::string>>& rotulos) {
  std::string p = "<html><body>\n";
  for (const auto& [r, v] : rotulos) p += "<font>" + r + "</font>\n<b>" + v + "</b>\n";
  return p + "</body></html>";
}

// Gives each test its own TLS stub, used by both site addresses, so replies are queued in the
// order the dialog will ask for them. The scripted dialogs are declared before the provider scope
// because members are destroyed in reverse order: the scope has to end while they still exist.
class CaptchaDialogs : public ::testing::Test {
 protected:
  void SetUp() override {
    fakes::TStubOptions o;
    o.tls = true;
    stub = std::make_unique<fakes::THttpStub>(o);
    config.SiteCnpj = config.SiteCpf = stub->BaseUrl();
    config.ArquivoCA = stub->CaFile();
  }
  std::unique_ptr<fakes::THttpStub> stub;
  TConsultaWebConfig config;
  TScriptedDialogs dialogs;
  TDialogProviderScope escopo{dialogs};
};

TEST_F(CaptchaDialogs, TheCnpjDialogLoadsItsCaptchaAndGivesThePagesData) {
  stub->Enqueue(fakes::Reply(200, "OK", Png(), {{"Content-Type", "image/png"}, {"Set-Cookie", "s=1"}}));
  stub->Enqueue(Html(Linhas({{"NÚMERO DE INSCRIÇÃO", "11.222.333/0001-81"},
                             {"MATRIZ", "x"},
                             {"NOME EMPRESARIAL", "EMPRESA DA PAGINA"},
                             {"LOGRADOURO", "R UM"},
                             {"CEP", "01.310-100"},
                             {"MUNICÍPIO", "VILA TESTE"},
                             {"UF", "SP"},
                             {"SITUAÇÃO CADASTRAL", "ATIVA"}})));
  TfrmConsultaCnpj d(config);
  d.Cnpj = "11222333000181";
  bool imagem = false, vazioNaoPostou = false;
  // Registered before exec(), which blocks until the dialog closes. The lambda drives the dialog
  // from inside that modal loop and stores what can only be seen while it is open.
  WhenModal<TfrmConsultaCnpj>([&](TfrmConsultaCnpj* j) {
    // Armed by the showing; the test fires it.
    EXPECT_TRUE(j->Timer1->isActive());
    // Stopped so that the click below makes the only captcha request. A second one would use up
    // the page queued for the query and spoil the count of one.
    j->Timer1->stop();
    j->LabAtualizarCaptchaClick();
    imagem = !j->Image1->pixmap().isNull();
    j->BtnOk->click();  // empty captcha: nothing happens
    vazioNaoPostou = stub->RequestCount() == 1 && j->isVisible();
    QTest::keyClicks(j->EditCaptcha, "abc");
    j->BtnOk->click();
  });
  EXPECT_EQ(d.exec(), 1);
  EXPECT_TRUE(imagem);
  EXPECT_TRUE(vazioNaoPostou);
  // Request 0 fetched the image and request 1 is the query. The cookie set with the image has to
  // come back, after the dialog's own flag=1.
  EXPECT_EQ(stub->Requests()[1].Header("Cookie"), "flag=1; s=1");
  EXPECT_EQ(d.DadosCnpj.RazaoSocial, "EMPRESA DA PAGINA");
  // The page's 01.310-100 loses its dot and keeps its dash.
  EXPECT_EQ(d.DadosCnpj.Cep, "01310-100");
  EXPECT_EQ(d.DadosCnpj.Municipio, "VILA TESTE");
  EXPECT_EQ(d.DadosCnpj.CodPais, "1058");
  EXPECT_EQ(d.DadosCnpj.Pais, "Brasil");
  // The page does carry a registration number and ATIVA, yet these two fields stay empty in the
  // result.
  EXPECT_EQ(d.DadosCnpj.Status, "");
  EXPECT_EQ(d.DadosCnpj.Cnpj, "");
  EXPECT_EQ(d.DadosCnpj.CapitalSocial, Currency());
  EXPECT_EQ(d.DadosCnpj.DataSituacao, 0);
}

TEST_F(CaptchaDialogs, AFailedCnpjQueryIsShownAndTheDialogStaysOpenUntilLeft) {
  stub->Enqueue(fakes::Reply(200, "OK", Png(), {{"Content-Type", "image/png"}}));
  stub->Enqueue(Html("<html>Erro na Consulta</html>"));
  TfrmConsultaCnpj d(config);
  d.Cnpj = "11222333000181";
  bool aberto = false;
  WhenModal<TfrmConsultaCnpj>([&](TfrmConsultaCnpj* j) {
    j->Timer1->stop();
    j->LabAtualizarCaptchaClick();
    QTest::keyClicks(j->EditCaptcha, "abc");
    j->BtnOk->click();
    aberto = j->isVisible();
    j->cxButton1->click();
  });
  // Leaving through cxButton1 ends the dialog with 2, while a successful query ends it with 1.
  EXPECT_EQ(d.exec(), 2);
  EXPECT_TRUE(aberto);
  ASSERT_FALSE(dialogs.Calls().empty());
  EXPECT_EQ(dialogs.Last().Texto, "Erro na Consulta. Atualize o Captcha");
}

TEST_F(CaptchaDialogs, TheCpfDialogAsksForItsInputsAndLoadsANewCaptchaAfterEveryQuery) {
  const std::string pagina = "<html><img src=\"data:image/png;base64," + Base64(Png()) + "\"></html>";
  stub->Enqueue(Html(pagina));
  TfrmConsultaCPF d(config);
  d.Cpf = "52998224725";
  std::vector<std::string> mensagens;
  size_t pedidosAposFalha = 0;
  WhenModal<TfrmConsultaCPF>([&](TfrmConsultaCPF* j) {
    // The first captcha loads once the dialog is up.
    for (int i = 0; i < 200 && j->captcha->pixmap().isNull(); ++i) QApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_EQ(stub->RequestCount(), 1u);
    // Without a birth date the first click gives the first message; with the date but no captcha
    // the next click gives the second. Neither sends a request.
    j->btnConsultar->click();
    QTest::keyClicks(j->dtNascimento, "01021980");
    j->btnConsultar->click();
    for (const TDialogCall& c : dialogs.Calls()) mensagens.push_back(c.Texto);
    QTest::keyClicks(j->edtCaptcha, "ab");
    // The first answer is the request page again: no name.
    stub->Enqueue(Html("<html>nada</html>"));
    stub->Enqueue(Html(pagina));
    j->btnConsultar->click();
    // Three so far: the first page, the failed query and the reload that follows it.
    pedidosAposFalha = stub->RequestCount();
    stub->Enqueue(Html("<html>\nNome: <b>MARIA DA SILVA</b>\nData de Nascimento: 01/02/1980\n</html>"));
    stub->Enqueue(Html(pagina));
    QTest::keyClicks(j->edtCaptcha, "cd");
    j->btnConsultar->click();
    // Closes the dialog if the query did not, so that a failure cannot leave exec() waiting
    // forever.
    if (j->isVisible()) j->BtnCancel->click();
  });
  EXPECT_EQ(d.exec(), 1);
  ASSERT_GE(mensagens.size(), 2u);
  EXPECT_EQ(mensagens[0], "É necessario digitar a data de nascimento para fazer a consulta.");
  EXPECT_EQ(mensagens[1], "É necessario digitar o Captcha para fazer a consulta.");
  EXPECT_EQ(pedidosAposFalha, 3u);
  const std::vector<fakes::TStubRequest> pedidos = stub->Requests();
  // One load plus two queries, each followed by a reload: 1 + 2 * 2 = 5. Queries are therefore at
  // indexes 1 and 3, and the reload at 4 comes even after a success.
  ASSERT_EQ(pedidos.size(), 5u);
  // The captcha was typed as "ab" and is posted in upper case.
  EXPECT_NE(pedidos[1].body.find("txtTexto_captcha_serpro_gov_br=AB&"), std::string::npos) << pedidos[1].body;
  EXPECT_NE(pedidos[3].body.find("txtDataNascimento=01%2F02%2F1980"), std::string::npos);
  EXPECT_EQ(pedidos[4].method, "GET");
  EXPECT_EQ(d.DadosCPF.RazaoSocial, "MARIA DA SILVA");
  EXPECT_EQ(d.DadosCPF.DataNasc, "01/02/1980");
}

}  // namespace
