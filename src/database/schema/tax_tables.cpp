#include "database/schema/extra_builders.h"
#include "database/schema/table_definitions.h"

std::unique_ptr<TTabela> DefinirTabelaImpostos() {
  auto t = NovaTabela("impostos", 5);
  t->AddCampo("idImposto", tpInteger, 0, 0, "", true, AutoInc, true);
  t->AddCampo("codCfop", tpString, 4, 0, "", false, Nulo, false);
  t->AddCampo("idgrupoProduto", tpInteger, 0, 0, "", true, Nulo, false);
  t->AddCampo("codNcm", tpString, 8, 0, "", false, Nulo, false);
  t->AddCampo("operacao", tpString, 1, 0, "", false, Nulo, false, "E Entrada, S Saida");
  AddCamposICMS(*t, "");
  AddCamposPisCofins(*t);
  t->AddCampo("cstIPI", tpString, 2, 0, "", false, Nulo, false);
  t->AddCampo("pIPI", tpDecimal, 5, 2, "0", true, Nulo, false, "Aliquota do IPI");
  t->AddCampo("cfopCupom", tpString, 4, 0, "", false, Nulo, false);
  t->AddCampo("origem", tpString, 1, 0, "", false, Nulo, false);

  // An old rule table whose CFOP was mandatory accepts rules without CFOP.
  auto cfop = NovoExtra("VERIFICANDO IMPOSTOS.CODCFOP", oeDepoisDasFK,
                        {"SELECT IF(C.IS_NULLABLE = 'NO', 1, 0) AS qtde", "FROM information_schema.`COLUMNS` C",
                         "WHERE C.TABLE_SCHEMA = ':schema'", "  AND C.TABLE_NAME = 'impostos'",
                         "  AND C.COLUMN_NAME = 'codCfop'"},
                        "qtde", "1");
  cfop->AddSQLExecucao(
      "ALTER TABLE :schema.`impostos` MODIFY COLUMN `codCfop` VARCHAR(4) CHARACTER SET utf8 COLLATE utf8_general_ci "
      "DEFAULT NULL;");
  t->AddExtras(std::move(cfop));
  return t;
}

std::unique_ptr<TTabela> DefinirTabelaCfops() {
  auto t = NovaTabela("cfops", 1);
  t->AddCampo("codCfop", tpString, 4, 0, "", false, NaoNulo, true);
  t->AddCampo("idNatOp", tpInteger, 0, 0, "0", true, Nulo, false);
  t->AddCampo("descricao", tpString, 255, 0, "", false, Nulo, false);
  t->AddCampo("estoque", tpInteger, 0, 0, "0", false, Nulo, false);
  AddChaveEstrangeira(*t, "FK_cfops_NatOp", "idNatOp", "nat_op", "idNatOp", NoAction, Cascade);

  // Declared with the default 0, which names no nature: the default goes in the same run.
  auto padrao = ExtraColuna("cfops", "idNatOp", "COLUMN_DEFAULT", "0");
  padrao->AddSQLExecucao("ALTER TABLE `:schema`.`cfops` MODIFY COLUMN `idNatOp` INT(10) UNSIGNED DEFAULT NULL;");
  t->AddExtras(std::move(padrao));
  return t;
}

