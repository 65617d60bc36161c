/*
 * Connects the document window to the issue wizard's object for changes of the nature of
 * operation, and rebuilds the note's complementary text. The wizard object is built afresh on the
 * same header and item datasets in each call, so what lasts between calls lives in those datasets
 * and in the global ContemGLP.
 */
#include "movements/natureza_movimentacao.h"

#include "base/empresa.h"
#include "database/sql_helpers.h"
#include "emission/assistente_nfe_blo.h"
#include "movements/item_movimentacao.h"
#include "platform/db/query.h"
#include "platform/rtl/text.h"

namespace movimentacao_nfe {

std::string TextoBaseInfCpl(db::TConnection& conn) {
  return GetConfig("InfoGeral", "infCplNFe", Variant(DadosEmpresa.CRT == 1 ? nfe::kTextoSimplesNacional : ""), conn)
      .AsString();
}

std::string ComporInfCpl(const std::string& base, const std::string& obs, bool contemGLP) {
  std::string texto = base;
  // Trim is used only for the test, so the base keeps its own blanks. Base "A" with remark "B"
  // gives "A\rB"; an empty remark leaves "A\r".
  if (!Trim(texto).empty()) texto += "\r";
  if (!obs.empty()) texto += nfe::TAssistenteNFeBlo::SubstituirVariaveis(obs);
  return contemGLP ? TextoGLP + texto : texto;
}

bool AlterarNatureza(db::TQueryDataSet& mov, db::TQueryDataSet& itens, std::optional<int64_t> idNatOp,
                     const std::string& titulo) {
  nfe::TAssistenteNFeBlo blo(mov, itens);
  blo.Titulo = titulo;
  blo.ManterItemInterrompido = true;
  return blo.AlterarNaturezaOperacao(idNatOp);
}

void CarregarNaturezaOperacao(db::TQueryDataSet& mov, db::TQueryDataSet& itens, std::optional<int64_t> idNatOp) {
  nfe::TAssistenteNFeBlo(mov, itens).CarregarNaturezaOperacao(idNatOp);
}

bool SairNatureza(db::TQueryDataSet& mov, db::TQueryDataSet& itens, std::optional<int64_t> idNatOp,
                  bool selecaoAlterada) {
  if (!selecaoAlterada && mov.State() != db::TDataSetState::dsInsert) return false;
  db::TConnection& conn = mov.Connection();
  const std::string base = TextoBaseInfCpl(conn);
  std::string obs;
  {
    db::TQuery q(conn, "SELECT obs FROM nat_op WHERE idNatOp = :idNatOp");
    // No nature searches for id 0; when no row comes back the remark stays empty.
    q.ParamByName("idNatOp") = Variant(idNatOp.value_or(0));
    q.Open();
    if (!q.Eof()) obs = q.FieldByName("obs").AsString();
  }
  // Has to be read from the old text, before infCpl is overwritten below.
  ContemGLP = ContemTextoGLP(mov.FieldByName("infCpl").AsString());
  // The wizard's step takes the AIDF; the text is this window's own.
  const bool numerar = mov.FieldByName("numNF").AsLargeInt() == 0;
  if (!mov.Editing()) mov.Edit();
  // Without a free AIDF the note is left with none.
  if (numerar)
    for (const char* campo : {"especie", "serie", "aidf"}) mov.FieldByName(campo) = Variant("");
  if (numerar) mov.FieldByName("idAidf") = Variant(int32_t{0});
  // Runs after the AIDF fields are emptied, otherwise the clearing would erase what this step
  // fills in.
  nfe::TAssistenteNFeBlo(mov, itens).SairNaturezaOperacao(idNatOp, true);
  mov.FieldByName("infCpl") = Variant(ComporInfCpl(base, obs, ContemGLP));
  return numerar;
}

}  // namespace movimentacao_nfe
