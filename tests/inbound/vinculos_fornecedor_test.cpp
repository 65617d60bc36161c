/*
 * Tests, against a real database schema, how a supplier's item codes are tied to the company's own
 * products. ColetarItensSemVinculo picks the unlinked items out of received notes, LinhasDosItens
 * turns them into rows to edit, ConferirLinhas checks the rows, and Gravar writes them as links.
 * For a row marked Cadastrar, CadastrarProduto finds the product or creates it. A row's Index
 * points back to its item, so Gravar needs both lists. The check and the save report problems as
 * text, and an empty string means success.
 */
#include "inbound/vinculos_fornecedor.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "notas_recebidas.h"
#include "platform/db/query.h"
#include "support/schema_db_test.h"

namespace {

using namespace inboundtest;
using inbound::TFornecedorProduto;
using inbound::TLinhaVinculo;
using inbound::TVinculosFornecedor;

// Every test starts from the same seed: suppliers 900 and 901, products 600 and 601, and a single
// link from code A1 of supplier 900 to product 600. The expected ids and row counts below depend
// on it.
class Vinculos : public testsupport::SchemaDbTest {
 protected:
  void SetUp() override {
    SchemaDbTest::SetUp();
    // A fatal failure in the base SetUp only returns from that function, so without this check the
    // inserts would run on a database that was not prepared.
    if (HasFatalFailure()) return;
    // REPLACE and not INSERT, so that groups 1 to 3 get this content even if rows with these keys
    // already exist.
    Exec("REPLACE INTO grupo_produtos (idgrupoProduto, descricao, tipo, SubTipo) VALUES (1, 'MERCEARIA', 'P', '00'), "
         "(2, 'BEBIDAS', 'P', '00'), (3, 'LIMPEZA', 'P', '00')");
    Exec("INSERT INTO pessoas (idPessoa, tipo, razaoSocial, cpfCnpj, tpFornecedor, status) VALUES "
         "(900, 'J', 'DISTRIBUIDORA NORTE LTDA', '" + kFornecedor + "', 'S', 'A'), "
         "(901, 'J', 'TERCEIRO COMERCIO LTDA', '" + kTerceiro + "', 'S', 'A')");
    Exec("INSERT INTO produtos (idProduto, idgrupoProduto, nome, un, valVenda, status, tpManufatura, codBarras) VALUES "
         "(600, 1, 'CAFE TORRADO', 'UN', 10, 'A', 'T', '7891000100103'), "
         "(601, 1, 'ACUCAR CRISTAL', 'UN', 5, 'A', 'T', '7896000000017')");
    Exec("INSERT INTO fornecedor_produtos (idFornecedorProduto, idPessoa, idProduto, codFornecedor, fatorConversao) "
         "VALUES (getId('fornecedor_produtos'), 900, 600, 'A1', 1)");
    // Once committed, the seed rows can't be lost to a rollback later in a test.
    Conn().Commit();
  }
  // Returns the result as one text, with "|" between columns and ";" between rows, so a whole
  // table can be compared in one line.
  std::string Lido(const std::string& sql) { return Linhas(Conn(), sql); }
  // A note of the supplier whose items carry these codes and bar codes.
  static std::unique_ptr<nfe::TNFe> Nota(const std::string& emitente, int nNF,
                                         const std::vector<std::pair<std::string, std::string>>& itens) {
    auto n = std::make_unique<nfe::TNFe>();
    // The note is built with as many items as codes were given, which the loop below relies on
    // when it overwrites item i. NCM, unit and price keep the values NotaSimples sets.
    NotaSimples(*n, emitente, kEmpresa, nNF, static_cast<int>(itens.size()));
    for (size_t i = 0; i < itens.size(); ++i) {
      nfe::TProd& p = n->Det.Items(static_cast<int>(i))->Prod;
      p.cProd = itens[i].first;
      p.cEAN = itens[i].second;
      p.xProd = "ITEM " + itens[i].first;
    }
    return n;
  }
};

TEST_F(Vinculos, TheCollectionTakesOnlyItemsWithoutAUsableLinkAndEachOnce) {
  // B2 appears in two notes of the same supplier and must be collected once, from the first. The
  // third note has the same code from another supplier, which counts as a separate item.
  auto primeira = Nota(kFornecedor, 1, {{"A1", "SEM GTIN"}, {"A1", "7891000999999"}, {"B2", "7890000000024"}});
  auto segunda = Nota(kFornecedor, 2, {{"B2", "7890000000024"}, {"a1", "SEM GTIN"}});
  auto terceira = Nota(kTerceiro, 3, {{"B2", "7890000000024"}});
  // The collector gets plain pointers; the notes stay owned by the variables above and must live
  // through the call.
  const std::vector<TFornecedorProduto> itens =
      inbound::ColetarItensSemVinculo(Conn(), {primeira.get(), segunda.get(), terceira.get()});
  struct Esperado {
    int nf;
    int fornecedor;
    std::string codigo, barras;
  };
  // A1 with "SEM GTIN" is linked; A1 with a bar code of no linked product is not; the code compares exactly.
  const std::vector<Esperado> esperados{{1, 900, "A1", "7891000999999"},
                                        {1, 900, "B2", "7890000000024"},
                                        {2, 900, "a1", ""},
                                        {3, 901, "B2", "7890000000024"}};
  // Asserted because the loop and the checks after it index into the result.
  ASSERT_EQ(itens.size(), esperados.size());
  for (size_t i = 0; i < itens.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(itens[i].NumNF, esperados[i].nf);
    EXPECT_EQ(itens[i].idFornecedor, esperados[i].fornecedor);
    EXPECT_EQ(itens[i].Codigo, esperados[i].codigo);
    EXPECT_EQ(itens[i].CodBarras, esperados[i].barras);
  }
  EXPECT_EQ(itens[0].NomeFornecedor, "DISTRIBUIDORA NORTE LTDA");
  EXPECT_EQ(itens[0].NomeProduto(), itens[0].NomeFornecedor);
  EXPECT_EQ(itens[0].Descricao, "ITEM A1");
  EXPECT_EQ(itens[0].Ncm, "61091000");
  EXPECT_EQ(itens[0].Un, "UN");
  EXPECT_EQ(itens[0].ValCompra, Currency(25));

  // The same code and bar code of two suppliers one after the other: both rows, both linked.
  std::vector<TLinhaVinculo> linhas = inbound::LinhasDosItens(itens);
  ASSERT_EQ(linhas.size(), 4u);
  EXPECT_EQ(linhas[3].idPessoa, 901);
  EXPECT_EQ(linhas[3].Index, 3);
  // A new row starts with a conversion factor of 1 and is not marked for creation, so until a
  // product is chosen it is not ready to save.
  EXPECT_EQ(linhas[0].fatorConversao, Currency(1));
  EXPECT_FALSE(linhas[0].Cadastrar);
  // All four rows are tied to product 601. Together with the seeded link this gives the five rows
  // expected below.
  for (TLinhaVinculo& l : linhas) l.idProduto = 601;
  TVinculosFornecedor vinculos(Conn());
  ASSERT_EQ(inbound::ConferirLinhas(linhas), "");
  EXPECT_EQ(vinculos.Gravar(linhas, itens), "");
  // A1 now has two links of the supplier; writing again rewrites instead of doubling.
  EXPECT_EQ(Lido("SELECT idPessoa, idProduto, codFornecedor, fatorConversao FROM fornecedor_produtos "
                 "ORDER BY idPessoa, codFornecedor, idProduto"),
            "900|600|A1|1;900|601|A1|1;900|601|a1|1;900|601|B2|1;901|601|B2|1");
  // Only B2 of supplier 900 changes its factor. The count must stay at 5 while the highest factor
  // becomes 2.5, which shows an update and not an insert.
  linhas[1].fatorConversao = Currency::Parse("2.5");
  EXPECT_EQ(vinculos.Gravar(linhas, itens), "");
  EXPECT_EQ(Lido("SELECT COUNT(*), MAX(fatorConversao) FROM fornecedor_produtos"), "5|2.5");

  // Repeats are taken only when supplier, code and bar code all equal the entry just before.
  std::vector<TFornecedorProduto> repetidos{itens[1], itens[1], itens[3], itens[1]};
  EXPECT_EQ(inbound::LinhasDosItens(repetidos).size(), 3u);
}

TEST_F(Vinculos, PricesWorkOnThePricePerOwnUnitAndNothingWithoutAPurchasePrice) {
  // The purchase price is divided by the factor before the margin is added: 120 / 12 is 10 per
  // unit, and 25% more gives 12.5. A price of 0 gives no result, not a sale price of 0.
  struct Caso {
    const char* compra;
    const char* fator;
    const char* margem;
    std::optional<std::string> venda;
  } casos[] = {
      {"8", "1", "25", "10"},
      {"120", "12", "25", "12.5"},
      {"0", "1", "25", std::nullopt},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.compra);
    TLinhaVinculo l;
    l.valCompra = Currency::Parse(c.compra);
    l.fatorConversao = Currency::Parse(c.fator);
    const std::optional<Currency> venda = inbound::VendaPelaMargem(l, Currency::Parse(c.margem));
    // Asserted so that the values are compared only when both sides agree on whether there is one.
    ASSERT_EQ(venda.has_value(), c.venda.has_value());
    if (venda) {
      EXPECT_EQ(venda->ToString(), *c.venda);
    }
  }
  TLinhaVinculo l;
  l.valCompra = Currency(8);
  // The margin is relative to the purchase price: (6 - 8) / 8 is -25%, so selling below cost gives
  // a negative margin and not an error.
  EXPECT_EQ(inbound::MargemPelaVenda(l, Currency(6)), Currency(-25));
  EXPECT_EQ(inbound::MargemPelaVenda(l, Currency(10)), Currency(25));
  l.valCompra = Currency(0);
  // A margin on a purchase price of 0 would mean dividing by zero, so there is no value.
  EXPECT_EQ(inbound::MargemPelaVenda(l, Currency(6)), std::nullopt);
}

