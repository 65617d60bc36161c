#pragma once
// Block 1: which of the block's records apply (1010), the fuel book per product, tank and nozzle (1300, 1310,
// 1320) with the pumps, their seals and nozzles (1350, 1360, 1370) when the fuel data are asked for, and the
// card sales per card administrator (1600).
#include <cstdint>
#include <string>

#include "sped/base_efd.h"

namespace efd {

class TBloco1 : public TBlocoEFD {
 public:
  explicit TBloco1(db::TConnection* conector) : TBlocoEFD(conector) {}
  TDateTime DataInicio = 0, DataFim = 0;
  bool GravarDadosLMC = true;

  const TBaseEFD& GetStrings() override;

  void Gerar1001() { Add("|1001|1|"); }
  void Gerar1010();
  // Per product and day with a book stock, then its tanks' 1310 and their nozzles' 1320.
  void Gerar1300();
  void Gerar1310(int64_t idTanque, TDateTime dia);
  void Gerar1320(int64_t idTanque, TDateTime dia);
  void Gerar1350();
  void Gerar1360(int64_t idBomba);
  void Gerar1370(int64_t idBomba);
  void Gerar1600();
  void Gerar1990() { Encerrar("1990"); }
  void Ajustar1001() { AjustarAbertura(0, 2); }
};

}  // namespace efd
