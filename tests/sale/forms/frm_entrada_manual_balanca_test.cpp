// The manual entry with a Filizola scale on a pseudo-terminal that answers each request.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <filesystem>
#include <fstream>

#include "../../devices/scales/scale_test_timer.h"
#include "devices/transports/transports_fixture.h"
#include "../escolhedor_roteirizado.h"
#include "base/config_ini.h"
#include "base/file_routines.h"
#include "base/forms/edit_ex.h"
#include "devices/transports/serial_port.h"
#include "fakes/pty_peer.h"
#include "dfe/format_settings.h"
#include "platform/rtl/app_paths.h"
#include "sale/forms/frm_entrada_manual.h"
#include "sale_forms_fixture.h"
#include "support/temp_dir.h"

namespace {

// Every test starts with a scale component reconnected from a fresh configuration file. The
// decimal separator, the folders and the configuration path are process-wide, so the order in
// SetUp matters: everything the connection depends on is in place before Conectar runs.
class ManualEntryScale : public SaleFormsTest {
 protected:
  static void SetUpTestSuite() { TBalancaDAZo::DefinirTimerComponente(std::make_unique<TTestTimer>()); }
  void SetUp() override {
    SaleFormsTest::SetUp();
    if (HasFatalFailure()) return;
    antes_ = CopiarFormatoSistema();
    TFormatSettings s = antes_;
    s.DecimalSeparator = ',';
    DefinirFormatoSistema(s);
    SetApplicationFolder(dir_.Path().string());
    SetPastaDispositivos(dir_.Path().string());
    // The configured port is COM1, and its device is looked up as ttyS0 in the folder given above,
    // so this link leads the serial port to the pseudo-terminal.
    std::filesystem::create_symlink(peer_.SlavePath(), dir_ / "ttyS0");
    ArquivoConfig = (dir_ / "VLMR.cfg").string();
    std::ofstream(dir_ / "VLMR.cfg", std::ios::binary) << "[BALANCA]\nModelo=1\nPorta=COM1\n";
    // Both instances are dropped only after the file is written; one left from an earlier test
    // would still hold other settings.
    TConfigIni::DeleteInstance();
    TBalancaDAZo::DeleteInstance();
    TBalancaDAZo::GetInstance(true).Conectar();
  }
  void TearDown() override {
    TBalancaDAZo::Componente().Desativar();
    // The component lives as long as the process: a later window must not find a scale model in it.
    TBalancaDAZo::Componente().SetModelo(TDAZoBALModelo::balNenhum);
    DefinirFormatoSistema(antes_);
    SaleFormsTest::TearDown();
  }

  TFormatSettings antes_;
  testsupport::TempDir dir_;
  fakes::TPtyPeer peer_;
  std::shared_ptr<TEscolhedorRoteirizado> escolhedor = std::make_shared<TEscolhedorRoteirizado>();
  TEscolhedorScope escolhedorScope{escolhedor};
};

TEST_F(ManualEntryScale, AKilogramProductTakesTheWeightAndFollowsLaterReadings) {
  // Each frame literal is split because a hex escape takes in all hex digits that follow it:
  // "\x02001235" would be a single escape. 001235 carries three implied decimals and reads as
  // 1,235.
  const struct {
    const char* resposta;
    const char* quantidade;
    bool rotulo;
  } casos[] = {{"\x02" "001235" "\x03", "1,235", false}, {"\x02" "I" "\x03", "0", true}};
  for (const auto& c : casos) {
    SCOPED_TRACE(c.quantidade);
    devtest::TFakeClock relogio;
    const std::string resposta = c.resposta;
    // The reply is written when the waiting code sleeps on the fake clock, so it comes after the
    // request and costs no real time.
    relogio.onSleep = [this, resposta](int) { peer_.Write(resposta); };
    TfrmEntradaManual dialogo;
    dialogo.SetConector(Conn());
    dialogo.show();
    escolhedor->QueueChave(300);
    dialogo.btnProduto->click();
    EXPECT_EQ(dialogo.EdtQuantidade->text().toStdString(), c.quantidade);
    EXPECT_EQ(dialogo.lblBalanca->isVisible(), c.rotulo);
    if (c.rotulo) {
      EXPECT_EQ(dialogo.lblBalanca->text().toStdString(), "Peso Instável.");
    }
    // Linked while the dialog lives: a later reading reaches the field.
    TBalancaDAZo::GetInstance(false).AoLerPeso(2.5, "");
    EXPECT_EQ(dialogo.EdtQuantidade->text().toStdString(), "2,5");
    // A unit product is not weighed.
    escolhedor->QueueChave(123);
    dialogo.btnProduto->click();
    EXPECT_EQ(dialogo.EdtQuantidade->text().toStdString(), "1");
    // The component still accepts a reading here; the 1 stays because picking a unit product has
    // detached the dialog from it.
    TBalancaDAZo::GetInstance(false).AoLerPeso(3, "");
    EXPECT_EQ(dialogo.EdtQuantidade->text().toStdString(), "1") << "unlinked";
  }
}

}  // namespace
