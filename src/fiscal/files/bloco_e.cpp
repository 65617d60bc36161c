#include "fiscal/files/bloco_e.h"

#include <algorithm>
#include <vector>

#include "base/empresa.h"
#include "fiscal/files/leiaute_efd.h"
#include "platform/db/query.h"

namespace efd {

namespace {

const Currency kZero;

// Items of the period's movements of goods.
const char* const kItensDoPeriodo =
    "FROM itens i\n"
    "JOIN movimentacao m ON m.idMovimentacao = i.idMovimentacao\n"
    "WHERE m.modoMov <> '-'\n"
    "  AND m.dtMovimentacao BETWEEN :inicio AND :fim\n";

// Own exits with ICMS, the ones the obligation falls due from.
const char* const kSaidasComIcms =
    "i.vICMS > 0 AND i.bcICMS > 0 AND i.cancelado = 'N' AND m.modoMov = 'S' AND m.stMov = 'E'";

// Exits with retained ST of one state.
const char* const kSaidasComSt =
    "m.tpNota = 'NFe' AND m.modoMov = 'S' AND m.stMov = 'E' AND m.uf = :uf AND i.cancelado = 'N'\n"
    "  AND LEFT(i.codCfop, 1) IN ('5', '6') AND i.bcICMSST > 0";

}  // namespace

void TBlocoE::GerarRegistros() {
  Passo("E100");
  GerarE100();
  Passo("E110");
  GerarE110();
  Passo("E200");
  GerarE200();
}

std::vector<TBlocoE::TApuracao> TBlocoE::Apurar(const std::string& coluna, const std::vector<std::string>& condicoes,
                                                const std::string& uf) {
  std::string colunas, alguma;
  for (const std::string& c : condicoes) {
    colunas += std::string(colunas.empty() ? "" : ",\n  ") + "IFNULL(SUM(IF(" + c + ", i." + coluna +
               ", 0)), 0), MIN(IF(" + c + ", m.dtMovimentacao, NULL))";
    alguma += std::string(alguma.empty() ? "" : " OR ") + "(" + c + ")";
  }
  db::TQuery q(Conector(), "SELECT " + colunas + "\n" + kItensDoPeriodo + "  AND (" + alguma + ")");
  q.ParamByName("inicio") = Variant::Date(DataInicio);
  q.ParamByName("fim") = Variant::Date(DataFim);
  if (q.FindParam("uf")) q.ParamByName("uf") = Variant(uf);
  q.Open();
  std::vector<TApuracao> r;
  for (int k = 0; k + 1 < q.FieldCount(); k += 2)
    r.push_back({q.Field(k).AsCurrency(), q.Field(k + 1).IsNull() ? 0 : q.Field(k + 1).AsDateTime()});
  return r;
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
  // A CFOP 1605 counts only as a debit, a 5605 only as a credit.
  // The debits, the credits and the first exit with ICMS (E116's) in one pass over the month's items.
  const std::vector<TApuracao> a = Apurar(
      "vICMS", {"i.cancelado = 'N' AND m.modoMov = 'S' AND m.stMov = 'E'\n"
                "  AND ((LEFT(i.codCfop, 1) IN ('5', '6', '7') AND i.codCfop <> '5605') OR i.codCfop = '1605')",
                "i.cancelado = 'N' AND m.modoMov = 'E' AND m.stMov = 'E'\n"
                "  AND ((LEFT(i.codCfop, 1) IN ('1', '2', '3') AND i.codCfop <> '1605') OR i.codCfop = '5605')",
                kSaidasComIcms});
  // The operation's poverty fund is in the analytic groups' ICMS, so the balance counts it as they do.
  Currency debitos = a[0].soma, creditos = a[1].soma;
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
  GerarE116(apurado, a[2].primeira);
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
  // The ST retained and the first exit that retains any (E250's) in one statement.
  const std::vector<TApuracao> a =
      Apurar("vICMSST", {kSaidasComSt, std::string(kSaidasComSt) + " AND i.vICMSST > 0"}, uf);
  const Currency retido = a[0].soma + fcpRetido;
  const Currency saldo = retido - creditos;
  const Currency transportar = saldo < kZero ? -saldo : kZero;
  const Currency devido = saldo > kZero ? saldo : kZero;
  auto v = [](Currency c) { return GetStrEFD(c, 2); };
  Add("|E210|" + std::string(retido > kZero ? "1" : "0") + "|" + v(kZero) + v(kZero) + v(kZero) + v(creditos) +
      v(kZero) + v(retido) + v(kZero) + v(kZero) + v(devido) + v(kZero) + v(devido) + v(transportar) + v(kZero));
  if (devido > kZero) GerarE250(uf, devido, a[1].primeira);
}

void TBlocoE::GerarE250(const std::string& uf, Currency stRecolher, TDateTime primeira) {
  Add("|E250|" + GetStrEFD(CodigoObrigacaoST(uf == DadosEmpresa.UF)) + GetStrEFD(stRecolher, 2) +
      GetStrEFD(Vencimento(primeira, DadosEmpresa.DiaPagamentoICMS), "ddmmyyyy") + GetStrEFD(CodigoReceita()) +
      "||||" + GetStrEFD(primeira, "mmyyyy"));
}

}  // namespace efd
