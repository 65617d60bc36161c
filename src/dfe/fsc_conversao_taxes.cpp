/*
 * Converts the item tax enums to their layout codes and back, through one constexpr table of code
 * and value pairs per enum. Every ParaStr function hands its table to EnumeradoParaStr and the
 * matching StrPara function hands the same table to StrParaEnumerado, so both directions read the
 * same pairs. A new code therefore needs an enum value and a table entry, and no change in the
 * functions. The PIS and COFINS tables are built at compile time from one shared list of codes.
 */
#include "dfe/fsc_conversao_taxes.h"

#include <iterator>

#include "dfe/fsc_conversao_lookup.h"

namespace {

// Each pair names its value, so the codes need not be in numeric order: "49" is ipi49, whose
// ordinal is 1.
constexpr TParCodigo<TfscCstIpi> kCstIpi[] = {
    {"00", ipi00}, {"49", ipi49}, {"50", ipi50}, {"99", ipi99}, {"01", ipi01}, {"02", ipi02}, {"03", ipi03},
    {"04", ipi04}, {"05", ipi05}, {"51", ipi51}, {"52", ipi52}, {"53", ipi53}, {"54", ipi54}, {"55", ipi55}};
// PIS and COFINS share their 33 codes, and each value's ordinal is its code's position.
constexpr std::string_view kCodigosPisCofins[] = {
    "01", "02", "03", "04", "05", "06", "07", "08", "09", "49", "50", "51", "52", "53", "54", "55", "56",
    "60", "61", "62", "63", "64", "65", "66", "67", "70", "71", "72", "73", "74", "75", "98", "99"};

// The array is wrapped in a struct because a function cannot return a plain array, and
// ListaPisCofins has to return the whole table.
template <typename E>
struct TListaPisCofins {
  TParCodigo<E> pares[std::size(kCodigosPisCofins)];
};

// Pairs the code at position i with the enum value of ordinal i. For i = 9 the code is "49" and
// the value pis49 or cof49, since "01" to "09" take ordinals 0 to 8. A code inserted in the list
// without an enum value at the same place would shift every later pair.
template <typename E>
constexpr TListaPisCofins<E> ListaPisCofins() {
  TListaPisCofins<E> lista{};
  for (std::size_t i = 0; i < std::size(kCodigosPisCofins); ++i) {
    lista.pares[i] = {kCodigosPisCofins[i], static_cast<E>(i)};
  }
  return lista;
}

constexpr auto kCstPis = ListaPisCofins<TfscCstPis>();
constexpr auto kCstCofins = ListaPisCofins<TfscCstCofins>();
// The last index is 33 - 1 = 32 and must be pis99 and cof99, so a value added on one side only
// stops the build. Two codes swapped in the middle would still pass.
static_assert(kCstPis.pares[std::size(kCodigosPisCofins) - 1].valor == pis99);
static_assert(kCstCofins.pares[std::size(kCodigosPisCofins) - 1].valor == cof99);
constexpr TParCodigo<TIndSomaPISST> kIndSomaPISST[] = {
    {"", ispNenhum}, {"0", ispPISSTNaoCompoe}, {"1", ispPISSTCompoe}};
constexpr TParCodigo<TIndSomaCOFINSST> kIndSomaCOFINSST[] = {
    {"", iscNenhum}, {"0", iscCOFINSSTNaoCompoe}, {"1", iscCOFINSSTCompoe}};
// "0" first: an unknown indTot reads as not summed.
constexpr TParCodigo<TfscIndicadorTotal> kIndicadorTotal[] = {{"0", itNaoSomaTotalNFe}, {"1", itSomaTotalNFe}};
constexpr TParCodigo<TfscISSQNcSitTrib> kISSQNcSitTrib[] = {
    {"", ISSQNcSitTribVazio}, {"N", ISSQNcSitTribNORMAL}, {"R", ISSQNcSitTribRETIDA},
    {"S", ISSQNcSitTribSUBSTITUTA}, {"I", ISSQNcSitTribISENTA}};
// Code n has ordinal n - 1 here ("1" is iiExigivel, ordinal 0), so casting the number read to the
// enum would be off by one.
constexpr TParCodigo<TfscindISS> kIndISS[] = {
    {"1", iiExigivel}, {"2", iiNaoIncidencia}, {"3", iiIsencao}, {"4", iiExportacao}, {"5", iiImunidade},
    {"6", iiExigSuspDecisaoJudicial}, {"7", iiExigSuspProcessoAdm}};
constexpr TParCodigo<TfscindIncentivo> kIndIncentivo[] = {{"1", iiSim}, {"2", iiNao}};
// "0" first: an unknown regime reads as none.
constexpr TParCodigo<TfscRegTribISSQN> kRegTribISSQN[] = {
    {"0", RTISSNenhum}, {"1", RTISSMicroempresaMunicipal}, {"2", RTISSEstimativa},
    {"3", RTISSSociedadeProfissionais}, {"4", RTISSCooperativa}, {"5", RTISSMEI}, {"6", RTISSMEEPP}};
constexpr TParCodigo<TfscindRatISSQN> kIndRatISSQN[] = {{"S", irSim}, {"N", irNao}};

}  // namespace

