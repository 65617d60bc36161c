/*
 * Applies tax and price rules to the current row of an item dataset, and turns a kit into one
 * saved row per component. The row functions reach columns by name and neither open an edit nor
 * post, so the state of the row is the caller's business. Two of them share the test for list type
 * "S" with ModoVenda 2: there the unit value comes from the product's price tier and a typed
 * subtotal does not replace it. The kit function checks stock, cancels the pending row, then
 * appends, fills, taxes and saves each component in turn.
 */
#include "movements/item_nfe_assistente.h"

#include "base/empresa.h"
#include "base/text_routines.h"
#include "database/program_state.h"
#include "database/sql_helpers.h"
#include "dfe/text_number.h"
#include "entities/impostos_blo.h"
#include "movements/item_movimentacao.h"
#include "platform/db/query.h"
#include "platform/rtl/currency.h"

namespace movimentacao_nfe {

namespace {

// Writes a zero amount rather than null, so later sums and calculations read a number.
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
  // The two ICMS lists overlap on purpose of the codes: 40 is in both and loses both groups, 30
  // only in this one and keeps its ST columns, 20 only in the next and keeps its own ICMS. A code
  // in neither, such as 10 or 70, keeps everything.
  const bool semProprio = Em(icms, {30, 40, 41, 50, 60, 90, 101, 102, 103, 201, 202, 203, 300, 400, 500});
  const bool semST = Em(icms, {0, 20, 40, 41, 50, 60, 90, 101, 102, 103, 300, 400, 500});
  if (semProprio) Zerar(itens, {"pRedICMS", "bcICMS", "pICMS", "vICMS"});
  if (semST) Zerar(itens, {"pAgrICMSST", "pRedICMSST", "bcICMSST", "pICMSST", "vICMSST"});
  // PIS and COFINS are tested apart, so a row may lose one and keep the other.
  if (Em(pis, {4, 6, 7, 8, 9})) Zerar(itens, {"bcPIS", "pPIS", "vPIS"});
  if (Em(cofins, {4, 6, 7, 8, 9})) Zerar(itens, {"bcCOFINS", "pCOFINS", "vCOFINS"});
  if (ipi >= 51 && ipi <= 55) Zerar(itens, {"bcIPI", "pIPI", "vIPI"});
}

bool RelerPrecoAtacado(db::TQueryDataSet& itens, const TProdutoDto* produto, bool transferencia) {
  // The null test on the product must stay ahead of its use below, and the setting is looked up
  // last, only when the cheaper tests have passed.
  if (TipoListaMovimentacao != "S" || transferencia || !produto || itens.FieldByName("idProduto").AsLargeInt() <= 0 ||
      GetConfig("InfoGeral", "ModoVenda", Variant(int32_t{0}), itens.Connection()).AsInteger() != 2)
    return false;
  // The tier depends on the row's quantity, so this must run again whenever qtde changes; without
  // a tier valUn keeps its value.
  const TPrecoDto* faixa = produto->GetValorVenda(itens.FieldByName("qtde").AsCurrency());
  if (!faixa) return false;
  itens.FieldByName("valUn") = Variant(faixa->Valor());
  return true;
}

bool ValorUnitarioDoSubtotal(db::TQueryDataSet& itens) {
  if (TipoListaMovimentacao == "S" &&
      GetConfig("InfoGeral", "ModoVenda", Variant(int32_t{0}), itens.Connection()).AsInteger() == 2)
    return false;
  const Currency qtde = itens.FieldByName("qtde").AsCurrency();
  // Without a quantity there is no unit value to derive.
  if (qtde == Currency()) return false;
  // A subtotal of 10.00 for a quantity of 4 gives a unit value of 2.50.
  itens.FieldByName("valUn") = Variant(itens.FieldByName("subTotal").AsCurrency() / qtde);
  return true;
}

bool DescontoAcimaDoSubtotal(db::TQueryDataSet& itens) {
  // The comparison is strict: a discount equal to the subtotal is accepted.
  return itens.FieldByName("valDesconto").AsCurrency() > itens.FieldByName("subTotal").AsCurrency();
}

bool AplicarRegraCfop(db::TQueryDataSet& itens, const std::string& codCfop, bool comOrigem, std::string& erro) {
  erro.clear();
  TImpostosBlo regras(itens.Connection());
  TReturnCustom<TImpostosDto*> lido = regras.SelectByCfop(codCfop);
  const std::unique_ptr<TImpostosDto> regra = lido.Take();
  if (lido.HasError || !regra) {
    // The message text is what tells "not exactly one row" from a real read error, so a change to
    // that wording would turn the ordinary case into an error.
    if (lido.Mensage.find("diverge de um") == std::string::npos) erro = lido.Mensage;
    return false;
  }
  if (regra->IdImposto->Value() <= 0) return false;
  if (comOrigem) {
    // Tested before the first write, so a rule without an origin leaves the row untouched.
    if (regra->Origem->Value().empty()) return false;
    itens.FieldByName("orig") = Variant(static_cast<int32_t>(TextoParaFloatPadrao(regra->Origem->Value(), 0)));
  }
  itens.FieldByName("cstICMS") = Variant(regra->CstICMS->Value());
  itens.FieldByName("pRedICMS") = Variant(regra->PRedICMS->Value());
  itens.FieldByName("pICMS") = Variant(regra->PICMS->Value());
  itens.FieldByName("pAgrICMSST") = Variant(regra->PAgrICMSST->Value());
  itens.FieldByName("pRedICMSST") = Variant(regra->PRedICMSST->Value());
  itens.FieldByName("pICMSST") = Variant(regra->PICMSST->Value());
  itens.FieldByName("cstPIS") = Variant(regra->CstPIS->Value());
  itens.FieldByName("pPIS") = Variant(regra->PPIS->Value());
  itens.FieldByName("cstCOFINS") = Variant(regra->CstCOFINS->Value());
  itens.FieldByName("pCOFINS") = Variant(regra->PCOFINS->Value());
  itens.FieldByName("cstIPI") = Variant(regra->CstIPI->Value());
  itens.FieldByName("pIPI") = Variant(regra->PIPI->Value());
  return true;
}

TReturnBoolean GravarComponentesKit(db::TQueryDataSet& itens, const TListaProdutosDto& componentes,
                                    const TProdutoDto& kit, int64_t idMov, const std::string& modoMov, int32_t modFrete,
                                    bool docProprio, const std::string& codCfop, bool commit,
                                    const std::string& titulo) {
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
    // The next number is asked for again on each pass, after the previous component was saved.
    PreencherItemDoProduto(itens, *componente, kit, idMov, ProximoNumeroItem(conn, idMov), false, false,
                           TOrigemEscolha::BuscaRapida);
    itens.FieldByName("codCfop") = Variant(codCfop);
    itens.FieldByName("cancelado") = Variant("N");
    std::string icms = itens.FieldByName("cstICMS").AsString();
    // With CRT 3 a three-digit code loses its leading digit: "160" becomes "60" and is checked as
    // 60, not 160.
    if (icms.size() == 3 && DadosEmpresa.CRT == 3) icms = icms.substr(1);
    const std::string ipi = itens.FieldByName("cstIPI").AsString(), pis = itens.FieldByName("cstPIS").AsString(),
                      cofins = itens.FieldByName("cstCOFINS").AsString();
    CalcularImpostos(
        itens, modoMov, modFrete, manuais,
        [&](int indice) {
          // The column index picks the code to test: up to 17 ICMS, 18 to 20 IPI, 21 to 23 PIS,
          // above that COFINS.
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
