/*
 * Keeps the loyalty points ledger: it writes one entry per sale or movement and sums a customer's
 * entries into a balance. AddCredito and AddDebito start from a blank entry, load the stored one
 * if there is one, fill it and pass it to Gravar, which updates or inserts by the key. The current
 * entry is shared with the base class through SetDto, so each replacement of fRegistro must be
 * followed by that call. GetValores reads the table directly and does not touch the current entry.
 */
#include "sale/pontuacao.h"

#include "database/connection_factory.h"
#include "database/sql_helpers.h"
#include "platform/db/query.h"
#include "platform/rtl/exception.h"
#include "sale/venda_util.h"

TPontuacaoDto::TPontuacaoDto() {
  IdPontuacao = AddField<TInt64Field>("IdPontuacao", "idPontuacao", "Id Pontuação", TKeyField::AutoInc, 0);
  IdCliente = AddField<TIntegerField>("IdCliente", "idCliente", "Id Cliente", TKeyField::Normal, 0);
  DtLancamento = AddField<TDateField>("DtLancamento", "dtLancamento", "Dt. Lançamento", TKeyField::Normal, 0);
  Tipo = AddField<TEnumField<TTipoPontucao>>("Tipo", "tipo", "Tipo", TKeyField::Normal, TTipoPontucao::Sem, -1);
  Pontos = AddField<TIntegerField>("Pontos", "pontos", "Pontos", TKeyField::Normal, 0);
  IdVenda = AddField<TInt64Field>("IdVenda", "idVenda", "Id Venda", TKeyField::Normal, 0);
  IdMovimentacao = AddField<TInt64Field>("IdMovimentacao", "idMovimentacao", "Id Movimentação", TKeyField::Normal, 0);
}

TPontuacaoBlo::TPontuacaoBlo(db::TConnection& aConector)
    : TBLO<TPontuacaoDto>(aConector), fRegistro(std::make_unique<TPontuacaoDto>()) {
  SetDto(fRegistro.get());
}

TPontuacaoBlo::TPontuacaoBlo() : TPontuacaoBlo(TConnectionFactory::GetInstance()) {}

// coluna is joined into the SQL text, so it has to be a fixed column name, as both callers pass;
// only the id travels as a parameter. If several rows match, the first one is used.
TPontuacaoDto* TPontuacaoBlo::SelectPor(const char* coluna, int64_t id) {
  std::vector<std::string> linhas = GetDefaultSelect();
  linhas.push_back("WHERE");
  linhas.push_back(std::string("  pontuacao_fidelidade.") + coluna + " = :id");
  TReturnObjLstDto<TPontuacaoDto> lista = GetList(linhas, {{"id", Variant(id)}});
  std::unique_ptr<TObjLstDto<TPontuacaoDto>> linhasLidas = lista.Take();
  if (lista.HasError) throw Exception(lista.Mensage);
  if (linhasLidas && !linhasLidas->IsEmpty()) {
    fRegistro.reset(linhasLidas->Extract(0));
    // The reset above freed the old entry, so the base must be pointed at the new one before any
    // Update or Insert.
    SetDto(fRegistro.get());
  }
  return fRegistro.get();
}

TPontuacaoDto* TPontuacaoBlo::SelectByIdVenda(int64_t id) { return SelectPor("idVenda", id); }

TPontuacaoDto* TPontuacaoBlo::SelectByIdMovimentacao(int64_t id) { return SelectPor("idMovimentacao", id); }

TReturnBoolean TPontuacaoBlo::Gravar() {
  // A key of 0 means the entry is not stored yet. A key loaded by SelectPor turns the same call
  // into a rewrite.
  TReturnBoolean result = fRegistro->IdPontuacao->Value() != 0 ? Update() : Insert();
  fIdGravado = result.HasError ? 0 : fRegistro->IdPontuacao->Value();
  return result;
}

