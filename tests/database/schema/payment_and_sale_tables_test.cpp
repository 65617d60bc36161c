/*
 * Runs the schema upgrade on a live MySQL database and reads information_schema back to pin the
 * columns, types and keys of the ledger, sale, commission and loyalty tables. The tests start with
 * Rodar, compare the catalogue with literal text, then insert rows to show which decimals and keys
 * the tables really hold. Two of them run Rodar again over filled tables and expect the same
 * columns. The last one takes the database back to an older state by hand and expects the upgrade
 * to restore what was dropped.
 */
#include <gtest/gtest.h>

#include "database/sql_helpers.h"
#include "platform/db/query.h"
#include "platform/rtl/exception.h"
#include "schema_fixture.h"

namespace {

using schematest::Esquema;

class LedgerTables : public Esquema {
 protected:
  // Gives one string per column as name|type|nullable|default|extra, in table order. A NULL
  // default is written as '-' because CONCAT_WS skips NULL arguments, which would shift the later
  // fields. The name is pasted into the SQL unescaped, so pass plain table names.
  std::vector<std::string> Colunas(const std::string& tabela) {
    return Coluna("SELECT CONCAT_WS('|', COLUMN_NAME, COLUMN_TYPE, IS_NULLABLE, IFNULL(COLUMN_DEFAULT, '-'), EXTRA) "
                  "FROM information_schema.COLUMNS WHERE TABLE_SCHEMA = DATABASE() AND TABLE_NAME = '" + tabela +
                  "' ORDER BY ORDINAL_POSITION");
  }
};

TEST_F(LedgerTables, CreditLedgerAndCashBookHaveTheirColumnsAndKeys) {
  Rodar(false);
  const std::vector<std::string> diferenca = Colunas("diferenca");
  // An assert rather than an expect, since the lines below index the vector by position.
  ASSERT_EQ(diferenca.size(), 6u);
  EXPECT_EQ(diferenca[0], "idDiferenca|bigint(20) unsigned|NO|-|auto_increment");
  EXPECT_EQ(Valor("SELECT GROUP_CONCAT(COLUMN_NAME ORDER BY ORDINAL_POSITION) FROM information_schema.COLUMNS "
                  "WHERE TABLE_SCHEMA = DATABASE() AND TABLE_NAME = 'diferenca'"),
            "idDiferenca,idPessoa,dtBase,tipo,vValor,historico");
  EXPECT_EQ(diferenca[2].substr(0, 11), "dtBase|date");
  EXPECT_EQ(diferenca[4].substr(0, 20), "vValor|decimal(10,2)");

  const std::vector<std::string> livro = Colunas("livro_caixa");
  ASSERT_EQ(livro.size(), 12u);
  EXPECT_EQ(Valor("SELECT GROUP_CONCAT(COLUMN_NAME ORDER BY ORDINAL_POSITION) FROM information_schema.COLUMNS "
                  "WHERE TABLE_SCHEMA = DATABASE() AND TABLE_NAME = 'livro_caixa'"),
            "idLivroCaixa,dtLancamento,dtCadastro,tipo,valor,historico,codContasCaixa,caixa,idCaixa,docGerador,"
            "codTipoPg,leitura");
  // The space after int(10) is part of the 21 characters compared, so the type must carry a
  // further attribute. The auto_increment flag sits in the last field and is searched for
  // separately.
  EXPECT_EQ(livro[0].substr(0, 21), "idLivroCaixa|int(10) ");
  EXPECT_NE(livro[0].find("auto_increment"), std::string::npos);
  EXPECT_EQ(livro[4].substr(0, 18), "valor|decimal(8,2)");
  EXPECT_EQ(livro[5].substr(0, 22), "historico|varchar(100)");
  EXPECT_EQ(livro[7].substr(0, 22), "caixa|int(10) unsigned");
  // Ends in a bar because EXTRA is empty, not NULL. The zero default is what the insert below
  // relies on when it leaves idCaixa out.
  EXPECT_EQ(livro[8], "idCaixa|int(10) unsigned|NO|0|");

  // getId serves both, and a second run changes nothing in them.
  EXPECT_EQ(Valor("SELECT getId('diferenca')"), "1");
  EXPECT_EQ(Valor("SELECT getId('livro_caixa')"), "1");
  // Asking for an id stores no row here, so the test stores row 1 itself; the next getId must then
  // answer 2.
  Exec("INSERT INTO livro_caixa (idLivroCaixa, valor) VALUES (1, 2.5)");
  Exec("INSERT INTO diferenca (idDiferenca, vValor) VALUES (1, 3.5)");
  EXPECT_EQ(Valor("SELECT getId('livro_caixa')"), "2");
  // Committed so that the rows stand on their own before the upgrade runs again.
  Conn().Commit();
  Rodar(false);
  EXPECT_EQ(Colunas("diferenca"), diferenca);
  EXPECT_EQ(Colunas("livro_caixa"), livro);
  EXPECT_EQ(Valor("SELECT CONCAT(valor, '/', idCaixa) FROM livro_caixa"), "2.50/0");
  EXPECT_EQ(Valor("SELECT CONCAT(vValor) FROM diferenca"), "3.50");
}

TEST_F(LedgerTables, SaleTablesKeepFourDecimalsAndTheirKeys) {
  Rodar(false);
  // Counts eight named columns, so a lost or renamed one brings the result below 8. Their order is
  // not checked.
  EXPECT_EQ(Contar("SELECT COUNT(*) FROM information_schema.COLUMNS WHERE TABLE_SCHEMA = DATABASE() AND TABLE_NAME = "
                   "'vendas' AND COLUMN_NAME IN ('correlationId', 'tpDeliveryWeb', 'idCliente', 'idVendedor', "
                   "'idPlanoVenda', 'vTroco', 'hrVenda', 'status')"),
            8);
  EXPECT_EQ(Valor("SELECT GROUP_CONCAT(COLUMN_NAME ORDER BY ORDINAL_POSITION) FROM information_schema.COLUMNS "
                  "WHERE TABLE_SCHEMA = DATABASE() AND TABLE_NAME = 'plano_vendas'"),
            "idPlanoVenda,nome,ativo,entradaMin,descontoMax,acrescimoMax,juros,comissao,intervalo,codTipoPgEnt,"
            "codTipoPgPar,baixarEntrada");
  for (const char* t : {"vendas", "itens_vendas", "plano_vendas"}) EXPECT_EQ(Valor(std::string("SELECT getId('") + t + "')"), "1") << t;
  Exec("INSERT INTO vendas (idVenda, vTotal) VALUES (1, 10.1234)");
  Exec("INSERT INTO itens_vendas (idVendaItem, idVenda, idItem, valUn, qtde) VALUES (1, 1, 1, 1.2345, 0.0005)");
  // A scale of three would turn 0.0005 into 0.001 and 1.2345 into 1.235, so the exact text proves
  // all four decimals.
  EXPECT_EQ(Valor("SELECT CONCAT_WS('|', v.vTotal, i.valUn, i.qtde) FROM vendas v JOIN itens_vendas i USING (idVenda)"),
            "10.1234|1.2345|0.0005");
  // The row has a new idVendaItem, 2, so what refuses it is the repeated pair of idVenda 1 and
  // idItem 1.
  EXPECT_THROW(Exec("INSERT INTO itens_vendas (idVendaItem, idVenda, idItem) VALUES (2, 1, 1)"), Exception)
      << "one row per sale and item";
  // Neither column was given in the insert. IFNULL makes the NULLs visible, as CONCAT_WS would
  // drop them and return an empty string.
  EXPECT_EQ(Valor("SELECT CONCAT_WS('|', IFNULL(tpDeliveryWeb, '<null>'), IFNULL(idCliente, '<null>')) FROM vendas"),
            "<null>|<null>");
}

TEST_F(LedgerTables, CommissionRowsAndTheLoyaltyLedgerHaveTheirColumnsAndKeys) {
  Rodar(false);
  const std::vector<std::string> comissoes = Colunas("comissoes");
  ASSERT_EQ(comissoes.size(), 9u);
  EXPECT_EQ(Valor("SELECT GROUP_CONCAT(COLUMN_NAME ORDER BY ORDINAL_POSITION) FROM information_schema.COLUMNS "
                  "WHERE TABLE_SCHEMA = DATABASE() AND TABLE_NAME = 'comissoes'"),
            "idComissao,idVendedor,idConta,dtBase,dtFechamento,tipo,status,vValor,historico");
  EXPECT_EQ(comissoes[0], "idComissao|bigint(20) unsigned|NO|-|auto_increment");
  EXPECT_EQ(comissoes[7].substr(0, 20), "vValor|decimal(18,4)");
  const std::vector<std::string> pontos = Colunas("pontuacao_fidelidade");
  EXPECT_EQ(Valor("SELECT GROUP_CONCAT(COLUMN_NAME ORDER BY ORDINAL_POSITION) FROM information_schema.COLUMNS "
                  "WHERE TABLE_SCHEMA = DATABASE() AND TABLE_NAME = 'pontuacao_fidelidade'"),
            "idPontuacao,idCliente,dtLancamento,tipo,pontos,idVenda,idMovimentacao");
  EXPECT_EQ(pontos[0], "idPontuacao|bigint(20) unsigned|NO|-|auto_increment");
  for (const char* t : {"comissoes", "pontuacao_fidelidade"})
    EXPECT_EQ(Valor(std::string("SELECT getId('") + t + "')"), "1") << t;
  // Four decimals again: at two, 0.3333 would come back as 0.33.
  Exec("INSERT INTO comissoes (idComissao, vValor) VALUES (1, 0.3333)");
  EXPECT_EQ(Valor("SELECT CONCAT(vValor) FROM comissoes"), "0.3333");
  Conn().Commit();
  Rodar(false);
  EXPECT_EQ(Colunas("comissoes"), comissoes);
  EXPECT_EQ(Colunas("pontuacao_fidelidade"), pontos);
}

TEST_F(LedgerTables, ADatabaseWithoutThemGainsThemAtTheNextUpgrade) {
  Rodar(false);
  // As the definition left a database before it declared the five tables.
  for (const char* t : {"diferenca", "livro_caixa", "itens_vendas", "vendas", "plano_vendas"})
    Exec(std::string("DROP TABLE ") + t);
  // The version row of each dropped table has to go too, and the overall version is lowered to 188
  // below, so that the records agree with a database that never had the tables.
  Exec("DELETE FROM configuracoes WHERE grupo = 'MYSQL' AND chave IN ('VERSAO_BD_DIFERENCA', "
       "'VERSAO_BD_LIVRO_CAIXA', 'VERSAO_BD_ITENS_VENDAS', 'VERSAO_BD_VENDAS', 'VERSAO_BD_PLANO_VENDAS')");
  Exec("UPDATE configuracoes SET valor = '188' WHERE grupo = 'MYSQL' AND chave = 'VERSAO_BD'");
  Conn().Commit();
  // The stored 188 is behind the 215 passed in, and the expected answer is 1.
  EXPECT_EQ(VerificarVersaoBanco("VLMR", Conn(), 215), 1);
  Conn().Open();
  Rodar(false);
  EXPECT_EQ(Contar("SELECT COUNT(*) FROM information_schema.TABLES WHERE TABLE_SCHEMA = DATABASE() AND TABLE_NAME "
                   "IN ('diferenca', 'livro_caixa', 'vendas', 'itens_vendas', 'plano_vendas')"),
            5);
  // The upgrade ends at the program's own schema version, 223, not at the 215 given to the check
  // above.
  EXPECT_EQ(Valor("SELECT valor FROM configuracoes WHERE grupo = 'MYSQL' AND chave = 'VERSAO_BD'"), "223");
  EXPECT_EQ(Valor("SELECT getId('livro_caixa')"), "1");
}

}  // namespace
