/*
 * Describes the lookup tables behind the products: groups, group images, categories, brands and
 * fiscal code lists. Groups belong to categories, and the extras of the two tables work together:
 * categories are derived from existing groups or started with a general one, and an empty group
 * table receives a general group linked to a category. These extras are decided by row counts, so
 * the order in which they are added matters. The code lists are plain tables of key and
 * description, with rates added for ncm.
 */
#include "database/schema/extra_builders.h"
#include "database/schema/table_definitions.h"

std::unique_ptr<TTabela> DefinirTabelaGrupoProdutos() {
  auto t = NovaTabela("grupo_produtos", 4);
  t->AddCampo("idgrupoProduto", tpInteger, 0, 0, "", true, AutoInc, true);
  t->AddCampo("idCategoria", tpInteger, 0, 0, "", true, Nulo, false);
  t->AddCampo("tpRestaurante", tpString, 1, 0, "N", false, Nulo, false, "S: Sim; N: Não");
  t->AddCampo("tpFracionado", tpString, 1, 0, "N", false, Nulo, false, "S: Sim; N: Não");
  t->AddCampo("descricao", tpString, 40, 0, "", false, Nulo, false);
  t->AddCampo("tipo", tpString, 1, 0, "", false, Nulo, false, "P-Produto / S-Serviço / V-Veiculo");
  // Text keeps the leading zero of the codes: in an integer column 01 would come back as 1.
  t->AddCampo("SubTipo", tpString, 2, 0, "", false, Nulo, false,
              "00 Mercadoria para Revenda; 01 Matéria-Prima; 02 Embalagem; 03 Produto em Processo; 04 Produto "
              "Acabado; 05 Subproduto; 06 Produto Intermediário; 07 Material de Uso e Consumo; 08 Ativo Imobilizado; "
              "09 Serviços; 10 Outros insumos; 99 Outras");
  t->AddCampo("comissaoVenda", tpDecimal, 5, 2, "0", true, Nulo, false);
  t->AddCampo("prazoEntrega", tpInteger, 0, 0, "1", true, Nulo, false);
  t->AddCampo("cardapio", tpString, 1, 0, "N", false, Nulo, false, "S: sim mostrar, N: não mostrar");

  AddChaveEstrangeira(*t, "FK1_grupo_produtos_categorias", "idCategoria", "categorias", "idCategoria", NoAction,
                      Cascade);

  auto geral = ExtraContagem("GRUPO GERAL", "grupo_produtos", "0", oeDepoisDasFK);
  geral->AddSQLExecucao(
      "INSERT INTO :schema.`grupo_produtos` (`idgrupoProduto`, `descricao`, `tipo`, `SubTipo`) VALUES (1, 'GERAL', "
      "'P', '00')");
  // Has to follow the insert, which leaves the new group without a category. The subquery takes
  // whichever category the server returns first. If there is none it yields NULL, which the
  // foreign key accepts. Groups that already have a category keep it.
  geral->AddSQLExecucao(
      "UPDATE :schema.`grupo_produtos` SET `idCategoria` = (SELECT `idCategoria` FROM :schema.`categorias` LIMIT 1) "
      "WHERE `idCategoria` IS NULL");
  t->AddExtras(std::move(geral));
  return t;
}

std::unique_ptr<TTabela> DefinirTabelaGrupoProdutosImagem() {
  auto t = NovaTabela("grupo_produtos_imagem", 1);
  t->AddCampo("idImagem", tpBigInt, 0, 0, "", true, AutoInc, true);
  t->AddCampo("idGrupoProduto", tpInteger, 0, 0, "", true, Nulo, false);
  t->AddCampo("nome", tpString, 50, 0, "", false, Nulo, false);
  // MEDIUMTEXT holds 16,777,215 bytes. Base64 turns 3 bytes into 4, which leaves room for an image
  // of about 12.5 MB; plain TEXT would stop near 49 KB.
  t->AddCampo("base64", tpMediumText, 0, 0, "", false, Nulo, false);
  AddChaveEstrangeira(*t, "FK_imagem_grupoProdutos", "idGrupoProduto", "grupo_produtos", "idGrupoProduto", Cascade,
                      Cascade);
  return t;
}

