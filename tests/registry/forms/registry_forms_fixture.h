#pragma once
// The registry windows on the whole schema inside an MDI main window, with the lookup's search pause in the
// test's hands and a second station to see what was committed.
#include <QApplication>
#include <QTest>
#include <QTimer>
#include <functional>
#include <string>
#include <vector>

#include "database/forms/lst_auxiliar.h"
#include "platform/ui/data_grid.h"
#include "shell/forms/shell_windows.h"
#include "support/mdi_forms_test.h"
#include "support/timer_consulta_manual.h"

class RegistryFormsTest : public testsupport::MdiFormsTest {
 protected:
  // What the lookup listed (the first column of each row) after the typed text, and then OK on the row whose
  // first column is `escolher` or, when empty, Cancel. The lookup is opened by `abrir`.
  struct TBusca {
    std::string titulo;
    std::vector<std::string> listados;
  };
  TBusca Buscar(const std::function<void()>& abrir, const std::string& digitado, const std::string& escolher) {
    TBusca b;
    QTimer::singleShot(0, [&] {
      auto* busca = qobject_cast<TlstAuxiliar*>(QApplication::activeModalWidget());
      if (!busca) return;
      b.titulo = busca->windowTitle().toStdString();
      auto timer = std::make_unique<TTimerConsultaManual>();
      TTimerConsultaManual* t = timer.get();
      busca->SetTimer1(std::move(timer));
      if (!digitado.empty()) {
        QTest::keyClicks(busca->grdAuxiliar(), QString::fromStdString(digitado));
        t->Disparar();
      }
      db::TQueryDataSet& q = busca->zrqAuxiliar();
      int linha = 0;
      for (int r = 1; q.Active() && r <= q.RecordCount(); ++r) {
        b.listados.push_back(q.RowValue(r, 0).AsString());
        if (b.listados.back() == escolher) linha = r;
      }
      if (linha > 0) {
        q.SetRecNo(linha);
        busca->BtnOk()->click();
      } else {
        busca->BtnCancel()->click();
      }
    });
    abrir();
    // The window under the dialog takes the keyboard again, as after a real dialog.
    principal->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(principal.get()));
    return b;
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
