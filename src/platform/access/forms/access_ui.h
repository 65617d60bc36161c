#pragma once
// What the access-control windows take from the program: its message box and its way to end.
#include <functional>
#include <string>

namespace access_control {

struct TAccessUi {
  // Text, caption, flags (16 error, 48 warning, 64 information); answers the button. Unset: a plain Qt box.
  std::function<int(const std::string& texto, const std::string& titulo, int flags)> Mensagem;
  // Called after the last allowed login attempt was refused. Unset: the application quits.
  std::function<void()> Encerrar;

  int Mostrar(const std::string& texto, const std::string& titulo, int flags) const;
  void EncerrarPrograma() const;
};

}  // namespace access_control
