#pragma once
// TProdutosBlo of the generic table layer: products with their stock quantity and their group's description;
// a product without its stock row or its group is not read.
#include <string>
#include <vector>

#include "persistence/blo.h"
#include "persistence/produtos_dto.h"

namespace blo_produtos {

class TProdutosBlo : public TBLO<TProdutosDto> {
 public:
  using TBLO<TProdutosDto>::TBLO;
  // On the program's one connection.
  TProdutosBlo();

  std::vector<std::string> GetDefaultSelect() override;
};

}  // namespace blo_produtos
