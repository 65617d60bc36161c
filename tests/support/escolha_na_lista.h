#pragma once
// The look-up list a window opens, answered as the operator would: type into its grid, let the search run, then
// "Ok e Sair" or Cancel.
#include <QPushButton>
#include <QTest>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "database/forms/lst_auxiliar.h"
#include "platform/ui/data_grid.h"
#include "support/modal.h"
#include "support/timer_consulta_manual.h"

namespace testsupport {

// What the operator does on the list.
struct TRespostaLista {
  // Typed into the grid, then the search pause fired at once; nothing typed when empty.
  std::string digitado;
  // OK on the row whose first column is this, Cancel when no row has it; unset: `confirmar` decides.
  std::optional<std::string> escolher;
  // Without `escolher`: OK on the row the list has current, or Cancel.
  bool confirmar = true;
};

// What the list showed: its title and the first column of every row listed after the typing.
struct TListaVista {
  std::string titulo;
  std::vector<std::string> listados;
};

// Answers the next look-up list up; vista is filled anew once the list was answered.
inline void ResponderLista(TRespostaLista resposta, std::shared_ptr<TListaVista> vista) {
  WhenModalUntil<TlstAuxiliar>([resposta, vista](TlstAuxiliar* lista) {
    if (!lista->isVisible()) return false;
    vista->titulo = lista->windowTitle().toStdString();
    vista->listados.clear();
    if (!resposta.digitado.empty()) {
      auto timer = std::make_unique<TTimerConsultaManual>();
      TTimerConsultaManual* pausa = timer.get();
      lista->SetTimer1(std::move(timer));
      QTest::keyClicks(lista->grdAuxiliar(), QString::fromStdString(resposta.digitado));
      pausa->Disparar();
    }
    db::TQueryDataSet& linhas = lista->zrqAuxiliar();
    int escolhida = 0;
    for (int n = 1; linhas.Active() && n <= linhas.RecordCount(); ++n) {
      vista->listados.push_back(linhas.RowValue(n, 0).AsString());
      if (escolhida == 0 && resposta.escolher && vista->listados.back() == *resposta.escolher) escolhida = n;
    }
    if (escolhida > 0) linhas.SetRecNo(escolhida);
    const bool ok = resposta.escolher ? escolhida > 0 : resposta.confirmar;
    (ok ? lista->BtnOk() : lista->BtnCancel())->click();
    return true;
  });
}
inline std::shared_ptr<const TListaVista> ResponderLista(TRespostaLista resposta) {
  auto vista = std::make_shared<TListaVista>();
  ResponderLista(std::move(resposta), vista);
  return vista;
}

}  // namespace testsupport

// On the next look-up list up, the row whose first column is primeira is made current and accepted; the list
// is cancelled when no row has it.
inline void EscolherNaLista(const std::string& primeira) { testsupport::ResponderLista({"", primeira, true}); }
