// The SOAP template and the NF-e status service against the loopback SEFAZ simulator: envelope, routing,
// answers, saved files, integrator, transport failures and the retry hook.
#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/scripted_dialogs.h"
#include "dfe/date_encoding.h"
#include "dfe/time_zone.h"
#include "dfe/xml_routines.h"
#include "fakes/sefaz_simulator.h"
#include "nfe/sefaz/dazo_nfe.h"
#include "nfe/sefaz/dfe_doubles.h"
#include "nfe/sefaz/nfe_mensagens.h"
#include "nfe/sefaz/nfe_webservices.h"
#include "platform/crypto/openssl_util.h"
#include "platform/rtl/datetime.h"
#include "support/program_state_scope.h"
#include "support/schema_validation.h"
#include "support/temp_dir.h"
#include "servicos_sim_fixture.h"

namespace fs = std::filesystem;
using namespace nfe;

namespace {

// Namespace of the 4.00 service. The envelope check uses it bare, and the expected SOAPAction is
// this text plus "/nfeStatusServicoNF".
constexpr const char* kWsdl4 = "http://www.portalfiscal.inf.br/nfe/wsdl/NFeStatusServico4";

// Gives the file names sorted, because directory_iterator promises no order and the tests compare
// whole lists. A folder that does not exist counts as empty, where the iterator itself would
// throw.
std::vector<std::string> Arquivos(const fs::path& pasta) {
  std::vector<std::string> nomes;
  if (!fs::exists(pasta)) return nomes;
  for (const auto& e : fs::directory_iterator(pasta)) nomes.push_back(e.path().filename().string());
  std::sort(nomes.begin(), nomes.end());
  return nomes;
}

// Brasília's wall-clock time now, as the simulator stamps its answers.
TDateTime AgoraBrasilia() { return UnixToDateTime(std::time(nullptr) - 3 * 3600); }

// A status service that saves no request.
class TStatusSemEnvio : public TNFeStatusServico {
 public:
  using TNFeStatusServico::TNFeStatusServico;
  // The base runs first, so the emptied FPArqEnv is what remains. A base constructor cannot reach
  // this override, so the effect depends on Clear running again after construction, which
  // SavedFilesFollowBothSwitches confirms by finding no request file.
  void Clear() override {
    TNFeStatusServico::Clear();
    FPArqEnv.clear();
  }
};

// Adds a service table of its own to the simulator fixture. Status() hands out a reference to the
// service held by nfe_, so what a test reads after Executar is the state left by the latest call,
// and settings changed through nfe_ apply to the next one.
class StatusServico : public sefaztest::TSimuladorNFeTeste {
 protected:
  void SetUp() override {
    TSimuladorNFeTeste::SetUp();
    tabela_ = pasta_ / "servicos.ini";
  }

  TNFeStatusServico& Status() { return nfe_.WebServices().StatusServico(); }
  // Replaces the whole table, so a service absent from texto can no longer be found. The temporary
  // stream is destroyed at the end of its statement, which flushes and closes the file before
  // Recarregar reads it.
  void Tabela(const std::string& texto) {
    std::ofstream(tabela_, std::ios::trunc) << texto;
    Recarregar();
  }
  // Tests that rewrite the table by another route, such as WriteEndpointFile, must call this
  // themselves before the next Executar.
  void Recarregar() {
    nfe_.Configuracoes().WebServices().LerParams();
    nfe_.LerParamsIni();
  }
  // Returns a copy of the requests received so far. The list grows through a test, so later checks
  // look at back() or at a size that must not have changed.
  std::vector<fakes::TSefazRequest> Pedidos() const { return sim_.Requests(); }

