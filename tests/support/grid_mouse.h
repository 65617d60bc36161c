#pragma once
// The operator's mouse on a grid: an entry of the header's menu (a right click on the column's header, then a
// click on the entry), and a double click on a cell (a click, then the double click).
#include <QApplication>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QMenu>
#include <QTest>

#include "platform/ui/data_grid.h"

// Right-clicks the header of the column of the field and clicks the entry of that text; false when the menu
// did not come up with that entry alone.
inline bool EscolherNoCabecalho(ui::TDataGrid& grid, const std::string& campo, const QString& entrada) {
  QHeaderView* h = grid.horizontalHeader();
  const QPoint at(h->sectionViewportPosition(grid.Model().ColumnOfField(campo)) + 5, h->height() / 2);
  QContextMenuEvent clique(QContextMenuEvent::Mouse, at, h->viewport()->mapToGlobal(at));
  QApplication::sendEvent(h->viewport(), &clique);
  auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
  if (!menu || menu->actions().size() != 1 || menu->actions()[0]->text() != entrada) {
    if (menu) menu->close();
    return false;
  }
  QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(menu->actions()[0]).center());
  return true;
}

// A click and then a double click on the cell of a view row and column.
inline void ClicarDuasVezes(ui::TDataGrid& grid, int linha, int coluna) {
  const QPoint ponto = grid.visualRect(grid.model()->index(linha, coluna)).center();
  QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, ponto);
  QTest::mouseDClick(grid.viewport(), Qt::LeftButton, {}, ponto);
}
