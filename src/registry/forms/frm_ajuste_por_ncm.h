#pragma once
// TfrmAjustePorNCM: the modal tax adjustment of every product whose NCM begins with a position of 4 to 8
// digits ("Ajuste por Posição do NCM"): the entry and exit tax pages of the bulk change by group, each
// "Aplicar" writing one column after the operator confirms. Opened by the NCM list's "Ajuste por posição".
#include <QDialog>
#include <memory>

#include "registry/forms/ajuste_paginas.h"

class QLineEdit;
class QPushButton;
class QTabWidget;

class TfrmAjustePorNCM : public QDialog {
  Q_OBJECT

 public:
  explicit TfrmAjustePorNCM(QWidget* parent = nullptr);
  ~TfrmAjustePorNCM() override;

  QLineEdit* edtPosicao;
  QTabWidget* pgPaginas;
  std::unique_ptr<ajuste_paginas::TLinhasAjuste> Entrada, Saida;
  ajuste_paginas::TPaginasImpostos Impostos;
  QPushButton* btnSair;

  // The update step of every "Aplicar": the position, the value, the confirmation, then the statement.
  void Aplicar(const std::string& descricao, const ajuste_produtos::TAtribuicao& atribuicao);
};
