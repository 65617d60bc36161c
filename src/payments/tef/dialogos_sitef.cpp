#include "payments/tef/dialogos_sitef.h"

#include "payments/tef/tefd.h"
#include "platform/rtl/message_box_codes.h"

namespace {

class TDialogosSemJanela : public IDialogosSiTef {
 public:
  int Menu(const std::string&, const std::vector<std::string>&, int&) override { return IDCANCEL; }
  int Campo(const TCampoSiTef&, std::string&) override { return IDCANCEL; }
  int Aguarde(TDAZoTEFD& Componente, ATEF&) override {
    try {
      return Componente.ADM(gpCliSiTef) ? IDOK : IDCANCEL;
    } catch (...) {
      // An exception is answered like a refusal, so callers handle both in one way.
      return IDCANCEL;
    }
  }
};

IDialogosSiTef*& Instalados() {
  static IDialogosSiTef* instalados = nullptr;
  return instalados;
}

}  // namespace

IDialogosSiTef& DialogosSiTef() {
  static TDialogosSemJanela semJanela;
  return Instalados() ? *Instalados() : semJanela;
}

IDialogosSiTef* SetDialogosSiTef(IDialogosSiTef* dialogos) {
  IDialogosSiTef* anterior = Instalados();
  Instalados() = dialogos;
  return anterior;
}
