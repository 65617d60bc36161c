#pragma once
// TfrlDANFeRLPaisagem: the DANFE on an A4 landscape page. The same boxes and rules as the portrait layout
// with its own geometry: the receipt stub as a vertical strip beside the bands on the first page, section
// titles rotated at the left of their boxes, an item grid with the EAN column and the item's ICMS ST, five
// duplicates or payments a row, and from the second page the stub's room given to the boxes.
#include <memory>

#include "fiscal/printing/danfe/danfe_rl_retrato.h"

namespace nfe {

class TfrlDANFeRLPaisagem : public TfrlDANFeRLRetrato {
 public:
  TfrlDANFeRLPaisagem();

 protected:
  void DefinirColunas() override;
  void MontarCanhoto() override;
  std::string TextoNumero() const override;
  std::string TextoSerie() const override;
  void PaginasSeguintes() override;

 private:
  // Moves the band's controls left by ADesloca, and widens those that cross ACorte by ALargura and moves
  // those right of it (by half for AMetade).
  void Alargar(report::TBand& ABanda, int ACorte, int ALargura, int ADesloca, bool AMetadeDireita);
  bool FAlargado = false;
};

// The landscape form, as the banded DANFE component creates it.
std::unique_ptr<TfrlDANFeRL> CriarDANFeRLPaisagem();

}  // namespace nfe