  fs::path tabela_;
};

// Follows one successful call from end to end: the scripted answer, the exact bytes sent, the
// fields read back, the log text and the status changes. The script sets the optional fields too,
// so the summary has a value on each of its lines.
TEST_F(StatusServico, RunningServiceIsReadLoggedAndAnnounced) {
  fakes::TSefazScript roteiro;
  roteiro.cStat = 107;
  roteiro.tMed = 3;
  roteiro.xObs = "Servico em teste";
  roteiro.dhRetorno = "2026-12-16T18:00:00-03:00";
  sim_.Script("NfeStatusServico", roteiro);
  // With this switch on, the mean time of the answer becomes the wait before a later query: tMed
  // 3, in seconds, must end as 3000 milliseconds in AguardarConsultaRet.
  nfe_.Configuracoes().WebServices().AjustaAguardaConsultaRet = true;
  std::vector<TStatusDAZoNFe> estados;
  nfe_.OnStatusChange = [&](TDAZoNFe& n) { estados.push_back(n.Status()); };

  ASSERT_TRUE(Status().Executar()) << Status().Msg();

  const auto pedidos = Pedidos();
  ASSERT_EQ(pedidos.size(), 1u);
  const std::string dados =
      "<consStatServ xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"4.00\"><tpAmb>2</tpAmb><cUF>35</cUF>"
      "<xServ>STATUS</xServ></consStatServ>";
  // Compared as a whole rather than searched, so an extra blank, a changed prefix or a header
  // element fails here. Layout 4.00 goes out with no soap12:Header, unlike 3.10 in the next test.
  EXPECT_EQ(pedidos[0].envelope,
            std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?><soap12:Envelope "
                        "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
                        "xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" "
                        "xmlns:soap12=\"http://www.w3.org/2003/05/soap-envelope\"><soap12:Body><nfeDadosMsg xmlns=\"") +
                kWsdl4 + "\">" + dados + "</nfeDadosMsg></soap12:Body></soap12:Envelope>");
  EXPECT_EQ(pedidos[0].soapAction, std::string(kWsdl4) + "/nfeStatusServicoNF");
  EXPECT_EQ(pedidos[0].section, "NFe_SP_H");
  // DadosMsg holds the inner message alone, without the envelope around it, which is why it can be
  // validated against the schema directly.
  EXPECT_EQ(Status().DadosMsg(), dados);
  EXPECT_TRUE(testsupport::ValidarSchema(Status().DadosMsg(), "consStatServ_v4.00.xsd").empty());

  EXPECT_EQ(Status().versao(), "4.00");
  EXPECT_EQ(Status().tpAmb(), taHomologacao);
  EXPECT_FALSE(Status().verAplic().empty());
  EXPECT_EQ(Status().cStat(), 107);
  EXPECT_EQ(Status().cUF(), 35);
  EXPECT_NE(Status().dhRecbto(), 0);
  EXPECT_EQ(Status().TMed(), 3);
  // The scripted time has the offset -03:00 and is expected as the same wall-clock time, 18:00,
  // with no shift to UTC.
  EXPECT_DOUBLE_EQ(Status().dhRetorno(), EncodeDateTime(2026, 12, 16, 18, 0, 0));
  EXPECT_EQ(Status().xObs(), "Servico em teste");
  // The observation is appended to the reason on a line of its own.
  EXPECT_EQ(Status().Msg(), Status().xMotivo() + "\r\nServico em teste");
  EXPECT_EQ(nfe_.Configuracoes().WebServices().AguardarConsultaRet, 3000u);

  // A successful call logs twice, the start and then the summary. The size is asserted first
  // because both entries are indexed below.
  ASSERT_EQ(log_.size(), 2u);
  EXPECT_EQ(log_[0], "Inicio TNFeStatusServico");
  EXPECT_EQ(log_[1], "Versão Layout: 4.00 \r\nAmbiente: 2\r\nVersão Aplicativo: " + Status().verAplic() +
                         " \r\nStatus Código: 107\r\nStatus Descrição: " + Status().xMotivo() +
                         "\r\nUF: SP\r\nRecebimento: " + FormatarDataHoraBR(Status().dhRecbto()) +
                         "\r\nTempo Médio: 3\r\nRetorno: 16/12/2026 18:00:00\r\nObservação: Servico em teste\r\n");
  // The component enters the service's status once and is back at idle when the call ends.
  EXPECT_EQ(estados, (std::vector<TStatusDAZoNFe>{stNFeStatusServico, stIdle}));
}

