/*
 * Checks whether a bar code is in use and makes up internal ones. Both checks go through Contar,
 * which adds the matches in produtos and produtos_barras in one statement. GerarCodigoInterno does
 * not query by itself: the caller hands it the check to use as existe.
 */
#include "registry/codigo_barras_produto.h"

#include <chrono>
#include <random>

#include "base/text_routines.h"
#include "platform/db/query.h"
#include "platform/rtl/text.h"

namespace codigo_barras_produto {

namespace {

// No key becomes NULL, which the statements' ":id IS NULL" test turns into "leave no row out".
Variant Chave(std::optional<int64_t> id) { return id ? Variant(*id) : Variant(); }

// The statement must take :codigo and :id and return one number; a sum of counts always gives a
// row, so none is tested for.
int64_t Contar(db::TConnection& conexao, const char* sql, const std::string& codigo, std::optional<int64_t> id) {
  db::TQuery q(conexao, sql);
  q.ParamByName("codigo") = Variant(codigo);
  q.ParamByName("id") = Chave(id);
  q.Open();
  return q.Field(0).AsInt64();
}

}  // namespace

bool CodigoBarrasExiste(db::TConnection& conexao, const std::string& codigo, std::optional<int64_t> idProduto) {
  if (codigo.empty()) return false;
  return Contar(conexao,
                "SELECT (SELECT COUNT(*) FROM produtos WHERE codBarras = :codigo AND (:id IS NULL OR idProduto <> :id))"
                " + (SELECT COUNT(*) FROM produtos_barras WHERE codBarras = :codigo)",
                codigo, idProduto) > 0;
}

bool CodigoBarrasAdicionalExiste(db::TConnection& conexao, const std::string& codigo,
                                 std::optional<int64_t> idProdutoBarra) {
  if (codigo.empty()) return false;
  return Contar(conexao,
                "SELECT (SELECT COUNT(*) FROM produtos WHERE codBarras = :codigo) + (SELECT COUNT(*) FROM "
                "produtos_barras WHERE codBarras = :codigo AND (:id IS NULL OR idProdutoBarra <> :id))",
                codigo, idProdutoBarra) > 0;
}

// The distribution includes its upper bound, hence limite - 1; limite must be at least 1.
int64_t GerarNumeroAleatorio(int64_t limite) {
  // Internal codes, not a secret: a clock seed per draw is enough.
  std::mt19937_64 gerador(static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()));
  return std::uniform_int_distribution<int64_t>(0, limite - 1)(gerador);
}

std::string GerarCodigoInterno(const std::function<bool(const std::string&)>& existe, const TSorteio& sorteio) {
  for (;;) {
    const int64_t numero = sorteio ? sorteio(kLimiteSorteio) : GerarNumeroAleatorio(kLimiteSorteio);
    // 42 gives "900000000042", then check digit 1. The largest draw has ten digits, so it always
    // fits in 11.
    const std::string doze = Concat("9", CompletarEsquerda(std::to_string(numero), "0", 11));
    const std::string codigo = doze + DigitoEAN13(doze);
    if (!existe || !existe(codigo)) return codigo;
  }
}

}  // namespace codigo_barras_produto
