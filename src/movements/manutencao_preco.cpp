/*
 * Calculates sale prices on a movement's item rows and writes them to the products, their similar
 * groups and the price tables. A calculation reads its percentages from the row and puts the
 * results back there without posting; the save step posts the pending row and then walks the whole
 * dataset. The columns to save come from one shared list that builds the SQL and binds its
 * parameters, so the two stay in step. A memory table of similar products, filled group by group,
 * yields the ids that the save leaves out of the group update. No function here commits, so the
 * caller decides when the changes become final.
 */
#include "movements/manutencao_preco.h"

#include "dfe/text_number.h"
#include "entities/financeiro.h"
#include "platform/db/query.h"
#include "platform/rtl/text.h"

namespace manutencao_preco {

namespace {

Currency Valor(db::TQueryDataSet& itens, const char* coluna) { return itens.FieldByName(coluna).AsCurrency(); }

// The product columns that "Gravar" writes besides the name and the purchase price, all from the item row.
const std::vector<std::string>& ColunasGravadas() {
  // Each name serves as product column, SQL parameter and item row column at once, so a new entry
  // must exist under the same name in both places. The purchase price is absent because it is
  // bound from valUn, a different name.
  static const std::vector<std::string> colunas = {
      "pDescontoComp", "pFrete", "pSeguro", "pOutrDesp", "pIPIEnt",   "pAgregacao", "pImpCompra",
      "valAquisicao",  "pCusto", "pLucro",  "pComissao", "pImpVenda", "valVenda"};
  return colunas;
}

// Builds the SET list shared by both updates: "valCompra = :valCompra, pDescontoComp =
// :pDescontoComp" and so on.
std::string Atribuicoes() {
  std::string texto = "valCompra = :valCompra";
  for (const std::string& c : ColunasGravadas()) texto += ", " + c + " = :" + c;
  return texto;
}

// Must bind exactly the parameters that Atribuicoes names; both walk the same list for that
// reason.
void Vincular(db::TQuery& q, db::TQueryDataSet& itens) {
  q.ParamByName("valCompra") = Variant(Valor(itens, "valUn"));
  for (const std::string& c : ColunasGravadas()) q.ParamByName(c) = Variant(itens.FieldByName(c).AsCurrency());
}

}  // namespace

const std::vector<std::string>& ColunasPercentuais() {
  // The same percentages that ColunasGravadas saves, without its two amounts, valAquisicao and
  // valVenda.
  static const std::vector<std::string> colunas = {"pDescontoComp", "pFrete",     "pSeguro",    "pOutrDesp",
                                                   "pIPIEnt",       "pAgregacao", "pImpCompra", "pCusto",
                                                   "pLucro",        "pComissao",  "pImpVenda"};
  return colunas;
}

Currency LerPrecoCompra(const std::string& texto) { return Currency::FromDouble(TextoParaFloat(texto)); }

TValoresCalculados Calcular(db::TQueryDataSet& itens, const std::string& precoCompra, const TOpcoesCalculo& opcoes,
                            bool inverso) {
  const Currency compra = LerPrecoCompra(precoCompra);
  // The row stays in edit after the calculation; GravarPrecos posts it if it is still pending.
  if (!itens.Editing()) itens.Edit();
  // Both tax sums must be stored before the setters below, which read them back from the row. With
  // pICMS 18, pCOFINS 7.6, pPIS 1.65 and the other two at zero, pImpVenda becomes 27.25. With an
  // option off, the percentage already in the row is used.
  if (opcoes.ImpostosVendaDoCadastro)
    itens.FieldByName("pImpVenda") = Variant(Valor(itens, "pSN") + Valor(itens, "pICMS") + Valor(itens, "pIPI") +
                                             Valor(itens, "pCOFINS") + Valor(itens, "pPIS"));
  if (opcoes.ImpostosCompraDoCadastro)
    itens.FieldByName("pImpCompra") =
        Variant(Valor(itens, "pICMSEnt") + Valor(itens, "pCOFINSEnt") + Valor(itens, "pPISEnt"));

  TCalculaPrecoVenda calculo;
  calculo.SetPrecoCompra(compra);
  calculo.SetDescontoPer(Valor(itens, "pDescontoComp"));
  calculo.SetFretePer(Valor(itens, "pFrete"));
  calculo.SetSeguroPer(Valor(itens, "pSeguro"));
  calculo.SetOutrasDespPer(Valor(itens, "pOutrDesp"));
  calculo.SetIPIPer(Valor(itens, "pIPIEnt"));
  calculo.SetAgregacaoPer(Valor(itens, "pAgregacao"));
  calculo.SetImpCompraPer(Valor(itens, "pImpCompra"));
  calculo.SetImpVendaPer(Valor(itens, "pImpVenda"));
  calculo.SetCustoPer(Valor(itens, "pCusto"));
  calculo.SetComissaoPer(Valor(itens, "pComissao"));
  calculo.SetLucroPer(Valor(itens, "pLucro"));
  // The inverse run starts from the row's valVenda and replaces the margin passed in above; the
  // forward run uses that margin and replaces valVenda.
  if (inverso) {
    calculo.SetPrecoVenda(Valor(itens, "valVenda"));
    calculo.CalculoInverso();
  } else {
    calculo.CalculoEspecial();
  }

  itens.FieldByName("valCompra") = Variant(calculo.PrecoCompra());
  itens.FieldByName("valAquisicao") = Variant(calculo.ValorAquisicao());
  // This is the cost as an amount, while pCusto holds the percentage; only the percentage is among
  // the columns saved to the product.
  itens.FieldByName("Custo") = Variant(calculo.CustoVal());
  itens.FieldByName("valVenda") = Variant(calculo.PrecoVenda());
  if (inverso) itens.FieldByName("pLucro") = Variant(calculo.LucroPer());

  TValoresCalculados v;
  v.Desconto = calculo.DescontoVal();
  v.Frete = calculo.FreteVal();
  v.Seguro = calculo.SeguroVal();
  v.OutrasDesp = calculo.OutrasDespVal();
  v.IPI = calculo.IPIVal();
  v.Agregacao = calculo.AgregacaoVal();
  v.ImpCompra = calculo.ImpCompraVal();
  v.Custo = calculo.CustoVal();
  v.Comissao = calculo.ComissaoVal();
  v.Lucro = calculo.LucroVal();
  v.ImpVenda = calculo.ImpVendaVal();
  // What is left of the sale price after sale taxes, acquisition, cost and commission: 100 - 18 -
  // 60 - 5 - 2 gives 15. It may be negative.
  v.LucroReal = calculo.PrecoVenda() - calculo.ImpVendaVal() - calculo.ValorAquisicao() - calculo.CustoVal() -
                calculo.ComissaoVal();
  return v;
}

std::vector<int64_t> Excluidos(db::TMemTable& similares) {
  std::vector<int64_t> ids;
  if (!similares.Active()) return ids;
  for (int r = 1; r <= similares.RecordCount(); ++r) {
    // Only an explicit false excludes a product; a null check mark counts as checked. Rows are
    // numbered from 1.
    const Variant& atualizar = similares.RowValue(r, similares.FieldIndex("Atualizar"));
    if (!atualizar.IsNull() && !atualizar.AsBoolean())
      ids.push_back(similares.RowValue(r, similares.FieldIndex("ID")).AsInt64());
  }
  return ids;
}

void GravarPrecos(db::TQueryDataSet& itens, const std::vector<int64_t>& excluidos) {
  // Posted first so that the walk below reads the values of the row still being edited.
  if (itens.Editing()) itens.Post();
  db::TConnection& conn = itens.Connection();
  std::string fora;
  // Two exclusions give ":x0, :x1". With none the whole NOT IN clause is dropped, since an empty
  // list is not valid SQL.
  for (size_t k = 0; k < excluidos.size(); ++k) fora += (k ? ", :x" : ":x") + std::to_string(k);
  db::TQuery produto(conn, "UPDATE produtos SET nome = :nome, " + Atribuicoes() + " WHERE idProduto = :idProduto");
  db::TQuery grupo(conn, "UPDATE produtos SET " + Atribuicoes() + " WHERE idSimilar = :idSimilar" +
                             (fora.empty() ? std::string() : " AND idProduto NOT IN (" + fora + ")"));
  const int atual = itens.RecNo();
  // Both queries are prepared once and get new values for each row. An excluded product that is
  // itself an item is still written by its own update, because the exclusions apply only to the
  // group.
  for (itens.First(); !itens.Eof(); itens.Next()) {
    produto.ParamByName("nome") = itens.FieldByName("nome").Value();
    produto.ParamByName("idProduto") = Variant(itens.FieldByName("idProduto").AsLargeInt());
    Vincular(produto, itens);
    produto.ExecSQL();
    const db::TDataField& similar = itens.FieldByName("idSimilar");
    // Null or 0 means the product has no similar group; without this test every product stored
    // with group 0 would take this item's prices.
    if (similar.IsNull() || similar.AsInteger() == 0) continue;
    grupo.ParamByName("idSimilar") = Variant(similar.AsInteger());
    for (size_t k = 0; k < excluidos.size(); ++k)
      grupo.ParamByName(Concat("x", std::to_string(k))) = Variant(excluidos[k]);
    Vincular(grupo, itens);
    grupo.ExecSQL();
  }
  // Returns to the row that was current before the walk; an empty dataset has none to return to.
  if (atual > 0) itens.SetRecNo(atual);
}

void AcrescentarSimilares(db::TConnection& conn, db::TMemTable& similares, int32_t idSimilar, int64_t idProduto) {
  // Created only when closed, so earlier groups and the operator's check marks survive further
  // calls.
  if (!similares.Active()) similares.CreateDataSet();
  db::TQuery q(conn,
               "SELECT idProduto, nome FROM produtos WHERE idSimilar = :idSimilar AND idProduto <> :idProduto "
               "ORDER BY idProduto");
  q.ParamByName("idSimilar") = Variant(idSimilar);
  q.ParamByName("idProduto") = Variant(idProduto);
  q.Open();
  for (; !q.Eof(); q.Next()) {
    const int64_t id = q.Field(0).AsInt64();
    // A product already listed is skipped, which keeps an unchecked one unchecked when another
    // item brings the same group.
    if (similares.Locate("ID", Variant(id))) continue;
    similares.Append();
    similares.FieldByName("ID").SetValue(Variant(id));
    similares.FieldByName("descricao").SetValue(q.Field(1));
    similares.FieldByName("Atualizar").SetValue(Variant(true));
    similares.FieldByName("idSimilar").SetValue(Variant(idSimilar));
    similares.Post();
  }
}

bool PossuiTabelaPrecos(db::TConnection& conn, int64_t idProduto) {
  // One row is enough to answer, so the query stops at the first.
  db::TQuery q(conn, "SELECT 1 FROM precos WHERE idProduto = :idProduto LIMIT 1");
  q.ParamByName("idProduto") = Variant(idProduto);
  q.Open();
  return !q.Eof();
}

void DefinirColunasTabelas(db::TMemTable& tabelas) {
  // Only an editable column is a data field; the others are internal calculated fields. Amounts
  // get the two-decimal display format.
  auto coluna = [&tabelas](const char* nome, db::TFieldType tipo, const char* rotulo, bool editavel = false,
                           int tamanho = 0) {
    db::TMemField& f =
        tabelas.AddField({nome, tipo, tamanho, editavel ? db::TFieldKind::fkData : db::TFieldKind::fkInternalCalc});
    f.SetDisplayLabel(rotulo);
    if (tipo == db::TFieldType::ftBCD) f.SetDisplayFormat("#,##0.00");
  };
  coluna("ID", db::TFieldType::ftInteger, "ID");
  coluna("Descricao", db::TFieldType::ftString, "Descrição", false, 50);
  coluna("ValAquisicao", db::TFieldType::ftBCD, "Valor de Aquisição");
  coluna("Margem", db::TFieldType::ftBCD, "Margem de Lucro da Tabela");
  coluna("ValVenda", db::TFieldType::ftBCD, "Valor de Venda", true);
  coluna("UltimaCompra", db::TFieldType::ftBCD, "Valor Ultima Compra");
}

Variant MargemTabela(Currency valVenda, Currency valAquisicao) {
  // Without an acquisition value the division has no meaning, so the margin is null rather than 0.
  if (valAquisicao == Currency()) return Variant();
  // A price of 150 over an acquisition value of 120 gives 30 / 120 * 100 = 25.00; a price of 90
  // gives -25.00.
  return Variant(
      Currency::FromDouble(ArredondarABNT((valVenda - valAquisicao).ToDouble() / valAquisicao.ToDouble() * 100.0, 2)));
}

void CarregarTabelas(db::TConnection& conn, db::TMemTable& tabelas, int64_t idProduto) {
  db::TQuery q(conn,
               "SELECT pr.idTabelaPreco, t.nome, p.valAquisicao, pr.valVenda,\n"
               "  (SELECT i.valUn FROM itens i WHERE i.idProduto = pr.idProduto\n"
               "   ORDER BY i.idMovimentacao DESC, i.idMovimentacaoItem DESC LIMIT 1) AS ultimaCompra\n"
               "FROM precos pr\n"
               "INNER JOIN tabela_precos t ON t.idTabelaPreco = pr.idTabelaPreco\n"
               "INNER JOIN produtos p ON p.idProduto = pr.idProduto\n"
               "WHERE pr.idProduto = :idProduto ORDER BY pr.idTabelaPreco");
  q.ParamByName("idProduto") = Variant(idProduto);
  q.Open();
  // The handlers stay out of the re-reading: it is no operator's change.
  auto atualizar = std::move(tabelas.OnUpdateRecord);
  // Needs the columns from DefinirColunasTabelas to be in place already.
  tabelas.CreateDataSet();
  for (; !q.Eof(); q.Next()) {
    const Currency aquisicao = q.Field(2).AsCurrency(), venda = q.Field(3).AsCurrency();
    tabelas.Append();
    tabelas.FieldByName("ID").SetValue(q.Field(0));
    tabelas.FieldByName("Descricao").SetValue(q.Field(1));
    tabelas.FieldByName("ValAquisicao").SetValue(Variant(aquisicao));
    tabelas.FieldByName("Margem").SetValue(MargemTabela(venda, aquisicao));
    tabelas.FieldByName("ValVenda").SetValue(Variant(venda));
    tabelas.FieldByName("UltimaCompra").SetValue(q.Field(4));
    tabelas.Post();
  }
  // Put back only after the last Post, so that the handler sees the operator's edits and not the
  // loading.
  tabelas.OnUpdateRecord = std::move(atualizar);
  tabelas.First();
}

void AtualizarPrecoTabela(db::TConnection& conn, int64_t idProduto, int32_t idTabelaPreco, Currency valVenda) {
  // Needs both keys, as a product has one price per table; when the pair does not exist, no row
  // changes.
  db::TQuery q(
      conn, "UPDATE precos SET valVenda = :valVenda WHERE idProduto = :idProduto AND idTabelaPreco = :idTabelaPreco");
  q.ParamByName("valVenda") = Variant(valVenda);
  q.ParamByName("idProduto") = Variant(idProduto);
  q.ParamByName("idTabelaPreco") = Variant(idTabelaPreco);
  q.ExecSQL();
}

}  // namespace manutencao_preco
