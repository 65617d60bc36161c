#pragma once
// TfrmNFeDAInutRLRetrato: the A4 print of a number-range voiding registered at SEFAZ: its body, year,
// model, series and range, the answer's status and protocol, the justification, the emitter when a note is
// given, and the print time with the issuing system in the footer. Filled once when the report starts.
#include <string>

#include "printing/danfe/danfe_rl.h"

namespace nfe {

class TfrmNFeDAInutRLRetrato : public TfrmNFeDAInutRL {
 public:
  TfrmNFeDAInutRLRetrato();
  std::string Caption = "Inutilização - Retrato";

 private:
  void RLInutBeforePrint();
  bool FFontesAplicadas = false;
};

// The footer's credit when neither Sistema nor Usuario is set: names no product.
extern const char* const kCreditoInutilizacao;

// Makes TfrmNFeDAInutRLRetrato the voiding layout of the banded DANFE.
void RegistrarLayoutInutilizacaoDANFeRetrato();

}  // namespace nfe
