#pragma once
// The NFC-e payment codes (tPag) that payment lines carry; the payments subsystem reads and writes them.
#include <cstdint>

enum class TTipoNFCe : uint8_t {
  Sem = 0,
  Dinheiro = 1,
  Cheque = 2,
  CartaoCredito = 3,
  CartaoDebito = 4,
  CreditoLoja = 5,
  ValeAlimentacao = 10,
  ValeRefeicao = 11,
  ValePresente = 12,
  ValeCombustivel = 13,
  BoletoBancario = 15,
  DepositoBancario = 16,
  PagamentoInstantaneo = 17,
  TransferenciaBancaria = 18,
  ProgramadeFidelidade = 19,
  SemPagamento = 90,
  Outros = 99,
};
