#pragma once
// TfchNCM: the record form of one NCM code (table ncm) on the data module's zqNcm, with the NCM's entry ("E") and
// exit ("S") tax rules of table impostos. The exit page's controls are hidden: they carry the stored exit rule
// through. The rules are posted before the NCM row and undone with it when the save fails.
#include <memory>

#include "database/forms/fch_base.h"
#include "registry/forms/painel_impostos.h"

class QTabWidget;
class TImpostosDto;

class TfchNCM : public TfchBase {
  Q_OBJECT

 public:
  TfchNCM();
  ~TfchNCM() override;

  TDBEditEx* edtDescricao;
  TDBEditEx *edtPMunicipal, *edtPEstadual, *edtPNacional, *edtPInternacional;
  QTabWidget* pgcImpostos;
  QWidget *tsEntrada, *tsSaida;
  std::unique_ptr<painel_impostos::TLadoImpostos> Entrada;
  std::unique_ptr<painel_impostos::TLadoImpostos> Saida;

  // The rules as loaded or posted; none after a failed load.
  TImpostosDto* DtoEntrada() const { return Regras->Entrada.get(); }
  TImpostosDto* DtoSaida() const { return Regras->Saida.get(); }

  void FormCreate() override;
  void FormShow() override;
  void BtnOkClick() override;

 private:
  std::string CodNcm() const;
  void CarregarImpostos();

  std::unique_ptr<painel_impostos::TParRegras> Regras;
};
