#pragma once
// UnidadesMedida: the program's fixed table of the 50 units of measure, in the order the lists show them.
#include <string>
#include <vector>

struct TUnidadeMedida {
  const char* Codigo;
  const char* Descricao;
};

const std::vector<TUnidadeMedida>& UnidadesMedida();
// "[" + code + "] " + description per unit, in the table's order.
std::vector<std::string> ItensUnidadesMedida();
// The index of the unit whose code equals the text without regard to letter case; UN (index 47) otherwise.
int IndiceUnidadeMedida(const std::string& codigo);
inline constexpr int kIndiceUnidadePadrao = 47;