TReturnBoolean TPontuacaoBlo::AddCredito(int64_t idVenda, int32_t idCliente, Currency Value) {
  // SelectPor keeps the current entry when it finds nothing, so without a blank one the key of the
  // last written entry would remain and Gravar would overwrite that row.
  fRegistro = std::make_unique<TPontuacaoDto>();
  SetDto(fRegistro.get());
  // Sale id 0 is every counter sale that was never stored: looking it up would rewrite another sale's entry.
  if (idVenda > 0) SelectByIdVenda(idVenda);
  const int32_t porValor =
      GetConfig("CartaoFidelidade", "PontosPorValorPago", Variant(int32_t{1}), Conector()).AsInteger();
  // Stays 0 when the customer is not found or has no factor, which leaves only the general setting
  // to earn points.
  int32_t fatorCliente = 0;
  {
    db::TQuery q(Conector(), "SELECT PontosPorValorPago FROM pessoas WHERE idPessoa = :idPessoa");
    q.ParamByName("idPessoa") = Variant(idCliente);
    q.Open();
    if (!q.Eof() && !q.IsNull(0)) fatorCliente = q.Field(0).AsInteger();
  }
  // For a Value of 10.20, a setting of 1 and a customer factor of 2: 10.20 + 20.40 = 30.60,
  // rounded to 31 points. The rounding is done once, on the sum.
  const Currency pontos = Arredondar(Value * Currency(porValor) + Value * Currency(fatorCliente), 0);
  const TDateParts hoje = DecodeDate(Date());
  fRegistro->IdCliente->SetValue(idCliente);
  // Credits of one month share its last day and so expire together: with a validity of 1 month,
  // points earned on 3 March are dated 31 March and count until 30 April.
  fRegistro->DtLancamento->SetValue(EncodeDate(hoje.year, hoje.month, DaysInMonth(hoje.year, hoje.month)));
  fRegistro->Tipo->SetValue(TTipoPontucao::Credito);
  // Raw holds the amount times kScale, so the division gives back the whole number that the
  // rounding left.
  fRegistro->Pontos->SetValue(static_cast<int32_t>(pontos.Raw() / Currency::kScale));
  fRegistro->IdVenda->SetValue(idVenda);
  fRegistro->IdMovimentacao->SetIsNull();
  return Gravar();
}

TReturnBoolean TPontuacaoBlo::AddDebito(int64_t idMovimentacao, int32_t idCliente, int32_t Value) {
  // Blank for the same reason as in AddCredito: a movement without an entry must reach Gravar with
  // key 0.
  fRegistro = std::make_unique<TPontuacaoDto>();
  SetDto(fRegistro.get());
  SelectByIdMovimentacao(idMovimentacao);
  fRegistro->IdCliente->SetValue(idCliente);
  fRegistro->DtLancamento->SetValue(Date());
  fRegistro->Tipo->SetValue(TTipoPontucao::Debito);
  fRegistro->Pontos->SetValue(Value);
  fRegistro->IdVenda->SetIsNull();
  fRegistro->IdMovimentacao->SetValue(idMovimentacao);
  return Gravar();
}

int32_t TPontuacaoBlo::GetValidadeMeses() {
  return GetConfig("CartaoFidelidade", "ValidadePontos", Variant(int32_t{1}), Conector()).AsInteger();
}

// The negative count steps back from today; GetValores includes the resulting date itself.
TDateTime TPontuacaoBlo::LimiteValidade() { return SomarMeses(Date(), -GetValidadeMeses()); }

TReturnPontuacaoValores TPontuacaoBlo::GetValores(int32_t idCliente) {
  // Types 1 and 2 are the ordinals of Credito and Debito. The left joins keep entries without a
  // matching sale or movement, such as a credit with sale id 0, and the status tests apply only
  // where a row was joined.
  db::TQuery q(Conector(),
               "SELECT\n"
               "  COALESCE(SUM(IF(f.tipo = 1, f.pontos, 0)), 0) AS credito,\n"
               "  COALESCE(SUM(IF(f.tipo = 2, f.pontos, 0)), 0) AS debito\n"
               "FROM pontuacao_fidelidade f\n"
               "LEFT JOIN vendas v ON v.idVenda = f.idVenda\n"
               "LEFT JOIN movimentacao m ON m.idMovimentacao = f.idMovimentacao\n"
               "WHERE f.idCliente = :idCliente\n"
               "  AND (v.idVenda IS NULL OR v.status = 'F')\n"
               "  AND (m.idMovimentacao IS NULL OR COALESCE(m.stMov, '') <> 'C')\n"
               "  AND f.dtLancamento >= :limite");
  q.ParamByName("idCliente") = Variant(idCliente);
  q.ParamByName("limite") = Variant(DateToISO(LimiteValidade()));
  // The sums have no GROUP BY, so one row comes back even for a customer without entries, with
  // COALESCE turning its nulls into 0; hence no Eof test.
  q.Open();
  TReturnPontuacaoValores r;
  r.Credito = q.FieldByName("credito").AsInteger();
  r.Debito = q.FieldByName("debito").AsInteger();
  r.Saldo = r.Credito - r.Debito;
  return r;
}
