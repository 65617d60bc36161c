#pragma once
// TVendaSAT: turns a finished counter sale into the SAT sale record: the customer, every sellable item with its
// tax situation, the payments grouped by payment code with the change, and the approximate tax totals. On the way
// it completes the tax codes that a product lacks, from its group's tax rule or, with the operator's consent, from
// the defaults of the company's tax regime; those product updates are committed at once, together with whatever
// else is pending on the connection.
#include <cstdint>
#include <string>

#include "entities/venda_dto.h"
#include "payments/forma_pgto.h"
#include "persistence/result_records.h"
#include "platform/db/connection.h"
#include "platform/rtl/currency.h"
#include "sat/sat_dto.h"

class TVendaSAT {
 public:
  // EParamError "Informe um conector" without a connection.
  explicit TVendaSAT(db::TConnection* conector);
  // Builds the record into dtoSAT (cleared by the caller). EParamError "Informe a venda" without a sale,
  // EPropertyError "Cadastre a AIDF CFe" without a CF-e range with numbers left; an item that cannot be sent stops
  // the items there and, once payments and change are in, raises EParamError with its reason. A line or payment
  // that would turn negative raises its ESat. ListaPagamento may be none.
  TVendaSAT(db::TConnection* conector, sat::TSATDto& dtoSAT, const TVendaDto* dtoVenda,
            const TListaFormaPgto* ListaPagamento, Currency ValorTroco);
  TVendaSAT(const TVendaSAT&) = delete;
  TVendaSAT& operator=(const TVendaSAT&) = delete;

  // Adds the sale item as item idItem, after completing its product's taxes; Value is its position, -1 with the
  // reason when it cannot be sent (the record then gains nothing).
  TReturnInteger AddItem(sat::TSATDto& dtoSAT, const TItemVendaDto* item, int idItem);

 private:
  // The product's six tax columns as stored, for the completion.
  struct TImpostosProduto {
    int64_t IdProduto = 0;
    std::string CodCfop, CstCOFINS, CstICMS, CstPIS, Origem, CstIPI;
  };
  void VerificarImpostos(int64_t idProduto);
  void AtualizarImpostos(const TImpostosProduto& produto);
  // Writes the given columns that the product lacked as read, and commits.
  void GravarImpostos(const TImpostosProduto& lido, const TImpostosProduto& novos);

  db::TConnection* fConector;
  bool fPreencher = false;
  bool fNegado = false;
};
