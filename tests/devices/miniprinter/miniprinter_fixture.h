#pragma once
// A test whose program folder is a fresh temporary folder holding the machine settings file, a capture file
// as the printer's port, scripted dialogs and the spooler simulator.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "base/config_ini.h"
#include "base/file_routines.h"
#include "base/scripted_dialogs.h"
#include "devices/transports/transports_fixture.h"
#include "devices/transports/spooler.h"
#include "platform/rtl/app_paths.h"
#include "support/program_state_scope.h"
#include "support/temp_dir.h"

class TMiniEnvTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetApplicationFolder(dir_.Path().string());
    spooler_ = std::make_shared<devtest::TFakeSpooler>();
    spooler_->printers = {"Caixa", "Balcão"};
    SetSpooler(spooler_);
  }

  TMiniImpressora& Config() { return TConfigIni::GetInstance().MiniImpressora(); }
  std::string Captura() const { return (dir_ / "saida.prn").string(); }
  std::string Capturado() const { return Ler(Captura()); }
  static std::string Ler(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  static void Escrever(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
  }

  // First: it resets the program's state before the other members and after them.
  testsupport::TProgramStateScope estado_;
  testsupport::TempDir dir_;
  TScriptedDialogs dialogs_;
  TDialogProviderScope scope_{dialogs_};
  std::shared_ptr<devtest::TFakeSpooler> spooler_;
};
