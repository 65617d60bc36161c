/*
 * Turns the held sale record into bound SQL statements and back. Saving lists the record's values
 * as column pairs, which one shared helper turns into an INSERT or UPDATE, first for the sale row
 * and then for its items, whose idVenda and idItem depend on the sale key. Loading copies the rows
 * out of the queries before the record is cleared and refilled. The station methods work directly
 * on the stored row: Reservar claims it, then Concluir finishes it or Liberar drops the claim, and
 * Reabrir undoes either. They share the column terminalFinalizacao, which names the station, and
 * rely on the caller's transaction to hold the row lock between steps.
 */
#include "sale/venda_blo.h"

#include <iterator>
#include <set>
#include <typeinfo>
#include <utility>
#include <vector>

#include "base/dialogs.h"
#include "database/data_module.h"
#include "entities/calculo.h"
#include "persistence/blo.h"
#include "persistence/obj_lst_dto.h"
#include "platform/db/query.h"
#include "platform/rtl/exception.h"

namespace {

// In the enumeration's order.
const char* const kCodigosStatus[] = {"", "D", "I", "M", "A", "C", "F", "T", "N", "1", "V", "E", "R", "P"};

using TColunas = std::vector<std::pair<const char*, Variant>>;

// Null for a key below 1, so that a sale without customer, salesperson or plan stores none.
Variant ChaveOuNulo(int64_t chave) { return chave < 1 ? Variant() : Variant(chave); }
// Used for envioScanntech and enviadoScn, where an empty text is stored as null; the other text
// columns of a sale keep the empty string.
Variant TextoOuNulo(const std::string& texto) { return texto.empty() ? Variant() : Variant(texto); }

// "INSERT INTO t SET a = :a, …" or "UPDATE t SET a = :a, … WHERE …", every value bound.
void Executar(db::TConnection& conector, const std::string& inicio, const TColunas& colunas,
              const std::string& fim = {}, const TColunas& chaves = {}) {
  // The column name doubles as the parameter name, so a pair list is enough to build and bind the
  // statement. The comma is left off the last pair, and an empty list would give invalid SQL.
  std::string sql = inicio + "\nSET\n";
  for (size_t i = 0; i < colunas.size(); ++i)
    sql += std::string("  ") + colunas[i].first + " = :" + colunas[i].first + (i + 1 < colunas.size() ? ",\n" : "");
  // An UPDATE must pass its WHERE here, since without it the statement would change every row of
  // the table. Inserts leave it empty.
  if (!fim.empty()) sql += "\n" + fim;
  db::TQuery q(conector, sql);
  for (const auto& [coluna, valor] : colunas) q.ParamByName(coluna) = valor;
  // Keys need parameter names that no column uses. The column list already binds :idVenda and
  // :idItem, which is why callers name their keys chave, chaveVenda and chaveItem.
  for (const auto& [coluna, valor] : chaves) q.ParamByName(coluna) = valor;
  q.ExecSQL();
}

// Amounts such as subtotal, vTotal, vDesconto and custoVenda come from the record's Get methods at
// the moment of saving, not from plain fields. Prepaid money is added to both vEntrada and vTotal:
// a VEntrada of 50 with 30 paid in advance is stored as 80. The columns terminalFinalizacao,
// correlationId and tpDeliveryWeb are not listed, so an update leaves them as stored and a save
// does not disturb a station's claim. The status is listed, so every save writes the record's own
// Status.
TColunas ColunasVenda(const TVendaDto& v) {
  // A sale may have no plan object at all; it then counts as key 0 and idPlanoVenda is stored as
  // null.
  const int64_t plano = v.PlanoVenda ? v.PlanoVenda->IdPlanoVenda : 0;
  return {{"chassiVeiculo", Variant(v.ChassiVeiculo)},
          {"envioScanntech", TextoOuNulo(v.EnvioScanntech)},
          {"enviadoScn", TextoOuNulo(v.EnviadoScn)},
          {"scnCodTipoPg", Variant(v.ScnCodTipoPg)},
          {"idCaixa", Variant(v.IdCaixa)},
          {"comissao", Variant(v.Comissao)},
          {"cpfCnpj", Variant(v.Cliente ? v.Cliente->Cpfcnpj : std::string())},
          {"custoVenda", Variant(v.GetCustoVenda())},
          {"dtVenda", Variant::Date(DateOf(v.DtVenda))},
          {"entrada", Variant(v.Entrada)},
          {"frete", Variant(v.Frete)},
          {"hrVenda", Variant::Time(TimeOf(v.HrVenda))},
          {"idCliente", ChaveOuNulo(v.Cliente ? v.Cliente->Idpessoa() : 0)},
          {"idOrdemServico", Variant(static_cast<int32_t>(v.IdOrdemServico))},
          {"idPessoaRT", Variant(v.IdPessoaRT)},
          {"idPlanoVenda", ChaveOuNulo(plano)},
          {"idVenda", Variant(v.IdVenda)},
          {"idVendedor", ChaveOuNulo(v.Vendedor ? v.Vendedor->Idpessoa() : 0)},
          {"intervalo", Variant(v.Intervalo)},
          {"nomeRT", Variant(v.NomeRT)},
          {"obs", Variant(v.Obs)},
          {"pAcrescimo", Variant(v.GetPAcrescimoTotal())},
          {"pDesconto", Variant(v.GetPDescontoTotal())},
          {"pJuros", Variant(v.PJuros)},
          {"pRT", Variant(v.PRT)},
          {"pesoBruto", Variant(v.PesoBruto)},
          {"pesoLiquido", Variant(v.PesoLiquido)},
          {"placaVeiculo", Variant(v.PlacaVeiculo)},
          {"qtdeParcelas", Variant(v.QtdeParcelas)},
          {"razaoSocial", Variant(v.Cliente ? v.Cliente->Razaosocial : std::string())},
          {"status", Variant(CodigoStatusVenda(v.Status))},
          {"subtotal", Variant(v.GetSubTotal(true))},
          {"tipoFrete", Variant(v.TipoFrete)},
          {"vAcrescimo", Variant(v.GetVAcrescimoTotal())},
          {"vDesconto", Variant(v.GetVDescontoTotal())},
          {"vEntrada", Variant(v.VEntrada + v.GetTotalPagoAntecipado())},
          {"vParcela", Variant(v.VParcela)},
          {"vJuros", Variant(v.VJuros)},
          {"vRT", Variant(v.VRT)},
          {"vTotal", Variant(v.GetTotal(true, true, true) + v.GetTotalPagoAntecipado())},
          {"tipo", Variant(v.Tipo)},
          {"prazo", Variant(v.Prazo)},
          {"vTroco", Variant(v.VTroco)}};
}

// Serves both insert and update, so idVendaItem is left out: the insert adds a newly drawn one,
// and an update keeps the one in the row. IdVenda and IdItem must be set before this is called,
// because they are written as columns too.
TColunas ColunasItem(const TItemVendaDto& i) {
  return {{"alturaM2", Variant(i.AlturaM2)},
          {"cancelado", Variant(i.Cancelado)},
          {"cstICMS", Variant(i.CstICMS)},
          {"custoUn", Variant(i.CustoUn)},
          {"dtInclusao", Variant::Date(DateOf(i.DtInclusao))},
          {"idEstoque", Variant(i.IdEstoque)},
          {"idItem", Variant(i.IdItem)},
          {"idProduto", Variant(i.IdProduto)},
          {"idTabelaPreco", ChaveOuNulo(i.IdTabelaPreco)},
          {"idVenda", Variant(i.IdVenda)},
          {"idGrade", ChaveOuNulo(i.IdGrade)},
          {"larguraM2", Variant(i.LarguraM2)},
          {"nome", Variant(i.Nome)},
          {"obs", Variant(i.Obs)},
          {"pAcrescimo", Variant(i.GetPAcrescimoTotal())},
          {"pDesconto", Variant(i.GetPDescontoTotal())},
          {"pICMS", Variant(i.PICMS)},
          {"pesoBruto", Variant(i.PesoBruto)},
          {"pesoLiquido", Variant(i.PesoLiquido)},
          {"qtde", Variant(i.Qtde)},
          {"qtdeM2", Variant(i.QtdeM2)},
          {"tipo", Variant(i.Tipo)},
          {"un", Variant(i.Un)},
          {"vAcrescimo", Variant(i.GetVAcrescimoTotal())},
          {"vAquisicao", Variant(i.VAquisicao)},
          {"vComissao3", Variant(i.VComissao3)},
          {"vDesconto", Variant(i.GetVDescontoTotal())},
          {"vSubTotal", Variant(i.GetSubTotal(true))},
          {"vTotal", Variant(i.GetTotal(true))},
          {"valUn", Variant(i.ValUn)},
          {"pComissaoGrupoProdutos", Variant(i.PComissaoGrupoProdutos)},
          {"pComissaoTabelaPreco", Variant(i.PComissaoTabelaPreco)},
          {"idVendedor", Variant(i.IdVendedor)},
          {"pComissaoVendedor", Variant(i.PComissaoVendedor)}};
}

// A read row, kept while the record is cleared.
using TLinha = std::vector<std::pair<std::string, Variant>>;

// Copies names and values in field order, so the row stays usable after its query has moved on or
// been destroyed.
TLinha Copiar(const db::TQuery& q) {
  TLinha linha;
  for (int i = 0; i < q.FieldCount(); ++i) linha.emplace_back(q.FieldInfo(i).name, q.Field(i));
  return linha;
}

// Matches the name exactly, including case, and throws for a column that the row lacks instead of
// passing it off as null. The result refers into linha, which must outlive it.
const Variant& Coluna(const TLinha& linha, const std::string& nome) {
  for (const auto& [n, v] : linha)
    if (n == nome) return v;
  throw Exception("Coluna " + nome + " não encontrada");
}

}  // namespace

