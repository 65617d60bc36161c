#include "dfe/fsc_conversao_lookup.h"

namespace {

// Layout codes are ASCII, so folding ASCII letters is all the case rule needs.
char MinusculaAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

bool CodigoIgual(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (MinusculaAscii(a[i]) != MinusculaAscii(b[i])) return false;
  }
  return true;
}

std::string TextoDaTabela(int ordinal, std::span<const std::string_view> tabela) {
  if (ordinal < 0 || static_cast<std::size_t>(ordinal) >= tabela.size()) return {};
  return std::string(tabela[static_cast<std::size_t>(ordinal)]);
}
