/*
 * Moves one product record between memory and table produtos. A single list of column and field
 * pairs drives both directions: Gravar turns it into the assignments of an INSERT or UPDATE, and
 * SelectById uses it for the column list and for reading the row back. Both methods work on the
 * one record that Registro exposes, so a caller fills or loads that record first and then saves
 * it. Nothing here commits, so the transaction stays with the caller.
 */
#include "entities/ublo_produtos.h"

#include <string>
#include <vector>

#include "base/text_routines.h"
#include "database/connection_factory.h"
#include "entities/registro_colunas.h"
#include "persistence/blo.h"
#include "platform/rtl/exception.h"

namespace ublo_produtos {

namespace {
// The left side is the column name sent to the database, the right side the field that holds it.
// The two often differ, as in tpManufatura and Manufatura or custo and ValorCusto, so renaming a
// field must leave the text alone. A field missing here is neither saved nor loaded.
const std::vector<TColunaRegistro<TProdutoDados>> kColunas{
    {"idProduto", &TProdutoDados::ID},
    {"idgrupoProduto", &TProdutoDados::idgrupoProduto},
    {"idCnae", &TProdutoDados::idCnae},
    {"codServico", &TProdutoDados::codServico},
    {"codFortes", &TProdutoDados::codFortes},
    {"status", &TProdutoDados::status},
    {"ncm", &TProdutoDados::ncm},
    {"cest", &TProdutoDados::cest},
    {"dtCadastro", &TProdutoDados::dtCadastro},
    {"dtAtualizacao", &TProdutoDados::dtAtualizacao},
    {"nome", &TProdutoDados::nome},
    {"descricao", &TProdutoDados::descricao},
    {"referencia", &TProdutoDados::referencia},
    {"un", &TProdutoDados::un},
    {"codBarras", &TProdutoDados::codBarras},
    {"localizacao", &TProdutoDados::localizacao},
    {"EstoqueMin", &TProdutoDados::EstoqueMin},
    {"idOperador", &TProdutoDados::idOperador},
    {"tpManufatura", &TProdutoDados::Manufatura},
    {"IAT", &TProdutoDados::IAT},
    {"pesoLiquido", &TProdutoDados::pesoLiquido},
    {"pesoBruto", &TProdutoDados::pesoBruto},
    {"pSN", &TProdutoDados::pSN},
    {"origem", &TProdutoDados::Origem},
    {"cstICMS", &TProdutoDados::cstICMS},
    {"pRedICMS", &TProdutoDados::PercentRedICMS},
    {"pICMS", &TProdutoDados::PercentICMS},
    {"pAgrICMSST", &TProdutoDados::PercentAgrICMSST},
    {"pRedICMSST", &TProdutoDados::PercentRedICMSST},
    {"pICMSST", &TProdutoDados::PercentICMSST},
    {"cstIPI", &TProdutoDados::cstIPI},
    {"pIPI", &TProdutoDados::PercentIPI},
    {"exIPI", &TProdutoDados::exIPI},
    {"cstPIS", &TProdutoDados::cstPIS},
    {"pPIS", &TProdutoDados::PercentPIS},
    {"idNatReceitaPIS", &TProdutoDados::idNatReceitaPIS},
    {"natReceitaPIS", &TProdutoDados::natReceitaPIS},
    {"natComtribuicaoEstPIS", &TProdutoDados::natComtribuicaoEstPIS},
    {"natCreditoEstPIS", &TProdutoDados::natCreditoEstPIS},
    {"cstCOFINS", &TProdutoDados::cstCOFINS},
    {"pCOFINS", &TProdutoDados::PercentCOFINS},
    {"idNatReceitaCOFINS", &TProdutoDados::idNatReceitaCOFINS},
    {"natReceitaCOFINS", &TProdutoDados::natReceitaCOFINS},
    {"natComtribuicaoEstCOFINS", &TProdutoDados::natComtribuicaoEstCOFINS},
    {"natCreditoEstCOFINS", &TProdutoDados::natCreditoEstCOFINS},
    {"origemEnt", &TProdutoDados::OrigemEnt},
    {"cstICMSEnt", &TProdutoDados::cstICMSEnt},
    {"pRedICMSEnt", &TProdutoDados::pRedICMSEnt},
    {"pICMSEnt", &TProdutoDados::pICMSEnt},
    {"pAgrICMSSTEnt", &TProdutoDados::pAgrICMSSTEnt},
    {"pRedICMSSTEnt", &TProdutoDados::pRedICMSSTEnt},
    {"pICMSSTEnt", &TProdutoDados::pICMSSTEnt},
    {"cstPISEnt", &TProdutoDados::cstPISEnt},
    {"pPISEnt", &TProdutoDados::pPISEnt},
    {"cstCOFINSEnt", &TProdutoDados::cstCOFINSEnt},
    {"pCOFINSEnt", &TProdutoDados::pCOFINSEnt},
    {"cstIPIEnt", &TProdutoDados::cstIPIEnt},
    {"pIPIEnt", &TProdutoDados::pIPIEnt},
    {"qtdeDiasVenc", &TProdutoDados::qtdeDiasVenc},
    {"cargaBalanca", &TProdutoDados::cargaBalanca},
    {"valCompra", &TProdutoDados::valorCompra},
    {"pDescontoComp", &TProdutoDados::pDescontoComp},
    {"pImpCompra", &TProdutoDados::pImpCompra},
    {"pImpVenda", &TProdutoDados::pImpVenda},
    {"pFrete", &TProdutoDados::pFrete},
    {"pSeguro", &TProdutoDados::pSeguro},
    {"pOutrDesp", &TProdutoDados::pOutrDesp},
    {"valAquisicao", &TProdutoDados::valorAquisicao},
    {"pComissao", &TProdutoDados::Comissao},
    {"pCusto", &TProdutoDados::pCusto},
    {"custo", &TProdutoDados::ValorCusto},
    {"pLucro", &TProdutoDados::pLucro},
    {"valVenda", &TProdutoDados::valVenda},
    {"controleNumSerie", &TProdutoDados::controleNumSerie},
    {"automatico", &TProdutoDados::automatico},
};
}  // namespace

// Only a reference to the connection is kept, so the connection has to outlive this object and its
// record.
TProdutosBlo::TProdutosBlo(db::TConnection& aConector)
    : conector_(aConector), registro_(new TProdutoDto(aConector)) {}

TProdutosBlo::TProdutosBlo() : TProdutosBlo(TConnectionFactory::GetInstance()) {}

void TProdutosBlo::Gravar(bool forceInsert) {
  TProdutoDto& r = *registro_;
  // forceInsert serves a record that brings its own key, which would otherwise be taken for an
  // update.
  const bool inserir = forceInsert || r.ID <= 0;
  try {
    if (inserir) {
      // The key is drawn even when the record already has one. With forceInsert and ID 500 the row
      // goes in as 500 and the drawn key is not used; with ID 0 and a drawn key of 812 it goes in
      // as 812.
      const int64_t chave = blo_sql::ProximaChave(conector_, "produtos");
      if (r.ID <= 0) r.ID = chave;
    }
    // Built after the key is settled, because idProduto is one of the assigned columns.
    std::vector<TAtribuicao> atribuicoes = registro_antigo::Atribuicoes<TProdutoDados>(kColunas, r);
    // The cut is made in the assignment, not in the record: r.nome keeps its full text after
    // saving. The comparison relies on the exact spelling "nome" in kColunas.
    for (TAtribuicao& a : atribuicoes)
      if (a.Coluna == "nome") a.Valor = Variant(Esquerda(r.nome, 45));
    registro_antigo::Gravar(conector_, "produtos", "idProduto", inserir, atribuicoes);
  } catch (const std::exception& e) {
    // Only a failed insert gives its key back; a failed update keeps the record as it was.
    if (inserir) r.ID = 0;
    // Drawing the key happens inside the try as well, so its failure arrives with this same
    // prefix.
    throw Exception(std::string("TProdutosBlo.Gravar: Erro ao Gravar Produtos.\r") + e.what());
  }
}

TProdutoDto* TProdutosBlo::SelectById(int64_t idProduto) {
  // Zero passes this check and is simply looked up.
  if (idProduto < 0) throw EParamError("A ID do produto deve ser maior ou igual a zero.");
  db::TQuery query(conector_, registro_antigo::Selecao(registro_antigo::Nomes(kColunas), "", {"FROM produtos"},
                                                       "  idProduto = :idProduto"));
  query.ParamByName("idProduto") = Variant(idProduto);
  query.Open();
  // Leaves before Clear, so a search that finds nothing keeps the record's previous contents; the
  // caller has to test the result rather than look at Registro.
  if (query.Eof()) return nullptr;
  // Resets first so that nothing of the previously held product stays in a field the column list
  // does not cover.
  registro_->Clear();
  registro_antigo::LerLinha<TProdutoDados>(kColunas, *registro_, query);
  // This is the shared record itself, not a copy: the next SelectById that finds a row, or a
  // Clear, overwrites what the caller holds.
  return registro_;
}

}  // namespace ublo_produtos