// The enumeration value is the index into the table: value 5 gives "C". A value past the end gives
// the empty text, and so does a negative one, because the cast to size_t makes it very large. A
// new status needs its code at the same position in the table.
std::string CodigoStatusVenda(TStatusVenda status) {
  const auto i = static_cast<size_t>(status);
  return i < std::size(kCodigosStatus) ? kCodigosStatus[i] : "";
}

// The search starts at 1 because entry 0 is the empty code of svTodos, which is also the fallback.
// Codes are compared as text, so "1" finds index 9, not index 1. An unknown code does not survive
// a load and save: it is read as svTodos and written back as the empty text.
TStatusVenda StatusVendaDoCodigo(const std::string& codigo) {
  for (size_t i = 1; i < std::size(kCodigosStatus); ++i)
    if (codigo == kCodigosStatus[i]) return static_cast<TStatusVenda>(i);
  return svTodos;
}

TVendaBlo::TVendaBlo(db::TConnection& aConector)
    : fConector(aConector),
      fCliente(std::make_unique<TPessoaDto>(aConector)),
      fVendedor(std::make_unique<TPessoaDto>(aConector)),
      fRegistro(std::make_unique<TVendaDto>()),
      fPlanos(std::make_unique<TplanoVendasBlo>(aConector)) {
  // The record gets plain pointers to objects this store owns, so neither the record nor what it
  // points to may be used after the store is gone.
  fRegistro->Cliente = fCliente.get();
  fRegistro->Vendedor = fVendedor.get();
  fRegistro->PlanoVenda = fPlanos->Registro();
  Clear();
}

