/*
 * Shows the weight text and the situation row on a form's widgets, skipping those already
 * destroyed or never given.
 */
#include "devices/forms/scale_display.h"

void TBalancaEditQt::MostrarPeso(const std::string& texto) {
  if (fEdit) fEdit->setText(QString::fromStdString(texto));
}

void TBalancaLabelQt::MostrarSituacao(bool visivel, const std::string& texto) {
  if (fItem) fItem->setVisible(visivel);
  if (fLabel) {
    fLabel->setVisible(visivel);
    fLabel->setText(QString::fromStdString(texto));
  }
}
