#include "payments/livro_caixa.h"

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
  lines.insert(lines.end(), {"WHERE", "  livro_caixa.docGerador = :docGerador"});
  return GetList(lines, {{"docGerador", Variant(docGerador)}});
}
