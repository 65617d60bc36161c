#include "sped/bloco_e.h"

#include <algorithm>
#include <map>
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
  GerarE300();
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

TDateTime TBlocoE::Vencimento(TDateTime fim, int diaPagamento) {
  TDateParts d = DecodeDate(fim);
  if (++d.month > 12) {
    d.month = 1;
    ++d.year;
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
      GetStrEFD(Vencimento(DataFim, DadosEmpresa.DiaPagamentoICMS), "ddmmyyyy") + GetStrEFD(CodigoReceita()) +
      "||||" + GetStrEFD(DataInicio, "mmyyyy"));
}

void TBlocoE::GerarE200() {
  const std::string ufEmpresa = DadosEmpresa.UF;
  Add("|E200|" + GetStrEFD(ufEmpresa) + GetStrEFD(DataInicio, "ddmmyyyy") + GetStrEFD(DataFim, "ddmmyyyy"));
  GerarE210(ufEmpresa);
  // Another state has its period only where the file carries ST of it: the shop's retention on exits to it, or
  // the ST credit of a return or reimbursement from it.
  std::vector<std::string> estados = fApuracao.EstadosComSt();
  if (LstC190)
    for (const auto& c : *LstC190)
      if (c->StDevolucoes + c->StRessarcimentos > kZero) estados.push_back(TApuracaoIcms::Chave(c->Uf));
  std::sort(estados.begin(), estados.end());
  estados.erase(std::unique(estados.begin(), estados.end()), estados.end());
  for (const std::string& uf : estados) {
    if (uf.empty() || uf == TApuracaoIcms::Chave(ufEmpresa)) continue;
    Add("|E200|" + GetStrEFD(uf) + GetStrEFD(DataInicio, "ddmmyyyy") + GetStrEFD(DataFim, "ddmmyyyy"));
    GerarE210(uf);
  }
}

void TBlocoE::GerarE210(const std::string& uf) {
  // Credits: the ST of the returns of sales that retained it (field 04) and of its reimbursements (field 05). An
  // entry of goods bought with the ST retained gives none, and the ST the shop retains on its exits is a debit
  // only, owed and paid through E250. The fund of the ST is in the groups' ST, so the retention includes it.
  Currency devolucoes, ressarcimentos, fcpRetido;
  const std::string chave = TApuracaoIcms::Chave(uf);
  if (LstC190)
    for (const auto& c : *LstC190)
      if (TApuracaoIcms::Chave(c->Uf) == chave) {
        devolucoes += c->StDevolucoes;
        ressarcimentos += c->StRessarcimentos;
        fcpRetido += c->FcpStRetido;
      }
  const Currency retido = fApuracao.StRetido(uf) + fcpRetido;
  const Currency saldo = retido - devolucoes - ressarcimentos;
  const Currency transportar = saldo < kZero ? -saldo : kZero;
  const Currency devido = saldo > kZero ? saldo : kZero;
  auto v = [](Currency c) { return GetStrEFD(c, 2); };
  Add("|E210|" + std::string(retido > kZero || devolucoes + ressarcimentos > kZero ? "1" : "0") + "|" + v(kZero) +
      v(devolucoes) + v(ressarcimentos) + v(kZero) + v(kZero) + v(retido) + v(kZero) + v(kZero) + v(devido) +
      v(kZero) + v(devido) + v(transportar) + v(kZero));
  if (devido > kZero) GerarE250(uf, devido);
}

void TBlocoE::GerarE250(const std::string& uf, Currency stRecolher) {
  Add("|E250|" + GetStrEFD(CodigoObrigacaoST(uf == DadosEmpresa.UF)) + GetStrEFD(stRecolher, 2) +
      GetStrEFD(Vencimento(DataFim, DadosEmpresa.DiaPagamentoICMS), "ddmmyyyy") + GetStrEFD(CodigoReceita()) +
      "||||" + GetStrEFD(DataInicio, "mmyyyy"));
}

void TBlocoE::GerarE300() {
  if (!LstC190) return;
  // Per state: DIFAL debits and credits, fund debits and credits. The destination's share is the note's state's,
  // the origin's part the company's; a return (an entry) credits what its sale debited.
  struct TSaldos {
    Currency debDifal, credDifal, debFcp, credFcp;
  };
  std::map<std::string, TSaldos> estados;
  const std::string origem = TApuracaoIcms::Chave(DadosEmpresa.UF);
  for (const auto& c : *LstC190) {
    if (c->FcpUfDest <= kZero && c->IcmsUfDest <= kZero && c->IcmsUfRemet <= kZero) continue;
    if (c->FcpUfDest > kZero || c->IcmsUfDest > kZero) {
      TSaldos& d = estados[TApuracaoIcms::Chave(c->Uf)];
      (c->Entrada ? d.credDifal : d.debDifal) += c->IcmsUfDest;
      (c->Entrada ? d.credFcp : d.debFcp) += c->FcpUfDest;
    }
    if (c->IcmsUfRemet > kZero) {
      TSaldos& o = estados[origem];
      (c->Entrada ? o.credDifal : o.debDifal) += c->IcmsUfRemet;
    }
  }
  for (const auto& [uf, s] : estados) {
    Add("|E300|" + GetStrEFD(uf) + GetStrEFD(DataInicio, "ddmmyyyy") + GetStrEFD(DataFim, "ddmmyyyy"));
    GerarE310(uf, s.debDifal, s.credDifal, s.debFcp, s.credFcp);
  }
}

void TBlocoE::GerarE310(const std::string& uf, Currency debitosDifal, Currency creditosDifal, Currency debitosFcp,
                        Currency creditosFcp) {
  auto v = [](Currency c) { return GetStrEFD(c, 2); };
  // The balance of one tax: the amount owed (with nothing to deduct, also the amount to pay) and the credit
  // carried forward.
  auto saldo = [&](Currency debitos, Currency creditos) {
    const Currency s = debitos - creditos;
    const Currency devido = s > kZero ? s : kZero, transportar = s < kZero ? -s : kZero;
    return v(kZero) + v(debitos) + v(kZero) + v(creditos) + v(kZero) + v(devido) + v(kZero) + v(devido) +
           v(transportar) + v(kZero);
  };
  Add("|E310|1|" + saldo(debitosDifal, creditosDifal) + saldo(debitosFcp, creditosFcp));
  // The obligations: DIFAL (table 5.4's 000) and the fund (006), with the GNRE revenue codes of a payment by
  // period in the destination state, the company's own code for the origin state's part.
  const bool origem = uf == TApuracaoIcms::Chave(DadosEmpresa.UF);
  if (debitosDifal > creditosDifal) GerarE316("000", debitosDifal - creditosDifal, origem ? CodigoReceita() : "100110");
  if (debitosFcp > creditosFcp) GerarE316("006", debitosFcp - creditosFcp, "100137");
}

void TBlocoE::GerarE316(const std::string& codigo, Currency valor, const std::string& receita) {
  Add("|E316|" + GetStrEFD(codigo) + GetStrEFD(valor, 2) +
      GetStrEFD(Vencimento(DataFim, DadosEmpresa.DiaPagamentoICMS), "ddmmyyyy") + GetStrEFD(receita) + "||||" +
      GetStrEFD(DataInicio, "mmyyyy"));
}

}  // namespace efd
