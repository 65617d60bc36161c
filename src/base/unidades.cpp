/*
 * Keeps the commercial units in one constant table and answers code lookups by scanning it from
 * the start. UnidadesBegin and UnidadesEnd bound that same table, so iteration and lookup cannot
 * disagree.
 */
#include "base/unidades.h"

#include <iterator>

#include "platform/rtl/text.h"

namespace {

// Both views of an entry point at string literals, so entries and the pointers to them stay valid
// for the whole run. Iteration shows the units in exactly this order.
constexpr TUnidade kUnidades[] = {
    {"AM", "AMPOLA"},      {"BD", "BALDE"},        {"BJ", "BANDEJA"},     {"BR", "BARRA"},
    {"BIS", "BISNAGA"},    {"BL", "BLOCO"},        {"BOB", "BOBINA"},     {"BOM", "BOMBONA"},
    {"CTE", "CARTELA"},    {"CT", "CENTO"},        {"CJ", "CONJUNTO"},    {"CM", "CENTIMETRO"},
    {"CM2", "CENTIMETRO QUADRADO"}, {"CX", "CAIXA"}, {"DZ", "DUZIA"},     {"EMB", "EMBALAGEM"},
    {"FD", "FARDO"},       {"FL", "FOLHA"},        {"FR", "FRASCO"},      {"GL", "GALÃO"},
    {"GF", "GARRAFA"},     {"G", "GRAMAS"},        {"JG", "JOGO"},        {"KG", "QUILOGRAMA"},
    {"KIT", "KIT"},        {"LT", "LATA"},         {"L", "LITRO"},        {"M", "METRO"},
    {"M2", "METRO QUADRADO"}, {"M3", "METRO CÚBICO"}, {"MIL", "MILHEIRO"}, {"ML", "MILILITRO"},
    {"MWH", "MEGAWATT HORA"}, {"PCT", "PACOTE"},   {"PAL", "PALETE"},     {"PAR", "PARES"},
    {"PC", "PEÇA"},        {"PT", "POTE"},         {"K", "QUILATE"},      {"RES", "RESMA"},
    {"RO", "ROLO"},        {"SC", "SACO"},         {"SCL", "SACOLA"},     {"TB", "TAMBOR"},
    {"TNQ", "TANQUE"},     {"TON", "TONELADA"},    {"TBO", "TUBO"},       {"UN", "UNIDADE"},
    {"VAS", "VASILHAME"},  {"VD", "VIDRO"},
};

}  // namespace

const TUnidade* UnidadesBegin() { return std::begin(kUnidades); }
const TUnidade* UnidadesEnd() { return std::end(kUnidades); }

std::string DescricaoUnidade(std::string_view codigo) {
  // For an empty or all-blank code find_last_not_of gives npos, and npos + 1 wraps to 0: the view
  // becomes empty and matches no unit.
  const std::string_view semBrancos = codigo.substr(0, codigo.find_last_not_of(' ') + 1);
  for (const TUnidade& u : kUnidades)
    if (SameText(u.Codigo, semBrancos)) return std::string(u.Descricao);
  return {};
}
