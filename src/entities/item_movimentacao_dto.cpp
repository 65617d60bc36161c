/*
 * Resets, copies and totals one movement item, and finds an item by its number in a linear search.
 */
#include "entities/item_movimentacao_dto.h"

#include "entities/calculo.h"
#include "platform/rtl/text.h"

TItemMovimentacaoDto::TItemMovimentacaoDto() : fItensGrade(std::make_unique<TObjLstDto<TItensGradeDto>>()) {}

TItemMovimentacaoDto::~TItemMovimentacaoDto() = default;

void TItemMovimentacaoDto::Clear() {
  // The cast limits the assignment to the plain values, as the class itself cannot be assigned.
  static_cast<TItemMovimentacaoValores&>(*this) = TItemMovimentacaoValores();
  fItensGrade->Clear();
}

std::unique_ptr<TItemMovimentacaoDto> TItemMovimentacaoDto::Clone() const {
  auto copia = std::make_unique<TItemMovimentacaoDto>();
  static_cast<TItemMovimentacaoValores&>(*copia) = *this;
  return copia;
}

Currency TItemMovimentacaoDto::GetTotal() const {
  const double produto = (Qtde * ValUn).ToDouble();
  // 3 x 1.999 = 5.997 gives 5.99 for fuel and 6.00 otherwise; a discount of 0.50 then leaves 5.49
  // or 5.50.
  const double bruto =
      UpperCase(Tipo) == "C" ? TCalculo::Truncamento(produto, -2) : TCalculo::Arredondamento(produto, -2);
  const Currency liquido = Currency::FromDouble(bruto) - ValDesconto + ValAcrescimo;
  return Currency::FromDouble(TCalculo::Arredondamento(liquido.ToDouble(), -2));
}

TItemMovimentacaoDto* TListaItemMovimentacao::Find(int64_t idItem) const {
  for (TItemMovimentacaoDto* item : *this)
    if (item->IdItem == idItem) return item;
  return nullptr;
}
