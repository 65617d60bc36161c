#pragma once
// Block H: the inventory at a date, every product with stock above zero valued at its current purchase price.
// Without a date the block carries only its frame.
#include "sped/base_efd.h"

namespace efd {

class TBlocoH : public TBlocoEFD {
 public:
  explicit TBlocoH(db::TConnection* conector) : TBlocoEFD(conector) {}
  // The inventory date; zero writes no inventory.
  TDateTime DataFim = 0;

  const TBaseEFD& GetStrings() override;

  void GerarH001() { Add(std::string("|H001|") + (DataFim > 0 ? "0|" : "1|")); }
  // H005 with the inventory's total, then its H010 lines.
  void GerarH005();
  void GerarH990() { Encerrar("H990"); }
  void AjustarH001() { AjustarAbertura(0, 2); }
};

}  // namespace efd
