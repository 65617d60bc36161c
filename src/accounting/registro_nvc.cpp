/*
 * Writes the NVC line of each consumer note of the run, with the PNC lines of its items and the
 * IVC lines that sum them by tax key. Two queries walk the same blocks of notes, one for the notes
 * and one for their items, and PercorrerNotas takes both with two callbacks. One callback collects
 * items into a shared list, the other writes the note from that list and empties it for the next
 * one. Problems in the data become entries in Erros and do not hold back the lines.
 */
#include <algorithm>
#include <map>

#include "accounting/cfops_st.h"
#include "accounting/registros_notas.h"
#include "base/empresa.h"
#include "platform/db/field_lookup.h"
#include "platform/db/query.h"
#include "platform/rtl/text.h"
#include "platform/rtl/utf8_text.h"
#include "platform/rtl/variant.h"
#include "registry/correcoes.h"

namespace fortes {

namespace {

// The run's consumer notes (alias m): the NVC and the NFC-e by their species, in their stored direction.
const char* const kNotasNVC =
    "(m.tpNota = 'NVC' OR UPPER(COALESCE(m.especie, '')) = 'NFCE') AND m.stMov <> 'M'\n"
    "  AND m.dtMovimentacao BETWEEN :inicio AND :fim AND m.modoMov = :modo";

// Tells the PIS and COFINS situation codes for which GerarPNC passes a false condition with the
// contribution base: 49 gives true, 1 gives false.
bool SemContribuicao(int64_t cst) { return cst == 7 || cst == 8 || cst == 9 || cst == 49; }

}  // namespace

// Sets up both queries and the two callbacks, then hands the walk to PercorrerNotas. The regime is
// read once here and passed down, so the PNC and IVC lines of a run agree on it.
void TNVC::Executar() {
  const bool normal = DadosEmpresa.CRT == 3;
  const bool doProduto = CstsDoProduto(Conexao());
  // The registry's exit codes serve both directions here.
  const TColunasCst cst = TColunasCst::Das(doProduto, false);
  // The condition names one stored direction.
  const TNotasDaExecucao blocos = IniciarBarraNotas();
  // An empty set of blocks must return before the queries are built, because the last call
  // dereferences blocos.begin().
  const std::shared_ptr<const TProdutosNotas> produtos = ProdutosDaExecucao(blocos);
  if (blocos.empty()) return;
  // Each block of notes with their own columns, then their items that stand; the items of a note not in effect
  // are not read. Items of products no longer registered count in the note only.
  db::TQuery q(Conexao(),
               std::string("SELECT m.idMovimentacao, m.stMov, m.modoMov, m.docProprio,\n"
                           "  REPLACE(m.serie, ' ', '') AS serie, m.numNF, m.dtEmissao, m.dtMovimentacao, m.totalBruto,\n"
                           "  m.valDesconto, m.chaveNFe, m.especie, m.infAdFisco, m.infCpl, m.valFrete, m.valSeguro,\n"
                           "  m.valOutrasDespesas, m.totalLiquido, m.uf, a.aidf,\n"
                           // Only the note's own instalments: other origins reuse the same numbers.
                           "  EXISTS (SELECT 1 FROM contas ct WHERE ct.tpOrigem = 'MOV'"
                           " AND ct.idOrigem = m.idMovimentacao) AS parcelas\n"
                           "FROM movimentacao m\n"
                           "LEFT JOIN aidfs a ON a.idAidf = m.idAidf\n"
                           "WHERE ") +
                   kNotasNVC + BlocoDeNotas());
  // The tests on cancelado and stMov sit in the join and not in the WHERE, so a note without items
  // that stand still gives one row, with null item columns. Moving them down would drop that note
  // from this query while the other one still returns it.
  db::TQuery qi(
      Conexao(),
      std::string("SELECT m.idMovimentacao, i.idMovimentacaoItem, i.idItem, i.idProduto, i.codCfop, i.bcICMS,"
                  " i.pICMS, i.vICMS, i.qtde, i.subTotal, i.valAcrecimo,\n"
                  "  i.valDesconto AS iValDesconto, i.valFrete AS iValFrete, i.valOutrasDespesas AS iValOutrasDespesas,"
                  " i.valSeguro AS iValSeguro") +
          cst.Selecao() +
          ",\n  i.bcCOFINS, i.bcPIS, i.subTotal - i.valDesconto + i.valOutrasDespesas AS totalLiquidoItem\n"
          "FROM movimentacao m\n"
          "LEFT JOIN itens i ON i.idMovimentacao = m.idMovimentacao AND i.cancelado = 'N' AND m.stMov = 'E'\n"
          "WHERE " +
          kNotasNVC + ItensDoBloco());
  // Both texts share the same note filter, so both must get the same parameters before the walk.
  Parametros(q);
  Parametros(qi);
  db::TCamposConsulta n(q), c(qi);
  std::vector<TItem> itens;
  // Items of one note by tax key. As a map it yields the IVC lines in key order, whatever order
  // the items came in.
  std::map<TChaveResumo, TGrupo> grupos;
  std::vector<TGrupo> resumo;
  const Currency zero;
  // Without a registered product nothing is collected, so such an item gives no PNC line and adds
  // nothing to the IVC groups.
  auto item = [&](const TProdutoNota* produto) {
    if (!produto) return;
    TItem& t = itens.emplace_back();
    t.Ler(c, *produto, cst, normal);
    t.totalLiquido = c["totalLiquidoItem"].AsCurrency();

    t.valAcrecimo = c["valAcrecimo"].AsCurrency();
    // In SQL a sum with one null term is null as a whole. This flag keeps such an item out of
    // valOperacao instead of counting its other terms alone.
    t.operacaoNula = c["subTotal"].IsNull() || c["valAcrecimo"].IsNull() || c["iValDesconto"].IsNull();
  };
  // Closes one note: sorts and groups the collected items, writes the NVC line, then the item and
  // summary lines. It reads the note's own columns through n, so n must still stand on that note.
  auto nota = [&](int64_t id, const TTotaisItens& totais) {
    // The items by product, as the importer reads them.
    OrdenarItens(itens, true);
    // One rate and one situation per line, so that each line's base times its rate is its ICMS; the codes not
    // grouped by are the first item's. Base and "outros" sum the rows with and without ICMS.
    for (const TItem& t : itens) {
      // try_emplace reports true only for the first item of a key. The descriptive fields are
      // copied then, and later items only add to the sums.
      auto [posicao, novo] = grupos.try_emplace(t.chave);
      TGrupo& g = posicao->second;
      if (novo) {
        g.uf = n["uf"].AsString();
        g.codCfop = t.codCfop;
        g.origem = t.origem;
        g.cstICMS = t.cstICMS;
        g.cstCOFINS = t.cstCOFINS;
        g.cstPIS = t.cstPIS;
        g.pICMS = t.pICMS;
      }
      // With subTotal 100.00, valAcrecimo 5.00 and valDesconto 10.00 the operation is 95.00. If
      // the item has ICMS, its bcICMS goes to the base; if not, the 95.00 goes to outros.
      const Currency operacao = t.subTotal + t.valAcrecimo - t.valDesconto;
      if (!t.operacaoNula) g.valOperacao += operacao;
      g.valorICMS += t.vICMS;
      if (t.vICMS > zero)
        g.bcICMS += t.bcICMS;
      else
        g.outros += operacao;
    }

    const std::string idTexto = std::to_string(id);
    const std::string serie = n["serie"].AsString(), especie = UpperCaseUtf8(n["especie"].AsString());
    // Only 'E' counts as in effect. The other notes still get an NVC line, with situation "1"
    // instead of "0" and a false condition on most amounts.
    const bool vigor = n["stMov"].AsString() == "E";
    if (serie.empty())
      Erros.push_back(
          TCorrecao::GetMsg("NVC", "Campo série em branco", TTelas::movimentacao, TCampos::serie, idTexto, ""));
    if (n["numNF"].IsNull())
      Erros.push_back(
          TCorrecao::GetMsg("NVC", "Campo número em branco", TTelas::movimentacao, TCampos::numNF, idTexto, ""));

    // Amounts that depend on the note being in effect go through here; valOutrasDespesas is
    // written directly because its condition is always true.
    auto valor = [&](const char* campo) { return GetStrValor(2, vigor, n[campo].AsCurrency()); };
    const std::string observacao = Observacoes(n["infAdFisco"].AsString(), n["infCpl"].AsString());
    std::string linha = "NVC";
    linha.reserve(300);
    // The series is split in two fields: "A12" gives "A" and "12", the second taking at most nine
    // bytes. The size test matters for an empty series, where substr(1, 9) would throw.
    linha += Concat(GetStrTexto(Estabelecimento), GetStrTexto(n["aidf"].AsString()), GetStrTexto(serie.substr(0, 1)),
                    GetStrTexto(serie.size() > 1 ? serie.substr(1, 9) : std::string()),
                    GetStrInteiro(!n["numNF"].IsNull(), n["numNF"].AsInt64()), "|||",
                    GetStrData("yyyymmdd", true, n["dtEmissao"].AsDateTime()), GetStrTexto(vigor ? "0" : "1"),
                    GetStrData("yyyymmdd", vigor, n["dtMovimentacao"].AsDateTime()), valor("totalBruto"),
                    valor("valDesconto"), GetStrInteiro(vigor, totais.quantidade),
                    GetStrTexto(n["parcelas"].AsInt64() > 0 ? "P" : "V", vigor), "||",
                    GetStrValor(2, vigor, totais.bcCOFINS.valor), GetStrValor(2, vigor, totais.bcPIS.valor));
    // The counter only numbers the fields: six zero amounts in a row.
    for (int f = 20; f <= 25; ++f) linha += GetStrValor(2, vigor, zero);
    // The access key is written under the condition that the species is NFCE. The species was put
    // in upper case above, matching the query's own UPPER test.
    linha += Concat(GetStrTexto(observacao, vigor), "|", GetStrTexto(especie), valor("valFrete"), valor("valSeguro"),
                    GetStrValor(2, true, n["valOutrasDespesas"].AsCurrency()), valor("totalLiquido"),
                    GetStrTexto(n["chaveNFe"].AsString(), especie == "NFCE"), "||", GetStrTexto("1"),
                    std::string(8, '|'), GetStrTexto("0"), "||");
    Add(std::move(linha));

    // The NVC line is already added here, so the detail lines follow the note they belong to.
    if (vigor) {
      GerarPNC(id, itens, normal, n["modoMov"].AsString() == "E");
      resumo.clear();
      // The groups are moved out and not copied, which leaves empty shells in the map until it is
      // cleared below.
      for (auto& [k, g] : grupos) resumo.push_back(std::move(g));
      GerarIVC(resumo, normal);
    }
    // Cleared outside the condition, for every note. Otherwise the items of one note would be
    // written again under the next.
    itens.clear();
    grupos.clear();
  };
  PercorrerNotas(q, qi, n, c, blocos.begin()->second, *produtos, item, nota);
}

// Writes one PNC line per item, in the order the caller sorted them. Quantities and amounts are
// written for each item, while most tax fields depend on the one test of the first item.
void TNVC::GerarPNC(int64_t idMovimentacao, const std::vector<TItem>& itens, bool normal, bool entrada) {
  if (itens.empty()) return;
  const Currency zero;
  const std::string id = std::to_string(idMovimentacao);
  // One test for the whole note: a note whose first item is worth nothing carries no taxes.
  const bool positivo = itens.front().totalLiquido > zero;
  // The try encloses the whole loop: an exception ends the items of this note, keeps the lines
  // already added and leaves the run going.
  try {
    for (const TItem& i : itens) {
      const std::string item = std::to_string(i.idItem);
      auto aviso = [&](const char* msg, TCampos campo) {
        Erros.push_back(TCorrecao::GetMsg("PNC", msg, TTelas::movimentacaoItens, campo, id, item));
      };
      // These notices only inform; the line is written even when a code is blank.
      if (Trim(i.origem).empty()) aviso("origem do CST ICMS em branco", TCampos::origem);
      if (i.cstICMS.empty()) aviso("CST do ICMS em branco", TCampos::cstICMS);
      if (i.cstPIS.empty()) aviso("CST do PIS em branco", TCampos::cstPIS);
      if (i.cstCOFINS.empty()) aviso("CST do COFINS em branco", TCampos::cstCOFINS);

      const int64_t origem = OrigemInteira(i.origem), codigo = InteiroOuZero(i.cstICMS);
      const int parte = ParteCst(i.cstICMS);
      const int64_t cofins = InteiroOuZero(i.cstCOFINS), pis = InteiroOuZero(i.cstPIS);
      TLinha linha("PNC", 256);
      linha.Inteiro(true, i.idProduto).Texto(i.codCfop);
      // Both branches write exactly two fields, so the later ones keep their positions. A part of
      // 20 in the normal regime writes the origin and 20; a part of 10 or less writes "0" and
      // "90", on entry notes only.
      if (parte > 10)
        linha.Inteiro(positivo && normal, origem).Inteiro(positivo && normal, parte);
      else
        linha.Texto("0", positivo && entrada).Texto("90", positivo && entrada);
      // Both contribution bases are the item's net total. The revenue nature goes out only on
      // exits with a code from 2 to 9: 6 writes it, 1 does not. Outside the normal regime the
      // origin and the whole ICMS code go near the end instead.
      linha.Texto(i.un)
          .Valor(2, true, i.qtde)
          .Valor(2, true, i.totalLiquido)
          .Texto(TipoTributacaoIcms(parte))
          .Valor(2, positivo, i.bcICMS)
          .Valor(2, positivo, i.pICMS)
          .Valor(2, positivo && !SemContribuicao(cofins), i.totalLiquido)
          .Valor(2, positivo && !SemContribuicao(pis), i.totalLiquido)
          .Texto(i.cstCOFINS, positivo)
          .Texto(i.cstPIS, positivo)
          .Inteiro(positivo && !entrada && cofins >= 2 && cofins <= 9, InteiroOuZero(i.idNatReceitaCOFINS))
          .Inteiro(positivo && !entrada && pis >= 2 && pis <= 9, InteiroOuZero(i.idNatReceitaPIS))
          .Texto("1", positivo)
          .Vazios(3)
          .Texto("1", positivo)
          .Vazios(3)
          .Valor(2, true, i.subTotal)
          .Valor(2, true, i.valDesconto)
          .Valor(2, true, i.valFrete)
          .Valor(2, true, i.valSeguro)
          .Inteiro(!normal, origem)
          .Inteiro(!normal, codigo)
          .Valor(2, true, i.valOutrasDespesas)
          .Vazios(11);
      Add(linha.Tirar());
    }
  } catch (const std::exception& e) {
    Erros.push_back(std::string("PNC: ") + e.what());
  }
}

// Writes one line per group of the note. The normal regime fills the origin and the CST part, the
// others the whole code and the two flags.
void TNVC::GerarIVC(const std::vector<TGrupo>& grupos, bool normal) {
  try {
    for (const TGrupo& g : grupos) {
      // A note without a state takes the company's own.
      const int64_t origem = OrigemInteira(g.origem), codigo = InteiroOuZero(g.cstICMS);
      // Field 16 carries the PIS flag; 17 to 20 stay empty, as the importer reads this layout.
      Add(Concat("IVC", GetStrTexto(g.uf.empty() ? DadosEmpresa.UF : g.uf), GetStrTexto(g.codCfop),
                 GetStrValor(2, true, g.valOperacao), GetStrValor(2, true, g.bcICMS), GetStrValor(2, true, g.pICMS),
                 GetStrValor(2, true, g.valorICMS), GetStrZeros(2, true, 0), GetStrValor(2, true, g.outros),
                 GetStrLogico(EhCfopSaidaST(g.codCfop), !normal), "||", GetStrInteiro(normal, origem),
                 GetStrInteiro(normal, ParteCst(g.cstICMS)), GetStrTexto("0", !normal), GetStrInteiro(!normal, codigo),
                 GetStrLogico(InteiroOuZero(g.cstPIS) == 4, !normal), "||||"));
    }
  } catch (const std::exception& e) {
    // As with the PNC lines, a failure drops the groups not yet written and is reported without
    // the note's number.
    Erros.push_back(std::string("IVC: ") + e.what());
  }
}

}  // namespace fortes
