#pragma once
// The texts of the message boxes a scripted dialog provider was asked to show.
#include <string>
#include <vector>

#include "base/scripted_dialogs.h"

namespace testsupport {

// In the order they were shown.
inline std::vector<std::string> TextosMensagens(const TScriptedDialogs& dialogos) {
  std::vector<std::string> textos;
  for (const TDialogCall& c : dialogos.CallsOf(TDialogCallKind::Mensagem)) textos.push_back(c.Texto);
  return textos;
}

}  // namespace testsupport
