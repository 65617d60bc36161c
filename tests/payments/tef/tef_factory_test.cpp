/*
 * Drives TTEFFactory::GetTTEF for the kinds in the settings and reads the order of the start-up
 * steps from what the fake card libraries recorded. Kind 1 gives the SiTef service and kind 0 the
 * D-TEF one; a kind the factory does not know gives a null pointer. SetUp leaves a pending
 * transaction on disk, so a service that comes back with it has reloaded the file. Failures are
 * compared as whole texts, because they name the step that broke.
 */
#include "payments/tef/tef_factory.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "base/config_ini.h"
#include "base/file_routines.h"
#include "payments/tef/dpos.h"
#include "payments/tef/sitef.h"
#include "payments/tef/tefd.h"
#include "sitef_fixture.h"

namespace fs = std::filesystem;

namespace {

class TTEFFactoryTest : public siteftest::SiTefTest {
 protected:
  void SetUp() override {
    SiTefTest::SetUp();
    // A fatal failure in the base SetUp returns from that method alone, so it has to be checked
    // here before going on.
    if (HasFatalFailure()) return;
    SetExecutableVersionInfo([](const std::string& k) { return k == "FileVersion" ? std::string("4.1.0.2") : std::string(); });
    // The fake library takes the file name under which the program looks for it.
    fs::copy_file(std::string(VELMORA_FAKE_DTEF_DIR) + "/completa/DPOSDRV.so", dir / "DPOSDRV.DLL");
    std::ofstream(dir / "dtef.txt") << "diario=" << (dir / "dtef_diario.txt").string() << "\n";
    // The control file's "diario" entry names the journal that ChamadasDTEF reads.
    setenv("DTEF_FAKE_CONTROLE", (dir / "dtef.txt").c_str(), 1);
    // A transaction of the last run, left in the pending file.
    TListaTransacoesEfetuadas lista;
    auto t = std::make_unique<TTransacaoEfetuada>();
    t->NumeroControle = "000321";
    lista.Add(std::move(t));
    lista.GravarArquivo();
  }
  void TearDown() override {
    unsetenv("DTEF_FAKE_CONTROLE");
    SiTefTest::TearDown();
  }
  // Loading and unloading are left out so that the lists hold just the calls made. With no journal
  // file the list is empty.
  std::vector<std::string> ChamadasDTEF() const {
    std::ifstream in(dir / "dtef_diario.txt");
    std::vector<std::string> r;
    for (std::string l; std::getline(in, l);)
      if (l != "load" && l != "unload") r.push_back(l);
    return r;
  }
  // Gives the text of the exception, or an empty string when the factory raised none.
  static std::string ErroFabrica() {
    try {
      TTEFFactory::GetTTEF();
    } catch (const std::exception& e) {
      return e.what();
    }
    return "";
  }
};

TEST_F(TTEFFactoryTest, SiTefIsIdentifiedThenOpensItsDayThenReloadsThePendingFile) {
  TConfigIni::GetInstance().TEF().SetTipo(1);
  roteiro.Escrever({});
  std::unique_ptr<ATEF> tef = TTEFFactory::GetTTEF();
  auto* sitef = dynamic_cast<TSITEF*>(tef.get());
  ASSERT_NE(sitef, nullptr);
  // The identification's lines were there when the day opened.
  EXPECT_EQ(roteiro.Chamadas("ConfiguraIntSiTefInterativoEx"),
            std::vector<std::string>{"127.0.0.1|00000000|SE000001|0|[ParmsClient=1=11222333000181;"
                                     "2=44555666000199;VersaoAutomacaoCielo=Velmora 10]"});
  EXPECT_EQ(sitef->Componente().Identificacao().VersaoAplicacao(), "4.1.0.2");
  EXPECT_TRUE(sitef->Componente().Inicializado(gpCliSiTef));
  ASSERT_EQ(tef->GetTransacoesEfetuadas().Count(), 1);
  EXPECT_EQ(tef->GetTransacoesEfetuadas()[0].NumeroControle, "000321");
  // The choice of SiTef must not touch the D-TEF library at all.
  EXPECT_TRUE(ChamadasDTEF().empty());
}

TEST_F(TTEFFactoryTest, DTefEndsTheLastCycleOpensTheDayReloadsAndIsIdentifiedLast) {
  TConfigIni::GetInstance().TEF().SetNomeSoftwareHouse("Casa do Software");
  std::unique_ptr<ATEF> tef = TTEFFactory::GetTTEF();
  ASSERT_NE(dynamic_cast<TDPOS*>(tef.get()), nullptr);
  EXPECT_EQ(ChamadasDTEF(), (std::vector<std::string>{
                                "FinalizaTransacao()", "InicializaDPOS()",
                                "IdentificacaoAutomacaoComercial(Casa do Software    |4.1.0.2             |1)"}));
  ASSERT_EQ(tef->GetTransacoesEfetuadas().Count(), 1);
  EXPECT_TRUE(roteiro.Diario().empty());
}

TEST_F(TTEFFactoryTest, TheSettingsFileReadsAnyOtherKindAsDTefWhileAnUnknownKindGivesNoService) {
  for (const char* tipo : {"5", "-1", "x"}) {
    // Drops the settings in memory, so that the next GetInstance reads the file written below.
    TConfigIni::DeleteInstance();
    std::ofstream(ArquivoConfig, std::ios::trunc) << "[TEF]\nTipo=" << tipo << "\n";
    EXPECT_EQ(TConfigIni::GetInstance().TEF().Tipo(), 0) << tipo;
    EXPECT_NE(dynamic_cast<TDPOS*>(TTEFFactory::GetTTEF().get()), nullptr) << tipo;
  }
  // Only a value set in memory reaches the factory's last branch.
  TConfigIni::GetInstance().TEF().SetTipo(2);
  // The result is a null pointer and not an exception, so a caller has to test for it.
  EXPECT_EQ(TTEFFactory::GetTTEF(), nullptr);
}

TEST_F(TTEFFactoryTest, AFailureIsRaisedWithTheFactorysName) {
  TConfigIni::GetInstance().TEF().SetTipo(1);
  fs::remove(dir / "CliSiTef32I.dll");
  // The text is built from the outside in: the factory, the service's step, then after "\r" the
  // cause.
  EXPECT_EQ(ErroFabrica(),
            "TTEFFactory.GetTTEF: TSITEF.InicializaDia\rErro ao carregar a função:ConfiguraIntSiTefInterativoEx de: "
            "CliSiTef32I.dll");
  // The library is put back but scripted to refuse its configuration with 1, so the cause is now
  // the translated code.
  roteiro.Escrever({"configura=1"});
  CopiarBiblioteca();
  EXPECT_EQ(ErroFabrica(), "TTEFFactory.GetTTEF: TSITEF.InicializaDia\r" +
                               TDAZoTEFCliSiTefAPI::TraduzirErroInicializacao(1));
  // The D-TEF library missing: its first call fails.
  TConfigIni::GetInstance().TEF().SetTipo(0);
  fs::remove(dir / "DPOSDRV.DLL");
  EXPECT_EQ(ErroFabrica(), "TTEFFactory.GetTTEF: TDPOS.FinalizaTransacao\rTransação não efetuada.");
}

}  // namespace
