/*
 * Checks a database built by the schema code against the model in TDefVLMR, then checks the rows
 * it is seeded with and how it treats them later. The first test writes every column as text
 * twice, from the model and from the catalogue, and compares the sorted lists. The second takes a
 * full text dump before and after another run. The remaining tests change or delete rows between
 * runs to see which seeds come back, and try the defaults and foreign keys with real inserts and
 * deletes.
 */
#include <gtest/gtest.h>

#include "database/schema/table_definitions.h"
#include "platform/rtl/app_paths.h"
#include "platform/rtl/utf8_text.h"
#include "schema_fixture.h"

namespace {

using schematest::Esquema;

// Adds nothing to the fixture; it gives these tests a suite name of their own.
class Criacao : public Esquema {};

// The catalogue and every row of the database, in a stable order.
std::string Dump(Esquema& e, const std::function<std::vector<std::string>(const std::string&)>& coluna) {
  std::string s;
  // Writes one line per result row, so an added or lost row changes the dump as surely as a
  // changed value.
  auto add = [&](const std::string& sql) {
    for (const std::string& l : coluna(sql)) s += l + "\n";
  };
  // A NULL default is shown as '-', which keeps it apart from an empty string default.
  add("SELECT CONCAT_WS('|', TABLE_NAME, ORDINAL_POSITION, COLUMN_NAME, COLUMN_TYPE, IFNULL(COLUMN_DEFAULT, '-'), "
      "IS_NULLABLE, EXTRA, COLUMN_COMMENT) FROM information_schema.COLUMNS WHERE TABLE_SCHEMA = DATABASE() "
      "ORDER BY TABLE_NAME, ORDINAL_POSITION");
  add("SELECT CONCAT_WS('|', TABLE_NAME, INDEX_NAME, SEQ_IN_INDEX, COLUMN_NAME) FROM information_schema.STATISTICS "
      "WHERE TABLE_SCHEMA = DATABASE() ORDER BY 1");
  add("SELECT CONCAT_WS('|', TABLE_NAME, CONSTRAINT_NAME, DELETE_RULE, UPDATE_RULE) FROM "
      "information_schema.REFERENTIAL_CONSTRAINTS WHERE CONSTRAINT_SCHEMA = DATABASE() ORDER BY 1");
  add("SELECT CONCAT_WS('|', TRIGGER_NAME, ACTION_STATEMENT) FROM information_schema.TRIGGERS WHERE "
      "TRIGGER_SCHEMA = DATABASE() ORDER BY 1");
  // CREATED is part of the line, so a routine dropped and built again with the same body still
  // shows once the clock has moved on.
  add("SELECT CONCAT_WS('|', ROUTINE_NAME, ROUTINE_DEFINITION, CREATED) FROM information_schema.ROUTINES WHERE "
      "ROUTINE_SCHEMA = DATABASE()");
  // Catches a counter that moved even where the rows look the same.
  add("SELECT CONCAT_WS('|', TABLE_NAME, AUTO_INCREMENT) FROM information_schema.TABLES WHERE TABLE_SCHEMA = "
      "DATABASE() ORDER BY 1");
  // The table names come from the catalogue rather than the model, so getid_contadores and any
  // unexpected table are dumped too.
  for (const std::string& t : coluna("SELECT TABLE_NAME FROM information_schema.TABLES WHERE TABLE_SCHEMA = "
                                     "DATABASE() ORDER BY 1")) {
    // Builds one IFNULL expression per column, because CONCAT_WS would skip NULLs and let
    // different rows read alike. Columns nome and tipo, for example, give IFNULL(`nome`,
    // '<null>'), IFNULL(`tipo`, '<null>') once joined below.
    std::vector<std::string> cols = coluna("SELECT CONCAT('IFNULL(`', COLUMN_NAME, '`, ''<null>'')') FROM "
                                           "information_schema.COLUMNS WHERE TABLE_SCHEMA = DATABASE() AND "
                                           "TABLE_NAME = '" + t + "' ORDER BY ORDINAL_POSITION");
    std::string lista;
    for (const std::string& c : cols) lista += (lista.empty() ? "" : ", ") + c;
    // ORDER BY 1 sorts on the whole joined line, so the dump does not depend on the order in which
    // the server returns rows.
    add("SELECT CONCAT_WS('|', '" + t + "', " + lista + ") FROM `" + t + "` ORDER BY 1");
  }
  (void)e;
  return s;
}

TEST_F(Criacao, EmptyDatabaseGetsTheDeclaredTablesKeysIndexesAndTriggers) {
  Rodar(false);
  // Every declared column, in order, with its type, default, nullability, auto-increment and comment.
  std::vector<std::string> esperado, real;
  TDefVLMR modelo(Conn(), false);
  // Must stay one below the 84 tables counted further down, which include getId's counter table.
  ASSERT_EQ(modelo.DadosTabela()->CountTabela(), 83);
  for (const auto& t : modelo.DadosTabela()->Tabelas()) {
    for (const auto& c : t->Campos) {
      // Key members are not null whatever their declaration says.
      TCampo campo = *c;
      // campo is a copy, so the model itself keeps its declaration.
      if (campo.ChavePrimaria && campo.Obrigatoriedade == Nulo) campo.Obrigatoriedade = NaoNulo;
      std::string def = campo.Definicao();
      // The last character of the definition is cut off because the catalogue text has no
      // counterpart for it. An entry then reads like: cfops `idNatOp` INT UNSIGNED DEFAULT '0'.
      esperado.push_back(t->Nome + " " + def.substr(0, def.size() - 1));
    }
  }
  // Rebuild each column's definition from the catalogue in the model's own words.
  real = Coluna(
      "SELECT CONCAT(TABLE_NAME, ' `', COLUMN_NAME, '` ', "
      "  CASE WHEN COLUMN_TYPE LIKE 'int(4)%' AND DATA_TYPE = 'int' AND COLUMN_TYPE NOT LIKE 'int(10)%' "
      "       AND COLUMN_TYPE NOT LIKE 'int(11)%' THEN 'INT(4)' "
      "       WHEN DATA_TYPE = 'varchar' THEN CONCAT('VARCHAR(', CHARACTER_MAXIMUM_LENGTH, ')') "
      "       WHEN DATA_TYPE = 'decimal' THEN CONCAT('DECIMAL(', NUMERIC_PRECISION, ', ', NUMERIC_SCALE, ')') "
      "       WHEN DATA_TYPE = 'tinyint' AND COLUMN_TYPE LIKE 'tinyint(1)%' THEN 'BOOLEAN' "
      "       ELSE UPPER(DATA_TYPE) END, "
      "  IF(COLUMN_TYPE LIKE '%unsigned', ' UNSIGNED', ''), "
      "  IF(IS_NULLABLE = 'NO', ' NOT NULL', ''), IF(EXTRA LIKE '%auto_increment%', ' AUTO_INCREMENT', ''), "
      "  CASE WHEN DATA_TYPE = 'timestamp' THEN ' DEFAULT CURRENT_TIMESTAMP ON UPDATE CURRENT_TIMESTAMP' "
      "       WHEN COLUMN_DEFAULT IS NULL OR COLUMN_DEFAULT = 'NULL' THEN '' "
      "       WHEN DATA_TYPE = 'decimal' THEN CONCAT(' DEFAULT ''', CAST(COLUMN_DEFAULT AS DOUBLE), '''') "
      "       ELSE CONCAT(' DEFAULT ''', TRIM(BOTH '''' FROM COLUMN_DEFAULT), '''') END, "
      "  IF(COLUMN_COMMENT = '', '', CONCAT(' COMMENT ''', REPLACE(COLUMN_COMMENT, '''', ''''''), ''''))) "
      "FROM information_schema.COLUMNS C JOIN information_schema.TABLES T USING (TABLE_SCHEMA, TABLE_NAME) "
      "WHERE TABLE_SCHEMA = DATABASE() AND TABLE_NAME <> 'getid_contadores' "
      "ORDER BY T.CREATE_TIME, T.TABLE_NAME, ORDINAL_POSITION");
  // Sorting both lists makes the comparison ignore the order of tables and columns. In the
  // catalogue list, decimal defaults went through DOUBLE, so a stored 0.000 reads as 0, as the
  // model writes it.
  std::sort(esperado.begin(), esperado.end());
  std::sort(real.begin(), real.end());
  // cfops.idNatOp loses its declared default in the same run.
  auto natOp = std::find(esperado.begin(), esperado.end(), "cfops `idNatOp` INT UNSIGNED DEFAULT '0'");
  // Must stop the test here, since the next statement writes through the iterator.
  ASSERT_NE(natOp, esperado.end());
  *natOp = "cfops `idNatOp` INT UNSIGNED";
  // The shortened entry may belong at another place, so the list is sorted again before comparing.
  std::sort(esperado.begin(), esperado.end());
  EXPECT_EQ(real, esperado);
  // Besides the declared tables only getId's counters, one row per table, locked row by row.
  EXPECT_EQ(Contar("SELECT COUNT(*) FROM information_schema.TABLES WHERE TABLE_SCHEMA = DATABASE()"), 84);
  EXPECT_EQ(Valor("SELECT ENGINE FROM information_schema.TABLES WHERE TABLE_SCHEMA = DATABASE() AND "
                  "TABLE_NAME = 'getid_contadores'"),
            "InnoDB");
  // These fixed counts do not come from the model. A column lost from the model would vanish from
  // both lists above and go unnoticed there, but it is noticed here.
  EXPECT_EQ(Contar("SELECT COUNT(*) FROM information_schema.COLUMNS WHERE TABLE_SCHEMA = DATABASE() AND "
                   "TABLE_NAME = 'movimentacao'"), 93);
  EXPECT_EQ(Contar("SELECT COUNT(*) FROM information_schema.COLUMNS WHERE TABLE_SCHEMA = DATABASE() AND "
                   "TABLE_NAME = 'itens'"), 99);
  // Declared order of the columns.
  EXPECT_EQ(Valor("SELECT GROUP_CONCAT(COLUMN_NAME ORDER BY ORDINAL_POSITION) FROM information_schema.COLUMNS "
                  "WHERE TABLE_SCHEMA = DATABASE() AND TABLE_NAME = 'itens_composicao'"),
            "idItemComposicao,idMovimentacao,idMovimentacaoItem,idEstoque,idProduto,qtde");
  // The foreign keys do not appear in the column lists, so their total is checked separately.
  EXPECT_EQ(Contar("SELECT COUNT(*) FROM information_schema.REFERENTIAL_CONSTRAINTS WHERE CONSTRAINT_SCHEMA = "
                   "DATABASE()"), 43);
  // STATISTICS holds one row per indexed column, so DISTINCT counts an index on two columns once.
  // The escaped underscore matches a real underscore instead of any character.
  EXPECT_EQ(Contar("SELECT COUNT(DISTINCT TABLE_NAME, INDEX_NAME) FROM information_schema.STATISTICS WHERE "
                   "TABLE_SCHEMA = DATABASE() AND INDEX_NAME LIKE 'IDX\\_%'"), 31);
  // Compares the complete list, so a new trigger must be added here at its sorted position.
  EXPECT_EQ(Coluna("SELECT TRIGGER_NAME FROM information_schema.TRIGGERS WHERE TRIGGER_SCHEMA = DATABASE() "
                   "ORDER BY 1"),
            (std::vector<std::string>{
                "estoque_after_insert_tr", "grade_after_insert_tr", "itens_after_insert_tr", "itens_after_update_tr",
                "itens_before_delete_tr", "itens_composicao_after_insert_tr", "itens_composicao_after_update_tr",
                "itens_composicao_before_delete_tr", "itens_grade_after_insert_tr", "itens_grade_after_update_tr",
                "itens_grade_before_delete_tr", "movimentacao_after_update_tr", "movimentacao_before_delete_tr",
                "produtos_after_insert_tr"}));
  EXPECT_EQ(Contar("SELECT COUNT(*) FROM information_schema.ROUTINES WHERE ROUTINE_SCHEMA = DATABASE() AND "
                   "ROUTINE_NAME = 'getId'"), 1);
  EXPECT_EQ(Valor("SELECT valor FROM configuracoes WHERE grupo = 'MYSQL' AND chave = 'VERSAO_GETID'"), "10");
  // NON_UNIQUE = 0 picks the unique indexes, and among those with the IDX_ prefix there must be
  // exactly this one.
  EXPECT_EQ(Coluna("SELECT DISTINCT CONCAT(TABLE_NAME, '.', INDEX_NAME) FROM information_schema.STATISTICS WHERE "
                   "TABLE_SCHEMA = DATABASE() AND INDEX_NAME LIKE 'IDX\\_%' AND NON_UNIQUE = 0"),
            std::vector<std::string>{"tipo_pg.IDX_CodTipoPg"});
  // The schema version and one version row per table.
  EXPECT_EQ(VersaoBDPrograma, 223);
  // Compares the stored version with the same number as the constant above. Raising the constant
  // means changing both lines, and also the upgrade tests that expect 223.
  EXPECT_EQ(Valor("SELECT valor FROM configuracoes WHERE grupo = 'MYSQL' AND chave = 'VERSAO_BD'"), "223");
  std::vector<std::string> versoes;
  for (const auto& t : modelo.DadosTabela()->Tabelas())
    versoes.push_back("VERSAO_BD_" + UpperCaseUtf8(t->Nome) + "=" + std::to_string(t->Versao));
  // Sorted with the version attached, while the query sorts by key alone. The two agree because
  // '=' comes before letters and the underscore: VERSAO_BD_ITENS= precedes VERSAO_BD_ITENS_GRADE=.
  std::sort(versoes.begin(), versoes.end());
  // The second escaped underscore keeps the overall VERSAO_BD row out of the list.
  EXPECT_EQ(Coluna("SELECT CONCAT(chave, '=', valor) FROM configuracoes WHERE grupo = 'MYSQL' AND chave LIKE "
                   "'VERSAO\\_BD\\_%' ORDER BY chave"),
            versoes);
}

TEST_F(Criacao, SecondRunIssuesNoDdlAndChangesNoData) {
  Rodar(false);
  // Hands the fixture's query method to Dump, which is a free function.
  auto coluna = [this](const std::string& sql) { return Coluna(sql); };
  std::string antes = Dump(*this, coluna);
  Rodar(false);
  // Compares the outcome, not the statements sent: catalogue, routine creation times, counters and
  // rows must all read the same.
  EXPECT_EQ(Dump(*this, coluna), antes);
}

TEST_F(Criacao, SeedRows) {
  Rodar(false);
  // Settings: 33 seeds besides the getId marker, groups and keys in capitals, values as given.
  EXPECT_EQ(Contar("SELECT COUNT(*) FROM configuracoes WHERE NOT (grupo = 'MYSQL' AND chave LIKE 'VERSAO%')"), 33);
  // BINARY makes the comparison sensitive to case; under a case-insensitive collation a lower-case
  // key would equal its capitals and pass.
  EXPECT_EQ(Contar("SELECT COUNT(*) FROM configuracoes WHERE BINARY grupo <> UPPER(grupo) OR BINARY chave <> "
                   "UPPER(chave)"), 0);
  EXPECT_EQ(Valor("SELECT CONCAT(grupo, '/', chave, '=', valor) FROM configuracoes WHERE chave = 'TELAINICIAL'"),
            "INFOGERAL/TELAINICIAL=0");
  // Linux forms: no drive letter, no backslash path anywhere.
  EXPECT_EQ(Valor("SELECT valor FROM configuracoes WHERE grupo = 'SAT' AND chave = 'SAT_NOMEDLL'"), "mfe.so");
  // The expected path is worked out at run time from the program's folder, so the test does not
  // depend on where it is installed.
  EXPECT_EQ(Valor("SELECT valor FROM configuracoes WHERE chave = 'SAT_INTEGRADORINPUT'"),
            ApplicationFolder() + "Integrador/Input/");
  EXPECT_EQ(Valor("SELECT valor FROM configuracoes WHERE chave = 'SAT_INTEGRADOROUTPUT'"),
            ApplicationFolder() + "Integrador/Output/");
  // CHAR(92) is the backslash, written this way to avoid escaping it for both C++ and SQL. The
  // pattern catches a value that begins with a drive such as C:.
  EXPECT_EQ(Coluna("SELECT CONCAT(chave, '=', valor) FROM configuracoes WHERE INSTR(valor, CHAR(92)) > 0 OR valor "
                   "REGEXP '^[A-Za-z]:'"),
            std::vector<std::string>{});
  // A database that holds the Windows forms keeps them; a missing row comes back in its Linux form.
  const std::string windows = "C:\\Program Files (x86)\\SEFAZ-CE\\Driver MFE\\Biblioteca de funções\\mfe.dll";
  // Each backslash is written four times: C++ reduces four to two and MySQL reduces two to one, so
  // the stored text equals the windows string above.
  Exec("UPDATE configuracoes SET valor = 'C:\\\\Program Files (x86)\\\\SEFAZ-CE\\\\Driver MFE\\\\Biblioteca de "
       "funções\\\\mfe.dll' WHERE chave = 'SAT_NOMEDLL'");
  Exec("DELETE FROM configuracoes WHERE chave = 'SAT_INTEGRADOROUTPUT'");
  Rodar(false);
  EXPECT_EQ(Valor("SELECT valor FROM configuracoes WHERE chave = 'SAT_NOMEDLL'"), windows);
  EXPECT_EQ(Valor("SELECT valor FROM configuracoes WHERE chave = 'SAT_INTEGRADOROUTPUT'"),
            ApplicationFolder() + "Integrador/Output/");
  EXPECT_EQ(Valor("SELECT valor FROM configuracoes WHERE chave = 'SAT_DIRETORIOXML'"), ApplicationFolder());
  EXPECT_EQ(Valor("SELECT valor FROM configuracoes WHERE chave = 'SAT_ARQLOG'"), ApplicationFolder() + "Log/");
  // The label carries the id and name of person 0, whose row is checked below.
  EXPECT_EQ(Valor("SELECT valor FROM configuracoes WHERE chave = 'CLIENTEVENDABALCAOPADRAO'"),
            "[0] CLIENTE VENDA BALCÃO");
  EXPECT_EQ(Valor("SELECT CONCAT(grupo, '/', chave) FROM configuracoes WHERE chave = 'EMISSORNFE'"), "NFE/EMISSORNFE");
  EXPECT_EQ(Valor("SELECT valor FROM configuracoes WHERE chave = 'TIPOBALANCA'"), "");
  // Registry rows.
  EXPECT_EQ(Coluna("SELECT CONCAT_WS('|', idEstoque, status, descricao) FROM estoque"),
            std::vector<std::string>{"1|A|GERAL"});
  EXPECT_EQ(Coluna("SELECT CONCAT_WS('|', idgrupoProduto, descricao, tipo, SubTipo, idCategoria) FROM grupo_produtos"),
            std::vector<std::string>{"1|GERAL|P|00|1"});
  EXPECT_EQ(Coluna("SELECT CONCAT_WS('|', idCategoria, descricao) FROM categorias"), std::vector<std::string>{"1|GERAL"});
  // Of the nine role flags only the customer one is S; the trailing A and F are status and tipo.
  EXPECT_EQ(Coluna("SELECT CONCAT_WS('|', idPessoa, razaoSocial, nomeFantasia, tpCliente, tpFornecedor, "
                   "tpTransportador, tpFuncionario, tpCredenciada, tpBeneficiario, tpFinanceira, tpRevendedor, "
                   "tpVendedor, status, tipo) FROM pessoas"),
            std::vector<std::string>{"0|CLIENTE VENDA BALCÃO|CLIENTE VENDA BALCÃO|S|N|N|N|N|N|N|N|N|A|F"});
  // ConstraintsAndDefaults relies on this city when it inserts a person.
  EXPECT_EQ(Coluna("SELECT CONCAT_WS('|', codCidade, uf, cidade) FROM cidades"),
            std::vector<std::string>{"9999999|EX|EXTERIOR"});
  // ORDER BY 1 sorts the joined text, not the number. That works for ids 1 to 6, but a line
  // starting with 10| would sort ahead of 1|.
  EXPECT_EQ(Coluna("SELECT CONCAT_WS('|', idNatOp, descricao, tipo, alteraProduto, transferencia) FROM nat_op "
                   "ORDER BY 1"),
            (std::vector<std::string>{"1|COMPRA|E|S|N", "2|VENDA|S|S|N", "3|DEVOLUÇÃO|E|S|N", "4|REMESSA|S|S|N",
                                      "5|TRANSFERENCIA ENTRADA|E|S|S", "6|TRANSFERENCIA SAIDA|S|S|S"}));
  // Each entry is code:nature:estoque. For example, 1152:5:0 ties CFOP 1152 to nature 5,
  // TRANSFERENCIA ENTRADA from the list above.
  EXPECT_EQ(Valor("SELECT GROUP_CONCAT(CONCAT(codCfop, ':', idNatOp, ':', estoque) ORDER BY codCfop) FROM cfops"),
            "1102:1:0,1152:5:0,1202:3:0,2102:1:0,2152:5:0,2202:3:0,5102:2:0,5152:6:0,5202:4:0,5405:2:0,6102:2:0,"
            "6152:6:0,6202:4:0");
  EXPECT_EQ(Coluna("SELECT CONCAT_WS('|', especie, serie, aidf, numInicial, numFinal, IFNULL(ultimoNumero, '-')) "
                   "FROM aidfs ORDER BY idAidf"),
            (std::vector<std::string>{"NFE|1|NFE|1|99999999|-", "NFCE|1|NFCE|1|99999999|-"}));
  // A missing default may be reported as SQL NULL or, on MariaDB, as the text NULL; IFNULL turns
  // both into the same string.
  EXPECT_EQ(Valor("SELECT IFNULL(COLUMN_DEFAULT, 'NULL') FROM information_schema.COLUMNS WHERE TABLE_SCHEMA = "
                  "DATABASE() AND TABLE_NAME = 'cfops' AND COLUMN_NAME = 'idNatOp'"),
            "NULL");
}

// Separates the two kinds of seed: settings are restored row by row, whereas natures and CFOPs
// depend on whether nat_op is empty.
TEST_F(Criacao, SeedsKeepWhatTheOperatorChanged) {
  Rodar(false);
  Exec("UPDATE configuracoes SET valor = '7' WHERE chave = 'TELAINICIAL'");
  Exec("DELETE FROM configuracoes WHERE chave = 'MODOVENDA'");
  // An existing operation nature stops the nature and CFOP seeds; an empty table gets them back, and an
  // existing 5102 is replaced whole.
  Exec("DELETE FROM cfops");
  // Nature 1 stays behind, and that single row is enough to hold the seeds back.
  Exec("DELETE FROM nat_op WHERE idNatOp > 1");
  Rodar(false);
  EXPECT_EQ(Valor("SELECT valor FROM configuracoes WHERE chave = 'TELAINICIAL'"), "7");
  // The deleted setting returns with its seed value, while the edited one above keeps its 7.
  EXPECT_EQ(Valor("SELECT valor FROM configuracoes WHERE chave = 'MODOVENDA'"), "0");
  EXPECT_EQ(Contar("SELECT COUNT(*) FROM cfops"), 0);
  Exec("DELETE FROM nat_op");
  // Differs from the seed in all three columns read below: no nature, another description, and
  // estoque 1 instead of 0.
  Exec("INSERT INTO cfops (codCfop, descricao, estoque) VALUES ('5102', 'outra', 1)");
  Rodar(false);
  EXPECT_EQ(Valor("SELECT CONCAT_WS('|', idNatOp, descricao, estoque) FROM cfops WHERE codCfop = '5102'"),
            "2|Venda de mercadoria adquirida ou recebida de terceiros|0");
  // The same 13 codes as in SeedRows, so the existing 5102 was replaced and not doubled.
  EXPECT_EQ(Contar("SELECT COUNT(*) FROM cfops"), 13);
}

TEST_F(Criacao, ConstraintsAndDefaults) {
  Rodar(false);
  // Gives just the id and the name, so the values read next come from the column defaults.
  Exec("INSERT INTO produtos (idProduto, nome) VALUES (5, 'P')");
  // The zeros also show the scale: three decimals for valVenda, two for pICMS.
  EXPECT_EQ(Valor("SELECT CONCAT_WS('|', status, un, tpManufatura, IAT, exIPI, qtdeDiasVenc, automatico, valVenda, "
                  "pICMS, producaoMista) FROM produtos"),
            "A|UN|T|A|0|1|N|0.000|0.00|N");
  Exec("INSERT INTO pessoas (idPessoa, razaoSocial, codCidade) VALUES (9, 'X', '9999999')");
  EXPECT_EQ(Valor("SELECT CONCAT_WS('|', tpCliente, tpFornecedor, tpTransportador, tpFuncionario, tpCredenciada, "
                  "tpBeneficiario, tpFinanceira, tpRevendedor, tpVendedor, status, codPais, tipoMensalidade, "
                  "estadoCivil, adicional, bancoOnline) FROM pessoas WHERE idPessoa = 9"),
            "N|N|N|N|N|N|N|N|N|A|1058|M|So|S|N");
  Exec("INSERT INTO movimentacao (idMovimentacao, dtMovimentacao, dtEmissao) VALUES (1, '2024-01-02', '2024-01-02')");
  EXPECT_EQ(Valor("SELECT CONCAT_WS('|', stMov, modoMov, englobamento, tpEmissao, codPais, docProprio, modFrete, "
                  "finNFe, numCCe, totalBruto, troco) FROM movimentacao"),
            "M|-|N|1|1058|S|0|1|0|0.00|0.000");
  Exec("INSERT INTO itens (idMovimentacaoItem, idMovimentacao, idItem, idProduto, qtde) VALUES (1, 1, 1, 5, 1)");
  // Adds one row per existing grade; if there is none, INSERT ... SELECT adds nothing and raises
  // no error.
  Exec("INSERT INTO itens_grade (idMovimentacaoItem, idGrade, qtde) SELECT 1, g.idGrade, 1 FROM grade g");
  EXPECT_EQ(Valor("SELECT CONCAT_WS('|', idEstoque, cancelado, situacaoLote, qtdeDevolvida) FROM itens"),
            "0|N|A|0.000");
  // Item 1 still uses product 5, so the delete must be refused rather than take the item with it.
  EXPECT_THROW(Exec("DELETE FROM produtos WHERE idProduto = 5"), db::EDatabaseError);
  Conn().Rollback();
  // Person 9 lives in this city, which blocks its removal in the same way.
  EXPECT_THROW(Exec("DELETE FROM cidades WHERE codCidade = '9999999'"), db::EDatabaseError);
  Conn().Rollback();
  Exec("INSERT INTO grade (idGrade, idProduto, nome) VALUES (3, 5, 'G')");
  Exec("INSERT INTO itens_grade (idMovimentacaoItem, idGrade, qtde) VALUES (1, 3, 1)");
  // The insert left idEstoque out. It reads 1 here, the id of the seeded GERAL stock, whereas the
  // same column in itens fell back to 0.
  EXPECT_EQ(Valor("SELECT idEstoque FROM itens_grade"), "1");
  // Deleting the movement takes its items and their grade rows with it.
  Exec("DELETE FROM movimentacao WHERE idMovimentacao = 1");
  // A sum of 0 proves both tables empty, so the delete went down two levels, from movement to item
  // and from item to grade row.
  EXPECT_EQ(Contar("SELECT COUNT(*) FROM itens") + Contar("SELECT COUNT(*) FROM itens_grade"), 0);
  // Grade quantities are whole numbers and cannot be negative, unlike qtdeDevolvida in itens,
  // which has three decimals.
  EXPECT_EQ(Valor("SELECT COLUMN_TYPE FROM information_schema.COLUMNS WHERE TABLE_SCHEMA = DATABASE() AND "
                  "TABLE_NAME = 'itens_grade' AND COLUMN_NAME = 'qtde'"),
            "int(10) unsigned");
}

}  // namespace
