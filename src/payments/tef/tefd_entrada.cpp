/*
 * Keeps one program-wide pointer to the input control; while it is null, EntradaTEFD hands out a
 * shared object that does nothing, so callers need no null check.
 */
#include "payments/tef/tefd_entrada.h"

namespace {

class TEntradaInerte : public ITEFDEntrada {
 public:
  void BloquearEntrada(bool) override {}
  void DescartarTeclas() override {}
  void TrazerAplicacaoParaFrente() override {}
};

TEntradaInerte& Inerte() {
  static TEntradaInerte inerte;
  return inerte;
}

ITEFDEntrada*& Atual() {
  static ITEFDEntrada* atual = nullptr;
  return atual;
}

}  // namespace

ITEFDEntrada& EntradaTEFD() { return Atual() ? *Atual() : Inerte(); }

ITEFDEntrada* SetEntradaTEFD(ITEFDEntrada* entrada) {
  ITEFDEntrada* anterior = Atual();
  Atual() = entrada;
  return anterior;
}
