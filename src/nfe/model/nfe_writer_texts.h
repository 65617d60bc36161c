#pragma once
// Alert texts and value tests shared by the parts of the NF-e writer.
#include <string>

#include "platform/rtl/currency.h"

namespace nfe {

inline const std::string kConteudoInvalido = "Conteúdo inválido";
inline const std::string kMaximoOcorrencias = "Número de ocorrências maior que o máximo permitido - Máximo ";

inline bool Positivo(Currency valor) { return valor > Currency(0); }
template <class... C>
bool AlgumPositivo(C... valores) {
  return (Positivo(valores) || ...);
}

}  // namespace nfe
