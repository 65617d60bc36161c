/*
 * Checks how a person record is filled from the database by key or by document number, what it
 * holds when nothing is found, and how its address line is put together. SetIdpessoa replaces the
 * whole record and empties it when the key leads nowhere, while ConsultaCNPJ leaves it alone on
 * failure and reports through its result. City, accountant and manager are looked up through ids
 * stored in the person's row.
 */
#include <gtest/gtest.h>

#include "entities/pessoa_dto.h"
#include "platform/db/query.h"
#include "platform/rtl/datetime.h"
#include "support/schema_db_test.h"
#include "support/currency_text.h"

namespace {

// Person 903 is the complete one and points to city 2304400, accountant 901 and manager 902.
// Person 904 has no links at all. The accountant is given a manager's commission as well, so that
// taking it from the wrong row would be noticed.
class TPessoaDtoTest : public testsupport::SchemaDbTest {
 protected:
  void SetUp() override {
    SchemaDbTest::SetUp();
    if (HasFatalFailure()) return;
    Exec("INSERT INTO cidades (codCidade, uf, cidade) VALUES ('2304400', 'CE', 'Fortaleza')");
    Exec("INSERT INTO pessoas (idPessoa, razaoSocial, vRepasse, comissaoGerente) "
         "VALUES (901, 'Contábil Ltda', 12.50, 99.00), (902, 'Gerente Zé', 0, 3.25)");
    Exec("INSERT INTO pessoas (idPessoa, razaoSocial, nomeFantasia, cpfCnpj, tipo, rgIe, email, tel, codCidade, "
         "bairro, logradouro, numero, cep, idContador, idGerente, limiteCredito, comissaoVenda, diaVencimento, "
         "dtNascimento, idPlanoVenda, idTabelaPreco, pRT, tpCliente) "
         "VALUES (903, 'Maria O''Neil', 'Mercadinho', '12345678000199', 'J', 'ISENTO', 'maria@ex.com', '8533334444', "
         "'2304400', 'Centro', 'Rua A', '10', '60000000', 901, 902, 1500.00, 2.00, 10, '1980-02-29', 3, 4, 1.50, "
         "'S')");
    Exec("INSERT INTO pessoas (idPessoa, razaoSocial, cpfCnpj) VALUES (904, 'Sem Ninguém', '11122233344')");
  }
};

TEST_F(TPessoaDtoTest, LoadsThePersonWithCityAccountantAndManager) {
  TPessoaDto p(Conn());
  p.SetIdpessoa(903);
  EXPECT_EQ(p.Idpessoa(), 903);
  EXPECT_EQ(p.Razaosocial, "Maria O'Neil");
  EXPECT_EQ(p.Nomefantasia, "Mercadinho");
  EXPECT_EQ(p.Cpfcnpj, "12345678000199");
  EXPECT_EQ(p.Tipo, "J");
  EXPECT_EQ(p.Rgie, "ISENTO");
  EXPECT_EQ(p.Codcidade, "2304400");
  EXPECT_EQ(p.Cidade, "Fortaleza");
  EXPECT_EQ(p.Uf, "CE");
  // Not among the inserted columns, so this is a default, as is the N of Tpfornecedor further
  // down.
  EXPECT_EQ(p.Codpais, "1058");
  EXPECT_EQ(p.Idcontador, 901);
  EXPECT_EQ(p.NomeContador, "Contábil Ltda");
  // Comes from the accountant's row: 903 itself was inserted without this value.
  EXPECT_EQ(p.VRepasse, C("12.50"));
  EXPECT_EQ(p.Idgerente, 902);
  EXPECT_EQ(p.Comissaogerente, C("3.25"));  // the manager's, not the accountant's
  EXPECT_EQ(p.Limitecredito, C("1500"));
  EXPECT_EQ(p.Comissaovenda, C("2"));
  EXPECT_EQ(p.Diavencimento, 10);
  EXPECT_EQ(p.Dtnascimento, EncodeDate(1980, 2, 29));
  EXPECT_EQ(p.IdPlanoVenda, 3);
  EXPECT_EQ(p.IdTabelaPreco, 4);
  EXPECT_EQ(p.Prt, C("1.5"));
  EXPECT_EQ(p.Tpcliente, "S");
  EXPECT_EQ(p.Tpfornecedor, "N");
  EXPECT_EQ(p.GetEndereco(), "Rua A, 10, Centro, Fortaleza");
}

// Missing links must not lose the person: the row still loads, and the fields that would come from
// the others stay empty or zero.
TEST_F(TPessoaDtoTest, PersonWithoutAccountantOrManager) {
  TPessoaDto p(Conn());
  p.SetIdpessoa(904);
  EXPECT_EQ(p.Razaosocial, "Sem Ninguém");
  EXPECT_EQ(p.NomeContador, "");
  EXPECT_EQ(p.VRepasse, Currency());
  EXPECT_EQ(p.Comissaogerente, Currency());
  EXPECT_EQ(p.Idgerente, 0);
  EXPECT_EQ(p.Cidade, "");
}

TEST_F(TPessoaDtoTest, MissingKeyEmptiesTheRecord) {
  TPessoaDto p(Conn());
  p.SetIdpessoa(903);
  // The record is already filled with 903, so values left over from it would show. The key also
  // ends at 0 and not at the 777 that was asked for.
  p.SetIdpessoa(777);
  EXPECT_EQ(p.Idpessoa(), 0);
  EXPECT_EQ(p.Razaosocial, "");
  EXPECT_EQ(p.Cidade, "");
  EXPECT_EQ(p.Limitecredito, Currency());
}

TEST_F(TPessoaDtoTest, ZeroOrNegativeKeyClearsWithoutQuery) {
  for (int32_t key : {0, -5}) {
    db::TConnection semServidor;  // a query on it would fail
    TPessoaDto p(semServidor);
    p.Razaosocial = 'x';
    p.Taxarota = C("1");
    // Sets the key without loading anything, as this connection could not answer a query. It gives
    // the record a non-zero id to be cleared.
    p.ForceId(903);
    EXPECT_EQ(p.Idpessoa(), 903);
    EXPECT_NO_THROW(p.SetIdpessoa(key));
    EXPECT_EQ(p.Idpessoa(), 0);
    EXPECT_EQ(p.Razaosocial, "");
    EXPECT_EQ(p.Taxarota, Currency());
  }
}

TEST_F(TPessoaDtoTest, ConsultaCNPJ) {
  TPessoaDto p(Conn());
  // Blanks alone count as no number and get a message of their own, different from that of a
  // number that is not found.
  TReturnBoolean r = p.ConsultaCNPJ("   ");
  EXPECT_TRUE(r.HasError);
  EXPECT_EQ(r.Mensage, "CNPJ não informado.");

  p.Razaosocial = "antes";
  r = p.ConsultaCNPJ("00000000000000");
  EXPECT_TRUE(r.HasError);
  EXPECT_EQ(r.Mensage, "Cliente não encontrado.");
  EXPECT_EQ(p.Razaosocial, "antes");

  // A quote in the document is data, not statement text.
  r = p.ConsultaCNPJ("1' OR '1'='1");
  EXPECT_TRUE(r.HasError);

  // An e-mail already in the record wins over the stored one, even though the rest is loaded. One
  // made only of spaces counts as empty and is replaced by the stored address.
  p.Email = "digitado@ex.com";
  r = p.ConsultaCNPJ("12345678000199");
  EXPECT_FALSE(r.HasError);
  EXPECT_TRUE(r.Value);
  EXPECT_EQ(p.Idpessoa(), 903);
  EXPECT_EQ(p.Email, "digitado@ex.com");

  TPessoaDto vazio(Conn());
  vazio.Email = "  ";
  ASSERT_FALSE(vazio.ConsultaCNPJ("12345678000199").HasError);
  EXPECT_EQ(vazio.Email, "maria@ex.com");
}

// Empty parts are skipped together with their separator, so no stray comma appears, and the order
// stays street, district, city whichever was set first.
TEST(TPessoaDto, GetEndereco) {
  db::TConnection semServidor;
  TPessoaDto p(semServidor);
  EXPECT_EQ(p.GetEndereco(), "");
  p.Logradouro = "Rua B";
  p.Cidade = "Sobral";
  EXPECT_EQ(p.GetEndereco(), "Rua B, Sobral");
  p.Bairro = "Centro";
  EXPECT_EQ(p.GetEndereco(), "Rua B, Centro, Sobral");
}

}  // namespace
