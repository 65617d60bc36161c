/*
 * Supports saving and duplicating a movement: it runs the item checks, carries purchase costs from
 * an issued entry into the products, and copies a note with its items and variants. The price
 * update walks the items once per enabled setting and posts each product through the dataset it
 * receives. The duplicate reads records into DTOs, alters them in place and inserts them again,
 * parents before children, since each child needs its parent's new id.
 */
#include "movements/salvar_movimentacao.h"

#include <functional>
#include <memory>

#include "database/sql_helpers.h"
#include "entities/blo_item.h"
#include "entities/blo_movimentacao.h"
#include "entities/financeiro.h"
#include "entities/grade_blo.h"
#include "platform/rtl/datetime.h"
#include "platform/rtl/exception.h"

namespace movimentacao_nfe {

nfe::TFalhaItem VerificarItensSalvar(db::TQueryDataSet& mov, db::TQueryDataSet& itens) {
  return nfe::TEmissaoNFeBlo(mov, itens).VerificarItens();
}

// Works on raw integers of four decimals, so no floating point is involved. For 10.75 of 200.00:
// 107500 * 10000 / 2000000 is 537 with remainder 1000000, exactly half; 537 is odd, so it becomes
// 538, and times 100 that is raw 53800, or 5.38. With 10.25 the quotient 512 is even and stays,
// giving 5.12. The product fits int64 for values up to about 92 billion.
Currency PercentualDoSubtotal(Currency valor, Currency subTotal) {
  if (subTotal <= Currency(0)) return Currency(0);
  // The ratio in ten-thousandths, from the exact quotient of the raw amounts.
  const int64_t numerador = valor.Raw() * Currency::kScale, denominador = subTotal.Raw();
  int64_t q = numerador / denominador;
  const int64_t resto = numerador % denominador;
  // The remainder has the numerator's sign in C++, so its magnitude is compared and the step below
  // moves away from zero for negative values too.
  const int64_t dobro = 2 * (resto < 0 ? -resto : resto);
  if (dobro > denominador || (dobro == denominador && q % 2 != 0)) q += numerador < 0 ? -1 : 1;
  return Currency::FromRaw(q * 100);
}

void AtualizarPrecosProdutos(db::TQueryDataSet& mov, db::TQueryDataSet& itens, db::TQueryDataSet& produtos) {
  if (mov.FieldByName("alteraProduto").AsString() != "S") return;
  if (mov.FieldByName("modoMov").AsString() != "E" || mov.FieldByName("stMov").AsString() != "E") return;
  db::TConnection& conn = mov.Connection();
  auto config = [&conn](const char* chave) {
    return GetConfig("InfoGeral", chave, Variant(false), conn).AsBoolean();
  };
  const bool recalcular = config("RecalcPrecoVenda"), impCompra = config("ObterImpCompra"),
             precoCompra = config("AlterarPrecoCompra");
  // ObterImpCompra only selects a source inside the recalculation and starts nothing by itself.
  if (!recalcular && !precoCompra) return;
  auto valor = [](db::TQueryDataSet& ds, const char* campo) { return ds.FieldByName(campo).AsCurrency(); };
  // Runs one pass over the items with the matching product in edit, then posts it. A product that
  // appears on several items ends with the values of the last one. The items' cursor is left at
  // the end, not restored.
  auto cada = [&](const std::function<void()>& acao) {
    produtos.Close();
    produtos.Open();
    for (itens.First(); !itens.Eof(); itens.Next()) {
      if (!produtos.Locate("idProduto", {itens.FieldByName("idProduto").Value()})) continue;
      produtos.Edit();
      acao();
      produtos.Post();
    }
    produtos.Close();
  };
  if (recalcular)
    cada([&] {
      const Currency subTotal = valor(itens, "subTotal");
      TCalculaPrecoVenda c;
      c.SetPrecoCompra(valor(itens, "valUn"));
      c.SetDescontoPer(PercentualDoSubtotal(valor(itens, "valDesconto"), subTotal));
      c.SetFretePer(PercentualDoSubtotal(valor(itens, "valFrete"), subTotal));
      c.SetSeguroPer(PercentualDoSubtotal(valor(itens, "valSeguro"), subTotal));
      c.SetOutrasDespPer(PercentualDoSubtotal(valor(itens, "valOutrasDespesas"), subTotal));
      // The purchase tax comes either from the product or from the item's rates: 18 + 1.65 + 7.6
      // gives 27.25, which is then stored in the product's pImpCompra.
      c.SetImpCompraPer(impCompra ? valor(produtos, "pImpCompra")
                                  : valor(itens, "pICMS") + valor(itens, "pPIS") + valor(itens, "pCOFINS"));
      c.SetIPIPer(valor(itens, "pIPI"));
      c.SetAgregacaoPer(valor(produtos, "pAgregacao"));
      c.SetImpVendaPer(valor(produtos, "pImpVenda"));
      c.SetCustoPer(valor(produtos, "pCusto"));
      c.SetLucroPer(valor(produtos, "pLucro"));
      c.SetComissaoPer(valor(produtos, "pComissao"));
      // The inputs above must be set before this call, and the results are read only after it.
      c.CalculoEspecial();
      if (produtos.FieldByName("dtCadastro").IsNull()) produtos.FieldByName("dtCadastro") = Variant::Date(Date());
      produtos.FieldByName("dtAtualizacao") = Variant::Date(Date());
      produtos.FieldByName("valCompra") = Variant(c.PrecoCompra());
      produtos.FieldByName("pDescontoComp") = Variant(c.DescontoPer());
      produtos.FieldByName("pFrete") = Variant(c.FretePer());
      produtos.FieldByName("pSeguro") = Variant(c.SeguroPer());
      produtos.FieldByName("pOutrDesp") = Variant(c.OutrasDespPer());
      produtos.FieldByName("pIPIEnt") = Variant(c.IPIPer());
      produtos.FieldByName("pImpCompra") = Variant(c.ImpCompraPer());
      produtos.FieldByName("valAquisicao") = Variant(c.ValorAquisicao());
      produtos.FieldByName("custo") = Variant(c.CustoVal());
      produtos.FieldByName("valVenda") = Variant(c.PrecoVenda());
    });
  // Runs second on purpose of order: the item's unit value replaces the valCompra that the
  // recalculation wrote.
  if (precoCompra)
    cada([&] {
      produtos.FieldByName("dtAtualizacao") = Variant::Date(Date());
      produtos.FieldByName("valCompra") = Variant(valor(itens, "valUn"));
    });
}

// Rows go in one by one, so a failure at a later item raises with the header and earlier items
// already inserted; the caller has to roll back.
int64_t DuplicarNFe(db::TConnection& conn, int64_t id, bool inverter, const std::string& modoLista) {
  blo_movimentacao::TMovimentacaoBlo movimentos(conn);
  TReturnObjLstDto<blo_movimentacao::TMovimentacaoDto> lidos = movimentos.SelectBy("idMovimentacao", Variant(id));
  const auto listaMov = lidos.Take();
  if (lidos.HasError) throw Exception(lidos.Mensage);
  // A missing header is an error, whereas a note without items is copied as a header alone.
  if (!listaMov || listaMov->Count() == 0) throw Exception("Erro ao recuperar NFe.");
  blo_item::TItensBlo itensBlo(conn);
  TReturnObjLstDto<blo_item::TItensDto> itensLidos = itensBlo.SelectBy("idMovimentacao", Variant(id));
  const auto listaItens = itensLidos.Take();
  if (itensLidos.HasError) throw Exception(itensLidos.Mensage);

  blo_movimentacao::TMovimentacaoDto& copia = *listaMov->Items(0);
  if (inverter) {
    // A copy turned into an exit becomes an own document; one turned into an entry keeps the
    // docProprio it had.
    if (modoLista == "E") {
      copia.ModoMov->SetValue("S");
      copia.DocProprio->SetValue("S");
    } else {
      copia.ModoMov->SetValue("E");
    }
    copia.IdNatOp->SetIsNull();
  }
  // One reading of the clock serves all four fields, so date and time cannot fall on different
  // sides of midnight.
  const TDateTime agora = Now();
  copia.StMov->SetValue("M");
  copia.DtMovimentacao->SetValue(DateOf(agora));
  copia.DtEmissao->SetValue(DateOf(agora));
  copia.HrMovimentacao->SetValue(TimeOf(agora));
  copia.HrEmissao->SetValue(TimeOf(agora));
  copia.NumNF->SetIsNull();
  copia.ChaveNFe->SetValue("");
  copia.NumCCe->SetValue(0);
  copia.TextoCCe->SetValue("");
  // The copy is another document.
  copia.UuId->SetValue(GetUUID(conn));
  auto inserir = [](auto& blo, auto& dto) {
    blo.SetDto(&dto);
    const TReturnBoolean r = blo.Insert();
    // The DTO is only lent to the blo, so the pointer is taken back before a reported error is
    // raised.
    blo.SetDto(nullptr);
    if (r.HasError) throw Exception(r.Mensage);
  };
  inserir(movimentos, copia);
  // Read after the insert, which leaves the new id in the DTO; the items are attached to it.
  const int64_t novo = copia.IdMovimentacao->Value();

  TItensGradeBlo grades(conn);
  for (int i = 0; listaItens && i < listaItens->Count(); ++i) {
    blo_item::TItensDto& item = *listaItens->Items(i);
    // The variants must be read before the item is inserted, because the insert replaces
    // IdMovimentacaoItem, the key they are found by.
    TReturnObjLstDto<TItensGradeDto> lidas = grades.SelectByIdMovimentacaoItem(item.IdMovimentacaoItem->Value());
    const auto variantes = lidas.Take();
    if (lidas.HasError) throw Exception(lidas.Mensage);
    item.IdMovimentacao->SetValue(novo);
    inserir(itensBlo, item);
    for (int g = 0; variantes && g < variantes->Count(); ++g) {
      TItensGradeDto& variante = *variantes->Items(g);
      // By now this is the id of the copied item.
      variante.IdMovimentacaoItem->SetValue(item.IdMovimentacaoItem->Value());
      inserir(grades, variante);
    }
  }
  return novo;
}

}  // namespace movimentacao_nfe
