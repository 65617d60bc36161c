/*
 * Takes the program from its arguments to the running main window. The folder is found and adopted
 * first, since the key file, the settings and the splash image are looked up there.
 * ExecutarPrograma then cleans up, sets the language, starts the services and hands
 * ExecutarEntrada a set of callbacks that prepare the database module. It needs the application
 * object to exist already, because the translator is attached to it.
 */
#include "program.h"

#include <QApplication>
#include <QDialog>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include <sys/prctl.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <ostream>

#include "base/config_ini.h"
#include "base/forms/combo_box_ex2.h"
#include "base/forms/mdi.h"
#include "base/support_code.h"
#include "database/data_module.h"
#include "database/forms/form_support.h"
#include "database/forms/frm_selecao_empresa.h"
#include "database/schema/def_vlmr.h"
#include "database/schema_environment.h"
#include "platform/crypto/secret_protection.h"
#include "platform/rtl/app_paths.h"
#include "platform/rtl/temp_files.h"
#include "program_wiring.h"
#include "shell/atualizador.h"
#include "shell/forms/program_entry.h"

namespace {

// Qt's own dialogs (file chooser, standard buttons) in Brazilian Portuguese, where the translations are installed.
void InstalarTraducoesQt() {
  // Kept across calls so that a second run in the same process does not install another
  // translator.
  static QTranslator* traducao = nullptr;
  if (traducao) return;
  traducao = new QTranslator(QCoreApplication::instance());
  const QString pasta = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
  // Tries the full catalogue, then the base one. With neither, Qt's texts stay untranslated and no
  // error is raised; the default locale is set in any case.
  if (traducao->load("qt_pt_BR", pasta) || traducao->load("qtbase_pt_BR", pasta))
    QCoreApplication::installTranslator(traducao);
  QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
}

}  // namespace

bool TAplicacao::notify(QObject* receiver, QEvent* event) {
  bool entregue = false;
  form_support::Protegido([&] { entregue = QApplication::notify(receiver, event); });
  return entregue;
}

bool DesligarDespejosDeMemoria() { return prctl(PR_SET_DUMPABLE, 0, 0, 0, 0) == 0; }

std::string PastaDoPrograma(int argc, char** argv, const std::function<std::string(const char*)>& env) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--home") == 0 && i + 1 < argc) return argv[i + 1];
    // "--home=" with nothing after it returns "" at once, without looking at VELMORA_HOME. A final
    // "--home" with no value is passed over.
    if (std::strncmp(argv[i], "--home=", 7) == 0) return argv[i] + 7;
  }
  if (env) return env("VELMORA_HOME");
  const char* v = std::getenv("VELMORA_HOME");
  // A std::string must not be built from a null pointer, which getenv gives for an unset variable.
  return v ? v : "";
}

bool AdotarPastaDoPrograma(const std::string& pasta, std::ostream& erros) {
  if (!pasta.empty()) {
    std::error_code ec;
    std::filesystem::create_directories(pasta, ec);
    if (ec) {
      erros << "Velmora: não foi possível criar a pasta do programa " << pasta << ": " << ec.message() << "\n";
      return false;
    }
    // Made absolute now, so a later change of the working directory does not move it. It must be
    // set before the key step below, which looks for the key's new place.
    SetApplicationFolder(std::filesystem::absolute(pasta).string());
  }
  try {
    if (crypto::TrazerChaveSegredosAntiga())
      erros << "Velmora: a chave dos segredos passou de " << crypto::ArquivoChaveSegredosAntigo() << " para "
            << crypto::ArquivoChaveSegredos() << "\n";
    return true;
  } catch (const std::exception& e) {
    erros << "Velmora: " << e.what() << "\n";
    return false;
  }
}

int ImprimirSenhaDoDia(std::ostream& saida, std::ostream& erros) {
  const std::string arquivo = TBaseConfig::ArquivoEmUso();
  std::error_code ec;
  // The error_code form makes an unreadable path count as missing instead of throwing.
  if (!std::filesystem::is_regular_file(arquivo, ec)) {
    erros << "Velmora: " << arquivo << " não existe: inicie o programa uma vez nesta pasta.\n";
    return 1;
  }
  try {
    saida << SenhaDoDia() << "\n";
    return 0;
  } catch (const std::exception& e) {
    erros << "Velmora: " << e.what() << "\n";
    return 1;
  }
}

int ExecutarPrograma(const TPrograma& programa) {
  // What a killed run left: a note's XML in its private folder, a half-written file beside an accountant's.
  RemoverTemporariosAbandonados();
  InstalarTraducoesQt();
  const TServicosDoPrograma servicos(programa.Servicos);

  // The entry callbacks keep a reference to this object and the start-up gets its address, so it
  // must live until ExecutarEntrada returns.
  TAtualizador atualizador;

  TEntrada entrada;
  entrada.Animacao = ApplicationFolder() + "Imagens/Abertura.gif";
  entrada.AoCriarPrincipal = programa.AoCriarPrincipal;
  entrada.PrepararBanco = [&atualizador](TDM1& dm) {
    dm.ParametrosPadrao = ParametrosDoAmbiente();
    dm.Startup.EscolherEmpresa = [](std::string& arquivo) {
      TfrmSelecaoEmpresa escolha;
      // Cancelling leaves arquivo unchanged and reports false.
      if (escolha.exec() != QDialog::Accepted) return false;
      arquivo = escolha.cbEmpresas()->currentText().toStdString();
      return true;
    };
    dm.Startup.CriarDefinicao = [](db::TConnection& c, bool s) { return CriarDefinicaoVLMR(c, s); };
    dm.Startup.CriarMDI = [] { MDI = std::make_unique<TMDI>(); };
    dm.Startup.Atualizador = &atualizador;
  };
  return ExecutarEntrada(entrada);
}
