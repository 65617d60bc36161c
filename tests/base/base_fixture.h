#pragma once
// A test whose executable folder is a fresh temporary folder, with a fixed clock and scripted dialogs.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "base/config_ini.h"
#include "base/file_routines.h"
#include "base/scripted_dialogs.h"
#include "platform/rtl/app_paths.h"
#include "platform/rtl/datetime.h"
#include "support/program_state_scope.h"
#include "support/temp_dir.h"

class TBaseEnvTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetApplicationFolder(dir_.Path().string());
    SetNowSource([this] { return now_; });
  }

  std::string Folder() const { return dir_.Path().string() + "/"; }
  std::string PathOf(const std::string& name) const { return Folder() + name; }
  static std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  static void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
  }

  // First: it resets the program's state before the other members and after them.
  testsupport::TProgramStateScope estado_;
  testsupport::TempDir dir_;
  TDateTime now_ = EncodeDateTime(2021, 3, 15, 14, 30, 5);
  TScriptedDialogs dialogs_;
  TDialogProviderScope scope_{dialogs_};
};
