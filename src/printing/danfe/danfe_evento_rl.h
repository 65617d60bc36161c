#pragma once
// TfrlDANFeEventoRLRetrato: the A4 print of one NF-e event registered at SEFAZ (correction letter,
// cancellation, the recipient's manifestations, EPEC, cancellation by substitution): the note's key and bar
// code, the event and its registration, the justification, the emitter and recipient when the note is
// loaded, and the conditions of use with the correction. Filled once when the report starts.
#include "printing/danfe/danfe_rl.h"

namespace nfe {

class TfrlDANFeEventoRLRetrato : public TfrlDANFeEventoRL {
 public:
  TfrlDANFeEventoRLRetrato();

 private:
  // Margins, fonts, the boxes the note and the event type show, then the fields.
  void RLEventoBeforePrint();
  void AjustarLayout();
  void PreencherCampos();
  // The watermark's top centred on the band by the band's place on the page.
  void CentralizarMarcaDagua(const std::string& ABanda);
  bool FFontesAplicadas = false;
};

// Makes TfrlDANFeEventoRLRetrato the event layout of the banded DANFE.
void RegistrarLayoutEventoDANFeRetrato();

}  // namespace nfe
