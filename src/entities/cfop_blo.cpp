/*
 * Reads one CFOP into the business object's record, writes that record back and lists the CFOPs of
 * a nature. The record's fPesquisado flag links reading and writing: SelectByCFOP sets it, and
 * Gravar then updates the row instead of inserting one.
 */
#include "entities/cfop_blo.h"

#include "base/text_routines.h"
#include "platform/db/query.h"
#include "platform/rtl/exception.h"

void TCfopDto::Clear() {
  CodCfop.clear();
  IdNatOp = 0;
  Descricao.clear();
  // The column holds the opposite of this flag, so true here is saved as 0.
  AlteraEstoque = true;
  fPesquisado = false;
}

void TCfopBlo::Clear() {
  if (fRegistro) fRegistro->Clear();
}

TCfopDto* TCfopBlo::SelectByCFOP(const std::string& codCfop) {
  if (codCfop.empty()) throw EParamError("Informe um CFOP.");
  db::TQuery q(fConector, "SELECT codCfop, idNatOp, descricao, estoque FROM cfops WHERE codCfop = :codCfop");
  q.ParamByName("codCfop") = Variant(codCfop);
  q.Open();
  // A miss returns before fRegistro is touched, so the record of an earlier look-up stays current.
  if (q.Eof()) return nullptr;
  auto dto = std::make_unique<TCfopDto>();
  dto->CodCfop = q.Field(0).AsString();
  dto->IdNatOp = q.Field(1).IsNull() ? 0 : q.Field(1).AsInteger();
  dto->Descricao = q.Field(2).AsString();
  // Null counts as 0: both mean that the CFOP alters stock, and any other number that it does not.
  dto->AlteraEstoque = q.Field(3).IsNull() || q.Field(3).AsInteger() == 0;
  dto->fPesquisado = true;
  fRegistro = std::move(dto);
  // The pointer refers to the record held here, which the next successful look-up replaces.
  return fRegistro.get();
}

void TCfopBlo::Gravar() {
  // Without a record there is nothing to write, and the call returns without an error.
  if (!fRegistro) return;
  const TCfopDto& r = *fRegistro;
  try {
    db::TQuery q(fConector, r.Pesquisado()
                                ? "UPDATE cfops SET idNatOp = :idNatOp, descricao = :descricao, estoque = :estoque "
                                  "WHERE codCfop = :codCfop"
                                : "INSERT INTO cfops (codCfop, idNatOp, descricao, estoque) "
                                  "VALUES (:codCfop, :idNatOp, :descricao, :estoque)");
    q.ParamByName("codCfop") = Variant(r.CodCfop);
    // 0 names no nature: the column then stays empty.
    q.ParamByName("idNatOp") = r.IdNatOp > 0 ? Variant(r.IdNatOp) : Variant();
    q.ParamByName("descricao") = Variant(r.Descricao);
    q.ParamByName("estoque") = Variant(int32_t{r.AlteraEstoque ? 0 : 1});
    q.ExecSQL();
  } catch (const std::exception& e) {
    throw Exception(std::string("TCfopBlo.Gravar: Erro ao Gravar Cfop.\r") + e.what());
  }
}

std::vector<std::string> TCfopBlo::ListaDaNatOp(int32_t idNatOp, const std::string& inicio) {
  // inicio is a prefix: "5" becomes the pattern "5%", and an empty text matches every code of the
  // nature.
  return ListaCodigoDescricao(fConector,
                              "SELECT codCFOP, descricao FROM cfops WHERE codCFOP LIKE :inicio AND idNatOp = :idNatOp "
                              "ORDER BY codCFOP",
                              "codCFOP", "descricao", {}, false,
                              {{"inicio", Variant(inicio + "%")}, {"idNatOp", Variant(idNatOp)}});
}
