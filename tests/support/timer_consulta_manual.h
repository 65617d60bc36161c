#pragma once
// The lookup window's search pause, fired only when the test says so.
#include "database/forms/lst_auxiliar.h"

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