TVendaBlo::TVendaBlo() : TVendaBlo(TConnectionFactory::GetInstance()) {}

TVendaBlo::~TVendaBlo() = default;

void TVendaBlo::Clear() {
  fRegistro->Clear();
  NewVenda = true;
}

// The condition becomes part of the SQL text and must contain the parameter :chave, to which valor
// is bound. The number of rows changed is not checked, so a key that matches nothing passes
// silently.
void TVendaBlo::DefinirStatus(const char* status, const char* condicao, const Variant& valor) {
  db::TQuery q(fConector, std::string("UPDATE vendas SET status = :status WHERE ") + condicao);
  q.ParamByName("status") = Variant(status);
  q.ParamByName("chave") = valor;
  q.ExecSQL();
}

// Runs in a fixed order: the sale row, the deleted items, then the remaining items one by one.
// NewVenda is not changed here, so saving the same new record again cancels the row just written
// and inserts another under a new key. Keys and item numbers assigned along the way stay in the
// record even when a later statement fails.
void TVendaBlo::Gravar(TReturnBoolean& result) {
  result.Clear();
  TVendaDto& v = *fRegistro;
  try {
    if (NewVenda) {
      if (v.IdVenda > 0) Cancelar();
      // A failed draw is turned into -1, so an exception and a returned -1 end in the same
      // message. The cancellation above has already run by then and is left to the caller's
      // transaction.
      try {
        v.IdVenda = blo_sql::ProximaChave(fConector, "vendas");
      } catch (const Exception&) {
        v.IdVenda = -1;
      }
      if (v.IdVenda == -1) {
        result.Mensage = "Erro ao recuperar ID da venda.";
        return;
      }
      Executar(fConector, "INSERT INTO vendas", ColunasVenda(v));
    } else {
      Executar(fConector, "UPDATE vendas", ColunasVenda(v), "WHERE idVenda = :chave", {{"chave", Variant(v.IdVenda)}});
    }
    // Deletions come before the stored item numbers are read, so a deleted item is neither taken
    // for an existing row nor counted in the highest number.
    for (int32_t item : v.DeleteItems) {
      db::TQuery d(fConector, "DELETE FROM itens_vendas WHERE idVenda = :idVenda AND idItem = :idItem");
      d.ParamByName("idVenda") = Variant(v.IdVenda);
      d.ParamByName("idItem") = Variant(item);
      d.ExecSQL();
    }
    // Decides between update and insert for each item. Stored items that are neither in Itens nor
    // in DeleteItems are left as they are.
    std::set<int32_t> gravados;
    {
      db::TQuery q(fConector, "SELECT idItem FROM itens_vendas WHERE idVenda = :idVenda ORDER BY idItem");
      q.ParamByName("idVenda") = Variant(v.IdVenda);
      for (q.Open(); !q.Eof(); q.Next()) gravados.insert(q.FieldByName("idItem").AsInteger());
    }
    // The set is ordered, so its last element is the highest stored number. Numbering goes on from
    // there: with 1, 2 and 5 stored, items numbered 2, 0, 9, 0 become 2, 6, 9, 10, because an
    // explicit higher number moves the counter up. Gaps such as 3 and 4 are not refilled.
    int32_t corrente = gravados.empty() ? 0 : *gravados.rbegin();
    for (TItemVendaDto* item : v.Itens) {
      item->IdVenda = v.IdVenda;
      if (item->IdItem > corrente) corrente = item->IdItem;
      if (item->IdItem == 0) item->IdItem = ++corrente;
      if (gravados.count(item->IdItem)) {
        Executar(fConector, "UPDATE itens_vendas", ColunasItem(*item), "WHERE idVenda = :chaveVenda AND idItem = :chaveItem",
                 {{"chaveVenda", Variant(v.IdVenda)}, {"chaveItem", Variant(item->IdItem)}});
      } else {
        TColunas colunas = ColunasItem(*item);
        // idVendaItem is a key drawn for the item row itself, apart from idItem, which numbers the
        // items within one sale.
        colunas.emplace_back("idVendaItem", Variant(blo_sql::ProximaChave(fConector, "itens_vendas")));
        Executar(fConector, "INSERT INTO itens_vendas", colunas);
      }
    }
    // Success is reported only once all statements have run; an exception at any point skips this.
    result.HasError = false;
    result.Value = true;
  } catch (const std::exception& e) {
    result.Mensage = dto_mirror::ClassNameOf(typeid(e)) + "\r" + e.what();
  }
}

