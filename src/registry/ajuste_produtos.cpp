/*
 * Changes many rows of produtos in one operation, along two paths. The column assignments go as a
 * single UPDATE: Atribuicoes writes its SET list with numbered placeholders, Vincular binds the
 * values under the same numbers, and Executar runs it and commits. The price recalculation instead
 * walks the caller's product data set row by row, since each price depends on the row's own
 * percentages, and narrows that query to the group while it runs. A savepoint covers the whole
 * walk, and the query's earlier filter is read beforehand so that it can be put back.
 */
#include "registry/ajuste_produtos.h"

#include <algorithm>
#include <cctype>
#include <set>

#include "database/sql_helpers.h"
#include "entities/calculo.h"
#include "platform/db/query.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/text.h"
#include "registry/preco_venda_produto.h"

namespace ajuste_produtos {

namespace {

// The columns a bulk change may write: names travel into the statement's text, so only these are taken.
const std::set<std::string>& ColunasAjustaveis() {
  // Matched with exact case: "iat" is refused although "IAT" is listed.
  static const std::set<std::string> colunas = {
      "valCompra",      "valVenda",        "IAT",           "tpManufatura",  "EstoqueMin",
      "un",             "ncm",             "cest",          "cstICMSEnt",    "pRedICMSEnt",
      "pICMSEnt",       "pRedICMSSTEnt",   "pAgrICMSSTEnt", "pICMSSTEnt",    "cstPISEnt",
      "pPISEnt",        "cstCOFINSEnt",    "pCOFINSEnt",    "natComtribuicaoEstPIS", "natComtribuicaoEstCOFINS",
      "cstIPIEnt",      "pIPIEnt",         "cstICMS",       "pRedICMS",      "pICMS",
      "pRedICMSST",     "pAgrICMSST",      "pICMSST",       "pSN",           "cstPIS",
      "pPIS",           "idNatReceitaPIS", "natReceitaPIS", "natCreditoEstPIS", "cstCOFINS",
      "pCOFINS",        "idNatReceitaCOFINS", "natReceitaCOFINS", "natCreditoEstCOFINS", "cstIPI",
      "pIPI",           "exIPI",           "codCfop"};
  return colunas;
}

// "col = :v0, col2 = :v1, dtAtualizacao = :hoje" with the values bound afterwards by Vincular.
std::string Atribuicoes(const TAtribuicao& a) {
  // Without this an empty list would still make a valid statement, one that only stamps
  // dtAtualizacao on the whole selection.
  if (a.Colunas.empty()) throw EParamError("Nenhuma coluna a alterar.");
  std::string sql;
  for (size_t i = 0; i < a.Colunas.size(); ++i) {
    const std::string& c = a.Colunas[i].Nome;
    if (!ColunasAjustaveis().count(c)) throw EParamError("Coluna não ajustável: " + c);
    // Numbered by position; Vincular rebuilds the same names, so both loops must walk Colunas in
    // the same order.
    const std::string v = ":v" + std::to_string(i);
    sql += c + " = ";
    switch (a.Forma) {
      case TForma::Valor: sql += v; break;
      // With 10 bound as 0.1, a column at 50 becomes 50 + 50 * 0.1 = 55. A NULL column stays NULL.
      case TForma::Aumento: sql += c + " + " + c + " * " + v; break;
      case TForma::ManterOrigem:
        // With "00" bound, "160" becomes "100", while an empty or NULL column becomes "000".
        sql += "CONCAT(IF(COALESCE(" + c + ", '') = '', '0', LEFT(" + c + ", 1)), " + v + ")";
        break;
    }
    sql += ", ";
  }
  return sql + "dtAtualizacao = :hoje";
}

// Must receive the same assignment that Atribuicoes turned into text, or the placeholders and
// values no longer match. Under Aumento 3.33 is bound as 0.0333; the other forms bind the value as
// given.
void Vincular(db::TQuery& q, const TAtribuicao& a, TDateTime hoje) {
  for (size_t i = 0; i < a.Colunas.size(); ++i) {
    Variant v = a.Colunas[i].Valor;
    // The percentage as the factor the column is multiplied by, with four decimals.
    if (a.Forma == TForma::Aumento)
      v = Variant(Currency::FromDouble(TCalculo::Arredondamento(v.AsCurrency().ToDouble() / 100, -4)));
    q.ParamByName(Concat("v", std::to_string(i))) = v;
  }
  q.ParamByName("hoje") = Variant::Date(hoje);
}

// The commit is made on the connection, so it also ends whatever the caller had pending there.
uint64_t Executar(db::TQuery& q, db::TConnection& conexao) {
  const uint64_t linhas = q.ExecSQL();
  conexao.Commit();
  return linhas;
}

// The selection of a change by group, with :grupo and :fornecedor.
const char* kFiltroGrupo =
    "p.idgrupoProduto = :grupo AND (:fornecedor = '0' OR p.idProduto IN "
    "(SELECT fp.idProduto FROM fornecedor_produtos fp WHERE fp.idPessoa = :fornecedor))";

}  // namespace

// Only text can count as missing: numbers and nulls pass. An assignment without columns passes too
// and is refused later by Atribuicoes. The two Aplicar functions do not ask this themselves, so
// the caller has to ask first.
bool ValorInformado(const TAtribuicao& atribuicao) {
  return std::all_of(atribuicao.Colunas.begin(), atribuicao.Colunas.end(), [](const TColuna& c) {
    return c.Nome == "cest" || c.Valor.Kind() != TVarKind::vkString || !c.Valor.AsString().empty();
  });
}

// "2203" and "22030000" pass, "220" and "2203.00" do not. The lambda takes unsigned char because
// isdigit is undefined for negative values, which bytes of accented letters can be.
bool PosicaoNcmValida(const std::string& posicao) {
  return posicao.size() >= 4 && posicao.size() <= 8 &&
         std::all_of(posicao.begin(), posicao.end(), [](unsigned char c) { return std::isdigit(c) != 0; });
}

// The SET list is built before the query exists, so a refused column raises with nothing sent to
// the database.
uint64_t AplicarPorGrupo(db::TConnection& conexao, const TSelecaoGrupo& selecao, const TAtribuicao& atribuicao,
                         TDateTime hoje) {
  db::TQuery q(conexao, "UPDATE produtos p SET " + Atribuicoes(atribuicao) + " WHERE " + kFiltroGrupo);
  Vincular(q, atribuicao, hoje);
  q.ParamByName("grupo") = Variant(selecao.IdGrupo);
  // The filter recognises "every supplier" only by '0', so an empty key is turned into it; bound
  // as it is, it would be looked up as a supplier.
  q.ParamByName("fornecedor") = Variant(selecao.IdFornecedor.empty() ? std::string("0") : selecao.IdFornecedor);
  return Executar(q, conexao);
}

uint64_t AplicarPorNcm(db::TConnection& conexao, const std::string& posicao, const TAtribuicao& atribuicao,
                       TDateTime hoje) {
  // Also keeps out an empty position, whose pattern would be a bare "%" and match every product
  // that has an NCM.
  if (!PosicaoNcmValida(posicao)) throw EParamError("Posição do NCM inválida: " + posicao);
  db::TQuery q(conexao, "UPDATE produtos p SET " + Atribuicoes(atribuicao) + " WHERE p.ncm LIKE :prefixo");
  Vincular(q, atribuicao, hoje);
  q.ParamByName("prefixo") = Variant(EscaparLike(posicao) + "%");
  return Executar(q, conexao);
}

// AVG skips NULL, so percentages of 10, NULL and 20 average 15, not 10. COALESCE covers the case
// where there is nothing to average.
TPercentuaisPreco MediasGrupo(db::TConnection& conexao, const std::string& idGrupo) {
  std::string sql = "SELECT ";
  for (size_t i = 0; i < kColunasPreco.size(); ++i)
    sql += std::string(i ? ", " : "") + "COALESCE(AVG(" + kColunasPreco[i] + "), 0)";
  sql += " FROM produtos";
  if (!idGrupo.empty()) sql += " WHERE idGrupoProduto = :grupo";
  db::TQuery q(conexao, sql);
  if (!idGrupo.empty()) q.ParamByName("grupo") = Variant(idGrupo);
  q.Open();
  TPercentuaisPreco medias{};
  // Result column i is kColunasPreco[i], because the SELECT list was written in that order.
  for (size_t i = 0; i < medias.size(); ++i) medias[i] = Currency::FromDouble(q.Field(static_cast<int>(i)).AsFloat());
  return medias;
}

namespace {

// The columns a row's recalculation reads and writes, looked up once for the whole selection.
struct TCamposPreco {
  // Needs an open data set, as the members refer to its fields and do not copy them. A const
  // TCamposPreco can therefore still write to the row.
  explicit TCamposPreco(db::TQueryDataSet& ds)
      : valCompra(ds.FieldByName("valCompra")),
        pSN(ds.FieldByName("pSN")),
        pICMS(ds.FieldByName("pICMS")),
        pIPI(ds.FieldByName("pIPI")),
        pCOFINS(ds.FieldByName("pCOFINS")),
        pPIS(ds.FieldByName("pPIS")),
        pICMSEnt(ds.FieldByName("pICMSEnt")),
        pCOFINSEnt(ds.FieldByName("pCOFINSEnt")),
        pPISEnt(ds.FieldByName("pPISEnt")),
        valAquisicao(ds.FieldByName("valAquisicao")),
        custo(ds.FieldByName("custo")),
        valVenda(ds.FieldByName("valVenda")),
        dtCadastro(ds.FieldByName("dtCadastro")),
        dtAtualizacao(ds.FieldByName("dtAtualizacao")) {
    for (size_t i = 0; i < percentuais.size(); ++i) percentuais[i] = &ds.FieldByName(kColunasPreco[i]);
  }
  // Same order as kColunasPreco and TIndicePreco, so one index means the same percentage here, in
  // TPercentuaisPreco and in TOpcoesRecalculo::Valores.
  std::array<db::TDataField*, kColunasPreco.size()> percentuais{};
  db::TDataField &valCompra, &pSN, &pICMS, &pIPI, &pCOFINS, &pPIS, &pICMSEnt, &pCOFINSEnt, &pPISEnt, &valAquisicao,
      &custo, &valVenda, &dtCadastro, &dtAtualizacao;
};

// One product of the cursor in edit: its percentages by the options, then the prices. False, the row untouched,
// when its sale tax and commission reach 100 %.
bool RecalcularLinha(db::TQueryDataSet& ds, const TCamposPreco& c, const TOpcoesRecalculo& o, TDateTime hoje) {
  TPercentuaisPreco p;
  for (size_t i = 0; i < p.size(); ++i) {
    p[i] = c.percentuais[i]->AsCurrency();
    if (!o.Valores[i]) continue;
    // Adding -5 to 3 gives 0 and adding 2 gives 5; a replacing value is taken without that lower
    // limit.
    p[i] = o.Acao == 1 ? *o.Valores[i] : std::max(Currency(0), p[i] + *o.Valores[i]);
  }
  preco_venda_produto::TPrecoProduto e;
  e.ValCompra = c.valCompra.AsCurrency();
  e.PDescontoComp = p[ipDesconto];
  e.PFrete = p[ipFrete];
  e.PSeguro = p[ipSeguro];
  e.POutrDesp = p[ipOutrasDesp];
  e.PIPIEnt = p[ipIPI];
  e.PAgregacao = p[ipAgregacao];
  e.PImpCompra = p[ipImpCompra];
  e.PCusto = p[ipCusto];
  e.PLucro = p[ipLucro];
  e.PComissao = p[ipComissao];
  e.PImpVenda = p[ipImpVenda];
  e.ObterImpCompra = o.ObterImpCompra;
  e.ObterImpVenda = o.ObterImpVenda;
  e.PSN = c.pSN.AsCurrency();
  e.PICMS = c.pICMS.AsCurrency();
  e.PIPI = c.pIPI.AsCurrency();
  e.PCOFINS = c.pCOFINS.AsCurrency();
  e.PPIS = c.pPIS.AsCurrency();
  e.PICMSEnt = c.pICMSEnt.AsCurrency();
  e.PCOFINSEnt = c.pCOFINSEnt.AsCurrency();
  e.PPISEnt = c.pPISEnt.AsCurrency();
  // The same choice of tax as the calculation is told to make through ObterImpVenda. ICMS 18, PIS
  // 1.65 and COFINS 7.6 make 27.25, which with a commission of 5 passes; 60 with a commission of
  // 40 leaves a divisor of 0.
  const Currency impVenda = o.ObterImpVenda ? e.PSN + e.PICMS + e.PIPI + e.PCOFINS + e.PPIS : e.PImpVenda;
  // The formula divides by 100 minus these two.
  if (impVenda + e.PComissao >= Currency(100)) return false;
  const preco_venda_produto::TResultadoPreco r = preco_venda_produto::CalcularPreco(e, false);
  // The two taxes are stored as the calculation returned them, so the row's percentages agree with
  // its new price.
  p[ipImpCompra] = r.PImpCompra;
  p[ipImpVenda] = r.PImpVenda;
  // Edit comes only after the refusal and the calculation, so neither leaves the row in edit
  // state.
  ds.Edit();
  for (size_t i = 0; i < p.size(); ++i) *c.percentuais[i] = Variant(p[i]);
  c.valAquisicao = Variant(Currency::FromDouble(TCalculo::Arredondamento(r.ValAquisicao.ToDouble(), -2)));
  c.custo = Variant(r.Custo);
  c.valVenda = Variant(r.ValVenda);
  // The registration date is only filled in when missing; an existing one is kept.
  if (c.dtCadastro.IsNull()) c.dtCadastro = Variant::Date(hoje);
  c.dtAtualizacao = Variant::Date(hoje);
  ds.Post();
  return true;
}

// The dynamic filter without its leading "WHERE " or "AND ".
std::string FiltroDinamico(const db::TQueryDataSet& ds) {
  // Relies on the product query holding its dynamic filter in the sixth SQL line. A closed query
  // counts as having none, so it is not reopened with an old filter.
  if (!ds.Active() || ds.SQL().size() < 6) return {};
  std::string f = ds.SQL()[5];
  for (const char* prefixo : {"WHERE ", "AND "})
    if (f.rfind(prefixo, 0) == 0) return f.substr(std::string(prefixo).size());
  return f;
}

}  // namespace

TResultadoRecalculo RecalcularPrecos(db::TQueryDataSet& produtos, const TSelecaoGrupo& selecao,
                                     const TOpcoesRecalculo& opcoes, TDateTime hoje,
                                     const std::function<void(int posicao, int total)>& progresso) {
  db::TConnection& conexao = produtos.Connection();
  // Read before SQLAddWhere below puts the group's filter in its place.
  const std::string filtro = FiltroDinamico(produtos);
  TResultadoRecalculo resultado;
  // Taken before the settings are stored, so a failure undoes those as well as the rows.
  const std::string ponto = conexao.Savepoint();
  produtos.DisableControls();
  // Back as it was: its earlier filter, or closed without one; and its views told again.
  auto restaurar = [&] {
    // Errors are swallowed here so that they do not replace the exception being raised again, and
    // so that EnableControls is still reached.
    try {
      if (produtos.Editing()) produtos.Cancel();
      if (!filtro.empty())
        SQLAddWhere(produtos, filtro, true);
      else
        SQLRemoveWhereOrder(produtos);
    } catch (...) {
    }
    produtos.EnableControls();
  };
  try {
    SetConfig("GerencialProdutos", "Acao", Variant(int32_t{opcoes.Acao}), conexao, false);
    SetConfig("InfoGeral", "ObterImpCompra", Variant(opcoes.ObterImpCompra), conexao, false);
    SetConfig("InfoGeral", "ObterImpVenda", Variant(opcoes.ObterImpVenda), conexao, false);
    // The order is fixed: the filter brings the two parameters into the SQL, they are bound next,
    // and the query opens last. The filter uses the alias p, which the product query must give to
    // produtos.
    SQLAddWhere(produtos, kFiltroGrupo, false);
    produtos.ParamByName("grupo") = Variant(selecao.IdGrupo);
    produtos.ParamByName("fornecedor") =
        Variant(selecao.IdFornecedor.empty() ? std::string("0") : selecao.IdFornecedor);
    produtos.Open();
    produtos.First();
    const int total = produtos.RecordCount();
    if (progresso) progresso(0, total);
    // Filled only when there is a row; on an empty selection the loop never dereferences it.
    std::optional<TCamposPreco> campos;
    if (!produtos.Eof()) campos.emplace(produtos);
    while (!produtos.Eof()) {
      if (!RecalcularLinha(produtos, *campos, opcoes, hoje))
        resultado.NaoCalculados.push_back(produtos.FieldByName("idProduto").AsString() + " - " +
                                          produtos.FieldByName("nome").AsString());
      // Refused rows count too, so progress reaches the total: ten products with two refused give
      // Linhas 10 and two entries in NaoCalculados.
      ++resultado.Linhas;
      produtos.Next();
      if (progresso) progresso(resultado.Linhas, total);
    }
  } catch (...) {
    // Drops the half-edited row before the database goes back to the savepoint.
    if (produtos.Editing()) produtos.Cancel();
    try {
      conexao.RollbackToSavepoint(ponto);
    } catch (...) {
    }
    restaurar();
    throw;
  }
  // Released before the commit, which ends the transaction and its savepoints with it.
  conexao.ReleaseSavepoint(ponto);
  conexao.Commit();
  // Runs after the commit, so trouble in putting the filter back cannot undo the new prices.
  restaurar();
  return resultado;
}

}  // namespace ajuste_produtos
