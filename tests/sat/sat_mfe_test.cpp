// The MF-e driver over the integrator exchange in simulated time, with the simulated integrator's "MF-e"
// component on the SAT device core.
#include <gtest/gtest.h>

#include "fakes/sat/sat_device.h"
#include "sat/cfe_fixture.h"
#include "sat/dazo_sat.h"
#include "sat/integrador_fixture.h"
#include "sat/sat_mfe.h"

namespace {

// Wires a TDAZoSAT to the simulated integrator of the base fixture. The component's callbacks
// supply activation code, signature and session numbers, and its log lines are collected in
// SatLog, apart from the integrator's own Log.
class SatMFeTeste : public integradorteste::IntegradorTempoSimulado {
 protected:
  void SetUp() override {
    // Comes first because the folder, the integrator and the simulator used below belong to the
    // base fixture.
    IntegradorTempoSimulado::SetUp();
    const std::string estado = (fPasta / "mfe_estado.txt").string();
    // Reads the device state, changes one value and writes it back, so the other values survive.
    fakes::sat::TEstadoSAT e = fakes::sat::TEstadoSAT::Ler(estado);
    e.valores["utf8"] = "1";
    e.Gravar(estado);
    Simulador->Modo.estadoSat = estado;
    Simulador->Modo.retorno.clear();
    Sat = std::make_unique<TDAZoSAT>();
    Sat->SetIntegrador(Integrador.get());
    Sat->OnGetcodigoDeAtivacao = [](AnsiString& c) { c = fakes::sat::kSatCodigoAtivacao; };
    Sat->OnGetsignAC = [](AnsiString& s) { s = cfeteste::SignAC(); };
    // Increments before use, so the first command of a test travels as session 2001.
    Sat->OnGetNumeroSessao = [this](int& n) { n = ++fProximaSessao; };
    Sat->OnGravarLog = [this](const std::string& linha, bool& tratado) {
      SatLog.push_back(linha);
      tratado = true;
    };
    Sat->Config().PaginaDeCodigo = 65001;
  }
  void TearDown() override {
    // The component holds a plain pointer to the base fixture's integrator, so it is destroyed
    // while that object still exists.
    Sat.reset();
    IntegradorTempoSimulado::TearDown();
  }

  void Inicializar() {
    // Selecting the model needs an integrator already assigned, which SetUp has done; without one
    // it raises.
    Sat->SetModelo(mfe_Integrador_XML);
    Sat->Inicializar();
  }

  // Keeps the order in which the parameters were received, since the tests compare order as well
  // as names.
  std::vector<std::string> NomesParametros(const fakes::TComandoRecebido& c) const {
    std::vector<std::string> nomes;
    for (const auto& [n, v] : c.parametros) nomes.push_back(n);
    return nomes;
  }

  bool SatLogTem(const std::string& trecho) const {
    for (const std::string& l : SatLog)
      if (l.find(trecho) != std::string::npos) return true;
    return false;
  }