// Reads everything first and maps afterwards, so a missing sale or a failing query leaves the held
// record untouched. From Clear onwards the record is being overwritten.
TVendaDto* TVendaBlo::SelectVenda(int64_t id) {
  if (!fRegistro) throw EPropertyError("Selecione uma venda.");
  if (id < 0) throw EParamError("A ID da venda deve ser maior ou igual a zero.");
  TLinha venda;
  std::vector<TLinha> itens;
  {
    db::TQuery q(fConector, "SELECT * FROM vendas WHERE idVenda = :idVenda");
    q.ParamByName("idVenda") = Variant(id);
    q.Open();
    if (q.Eof()) {
      Mensagem("Venda não encontrada", "Selecionar Venda", MB_ICONINFORMATION);
      return nullptr;
    }
    // Copied before the item query opens, and both queries end with this block, so none is still
    // open on the connection when the plan is read below.
    venda = Copiar(q);
    db::TQuery qi(fConector, "SELECT * FROM itens_vendas WHERE idVenda = :idVenda ORDER BY idItem");
    qi.ParamByName("idVenda") = Variant(id);
    for (qi.Open(); !qi.Eof(); qi.Next()) itens.push_back(Copiar(qi));
  }
  Clear();
  TVendaDto& v = *fRegistro;
  auto c = [&venda](const char* nome) -> const Variant& { return Coluna(venda, nome); };
  // A null key counts as 0. Without a customer key, the name and document come from the sale row
  // itself, where saving put them; with a key, those two columns are not read here.
  fCliente->SetIdpessoa(c("idCliente").IsNull() ? 0 : c("idCliente").AsInteger());
  if (fCliente->Idpessoa() < 1) {
    fCliente->Razaosocial = c("razaoSocial").AsString();
    fCliente->Cpfcnpj = c("cpfCnpj").AsString();
  }
  fVendedor->SetIdpessoa(c("idVendedor").IsNull() ? 0 : c("idVendedor").AsInteger());
  v.ChassiVeiculo = c("chassiVeiculo").AsString();
  v.EnvioScanntech = c("envioScanntech").AsString();
  v.EnviadoScn = c("enviadoScn").AsString();
  v.ScnCodTipoPg = c("scnCodTipoPg").AsString();
  v.IdCaixa = c("idCaixa").AsInteger();
  v.Comissao = c("comissao").AsCurrency();
  v.CustoVenda = c("custoVenda").AsCurrency();
  v.DtVenda = c("dtVenda").IsNull() ? 0 : DateOf(c("dtVenda").AsDateTime());
  v.Entrada = c("entrada").AsString();
  v.Frete = c("frete").AsCurrency();
  v.HrVenda = c("hrVenda").IsNull() ? 0 : TimeOf(c("hrVenda").AsDateTime());
  v.IdOrdemServico = c("idOrdemServico").AsInt64();
  v.IdPessoaRT = c("idPessoaRT").AsInteger();
  v.IdVenda = c("idVenda").AsInt64();
  v.Intervalo = c("intervalo").AsString();
  v.NomeRT = c("nomeRT").AsString();
  v.Obs = c("obs").AsString();
  // The stored totals come back into the plain fields, while subtotal and vTotal are not read at
  // all, since the next save calculates them again.
  v.PAcrescimo = c("pAcrescimo").AsCurrency();
  v.PDesconto = c("pDesconto").AsCurrency();
  v.PJuros = c("pJuros").AsCurrency();
  v.PRT = c("pRT").AsCurrency();
  v.PesoBruto = c("pesoBruto").AsCurrency();
  v.PesoLiquido = c("pesoLiquido").AsCurrency();
  v.PlacaVeiculo = c("placaVeiculo").AsString();
  v.QtdeParcelas = c("qtdeParcelas").AsInt64();
  v.Status = StatusVendaDoCodigo(c("status").AsString());
  v.TipoFrete = c("tipoFrete").AsInteger();
  v.VAcrescimo = c("vAcrescimo").AsCurrency();
  v.VDesconto = c("vDesconto").AsCurrency();
  v.VEntrada = c("vEntrada").AsCurrency();
  v.VParcela = c("vParcela").AsCurrency();
  v.VJuros = c("vJuros").AsCurrency();
  v.VRT = c("vRT").AsCurrency();
  v.Tipo = c("tipo").AsString();
  v.Prazo = c("prazo").AsInteger();
  v.VTroco = c("vTroco").AsCurrency();
  v.CorrelationId = c("correlationId").AsString();
  // A null becomes -1, which keeps it apart from a stored 0.
  v.TpDeliveryWeb = c("tpDeliveryWeb").IsNull() ? -1 : c("tpDeliveryWeb").AsInteger();

  // The new plan store is filled before it replaces the old one. The record's plan pointer
  // therefore moves to the new store's record first, and the move that destroys the old store
  // leaves nothing pointing into it. If the read throws, the old store is still in place.
  auto planos = std::make_unique<TplanoVendasBlo>(fConector);
  v.PlanoVenda = planos->SelectPlanoVenda(c("idPlanoVenda").IsNull() ? 0 : c("idPlanoVenda").AsInteger(), false);
  fPlanos = std::move(planos);

  for (const TLinha& linha : itens) {
    auto ic = [&linha](const char* nome) -> const Variant& { return Coluna(linha, nome); };
    auto item = std::make_unique<TItemVendaDto>();
    item->AlturaM2 = ic("alturaM2").AsCurrency();
    item->Cancelado = ic("cancelado").AsString();
    item->CstICMS = ic("cstICMS").AsString();
    item->CustoUn = ic("custoUn").AsCurrency();
    item->DtInclusao = ic("dtInclusao").IsNull() ? 0 : DateOf(ic("dtInclusao").AsDateTime());
    item->IdEstoque = ic("idEstoque").AsInteger();
    item->IdItem = ic("idItem").AsInteger();
    item->IdProduto = ic("idProduto").AsInt64();
    item->IdTabelaPreco = ic("idTabelaPreco").AsInteger();
    item->IdVenda = ic("idVenda").AsInt64();
    item->IdGrade = ic("idGrade").AsInt64();
    item->PComissaoGrupoProdutos = ic("pComissaoGrupoProdutos").AsCurrency();
    item->PComissaoTabelaPreco = ic("pComissaoTabelaPreco").AsCurrency();
    item->IdVendedor = ic("idVendedor").AsInteger();
    item->PComissaoVendedor = ic("pComissaoVendedor").AsCurrency();
    item->LarguraM2 = ic("larguraM2").AsCurrency();
    item->Nome = ic("nome").AsString();
    item->Obs = ic("obs").AsString();
    item->PAcrescimo = ic("pAcrescimo").AsCurrency();
    item->PDesconto = ic("pDesconto").AsCurrency();
    item->PICMS = ic("pICMS").AsCurrency();
    item->PesoBruto = ic("pesoBruto").AsCurrency();
    item->PesoLiquido = ic("pesoLiquido").AsCurrency();
    item->Qtde = ic("qtde").AsCurrency();
    item->QtdeM2 = ic("qtdeM2").AsCurrency();
    item->Tipo = ic("tipo").AsString();
    item->Un = ic("un").AsString();
    item->VAcrescimo = ic("vAcrescimo").AsCurrency();
    item->VAquisicao = ic("vAquisicao").AsCurrency();
    item->VComissao3 = ic("vComissao3").AsCurrency();
    item->VDesconto = ic("vDesconto").AsCurrency();
    // The choice depends on Tipo, which must be read before this point. For items other than type
    // "C" the rounded price is also what a later save writes back to valUn.
    const Currency valUn = ic("valUn").AsCurrency();
    // Fuel keeps its unit price as stored; every other item reads it to the cent.
    item->ValUn = item->Tipo == "C" ? valUn : Currency::FromDouble(TCalculo::Arredondamento(valUn.ToDouble(), -2));
    // The list takes over ownership of the item, in the idItem order of the query.
    v.Itens.Add(std::move(item));
  }
  // Must come after Clear, which sets it to true; from here on Gravar updates this row instead of
  // inserting a new one.
  NewVenda = false;
  return fRegistro.get();
}

