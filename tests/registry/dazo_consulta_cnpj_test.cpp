// The federal registry page of a CNPJ against a loopback stub: the captcha with its cookies, the query post,
// the label rule and the error texts.
#include "registry/dazo_consulta_cnpj.h"

#include <gtest/gtest.h>

#include <sstream>

#include "fakes/http_stub.h"
#include "registry_fixture.h"

using fakes::THttpStub;
using fakes::TStubOptions;
using registrytest::Html;

namespace {

// The newline after the label puts the value on the next line of the page, so a reader has to
// cross a line break to get from one to the other.
std::string Rotulo(const std::string& rotulo, const std::string& valor) {
  return "<tr><td><font size=\"1\">" + rotulo + "</font>\n<br><b>" + valor + "</b></td></tr>\n";
}

// A result page; the secondary activities close it, as the label rule reads them to the end.
std::string PaginaResultado(bool comEmail = true) {
  std::string p = "<html><head><title>Comprovante</title></head><body><table>\n";
  // MATRIZ has no label of its own: it follows the row of the number as bare bold text, and the
  // first test expects it in EmpresaTipo.
  p += Rotulo("NÚMERO DE INSCRIÇÃO", "11.222.333/0001-81") + "<b>MATRIZ</b>\n";
  p += Rotulo("DATA DE ABERTURA", "01/02/2000");
  p += Rotulo("NOME EMPRESARIAL", "EMPRESA  DE   TESTE LTDA");
  // The entity must come out as an ordinary blank, LOJA TESTE, just as the runs of blanks in the
  // company name above shrink to one.
  p += Rotulo("TÍTULO DO ESTABELECIMENTO (NOME DE FANTASIA)", "LOJA&nbsp;TESTE");
  p += Rotulo("PORTE", "DEMAIS");
  p += Rotulo("CÓDIGO E DESCRIÇÃO DA ATIVIDADE ECONÔMICA PRINCIPAL", "47.51-2-01 - Comércio varejista");
  p += Rotulo("CÓDIGO E DESCRIÇÃO DA NATUREZA JURÍDICA", "206-2 - Sociedade Empresária Limitada");
  p += Rotulo("LOGRADOURO", "R AUGUSTA");
  p += Rotulo("NÚMERO", "1500");
  p += Rotulo("COMPLEMENTO", "SALA 3");
  p += Rotulo("CEP", "01.310-100");
  p += Rotulo("BAIRRO/DISTRITO", "CONSOLACAO");
  // The leading asterisks have to go from the city, while a value made of nothing but asterisks,
  // as in the EFR row below, is kept whole.
  p += Rotulo("MUNICÍPIO", "**SAO PAULO");
  p += Rotulo("UF", "SP");
  // Without an address the label stays but no bold value follows it, so the next bold text is
  // already the telephone. A reader that simply took the next value would store the phone as the
  // e-mail.
  if (comEmail) p += Rotulo("ENDEREÇO ELETRÔNICO", "CONTATO@TESTE.COM.BR");
  else p += "<tr><td><font>ENDEREÇO ELETRÔNICO</font></td></tr>\n";
  p += Rotulo("TELEFONE", "(11) 3333-4444");
  p += Rotulo("ENTE FEDERATIVO RESPONSÁVEL (EFR)", "*****");
  p += Rotulo("SITUAÇÃO CADASTRAL", "ATIVA");
  p += Rotulo("DATA DA SITUAÇÃO CADASTRAL", "25/03/2005");
  p += Rotulo("MOTIVO DE SITUAÇÃO CADASTRAL", "SEM MOTIVO");
  p += Rotulo("CÓDIGO E DESCRIÇÃO DAS ATIVIDADES ECONÔMICAS SECUNDÁRIAS", "47.52-1-00 - Comércio   de telefones");
  // The second activity carries no label, so it is reached by reading on from the first one.
  p += "<b>47.53-9-00 - Comércio de eletrodomésticos</b>\n</table></body></html>";
  return p;
}

const char* const kPaginaPedido =
    "<html><body>Captcha Sonoro\nDigite o número de CNPJ da empresa e clique em Consultar</body></html>";

class ConsultaPaginaCNPJ : public ::testing::Test {
 protected:
  // Declared before the client, so the stub is built first and outlives it.
  THttpStub stub{registrytest::Tls()};
  TDAZoConsultaCNPJ c;
  void SetUp() override {
    // Both settings must be in place before the first request: the address leads the client to the
    // stub, and the CA file lets it check the stub's certificate.
    c.Site = stub.BaseUrl();
    c.HTTPSend().Settings().caFile = stub.CaFile();
  }
};

// The stub hands out its replies in queue order, so the image has to be fetched before the query
// is made. The same client object carries the cookie from the first exchange into the second.
TEST_F(ConsultaPaginaCNPJ, TheCaptchaCookiesGoWithTheQueryPostAndThePageIsReadByItsLabels) {
  // The hex escape ends before the P, which is no hex digit, so the string has ten bytes: one from
  // the escape and nine from the text after it.
  stub.Enqueue(fakes::Reply(200, "OK", std::string("\x89PNG-bytes", 10),
                            {{"Content-Type", "image/png"}, {"Set-Cookie", "ASPSESSIONID=abc123; path=/"}}));
  stub.Enqueue(Html(PaginaResultado()));
  std::ostringstream imagem;
  c.Captcha(imagem);
  EXPECT_EQ(imagem.str(), std::string("\x89PNG-bytes", 10));
  // The number goes in with its punctuation and the captcha with blanks around it. The body
  // expected below holds 11222333000181 and ab12C: digits alone, and the captcha trimmed with its
  // letter case kept.
  ASSERT_TRUE(c.Consulta("11.222.333/0001-81", "  ab12C ", true));

  // Fatal on purpose: the second request is read by index further down.
  ASSERT_EQ(stub.RequestCount(), 2u);
  EXPECT_EQ(stub.Requests()[0].target, "/Servicos/cnpjreva/captcha/gerarCaptcha.asp");
  const fakes::TStubRequest post = stub.Requests()[1];
  EXPECT_EQ(post.method, "POST");
  EXPECT_EQ(post.target, "/Servicos/cnpjreva/valida.asp");
  EXPECT_EQ(post.body, "origem=comprovante&cnpj=11222333000181&txtTexto_captcha_serpro_gov_br=ab12C&search_type=cnpj");
  EXPECT_EQ(post.Header("Content-Type"), "application/x-www-form-urlencoded");
  // The path attribute of the stored cookie is not sent back, and flag=1 is added after the
  // session cookie.
  EXPECT_EQ(post.Header("Cookie"), "ASPSESSIONID=abc123; flag=1");
  EXPECT_EQ(post.Header("Referer"),
            "http://127.0.0.1:" + std::to_string(stub.Port()) + "/Servicos/cnpjreva/Cnpjreva_Solicitacao_CS.asp");

  EXPECT_EQ(c.CNPJ, "11.222.333/0001-81");
  EXPECT_EQ(c.EmpresaTipo, "MATRIZ");
  // Dates are read day first: 01/02/2000 is 1 February, where a month-first reading would give 2
  // January.
  EXPECT_EQ(c.Abertura, EncodeDate(2000, 2, 1));
  EXPECT_EQ(c.RazaoSocial, "EMPRESA DE TESTE LTDA");
  EXPECT_EQ(c.Fantasia, "LOJA TESTE");
  EXPECT_EQ(c.Porte, "DEMAIS");
  EXPECT_EQ(c.CNAE1, "47.51-2-01 - Comércio varejista");
  EXPECT_EQ(c.NaturezaJuridica, "206-2 - Sociedade Empresária Limitada");
  EXPECT_EQ(c.Endereco, "R AUGUSTA");
  EXPECT_EQ(c.Numero, "1500");
  EXPECT_EQ(c.Complemento, "SALA 3");
  // The dot of 01.310-100 is dropped and the hyphen stays.
  EXPECT_EQ(c.CEP, "01310-100");
  EXPECT_EQ(c.Bairro, "CONSOLACAO");
  EXPECT_EQ(c.Cidade, "SAO PAULO");
  EXPECT_EQ(c.UF, "SP");
  EXPECT_EQ(c.EndEletronico, "CONTATO@TESTE.COM.BR");
  EXPECT_EQ(c.Telefone, "(11) 3333-4444");
  EXPECT_EQ(c.EFR, "*****");
  EXPECT_EQ(c.Situacao, "ATIVA");
  EXPECT_EQ(c.DataSituacao, EncodeDate(2005, 3, 25));
  EXPECT_EQ(c.MotivoSituacaoCad, "SEM MOTIVO");
  // One label yields two entries, in page order, each with its runs of blanks reduced to one.
  EXPECT_EQ(c.CNAE2, (std::vector<std::string>{"47.52-1-00 - Comércio de telefones",
                                                "47.53-9-00 - Comércio de eletrodomésticos"}));
}

TEST_F(ConsultaPaginaCNPJ, WithoutAnEmailLineThePhoneIsStillRead) {
  stub.Enqueue(Html(PaginaResultado(false)));
  // The number is accepted as bare digits too, and no captcha was fetched beforehand.
  ASSERT_TRUE(c.Consulta("11222333000181", "x", false));
  EXPECT_EQ(c.EndEletronico, "");
  EXPECT_EQ(c.Telefone, "(11) 3333-4444");
}

TEST_F(ConsultaPaginaCNPJ, ErrorTextsRaiseTheirMessages) {
  // Each pair is the text on the page and the message expected from it. Some site texts come
  // through word for word, others are replaced or extended by a message of the class.
  const std::pair<std::string, std::string> casos[] = {
      {"Imagem com os caracteres anti robô inválida", "Catpcha errado."},
      {"Erro na Consulta", "Erro na Consulta. Atualize o Captcha"},
      {"Não existe no Cadastro de Pessoas Jurídicas o número de CNPJ informado. Verifique se o mesmo foi digitado "
       "corretamente.",
       "Não existe no Cadastro de Pessoas Jurídicas o número de CNPJ informado. Verifique se o mesmo foi digitado "
       "corretamente."},
      {"a. No momento não podemos atender a sua solicitação. Por favor tente mais tarde.",
       "Erro no site da receita federal. Tente mais tarde."},
      // A page that ends on a label reads an empty value: no name.
      {"<b>NOME EMPRESARIAL</b>", "Não foi possível obter os dados."},
  };
  // One reply is queued for each case and the same client goes through them all, so an error must
  // neither ask for another page nor spoil the next query.
  for (const auto& [pagina, mensagem] : casos) {
    stub.Enqueue(Html("<html><body>\n" + pagina + "\n</body></html>"));
    try {
      c.Consulta("11222333000181", "x", true);
      ADD_FAILURE() << "no error for " << mensagem;
    } catch (const EDAZoConsultaCNPJException& e) {
      EXPECT_EQ(std::string(e.what()), mensagem);
    }
  }
}

TEST_F(ConsultaPaginaCNPJ, TheRequestPageIsPostedAtMostThreeTimes) {
  for (int i = 0; i < 3; ++i) stub.Enqueue(Html(kPaginaPedido));
  // The inner handler checks the text and throws again, so that EXPECT_THROW can still see the
  // type.
  EXPECT_THROW(
      {
        try {
          c.Consulta("11222333000181", "x", true);
        } catch (const EDAZoConsultaCNPJException& e) {
          EXPECT_STREQ(e.what(), "Não foi possível obter os dados.");
          throw;
        }
      },
      EDAZoConsultaCNPJException);
  EXPECT_EQ(stub.RequestCount(), 3u);

  // The request page once, then the result.
  stub.Enqueue(Html(kPaginaPedido));
  stub.Enqueue(Html(PaginaResultado()));
  EXPECT_TRUE(c.Consulta("11222333000181", "x", true));
  // The count runs on from the first query: three posts there and two here make five.
  EXPECT_EQ(stub.RequestCount(), 5u);
}

TEST_F(ConsultaPaginaCNPJ, AnInvalidCnpjIsRefusedBeforeAnyRequestAndHttpFailuresRaise) {
  // The check digits of 11.222.333/0001 are 81: the weighted sums are 102 and 120, which leave 3
  // and 10 modulo 11, hence 8 and 1. Ending in 82, the number fails on the last digit.
  EXPECT_THROW(c.Consulta("11.222.333/0001-82", "x", true), EDAZoConsultaCNPJException);
  EXPECT_EQ(stub.RequestCount(), 0u);
  stub.Enqueue(fakes::Reply(500, "Erro"));
  try {
    c.Captcha();
    ADD_FAILURE();
  } catch (const EDAZoConsultaCNPJException& e) {
    // Searching backwards from position 0 can match only at the start, so this tests the prefix
    // and leaves the rest of the message open.
    EXPECT_EQ(std::string(e.what()).rfind("Erro na hora de fazer o download da imagem do captcha.\r\nErro HTTP: 500", 0),
              0u)
        << e.what();
  }
}

}  // namespace
