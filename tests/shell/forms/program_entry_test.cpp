// The entry sequence in-process: splash played once, the start-up check on the test server, the main window.
#include "shell/forms/program_entry.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QEventLoop>
#include <QLabel>
#include <QMovie>
#include <QTest>
#include <algorithm>

#include "base/config_ini.h"
#include "base/file_routines.h"
#include "base/forms/mdi.h"
#include "base/scrambler.h"
#include "base/scripted_dialogs.h"
#include "database/data_module.h"
#include "database/schema/def_vlmr.h"
#include "platform/rtl/app_paths.h"
#include "shell/atualizador.h"
#include "shell/forms/frm_abertura.h"
#include "shell/forms/frm_principal.h"
#include "support/db_test.h"
#include "support/schema_db_test.h"
#include "support/temp_dir.h"

namespace {

class Entrada : public testsupport::DbTest {
 protected:
  void SetUp() override {
    DbTest::SetUp();
    // A fatal assertion in the base SetUp only returns from that function, so without this check
    // the set-up would go on with no usable connection.
    if (HasFatalFailure()) return;
    SetApplicationFolder(pasta.Path().string());
    SetExecutableVersionInfo([](const std::string& k) {
      return k == "FileVersion" ? std::string("4.0.0.12") : k == "COD" ? std::string("VLMR") : std::string();
    });
    // The entry sequence gets a database of its own, named after the test's: a base name of t1
    // would give t1_app. TearDown drops it.
    banco = DatabaseName() + "_app";
    arquivo = (pasta / "VLMR_LOJA.cfgx").string();
    entrada.Animacao = std::string(QT_TESTCASE_SOURCEDIR) + "/data/two_frames.gif";
    entrada.Observador = [this](const std::string& t) { textos.push_back(t); };
    entrada.PrepararBanco = [this](TDM1& dm) {
      // Stands in for the operator's choice of company: it hands over the path of the test's
      // configuration file and returns true to report that one was chosen.
      dm.Startup.EscolherEmpresa = [this](std::string& a) {
        a = arquivo;
        return true;
      };
      dm.Startup.CriarDefinicao = [](db::TConnection& c, bool s) { return CriarDefinicaoVLMR(c, s); };
      dm.Startup.CriarMDI = [] { MDI = std::make_unique<TMDI>(); };
      dm.Startup.Atualizador = &atualizador;
    };
  }
  void TearDown() override {
    // Runs before the base TearDown because it uses the base's connection. IF EXISTS covers a run
    // that ended before the database was created.
    Conn().ExecDirect("DROP DATABASE IF EXISTS `" + banco + "`");
    DbTest::TearDown();
  }
  void EscreverConfiguracao(bool alcancavel) { testsupport::EscreverConfiguracaoEmpresa(arquivo, banco, alcancavel); }

