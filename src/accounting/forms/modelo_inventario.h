#pragma once
// The inventory grid's rows in memory: the listed products with their editable stock, unit value and rate, the
// computed ICMS base and value, and the running total of the bases that every edit and deletion keeps.
#include <QAbstractTableModel>
#include <vector>

#include "accounting/inventario_fortes.h"

class TModeloInventario : public QAbstractTableModel {
  Q_OBJECT

 public:
  enum TColuna { cIdProduto, cNome, cUnidade, cCstIcms, cEstoque, cValorUn, cBaseCalculo, cAliquota, cValor, cColunas };

  explicit TModeloInventario(QObject* parent = nullptr);

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  // Estoque, ValorUn and Aliquota take a number in the Brazilian or the plain format; other text is refused.
  bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
  bool removeRows(int row, int count, const QModelIndex& parent = {}) override;

  // Replaces every row and sums the bases anew.
  void Preencher(std::vector<fortes::TLinhaInventario> linhas);
  const std::vector<fortes::TLinhaInventario>& Linhas() const { return fLinhas; }
  // Every row's stock through `ajuste`; the total follows.
  template <class F>
  void AjustarEstoques(F ajuste) {
    for (fortes::TLinhaInventario& l : fLinhas) l.Estoque = ajuste(l.Estoque);
    Recalcular();
  }
  Currency Total() const { return fTotal; }
  static Currency Base(const fortes::TLinhaInventario& linha);
  static Currency Valor(const fortes::TLinhaInventario& linha);

 signals:
  void TotalAlterado();

 private:
  void Recalcular();

  std::vector<fortes::TLinhaInventario> fLinhas;
  Currency fTotal;
};

// "R$ 1.234,50": a value as Brazilian currency with the given decimals.
QString MoedaBR(Currency valor, int casas);
