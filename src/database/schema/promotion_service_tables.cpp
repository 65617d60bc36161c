/*
 * Describes promotions with their items, service documents with their items, the fiscal documents
 * that a movement refers to, and a list of electronic invoices. Items hang from their header by
 * cascading foreign keys, so they go when the header goes. The service tables also carry extras
 * that widen the cancellation reason and, for the items, replace a former primary key. The invoice
 * list has no foreign key and can be filled on its own.
 */
#include "database/schema/extra_builders.h"
#include "database/schema/table_definitions.h"

std::unique_ptr<TTabela> DefinirTabelaPromocao() {
  auto t = NovaTabela("promocao", 3);
  // Signed, unlike the generated keys of the other tables here. promocao_itens.idPromocao is
  // signed as well, and the two must change together, because a foreign key rejects integer
  // columns that differ in sign.
  t->AddCampo("idPromocao", tpInteger, 0, 0, "", false, AutoInc, true);
  t->AddCampo("descricao", tpString, 60, 0, "", false, Nulo, false);
  t->AddCampo("dtInicio", tpDate, 0, 0, "", false, Nulo, false);
  t->AddCampo("dtFim", tpDate, 0, 0, "", false, Nulo, false);
  t->AddCampo("hrInicio", tpTime, 0, 0, "", false, Nulo, false);
  t->AddCampo("hrFim", tpTime, 0, 0, "", false, Nulo, false);
  // One flag per weekday, so any mix of days is possible. A new promotion has all seven at N until
  // they are set.
  for (const char* dia : {"domingo", "segunda", "terca", "quarta", "quinta", "sexta", "sabado"})
    t->AddCampo(dia, tpString, 1, 0, "N", false, Nulo, false);
  return t;
}

std::unique_ptr<TTabela> DefinirTabelaPromocaoItens() {
  auto t = NovaTabela("promocao_itens", 1);
  // With a generated key, the table itself does not stop a product from being listed twice in one
  // promotion.
  t->AddCampo("idPromocaoItens", tpInteger, 0, 0, "", false, AutoInc, true);
  t->AddCampo("idPromocao", tpInteger, 0, 0, "", false, NaoNulo, false);
  t->AddCampo("idProduto", tpBigInt, 0, 0, "", true, NaoNulo, false);
  // Same 9,3 shape as produtos.valVenda, so a normal price can be copied here without rounding.
  t->AddCampo("valVenda", tpDecimal, 9, 3, "0", true, Nulo, false);
  AddChaveEstrangeira(*t, "FK_promocao_promocaoItens", "idPromocao", "promocao", "idPromocao", Cascade, Cascade);
  AddChaveEstrangeira(*t, "FK_produtos_promocaoItens", "idProduto", "produtos", "idProduto", Cascade, Cascade);
  return t;
}

std::unique_ptr<TTabela> DefinirTabelaServicos() {
  auto t = NovaTabela("servicos", 2);
  t->AddCampo("idServico", tpInteger, 0, 0, "", true, AutoInc, true);
  // Neither idVenda nor idPessoa has a foreign key, so the server does not check them and a
  // service document outlasts the sale or person it names.
  t->AddCampo("idVenda", tpBigInt, 0, 0, "", false, Nulo, false);
  t->AddCampo("idPessoa", tpInteger, 0, 0, "", false, Nulo, false);
  t->AddCampo("bairro", tpString, 30, 0, "", false, Nulo, false);
  t->AddCampo("logradouro", tpString, 40, 0, "", false, Nulo, false);
  t->AddCampo("numero", tpString, 5, 0, "", false, Nulo, false);
  t->AddCampo("codcidade", tpString, 7, 0, "", false, Nulo, false);
  t->AddCampo("modoServ", tpString, 1, 0, "S", false, Nulo, false, "E: Entrada / S: Saida");
  t->AddCampo("dtEmissao", tpDate, 0, 0, "", false, Nulo, false);
  t->AddCampo("dtPrestacao", tpDate, 0, 0, "", false, Nulo, false);
  t->AddCampo("especie", tpString, 2, 0, "", false, Nulo, false);
  t->AddCampo("serie", tpString, 6, 0, "", false, Nulo, false);
  // An NF-e access key has 44 digits, far more than the 20 that a BIGINT can hold, so it has to be
  // text.
  t->AddCampo("chaveNFe", tpString, 44, 0, "", false, Nulo, false);
  t->AddCampo("fContinuo", tpString, 1, 0, "N", false, Nulo, false);
  t->AddCampo("statusRps", tpString, 1, 0, "A", false, Nulo, false, "A: Aguardando; E: Enviado; R: Recebido");
  t->AddCampo("cancelado", tpString, 1, 0, "N", false, Nulo, false);
  t->AddCampo("motivoCancelamento", tpString, 255, 0, "", false, Nulo, false);
  // Older databases hold 50 characters here. The target of 255 must equal the size in the line
  // above, and servicos_itens repeats the same pair of numbers.
  t->AddExtras(ExtraAlargarTexto("servicos", "motivoCancelamento", 50, 255));
  t->AddCampo("vTotal", tpDecimal, 10, 2, "0", true, Nulo, false);
  t->AddCampo("codServio", tpString, 2, 0, "", false, Nulo, false,
              "Utilizado para estabelecimentos do município de Maceió estado de Alagoas");
  // Ten amounts of the same shape, each up to 99999999.99. They start at 0 instead of NULL, so a
  // sum over them is not turned into NULL by a column that was left out.
  for (const char* valor : {"vRecTribCofins", "vRecTribPis", "vRecTribCsl", "vRecTribIrpj", "vCofinsRetFonte",
                            "vPisRetFonte", "vCslRetFonte", "vIrpjRetFonte", "vInssRetFonte", "vIrrfRetFonte"})
    t->AddCampo(valor, tpDecimal, 10, 2, "0", true, Nulo, false);
  t->AddCampo("AMIDF", tpString, 10, 0, "", false, Nulo, false);
  t->AddCampo("obs", tpText, 0, 0, "", false, Nulo, false);
  t->AddCampo("vSus", tpDecimal, 10, 2, "0", true, Nulo, false);
  t->AddCampo("issRetido", tpString, 9, 0, "N", false, Nulo, false);
  return t;
}

