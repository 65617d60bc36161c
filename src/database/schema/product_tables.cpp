/*
 * Describes the product table and the tables that depend on it: further barcodes, images, options,
 * sizes, compositions, supplier codes and price lists. Columns that refer to produtos.idProduto
 * repeat its unsigned BIGINT type, because a foreign key needs both sides to agree in size and
 * sign. Tables that only pair two ids use the pair as their key, while the others have a generated
 * number. Extras widen text columns of older databases, replace former primary keys and, depending
 * on a flag, install the product triggers.
 */
#include "database/schema/extra_builders.h"
#include "database/schema/table_definitions.h"

// The flag affects a single step: when sincronizar is true, the trigger installer at the end is
// left out. Columns, keys, indexes and the other extras are the same either way.
std::unique_ptr<TTabela> DefinirTabelaProdutos(bool sincronizar) {
  auto t = NovaTabela("produtos", 15);
  t->AddCampo("idProduto", tpBigInt, 0, 0, "", true, AutoInc, true);
  // Group and brand are checked by the foreign keys below, so their rows must exist before a
  // product names them, though NULL is accepted. idCnae and codServico have the same types as the
  // keys of cnaes and cps but are not enforced by a foreign key here.
  t->AddCampo("idgrupoProduto", tpInteger, 0, 0, "", true, Nulo, false);
  t->AddCampo("idMarca", tpInteger, 0, 0, "", true, Nulo, false);
  t->AddCampo("idSimilar", tpInteger, 0, 0, "", true, Nulo, false);
  t->AddCampo("idCnae", tpInteger, 0, 0, "", true, Nulo, false);
  t->AddCampo("codServico", tpString, 4, 0, "", false, Nulo, false);
  t->AddCampo("codFortes", tpInteger, 0, 0, "", true, Nulo, false, "Código usado para a exportação para o fortes");
  t->AddCampo("status", tpString, 1, 0, "A", false, Nulo, false, "A: ativo; I: inativo");
  t->AddCampo("ncm", tpString, 8, 0, "", false, Nulo, false, "Nomenclatura comum do mercosul");
  t->AddCampo("cest", tpString, 7, 0, "", false, Nulo, false, "Código Especificador da Substituição Tributária");
  t->AddCampo("dtCadastro", tpDate, 0, 0, "", false, Nulo, false);
  t->AddCampo("dtAtualizacao", tpDate, 0, 0, "", false, Nulo, false);
  t->AddCampo("nome", tpString, 60, 0, "", false, Nulo, false);
  t->AddCampo("descricao", tpText, 0, 0, "", false, Nulo, false);
  t->AddCampo("referencia", tpString, 200, 0, "", false, Nulo, false);
  t->AddCampo("un", tpString, 3, 0, "UN", false, Nulo, false);
  t->AddCampo("codBarras", tpString, 20, 0, "", false, Nulo, false);
  t->AddCampo("localizacao", tpString, 50, 0, "", false, Nulo, false, "Local onde o produto esta localizado, partilheira");
  // A decimal of 9,4 leaves five digits before the point, so the largest limit is 99999.9999.
  t->AddCampo("EstoqueMin", tpDecimal, 9, 4, "0", true, Nulo, false);
  t->AddCampo("EstoqueMax", tpDecimal, 9, 4, "0", true, Nulo, false);
  t->AddCampo("idOperador", tpInteger, 0, 0, "", true, Nulo, false);
  t->AddCampo("tpManufatura", tpString, 1, 0, "T", false, Nulo, false, "P: propria; T: terceiros");
  t->AddCampo("tipoProd", tpInteger, 0, 0, "0", true, Nulo, false,
              "Sem, Transporte, Higiene, Consulta, Internação, Exame, Grade");
  t->AddCampo("IAT", tpString, 1, 0, "A", false, Nulo, false, "Indicador de Arredondamento ou Truncamento");
  t->AddCampo("pesoLiquido", tpDecimal, 9, 4, "", false, Nulo, false);
  t->AddCampo("pesoBruto", tpDecimal, 9, 4, "", false, Nulo, false);
  t->AddCampo("controleNumSerie", tpString, 1, 0, "N", false, Nulo, false, "S:sim, N:nao");
  t->AddCampo("controleLote", tpString, 1, 0, "N", false, Nulo, false, "S:sim, N:nao");
  t->AddCampo("MobilePDV", tpString, 1, 0, "N", false, Nulo, false, "S:sim, N:nao");
  t->AddCampo("producaoMista", tpString, 1, 0, "N", false, Nulo, false, "S:sim, N:nao");
  t->AddCampo("origemEnt", tpString, 1, 0, "", false, Nulo, false);
  // The suffix keeps two sets of tax columns apart in one table. This call goes with the Ent
  // columns around it, and the later call goes with the names that lack Ent. Passing the same
  // suffix twice would declare the same columns twice.
  AddCamposICMS(*t, "Ent");
  t->AddCampo("cstPISEnt", tpString, 2, 0, "", false, Nulo, false);
  t->AddCampo("pPISEnt", tpDecimal, 5, 2, "0", true, Nulo, false, "Aliquota do PIS");
  t->AddCampo("cstCOFINSEnt", tpString, 2, 0, "", false, Nulo, false);
  t->AddCampo("pCOFINSEnt", tpDecimal, 5, 2, "0", true, Nulo, false, "Aliquota do COFINS");
  t->AddCampo("cstIPIEnt", tpString, 2, 0, "", false, Nulo, false);
  t->AddCampo("pIPIEnt", tpDecimal, 5, 2, "0", true, Nulo, false, "Aliquota do IPI");
  t->AddCampo("codCfop", tpString, 4, 0, "", false, Nulo, false);
  t->AddCampo("pSN", tpDecimal, 5, 2, "0", true, Nulo, false, "percentual do Simples Nacional");
  t->AddCampo("origem", tpString, 1, 0, "", false, Nulo, false);
  AddCamposICMS(*t, "");
  t->AddCampo("cstIPI", tpString, 2, 0, "", false, Nulo, false);
  t->AddCampo("pIPI", tpDecimal, 5, 2, "0", true, Nulo, false, "Aliquota do IPI");
  t->AddCampo("exIPI", tpString, 2, 0, "0", false, Nulo, false, "Código EX, conforme a tabela do IPI");
  AddCamposPisCofins(*t);
  t->AddCampo("decreto29560", tpInteger, 0, 0, "0", true, Nulo, false);
  t->AddCampo("qtdeDiasVenc", tpInteger, 0, 0, "1", true, Nulo, false);
  t->AddCampo("cargaBalanca", tpString, 1, 0, "N", false, Nulo, false, "Indica se o produto ira para carga da balança.");
  t->AddCampo("valCompra", tpDecimal, 9, 3, "0", true, Nulo, false);
  // The columns are created in the order of this list, each with a ceiling of 999.99.
  for (const char* p : {"pDescontoComp", "pFrete", "pSeguro", "pOutrDesp", "pAgregacao", "pImpCompra"})
    t->AddCampo(p, tpDecimal, 5, 2, "0", true, Nulo, false);
  t->AddCampo("valAquisicao", tpDecimal, 9, 3, "0", true, Nulo, false);
  t->AddCampo("pCusto", tpDecimal, 5, 2, "0", true, Nulo, false);
  // Wider than the 5,2 of pCusto and pComissao beside it, so it can pass 999.99 and go up to
  // 999999.999.
  t->AddCampo("pLucro", tpDecimal, 9, 3, "0", true, Nulo, false);
  t->AddCampo("pComissao", tpDecimal, 5, 2, "0", true, Nulo, false);
  t->AddCampo("pImpVenda", tpDecimal, 5, 2, "0", true, Nulo, false);
  t->AddCampo("valVenda", tpDecimal, 9, 3, "0", true, Nulo, false);
  t->AddCampo("custo", tpDecimal, 9, 3, "0", true, Nulo, false);
  t->AddCampo("comb_cProdANP", tpString, 9, 0, "", false, Nulo, false);
  // 7,4 keeps four decimals and still leaves three digits before the point, so 100.0000 fits.
  for (const char* p : {"comb_pGLP", "comb_pGNn", "comb_pGNi"}) t->AddCampo(p, tpDecimal, 7, 4, "0", true, Nulo, false);
  t->AddCampo("comb_CODIF", tpString, 21, 0, "", false, Nulo, false);
  t->AddCampo("automatico", tpString, 1, 0, "N", false, Nulo, false,
              "S:sim, N: não. Indica se um produto foi criado pelo sistema e não pode ser alterado diretamente pelo "
              "operador");

  AddChaveEstrangeira(*t, "FK1_produtos_grupoProdutos", "idgrupoProduto", "grupo_produtos", "idgrupoProduto", NoAction,
                      Cascade);
  AddChaveEstrangeira(*t, "FK1_produtos_marcas", "idMarca", "marcas", "idMarca", NoAction, Cascade);

  // natReceitaPIS and natReceitaCOFINS are not declared by name in this function, so they have to
  // come from the shared tax helpers above. The target width of 6 must agree with the size
  // declared there.
  t->AddExtras(ExtraAlargarTexto("produtos", "natReceitaPIS", 3, 6));
  t->AddExtras(ExtraAlargarTexto("produtos", "natReceitaCOFINS", 3, 6));
  t->AddExtras(ExtraLinhasEstoqueProdutos());
  // The counter sale finds a typed barcode through these.
  AddIndice(*t, "IDX_produtos_codBarras", {"codBarras"});
  // The target of 60 repeats the size of nome in its AddCampo call, so the two numbers have to
  // change together.
  t->AddExtras(ExtraAlargarTexto("produtos", "nome", 50, 60));
  // The result of GatilhosProdutos is dereferenced at once, so it must not be null.
  if (!sincronizar) t->AddExtras(InstaladorGatilhoSemente("produtos", *GatilhosProdutos()));
  return t;
}

