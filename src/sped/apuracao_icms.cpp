/*
 * Sums groups of items into the period's debits, credits and per-state retained ST. The CFOP and
 * direction pick the balance side; exits then go on to the earliest ICMS day and, for NF-e, to the
 * state's ST. State names pass through one key on both writing and reading, so "ce " and "CE"
 * share a total.
 */
#include "sped/apuracao_icms.h"

namespace efd {

namespace {

// The earlier of two days, where 0 is none.
TDateTime Primeira(TDateTime atual, TDateTime dia) {
  // A day of 0 must not win as the smallest number.
  if (dia <= 0) return atual;
  return atual <= 0 || dia < atual ? dia : atual;
}

}  // namespace

TApuracaoCfop ApuracaoDoCfop(bool entrada, std::string_view cfop) {
  std::string_view c = cfop;
  while (!c.empty() && c.back() == ' ') c.remove_suffix(1);
  const char d = c.empty() ? ' ' : c[0];
  // An exit with 5102 is a debit, one with 5605 counts nowhere.
  if (!entrada && (((d == '5' || d == '6' || d == '7') && c != "5605") || c == "1605")) return TApuracaoCfop::debito;
  if (entrada && (((d == '1' || d == '2' || d == '3') && c != "1605") || c == "5605")) return TApuracaoCfop::credito;
  return TApuracaoCfop::nenhuma;
}

void TApuracaoIcms::Somar(const TItensApurados& itens) {
  switch (ApuracaoDoCfop(itens.entrada, itens.cfop)) {
    case TApuracaoCfop::debito: fDebitos += itens.icms; break;
    case TApuracaoCfop::credito: fCreditos += itens.icms; break;
    case TApuracaoCfop::nenhuma: break;
  }
  // Entries stop here: the first day and the retained ST belong to exits.
  if (itens.entrada) return;
  fPrimeiraIcms = Primeira(fPrimeiraIcms, itens.primeiraIcms);
  if (!itens.nfe || itens.cfop.empty() || (itens.cfop[0] != '5' && itens.cfop[0] != '6')) return;
  // Avoids creating a state entry for items without ST.
  if (itens.st == Currency() && itens.primeiraSt <= 0) return;
  fEstados[Chave(itens.uf)].retido += itens.st;
}

std::string TApuracaoIcms::Chave(std::string_view uf) {
  std::string c(uf);
  while (!c.empty() && c.back() == ' ') c.pop_back();
  for (char& l : c)
    if (l >= 'a' && l <= 'z') l = static_cast<char>(l - 'a' + 'A');
  return c;
}

Currency TApuracaoIcms::StRetido(const std::string& uf) const {
  // Looks up without inserting, so asking for an unknown state leaves the map unchanged.
  const auto e = fEstados.find(Chave(uf));
  return e == fEstados.end() ? Currency() : e->second.retido;
}

std::vector<std::string> TApuracaoIcms::EstadosComSt() const {
  std::vector<std::string> estados;
  for (const auto& [uf, e] : fEstados)
    if (e.retido > Currency()) estados.push_back(uf);
  return estados;
}


}  // namespace efd
