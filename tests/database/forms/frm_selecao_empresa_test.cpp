/*
 * Checks the dialog that picks a configuration file at start-up, working on real files in a
 * temporary folder. The dialog lists the matching files, preselects the one remembered in
 * empresa.ini and, when the choice is obvious, starts a timer that accepts it. SemModulo widens
 * the list to every product and moves the remembered choice to another section. Tests must set the
 * folder, the files and SemModulo before the dialog is shown, since showing it settles the
 * selection and the timer.
 */
#include "database/forms/frm_selecao_empresa.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <filesystem>
#include <fstream>

#include "base/file_routines.h"
#include "base/forms/combo_box_ex2.h"
#include "base/ini_file.h"
#include "base/scripted_dialogs.h"
#include "platform/rtl/app_paths.h"
#include "support/program_state_scope.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

class SelecaoEmpresa : public ::testing::Test {
 protected:
  void SetUp() override {
    SetApplicationFolder(dir_.Path().string());
    // Only "COD" gets an answer; its value is the prefix the listed files must start with and also
    // the name of the ini section.
    SetExecutableVersionInfo([](const std::string& key) { return key == "COD" ? std::string("VLMR") : ""; });
  }

  std::string Folder() const { return dir_.Path().string() + "/"; }
  std::string Touch(const std::string& nome) const {
    // The temporary stream closes at the end of this statement, so the file is complete before its
    // path is returned.
    std::ofstream(Folder() + nome) << "[Connection]\r\n";
    return Folder() + nome;
  }
  std::string Remembered(const std::string& secao) const {
    // The default "<nada>" tells a missing entry from one that was written.
    return TIniFile(Folder() + "empresa.ini").ReadString(secao, "arquivo", "<nada>");
  }
  // Runs the dialog until it closes by itself; gives up, cancelling it, long after its one second.
  static int ExecUntilItCloses(TfrmSelecaoEmpresa& d) {
    // If the dialog never closes, this ends it as Rejected, so the tests that expect Accepted fail
    // and do not hang. With the dialog as context, the call is dropped if the dialog is destroyed
    // first.
    QTimer::singleShot(30000, &d, &QDialog::reject);
    return d.exec();
  }

  // First: it resets the program's state before the other members and after them.
  testsupport::TProgramStateScope estado_;
  testsupport::TempDir dir_;
  TScriptedDialogs dialogs_;
  TDialogProviderScope scope_{dialogs_};
};

TEST_F(SelecaoEmpresa, ListsThisProductsFilesOnceEach) {
  Touch("VLMR.cfg");
  Touch("VLMR.cfgx");
  Touch("vlmrfilial.CFG");
  Touch("VLMRloja.cfgx");
  Touch("KVAPoutra.cfg");
  Touch("VLMR.txt");
  Touch("VLMR.cfg.bak");
  // A folder whose name matches must not be listed as a file.
  fs::create_directory(Folder() + "VLMRpasta.cfg");

  TfrmSelecaoEmpresa d;
  // Prefix and extension match in any case. The .cfg files come first and the .cfgx files after
  // them, each group in name order, and VLMR.cfgx does not show up a second time among the .cfg
  // files.
  EXPECT_EQ(d.ListarArquivosConfiguracao(Folder()),
            (std::vector<std::string>{Folder() + "VLMR.cfg", Folder() + "vlmrfilial.CFG", Folder() + "VLMR.cfgx",
                                      Folder() + "VLMRloja.cfgx"}));
  // Drops the prefix test only, so KVAPoutra.cfg joins the list while the .txt and .bak files stay
  // out.
  d.SemModulo = true;
  EXPECT_EQ(d.ListarArquivosConfiguracao(Folder()),
            (std::vector<std::string>{Folder() + "KVAPoutra.cfg", Folder() + "VLMR.cfg", Folder() + "vlmrfilial.CFG",
                                      Folder() + "VLMR.cfgx", Folder() + "VLMRloja.cfgx"}));
}

TEST_F(SelecaoEmpresa, PreselectsTheRememberedFileAndClosesItselfOnlyWhenTheChoiceIsObvious) {
  // An indice of -1 means nothing is selected. For one product, a list of at most one file closes
  // by itself and two files wait even when one is remembered. With semModulo it is the remembered
  // file that lets the dialog close.
  const struct {
    const char* caso;
    int arquivos;
    const char* lembrado;  // relative to the folder; "" for none
    bool semModulo;
    int indice;
    bool fechaSozinho;
  } casos[] = {
      {"one file, never chosen", 1, "", false, 0, true},
      {"one file, another remembered", 1, "VLMRb.cfg", false, 0, true},
      {"two files, none remembered", 2, "", false, -1, false},
      {"two files, one remembered", 2, "VLMRb.cfgx", false, 1, false},
      {"two files, remembered in another case", 2, "vlmrb.cfgx", false, -1, false},
      {"no file", 0, "", false, -1, true},
      {"any product, two files, one remembered", 2, "VLMRb.cfgx", true, 1, true},
      {"any product, two files, none remembered", 2, "", true, -1, false},
      {"any product, no file", 0, "", true, -1, false},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.caso);
    // Each case gets its own folder, so neither files nor the ini file carry over.
    testsupport::TempDir pasta;
    SetApplicationFolder(pasta.Path().string());
    const std::string base = pasta.Path().string() + "/";
    if (c.arquivos >= 1) std::ofstream(base + "VLMRa.cfg") << "";
    // The .cfgx file sorts after VLMRa.cfg, which gives it index 1 in the table.
    if (c.arquivos >= 2) std::ofstream(base + "VLMRb.cfgx") << "";
    // The other module's section must not count.
    TIniFile(base + "empresa.ini").WriteString(c.semModulo ? "VLMR" : "KVAP", "arquivo", base + "VLMRb.cfgx");
    if (*c.lembrado) TIniFile(base + "empresa.ini").WriteString(c.semModulo ? "KVAP" : "VLMR", "arquivo", base + c.lembrado);

    TfrmSelecaoEmpresa d;
    d.SemModulo = c.semModulo;
    d.show();
    EXPECT_EQ(d.cbEmpresas()->count(), c.arquivos);
    EXPECT_EQ(d.cbEmpresas()->currentIndex(), c.indice);
    EXPECT_EQ(d.TimerFechaForm()->isActive(), c.fechaSozinho);
    EXPECT_EQ(d.cbEmpresas()->isEnabled(), !c.fechaSozinho);
    d.TimerFechaForm()->stop();
  }
}

