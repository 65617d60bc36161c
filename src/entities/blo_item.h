#pragma once
// TItensBlo: the movement item business object of the generic table layer; an item carries its product's name
// and unit, so an item whose product row is missing is not read.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "entities/dto_item.h"
#include "persistence/blo.h"

namespace blo_item {

using dto_item::TItensDto;

class TItensBlo : public TBLO<TItensDto> {
 public:
  // Each starts with a new empty item of its own as the current record, freed with the business object (or by
  // FreeAndNilRegister); a DTO given to SetDto stays the caller's.
  explicit TItensBlo(db::TConnection& aConector);
  // On the program's one connection.
  TItensBlo();

  std::vector<std::string> GetDefaultSelect() override;
  // The one item idItem of the movement; the DTO is the caller's.
  TReturnCustom<TItensDto*> SelectByIdItem(int64_t idMovimentacao, int32_t idItem);
  TReturnObjLstDto<TItensDto> SelectByMovimentacao(int64_t aIdMovimentacao);
  void FreeAndNilRegister() override;

 private:
  std::unique_ptr<TItensDto> fProprio;
};

}  // namespace blo_item