// Changes only the stored row. The held record keeps its Status, as it does in ReabrirMobile,
// Concluir and Reabrir, so an update through Gravar afterwards would write the old status back.
void TVendaBlo::Cancelar() {
  if (fRegistro->IdVenda > 0) DefinirStatus("C", "idVenda = :chave", Variant(fRegistro->IdVenda));
}

// Finds the sale through the movement and does not look at the held record. A movement without a
// sale yields null in the subquery, which matches no row.
void TVendaBlo::Cancelar(int64_t IdMovimentacao) {
  if (IdMovimentacao == 0) return;
  DefinirStatus("C", "idVenda IN (SELECT m.idVenda FROM movimentacao m WHERE m.idMovimentacao = :chave)",
                Variant(IdMovimentacao));
}

// Both updates need the key of the held sale, so nothing happens without one. The filter on 'MOV'
// matters because idOrigem is only meaningful together with tpOrigem: for movement 70 and sale 12,
// rows ('MOV', 70) become ('VEN', 12), while a row ('VEN', 70) is left alone.
void TVendaBlo::ReabrirMobile(int64_t IdOrigem) {
  if (fRegistro->IdVenda <= 0) return;
  DefinirStatus("P", "idVenda = :chave", Variant(fRegistro->IdVenda));
  db::TQuery q(fConector,
               "UPDATE contas SET tpOrigem = 'VEN', idOrigem = :idVenda WHERE idOrigem = :idOrigem AND tpOrigem = 'MOV'");
  q.ParamByName("idVenda") = Variant(fRegistro->IdVenda);
  q.ParamByName("idOrigem") = Variant(IdOrigem);
  q.ExecSQL();
}