TEST_F(Vinculos, TheSaveChecksGiveTheirMessagesAndWriteNothing) {
  // Builds a row that passes every check, so each case can spoil exactly one thing. It leaves
  // fatorConversao at its default, and the last case passes only because that default is not zero.
  auto marcada = [] {
    TLinhaVinculo l;
    l.Codigo = "X9";
    l.Descricao = "SABAO EM PO";
    l.Cadastrar = true;
    l.idGrupo = 1;
    l.un = "UN";
    l.valVenda = Currency(9);
    return l;
  };
  // Messages name the row by its description; when that is blank, the code X9 takes its place. The
  // last case shows that group 0 counts as chosen and only an unset group is refused.
  struct Caso {
    std::function<void(TLinhaVinculo&)> mudar;
    std::string mensagem;
  } casos[] = {
      {[](TLinhaVinculo& l) { l.Cadastrar = false; },
       "O produto SABAO EM PO não esta relacionado com nenhum produto cadastrado ou marcado para cadastro."},
      {[](TLinhaVinculo& l) { l.Descricao = "  "; }, "O produto X9 está marcado para cadastrar mas não tem um nome."},
      {[](TLinhaVinculo& l) { l.idGrupo.reset(); },
       "O produto SABAO EM PO está marcado para cadastrar mas não tem um grupo selecionado."},
      {[](TLinhaVinculo& l) { l.un = " "; },
       "O produto SABAO EM PO está marcado para cadastrar mas não tem um unidade de medida selecionada."},
      {[](TLinhaVinculo& l) { l.valVenda = Currency(0); },
       "O produto SABAO EM PO está marcado para cadastrar mas não tem um valor de venda."},
      {[](TLinhaVinculo& l) { l.fatorConversao = Currency(0); },
       "O produto SABAO EM PO não foi informado o fator de conversão."},
      {[](TLinhaVinculo& l) { l.idGrupo = 0; }, ""},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.mensagem);
    std::vector<TLinhaVinculo> linhas{marcada()};
    c.mudar(linhas[0]);
    EXPECT_EQ(inbound::ConferirLinhas(linhas), c.mensagem);
  }
}

