/*
 * Checks the PIX window from the code it shows to the payment state it reports. A static line
 * builds its code locally, while a dynamic one asks a provider over HTTPS, played here by a local
 * TLS stub, and keeps a record of the charge in pix_cobrancas. Preparar obtains and draws the
 * code; Execute does the same and then waits for the operator, whose key decides whether the line
 * counts as paid. QR images are read back by an external decoder, so the tests compare what a
 * customer would scan.
 */
#include "payments/forms/frm_pix.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QTest>
#include <QTimer>
#include <nlohmann/json.hpp>

#include "base/scripted_dialogs.h"
#include "database/program_state.h"
#include "fakes/http_stub.h"
#include "payments_forms_fixture.h"
#include "payments/pix.h"
#include "platform/crypto/secret_protection.h"
#include "support/temp_dir.h"

namespace {

// The stub returns this text as the dynamic code, and the tests expect it unchanged both in the
// decoded image and in the stored charge.
const char* const kCodigoDinamico =
    "00020101021226850014BR.GOV.BCB.PIX2563qr.provedor.example/v2/cobv/9d36b84fc70b478fb95c12729b90ca255204000053039865802BR5913Fulano de "
    "Tal6008BRASILIA62070503***6304";

class FrmPix : public PaymentFormsTest {
 protected:
  void SetUp() override {
    PaymentFormsTest::SetUp();
    if (HasFatalFailure()) return;
    // Keeps the key that protects stored secrets inside the test's temporary folder. It has to be
    // set before Provedor saves a password or secret.
    crypto::SetArquivoChaveSegredos((pasta / "segredos.chave").string());
    Exec("DELETE FROM empresa");
    Exec("INSERT INTO empresa (razaoSocial, nomeFantasia, cnpj, cidade) VALUES ('Fulano de Tal', 'F', '', 'BRASILIA')");
    Conn().Commit();
  }
  // A type of "E" asks for a static code; an empty type makes the window request a dynamic one
  // from the provider.
  static TFormaPgtoDto Linha(const std::string& tipoPix) {
    TFormaPgtoDto linha;
    linha.ChavePix = "123e4567-e12b-12d1-a456-426655440000";
    linha.Valor = Currency::Parse("10");
    linha.TipoPix = tipoPix;
    return linha;
  }
  // Saves the provider settings that a dynamic code needs; calling it again points the next window
  // at another address. The validity of 15 comes back as "minutos" in the request body.
  void Provedor(const std::string& endereco) {
    TConfigPix c;
    c.Usuario = "12345678000195";
    c.Senha = std::string(54, 's');
    c.ChaveSecreta = "segredo-do-teste";
    c.Endereco = endereco;
    c.Validade = 15;
    c.Mensagem = "Obrigado pela compra";
    GravarConfigPix(c, dm->FDConnection, true);
  }
  // Computes the expected hash directly with OpenSSL, apart from the code under test. The 32 bytes
  // of SHA-256 become 64 lower-case hex digits, high half first: a byte of 0x4a gives "4a".
  static std::string Hmac(const std::string& chave, const std::string& corpo) {
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    HMAC(EVP_sha256(), chave.data(), static_cast<int>(chave.size()),
         reinterpret_cast<const unsigned char*>(corpo.data()), corpo.size(), md, &n);
    static const char* const hex = "0123456789abcdef";
    std::string texto;
    for (unsigned int i = 0; i < n; ++i) texto += {hex[md[i] >> 4], hex[md[i] & 15]};
    return texto;
  }
  // Saves the label's picture and has zbarimg read it. If that program cannot be started the
  // output is empty, so the comparison in the calling test fails.
  std::string Decodificar(const QLabel& rotulo) {
    const QString arquivo = QString::fromStdString((pasta / "qr.png").string());
    rotulo.pixmap().save(arquivo, "PNG");
    QProcess leitor;
    leitor.start("zbarimg", {"--raw", "-q", arquivo});
    leitor.waitForFinished(-1);
    // zbarimg ends its output with a line break, which has to go before the text is compared.
    return QString::fromUtf8(leitor.readAllStandardOutput()).trimmed().toStdString();
  }

