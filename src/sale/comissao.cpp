/*
 * Finds a salesperson's commission in a list and writes single rows to the table comissoes.
 * SetComissao copies a row into fRegistro, and Gravar inserts or updates that copy depending on
 * its key. A newly taken key stays in fRegistro, so a second Gravar of the same record becomes an
 * update.
 */
#include "sale/comissao.h"

#include "database/connection_factory.h"
#include "persistence/blo.h"
#include "platform/db/query.h"
#include "platform/rtl/exception.h"

TComissaoDto* TListaComissaoDto::Find(int32_t idVendedor) const {
  for (TComissaoDto* c : *this)
    if (c->IdVendedor == idVendedor) return c;
  return nullptr;
}

TComissaoBlo::TComissaoBlo(db::TConnection& aConector) : fConector(aConector) {}

TComissaoBlo::TComissaoBlo() : TComissaoBlo(TConnectionFactory::GetInstance()) {}

void TComissaoBlo::SetComissao(const TComissaoDto* comissao) {
  if (comissao) fRegistro = *comissao;
}

TReturnBoolean TComissaoBlo::Gravar() {
  TReturnBoolean result;
  result.Clear();
  TComissaoDto& r = fRegistro;
  try {
    const bool atualizar = r.IdComissao > 0;
    // Taken before the statement is built because the INSERT binds the key itself.
    if (!atualizar) r.IdComissao = blo_sql::ProximaChave(fConector, "comissoes");
    std::string colunas = "idComissao = :idComissao, idVendedor = :idVendedor, idConta = :idConta, dtBase = :dtBase, ";
    // A row that is not closed leaves the column out, so an UPDATE keeps the closing date already
    // stored.
    if (r.DtFechamento != 0) colunas += "dtFechamento = :dtFechamento, ";
    colunas += "tipo = :tipo, status = :status, vValor = :vValor, historico = :historico";
    // INSERT ... SET takes the same assignment list as UPDATE, so both statements share colunas.
    db::TQuery q(fConector, atualizar ? "UPDATE comissoes SET " + colunas + " WHERE idComissao = :idComissao"
                                      : "INSERT INTO comissoes SET " + colunas);
    q.ParamByName("idComissao") = Variant(r.IdComissao);
    q.ParamByName("idVendedor") = Variant(r.IdVendedor);
    q.ParamByName("idConta") = Variant(r.IdConta);
    q.ParamByName("dtBase") = r.DtBase == 0 ? Variant() : Variant::Date(DateOf(r.DtBase));
    if (r.DtFechamento != 0) q.ParamByName("dtFechamento") = Variant::Date(DateOf(r.DtFechamento));
    q.ParamByName("tipo") = Variant(r.Tipo);
    q.ParamByName("status") = Variant(r.Status);
    q.ParamByName("vValor") = Variant(r.Valor);
    q.ParamByName("historico") = Variant(r.Historico);
    q.ExecSQL();
    result.HasError = false;
    result.Value = true;
  } catch (const std::exception& e) {
    // Without this, a key reserved for a failed insert would turn the next Gravar into an UPDATE
    // of a row that does not exist.
    r.IdComissao = 0;
    throw Exception(std::string("TComissaoBlo.Gravar: Erro ao Gravar Comissão.\r") + e.what());
  }
  return result;
}