TEST_F(Vinculos, AMarkedRowFindsItsProductByBarCodeOrNameElseCreatesOneFromTheGroupRules) {
  // The groups differ in their number of tax rules: group 2 has one entry (E) and one exit (S)
  // rule, group 3 has three rules, and group 1 has a single entry rule. The creations below each
  // use one of these.
  Exec("INSERT INTO impostos (idImposto, idgrupoProduto, operacao, origem, cstICMS, pICMS, cstPIS, cstCOFINS, cstIPI, "
       "cfopCupom) VALUES (1, 2, 'E', '0', '000', 18, '50', '50', '49', NULL), "
       "(2, 2, 'S', '1', '060', 0, '01', '01', '99', '5405'), (3, 3, 'E', '0', '000', 0, '50', '50', '49', NULL), "
       "(4, 3, 'S', '0', '000', 0, '01', '01', '99', NULL), (5, 3, 'S', '0', '040', 0, '01', '01', '99', NULL), "
       "(6, 1, 'E', '2', '020', 12, '70', '70', '03', NULL)");
  // One NCM has a single CEST row and the other has two, to show that a CEST is filled in only
  // when there is no choice to make.
  Exec("INSERT INTO cest (codNcm, codCest, descricao) VALUES ('22021000', '0300700', 'AGUA'), "
       "('61091000', '2800100', 'A'), ('61091000', '2800200', 'B')");
  TVinculosFornecedor vinculos(Conn());
  auto item = [](const std::string& barras, const std::string& ncm) {
    TFornecedorProduto i;
    i.Codigo = "F-77";
    i.CodBarras = barras;
    i.Ncm = ncm;
    i.ValCompra = Currency(120);
    return i;
  };
  TLinhaVinculo linha;
  linha.Codigo = "F-77";
  linha.Descricao = "Refrigerante cola 2l";
  linha.Cadastrar = true;
  linha.idGrupo = 2;
  linha.un = "cx";
  linha.fatorConversao = Currency(12);
  linha.pLucro = Currency(25);
  linha.valVenda = Currency::Parse("12.5");

  // The bar code belongs to product 600, so that product is returned although the row's name and
  // group are different.
  TReturnInt64 r = vinculos.CadastrarProduto(item("7891000100103", "22021000"), linha);
  ASSERT_FALSE(r.HasError) << r.Mensage;
  EXPECT_EQ(r.Value, 600);
  TLinhaVinculo porNome = linha;
  porNome.Descricao = "acucar cristal";
  // With no bar code the name decides, and case does not matter: "acucar cristal" finds ACUCAR
  // CRISTAL.
  r = vinculos.CadastrarProduto(item("", "22021000"), porNome);
  EXPECT_EQ(r.Value, 601);
  EXPECT_EQ(Lido("SELECT COUNT(*) FROM produtos"), "2");

  // Neither this bar code nor the name exists, so a product is created.
  r = vinculos.CadastrarProduto(item("7890000000048", "22021000"), linha);
  ASSERT_FALSE(r.HasError) << r.Mensage;
  // The name and unit are stored in upper case, and the purchase price is per own unit: 120 / 12 =
  // 10. The "Ent" columns come from the entry rule and the others from the exit rule, so origemEnt
  // is 0 while origem is 1, and 5405 is the exit rule's cfopCupom.
  EXPECT_EQ(Lido("SELECT nome, referencia, valCompra, valAquisicao, valVenda, pLucro, un, codBarras, ncm, cest, "
                 "idgrupoProduto, origemEnt, cstICMSEnt, pICMSEnt, origem, cstICMS, cstPIS, codCfop FROM produtos "
                 "WHERE idProduto = " + std::to_string(r.Value)),
            "REFRIGERANTE COLA 2L|F-77|10|10|12.5|25|CX|7890000000048|22021000|0300700|2|0|000|18|1|060|01|5405");

  // One entry rule alone fills only the entry columns; an NCM with two CEST rows gives none.
  TLinhaVinculo soEntrada = linha;
  soEntrada.Descricao = "CAMISETA BASICA";
  soEntrada.idGrupo = 1;
  r = vinculos.CadastrarProduto(item("", "61091000"), soEntrada);
  ASSERT_FALSE(r.HasError) << r.Mensage;
  // IFNULL makes unfilled columns show as empty text, so the exit columns and the CEST can be
  // checked in the same comparison.
  EXPECT_EQ(Lido("SELECT cstICMSEnt, cstPISEnt, cstIPIEnt, IFNULL(cstICMS, ''), IFNULL(codCfop, ''), "
                 "IFNULL(cest, '') FROM produtos WHERE idProduto = " + std::to_string(r.Value)),
            "020|70|03|||");

  // A group with three rules is refused, and the save shows that message and keeps the rows written before.
  TLinhaVinculo tres = linha;
  tres.Descricao = "DETERGENTE";
  tres.idGrupo = 3;
  r = vinculos.CadastrarProduto(item("", "34022000"), tres);
  EXPECT_TRUE(r.HasError);
  EXPECT_EQ(r.Mensage, "A quantidade de registros de impostos encontrada diverge de dois.");
  std::vector<TFornecedorProduto> itens{item("7891000100103", ""), item("", "34022000")};
  TLinhaVinculo primeira = linha;
  primeira.idPessoa = 900;
  tres.idPessoa = 900;
  // Index 1 ties this row to the second item; the first row belongs to item 0, whose bar code
  // leads to product 600.
  tres.Index = 1;
  std::vector<TLinhaVinculo> linhas{primeira, tres};
  EXPECT_EQ(vinculos.Gravar(linhas, itens), "A quantidade de registros de impostos encontrada diverge de dois.");
  // The first row was saved before the second failed, and its link with factor 12 remains. A
  // failed Gravar may therefore have written part of the list.
  EXPECT_EQ(Lido("SELECT idProduto, codFornecedor, fatorConversao FROM fornecedor_produtos WHERE codFornecedor = "
                 "'F-77'"),
            "600|F-77|12");
}

}  // namespace