std::unique_ptr<TTabela> DefinirTabelaProdutosBarras() {
  auto t = NovaTabela("produtos_barras", 2);
  t->AddCampo("idProdutoBarra", tpBigInt, 0, 0, "", true, AutoInc, true);
  // Several rows may name the same product, which gives it further codes besides
  // produtos.codBarras. The foreign key cascades, so they disappear with the product.
  t->AddCampo("idProduto", tpBigInt, 0, 0, "", true, NaoNulo, false);
  t->AddCampo("codBarras", tpString, 20, 0, "", false, NaoNulo, false);
  AddChaveEstrangeira(*t, "FK1_produtos_barras_produtos", "idProduto", "produtos", "idProduto", Cascade, Cascade);
  AddIndice(*t, "IDX_produtosBarras_codBarras", {"codBarras"});
  return t;
}

std::unique_ptr<TTabela> DefinirTabelaProdutosImagem() {
  auto t = NovaTabela("produtos_imagem", 1);
  t->AddCampo("idImagem", tpBigInt, 0, 0, "", true, AutoInc, true);
  t->AddCampo("idProduto", tpBigInt, 0, 0, "", true, Nulo, false);
  t->AddCampo("nome", tpString, 50, 0, "", false, Nulo, false);
  // Holding the image text in its own table means that reading whole rows of produtos does not
  // load it.
  t->AddCampo("base64", tpMediumText, 0, 0, "", false, Nulo, false);
  AddChaveEstrangeira(*t, "FK_imagem_produtos", "idProduto", "produtos", "idProduto", Cascade, Cascade);
  return t;
}