std::unique_ptr<TTabela> DefinirTabelaNatOp() {
  auto t = NovaTabela("nat_op", 3);
  t->AddCampo("idNatOp", tpInteger, 0, 0, "", true, AutoInc, true);
  t->AddCampo("descricao", tpString, 60, 0, "", false, NaoNulo, false);
  t->AddCampo("tipo", tpString, 1, 0, "", false, NaoNulo, false, "E-Entrada; S-Saida");
  t->AddCampo("obs", tpText, 0, 0, "", false, Nulo, false, "Observação que será incluida na nota");
  t->AddCampo("alteraProduto", tpString, 1, 0, "S", false, NaoNulo, false);
  t->AddCampo("transferencia", tpString, 1, 0, "N", false, NaoNulo, false, "S: sim; N: não");

  auto naturezas = ExtraContagem("NATUREZAS DE OPERACAO", "nat_op", "0", oePorUltimo);
  naturezas->AddSQLExecucao() = {
      "INSERT IGNORE INTO :schema.nat_op (idNatOp, descricao, tipo, alteraProduto, transferencia)",
      "VALUES (1, 'COMPRA', 'E', 'S', 'N'),",
      "       (2, 'VENDA', 'S', 'S', 'N'),",
      "       (3, 'DEVOLUÇÃO', 'E', 'S', 'N'),",
      "       (4, 'REMESSA', 'S', 'S', 'N'),",
      "       (5, 'TRANSFERENCIA ENTRADA', 'E', 'S', 'S'),",
      "       (6, 'TRANSFERENCIA SAIDA', 'S', 'S', 'S')"};
  naturezas->AddSQLExecucao() = {
      "REPLACE INTO :schema.cfops (idNatOp, codCfop, descricao)",
      "VALUES (1, '1102', 'Compra para comercialização'),",
      "       (5, '1152', 'Transferência para comercialização'),",
      "       (3, '1202', 'Devolução de venda de mercadoria adquirida ou recebida de terceiros'),",
      "       (1, '2102', 'Compra para comercialização'),",
      "       (5, '2152', 'Transferência para comercialização'),",
      "       (3, '2202', 'Devolução de venda de mercadoria adquirida ou recebida de terceiros'),",
      "       (2, '5102', 'Venda de mercadoria adquirida ou recebida de terceiros'),",
      "       (6, '5152', 'Transferência de mercadoria adquirida ou recebida de terceiros'),",
      "       (4, '5202', 'Devolução de compra para comercialização'),",
      "       (2, '5405', 'Venda de mercadoria adquirida ou recebida de terceiros em operação com mercadoria sujeita "
      "ao regime de substituição tributária, na condição de contribuinte substituído'),",
      "       (2, '6102', 'Venda de mercadoria adquirida ou recebida de terceiros'),",
      "       (6, '6152', 'Transferência de mercadoria adquirida ou recebida de terceiros'),",
      "       (4, '6202', 'Devolução de compra para comercialização')"};
  t->AddExtras(std::move(naturezas));
  return t;
}

std::unique_ptr<TTabela> DefinirTabelaNatReceita() {
  auto t = NovaTabela("nat_receita", 1);
  t->AddCampo("idNatReceita", tpInteger, 0, 0, "", true, NaoNulo, true);
  t->AddCampo("cst", tpString, 2, 0, "", false, Nulo, false);
  t->AddCampo("natReceita", tpString, 6, 0, "", false, Nulo, false,
              "Natureza  da  Receita  do  PIS/COFINS  conforme  \"Tabela  Auxiliar Natureza da Receita\"");
  t->AddCampo("descricao", tpString, 300, 0, "", false, Nulo, false);
  return t;
}

std::unique_ptr<TTabela> DefinirTabelaAidfs() {
  auto t = NovaTabela("aidfs", 2);
  t->AddCampo("idAidf", tpInteger, 0, 0, "", true, AutoInc, true);
  t->AddCampo("especie", tpString, 5, 0, "", false, Nulo, false, "NFCV, NF1, NFE, CF, ect.");
  t->AddCampo("serie", tpString, 5, 0, "", false, Nulo, false);
  t->AddCampo("aidf", tpString, 25, 0, "", false, Nulo, false);
  t->AddCampo("numInicial", tpInteger, 0, 0, "1", true, NaoNulo, false);
  t->AddCampo("numFinal", tpInteger, 0, 0, "99999999", true, NaoNulo, false);
  t->AddCampo("ultimoNumero", tpInteger, 0, 0, "", true, Nulo, false);
  t->AddCampo("dtInicio", tpDate, 0, 0, "", false, Nulo, false, "Inicio da Validade");
  t->AddCampo("dtFim", tpDate, 0, 0, "", false, Nulo, false, "Fim da validade");
  t->AddCampo("inutInicialPendente", tpInteger, 0, 0, "", true, Nulo, false,
              "Faixa de inutilizacao enviada a SEFAZ sem resposta lida");
  t->AddCampo("inutFinalPendente", tpInteger, 0, 0, "", true, Nulo, false);

  auto series = ExtraContagem("SERIES DOS DOCUMENTOS", "aidfs", "0", oeDepoisDasFK);
  series->AddSQLExecucao("INSERT INTO :schema.`aidfs` (`especie`, `serie`, `aidf`) VALUES ('NFE', '1', 'NFE')");
  series->AddSQLExecucao("INSERT INTO :schema.`aidfs` (`especie`, `serie`, `aidf`) VALUES ('NFCE', '1', 'NFCE')");
  t->AddExtras(std::move(series));
  t->AddExtras(ExtraAlargarTexto("aidfs", "aidf", 10, 25));
  return t;
}
