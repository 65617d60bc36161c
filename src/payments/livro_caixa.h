#pragma once
// The cash book (table livro_caixa): one row per movement of money, booked to a cash account, with the
// operator, the cash box, the payment means and the document that generated it.
#include <string>

#include "persistence/blo.h"
#include "persistence/custom_field.h"
#include "persistence/dto.h"
#include "platform/db/query_dataset.h"
#include "platform/rtl/datetime.h"

class TLivroCaixaDto : public TDto {
 public:
  TLivroCaixaDto();
  std::string GetTableName() const override { return "livro_caixa"; }

  TIntegerField* IdLivroCaixa;
  TDateTimeField* DtLancamento;
  TDateTimeField* DtCadastro;
  // "C" credit, "D" debit.
  TStringField* Tipo;
  TCurrencyField* Valor;
  TStringField* Historico;
  TStringField* CodContasCaixa;
  // The operator (acesso_operadores.idOperador).
  TIntegerField* Caixa;
  // The cash box or bank account (caixas.idCaixa).
  TIntegerField* IdCaixa;
  // Null when no document generated the row.
  TStringField* DocGerador;
  TStringField* CodTipoPg;
  TCurrencyField* Leitura;
};

class TLivroCaixaBlo : public TBLO<TLivroCaixaDto> {
 public:
  using TBLO<TLivroCaixaDto>::TBLO;

  // The rows whose docGerador equals the text (never the rows without one), as the database returns them.
  TReturnObjLstDto<TLivroCaixaDto> SelectByCodGerador(const std::string& docGerador);
};

// The operations the supply and withdrawal picker lists.
enum class TOperacaoCaixa { Nenhuma, Todos, Suprimento, Sangria };

// Opens q on the cash-book rows booked to the supply or withdrawal account (both for Todos, no account condition
// for Nenhuma) whose dtLancamento lies between the two instants, both included and cut to the second, that
// have a payment type and an operator. Columns in the picker's order: dtLancamento, valor, caixa,
// nomeExibicao, descricao, historico, tipo, idCaixa. The account codes and the instants are bound.
void FiltrarSuprimentoSangria(db::TQueryDataSet& q, TDateTime inicio, TDateTime fim, TOperacaoCaixa operacao,
                              const std::string& codSuprimento, const std::string& codSangria);
