#pragma once
// TMovimentacaoBlo: the movement business object of the generic table layer, with the operator's display name
// joined in, the period selection, the effective movement of a sale and the movement delete.
// Which layer: the NEWER one, DTOs of field objects written by TBLO<T> (namespace blo_movimentacao, with
// blo_item and blo_produtos); the copy of a note (movements/salvar_movimentacao's DuplicarNFe) reads and writes
// through it. The older layer is ::TMovimentacaoBlo in entities/movimentacao_blo.h.
#include <cstdint>
#include <string>
#include <vector>

#include "entities/dto_movimentacao.h"
#include "persistence/blo.h"
#include "platform/rtl/datetime.h"

namespace blo_movimentacao {

using dto_movimentacao::TMovimentacaoDto;

struct TFiltroMovimentacao {
  TDateTime DtInicio = 0;
  TDateTime DtFim = 0;
  dto_movimentacao::TFinNFe Finalidade = dto_movimentacao::TFinNFe::Sem;
  dto_movimentacao::TModoMov Modo = dto_movimentacao::TModoMov::Sem;
  dto_movimentacao::TSituacaoMov Situacao = dto_movimentacao::TSituacaoMov::Montando;
  dto_movimentacao::TTipoNota Tipo = dto_movimentacao::TTipoNota::Sem;
};

class TMovimentacaoBlo : public TBLO<TMovimentacaoDto> {
 public:
  using TBLO<TMovimentacaoDto>::TBLO;
  // On the program's one connection.
  TMovimentacaoBlo();

  std::vector<std::string> GetDefaultSelect() override;
  // The movements of the period (date parts, both days included) with that purpose, direction, status and kind.
  TReturnObjLstDto<TMovimentacaoDto> Select(const TFiltroMovimentacao& aFiltroMovimentacao);
  // The one emitted ("E") movement of the sale; the DTO is the caller's.
  TReturnCustom<TMovimentacaoDto*> SelectByIdVenda(int64_t idVenda);
  // Not committed; an id that does not exist is a success.
  TReturnBoolean DeleteByMovimentacao(int64_t idMovimentacao);
};

}  // namespace blo_movimentacao