  std::unique_ptr<TDAZoSAT> Sat;
  std::vector<std::string> SatLog;
  int fProximaSessao = 2000;
};

// Runs eleven operations and compares the integrator's journal with them by position. Several
// method names differ from the component's own: AtivarSAT travels as AtivarMFe, for example.
TEST_F(SatMFeTeste, NomesDeMetodoEOrdemDosParametros) {
  Inicializar();
  Sat->AssociarAssinatura("16716114000172", "assinatura");
  Sat->AtivarSAT(1, "14200166000166", 35);
  Sat->AtualizarSoftwareSAT();
  Sat->BloquearSAT();
  Sat->DesbloquearSAT();
  Sat->ComunicarCertificadoICPBRASIL("certificado");
  Sat->ConsultarNumeroSessao(2001);
  Sat->ConsultarSAT();
  Sat->ConsultarStatusOperacional();
  Sat->ExtrairLogs((fPasta / "log.txt").string());
  Sat->TrocarCodigoDeAtivacao("", 1, "novo1234");
  using V = std::vector<std::string>;
  const std::vector<std::pair<std::string, V>> esperado = {
      {"AssociarAssinatura", {"numeroSessao", "codigoDeAtivacao", "cnpjValue", "assinaturaCNPJs"}},
      {"AtivarMFe", {"numeroSessao", "subComando", "codigoDeAtivacao", "CNPJ", "cUF"}},
      {"AtualizarSoftwareMFe", {"numeroSessao", "codigoDeAtivacao"}},
      {"BloquearMFe", {"numeroSessao", "codigoDeAtivacao"}},
      {"DesbloquearMFe", {"numeroSessao", "codigoDeAtivacao"}},
      {"ComunicarCertificadoICPBRASIL", {"numeroSessao", "codigoDeAtivacao", "certificado"}},
      {"ConsultarNumeroSessao", {"numeroSessao", "codigoDeAtivacao", "cNumeroDeSessao"}},
      {"ConsultarMFe", {"numeroSessao"}},
      {"ConsultarStatusOperacionalMFE", {"numeroSessao", "codigoDeAtivacao"}},
      {"ExtrairLogs", {"numeroSessao", "codigoDeAtivacao"}},
      {"TrocarCodigoDeAtivacao", {"numeroSessao", "codigoDeAtivacao", "opcao", "novoCodigo", "confNovoCodigo"}},
  };
  const auto& diario = Simulador->Diario();
  // Asserted, because the loop indexes both lists by the same position.
  ASSERT_EQ(diario.size(), esperado.size());
  for (size_t i = 0; i < esperado.size(); ++i) {
    SCOPED_TRACE(esperado[i].first);
    EXPECT_EQ(diario[i].componente, "MF-e");
    EXPECT_EQ(diario[i].metodo, esperado[i].first);
    EXPECT_EQ(NomesParametros(diario[i]), esperado[i].second);
    // The integrator's command carries the SAT command's session.
    EXPECT_EQ(diario[i].sessao, 2001 + static_cast<int>(i));
    EXPECT_EQ(diario[i].Parametro("numeroSessao"), std::to_string(diario[i].sessao));
  }
  // The empty current code passed to the last call was replaced by the configured activation code,
  // and the new code is sent twice, the second time as its confirmation.
  const auto& troca = diario.back();
  EXPECT_EQ(troca.Parametro("codigoDeAtivacao"), fakes::sat::kSatCodigoAtivacao);
  EXPECT_EQ(troca.Parametro("novoCodigo"), "novo1234");
  EXPECT_EQ(troca.Parametro("confNovoCodigo"), "novo1234");
  EXPECT_EQ(Sat->Resposta().codigoDeRetorno(), 18000);
  // The serial number came from the earlier status query and is still there after later commands.
  EXPECT_EQ(Sat->Status().NSERIE, "900004019");
  EXPECT_EQ(integradorteste::Ler(fPasta / "log.txt"), "20240101120000;INFO;Inicio\n20240101120001;INFO;Venda\n");
}

TEST_F(SatMFeTeste, VendaIndentadaVaiNumaLinhaEmCDATAComNrDocumento) {
  Inicializar();
  Sat->InicializaCFe();
  cfeteste::VendaReferencia(Sat->CFe());
  Sat->CFe().IdentarXML = true;
  const AnsiString venda = Sat->CFe().GerarXML(true);
  // Guards the test itself: without line breaks in the input, the compaction checked below would
  // prove nothing.
  ASSERT_NE(venda.find("\n"), std::string::npos);
  Sat->EnviarDadosVenda(venda);
  EXPECT_EQ(Sat->Resposta().codigoDeRetorno(), 6000);
  EXPECT_EQ(Sat->CFe().infCFe.ID.size(), 44u);
  const auto& c = Simulador->Diario().back();
  EXPECT_EQ(c.metodo, "EnviarDadosVenda");
  EXPECT_EQ(c.emCData, (std::vector<std::string>{"dadosVenda"}));
  EXPECT_EQ(c.Parametro("nrDocumento"), std::to_string(Sat->numeroSessao()));
  // The expected parameter is the same sale converted to Windows-1252 and then compacted, so
  // encoding and whitespace are both pinned.
  EXPECT_EQ(c.Parametro("dadosVenda"), CompactarXMLIntegrador(Utf8ToWin1252(venda, TUnmappable::Replace)));
  EXPECT_EQ(c.Parametro("dadosVenda").find("> <"), std::string::npos);

  Sat->CancelarUltimaVenda();
  EXPECT_EQ(Sat->Resposta().codigoDeRetorno(), 7000);
  // The cancellation finds its key in the CFe object, which the sale's reply filled in.
  EXPECT_EQ(Simulador->Diario().back().Parametro("chave"), Sat->CFe().infCFe.ID);
}

TEST_F(SatMFeTeste, CompactacaoDoXML) {
  // Line breaks go, as do spaces between tags; two spaces inside a text become one, and the tab
  // stays. Text of nothing but whitespace comes back unchanged.
  EXPECT_EQ(CompactarXMLIntegrador("<a>\r\n   <b>x  y</b>\n\t<c/>\r</a>"), "<a><b>x y</b>\t<c/></a>");
  EXPECT_EQ(CompactarXMLIntegrador("  \r\n "), "  \r\n ");
}

TEST_F(SatMFeTeste, RedeTerminaComTresBarrasDentroDoCDATA) {
  Inicializar();
  Sat->Rede().tipoLan = lanIPFIX;
  Sat->Rede().lanIP = "10.0.0.9";
  Sat->ConfigurarInterfaceDeRede();
  EXPECT_EQ(Sat->Resposta().codigoDeRetorno(), 12000);
  // The closing bars must sit directly before the end of the CDATA section.
  EXPECT_TRUE(SatLogTem("|||]]>"));
  EXPECT_EQ(Simulador->Diario().back().emCData, (std::vector<std::string>{"dadosConfiguracao"}));
}

// While the driver is active it takes over the integrator's session and log callbacks; releasing
// it has to restore those set before.
TEST_F(SatMFeTeste, ManipuladoresDoIntegradorVoltamAoLiberarODriver) {
  int sessaoPropria = 0;
  // Writes to both variables, so that the number and the fact that this very handler ran can be
  // checked separately.
  Integrador->OnGetNumeroSessao = [&](int& n) { n = sessaoPropria = 77; };
  Inicializar();
  Sat->ConsultarSAT();
  EXPECT_EQ(Simulador->Diario().back().sessao, Sat->numeroSessao());
  EXPECT_TRUE(SatLogTem("Sessão: " + std::to_string(Sat->numeroSessao())));
  // Counted before the release. Finding exactly one more line at the end shows that the release
  // wrote nothing here and that the integrator's log works again.
  const size_t logIntegrador = Log.size();
  Sat->DesInicializar();
  Sat->SetModelo(satNenhum);
  EXPECT_EQ(Integrador->GerarNumeroSessao(), 77);
  EXPECT_EQ(sessaoPropria, 77);
  Integrador->DoLog("linha do integrador");
  EXPECT_EQ(Log.size(), logIntegrador + 1);
}

TEST_F(SatMFeTeste, SemIntegradorEIntegradorDestruido) {
  TDAZoSAT sat;
  try {
    sat.SetModelo(mfe_Integrador_XML);
    FAIL();
  } catch (const EDAZoSATErro& e) {
    EXPECT_STREQ(e.what(), "Componente DAZoIntegrador não atribuido a DAZoSAT");
  }
  // Building the driver directly is refused too, not just selecting the model.
  EXPECT_THROW(TDAZoSATMFe_integrador_XML driver(&sat), EDAZoSATErro);
  // The link is dropped when the integrator goes first.
  Inicializar();
  Integrador.reset();
  EXPECT_EQ(Sat->Integrador(), nullptr);
  EXPECT_THROW(Sat->ConsultarSAT(), EDAZoSATErro);
  // The failed command must not leave the component marked as waiting, or it would look busy from
  // then on.
  EXPECT_FALSE(Sat->AguardandoResposta());
}

TEST_F(SatMFeTeste, PagamentoDoValidadorNoQuadroDoComando) {
  Inicializar();
  TEnviarPagamento pagamento;
  pagamento.ChaveAcessoValidador = "chave";
  // The reference cast throws if another driver is active, so the test cannot go on with the wrong
  // one.
  auto& driver = dynamic_cast<TDAZoSATMFe_integrador_XML&>(Sat->SAT());
  auto resposta = driver.EnviarPagamento(pagamento);
  ASSERT_NE(resposta, nullptr);
  EXPECT_GT(resposta->IDPagamento, 0);
  EXPECT_TRUE(SatLogTem("EnviarPagamento"));
  EXPECT_FALSE(Sat->AguardandoResposta());
  // The payment goes to another component than the SAT commands, yet is logged through the SAT
  // component and leaves its busy mark cleared.
  EXPECT_EQ(Simulador->Diario().back().componente, "VFP-e");
}

}  // namespace

