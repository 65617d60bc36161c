/*
 * Declares the tables that hold stock at four levels: per product, per product and location, per
 * grade, and per grade and location, beside the locations, the grades and the tanks. The rows of
 * those levels come from two sides: trigger bodies add them when a product, location or grade is
 * inserted, and the extras' repair statements add whichever are missing. Both sides must agree on
 * which rows exist, so a change to one level has to be made in its trigger and in its repair. Rows
 * start with the column default of zero, since neither side names the quantity.
 */
#include "database/schema/extra_builders.h"
#include "database/schema/table_definitions.h"

// The repair statements insert only the rows whose own pair (or triple) is missing, and never a null product,
// location or grade: a null key would match no stock trigger and would stop every later NOT IN from matching.

std::string SqlRepararEstoqueMultiplo() {
  // The cross join lists every product at every location and the NOT EXISTS drops the pairs
  // already stored. With 3 products and 2 locations there are 6 pairs; if 5 exist, one row is
  // inserted, and a second run inserts none. With no location the join is empty and nothing
  // happens.
  return "INSERT INTO :schema.`estoque_multiplo` (`idProduto`, `idEstoque`)\n"
         "SELECT p.`idProduto`, e.`idEstoque`\n"
         "  FROM :schema.`produtos` p CROSS JOIN :schema.`estoque` e\n"
         " WHERE NOT EXISTS (SELECT 1 FROM :schema.`estoque_multiplo` em\n"
         "                    WHERE em.`idProduto` = p.`idProduto` AND em.`idEstoque` = e.`idEstoque`)";
}

std::unique_ptr<TExtras> ExtraLinhasEstoqueProdutos() {
  auto e = ExtraSempre("VERIFICANDO ESTOQUE DOS PRODUTOS");
  e->AddSQLExecucao(
      "INSERT INTO :schema.`produtos_estoque` (`idProduto`)\n"
      "SELECT p.`idProduto` FROM :schema.`produtos` p\n"
      " WHERE NOT EXISTS (SELECT 1 FROM :schema.`produtos_estoque` pe WHERE pe.`idProduto` = p.`idProduto`)");
  // The same statement is attached to the estoque table, so a pair is filled whether the product
  // or the location was there first. Running it twice is harmless because existing pairs are
  // skipped.
  e->AddSQLExecucao(SqlRepararEstoqueMultiplo());
  return e;
}

std::unique_ptr<TTabela> DefinirTabelaEstoque(bool sincronizar) {
  auto t = NovaTabela("estoque", 5);
  t->AddCampo("idEstoque", tpInteger, 0, 0, "", true, AutoInc, true);
  t->AddCampo("status", tpString, 1, 0, "A", false, Nulo, false);
  t->AddCampo("descricao", tpString, 30, 0, "", false, Nulo, false);

  // Keyed on a count of zero, so the default location is seeded just into an empty table. Its id
  // is written out as 1 because the settings seed IdEstoquePadraoVenda with 1; an id left to the
  // auto-increment might not match.
  auto geral = ExtraContagem("ESTOQUE GERAL", "estoque", "0", oeDepoisDasFK);
  geral->AddSQLExecucao("INSERT INTO :schema.`estoque` (`idEstoque`, `status`, `descricao`) VALUES (1, 'A', 'GERAL')");
  t->AddExtras(std::move(geral));

  auto pares = ExtraSempre("VERIFICANDO ESTOQUE POR LOCAL");
  pares->AddSQLExecucao(SqlRepararEstoqueMultiplo());
  t->AddExtras(std::move(pares));

  // Driven by grade rather than by produtos, so a product without grades gets no rows here. Four
  // grades at 2 locations need 8 triples.
  auto triplas = ExtraSempre("VERIFICANDO ESTOQUE DAS GRADES POR LOCAL");
  triplas->AddSQLExecucao(
      "INSERT INTO :schema.`estoque_multiplo_grade` (`idProduto`, `idEstoque`, `idGrade`)\n"
      "SELECT g.`idProduto`, e.`idEstoque`, g.`idGrade`\n"
      "  FROM :schema.`grade` g CROSS JOIN :schema.`estoque` e\n"
      " WHERE NOT EXISTS (SELECT 1 FROM :schema.`estoque_multiplo_grade` emg\n"
      "                    WHERE emg.`idProduto` = g.`idProduto` AND emg.`idEstoque` = e.`idEstoque`\n"
      "                      AND emg.`idGrade` = g.`idGrade`)");
  t->AddExtras(std::move(triplas));

  // With exactly one location the product's total and its quantity there are the same figure, so
  // the total is copied down. With two or more the total cannot be divided among them, hence the
  // count of 1. The subquery yields at most one row because idProduto is the key of
  // produtos_estoque.
  auto unico = ExtraContagem("IGUALANDO ESTOQUE DO LOCAL UNICO", "estoque", "1", oeDepoisDasFK);
  unico->AddSQLExecucao(
      "UPDATE :schema.`estoque_multiplo` em\n"
      "   SET em.`estoque` = (SELECT pe.`estoque` FROM :schema.`produtos_estoque` pe\n"
      "                        WHERE pe.`idProduto` = em.`idProduto`)");
  t->AddExtras(std::move(unico));

  // With sincronizar set, the definition carries no trigger installer and keeps only the extras
  // above.
  if (!sincronizar) t->AddExtras(InstaladorGatilhoSemente("estoque", *GatilhosEstoque()));
  return t;
}

