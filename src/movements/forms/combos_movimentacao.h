#pragma once
// The coded combo boxes of the movement windows: filled from item texts, selected by the bracketed code (no
// change handler runs) and read back as that code.
#include <string>
#include <vector>

#include "base/forms/combo_box_ex2.h"
#include "base/text_routines.h"

namespace movimentacao_forms {

inline TComboBoxEx2* NovoCombo(QWidget* pai, const char* nome) {
  auto* cb = new TComboBoxEx2(pai);
  cb->setObjectName(nome);
  return cb;
}

inline void Preencher(TComboBoxEx2& cb, const std::vector<std::string>& itens) {
  cb.Clear();
  for (const std::string& item : itens) cb.addItem(QString::fromStdString(item));
}

// The item of the code, else the fallback (-1 for none).
inline void Selecionar(TComboBoxEx2& cb, const std::string& codigo, int padrao) {
  cb.setCurrentIndex(IndiceDoCodigo(combo_ex2::Itens(cb), codigo, padrao));
}

// Empty when nothing is chosen.
using combo_ex2::Codigo;

}  // namespace movimentacao_forms