TEST_F(StatusServico, OlderLayoutSendsTheHeaderAndAnswersWithoutReturnKeepAnEmptyLine) {
  // The key carries the layout version as its suffix, so asking for ve310 needs an entry ending in
  // _3.10. The address still leads to the simulator's ordinary status service.
  Tabela("[NFe_SP_H]\nNfeStatusServico_3.10=" + sim_.Url("NFe_SP_H", "NfeStatusServico") + "\n");
  nfe_.Configuracoes().Geral().VersaoDF = ve310;
  Status().Executar();
  const auto pedidos = Pedidos();
  ASSERT_EQ(pedidos.size(), 1u);
  const std::string servico = "http://www.portalfiscal.inf.br/nfe/wsdl/NfeStatusServico2";
  // In this layout the state code and version travel in a header placed before the body, and both
  // elements take the namespace of the older service. A search is enough here, since the rest of
  // the envelope is not under test.
  EXPECT_NE(pedidos[0].envelope.find("<soap12:Header><nfeCabecMsg xmlns=\"" + servico +
                                     "\"><cUF>35</cUF><versaoDados>3.10</versaoDados></nfeCabecMsg></soap12:Header>"
                                     "<soap12:Body><nfeDadosMsg xmlns=\"" + servico + "\"><consStatServ"),
            std::string::npos)
      << pedidos[0].envelope;
  EXPECT_EQ(pedidos[0].headerUF, "35");
  EXPECT_EQ(pedidos[0].headerVersion, "3.10");
  // The older action is the bare namespace with no operation name after it, unlike the 4.00
  // action.
  EXPECT_EQ(pedidos[0].soapAction, servico);
  EXPECT_TRUE(testsupport::ValidarSchema(Status().DadosMsg(), "consStatServ_v3.10.xsd").empty());
  // The simulator sends no return time: the line stays, empty.
  ASSERT_FALSE(log_.empty());
  EXPECT_NE(log_.back().find("\r\nRetorno: \r\n"), std::string::npos);
  // The header element is the service's again for the next call.
  EXPECT_EQ(Status().HeaderElement(), "nfeCabecMsg");
}

// A service that answers "not running" is a valid result: Executar returns false and throws
// nothing, and the code and reason stay readable. Callers must therefore tell false from an
// exception.
TEST_F(StatusServico, OtherCodesAreResultsAndAnEscapedAnswerReadsTheSame) {
  for (int codigo : {108, 109}) {
    fakes::TSefazScript roteiro;
    roteiro.cStat = codigo;
    sim_.Script("NfeStatusServico", roteiro);
    // Starts as true so that the false expected below can only come from the call's return value.
    bool resultado = true;
    EXPECT_EQ(ssltest::ErroDe([&] { resultado = Status().Executar(); }), "");
    EXPECT_FALSE(resultado);
    EXPECT_EQ(Status().cStat(), codigo);
    EXPECT_FALSE(Status().xMotivo().empty());
  }
  // The result arrives as escaped text instead of child elements and must give the same fields.
  // The code expected is 107 again, so the 109 script no longer applies at this point.
  sim_.Fault(fakes::TSefazFault::EscapedResult);
  EXPECT_TRUE(Status().Executar());
  EXPECT_EQ(Status().cStat(), 107);
  EXPECT_EQ(Status().versao(), "4.00");
}

// Geral().Salvar governs the plain messages and WebServices().Salvar the versions with the
// envelope. With both on there are four files, and with the first off just the two ending in
// -soap.xml.
TEST_F(StatusServico, SavedFilesFollowBothSwitches) {
  const TDateTime agora = EncodeDateTime(2026, 12, 16, 9, 30, 15);
  // A fixed clock makes the names predictable: 2026-12-16 09:30:15 becomes the prefix
  // 20261216093015.
  SetNowSource([agora] { return agora; });
  // The clock fixed above has no relation to the certificate's dates, so the expiry check is
  // turned off to keep it from deciding the result.
  nfe_.Configuracoes().Certificados().VerificarValidade = false;
  const fs::path salvos = pasta_ / "salvos";
  nfe_.Configuracoes().Geral().Salvar = true;
  nfe_.Configuracoes().WebServices().Salvar = true;
  ASSERT_TRUE(Status().Executar());
  EXPECT_EQ(Arquivos(salvos), (std::vector<std::string>{"20261216093015-ped-sta-soap.xml", "20261216093015-ped-sta.xml",
                                                        "20261216093015-sta-soap.xml", "20261216093015-sta.xml"}));
  const std::string pedido = TextoDoArquivo(LerArquivo((salvos / "20261216093015-ped-sta.xml").string()));
  EXPECT_NE(pedido.find(Status().DadosMsg()), std::string::npos);
  const std::string resposta = TextoDoArquivo(LerArquivo((salvos / "20261216093015-sta.xml").string()));
  EXPECT_NE(resposta.find("<retConsStatServ"), std::string::npos);
  // The plain answer file holds the extracted result element, so no trace of the envelope may
  // remain in it.
  EXPECT_EQ(resposta.find("Envelope"), std::string::npos);

  // The clock stands still, so a second run would reuse the same names. Without emptying the
  // folder, files left by the first run would hide a switch that had no effect.
  fs::remove_all(salvos);
  nfe_.Configuracoes().Geral().Salvar = false;
  ASSERT_TRUE(Status().Executar());
  EXPECT_EQ(Arquivos(salvos),
            (std::vector<std::string>{"20261216093015-ped-sta-soap.xml", "20261216093015-sta-soap.xml"}));

  fs::remove_all(salvos);
  nfe_.Configuracoes().Geral().Salvar = true;
  // With both switches on but no request name, both ped-sta files disappear and the two answer
  // files stay, so the one name governs the plain and the SOAP copy of the request.
  TStatusSemEnvio semEnvio(nfe_);
  ASSERT_TRUE(semEnvio.Executar());
  EXPECT_EQ(Arquivos(salvos), (std::vector<std::string>{"20261216093015-sta-soap.xml", "20261216093015-sta.xml"}));
}

