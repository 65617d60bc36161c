#pragma once
// One product's quantity on hand on a date: the inventory record IIV, eighteen fields in property order.
#include <cstdint>
#include <string>

#include "accounting/base_fortes.h"

namespace fortes {

class TIivDto : public TBaseFortesDto {
 public:
  // empresaEhSimples: the company's CRT is not 3 (the CSOSN fields are written only then).
  explicit TIivDto(bool empresaEhSimples);

  std::string Estabelecimento;
  TDateTime Data = 0;
  int64_t Produto = 0;
  Currency Quantidade;
  std::string Unidade;
  Currency ValorUnitario;
  std::string Motivo;
  std::string Csta;  // written only with a Motivo
  std::string Cstb;  // written only with a Motivo
  Currency BaseCalculoIcms;
  Currency AliquotaIcms;
  Currency ValorIcms;
  Currency ValorImpostoRenda;
  int32_t CodSitTribCSOSN = -1;
  int32_t CSOSN = -1;
  Currency BaseCalculoIcmsST;
  Currency ValorIcmsST;
  Currency ValorFCP;

  std::unique_ptr<TLinhas> GetRegistros() const override;
  void Clear() override;

 private:
  bool EmpresaEhSimples;
};

}  // namespace fortes
