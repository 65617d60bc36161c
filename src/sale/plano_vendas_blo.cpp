/*
 * Writes a payment plan to plano_vendas and reads one back, through a single record that insert
 * and select share. The constructor sets up that record, so the other methods use it without a
 * null check. Callers fill it through Registro or hand in their own with NewPlanoVenda, then call
 * Gravar.
 */
#include "sale/plano_vendas_blo.h"

#include "database/data_module.h"
#include "persistence/blo.h"
#include "platform/db/query.h"
#include "platform/rtl/exception.h"

// NewPlanoVenda(nullptr) gives fRegistro a record from the start, which Clear, Gravar and
// SelectPlanoVenda dereference unchecked.
TplanoVendasBlo::TplanoVendasBlo(db::TConnection& aConector) : fConector(aConector) { NewPlanoVenda(nullptr); }

TplanoVendasBlo::TplanoVendasBlo() : TplanoVendasBlo(TConnectionFactory::GetInstance()) {}

TplanoVendasBlo::~TplanoVendasBlo() = default;

void TplanoVendasBlo::NewPlanoVenda(TPlanoVendasDto* planoVenda) {
  // fRegistro is null only on the constructor's call. Later the outgoing record is written to
  // here, so a caller's record must still be alive when it is replaced.
  if (fRegistro) fRegistro->Clear();
  if (!planoVenda) {
    // Earlier own records stay in the vector until the object dies, so pointers already given out
    // by Registro remain valid; growing the vector moves the owners, not the records.
    fProprios.push_back(std::make_unique<TPlanoVendasDto>());
    planoVenda = fProprios.back().get();
  }
  fRegistro = planoVenda;
}

void TplanoVendasBlo::Gravar() {
  TPlanoVendasDto& r = *fRegistro;
  try {
    r.IdPlanoVenda = static_cast<int32_t>(blo_sql::ProximaChave(fConector, "plano_vendas"));
    db::TQuery q(fConector,
                 "INSERT INTO plano_vendas (idPlanoVenda, nome, ativo, entradaMin, descontoMax, acrescimoMax, juros, "
                 "comissao, intervalo, codTipoPgEnt, codTipoPgPar, baixarEntrada)\n"
                 "VALUES (:idPlanoVenda, :nome, :ativo, :entradaMin, :descontoMax, :acrescimoMax, :juros, :comissao, "
                 ":intervalo, :codTipoPgEnt, :codTipoPgPar, :baixarEntrada)");
    q.ParamByName("idPlanoVenda") = Variant(r.IdPlanoVenda);
    q.ParamByName("nome") = Variant(r.Nome);
    q.ParamByName("ativo") = Variant(r.Ativo);
    q.ParamByName("entradaMin") = Variant(r.EntradaMin);
    q.ParamByName("descontoMax") = Variant(r.DescontoMax);
    q.ParamByName("acrescimoMax") = Variant(r.AcrescimoMax);
    q.ParamByName("juros") = Variant(r.Juros);
    q.ParamByName("comissao") = Variant(r.Comissao);
    q.ParamByName("intervalo") = Variant(r.Intervalo);
    q.ParamByName("codTipoPgEnt") = Variant(r.CodTipoPgEnt);
    q.ParamByName("codTipoPgPar") = Variant(r.CodTipoPgPar);
    q.ParamByName("baixarEntrada") = Variant(r.BaixarEntrada);
    q.ExecSQL();
  } catch (const std::exception& e) {
    // Without this the record would keep a key for which no row was inserted.
    r.IdPlanoVenda = 0;
    throw Exception(std::string("TplanoVendasBlo.Gravar: Erro ao Gravar plano de venda.\r") + e.what());
  }
}

TPlanoVendasDto* TplanoVendasBlo::SelectPlanoVenda(int32_t id, bool Novo) {
  // Owns the new record while the query runs, so an exception frees it.
  std::unique_ptr<TPlanoVendasDto> novo;
  TPlanoVendasDto* alvo = fRegistro;
  if (Novo) {
    novo = std::make_unique<TPlanoVendasDto>();
    alvo = novo.get();
  } else {
    // Cleared before the query: a failed read or an unknown id leaves no values of the previous
    // plan behind.
    alvo->Clear();
  }
  db::TQuery q(fConector,
               "SELECT idPlanoVenda, nome, ativo, entradaMin, descontoMax, acrescimoMax, juros, comissao, intervalo, "
               "codTipoPgEnt, codTipoPgPar, baixarEntrada\n"
               "FROM plano_vendas\n"
               "WHERE idPlanoVenda = :idPlanoVenda");
  q.ParamByName("idPlanoVenda") = Variant(id);
  q.Open();
  // With no row the result is still a record, not null; a caller that asks for plan 7 sees
  // IdPlanoVenda 0 when it does not exist.
  if (!q.Eof()) {
    alvo->IdPlanoVenda = q.FieldByName("idPlanoVenda").AsInteger();
    alvo->Nome = q.FieldByName("nome").AsString();
    alvo->Ativo = q.FieldByName("ativo").AsString();
    alvo->EntradaMin = q.FieldByName("entradaMin").AsCurrency();
    alvo->DescontoMax = q.FieldByName("descontoMax").AsCurrency();
    alvo->AcrescimoMax = q.FieldByName("acrescimoMax").AsCurrency();
    alvo->Juros = q.FieldByName("juros").AsCurrency();
    alvo->Comissao = q.FieldByName("comissao").AsCurrency();
    alvo->Intervalo = q.FieldByName("intervalo").AsString();
    alvo->CodTipoPgEnt = q.FieldByName("codTipoPgEnt").AsString();
    alvo->CodTipoPgPar = q.FieldByName("codTipoPgPar").AsString();
    alvo->BaixarEntrada = q.FieldByName("baixarEntrada").AsString();
  }
  return novo ? novo.release() : alvo;  // a new record is the caller's
}
