/*
 * Tests the service that puts a scale's settings, readings and messages behind one shared object.
 * Each test writes a settings file, fetches the instance with GetInstance(true) so that the file
 * is applied, and then either hands readings straight to AoLerPeso or lets them come through a
 * pseudo-terminal. Readings end up as a weight, a situation and a message, which are also shown on
 * an edit and a label. The component behind the service is reached through static calls, so the
 * fixture has to close it after each test.
 */
#include "devices/scales/scale_service.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "devices/transports/transports_fixture.h"
#include "base/config_ini.h"
#include "base/file_routines.h"
#include "devices/transports/serial_port.h"
#include "fakes/pty_peer.h"
#include "scale_test_timer.h"
#include "dfe/format_settings.h"
#include "platform/rtl/app_paths.h"
#include "support/program_state_scope.h"
#include "support/temp_dir.h"

using fakes::TPtyPeer;

namespace {

struct TEdit : IBalancaEdit {
  // A starting text that no reading produces, so an edit that was never written to is noticed.
  std::string texto = "inicial";
  void MostrarPeso(const std::string& t) override { texto = t; }
};
struct TLabel : IBalancaLabel {
  bool visivel = false;
  std::string texto;
  void MostrarSituacao(bool v, const std::string& t) override {
    visivel = v;
    texto = t;
  }
};

class ScaleService : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { TBalancaDAZo::DefinirTimerComponente(std::make_unique<TTestTimer>()); }
  void SetUp() override {
    antes_ = CopiarFormatoSistema();
    TFormatSettings s = antes_;
    // The expected texts, such as 1,2346, use a comma, whatever the machine's own format is.
    s.DecimalSeparator = ',';
    DefinirFormatoSistema(s);
    SetApplicationFolder(dir_.Path().string());
    SetPastaDispositivos(dir_.Path().string());
    std::filesystem::create_symlink(peer_.SlavePath(), dir_ / "ttyS0");
    ArquivoConfig = (dir_ / "VLMR.cfg").string();
  }
  void TearDown() override {
    // The component isn't a member of the fixture, so its port would stay open on a terminal that
    // is about to disappear.
    TBalancaDAZo::Componente().Desativar();
    DefinirFormatoSistema(antes_);
  }
  // Replaces the whole file. The stream is a temporary, so the text is on disk when the statement
  // ends and GetInstance can read it.
  void Settings(const std::string& texto) { std::ofstream(dir_ / "VLMR.cfg", std::ios::binary) << texto; }

  // First: it resets the program's state before the other members and after them.
  testsupport::TProgramStateScope estado_;
  TFormatSettings antes_;
  testsupport::TempDir dir_;
  TPtyPeer peer_;
};

TEST_F(ScaleService, CreateIsRefused) {
  try {
    TBalancaDAZo::Create();
  } catch (const EDAZoException& e) {
    EXPECT_STREQ(e.what(), "Para obter um TBalancaDAZo invoque o método GetIntance");
  }
}

TEST_F(ScaleService, SettingsAreAppliedModelFirst) {
  // The line values differ from the 9600, 8, none, 1 that a change of model sets. If the model
  // were applied last, they would be lost.
  Settings("[BALANCA]\nModelo=2\nPorta=COM1\nBaud=4800\nData=7\nParity=2\nStop=2\nHandShake=2\n");
  TBalancaDAZo& s = TBalancaDAZo::GetInstance(true);
  TDAZoBAL& bal = TBalancaDAZo::Componente();
  EXPECT_EQ(bal.Modelo(), TDAZoBALModelo::balToledo);
  EXPECT_EQ(bal.Device().Baud(), 4800);
  EXPECT_EQ(bal.Device().Data(), 7);
  EXPECT_EQ(bal.Device().Parity(), TDAZoSerialParity::pEven);
  EXPECT_EQ(bal.Device().Stop(), TDAZoSerialStop::s2);
  EXPECT_EQ(bal.Device().HandShake(), TDAZoHandShake::hsRTS_CTS);
  EXPECT_TRUE(bal.MonitorarBalanca());
  EXPECT_EQ(s.GetPeso().Raw(), 0);
}

TEST_F(ScaleService, FailuresCarryTheOperationsName) {
  Settings("[BALANCA]\nBaud=rapido\n");
  try {
    TBalancaDAZo::GetInstance(true);
    FAIL();
  } catch (const EDAZoException& e) {
    // Searching backwards from place 0 can only match at the start, so this checks the prefix and
    // leaves the rest of the message open.
    EXPECT_EQ(std::string(e.what()).rfind("TBalancaDAZo.GetInstance: ", 0), 0u) << e.what();
  }
  // Without this the settings already loaded would be kept and the second file would go unread.
  TConfigIni::DeleteInstance();
  // COM5 has no node in the device folder, so both connecting and reading fail when they open it.
  Settings("[BALANCA]\nModelo=1\nPorta=COM5\n");
  TBalancaDAZo& s = TBalancaDAZo::GetInstance(true);
  try {
    s.Conectar();
    FAIL();
  } catch (const EDAZoException& e) {
    EXPECT_EQ(std::string(e.what()).rfind("TBalancaDAZo.Conectar: ", 0), 0u) << e.what();
  }
  try {
    s.LerPeso();
    FAIL();
  } catch (const EDAZoException& e) {
    EXPECT_EQ(std::string(e.what()).rfind("TBalancaDAZo.LerPeso: ", 0), 0u) << e.what();
  }
}

