/*
 * Declares the enums for an item's tax fields and, for those with a layout code, a pair of
 * functions between value and text. Ordinals and codes differ in several enums, so a value goes to
 * or from text through its ParaStr and StrPara functions and not through a cast.
 */
#pragma once
// IPI, PIS and COFINS situations, the ST and item-total indicators and the ISSQN codes of an item.
#include <string>
#include <string_view>

// Not in numeric order: the codes follow the value order.
enum TfscCstIpi : int {
  ipi00, ipi49, ipi50, ipi99, ipi01, ipi02, ipi03, ipi04, ipi05, ipi51, ipi52, ipi53, ipi54, ipi55
};
// The order is part of the contract: a code's position in the shared list is cast to this enum, so
// pis01 must stay 0 and pis99 must stay 32, without gaps.
enum TfscCstPis : int {
  pis01, pis02, pis03, pis04, pis05, pis06, pis07, pis08, pis09, pis49, pis50, pis51, pis52, pis53, pis54, pis55,
  pis56, pis60, pis61, pis62, pis63, pis64, pis65, pis66, pis67, pis70, pis71, pis72, pis73, pis74, pis75, pis98,
  pis99
};
// Must keep the same order and number of values as TfscCstPis, because both are filled from one
// code list.
enum TfscCstCofins : int {
  cof01, cof02, cof03, cof04, cof05, cof06, cof07, cof08, cof09, cof49, cof50, cof51, cof52, cof53, cof54, cof55,
  cof56, cof60, cof61, cof62, cof63, cof64, cof65, cof66, cof67, cof70, cof71, cof72, cof73, cof74, cof75, cof98,
  cof99
};
enum TIndSomaPISST : int { ispNenhum, ispPISSTNaoCompoe, ispPISSTCompoe };
enum TIndSomaCOFINSST : int { iscNenhum, iscCOFINSSTNaoCompoe, iscCOFINSSTCompoe };
// The ordinals run against the codes: itSomaTotalNFe is 0 with code "1", itNaoSomaTotalNFe is 1
// with code "0". A zero-initialised field therefore means summed.
enum TfscIndicadorTotal : int { itSomaTotalNFe, itNaoSomaTotalNFe };
enum TfscISSQNcSitTrib : int {
  ISSQNcSitTribVazio, ISSQNcSitTribNORMAL, ISSQNcSitTribRETIDA, ISSQNcSitTribSUBSTITUTA, ISSQNcSitTribISENTA
};
enum TfscindISS : int {
  iiExigivel, iiNaoIncidencia, iiIsencao, iiExportacao, iiImunidade, iiExigSuspDecisaoJudicial, iiExigSuspProcessoAdm
};
enum TfscindIncentivo : int { iiSim, iiNao };
// A model field only; it has no layout code.
enum TfscindISSRet : int { iirSim, iirNao };
// RTISSNenhum has code "0" but ordinal 6, so a zero-initialised field is
// RTISSMicroempresaMunicipal and not "none".
enum TfscRegTribISSQN : int {
  RTISSMicroempresaMunicipal, RTISSEstimativa, RTISSSociedadeProfissionais, RTISSCooperativa, RTISSMEI, RTISSMEEPP,
  RTISSNenhum
};
enum TfscindRatISSQN : int { irSim, irNao };

std::string CstIpiParaStr(TfscCstIpi valor);
TfscCstIpi StrParaCstIpi(bool& ok, std::string_view s);
std::string CstPisParaStr(TfscCstPis valor);
TfscCstPis StrParaCstPis(bool& ok, std::string_view s);
std::string CstCofinsParaStr(TfscCstCofins valor);
TfscCstCofins StrParaCstCofins(bool& ok, std::string_view s);
std::string IndSomaPISSTParaStr(TIndSomaPISST valor);
TIndSomaPISST StrParaIndSomaPISST(bool& ok, std::string_view s);
std::string IndSomaCOFINSSTParaStr(TIndSomaCOFINSST valor);
TIndSomaCOFINSST StrParaIndSomaCOFINSST(bool& ok, std::string_view s);
std::string IndicadorTotalParaStr(TfscIndicadorTotal valor);
TfscIndicadorTotal StrParaIndicadorTotal(bool& ok, std::string_view s);
std::string ISSQNcSitTribParaStr(TfscISSQNcSitTrib valor);
TfscISSQNcSitTrib StrParaISSQNcSitTrib(bool& ok, std::string_view s);
std::string IndISSParaStr(TfscindISS valor);
TfscindISS StrParaIndISS(bool& ok, std::string_view s);
std::string IndIncentivoParaStr(TfscindIncentivo valor);
TfscindIncentivo StrParaIndIncentivo(bool& ok, std::string_view s);
std::string RegTribISSQNParaStr(TfscRegTribISSQN valor);
TfscRegTribISSQN StrParaRegTribISSQN(bool& ok, std::string_view s);
std::string IndRatISSQNParaStr(TfscindRatISSQN valor);
TfscindRatISSQN StrParaIndRatISSQN(bool& ok, std::string_view s);
