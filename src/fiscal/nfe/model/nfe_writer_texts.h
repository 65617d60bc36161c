#pragma once
// Alert texts shared by the parts of the NF-e writer.
#include <string>

namespace nfe {

inline const std::string kConteudoInvalido = "Conteúdo inválido";
inline const std::string kMaximoOcorrencias = "Número de ocorrências maior que o máximo permitido - Máximo ";

}  // namespace nfe
