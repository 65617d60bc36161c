/*
 * Builds the definitions of the item lines of a movement and of their composition and grade rows,
 * together with the steps that bring older databases to the same shape. Each builder fills a table
 * object with columns, keys and trigger extras and hands ownership to its caller. Both child
 * tables refer to itens through idMovimentacaoItem, so that key has to exist and be filled before
 * their foreign keys can hold. The itens builder therefore also carries the migration of
 * itens_composicao, whose extras depend on the order in which they are added.
 */
#include "database/schema/extra_builders.h"
#include "database/schema/table_definitions.h"

namespace {

// While itens_composicao still has the old line number `idItem`.
std::unique_ptr<TExtras> ExtraComposicaoAntiga(const std::string& nome) {
  // COUNT(*) returns one row even when nothing matches, so the result is 0 or 1, and a missing
  // table also gives 0. The expected "1" therefore means that the old column is still there. The
  // :schema mark stands inside quotes here and inside backticks in the statements, so it is
  // replaced as text and not bound as a parameter.
  return NovoExtra(nome, oeAntesDasTabelas,
                   {"SELECT COUNT(*) AS Qtde", "FROM information_schema.`COLUMNS`", "WHERE TABLE_SCHEMA = ':schema'",
                    "  AND TABLE_NAME = 'itens_composicao'", "  AND COLUMN_NAME = 'idItem'"},
                   "Qtde", "1");
}

// Adds a column with two decimals and a default of 0. The size counts all digits, so 5 holds up to
// 999.99 and 9 up to 9999999.99. Columns that need three or four decimals call AddCampo directly.
void AddTaxa(TTabela& t, const char* nome, int32_t tamanho, const char* comentario = "") {
  t.AddCampo(nome, tpDecimal, tamanho, 2, "0", true, Nulo, false, comentario);
}

}  // namespace