// The section depends on the state and the form of issue together. SP has its own section, RJ is
// served by the shared SVRS one, and SP under teSVCAN moves to the contingency section although
// the state is unchanged.
TEST_F(StatusServico, RequestReachesTheSectionOfTheTable) {
  const struct {
    const char* uf;
    TfscTipoEmissao emissao;
    const char* secao;
  } casos[] = {{"SP", teNormal, "NFe_SP_H"}, {"RJ", teNormal, "NFe_SVRS_H"}, {"SP", teSVCAN, "NFe_SVC-AN_H"}};
  for (const auto& c : casos) {
    nfe_.Configuracoes().WebServices().SetUF(c.uf);
    nfe_.Configuracoes().Geral().FormaEmissao = c.emissao;
    EXPECT_TRUE(Status().Executar()) << c.secao;
    ASSERT_FALSE(Pedidos().empty());
    EXPECT_EQ(Pedidos().back().section, c.secao);
    EXPECT_EQ(Pedidos().back().service, "NfeStatusServico");
  }
}

// Linking an integrator is not enough to route a call through it: with the document model left as
// the fixture has it, the request reaches the simulator and no command is recorded. The link must
// also survive the call, both on success and when the call throws.
TEST_F(StatusServico, NFeGoesStraightOverHttpsWhileAnIntegratorIsLinked) {
  sefaztest::TIntegradorRoteirizado integrador;
  nfe_.SetIntegrador(&integrador);
  EXPECT_TRUE(Status().Executar());
  EXPECT_EQ(Pedidos().size(), 1u);
  EXPECT_TRUE(integrador.Comandos.empty());
  EXPECT_EQ(nfe_.Integrador(), &integrador);

  sim_.Fault(fakes::TSefazFault::SoapFault500);
  EXPECT_NE(ssltest::ErroDe([&] { Status().Executar(); }), "");
  EXPECT_EQ(nfe_.Integrador(), &integrador);
  EXPECT_TRUE(integrador.Comandos.empty());
}

