/*
 * Loads shared libraries from disk and checks how a name becomes a path, how symbols are looked up
 * by type, and what is left after a move or a close. The tests run with the application folder
 * pointed at a temporary directory, so a bare name is found only after a test has copied the file
 * there.
 */
#include "platform/dynlib/library.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "platform/rtl/app_paths.h"
#include "support/program_state_scope.h"

namespace {

namespace fs = std::filesystem;

const fs::path kEpson = fs::path(VELMORA_FAKE_VENDOR_DIR) / "completas" / "InterfaceEpsonNF.so";

class DynLibTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes that run at the same time out of each other's folder.
    pasta_ = fs::temp_directory_path() / ("dynlib_" + std::to_string(::getpid()));
    fs::create_directories(pasta_);
    SetApplicationFolder(pasta_.string());
  }
  void TearDown() override {
    fs::remove_all(pasta_);
  }
  // First: it resets the program's state before the other members and after them.
  testsupport::TProgramStateScope estado_;
  fs::path pasta_;
};

TEST_F(DynLibTest, BareNamesComeFromTheProgramFolderOnly) {
  EXPECT_EQ(dynlib::ResolvePath("x.so"), (pasta_ / "x.so").string());
  EXPECT_EQ(dynlib::ResolvePath("/opt/x.so"), "/opt/x.so");
  // The loader's search path would find the C library; a bare name must not.
  EXPECT_FALSE(dynlib::Exists("libc.so.6"));
  try {
    dynlib::TLibrary libc("libc.so.6");
    FAIL() << "loaded from the search path";
  } catch (const dynlib::EDynLibError& e) {
    EXPECT_NE(std::string(e.what()).find((pasta_ / "libc.so.6").string()), std::string::npos) << e.what();
  }
  // With the file now in the program folder, the bare name resolves, exists and loads.
  fs::copy_file(kEpson, pasta_ / "InterfaceEpsonNF.so");
  EXPECT_TRUE(dynlib::Exists("InterfaceEpsonNF.so"));
  dynlib::TLibrary lib("InterfaceEpsonNF.so");
  EXPECT_TRUE(lib.Loaded());
  EXPECT_EQ(lib.Path(), (pasta_ / "InterfaceEpsonNF.so").string());
}

TEST_F(DynLibTest, TypedLookUpAndClosing) {
  dynlib::TLibrary lib(kEpson.string());
  auto iniciar = lib.Function<int(const char*)>("IniciaPorta");
  ASSERT_NE(iniciar, nullptr);
  EXPECT_EQ(iniciar("USB"), 1);
  // The fake library keeps a record of its calls, so this text proves that the typed pointer
  // passed its argument through.
  EXPECT_STREQ(lib.RequireFunction<const char*()>("FakeChamadas")(), "IniciaPorta(USB)\n");
  EXPECT_EQ(lib.Symbol("NaoExiste"), nullptr);
  EXPECT_THROW(lib.RequireFunction<void()>("NaoExiste"), dynlib::EDynLibError);

  dynlib::TLibrary movida(std::move(lib));
  // The moved-from object is read on purpose: the loaded library now belongs to movida, and lib
  // must say so.
  EXPECT_FALSE(lib.Loaded());
  EXPECT_TRUE(movida.Loaded());
  movida.Close();
  EXPECT_FALSE(movida.Loaded());
  EXPECT_EQ(movida.Symbol("IniciaPorta"), nullptr);
  EXPECT_THROW(movida.RequireFunction<void()>("IniciaPorta"), dynlib::EDynLibError);
  EXPECT_THROW(movida.Open((pasta_ / "nao_existe.so").string()), dynlib::EDynLibError);
}

}  // namespace
