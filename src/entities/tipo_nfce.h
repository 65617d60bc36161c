/*
 * Pairs the payment codes with a compile-time table of their names. The numeric value of a member
 * is its index in that table, so the enum and the array must change together.
 */
#pragma once
// The NFC-e payment codes (tPag) that payment lines carry; the payments subsystem reads and writes them.
#include <array>
#include <cstdint>
#include <string_view>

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

// Declared without a body, so using it for an enum that has no specialization fails to compile.
template <class E>
struct TEnumNames;

// One identifier per ordinal, so that a stored tPag reads back as its member; the ordinals without a code carry
// placeholders.
template <>
struct TEnumNames<TTipoNFCe> {
  // The size is the highest code, 99, plus one. Index 17 holds "PagamentoInstantaneo" and index
  // 14, which has no member, holds "null_14". A new code replaces the placeholder at its own
  // index; inserting an entry would shift every later name, and dropping one would still compile
  // but leave an empty name at the end.
  static constexpr std::array<std::string_view, 100> Names{
      "Sem", "Dinheiro", "Cheque", "CartaoCredito", "CartaoDebito",
      "CreditoLoja", "null_06", "null_07", "null_08", "null_09",
      "ValeAlimentacao", "ValeRefeicao", "ValePresente", "ValeCombustivel", "null_14",
      "BoletoBancario", "DepositoBancario", "PagamentoInstantaneo", "TransferenciaBancaria", "ProgramadeFidelidade",
      "null_20", "null_21", "null_22", "null_23", "null_24",
      "null_25", "null_26", "null_27", "null_28", "null_29",
      "null_30", "null_31", "null_32", "null_33", "null_34",
      "null_35", "null_36", "null_37", "null_38", "null_39",
      "null_40", "null_41", "null_42", "null_43", "null_44",
      "null_45", "null_46", "null_47", "null_48", "null_49",
      "null_50", "null_51", "null_52", "null_53", "null_54",
      "null_55", "null_56", "null_57", "null_58", "null_59",
      "null_60", "null_61", "null_62", "null_63", "null_64",
      "null_65", "null_66", "null_67", "null_68", "null_69",
      "null_70", "null_71", "null_72", "null_73", "null_74",
      "null_75", "null_76", "null_77", "null_78", "null_79",
      "null_80", "null_81", "null_82", "null_83", "null_84",
      "null_85", "null_86", "null_87", "null_88", "null_89",
      "SemPagamento", "null_91", "null_92", "null_93", "null_94",
      "null_95", "null_96", "null_97", "null_98", "Outros",
  };
};