// Once the model is moNFCe, the same service sends its envelope as an integrator command and the
// simulator sees nothing. The second half checks how answers that carry no usable envelope are
// reported.
TEST_F(StatusServico, NFCeGoesThroughTheIntegrator) {
  const std::string resposta =
      "<soap:Envelope xmlns:soap=\"http://www.w3.org/2003/05/soap-envelope\"><soap:Body><nfeResultMsg "
      "xmlns=\"http://www.portalfiscal.inf.br/nfe/wsdl/NFeStatusServico4\"><retConsStatServ "
      "xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"4.00\"><tpAmb>2</tpAmb><verAplic>INT-1</verAplic>"
      "<cStat>107</cStat><xMotivo>Servico em Operacao</xMotivo><cUF>35</cUF>"
      "<dhRecbto>2026-12-16T10:00:00-03:00</dhRecbto><tMed>1</tMed></retConsStatServ></nfeResultMsg></soap:Body>"
      "</soap:Envelope>";
  sefaztest::TIntegradorRoteirizado integrador;
  // The answer is a list of fields parted by "|". The SOAP envelope is the seventh, in Base64,
  // after six fillers.
  integrador.Respostas_ = {"1|2|3|4|5|6|" + crypto::Base64Encode(resposta)};
  nfe_.Configuracoes().Geral().SetModeloDF(moNFCe);
  nfe_.SetIntegrador(&integrador);

  ASSERT_TRUE(Status().Executar()) << Status().RetornoWS();
  EXPECT_TRUE(Pedidos().empty());
  // INT-1 occurs only in the integrator's answer, so reading it back shows that the seventh field
  // was decoded and parsed.
  EXPECT_EQ(Status().verAplic(), "INT-1");
  ASSERT_EQ(integrador.Comandos.size(), 1u);
  const auto& comando = integrador.Comandos[0];
  EXPECT_EQ(comando.componente, "NFCE");
  EXPECT_EQ(comando.metodo, "HNfeStatusServico2Soap12");
  // Parameters are compared in order. The last one is the Base64 of the complete envelope, not
  // just of the inner message.
  EXPECT_EQ(comando.parametros,
            (std::vector<std::string>{"versaoDados=4.00", "cUF=35", "dados=" + crypto::Base64Encode(Status().EnvelopeSoap())}));
  EXPECT_TRUE(Status().EnvelopeSoap().starts_with("<?xml version=\"1.0\" encoding=\"UTF-8\"?><soap12:Envelope"));

  // In the first case the third field is itself the message shown. The others are reported as
  // invalid with their fields rejoined by line breaks: "a|b" gives "a\r\nb" after the fixed text,
  // which ends in a lone \r.
  const struct {
    const char* resposta;
    const char* erro;
  } falhas[] = {
      {"1|2|Integrador sem sessao", "Integrador sem sessao"},
      {"unico", "Resposta do Integrador inválida\runico"},
      {"a|b|c|d|e|f", "Resposta do Integrador inválida\ra\r\nb\r\nc\r\nd\r\ne\r\nf"},
      {"a|b", "Resposta do Integrador inválida\ra\r\nb"},
  };
  for (const auto& f : falhas) {
    // One answer is queued before each call, so the cases stay in step with the commands sent.
    integrador.Respostas_.push_back(f.resposta);
    const std::string erro = ssltest::ErroDe([&] { Status().Executar(); });
    EXPECT_NE(erro.find(std::string("WebService Consulta Status serviço:\r\n- Inativo ou Inoperante tente novamente.\r\n") +
                        f.erro),
              std::string::npos)
        << erro;
  }
}

// Whatever goes wrong in transport, the error opens with the service's own text and the technical
// detail follows. The cases are an HTTP 500, a malformed, cut or empty answer, and one that is
// held back.
TEST_F(StatusServico, TransportFailuresCarryTheServiceText) {
  const std::string prefixo = "WebService Consulta Status serviço:\r\n- Inativo ou Inoperante tente novamente.\r\n";
  sim_.Fault(fakes::TSefazFault::SoapFault500);
  std::string erro;
  try {
    Status().Executar();
  } catch (const EDAZoDFeException& e) {
    erro = e.what();
  }
  EXPECT_TRUE(erro.starts_with(prefixo + TextoErroHttp(0, 500, Status().URL()))) << erro;

  // Shortens the wait to 1500 ms so that the held answer ends in a timeout quickly.
  nfe_.Configuracoes().WebServices().SetTimeOut(1500);
  for (auto falha : {fakes::TSefazFault::MalformedXml, fakes::TSefazFault::Cut, fakes::TSefazFault::Hold,
                     fakes::TSefazFault::EmptyBody}) {
    sim_.Fault(falha);
    erro = ssltest::ErroDe([&] { Status().Executar(); });
    EXPECT_TRUE(erro.starts_with(prefixo)) << static_cast<int>(falha) << ": " << erro;
  }

  // A log handler that takes the error: the call returns false.
  tratarLog_ = true;
  log_.clear();
  sim_.Fault(fakes::TSefazFault::SoapFault500);
  bool resultado = true;
  // Once the handler has taken the error, nothing is thrown. The failure shows in the false result
  // and in the logged "ERRO: " entry, and the component must still return to idle.
  EXPECT_EQ(ssltest::ErroDe([&] { resultado = Status().Executar(); }), "");
  EXPECT_FALSE(resultado);
  ASSERT_FALSE(log_.empty());
  EXPECT_TRUE(log_.back().starts_with("ERRO: " + prefixo)) << log_.back();
  EXPECT_EQ(nfe_.Status(), stIdle);
}

