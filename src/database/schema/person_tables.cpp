/*
 * Builds the definitions of the people, city and country tables and hands each one to its caller
 * as a unique_ptr. A definition collects its columns first, then its foreign keys and extras,
 * which pair SQL statements with a condition that decides whether they are needed. The extras
 * bring older databases to the declared layout and seed fixed rows. People refer to cities through
 * a foreign key, while the country code is a plain column. No SQL is executed while a definition
 * is being built.
 */
#include "database/schema/extra_builders.h"
#include "database/schema/table_definitions.h"

std::unique_ptr<TTabela> DefinirTabelaPessoas() {
  auto t = NovaTabela("pessoas", 9);
  // After the type come size, decimals, default, unsigned, nullability and key membership, with an
  // optional column comment at the end. Size 0 goes with types that take no length.
  t->AddCampo("idPessoa", tpInteger, 0, 0, "", true, AutoInc, true);
  t->AddCampo("idUsuario", tpInteger, 0, 0, "", true, Nulo, false);
  // Every role is a separate S or N flag, so one person can be customer and supplier at once. The
  // single letter of the old grupo column could hold just one role.
  for (const char* papel : {"tpCliente", "tpFornecedor", "tpTransportador", "tpFuncionario", "tpCredenciada",
                            "tpBeneficiario", "tpFinanceira", "tpRevendedor", "tpVendedor"})
    t->AddCampo(papel, tpString, 1, 0, "N", false, Nulo, false);
  t->AddCampo("codCidade", tpString, 7, 0, "", false, Nulo, false);
  t->AddCampo("status", tpString, 1, 0, "A", false, Nulo, false, "A: Ativo; I: Inativo; B: Baixada; D: Desvinculada");
  t->AddCampo("codPais", tpString, 4, 0, "1058", false, Nulo, false);
  t->AddCampo("tipo", tpString, 1, 0, "", false, Nulo, false, "F: Fisica; J: Juridica");
  t->AddCampo("idClassificacao", tpInteger, 0, 0, "0", true, Nulo, false);
  t->AddCampo("idContador", tpInteger, 0, 0, "", true, Nulo, false);
  // A decimal of 5,2 ends at 999.99 and one of 8,2, such as limiteCredito, at 999999.99. Being
  // unsigned, they cannot hold negative values.
  t->AddCampo("vRepasse", tpDecimal, 5, 2, "0", true, Nulo, false);
  t->AddCampo("idRevendedor", tpInteger, 0, 0, "", true, Nulo, false);
  t->AddCampo("mensalista", tpString, 1, 0, "N", false, Nulo, false);
  t->AddCampo("tipoMensalidade", tpString, 1, 0, "M", false, Nulo, false, "M: Mensal; A: Anual");
  t->AddCampo("razaoSocial", tpString, 45, 0, "", false, NaoNulo, false);
  t->AddCampo("nomeFantasia", tpString, 45, 0, "", false, Nulo, false);
  // Eighteen characters just fit a punctuated CNPJ: 14 digits, two dots, a slash and a hyphen. As
  // text it also keeps leading zeros.
  t->AddCampo("cpfCnpj", tpString, 18, 0, "", false, Nulo, false);
  t->AddCampo("rgIe", tpString, 20, 0, "", false, Nulo, false);
  t->AddCampo("im", tpString, 15, 0, "", false, Nulo, false);
  t->AddCampo("suframa", tpString, 9, 0, "", false, Nulo, false);
  t->AddCampo("bairro", tpString, 30, 0, "", false, Nulo, false);
  t->AddCampo("logradouro", tpString, 40, 0, "", false, Nulo, false);
  t->AddCampo("numero", tpString, 5, 0, "", false, Nulo, false);
  t->AddCampo("complemento", tpString, 100, 0, "", false, Nulo, false);
  t->AddCampo("cep", tpString, 10, 0, "", false, Nulo, false);
  t->AddCampo("tel", tpString, 13, 0, "", false, Nulo, false);
  t->AddCampo("cel", tpString, 13, 0, "", false, Nulo, false);
  t->AddCampo("email", tpString, 100, 0, "", false, Nulo, false);
  t->AddCampo("idGerente", tpInteger, 0, 0, "", true, Nulo, false,
              "Indica quem é o gerente de vendas responsável pelo vendedor");
  t->AddCampo("tpGerente", tpString, 1, 0, "N", false, Nulo, false, "Indica que a pessoa é um gerente de vendas");
  t->AddCampo("comissaoGerente", tpDecimal, 5, 2, "0", true, Nulo, false);
  t->AddCampo("salarioFixo", tpDecimal, 8, 2, "0", true, Nulo, false);
  t->AddCampo("comissaoVenda", tpDecimal, 5, 2, "0", true, Nulo, false);
  t->AddCampo("comissaoServico", tpDecimal, 5, 2, "0", true, Nulo, false);
  t->AddCampo("limiteCredito", tpDecimal, 8, 2, "0", true, Nulo, false);
  t->AddCampo("obs", tpText, 0, 0, "", false, Nulo, false);
  t->AddCampo("placaVeiculo", tpString, 9, 0, "", false, Nulo, false);
  t->AddCampo("ufVeiculo", tpString, 2, 0, "", false, Nulo, false);
  t->AddCampo("rntc", tpString, 20, 0, "", false, Nulo, false, "ANTT");
  t->AddCampo("diaVencimento", tpInteger, 0, 0, "0", false, Nulo, false);
  t->AddCampo("idPlanoVenda", tpInteger, 0, 0, "", false, Nulo, false, "Id do plano de vendas preferencial do cliente");
  t->AddCampo("idTabelaPreco", tpInteger, 0, 0, "", false, Nulo, false, "Id da tabela de preço do cliente");
  t->AddCampo("PontosPorValorPago", tpInteger, 0, 0, "0", false, Nulo, false);
  t->AddCampo("pDesconto", tpDecimal, 5, 2, "0", true, Nulo, false);
  t->AddCampo("bancoOnline", tpString, 1, 0, "N", false, Nulo, false, "S: Sim; N: Nao");
  t->AddCampo("idGetway", tpInteger, 0, 0, "", false, Nulo, false, "Quenpey");
  t->AddCampo("dtNascimento", tpDate, 0, 0, "", false, Nulo, false);
  t->AddCampo("profissao", tpString, 45, 0, "", false, Nulo, false);
  t->AddCampo("nomeMae", tpString, 45, 0, "", false, Nulo, false);
  // Two characters are needed because single and separated both start with S and are told apart as
  // So and Se.
  t->AddCampo("estadoCivil", tpString, 2, 0, "So", false, Nulo, false,
              "So: Solteiro; C: Casado; Se: Separado; D: Divorciado; V: Viuvo");
  t->AddCampo("adicional", tpString, 1, 0, "S", false, Nulo, false);
  t->AddCampo("contratoNumero", tpString, 15, 0, "", false, Nulo, false);
  t->AddCampo("contratoData", tpDate, 0, 0, "", false, Nulo, false);
  t->AddCampo("contratoValor", tpDecimal, 8, 2, "", false, Nulo, false);
  t->AddCampo("idFaixaPreco", tpInteger, 0, 0, "", true, Nulo, false, "Código da Faixa de Preço para Ajuste Automático");
  t->AddCampo("dtAdmissao", tpDate, 0, 0, "", false, Nulo, false);
  t->AddCampo("dtSaida", tpDate, 0, 0, "", false, Nulo, false);
  t->AddCampo("idRota", tpInteger, 0, 0, "", true, Nulo, false);
  t->AddCampo("ordem", tpInteger, 0, 0, "", true, Nulo, false);
  t->AddCampo("pRT", tpDecimal, 5, 2, "", true, Nulo, false);
  t->AddCampo("coordenadas", tpString, 40, 0, "", false, Nulo, false);
  t->AddCampo("usuarioRevendedor", tpString, 20, 0, "", false, Nulo, false);
  t->AddCampo("senhaRevendedor", tpString, 15, 0, "", false, Nulo, false);
  t->AddCampo("dtCadastro", tpDate, 0, 0, "", false, Nulo, false);
  t->AddCampo("idGrupoEmpresa", tpInteger, 0, 0, "", true, Nulo, false, "Grupo Empresarial");

  // A person without a city is valid, because the key does not check a NULL codCidade. Any other
  // value must already exist in cidades.
  AddChaveEstrangeira(*t, "fk_Clientes_Cidades1", "codCidade", "cidades", "codCidade", NoAction, Cascade);

  // The old role letter and the old birthday column are read before the clean-up drops the undeclared columns.
  auto grupo = NovoExtra("CONVERTENDO PESSOAS.GRUPO", oeDepoisDasTabelas,
                         {"SELECT COUNT(*) AS qtde", "FROM information_schema.`COLUMNS`", "WHERE (1=1)",
                          "  AND TABLE_SCHEMA = ':schema'", "  AND TABLE_NAME = 'pessoas'",
                          "  AND COLUMN_NAME = 'grupo'"},
                         "qtde", "1");
  // Applies when the query finds the grupo column. The updates write the new flags, so they have
  // to wait until the tables are up to date. A row with grupo 'F' gets tpFornecedor 'S', and its
  // other flags are left alone.
  grupo->AddSQLExecucao("UPDATE :schema.`pessoas` SET `tpCliente` = 'S' WHERE `grupo` = 'C'");
  grupo->AddSQLExecucao("UPDATE :schema.`pessoas` SET `tpFornecedor` = 'S' WHERE `grupo` = 'F'");
  grupo->AddSQLExecucao("UPDATE :schema.`pessoas` SET `tpTransportador` = 'S' WHERE `grupo` = 'T'");
  // Must stay last, since the three updates read this column. Dropping it also turns the count to
  // 0, so the conversion does not repeat.
  grupo->AddSQLExecucao("ALTER TABLE :schema.`pessoas` DROP COLUMN `grupo`");
  // The move leaves grupo empty, so every statement has to be added before this line.
  t->AddExtras(std::move(grupo));

  // The target of 100 has to equal the size given to complemento in its AddCampo call.
  t->AddExtras(ExtraAlargarTexto("pessoas", "complemento", 15, 100));

  // Matches while the stored column is still unsigned, whereas the declaration above is signed.
  // Once the column is changed the condition fails and later runs skip the step.
  auto plano = ExtraColuna("pessoas", "idPlanoVenda", "COLUMN_TYPE", "int(10) unsigned");
  // Assigning a list fills one statement spread over several lines, while a call with a string
  // adds a complete statement.
  plano->AddSQLExecucao() = {"ALTER TABLE :schema.`pessoas`", "MODIFY COLUMN `idPlanoVenda` INT(10) DEFAULT NULL"};
  t->AddExtras(std::move(plano));

  auto aniversario = NovoExtra("COPIANDO PESSOAS.DTANIVERSARIO", oeDepoisDasTabelas,
                               {"SELECT COUNT(*) AS Qtde FROM `COLUMNS`", "WHERE TABLE_SCHEMA = ':schema'",
                                "  AND TABLE_NAME = 'pessoas'", "  AND COLUMN_NAME = 'dtAniversario'"},
                               "Qtde", "1");
  // A date already in dtNascimento wins: with 1980-05-02 there and 1980-05-20 in dtAniversario,
  // the first stays.
  aniversario->AddSQLExecucao() = {"UPDATE :schema.`pessoas`", "  SET `dtNascimento` = `dtAniversario`",
                                   "WHERE `dtNascimento` IS NULL", "  AND `dtAniversario` IS NOT NULL"};
  t->AddExtras(std::move(aniversario));

  // Key 0 is the counter-sale customer: for this one statement a 0 in the auto-increment column is kept.
  auto balcao = ExtraContagem("CLIENTE VENDA BALCAO", "pessoas", "0", oePorUltimo);
  // Meant for an empty pessoas table. CONCAT appends to the current sql_mode, so the other modes
  // stay active. Without the added mode the server would replace the 0 with the next
  // auto-increment number. razaoSocial has to be supplied because it is declared NaoNulo.
  balcao->AddSQLExecucao() = {
      "SET STATEMENT sql_mode = CONCAT(@@sql_mode, ',NO_AUTO_VALUE_ON_ZERO') FOR",
      "INSERT INTO :schema.pessoas (",
      "  idPessoa, tpCliente, tpFornecedor, tpTransportador, tpFuncionario, tpCredenciada, tpBeneficiario, "
      "tpFinanceira, tpRevendedor, tpVendedor, status, tipo, razaoSocial, nomeFantasia",
      ") VALUES (0, 'S', 'N', 'N', 'N', 'N', 'N', 'N', 'N', 'N', 'A', 'F', 'CLIENTE VENDA BALCÃO', "
      "'CLIENTE VENDA BALCÃO')"};
  t->AddExtras(std::move(balcao));
  return t;
}

