#pragma once
// TCupomTrocaSpooler: the exchange coupon of the page-printer receipt models, a small banded report on a
// roll of 80 mm; the sale facade fills its fields and prints it through the printer seam.
#include "platform/report/report.h"
#include "sale/venda_impressao.h"

class TCupomTrocaSpooler {
 public:
  // The bands from the company lines down to the cash line, with their fixed texts.
  TCupomTrocaSpooler();

  // The company lines, sale line, deadline and barcode from the facade; the cash line stays empty.
  void Preencher(const TDadosCupomTroca& dados);
  // Prints the report on the current printer, no print dialog.
  void Imprimir();
  report::TReport& rlCupomTroca() { return fRelatorio; }

 private:
  report::TReport fRelatorio;
};
