// The freight transport notes that the company took in, one CTC line each.
#include "accounting/registros_familias.h"
#include "base/empresa.h"
#include "platform/db/query.h"
#include "registry/correcoes.h"

namespace fortes {

namespace {

// Each '|' opens one field of the line, so Vazios(12) leaves twelve positions empty. A negative
// count would turn into a huge size_t and make std::string throw.
std::string Vazios(int n) { return std::string(static_cast<size_t>(n), '|'); }

}  // namespace

// Each row of the period, both end dates included, gives one line whether or not its total adds
// up.
void TCTC::Executar() {
  // SUBSTRING counts from 1: a codCidadeColeta of 2304400 gives 04400, and a cstICMS of 060 gives
  // 60 as cstB.
  db::TQuery q(Conexao(),
               "SELECT idConhecimentoTransporte, operacao, especie, serie, subserie, numero, dtEmissao, dtEntrada,\n"
               "  frete, remetente, cfop, valorTotal, cstICMS, bCalcICMS, pAliquICMS, vICMS, vIsentas, vOutras,\n"
               "  ufColeta, SUBSTRING(codCidadeColeta, 3) AS codCidadeColeta, difAliquotas, bCalcDifAliq,\n"
               "  aliqOrigem, aliqInterna, obs, fatura, SUBSTRING(cstICMS, 2, 2) AS cstB, chaveAcesso,\n"
               "  codInfComplementar, bCalcCOFINSPISNCum, cstPIS, idNatReceitaPIS, natReceitaPIS, cstCOFINS,\n"
               "  idNatReceitaCOFINS, natReceitaCOFINS, cstCredCOFINSPIS, natFrete, natCredito, codIndContPrev\n"
               "FROM conhecimento_transporte\n"
               "WHERE dtEntrada BETWEEN :inicio AND :fim");
  q.ParamByName("inicio") = Variant::Date(DtInicio);
  q.ParamByName("fim") = Variant::Date(DataFim);
  q.Open();
  IniciarBarra(q.RecordCount());
  // The flag chooses which tax codes are informed: with CRT 3 the two-digit cstB, cstPIS and
  // cstCOFINS, otherwise the whole cstICMS near the end of the line.
  const bool normal = DadosEmpresa.CRT == 3;
  for (; !q.Eof(); q.Next()) {
    auto t = [&](const char* campo, bool informar = true) {
      return GetStrTexto(q.FieldByName(campo).AsString(), informar);
    };
    auto v = [&](const char* campo) { return GetStrValor(2, true, q.FieldByName(campo).AsCurrency()); };
    // The three parts must add up to the total exactly, with no tolerance: 80.00 + 15.00 + 5.00
    // matches 100.00, and a cent of difference is reported.
    const Currency soma = q.FieldByName("bCalcICMS").AsCurrency() + q.FieldByName("vIsentas").AsCurrency() +
                          q.FieldByName("vOutras").AsCurrency();
    if (q.FieldByName("valorTotal").AsCurrency() != soma)
      Erros.push_back(TCorrecao::GetMsg("CTC", "Valor Total difere da Base de Cálculo, Isentas e Outras",
                                        TTelas::conhecimentoTransportes, TCampos::valorTotal,
                                        q.FieldByName("idConhecimentoTransporte").AsString(), ""));
    // Fields are told apart by position alone, so each Vazios count is part of the layout: adding
    // or dropping one pipe shifts everything after it.
    Add("CTC" + GetStrTexto(Estabelecimento) + GetStrTexto("E") + t("especie") + Vazios(1) + t("serie") +
        t("subserie") + t("numero") + Vazios(1) + CampoData(q, "dtEmissao") + Vazios(1) + CampoData(q, "dtEntrada") +
        t("frete") + t("remetente") + Vazios(1) + t("cfop") + v("valorTotal") + v("bCalcICMS") + v("pAliquICMS") +
        v("vICMS") + v("vIsentas") + v("vOutras") + t("ufColeta") + t("codCidadeColeta") + Vazios(12) +
        t("difAliquotas") + v("bCalcDifAliq") + v("aliqOrigem") + v("aliqInterna") + Vazios(12) + t("obs") +
        t("fatura") + t("cstB", normal) + t("chaveAcesso") + t("codInfComplementar") + t("cstPIS", normal) +
        t("cstCOFINS", normal) + t("cstCredCOFINSPIS") + t("natFrete") + t("natCredito") + v("bCalcCOFINSPISNCum") +
        Vazios(1) + t("idNatReceitaCOFINS") + t("idNatReceitaPIS") + Vazios(3) + t("codIndContPrev") +
        t("cstICMS", !normal) + Vazios(45));
    Passo();
  }
}

}  // namespace fortes
