/*
 * Upper-cases only a column name's first character; an empty name stays empty.
 */
#include "entities/table_dto.h"

#include <cctype>

std::string TTabelaDto::Propriedade(const std::string& coluna) {
  std::string nome = coluna;
  if (!nome.empty()) nome[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(nome[0])));
  return nome;
}
