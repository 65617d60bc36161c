#pragma once
// TfrlDANFeRLPaisagem: the DANFE on an A4 landscape page. The same boxes and rules as the portrait layout
// with its own geometry: the receipt stub as a vertical strip beside the bands on the first page, section
// titles rotated at the left of their boxes, an item grid with the EAN column and the item's ICMS ST, five
// duplicates or payments a row, and from the second page the stub's room given to the boxes.
#include <memory>
#include <string>
#include <vector>

#include "printing/danfe/danfe_rl_retrato.h"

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
  void PreencherItem(const TDetCollectionItem& AItem) override;

 private:
  // Moves the band's controls left by ADesloca, widens those that reach ACorte by ALargura and moves those
  // right of it by ALargura.
  void Alargar(report::TBand& ABanda, int ACorte, int ALargura, int ADesloca);
  // The bands that make the first page break are laid out before the next page's header runs: this tells,
  // from the first page's bands and the rows placed so far, whether a band of that height starts page 2.
  bool AbrePaginaSeguinte(int AAltura) const;
  void AlargarBanda(const std::string& ANome);
  bool FAlargado = false;
  std::vector<std::string> FBandasAlargadas;
  int FAlturaItensPagina1 = 0;
};

// The landscape form, as the banded DANFE component creates it.
std::unique_ptr<TfrlDANFeRL> CriarDANFeRLPaisagem();

}  // namespace nfe
