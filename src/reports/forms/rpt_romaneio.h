#pragma once
// TrptRomaneio "Romaneio": the packing list of one movement, picked in a lookup of movements or handed over by
// the movement list (IdNota, Modo, then BtnPrintClick); the window closes after the preview.
#include <memory>
#include <string>

#include "reports/forms/rpt_filtrado.h"

class QLineEdit;
class QToolButton;

class TrptRomaneio : public TrptFiltrado {
  Q_OBJECT

 public:
  explicit TrptRomaneio(QWidget* parent = nullptr);
  ~TrptRomaneio() override;

  QLineEdit* edtNotaFiscal;
  QToolButton* Button1;
  db::TQueryDataSet& zqDetalhe() { return *fDetalhe; }

  // The movement's idMovimentacao; empty until one is chosen.
  std::string IdNota;
  // Appended to the title of fiscal documents; empty unless a caller sets it.
  std::string Status;
  const std::string& Modo() const { return fModo; }
  // "ENTRADA" for "E", "SAÍDA" for anything else.
  void SetModo(const std::string& modo);

  // The lookup of movements; a confirmed row becomes IdNota, its "Modo" text and the edit's description.
  void Button1Click();
  // "Selecione uma nota fiscal de Entrada" without a movement; the empty-result message for an unknown one;
  // otherwise the preview, after which the window closes.
  void BtnPrintClick() override;

 private:
  std::unique_ptr<db::TQueryDataSet> fDetalhe;
  std::string fModo;
};