TEST_F(SelecaoEmpresa, OneFileIsChosenAfterASecondWithoutBeingRemembered) {
  const std::string arquivo = Touch("VLMR.cfgx");
  TfrmSelecaoEmpresa d;
  EXPECT_EQ(d.TimerFechaForm()->interval(), 1000);
  // The dialog needs a running event loop for its timer to fire, hence exec and not show.
  ASSERT_EQ(ExecUntilItCloses(d), QDialog::Accepted);
  EXPECT_EQ(d.cbEmpresas()->currentText().toStdString(), arquivo);
  EXPECT_FALSE(fs::exists(Folder() + "empresa.ini"));
  EXPECT_TRUE(dialogs_.Calls().empty());
}

TEST_F(SelecaoEmpresa, NoFileClosesWithAnEmptyPath) {
  // Belongs to another product, so for this dialog the folder counts as empty.
  Touch("KVAPoutra.cfg");
  TfrmSelecaoEmpresa d;
  ASSERT_EQ(ExecUntilItCloses(d), QDialog::Accepted);
  EXPECT_EQ(d.cbEmpresas()->currentText().toStdString(), "");
  EXPECT_FALSE(fs::exists(Folder() + "empresa.ini"));
}

TEST_F(SelecaoEmpresa, TwoFilesWaitForTheOperatorWhoseChoiceIsRemembered) {
  Touch("VLMR.cfg");
  const std::string segundo = Touch("VLMRloja.cfgx");
  TfrmSelecaoEmpresa d;
  d.show();
  ASSERT_FALSE(d.TimerFechaForm()->isActive());

  d.btnGerar()->click();
  ASSERT_EQ(dialogs_.Calls().size(), 1u);
  EXPECT_EQ(dialogs_.Last().Texto, "Selecione um arquivo.");
  EXPECT_EQ(dialogs_.Last().Titulo, "Seleção de Empresa");
  EXPECT_EQ(dialogs_.Last().Flags, MB_ICONINFORMATION);
  EXPECT_TRUE(d.isVisible());
  // Rejected is also 0, so the visibility check above is what shows that the dialog was not
  // closed.
  EXPECT_EQ(d.result(), 0);
  EXPECT_FALSE(fs::exists(Folder() + "empresa.ini"));

  // Index 1 is VLMRloja.cfgx, because VLMR.cfg is listed before it.
  d.cbEmpresas()->SetItemIndex(1);
  d.btnGerar()->click();
  EXPECT_FALSE(d.isVisible());
  EXPECT_EQ(d.result(), QDialog::Accepted);
  EXPECT_EQ(Remembered("VLMR"), segundo);
  EXPECT_EQ(Remembered("KVAP"), "<nada>");

  // The next start preselects it and still waits.
  TfrmSelecaoEmpresa proximo;
  proximo.show();
  EXPECT_EQ(proximo.cbEmpresas()->currentText().toStdString(), segundo);
  EXPECT_FALSE(proximo.TimerFechaForm()->isActive());
}

TEST_F(SelecaoEmpresa, AnyProductChoiceIsRememberedUnderItsOwnSection) {
  Touch("KVAPoutra.cfg");
  const std::string escolhido = Touch("VLMR.cfg");
  TfrmSelecaoEmpresa d;
  d.SemModulo = true;
  d.show();
  // With both products listed, KVAPoutra.cfg is at 0 and VLMR.cfg at 1.
  d.cbEmpresas()->SetItemIndex(1);
  d.btnGerar()->click();
  EXPECT_EQ(d.result(), QDialog::Accepted);
  // The section follows the mode and not the file: a VLMR file chosen this way is stored under
  // KVAP.
  EXPECT_EQ(Remembered("KVAP"), escolhido);
  EXPECT_EQ(Remembered("VLMR"), "<nada>");
}

TEST_F(SelecaoEmpresa, SairCancelsAndWritesNothing) {
  Touch("VLMR.cfg");
  Touch("VLMRloja.cfgx");
  TfrmSelecaoEmpresa d;
  d.show();
  // A valid selection is made first, so the missing ini file is due to the cancel and not to an
  // empty choice.
  d.cbEmpresas()->SetItemIndex(0);
  d.btnSair()->click();
  EXPECT_EQ(d.result(), QDialog::Rejected);
  EXPECT_FALSE(fs::exists(Folder() + "empresa.ini"));
}

}  // namespace