// Declares the columns first, then indexes and foreign keys, then the extras. The order of the
// extras matters: the composition table gets its new column, itens gets its surrogate key, and
// only then are the composition rows filled from it.
std::unique_ptr<TTabela> DefinirTabelaItens(bool sincronizar) {
  auto t = NovaTabela("itens", 24);
  // Single-column key that the child tables refer to; its type and sign must stay equal to theirs,
  // or MySQL refuses the foreign keys.
  t->AddCampo("idMovimentacaoItem", tpBigInt, 0, 0, "", true, AutoInc, true);
  t->AddCampo("idMovimentacao", tpBigInt, 0, 0, "", true, NaoNulo, false);
  // Line number within the movement. It is no longer the key, but the migration below still needs
  // it to match old composition rows to their items.
  t->AddCampo("idItem", tpSmallInt, 0, 0, "", true, NaoNulo, false);
  t->AddCampo("idEstoque", tpInteger, 0, 0, "0", true, Nulo, false);
  t->AddCampo("tipo", tpString, 1, 0, "", false, Nulo, false);
  t->AddCampo("idProduto", tpBigInt, 0, 0, "", true, NaoNulo, false);
  t->AddCampo("qtde", tpDecimal, 9, 3, "0", true, Nulo, false);
  t->AddCampo("valUn", tpDecimal, 9, 3, "0", true, Nulo, false);
  t->AddCampo("pesoLiquido", tpDecimal, 9, 4, "", false, Nulo, false);
  t->AddCampo("pesoBruto", tpDecimal, 9, 4, "", false, Nulo, false);
  t->AddCampo("codCfop", tpString, 4, 0, "", false, Nulo, false);
  AddTaxa(*t, "valAcrecimo", 9);
  AddTaxa(*t, "valDesconto", 9);
  AddTaxa(*t, "subTotal", 9, "NFe: qtde * valUn; ECF: (qtde * valUn) + valAcrecimo - valDesconto");
  AddTaxa(*t, "valFrete", 10);
  AddTaxa(*t, "valSeguro", 10);
  AddTaxa(*t, "valOutrasDespesas", 10);
  t->AddCampo("orig", tpSmallInt, 0, 0, "0", false, Nulo, false, "0- Nacional; 1-Importada");
  t->AddCampo("cstICMS", tpString, 3, 0, "", false, Nulo, false, "CST ou CSOSN");
  AddTaxa(*t, "pRedICMS", 5, "percentual de reduçao da base de calculo do ICMS");
  AddTaxa(*t, "bcICMS", 10, "base de calculo do ICMS");
  AddTaxa(*t, "pICMS", 5, "Aliquota do ICMS");
  AddTaxa(*t, "vICMS", 9);
  t->AddCampo("cstIPI", tpString, 3, 0, "", false, Nulo, false);
  AddTaxa(*t, "bcIPI", 10, "base de calculo do IPI");
  AddTaxa(*t, "pIPI", 5, "Aliquota do IPI");
  AddTaxa(*t, "vIPI", 9);
  AddTaxa(*t, "bcII", 10, "base de calculo do II");
  AddTaxa(*t, "vDespAdu", 9, "valor das despesas aduaneiras");
  AddTaxa(*t, "vII", 9);
  AddTaxa(*t, "vIOF", 9);
  AddTaxa(*t, "pAgrICMSST", 5, "percentual de adiçao da base de calculo do ICMS ST");
  AddTaxa(*t, "pRedICMSST", 5, "percentual de reduçao da base de calculo do ICMS ST");
  AddTaxa(*t, "bcICMSST", 10, "base de calculo do ICMS ST");
  AddTaxa(*t, "pICMSST", 5, "Aliquota do ICMS ST");
  AddTaxa(*t, "vICMSST", 9);
  t->AddCampo("cstPIS", tpString, 2, 0, "", false, Nulo, false);
  AddTaxa(*t, "bcPIS", 10, "base de calculo do PIS");
  AddTaxa(*t, "pPIS", 5, "Aliquota do PIS");
  AddTaxa(*t, "vPIS", 9);
  t->AddCampo("cstCOFINS", tpString, 2, 0, "", false, Nulo, false);
  AddTaxa(*t, "bcCOFINS", 10, "base de calculo do COFINS");
  AddTaxa(*t, "pCOFINS", 5, "Aliquota do COFINS");
  AddTaxa(*t, "vCOFINS", 9);
  AddTaxa(*t, "bcFCP", 10, "base de calculo do FCP");
  AddTaxa(*t, "pFCP", 6, "Aliquota do FCP");
  AddTaxa(*t, "vFCP", 9);
  AddTaxa(*t, "bcFCPST", 10, "base de calculo do FCP Substituição");
  AddTaxa(*t, "pFCPST", 6, "Aliquota do FCP Substituição");
  AddTaxa(*t, "vFCPST", 9);
  AddTaxa(*t, "bcFCPSTRet", 10, "base de calculo do FCP Substituição Retido");
  AddTaxa(*t, "pFCPSTRet", 6, "Aliquota do FCP Substituição Retido");
  AddTaxa(*t, "vFCPSTRet", 9);
  // Three decimals, so AddTaxa does not fit: the range is up to 999.999.
  t->AddCampo("pFCPUFDest", tpDecimal, 6, 3, "0", true, Nulo, false);
  t->AddCampo("pICMSUFDest", tpDecimal, 6, 3, "0", true, Nulo, false);
  t->AddCampo("nAdicao", tpInteger, 0, 0, "", true, Nulo, false);
  t->AddCampo("nSeqAdic", tpInteger, 0, 0, "", true, Nulo, false);
  t->AddCampo("cFabricante", tpString, 60, 0, "", false, Nulo, false);
  t->AddCampo("veic_tpOperacao", tpSmallInt, 0, 0, "", false, Nulo, false,
              "1 – Venda concessionária, 2 – Faturamento direto para consumidor final 3 – Venda direta para grandes "
              "consumidores (frotista, governo,..., 0 – Outros");
  t->AddCampo("veic_chassi", tpString, 17, 0, "", false, Nulo, false);
  t->AddCampo("veic_codCor", tpString, 4, 0, "", false, Nulo, false);
  t->AddCampo("veic_descCor", tpString, 40, 0, "", false, Nulo, false);
  t->AddCampo("veic_potencia", tpSmallInt, 0, 0, "", true, Nulo, false);
  t->AddCampo("veic_cilindrada", tpSmallInt, 0, 0, "", true, Nulo, false);
  t->AddCampo("veic_numSerie", tpString, 9, 0, "", false, Nulo, false);
  t->AddCampo("veic_tpCombustivel", tpSmallInt, 0, 0, "", true, Nulo, false);
  t->AddCampo("veic_numMotor", tpString, 21, 0, "", false, Nulo, false);
  t->AddCampo("veic_cmt", tpDecimal, 9, 4, "", true, Nulo, false);
  t->AddCampo("veic_distEntreEixos", tpDecimal, 5, 3, "", true, Nulo, false);
  t->AddCampo("veic_anoModelo", tpSmallInt, 0, 0, "", true, Nulo, false);
  t->AddCampo("veic_anoFabricacao", tpSmallInt, 0, 0, "", true, Nulo, false);
  t->AddCampo("veic_tpPintura", tpString, 1, 0, "", false, Nulo, false);
  t->AddCampo("veic_tpVeiculo", tpSmallInt, 0, 0, "", true, Nulo, false);
  t->AddCampo("veic_especieVeiculo", tpSmallInt, 0, 0, "", true, Nulo, false);
  t->AddCampo("veic_codMarcaModelo", tpInteger, 0, 0, "", true, Nulo, false);
  t->AddCampo("veic_corDENETRAN", tpSmallInt, 0, 0, "", true, Nulo, false);
  t->AddCampo("veic_lotacao", tpSmallInt, 0, 0, "", true, Nulo, false);
  t->AddCampo("situacaoLote", tpString, 1, 0, "A", false, Nulo, false, "A: Aberto, C: Cancelado, F: Finalizado");
  t->AddCampo("med_nLote", tpString, 20, 0, "", false, Nulo, false);
  t->AddCampo("med_qLote", tpDecimal, 11, 3, "", true, Nulo, false);
  t->AddCampo("med_dFab", tpDate, 0, 0, "", false, Nulo, false);
  t->AddCampo("med_dVal", tpDate, 0, 0, "", false, Nulo, false);
  t->AddCampo("med_vPMC", tpDecimal, 10, 2, "", true, Nulo, false);
  t->AddCampo("idTanque", tpInteger, 0, 0, "", true, Nulo, false,
              "Registra em qual tanque o combustível foi descarregado");
  t->AddCampo("comb_cProdANP", tpString, 9, 0, "", false, Nulo, false);
  t->AddCampo("comb_pGLP", tpDecimal, 7, 4, "", true, Nulo, false);
  t->AddCampo("comb_pGNn", tpDecimal, 7, 4, "", true, Nulo, false);
  t->AddCampo("comb_pGNi", tpDecimal, 7, 4, "", true, Nulo, false);
  t->AddCampo("comb_CODIF", tpString, 21, 0, "", false, Nulo, false);
  t->AddCampo("comb_qTemp", tpDecimal, 9, 3, "", false, Nulo, false);
  t->AddCampo("comb_qBCprod", tpDecimal, 9, 3, "", false, Nulo, false);
  t->AddCampo("comb_vAliqProd", tpDecimal, 10, 3, "", false, Nulo, false);
  t->AddCampo("comb_vCIDE", tpDecimal, 10, 3, "", false, Nulo, false);
  t->AddCampo("infAdicionais", tpString, 500, 0, "", false, Nulo, false);
  t->AddCampo("cancelado", tpString, 1, 0, "N", false, Nulo, false, "N: Não, S: Sim");
  t->AddCampo("qtdeDevolvida", tpDecimal, 9, 3, "0", true, Nulo, false,
              "Indica a qtde do item devolvida impedindo que devoluções distintas ultrapassem a qtde vendida");
  t->AddCampo("dataTroca", tpDate, 0, 0, "", false, Nulo, false, "Indica a data que foi realizada a devolução");
  t->AddCampo("idUsuarioTroca", tpInteger, 0, 0, "", true, Nulo, false);
  t->AddCampo("codAliquota", tpString, 7, 0, "", false, Nulo, false, "Código da alíquota do item vendido no ECF");

  AddIndice(*t, "IDX_Itens1", {"cancelado", "idMovimentacao"});
  AddIndice(*t, "IDX_Itens2", {"cancelado"});
  // This index and the next start with idMovimentacao, so they serve lookups that begin from one
  // movement. A search by idTanque alone cannot use the index order, because MySQL matches index
  // columns from the left.
  AddIndice(*t, "IDX_Itens3", {"idMovimentacao", "cancelado", "idTanque"});
  AddIndice(*t, "IDX_Itens4", {"idMovimentacao", "cancelado", "med_nLote", "codCfop", "qtde"});
  // Deleting a movement deletes its items, and through the child tables' own cascades their
  // composition and grade rows too. MySQL does not fire triggers for rows changed by a cascade, so
  // code that relies on the item triggers has to delete the items itself.
  AddChaveEstrangeira(*t, "FK_itens_movimentacao", "idMovimentacao", "movimentacao", "idMovimentacao", Cascade, Cascade);
  AddChaveEstrangeira(*t, "FK_itens_produtos", "idProduto", "produtos", "idProduto", NoAction, Cascade);

  AddRenovacaoGatilhosEstoque(*t, sincronizar);
  // The installers are attached only when sincronizar is false; the renewal helper above receives
  // the flag in both cases.
  if (!sincronizar) AddInstaladoresGatilhos(*t, *GatilhosItens());
  t->AddExtras(ExtraMarcadorGatilhosEstoque());

  // Older databases keyed items by movement and line: the surrogate key comes in before any table is touched.
  auto colunaNova = ExtraComposicaoAntiga("CHAVE DOS ITENS DA COMPOSICAO");
  // The old foreign key goes first, together with its index, because the table is about to be
  // linked through another column. The name is used again by DefinirTabelaItensComposicao for the
  // new link.
  colunaNova->AddSQLExecucao() = {"ALTER TABLE `:schema`.`itens_composicao`",
                                  "  DROP FOREIGN KEY `FK_itens_composicao_itens`,",
                                  "  DROP INDEX `FK_itens_composicao_itens`"};
  // A second statement of the same extra. Existing rows get 0 in the NOT NULL column, which
  // matches no item until the fill step below has run. The type repeats that of
  // itens.idMovimentacaoItem so that the foreign key can be created later.
  colunaNova->AddSQLExecucao() = {
      "ALTER TABLE `:schema`.`itens_composicao`",
      "  ADD COLUMN `idMovimentacaoItem` BIGINT(20) UNSIGNED NOT NULL AFTER `idMovimentacao`"};
  // Ownership moves to the table here, so statements have to be added before this line. Neither
  // statement removes idItem, so the same check still holds for the fill step.
  t->AddExtras(std::move(colunaNova));

  // Gives itens the key that the fill step reads, so it stands between the two composition extras.
  // The constraint dropped by name here is the one declared above, and both names have to change
  // together.
  t->AddExtras(ExtraChaveSubstituta("itens", "idMovimentacao",
                                    {"ALTER TABLE `:schema`.`itens` DROP FOREIGN KEY `FK_itens_movimentacao`"},
                                    "idMovimentacaoItem", "BIGINT(20) UNSIGNED"));

  // The triggers stay off while the rows are rewritten, and the variable gets back the value it had. A
  // composition row whose item is gone cannot take a key: it is dropped, leaving the stock as it is.
  auto preencher = ExtraComposicaoAntiga("PREENCHENDO CHAVE DOS ITENS DA COMPOSICAO");
  // The old value is saved before the variable is zeroed. If it was not set in this session it
  // reads as NULL, and NULL is what gets put back. User variables belong to one connection, so the
  // whole extra depends on running on a single one.
  preencher->AddSQLExecucao("SET @exec_trigger_antes = @exec_trigger, @exec_trigger = 0");
  // The DELETE and UPDATE below look up an item for each composition row by this pair of columns;
  // the temporary index spares a scan of itens each time.
  preencher->AddSQLExecucao(
      "ALTER TABLE `:schema`.`itens` ADD INDEX `Index_itens_temp`(`idMovimentacao`, `idItem`)");
  preencher->AddSQLExecucao(
      "ALTER TABLE `:schema`.`itens_composicao` ADD INDEX `Index_itensComposicao_temp`(`idMovimentacao`, `idItem`)");
  // Has to come before the UPDATE: for a row without an item the subquery there gives NULL, which
  // the NOT NULL column cannot hold.
  preencher->AddSQLExecucao() = {
      "DELETE FROM `:schema`.`itens_composicao`",
      " WHERE NOT EXISTS (SELECT 1 FROM `:schema`.`itens` i",
      "                    WHERE i.`idMovimentacao` = `itens_composicao`.`idMovimentacao`",
      "                      AND i.`idItem` = `itens_composicao`.`idItem`)"};
  preencher->AddSQLExecucao() = {
      "UPDATE `:schema`.`itens_composicao` ic",
      "   SET ic.`idMovimentacaoItem` = (SELECT i.`idMovimentacaoItem` FROM `:schema`.`itens` i",
      "                                   WHERE i.`idMovimentacao` = ic.`idMovimentacao` AND i.`idItem` = ic.`idItem`)"};
  preencher->AddSQLExecucao("ALTER TABLE `:schema`.`itens` DROP INDEX `Index_itens_temp`");
  preencher->AddSQLExecucao("ALTER TABLE `:schema`.`itens_composicao` DROP INDEX `Index_itensComposicao_temp`");
  // Comes last, so that the rewriting above is done entirely with the variable at 0.
  preencher->AddSQLExecucao("SET @exec_trigger = @exec_trigger_antes");
  t->AddExtras(std::move(preencher));

  // valUn is narrowed only when every stored price fits the narrower column.
  auto valUn = NovoExtra("VERIFICANDO ITENS.VALUN", oeDepoisDasFK,
                         {"SELECT IF(EXISTS (SELECT 1 FROM `:schema`.`itens` WHERE `valUn` >= 1000000 OR `valUn` < 0),",
                          "          'NAO CABE', C.`NUMERIC_PRECISION`) AS NUMERIC_PRECISION",
                          "FROM information_schema.`COLUMNS` C", "WHERE C.TABLE_SCHEMA = ':schema'",
                          "  AND C.TABLE_NAME = 'itens'", "  AND C.COLUMN_NAME = 'valUn'"},
                         "NUMERIC_PRECISION", "10");
  // DECIMAL(9,3) keeps six digits before the point, so 999999.999 is the largest price and 1000000
  // is already too big; UNSIGNED rules out negatives. When a price does not fit, the check yields
  // NAO CABE, which differs from the expected "10", and a column already at precision 9 differs as
  // well. NULL prices do not block the change.
  valUn->AddSQLExecucao() = {"ALTER TABLE `:schema`.`itens`",
                             "  MODIFY COLUMN `valUn` DECIMAL(9,3) UNSIGNED DEFAULT '0.000'"};
  t->AddExtras(std::move(valUn));
  return t;
}

