#pragma once
// What the main window opens but does not own: the windows of the layers above the shell by class name, the
// modal windows, and the access-control layer. src/app registers the real ones at start, tests fakes.
// A class that is not registered opens nothing, and its menu item stays disabled.
#include <functional>
#include <map>
#include <string>

#include "base/forms/mdi.h"
#include "shell/main_window_steps.h"

class QMdiArea;

// The access-control layer as the main window uses it.
class IControleAcesso {
 public:
  virtual ~IControleAcesso() = default;
  // Logs the current operator off and opens the login window (class TfrmLoginWindow) as a child of area.
  virtual void Logoff(QMdiArea* area) = 0;
  // The program is closing: the current operator's login ends, without a login window.
  virtual void Encerrar() = 0;
  virtual bool Logado() const = 0;
  virtual int IdUsuario() const = 0;
  // The display name.
  virtual std::string NomeUsuario() const = 0;
  // Whether the logged-in operator may use the menu item of that name; false while nobody is logged in.
  virtual bool MenuLiberado(const std::string& item) const = 0;
  // The mail notices of operator accounts (on only when the settings say so).
  virtual void ConfigurarEmail(const access_control::TMailSettings& email) = 0;
  // Items Acesso and TrocarSenha.
  virtual void AbrirAcesso() = 0;
  virtual void TrocarSenha() = 0;
};

// The class name of the login window the login wait looks for.
inline constexpr const char* kClasseLoginWindow = "TfrmLoginWindow";

struct TJanelasShell {
  // MDI windows, opened through the MDI registry. After opening, the main window sets the Qt properties the
  // commands name (TipoComissao, VLMR, GravarDadosECF, GravarDadosLMC) and invokes Execute where asked.
  std::map<std::string, TFormClass> Classes;
  // Modal windows: created, shown modally and freed by the entry (TfrmEmissaoNFe, TfrmEnviaVFPe, TfrmRadarXML,
  // TfrmBackup, TfrmSobre).
  std::map<std::string, std::function<void()>> Modais;
  // Gives a newly opened counter-sale window its new sale facade (TVenda on the program's connection).
  std::function<void(QWidget* janela)> NovaVenda;
  IControleAcesso* Acesso = nullptr;
};

TJanelasShell& JanelasShell();
void LimparJanelasShell();

template <class T>
void RegistrarJanela() {
  TFormClass c = FormClass<T>();
  JanelasShell().Classes[c.ClassName] = c;
}

// The class registered under that name; one without Create when none is.
inline TFormClass ClasseRegistrada(const std::string& nome) {
  auto it = JanelasShell().Classes.find(nome);
  return it == JanelasShell().Classes.end() ? TFormClass{nome, {}} : it->second;
}