TEST_F(StatusServico, RetryHookAndTransportHook) {
  // Queues one fault for each of the three expected attempts.
  for (int i = 0; i < 3; ++i) sim_.Fault(fakes::TSefazFault::SoapFault500);
  int chamadas = 0;
  std::vector<int> codigos;
  nfe_.OnTransmitError = [&](int http, int, const std::string&, const std::string&, const std::string&,
                             bool& retentar, bool& tratado) {
    codigos.push_back(http);
    ++chamadas;
    // Calls 1 and 2 ask for another attempt. Call 3 stops and marks the error as handled, so
    // exactly three requests go out, each reporting 500.
    retentar = chamadas < 3;
    tratado = chamadas == 3;
  };
  const std::string erro = ssltest::ErroDe([&] { Status().Executar(); });
  EXPECT_EQ(Pedidos().size(), 3u);
  EXPECT_EQ(codigos, (std::vector<int>{500, 500, 500}));
  // Marking the transmission error as handled does not make the call succeed: there is still no
  // answer to read, and that is reported in its place.
  EXPECT_NE(erro.find("Erro ao obter resposta do webservice."), std::string::npos) << erro;
  nfe_.OnTransmitError = nullptr;

  // The hook replaces the transport.
  std::string enviado, acao;
  // The hook receives the finished envelope and the action, and fills in the answer and both
  // codes. The request count below stays at 3 because nothing reaches the simulator.
  nfe_.OnTransmit = [&](const std::string& dados, const std::string&, const std::string& soapAction,
                        const std::string&, std::string& resposta, int& http, int& interno) {
    enviado = dados;
    acao = soapAction;
    // This answer has neither envelope nor namespaces, and the result element is still found and
    // read.
    resposta = "<nfeResultMsg><retConsStatServ versao=\"4.00\"><tpAmb>2</tpAmb><cStat>107</cStat>"
               "<xMotivo>Servico em Operacao</xMotivo><cUF>35</cUF></retConsStatServ></nfeResultMsg>";
    http = 200;
    interno = 0;
  };
  EXPECT_TRUE(Status().Executar());
  EXPECT_EQ(Pedidos().size(), 3u);
  EXPECT_EQ(enviado, Status().EnvelopeSoap());
  EXPECT_EQ(acao, std::string(kWsdl4) + "/nfeStatusServicoNF");

  // An answer without the result element.
  nfe_.OnTransmit = [&](const std::string&, const std::string&, const std::string&, const std::string&,
                        std::string& resposta, int&, int&) { resposta = "<outro>nada</outro>"; };
  EXPECT_NE(ssltest::ErroDe([&] { Status().Executar(); }).find("Erro ao obter resposta do webservice.\r\n<outro>nada</outro>"),
            std::string::npos);

  // A nonzero internal code alone makes the transmission fail, even though the hook leaves the
  // answer and the HTTP code untouched.
  nfe_.OnTransmit = [&](const std::string&, const std::string&, const std::string&, const std::string&,
                        std::string&, int&, int& interno) { interno = 12; };
  EXPECT_NE(ssltest::ErroDe([&] { Status().Executar(); }).find("\r\nErro ao Transmitir"), std::string::npos);
}

TEST_F(StatusServico, MissingServiceAndExpiredCertificateSendNothing) {
  // The section exists but lists another service, so the lookup fails on the service name and the
  // call stops before anything is sent.
  Tabela("[NFe_SP_H]\nNfeConsultaProtocolo_4.00=" + sim_.Url("NFe_SP_H", "NfeConsultaProtocolo") + "\n");
  EXPECT_NE(ssltest::ErroDe([&] { Status().Executar(); }).find("URL para o serviço \"NfeStatusServico\""), std::string::npos);
  EXPECT_TRUE(Pedidos().empty());
  EXPECT_EQ(nfe_.Status(), stIdle);

  sim_.WriteEndpointFile(tabela_);
  Recarregar();
  fakes::TTaxpayerOptions vencido;
  vencido.commonName = "EMPRESA TESTE LTDA:11222333000181";
  vencido.cnpjOtherName = "11222333000181";
  // Both limits are offsets in seconds: the certificate is valid from ten days ago (-864000) to
  // two days ago (-172800), so it has expired whenever the test runs.
  vencido.validFromSeconds = -10L * 24 * 3600;
  vencido.validToSeconds = -2L * 24 * 3600;
  const fakes::TTaxpayerCertificate certificado = sim_.Ca().IssueTaxpayer(vencido);
  nfe_.Configuracoes().Certificados().SetDadosPFX(certificado.pkcs12);
  nfe_.Configuracoes().Certificados().SetSenha(certificado.password);
  // Takes the expiry date from the loaded certificate, so the expected message follows the moving
  // dates above.
  const std::string vencimento = FormatarDataBR(nfe_.SSL().CertDataVenc());
  const std::string erro = ssltest::ErroDe([&] { Status().Executar(); });
  EXPECT_TRUE(erro.starts_with("WebService Consulta Status serviço:")) << erro;
  EXPECT_NE(erro.find("Data de Validade do Certificado já expirou: " + vencimento), std::string::npos) << erro;
  EXPECT_TRUE(Pedidos().empty());

  // Without the check it goes out (whatever the peer then makes of it).
  nfe_.Configuracoes().Certificados().VerificarValidade = false;
  // Success is not required here, merely that any error is no longer about the expiry date.
  EXPECT_EQ(ssltest::ErroDe([&] { Status().Executar(); }).find("Data de Validade"), std::string::npos);
}