  testsupport::TempDir pasta;
};

TEST_F(FrmPix, AStaticLineWaitsForTheOperator) {
  TfrmPix janela;
  ASSERT_TRUE(janela.Preparar(Linha("E")));
  EXPECT_EQ(janela.windowTitle().toStdString(), "Pagamento PIX");
  EXPECT_EQ(janela.lblAviso->text().toStdString(), "Aguardando confirmação do operador...");
  // The window is never shown here, so isVisible would be false for each child; isVisibleTo tells
  // whether the label would appear along with its parent.
  EXPECT_TRUE(janela.lgAtalhos->isVisibleTo(&janela));
  EXPECT_EQ(janela.qrCode->pixmap().width(), 400);
  TPix pix(Linha("E"), Conn());
  EXPECT_EQ(Decodificar(*janela.qrCode), pix.PayLoadEstatico());
}

TEST_F(FrmPix, EnterIsPaidEscIsNotAndOtherKeysDoNothing) {
  const struct {
    Qt::Key tecla;
    bool fecha, pago;
  } casos[] = {
      {Qt::Key_Return, true, true}, {Qt::Key_Enter, true, true}, {Qt::Key_Escape, true, false},
      {Qt::Key_Space, false, false}, {Qt::Key_A, false, false},  {Qt::Key_F4, false, false},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(static_cast<int>(c.tecla));
    TfrmPix janela;
    ASSERT_TRUE(janela.Preparar(Linha("E")));
    janela.show();
    // The key goes to the QR label and not to the window itself, so it has to work when a child
    // receives it.
    QTest::keyClick(janela.qrCode, c.tecla);
    EXPECT_EQ(janela.isVisible(), !c.fecha);
    EXPECT_EQ(janela.Pago(), c.pago);
  }
  TfrmPix modal;
  // Execute blocks in its own event loop, so the key press is queued beforehand and fires once
  // that loop runs. Its return value has to agree with Pago: true after Return, false after Esc.
  QTimer::singleShot(0, &modal, [&] { QTest::keyClick(modal.qrCode, Qt::Key_Return); });
  EXPECT_TRUE(modal.Execute(Linha("E")));
  TfrmPix recusa;
  QTimer::singleShot(0, &recusa, [&] { QTest::keyClick(recusa.qrCode, Qt::Key_Escape); });
  EXPECT_FALSE(recusa.Execute(Linha("E")));
}

TEST_F(FrmPix, ADynamicCodeComesFromTheProviderWithAuthenticationAndHash) {
  fakes::TStubOptions opcoes;
  opcoes.tls = true;
  fakes::THttpStub stub(opcoes);
  // The extra slash checks how the address is joined: the request must still arrive at
  // "/api/v1/qrdinamico" and not with a doubled slash.
  Provedor(stub.BaseUrl() + "/");
  // The secrets are stored protected.
  EXPECT_EQ(Comitado("SELECT INSTR(valor, 'ssss') FROM configuracoes WHERE grupo = 'PIX' AND chave = 'SENHA'"), "0");
  EXPECT_EQ(Comitado("SELECT INSTR(valor, 'segredo') FROM configuracoes WHERE grupo = 'PIX' AND chave = 'CHAVESECRETA'"),
            "0");
  // Answers 401 unless the method, path, credentials and body hash all match, so a successful
  // Preparar proves the four at once.
  stub.SetHandler([](const fakes::TStubRequest& r) {
    fakes::TStubResponse resposta;
    // Basic authentication is the Base64 form of user, colon and password.
    const std::string esperado = "Basic " + QByteArray("12345678000195:" + QByteArray(54, 's')).toBase64().toStdString();
    if (r.method != "POST" || r.target != "/api/v1/qrdinamico" || r.Header("Authorization") != esperado ||
        r.Header("Json-Hash") != Hmac("segredo-do-teste", r.body)) {
      resposta.status = 401;
      resposta.reason = "Unauthorized";
      return resposta;
    }
    resposta.headers = {{"Content-Type", "application/json"}};
    resposta.body = nlohmann::json{{"data", {{"qrcode", kCodigoDinamico}}}}.dump();
    return resposta;
  });
  TfrmPix janela;
  // Gives the window the stub's own CA file, against which the stub's TLS certificate is checked.
  janela.CaProvedor = QString::fromStdString(stub.CaFile());
  ASSERT_TRUE(janela.Preparar(Linha(""))) << (dialogs.Calls().empty() ? "" : dialogs.Last().Texto);
  ASSERT_EQ(stub.RequestCount(), 1u);
  const fakes::TStubRequest pedido = stub.Requests()[0];
  // Compared byte for byte, since the hash covers the exact text sent. Values travel as strings,
  // and the amount of 10 is written with two decimals.
  EXPECT_EQ(pedido.body, R"({"valor":"10.00","minutos":"15","mensagem":"Obrigado pela compra"})");
  EXPECT_EQ(pedido.Header("Content-Type"), "application/json; charset=UTF-8");
  EXPECT_EQ(Decodificar(*janela.qrCode), kCodigoDinamico);
  // It can always be closed, and is confirmed as a static one.
  janela.show();
  QTest::keyClick(janela.qrCode, Qt::Key_Escape);
  EXPECT_FALSE(janela.isVisible());
  EXPECT_FALSE(janela.Pago());
}

TEST_F(FrmPix, WithoutADynamicCodeTheOperatorIsToldAndThePaymentIsNotPaid) {
  fakes::TStubOptions opcoes;
  opcoes.tls = true;
  fakes::THttpStub stub(opcoes);
  fakes::TStubResponse erro;
  erro.status = 500;
  erro.reason = "Internal Server Error";
  // Only one answer is queued, for the first case. The second address is refused for not being
  // https, and the third has nothing listening.
  stub.Enqueue(erro);
  const struct {
    const char* caso;
    std::string endereco;
    const char* motivo;
  } casos[] = {
      {"answer 500", stub.BaseUrl(), "não gerou"},
      {"plain http", "http://127.0.0.1:" + std::to_string(stub.Port()), "https://"},
      {"nothing listening", "https://127.0.0.1:1", "Falha na comunicação"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.caso);
    dialogs.Clear();
    Provedor(c.endereco);
    TfrmPix janela;
    janela.CaProvedor = QString::fromStdString(stub.CaFile());
    EXPECT_FALSE(janela.Execute(Linha("")));
    ASSERT_EQ(dialogs.CallsOf(TDialogCallKind::Mensagem).size(), 1u);
    // rfind with position 0 is a starts-with test: the message opens with the fixed sentence, and
    // the reason follows.
    EXPECT_EQ(dialogs.Last().Texto.rfind("Não foi possível gerar o QR Code PIX.\r", 0), 0u) << dialogs.Last().Texto;
    // The provider password must not show up in what the operator reads.
    EXPECT_EQ(dialogs.Last().Texto.find(std::string(54, 's')), std::string::npos);
    EXPECT_NE(dialogs.Last().Texto.find(c.motivo), std::string::npos) << dialogs.Last().Texto;
    EXPECT_EQ(stub.RequestCount(), 1u);  // only the first case reaches the provider
  }
}

// The dynamic charge is on record from before the request, then with the provider's QR text and the operator's
// answer, whichever key ends the window, so that a payment made after Esc can be traced to its sale.
TEST_F(FrmPix, ADynamicChargeIsKeptWithItsSaleWhateverTheOperatorAnswers) {
  fakes::TStubOptions opcoes;
  opcoes.tls = true;
  fakes::THttpStub stub(opcoes);
  Provedor(stub.BaseUrl());
  stub.SetHandler([](const fakes::TStubRequest&) {
    fakes::TStubResponse resposta;
    resposta.headers = {{"Content-Type", "application/json"}};
    resposta.body = nlohmann::json{{"data", {{"qrcode", kCodigoDinamico}}}}.dump();
    return resposta;
  });
  // The operator's name is taken from this global and stored with the charge, so it is set before
  // any window runs.
  NomeOperador = "MARIA";
  const struct {
    Qt::Key tecla;
    bool pago;
    const char* situacao;
  } casos[] = {{Qt::Key_Return, true, "C"}, {Qt::Key_Escape, false, "E"}};
  int64_t venda = 41;
  for (const auto& c : casos) {
    SCOPED_TRACE(c.situacao);
    TFormaPgtoDto linha = Linha("");
    linha.CodTipoPg = "17";
    TfrmPix janela;
    janela.CaProvedor = QString::fromStdString(stub.CaFile());
    // The counter is raised before use, so the two cases belong to sales 42 and 43, each with one
    // charge of its own.
    janela.IdVenda = ++venda;
    // Runs inside Execute, after the code has arrived and before any key: the row is then in state
    // G, and the key sent at the end moves it to C or E.
    QTimer::singleShot(0, &janela, [&] {
      // Shown to the customer: already on record, committed, before the operator answers.
      EXPECT_EQ(Comitado("SELECT CONCAT_WS('|', codTipoPg, valor, situacao, operador) FROM pix_cobrancas WHERE "
                         "idVenda = " + std::to_string(venda)),
                "17|10.0000|G|MARIA");
      QTest::keyClick(janela.qrCode, c.tecla);
    });
    EXPECT_EQ(janela.Execute(linha), c.pago);
    // The stub gives both sales the same code text, so the lookup below also needs the state to
    // find the right row.
    EXPECT_EQ(Comitado("SELECT situacao FROM pix_cobrancas WHERE idVenda = " + std::to_string(venda)), c.situacao);
    // The charge the provider names in its statement leads back to the sale.
    EXPECT_EQ(Comitado("SELECT idVenda FROM pix_cobrancas WHERE qrCode = '" + std::string(kCodigoDinamico) +
                       "' AND situacao = '" + c.situacao + "'"),
              std::to_string(venda));
  }
  // A request whose answer never comes stays on record as asked, with its sale and amount.
  Provedor("https://127.0.0.1:1");
  TfrmPix perdido;
  perdido.IdVenda = 99;
  // The row is written before the request goes out, so a failed connection leaves it in state P
  // with no code text.
  EXPECT_FALSE(perdido.Execute(Linha("")));
  EXPECT_EQ(Comitado("SELECT CONCAT_WS('|', situacao, valor, qrCode IS NULL) FROM pix_cobrancas WHERE idVenda = 99"),
            "P|10.0000|1");
  // A static code asks no provider and leaves no record.
  TfrmPix estatico;
  // A sale number is set here too, so the empty result comes from the static type and not from a
  // lack of sale.
  estatico.IdVenda = 100;
  ASSERT_TRUE(estatico.Preparar(Linha("E")));
  EXPECT_EQ(Comitado("SELECT COUNT(*) FROM pix_cobrancas WHERE idVenda = 100"), "0");
}

}  // namespace
