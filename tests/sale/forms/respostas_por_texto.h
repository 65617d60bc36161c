#pragma once
// Scripted boxes that may also answer by the text asked; every box is recorded as usual.
#include <deque>
#include <map>
#include <string>

#include "base/scripted_dialogs.h"

class TRespostasPorTexto : public TScriptedDialogs {
 public:
  int Mensagem(const std::string& texto, const std::string& titulo, int flags) override {
    const int padrao = TScriptedDialogs::Mensagem(texto, titulo, flags);
    auto it = porTexto.find(texto);
    if (it == porTexto.end() || it->second.empty()) return padrao;
    const int r = it->second.front();
    it->second.pop_front();
    return r;
  }
  std::map<std::string, std::deque<int>> porTexto;
};
