/*
 * Routes messages and program exit to the callbacks the program supplied, or to Qt when they are
 * unset.
 */
#include "platform/access/forms/access_ui.h"

#include <QCoreApplication>
#include <QMessageBox>

namespace access_control {

int TAccessUi::Mostrar(const std::string& texto, const std::string& titulo, int flags) const {
  if (Mensagem) return Mensagem(texto, titulo, flags);
  const QString t = QString::fromStdString(titulo), m = QString::fromStdString(texto);
  // Only the icon bits choose the box; button bits are masked out, so 4 + 48 = 52 still yields 48.
  switch (flags & 0xF0) {
    case 16: QMessageBox::critical(nullptr, t, m); break;
    case 48: QMessageBox::warning(nullptr, t, m); break;
    default: QMessageBox::information(nullptr, t, m); break;
  }
  return 1;
}

void TAccessUi::EncerrarPrograma() const {
  if (Encerrar) {
    Encerrar();
    return;
  }
  QCoreApplication::exit(0);
}

}  // namespace access_control
