/*
 * Gives the NF-e windows the shared data module, with an exception when it is missing, and buttons
 * that Enter does not trigger by default.
 */
#include "emission/forms/forms_nfe_comum.h"

#include <QPushButton>

#include "database/data_module.h"
#include "platform/rtl/exception.h"

namespace nfeforms {

TDM1& DataModule() {
  if (!DM1) throw Exception("O módulo de dados não foi criado.");
  return *DM1;
}

QPushButton* Botao(const char* texto, QWidget* parent) {
  auto* b = new QPushButton(QString::fromUtf8(texto), parent);
  b->setAutoDefault(false);
  return b;
}

}  // namespace nfeforms
