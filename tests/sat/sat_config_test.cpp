/*
 * Exercises the SAT settings and the factory that builds a service from them, against a real
 * database, a temporary program folder and simulated devices. Settings go through TConfigSATBlo to
 * either the station's file or the database; TSatFactory then reads them and gives no service, a
 * TSatDAZo or a TSatIntegrador. The service is a shared instance, so a test that changes a setting
 * deletes the instance before asking for a new one. The integrator tests exchange files with a
 * separate program, or leave it stopped to see how silence is reported.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "base/config_ini.h"
#include "base/empresa.h"
#include "base/file_routines.h"
#include "database/data_module.h"
#include "database/sql_helpers.h"
#include "fakes/sat/sat_device.h"
#include "sat/cfe_fixture.h"
#include "sat/integrador_programa.h"
#include "sat/sat_servico_fixture.h"
#include "sat/sat_config.h"
#include "sat/sat_dazo.h"
#include "sat/sat_factory.h"
#include "sat/sat_integrador.h"
#include "sat/vfpe.h"
#include "platform/crypto/secret_protection.h"
#include "platform/rtl/app_paths.h"
#include "platform/rtl/datetime.h"
#include "shell/forms/frm_principal.h"
#include "support/schema_db_test.h"
#include "support/temp_dir.h"

namespace satconfigteste {

namespace fs = std::filesystem;

// Gives each test its own folder, database, secrets key and simulated device state, and the
// helpers to look at stored values underneath the settings classes.
class SatConfigTeste : public testsupport::SchemaDbTest {
 protected:
  void SetUp() override {
    // The schema seeds the XML folder from the program folder.
    SetApplicationFolder(Pasta.Path().string() + "/");
    SchemaDbTest::SetUp();
    // The key that protects secrets lives in the temporary folder, so no test reads or changes a
    // key of the machine.
    crypto::SetArquivoChaveSegredos((Pasta.Path() / "chave/segredos.chave").string());
    dm_ = std::make_unique<TDM1>();
    dm_->FDConnection.SetParams(Params());
    dm_->FDConnection.Open();
    // DM1 is a borrowed global pointer; dm_ keeps the ownership.
    DM1 = dm_.get();
    Estado = (Pasta.Path() / "sat_estado.txt").string();
    // The state file's path is handed over through the environment, so it must be set before a
    // test loads or starts a simulated device.
    setenv("VELMORA_SAT_ESTADO", Estado.c_str(), 1);
    satteste::AlterarEstadoSAT(Estado, {{"utf8", "1"}, {"diario", (Pasta.Path() / "sat_diario.txt").string()}});
  }
  // The simulated integrator program on the settings' exchange folders, answering for the simulated device.
  void IniciarIntegrador() {
    const fs::path in = Pasta.Path() / "in", out = Pasta.Path() / "out";
    // The settings and the program must name the same two folders, otherwise requests would be
    // written where nobody looks for them.
    Sat().SetIntegradorInput(in.string());
    Sat().SetIntegradorOutput(out.string());
    // A test's own ModoIntegrador replaces the default mode text entirely. A test that needs the
    // device state as well must repeat the estado_sat line.
    ASSERT_TRUE(Integrador.Iniciar(VELMORA_INTEGRADOR_SIMULADO, in, out, Pasta.Path() / "modo.txt",
                                   ModoIntegrador.empty() ? "estado_sat=" + Estado : ModoIntegrador,
                                   Pasta.Path() / "diario.txt"));
  }
  void PararIntegrador() { Integrador.Parar(); }
  void TearDown() override {
    // The teardown runs from users to resources: the program first, then the environment, the
    // service, the data module, and the database last. DM1 is cleared before its object is
    // destroyed so that it does not point to a dead module.
    PararIntegrador();
    unsetenv("VELMORA_SAT_ESTADO");
    // The SAT service goes before the data module it may read.
    sat::TSat::DeleteInstance();
    DM1 = nullptr;
    dm_.reset();
    SchemaDbTest::TearDown();
  }
  std::string Arquivo() const {
    // Reads the station's file raw, past the settings classes, so a test can prove what was or was
    // not written as plain text.
    std::ifstream in(TBaseConfig::ArquivoEmUso(), std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  std::string Linha(const std::string& chave) {
    // Reads the stored database value without the decoding that the typed getters do, the
    // counterpart of Arquivo for settings kept in the database.
    return GetConfig("sat", chave, "", Conn()).AsString();
  }
  TSatConfig& Sat() { return TConfigSATBlo::GetInstance().Sat(); }
  std::string Exe() const { return Pasta.Path().string() + "/"; }
  static std::string Mes() {
    const TDateParts d = DecodeDate(Now());
    char b[8];
    // Builds the name of the monthly archive folder, for example 202603 for March 2026; the six
    // digits and the terminator fit the buffer.
    std::snprintf(b, sizeof b, "%04d%02d", d.year, d.month);
    return b;
  }

  // Declared first and so destroyed last, after the members that work with files inside it.
  testsupport::TempDir Pasta;
  std::unique_ptr<TDM1> dm_;
  std::string Estado;
  // The integrator's mode file in place of the simulated device's state.
  std::string ModoIntegrador;
  integradorteste::TIntegradorPrograma Integrador;
};

TEST_F(SatConfigTeste, PadroesDeUmaEstacaoEDeUmBancoNovos) {
  // Repeated calls must return the same object, and the direct Create at the end of this test must
  // raise instead of making a second one.
  EXPECT_EQ(&TConfigSATBlo::GetInstance(), &TConfigSATBlo::GetInstance());
  EXPECT_EQ(Sat().EquipamentoSAT(), 0);
  EXPECT_EQ(Sat().Modelo(), sat::smDinamico_cdecl);
  EXPECT_EQ(Sat().NomeDLL(), Exe() + "SAT.dll");
  EXPECT_EQ(Sat().ArqLog(), Exe() + "Log/Sat.txt");
  EXPECT_EQ(Sat().IntegradorInput(), Exe() + "Integrador/Input/");
  EXPECT_EQ(Sat().IntegradorOutput(), Exe() + "Integrador/Output/");
  EXPECT_EQ(Sat().TpAmb(), sat::taHomologacao);
  EXPECT_EQ(Sat().RegTribIssqn(), sat::rtiNenhum);
  EXPECT_EQ(Sat().DiretorioXML(), Exe());
  // An empty layout version matters later: on a fresh database the factory has to ask the device
  // for it.
  EXPECT_EQ(Sat().versaoDadosEnt(), "");
  EXPECT_FALSE(Sat().Impressao().ImprimeEmUmaLinha());
  EXPECT_THROW(TConfigSATBlo::Create(), Exception);
}

TEST_F(SatConfigTeste, CadaChaveNoSeuLugarEAssinaturaConfirmaATransacao) {
  Sat().SetEquipamentoSAT(2);
  Sat().SetNumeroCaixa(7);
  Sat().Rede().Lan().SetIP("10.0.0.5");
  Sat().Rede().Proxy().SetPorta(3128);
  Sat().SetRegTrib(sat::rtNormal);
  Sat().SetversaoDadosEnt("0.08");
  const std::string arquivo = Arquivo();
  for (const char* trecho : {"[sat]", "Sat_EquipamentoSAT=2", "Sat_NumeroCaixa=7", "Lan_IP=10.0.0.5",
                             "Proxy_Porta=3128"})
    EXPECT_NE(arquivo.find(trecho), std::string::npos) << trecho;
  // The tax regime belongs to the database, not to the station: it must be missing from the file
  // and present in the table, as the text 1.
  EXPECT_EQ(arquivo.find("Sat_RegTrib"), std::string::npos);
  EXPECT_EQ(Linha("Sat_RegTrib"), "1");
  EXPECT_EQ(Sat().RegTrib(), sat::rtNormal);

  Conn().ExecDirect("CREATE TABLE IF NOT EXISTS sat_pendente (id INT)");
  // Leaves a write on the data module's connection without confirming it, so the next step can
  // show what saving the signature does to pending work.
  Configurar(DM1->FDConnection, "OUTRO", "X", "1");
  Sat().SetAssinatura("assinatura-ac");
  // A second connection stands for another station. It finds the signature and also the row
  // written before it, so saving the signature confirmed the whole transaction. The lower-case
  // lookup finds OUTRO and X as well.
  auto outra = Connect();
  EXPECT_EQ(GetConfig("sat", "assinatura", "", *outra).AsString(), "assinatura-ac");
  EXPECT_EQ(GetConfig("outro", "x", "", *outra).AsString(), "1");

  TBaseConfig().GravarValor("sat", "Sat_Modelo", "dois");
  // Stored text that is not a number raises when it is read; it does not fall back to the default
  // model.
  EXPECT_THROW(Sat().Modelo(), EConvertError);
}

TEST_F(SatConfigTeste, SegredosNuncaEmClaroEValoresAntigosAindaLidos) {
  Sat().SetCodigoAtivacao("codigo-123");
  Sat().Rede().Setcodigo("wifi-456");
  Sat().Rede().Setsenha("senha-789");
  Sat().Rede().Proxy().SetSenha("proxy-abc");
  Sat().SetChaveAcessoValidador("chave-def");
  const std::string arquivo = Arquivo();
  // The validator key is missing from this list because it is stored in the database, where the
  // next check looks at it.
  for (const char* segredo : {"codigo-123", "wifi-456", "senha-789", "proxy-abc"})
    EXPECT_EQ(arquivo.find(segredo), std::string::npos) << segredo;
  EXPECT_TRUE(crypto::EhSegredoProtegido(Linha("Sat_ChaveAcessoValidador")));
  EXPECT_EQ(Sat().CodigoAtivacao(), "codigo-123");
  EXPECT_EQ(Sat().Rede().codigo(), "wifi-456");
  EXPECT_EQ(Sat().Rede().senha(), "senha-789");
  EXPECT_EQ(Sat().Rede().Proxy().Senha(), "proxy-abc");
  EXPECT_EQ(Sat().ChaveAcessoValidador(), "chave-def");

  // Written past the setter, as plain text. The getter returns it as it is, and saving that same
  // value again is enough to replace the plain text with the protected form.
  TBaseConfig().GravarValor("sat", "Sat_CodAtiv", "antigo-1");
  EXPECT_EQ(Sat().CodigoAtivacao(), "antigo-1");
  Sat().SetCodigoAtivacao(Sat().CodigoAtivacao());
  EXPECT_EQ(Arquivo().find("antigo-1"), std::string::npos);

  // The prefix marks a value as protected, so a damaged body is an error instead of being returned
  // as old plain text. The error names the setting so the user knows which one to enter again.
  TBaseConfig().GravarValor("sat", "Sat_CodAtiv", "{VLMR-AES1}estragado");
  try {
    Sat().CodigoAtivacao();
    FAIL();
  } catch (const crypto::ESegredoError& e) {
    EXPECT_NE(std::string(e.what()).find("Sat_CodAtiv"), std::string::npos);
  }
}

TEST_F(SatConfigTeste, AChaveDeTesteDoValidadorVemDaConfiguracaoProtegidaEChegaAosPedidos) {
  const std::string chave = "9D7A4B8E-1C2F-4E6A-8B3D-5F0C1A2B3C4D";
  EXPECT_EQ(Sat().ChaveAcessoValidadorTeste(), "");
  Sat().SetEquipamentoSAT(2);
  Sat().SetCodigoAtivacao(fakes::sat::kSatCodigoAtivacao);
  Sat().SetChaveAcessoValidador(chave);
  // The access key and the test key are given the same value: that match is what makes the service
  // treat the environment as a test one.
  Sat().SetChaveAcessoValidadorTeste(chave);
  EXPECT_TRUE(crypto::EhSegredoProtegido(Linha("Sat_ChaveAcessoValidadorTeste")));
  EXPECT_EQ(Sat().ChaveAcessoValidadorTeste(), chave);
  // The device state is repeated here because this text replaces the default mode; the second line
  // gives the program the validator key.
  ModoIntegrador = "estado_sat=" + Estado + "\nchave_validador=" + chave;
  IniciarIntegrador();
  DadosEmpresa.CNPJ = "14200166000166";
  // Returns a text for every outcome instead of asserting, because a fatal assertion cannot be
  // used in a function that returns a value. The texts in brackets then show in the failure
  // message which step was not reached.
  auto totalEnviado = [this]() -> std::string {
    std::shared_ptr<ISat> servico = TSatFactory::GetTSat();
    if (!servico) return "(sem serviço)";
    std::string msg;
    servico->EnviarPagamento("REQ-1", "POS-1", "0001", 10, 12.5, msg);
    // Drops the shared instance so that the next call builds a service with the changed test key.
    sat::TSat::DeleteInstance();
    std::string total = "(nenhum pedido)";
    // The diary keeps growing between the two calls, so the loop keeps the last payment request,
    // which is the one just sent.
    for (const auto& c : integradorteste::LerDiarioPrograma(Pasta.Path() / "diario.txt"))
      if (c.metodo == "EnviarPagamento") total = c.valores.at("ValorTotalVenda");
    return total;
  };
  // The test environment's key: the total as its text form.
  EXPECT_EQ(totalEnviado(), "12,5");
  // Without the setting the same key is an ordinary one.
  Sat().SetChaveAcessoValidadorTeste("");
  EXPECT_EQ(totalEnviado(), "12.50");
}

TEST_F(SatConfigTeste, FabricaNenhumDispositivoOuServicoConfigurado) {
  // Device 0 means none: the factory returns null without an error and creates no instance.
  EXPECT_EQ(TSatFactory::GetTSat(), nullptr);
  EXPECT_TRUE(sat::TSat::InstanceIsNull());

  DadosEmpresa.CNPJ = "14200166000166";
  DadosEmpresa.IE = "12345";
  sat::InstalacaoSat().CnpjSoftwareHousePadrao = "16716114000172";
  // The emitter appears twice and the first pair wins, so 33333333333333 is expected and the later
  // value 4 is ignored.
  sat::InstalacaoSat().CnpjSoftwareHousePorEmitente = {
      {"11111111111111", "22222222222222"}, {"14200166000166", "33333333333333"}, {"14200166000166", "4"}};
  Sat().SetEquipamentoSAT(1);
  Sat().SetNomeDLL(VELMORA_SAT_BIBLIOTECA);
  Sat().SetCodigoAtivacao(fakes::sat::kSatCodigoAtivacao);
  Sat().SetDiretorioXML((Pasta.Path() / "fiscal").string());
  std::shared_ptr<ISat> servico = TSatFactory::GetTSat();  // a fresh database: empty versaoDadosEnt
  ASSERT_NE(servico, nullptr);
  EXPECT_NE(dynamic_cast<sat::TSatDAZo*>(servico.get()), nullptr);
  // Device 1 must give the plain library service; the second cast rules out the integrator
  // service.
  EXPECT_EQ(dynamic_cast<sat::TSatIntegrador*>(servico.get()), nullptr);
  TConfigSat c;
  servico->GetConfigSat(c);
  // The state registration is padded on the left to twelve digits: 12345 becomes 000000012345.
  EXPECT_EQ(c.Emitente.IE, "000000012345");
  EXPECT_EQ(c.CnpjSH, "33333333333333");
  // Creating the service also creates the archive folders below the configured XML folder, before
  // a sale is sent.
  for (const char* pasta : {"fiscal/CF-e/Env", "fiscal/CF-e/Aut", "fiscal/CF-e/Canc"})
    EXPECT_TRUE(fs::is_directory(Pasta.Path() / pasta)) << pasta;

  // The emitter is taken when the service is built, so the old instance goes first. The new CNPJ
  // has no pair in the table and falls back to the default software house.
  sat::TSat::DeleteInstance();
  DadosEmpresa.CNPJ = "99999999000191";
  servico = TSatFactory::GetTSat();
  servico->GetConfigSat(c);
  EXPECT_EQ(c.CnpjSH, "16716114000172");
}

TEST_F(SatConfigTeste, CriarServicoTomaASoftwareHouseDasConfiguracoesDaMaquina) {
  DadosEmpresa.CNPJ = "14200166000166";
  sat::InstalacaoSat().CnpjSoftwareHousePadrao = "16716114000172";
  Sat().SetEquipamentoSAT(1);
  Sat().SetNomeDLL(VELMORA_SAT_BIBLIOTECA);
  Sat().SetCodigoAtivacao(fakes::sat::kSatCodigoAtivacao);
  // Unset keys keep the installation's values.
  std::shared_ptr<ISat> servico = TSatFactory::CriarServico();
  ASSERT_NE(servico, nullptr);
  TConfigSat c;
  servico->GetConfigSat(c);
  EXPECT_EQ(c.CnpjSH, "16716114000172");
  EXPECT_EQ(sat::InstalacaoSat().SoftwareHouseNome, "Velmora");

  // Once set, the machine's settings replace the installation's name and CNPJ at the next
  // CriarServico.
  TConfigIni::GetInstance().TEF().SetNomeSoftwareHouse("Sistemas Aurora");
  TConfigIni::GetInstance().TEF().SetCNPJSoftwareHouse("22222222000191");
  sat::TSat::DeleteInstance();
  servico = TSatFactory::CriarServico();
  ASSERT_NE(servico, nullptr);
  servico->GetConfigSat(c);
  EXPECT_EQ(c.CnpjSH, "22222222000191");
  EXPECT_EQ(sat::InstalacaoSat().SoftwareHouseNome, "Sistemas Aurora");

  // The emitter's own pair, the first one of it, wins over the default.
  TConfigIni::GetInstance().TEF().SetCNPJSoftwareHousePorEmitente(
      "11222333000181=33333333000191;14200166000166=44444444000191;14200166000166=55555555000191");
  sat::TSat::DeleteInstance();
  servico = TSatFactory::CriarServico();
  ASSERT_NE(servico, nullptr);
  servico->GetConfigSat(c);
  EXPECT_EQ(c.CnpjSH, "44444444000191");
}

TEST_F(SatConfigTeste, CriarServicoDaOServicoMFe) {
  EXPECT_EQ(TSatFactory::CriarServico(), nullptr);
  Sat().SetEquipamentoSAT(2);
  // The stored model is that of a dynamic library, yet device 2 must still use the integrator's
  // XML model, as checked on the component below.
  Sat().SetModelo(sat::smDinamico_cdecl);
  Sat().SetCodigoAtivacao(fakes::sat::kSatCodigoAtivacao);
  // The program must be running before the service is created, since on a fresh database the start
  // needs an answer from the device.
  IniciarIntegrador();
  std::shared_ptr<ISat> servico = TSatFactory::CriarServico();
  ASSERT_NE(servico, nullptr);
  auto* mfe = dynamic_cast<sat::TSatIntegrador*>(servico.get());
  ASSERT_NE(mfe, nullptr);
  EXPECT_EQ(mfe->Componente().Modelo(), mfe_Integrador_XML);
  EXPECT_TRUE(mfe->Componente().Inicializado());
  std::string linha;
  servico->ConsultarSat(linha);
  // A search with rfind from position 0 succeeds just when the text begins with the code, so the
  // wording after it is free.
  EXPECT_EQ(linha.rfind("08000 ", 0), 0u) << linha;
}

TEST_F(SatConfigTeste, JanelaPrincipalConsultaOMFeDoSimulador) {
  Sat().SetEquipamentoSAT(2);
  Sat().SetCodigoAtivacao(fakes::sat::kSatCodigoAtivacao);
  IniciarIntegrador();
  // The window works on the global service, so it is filled before the window is built and
  // released after the window is gone.
  ServicoSat = TSatFactory::CriarServico();
  ASSERT_NE(ServicoSat, nullptr);
  TScriptedDialogs dialogos;
  TDialogProviderScope escopo{dialogos};
  auto janela = std::make_unique<TfrmPrincipal>();
  // Discards what building the window may have shown, so the count below covers the click alone.
  dialogos.Clear();
  satteste::TAmpulhetaRegistrada ampulheta;
  janela->ConsultarSATMFe1Click();
  ASSERT_EQ(dialogos.CallsOf(TDialogCallKind::Mensagem).size(), 1u);
  EXPECT_EQ(dialogos.Last().Texto, "08000 SAT em operação");
  EXPECT_TRUE(ampulheta.MostradaERestaurada());
  janela.reset();
  ServicoSat.reset();
}

// A device that does not answer while the service starts is an error of the start: the factory raises and the
// shell holds no service. A start that needs no answer gives the service, which then reports itself inactive.
TEST_F(SatConfigTeste, IntegradorMudoNoInicio) {
  Sat().SetEquipamentoSAT(2);
  Sat().SetCodigoAtivacao(fakes::sat::kSatCodigoAtivacao);
  Sat().SetIntegradorInput((Pasta.Path() / "in").string());
  Sat().SetIntegradorOutput((Pasta.Path() / "out").string());
  // The folders exist but no program watches them: the request can be written and the answer does
  // not come.
  fs::create_directories(Pasta.Path() / "in");
  fs::create_directories(Pasta.Path() / "out");
  int64_t ms = 0;
  SetTickSource([&ms] { return ms; });
  // Each pause moves the simulated clock forward by its own length instead of waiting, so the
  // timeout is reached at once in real time.
  SetSleepHandler([&ms](int pausa) { ms += pausa; });
  // A fresh database: the layout version must be asked of the device.
  try {
    TSatFactory::CriarServico();
    FAIL();
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "TSatFactory.GetTSat: Sem Resposta do Integrador");
  }

  sat::TSat::DeleteInstance();
  // With the version already stored, the start has nothing to ask the device. The same silence
  // then shows in Ativo and in the response rather than as an exception.
  Sat().SetversaoDadosEnt("0.07");
  std::shared_ptr<ISat> servico = TSatFactory::CriarServico();
  ASSERT_NE(servico, nullptr);
  EXPECT_FALSE(servico->Ativo());
  EXPECT_EQ(servico->GetResposta().MensagemRetorno, "Sem Resposta do Integrador");
}

TEST_F(SatConfigTeste, ErrosDaFabricaLevamOPrefixo) {
  Sat().SetEquipamentoSAT(1);
  // A till number that is not numeric makes the factory fail while reading the settings. The check
  // covers the prefix alone, so the text of the conversion error stays free.
  TBaseConfig().GravarValor("sat", "Sat_NumeroCaixa", "x");
  try {
    TSatFactory::GetTSat();
    FAIL();
  } catch (const Exception& e) {
    EXPECT_EQ(std::string(e.what()).rfind("TSatFactory.GetTSat: ", 0), 0u) << e.what();
  }
}

TEST(SatIntegradorStatusTeste, TabelaDeRespostas) {
  using sat::TSatIntegradorStatus;
  TResposta r = TSatIntegradorStatus::RetornoPadrao({"123456", "08000", "msg"});
  EXPECT_EQ(r.NumeroSessao, 123456);
  EXPECT_EQ(r.CodigoDeRetorno, 8000);
  EXPECT_EQ(r.MensagemRetorno, "msg");
  EXPECT_EQ(r.RetornoLst.size(), 3u);

  // The third field is the error code and the seventh is Base64 data. It is decoded just for the
  // success code 06000, where QUJD gives ABC; with 06001 Dados stays empty although the same field
  // is present.
  r = TSatIntegradorStatus::RetornoVendaCancelamento({"1", "06001", "1999", "Rejeitado", "", "", "QUJD"});
  EXPECT_EQ(r.CodigoDeRetorno, 6001);
  EXPECT_EQ(r.CodigoDeErro, 1999);
  EXPECT_TRUE(r.Dados.empty());
  r = TSatIntegradorStatus::RetornoVendaCancelamento({"1", "06000", "0000", "Emitido", "", "", "QUJD"});
  EXPECT_EQ(r.Dados, "ABC");

  // An answer without a second field has no return code to read, so it counts as no reply with
  // code 0 and does not raise.
  for (const std::vector<std::string>& curta : {std::vector<std::string>{}, std::vector<std::string>{"1"}}) {
    r = TSatIntegradorStatus::RetornoPadrao(curta);
    EXPECT_EQ(r.CodigoDeRetorno, 0);
    EXPECT_EQ(r.MensagemRetorno, "Sem resposta do Integrador.");
  }
  try {
    TSatIntegradorStatus::RetornoPadrao({"1", "ABC", "x"});
    FAIL();
  } catch (const Exception& e) {
    EXPECT_EQ(std::string(e.what()).rfind("TSatIntegradorStatus.RetornoConsultaSAT: \r", 0), 0u);
    // The size check asks for more text after the prefix, so the cause of the failed conversion is
    // not lost.
    EXPECT_GT(std::string(e.what()).size(), std::string("TSatIntegradorStatus.RetornoConsultaSAT: \r").size());
  }

  // The last value read is at index 27, so a complete status has 28 fields. A list one shorter
  // gives a record without a serial number instead of reading past the end.
  std::vector<std::string> status(27, "");
  EXPECT_EQ(TSatIntegradorStatus::RetornoStatusOperacional(status).NumeroSerie, "");
  status = std::vector<std::string>(28, "");
  status[5] = "900004019";
  status[13] = "NAO CONECTADO";
  status[14] = "MEDIO";
  // Date and time run together as year, month, day, hour, minute and second; 29 February 2024 is a
  // real leap day.
  status[17] = "20240229130509";
  status[23] = "20240229130509";
  status[24] = "20240229130509";
  // The issue date comes with eight digits and the expiry date with fourteen; both must be
  // accepted and give the plain date.
  status[25] = "20230115";
  status[26] = "20280115000000";
  status[27] = "2";
  TSatStatus s = TSatIntegradorStatus::RetornoStatusOperacional(status);
  EXPECT_EQ(s.NivelBateria, snbMEDIO);
  EXPECT_EQ(s.LanStatus, sslNAO_CONECTADO);
  EXPECT_EQ(s.NumeroSerie, "900004019");
  EXPECT_EQ(s.CertEmissao, EncodeDate(2023, 1, 15));
  EXPECT_EQ(s.CertVencimento, EncodeDate(2028, 1, 15));
  EXPECT_EQ(s.EstadoOperacao, sepBLOQUEIO_CONTRIBUINTE);
}

TEST_F(SatConfigTeste, MFeGuardaAsFalhasNaResposta) {
  Sat().SetEquipamentoSAT(2);
  Sat().SetCodigoAtivacao(fakes::sat::kSatCodigoAtivacao);
  Sat().SetAssinatura(cfeteste::SignAC());
  DadosEmpresa.CNPJ = "14200166000166";
  DadosEmpresa.IE = "111111111111";
  sat::InstalacaoSat().CnpjSoftwareHousePadrao = "16716114000172";
  IniciarIntegrador();
  // No XML folder is set in this test, so the archive lies directly below the program folder,
  // where the checks on the files look.
  std::shared_ptr<ISat> servico = TSatFactory::GetTSat();
  ASSERT_NE(servico, nullptr);
  sat::TSATDto venda;
  satservicoteste::SatServicoTeste::VendaReferencia(venda);
  ASSERT_TRUE(servico->EnviarVenda(venda)) << servico->GetResposta().MensagemRetorno;
  // Sending fills in the key of the sale, 44 characters long, which then names the archived files.
  EXPECT_EQ(venda.Chave.size(), 44u);
  EXPECT_EQ(servico->GetResposta().CodigoDeRetorno, 6000);
  EXPECT_TRUE(fs::is_regular_file(Pasta.Path() / "CF-e/Aut" / Mes() / (venda.Chave + "-cfe.xml")));
  // An empty key cancels the sale just sent: the file in the Canc folder carries that sale's key.
  EXPECT_TRUE(servico->Cancelar(""));
  EXPECT_TRUE(fs::is_regular_file(Pasta.Path() / "CF-e/Canc" / Mes() / (venda.Chave + "-cfe.xml")));
  EXPECT_TRUE(servico->TesteFimAFim()) << servico->GetResposta().MensagemRetorno;

  auto* mfe = dynamic_cast<sat::TSatIntegrador*>(servico.get());
  ASSERT_NE(mfe, nullptr);
  // The cast gives the null pointer a type, so the call picks the overload that takes a sale. The
  // missing sale gives false and a message in the response, not an exception.
  EXPECT_FALSE(mfe->EnviarVenda(static_cast<sat::TSATDto*>(nullptr)));
  EXPECT_EQ(servico->GetResposta().MensagemRetorno, "Informe o número da venda.");
  // State code 34 is refused with a message. This failure and the empty file name below replace
  // the previous response, so each is checked right after its call.
  servico->Ativar("14200166000166", 34);
  EXPECT_EQ(servico->GetResposta().MensagemRetorno, "Código da UF inválido.");
  servico->ExtrairLogs("");
  EXPECT_EQ(servico->GetResposta().MensagemRetorno, "Nome do arquivo em branco.");
}

TEST_F(SatConfigTeste, MFeSemRespostaOuRespostaCurtaDoIntegradorFicaNaResposta) {
  Sat().SetEquipamentoSAT(2);
  Sat().SetCodigoAtivacao(fakes::sat::kSatCodigoAtivacao);
  IniciarIntegrador();
  // Created while the program still answers, because on a fresh database a silent integrator would
  // make the factory itself raise.
  std::shared_ptr<ISat> servico = TSatFactory::GetTSat();
  ASSERT_NE(servico, nullptr);
  std::string linha;

  // Nobody takes the next command; the wait passes in simulated time.
  PararIntegrador();
  int64_t ms = 0;
  SetTickSource([&ms] { return ms; });
  SetSleepHandler([&ms](int pausa) { ms += pausa; });
  {
    satteste::TAmpulhetaRegistrada ampulheta;
    // Once the service exists, a timeout is kept in the response and leaves the service inactive;
    // it must not reach the caller as an exception.
    EXPECT_NO_THROW(servico->ConsultarSat(linha));
    EXPECT_TRUE(ampulheta.MostradaERestaurada());
  }
  EXPECT_EQ(servico->GetResposta().MensagemRetorno, "Sem Resposta do Integrador");
  EXPECT_FALSE(servico->Ativo());
  // The real clock returns before the program is started again: it answers in real time, and
  // simulated pauses would use up the timeout before it could.
  SetTickSource(nullptr);
  SetSleepHandler(nullptr);

  // The integrator answers the MF-e with a single field.
  ModoIntegrador = "retorno=08000";
  IniciarIntegrador();
  servico->ConsultarSat(linha);
  EXPECT_EQ(servico->GetResposta().MensagemRetorno, "Sem resposta do Integrador.");
  // The single field 08000 is not taken as the return code, since the code is expected in the
  // second field. The result is 0 and the service stays inactive.
  EXPECT_EQ(servico->GetResposta().CodigoDeRetorno, 0);
  EXPECT_FALSE(servico->Ativo());
}

}  // namespace satconfigteste
