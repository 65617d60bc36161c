#include <algorithm>
#include <array>
#include <cmath>
#include <string_view>

#include "accounting/cfops_st.h"
#include "accounting/registros_notas.h"
#include "base/empresa.h"
#include "database/sql_helpers.h"
#include "entities/valida_chave_nfe.h"
#include "platform/db/field_lookup.h"
#include "platform/db/query.h"
#include "platform/rtl/text.h"
#include "platform/rtl/utf8_text.h"
#include "platform/rtl/variant.h"

namespace fortes {

namespace {

// A cancelled entry of the company's own issue belongs to the exits.
const char* const kModoNFM = "IF(m.stMov = 'C' AND m.modoMov = 'E' AND m.docProprio = 'S', 'S', m.modoMov)";

// The run's goods notes (alias m): NF1 and NF-e without the NFC-e, every status but the one being assembled.
std::string NotasNFM() {
  return std::string(
             "m.tpNota IN ('NF1', 'NFe') AND UPPER(COALESCE(m.especie, '')) <> 'NFCE' AND m.stMov <> 'M'\n"
             "  AND m.dtMovimentacao BETWEEN :inicio AND :fim AND ") +
         kModoNFM + " = :modo";
}

constexpr std::array<std::string_view, 23> kCfopsEntradaCombustivel = {
    "1651", "1652", "1653", "1658", "1659", "1660", "1661", "1662", "1663", "1664", "2651", "2652",
    "2653", "2658", "2659", "2660", "2661", "2662", "2663", "2664", "3651", "3652", "3653"};

bool EhCfopEntradaCombustivel(std::string_view cfop) {
  return std::find(kCfopsEntradaCombustivel.begin(), kCfopsEntradaCombustivel.end(), cfop) !=
         kCfopsEntradaCombustivel.end();
}

// The ICMS codes whose FCP values a note from Ceará carries.
bool NoConjuntoFCP(const std::string& cstICMS) {
  const int parte = ParteCst(cstICMS);
  const int64_t codigo = InteiroOuZero(cstICMS);
  for (int p : {0, 10, 20, 40, 41, 50, 51, 70, 90})
    if (parte == p) return true;
  for (int c : {101, 102, 103, 300, 400})
    if (codigo == c) return true;
  return false;
}

bool CondicaoFCP(bool entrada, const std::string& docProprio, const std::string& uf, const std::string& tpNota,
                 const std::string& cstICMS) {
  return entrada && docProprio != "S" && uf == "CE" && tpNota == "NFe" && NoConjuntoFCP(cstICMS);
}

int64_t Dia(TDateTime data) { return static_cast<int64_t>(std::floor(data)); }

}  // namespace

int ParteCst(const std::string& cstICMS) {
  return static_cast<int>(InteiroOuZero(cstICMS.size() > 1 ? cstICMS.substr(1, 2) : std::string()));
}

std::string ConverterCstIcms(int64_t codigo) {
  switch (codigo) {
    case 0: return "00";
    case 101:
    case 102: return "00";
    case 201:
    case 202: return "10";
    case 203: return "30";
    case 300: return "41";
    case 400: return "40";
    case 500: return "60";
    case 900: return "90";
    default: {
      const std::string s = std::to_string(codigo);
      return s.size() > 2 ? s.substr(s.size() - 2) : s;
    }
  }
}

std::string TipoTributacaoIcms(int parteCst) {
  if (parteCst == 0) return "1";
  if (parteCst == 40 || parteCst == 41) return "2";
  return "3";
}

TColunasCst TColunasCst::Das(bool doProduto, bool entradas) {
  if (!doProduto) return {"i.orig", "i.cstICMS", "i.cstCOFINS", "i.cstPIS"};
  if (entradas) return {"p.origemEnt", "p.cstICMSEnt", "p.cstCOFINSEnt", "p.cstPISEnt"};
  return {"p.origem", "p.cstICMS", "p.cstCOFINS", "p.cstPIS"};
}

std::string TColunasCst::Selecao() const {
  return origem + " AS origem, " + cstICMS + " AS cstICMS, " + cstCOFINS + " AS cstCOFINS, " + cstPIS + " AS cstPIS";
}

int64_t OrigemInteira(const std::string& origem) {
  const std::string t = Trim(origem);
  return t.empty() ? 0 : Variant(t).AsInt64();
}

std::string Observacoes(const std::string& infAdFisco, const std::string& infCpl) {
  std::string r = infAdFisco + " " + infCpl;
  r.erase(std::remove_if(r.begin(), r.end(), [](char ch) { return ch == '\r' || ch == '\n'; }), r.end());
  return r;
}

void TRegistroNotas::Parametros(db::TQuery& q) const {
  q.ParamByName("inicio") = Variant::Date(DtInicio);
  q.ParamByName("fim") = Variant::Date(DtFim);
  q.ParamByName("modo") = Variant(ModoMovimentacao);
}

bool CstsDoProduto(db::TConnection& conexao) {
  return Trim(GetConfig("fortes", "OrigemCSTs", Variant(std::string("0")), conexao).AsString()) == "0";
}

void TNFM::AbrirConsultas(bool doProduto, bool normal) {
  fItens.clear();
  fGrupos.clear();
  const TColunasCst cst = TColunasCst::Das(doProduto, ModoMovimentacao == "E");

  db::TQuery itens(Conexao(),
                   "SELECT i.idMovimentacao, m.modoMov, m.uf, m.docProprio, m.tpNota, p.un, p.nome, p.idNatReceitaPIS,\n"
                   "  p.idNatReceitaCOFINS, p.natComtribuicaoEstPIS, p.natCreditoEstPIS, p.natComtribuicaoEstCOFINS,\n"
                   "  p.natCreditoEstCOFINS, IF(c.descricao LIKE '%Devolução%', 'S', 'N') AS Devolucao, i.idItem,\n"
                   "  i.idProduto, i.codCfop, i.qtde, i.subTotal, i.bcICMS, i.pICMS, i.bcICMSST, i.vICMSST,\n"
                   "  i.pICMSST, i.valFrete, i.valSeguro, i.vIPI, ROUND(i.valDesconto, 2) AS valDesconto,\n"
                   "  i.valOutrasDespesas, " +
                       cst.Selecao() +
                       ",\n"
                       "  i.bcFCP, i.pFCP, i.vFCP, i.bcFCPST, i.pFCPST, i.vFCPST,\n"
                       "  ROUND(i.subTotal + i.valFrete + i.valSeguro + i.valOutrasDespesas - i.valDesconto, 2) AS "
                       "total\n"
                       "FROM itens i\n"
                       "JOIN produtos p ON p.idProduto = i.idProduto\n"
                       "JOIN movimentacao m ON m.idMovimentacao = i.idMovimentacao\n"
                       "LEFT JOIN cfops c ON c.codCfop = i.codCfop\n"
                       "WHERE " +
                       NotasNFM() + "\nORDER BY i.idItem");
  Parametros(itens);
  itens.Open();
  db::TCamposConsulta c(itens);
  for (; !itens.Eof(); itens.Next()) {
    TItem t;
    t.idItem = c["idItem"].AsInt64();
    t.idProduto = c["idProduto"].AsInt64();
    t.modoMov = c["modoMov"].AsString();
    t.uf = c["uf"].AsString();
    t.docProprio = c["docProprio"].AsString();
    t.tpNota = c["tpNota"].AsString();
    t.un = c["un"].AsString();
    t.nome = c["nome"].AsString();
    t.codCfop = c["codCfop"].AsString();
    t.origem = c["origem"].AsString();
    t.cstICMS = c["cstICMS"].AsString();
    t.cstCOFINS = c["cstCOFINS"].AsString();
    t.cstPIS = c["cstPIS"].AsString();
    t.idNatReceitaPIS = c["idNatReceitaPIS"].AsString();
    t.idNatReceitaCOFINS = c["idNatReceitaCOFINS"].AsString();
    t.natComtribuicaoEstPIS = c["natComtribuicaoEstPIS"].AsString();
    t.natCreditoEstPIS = c["natCreditoEstPIS"].AsString();
    t.natComtribuicaoEstCOFINS = c["natComtribuicaoEstCOFINS"].AsString();
    t.natCreditoEstCOFINS = c["natCreditoEstCOFINS"].AsString();
    t.devolucao = c["Devolucao"].AsString() == "S";
    t.qtde = c["qtde"].AsCurrency();
    t.subTotal = c["subTotal"].AsCurrency();
    t.bcICMS = c["bcICMS"].AsCurrency();
    t.pICMS = c["pICMS"].AsCurrency();
    t.bcICMSST = c["bcICMSST"].AsCurrency();
    t.vICMSST = c["vICMSST"].AsCurrency();
    t.pICMSST = c["pICMSST"].AsCurrency();
    t.valFrete = c["valFrete"].AsCurrency();
    t.valSeguro = c["valSeguro"].AsCurrency();
    t.vIPI = c["vIPI"].AsCurrency();
    t.valDesconto = c["valDesconto"].AsCurrency();
    t.valOutrasDespesas = c["valOutrasDespesas"].AsCurrency();
    t.bcFCP = c["bcFCP"].AsCurrency();
    t.pFCP = c["pFCP"].AsCurrency();
    t.vFCP = c["vFCP"].AsCurrency();
    t.bcFCPST = c["bcFCPST"].AsCurrency();
    t.pFCPST = c["pFCPST"].AsCurrency();
    t.vFCPST = c["vFCPST"].AsCurrency();
    // A null term leaves the total null, written as 0.00.
    t.total = c["total"].AsCurrency();
    fItens[c["idMovimentacao"].AsInt64()].push_back(std::move(t));
  }

  // The base sums the rows that carry ICMS, so it never depends on which row of a group the server reads.
  // One rate and one situation per line, so that each line's base times its rate is its ICMS.
  std::string grupo = "i.idMovimentacao, i.codCfop, i.pICMS";
  grupo += normal ? ", " + cst.origem + ", " + cst.cstICMS : ", " + cst.cstCOFINS + ", " + cst.cstPIS;
  db::TQuery grupos(Conexao(),
                    "SELECT i.idMovimentacao, i.codCfop, i.pICMS, " + cst.Selecao() +
                        ", p.decreto29560,\n"
                        "  SUM(i.bcFCP) AS bcFCP, SUM(i.pFCP) AS pFCP, SUM(i.vFCP) AS vFCP, SUM(i.bcFCPST) AS "
                        "bcFCPST,\n"
                        "  SUM(i.pFCPST) AS pFCPST, SUM(i.vFCPST) AS vFCPST,\n"
                        "  COALESCE(SUM(i.vICMSST) + SUM(i.subTotal) + SUM(i.valFrete) + SUM(i.vIPI) + "
                        "SUM(i.valSeguro)\n"
                        "    + SUM(i.valOutrasDespesas) - SUM(i.valDesconto), 0) AS valOperacao,\n"
                        "  COALESCE(SUM(i.vICMS), 0) AS valor,\n"
                        "  COALESCE(SUM(IF(i.vICMS > 0, i.bcICMS, 0)), 0) AS bcICMS\n"
                        "FROM itens i\n"
                        "JOIN produtos p ON p.idProduto = i.idProduto\n"
                        "JOIN movimentacao m ON m.idMovimentacao = i.idMovimentacao\n"
                        "WHERE " +
                        NotasNFM() + "\nGROUP BY " + grupo + "\nORDER BY " + grupo);
  Parametros(grupos);
  grupos.Open();
  db::TCamposConsulta g(grupos);
  for (; !grupos.Eof(); grupos.Next()) {
    TGrupo t;
    t.codCfop = g["codCfop"].AsString();
    t.origem = g["origem"].AsString();
    t.cstICMS = g["cstICMS"].AsString();
    t.cstCOFINS = g["cstCOFINS"].AsString();
    t.cstPIS = g["cstPIS"].AsString();
    t.decreto29560 = g["decreto29560"].AsString();
    t.pICMS = g["pICMS"].AsCurrency();
    t.bcFCP = g["bcFCP"].AsCurrency();
    t.pFCP = g["pFCP"].AsCurrency();
    t.vFCP = g["vFCP"].AsCurrency();
    t.bcFCPST = g["bcFCPST"].AsCurrency();
    t.pFCPST = g["pFCPST"].AsCurrency();
    t.vFCPST = g["vFCPST"].AsCurrency();
    t.valOperacao = g["valOperacao"].AsCurrency();
    t.valor = g["valor"].AsCurrency();
    t.bcICMS = g["bcICMS"].AsCurrency();
    fGrupos[g["idMovimentacao"].AsInt64()].push_back(std::move(t));
  }
}

void TNFM::Executar() {
  const bool normal = DadosEmpresa.CRT == 3;
  const bool doProduto = CstsDoProduto(Conexao());
  fVerificacao = std::make_unique<TVerificacaoTributos>(doProduto, ModoMovimentacao == "E");
  db::TQuery q(Conexao(),
               std::string("SELECT m.idMovimentacao, m.tpNota, m.stMov, ") + kModoNFM +
                   " AS modoMov, m.finNFe, m.especie,\n"
                   "  m.docProprio, m.serie, m.uf, m.numNF, m.dtEmissao, m.dtMovimentacao, m.idPessoa, m.totalBruto,\n"
                   "  m.valDesconto, m.valFrete, m.valSeguro, m.valOutrasDespesas, m.valICMSST, m.totalLiquido,\n"
                   "  m.bcICMSST, m.modFrete, m.chaveNFe, m.motivoCancelamento, m.idNatOp, m.hrMovimentacao,\n"
                   "  m.infAdFisco, m.infCpl, a.aidf, COALESCE(ct.parcelas, 0) AS parcelas,\n"
                   "  COALESCE(it.qtdeItens, 0) AS qtdeItens, it.bcCOFINS, it.bcPIS, it.vIPI, it.vFCPST\n"
                   "FROM movimentacao m\n"
                   "LEFT JOIN aidfs a ON a.idAidf = m.idAidf\n"
                   // Only the note's own instalments: other origins reuse the same numbers.
                   "LEFT JOIN (SELECT c.idOrigem, COUNT(*) AS parcelas FROM contas c WHERE c.tpOrigem = 'MOV'\n"
                   "           GROUP BY c.idOrigem) ct ON ct.idOrigem = m.idMovimentacao\n"
                   "LEFT JOIN (SELECT i.idMovimentacao, COUNT(*) AS qtdeItens, SUM(i.bcCOFINS) AS bcCOFINS,\n"
                   "             SUM(i.bcPIS) AS bcPIS, SUM(i.vIPI) AS vIPI, SUM(i.vFCPST) AS vFCPST\n"
                   "           FROM itens i GROUP BY i.idMovimentacao) it ON it.idMovimentacao = m.idMovimentacao\n"
                   "WHERE " +
                   NotasNFM() + "\nORDER BY m.modoMov, m.idMovimentacao");
  Parametros(q);
  q.Open();
  IniciarBarra(q.RecordCount());
  AbrirConsultas(doProduto, normal);
  TValidaChaveNFe validador{std::string()};

  db::TCamposConsulta c(q);
  for (; !q.Eof(); q.Next()) {
    const int64_t id = c["idMovimentacao"].AsInt64();
    const std::string modo = c["modoMov"].AsString(), stMov = c["stMov"].AsString();
    const std::string tpNota = c["tpNota"].AsString(), especie = c["especie"].AsString();
    const std::string docProprio = c["docProprio"].AsString(), chave = c["chaveNFe"].AsString();
    const std::string uf = c["uf"].AsString();
    const bool vigor = stMov == "E", nfe = UpperCase(tpNota) == "NFE", entrada = modo == "E";
    const TDateTime dtMov = c["dtMovimentacao"].AsDateTime(), dtEmi = c["dtEmissao"].AsDateTime();

    const std::string prefixo = "NFM " + modo + std::to_string(id);
    if (especie.empty()) Erros.push_back(prefixo + " Campo especie em branco");
    if (c["serie"].AsString().empty()) Erros.push_back(prefixo + " Campo serie em branco");
    if (c["numNF"].IsNull()) Erros.push_back(prefixo + " Campo número em branco");
    if (especie == "NFe" && chave.empty()) Erros.push_back(prefixo + " Falta a Chave da NFe");
    if (c["idPessoa"].IsNull()) Erros.push_back(prefixo + " Sem Emitente\\Destinatario");
    if (Dia(dtMov) < Dia(dtEmi)) Erros.push_back(prefixo + " Data da emissão posterior a data de movimentação");
    if (nfe) {
      validador.SetChaveNFe(chave);
      const TReturnBoolean r = validador.GetResultado();
      if (!r.Value) Erros.push_back("NFM" + modo + std::to_string(id) + r.Mensage);
    }

    auto valor = [&](const char* campo, bool informar = true) {
      return GetStrValor(2, vigor && informar, c[campo].AsCurrency());
    };
    const Currency zero;
    const int64_t idPessoa = c["idPessoa"].AsInt64();
    std::string linha = "NFM";
    linha.reserve(400);
    linha += GetStrTexto(Estabelecimento) + GetStrTexto(modo) + GetStrTexto(UpperCaseUtf8(especie)) +
             GetStrTexto(docProprio) + GetStrTexto(c["aidf"].AsString(), !nfe) + GetStrTexto(c["serie"].AsString()) +
             "|" + GetStrInteiro(!c["numNF"].IsNull(), c["numNF"].AsInt64()) + "||" +
             GetStrData("yyyymmdd", true, dtEmi) + GetStrTexto(vigor ? "0" : "1", modo == "S") +
             GetStrData("yyyymmdd", vigor, dtMov) + GetStrInteiro(vigor && idPessoa >= 1, idPessoa) +
             GetStrTexto("N", vigor) + std::string(9, '|');
    linha += valor("totalBruto") + valor("valFrete") + valor("valSeguro") + valor("valOutrasDespesas") +
             GetStrValor(2, vigor, zero) + GetStrValor(2, vigor, Currency::FromRaw(9900)) + valor("vIPI") +
             valor("valICMSST") + GetStrValor(2, vigor, zero) + valor("valDesconto") + valor("totalLiquido") +
             GetStrInteiro(vigor, c["qtdeItens"].AsInt64());
    for (int i = 37; i <= 39; ++i) linha += GetStrTexto("N", vigor);
    linha += GetStrValor(2, vigor, zero) + valor("bcICMSST", entrada || c["bcICMSST"].AsCurrency() > zero) +
             GetStrValor(2, vigor, zero) + GetStrTexto("N", vigor) + "|||" +
             GetStrTexto(c["modFrete"].AsInt64() == 0 ? "R" : "D", vigor) +
             GetStrTexto(c["parcelas"].AsInt64() > 0 ? "P" : "V", vigor) + "||" + valor("bcCOFINS") + valor("bcPIS");
    for (int i = 53; i <= 61; ++i) linha += GetStrValor(2, vigor, zero);
    const std::string observacao = Observacoes(c["infAdFisco"].AsString(), c["infCpl"].AsString());
    linha += GetStrValor(2, vigor && !entrada, zero) + GetStrTexto("N", vigor) + GetStrTexto(observacao, vigor) +
             GetStrValor(2, vigor && !entrada, zero) + GetStrTexto(chave, nfe) + GetStrValor(2, vigor, zero) +
             GetStrValor(2, vigor, zero) + GetStrTexto(c["motivoCancelamento"].AsString(), !vigor) +
             GetStrInteiro(vigor && docProprio == "S" && !c["idNatOp"].IsNull(), c["idNatOp"].AsInt64()) + "||" +
             GetStrData("hh:nn:ss", vigor, c["hrMovimentacao"].AsDateTime()) + std::string(5, '|') +
             GetStrTexto(modo == "S" ? "S" : "N") + GetStrTexto("2") + std::string(5, '|') + GetStrTexto("0") + "|" +
             GetStrData("yyyymmdd", vigor && c["finNFe"].AsInt64() == 1, dtMov) + valor("vFCPST") + "|";
    Add(std::move(linha));

    if (vigor) {
      GerarPNM(id, normal);
      GerarINM(id, docProprio, entrada, uf, tpNota, normal);
    }
    Passo();
  }
}

void TNFM::GerarPNM(int64_t idMovimentacao, bool normal) {
  const auto achados = fItens.find(idMovimentacao);
  if (achados == fItens.end()) return;
  const Currency zero;
  const bool lucroReal = DadosEmpresa.Lucro == "R";
  const bool decreto = DadosEmpresa.Decreto29560;
  try {
    for (const TItem& i : achados->second) {
      const size_t avisos = fVerificacao->Avisos().size();
      fVerificacao->Conferir({idMovimentacao, i.idItem, i.idProduto, i.nome, i.cstICMS, i.cstPIS, i.cstCOFINS});
      Erros.insert(Erros.end(), fVerificacao->Avisos().begin() + static_cast<std::ptrdiff_t>(avisos),
                   fVerificacao->Avisos().end());

      const bool entrada = i.modoMov == "E";
      const int64_t origem = OrigemInteira(i.origem), codigo = InteiroOuZero(i.cstICMS);
      const int parte = ParteCst(i.cstICMS);
      const int64_t cofins = InteiroOuZero(i.cstCOFINS), pis = InteiroOuZero(i.cstPIS);
      // The revenue natures test a code that is no number as -1.
      const int64_t cofinsNat = InteiroOu(i.cstCOFINS, -1), pisNat = InteiroOu(i.cstPIS, -1);
      const bool icms = entrada || (i.bcICMS > zero && i.pICMS > zero);
      const bool st = entrada || (i.bcICMS > zero && i.pICMS > zero && i.bcICMSST > zero);
      const bool cstsPisCofins = !entrada || (normal && lucroReal);
      const bool fcp = CondicaoFCP(entrada, i.docProprio, i.uf, i.tpNota, i.cstICMS);

      std::string linha = "PNM";
      linha.reserve(500);
      linha += GetStrInteiro(true, i.idProduto) + GetStrTexto(i.codCfop) + "|" +
               GetStrInteiro(entrada || normal, origem) + GetStrTexto(ConverterCstIcms(codigo), entrada || normal) +
               GetStrTexto(i.un) + GetStrValor(2, true, i.qtde) + GetStrValor(2, true, i.subTotal) +
               GetStrValor(2, true, entrada ? i.vIPI : zero) + GetStrTexto(TipoTributacaoIcms(parte)) +
               GetStrValor(2, icms, i.bcICMS) + GetStrValor(2, icms, i.pICMS) + GetStrValor(2, st, i.bcICMSST) +
               GetStrValor(2, st, i.vICMSST) + GetStrTexto("0") + GetStrTexto("1");
      for (int f = 17; f <= 20; ++f) linha += GetStrValor(2, true, zero);
      for (int f = 21; f <= 30; ++f) linha += GetStrValor(2, entrada, zero);
      linha += GetStrTexto("3");
      for (int f = 32; f <= 34; ++f) linha += GetStrValor(2, true, zero);
      linha +=
          GetStrTexto(entrada ? "49" : "99") + GetStrTexto(i.cstCOFINS, cstsPisCofins) +
          GetStrTexto(i.cstPIS, cstsPisCofins) + GetStrValor(2, cofins != 7 && cofins != 8 && cofins != 49, i.total) +
          GetStrValor(2, pis != 7 && pis != 8 && pis != 49, i.total) + GetStrValor(2, true, i.valFrete) +
          GetStrValor(2, true, i.valSeguro) + GetStrValor(2, true, i.valDesconto) + GetStrValor(2, true, i.total) +
          GetStrInteiro(!entrada && normal && cofinsNat >= 2 && cofinsNat <= 9, InteiroOuZero(i.idNatReceitaCOFINS)) +
          GetStrInteiro(!entrada && normal && pisNat >= 2 && pisNat <= 9, InteiroOuZero(i.idNatReceitaPIS)) + "||" +
          GetStrInteiro(parte < 10, origem) + GetStrInteiro(parte < 10, codigo) + GetStrTexto("1") + "|||" +
          GetStrTexto("1") + std::string(6, '|') + GetStrValor(2, true, i.valOutrasDespesas) + "|" + GetStrTexto("0") +
          GetStrTexto(i.natComtribuicaoEstCOFINS, normal && entrada && (cofins == 98 || cofins == 99) && i.devolucao) +
          GetStrTexto(i.natComtribuicaoEstPIS, normal && entrada && (pis == 98 || pis == 99) && i.devolucao) +
          GetStrTexto(i.natCreditoEstCOFINS, normal && !entrada && cofins == 49 && i.devolucao) +
          GetStrTexto(i.natCreditoEstPIS, normal && !entrada && pis == 49 && i.devolucao) + "|" +
          GetStrLogico(EhCfopEntradaCombustivel(i.codCfop), entrada) + "|" + GetStrValor(2, true, zero) +
          std::string(8, '|') + GetStrLogico(decreto) + "|||" + GetStrValor(2, fcp, i.bcFCP) +
          GetStrValor(2, fcp, i.pFCP) + GetStrValor(2, fcp, i.vFCP) + GetStrValor(2, fcp, i.bcFCPST) +
          GetStrValor(2, fcp, i.pFCPST) + GetStrValor(2, fcp, i.vFCPST) + GetStrTexto("N") + std::string(32, '|');
      Add(std::move(linha));
    }
  } catch (const std::exception& e) {
    Erros.push_back(std::string("PNM: ") + e.what());
  }
}

void TNFM::GerarINM(int64_t idMovimentacao, const std::string& docProprio, bool entrada, const std::string& uf,
                    const std::string& tpNota, bool normal) {
  const auto achados = fGrupos.find(idMovimentacao);
  if (achados == fGrupos.end()) return;
  const Currency zero;
  try {
    for (const TGrupo& g : achados->second) {
      const int64_t origem = OrigemInteira(g.origem), codigo = InteiroOuZero(g.cstICMS);
      const bool fcp = CondicaoFCP(entrada, docProprio, uf, tpNota, g.cstICMS);
      Currency outras = g.valOperacao;
      if (g.bcICMS != zero) outras = g.valOperacao > g.bcICMS ? g.valOperacao - g.bcICMS : zero;
      std::string linha = "INM";
      linha.reserve(200);
      linha += GetStrValor(2, true, g.valOperacao) + GetStrTexto(uf) + GetStrTexto(g.codCfop) + "|" +
               GetStrValor(2, true, g.bcICMS) + GetStrValor(2, true, g.pICMS) + GetStrValor(2, true, g.valor) +
               GetStrZeros(2, true, 0) + GetStrValor(2, true, outras);
      for (int f = 10; f <= 13; ++f) linha += GetStrValor(2, true, zero);
      linha += GetStrLogico(EhCfopSaidaST(g.codCfop), !normal) + "|||" + GetStrInteiro(true, origem) +
               GetStrTexto(ConverterCstIcms(codigo)) + GetStrInteiro(!normal, origem) + GetStrInteiro(!normal, codigo) +
               "|" + GetStrLogico(InteiroOuZero(g.cstCOFINS) == 4, !normal) +
               GetStrLogico(InteiroOuZero(g.cstPIS) == 4, !normal) + GetStrLogico(g.decreto29560 == "S") + "|" +
               GetStrValor(2, fcp, g.bcFCP) + GetStrValor(2, fcp, g.pFCP) + GetStrValor(2, fcp, g.vFCP) +
               GetStrValor(2, fcp, g.bcFCPST) + GetStrValor(2, fcp, g.pFCPST) + GetStrValor(2, fcp, g.vFCPST) +
               GetStrTexto("00");
      Add(std::move(linha));
    }
  } catch (const std::exception& e) {
    Erros.push_back(std::string("INM: ") + e.what());
  }
}

}  // namespace fortes