std::unique_ptr<TTabela> DefinirTabelaServicosItens() {
  auto t = NovaTabela("servicos_itens", 4);
  // Shorthand for the unsigned amounts with two decimals and default 0, leaving name, size and
  // comment to vary. It adds to t directly, so its calls can be mixed with AddCampo and the
  // columns keep the written order.
  auto valor = [&](const char* nome, int tamanho, const std::string& comentario = {}) {
    t->AddCampo(nome, tpDecimal, tamanho, 2, "0", true, Nulo, false, comentario);
  };
  t->AddCampo("idServicoItem", tpInteger, 0, 0, "", true, AutoInc, true);
  t->AddCampo("idServico", tpInteger, 0, 0, "", true, NaoNulo, false);
  t->AddCampo("idItem", tpInteger, 0, 0, "", true, NaoNulo, false);
  t->AddCampo("cancelado", tpString, 1, 0, "N", false, Nulo, false);
  t->AddCampo("motivoCancelamento", tpString, 255, 0, "", false, Nulo, false);
  t->AddExtras(ExtraAlargarTexto("servicos_itens", "motivoCancelamento", 50, 255));
  t->AddCampo("idProduto", tpBigInt, 0, 0, "", true, NaoNulo, false);
  // Unit price and quantity need three decimals and so bypass the helper: 1.250 at 3.999 gives
  // 4.99875, which vSubTotal stores as 5.00.
  t->AddCampo("valUn", tpDecimal, 9, 3, "0", true, Nulo, false);
  t->AddCampo("qtde", tpDecimal, 10, 3, "0", true, Nulo, false);
  valor("vSubTotal", 9);
  t->AddCampo("codigoISS", tpString, 6, 0, "", false, Nulo, false);
  t->AddCampo("atividade", tpString, 9, 0, "", false, Nulo, false);
  valor("bcISS", 9);
  // Size 5 gives a rate a ceiling of 999.99, while the amounts of size 9 reach 9999999.99.
  valor("aliquotaISS", 5);
  valor("vISS", 9);
  t->AddCampo("cstPIS", tpString, 2, 0, "", false, Nulo, false);
  valor("bcPIS", 9, "base de calculo do PIS");
  valor("pPIS", 5, "Aliquota do PIS");
  valor("vPIS", 9);
  t->AddCampo("cstCOFINS", tpString, 2, 0, "", false, Nulo, false);
  valor("bcCOFINS", 9, "base de calculo do COFINS");
  valor("pCOFINS", 5, "Aliquota do COFINS");
  valor("vCOFINS", 9);
  t->AddCampo("obs", tpText, 0, 0, "", false, Nulo, false);
  valor("vIRRF", 9);
  valor("vINSS", 9);
  valor("vCSLL", 9);
  t->AddCampo("numRps", tpInteger, 0, 0, "", true, Nulo, false);
  t->AddCampo("codVerRps", tpString, 8, 0, "", false, Nulo, false);
  t->AddCampo("numNfse", tpInteger, 0, 0, "", true, Nulo, false);
  t->AddCampo("codVerNfse", tpString, 8, 0, "", false, Nulo, false);
  for (const char* nome :
       {"deducoes", "descCondicional", "descIncondicional", "retencoesFederais", "outrasRetencoes", "vTotal"})
    valor(nome, 9);

  // Items are deleted with their service document. The product key below does not use Cascade for
  // both actions, so products are not treated the same way.
  AddChaveEstrangeira(*t, "FK_servicosItens_servicos", "idServico", "servicos", "idServico", Cascade, Cascade);
  AddChaveEstrangeira(*t, "FK_servicosItens_produtos", "idProduto", "produtos", "idProduto", NoAction, Cascade);

  // Older layouts keyed the items by their service document.
  t->AddExtras(ExtraChaveSubstituta(
      "servicos_itens", "idServico",
      {"ALTER TABLE `:schema`.`servicos_itens` DROP FOREIGN KEY `FK_servicosItens_servicos`"}, "idServicoItem",
      "BIGINT(20) UNSIGNED"));
  return t;
}

