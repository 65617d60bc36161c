#pragma once
// The price maintenance after a purchase, over the current movement's items in zqItens: TfrmManutencaoPreco
// ("Manutenção de Preços") calculates a product's sale price from its purchase price and percentages, or the
// margin a typed sale price gives, and writes the prices of every product of the movement and of their similar
// groups; TfrmManutencaoSimilares ("Lista Atualização de Similares") marks the similar products that take them;
// TfrmManutencaoTabelas ("Manutenção Tabelas de Preço") edits the product's prices in the price tables.
#include <string>
#include <utility>
#include <vector>

#include "database/forms/form_support.h"
#include "movements/manutencao_preco.h"
#include "platform/db/mem_table.h"

class QCheckBox;
class QLineEdit;
class QPushButton;
class TDBEditEx;

namespace ui {
class TDataGrid;
}

class TfrmManutencaoPreco : public form_support::TFormBase {
  Q_OBJECT

 public:
  TfrmManutencaoPreco();

  // Its button columns "btnPrecos" and "btnSimilares" act on their row.
  ui::TDataGrid* dbgProdutos;
  // The purchase price, the eleven percentages, the acquisition value and the sale price (DBEditEx25).
  TDBEditEx* dbeValCompra;
  TDBEditEx* dbepDescontoComp;
  TDBEditEx* dbepFrete;
  TDBEditEx* dbepSeguro;
  TDBEditEx* dbepOutrDesp;
  TDBEditEx* dbepIPIEnt;
  TDBEditEx* dbepAgregacao;
  TDBEditEx* dbepImpCompra;
  TDBEditEx* dbeValAquisicao;
  TDBEditEx* dbepCusto;
  TDBEditEx* dbepLucro;
  TDBEditEx* dbepComissao;
  TDBEditEx* dbepImpVenda;
  TDBEditEx* DBEditEx25;
  QLineEdit* edtDescontoComVal;
  QLineEdit* edtFreteVal;
  QLineEdit* edtSeguroVal;
  QLineEdit* edtOutrDEspVal;
  QLineEdit* edtIPIVal;
  QLineEdit* edtAgregacaoVal;
  QLineEdit* edtImpCompVal;
  QLineEdit* edtValCustoEmpresa;
  QLineEdit* edtLuvroVal;
  QLineEdit* edtComissaoVal;
  QLineEdit* edtImpVendaVal;
  QLineEdit* edtLucroReal;
  QCheckBox* cbObterImpCompra;
  QCheckBox* cbObterImpVenda;
  QPushButton* btnCalcular;
  QPushButton* btnGravar;
  QPushButton* btnCancel;

  void FormCreate() override;
  void FormClose() override;
  bool FormKeyDown(QKeyEvent& key, QWidget* focado) override;
  void btnCalcularClick();
  // Leaving "Valor de Venda".
  void DBEditEx25Exit();
  void btnGravarClick();
  void btnCancelClick();
  void btnPrecosClick();
  void btnSimilaresClick();
  void LimparValores();

 private:
  void Calcular(bool inverso);
  void ZerarCamposVazios();
  void Mostrar(const manutencao_preco::TValoresCalculados& v);
  std::string Titulo() const;
  // The item columns' captions before this window named them, given back at close.
  std::vector<std::pair<std::string, std::string>> fRotulosAntes;
  // Their visibility in the shared items before this window showed them, given back at close.
  std::vector<std::pair<std::string, bool>> fVisiveisAntes;
};

class TfrmManutencaoSimilares : public form_support::TFormBase {
  Q_OBJECT

 public:
  TfrmManutencaoSimilares();

  ui::TDataGrid* grdSimilares;
  QPushButton* btnGravar;
  QPushButton* btnSair;

  // Shows only the rows of one similar group.
  void Filtrar(int32_t idSimilar);
  bool FormKeyDown(QKeyEvent& key, QWidget* focado) override;
  void btnGravarClick();
  void btnSairClick();

 private:
  int32_t fIdSimilar = 0;
};

class TfrmManutencaoTabelas : public form_support::TFormBase {
  Q_OBJECT

 public:
  TfrmManutencaoTabelas();

  // The price tables of the focused item's product.
  db::TMemTable fdmTabelas;
  ui::TDataGrid* grdTabelas;
  QPushButton* btnCalcular;
  QPushButton* btnGravar;
  QPushButton* btnSair;

  void FormShow() override;
  bool FormKeyDown(QKeyEvent& key, QWidget* focado) override;
  void btnGravarClick();
  void btnSairClick();

 private:
  void Recarregar();
  int64_t fIdProduto = 0;
};

namespace manutencao_preco {
// The master form's "Calc. Prec. Venda": the price window on the movement's items, or the warning that there are
// none.
void AbrirManutencaoPreco(const std::string& titulo);
// Puts the button into the row of buttons that holds the reference, right after it.
void ColocarAoLado(QWidget& referencia, QWidget& botao);
}  // namespace manutencao_preco
