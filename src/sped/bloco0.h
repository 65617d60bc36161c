#pragma once
// Block 0: the file's opening (0000), the company (0005) and its accountant (0100), the participants (0150), units
// (0190), products (0200) with the compositions of produced items (0210) and the natures of the entries (0400).
// The company comes from DadosEmpresa; everything else from the connection. IDs keeps the 0200 products for
// block K.
#include <cstdint>
#include <string>
#include <vector>

#include "sped/base_efd.h"

namespace efd {

class TBloco0 : public TBlocoEFD {
 public:
  explicit TBloco0(db::TConnection* conector) : TBlocoEFD(conector) {}

  TDateTime DataInicio = 0, DataFim = 0;
  // Zero: no inventory; otherwise the products with stock at that date join the selection.
  TDateTime DataInventario = 0;
  bool GravarDadosLMC = false;
  // The 0200 products in their order, "12, 15, 40"; empty without products.
  const std::string& IDs() const { return fIds; }

  const TBaseEFD& GetStrings() override;

  void Gerar0000();
  void Gerar0001() { Add("|0001|1|"); }
  void Gerar0005();
  void Gerar0100();
  void Gerar0150();
  void Gerar0190();
  void Gerar0200();
  void Gerar0210(int64_t idProduto);
  void Gerar0400();
  void Gerar0990() { Encerrar("0990"); }
  void Ajustar0001() { AjustarAbertura(1, 3); }

 private:
  // The product ids of the period's movements (and inventory), read once per generation.
  void SelecionarProdutos();
  // " IN (:p0, :p1 ...)" over the selection, and binding its values.
  std::string ListaProdutos() const;
  void VincularProdutos(db::TQuery& q) const;

  std::vector<int64_t> fProdutos;
  std::string fIds;
};

}  // namespace efd
