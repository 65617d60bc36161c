/*
 * Maps the cash book table to a record type and reads it in two ways. SelectByCodGerador returns
 * typed records for one source document. FiltrarSuprimentoSangria instead rebuilds the query of a
 * dataset given by the caller and leaves it open with the joined rows of a period.
 */
#include "payments/livro_caixa.h"

// Each AddField ties a property name to its column; the id is the one field marked as
// auto-increment.
TLivroCaixaDto::TLivroCaixaDto() {
  IdLivroCaixa = AddField<TIntegerField>("IdLivroCaixa", "idLivroCaixa", "", TKeyField::AutoInc, 0);
  DtLancamento = AddField<TDateTimeField>("DtLancamento", "dtLancamento", "", TKeyField::Normal, 0);
  DtCadastro = AddField<TDateTimeField>("DtCadastro", "dtCadastro", "", TKeyField::Normal, 0);
  Tipo = AddField<TStringField>("Tipo", "tipo", "", TKeyField::Normal, "", -1);
  Valor = AddField<TCurrencyField>("Valor", "valor", "", 2, Currency(0), TKeyField::Normal);
  Historico = AddField<TStringField>("Historico", "historico", "", TKeyField::Normal, "", -1);
  CodContasCaixa = AddField<TStringField>("CodContasCaixa", "codContasCaixa", "", TKeyField::Normal, "", -1);
  Caixa = AddField<TIntegerField>("Caixa", "caixa", "", TKeyField::Normal, 0);
  IdCaixa = AddField<TIntegerField>("IdCaixa", "idCaixa", "", TKeyField::Normal, 0);
  DocGerador = AddField<TStringField>("DocGerador", "docGerador", "", TKeyField::Normal, "", -1);
  CodTipoPg = AddField<TStringField>("CodTipoPg", "codTipoPg", "", TKeyField::Normal, "", -1);
  Leitura = AddField<TCurrencyField>("Leitura", "leitura", "", 2, Currency(0), TKeyField::Normal);
}

TReturnObjLstDto<TLivroCaixaDto> TLivroCaixaBlo::SelectByCodGerador(const std::string& docGerador) {
  std::vector<std::string> lines = GetDefaultSelect();
  // The condition is added to the end of the default select, so that text must not already have a
  // WHERE or ORDER BY.
  lines.insert(lines.end(), {"WHERE", "  livro_caixa.docGerador = :docGerador"});
  return GetList(lines, {{"docGerador", Variant(docGerador)}});
}

namespace {

// As the period is written to the second.
TDateTime AoSegundo(TDateTime t) {
  // Taking the time apart and rebuilding it without its fraction turns 10:15:30.750 into 10:15:30.
  TDateParts d;
  TTimeParts h;
  DecodeDateTime(t, d, h);
  return EncodeDateTime(d.year, d.month, d.day, h.hour, h.minute, h.second);
}

}  // namespace

void FiltrarSuprimentoSangria(db::TQueryDataSet& q, TDateTime inicio, TDateTime fim, TOperacaoCaixa operacao,
                              const std::string& codSuprimento, const std::string& codSangria) {
  // The dataset is closed before its text and parameters change, and rows from an earlier filter
  // go with it.
  q.Close();
  // Both joins are inner, so an entry whose payment type or operator has no matching row is left
  // out. BETWEEN includes both ends of the period.
  std::vector<std::string> sql{"SELECT",
                               "  l.dtLancamento,",
                               "  l.valor,",
                               "  l.caixa,",
                               "  ao.nomeExibicao,",
                               "  t.descricao,",
                               "  l.historico,",
                               "  l.tipo,",
                               "  l.idCaixa",
                               "FROM livro_caixa l",
                               "  JOIN tipo_pg t ON(t.codTipoPg = l.codTipoPg)",
                               "  JOIN acesso_operadores ao ON(ao.idOperador = l.caixa)",
                               "WHERE (1=1)",
                               "  AND l.dtLancamento BETWEEN :inicio AND :fim"};
  switch (operacao) {
    case TOperacaoCaixa::Todos:
      // The parentheses are needed because AND binds tighter than OR; without them, sangria
      // entries from outside the period would be returned.
      sql.push_back("  AND (l.codContasCaixa = :suprimento OR l.codContasCaixa = :sangria)");
      break;
    case TOperacaoCaixa::Suprimento: sql.push_back("  AND l.codContasCaixa = :suprimento"); break;
    case TOperacaoCaixa::Sangria: sql.push_back("  AND l.codContasCaixa = :sangria"); break;
    // Adds no account condition, so every entry of the period passes, whatever its account.
    case TOperacaoCaixa::Nenhuma: break;
  }
  q.SQL() = sql;
  q.ParamByName("inicio") = Variant::DateTime(AoSegundo(inicio));
  q.ParamByName("fim") = Variant::DateTime(AoSegundo(fim));
  // These tests mirror the switch above, so only parameters present in the text are set; a new
  // operation has to be added in both places.
  if (operacao == TOperacaoCaixa::Todos || operacao == TOperacaoCaixa::Suprimento)
    q.ParamByName("suprimento") = Variant(codSuprimento);
  if (operacao == TOperacaoCaixa::Todos || operacao == TOperacaoCaixa::Sangria)
    q.ParamByName("sangria") = Variant(codSangria);
  q.Open();
}