  testsupport::TempDir pasta;
  TScriptedDialogs dialogs;
  // Built from dialogs, so it is declared after it and destroyed before it.
  TDialogProviderScope scope{dialogs};
  TAtualizador atualizador;
  TEntrada entrada;
  std::string banco, arquivo;
  std::vector<std::string> textos;
};

TEST_F(Entrada, AnUnreachableServerShowsOneMessageAndEndsWithoutAMainWindow) {
  EscreverConfiguracao(false);
  bool criada = false;
  // The callback runs only if a main window is created, so the flag staying false shows that the
  // sequence ended earlier. The exit code is 0 even then.
  entrada.AoCriarPrincipal = [&](TfrmPrincipal&) { criada = true; };
  EXPECT_EQ(ExecutarEntrada(entrada), 0);
  EXPECT_FALSE(criada);
  EXPECT_FALSE(AberturaEmAndamento);
  ASSERT_EQ(dialogs.CallsOf(TDialogCallKind::Mensagem).size(), 1u);
  // Guards the two indexed reads below, which would run past the end of a shorter list.
  ASSERT_GE(textos.size(), 2u);
  EXPECT_EQ(textos[0], "Inicializando...");
  EXPECT_EQ(textos[1], "Estabelecendo Conexão");
  EXPECT_EQ(std::find(textos.begin(), textos.end(), "Carregando Componentes"), textos.end());
}

TEST_F(Entrada, TheStatusTextsComeInOrderAndGoNowhereAfterTheSplash) {
  EscreverConfiguracao(true);
  std::string titulo, tituloJanela;
  entrada.AoCriarPrincipal = [&](TfrmPrincipal& w) {
    // The titles are copied out while the window is at hand, so the checks after the run do not
    // depend on it still existing.
    titulo = ApplicationTitle();
    tituloJanela = w.windowTitle().toStdString();
    w.hide();
  };
  EXPECT_EQ(ExecutarEntrada(entrada), 0);
  // No dialog is expected in a good run; any that appeared fails the test and prints its title and
  // text.
  for (const TDialogCall& c : dialogs.Calls()) ADD_FAILURE() << c.Titulo << ": " << c.Texto;
  // Empty texts and immediate repeats are dropped: A, A, empty, A, B becomes A, B.
  std::vector<std::string> vistos;
  for (const std::string& t : textos)
    if (!t.empty() && (vistos.empty() || vistos.back() != t)) vistos.push_back(t);
  const std::vector<std::string> esperados = {"Inicializando...", "Estabelecendo Conexão",
                                              "Verificando versão do banco de dados",
                                              "Verificando estrutura do banco de dados", "Carregando Componentes",
                                              "Criando: Velmora"};
  // The schema run writes its own texts between the check's; the fixed ones keep their order.
  size_t proximo = 0;
  // Matches the expected texts as a subsequence: proximo moves on only when the next one turns up,
  // and other texts are passed over. If the structure check came before the version check, it
  // would be skipped while index 2 was awaited, and the count would stop at 3 instead of 6.
  for (const std::string& t : vistos)
    if (proximo < esperados.size() && t == esperados[proximo]) ++proximo;
  EXPECT_EQ(proximo, esperados.size()) << "missing: " << (proximo < esperados.size() ? esperados[proximo] : "");
  EXPECT_EQ(vistos.back(), "Criando: Velmora");
  EXPECT_EQ(titulo, "Velmora");
  EXPECT_EQ(tituloJanela, "Velmora");
  // The observer's count must not move, which shows that a status sent after the splash has ended
  // no longer reaches it.
  const size_t antes = textos.size();
  AtualizarStatus("depois do splash");
  EXPECT_EQ(textos.size(), antes);
}

TEST(Splash, PlaysOnceWhateverTheLoopCount) {
  // The fixture loops for ever; the splash stops after its last frame.
  TfrmAbertura splash(std::string(QT_TESTCASE_SOURCEDIR) + "/data/two_frames.gif");
  ASSERT_NE(splash.DAZoGIF1(), nullptr);
  AberturaEmAndamento = true;
  QEventLoop espera;
  QObject::connect(&splash, &TfrmAbertura::Parou, &espera, &QEventLoop::quit);
  splash.show();
  EXPECT_EQ(splash.Label1()->text(), "Inicializando...");
  // A stop that came before exec() would have called quit on a loop not yet running, which has no
  // effect, so the loop is entered only while the flag is still set.
  if (AberturaEmAndamento) espera.exec();
  EXPECT_FALSE(AberturaEmAndamento);
  EXPECT_EQ(splash.DAZoGIF1()->state(), QMovie::NotRunning);
  // Frames count from 0, so 1 is the second frame.
  EXPECT_EQ(splash.DAZoGIF1()->currentFrameNumber(), 1);
  EXPECT_EQ(splash.size(), QSize(500, 520));
}

TEST(Splash, WithoutAPictureItDoesNotWaitAndShowsTheNameAndVersion) {
  SetExecutableVersionInfo([](const std::string& k) { return k == "FileVersion" ? std::string("4.0.0.12") : ""; });
  TfrmAbertura splash("/nao/existe.gif");
  // The lookup is removed right after construction, so the version found below must have been read
  // in the constructor.
  SetExecutableVersionInfo(nullptr);
  EXPECT_TRUE(splash.Imagem()->text().contains("Velmora"));
  EXPECT_TRUE(splash.Imagem()->text().contains("Versão 4.0.0.12"));
  // The status strip is opaque with light text, readable on any background.
  EXPECT_TRUE(splash.Label1()->autoFillBackground());
  // Lightness runs from 0 to 255; with a background of 40 the text needs at least 141.
  EXPECT_GT(splash.Label1()->palette().color(QPalette::WindowText).lightness(),
            splash.Label1()->palette().color(QPalette::Window).lightness() + 100);
  AberturaEmAndamento = true;
  QEventLoop espera;
  QObject::connect(&splash, &TfrmAbertura::Parou, &espera, &QEventLoop::quit);
  splash.show();
  if (AberturaEmAndamento) espera.exec();
  EXPECT_FALSE(AberturaEmAndamento);
}

TEST(Splash, EachStatusStaysReadableWithoutHoldingUpTheWork) {
  TfrmAbertura splash("/nao/existe.gif");
  std::int64_t agora = 5000;
  // The splash reads its time from this variable, so the 100 ms rule is tested without real
  // delays. The texts come at 5000, 5040, 5080, 5100 and 5110.
  splash.Relogio = [&agora] { return agora; };
  std::vector<std::string> vistos;
  splash.Observador = [&vistos](const std::string& t) { vistos.push_back(t); };
  splash.SetStatus("Estabelecendo Conexão");
  EXPECT_EQ(splash.Label1()->text(), "Estabelecendo Conexão");
  // Texts sooner than 100 ms wait; the last of them is the one shown when the time is up.
  agora += 40;
  splash.SetStatus("Verificando versão do banco de dados");
  agora += 40;
  splash.SetStatus("Criando tabela produto");
  EXPECT_EQ(splash.Label1()->text(), "Estabelecendo Conexão");
  agora += 20;
  // Exactly 100 ms after the first text, which is already enough: this one shows at once and the
  // two that waited never reach the label.
  splash.SetStatus("Criando tabela cliente");
  EXPECT_EQ(splash.Label1()->text(), "Criando tabela cliente");
  // A text left waiting when the work pauses shows from the event loop, not at the next text.
  agora += 10;
  splash.SetStatus("Carregando Componentes");
  EXPECT_EQ(splash.Label1()->text(), "Criando tabela cliente");
  // The fake clock stays at 5110 and no further SetStatus follows, so only the running event loop
  // can bring the waiting text to the label.
  EXPECT_TRUE(QTest::qWaitFor([&] { return splash.Label1()->text() == "Carregando Componentes"; }));
  // The observer still sees every text.
  EXPECT_EQ(vistos, (std::vector<std::string>{"Estabelecendo Conexão", "Verificando versão do banco de dados",
                                              "Criando tabela produto", "Criando tabela cliente",
                                              "Carregando Componentes"}));
}

}  // namespace