// The extras of a product at the counter sale, and a product's price per size.
std::unique_ptr<TTabela> DefinirTabelaProdutosOpcionais() {
  auto t = NovaTabela("produtos_opcionais", 1);
  t->AddCampo("idProduto", tpBigInt, 0, 0, "", true, NaoNulo, true);
  t->AddCampo("idOpcional", tpBigInt, 0, 0, "", true, NaoNulo, true);
  // Both ids point at produtos, so deleting either product removes the pair. The pair has a
  // direction: (5, 9) makes 9 an option of 5 and says nothing about the options of 9. The
  // constraint names differ because InnoDB needs them to be unique within a database.
  AddChaveEstrangeira(*t, "FK_opcionais_produtos_1", "idProduto", "produtos", "idProduto", Cascade, Cascade);
  AddChaveEstrangeira(*t, "FK_opcionais_produtos_2", "idOpcional", "produtos", "idProduto", Cascade, Cascade);
  return t;
}

std::unique_ptr<TTabela> DefinirTabelaProdutosTamanho() {
  auto t = NovaTabela("produtos_tamanho", 1);
  // The two ids form the key, so a product has one price per size. Only the product side has a
  // foreign key here, so removing a size does not by itself remove its prices.
  t->AddCampo("idProduto", tpBigInt, 0, 0, "", true, NaoNulo, true);
  t->AddCampo("idTamanho", tpInteger, 0, 0, "", true, NaoNulo, true);
  t->AddCampo("valor", tpDecimal, 15, 4, "0", true, Nulo, false);
  AddChaveEstrangeira(*t, "FK_tamanho_produtos", "idProduto", "produtos", "idProduto", Cascade, Cascade);
  return t;
}

