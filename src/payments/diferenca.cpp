/*
 * Keeps a person's credit ledger: the balance is computed by the database on each call and is not
 * stored. Lancar adds a row and DeleteByHistorico takes back the rows that share a historico, so
 * that text has to be specific to one event.
 */
#include "payments/diferenca.h"

#include "entities/single_row.h"
#include "platform/db/query.h"
#include "platform/rtl/datetime.h"
#include "platform/rtl/exception.h"

TDiferencaDto::TDiferencaDto() {
  IdDiferenca = AddField<TInt64Field>("IdDiferenca", "idDiferenca", "", TKeyField::AutoInc, 0);
  IdPessoa = AddField<TIntegerField>("IdPessoa", "idPessoa", "", TKeyField::Normal, 0);
  DtBase = AddField<TDateField>("DtBase", "dtBase", "", TKeyField::Normal, 0);
  Tipo = AddField<TStringField>("Tipo", "tipo", "", TKeyField::Normal, "", -1);
  VValor = AddField<TCurrencyField>("VValor", "vValor", "", 2, Currency(0), TKeyField::Normal);
  Historico = AddField<TStringField>("Historico", "historico", "", TKeyField::Normal, "", -1);
}

// A "C" row of 50.00 and a "D" row of 20.00 give 30.00; debits beyond the credits give a negative
// balance.
Currency TDiferencaBlo::GetSaldo(int32_t idPessoa) {
  db::TQuery q(Conector(),
               "SELECT\n"
               "  SUM(IF(tipo = 'C',  vValor, -1 * vValor)) AS saldo\n"
               "FROM diferenca\n"
               "WHERE\n"
               "  idPessoa = :idPessoa");
  q.ParamByName("idPessoa") = Variant(idPessoa);
  q.Open();
  const Variant& saldo = q.FieldByName("saldo");
  // SUM over no rows is NULL, not 0.
  return saldo.IsNull() ? Currency(0) : saldo.AsCurrency();
}

TReturnBoolean TDiferencaBlo::Lancar(int32_t idPessoa, const std::string& tipo, Currency valor,
                                     const std::string& historico) {
  TDiferencaDto linha;
  linha.IdPessoa->SetValue(idPessoa);
  linha.DtBase->SetValue(DateOf(Date()));
  linha.Tipo->SetValue(tipo);
  linha.VValor->SetValue(valor);
  linha.Historico->SetValue(historico);
  // The object works on a local row, so the pointer is cleared before linha goes out of scope.
  SetDto(&linha);
  const TReturnBoolean r = Insert();
  SetDto(nullptr);
  return r;
}

TReturnBoolean TDiferencaBlo::DeleteByHistorico(const std::string& aValue) {
  TReturnBoolean result;
  result.Clear();
  try {
    db::TQuery q(Conector(), "DELETE FROM " + TDiferencaDto().GetTableName() + " WHERE historico = :historico");
    q.ParamByName("historico") = Variant(aValue);
    q.ExecSQL();
    result.HasError = false;
    // True means the statement ran, even when no row had that historico.
    result.Value = true;
  } catch (const Exception& e) {
    result.Mensage = e.Message();
  }
  return result;
}

TReturnCustom<TDiferencaDto*> TDiferencaBlo::SelectById(int64_t idDiferenca) {
  std::vector<std::string> lines = GetDefaultSelect();
  lines.insert(lines.end(), {"WHERE", "  diferenca.idDiferenca = :idDiferenca"});
  return RegistroUnico(GetList(lines, {{"idDiferenca", Variant(idDiferenca)}}));
}