namespace {

TEST_F(SatMFeTeste, SimuladorRecusaVendaForaDeCDATAOuComOutroDocumento) {
  // Fixes the session at 31. The first case matches it and fails only for the missing CDATA; the
  // second has the CDATA and fails only because it says 30.
  Integrador->OnGetNumeroSessao = [](int& n) { n = 31; };
  const std::string venda = "<CFe><infCFe versaoDadosEnt=\"0.07\"><ide/><emit/></infCFe></CFe>";
  const std::vector<std::pair<std::vector<std::string>, std::string>> casos = {
      {{"codigoDeAtivacao=12345678", "dadosVenda=" + venda, "nrDocumento=31"}, "dadosVenda fora de CDATA compactado"},
      {{"codigoDeAtivacao=12345678", "dadosVenda=<![CDATA[" + venda + "]]>", "nrDocumento=30"},
       "nrDocumento difere da sessão"},
  };
  for (const auto& [parametros, erro] : casos) {
    SCOPED_TRACE(erro);
    // Empties the previous command so that its parameters cannot reach the next case.
    Integrador->Clear();
    Integrador->SetNomeComponente("MF-e");
    Integrador->SetNomeMetodo("EnviarDadosVenda");
    Integrador->Parametros() = parametros;
    // The integrator's refusal comes back whole, or as the exchange's error.
    std::string resultado;
    try {
      resultado = Integrador->Enviar(true);
    } catch (const EIntegradorException& e) {
      resultado = e.what();
    }
    EXPECT_NE(resultado.find(erro), std::string::npos) << resultado;
  }
}

}  // namespace
