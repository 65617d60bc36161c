#pragma once
// The registry windows on the whole schema inside an MDI main window, with the lookup's search pause in the
// test's hands and a second station to see what was committed.
#include <QApplication>
#include <QTest>
#include <functional>
#include <string>
#include <vector>

#include "platform/ui/data_grid.h"
#include "shell/forms/shell_windows.h"
#include "support/escolha_na_lista.h"
#include "support/mdi_forms_test.h"

class RegistryFormsTest : public testsupport::MdiFormsTest {
 protected:
  // What the lookup listed (the first column of each row) after the typed text, and then OK on the row whose
  // first column is `escolher` or, when empty, Cancel. The lookup is opened by `abrir`.
  struct TBusca {
    std::string titulo;
    std::vector<std::string> listados;
  };
  TBusca Buscar(const std::function<void()>& abrir, const std::string& digitado, const std::string& escolher) {
    const auto vista = testsupport::ResponderLista({digitado, escolher, true});
    abrir();
    // The window under the dialog takes the keyboard again, as after a real dialog.
    principal->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(principal.get()));
    return {vista->titulo, vista->listados};
  }

  // The first column of every row of a dataset.
  static std::vector<std::string> Coluna(db::TQueryDataSet& ds, const std::string& campo) {
    std::vector<std::string> v;
    const int i = ds.FieldIndex(campo);
    for (int r = 1; ds.Active() && r <= ds.RecordCount(); ++r) v.push_back(ds.RowValue(r, i).AsString());
    return v;
  }
  static std::vector<std::string> Titulos(const ui::TDataGrid& grid) {
    std::vector<std::string> t;
    for (int c = 0; c < grid.model()->columnCount(); ++c)
      t.push_back(grid.model()->headerData(c, Qt::Horizontal).toString().toStdString());
    return t;
  }
};