// The answer starts as granted and is turned into a refusal only by what the stored row shows.
// Besides a sale without a key, a key with no stored row is also granted, with nothing claimed.
TReturnBoolean TVendaBlo::Reservar(const std::string& estacao, int64_t movimentacaoPropria) {
  TReturnBoolean result;
  result.HasError = false;
  result.Value = true;
  const int64_t id = fRegistro->IdVenda;
  if (id <= 0) return result;
  // FOR UPDATE makes a second station wait here until the first one's transaction ends, so two
  // stations cannot both read the sale as unclaimed. The subquery yields null when no other
  // movement is in force: with 40 cancelled, 41 the caller's own and 42 active, it gives 42 and
  // the sale is refused.
  db::TQuery q(fConector,
               "SELECT\n"
               "  v.status,\n"
               "  COALESCE(v.terminalFinalizacao, '') AS terminal,\n"
               "  (SELECT MIN(m.idMovimentacao) FROM movimentacao m\n"
               "   WHERE m.idVenda = v.idVenda AND m.stMov <> 'C' AND m.idMovimentacao <> :propria) AS outra\n"
               "FROM vendas v\n"
               "WHERE v.idVenda = :idVenda\n"
               "FOR UPDATE");
  q.ParamByName("idVenda") = Variant(id);
  q.ParamByName("propria") = Variant(movimentacaoPropria);
  q.Open();
  if (q.Eof()) return result;
  const std::string status = q.FieldByName("status").AsString();
  const std::string terminal = q.FieldByName("terminal").AsString();
  const std::string venda = "A venda " + std::to_string(id);
  const std::string noTerminal = terminal.empty() ? std::string() : " no terminal " + terminal;
  // The order of the tests picks the message: cancelled first, then finished, then claimed
  // elsewhere. A finished sale is refused even to the station that finished it, but an unfinished
  // claim may be renewed by its holder: with "CX1" stored, "CX1" passes and "CX2" is refused.
  std::string recusa;
  if (status == "C")
    recusa = venda + " foi cancelada.";
  else if (status == "F" || !q.FieldByName("outra").IsNull())
    recusa = venda + " já foi finalizada" + noTerminal + ".";
  else if (!terminal.empty() && terminal != estacao)
    recusa = venda + " já está sendo finalizada" + noTerminal + ".";
  if (!recusa.empty()) {
    result.HasError = true;
    result.Value = false;
    result.Mensage = recusa;
    return result;
  }
  // Runs while the row is still locked by the SELECT above, so the terminal just checked cannot
  // have changed in between.
  db::TQuery u(fConector, "UPDATE vendas SET terminalFinalizacao = :estacao WHERE idVenda = :idVenda");
  u.ParamByName("estacao") = Variant(estacao);
  u.ParamByName("idVenda") = Variant(id);
  u.ExecSQL();
  return result;
}

