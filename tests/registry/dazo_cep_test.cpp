// The postal-code component against loopback stubs of each service: the requests it builds, the answers it
// reads, and its refusals.
#include "registry/dazo_cep.h"

#include <gtest/gtest.h>

#include "fakes/http_stub.h"
#include "registry_fixture.h"

using fakes::THttpStub;
using fakes::TStubOptions;
using W = TDAZoCEPWebService;

namespace {

// Success reply with a selectable content type, since the services answer in plain text, CSV, XML
// or JSON.
fakes::TStubResponse Texto(const std::string& corpo, const std::string& tipo = "text/plain; charset=utf-8") {
  return fakes::Reply(200, "OK", corpo, {{"Content-Type", tipo}});
}

// Each test gets its own stub and component. Members are destroyed in reverse order, so the
// component goes before the stub it talks to.
class CEP : public ::testing::Test {
 protected:
  THttpStub stub{registrytest::Tls()};
  TDAZoCEP cep;
  int eventos = 0;
  void SetUp() override {
    // The stub serves TLS with a certificate of its own, so the client has to be given the
    // matching CA file or the connection would be refused.
    cep.HTTPSend().Settings().caFile = stub.CaFile();
    cep.OnBuscaEfetuada = [this](TDAZoCEPWSClass&) { ++eventos; };
  }
  // Account values chosen to show their handling: the blanks around the user name must be trimmed,
  // and the ampersand and the blank in the password must be encoded, or they would break the query
  // string.
  void ByJG() {
    cep.SetWebService(W::wsByJG);
    cep.EnderecoServico = stub.BaseUrl() + "/site/webservice.php/ws/cep";
    cep.Usuario = " loja ";
    cep.Senha = "a&b c";
  }
  // Turns an exception into its text so that a refusal can be checked in one comparison. The
  // marker returned when nothing is raised matches no expected message, so a missing error fails
  // the test.
  std::string Erro(const std::function<void()>& busca) {
    try {
      busca();
    } catch (const std::exception& e) {
      return e.what();
    }
    return "<no error>";
  }
};

// One quoted record holds street, district, city, state and city code, separated by commas. The
// first part is split again: "Rua Augusta - lado ímpar" gives the type Rua, the name Augusta and,
// after the dash, the complement.
TEST_F(CEP, ByJGSearchesTheDigitsWithTheAccountEncodedAndReadsTheParts) {
  ByJG();
  // Punctuated or surrounded by blanks, both spellings must end as 01310100 in the request.
  for (const char* escrito : {"01.310-100", " 01310100 "}) {
    stub.Enqueue(Texto("1|'Rua Augusta - lado ímpar, Consolação, São Paulo, SP, 3550308'|"));
    ASSERT_EQ(cep.BuscarPorCEP(escrito), 1) << escrito;
  }
  for (const fakes::TStubRequest& r : stub.Requests())
    EXPECT_EQ(r.target, "/site/webservice.php/ws/cep?httpmethod=obterlogradouroauth&cep=01310100&usuario=loja"
                        "&senha=a%26b%20c");
  const TDAZoCEPEndereco& e = cep.Enderecos().Objects(0);
  // The record has no postal code in this kind of answer, so the one searched for is filled in.
  EXPECT_EQ(e.CEP, "01310100");
  EXPECT_EQ(e.Tipo_Logradouro, "Rua");
  EXPECT_EQ(e.Logradouro, "Augusta");
  EXPECT_EQ(e.Complemento, "lado ímpar");
  EXPECT_EQ(e.Bairro, "Consolação");
  EXPECT_EQ(e.Municipio, "São Paulo");
  EXPECT_EQ(e.UF, "SP");
  EXPECT_EQ(e.IBGE_Municipio, "3550308");
  // Derived from the city code: the first two digits of 3550308 are the state's 35.
  EXPECT_EQ(e.IBGE_UF(), "35");
  EXPECT_EQ(eventos, 2);
}

TEST_F(CEP, ByJGNotFoundAddressSearchAndRefusals) {
  ByJG();
  stub.Enqueue(Texto("1|Cep 01310100 não encontrado|"));
  // Not found is a normal outcome here: zero addresses, no exception, and the event still fires.
  EXPECT_EQ(cep.BuscarPorCEP("01310100"), 0);
  EXPECT_EQ(eventos, 1);

  // In this answer the second field is the number of records, and each record starts with its
  // postal code. The third, 00000000 with blank parts, is dropped, so three records give two
  // addresses.
  stub.Enqueue(Texto("1|3|'01310100, Rua Augusta - lado ímpar, Consolação, São Paulo, SP, 3550308'|"
                     "'01310200, Rua Augusta, Jardins, São Paulo, SP, 3550308'|'00000000, , , , , '|"));
  // The district is passed but neither appears in the request nor filters the result: Consolação
  // and Jardins both come back for Centro. The city is encoded from Latin-1, so ã is the single
  // byte %E3 and not the UTF-8 pair %C3%A3.
  EXPECT_EQ(cep.BuscarPorLogradouro("São Paulo", "Rua", "Augusta", "SP", "Centro"), 2);
  EXPECT_EQ(stub.Requests().back().target,
            "/site/webservice.php/ws/cep?httpmethod=obterCEPAuth&logradouro=Rua%20Augusta&localidade=S%E3o%20Paulo"
            "&UF=SP&usuario=loja&senha=a%26b%20c");
  EXPECT_EQ(cep.Enderecos().Objects(1).CEP, "01310200");
  EXPECT_EQ(cep.Enderecos().Objects(1).Bairro, "Jardins");

  // A short answer: a clear error, nothing kept, no event.
  eventos = 0;
  // Two parts where the record needs more, then an answer with no record at all. Both must raise
  // the same error, and the two addresses of the search before must not remain in the list.
  stub.Enqueue(Texto("1|'Rua Augusta, Consolação'|"));
  EXPECT_EQ(Erro([this] { cep.BuscarPorCEP("01310100"); }), "Resposta inválida do WebService.");
  stub.Enqueue(Texto("1|"));
  EXPECT_EQ(Erro([this] { cep.BuscarPorCEP("01310100"); }), "Resposta inválida do WebService.");
  EXPECT_EQ(cep.Enderecos().Count(), 0);
  EXPECT_EQ(eventos, 0);

  // Taken before the refusals, so that the last check proves none of them sent a request.
  const size_t pedidos = stub.RequestCount();
  // Without its letters and hyphen nothing is left, so the text counts as an empty postal code.
  EXPECT_EQ(Erro([this] { cep.BuscarPorCEP("abc-"); }), "CEP deve ser informado");
  cep.Usuario = "";
  EXPECT_EQ(Erro([this] { cep.BuscarPorCEP("01310100"); }), "Usuario não informado.");
  cep.Usuario = "loja";
  // A blank password is treated as a missing one.
  cep.Senha = " ";
  EXPECT_EQ(Erro([this] { cep.BuscarPorCEP("01310100"); }), "Senha não informada.");
  EXPECT_EQ(stub.RequestCount(), pedidos);
}

// One row per service: where the stub plays it, what it answers, the request expected and the
// address fields expected.
struct TBackEnd {
  W ws;
  std::string caminho;  // after the stub's address
  std::string resposta, tipo;
  std::string metodo, alvo;
  // An empty ibge belongs to a service whose answer carries no city code.
  std::string logradouro, municipio, ibge;
};

// Every row describes the same address, so the differences are the services' own. Where the answer
// gives the street type apart, the name is "Paulista"; where it does not, "Avenida Paulista" stays
// whole. The key K1 travels in the query, in the path for wsCepLivre or in a header for
// wsCepAberto, and wsCepLivre is also asked with the hyphen, 01310-100.
TEST_F(CEP, EveryBackEndBuildsItsRequestAndReadsItsAnswer) {
  const TBackEnd casos[] = {
      {W::wsBuscarCep, "/api/",
       "&cep=01310100&uf=SP&cidade=São Paulo&bairro=Bela Vista&tipo_logradouro=Avenida&logradouro=Paulista"
       "&complemento=&ibge_municipio_verificador=3550308&resultado=1",
       "text/plain; charset=utf-8", "GET", "/api/?cep=01310100&formato=string&chave=K1", "Paulista", "São Paulo",
       "3550308"},
      {W::wsCepLivre, "/",
       "\"Avenida\",\"Av\",\"Paulista\",\"Bela Vista\",\"São Paulo\",\"SP\",\"35\",\"3550308\",\"01310100\"",
       "text/csv; charset=utf-8", "GET", "/cep/K1/01310-100/csv", "Paulista", "São Paulo", "3550308"},
      {W::wsRepublicaVirtual, "/",
       "<webservicecep><resultado>1</resultado><uf>SP</uf><cidade>São Paulo</cidade><bairro>Bela Vista</bairro>"
       "<tipo_logradouro>Avenida</tipo_logradouro><logradouro>Paulista</logradouro></webservicecep>",
       "text/xml; charset=utf-8", "GET", "/web_cep.php?cep=01310100&formato=xml", "Paulista", "São Paulo", ""},
      {W::wsKingHost, "/",
       "<webservicecep><resultado>1</resultado><uf>SP</uf><cidade>São Paulo</cidade><bairro>Bela Vista</bairro>"
       "<tipo_logradouro>Avenida</tipo_logradouro><logradouro>Paulista</logradouro></webservicecep>",
       "text/xml; charset=utf-8", "GET", "/web_cep.php?auth=K1&formato=xml&cep=01310100", "Paulista", "São Paulo", ""},
      {W::wsRNSolucoes, "/ws.php?type=xml",
       "<dados>\n<dado><cep>01310100</cep><endereco>Avenida Paulista</endereco><complemento></complemento>"
       "<bairro>Bela Vista</bairro><cidade>São Paulo</cidade><uf>SP</uf></dado>\n</dados>",
       "text/xml; charset=utf-8", "POST", "/ws.php?type=xml&userkey=K1&method=RetornaInfoCEP&orig=DAZO&cep=01310100",
       "Avenida Paulista", "São Paulo", ""},
      {W::wsCorreiosSIGEP, "/SigepMasterJPA/AtendeClienteService/AtendeCliente?wsdl",
       "<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Body>"
       "<ns2:consultaCEPResponse xmlns:ns2=\"http://cliente.bean.master.sigep.bsb.correios.com.br/\"><return>"
       "<bairro>Bela Vista</bairro><cep>01310100</cep><cidade>São Paulo</cidade><complemento2>- lado par</complemento2>"
       "<end>Avenida Paulista</end><uf>SP</uf></return></ns2:consultaCEPResponse></soap:Body></soap:Envelope>",
       "text/xml; charset=utf-8", "POST", "/SigepMasterJPA/AtendeClienteService/AtendeCliente?wsdl",
       "Avenida Paulista", "São Paulo", ""},
      {W::wsDevMedia, "/cep",
       "<xml><resultado_txt>sucesso</resultado_txt><tipo_logradouro>Avenida</tipo_logradouro>"
       "<logradouro>Paulista</logradouro><bairro>Bela Vista</bairro><cidade>São Paulo</cidade><uf>SP</uf>"
       "<codigomunicipio>3550308</codigomunicipio></xml>",
       "text/xml; charset=utf-8", "GET", "/cep?cep=01310100&chave=K1&formato=xml", "Paulista", "São Paulo", "3550308"},
      {W::wsViaCep, "/ws/",
       "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<xmlcep>\n<cep>01310-100</cep>\n<logradouro>Avenida Paulista"
       "</logradouro>\n<complemento>lado par</complemento>\n<bairro>Bela Vista</bairro>\n<localidade>São Paulo"
       "</localidade>\n<uf>SP</uf>\n<ibge>3550308</ibge>\n</xmlcep>",
       "application/xml; charset=utf-8", "GET", "/ws/01310100/xml", "Avenida Paulista", "São Paulo", "3550308"},
      {W::wsCepAberto, "/api/v3/",
       R"({"cep":"01310100","logradouro":"Avenida Paulista","bairro":"Bela Vista","cidade":{"nome":"São Paulo","ibge":"3550308"},"estado":{"sigla":"SP"},"latitude":"-23.56","longitude":"-46.65","altitude":760.0})",
       "application/json; charset=utf-8", "GET", "/api/v3/cep?cep=01310100", "Avenida Paulista", "São Paulo",
       "3550308"},
      {W::wsWSCep, "",
       "<cep><cep>01310100</cep><logradouro>Avenida Paulista</logradouro><bairro>Bela Vista</bairro>"
       "<cidade>São Paulo</cidade><uf>SP</uf><cod_ibge_municipio>3550308</cod_ibge_municipio><alt>760</alt>"
       "<lat>-23.56</lat><lng>-46.65</lng></cep>",
       "text/xml; charset=utf-8", "GET", "/cep?key=K1&val=01310100", "Avenida Paulista", "São Paulo", "3550308"},
  };
  for (const TBackEnd& caso : casos) {
    SCOPED_TRACE(caso.alvo);
    cep.SetWebService(caso.ws);
    // With this off, an answer without a city code leaves IBGE_Municipio empty, and the single
    // queued answer is enough for the search.
    cep.PesquisarIBGE = false;
    // The row's path is joined to the stub's address as it stands, so it may already hold a query,
    // as "/ws.php?type=xml" does, or be empty, as for wsWSCep.
    cep.EnderecoServico = stub.BaseUrl() + caso.caminho;
    cep.ChaveAcesso = "K1";
    eventos = 0;
    stub.Enqueue(Texto(caso.resposta, caso.tipo));
    // Stops the test unless exactly one address was found, because Objects(0) below relies on it.
    ASSERT_EQ(cep.BuscarPorCEP("01310-100"), 1) << caso.alvo;
    // The stub keeps the requests of all rows; the last one belongs to this row.
    const fakes::TStubRequest pedido = stub.Requests().back();
    EXPECT_EQ(pedido.method, caso.metodo);
    EXPECT_EQ(pedido.target, caso.alvo);
    const TDAZoCEPEndereco& e = cep.Enderecos().Objects(0);
    EXPECT_EQ(e.Logradouro, caso.logradouro);
    EXPECT_EQ(e.Municipio, caso.municipio);
    EXPECT_EQ(e.UF, "SP");
    EXPECT_EQ(e.Bairro, "Bela Vista");
    EXPECT_EQ(e.IBGE_Municipio, caso.ibge);
    EXPECT_EQ(eventos, 1);
    // This service takes the key in a header, so the target alone would not show it. The altitude
    // arrives as a JSON number, the latitude as a string, and both must end as text, with 760.0
    // keeping its decimal.
    if (caso.ws == W::wsCepAberto) {
      EXPECT_EQ(pedido.Header("Authorization"), "Token token=\"K1\"");
      EXPECT_EQ(e.Altitude, "760.0");
      EXPECT_EQ(e.Latitude, "-23.56");
    }
    // The SOAP target is the same for every search, so the postal code has to be looked for in the
    // body. The complement keeps its leading dash, which the wsByJG reader strips.
    if (caso.ws == W::wsCorreiosSIGEP) {
      EXPECT_EQ(e.Complemento, "- lado par");
      EXPECT_NE(pedido.body.find("<cep>01310100</cep>"), std::string::npos);
    }
  }
}

// The refusals come first and share one request count of zero; the two searches that do reach the
// stub follow. Putting one of them earlier would break that count.
TEST_F(CEP, RefusalsAndMessagesOfTheBackEnds) {
  // Set so that no refusal below can be blamed on a missing address.
  cep.EnderecoServico = stub.BaseUrl() + "/";
  auto porCep = [this](W ws) {
    cep.SetWebService(ws);
    return Erro([this] { cep.BuscarPorCEP("01310100"); });
  };
  // The defaults form a complete address, so a test can blank one part and be sure which check
  // refused it.
  auto porEndereco = [this](W ws, const std::string& cidade = "São Paulo", const std::string& rua = "Paulista",
                            const std::string& uf = "SP") {
    cep.SetWebService(ws);
    return Erro([&] { cep.BuscarPorLogradouro(cidade, "Avenida", rua, uf, ""); });
  };
  // No key yet: the services that need one must refuse before sending. wsCepAberto has a longer
  // text of its own, with a bare carriage return inside it.
  cep.ChaveAcesso = "";
  EXPECT_EQ(porCep(W::wsBuscarCep), "Chave de acesso não informada.");
  EXPECT_EQ(porCep(W::wsDevMedia), "Chave de acesso não informada.");
  EXPECT_EQ(porCep(W::wsCepAberto),
            "O WebService CepAberto necessita de uma Chave de Acesso.\rAcesse o site, crie uma conta e pegue sua Chave "
            "de Acesso em APIKey!");
  // With no service chosen the base class answers, and its class name appears in the message.
  EXPECT_EQ(porCep(W::wsNenhum), "WebService TDAZoCEPWSClass não implementa o método: BuscarPorCEP");
  cep.ChaveAcesso = "K1";
  // A missing street search is reported in two ways: these three services have a message of their
  // own, while the next three get the general text built from the class name.
  EXPECT_EQ(porEndereco(W::wsRepublicaVirtual), "Busca por Logradouro não disponível no site Republica Virtual.");
  EXPECT_EQ(porEndereco(W::wsKingHost), "Busca por Logradouro não disponível no site kingHost.");
  EXPECT_EQ(porEndereco(W::wsDevMedia), "Busca por Logradouro não disponível no site DevMedia.");
  EXPECT_EQ(porEndereco(W::wsBases4you), "WebService TDAZoWSBases4you não implementa o método: BuscarPorLogradouro");
  EXPECT_EQ(porEndereco(W::wsCorreiosSIGEP),
            "WebService TDAZoWSCorreiosSIGEP não implementa o método: BuscarPorLogradouro");
  EXPECT_EQ(porEndereco(W::wsWSCep), "WebService TDAZoWSWSCEP não implementa o método: BuscarPorLogradouro");
  // wsViaCep checks city, street and state one by one and names the missing one; wsBuscarCep
  // covers all three with a single message.
  EXPECT_EQ(porEndereco(W::wsViaCep, ""), "Munícipio deve ser informado.");
  EXPECT_EQ(porEndereco(W::wsViaCep, "São Paulo", ""), "Logradouro deve ser informado.");
  EXPECT_EQ(porEndereco(W::wsViaCep, "São Paulo", "Paulista", ""), "UF deve ser informado.");
  EXPECT_EQ(porEndereco(W::wsBuscarCep, ""), "UF, Cidade e Logradouro devem ser informados");
  EXPECT_EQ(porEndereco(W::wsCepAberto, "São Paulo", "Paulista", ""), "UF deve ser informado.");
  EXPECT_EQ(stub.RequestCount(), 0u);

  // The SOAP service's not-found fault.
  stub.Enqueue(fakes::Reply(500, "Internal Server Error",
                            "<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Body>"
                            "<soap:Fault><faultcode>soap:Server</faultcode><faultstring>CEP NAO ENCONTRADO</faultstring>"
                            "</soap:Fault></soap:Body></soap:Envelope>",
                            {{"Content-Type", "text/xml; charset=utf-8"}}));
  // Although the reply has HTTP status 500, the error raised is the fault's own text, not a
  // message about the status.
  EXPECT_EQ(porCep(W::wsCorreiosSIGEP), "CEP NAO ENCONTRADO");

  // The back-end that ignores its answer: nothing found, no event.
  eventos = 0;
  stub.Enqueue(Texto("<soap:Envelope/>", "text/xml"));
  cep.SetWebService(W::wsBases4you);
  // Nothing is read from this reply, so the count is zero and, unlike the not-found case of
  // wsByJG, the event does not fire.
  EXPECT_EQ(cep.BuscarPorCEP("01310100"), 0);
  EXPECT_EQ(eventos, 0);
  // The quotation marks are part of the header value.
  EXPECT_EQ(stub.Requests().back().Header("SoapAction"), "\"urn:cepwsdl#ConsultaCEP\"");
}

// Choosing the service already in use must not build a new object, or references taken from WS()
// would be lost; equal addresses prove it. After the change to wsViaCep the old pointer is no
// longer used, since the object behind it may be gone.
TEST_F(CEP, TheSameServiceKeepsItsBackEnd) {
  cep.SetWebService(W::wsByJG);
  TDAZoCEPWSClass* antes = &cep.WS();
  cep.SetWebService(W::wsByJG);
  EXPECT_EQ(&cep.WS(), antes);
  cep.SetWebService(W::wsViaCep);
  EXPECT_STREQ(cep.WS().ClassName(), "TDAZoWSViaCEP");
}

}  // namespace