// The correction needs two things at once: an address of the SVRS host and an answer well ahead of
// the local clock. The three parts vary the lag and then the host.
TEST_F(StatusServico, RsAuthoriserAnHourAheadIsCorrected) {
  const std::string url = sim_.Url("NFe_SVRS_H", "NfeStatusServico");
  // The host fragment is put in the query string, so the address contains the text looked for
  // while the connection still goes to the simulator.
  Tabela("[NFe_SP_H]\nNfeStatusServico_4.00=" + url + "?host=nfe-homologacao." + kFragmentoHostSVRS + "\n");
  // Parses the raw answer again to get the time as it was sent, which is the reference for telling
  // whether the service changed its own dhRecbto.
  auto horaDaResposta = [&] {
    TRetConsStatServ lido;
    lido.Leitor.Arquivo = Status().RetWS();
    EXPECT_TRUE(lido.LerXml());
    return lido.dhRecbto;
  };
  const TDateTime agora = AgoraBrasilia();
  // The simulator stamps real Brasília time, so a local clock 70 minutes behind makes the answer
  // look 70 minutes ahead. One hour, 1/24 of a day, is then taken off.
  SetNowSource([agora] { return agora - 70.0 / 1440; });
  ASSERT_TRUE(Status().Executar()) << Status().Msg();
  EXPECT_NEAR(Status().dhRecbto(), horaDaResposta() - 1.0 / 24, 1e-7);

  // At 50 minutes ahead the time is left as received, so the limit lies between the two values
  // tried.
  SetNowSource([agora] { return agora - 50.0 / 1440; });
  ASSERT_TRUE(Status().Executar());
  EXPECT_DOUBLE_EQ(Status().dhRecbto(), horaDaResposta());

  // Another host is never corrected.
  sim_.WriteEndpointFile(tabela_);
  Recarregar();
  SetNowSource([agora] { return agora - 70.0 / 1440; });
  ASSERT_TRUE(Status().Executar());
  EXPECT_DOUBLE_EQ(Status().dhRecbto(), horaDaResposta());
}

TEST_F(StatusServico, SummaryReachesTheMessageBoxOnlyWhenNoHandlerTakesIt) {
  // Declared before the scope that installs it, so the scope ends first and the provider is still
  // alive while it is in use.
  TScriptedDialogs dialogos;
  TDialogProviderScope escopo(dialogos);
  nfe_.Configuracoes().WebServices().Visualizar = true;
  // With no log handler and Visualizar on, nobody takes the summary and it goes to a message box.
  // A handler that sets tratado, as in the second half, keeps the box away.
  nfe_.OnGerarLog = nullptr;
  ASSERT_TRUE(Status().Executar());
  const auto caixas = dialogos.CallsOf(TDialogCallKind::Mensagem);
  ASSERT_EQ(caixas.size(), 1u);
  EXPECT_TRUE(caixas[0].Texto.starts_with("Versão Layout: 4.00 \r\n")) << caixas[0].Texto;

  dialogos.Clear();
  nfe_.OnGerarLog = [](const std::string&, bool& tratado) { tratado = true; };
  ASSERT_TRUE(Status().Executar());
  EXPECT_TRUE(dialogos.CallsOf(TDialogCallKind::Mensagem).empty());
}

}  // namespace

namespace {

// A service that provides only some steps, for the template's own checks.
class TServicoIncompleto : public TNFeWebService {
 public:
  // Clear called from a constructor resolves to this class or its bases, not to a later override.
  // It puts the inherited fields in their starting state before the first Executar.
  TServicoIncompleto(TDAZoNFe& dono, std::string servico, std::string acao)
      : TNFeWebService(dono), fServico(std::move(servico)), fAcao(std::move(acao)) {
    Clear();
  }
  std::string ClassName() const override { return "TServicoIncompleto"; }

 protected:
  void DefinirServicoEAction() override {
    // "-" stands for a service that does not define the step at all, so the base version runs and
    // reports it. Other values are copied as they are, including empty ones, to reach the checks
    // that follow.
    if (fServico == "-") {
      TNFeWebService::DefinirServicoEAction();
      return;
    }
    FPServico = fServico;
    FPSoapAction = fAcao;
  }

