// The service codes, CNAEs and the counter sale's product extras and sizes as the schema declares them.
#include <gtest/gtest.h>

#include "database/sql_helpers.h"
#include "platform/db/query.h"
#include "platform/rtl/exception.h"
#include "schema_fixture.h"

namespace {

using schematest::Esquema;

// Tests the tables by behaviour as well as by presence: repeated keys and unknown products must be
// refused, and deleting a product must clear its rows.
class ProductReferenceTables : public Esquema {
 protected:
  // Gives 4 when all the tables exist; a lower count does not say which one is absent.
  int64_t Tabelas() {
    return Contar("SELECT COUNT(*) FROM information_schema.TABLES WHERE TABLE_SCHEMA = DATABASE() AND TABLE_NAME IN "
                  "('cnaes', 'cps', 'produtos_opcionais', 'produtos_tamanho')");
  }
};

TEST_F(ProductReferenceTables, FreshDatabaseHasThemWithTheirKeys) {
  Rodar(false);
  EXPECT_EQ(Tabelas(), 4);
  Exec("INSERT INTO cnaes (idCnae, descricao) VALUES (4781400, 'COMERCIO VAREJISTA')");
  Exec("INSERT INTO cps (codServico, descricao) VALUES ('1401', 'LUBRIFICACAO')");
  EXPECT_THROW(Exec("INSERT INTO cps (codServico) VALUES ('1401')"), db::EDatabaseError);
  // Nothing below reads the cnaes or cps rows, so the later checks do not depend on them.
  Conn().Rollback();
  Exec("INSERT INTO grupo_produtos (idgrupoProduto, descricao, tipo) VALUES (9, 'PIZZAS', 'P')");
  // Product 2 is used as the extra of product 1 and also as the owner of a size, so one delete can
  // test both tables.
  Exec("INSERT INTO produtos (idProduto, idgrupoProduto, nome) VALUES (1, 9, 'PIZZA'), (2, 9, 'BORDA')");
  Exec("INSERT INTO produtos_opcionais VALUES (1, 2)");
  Exec("INSERT INTO produtos_tamanho VALUES (2, 3, 5.1234)");
  EXPECT_EQ(Valor("SELECT CONCAT(valor) FROM produtos_tamanho"), "5.1234");
  // The pair is the key, and both sides are products.
  EXPECT_THROW(Exec("INSERT INTO produtos_opcionais VALUES (1, 2)"), db::EDatabaseError);
  // Products 1 and 2 are the ones inserted, so 77 fails as the extra and 78 below fails as the
  // product of a size.
  EXPECT_THROW(Exec("INSERT INTO produtos_opcionais VALUES (1, 77)"), db::EDatabaseError);
  EXPECT_THROW(Exec("INSERT INTO produtos_tamanho VALUES (78, 1, 1)"), db::EDatabaseError);
  Exec("DELETE FROM produtos WHERE idProduto = 2");
  // Counts cannot be negative, so a sum of 0 means both tables are empty. The pair (1, 2) goes
  // although product 1 remains.
  EXPECT_EQ(Contar("SELECT COUNT(*) FROM produtos_opcionais") + Contar("SELECT COUNT(*) FROM produtos_tamanho"), 0);
}

TEST_F(ProductReferenceTables, ADatabaseWithoutThemGainsThemAtItsNextStart) {
  Rodar(false);
  for (const char* t : {"cnaes", "cps", "produtos_opcionais", "produtos_tamanho"}) Exec(std::string("DROP TABLE ") + t);
  // Table versions are removed along with the tables, and the overall version drops to 197, so
  // that the next start sees an older database.
  Exec("DELETE FROM configuracoes WHERE grupo = 'MYSQL' AND chave IN ('VERSAO_BD_CNAES', 'VERSAO_BD_CPS', "
       "'VERSAO_BD_PRODUTOS_OPCIONAIS', 'VERSAO_BD_PRODUTOS_TAMANHO')");
  Exec("UPDATE configuracoes SET valor = '197' WHERE grupo = 'MYSQL' AND chave = 'VERSAO_BD'");
  Conn().Commit();
  EXPECT_EQ(VerificarVersaoBanco("VLMR", Conn(), 215), 1);
  Conn().Open();
  Rodar(false);
  EXPECT_EQ(Tabelas(), 4);
  EXPECT_EQ(Valor("SELECT valor FROM configuracoes WHERE grupo = 'MYSQL' AND chave = 'VERSAO_BD'"), "223");
}

}  // namespace
