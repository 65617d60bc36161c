#pragma once
// TlstMaquinetaPOS: the list of stand-alone POS machines over the data module's zqMaquinetaPOS, opened from the
// menu's "Maquineta"; its record form is TfchMaquinetaPOS, loaded after each add or edit, and its find button a
// lookup over the machines' texts.
#include "database/forms/lst_base.h"

class TlstMaquinetaPOS : public TlstBase {
  Q_OBJECT

 public:
  TlstMaquinetaPOS();

  void FormCreate() override;
  void BtnAddClick() override;
  void BtnEditClick() override;
  void BtnLocalizarClick();

 private:
  // The record form that the base's action just opened gets its fee grid and institution.
  void CarregarFicha();
};
