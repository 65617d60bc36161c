#include "movements/item_nfe_assistente.h"

#include "base/text_routines.h"
#include "database/sql_helpers.h"
#include "movements/item_movimentacao.h"
#include "platform/db/query.h"
#include "platform/rtl/currency.h"
#include "base/empresa.h"
#include "fiscal/toolkit/text_number.h"

namespace movimentacao_nfe {

namespace {

void Zerar(db::TQueryDataSet& itens, std::initializer_list<const char*> colunas) {
  for (const char* c : colunas) itens.FieldByName(c) = Variant(Currency());
}

bool Em(int codigo, std::initializer_list<int> codigos) {
  for (int c : codigos)
    if (c == codigo) return true;
  return false;
}

}  // namespace

void ZerarImpostosPorCST(db::TQueryDataSet& itens, int icms, int pis, int ipi, int cofins) {
  const bool semProprio = Em(icms, {30, 40, 41, 50, 60, 90, 101, 102, 103, 201, 202, 203, 300, 400, 500});
  const bool semST = Em(icms, {0, 20, 40, 41, 50, 60, 90, 101, 102, 103, 300, 400, 500});
  if (semProprio) Zerar(itens, {"pRedICMS", "bcICMS", "pICMS", "vICMS"});
  if (semST) Zerar(itens, {"pAgrICMSST", "pRedICMSST", "bcICMSST", "pICMSST", "vICMSST"});
  if (Em(pis, {4, 6, 7, 8, 9})) Zerar(itens, {"bcPIS", "pPIS", "vPIS"});
  if (Em(cofins, {4, 6, 7, 8, 9})) Zerar(itens, {"bcCOFINS", "pCOFINS", "vCOFINS"});
  if (ipi >= 51 && ipi <= 55) Zerar(itens, {"bcIPI", "pIPI", "vIPI"});
}

std::vector<std::string> ListaTanques(db::TConnection& conn, int64_t idProduto) {
  db::TQuery q(conn, "SELECT idTanque FROM tanques WHERE idProduto = :idProduto ORDER BY idTanque");
  q.ParamByName("idProduto") = Variant(idProduto);
  q.Open();
  std::vector<std::string> itens;
  for (; !q.Eof(); q.Next()) {
    const std::string id = q.Field(0).AsString();
    itens.push_back("[" + CompletarEsquerda(id, "0", 2) + "] TANQUE " + id);
  }
  return itens;
}

TReturnBoolean GravarComponentesKit(db::TQueryDataSet& itens, const TListaProdutosDto& componentes,
                                    const TProdutoDto& kit, int64_t idMov, const std::string& modoMov, int32_t modFrete,
                                    bool docProprio, const std::string& codCfop, bool commit, const std::string& titulo) {
  db::TConnection& conn = itens.Connection();
  TReturnBoolean r;
  // A kit goes in whole or not at all.
  for (const TProdutoDto* componente : componentes) {
    r = VerificarEstoque(conn, {idMov, 0, componente->ID, componente->Quantidade, modoMov});
    if (!r.Value) return r;
  }
  itens.Cancel();
  const TImpostosManuais manuais = LerImpostosManuais(conn);
  auto codigo = [](const std::string& cst) { return static_cast<int>(TextoParaFloatPadrao(cst, -1)); };
  for (const TProdutoDto* componente : componentes) {
    itens.Append();
    PreencherItemDoProduto(itens, *componente, kit, idMov, ProximoNumeroItem(conn, idMov), false, false,
                           TOrigemEscolha::BuscaRapida);
    itens.FieldByName("codCfop") = Variant(codCfop);
    itens.FieldByName("cancelado") = Variant("N");
    std::string icms = itens.FieldByName("cstICMS").AsString();
    if (icms.size() == 3 && DadosEmpresa.CRT == 3) icms = icms.substr(1);
    const std::string ipi = itens.FieldByName("cstIPI").AsString(), pis = itens.FieldByName("cstPIS").AsString(),
                      cofins = itens.FieldByName("cstCOFINS").AsString();
    CalcularImpostos(
        itens, modoMov, modFrete, manuais,
        [&](int indice) {
          const std::string& cst = indice <= 17 ? icms : indice <= 20 ? ipi : indice <= 23 ? pis : cofins;
          return !CSTValido(codigo(cst), indice, modoMov, docProprio);
        },
        titulo);
    if (!sttSalvar(itens)) {
      r.Value = false;
      r.Mensage.clear();
      return r;
    }
    if (commit) conn.Commit();
  }
  r.Value = true;
  return r;
}

}  // namespace movimentacao_nfe
