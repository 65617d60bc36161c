#pragma once
// The payment windows on the whole schema inside an MDI main window.
#include <string>

#include "database/forms/lst_auxiliar.h"
#include "platform/db/query.h"
#include "support/mdi_forms_test.h"

class PaymentFormsTest : public testsupport::MdiFormsTest {
 protected:
  void Exec(const std::string& sql) { Conn().ExecDirect(sql); }
  // One value as another station sees it ("<none>" without a row, "<null>").
  std::string Comitado(const std::string& sql) {
    auto outra = Connect();
    db::TQuery q(*outra, sql);
    q.Open();
    return q.Eof() ? "<none>" : q.IsNull(0) ? "<null>" : q.Field(0).AsString();
  }
};

// The lookup's search pause, fired only when the test says so.
class TTimerConsultaManual : public ITimerConsulta {
 public:
  void Start() override { fAtivo = true; }
  void Stop() override { fAtivo = false; }
  bool Active() const override { return fAtivo; }
  void Disparar() {
    if (fAtivo && OnTimer) OnTimer();
  }

 private:
  bool fAtivo = false;
};
