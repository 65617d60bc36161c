#pragma once
// Block K: the period's production (K230 per production order and product, K235 per component it consumed) and
// the stock of block 0's products at the period's end (K200). Productions still being assembled are offered to be made
// effective first; that answer is the only change the EFD generation makes to the database.
#include <string>
#include <vector>

#include "sped/base_efd.h"

namespace efd {

class TBlocoK : public TBlocoEFD {
 public:
  explicit TBlocoK(db::TConnection* conector) : TBlocoEFD(conector) {}
  TDateTime DataInicio = 0, DataFim = 0;
  // Block 0's product ids, "12, 15, 40".
  std::string IDs;

  const TBaseEFD& GetStrings() override;

  // Asks whether the period's productions in "M" become "E"; "yes" commits the change at once.
  void ConferirProducoes();
  void GerarK001();
  void GerarK100() { Add("|K100|" + GetStrEFD(DataInicio, "ddmmyyyy") + GetStrEFD(DataFim, "ddmmyyyy")); }
  void GerarK200();
  void GerarK230();
  void GerarK235(int64_t idMovimentacao, int64_t idProduto);
  void GerarK990() { Encerrar("K990"); }
  void AjustarK001() { AjustarAbertura(0, 2); }

 private:
  // The ids of IDs, in their order.
  std::vector<int64_t> ListaIDs() const;
};

}  // namespace efd
