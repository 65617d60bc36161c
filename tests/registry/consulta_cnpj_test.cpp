// The CNPJ look-up against a loopback stub of the JSON service: the request, the fields read, the fallback to
// the captcha page and every failure in the result.
#include "registry/consulta_cnpj.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "dfe/validator.h"
#include "registry_fixture.h"
#include "support/format_settings_scope.h"

using namespace registrytest;
using fakes::THttpStub;
using fakes::TStubOptions;

namespace {

// Base answer that the tests queue as it is or copy and spoil in one key. A list of pairs that
// start with a string becomes a JSON object, so each entry must keep that shape. Names are in
// lower case so that upper-casing shows in the result, and the dates and the capital are text so
// that their parsing is put to the test.
nlohmann::json Empresa() {
  return {{"status", "OK"},
          {"situacao", "ativa"},
          {"data_situacao", "25/03/2005"},
          {"tipo", "matriz"},
          {"porte", "demais"},
          {"capital_social", "1500000.50"},
          {"nome", "empresa de teste ltda"},
          {"fantasia", "loja teste"},
          {"uf", "sp"},
          {"municipio", "vila teste"},
          {"bairro", "centro"},
          {"logradouro", "rua são joão"},
          {"numero", "12a"},
          {"complemento", "sala 3"},
          {"cep", "01.310-100"},
          {"telefone", "(11) 3333-4444"},
          {"email", "contato@teste.com.br"},
          {"abertura", "01/02/2000"},
          {"natureza_juridica", "206-2 - sociedade empresária limitada"},
          {"motivo_situacao", ""},
          {"situacao_especial", ""},
          {"data_situacao_especial", ""}};
}

class ConsultaCNPJ : public ConsultaWebTest {
 protected:
  // GoogleTest builds a new fixture for each test, so the queue and the request count start empty
  // there. Inside a loop they carry over from one pass to the next.
  THttpStub stub{registrytest::Tls()};
  int dialogos = 0;
  // Left false, the captcha handler acts like a user who cancels.
  bool dialogoConfirma = false;