std::unique_ptr<TTabela> DefinirTabelaNotasReferenciadas() {
  auto t = NovaTabela("notas_referenciadas", 1);
  t->AddCampo("idNotasReferenciadas", tpBigInt, 0, 0, "", true, AutoInc, true);
  t->AddCampo("idMovimentacao", tpBigInt, 0, 0, "", true, NaoNulo, false);
  // Tells which kind of document the row describes. The document columns that follow accept NULL,
  // so a row can leave out those that do not apply to its kind.
  t->AddCampo("tipo", tpInteger, 0, 0, "", true, NaoNulo, false, "1: NFe, 2: NF, 3: Cupom");
  t->AddCampo("refNFe", tpString, 44, 0, "", false, Nulo, false);
  t->AddCampo("cUF", tpInteger, 0, 0, "", true, Nulo, false);
  t->AddCampo("dtEmissao", tpDate, 0, 0, "", false, Nulo, false);
  // Fourteen characters hold the digits alone, so punctuation has to be removed before storing,
  // unlike the 18-character cpfCnpj of pessoas.
  t->AddCampo("CNPJ", tpString, 14, 0, "", false, Nulo, false);
  for (const char* numero : {"modelo", "serie", "nNF", "nECF", "nCOO"})
    t->AddCampo(numero, tpInteger, 0, 0, "", false, Nulo, false);
  // The references belong to the movement and are deleted with it. idMovimentacao has to keep the
  // same integer size and sign as the key it points at.
  AddChaveEstrangeira(*t, "FK_NotasReferenciadas_movimentacao", "idMovimentacao", "movimentacao", "idMovimentacao",
                      Cascade, Cascade);
  return t;
}

std::unique_ptr<TTabela> DefinirTabelaNFeRadar() {
  auto t = NovaTabela("nfe_radar", 1);
  t->AddCampo("idNFeRadar", tpBigInt, 0, 0, "", true, AutoInc, true);
  // The access key is neither the primary key nor required, so this definition does not keep the
  // same invoice from being stored twice; whoever inserts has to look for it first.
  t->AddCampo("chDFe", tpString, 44, 0, "", false, Nulo, false);
  t->AddCampo("CNPJCPF", tpString, 18, 0, "", false, Nulo, false);
  t->AddCampo("xNome", tpString, 50, 0, "", false, Nulo, false);
  t->AddCampo("IE", tpString, 20, 0, "", false, Nulo, false);
  t->AddCampo("dhEmi", tpDateTime, 0, 0, "", false, Nulo, false);
  t->AddCampo("tpNF", tpInteger, 0, 0, "0", false, Nulo, false);
  t->AddCampo("vNF", tpDecimal, 10, 2, "0", false, Nulo, false);
  // The digest of an NF-e is a SHA-1 value in Base64: 20 bytes become 28 characters, which fit in
  // 30.
  t->AddCampo("digVal", tpString, 30, 0, "", false, Nulo, false);
  t->AddCampo("dhRecbto", tpDateTime, 0, 0, "", false, Nulo, false);
  t->AddCampo("nProt", tpString, 20, 0, "", false, Nulo, false);
  t->AddCampo("cSitDFe", tpInteger, 0, 0, "0", false, Nulo, false);
  t->AddCampo("situacao", tpString, 1, 0, "P", false, Nulo, false);
  return t;
}