std::unique_ptr<TTabela> DefinirTabelaComposicao() {
  auto t = NovaTabela("composicao", 7);
  t->AddCampo("idComposicao", tpBigInt, 0, 0, "", true, AutoInc, true);
  t->AddCampo("idComposto", tpBigInt, 0, 0, "", true, NaoNulo, false, "ID do produto composto");
  t->AddCampo("idComponente", tpBigInt, 0, 0, "", true, NaoNulo, false, "ID do componente que tam é um produto");
  t->AddCampo("qtde", tpDecimal, 9, 3, "0", true, NaoNulo, false);
  // Code that consumes stock must not add this to qtde. With qtde 1.050 and perda 0.050 the
  // composition uses 1.050, not 1.100.
  t->AddCampo("perda", tpDecimal, 8, 3, "0", true, Nulo, false,
              "A perda deve estar incluída na quantidade. Campo meramente informativo");
  AddChaveEstrangeira(*t, "FK_composicao_produtos_1", "idComposto", "produtos", "idProduto", Cascade, Cascade);
  AddChaveEstrangeira(*t, "FK_composicao_produtos_2", "idComponente", "produtos", "idProduto", Cascade, Cascade);
  // Replaces an older primary key that included idComposto with the generated idComposicao. The
  // foreign keys are dropped first because the server refuses to remove an index that a foreign
  // key still relies on. The names in the DROP have to match those declared just above.
  t->AddExtras(ExtraChaveSubstituta(
      "composicao", "idComposto",
      {"ALTER TABLE :schema.composicao", "  DROP FOREIGN KEY FK_composicao_produtos_1,",
       "  DROP FOREIGN KEY FK_composicao_produtos_2"},
      "idComposicao", "BIGINT(20) UNSIGNED"));
  return t;
}

std::unique_ptr<TTabela> DefinirTabelaFornecedorProdutos() {
  auto t = NovaTabela("fornecedor_produtos", 4);
  t->AddCampo("idFornecedorProduto", tpBigInt, 0, 0, "", true, AutoInc, true);
  t->AddCampo("idPessoa", tpInteger, 0, 0, "", true, NaoNulo, false);
  t->AddCampo("idProduto", tpBigInt, 0, 0, "", true, NaoNulo, false);
  t->AddCampo("codFornecedor", tpString, 60, 0, "", false, NaoNulo, false);
  // The default of 1 is neutral: a quantity of 12 stays 12 until a real factor is entered.
  t->AddCampo("fatorConversao", tpDecimal, 9, 3, "1", false, Nulo, false);
  AddChaveEstrangeira(*t, "FK1_fornecedorProdutos_pessoas", "idPessoa", "pessoas", "idPessoa", NoAction, Cascade);
  AddChaveEstrangeira(*t, "FK1_fornecedorProdutos_produtos", "idProduto", "produtos", "idProduto", NoAction, Cascade);
  t->AddExtras(ExtraAlargarTexto("fornecedor_produtos", "codFornecedor", 20, 60, true));
  // The same replacement as for composicao, here for a key that included idPessoa. Both foreign
  // keys are released before the key changes, so renaming one above means renaming it here too.
  t->AddExtras(ExtraChaveSubstituta(
      "fornecedor_produtos", "idPessoa",
      {"ALTER TABLE `:schema`.`fornecedor_produtos`", "  DROP FOREIGN KEY `FK1_fornecedorProdutos_pessoas`,",
       "  DROP FOREIGN KEY `FK1_fornecedorProdutos_produtos`"},
      "idFornecedorProduto", "BIGINT(20) UNSIGNED"));
  return t;
}

std::unique_ptr<TTabela> DefinirTabelaTabelaPrecos() {
  auto t = NovaTabela("tabela_precos", 1);
  t->AddCampo("idTabelaPreco", tpInteger, 0, 0, "", true, AutoInc, true);
  t->AddCampo("nome", tpString, 50, 0, "", false, NaoNulo, false);
  return t;
}

std::unique_ptr<TTabela> DefinirTabelaPrecos() {
  auto t = NovaTabela("precos", 1);
  // One price per product and price list. Both foreign keys cascade, so deleting the product or
  // the list deletes the price with it.
  t->AddCampo("idProduto", tpBigInt, 0, 0, "", true, NaoNulo, true);
  t->AddCampo("idTabelaPreco", tpInteger, 0, 0, "", true, NaoNulo, true);
  // 13,4 is finer than the 9,3 of produtos.valVenda: 12.3456 is kept whole here but would be
  // rounded to 12.346 there.
  t->AddCampo("valVenda", tpDecimal, 13, 4, "0", true, Nulo, false, "Preco de venda do produto na tabela");
  AddChaveEstrangeira(*t, "FK_precos_produtos", "idProduto", "produtos", "idProduto", Cascade, Cascade);
  AddChaveEstrangeira(*t, "FK_precos_tabelaPrecos", "idTabelaPreco", "tabela_precos", "idTabelaPreco", Cascade,
                      Cascade);
  return t;
}