// Does not check who holds the claim or what the status is, so it belongs after a granted Reservar
// in the same transaction. The station's name stays in the row: Reservar shows it in its refusal
// and Reabrir requires it to match.
void TVendaBlo::Concluir(const std::string& estacao) {
  if (fRegistro->IdVenda <= 0) return;
  db::TQuery q(fConector, "UPDATE vendas SET status = 'F', terminalFinalizacao = :estacao WHERE idVenda = :idVenda");
  q.ParamByName("estacao") = Variant(estacao);
  q.ParamByName("idVenda") = Variant(fRegistro->IdVenda);
  q.ExecSQL();
}

// The station is part of the condition, so a claim held by another one is left alone. Finished
// sales are excluded because clearing their terminal would leave Reabrir with nothing to match.
void LiberarVenda(db::TConnection& conexao, int64_t idVenda, const std::string& estacao) {
  if (idVenda <= 0) return;
  db::TQuery q(conexao,
               "UPDATE vendas SET terminalFinalizacao = NULL\n"
               "WHERE idVenda = :idVenda AND terminalFinalizacao = :estacao AND status <> 'F'");
  q.ParamByName("estacao") = Variant(estacao);
  q.ParamByName("idVenda") = Variant(idVenda);
  q.ExecSQL();
}

void TVendaBlo::Liberar(const std::string& estacao) { LiberarVenda(fConector, fRegistro->IdVenda, estacao); }

// Unlike Liberar, this also undoes a finish. It applies only to status 'A' or 'F' under this
// station's name, so a cancelled sale stays cancelled and one finished elsewhere stays finished. A
// claimed sale in another status, such as 'P', is not changed and keeps its claim.
void TVendaBlo::Reabrir(const std::string& estacao) {
  if (fRegistro->IdVenda <= 0) return;
  db::TQuery q(fConector,
               "UPDATE vendas SET status = 'A', terminalFinalizacao = NULL\n"
               "WHERE idVenda = :idVenda AND status IN ('A', 'F') AND terminalFinalizacao = :estacao");
  q.ParamByName("estacao") = Variant(estacao);
  q.ParamByName("idVenda") = Variant(fRegistro->IdVenda);
  q.ExecSQL();
}

void TVendaBlo::AtualizarPgAntecipado() {
  if (!fRegistro) throw EPropertyError("Selecione uma venda.");
}