// Has no idItem column: that is the old link, and its presence is what triggers the migration in
// DefinirTabelaItens. Once it is gone, those extras find a count of 0.
std::unique_ptr<TTabela> DefinirTabelaItensComposicao(bool sincronizar) {
  auto t = NovaTabela("itens_composicao", 5);
  t->AddCampo("idItemComposicao", tpBigInt, 0, 0, "", true, AutoInc, true);
  t->AddCampo("idMovimentacao", tpBigInt, 0, 0, "", true, NaoNulo, false);
  // The only column here with a foreign key. idMovimentacao beside it is a plain copy that the
  // database does not check against the item's own movement.
  t->AddCampo("idMovimentacaoItem", tpBigInt, 0, 0, "", true, NaoNulo, false);
  t->AddCampo("idEstoque", tpInteger, 0, 0, "0", true, Nulo, false);
  t->AddCampo("idProduto", tpBigInt, 0, 0, "", true, NaoNulo, false);
  t->AddCampo("qtde", tpDecimal, 9, 3, "0", true, Nulo, false);
  // Every row needs an existing item, which is why the migration removes orphans and fills the
  // keys. Deleting the item takes its composition along.
  AddChaveEstrangeira(*t, "FK_itens_composicao_itens", "idMovimentacaoItem", "itens", "idMovimentacaoItem", Cascade,
                      Cascade);
  AddRenovacaoGatilhosEstoque(*t, sincronizar);
  if (!sincronizar) AddInstaladoresGatilhos(*t, *GatilhosItensComposicao());
  return t;
}

