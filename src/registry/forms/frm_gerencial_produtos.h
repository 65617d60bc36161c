#pragma once
// TfrmGerencialProdutos: the modal bulk change of one product group's products ("Ajuste por Grupo de
// Produtos"), optionally only those a supplier delivers: each "Aplicar" writes one column of every product of
// the selection after the operator confirms; the page "Cálculo do preço de venda" recalculates their sale
// prices from the group's percentages. Opened by the group list's "Ajuste por grupo".
#include <QDialog>
#include <array>
#include <memory>
#include <string>

#include "registry/forms/ajuste_paginas.h"

class QCheckBox;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTabWidget;
class TComboBoxEx2;
class TEditNumericEx;

class TfrmGerencialProdutos : public QDialog {
  Q_OBJECT

 public:
  explicit TfrmGerencialProdutos(QWidget* parent = nullptr);
  ~TfrmGerencialProdutos() override;

  // The idgrupoProduto maintained: set by the opener before showing, or by choosing a group.
  std::string IdGrupo;

  TComboBoxEx2* cbbGrupo;
  QLineEdit* edtNome;
  QPushButton* btnClentes;
  QTabWidget* pgPaginas;
  std::unique_ptr<ajuste_paginas::TLinhasAjuste> Geral, Entrada, Saida;
  ajuste_paginas::TPaginasImpostos Impostos;
  TComboBoxEx2 *cbUnidade, *cbIAT, *cbProducao;
  TEditNumericEx *edtValorCompra, *edtValorVenda, *edtEstoqueMin;
  QLineEdit *edtNcm, *edtCest;
  QPushButton* btnSair;

  // The price page, in the order of ajuste_produtos::kColunasPreco.
  std::array<QCheckBox*, 11> Marcas;
  std::array<TEditNumericEx*, 11> Valores;
  TComboBoxEx2* cbAcao;
  QCheckBox *cbObterImpCompra, *cbObterImpVenda;
  QPushButton* btnCalcular;
  QProgressBar* pbProgresso;

  // The update step of every "Aplicar": the group, the value, the confirmation, then the statement.
  void Aplicar(const std::string& descricao, const ajuste_produtos::TAtribuicao& atribuicao);
  void btnCalcularClick();
  void btnClentesClick();
  void CarregarMedias();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  QWidget* PaginaPreco();
  void ObterMudou();
  std::string Titulo() const;
  bool fMostrado = false;
};