std::string CstIpiParaStr(TfscCstIpi valor) { return EnumeradoParaStr(valor, kCstIpi); }
TfscCstIpi StrParaCstIpi(bool& ok, std::string_view s) { return StrParaEnumerado(ok, s, kCstIpi); }
// The lookup gets the array inside the struct, hence .pares.
std::string CstPisParaStr(TfscCstPis valor) { return EnumeradoParaStr(valor, kCstPis.pares); }
TfscCstPis StrParaCstPis(bool& ok, std::string_view s) { return StrParaEnumerado(ok, s, kCstPis.pares); }
std::string CstCofinsParaStr(TfscCstCofins valor) { return EnumeradoParaStr(valor, kCstCofins.pares); }
TfscCstCofins StrParaCstCofins(bool& ok, std::string_view s) { return StrParaEnumerado(ok, s, kCstCofins.pares); }
std::string IndSomaPISSTParaStr(TIndSomaPISST valor) { return EnumeradoParaStr(valor, kIndSomaPISST); }
TIndSomaPISST StrParaIndSomaPISST(bool& ok, std::string_view s) { return StrParaEnumerado(ok, s, kIndSomaPISST); }
std::string IndSomaCOFINSSTParaStr(TIndSomaCOFINSST valor) { return EnumeradoParaStr(valor, kIndSomaCOFINSST); }
TIndSomaCOFINSST StrParaIndSomaCOFINSST(bool& ok, std::string_view s) {
  return StrParaEnumerado(ok, s, kIndSomaCOFINSST);
}
std::string IndicadorTotalParaStr(TfscIndicadorTotal valor) { return EnumeradoParaStr(valor, kIndicadorTotal); }
TfscIndicadorTotal StrParaIndicadorTotal(bool& ok, std::string_view s) {
  return StrParaEnumerado(ok, s, kIndicadorTotal);
}
std::string ISSQNcSitTribParaStr(TfscISSQNcSitTrib valor) { return EnumeradoParaStr(valor, kISSQNcSitTrib); }
TfscISSQNcSitTrib StrParaISSQNcSitTrib(bool& ok, std::string_view s) {
  return StrParaEnumerado(ok, s, kISSQNcSitTrib);
}
std::string IndISSParaStr(TfscindISS valor) { return EnumeradoParaStr(valor, kIndISS); }
TfscindISS StrParaIndISS(bool& ok, std::string_view s) { return StrParaEnumerado(ok, s, kIndISS); }
std::string IndIncentivoParaStr(TfscindIncentivo valor) { return EnumeradoParaStr(valor, kIndIncentivo); }
TfscindIncentivo StrParaIndIncentivo(bool& ok, std::string_view s) { return StrParaEnumerado(ok, s, kIndIncentivo); }
std::string RegTribISSQNParaStr(TfscRegTribISSQN valor) { return EnumeradoParaStr(valor, kRegTribISSQN); }
TfscRegTribISSQN StrParaRegTribISSQN(bool& ok, std::string_view s) { return StrParaEnumerado(ok, s, kRegTribISSQN); }
std::string IndRatISSQNParaStr(TfscindRatISSQN valor) { return EnumeradoParaStr(valor, kIndRatISSQN); }
TfscindRatISSQN StrParaIndRatISSQN(bool& ok, std::string_view s) { return StrParaEnumerado(ok, s, kIndRatISSQN); }