// Follows the composition builder, but reaches the movement only through the item, as it has no
// idMovimentacao of its own.
std::unique_ptr<TTabela> DefinirTabelaItensGrade(bool sincronizar) {
  auto t = NovaTabela("itens_grade", 4);
  t->AddCampo("idItensGrade", tpBigInt, 0, 0, "", true, AutoInc, true);
  t->AddCampo("idMovimentacaoItem", tpBigInt, 0, 0, "", true, NaoNulo, false);
  t->AddCampo("idGrade", tpBigInt, 0, 0, "", true, NaoNulo, false);
  t->AddCampo("idEstoque", tpInteger, 0, 0, "1", true, Nulo, false);
  // Grade quantities are whole units.
  t->AddCampo("qtde", tpInteger, 9, 3, "0", true, Nulo, false);
  AddChaveEstrangeira(*t, "fk_itensGrade_itens", "idMovimentacaoItem", "itens", "idMovimentacaoItem", Cascade,
                      Cascade);
  // With the cascade on this side too, a row disappears when either its item or its grade is
  // deleted.
  AddChaveEstrangeira(*t, "fk_itensGrade_grade", "idGrade", "grade", "idGrade", Cascade, Cascade);
  AddRenovacaoGatilhosEstoque(*t, sincronizar);
  if (!sincronizar) AddInstaladoresGatilhos(*t, *GatilhosItensGrade());
  return t;
}
