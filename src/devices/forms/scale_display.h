#pragma once
// A screen's weight edit and situation label as the scale service updates them.
#include <QLabel>
#include <QPointer>
#include <QWidget>

#include "base/forms/edit_ex.h"
#include "devices/scales/scale_service.h"

class TBalancaEditQt : public IBalancaEdit {
 public:
  explicit TBalancaEditQt(TEditEx* edit) : fEdit(edit) {}
  void MostrarPeso(const std::string& texto) override;

 private:
  // A control destroyed before it was forgotten is left alone.
  QPointer<TEditEx> fEdit;
};

class TBalancaLabelQt : public IBalancaLabel {
 public:
  // The item is the widget of the label's row in its layout; may be none.
  TBalancaLabelQt(QLabel* label, QWidget* item) : fLabel(label), fItem(item) {}
  void MostrarSituacao(bool visivel, const std::string& texto) override;

 private:
  QPointer<QLabel> fLabel;
  QPointer<QWidget> fItem;
};
