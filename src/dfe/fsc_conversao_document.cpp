/*
 * Maps the enumerations of a document's identification and parties to their layout codes and back.
 * Each enumeration has a constant table of code and value pairs, and the public functions are thin
 * wrappers that pass their table to the shared look-up templates. A new value therefore needs a
 * row here as well as an enumerator. The tables are read-only, so calls share no changing state.
 */
#include "dfe/fsc_conversao_document.h"

#include "dfe/fsc_conversao_lookup.h"

namespace {

// The codes start at 1 while the enumerators start at 0, so a cast is no substitute for the table:
// taHomologacao has ordinal 1 but writes "2".
constexpr TParCodigo<TfscTipoAmbiente> kTipoAmbiente[] = {{"1", taProducao}, {"2", taHomologacao}};
// Ordinal and code differ by one throughout: teOffLine is 8 and writes "9".
constexpr TParCodigo<TfscTipoEmissao> kTipoEmissao[] = {
    {"1", teNormal}, {"2", teContingencia}, {"3", teSCAN}, {"4", teDPEC},   {"5", teFSDA},
    {"6", teSVCAN},  {"7", teSVCRS},        {"8", teSVCSP}, {"9", teOffLine}};
// Here code and ordinal agree, from 0 to 3, but the conversion still goes through the table like
// the others.
constexpr TParCodigo<TfscProcessoEmissao> kProcessoEmissao[] = {
    {"0", peAplicativoContribuinte}, {"1", peAvulsaFisco}, {"2", peAvulsaContribuinte},
    {"3", peContribuinteAplicativoFisco}};
constexpr TParCodigo<TfscTipoImpressao> kTipoImpressao[] = {
    {"0", tiSemGeracao},   {"1", tiRetrato}, {"2", tiPaisagem},
    {"3", tiSimplificado}, {"4", tiNFCe},    {"5", tiMsgEletronica}};
constexpr TParCodigo<TfscTipoNFe> kTipoNFe[] = {{"0", tnEntrada}, {"1", tnSaida}};
constexpr TParCodigo<TfscDestinoOperacao> kDestinoOperacao[] = {
    {"1", doInterna}, {"2", doInterestadual}, {"3", doExterior}};
constexpr TParCodigo<TfscConsumidorFinal> kConsumidorFinal[] = {{"0", cfNao}, {"1", cfConsumidorFinal}};
// The codes jump from 5 to 9, so pcOutros, whose ordinal is 6, writes "9". Codes "6" to "8" have
// no row.
constexpr TParCodigo<TfscPresencaComprador> kPresencaComprador[] = {
    {"0", pcNao},          {"1", pcPresencial}, {"2", pcInternet}, {"3", pcTeleatendimento}, {"4", pcEntregaDomicilio},
    {"5", pcPresencialForaEstabelecimento}, {"9", pcOutros}};
// The leading empty code makes crtRegimeNormal the reading default; the later "3" is what it writes.
constexpr TParCodigo<TfscCRT> kCRT[] = {
    {"", crtRegimeNormal}, {"1", crtSimplesNacional}, {"2", crtSimplesExcessoReceita}, {"3", crtRegimeNormal}};
// Another gap: inNaoContribuinte has ordinal 2 and code "9".
constexpr TParCodigo<TfscindIEDest> kIndIEDest[] = {
    {"1", inContribuinte}, {"2", inIsento}, {"9", inNaoContribuinte}};
// The empty code has a value of its own, so a missing model reads as ECFModRefVazio and is written
// back as empty text. The other codes are a digit and a letter, which is why codes are kept as
// text and not as numbers.
constexpr TParCodigo<TfscECFModRef> kECFModRef[] = {
    {"", ECFModRefVazio}, {"2B", ECFModRef2B}, {"2C", ECFModRef2C}, {"2D", ECFModRef2D}};
// ipOutros has ordinal 4 but code "9". A value added here also needs a row in the description
// table below, or it would have a code and no description.
constexpr TParCodigo<TfscIndicadorProcesso> kIndicadorProcesso[] = {
    {"0", ipSEFAZ}, {"1", ipJusticaFederal}, {"2", ipJusticaEstadual}, {"3", ipSecexRFB}, {"9", ipOutros}};
// Texts for people, keyed by the same values as the codes above. They hold accented letters, so
// the encoding this source is saved in decides the bytes that callers receive.
constexpr TParCodigo<TfscIndicadorProcesso> kIndicadorProcessoDescricao[] = {
    {"SEFAZ", ipSEFAZ},
    {"JUSTIÇA FEDERAL", ipJusticaFederal},
    {"JUSTIÇA ESTADUAL", ipJusticaEstadual},
    {"SECEX / RFB", ipSecexRFB},
    {"OUTROS", ipOutros}};

// The value column is a plain int, the IBGE code, and the letters stand in the code column. That
// lets the look-up from value to text turn 35 into "SP" without an enumeration of the states. The
// table holds the 26 states and DF; "EX" has no row.
constexpr TParCodigo<int> kUFs[] = {
    {"AC", 12}, {"AL", 27}, {"AP", 16}, {"AM", 13}, {"BA", 29}, {"CE", 23}, {"DF", 53}, {"ES", 32}, {"GO", 52},
    {"MA", 21}, {"MT", 51}, {"MS", 50}, {"MG", 31}, {"PA", 15}, {"PB", 25}, {"PR", 41}, {"PE", 26}, {"PI", 22},
    {"RJ", 33}, {"RN", 24}, {"RS", 43}, {"RO", 11}, {"RR", 14}, {"SC", 42}, {"SP", 35}, {"SE", 28}, {"TO", 17}};

}  // namespace

