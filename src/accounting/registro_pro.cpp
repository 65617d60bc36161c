/*
 * Writes a PRO line and an OUM unit line for each product the run needs, and keeps their ids as a
 * comma-separated list in fIDs. The products come from the inventory list or from the items and,
 * with VLMR, the services of the period; that choice shapes both the query text and its
 * parameters. Each row is checked for blank registrations, which become notices in Erros while the
 * lines still go out. fIdAtual follows the loop so that an exception can be reported with the
 * product being processed.
 */
#include <map>

#include "accounting/dto_iiv.h"
#include "accounting/registros_cadastro.h"
#include "base/empresa.h"
#include "platform/db/query.h"
#include "platform/rtl/text.h"
#include "registry/correcoes.h"

namespace fortes {

namespace {

// The accounting system's kind and code of each commercial unit.
struct TUnidadeTabela {
  // Must be in upper case, since the lookup compares it with upper-cased text.
  const char* un;
  int tipo;
  int codigo;
};
// Searched from the top with exact matches, so "M" and "M2" do not interfere and the order of the
// rows is free.
constexpr TUnidadeTabela kUnidades[] = {
    {"AM", 8, 29},  {"BD", 8, 3},  {"BJ", 8, 29},  {"BR", 8, 29},  {"BIS", 8, 29}, {"BL", 8, 29},  {"BOB", 8, 29},
    {"BOM", 8, 29}, {"CTE", 8, 5}, {"CT", 8, 4},   {"CJ", 8, 29},  {"CM", 8, 29},  {"CM2", 8, 29}, {"CX", 8, 6},
    {"DZ", 8, 8},   {"EMB", 8, 9}, {"FD", 8, 11},  {"FL", 8, 29},  {"FR", 8, 29},  {"GL", 8, 13},  {"GF", 8, 12},
    {"G", 8, 29},   {"JG", 8, 29}, {"KG", 6, 14},  {"KIT", 8, 29}, {"LT", 8, 29},  {"L", 1, 17},   {"M", 2, 21},
    {"M2", 3, 18},  {"M3", 4, 19}, {"MIL", 8, 20}, {"ML", 8, 29},  {"MWH", 8, 29}, {"PCT", 8, 23}, {"PAL", 8, 29},
    {"PAR", 5, 24}, {"PC", 8, 25}, {"PT", 8, 29},  {"K", 8, 29},   {"RES", 8, 26}, {"RO", 8, 29},  {"SC", 8, 27},
    {"SCL", 8, 29}, {"TB", 8, 29}, {"TNQ", 8, 29}, {"TON", 8, 28}, {"TBO", 8, 29}, {"UN", 8, 29},  {"VAS", 8, 29},
    {"VD", 8, 30}};
// Adding or removing a unit means changing this count too; a row lost by accident stops the build.
static_assert(std::size(kUnidades) == 50);

std::string Texto(const db::TQuery& q, const char* campo) { return q.FieldByName(campo).AsString(); }

// The situation codes (the two CST digits after the origin) whose products may need a CEST.
bool CstComST(const std::string& cstICMS, bool simples) {
  // "060" gives "60", which is in the list. A CSOSN such as "500" gives "00" here and matches only
  // in the second test. Codes under three characters give an empty text and never match.
  const std::string cst = cstICMS.size() >= 3 ? cstICMS.substr(1, 2) : std::string();
  if (cst == "10" || cst == "30" || cst == "60" || cst == "70" || cst == "90") return true;
  // Under the Simples Nacional the stored code is the whole CSOSN.
  return simples && (cstICMS == "201" || cstICMS == "202" || cstICMS == "203" || cstICMS == "500" || cstICMS == "900");
}

}  // namespace

// " kg " becomes "KG" and returns kind 6 and code 14. A blank or unlisted unit falls back to UN, 8
// and 29, so the PRO line always has a valid triple.
TPRO::TUnidadeFortes TPRO::UnidadeFortes(const std::string& un) {
  const std::string maiuscula = UpperCaseUtf8(Trim(un));
  for (const TUnidadeTabela& u : kUnidades)
    if (maiuscula == u.un) return {u.un, u.tipo, u.codigo};
  return {"UN", 8, 29};
}

// Runs one query per call; Executar puts a per-run memory in front of it.
bool TPRO::CestExiste(const std::string& ncm) {
  db::TQuery q(Conexao(), "SELECT 1 AS existe FROM cest WHERE codNcm = :ncm LIMIT 1");
  q.ParamByName("ncm") = Variant(ncm);
  q.Open();
  return !q.Eof();
}

// Relies on fIdAtual keeping its value when an exception leaves Executar: during product 12 the
// text starts "PRO: id-12 erro: ", before the first product just "PRO: ".
std::string TPRO::LinhaDeExcecao(const std::string& mensagem) const {
  return fIdAtual.empty() ? "PRO: " + mensagem : "PRO: id-" + fIdAtual + " erro: " + mensagem;
}

// Clears the state of an earlier run first, then builds the query, binds it and writes two lines
// per product.
void TPRO::Executar() {
  fIDs.clear();
  fIdAtual.clear();
  std::vector<int64_t> inventario;
  if (Tipo == tpInventario && fListaIIV)
    for (const TIivDto* item : *fListaIIV) inventario.push_back(item->Produto);

  // A left join with the groups: a product without a group is listed, and its notice can fire.
  std::string sql =
      "SELECT p.idProduto, p.idgrupoProduto, p.nome, p.ncm, p.un, p.codBarras, p.cstICMS, p.pRedICMS,\n"
      "  p.cstCOFINSEnt, p.cstPISEnt, p.cstCOFINS, p.cstPIS, p.cest, p.status, g.tipo\n"
      "FROM produtos p\n"
      "LEFT JOIN grupo_produtos g ON g.idgrupoProduto = p.idgrupoProduto\n";
  // A product is of the period when one of its items is: each product looks among its own items, by its index,
  // only from the least to the greatest item key of the period's notes' keys, instead of the server reading
  // every item of the month for its product.
  const std::string periodo = "m.tpNota <> 'VB' AND m.dtMovimentacao BETWEEN :inicio AND :fim";
  // The period text is used both for the key range and for the test inside EXISTS, so the range
  // cannot drift from the notes it is meant to cover.
  const std::string limites = "JOIN (" + FaixaItensDoPeriodo(periodo) + ") li\n";
  // EXISTS keeps one row per product however many items it has in the period.
  const std::string notas =
      "EXISTS (SELECT 1 FROM itens i JOIN movimentacao m ON m.idMovimentacao = i.idMovimentacao\n"
      "   WHERE i.idProduto = p.idProduto AND i.idMovimentacaoItem BETWEEN li.primeiro AND li.ultimo AND " +
      periodo + ")";
  if (Tipo == tpInventario) {
    if (!inventario.empty()) {
      sql += "WHERE p.idProduto IN (";
      // Three products give ":k0, :k1, :k2"; the binding below must number them the same way. An
      // empty inventory list adds no filter at all.
      for (size_t i = 0; i < inventario.size(); ++i) sql += (i ? ", :k" : ":k") + std::to_string(i);
      sql += ")\n";
    }
  } else if (VLMR) {
    // DISTINCT keeps a product used in several services from being listed several times by the
    // join. A product qualifies by its items or by its services.
    sql += limites +
           "LEFT JOIN (SELECT DISTINCT si.idProduto FROM servicos_itens si\n"
           "   JOIN servicos s ON s.idServico = si.idServico\n"
           "   WHERE s.dtEmissao BETWEEN :inicioServicos AND :fimServicos) sv ON sv.idProduto = p.idProduto\n"
           "WHERE (" +
           notas + " OR sv.idProduto IS NOT NULL)\n";
  } else {
    sql += limites + "WHERE " + notas + "\n";
  }
  sql += "ORDER BY p.idProduto";
  db::TQuery q(Conexao(), sql);
  if (Tipo == tpInventario) {
    // The branches mirror those that built the text, because each form of the query has only its
    // own parameters.
    for (size_t i = 0; i < inventario.size(); ++i)
      q.ParamByName(Concat("k", std::to_string(i))) = Variant(inventario[i]);
  } else {
    q.ParamByName("inicio") = Variant::Date(DtInicio);
    q.ParamByName("fim") = Variant::Date(DtFim);
    if (VLMR) {
      q.ParamByName("inicioServicos") = Variant::Date(DtInicio);
      q.ParamByName("fimServicos") = Variant::Date(DtFim);
    }
  }
  q.Open();
  // The bar gets the number of products, and Passo is called once for each.
  IniciarBarra(q.RecordCount());

  const TEmpresa& empresa = DadosEmpresa;
  const bool normal = empresa.CRT == 3;
  // Products share their NCMs: each is looked up once a run, not once a product.
  std::map<std::string, bool> cestPorNcm;
  // The entry is inserted first and the query runs only if it is new, so an NCM without a CEST is
  // remembered as well.
  auto cestExiste = [&](const std::string& ncm) {
    auto [posicao, novo] = cestPorNcm.try_emplace(ncm, false);
    if (novo) posicao->second = CestExiste(ncm);
    return posicao->second;
  };
  for (; !q.Eof(); q.Next()) {
    const std::string id = Texto(q, "idProduto");
    // Set before the other columns are read, so that a failure on any of them already names this
    // product.
    fIdAtual = id;
    const std::string cstICMS = Texto(q, "cstICMS"), ncm = Texto(q, "ncm"), cest = Texto(q, "cest");
    const std::string cstCOFINS = Texto(q, "cstCOFINS"), cstPIS = Texto(q, "cstPIS");
    const std::string cstCOFINSEnt = Texto(q, "cstCOFINSEnt"), cstPISEnt = Texto(q, "cstPISEnt");
    const std::string un = Texto(q, "un"), grupo = Texto(q, "idgrupoProduto");
    auto aviso = [&](const char* msg, TTelas tela, TCampos campo) {
      Erros.push_back(TCorrecao::GetMsg("PRO", msg, tela, campo, id, ""));
    };
    // A setting of the company and not of the product, yet tested inside the loop, so the notice
    // is repeated for each product.
    if (normal && empresa.Lucro.empty())
      aviso("Selecione o tipo de lucro da emprea", TTelas::configuracoes, TCampos::lucro);
    // The database lookup stands last, so it runs only for products that passed the cheaper tests.
    if (Texto(q, "tipo") != "S" && CstComST(cstICMS, !normal) && cest.empty() && cestExiste(ncm))
      aviso("Selecione o CEST", TTelas::produtos, TCampos::cest);
    if (cstCOFINS.empty()) aviso(" Selecione o CST COFINS de saída", TTelas::produtos, TCampos::cstCOFINS);
    if (cstCOFINSEnt.empty()) aviso("Selecione o CST COFINS de entrada", TTelas::produtos, TCampos::cstCOFINSEnt);
    if (cstPIS.empty()) aviso("Selecione o CST PIS de saída", TTelas::produtos, TCampos::cstPIS);
    if (cstPISEnt.empty()) aviso("Selecione o CST PIS de entrada", TTelas::produtos, TCampos::cstPISEnt);
    if (grupo.empty()) aviso("Selecione um grupo de produtos", TTelas::produtos, TCampos::idgrupoProduto);
    if (ncm.empty()) aviso("Selecione o NCM", TTelas::produtos, TCampos::ncm);
    // Tested for null and not for zero: a reduction of zero is a filled-in value and gives no
    // notice.
    if (q.FieldByName("pRedICMS").IsNull())
      aviso("Selecione o percentual de redução do ICMS de saída", TTelas::produtos, TCampos::pRedICMS);
    if (un.empty()) aviso("Selecione uma unidade.", TTelas::produtos, TCampos::un);

    // The translated unit goes to the PRO line; the OUM line below keeps the unit as registered.
    const TUnidadeFortes unidade = UnidadeFortes(un);
    auto vazios = [](int n) { return std::string(static_cast<size_t>(n), '|'); };
    // The runs of separators hold the place of unused fields, so a change in any count shifts all
    // that follow. Status "A" writes "N" and any other "S"; a Lucro of "P" writes "2" and any
    // other, blank included, "1".
    Add("PRO" + GetStrTexto(id) + GetStrTexto(Texto(q, "nome")) + GetStrTexto(id) + GetStrTexto(ncm) +
        GetStrTexto(unidade.Unidade) + GetStrTexto(std::to_string(unidade.Tipo)) +
        GetStrTexto(std::to_string(unidade.Codigo)) + vazios(1) + GetStrTexto(grupo) + vazios(1) +
        GetStrTexto(Texto(q, "codBarras")) + GetStrValor(2, true, q.FieldByName("pRedICMS").AsCurrency()) + vazios(3) +
        GetStrTexto(cstCOFINSEnt) + GetStrTexto(cstPISEnt) + vazios(5) +
        GetStrTexto(Texto(q, "status") == "A" ? "N" : "S") + vazios(13) + GetStrTexto("N") + vazios(2) +
        GetStrTexto(cest, normal) + vazios(3) + GetStrLogico(cstCOFINS == "05") + GetStrLogico(cstPIS == "05") +
        GetStrLogico(cstCOFINS == "04") + GetStrLogico(cstPIS == "04") + GetStrTexto(empresa.Lucro == "P" ? "2" : "1"));
    Add("OUM" + GetStrTexto(id) + GetStrTexto(un) + GetStrTexto("1") + "|");
    // Each id brings its separator in front, so after products 5 and 9 the text is ", 5, 9"; the
    // first two characters are cut after the loop.
    fIDs += ", " + id;
    Passo();
  }
  // Past the loop no product is current, so a later message must not name the last one.
  fIdAtual.clear();
  if (!fIDs.empty()) fIDs.erase(0, 2);
}

}  // namespace fortes
