/*
 * Reads movement items together with their product's name and unit, and manages the item that
 * serves as the current record. The look-ups append their WHERE lines to GetDefaultSelect, so its
 * join must stay the last line there.
 */
#include "entities/blo_item.h"

#include "database/connection_factory.h"
#include "entities/single_row.h"

namespace blo_item {

TItensBlo::TItensBlo(db::TConnection& aConector)
    : TBLO<TItensDto>(aConector), fProprio(std::make_unique<TItensDto>()) {
  SetDto(fProprio.get());
}

void TItensBlo::FreeAndNilRegister() {
  // The own item belongs to fProprio, so it is freed here and the record set to null; another
  // record, or none, is left to the base class.
  if (Registro() && Registro() == fProprio.get()) {
    fProprio.reset();
    SetDto(nullptr);
    return;
  }
  TBLO<TItensDto>::FreeAndNilRegister();
}

TItensBlo::TItensBlo() : TItensBlo(TConnectionFactory::GetInstance()) {}

std::vector<std::string> TItensBlo::GetDefaultSelect() {
  std::vector<std::string> lines = TBLO<TItensDto>::GetDefaultSelect();
  // Both columns end in a comma because they go in behind the base's first line, in front of its
  // own columns.
  lines.insert(lines.begin() + 1, {"  p.nome,", "  p.un,"});
  lines.push_back("  JOIN produtos AS p ON (p.idProduto = itens.idProduto)");
  return lines;
}

TReturnCustom<TItensDto*> TItensBlo::SelectByIdItem(int64_t idMovimentacao, int32_t idItem) {
  std::vector<std::string> lines = GetDefaultSelect();
  lines.insert(lines.end(), {"WHERE", "  idMovimentacao = :idMovimentacao", "  AND idItem = :idItem"});
  return RegistroUnico(
      GetList(lines, {{"idMovimentacao", Variant(idMovimentacao)}, {"idItem", Variant(idItem)}}));
}

TReturnObjLstDto<TItensDto> TItensBlo::SelectByMovimentacao(int64_t aIdMovimentacao) {
  std::vector<std::string> lines = GetDefaultSelect();
  lines.insert(lines.end(), {"WHERE", "  idMovimentacao = :idMovimentacao"});
  return GetList(lines, {{"idMovimentacao", Variant(aIdMovimentacao)}});
}

}  // namespace blo_item
