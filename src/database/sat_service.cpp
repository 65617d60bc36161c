/*
 * Converts the SAT status enumerations to display texts and back, using one table per enumeration.
 * The enumeration value is the index into its table, so a new or moved value needs the same change
 * in both places.
 */
#include "database/sat_service.h"

#include <iterator>

#include "platform/rtl/utf8_text.h"

namespace {

const char* const kEstados[] = {"Desbloqueado", "Bloqueio SEFAZ", "Bloqueio contribuinte", "Bloqueio autonomo",
                                "BLoqueio desativação"};
const char* const kBaterias[] = {"Alto", "Médio", "Baixo"};
const char* const kLans[] = {"Conectado", "Não Conectado"};

// A value outside the table, such as an unknown number cast to the enumeration, gives an empty
// text.
template <size_t N>
std::string Texto(const char* const (&tabela)[N], int valor) {
  return valor >= 0 && static_cast<size_t>(valor) < N ? tabela[valor] : "";
}

template <size_t N>
int Valor(const char* const (&tabela)[N], const std::string& texto) {
  // Both sides are upper-cased as UTF-8, so "MÉDIO" finds "Médio" and returns 1.
  const std::string procurado = UpperCaseUtf8(texto);
  for (size_t i = 0; i < N; ++i)
    if (UpperCaseUtf8(tabela[i]) == procurado) return static_cast<int>(i);
  return -1;
}

}  // namespace

std::string TSatStatus::EstadoOperacaoToStr(TSatEstadoOperacao valor) { return Texto(kEstados, valor); }
std::string TSatStatus::StatusLanToStr(TSatStatusLan valor) { return Texto(kLans, valor); }
std::string TSatStatus::NivelBateriaToStr(TSatNivelBateria valor) { return Texto(kBaterias, valor); }
int TSatStatus::StrToEstadoOperacao(const std::string& texto) { return Valor(kEstados, texto); }
int TSatStatus::StrToStatusLan(const std::string& texto) { return Valor(kLans, texto); }
int TSatStatus::StrToNivelBateria(const std::string& texto) { return Valor(kBaterias, texto); }
