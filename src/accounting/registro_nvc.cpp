#include <algorithm>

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

bool SemContribuicao(int64_t cst) { return cst == 7 || cst == 8 || cst == 9 || cst == 49; }

}  // namespace

void TNVC::AbrirConsultas(bool doProduto, bool normal) {
  fItens.clear();
  fGrupos.clear();
  // The registry's exit codes serve both directions here.
  const TColunasCst cst = TColunasCst::Das(doProduto, false);
  db::TQuery itens(Conexao(),
                   "SELECT i.idMovimentacao, m.modoMov, p.un, p.idNatReceitaPIS, p.idNatReceitaCOFINS, i.codCfop,\n"
                   "  i.idItem, i.idProduto, i.bcICMS, i.pICMS, i.qtde, i.subTotal, i.valDesconto, i.valFrete,\n"
                   "  i.valOutrasDespesas, i.valSeguro, " +
                       cst.Selecao() +
                       ",\n"
                       "  i.subTotal - i.valDesconto + i.valOutrasDespesas AS totalLiquido\n"
                       "FROM itens i\n"
                       "JOIN produtos p ON p.idProduto = i.idProduto\n"
                       "JOIN movimentacao m ON m.idMovimentacao = i.idMovimentacao\n"
                       "WHERE i.cancelado = 'N' AND " +
                       kNotasNVC + "\nORDER BY p.idProduto, i.idItem");
  Parametros(itens);
  itens.Open();
  db::TCamposConsulta c(itens);
  for (; !itens.Eof(); itens.Next()) {
    TItem t;
    t.idItem = c["idItem"].AsInt64();
    t.idProduto = c["idProduto"].AsInt64();
    t.modoMov = c["modoMov"].AsString();
    t.un = c["un"].AsString();
    t.codCfop = c["codCfop"].AsString();
    t.origem = c["origem"].AsString();
    t.cstICMS = c["cstICMS"].AsString();
    t.cstCOFINS = c["cstCOFINS"].AsString();
    t.cstPIS = c["cstPIS"].AsString();
    t.idNatReceitaPIS = c["idNatReceitaPIS"].AsString();
    t.idNatReceitaCOFINS = c["idNatReceitaCOFINS"].AsString();
    t.qtde = c["qtde"].AsCurrency();
    t.subTotal = c["subTotal"].AsCurrency();
    t.valDesconto = c["valDesconto"].AsCurrency();
    t.valFrete = c["valFrete"].AsCurrency();
    t.valSeguro = c["valSeguro"].AsCurrency();
    t.valOutrasDespesas = c["valOutrasDespesas"].AsCurrency();
    t.bcICMS = c["bcICMS"].AsCurrency();
    t.pICMS = c["pICMS"].AsCurrency();
    t.totalLiquido = c["totalLiquido"].AsCurrency();
    fItens[c["idMovimentacao"].AsInt64()].push_back(std::move(t));
  }

  // Base and "outros" sum the rows with and without ICMS, whatever row of a group the server reads. One rate and
  // one situation per line, so that each line's base times its rate is its ICMS.
  std::string grupo = "i.idMovimentacao, i.codCfop, i.pICMS";
  grupo += normal ? ", " + cst.origem + ", " + cst.cstICMS : ", " + cst.cstCOFINS + ", " + cst.cstPIS;
  db::TQuery grupos(Conexao(),
                    "SELECT i.idMovimentacao, m.uf, i.codCfop, i.pICMS, " + cst.Selecao() +
                        ",\n"
                        "  COALESCE(SUM(i.subTotal + i.valAcrecimo - i.valDesconto), 0) AS valOperacao,\n"
                        "  COALESCE(SUM(i.vICMS), 0) AS valorICMS,\n"
                        "  COALESCE(SUM(IF(i.vICMS > 0, i.bcICMS, 0)), 0) AS bcICMS,\n"
                        "  COALESCE(SUM(IF(COALESCE(i.vICMS, 0) = 0,\n"
                        "    COALESCE(i.subTotal, 0) + COALESCE(i.valAcrecimo, 0) - COALESCE(i.valDesconto, 0), 0)),"
                        " 0) AS outros\n"
                        "FROM itens i\n"
                        "JOIN produtos p ON p.idProduto = i.idProduto\n"
                        "JOIN movimentacao m ON m.idMovimentacao = i.idMovimentacao\n"
                        "WHERE i.cancelado = 'N' AND " +
                        kNotasNVC + "\nGROUP BY " + grupo + "\nORDER BY " + grupo);
  Parametros(grupos);
  grupos.Open();
  db::TCamposConsulta g(grupos);
  for (; !grupos.Eof(); grupos.Next()) {
    TGrupo t;
    t.uf = g["uf"].AsString();
    t.codCfop = g["codCfop"].AsString();
    t.origem = g["origem"].AsString();
    t.cstICMS = g["cstICMS"].AsString();
    t.cstCOFINS = g["cstCOFINS"].AsString();
    t.cstPIS = g["cstPIS"].AsString();
    t.pICMS = g["pICMS"].AsCurrency();
    t.valOperacao = g["valOperacao"].AsCurrency();
    t.valorICMS = g["valorICMS"].AsCurrency();
    t.bcICMS = g["bcICMS"].AsCurrency();
    t.outros = g["outros"].AsCurrency();
    fGrupos[g["idMovimentacao"].AsInt64()].push_back(std::move(t));
  }
}