std::string TipoAmbienteParaStr(TfscTipoAmbiente valor) { return EnumeradoParaStr(valor, kTipoAmbiente); }
// The wrapper only hands ok on to the look-up, which reports through it whether the text was
// recognised; the other readers below work alike. Check it before using the result, because a
// value comes back in either case.
TfscTipoAmbiente StrParaTipoAmbiente(bool& ok, std::string_view s) { return StrParaEnumerado(ok, s, kTipoAmbiente); }
std::string TipoEmissaoParaStr(TfscTipoEmissao valor) { return EnumeradoParaStr(valor, kTipoEmissao); }
TfscTipoEmissao StrParaTipoEmissao(bool& ok, std::string_view s) { return StrParaEnumerado(ok, s, kTipoEmissao); }
std::string ProcessoEmissaoParaStr(TfscProcessoEmissao valor) { return EnumeradoParaStr(valor, kProcessoEmissao); }
TfscProcessoEmissao StrParaProcessoEmissao(bool& ok, std::string_view s) {
  return StrParaEnumerado(ok, s, kProcessoEmissao);
}
std::string TipoImpressaoParaStr(TfscTipoImpressao valor) { return EnumeradoParaStr(valor, kTipoImpressao); }
TfscTipoImpressao StrParaTipoImpressao(bool& ok, std::string_view s) {
  return StrParaEnumerado(ok, s, kTipoImpressao);
}
std::string TipoNFeParaStr(TfscTipoNFe valor) { return EnumeradoParaStr(valor, kTipoNFe); }
TfscTipoNFe StrParaTipoNFe(bool& ok, std::string_view s) { return StrParaEnumerado(ok, s, kTipoNFe); }
std::string DestinoOperacaoParaStr(TfscDestinoOperacao valor) { return EnumeradoParaStr(valor, kDestinoOperacao); }
TfscDestinoOperacao StrParaDestinoOperacao(bool& ok, std::string_view s) {
  return StrParaEnumerado(ok, s, kDestinoOperacao);
}
std::string ConsumidorFinalParaStr(TfscConsumidorFinal valor) { return EnumeradoParaStr(valor, kConsumidorFinal); }
TfscConsumidorFinal StrParaConsumidorFinal(bool& ok, std::string_view s) {
  return StrParaEnumerado(ok, s, kConsumidorFinal);
}
std::string PresencaCompradorParaStr(TfscPresencaComprador valor) {
  return EnumeradoParaStr(valor, kPresencaComprador);
}
TfscPresencaComprador StrParaPresencaComprador(bool& ok, std::string_view s) {
  return StrParaEnumerado(ok, s, kPresencaComprador);
}
std::string CRTParaStr(TfscCRT valor) { return EnumeradoParaStr(valor, kCRT); }
// An empty text and "3" give the same value, so a reader cannot tell afterwards whether the field
// was filled.
TfscCRT StrParaCRT(bool& ok, std::string_view s) { return StrParaEnumerado(ok, s, kCRT); }
std::string IndIEDestParaStr(TfscindIEDest valor) { return EnumeradoParaStr(valor, kIndIEDest); }
TfscindIEDest StrParaIndIEDest(bool& ok, std::string_view s) { return StrParaEnumerado(ok, s, kIndIEDest); }
std::string ECFModRefParaStr(TfscECFModRef valor) { return EnumeradoParaStr(valor, kECFModRef); }
TfscECFModRef StrParaECFModRef(bool& ok, std::string_view s) { return StrParaEnumerado(ok, s, kECFModRef); }
std::string IndicadorProcessoParaStr(TfscIndicadorProcesso valor) {
  return EnumeradoParaStr(valor, kIndicadorProcesso);
}
TfscIndicadorProcesso StrParaIndicadorProcesso(bool& ok, std::string_view s) {
  return StrParaEnumerado(ok, s, kIndicadorProcesso);
}
// Uses the same value as IndicadorProcessoParaStr but the other table: ipSecexRFB gives "SECEX /
// RFB" here and "3" there.
std::string IndicadorProcessoParaDescricao(TfscIndicadorProcesso valor) {
  return EnumeradoParaStr(valor, kIndicadorProcessoDescricao);
}

// Each IBGE code stands once in the table, so the value look-up finds the one entry.
std::string CUFParaUF(int codigo) { return EnumeradoParaStr(codigo, kUFs); }
