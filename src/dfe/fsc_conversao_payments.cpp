/*
 * Converts payment terms, payment methods, card brands and integration types between enum values
 * and layout codes, and gives display descriptions for some of them. Codes and descriptions sit in
 * separate tables: a code table serves both directions, a description table is used for output
 * alone. NF-e style methods and the CF-e list are distinct enums with their own tables, although
 * many codes coincide. A new value therefore needs a pair in its code table and, where there is
 * one, in its description table; otherwise it comes out as empty text.
 */
#include "dfe/fsc_conversao_payments.h"

#include "dfe/fsc_conversao_lookup.h"

namespace {

// Empty text is a valid input and reads as ipNenhum with ok true. An unknown code gives ipVista
// with ok false, so the value alone doesn't show that reading failed.
constexpr TParCodigo<TfscIndicadorPagamento> kIndicadorPagamento[] = {
    {"0", ipVista}, {"1", ipPrazo}, {"2", ipOutras}, {"", ipNenhum}};

// Codes are two characters and have gaps. "1" doesn't match "01", and "06" is not listed; both
// give fpDinheiro with ok false, which looks like a cash payment to a caller that skips ok.
constexpr TParCodigo<TfscFormaPagamento> kFormaPagamento[] = {
    {"01", fpDinheiro},         {"02", fpCheque},           {"03", fpCartaoCredito},      {"04", fpCartaoDebito},
    {"05", fpCreditoLoja},      {"10", fpValeAlimentacao},  {"11", fpValeRefeicao},       {"12", fpValePresente},
    {"13", fpValeCombustivel},  {"14", fpDuplicataMercantil}, {"15", fpBoletoBancario},   {"16", fpDepositoBancario},
    {"17", fpPagamentoInstantaneo}, {"18", fpTransfBancario}, {"19", fpProgramaFidelidade}, {"90", fpSemPagamento},
    {"98", fpRegimeEspecial},   {"99", fpOutro}};
// Covers the same values as the code table, so each listed method has a text. The wording differs
// in places from the CF-e descriptions, "Outro" against "Outros" for example, so the two tables
// are not interchangeable.
constexpr TParCodigo<TfscFormaPagamento> kFormaPagamentoDescricao[] = {
    {"Dinheiro", fpDinheiro},
    {"Cheque", fpCheque},
    {"Cartão de Crédito", fpCartaoCredito},
    {"Cartão de Débito", fpCartaoDebito},
    {"Crédito Loja", fpCreditoLoja},
    {"Vale Alimentação", fpValeAlimentacao},
    {"Vale Refeição", fpValeRefeicao},
    {"Vale Presente", fpValePresente},
    {"Vale Combustível", fpValeCombustivel},
    {"Duplicata Mercantil", fpDuplicataMercantil},
    {"Boleto Bancário", fpBoletoBancario},
    {"Deposito Bancário", fpDepositoBancario},
    {"Pagamento Instantâneo (PIX)", fpPagamentoInstantaneo},
    {"Transferência Bancária", fpTransfBancario},
    {"Programa Fidelidade", fpProgramaFidelidade},
    {"Sem Pagamento", fpSemPagamento},
    {"Regime Especial NFF", fpRegimeEspecial},
    {"Outro", fpOutro}};

// The last pair makes empty text a successful read, giving kBandeiraCartaoNenhuma. An unlisted
// code such as "28" instead gives bcVisa with ok false.
constexpr TParCodigo<TfscBandeiraCartao> kBandeiraCartao[] = {
    {"01", bcVisa},       {"02", bcMasterCard}, {"03", bcAmericanExpress}, {"04", bcSorocred}, {"05", bcDinersClub},
    {"06", bcElo},        {"07", bcHipercard},  {"08", bcAura},            {"09", bcCabal},    {"10", bcAlelo},
    {"11", bcBanesCard},  {"12", bcCalCard},    {"13", bcCredz},           {"14", bcDiscover}, {"15", bcGoodCard},
    {"16", bcGreenCard},  {"17", bcHiper},      {"18", bcJcB},             {"19", bcMais},     {"20", bcMaxVan},
    {"21", bcPolicard},   {"22", bcRedeCompras}, {"23", bcSodexo},         {"24", bcValeCard}, {"25", bcVerocheque},
    {"26", bcVR},         {"27", bcTicket},     {"99", bcOutros},          {"", kBandeiraCartaoNenhuma}};
// No pair names kBandeiraCartaoNenhuma, unlike in the code table.
constexpr TParCodigo<TfscBandeiraCartao> kBandeiraCartaoDescricao[] = {
    {"Visa", bcVisa},           {"MasterCard", bcMasterCard}, {"AmericanExpress", bcAmericanExpress},
    {"Sorocred", bcSorocred},   {"Diners Club", bcDinersClub}, {"Elo", bcElo},
    {"Hipercard", bcHipercard}, {"Aura", bcAura},             {"Cabal", bcCabal},
    {"Alelo", bcAlelo},         {"BanesCard", bcBanesCard},   {"CalCard", bcCalCard},
    {"Credz", bcCredz},         {"Discover", bcDiscover},     {"GoodCard", bcGoodCard},
    {"GreenCard", bcGreenCard}, {"Hiper", bcHiper},           {"JcB", bcJcB},
    {"Mais", bcMais},           {"MaxVan", bcMaxVan},         {"Policard", bcPolicard},
    {"RedeCompras", bcRedeCompras}, {"Sodexo", bcSodexo},     {"ValeCard", bcValeCard},
    {"Verocheque", bcVerocheque}, {"VR", bcVR},               {"Ticket", bcTicket},
    {"Outros", bcOutros}};

// Because the empty code is also the first pair, missing and unknown input both give
// tiNaoInformado. They differ only in ok: true for "", false for "3".
constexpr TParCodigo<TtpIntegra> kTpIntegra[] = {
    {"", tiNaoInformado}, {"1", tiPagIntegrado}, {"2", tiPagNaoIntegrado}};

// No "14" and no "98" in the CF-e list.
constexpr TParCodigo<TfscCodigoMP> kCodigoMP[] = {
    {"01", mpDinheiro},        {"02", mpCheque},           {"03", mpCartaodeCredito},      {"04", mpCartaodeDebito},
    {"05", mpCreditoLoja},     {"10", mpValeAlimentacao},  {"11", mpValeRefeicao},         {"12", mpValePresente},
    {"13", mpValeCombustivel}, {"15", mpBoletoBancario},   {"16", mpDepositoBancario},
    {"17", mpPagamentoInstantaneo},
    {"18", mpTransfBancario},  {"19", mpProgramaFidelidade}, {"90", mpSemPagamento},       {"99", mpOutros}};
// Has a text for each value of kCodigoMP; a code added there needs a pair here as well.
constexpr TParCodigo<TfscCodigoMP> kCodigoMPDescricao[] = {
    {"Dinheiro", mpDinheiro},
    {"Cheque", mpCheque},
    {"Cartão de Crédito", mpCartaodeCredito},
    {"Cartão de Débito", mpCartaodeDebito},
    {"Crédito Loja", mpCreditoLoja},
    {"Vale Alimentação", mpValeAlimentacao},
    {"Vale Refeição", mpValeRefeicao},
    {"Vale Presente", mpValePresente},
    {"Vale Combustível", mpValeCombustivel},
    {"Boleto Bancário", mpBoletoBancario},
    {"Depósito Bancário", mpDepositoBancario},
    {"Pagamento Instantâneo", mpPagamentoInstantaneo},
    {"Transferência Bancária", mpTransfBancario},
    {"Programa de Fidelidade", mpProgramaFidelidade},
    {"Sem Pagamento", mpSemPagamento},
    {"Outros", mpOutros}};

}  // namespace