void TNVC::Executar() {
  const bool normal = DadosEmpresa.CRT == 3;
  const bool doProduto = CstsDoProduto(Conexao());
  db::TQuery q(
      Conexao(),
      std::string("SELECT m.idMovimentacao, m.stMov, m.modoMov, m.docProprio, REPLACE(m.serie, ' ', '') AS serie,\n"
                  "  m.numNF, m.dtEmissao, m.dtMovimentacao, m.totalBruto, m.valDesconto, m.chaveNFe, m.especie,\n"
                  "  m.infAdFisco, m.infCpl, m.valFrete, m.valSeguro, m.valOutrasDespesas, m.totalLiquido, a.aidf,\n"
                  "  COALESCE(it.qtdeItens, 0) AS qtdeItens, COALESCE(ct.parcelas, 0) AS parcelas, it.bcCOFINS,\n"
                  "  it.bcPIS\n"
                  "FROM movimentacao m\n"
                  "LEFT JOIN aidfs a ON a.idAidf = m.idAidf\n"
                  "LEFT JOIN (SELECT i.idMovimentacao, COUNT(*) AS qtdeItens, SUM(i.bcCOFINS) AS bcCOFINS,\n"
                  "             SUM(i.bcPIS) AS bcPIS\n"
                  "           FROM itens i WHERE i.cancelado = 'N'\n"
                  "           GROUP BY i.idMovimentacao) it ON it.idMovimentacao = m.idMovimentacao\n"
                  // Only the note's own instalments: other origins reuse the same numbers.
                  "LEFT JOIN (SELECT c.idOrigem, COUNT(*) AS parcelas FROM contas c WHERE c.tpOrigem = 'MOV'\n"
                  "           GROUP BY c.idOrigem) ct ON ct.idOrigem = m.idMovimentacao\n"
                  "WHERE ") +
          kNotasNVC + "\nORDER BY m.modoMov, m.idMovimentacao");
  Parametros(q);
  q.Open();
  IniciarBarra(q.RecordCount());
  AbrirConsultas(doProduto, normal);

  db::TCamposConsulta c(q);
  const Currency zero;
  for (; !q.Eof(); q.Next()) {
    const int64_t id = c["idMovimentacao"].AsInt64();
    const std::string idTexto = std::to_string(id);
    const std::string serie = c["serie"].AsString(), especie = UpperCaseUtf8(c["especie"].AsString());
    const bool vigor = c["stMov"].AsString() == "E";
    if (serie.empty())
      Erros.push_back(
          TCorrecao::GetMsg("NVC", "Campo série em branco", TTelas::movimentacao, TCampos::serie, idTexto, ""));
    if (c["numNF"].IsNull())
      Erros.push_back(
          TCorrecao::GetMsg("NVC", "Campo número em branco", TTelas::movimentacao, TCampos::numNF, idTexto, ""));

    auto valor = [&](const char* campo) { return GetStrValor(2, vigor, c[campo].AsCurrency()); };
    const std::string observacao = Observacoes(c["infAdFisco"].AsString(), c["infCpl"].AsString());
    std::string linha = "NVC";
    linha.reserve(300);
    linha += GetStrTexto(Estabelecimento) + GetStrTexto(c["aidf"].AsString()) + GetStrTexto(serie.substr(0, 1)) +
             GetStrTexto(serie.size() > 1 ? serie.substr(1, 9) : std::string()) +
             GetStrInteiro(!c["numNF"].IsNull(), c["numNF"].AsInt64()) + "|||" +
             GetStrData("yyyymmdd", true, c["dtEmissao"].AsDateTime()) + GetStrTexto(vigor ? "0" : "1") +
             GetStrData("yyyymmdd", vigor, c["dtMovimentacao"].AsDateTime()) + valor("totalBruto") +
             valor("valDesconto") + GetStrInteiro(vigor, c["qtdeItens"].AsInt64()) +
             GetStrTexto(c["parcelas"].AsInt64() > 0 ? "P" : "V", vigor) + "||" + valor("bcCOFINS") + valor("bcPIS");
    for (int f = 20; f <= 25; ++f) linha += GetStrValor(2, vigor, zero);
    linha += GetStrTexto(observacao, vigor) + "|" + GetStrTexto(especie) + valor("valFrete") + valor("valSeguro") +
             GetStrValor(2, true, c["valOutrasDespesas"].AsCurrency()) + valor("totalLiquido") +
             GetStrTexto(c["chaveNFe"].AsString(), especie == "NFCE") + "||" + GetStrTexto("1") + std::string(8, '|') +
             GetStrTexto("0") + "||";
    Add(std::move(linha));

    if (vigor) {
      GerarPNC(id, normal);
      GerarIVC(id, normal);
    }
    Passo();
  }
}