std::unique_ptr<TTabela> DefinirTabelaCidades() {
  auto t = NovaTabela("cidades", 1);
  t->AddCampo("codCidade", tpString, 7, 0, "", false, NaoNulo, true);
  t->AddCampo("uf", tpString, 2, 0, "", false, Nulo, false);
  // IBGE names run past 30 characters ("Vila Bela da Santíssima Trindade"); the NF-e's xMun holds 60. An older
  // database is widened at its next schema run.
  t->AddCampo("cidade", tpString, 60, 0, "", false, Nulo, false);
  t->AddExtras(ExtraAlargarTexto("cidades", "cidade", 30, 60));
  // One fixed row stands for places abroad, so such an address still satisfies the foreign key of
  // pessoas. The query counts this code alone, so the row is added even to a table that already
  // holds cities, and a later run finds 1 and adds nothing.
  auto exterior = NovoExtra("CIDADE EXTERIOR", oeDepoisDasFK,
                            {"SELECT COUNT(*) AS qtde", "FROM :schema.cidades", "WHERE codCidade = 9999999"}, "qtde",
                            "0");
  exterior->AddSQLExecucao("INSERT INTO :schema.cidades (codCidade, uf, cidade) VALUES ('9999999', 'EX', 'EXTERIOR')");
  t->AddExtras(std::move(exterior));
  return t;
}

std::unique_ptr<TTabela> DefinirTabelaPaises() {
  auto t = NovaTabela("paises", 1);
  // Same width as codPais in pessoas, which declares no foreign key to this table, so a code can
  // be stored there before its country exists here.
  t->AddCampo("codPais", tpString, 4, 0, "", false, NaoNulo, true);
  t->AddCampo("pais", tpString, 60, 0, "", false, Nulo, false);
  return t;
}