std::string IndicadorPagamentoParaStr(TfscIndicadorPagamento valor) {
  return EnumeradoParaStr(valor, kIndicadorPagamento);
}
TfscIndicadorPagamento StrParaIndicadorPagamento(bool& ok, std::string_view s) {
  return StrParaEnumerado(ok, s, kIndicadorPagamento);
}
std::string FormaPagamentoParaStr(TfscFormaPagamento valor) { return EnumeradoParaStr(valor, kFormaPagamento); }
TfscFormaPagamento StrParaFormaPagamento(bool& ok, std::string_view s) {
  return StrParaEnumerado(ok, s, kFormaPagamento);
}
// The free text counts for fpOutro alone. With "Permuta", fpOutro gives "Permuta" but fpCheque
// still gives "Cheque"; fpOutro with empty text falls back to the table's "Outro". The result is a
// copy, so it doesn't depend on the caller's buffer.
std::string FormaPagamentoParaDescricao(TfscFormaPagamento valor, std::string_view descricaoLivre) {
  if (valor == fpOutro && !descricaoLivre.empty()) return std::string(descricaoLivre);
  return EnumeradoParaStr(valor, kFormaPagamentoDescricao);
}
std::string BandeiraCartaoParaStr(TfscBandeiraCartao valor) { return EnumeradoParaStr(valor, kBandeiraCartao); }
TfscBandeiraCartao StrParaBandeiraCartao(bool& ok, std::string_view s) {
  return StrParaEnumerado(ok, s, kBandeiraCartao);
}
std::string BandeiraCartaoParaDescricao(TfscBandeiraCartao valor) {
  return EnumeradoParaStr(valor, kBandeiraCartaoDescricao);
}
// tiNaoInformado writes the empty text, which reads back as the same value with ok true, so the
// round trip is lossless.
std::string TpIntegraParaStr(TtpIntegra valor) { return EnumeradoParaStr(valor, kTpIntegra); }
TtpIntegra StrParaTpIntegra(bool& ok, std::string_view s) { return StrParaEnumerado(ok, s, kTpIntegra); }
std::string CodigoMPParaStr(TfscCodigoMP valor) { return EnumeradoParaStr(valor, kCodigoMP); }
// Must not be swapped with StrParaFormaPagamento: "14" reads there as fpDuplicataMercantil, but
// here it is unlisted and gives mpDinheiro with ok false.
TfscCodigoMP StrParaCodigoMP(bool& ok, std::string_view s) { return StrParaEnumerado(ok, s, kCodigoMP); }
// Takes no free text, so mpOutros gives the fixed "Outros", unlike fpOutro in
// FormaPagamentoParaDescricao.
std::string CodigoMPParaDescricao(TfscCodigoMP valor) { return EnumeradoParaStr(valor, kCodigoMPDescricao); }
