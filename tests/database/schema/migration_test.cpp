/*
 * Puts databases of older layouts through the schema run and checks that columns, keys and rows
 * come out in the current form. The old state is either loaded from one of two SQL scripts or made
 * by winding a freshly built schema back to earlier widths and version numbers, and it must be in
 * place before the run that migrates it. The results are then read with information_schema lookups
 * and with queries that join rows into a single string, so one comparison covers both values and
 * order. The last test skips the full run and executes just the steps that the items table puts
 * ahead of table creation, on a connection of its own, to watch a session variable.
 */
#include <gtest/gtest.h>

#include "database/maintainer.h"
#include "database/schema/table_definitions.h"
#include "platform/db/query.h"
#include "platform/rtl/utf8_text.h"
#include "schema_fixture.h"

namespace {

using schematest::Esquema;

// Tables as older versions of the program made them, with a few rows.
const char* const kLayoutAntigo =
    "SET foreign_key_checks = 0;"
    "CREATE TABLE movimentacao (idMovimentacao BIGINT UNSIGNED NOT NULL, stMov VARCHAR(1), modoMov VARCHAR(1), "
    "  dtMovimentacao DATE NOT NULL, dtEmissao DATE NOT NULL, aidf VARCHAR(10), complemento VARCHAR(15), "
    "  tpNota VARCHAR(3), PRIMARY KEY (idMovimentacao)) ENGINE=InnoDB DEFAULT CHARSET=utf8;"
    "CREATE TABLE produtos (idProduto BIGINT UNSIGNED NOT NULL AUTO_INCREMENT, nome VARCHAR(50), "
    "  natReceitaPIS VARCHAR(3), natReceitaCOFINS VARCHAR(3), PRIMARY KEY (idProduto)) ENGINE=InnoDB "
    "  DEFAULT CHARSET=utf8;"
    "CREATE TABLE itens (idMovimentacao BIGINT UNSIGNED NOT NULL, idItem INT(4) UNSIGNED NOT NULL, "
    "  idProduto BIGINT UNSIGNED NOT NULL, qtde DECIMAL(9,3) UNSIGNED, valUn DECIMAL(10,3) UNSIGNED, "
    "  PRIMARY KEY (idMovimentacao, idItem), CONSTRAINT FK_itens_movimentacao FOREIGN KEY (idMovimentacao) "
    "  REFERENCES movimentacao (idMovimentacao) ON DELETE CASCADE) ENGINE=InnoDB DEFAULT CHARSET=utf8;"
    "CREATE TABLE itens_composicao (idItemComposicao BIGINT UNSIGNED NOT NULL AUTO_INCREMENT, "
    "  idMovimentacao BIGINT UNSIGNED NOT NULL, idItem INT(4) UNSIGNED NOT NULL, idProduto BIGINT UNSIGNED NOT "
    "  NULL, qtde DECIMAL(9,3) UNSIGNED, PRIMARY KEY (idItemComposicao), KEY FK_itens_composicao_itens "
    "  (idMovimentacao, idItem), CONSTRAINT FK_itens_composicao_itens FOREIGN KEY (idMovimentacao, idItem) "
    "  REFERENCES itens (idMovimentacao, idItem) ON DELETE CASCADE) ENGINE=InnoDB DEFAULT CHARSET=utf8;"
    "CREATE TABLE composicao (idComposto BIGINT UNSIGNED NOT NULL, idComponente BIGINT UNSIGNED NOT NULL, "
    "  qtde DECIMAL(9,3) UNSIGNED NOT NULL DEFAULT 0, PRIMARY KEY (idComposto, idComponente), "
    "  CONSTRAINT FK_composicao_produtos_1 FOREIGN KEY (idComposto) REFERENCES produtos (idProduto), "
    "  CONSTRAINT FK_composicao_produtos_2 FOREIGN KEY (idComponente) REFERENCES produtos (idProduto)) "
    "  ENGINE=InnoDB DEFAULT CHARSET=utf8;"
    "CREATE TABLE pessoas (idPessoa INT UNSIGNED NOT NULL AUTO_INCREMENT, razaoSocial VARCHAR(45) NOT NULL, "
    "  grupo VARCHAR(1), dtAniversario DATE, complemento VARCHAR(15), idPlanoVenda INT UNSIGNED, "
    "  PRIMARY KEY (idPessoa)) ENGINE=InnoDB DEFAULT CHARSET=utf8;"
    "CREATE TABLE fornecedor_produtos (idPessoa INT UNSIGNED NOT NULL, idProduto BIGINT UNSIGNED NOT NULL, "
    "  codFornecedor VARCHAR(20), PRIMARY KEY (idPessoa, idProduto), "
    "  CONSTRAINT FK1_fornecedorProdutos_pessoas FOREIGN KEY (idPessoa) REFERENCES pessoas (idPessoa), "
    "  CONSTRAINT FK1_fornecedorProdutos_produtos FOREIGN KEY (idProduto) REFERENCES produtos (idProduto)) "
    "  ENGINE=InnoDB DEFAULT CHARSET=utf8;"
    "CREATE TABLE aidfs (idAidf INT UNSIGNED NOT NULL AUTO_INCREMENT, especie VARCHAR(5), aidf VARCHAR(10), "
    "  PRIMARY KEY (idAidf)) ENGINE=InnoDB DEFAULT CHARSET=utf8;"
    "CREATE TABLE impostos (idImposto INT UNSIGNED NOT NULL AUTO_INCREMENT, codCfop VARCHAR(4) NOT NULL, "
    "  PRIMARY KEY (idImposto)) ENGINE=InnoDB DEFAULT CHARSET=utf8;"
    "CREATE TABLE grupo_produtos (idgrupoProduto INT UNSIGNED NOT NULL AUTO_INCREMENT, descricao VARCHAR(40), "
    "  PRIMARY KEY (idgrupoProduto)) ENGINE=InnoDB DEFAULT CHARSET=utf8;"
    "INSERT INTO movimentacao VALUES (1, 'E', 'S', '2020-01-01', '2020-01-01', 'A1', 'C', 'NFe'), "
    "  (2, 'M', 'S', '2020-01-02', '2020-01-02', NULL, NULL, NULL);"
    "INSERT INTO produtos VALUES (10, 'DEZ', '101', '102'), (11, 'ONZE', NULL, NULL), (30, 'TRINTA', NULL, NULL);"
    "INSERT INTO itens VALUES (1, 1, 10, 1, 12.5), (1, 2, 11, 2, 3), (2, 1, 10, 4, 7);"
    "INSERT INTO itens_composicao (idMovimentacao, idItem, idProduto, qtde) VALUES (1, 2, 30, 2), (2, 1, 30, 4), "
    "  (2, 9, 30, 1);"
    "INSERT INTO composicao VALUES (10, 30, 2), (11, 30, 1);"
    "INSERT INTO pessoas VALUES (5, 'FORNECEDOR', 'F', '1980-02-03', 'X', 3), (6, 'CLIENTE', 'C', NULL, NULL, NULL), "
    "  (7, 'TRANSPORTADOR', 'T', NULL, NULL, NULL);"
    "INSERT INTO fornecedor_produtos VALUES (5, 10, 'ABC');"
    "INSERT INTO aidfs (especie, aidf) VALUES ('NFE', 'NFE');"
    "INSERT INTO impostos (codCfop) VALUES ('5102');"
    "INSERT INTO grupo_produtos VALUES (1, 'BEBIDAS'), (2, 'DOCES');"
    "SET foreign_key_checks = 1;";

// Fixture that adds two information_schema lookups to the base. The using declaration is needed
// because the three-argument Coluna below would otherwise hide the base's one-argument form, which
// the postings test calls with a whole query.
class Migracao : public Esquema {
 protected:
  using Esquema::Coluna;
  // The attribute is pasted into the SELECT as raw SQL, so a caller can pass an expression as well
  // as a column name. CONCAT(ORDINAL_POSITION, COLUMN_KEY) gives "1PRI" for a first column that is
  // the primary key, and COUNT(*) gives "0" for a column that does not exist.
  std::string Coluna(const std::string& tabela, const std::string& coluna, const std::string& atributo) {
    return Valor("SELECT " + atributo + " FROM information_schema.COLUMNS WHERE TABLE_SCHEMA = DATABASE() AND "
                 "TABLE_NAME = '" + tabela + "' AND COLUMN_NAME = '" + coluna + "'");
  }
  // Looks the constraint up by name within the current database and ignores its table and columns.
  // A true result therefore says that a foreign key of that name exists, not what it points to.
  bool TemChave(const std::string& nome) {
    return Contar("SELECT COUNT(*) FROM information_schema.REFERENTIAL_CONSTRAINTS WHERE CONSTRAINT_SCHEMA = "
                  "DATABASE() AND CONSTRAINT_NAME = '" + nome + "'") == 1;
  }
};

TEST_F(Migracao, OlderLayoutsReachTheCurrentOneKeepingTheirRows) {
  Conn().ExecScript(kLayoutAntigo);
  Conn().Commit();
  Rodar(false);
  // Items: one new key each; composition rows follow the item of their movement and line, orphans are gone.
  EXPECT_EQ(Valor("SELECT GROUP_CONCAT(idMovimentacao, '/', idItem ORDER BY idMovimentacao, idItem) FROM itens"),
            "1/1,1/2,2/1");
  // The old primary key was the pair of movement and line. Three distinct values over the three
  // rows show that the new key alone tells them apart.
  EXPECT_EQ(Contar("SELECT COUNT(DISTINCT idMovimentacaoItem) FROM itens"), 3);
  // Reads as position 1, key PRI, extra auto_increment, so the new key is the first column of the
  // table.
  EXPECT_EQ(Coluna("itens", "idMovimentacaoItem", "CONCAT(ORDINAL_POSITION, COLUMN_KEY, EXTRA)"), "1PRIauto_increment");
  // The join uses the new item key together with the movement, so a row linked to the wrong item
  // would change the text. The old rows (1, 2, 30, 2) and (2, 1, 30, 4) must come out as 1/2=2.000
  // and 2/1=4.000.
  EXPECT_EQ(Valor("SELECT GROUP_CONCAT(c.idMovimentacao, '/', i.idItem, '=', c.qtde + 0 ORDER BY c.idMovimentacao) "
                  "FROM itens_composicao c JOIN itens i ON i.idMovimentacaoItem = c.idMovimentacaoItem "
                  "AND i.idMovimentacao = c.idMovimentacao"),
            "1/2=2.000,2/1=4.000");
  // Three rows went in. The join above would hide an orphan that had stayed, so the plain count is
  // what proves that it was removed.
  EXPECT_EQ(Contar("SELECT COUNT(*) FROM itens_composicao"), 2);
  // The aggregate returns a row even when nothing matches, so "0" means the old line column has
  // been dropped.
  EXPECT_EQ(Coluna("itens_composicao", "idItem", "COUNT(*)"), "0");
  EXPECT_TRUE(TemChave("FK_itens_movimentacao"));
  EXPECT_TRUE(TemChave("FK_itens_composicao_itens"));
  // The column was DECIMAL(10,3). The three prices fit DECIMAL(9,3), whose largest value is
  // 999999.999, so it is narrowed here; PricesThatDoNotFitKeepTheirPrecision covers the opposite
  // case.
  EXPECT_EQ(Coluna("itens", "valUn", "NUMERIC_PRECISION"), "9");
  // Sorting by the new key gives the prices in the old order of movement and line, so the keys
  // were handed out in that order.
  EXPECT_EQ(Valor("SELECT GROUP_CONCAT(valUn ORDER BY idMovimentacaoItem) FROM itens"), "12.500,3.000,7.000");
  // Surrogate keys of compositions and supplier codes.
  EXPECT_EQ(Coluna("composicao", "idComposicao", "CONCAT(ORDINAL_POSITION, COLUMN_KEY)"), "1PRI");
  // Both old rows survive, and their new keys follow the old key order, composite 10 before
  // composite 11.
  EXPECT_EQ(Valor("SELECT GROUP_CONCAT(idComposto, '>', idComponente ORDER BY idComposicao) FROM composicao"),
            "10>30,11>30");
  // InnoDB needs an index that begins with a foreign key's columns, and for idComposto the old
  // primary key was that index. Replacing the primary key therefore affects the constraint, and
  // both names must still be there afterwards.
  EXPECT_TRUE(TemChave("FK_composicao_produtos_1") && TemChave("FK_composicao_produtos_2"));
  EXPECT_EQ(Coluna("fornecedor_produtos", "idFornecedorProduto", "CONCAT(ORDINAL_POSITION, COLUMN_KEY)"), "1PRI");
  // The supplier code was a nullable VARCHAR(20); it is now wider and no longer accepts NULL.
  EXPECT_EQ(Coluna("fornecedor_produtos", "codFornecedor", "CONCAT(COLUMN_TYPE, IS_NULLABLE)"), "varchar(60)NO");
  // Person 5, product 10 and code ABC run together, so the row kept all three values when its key
  // changed.
  EXPECT_EQ(Valor("SELECT CONCAT(idPessoa, idProduto, codFornecedor) FROM fornecedor_produtos"), "510ABC");
  EXPECT_TRUE(TemChave("FK1_fornecedorProdutos_pessoas") && TemChave("FK1_fornecedorProdutos_produtos"));
  // Widened columns and the key's auto-increment.
  EXPECT_EQ(Coluna("movimentacao", "aidf", "CHARACTER_MAXIMUM_LENGTH"), "25");
  EXPECT_EQ(Coluna("movimentacao", "complemento", "CHARACTER_MAXIMUM_LENGTH"), "100");
  EXPECT_EQ(Coluna("movimentacao", "tpNota", "CHARACTER_MAXIMUM_LENGTH"), "4");
  // The old key had no auto-increment and the rows brought their own numbers, so the attribute is
  // added to a table that already holds keys 1 and 2.
  EXPECT_EQ(Coluna("movimentacao", "idMovimentacao", "EXTRA"), "auto_increment");
  EXPECT_EQ(Coluna("produtos", "nome", "CHARACTER_MAXIMUM_LENGTH"), "60");
  EXPECT_EQ(Coluna("produtos", "natReceitaPIS", "CHARACTER_MAXIMUM_LENGTH"), "6");
  EXPECT_EQ(Coluna("produtos", "natReceitaCOFINS", "CHARACTER_MAXIMUM_LENGTH"), "6");
  // Product 10 held 'DEZ' and '101' before both columns were widened, and must read the same
  // after.
  EXPECT_EQ(Valor("SELECT CONCAT(nome, natReceitaPIS) FROM produtos WHERE idProduto = 10"), "DEZ101");
  EXPECT_EQ(Coluna("aidfs", "aidf", "CHARACTER_MAXIMUM_LENGTH"), "25");
  EXPECT_EQ(Coluna("impostos", "codCfop", "IS_NULLABLE"), "YES");
  // Persons: role letters become flags, birthdays move, the plan key becomes signed.
  EXPECT_EQ(Valor("SELECT GROUP_CONCAT(idPessoa, tpCliente, tpFornecedor, tpTransportador ORDER BY idPessoa) "
                  "FROM pessoas"),
            "5NSN,6SNN,7NNS");
  // The letter column may go only after its values have been carried over: person 5 had 'F' and
  // now reads N, S, N for customer, supplier and carrier.
  EXPECT_EQ(Contar("SELECT COUNT(*) FROM information_schema.COLUMNS WHERE TABLE_SCHEMA = DATABASE() AND "
                   "TABLE_NAME = 'pessoas' AND COLUMN_NAME = 'grupo'"), 0);
  EXPECT_EQ(Valor("SELECT dtNascimento FROM pessoas WHERE idPessoa = 5"), "1980-02-03");
  // COLUMN_TYPE would end in "unsigned" if the sign had not changed, so the exact match also
  // proves that part.
  EXPECT_EQ(Coluna("pessoas", "idPlanoVenda", "COLUMN_TYPE"), "int(10)");
  EXPECT_EQ(Coluna("pessoas", "complemento", "CHARACTER_MAXIMUM_LENGTH"), "100");
  // Categories come from the groups, each group pointing to the category of its own key.
  EXPECT_EQ(Valor("SELECT GROUP_CONCAT(idCategoria, descricao ORDER BY idCategoria) FROM categorias"),
            "1BEBIDAS,2DOCES");
  EXPECT_EQ(Valor("SELECT GROUP_CONCAT(idgrupoProduto, '>', idCategoria ORDER BY 1) FROM grupo_produtos"), "1>1,2>2");
}

// Finance and service tables as older versions made them.
const char* const kFinancasAntigas =
    "CREATE TABLE tipo_pg (codTipoPg VARCHAR(2) NOT NULL, descricao VARCHAR(20) NOT NULL, PRIMARY KEY (codTipoPg)) "
    "  ENGINE=InnoDB DEFAULT CHARSET=utf8;"
    "CREATE TABLE contas (idConta BIGINT UNSIGNED NOT NULL, tpOrigem VARCHAR(10) NOT NULL DEFAULT '-', "
    "  status VARCHAR(1), historico VARCHAR(100), idCaixa INT UNSIGNED NOT NULL, dtLancamento DATE, "
    "  dtVencimento DATE, dtPrevisao DATE, valMulta DECIMAL(5,2) UNSIGNED, valJuros DECIMAL(5,2) UNSIGNED, "
    "  dtBaixa DATE, codTipoPg VARCHAR(2) NOT NULL, dtExtorno DATE, dtCancelamento DATETIME, "
    "  dtUltimaAlteracao TIMESTAMP NOT NULL DEFAULT '0000-00-00 00:00:00', PRIMARY KEY (idConta), "
    "  CONSTRAINT FK_contas_tipoPg FOREIGN KEY (codTipoPg) REFERENCES tipo_pg (codTipoPg) ON UPDATE CASCADE) "
    "  ENGINE=InnoDB DEFAULT CHARSET=utf8;"
    "CREATE TABLE produtos (idProduto BIGINT UNSIGNED NOT NULL AUTO_INCREMENT, nome VARCHAR(60), "
    "  PRIMARY KEY (idProduto)) ENGINE=InnoDB DEFAULT CHARSET=utf8;"
    "CREATE TABLE servicos (idServico INT UNSIGNED NOT NULL AUTO_INCREMENT, PRIMARY KEY (idServico)) "
    "  ENGINE=InnoDB DEFAULT CHARSET=utf8;"
    "CREATE TABLE servicos_itens (idServico INT UNSIGNED NOT NULL, idItem INT UNSIGNED NOT NULL, "
    "  idProduto BIGINT UNSIGNED NOT NULL, qtde DECIMAL(10,3) UNSIGNED, PRIMARY KEY (idServico, idItem), "
    "  CONSTRAINT FK_servicosItens_servicos FOREIGN KEY (idServico) REFERENCES servicos (idServico) "
    "  ON DELETE CASCADE) ENGINE=InnoDB DEFAULT CHARSET=utf8;"
    "INSERT INTO tipo_pg VALUES ('01', 'DINHEIRO'), ('03', 'CARTAO');"
    // Each posting names the date its status takes the last change from; all keep their forecast.
    "INSERT INTO contas (idConta, status, historico, idCaixa, dtLancamento, dtVencimento, dtPrevisao, valMulta, "
    "  valJuros, dtBaixa, codTipoPg, dtExtorno, dtCancelamento, dtUltimaAlteracao) VALUES "
    "  (1, 'P', 'PAGA', 1, '2020-05-01', '2020-06-01', '2020-06-01', 2.5, 0.33, '2020-05-10', '03', NULL, NULL, 0),"
    "  (2, 'A', 'ABERTA', 1, '2020-04-02', '2020-06-01', '2020-06-01', 0, 0, NULL, '01', NULL, NULL, 0),"
    "  (3, 'A', 'ESTORNADA', 1, '2020-04-02', '2020-06-01', '2020-06-01', 0, 0, NULL, '01', '2021-01-05', NULL, 0),"
    "  (4, 'C', 'CANCELADA', 1, '2020-04-02', '2020-06-01', '2020-06-01', 0, 0, NULL, '01', NULL, "
    "   '2021-02-03 10:00:00', 0),"
    "  (5, 'C', 'SEM DATA', 1, '2019-12-31', '2020-06-01', '2020-06-01', 0, 0, NULL, '01', NULL, NULL, 0),"
    "  (6, 'A', 'ALTERADA', 1, '2020-04-02', '2020-06-01', '2020-06-01', 0, 0, NULL, '01', NULL, NULL, "
    "   '2022-03-04 05:06:07'),"
    "  (7, 'A', 'SEM PREVISAO', 1, '2020-04-02', '2020-08-09', NULL, 0, 0, NULL, '01', NULL, NULL, "
    "   '2022-03-04 05:06:07'),"
    "  (8, 'P', 'SEM BAIXA', 1, '2020-04-02', '2020-06-01', '2020-06-01', 0, 0, NULL, '01', NULL, NULL, 0);"
    "INSERT INTO produtos VALUES (10, 'DEZ');"
    "INSERT INTO servicos VALUES (1), (2);"
    "INSERT INTO servicos_itens VALUES (1, 1, 10, 2), (1, 2, 10, 3), (2, 1, 10, 4);";

TEST_F(Migracao, OldPostingsPaymentTypesAndServiceItemsReachTheCurrentLayout) {
  // This script leaves foreign key checks on, so it creates and fills tipo_pg before contas, and
  // servicos before servicos_itens.
  Conn().ExecScript(kFinancasAntigas);
  Conn().Commit();
  Rodar(false);
  // CONCAT_WS skips NULL parts, so a column without a default would give two parts instead of
  // three and fail the comparison.
  EXPECT_EQ(Coluna("contas", "valMulta", "CONCAT_WS('|', COLUMN_TYPE, COLUMN_DEFAULT, COLUMN_COMMENT)"),
            "decimal(8,2) unsigned|0.00|Percentual de multa");
  EXPECT_EQ(Coluna("contas", "valJuros", "CONCAT_WS('|', COLUMN_TYPE, COLUMN_DEFAULT, COLUMN_COMMENT)"),
            "decimal(8,2) unsigned|0.00|Percentual de juros por dia de atraso");
  EXPECT_EQ(Valor("SELECT CONCAT_WS('|', valMulta, valJuros) FROM contas WHERE idConta = 1"), "2.50|0.33");
  // All three were DATE columns. Old values gain a midnight time, as the check on posting 1
  // further down shows.
  for (const char* data : {"dtLancamento", "dtBaixa", "dtExtorno"}) EXPECT_EQ(Coluna("contas", data, "DATA_TYPE"), "datetime");
  EXPECT_EQ(Coluna("contas", "historico", "CHARACTER_MAXIMUM_LENGTH"), "1000");
  EXPECT_EQ(Coluna("contas", "idConta", "EXTRA"), "auto_increment");
  EXPECT_EQ(Valor("SELECT CONCAT_WS('|', dtLancamento, dtBaixa) FROM contas WHERE idConta = 1"),
            "2020-05-01 00:00:00|2020-05-10 00:00:00");
  // The expected source depends on the posting: 1 is paid and takes dtBaixa, 2 is open and takes
  // dtLancamento, 3 takes dtExtorno, and 4 takes dtCancelamento with its time of day. Posting 5 is
  // cancelled without a date and falls back to dtLancamento, while 6 already had a stamp and keeps
  // it.
  EXPECT_EQ(Coluna("SELECT CONCAT(idConta, '=', dtUltimaAlteracao) FROM contas WHERE idConta <= 6 ORDER BY idConta"),
            (std::vector<std::string>{"1=2020-05-10 00:00:00", "2=2020-04-02 00:00:00", "3=2021-01-05 00:00:00",
                                      "4=2021-02-03 10:00:00", "5=2019-12-31 00:00:00", "6=2022-03-04 05:06:07"}));
  // Posting 7 came without a forecast, and the value expected here is its due date, dtVencimento.
  EXPECT_EQ(Valor("SELECT dtPrevisao FROM contas WHERE idConta = 7"), "2020-08-09");
  // Without a date the floor: 1970-01-01, or the first instant the server's time zone can stamp.
  EXPECT_EQ(Valor("SELECT dtUltimaAlteracao FROM contas WHERE idConta = 8"),
            Valor("SELECT GREATEST(CAST('1970-01-01' AS DATETIME), FROM_UNIXTIME(1))"));
  // Payment types: a surrogate key, the code unique, the postings still pointing at their codes.
  EXPECT_EQ(Coluna("tipo_pg", "idTipoPg", "CONCAT(ORDINAL_POSITION, COLUMN_KEY, EXTRA)"), "1PRIauto_increment");
  // The code gave up the primary key to idTipoPg but stays unique, which gives the foreign key
  // from contas an index to refer to.
  EXPECT_EQ(Coluna("tipo_pg", "codTipoPg", "COLUMN_KEY"), "UNI");
  EXPECT_TRUE(TemChave("FK_contas_tipoPg"));
  // Posting 1 carries code '03' and posting 2 code '01', so the descriptions show that the codes
  // still resolve to the same types.
  EXPECT_EQ(Valor("SELECT GROUP_CONCAT(c.idConta, '>', t.descricao ORDER BY c.idConta) FROM contas c JOIN tipo_pg t "
                  "USING (codTipoPg) WHERE c.idConta <= 2"),
            "1>CARTAO,2>DINHEIRO");
  EXPECT_EQ(Contar("SELECT COUNT(*) FROM tipo_pg"), 2);
  // Service items: a key of their own in front, the rows kept, both keys back.
  EXPECT_EQ(Coluna("servicos_itens", "idServicoItem", "CONCAT(ORDINAL_POSITION, COLUMN_KEY, COLUMN_TYPE)"),
            "1PRIbigint(20) unsigned");
  // Ordering by the new key returns the rows in the old order of service and line, with their
  // quantities unchanged.
  EXPECT_EQ(Valor("SELECT GROUP_CONCAT(idServico, '/', idItem, '=', qtde ORDER BY idServicoItem) FROM servicos_itens"),
            "1/1=2.000,1/2=3.000,2/1=4.000");
  // The old script declares just the key to servicos; the one to produtos is added by the run.
  EXPECT_TRUE(TemChave("FK_servicosItens_servicos") && TemChave("FK_servicosItens_produtos"));
}

TEST_F(Migracao, ADatabaseOfTheLastVersionGetsTheWiderReasonAndSecretColumns) {
  // Builds the current schema first, so that the loop below has to undo no more than the five
  // widenings.
  Rodar(false);
  const struct {
    const char* tabela;
    const char* coluna;
    const char* antiga;    // the width the last version made
    const char* versao;    // the table's version before the widening
    const char* largura;
  } casos[] = {
      {"movimentacao", "motivoCancelamento", "VARCHAR(50)", "20", "255"},
      {"contas", "motivoCancelamento", "VARCHAR(50)", "16", "255"},
      {"servicos", "motivoCancelamento", "VARCHAR(50)", "1", "255"},
      {"servicos_itens", "motivoCancelamento", "VARCHAR(50)", "3", "255"},
      {"empresa", "csc", "VARCHAR(36)", "2", "128"},
  };
  const std::string versaoAtual = Valor("SELECT valor FROM configuracoes WHERE grupo = 'MYSQL' AND chave = 'VERSAO_BD'");
  // VERSAO_BD is handled as a total that moves with the table versions. For each case it drops by
  // the table's current version minus its old one: a table at 21 set back to 20 would lower it by
  // 1.
  int64_t somaAntiga = std::stoll(versaoAtual);
  for (const auto& c : casos) {
    // The version row of a table is named after it in capitals, for example
    // VERSAO_BD_SERVICOS_ITENS.
    const std::string chave = std::string("VERSAO_BD_") + UpperCaseUtf8(c.tabela);
    somaAntiga -= std::stoll(Valor("SELECT valor FROM configuracoes WHERE grupo = 'MYSQL' AND chave = '" + chave + "'")) -
                  std::stoll(c.versao);
    // MODIFY replaces the whole column definition and restates nothing but the type here, so other
    // attributes of the column may lapse as well. The checks below look at the width alone.
    Exec(std::string("ALTER TABLE ") + c.tabela + " MODIFY " + c.coluna + " " + c.antiga);
    Exec("UPDATE configuracoes SET valor = '" + std::string(c.versao) + "' WHERE grupo = 'MYSQL' AND chave = '" +
         chave + "'");
  }
  Exec("UPDATE configuracoes SET valor = '" + std::to_string(somaAntiga) + "' WHERE grupo = 'MYSQL' AND chave = "
       "'VERSAO_BD'");
  // ALTER TABLE commits implicitly in MySQL, but the updates after the last one are still pending.
  // Until they are committed, another connection would read the newer version numbers.
  Conn().Commit();
  // Equal totals would mean that no table had been set back, and the checks after the second run
  // would prove nothing, so the test stops here.
  ASSERT_NE(std::to_string(somaAntiga), versaoAtual) << "the program would not see an older database";
  Rodar(false);
  for (const auto& c : casos) {
    SCOPED_TRACE(c.tabela);
    EXPECT_EQ(Coluna(c.tabela, c.coluna, "CHARACTER_MAXIMUM_LENGTH"), c.largura);
    // Checks only that the version has left its old number. The exact result is covered by the
    // total below, which must return to its starting value.
    EXPECT_NE(Valor(std::string("SELECT valor FROM configuracoes WHERE grupo = 'MYSQL' AND chave = 'VERSAO_BD_") +
                    UpperCaseUtf8(c.tabela) + "'"),
              c.versao);
  }
  EXPECT_EQ(Valor("SELECT valor FROM configuracoes WHERE grupo = 'MYSQL' AND chave = 'VERSAO_BD'"), versaoAtual);
}

TEST_F(Migracao, PricesThatDoNotFitKeepTheirPrecision) {
  Conn().ExecScript(kLayoutAntigo);
  Exec("UPDATE itens SET valUn = 1234567.891 WHERE idItem = 2");
  Rodar(false);
  // One price that does not fit is enough to keep the whole column at its old precision.
  EXPECT_EQ(Coluna("itens", "valUn", "NUMERIC_PRECISION"), "10");
  EXPECT_EQ(Valor("SELECT valUn FROM itens WHERE idMovimentacao = 1 AND idItem = 2"), "1234567.891");
}

TEST_F(Migracao, ItemKeyMigrationGivesTheTriggerSwitchBack) {
  // Covers a session that had the triggers switched off and one that never set the variable; the
  // migration has to leave either state as it found it.
  for (const char* antes : {"0", "NULL"}) {
    SCOPED_TRACE(antes);
    // The second pass needs the old tables again, so the migrated ones are dropped, with
    // referencing tables listed before those they refer to. IF EXISTS lets the first pass run when
    // there is nothing to drop.
    Exec("DROP TABLE IF EXISTS itens_composicao, itens, composicao, fornecedor_produtos, movimentacao, produtos, "
         "pessoas, aidfs, impostos, grupo_produtos");
    Conn().ExecScript(kLayoutAntigo);
    Conn().Commit();
    db::TConnectionParams p = testsupport::ServerParams(false);
    TMysql m(p.host, p.user, p.password, p.port, TSchemaEnvironment{});
    m.CriarDB(DatabaseName());
    // User variables belong to one MySQL session, so the switch must be set and read back on the
    // connection that runs the migration; setting it through Conn() would have no effect there.
    m.Connector().ExecDirect(std::string("SET @exec_trigger = ") + antes);
    std::unique_ptr<TTabela> itens = DefinirTabelaItens(false);
    // Runs just the steps marked to go before the tables are created, in their stored order.
    // Nothing else runs between setting the switch and reading it, so a changed value can come
    // only from these steps.
    for (const auto& e : itens->Extras)
      if (e->OrdemExecucao == oeAntesDasTabelas) m.ExecutaExtras(*e);
    // IFNULL turns an unset variable into the text NULL, so both cases compare directly with the
    // loop's string.
    db::TQuery q(m.Connector(), "SELECT IFNULL(@exec_trigger, 'NULL') AS v");
    q.Open();
    EXPECT_EQ(q.Field(0).AsString(), antes);
    m.Finish();
    // Ends whatever transaction this connection has open, so that the count below starts from a
    // fresh view and sees the rows the other connection changed.
    Conn().Commit();
    EXPECT_EQ(Contar("SELECT COUNT(*) FROM itens_composicao WHERE idMovimentacaoItem = 0"), 0);
  }
}

}  // namespace
