#pragma once
// TfrmFornecedorProduto: the modal links form ("Fornecedor por Produto"). One row per supplier item without a
// usable link; the operator assigns a product or marks the row for creation with its group, unit, margin and sale
// price, sets the factor, and "Gravar" creates the products and writes the links (each committed).
#include <QDialog>
#include <vector>

#include "inbound/vinculos_fornecedor.h"
#include "platform/db/connection.h"

class QPushButton;
class QTableWidget;

class TfrmFornecedorProduto : public QDialog {
  Q_OBJECT

 public:
  // On the program's connection.
  explicit TfrmFornecedorProduto(QWidget* parent = nullptr);
  TfrmFornecedorProduto(db::TConnection& conector, QWidget* parent = nullptr);

  // Fills the grid from the items, kept for the save; the caller shows the form modally (Accepted: the links were
  // written).
  void Execute(const std::vector<inbound::TFornecedorProduto>& itens);

  // The grid's columns.
  enum TColuna {
    colNumNF, colFornecedor, colCodigo, colDescricao, colFator, colIdProduto, colProduto, colGrupo, colUn,
    colValCompra, colMargem, colValVenda, colCadastrar,
    // Read-only: what a row marked for creation takes from its group's tax rules.
    colImpostos, colTotal
  };

  QTableWidget* grid = nullptr;
  QPushButton* btnAtribuir = nullptr;
  QPushButton* BtnOk = nullptr;
  QPushButton* BtnCancel = nullptr;

  const std::vector<inbound::TLinhaVinculo>& Linhas() const { return fLinhas; }

  void btnAtribuirClick();
  void BtnOkClick();
  void BtnCancelClick();

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  bool eventFilter(QObject* objeto, QEvent* event) override;

 private:
  void Montar();
  void MostrarLinha(int linha);
  void CelulaAlterada(int linha, int coluna);
  void AlternarCadastrar(int linha);
  // Whether the row's cell may be edited now.
  bool Editavel(int linha, int coluna) const;
  // The product form (class TfchProdutos), modal over this one, on a new product filled with the proposal: the
  // operator gives what is missing and saves it (its key) or leaves it (a failure naming the product).
  TReturnInt64 CompletarProduto(const TProdutosDto& proposta);

  db::TConnection& fConector;
  std::vector<inbound::TFornecedorProduto> fItens;
  std::vector<inbound::TLinhaVinculo> fLinhas;
  // Key and description of the product groups, a blank entry of key 0 first.
  std::vector<std::pair<int32_t, std::string>> fGrupos;
  bool fMostrando = false;
};