std::unique_ptr<TTabela> DefinirTabelaProdutosEstoque() {
  auto t = NovaTabela("produtos_estoque", 2);
  // The product's own id is the key, not an auto-increment, which holds the table to one total per
  // product.
  t->AddCampo("idProduto", tpBigInt, 0, 0, "", true, NaoNulo, true);
  t->AddCampo("estoque", tpDecimal, 10, 3, "0", false, Nulo, false);
  t->AddCampo("alterado", tpTimeStampUp, 0, 0, "", false, Nulo, false);
  AddChaveEstrangeira(*t, "fk_produtos_estoque_produtos", "idProduto", "produtos", "idProduto", Cascade, Cascade);
  return t;
}

std::unique_ptr<TTabela> DefinirTabelaEstoqueMultiplo() {
  // The key is a number of its own and no unique index on product and location is declared here,
  // so one row per pair depends on the writers: the repair tests for the pair, and the triggers
  // fire for a product or location that is new.
  auto t = NovaTabela("estoque_multiplo", 1);
  t->AddCampo("idEstoqueMultiplo", tpBigInt, 0, 0, "", true, AutoInc, true);
  t->AddCampo("idProduto", tpBigInt, 0, 0, "", true, Nulo, false);
  t->AddCampo("idEstoque", tpInteger, 0, 0, "", true, Nulo, false);
  t->AddCampo("estoque", tpDecimal, 10, 3, "0", false, Nulo, false);
  AddChaveEstrangeira(*t, "fk_estoqueMultiplo_produtos", "idProduto", "produtos", "idProduto", Cascade, Cascade);
  AddChaveEstrangeira(*t, "fk_estoqueMultiplo_estoque", "idEstoque", "estoque", "idEstoque", Cascade, Cascade);
  return t;
}

std::unique_ptr<TTabela> DefinirTabelaGrade(bool sincronizar) {
  auto t = NovaTabela("grade", 2);
  t->AddCampo("idGrade", tpBigInt, 0, 0, "", true, AutoInc, true);
  t->AddCampo("idProduto", tpBigInt, 0, 0, "", true, NaoNulo, false);
  t->AddCampo("nome", tpString, 30, 0, "", false, Nulo, false);
  AddChaveEstrangeira(*t, "fk_grade_itens", "idProduto", "produtos", "idProduto", Cascade, Cascade);

  // Testing idGrade alone is enough, since each grade row belongs to a single product.
  auto totais = ExtraSempre("VERIFICANDO ESTOQUE DAS GRADES");
  totais->AddSQLExecucao(
      "INSERT INTO :schema.`estoque_grade` (`idProduto`, `idGrade`)\n"
      "SELECT g.`idProduto`, g.`idGrade` FROM :schema.`grade` g\n"
      " WHERE NOT EXISTS (SELECT 1 FROM :schema.`estoque_grade` eg WHERE eg.`idGrade` = g.`idGrade`)");
  t->AddExtras(std::move(totais));

  if (!sincronizar) t->AddExtras(InstaladorGatilhoSemente("grade", *GatilhosGrade()));
  return t;
}

std::unique_ptr<TTabela> DefinirTabelaEstoqueGrade() {
  auto t = NovaTabela("estoque_grade", 2);
  t->AddCampo("idEstoqueGrade", tpBigInt, 0, 0, "", true, AutoInc, true);
  t->AddCampo("idProduto", tpBigInt, 0, 0, "", true, Nulo, false);
  t->AddCampo("idGrade", tpBigInt, 0, 0, "", true, Nulo, false);
  t->AddCampo("estoque", tpDecimal, 10, 3, "0", false, Nulo, false);
  // Deleting a product reaches these rows both directly and through its grades; deleting one grade
  // removes its rows and leaves the product alone.
  AddChaveEstrangeira(*t, "fk_estoqueGrade_itens", "idProduto", "produtos", "idProduto", Cascade, Cascade);
  AddChaveEstrangeira(*t, "fk_estoqueGrade_grade", "idGrade", "grade", "idGrade", Cascade, Cascade);
  return t;
}

