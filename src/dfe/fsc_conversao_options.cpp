/*
 * Converts four small enums to and from their layout codes, each through one table used in both
 * directions. The tables are constant and no state is kept, so calls may come in any order.
 */
#include "dfe/fsc_conversao_options.h"

#include "dfe/fsc_conversao_lookup.h"

namespace {

// The order matters: writing takes the last pair of a value, so "3" must follow "0". An unknown
// "2" falls back to the first pair, RTRegimeNormal, with ok false.
constexpr TParCodigo<TfscRegTrib> kRegTrib[] = {
    {"0", RTRegimeNormal}, {"1", RTSimplesNacional}, {"3", RTRegimeNormal}};
constexpr TParCodigo<TfscindRegra> kIndRegra[] = {{"A", irArredondamento}, {"T", irTruncamento}};
// Codes carry no leading zero and run one above the ordinal: tvPorReboque is ordinal 12, code
// "13". "01" matches nothing.
constexpr TParCodigo<TfscTipoViaTransp> kTipoViaTransp[] = {
    {"1", tvMaritima},       {"2", tvFluvial},           {"3", tvLacustre},    {"4", tvAerea},   {"5", tvPostal},
    {"6", tvFerroviaria},    {"7", tvRodoviaria},        {"8", tvConduto},     {"9", tvMeiosProprios},
    {"10", tvEntradaSaidaFicta}, {"11", tvCourier},      {"12", tvEmMaos},     {"13", tvPorReboque}};
constexpr TParCodigo<TfscTipoIntermedio> kTipoIntermedio[] = {
    {"1", tiContaPropria}, {"2", tiContaOrdem}, {"3", tiEncomenda}};

}  // namespace

std::string RegTribParaStr(TfscRegTrib valor) { return EnumeradoParaStr(valor, kRegTrib); }
TfscRegTrib StrParaRegTrib(bool& ok, std::string_view s) { return StrParaEnumerado(ok, s, kRegTrib); }
std::string IndRegraParaStr(TfscindRegra valor) { return EnumeradoParaStr(valor, kIndRegra); }
TfscindRegra StrParaIndRegra(bool& ok, std::string_view s) { return StrParaEnumerado(ok, s, kIndRegra); }
std::string TipoViaTranspParaStr(TfscTipoViaTransp valor) { return EnumeradoParaStr(valor, kTipoViaTransp); }
TfscTipoViaTransp StrParaTipoViaTransp(bool& ok, std::string_view s) {
  return StrParaEnumerado(ok, s, kTipoViaTransp);
}
std::string TipoIntermedioParaStr(TfscTipoIntermedio valor) { return EnumeradoParaStr(valor, kTipoIntermedio); }
TfscTipoIntermedio StrParaTipoIntermedio(bool& ok, std::string_view s) {
  return StrParaEnumerado(ok, s, kTipoIntermedio);
}