  // Runs one whole look-up with a new component: points the settings at the stub, hooks up the
  // captcha handler and returns the result by value. The default number is punctuated on purpose,
  // so that the digits in the request path prove the punctuation was dropped.
  TResultadoConsultaCnpj Consultar(const std::string& cnpj = "11.222.333/0001-81", int timeOut = 30000) {
    ApontarPara(stub);
    TConsultaCNPJ consulta(Conn());
    consulta.Conectividade = &rede;
    consulta.TimeOut = timeOut;
    // Stands in for the captcha page. It returns before touching dados when cancelling, and on
    // confirming fills three fields, so whatever else the result holds was added by the component.
    consulta.DialogoCaptcha = [this](const TConsultaWebConfig&, const std::string& c, TDadosCnpj& dados) {
      ++dialogos;
      if (!dialogoConfirma) return false;
      dados.RazaoSocial = "DA PAGINA " + c;
      dados.Uf = "SP";
      dados.Municipio = "VILA TESTE";
      return true;
    };
    consulta.SetCNPJ(cnpj);
    TResultadoConsultaCnpj r;
    r.Clear();
    consulta.GetDados(r);
    return r;
  }
};

TEST_F(ConsultaCNPJ, AsksTheServiceWithItsHeadersAndReadsEveryField) {
  stub.Enqueue(Json(200, Empresa().dump()));
  const TResultadoConsultaCnpj r = Consultar();
  ASSERT_FALSE(r.HasError) << r.Mensage;
  // An assertion that stops the test, because indexing the request list below needs an entry.
  ASSERT_EQ(stub.RequestCount(), 1u);
  const fakes::TStubRequest pedido = stub.Requests()[0];
  EXPECT_EQ(pedido.method, "GET");
  EXPECT_EQ(pedido.target, "/v1/cnpj/11222333000181");
  EXPECT_EQ(pedido.Header("Accept"), "application/json, text/plain; q=0.9, text/html;q=0.8,");
  EXPECT_EQ(pedido.Header("Accept-Charset"), "UTF-8, *;q=0.8");
  // Header() gives back one value and could hide a header sent twice, hence the separate count.
  EXPECT_EQ(pedido.HeaderCount("Accept-Charset"), 1);
  EXPECT_EQ(pedido.Header("Content-Type"), "application/json");
  EXPECT_EQ(pedido.Header("Cache-Control"), "no-cache");
  EXPECT_EQ(pedido.Header("Pragma"), "no-cache");
  // Comparing six characters, dot included, accepts TLSv1.2 and TLSv1.3 alike; the lower limit has
  // its own test further down.
  EXPECT_EQ(pedido.tlsVersion.substr(0, 6), "TLSv1.");

  const TDadosCnpj& d = r.Value;
  EXPECT_EQ(r.Status, TStatusConsulta::OK);
  EXPECT_EQ(d.Status, "OK");
  EXPECT_EQ(d.Situacao, "ATIVA");
  EXPECT_EQ(d.Tipo, "MATRIZ");
  // Empresa() has no such key, so this value can come only from the number asked for, reduced to
  // its digits.
  EXPECT_EQ(d.Cnpj, "11222333000181");
  EXPECT_EQ(d.RazaoSocial, "EMPRESA DE TESTE LTDA");
  EXPECT_EQ(d.NomeFantasia, "LOJA TESTE");
  EXPECT_EQ(d.Logradouro, "RUA SÃO JOÃO");
  // Case is kept here, unlike in the names around it.
  EXPECT_EQ(d.Numero, "12a");
  EXPECT_EQ(d.Cep, "01.310-100");
  EXPECT_EQ(d.Email, "CONTATO@TESTE.COM.BR");
  EXPECT_EQ(d.NaturezaJuridica, "206-2 - SOCIEDADE EMPRESÁRIA LIMITADA");
  EXPECT_EQ(d.CodPais, "1058");
  EXPECT_EQ(d.Pais, "Brasil");
  // The answer carries no city code; it is found from the city name and the state, and the look-up
  // fails when that gives no single match.
  EXPECT_EQ(d.CodCidade, "3599991");
  EXPECT_EQ(d.DataSituacaoEspecial, 0);
  // On success the message holds the raw body. The comparison is stable because nlohmann::json
  // sorts its object keys, so two dumps of the same data are equal.
  EXPECT_EQ(r.Mensage, Empresa().dump());
}

// Guards against parsing with the global settings. Read month first, 25/03/2005 has no month 25
// and 01/02/2000 would silently become 2 January; with a Brazilian decimal comma, the dot in
// 1500000.50 would count as a thousands separator.
TEST_F(ConsultaCNPJ, DatesAndCapitalReadTheSameUnderEveryFormatSetting) {
  // The system's own settings are copied here, before a Scoped object replaces the current ones.
  const TFormatSettings formatos[] = {testformat::Brazilian(), testformat::American(), CopiarFormatoSistema()};
  for (const TFormatSettings& formato : formatos) {
    testformat::Scoped escopo(formato);
    // One answer per pass, since each look-up sends one request.
    stub.Enqueue(Json(200, Empresa().dump()));
    const TResultadoConsultaCnpj r = Consultar();
    ASSERT_FALSE(r.HasError) << r.Mensage;
    EXPECT_EQ(r.Value.DataSituacao, EncodeDate(2005, 3, 25)) << formato.ShortDateFormat;
    EXPECT_EQ(r.Value.Abertura, EncodeDate(2000, 2, 1)) << formato.ShortDateFormat;
    EXPECT_EQ(r.Value.CapitalSocial, Currency::Parse("1500000.50")) << formato.ShortDateFormat;
  }
}

struct TFalha {
  const char* nome;
  int status;
  std::string corpo;
  // True switches the network off and queues no answer.
  bool semRede;
  std::string municipio;
  int dialogosEsperados;
  // Empty means that the text is not compared whole; it must then contain the name of the missing
  // key, porte.
  std::string mensagem;
};

// Two kinds of failure part ways here. A 429 or a body that is no JSON opens the captcha page,
// which cancels because dialogoConfirma stays false; a readable answer with an error, an unknown
// city or a missing key ends at once with its own message.
TEST_F(ConsultaCNPJ, EveryFailureComesBackInTheResult) {
  nlohmann::json ausente = Empresa();
  ausente["municipio"] = "lugar nenhum";
  nlohmann::json dupla = Empresa();
  dupla["uf"] = "zz";
  dupla["municipio"] = "cidade dupla";
  nlohmann::json semChave = Empresa();
  semChave.erase("porte");
  const TFalha casos[] = {
      {"status ERROR", 200, R"({"status":"ERROR","message":"CNPJ rejeitado pela Receita"})", false, "", 0,
       "CNPJ rejeitado pela Receita"},
      {"429", 429, "Too many requests", false, "", 1, "Consulta cancelada"},
      {"no JSON", 200, "<html>erro</html>", false, "", 1, "Consulta cancelada"},
      {"no network", 200, Empresa().dump(), true, "", 0, "Sem internet"},
      {"city absent", 200, ausente.dump(), false, "", 0,
       "Não foi possivel obter o código da cidade LUGAR NENHUM - SP"},
      {"city twice", 200, dupla.dump(), false, "", 0, "Não foi possivel obter o código da cidade CIDADE DUPLA - ZZ"},
      {"missing key", 200, semChave.dump(), false, "", 0, ""},
  };
  for (const TFalha& caso : casos) {
    SCOPED_TRACE(caso.nome);
    // All rows share one fixture, so the counter has to restart for each.
    dialogos = 0;
    rede.Ligada = !caso.semRede;
    const size_t antes = stub.RequestCount();
    // An answer queued without a network would stay unread and be served to the next row.
    if (!caso.semRede) stub.Enqueue(Json(caso.status, caso.corpo));
    const TResultadoConsultaCnpj r = Consultar();
    EXPECT_TRUE(r.HasError);
    EXPECT_EQ(r.Status, TStatusConsulta::SemDados);
    EXPECT_EQ(dialogos, caso.dialogosEsperados);
    if (caso.mensagem.empty()) EXPECT_NE(r.Mensage.find("porte"), std::string::npos) << r.Mensage;
    else EXPECT_EQ(r.Mensage, caso.mensagem);
    EXPECT_EQ(stub.RequestCount() - antes, caso.semRede ? 0u : 1u);
  }
}

// After a 429 the confirmed page supplies the company. The city and country codes are still filled
// in, from VILA TESTE and SP, while Status and Mensage end up empty, so nothing of the refused
// answer is left over.
TEST_F(ConsultaCNPJ, TheCaptchaPageReplacesTheWholeResult) {
  dialogoConfirma = true;
  stub.Enqueue(Json(429, "Too many requests"));
  const TResultadoConsultaCnpj r = Consultar();
  ASSERT_FALSE(r.HasError) << r.Mensage;
  EXPECT_EQ(dialogos, 1);
  EXPECT_EQ(r.Status, TStatusConsulta::OK);
  EXPECT_EQ(r.Value.RazaoSocial, "DA PAGINA 11222333000181");
  EXPECT_EQ(r.Value.CodCidade, "3599991");
  EXPECT_EQ(r.Value.CodPais, "1058");
  EXPECT_EQ(r.Value.Status, "");
  EXPECT_EQ(r.Mensage, "");
}

// The stub holds the connection for up to 5000 ms while the look-up is given 300, so the client
// gives up first. The text must equal the constant exactly, since callers compare it.
TEST_F(ConsultaCNPJ, ATimeOutGivesTheTextTheFormsCompare) {
  fakes::TStubResponse pendurada;
  pendurada.hang = true;
  pendurada.hangLimitMs = 5000;
  stub.Enqueue(pendurada);
  const TResultadoConsultaCnpj r = Consultar("11222333000181", 300);
  EXPECT_TRUE(r.HasError);
  EXPECT_EQ(r.Mensage, kTempoLimiteConsultaCnpj);
}

TEST_F(ConsultaCNPJ, TlsBelowTheFloorOrAStrangeCertificateFails) {
  for (const TStubOptions& opcoes : {registrytest::Tls(false, 0x0301),
                              registrytest::Tls(true)}) {
    // A stub of its own, because the TLS options are fixed at construction and the fixture's stub
    // has the normal ones. Being declared before the component, it also outlives it.
    THttpStub outro(opcoes);
    // The handler would answer correctly, so an error can come only from the handshake; the zero
    // request count at the end confirms that no request got through.
    outro.SetHandler([](const fakes::TStubRequest&) { return Json(200, Empresa().dump()); });
    ApontarPara(outro);
    TConsultaCNPJ consulta(Conn());
    consulta.Conectividade = &rede;
    consulta.SetCNPJ("11222333000181");
    TResultadoConsultaCnpj r;
    consulta.GetDados(r);
    EXPECT_TRUE(r.HasError);
    EXPECT_NE(r.Mensage.find("Erro HTTP"), std::string::npos) << r.Mensage;
    EXPECT_EQ(outro.RequestCount(), 0u);
  }
}

// The order matters: the first half needs the address still unset, and Consultar() sets it. The
// second half changes the last check digit from 81 to 82, so the number is refused before a
// request is sent.
TEST_F(ConsultaCNPJ, AnInvalidCnpjOrNoAddressAsksNothing) {
  TConsultaCNPJ consulta(Conn());
  consulta.Conectividade = &rede;
  consulta.SetCNPJ("11222333000181");
  TResultadoConsultaCnpj r;
  consulta.GetDados(r);
  EXPECT_TRUE(r.HasError);
  EXPECT_NE(r.Mensage.find("CONSULTAWEB/URLCNPJ"), std::string::npos);

  const TResultadoConsultaCnpj invalido = Consultar("11.222.333/0001-82");
  EXPECT_TRUE(invalido.HasError);
  EXPECT_EQ(invalido.Mensage, ValidaCNPJ("11222333000182"));
  // Without this, two empty texts would satisfy the comparison above.
  EXPECT_FALSE(invalido.Mensage.empty());
  EXPECT_EQ(stub.RequestCount(), 0u);
}

}  // namespace
