// The federal CPF situation page against a loopback stub: the captcha out of its data URI, the encoded query
// body, the same-line labels and the error texts.
#include "registry/dazo_consulta_cpf.h"

#include <gtest/gtest.h>

#include "fakes/http_stub.h"
#include "registry_fixture.h"

using fakes::THttpStub;
using fakes::TStubOptions;
using registrytest::Html;

namespace {

// Label and value share a line here, each pair in a span of its own. The issue time is the odd
// one: its value runs on after the closing bold tag, so it has to be read to the end of the line.
std::string PaginaCpf() {
  return "<html><body>\n<span>No do CPF: <b>529.982.247-25</b></span><br>\n"
         "<span>Nome: <b>MARIA  DA SILVA</b></span><br>\n"
         "<span>Data de Nascimento: <b>01/02/1980</b></span><br>\n"
         "<span>Situação Cadastral: <b>REGULAR</b></span><br>\n"
         "<span>Data da Inscrição: <b>10/10/1998</b></span><br>\n"
         "<span>Digito Verificador: <b>00</b></span><br>\n"
         "<span>Comprovante emitido às: <b>10:20:30</b> do dia 17/12/2026</span><br>\n"
         "<span>Código de controle do comprovante: <b>ABCD.1234.EF56</b></span>\n</body></html>";
}

class ConsultaPaginaCPF : public ::testing::Test {
 protected:
  THttpStub stub{registrytest::Tls()};
  TDAZoConsultaCPF c;
  void SetUp() override {
    // Set before any request, so that the client reaches the stub and can check its certificate.
    c.Site = stub.BaseUrl();
    c.HTTPSend().Settings().caFile = stub.CaFile();
  }
};

TEST_F(ConsultaPaginaCPF, TheCaptchaComesFromTheDataUriWithItsFirstAmpRemoved) {
  // Taking amp; out of QUJDamp;REVG leaves QUJDREVG, which decodes in two groups of four: QUJD to
  // ABC and REVG to DEF. With those letters left in, the base64 text would be broken.
  stub.Enqueue(Html("<html><body><img id=\"imgCaptcha\" src=\"data:image/png;base64,QUJDamp;REVG\">\n</body></html>",
                    {{"Set-Cookie", "sessao=77"}}));
  EXPECT_EQ(c.Captcha(), "ABCDEF");
  EXPECT_EQ(stub.Requests()[0].target, "/Servicos/CPF/ConsultaSituacao/ConsultaPublicaSonoro.asp");

  stub.Enqueue(Html(PaginaCpf()));
  // The captcha text holds the two characters that separate form fields. After trimming it must
  // travel as A%26B%3DC, or the server would see an extra field B. The slashes of the date become
  // %2F for the same body.
  ASSERT_TRUE(c.Consulta("52998224725", "01/02/1980", " A&B=C ", true));
  // Index 1 relies on the captcha page having been the first request.
  const fakes::TStubRequest post = stub.Requests()[1];
  EXPECT_EQ(post.target, "/Servicos/CPF/ConsultaSituacao/ConsultaPublicaExibir.asp");
  EXPECT_EQ(post.body,
            "TxtCPF=52998224725&txtDataNascimento=01%2F02%2F1980&txtToken_captcha_serpro_gov_br="
            "&txtTexto_captcha_serpro_gov_br=A%26B%3DC&Enviar=Consultar");
  EXPECT_EQ(post.Header("Content-Type"), "application/x-www-form-urlencoded");
  // The cookie set with the captcha page ties the query to that captcha, and nothing is added to
  // it.
  EXPECT_EQ(post.Header("Cookie"), "sessao=77");

  EXPECT_EQ(c.CPF, "529.982.247-25");
  EXPECT_EQ(c.Nome, "MARIA DA SILVA");
  EXPECT_EQ(c.DataNascimento, "01/02/1980");
  EXPECT_EQ(c.Situacao, "REGULAR");
  EXPECT_EQ(c.DataInscricao, "10/10/1998");
  // Taken from the page as it stands, not worked out from the number, whose own check digits are
  // 25.
  EXPECT_EQ(c.DigitoVerificador, "00");
  EXPECT_EQ(c.Emissao, "10:20:30 do dia 17/12/2026");
  EXPECT_EQ(c.CodCtrlControle, "ABCD.1234.EF56");
}

TEST_F(ConsultaPaginaCPF, ErrorTextsRaiseTheirMessages) {
  // The birth date message takes both halves of its sentence, the opening words and the word after
  // the date. With the opening alone the page counts as one without data, like a page with no
  // known text.
  const std::pair<std::string, std::string> casos[] = {
      {"Os caracteres da imagem não foram preenchidos corretamente", "Os caracteres da imagem não foram preenchidos corretamente."},
      {"O número do CPF não é válido. Verifique se o mesmo foi digitado corretamente.",
       "O número do CPF não é válido. Verifique se o mesmo foi digitado corretamente."},
      {"Não existe no Cadastro de Pessoas Jurídicas o número de CPF informado. Verifique se o mesmo foi digitado "
       "corretamente.",
       "Não existe no Cadastro de Pessoas Jurídicas o número de CPF informado. Verifique se o mesmo foi digitado "
       "corretamente."},
      {"a. No momento não podemos atender a sua solicitação. Por favor tente mais tarde.",
       "Erro no site da receita federal. Tente mais tarde."},
      {"<p>Data de nascimento informada <b>01/02/1981</b> está divergente.</p>",
       "Data de nascimento divergente da base da Receita Federal."},
      {"<p>Data de nascimento informada</p>", "Não foi possível obter os dados."},
      {"<p>Nada aqui</p>", "Não foi possível obter os dados."},
  };
  for (const auto& [pagina, mensagem] : casos) {
    // A single page is queued for each case, so the message has to come from the first answer.
    stub.Enqueue(Html("<html><body>\n" + pagina + "\n</body></html>"));
    try {
      c.Consulta("52998224725", "01/02/1980", "X", false);
      ADD_FAILURE() << "no error for " << mensagem;
    } catch (const EDAZoConsultaCPFException& e) {
      EXPECT_EQ(std::string(e.what()), mensagem);
    }
  }
}

TEST_F(ConsultaPaginaCPF, AnInvalidCpfAndAFailedCaptchaPage) {
  // For 529.982.247 the weighted sums are 295 and 347, which leave 9 and 6 modulo 11 and give the
  // check digits 2 and 5. Ending in 26, the number is refused locally, as the request count shows.
  EXPECT_THROW(c.Consulta("529.982.247-26", "01/02/1980", "X", false), EDAZoConsultaCPFException);
  EXPECT_EQ(stub.RequestCount(), 0u);
  stub.Enqueue(fakes::Reply(503, "Indisponivel"));
  try {
    c.Captcha();
    ADD_FAILURE();
  } catch (const EDAZoConsultaCPFException& e) {
    // Two headings stand before the status: the captcha sits inside a page, so a failure to get
    // that page is reported within the failure to get the image. Only the start of the text is
    // compared.
    EXPECT_EQ(std::string(e.what()).rfind("Erro na hora de fazer o download da imagem do captcha.\r\nErro na hora de "
                                          "obter a URL do captcha.\r\nErro HTTP: 503",
                                          0),
              0u)
        << e.what();
  }
}

}  // namespace