std::unique_ptr<TTabela> DefinirTabelaEstoqueMultiploGrade() {
  auto t = NovaTabela("estoque_multiplo_grade", 1);
  t->AddCampo("idEstoqueMulitploGrade", tpBigInt, 0, 0, "", true, AutoInc, true);
  t->AddCampo("idProduto", tpBigInt, 0, 0, "", true, Nulo, false);
  t->AddCampo("idEstoque", tpInteger, 0, 0, "", true, Nulo, false);
  t->AddCampo("idGrade", tpBigInt, 0, 0, "", true, Nulo, false);
  t->AddCampo("estoque", tpDecimal, 10, 3, "0", false, Nulo, false);
  AddChaveEstrangeira(*t, "fk_estoqueMultiploGrade_grade", "idGrade", "grade", "idGrade", Cascade, Cascade);
  AddChaveEstrangeira(*t, "fk_estoqueMultiploGrade_estoque", "idEstoque", "estoque", "idEstoque", Cascade, Cascade);
  AddChaveEstrangeira(*t, "fk_estoqueMultiploGrade_produtos", "idProduto", "produtos", "idProduto", Cascade, Cascade);
  return t;
}

namespace {

// Fills just the insert body. The lines name tables without the :schema marker used by the extras,
// because MySQL resolves unqualified names inside a trigger in the trigger's own schema.
std::unique_ptr<TSQL> CorpoInsercao(TLinhasSQL linhas) {
  auto s = std::make_unique<TSQL>();
  s->Insert = std::move(linhas);
  return s;
}

}  // namespace

std::unique_ptr<TSQL> GatilhosEstoque() {
  // A new location gets one row per existing product and one per existing grade: 3 products and 4
  // grades give 3 and 4 rows. No test for existing rows is made, as the location's id is new.
  return CorpoInsercao({
      "  INSERT INTO `estoque_multiplo` (`idProduto`, `idEstoque`)",
      "  SELECT p.`idProduto`, NEW.`idEstoque` FROM `produtos` p;",
      "  INSERT INTO `estoque_multiplo_grade` (`idProduto`, `idGrade`, `idEstoque`)",
      "  SELECT g.`idProduto`, g.`idGrade`, NEW.`idEstoque` FROM `grade` g;",
  });
}

std::unique_ptr<TSQL> GatilhosGrade() {
  // NEW.idGrade comes from the auto-increment, which MySQL assigns only on insertion, so this body
  // has to run after the insert; the foreign keys to grade need the row in place as well.
  return CorpoInsercao({
      "  INSERT INTO `estoque_grade` (`idProduto`, `idGrade`) VALUES (NEW.`idProduto`, NEW.`idGrade`);",
      "  INSERT INTO `estoque_multiplo_grade` (`idProduto`, `idGrade`, `idEstoque`)",
      "  SELECT NEW.`idProduto`, NEW.`idGrade`, e.`idEstoque` FROM `estoque` e;",
  });
}

std::unique_ptr<TSQL> GatilhosProdutos() {
  // No grade rows are added here: a grade refers to its product, so a product just inserted has
  // none yet, and the grade trigger covers them later.
  return CorpoInsercao({
      "  INSERT INTO `produtos_estoque` (`idProduto`) VALUES (NEW.`idProduto`);",
      "  INSERT INTO `estoque_multiplo` (`idProduto`, `idEstoque`)",
      "  SELECT NEW.`idProduto`, e.`idEstoque` FROM `estoque` e;",
  });
}

std::unique_ptr<TTabela> DefinirTabelaTanques() {
  auto t = NovaTabela("tanques", 2);
  t->AddCampo("idTanque", tpInteger, 0, 0, "", true, AutoInc, true);
  t->AddCampo("idProduto", tpBigInt, 0, 0, "", true, NaoNulo, false, "Combustivel guardado no tanque");
  t->AddCampo("capacidade", tpDecimal, 12, 3, "", false, Nulo, false, "Capacidade em litros");
  // Unlike the stock tables' keys, which cascade on both actions, one of the two here is NoAction,
  // so a tank is not carried along with every change to its product.
  AddChaveEstrangeira(*t, "FK_tanques_produtos", "idProduto", "produtos", "idProduto", NoAction, Cascade);
  return t;
}
