#include "base/forms/control_helpers.h"

#include <QWidget>

#include <cstring>
#include <initializer_list>

bool THelperControl::CanFocusAll(const QWidget* control) {
  if (!control) return false;
  for (const QWidget* p = control->parentWidget(); p; p = p->parentWidget())
    if (!p->isVisible() || !p->isEnabled()) return false;
  return true;
}

void THelperControl::SetFocusSafe(QWidget* control) {
  if (!control || !CanFocusAll(control) || !control->isVisible() || !control->isEnabled()) return;
  control->setFocus(Qt::OtherFocusReason);
}

bool ControleAceitaAtalho(const QWidget* controle, int grupos) {
  // Our own classes and the Qt widgets that stand for the editor library's memo, combo box, button edit,
  // text edit and grid; a class is compared exactly, descendants pass.
  struct TGrupo {
    int bit;
    std::initializer_list<const char*> classes;
  };
  static const TGrupo kGrupos[] = {
      {gaEditoresComTeclas,
       {"TDBMemoEx", "QPlainTextEdit", "QTextEdit", "QComboBox", "TComboBoxEx2", "TButtonEditEx", "QLineEdit"}},
      {gaGrades, {"ui::TDataGrid", "QTableView"}},
      {gaEdicaoTexto, {"TEditEx", "QLineEdit"}},
  };
  for (const TGrupo& g : kGrupos) {
    if (!(grupos & g.bit)) continue;
    if (!controle) return false;
    for (const char* classe : g.classes)
      if (std::strcmp(controle->metaObject()->className(), classe) == 0) return false;
  }
  return true;
}
