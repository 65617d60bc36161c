#pragma once
// The SAT service over the simulated SAT library: a temporary program folder with its settings file, the
// device state and journal beside it, the clock fixed, the sleeps recorded and the dialogs scripted.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "base/config_ini.h"
#include "base/file_routines.h"
#include "base/scripted_dialogs.h"
#include "fakes/sat/sat_device.h"
#include "sat/cfe_fixture.h"
#include "sat/sat_dazo.h"
#include "sat/dazo_sat_fixture.h"
#include "sat/sat_fixture.h"
#include "platform/rtl/app_paths.h"
#include "platform/rtl/datetime.h"
#include "support/program_state_scope.h"
#include "support/temp_dir.h"

namespace satservicoteste {

namespace fs = std::filesystem;

class SatServicoTeste : public ::testing::Test {
 protected:
  void SetUp() override {
    SetApplicationFolder(Pasta.Path().string() + "/");
    SetNowSource([this] { return Agora; });
    SetSleepHandler([this](int ms) { Pausas.push_back(ms); });
    EstadoArquivo = (Pasta / "sat_estado.txt").string();
    Diario = (Pasta / "sat_diario.txt").string();
    setenv("VELMORA_SAT_ESTADO", EstadoArquivo.c_str(), 1);
    AlterarEstado({{"diario", Diario}, {"utf8", "1"}});
  }

  void TearDown() override { unsetenv("VELMORA_SAT_ESTADO"); }

  void AlterarEstado(const std::vector<std::pair<std::string, std::string>>& valores) {
    satteste::AlterarEstadoSAT(EstadoArquivo, valores);
  }

  // The settings the factory would build, for the simulated device and the archive in the temporary folder.
  sat::TConfigSat Config() const { return satteste::ConfigSatSimulado(Pasta.Path()); }

  // The SAT-device service configured and started.
  std::shared_ptr<sat::TSat> Servico(const std::string& versao = "0.07") {
    std::shared_ptr<sat::TSat> s = sat::TSatDAZo::GetInstance();
    sat::TConfigSat c = Config();
    c.versaoDadosEnt = versao;
    s->SetConfigSat(&c);
    s->Iniciar();
    return s;
  }

  // One item of 12.50 paid with 20.00 in cash.
 public:
  static void VendaReferencia(sat::TSATDto& v) {
    sat::TItemSATDto& item = *v.Itens.Add();
    item.Produto.Codigo = "7891234";
    item.Produto.Nome = "Café torrado 500g";
    item.Produto.NCM = "09012100";
    item.Produto.CEST = "1700100";
    item.Produto.CFOP = "5102";
    item.Produto.Unidade = "UN";
    item.Produto.SetQuantidade(Currency(1));
    item.Produto.SetValUnitario(Currency::Parse("12.5"));
    item.Impostos.ICMS.CST = sat::csosn102;
    v.Pagamento.Add()->SetValor(Currency(20));
  }

 protected:

  std::vector<std::vector<std::string>> Chamadas() const { return fakes::sat::LerDiarioSAT(Diario); }
  int ChamadasDe(const std::string& funcao) const {
    int n = 0;
    for (const auto& c : Chamadas()) n += c[0] == funcao;
    return n;
  }
  void GravarSessao(int numero) { TConfigIni::GetInstance().SAT().SetNumeroSessao(numero); }
  int SessaoGravada() { return TConfigIni::GetInstance().SAT().GetNumeroSessao(); }

  // First: it resets the program's state before the other members and after them.
  testsupport::TProgramStateScope EstadoPrograma;
  testsupport::TempDir Pasta;
  std::string EstadoArquivo, Diario;
  TDateTime Agora = EncodeDateTime(2022, 3, 5, 14, 7, 9);
  std::vector<int> Pausas;
  TScriptedDialogs Dialogos;
  TDialogProviderScope Escopo{Dialogos};
};

}  // namespace satservicoteste
