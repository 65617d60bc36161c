/*
 * Drives the operation-nature, product and person business objects against a database that carries
 * the schema, and checks what they load, store and refuse. Each object hands out one record
 * through Registro: a test fills that record, calls Gravar and reads the table back with plain
 * SQL, or inserts rows with plain SQL and reads them through a Select method. A successful Select
 * returns that same record, so the unique_ptr taken from Registro owns what the selects point to
 * and must stay alive while they are used. The fixtures stack: the base one adds product group 901
 * and the person one adds a city, and later foreign keys rely on both.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "entities/ublo_nat_op.h"
#include "entities/ublo_pessoas.h"
#include "entities/ublo_produtos.h"
#include "platform/db/connection.h"
#include "platform/rtl/datetime.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/utf8_text.h"
#include "registry_rows.h"
#include "support/schema_db_test.h"

namespace {

using ublo_nat_op::TNatOpBlo;
using ublo_nat_op::TNatOpDto;
using ublo_pessoas::TPessoasBlo;
using ublo_produtos::TProdutosBlo;

// Reads the first column of the first row as text and ignores the rest. The two marker strings
// keep a missing row and a NULL apart from a stored empty string, so a wrong WHERE clause cannot
// pass for an empty value.
std::string Texto(db::TConnection& conn, const std::string& sql) {
  db::TQuery q(conn, sql);
  q.Open();
  return q.Eof() ? "<nenhuma>" : q.Field(0).IsNull() ? "<nulo>" : q.Field(0).AsString();
}

// Whatever Gravar raises, as text; empty when it did not raise.
std::string Falha(const std::function<void()>& gravar) {
  try {
    gravar();
  } catch (const std::exception& e) {
    // An exception with an empty text would look the same as no exception, so callers that compare
    // with "" rely on the message having some text.
    return e.what();
  }
  return "";
}

TEST(RegistryBloArgumentsTest, RefusedBeforeAnyQuery) {
  db::TConnection fechada;  // never opened: a query would fail with another text
  TNatOpBlo natOp(fechada);
  TPessoasBlo pessoas(fechada);
  TProdutosBlo produtos(fechada);
  // The record returned by Registro is freed by the test, not by the object that handed it out.
  // Being declared after the objects, the records are destroyed before them.
  std::unique_ptr<TNatOpDto> r1(natOp.Registro());
  std::unique_ptr<TPessoaDto> r2(pessoas.Registro());
  std::unique_ptr<TProdutoDto> r3(produtos.Registro());
  // The lambdas capture the objects above by reference, so a case may only run while this test
  // body is active.
  struct Caso {
    std::function<void()> chamada;
    const char* mensagem;
  };
  for (const Caso& c : std::vector<Caso>{
           {[&] { natOp.SelectByCFOP(""); }, "Informe um CFOP."},
           {[&] { natOp.SelectByDescricao(""); }, "Informe a descrição da natureza de operação."},
           {[&] { natOp.SelectById(-1); }, "A ID da natureza de operação deve ser maior ou igual a zero."},
           {[&] { pessoas.SelectByCpfCnpj(""); }, "Informe o CPF/CNPJ da pessoa"},
           {[&] { produtos.SelectById(-1); }, "A ID do produto deve ser maior ou igual a zero."},
       }) {
    // Only the parameter error is caught. Any other exception, such as one from a query tried on
    // the closed connection, leaves the test body and makes the test fail.
    try {
      c.chamada();
      ADD_FAILURE() << "nothing raised for " << c.mensagem;
    } catch (const EParamError& e) {
      // The whole text is compared, including the final period, which the CPF/CNPJ message does
      // not have.
      EXPECT_STREQ(e.what(), c.mensagem);
    }
  }
}

class RegistryBloTest : public testsupport::SchemaDbTest {
 protected:
  void SetUp() override {
    SchemaDbTest::SetUp();
    // A fatal assertion in the parent SetUp only returns from that function, so this check is what
    // stops the insert from running without a usable connection.
    if (HasFatalFailure()) return;
    // Group 901 is the parent row that the product tests name in idgrupoProduto; without it the
    // foreign key would refuse their inserts.
    registry_rows::Grupo(Conn(), 901, "Mercearia");
  }
  std::string Valor(const std::string& sql) { return Texto(Conn(), sql); }
};

TEST_F(RegistryBloTest, NatureOfOperationByCfopDescriptionAndId) {
  // The nature goes in before the CFOP row that refers to it by key 901.
  Exec(
                      "INSERT INTO nat_op (idNatOp, descricao, tipo, obs, alteraProduto) "
                      "VALUES (901, 'Venda de mercadoria', 'S', 'obs', 'N')");
  // The two codes may already be in the table. In that case just idNatOp is overwritten, so 5991
  // points to 901 and 5992 to no nature whether or not the rows existed before.
  Exec(
                      "INSERT INTO cfops (codCfop, idNatOp, descricao) VALUES ('5991', 901, 'a'), ('5992', NULL, 'b') "
                      "ON DUPLICATE KEY UPDATE idNatOp = VALUES(idNatOp)");
  TNatOpBlo blo(Conn());
  std::unique_ptr<TNatOpDto> registro(blo.Registro());

  TNatOpDto* n = blo.SelectByCFOP("5991");
  // Comparing pointers shows that the select fills the record handed out by Registro instead of
  // allocating another one, which would need its own owner.
  ASSERT_EQ(n, registro.get());
  EXPECT_EQ(n->IdNatOp, 901);
  EXPECT_EQ(n->Descricao, "Venda de mercadoria");
  EXPECT_EQ(n->Tipo, "S");
  EXPECT_EQ(n->Obs, "obs");
  EXPECT_EQ(n->AlteraProduto, "N");

  // A CFOP without a nature gives the empty joined row, not nothing.
  n = blo.SelectByCFOP("5992");
  ASSERT_NE(n, nullptr);
  // The NULL columns of the join arrive as 0 and empty text, so a caller tells this case from a
  // found nature by the zero key, not by the pointer.
  EXPECT_EQ(n->IdNatOp, 0);
  EXPECT_EQ(n->Descricao, "");
  EXPECT_EQ(n->AlteraProduto, "");

  EXPECT_EQ(blo.SelectByCFOP("0000"), nullptr);
  // Zero passes the argument check, which refuses -1, and then simply finds no row.
  EXPECT_EQ(blo.SelectById(0), nullptr);
  EXPECT_EQ(blo.SelectByDescricao("Venda de merc"), nullptr);  // the whole description, not a part
  EXPECT_EQ(blo.SelectByDescricao("Venda de mercadoria")->IdNatOp, 901);
  // The record still holds nature 901 from the previous select. Clearing it first means the
  // expected description can come only from a fresh load.
  blo.Clear();
  EXPECT_EQ(blo.SelectById(901)->Descricao, "Venda de mercadoria");
}

TEST_F(RegistryBloTest, NatureOfOperationInsertUpdateAndFailures) {
  TNatOpBlo blo(Conn());
  std::unique_ptr<TNatOpDto> registro(blo.Registro());
  // IdNatOp is left at zero, which makes Gravar insert a row and write the new key into the
  // record.
  registro->Descricao = "Compra de insumos";
  registro->Tipo = "E";
  registro->AlteraProduto = "S";
  blo.Gravar();
  const int32_t chave = registro->IdNatOp;
  ASSERT_GT(chave, 0);
  EXPECT_EQ(Valor("SELECT descricao FROM nat_op WHERE idNatOp = " + std::to_string(chave)), "Compra de insumos");

  // The key is now set, so the same call updates. The LIKE prefix matches both the old and the new
  // description, so a second insert would make the count 2.
  registro->Descricao = "Compra de insumos para revenda";
  blo.Gravar();
  EXPECT_EQ(registro->IdNatOp, chave);
  EXPECT_EQ(Valor("SELECT COUNT(*) FROM nat_op WHERE descricao LIKE 'Compra de insumos%'"), "1");
  EXPECT_EQ(Valor("SELECT descricao FROM nat_op WHERE idNatOp = " + std::to_string(chave)),
            "Compra de insumos para revenda");

  // With the table under another name, statements on nat_op fail while the connection stays
  // usable. Keep to EXPECT checks until the table is renamed back: an ASSERT would return early
  // and leave the schema without nat_op.
  Exec("RENAME TABLE nat_op TO nat_op_fora");
  registro->Descricao = "Devolução de insumos";
  const std::string erro = Falha([&] { blo.Gravar(); });
  // A find of the prefix limited to position 0 is a starts-with test. What follows the carriage
  // return is the underlying error text, which is not fixed here; the next check just requires it
  // not to be empty.
  EXPECT_EQ(erro.rfind("TNatOpBlo.Gravar: Erro ao Gravar NatOp.\r", 0), 0u) << erro;
  EXPECT_GT(erro.size(), std::string("TNatOpBlo.Gravar: Erro ao Gravar NatOp.\r").size());
  EXPECT_EQ(registro->IdNatOp, chave) << "a failed update keeps the key";
  EXPECT_EQ(registro->Descricao, "Devolução de insumos");

  // Zeroing the key turns the same record into a new row, so the next Gravar takes the insert path
  // while the table is still away.
  registro->IdNatOp = 0;
  EXPECT_NE(Falha([&] { blo.Gravar(); }), "");
  EXPECT_EQ(registro->IdNatOp, 0) << "a failed insert gives its key back";
  Exec("RENAME TABLE nat_op_fora TO nat_op");
  // The retry works on the untouched record: its key is still zero, so this inserts a second
  // nature, whose key is above the first one.
  blo.Gravar();
  EXPECT_GT(registro->IdNatOp, chave);
  EXPECT_EQ(Valor("SELECT COUNT(*) FROM nat_op WHERE descricao = 'Devolução de insumos'"), "1");
}

TEST_F(RegistryBloTest, ProductForcedInsertKeepsItsKeyThenUpdates) {
  TProdutosBlo blo(Conn());
  std::unique_ptr<TProdutoDto> p(blo.Registro());
  // A key chosen by the caller would normally mean an update. Passing true to Gravar forces the
  // insert and keeps 987 as the key.
  p->ID = 987;
  p->idgrupoProduto = 901;
  // Sixty characters, more than are stored: the row read back holds the first 45.
  p->nome = std::string(60, 'A');
  p->un = "KG";
  p->status = "A";
  p->Manufatura = "P";
  p->PercentICMS = Currency::Parse("18");
  p->PercentRedICMSST = Currency::Parse("12.5");
  p->valorCompra = Currency::Parse("3.456");
  p->ValorCusto = Currency::Parse("4.25");
  p->Comissao = Currency::Parse("2.5");
  p->valVenda = Currency::Parse("9.99");
  p->qtdeDiasVenc = 30;
  p->dtCadastro = EncodeDate(2023, 7, 14);
  p->controleNumSerie = true;
  p->cstPISEnt = "50";
  blo.Gravar(true);
  EXPECT_EQ(p->ID, 987);
  EXPECT_EQ(Valor("SELECT nome FROM produtos WHERE idProduto = 987"), std::string(45, 'A'));
  EXPECT_EQ(Valor("SELECT controleNumSerie FROM produtos WHERE idProduto = 987"), "S");
  // dtAtualizacao was never assigned, and a zero date is stored as 1899-12-30, day zero of the
  // TDateTime count, not as NULL.
  EXPECT_EQ(Valor("SELECT dtAtualizacao FROM produtos WHERE idProduto = 987"), "1899-12-30");

  p->nome = "Feijão";
  p->controleNumSerie = false;
  // Without the forced insert, the key 987 leads to an update, so the row count stays at 1.
  blo.Gravar(false);
  EXPECT_EQ(Valor("SELECT COUNT(*) FROM produtos WHERE idProduto = 987"), "1");
  EXPECT_EQ(Valor("SELECT nome FROM produtos WHERE idProduto = 987"), "Feijão");

  // A second object with its own record is used, so the values below must come from the table and
  // not from what p still holds in memory.
  TProdutosBlo leitor(Conn());
  std::unique_ptr<TProdutoDto> lido(leitor.Registro());
  ASSERT_EQ(leitor.SelectById(987), lido.get());
  EXPECT_EQ(lido->ID, 987);
  EXPECT_EQ(lido->idgrupoProduto, 901);
  EXPECT_EQ(lido->nome, "Feijão");
  EXPECT_EQ(lido->un, "KG");
  EXPECT_EQ(lido->Manufatura, "P");
  EXPECT_EQ(lido->PercentICMS, Currency::Parse("18"));
  EXPECT_EQ(lido->PercentRedICMSST, Currency::Parse("12.5"));
  EXPECT_EQ(lido->valorCompra, Currency::Parse("3.456"));
  EXPECT_EQ(lido->ValorCusto, Currency::Parse("4.25"));
  EXPECT_EQ(lido->Comissao, Currency::Parse("2.5"));
  EXPECT_EQ(lido->valVenda, Currency::Parse("9.99"));
  EXPECT_EQ(lido->qtdeDiasVenc, 30);
  EXPECT_EQ(lido->dtCadastro, EncodeDate(2023, 7, 14));
  EXPECT_FALSE(lido->controleNumSerie);
  EXPECT_EQ(lido->cstPISEnt, "50");
  EXPECT_EQ(leitor.SelectById(123456), nullptr);
}

TEST_F(RegistryBloTest, ProductFailedInsertGivesTheKeyBackAndAFailedUpdateKeepsIt) {
  TProdutosBlo blo(Conn());
  std::unique_ptr<TProdutoDto> p(blo.Registro());
  p->nome = "Arroz";
  p->idgrupoProduto = 999;  // no such group: the foreign key refuses the row
  const std::string erro = Falha([&] { blo.Gravar(false); });
  EXPECT_EQ(erro.rfind("TProdutosBlo.Gravar: Erro ao Gravar Produtos.\r", 0), 0u) << erro;
  // The key is back at zero after the refused insert. If a key had stayed, the retry below would
  // update a row that does not exist instead of inserting it.
  EXPECT_EQ(p->ID, 0);
  EXPECT_EQ(p->nome, "Arroz");

  p->idgrupoProduto = 901;
  blo.Gravar(false);
  const int64_t chave = p->ID;
  ASSERT_GT(chave, 0);
  EXPECT_EQ(Valor("SELECT COUNT(*) FROM produtos WHERE nome = 'Arroz'"), "1");

  // The record now has a key, so the same bad group fails on the update path. There the key must
  // survive, because it still names the row that was inserted.
  p->idgrupoProduto = 999;
  EXPECT_NE(Falha([&] { blo.Gravar(false); }), "");
  EXPECT_EQ(p->ID, chave);
  EXPECT_EQ(p->nome, "Arroz");
}

class RegistryPessoasTest : public RegistryBloTest {
 protected:
  void SetUp() override {
    RegistryBloTest::SetUp();
    // Checked again because a fatal failure further up also returns here normally.
    if (HasFatalFailure()) return;
    // The city may already be present; then its name is set to the accented spelling that the load
    // test compares with.
    Exec(
                        "INSERT INTO cidades (codCidade, uf, cidade) VALUES ('3550308', 'SP', 'São Paulo') "
                        "ON DUPLICATE KEY UPDATE cidade = VALUES(cidade)");
  }
};

TEST_F(RegistryPessoasTest, NamesAndHouseNumberAreCutAndAnEmptyCityIsLeftOut) {
  TPessoasBlo blo(Conn());
  std::unique_ptr<TPessoaDto> p(blo.Registro());
  // The accented letters take two bytes each in UTF-8. The expected 45 characters contain one and
  // so fill 46 bytes; a cut at 45 bytes would end in "P" instead of "Pa".
  const std::string nome60 = "Comércio de Alimentos e Bebidas do Vale do Paraíba Ltda ME 1";
  const std::string nome45 = "Comércio de Alimentos e Bebidas do Vale do Pa";  // characters, not bytes
  ASSERT_EQ(Utf8Length(nome60), 60u);
  p->Razaosocial = nome60;
  p->Nomefantasia = nome60;
  p->Numero = "1234567";
  p->Cpfcnpj = "11222333000181";
  p->Tipo = "J";
  p->Tpfornecedor = "S";
  p->Dtnascimento = EncodeDate(1990, 2, 3);
  p->Limitecredito = Currency::Parse("1500.5");
  blo.Gravar();  // no city code: the assignment is left out, so no reference to an empty city
  const std::string id = std::to_string(p->Idpessoa());
  ASSERT_GT(p->Idpessoa(), 0);
  // The house number keeps its last five characters, 1234567 becoming 34567, while the names keep
  // their first 45.
  EXPECT_EQ(Valor("SELECT numero FROM pessoas WHERE idPessoa = " + id), "34567");
  EXPECT_EQ(Valor("SELECT razaoSocial FROM pessoas WHERE idPessoa = " + id), nome45);
  EXPECT_EQ(Valor("SELECT nomeFantasia FROM pessoas WHERE idPessoa = " + id), nome45);
  EXPECT_EQ(Valor("SELECT codCidade FROM pessoas WHERE idPessoa = " + id), "<nulo>");

  // The city is set directly in the table while the record's own city code is still empty. The
  // next Gravar must leave that column out of its update, or it would wipe the city.
  Exec("UPDATE pessoas SET codCidade = '3550308' WHERE idPessoa = " + id);
  p->Numero = "12";
  blo.Gravar();
  EXPECT_EQ(Valor("SELECT codCidade FROM pessoas WHERE idPessoa = " + id), "3550308");
  EXPECT_EQ(Valor("SELECT numero FROM pessoas WHERE idPessoa = " + id), "12");
  EXPECT_EQ(Valor("SELECT COUNT(*) FROM pessoas WHERE cpfCnpj = '11222333000181'"), "1");
}

TEST_F(RegistryPessoasTest, ByDocumentLoadsTheWholePersonThenTheColumns) {
  // The accountant goes in first, because person 9002 refers to row 9001 through idContador.
  Exec(
                      "INSERT INTO pessoas (idPessoa, razaoSocial, cpfCnpj, tipo, vRepasse) "
                      "VALUES (9001, 'Contabilidade Exata', '99888777000166', 'J', 3.5)");
  Exec(
                      "INSERT INTO pessoas (idPessoa, razaoSocial, cpfCnpj, tipo, codCidade, idContador, dtNascimento, "
                      "numero, tpCliente, pRT) VALUES (9002, 'Ana Souza', '12345678909', 'F', '3550308', 9001, "
                      "'1985-06-07', '77', 'S', 1.25)");
  TPessoasBlo blo(Conn());
  std::unique_ptr<TPessoaDto> registro(blo.Registro());
  EXPECT_EQ(blo.SelectByCpfCnpj("123.456.789-09"), nullptr);  // the document as stored
  TPessoaDto* p = blo.SelectByCpfCnpj("12345678909");
  ASSERT_EQ(p, registro.get());
  EXPECT_EQ(p->Idpessoa(), 9002);
  EXPECT_EQ(p->Razaosocial, "Ana Souza");
  EXPECT_EQ(p->Cidade, "São Paulo");  // only the person's own load reads these
  EXPECT_EQ(p->Uf, "SP");
  EXPECT_EQ(p->NomeContador, "Contabilidade Exata");
  EXPECT_EQ(p->Idcontador, 9001);
  EXPECT_EQ(p->Dtnascimento, EncodeDate(1985, 6, 7));
  EXPECT_EQ(p->Numero, "77");
  EXPECT_EQ(p->Tpcliente, "S");
  EXPECT_EQ(p->Prt, Currency::Parse("1.25"));
}

TEST_F(RegistryPessoasTest, AFailedInsertKeepsThePersonForTheRetry) {
  TPessoasBlo blo(Conn());
  std::unique_ptr<TPessoaDto> p(blo.Registro());
  p->Razaosocial = "Transportes Rápidos";
  p->Cpfcnpj = "55444333000122";
  p->Codcidade = "0000001";  // no such city
  const std::string erro = Falha([&] { blo.Gravar(); });
  EXPECT_EQ(erro.rfind("TPessoasBlo.Gravar: Erro ao Gravar Pessoas.\r", 0), 0u) << erro;
  // The key is zero and the other fields are kept, so correcting the city is enough for the next
  // Gravar to insert the person.
  EXPECT_EQ(p->Idpessoa(), 0);
  EXPECT_EQ(p->Razaosocial, "Transportes Rápidos");

  p->Codcidade = "3550308";
  blo.Gravar();
  const int32_t chave = p->Idpessoa();
  ASSERT_GT(chave, 0);
  EXPECT_EQ(Valor("SELECT COUNT(*) FROM pessoas WHERE cpfCnpj = '55444333000122'"), "1");

  // The same bad city now hits an update. The record keeps its key and the new name, while the row
  // keeps the old name, so memory and table differ until a later save succeeds.
  p->Codcidade = "0000001";
  p->Razaosocial = "Transportes Lentos";
  EXPECT_NE(Falha([&] { blo.Gravar(); }), "");
  EXPECT_EQ(p->Idpessoa(), chave);
  EXPECT_EQ(p->Razaosocial, "Transportes Lentos");
  EXPECT_EQ(Valor("SELECT razaoSocial FROM pessoas WHERE idPessoa = " + std::to_string(chave)),
            "Transportes Rápidos");
}

}  // namespace