TEST_F(ScaleService, ReadingsBecomeSituations) {
  Settings("[BALANCA]\nModelo=1\nPorta=COM1\n");
  TBalancaDAZo& s = TBalancaDAZo::GetInstance(true);
  TEdit edit;
  TLabel label;
  s.SetEdit(&edit);
  s.SetLabel(&label);
  struct Caso {
    // The raw weight counts ten-thousandths: 1.23456 becomes 12345.6 and rounds to 12346. Negative
    // readings need not be exact codes: -0.5 still means no product, while -1.5 counts as
    // unstable. The edit shows 0 for every row that isn't a good weight.
    double peso;
    int64_t raw;
    TTipoSituacao situacao;
    const char* mensagem;
    const char* texto;
  } casos[] = {
      {1.23456, 12346, TTipoSituacao::tsOk, "Leitura Ok.", "1,2346"},
      {1.03125, 10312, TTipoSituacao::tsOk, "Leitura Ok.", "1,0312"},  // exact ties go to the even value
      {1.09375, 10938, TTipoSituacao::tsOk, "Leitura Ok.", "1,0938"},
      {0.00004, 0, TTipoSituacao::tsSemProduto, "Coloque o produto sobre a Balança.", "0"},
      {-0.5, -5000, TTipoSituacao::tsSemProduto, "Coloque o produto sobre a Balança.", "0"},
      {-1, -10000, TTipoSituacao::tsPesoInstavel, "Peso Instável.", "0"},
      {-1.5, -15000, TTipoSituacao::tsPesoInstavel, "Peso Instável.", "0"},
      {-2, -20000, TTipoSituacao::tsPesoNegativo, "Peso Negativo.", "0"},
      {-10, -100000, TTipoSituacao::tsSobrePeso, "Sobrepeso.", "0"},
      {-9, -90000, TTipoSituacao::tsSemComunicacao, "Sem comunicação com a Balança.", "0"},
  };
  for (const Caso& c : casos) {
    s.AoLerPeso(c.peso, "");
    EXPECT_EQ(s.GetPeso().Raw(), c.raw) << c.peso;
    EXPECT_EQ(s.GetSituacao(), c.situacao) << c.peso;
    EXPECT_EQ(s.GetMensagem(), c.mensagem) << c.peso;
    EXPECT_EQ(edit.texto, c.texto) << c.peso;
    EXPECT_EQ(label.visivel, c.situacao != TTipoSituacao::tsOk) << c.peso;
    EXPECT_EQ(label.texto, c.mensagem) << c.peso;
  }
  // Both are locals of this test while the service lives on, so they must be detached. The reading
  // of 2 that follows then leaves the edit at the 0 of the last row.
  s.SetEdit(nullptr);
  s.SetLabel(nullptr);
  s.AoLerPeso(2, "");
  EXPECT_EQ(edit.texto, "0");
}

TEST_F(ScaleService, UnconfiguredScaleOpensNothing) {
  // COM5 could not be opened, so Conectar returning without an error already shows that no attempt
  // was made.
  Settings("[BALANCA]\nModelo=0\nPorta=COM5\n");
  TBalancaDAZo& s = TBalancaDAZo::GetInstance(true);
  s.Conectar();
  EXPECT_FALSE(TBalancaDAZo::Componente().Ativo());
  EXPECT_EQ(s.GetSituacao(), TTipoSituacao::tsNaoConfigurado);
  EXPECT_EQ(s.GetMensagem(), "Balança não configurada.");
}

TEST_F(ScaleService, WeightReadFromTheScale) {
  Settings("[BALANCA]\nModelo=1\nPorta=COM1\n");
  devtest::TFakeClock clock;
  // The scale answers at each pause. The literal is split so that the digits aren't taken as part
  // of \x02.
  clock.onSleep = [this](int) { peer_.Write("\x02" "001250" "\x03"); };
  TBalancaDAZo& s = TBalancaDAZo::GetInstance(true);
  s.Conectar();
  EXPECT_TRUE(TBalancaDAZo::Componente().Timer().Enabled());
  s.LerPeso();
  // 1.25 in ten-thousandths.
  EXPECT_EQ(s.GetPeso().Raw(), 12500);
  EXPECT_EQ(s.GetSituacao(), TTipoSituacao::tsOk);
  // Conectar had opened the port, so the reading leaves it open until Desconectar.
  EXPECT_TRUE(TBalancaDAZo::Componente().Ativo());
  s.Desconectar();
  EXPECT_FALSE(TBalancaDAZo::Componente().Ativo());
}

}  // namespace
