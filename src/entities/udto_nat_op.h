#pragma once
// TNatOpDto: a nature of operation (table nat_op) as the older registry business object holds it.
#include <cstdint>
#include <string>

namespace udto_nat_op {

class TNatOpDto {
 public:
  TNatOpDto() = default;
  // Id 0, texts empty.
  void Clear() { *this = TNatOpDto(); }

  int32_t IdNatOp = 0;
  std::string Descricao;
  std::string Tipo;
  std::string Obs;
  std::string AlteraProduto;
};

}  // namespace udto_nat_op
