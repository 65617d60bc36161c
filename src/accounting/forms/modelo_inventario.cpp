/*
 * Holds the inventory lines behind an editable table and keeps a running total of their
 * calculation bases. Preencher replaces the lines and rebuilds the total; after that, setData and
 * removeRows correct it by the difference, so each change to a line has to reach the total too.
 * The base and the ICMS value are worked out from the line on each read, not stored. TotalAlterado
 * is emitted once the total is up to date.
 */
#include "accounting/forms/modelo_inventario.h"

#include <QLocale>

#include "platform/ui/qt_text.h"

namespace {

// One fixed locale for showing and reading numbers, so the machine's regional settings don't
// change the text.
const QLocale& Brasil() {
  static const QLocale locale(QLocale::Portuguese, QLocale::Brazil);
  return locale;
}

QString Numero(Currency valor, int casas) { return Brasil().toString(valor.ToDouble(), 'f', casas); }

}  // namespace

// The sign goes before the symbol, so the number is formatted without it: -12.5 with 3 places
// gives "-R$ 12,500".
QString MoedaBR(Currency valor, int casas) {
  const QString numero = Numero(valor < Currency() ? -valor : valor, casas);
  return (valor < Currency() ? QStringLiteral("-R$ ") : QStringLiteral("R$ ")) + numero;
}

TModeloInventario::TModeloInventario(QObject* parent) : QAbstractTableModel(parent) {}

int TModeloInventario::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(fLinhas.size());
}

int TModeloInventario::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : cColunas; }

Currency TModeloInventario::Base(const fortes::TLinhaInventario& linha) {
  return fortes::BaseCalculoInventario(linha.Estoque, linha.ValorUn);
}

Currency TModeloInventario::Valor(const fortes::TLinhaInventario& linha) {
  return fortes::ValorIcmsInventario(linha.Aliquota, Base(linha));
}

QVariant TModeloInventario::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rowCount()) return {};
  const fortes::TLinhaInventario& l = fLinhas[static_cast<size_t>(index.row())];
  // The editor gets plain numbers, because setData can't parse "R$ ". The stock comes with 4
  // places instead of the 2 displayed: 1.2345 shows as 1,23 but opens as 1,2345, so confirming the
  // cell unchanged doesn't round it.
  if (role == Qt::EditRole) {
    switch (index.column()) {
      case cEstoque: return Numero(l.Estoque, 4);
      case cValorUn: return Numero(l.ValorUn, 3);
      case cAliquota: return Numero(l.Aliquota, 2);
      default: break;
    }
  }
  if (role != Qt::DisplayRole && role != Qt::EditRole) return {};
  switch (index.column()) {
    case cIdProduto: return QVariant::fromValue<qlonglong>(l.IdProduto);
    case cNome: return ui::Q(l.Nome);
    case cUnidade: return ui::Q(l.Unidade);
    case cCstIcms: return ui::Q(l.CstIcms);
    case cEstoque: return Numero(l.Estoque, 2);
    case cValorUn: return MoedaBR(l.ValorUn, 3);
    case cBaseCalculo: return MoedaBR(Base(l), 3);
    case cAliquota: return Numero(l.Aliquota, 2);
    case cValor: return Numero(Valor(l), 2);
    default: return {};
  }
}

QVariant TModeloInventario::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
    return QAbstractTableModel::headerData(section, orientation, role);
  // Indexed by section, so the titles must stay in the order of the column constants.
  static const char* const titulos[cColunas] = {
      "ID", "Nome", "Unidade", "CST ICMS", "Estoque", "Valor Un.", "Base de Cálculo", "Alíquota", "Valor ICMS"};
  return section >= 0 && section < cColunas ? QString::fromUtf8(titulos[section]) : QVariant();
}

Qt::ItemFlags TModeloInventario::flags(const QModelIndex& index) const {
  Qt::ItemFlags f = QAbstractTableModel::flags(index);
  if (index.column() == cEstoque || index.column() == cValorUn || index.column() == cAliquota) f |= Qt::ItemIsEditable;
  return f;
}

bool TModeloInventario::setData(const QModelIndex& index, const QVariant& value, int role) {
  if (role != Qt::EditRole || !index.isValid() || !(flags(index) & Qt::ItemIsEditable)) return false;
  const QString texto = value.toString().trimmed();
  bool ok = false;
  // Brazilian reading comes first: "1.500" is 1500 and "12,5" is 12.5. Only text it rejects, such
  // as "12.5", is tried with a decimal point.
  double numero = Brasil().toDouble(texto, &ok);
  if (!ok) numero = QLocale::c().toDouble(texto, &ok);
  if (!ok) return false;
  fortes::TLinhaInventario& l = fLinhas[static_cast<size_t>(index.row())];
  // The old base must be taken before the line changes, as the total moves by new minus old: 2
  // units at 10 becoming 3 add 10.
  const Currency antes = Base(l), novo = Currency::FromDouble(numero);
  switch (index.column()) {
    case cEstoque: l.Estoque = novo; break;
    case cValorUn: l.ValorUn = novo; break;
    // Only the rate is left here, since flags admits three columns; it changes the ICMS value but
    // not the total.
    default: l.Aliquota = novo; break;
  }
  fTotal = fTotal + Base(l) - antes;
  // The whole row is refreshed because the derived columns change with the edited one.
  emit dataChanged(this->index(index.row(), 0), this->index(index.row(), cColunas - 1));
  emit TotalAlterado();
  return true;
}

bool TModeloInventario::removeRows(int row, int count, const QModelIndex& parent) {
  if (parent.isValid() || row < 0 || count <= 0 || row + count > rowCount()) return false;
  beginRemoveRows(parent, row, row + count - 1);
  // The bases are subtracted while the lines still exist.
  for (int i = row; i < row + count; ++i) fTotal = fTotal - Base(fLinhas[static_cast<size_t>(i)]);
  fLinhas.erase(fLinhas.begin() + row, fLinhas.begin() + row + count);
  endRemoveRows();
  emit TotalAlterado();
  return true;
}

void TModeloInventario::Preencher(std::vector<fortes::TLinhaInventario> linhas) {
  beginResetModel();
  fLinhas = std::move(linhas);
  endResetModel();
  Recalcular();
}

void TModeloInventario::Recalcular() {
  fTotal = Currency();
  for (const fortes::TLinhaInventario& l : fLinhas) fTotal = fTotal + Base(l);
  // With no lines there is no valid index range to announce, but the zero total is still
  // signalled.
  if (!fLinhas.empty()) emit dataChanged(index(0, 0), index(rowCount() - 1, cColunas - 1));
  emit TotalAlterado();
}
