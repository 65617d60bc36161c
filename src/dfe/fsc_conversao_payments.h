#pragma once
// Payment codes of the NF-e/NFC-e (pag, detPag, card) and of the CF-e (pgto, MP), with their printed captions.
#include <string>
#include <string_view>

enum TfscIndicadorPagamento : int { ipVista, ipPrazo, ipOutras, ipNenhum };
enum TfscFormaPagamento : int {
  fpDinheiro, fpCheque, fpCartaoCredito, fpCartaoDebito, fpCreditoLoja, fpValeAlimentacao, fpValeRefeicao,
  fpValePresente, fpValeCombustivel, fpDuplicataMercantil, fpBoletoBancario, fpDepositoBancario,
  fpPagamentoInstantaneo, fpTransfBancario, fpProgramaFidelidade, fpSemPagamento, fpRegimeEspecial, fpOutro
};
// A brand field also holds 255, "no brand", which reads from and writes as the empty code.
enum TfscBandeiraCartao : int {
  bcVisa, bcMasterCard, bcAmericanExpress, bcSorocred, bcDinersClub, bcElo, bcHipercard, bcAura, bcCabal, bcAlelo,
  bcBanesCard, bcCalCard, bcCredz, bcDiscover, bcGoodCard, bcGreenCard, bcHiper, bcJcB, bcMais, bcMaxVan,
  bcPolicard, bcRedeCompras, bcSodexo, bcValeCard, bcVerocheque, bcVR, bcTicket, bcOutros
};
inline constexpr TfscBandeiraCartao kBandeiraCartaoNenhuma = static_cast<TfscBandeiraCartao>(255);
enum TtpIntegra : int { tiNaoInformado, tiPagIntegrado, tiPagNaoIntegrado };
enum TfscCodigoMP : int {
  mpDinheiro, mpCheque, mpCartaodeCredito, mpCartaodeDebito, mpCreditoLoja, mpValeAlimentacao, mpValeRefeicao,
  mpValePresente, mpValeCombustivel, mpBoletoBancario, mpDepositoBancario, mpPagamentoInstantaneo, mpTransfBancario,
  mpProgramaFidelidade, mpSemPagamento, mpOutros
};

std::string IndicadorPagamentoParaStr(TfscIndicadorPagamento valor);
TfscIndicadorPagamento StrParaIndicadorPagamento(bool& ok, std::string_view s);
std::string FormaPagamentoParaStr(TfscFormaPagamento valor);
TfscFormaPagamento StrParaFormaPagamento(bool& ok, std::string_view s);
// fpOutro with the payment's own description (xPag) prints that description.
std::string FormaPagamentoParaDescricao(TfscFormaPagamento valor, std::string_view descricaoLivre);
std::string BandeiraCartaoParaStr(TfscBandeiraCartao valor);
TfscBandeiraCartao StrParaBandeiraCartao(bool& ok, std::string_view s);
std::string BandeiraCartaoParaDescricao(TfscBandeiraCartao valor);
std::string TpIntegraParaStr(TtpIntegra valor);
TtpIntegra StrParaTpIntegra(bool& ok, std::string_view s);
std::string CodigoMPParaStr(TfscCodigoMP valor);
TfscCodigoMP StrParaCodigoMP(bool& ok, std::string_view s);
std::string CodigoMPParaDescricao(TfscCodigoMP valor);
