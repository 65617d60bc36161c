#pragma once
// The bar codes of a product: a code exists once in the whole registry, main (produtos.codBarras) or additional
// (produtos_barras), and an internal EAN-13 code is drawn until it is unused.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "platform/db/connection.h"

namespace codigo_barras_produto {

// A main code taken by another product (any product when idProduto is empty) or by any additional code, the
// product's own included. False for an empty code. Code and key bound.
bool CodigoBarrasExiste(db::TConnection& conexao, const std::string& codigo, std::optional<int64_t> idProduto);
// An additional code taken by any product's main code or by another additional row (the one being edited,
// idProdutoBarra, left out). False for an empty code.
bool CodigoBarrasAdicionalExiste(db::TConnection& conexao, const std::string& codigo,
                                 std::optional<int64_t> idProdutoBarra);

// A whole number from 0 to limite - 1; the default reseeds a generator for every draw.
using TSorteio = std::function<int64_t(int64_t limite)>;
int64_t GerarNumeroAleatorio(int64_t limite);
inline constexpr int64_t kLimiteSorteio = 1215752191;
// "9", the drawn number filled with zeros to 11 digits, and the EAN-13 check digit; drawn again while existe
// says the code is taken.
std::string GerarCodigoInterno(const std::function<bool(const std::string&)>& existe, const TSorteio& sorteio = {});

}  // namespace codigo_barras_produto
