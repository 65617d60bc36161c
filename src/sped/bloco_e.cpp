#include "sped/bloco_e.h"

#include <algorithm>
#include <vector>

#include "base/empresa.h"
#include "platform/db/query.h"
#include "sped/consultas_efd.h"
#include "sped/leiaute_efd.h"

namespace efd {

namespace {

const Currency kZero;

// The items that stand of the period's effective entries and exits, by what the balance tells apart.
const char* const kItensApurados =
    "SELECT m.modoMov = 'E' AS entrada, IFNULL(m.tpNota = 'NFe', 0) AS nfe, m.uf, i.codCfop,\n"
    "  IFNULL(SUM(i.vICMS), 0) AS icms,\n"
    "  MIN(IF(i.vICMS > 0 AND i.bcICMS > 0, m.dtMovimentacao, NULL)) AS primeiraIcms,\n"
    "  IFNULL(SUM(IF(i.bcICMSST > 0, i.vICMSST, 0)), 0) AS st,\n"
    "  MIN(IF(i.vICMSST > 0 AND i.bcICMSST > 0, m.dtMovimentacao, NULL)) AS primeiraSt\n"
    "FROM itens i\n"
    "JOIN movimentacao m ON m.idMovimentacao = i.idMovimentacao\n"
    "WHERE m.modoMov IN ('S', 'E') AND m.stMov = 'E' AND i.cancelado = 'N'\n"
    "  AND m.dtMovimentacao BETWEEN :inicio AND :fim\n";

}  // namespace

void TBlocoE::GerarRegistros() {
  Apurar();
  Passo("E100");
  GerarE100();
  Passo("E110");
  GerarE110();
  Passo("E200");
  GerarE200();
}

void TBlocoE::Apurar() {
  fApuracao = ApuracaoNotas ? *ApuracaoNotas : TApuracaoIcms();
  const std::string outros =
      ApuracaoNotas ? "  AND NOT IFNULL(" + std::string(NotasDoBlocoC()) + ", 0)\n" : std::string();
  db::TQuery q(Conector(), std::string(kItensApurados) + outros + "GROUP BY 1, 2, m.uf, i.codCfop");
  Periodo(q, DataInicio, DataFim);
  for (q.Open(); !q.Eof(); q.Next()) {
    const std::string uf = q.Field(2).AsString(), cfop = q.Field(3).AsString();
    fApuracao.Somar({q.Field(0).AsInteger() != 0, q.Field(1).AsInteger() != 0, uf, cfop, q.Field(4).AsCurrency(),
                     q.Field(5).IsNull() ? 0 : q.Field(5).AsDateTime(), q.Field(6).AsCurrency(),
                     q.Field(7).IsNull() ? 0 : q.Field(7).AsDateTime()});
  }
}

std::string TBlocoE::CodigoReceita() const {
  return DadosEmpresa.CodigoReceita.empty() ? std::string("1210") : DadosEmpresa.CodigoReceita;
}

TDateTime TBlocoE::Vencimento(TDateTime data, int diaPagamento) {
  TDateParts d = DecodeDate(data);
  if (d.day >= diaPagamento) {
    if (++d.month > 12) {
      d.month = 1;
      ++d.year;
    }
  }
  const int dia = std::clamp(diaPagamento, 1, DaysInMonth(d.year, d.month));
  return EncodeDate(d.year, d.month, dia);
}

void TBlocoE::GerarE100() {
  Add("|E100|" + GetStrEFD(DataInicio, "ddmmyyyy") + GetStrEFD(DataFim, "ddmmyyyy"));
}

void TBlocoE::GerarE110() {
  // The operation's poverty fund is in the analytic groups' ICMS, so the balance counts it as they do.
  Currency debitos = fApuracao.Debitos(), creditos = fApuracao.Creditos();
  if (LstC190)
    for (const auto& c : *LstC190) {
      debitos += c->FcpDebitos;
      creditos += c->FcpCreditos;
    }
  const Currency saldo = debitos - creditos;
  const Currency apurado = saldo > kZero ? saldo : kZero;
  const Currency transportar = saldo > kZero ? kZero : -saldo;
  auto v = [](Currency c) { return GetStrEFD(c, 2); };
  Add("|E110|" + v(debitos) + v(kZero) + v(kZero) + v(kZero) + v(creditos) + v(kZero) + v(kZero) + v(kZero) +
      v(kZero) + v(apurado) + v(kZero) + v(apurado) + v(transportar) + v(kZero));
  GerarE116(apurado, fApuracao.PrimeiraSaidaIcms());
}

void TBlocoE::GerarE116(Currency icmsRecolher, TDateTime primeira) {
  if (primeira <= 0) return;
  Add("|E116|000|" + GetStrEFD(icmsRecolher, 2) +
      GetStrEFD(Vencimento(primeira, DadosEmpresa.DiaPagamentoICMS), "ddmmyyyy") + GetStrEFD(CodigoReceita()) +
      "||||" + GetStrEFD(primeira, "mmyyyy"));
}

void TBlocoE::GerarE200() {
  const std::string ufEmpresa = DadosEmpresa.UF;
  Add("|E200|" + GetStrEFD(ufEmpresa) + GetStrEFD(DataInicio, "ddmmyyyy") + GetStrEFD(DataFim, "ddmmyyyy"));
  GerarE210(ufEmpresa);
  db::TQuery q(Conector(),
               "SELECT uf\nFROM movimentacao\nWHERE dtMovimentacao BETWEEN :inicio AND :fim\n"
               "  AND valICMSST > 0\n  AND uf <> :uf\nGROUP BY uf\nORDER BY uf");
  q.ParamByName("inicio") = Variant::Date(DataInicio);
  q.ParamByName("fim") = Variant::Date(DataFim);
  q.ParamByName("uf") = Variant(ufEmpresa);
  std::vector<std::string> estados;
  for (q.Open(); !q.Eof(); q.Next()) estados.push_back(q.Field(0).AsString());
  for (const std::string& uf : estados) {
    Add("|E200|" + GetStrEFD(uf) + GetStrEFD(DataInicio, "ddmmyyyy") + GetStrEFD(DataFim, "ddmmyyyy"));
    GerarE210(uf);
  }
}

void TBlocoE::GerarE210(const std::string& uf) {
  // Credits: the ST of the entries' analytic groups. The ST the shop itself retains on its exits is a debit only,
  // so it is owed and paid through E250. The fund of the ST is in the groups' ST, so the retention includes it.
  Currency creditos, fcpRetido;
  if (LstC190)
    for (const auto& c : *LstC190)
      if (c->Uf == uf) {
        creditos += c->ValIcmsStEntradas;
        fcpRetido += c->FcpStRetido;
      }
  const Currency retido = fApuracao.StRetido(uf) + fcpRetido;
  const Currency saldo = retido - creditos;
  const Currency transportar = saldo < kZero ? -saldo : kZero;
  const Currency devido = saldo > kZero ? saldo : kZero;
  auto v = [](Currency c) { return GetStrEFD(c, 2); };
  Add("|E210|" + std::string(retido > kZero ? "1" : "0") + "|" + v(kZero) + v(kZero) + v(kZero) + v(creditos) +
      v(kZero) + v(retido) + v(kZero) + v(kZero) + v(devido) + v(kZero) + v(devido) + v(transportar) + v(kZero));
  if (devido > kZero) GerarE250(uf, devido, fApuracao.PrimeiraSaidaSt(uf));
}

void TBlocoE::GerarE250(const std::string& uf, Currency stRecolher, TDateTime primeira) {
  Add("|E250|" + GetStrEFD(CodigoObrigacaoST(uf == DadosEmpresa.UF)) + GetStrEFD(stRecolher, 2) +
      GetStrEFD(Vencimento(primeira, DadosEmpresa.DiaPagamentoICMS), "ddmmyyyy") + GetStrEFD(CodigoReceita()) +
      "||||" + GetStrEFD(primeira, "mmyyyy"));
}

}  // namespace efd
