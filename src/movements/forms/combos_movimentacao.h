#pragma once
// The coded combo boxes of the movement windows: filled from item texts, selected by the bracketed code (no
// change handler runs) and read back as that code; and the item forms' edits bound to the items query.
#include <QFormLayout>
#include <string>
#include <vector>

#include "base/forms/combo_box_ex2.h"
#include "base/forms/db_edit_ex.h"
#include "base/text_routines.h"
#include "database/data_module.h"

namespace movimentacao_forms {

// An edit of the item form bound to a column of DM1->zqItens, as a labelled row of lay.
inline TDBEditEx* NovoCampo(QWidget* pai, QFormLayout* lay, const char* rotulo, const char* nome, const char* campo,
                            int decimais = -1, bool somenteLeitura = false) {
  auto* e = new TDBEditEx(pai);
  e->setObjectName(nome);
  e->SetDataBinding(&DM1->zqItens, campo);
  if (decimais >= 0) e->SetDecimais(decimais);
  if (somenteLeitura) e->SetReadOnlyEx(true);
  lay->addRow(QString::fromUtf8(rotulo), e);
  return e;
}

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