 private:
  std::string fServico, fAcao;
};

// The cases follow the order of the template's checks, each getting one step further: the step
// itself, the service name, the action, then the message. An empty action is an error, whereas "*"
// passes as a deliberate absence of one.
TEST_F(StatusServico, StepsAServiceLacksAreNamed) {
  const struct {
    const char* servico;
    const char* acao;
    const char* erro;
  } casos[] = {
      {"-", "", "DefinirServicoEAction não implementado para: TServicoIncompleto"},
      {"", "x", "Servico não definido para: TServicoIncompleto"},
      {"urn:servico", "", "SoapAction não definido para: TServicoIncompleto"},
      {"urn:servico", "*", "DefinirDadosMsg não implementado para: TServicoIncompleto"},
  };
  for (const auto& c : casos) {
    TServicoIncompleto servico(nfe_, c.servico, c.acao);
    EXPECT_EQ(ssltest::ErroDe([&] { servico.Executar(); }), c.erro);
    EXPECT_EQ(nfe_.Status(), stIdle);
  }
  EXPECT_TRUE(Pedidos().empty());

  // A log handler that takes them lets the call go on to the next missing step; "*" sends no action.
  tratarLog_ = true;
  {
    TServicoIncompleto semAcao(nfe_, "urn:servico", "*");
    EXPECT_FALSE(semAcao.Executar());
    ASSERT_EQ(Pedidos().size(), 1u);
    EXPECT_EQ(Pedidos()[0].soapAction, "");
    // SOAP 1.2 carries the action as a parameter of the content type, so with no action that
    // parameter must be missing altogether.
    EXPECT_EQ(Pedidos()[0].contentType.find("action"), std::string::npos) << Pedidos()[0].contentType;
  }
  // Supplies an answer without the network, so the call gets as far as TratarResposta, the last
  // step this class lacks.
  nfe_.OnTransmit = [](const std::string&, const std::string&, const std::string&, const std::string&,
                       std::string& resposta, int&, int&) { resposta = "<qualquer/>"; };
  TServicoIncompleto servico(nfe_, "urn:servico", "*");
  EXPECT_FALSE(servico.Executar());
  EXPECT_EQ(servico.SoapAction(), "");
  bool tratarResposta = false;
  // Earlier missing steps are logged too, so the whole log is searched instead of its last entry.
  for (const auto& l : log_) tratarResposta = tratarResposta || l == "ERRO: TratarResposta não implementado para: TServicoIncompleto";
  EXPECT_TRUE(tratarResposta);
}

}  // namespace

namespace {

// Uses a component of its own and sends nothing: AjustarOpcoes alone copies the settings. The text
// options land in the object passed in, while the time zone goes to the shared
// ConfiguracaoFusoHorario.
TEST(AjustarOpcoes, WriterOptionsAndTimeZoneComeFromTheSettings) {
  TDAZoNFe nfe;
  TConfiguracoesNFe& conf = nfe.Configuracoes();
  conf.Geral().RetirarAcentos = false;
  conf.Geral().RetirarEspacos = false;
  conf.Geral().IdentarXML = true;
  conf.Geral().SetFormatoAlerta("%TAG% - %MSG%");
  conf.WebServices().QuebradeLinha = "#";
  conf.WebServices().TimeZoneConf().SetModoDeteccao(tzManual);
  conf.WebServices().TimeZoneConf().SetTimeZoneStr("-05:00");

  ::TGeradorOpcoes opcoes;
  nfe.WebServices().StatusServico().AjustarOpcoes(opcoes);
  EXPECT_FALSE(opcoes.RetirarAcentos);
  EXPECT_FALSE(opcoes.RetirarEspacos);
  EXPECT_TRUE(opcoes.IdentarXML);
  EXPECT_EQ(opcoes.FormatoAlerta, "%TAG% - %MSG%");
  EXPECT_EQ(opcoes.QuebraLinha, "#");
  EXPECT_EQ(ConfiguracaoFusoHorario().ModoDeteccao(), tzManual);
  EXPECT_EQ(ConfiguracaoFusoHorario().TimeZoneStr(), "-05:00");
  // The time zone configuration outlives this test, so the mode is put back to keep tests run
  // later in the same process from inheriting a manual zone.
  ConfiguracaoFusoHorario().SetModoDeteccao(tzSistema);
}

}  // namespace
