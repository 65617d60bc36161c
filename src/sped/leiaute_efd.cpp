#include "sped/leiaute_efd.h"

#include <string_view>

#include "platform/rtl/exception.h"

namespace efd {

namespace {

struct TVersao {
  int ano;  // first year of the version
  std::string_view codigo;
};

// One line per year: the practical guide's version in force from January of that year.
constexpr TVersao kVersoes[] = {
    {2013, "007"}, {2014, "008"}, {2015, "009"}, {2016, "010"}, {2017, "011"},
    {2018, "012"}, {2019, "013"}, {2020, "014"}, {2021, "015"}, {2022, "016"},
    {2023, "017"}, {2024, "018"}, {2025, "019"}, {2026, "020"},
};

int Numero(TDateTime inicio) { return std::stoi(CodigoLeiaute(inicio)); }

}  // namespace

std::string CodigoLeiaute(TDateTime inicio) {
  const int ano = DecodeDate(inicio).year;
  for (const TVersao& v : kVersoes)
    if (v.ano == ano) return std::string(v.codigo);
  throw Exception("Versão do leiaute da EFD não definida para o período informado.");
}

bool LeiauteComK010(TDateTime inicio) { return Numero(inicio) >= 17; }
bool LeiauteComCapacidadeTanque(TDateTime inicio) { return Numero(inicio) >= 20; }

}  // namespace efd

namespace efd {

std::string CodigoObrigacaoST(bool ufDaEmpresa) { return ufDaEmpresa ? "002" : "999"; }

}  // namespace efd