std::unique_ptr<TTabela> DefinirTabelaCategorias() {
  auto t = NovaTabela("categorias", 1);
  t->AddCampo("idCategoria", tpInteger, 0, 0, "", true, AutoInc, true);
  t->AddCampo("descricao", tpString, 40, 0, "", false, Nulo, false);

  // Databases that had groups before categories: one category per group, under the group's key.
  auto migracao = ExtraContagem("CATEGORIAS DOS GRUPOS", "categorias", "0", oeDepoisDasFK);
  migracao->AddSQLExecucao() = {"INSERT INTO :schema.`categorias` (`idCategoria`,`descricao`)",
                                "SELECT `idgrupoProduto`, `descricao` FROM :schema.`grupo_produtos`"};
  // The categories must be inserted first, because the foreign key is already in place. A group 7
  // called BEBIDAS produces category 7 called BEBIDAS and then gets idCategoria 7.
  migracao->AddSQLExecucao(
      "UPDATE :schema.`grupo_produtos` SET `idCategoria` = `idgrupoProduto` WHERE `idCategoria` IS NULL");
  t->AddExtras(std::move(migracao));

  // Must be added after the migration. Run first, it would raise the count to 1 and the migration
  // would be skipped. When there were no groups to copy, the count is still 0 here and the general
  // category is created.
  auto geral = ExtraContagem("CATEGORIA GERAL", "categorias", "0", oeDepoisDasFK);
  geral->AddSQLExecucao("INSERT INTO :schema.`categorias` (`idCategoria`, `descricao`) VALUES (1, 'GERAL')");
  t->AddExtras(std::move(geral));
  return t;
}

std::unique_ptr<TTabela> DefinirTabelaMarcas() {
  auto t = NovaTabela("marcas", 1);
  t->AddCampo("idMarca", tpInteger, 0, 0, "", true, AutoInc, true);
  t->AddCampo("descricao", tpString, 50, 0, "", false, NaoNulo, false);
  return t;
}

std::unique_ptr<TTabela> DefinirTabelaNcm() {
  auto t = NovaTabela("ncm", 1);
  t->AddCampo("codNcm", tpString, 8, 0, "", false, NaoNulo, true);
  t->AddCampo("descricao", tpString, 100, 0, "", false, Nulo, false);
  for (const char* p : {"pInternacional", "pNacional", "pEstadual", "pMunicipal"})
    t->AddCampo(p, tpDecimal, 5, 2, "0", true, Nulo, false);
  return t;
}

std::unique_ptr<TTabela> DefinirTabelaCest() {
  auto t = NovaTabela("cest", 1);
  t->AddCampo("codNcm", tpString, 8, 0, "", false, NaoNulo, true);
  // Both columns form the key, so a CEST code can be listed under several NCM codes, but each pair
  // just once.
  t->AddCampo("codCest", tpString, 7, 0, "", false, NaoNulo, true);
  t->AddCampo("descricao", tpString, 600, 0, "", false, Nulo, false);
  return t;
}

std::unique_ptr<TTabela> DefinirTabelaSIMP() {
  auto t = NovaTabela("simp", 1);
  t->AddCampo("comb_cProdANP", tpString, 9, 0, "", false, NaoNulo, true);
  t->AddCampo("produto", tpString, 95, 0, "", false, Nulo, false);
  return t;
}

std::unique_ptr<TTabela> DefinirTabelaCnaes() {
  auto t = NovaTabela("cnaes", 1);
  // The key is the code itself, supplied on insert instead of generated. As a number it drops
  // leading zeros: 0111301 is stored as 111301.
  t->AddCampo("idCnae", tpInteger, 0, 0, "", true, NaoNulo, true);
  t->AddCampo("descricao", tpString, 300, 0, "", false, Nulo, false);
  return t;
}

std::unique_ptr<TTabela> DefinirTabelaCps() {
  auto t = NovaTabela("cps", 1);
  t->AddCampo("codServico", tpString, 4, 0, "", false, NaoNulo, true, "Item da lista de serviços");
  t->AddCampo("descricao", tpString, 600, 0, "", false, Nulo, false);
  return t;
}