void TNVC::GerarPNC(int64_t idMovimentacao, bool normal) {
  const auto achados = fItens.find(idMovimentacao);
  if (achados == fItens.end()) return;
  const Currency zero;
  const std::string id = std::to_string(idMovimentacao);
  // One test for the whole note: a note whose first item is worth nothing carries no taxes.
  const bool positivo = achados->second.front().totalLiquido > zero;
  try {
    for (const TItem& i : achados->second) {
      const std::string item = std::to_string(i.idItem);
      auto aviso = [&](const char* msg, TCampos campo) {
        Erros.push_back(TCorrecao::GetMsg("PNC", msg, TTelas::movimentacaoItens, campo, id, item));
      };
      if (Trim(i.origem).empty()) aviso("origem do CST ICMS em branco", TCampos::origem);
      if (i.cstICMS.empty()) aviso("CST do ICMS em branco", TCampos::cstICMS);
      if (i.cstPIS.empty()) aviso("CST do PIS em branco", TCampos::cstPIS);
      if (i.cstCOFINS.empty()) aviso("CST do COFINS em branco", TCampos::cstCOFINS);

      const bool entrada = i.modoMov == "E";
      const int64_t origem = OrigemInteira(i.origem), codigo = InteiroOuZero(i.cstICMS);
      const int parte = ParteCst(i.cstICMS);
      const int64_t cofins = InteiroOuZero(i.cstCOFINS), pis = InteiroOuZero(i.cstPIS);
      std::string linha = "PNC";
      linha.reserve(200);
      linha += GetStrInteiro(true, i.idProduto) + GetStrTexto(i.codCfop);
      if (parte > 10)
        linha += GetStrInteiro(positivo && normal, origem) + GetStrInteiro(positivo && normal, parte);
      else
        linha += GetStrTexto("0", positivo && entrada) + GetStrTexto("90", positivo && entrada);
      linha += GetStrTexto(i.un) + GetStrValor(2, true, i.qtde) + GetStrValor(2, true, i.totalLiquido) +
               GetStrTexto(TipoTributacaoIcms(parte)) + GetStrValor(2, positivo, i.bcICMS) +
               GetStrValor(2, positivo, i.pICMS) +
               GetStrValor(2, positivo && !SemContribuicao(cofins), i.totalLiquido) +
               GetStrValor(2, positivo && !SemContribuicao(pis), i.totalLiquido) + GetStrTexto(i.cstCOFINS, positivo) +
               GetStrTexto(i.cstPIS, positivo) +
               GetStrInteiro(positivo && !entrada && cofins >= 2 && cofins <= 9, InteiroOuZero(i.idNatReceitaCOFINS)) +
               GetStrInteiro(positivo && !entrada && pis >= 2 && pis <= 9, InteiroOuZero(i.idNatReceitaPIS)) +
               GetStrTexto("1", positivo) + "|||" + GetStrTexto("1", positivo) + "|||" +
               GetStrValor(2, true, i.subTotal) + GetStrValor(2, true, i.valDesconto) +
               GetStrValor(2, true, i.valFrete) + GetStrValor(2, true, i.valSeguro) + GetStrInteiro(!normal, origem) +
               GetStrInteiro(!normal, codigo) + GetStrValor(2, true, i.valOutrasDespesas) + std::string(11, '|');
      Add(std::move(linha));
    }
  } catch (const std::exception& e) {
    Erros.push_back(std::string("PNC: ") + e.what());
  }
}

void TNVC::GerarIVC(int64_t idMovimentacao, bool normal) {
  const auto achados = fGrupos.find(idMovimentacao);
  if (achados == fGrupos.end()) return;
  try {
    for (const TGrupo& g : achados->second) {
      const int64_t origem = OrigemInteira(g.origem), codigo = InteiroOuZero(g.cstICMS);
      // Field 16 carries the PIS flag; 17 to 20 stay empty, as the importer reads this layout.
      Add("IVC" + GetStrTexto(g.uf.empty() ? DadosEmpresa.UF : g.uf) + GetStrTexto(g.codCfop) +
          GetStrValor(2, true, g.valOperacao) + GetStrValor(2, true, g.bcICMS) + GetStrValor(2, true, g.pICMS) +
          GetStrValor(2, true, g.valorICMS) + GetStrZeros(2, true, 0) + GetStrValor(2, true, g.outros) +
          GetStrLogico(EhCfopSaidaST(g.codCfop), !normal) + "||" + GetStrInteiro(normal, origem) +
          GetStrInteiro(normal, ParteCst(g.cstICMS)) + GetStrTexto("0", !normal) + GetStrInteiro(!normal, codigo) +
          GetStrLogico(InteiroOuZero(g.cstPIS) == 4, !normal) + "||||");
    }
  } catch (const std::exception& e) {
    Erros.push_back(std::string("IVC: ") + e.what());
  }
}

}  // namespace fortes
