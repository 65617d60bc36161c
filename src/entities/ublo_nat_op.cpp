/*
 * Loads and saves nature of operation records through one column list, which serves the SELECT,
 * the read back and the write alike. The lookups check their argument, compose a query and pass it
 * to Selecionar, which fills the single record held by the object. Each successful lookup
 * therefore overwrites what an earlier one returned.
 */
#include "entities/ublo_nat_op.h"

#include <vector>

#include "base/text_routines.h"
#include "entities/registro_colunas.h"
#include "persistence/blo.h"
#include "platform/rtl/exception.h"

namespace ublo_nat_op {

namespace {
// The key is listed with the other columns because the WHERE of an update takes its value from
// these assignments.
const std::vector<TColunaRegistro<TNatOpDto>> kColunas{{"idNatOp", &TNatOpDto::IdNatOp},
                                                       {"descricao", &TNatOpDto::Descricao},
                                                       {"tipo", &TNatOpDto::Tipo},
                                                       {"obs", &TNatOpDto::Obs},
                                                       {"alteraProduto", &TNatOpDto::AlteraProduto}};

std::vector<std::string> Nomes() { return registro_antigo::Nomes(kColunas); }
}  // namespace

TNatOpBlo::TNatOpBlo(db::TConnection& aConector) : conector_(aConector), registro_(new TNatOpDto) {}

void TNatOpBlo::Gravar() {
  // Decided before a key is assigned, since afterwards the record would look like an existing one
  // and the catch block could not tell which case failed.
  const bool inserir = registro_->IdNatOp <= 0;
  try {
    if (inserir) registro_->IdNatOp = static_cast<int32_t>(blo_sql::ProximaChave(conector_, "nat_op"));
    registro_antigo::Gravar(conector_, "nat_op", "idNatOp", inserir,
                            registro_antigo::Atribuicoes(kColunas, *registro_));
  } catch (const std::exception& e) {
    // Only a failed insert gives its key back; a failed update keeps the record as it was.
    if (inserir) registro_->IdNatOp = 0;
    throw Exception(std::string("TNatOpBlo.Gravar: Erro ao Gravar NatOp.\r") + e.what());
  }
}

TNatOpDto* TNatOpBlo::Selecionar(const std::string& sql, const std::string& parametro, const Variant& valor) {
  db::TQuery query(conector_, sql);
  query.ParamByName(parametro) = valor;
  query.Open();
  // A miss returns before Clear, so the record keeps its former contents.
  if (query.Eof()) return nullptr;
  registro_->Clear();
  registro_antigo::LerLinha(kColunas, *registro_, query);
  return registro_;
}

TNatOpDto* TNatOpBlo::SelectByCFOP(const std::string& codCfop) {
  if (codCfop.empty()) throw EParamError("Informe um CFOP.");
  // The join starts at cfops, so a known CFOP without a nature still yields a row, with NULL
  // columns. The "n." prefix is needed because idNatOp exists in both tables.
  return Selecionar(registro_antigo::Selecao(Nomes(), "n.",
                                             {"FROM cfops AS c", "  LEFT JOIN nat_op AS n ON (n.idNatOp = c.idNatOp)"},
                                             "  c.codCfop = :codCfop"),
                    "codCfop", Variant(codCfop));
}

TNatOpDto* TNatOpBlo::SelectByDescricao(const std::string& descricao) {
  if (descricao.empty()) throw EParamError("Informe a descrição da natureza de operação.");
  return Selecionar(registro_antigo::Selecao(Nomes(), "", {"FROM nat_op"}, "  descricao = :descricao"), "descricao",
                    Variant(descricao));
}

TNatOpDto* TNatOpBlo::SelectById(int32_t idNatOp) {
  // Zero passes this check, although Gravar treats a record with key 0 as new.
  if (idNatOp < 0) throw EParamError("A ID da natureza de operação deve ser maior ou igual a zero.");
  return Selecionar(registro_antigo::Selecao(Nomes(), "", {"FROM nat_op"}, "  idNatOp = :idNatOp"), "idNatOp",
                    Variant(idNatOp));
}

std::vector<std::string> TNatOpBlo::ListaSaidas() {
  return ListaCodigoDescricao(conector_, "SELECT idNatOp, descricao FROM nat_op WHERE tipo = :tipo ORDER BY descricao",
                              "idNatOp", "descricao", {}, false, {{"tipo", Variant("S")}});
}

}  // namespace ublo_nat_op
