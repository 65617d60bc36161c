#pragma once
// The commercial units: code and description, in the order the combo boxes show them.
#include <string>
#include <string_view>

struct TUnidade {
  std::string_view Codigo, Descricao;
};

// All fifty, in their order.
const TUnidade* UnidadesBegin();
const TUnidade* UnidadesEnd();
// The description of a code as the database compares it (letter case and trailing blanks ignored); empty when
// no unit has that code.
std::string DescricaoUnidade(std::string_view codigo);
