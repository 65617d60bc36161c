/*
 * Decides whether a sale shares its ICMS between two states and works out the amounts.
 * NotaComPartilha combines three tests on the buyer, ItemComPartilha then filters the single
 * items, and Valores computes one item from its base and rates. The functions keep no state of
 * their own, but the buyer tests compare with the global DadosEmpresa, which must be loaded first.
 */
#include "emission/partilha_icms.h"

#include <initializer_list>

#include "base/empresa.h"
#include "base/text_routines.h"
#include "base/validation.h"
#include "platform/rtl/text.h"

namespace partilha {

namespace {

bool Em(const std::string& valor, std::initializer_list<const char*> lista) {
  for (const char* v : lista)
    if (valor == v) return true;
  return false;
}

// Fuels that still take the destination state's share on a sale to a final consumer in another state.
bool AnpComPartilha(int codigo) {
  struct TFaixa {
    int de, ate;
  };
  for (const TFaixa& f : {TFaixa{220101001, 220101006}, TFaixa{560101001, 560101001}, TFaixa{810101001, 810101003},
                          TFaixa{810102001, 810102004}, TFaixa{820101001, 820101001}, TFaixa{820101010, 820101010}})
    if (codigo >= f.de && codigo <= f.ate) return true;
  return false;
}

}  // namespace

// The state is compared by the first two digits of the city code: "3550308" against "3304557" is
// 35 against 33, hence interstate. The "EX" test comes last and excludes buyers abroad.
bool Interestadual(const TDestinatario& d) {
  if (d.nfce || Esquerda(d.codCidade, 2) == Esquerda(DadosEmpresa.CodCidade, 2)) return false;
  return UpperCase(d.uf) != "EX";
}

bool ConsumidorFinal(const TDestinatario& d) {
  if (d.nfce || RemoverCaracteresEspeciais(d.rgIe).empty()) return true;
  // Eleven characters mean a CPF: a person with a state registration remains a final consumer
  // unless that registration is valid for the state.
  if (RemoverCaracteresEspeciais(d.cpfCnpj).size() == 11)
    return !ValidarIE(SomenteNumeros(d.rgIe), UpperCase(d.uf));
  return false;
}

// The first matching rule wins, so the order matters. A valid CNPJ without registration and
// without retained ST, in another state than the issuer's, is no contributor in SP but exempt in
// PR.
TIndicadorIE IndicadorIE(const TDestinatario& d) {
  const std::string uf = UpperCase(d.uf);
  if (d.nfce) return TIndicadorIE::naoContribuinte;
  if (!Trim(d.rgIe).empty() && Trim(d.rgIe) != "ISENTO") return TIndicadorIE::contribuinte;
  if (!ValidarCNPJ(SomenteNumeros(d.cpfCnpj))) return TIndicadorIE::naoContribuinte;
  if (d.valICMSST != Currency()) return TIndicadorIE::isento;
  if (uf == UpperCase(DadosEmpresa.UF)) return TIndicadorIE::naoContribuinte;
  // The states that take a company without IE as no contributor.
  return Em(uf, {"AM", "BA", "CE", "GO", "MG", "MS", "MT", "PA", "PE", "RN", "SE", "SP"})
             ? TIndicadorIE::naoContribuinte
             : TIndicadorIE::isento;
}

bool NotaComPartilha(const TDestinatario& d) {
  return Interestadual(d) && ConsumidorFinal(d) && IndicadorIE(d) == TIndicadorIE::naoContribuinte;
}

bool ItemComPartilha(int cfop, int anp, bool semIcms) {
  // Code 0 skips the fuel test. Code 220101003 lies inside a listed range and passes; 220101007
  // lies in none and takes the item out.
  return !(anp != 0 && !AnpComPartilha(anp)) && cfop != 6552 && cfop != 6922 && cfop != 6929 && !semIcms;
}

bool CstSemIcms(const std::string& cst) {
  const std::string c = Trim(cst);
  // Checking for one to three digits keeps std::stoi from throwing. "040" reads as 40 and is
  // compared as "40" without its origin digit; "300" goes on to the CSOSN list.
  const bool numero = !c.empty() && c.size() <= 3 && c.find_first_not_of("0123456789") == std::string::npos;
  if (numero && std::stoi(c) < 100) return c.size() > 1 && Em(c.substr(1), {"40", "41"});
  return Em(c, {"103", "300", "400"});
}

// SP to BA gives 7, BA to SP gives 12. A sale inside one state also gets a rate, so the caller
// must have tested for interstate first.
Currency AliquotaInterestadual(const std::string& ufEmit, const std::string& ufDest) {
  const bool origem = Em(UpperCase(ufEmit), {"MG", "PR", "RJ", "RS", "SC", "SP"});
  const bool destino = Em(UpperCase(ufDest), {"AC", "AM", "AP", "PA", "RO", "RR", "TO", "AL", "BA", "CE", "MA", "PB",
                                               "PE", "PI", "RN", "SE", "GO", "MS", "MT", "DF", "ES"});
  return origem && destino ? Currency(7) : Currency(12);
}

Currency PartilhaDoAno(int ano) {
  switch (ano) {
    case 2015: return Currency(20);
    case 2016: return Currency(40);
    case 2017: return Currency(60);
    case 2018: return Currency(80);
    default: return Currency(100);
  }
}

// Base 1000, fund 2 %, destination rate 18 %, SP to BA in 2016: the difference is 18 - 7 = 11 %,
// or 110; the destination gets 40 %, 44, the origin 66, and the fund 20. Without a destination
// rate both shares stay zero, but the fund is still computed.
TValores Valores(Currency base, Currency pFCPUFDest, Currency pICMSUFDest, const std::string& ufEmit,
                 const std::string& ufDest, int ano) {
  TValores v;
  v.pICMSInter = AliquotaInterestadual(ufEmit, ufDest);
  v.pICMSInterPart = PartilhaDoAno(ano);
  const long double bc = base.ToLongDouble();
  const long double parte = v.pICMSInterPart.ToLongDouble();
  v.vFCPUFDest = Currency::FromLongDouble(pFCPUFDest.ToLongDouble() / 100 * bc);
  if (pICMSUFDest > Currency()) {
    const long double diferenca = (pICMSUFDest - v.pICMSInter).ToLongDouble() / 100 * bc;
    v.vICMSUFDest = Currency::FromLongDouble(diferenca * parte / 100);
    v.vICMSUFRemet = Currency::FromLongDouble(diferenca * (100 - parte) / 100);
  }
  return v;
}

}  // namespace partilha
