/*
 * Holds the fixed table of units and derives the list texts and the code lookup from it. Positions
 * tie them together: an index from IndiceUnidadeMedida points at the same unit in UnidadesMedida
 * and in ItensUnidadesMedida.
 */
#include "entities/unidades_medida.h"

#include "platform/rtl/text.h"

// Built on the first call and shared afterwards. The order matters: a unit inserted before UN
// shifts it away from kIndiceUnidadePadrao, which must then change too.
const std::vector<TUnidadeMedida>& UnidadesMedida() {
  static const std::vector<TUnidadeMedida> unidades = {
      {"AM", "AMPOLA"},      {"BD", "BALDE"},       {"BJ", "BANDEJA"},
      {"BR", "BARRA"},       {"BIS", "BISNAGA"},    {"BL", "BLOCO"},
      {"BOB", "BOBINA"},     {"BOM", "BOMBONA"},    {"CTE", "CARTELA"},
      {"CT", "CENTO"},       {"CJ", "CONJUNTO"},    {"CM", "CENTIMETRO"},
      {"CM2", "CENTIMETRO QUADRADO"},               {"CX", "CAIXA"},
      {"DZ", "DUZIA"},       {"EMB", "EMBALAGEM"},  {"FD", "FARDO"},
      {"FL", "FOLHA"},       {"FR", "FRASCO"},      {"GL", "GALÃO"},
      {"GF", "GARRAFA"},     {"G", "GRAMAS"},       {"JG", "JOGO"},
      {"KG", "QUILOGRAMA"},  {"KIT", "KIT"},        {"LT", "LATA"},
      {"L", "LITRO"},        {"M", "METRO"},        {"M2", "METRO QUADRADO"},
      {"M3", "METRO CÚBICO"},                       {"MIL", "MILHEIRO"},
      {"ML", "MILILITRO"},   {"MWH", "MEGAWATT HORA"},                {"PCT", "PACOTE"},
      {"PAL", "PALETE"},     {"PAR", "PARES"},      {"PC", "PEÇA"},
      {"PT", "POTE"},        {"K", "QUILATE"},      {"RES", "RESMA"},
      {"RO", "ROLO"},        {"SC", "SACO"},        {"SCL", "SACOLA"},
      {"TB", "TAMBOR"},      {"TNQ", "TANQUE"},     {"TON", "TONELADA"},
      {"TBO", "TUBO"},       {"UN", "UNIDADE"},     {"VAS", "VASILHAME"},
      {"VD", "VIDRO"}};
  return unidades;
}

std::vector<std::string> ItensUnidadesMedida() {
  std::vector<std::string> itens;
  for (const TUnidadeMedida& u : UnidadesMedida()) itens.push_back(std::string("[") + u.Codigo + "] " + u.Descricao);
  return itens;
}

int IndiceUnidadeMedida(const std::string& codigo) {
  const std::vector<TUnidadeMedida>& unidades = UnidadesMedida();
  // Only the searched text is normalised, so the table's codes must stay in upper case; " kg "
  // becomes "KG" and gives 23.
  const std::string procurado = UpperCase(Trim(codigo));
  for (size_t i = 0; i < unidades.size(); ++i)
    if (procurado == unidades[i].Codigo) return static_cast<int>(i);
  // An unknown or empty code is indistinguishable from a real "UN" by the result.
  return kIndiceUnidadePadrao;
}
