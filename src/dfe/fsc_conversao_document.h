/*
 * Declares the enumerations that identify a fiscal document and its parties, with a pair of
 * converters for each: one writes the layout code, the other reads it and reports through ok.
 * Enumerators are numbered from 0 by position, which often differs from the code, so values should
 * cross into or out of text through these functions and not by a cast.
 */
#pragma once
// Codes of the identification of a fiscal document and of its parties.
#include <string>
#include <string_view>

// A zero-initialised field means taProducao, the live environment, so set it explicitly when
// testing.
enum TfscTipoAmbiente : int { taProducao, taHomologacao };
enum TfscTipoEmissao : int {
  teNormal, teContingencia, teSCAN, teDPEC, teFSDA, teSVCAN, teSVCRS, teSVCSP, teOffLine
};
enum TfscProcessoEmissao : int {
  peAplicativoContribuinte, peAvulsaFisco, peAvulsaContribuinte, peContribuinteAplicativoFisco
};
enum TfscTipoImpressao : int { tiSemGeracao, tiRetrato, tiPaisagem, tiSimplificado, tiNFCe, tiMsgEletronica };
enum TfscTipoNFe : int { tnEntrada, tnSaida };
enum TfscDestinoOperacao : int { doInterna, doInterestadual, doExterior };
enum TfscConsumidorFinal : int { cfNao, cfConsumidorFinal };
// The last enumerator has ordinal 6 but code "9"; inserting one before it shifts the ordinal and
// leaves the code alone.
enum TfscPresencaComprador : int {
  pcNao, pcPresencial, pcInternet, pcTeleatendimento, pcEntregaDomicilio, pcPresencialForaEstabelecimento, pcOutros
};
// Zero is crtSimplesNacional, whereas an empty code reads as crtRegimeNormal, so an unset field
// and an empty one differ.
enum TfscCRT : int { crtSimplesNacional, crtSimplesExcessoReceita, crtRegimeNormal };
enum TfscindIEDest : int { inContribuinte, inIsento, inNaoContribuinte };
// Zero is the empty model, so a zero-initialised field writes an empty code.
enum TfscECFModRef : int { ECFModRefVazio, ECFModRef2B, ECFModRef2C, ECFModRef2D };
enum TfscIndicadorProcesso : int { ipSEFAZ, ipJusticaFederal, ipJusticaEstadual, ipSecexRFB, ipOutros };

std::string TipoAmbienteParaStr(TfscTipoAmbiente valor);
TfscTipoAmbiente StrParaTipoAmbiente(bool& ok, std::string_view s);
std::string TipoEmissaoParaStr(TfscTipoEmissao valor);
TfscTipoEmissao StrParaTipoEmissao(bool& ok, std::string_view s);
std::string ProcessoEmissaoParaStr(TfscProcessoEmissao valor);
TfscProcessoEmissao StrParaProcessoEmissao(bool& ok, std::string_view s);
std::string TipoImpressaoParaStr(TfscTipoImpressao valor);
TfscTipoImpressao StrParaTipoImpressao(bool& ok, std::string_view s);
std::string TipoNFeParaStr(TfscTipoNFe valor);
TfscTipoNFe StrParaTipoNFe(bool& ok, std::string_view s);
std::string DestinoOperacaoParaStr(TfscDestinoOperacao valor);
TfscDestinoOperacao StrParaDestinoOperacao(bool& ok, std::string_view s);
std::string ConsumidorFinalParaStr(TfscConsumidorFinal valor);
TfscConsumidorFinal StrParaConsumidorFinal(bool& ok, std::string_view s);
std::string PresencaCompradorParaStr(TfscPresencaComprador valor);
TfscPresencaComprador StrParaPresencaComprador(bool& ok, std::string_view s);
// The empty code also reads as crtRegimeNormal, which writes "3".
std::string CRTParaStr(TfscCRT valor);
TfscCRT StrParaCRT(bool& ok, std::string_view s);
std::string IndIEDestParaStr(TfscindIEDest valor);
TfscindIEDest StrParaIndIEDest(bool& ok, std::string_view s);
std::string ECFModRefParaStr(TfscECFModRef valor);
TfscECFModRef StrParaECFModRef(bool& ok, std::string_view s);
std::string IndicadorProcessoParaStr(TfscIndicadorProcesso valor);
TfscIndicadorProcesso StrParaIndicadorProcesso(bool& ok, std::string_view s);
// One way only: no function here reads a description back, so store the code and use this for
// display.
std::string IndicadorProcessoParaDescricao(TfscIndicadorProcesso valor);

// The two letters of a federative unit from its IBGE code; empty for any other code.
std::string CUFParaUF(int codigo);
