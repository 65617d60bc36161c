#pragma once
// The program's input lock for TEF transactions: an application-wide event filter that drops keyboard and
// mouse input to the program's windows while locked, the purge of keys typed meanwhile and the raise of the
// active window.
#include <QObject>

#include "payments/tef/tefd_entrada.h"

class TEntradaTEFDQt : public QObject, public ITEFDEntrada {
 public:
  TEntradaTEFDQt() = default;
  ~TEntradaTEFDQt() override;

  // Installs the filter on the application while locked, removes it when unlocked.
  void BloquearEntrada(bool Bloqueia) override;
  // Key events already queued are handled by dropping them.
  void DescartarTeclas() override;
  // The active window (or the first visible one) raised and activated.
  void TrazerAplicacaoParaFrente() override;
  bool Bloqueado() const { return fBloqueado; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void AtualizarFiltro();

  bool fBloqueado = false;
  bool fDescartando = false;
  bool fInstalado = false;
};
