/*
 * Checks the product look-up for sales and entries, and the launch of kits, against a real
 * database. A test arranges rows and settings, takes the one TEstoque, sets its filters and looks
 * up a text; the scripted chooser and dialogs stand for the operator and record what was run,
 * shown or said. The number of first runs recorded by the chooser tells which statements answered.
 * Each call for the instance resets its filters, so they are set after it, and settings are
 * written before it.
 */
#include "sale/estoque.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "base/scripted_dialogs.h"
#include "database/sql_helpers.h"
#include "escolhedor_roteirizado.h"
#include "platform/db/query.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/message_box_codes.h"
#include "support/schema_db_test.h"

namespace {

// Saturday 15 June 2024, 10:00, on the workstation and on the server. One active stock location (1, GERAL).
class StockLookup : public testsupport::SchemaDbTest {
 protected:
  void SetUp() override {
    SchemaDbTest::SetUp();
    // A fatal failure in the base's SetUp only returns from that function, so without this check
    // the inserts below would run on a half-prepared fixture.
    if (HasFatalFailure()) return;
    const TDateTime momento = EncodeDateTime(2024, 6, 15, 10, 0, 0);
    SetNowSource([momento] { return momento; });
    // The server's clock is pinned for this session only; another connection keeps the real time.
    // It must agree with the process clock above, or promotions would depend on which side
    // computes the date.
    Exec("SET timestamp = UNIX_TIMESTAMP('2024-06-15 10:00:00')");
    Config("idEstoquePadraoVenda", "");  // the first-run settings name location 1
    Exec("REPLACE INTO marcas (idMarca, descricao) VALUES (1, 'MARCA')");
    // Each group differs in a column that the look-ups filter on: 2 is fractional, 3 has the
    // SubTipo left out of sales, 4 is a service and 5 is for the restaurant.
    Exec("REPLACE INTO grupo_produtos (idgrupoProduto, descricao, tipo, SubTipo, tpFracionado, tpRestaurante) VALUES "
         "(1, 'MERCEARIA', 'P', '00', 'N', 'N'), (2, 'FRIOS', 'P', '00', 'S', 'N'), (3, 'OUTROS', 'P', '05', 'N', 'N'), "
         "(4, 'SERVICOS', 'S', '99', 'N', 'N'), (5, 'COZINHA', 'P', '04', 'N', 'S'), "
         "(6, 'POSTO', 'C', '09', 'N', 'N')");
    // The numbers after the barcode are sale price, purchase price and stock. Several names come
    // in pairs that differ where a LIKE wildcard or escape would blur them: 129 and 130 for the
    // percent sign, 131 and 132 for the underscore, 134 and 135 for the backslash.
    Produto(123, 1, "ARROZ TIPO 1", "7891000100103", "10.555", "6", "8");
    Produto(124, 1, "FEIJAO -5 KG", "7891000200200", "7", "4", "3");
    Produto(125, 1, "ARROZ INTEGRAL", "7891000300307", "9", "5", "0");
    Produto(126, 2, "QUEIJO PRATO", "", "30", "20", "2");
    Produto(127, 1, "ARROZ VELHO", "", "1", "1", "1", "I");
    Produto(128, 3, "ARROZ OUTROS", "", "1", "1", "1");
    Produto(129, 1, "SUCO 100% UVA", "", "5", "3", "1");
    Produto(130, 1, "SUCO 1000 UVA", "", "5", "3", "1");
    Produto(131, 1, "CAFE_FORTE", "", "5", "3", "1");
    Produto(132, 1, "CAFEX FORTE", "", "5", "3", "1");
    Produto(133, 1, "COPO D'AGUA", "", "1", "1", "1");
    Produto(134, 1, "CABO C\\D", "", "1", "1", "1");
    Produto(135, 1, "CABO CXD", "", "1", "1", "1");
    Produto(136, 1, "CABO 12345678901234567890", "", "1", "1", "1");
    Produto(137, 5, "PRATO FEITO", "", "20", "8", "9");
    Exec("INSERT INTO produtos_barras (idProduto, codBarras) VALUES (125, '7890000000017')");
    // Sale and entry taxes get different values, such as 18 and 12 for ICMS, so a look-up that
    // reads the wrong set of columns is noticed.
    Exec("UPDATE produtos SET idMarca = 1, referencia = 'REF-123', cstICMS = '102', pICMS = 18, cstPIS = '01', "
         "pPIS = 1.65, cstICMSEnt = '000', pICMSEnt = 12, cstPISEnt = '50', pPISEnt = 1.65, origemEnt = '1', "
         "origem = '0', tpManufatura = 'T', controleLote = 'S' WHERE idProduto = 123");
  }
  void TearDown() override {
    // The switch is a global and would otherwise carry stock by location into the tests that
    // follow.
    gEstoquePorLocal = false;
    SchemaDbTest::TearDown();
  }
  // Inserts the product and then its stock row. Amounts are passed as decimal text and parsed to
  // Currency, so a price such as 10.555 is never written as a binary floating-point number.
  void Produto(int id, int grupo, const std::string& nome, const std::string& barras, const std::string& venda,
               const std::string& compra, const std::string& estoque, const std::string& status = "A") {
    db::TQuery q(Conn(),
                 "INSERT INTO produtos (idProduto, idgrupoProduto, nome, codBarras, valVenda, valCompra, status, un) "
                 "VALUES (:id, :grupo, :nome, :barras, :venda, :compra, :status, 'UN')");
    q.ParamByName("id") = id;
    q.ParamByName("grupo") = grupo;
    q.ParamByName("nome") = nome;
    q.ParamByName("barras") = barras;
    q.ParamByName("venda") = Currency::Parse(venda);
    q.ParamByName("compra") = Currency::Parse(compra);
    q.ParamByName("status") = status;
    q.ExecSQL();
    Estoque(id, estoque);
  }
  // Inserts or replaces, so a test can call it again to change the stock the fixture gave, as the
  // short-component test does with product 202.
  void Estoque(int id, const std::string& estoque) {
    db::TQuery q(Conn(),
                 "INSERT INTO produtos_estoque (idProduto, estoque) VALUES (:id, :e) "
                 "ON DUPLICATE KEY UPDATE estoque = :e");
    q.ParamByName("id") = id;
    q.ParamByName("e") = Currency::Parse(estoque);
    q.ExecSQL();
  }
  void Config(const std::string& chave, const std::string& valor) {
    SetConfig("InfoGeral", chave, valor, Conn(), false);
  }
  // Returns the same object each time but with its look-up fields reset, also for references taken
  // earlier. Set filters after this call, and call it again after changing a setting.
  TEstoque& Instancia() { return TEstoque::GetInstance(nullptr, Conn()); }
  const std::vector<TDialogCall> Mensagens() const { return dialogs.CallsOf(TDialogCallKind::Mensagem); }

  // The scopes are declared after what they install, so they are destroyed first and the program
  // is not left holding a provider that is already gone.
  TScriptedDialogs dialogs;
  TDialogProviderScope scope{dialogs};
  std::shared_ptr<TEscolhedorRoteirizado> escolhedor = std::make_shared<TEscolhedorRoteirizado>();
  TEscolhedorScope escolhedorScope{escolhedor};
};

TEST_F(StockLookup, TheTypedTextFindsByKeyBarcodesOrName) {
  // "-5" is read as part of a name and not as a key. The twenty digits exceed a 64-bit integer, so
  // they too can match by name only. "100%" must not find 130 nor "CAFE_" find 132, which they
  // would if the signs acted as wildcards.
  const struct {
    const char* texto;
    std::vector<int64_t> encontrados;
  } casos[] = {
      {"123", {123}},
      {"7891000100103", {123}},
      {"7890000000017", {125}},
      {"INTEGRAL", {125}},
      {"-5", {124}},
      {"12345678901234567890", {136}},
      {"100%", {129}},
      {"CAFE_", {131}},
      {"D'AGUA", {133}},
      {"C\\D", {134}},
      {"999", {}},
  };
  TEstoque& e = Instancia();
  e.IdTabelaEstoque = 1;  // only the product list opens
  for (const auto& c : casos) {
    SCOPED_TRACE(c.texto);
    // Emptied for each text, so the last opening cannot be one left by the previous text.
    escolhedor->Aberturas.clear();
    auto p = e.GetSaida(c.texto);
    ASSERT_FALSE(escolhedor->Aberturas.empty());
    EXPECT_EQ(TEscolhedorRoteirizado::Chaves(escolhedor->Aberturas.back()), c.encontrados);
    // Finding nothing gives a product with ID 0, not a null pointer.
    EXPECT_EQ(p->ID, c.encontrados.empty() ? 0 : c.encontrados.front());
  }
  // No answer is queued in this test, so a shown list would also have thrown in the chooser.
  EXPECT_TRUE(escolhedor->Exibicoes.empty()) << "one row never shows the list";
  const auto& pedido = escolhedor->Pedidos.back();
  EXPECT_EQ(pedido.Titulo, "Lista auxiliar de produtos");
  EXPECT_TRUE(pedido.RealcarEstoqueZero);
  EXPECT_FALSE(pedido.EmBranco);
  EXPECT_EQ(pedido.Ocultos,
            (std::vector<std::string>{"valAquisicao", "valCompra", "custo", "tpFracionado", "idEstoque",
                                      "cargaBalanca"}));
}

TEST_F(StockLookup, SeveralRowsShowTheListAndCancellingGivesNoProduct) {
  // Answers are taken in order: the first look-up picks 125 and the second is cancelled.
  escolhedor->QueueChave(125);
  escolhedor->QueueCancelar();
  auto p = Instancia().GetSaida("ARROZ");
  // Four names contain ARROZ, but 127 is inactive and 128 belongs to the group with SubTipo 05.
  EXPECT_EQ(TEscolhedorRoteirizado::Chaves(escolhedor->Aberturas.back()), (std::vector<int64_t>{123, 125}));
  ASSERT_EQ(escolhedor->Exibicoes.size(), 1u);
  EXPECT_EQ(p->ID, 125);
  EXPECT_EQ(p->nome, "ARROZ INTEGRAL");
  EXPECT_EQ(Instancia().GetSaida("ARROZ")->ID, 0);
  // The operator's own search narrows the list and matches only itself.
  escolhedor->Busca = "1000";
  // The first run finds 129 and 130 and so leads to the list; there the search "1000" leaves 130
  // alone, which makes it the first row.
  escolhedor->QueuePrimeira();
  EXPECT_EQ(Instancia().GetSaida("SUCO")->ID, 130);
  EXPECT_EQ(TEscolhedorRoteirizado::Chaves(escolhedor->Exibicoes.back().Linhas), std::vector<int64_t>{130});
}

// A number is a key, a main barcode and an extra barcode at once: each product it names is listed once, in key
// order, whichever of them names it and however often.
TEST_F(StockLookup, ANumberListsEveryProductItNamesOnce) {
  // Gives 124 and 129 a main barcode equal to the key of 125.
  Exec("UPDATE produtos SET codBarras = '125' WHERE idProduto IN (124, 129)");
  // 126 has the code twice as an extra barcode, and 124 has it as both main and extra, so a plain
  // join would list them more than once.
  Exec("INSERT INTO produtos_barras (idProduto, codBarras) VALUES (126, '125'), (124, '125'), (126, '125')");
  escolhedor->QueueCancelar();
  TEstoque& e = Instancia();
  e.IdTabelaEstoque = 1;  // only the product list opens
  EXPECT_EQ(e.GetSaida("125")->ID, 0);
  EXPECT_EQ(TEscolhedorRoteirizado::Chaves(escolhedor->Aberturas.back()), (std::vector<int64_t>{124, 125, 126, 129}));
  ASSERT_EQ(escolhedor->Exibicoes.size(), 1u) << "several rows show the list";
}

// A number that names one product is read in one statement, which also counts the others it names; whenever it
// names more than one, or the one it reads first is filtered out, the full look-up lists them all.
TEST_F(StockLookup, ANumberNamingOneProductIsReadAtOnceAndAnyOtherAnswerInFull) {
  Exec("UPDATE produtos SET codBarras = '7891000100103' WHERE idProduto = 130");  // a second product on 123's code
  Exec("UPDATE produtos SET codBarras = '131' WHERE idProduto = 132");            // a barcode that is another key
  Exec("UPDATE produtos SET codBarras = '5550001' WHERE idProduto IN (127, 133)"); // the first one inactive
  Exec("UPDATE produtos SET codBarras = '7890000000017' WHERE idProduto = 125");  // main and extra code of 125
  Exec("INSERT INTO produtos_barras (idProduto, codBarras) VALUES (134, '129'), (135, '4440001')");
  Exec("UPDATE produtos SET codBarras = '7893000000001' WHERE idProduto = 136");  // and two others' extra code
  Exec("INSERT INTO produtos_barras (idProduto, codBarras) VALUES (134, '7893000000001'), (135, '7893000000001')");
  // The last column counts first runs: 1 when the quick statement settles the number, 2 when the
  // full look-up has to follow it. A number that finds nothing costs 2 as well.
  const struct {
    const char* texto;
    std::vector<int64_t> encontrados;
    size_t aberturas;
  } casos[] = {
      {"124", {124}, 1},                  // a key
      {"7891000200200", {124}, 1},        // a main barcode
      {"4440001", {135}, 1},              // an extra barcode only
      {"7890000000017", {125}, 1},        // the same product's main and extra barcode
      {"7891000100103", {123, 130}, 2},   // two products on one barcode
      {"131", {131, 132}, 2},             // a key and another product's barcode
      {"129", {129, 134}, 2},             // a key and another product's extra barcode
      {"7893000000001", {134, 135, 136}, 2},  // a main barcode that is two other products' extra barcode
      {"5550001", {133}, 2},              // the first product it names is inactive
      {"127", {}, 2},                     // an inactive product only
      {"999", {}, 2},                     // nothing
  };
  TEstoque& e = Instancia();
  e.IdTabelaEstoque = 1;  // only the product list opens
  e.MensagemProduto = false;
  for (const auto& c : casos) {
    SCOPED_TRACE(c.texto);
    escolhedor->Aberturas.clear();
    // Queued only when a list will be shown; an unused answer would stay in the queue and be taken
    // by a later row.
    if (c.encontrados.size() > 1) escolhedor->QueuePrimeira();  // several rows show the list
    const auto saida = e.GetSaida(c.texto);
    EXPECT_EQ(escolhedor->Aberturas.size(), c.aberturas);
    ASSERT_FALSE(escolhedor->Aberturas.empty());
    EXPECT_EQ(TEscolhedorRoteirizado::Chaves(escolhedor->Aberturas.back()), c.encontrados);
    EXPECT_EQ(saida->ID, c.encontrados.empty() ? 0 : c.encontrados.front());
    // The entry look-up starts with an empty record and needs its own queued answer, because the
    // sale has already used the first one.
    escolhedor->Aberturas.clear();
    if (c.encontrados.size() > 1) escolhedor->QueuePrimeira();
    EXPECT_EQ(e.GetEntrada(c.texto)->ID, c.encontrados.empty() ? 0 : c.encontrados.front()) << "entry";
    EXPECT_EQ(escolhedor->Aberturas.size(), c.aberturas) << "entry";
  }
}

// A number as long as a barcode is read through the main barcode's index first; the key's statement follows only
// when no product has it as main barcode, and another product named by its key, main or extra barcode still lists
// them all.
TEST_F(StockLookup, ALongNumberIsReadByItsMainBarcodeFirst) {
  // Written out because Produto takes an int, and this key does not fit in 32 bits. It gets no
  // stock row, yet the look-up must still list it.
  Exec("INSERT INTO produtos (idProduto, idgrupoProduto, nome, codBarras, valVenda, status, un) "
       "VALUES (7891000300307, 1, 'CHAVE LONGA', '', 1, 'A', 'UN')");                // a key that is 125's code
  Exec("INSERT INTO produtos_barras (idProduto, codBarras) VALUES (126, '7891000100103')");  // 123's code extra
  Exec("UPDATE produtos SET codBarras = '7891000200200' WHERE idProduto = 130");  // a second product on 124's
  Exec("UPDATE produtos SET codBarras = '7895550000001' WHERE idProduto = 127");  // an inactive product's
  Exec("UPDATE produtos SET codBarras = '78912345' WHERE idProduto = 129");       // a GTIN-8
  // One run means the main barcode settled it. "7890000000017" takes two: no main barcode matches,
  // then the key's statement finds 125 by its extra code. Two products on one code also take two,
  // the second being the full look-up. The inactive product takes three: barcode, key and full
  // look-up, and none of them may return it.
  const struct {
    const char* texto;
    std::vector<int64_t> encontrados;
    size_t aberturas;
  } casos[] = {
      {"78912345", {129}, 1},
      {"7890000000017", {125}, 2},  // an extra barcode only
      {"7891000200200", {124, 130}, 2},
      {"7891000300307", {125, 7891000300307}, 2},
      {"7891000100103", {123, 126}, 2},
      {"7895550000001", {}, 3},
  };
  TEstoque& e = Instancia();
  e.IdTabelaEstoque = 1;  // only the product list opens
  e.MensagemProduto = false;
  for (const auto& c : casos) {
    SCOPED_TRACE(c.texto);
    // The same expectations hold for the sale and the entry, and each pass consumes the answer it
    // queued itself.
    for (const bool saida : {true, false}) {
      escolhedor->Aberturas.clear();
      if (c.encontrados.size() > 1) escolhedor->QueuePrimeira();  // several rows show the list
      const auto produto = saida ? e.GetSaida(c.texto) : e.GetEntrada(c.texto);
      EXPECT_EQ(escolhedor->Aberturas.size(), c.aberturas) << saida;
      ASSERT_FALSE(escolhedor->Aberturas.empty());
      EXPECT_EQ(TEscolhedorRoteirizado::Chaves(escolhedor->Aberturas.back()), c.encontrados) << saida;
      EXPECT_EQ(produto->ID, c.encontrados.empty() ? 0 : c.encontrados.front()) << saida;
    }
  }
}

// A sale's one product is read with its group's conditions checked on the row: whatever the way the number names
// it, a product of a group the sale leaves out is never sold at once, and one of two on a code left out of the sale
// leaves the other as the one answer, as the conditions in the statement did.
TEST_F(StockLookup, TheGroupsConditionsHoldForEveryWayANumberIsRead) {
  // Group 7 has a NULL SubTipo, for which an SQL comparison is neither true nor false, and the
  // cases below expect its product to be left out of the sale. Group 8 has its flags in lower
  // case, which must count like upper case when the row is checked in code.
  Exec(
      "REPLACE INTO grupo_produtos (idgrupoProduto, descricao, tipo, SubTipo, tpFracionado, tpRestaurante) VALUES "
      "(7, 'SEM SUBTIPO', 'P', NULL, 'N', 'N'), (8, 'COPA', 'P', '00', 'n', 's')");
  Exec("UPDATE produtos SET idgrupoProduto = 3 WHERE idProduto = 128");
  Exec("UPDATE produtos SET idgrupoProduto = 7, codBarras = '7891000900002' WHERE idProduto = 131");
  Exec("UPDATE produtos SET idgrupoProduto = 8, codBarras = '7891000900003' WHERE idProduto = 132");
  Exec("UPDATE produtos SET codBarras = '7891000900004' WHERE idProduto = 126");          // fractional
  Exec("UPDATE produtos SET codBarras = '7891000900005' WHERE idProduto IN (128, 133)");  // 128 left out
  // Without a group there is no row to take the conditions from; the sale treats the product as
  // left out.
  Exec("UPDATE produtos SET idgrupoProduto = NULL, codBarras = '7891000900006' WHERE idProduto = 134");
  Exec("INSERT INTO produtos_barras (idProduto, codBarras) VALUES (128, '4440002')");  // extra, SubTipo 05
  // A vendido of 0 means that nothing is sold. A refused number costs 2 runs when short, the key's
  // statement and the full look-up, and 3 when it is as long as a barcode, since the barcode's
  // statement comes first.
  const struct {
    const char* texto;
    bool restaurante, fracionados;
    int64_t vendido;
    size_t aberturas;
  } casos[] = {
      {"7891000900005", true, true, 133, 1},  // the product of SubTipo 05 on the same code is left out
      {"128", true, true, 0, 2},              // SubTipo 05 by its key
      {"4440002", true, true, 0, 2},          // and by its extra barcode
      {"7891000900002", true, true, 0, 3},    // a group without SubTipo
      {"7891000900006", true, true, 0, 3},    // no group at all
      {"7891000900003", true, true, 132, 1},  // restaurant, in lower case, shown
      {"7891000900003", false, true, 0, 3},   // and left out
      {"132", false, true, 0, 2},
      {"7891000900004", true, true, 126, 1},  // fractional shown
      {"7891000900004", true, false, 0, 3},   // and left out
      {"126", true, false, 0, 2},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(std::string(c.texto) + (c.restaurante ? "" : " without restaurant") +
                 (c.fracionados ? "" : " without fractional"));
    // Taken again for each case, which puts both filters back to shown before the case sets its
    // own.
    TEstoque& e = Instancia();
    e.IdTabelaEstoque = 1;  // only the product list opens
    e.MensagemProduto = false;
    e.ExibirRestaurante = c.restaurante;
    e.ExibirFracionados = c.fracionados;
    escolhedor->Aberturas.clear();
    EXPECT_EQ(e.GetSaida(c.texto)->ID, c.vendido);
    EXPECT_EQ(escolhedor->Aberturas.size(), c.aberturas);
    EXPECT_TRUE(escolhedor->Exibicoes.empty()) << "no list shown";
  }
}

// The counter reads a number's one product with only what its item takes: the same values as the whole row, the
// tax and registry columns of other forms left empty; a product chosen from the list is still read whole.
TEST_F(StockLookup, AnItemOfASaleIsReadWithWhatTheItemTakes) {
  // Sets the columns that the fixture leaves alone to distinct values, so a column dropped from
  // the shorter statement shows up as a difference below.
  Exec(
      "UPDATE produtos SET custo = 4.25, valAquisicao = 5.5, pesoLiquido = 1.2, pesoBruto = 1.3, "
      "cargaBalanca = 'S', tipoProd = 3, ncm = '10063021' WHERE idProduto = 123");
  Exec("UPDATE grupo_produtos SET comissaoVenda = 2.5 WHERE idgrupoProduto = 1");
  // Key and barcode are read by different statements, so the columns are checked through both.
  for (const char* texto : {"123", "7891000100103"}) {
    SCOPED_TRACE(texto);
    TEstoque& e = Instancia();
    const std::unique_ptr<TProdutoDto> inteiro = e.GetSaida(texto);
    // Turned on between two look-ups of the same instance: the first product is the whole row, the
    // second the sale item's shorter one.
    e.ItemDeVenda = true;
    const std::unique_ptr<TProdutoDto> item = e.GetSaida(texto);
    ASSERT_EQ(inteiro->ID, 123);
    ASSERT_EQ(item->ID, 123);
    EXPECT_EQ(item->nome, inteiro->nome);
    EXPECT_EQ(item->un, inteiro->un);
    EXPECT_EQ(item->Estoque, Currency(8));
    EXPECT_EQ(item->Tipo, "P");
    EXPECT_EQ(item->Fracionado, "N");
    EXPECT_EQ(item->idgrupoProduto, 1);
    EXPECT_EQ(item->Comissao, Currency::Parse("2.5"));
    EXPECT_EQ(item->cstICMS, "102");
    EXPECT_EQ(item->PercentICMS, Currency(18));
    EXPECT_EQ(item->Manufatura, "T");
    EXPECT_EQ(item->TipoProd, 3);
    EXPECT_EQ(item->pesoLiquido, Currency::Parse("1.2"));
    EXPECT_EQ(item->pesoBruto, Currency::Parse("1.3"));
    EXPECT_EQ(item->valorAquisicao, Currency::Parse("5.5"));
    EXPECT_EQ(item->ValorCusto, Currency::Parse("4.25"));
    EXPECT_EQ(item->cargaBalanca, "S");
    EXPECT_EQ(item->IdEstoque, 1);
    ASSERT_EQ(item->ListaPrecos.Count(), 1);
    EXPECT_EQ(item->ListaPrecos.Items(0)->Valor(), Currency::Parse("10.555"));
    EXPECT_EQ(inteiro->ncm, "10063021");
    EXPECT_EQ(item->ncm, "") << "not an item's column";
    EXPECT_EQ(inteiro->cstPIS, "01");
    EXPECT_EQ(item->cstPIS, "");
  }
  // The list's row is the whole product.
  escolhedor->QueueChave(123);
  TEstoque& e = Instancia();
  e.ItemDeVenda = true;
  // ARROZ finds two products, so this one comes from the list although ItemDeVenda is on.
  const std::unique_ptr<TProdutoDto> escolhido = e.GetSaida("ARROZ");
  EXPECT_EQ(escolhido->ID, 123);
  EXPECT_EQ(escolhido->cstPIS, "01");
  // The call resets the very object that e refers to, so the flag has to be set again after each
  // GetInstance.
  EXPECT_FALSE(Instancia().ItemDeVenda) << "every GetInstance resets it";
}

// Nothing of a product is kept between items: what a second station commits (the price, the group, the group's
// own columns) is what the next item of the same sale reads, by key and by barcode.
TEST_F(StockLookup, TheNextItemReadsWhatASecondStationChanged) {
  // Ends the fixture's transaction, so the second connection can see its rows and change them
  // without waiting for its locks.
  Conn().Commit();
  std::unique_ptr<db::TConnection> outra = Connect();
  // Each change is committed at once by the other connection. The look-up has already read the
  // same row on its own connection and must still see the new value, so neither a cached row nor
  // an old snapshot will do.
  auto mudar = [&](const std::string& sql) {
    db::TQuery(*outra, sql).ExecSQL();
    outra->Commit();
  };
  for (const char* texto : {"123", "7891000100103"}) {
    SCOPED_TRACE(texto);
    // The previous pass leaves the product at 11.25 in group 4 and group 1 changed, so each pass
    // first restores the starting values.
    mudar("UPDATE produtos SET valVenda = 10.555, idgrupoProduto = 1 WHERE idProduto = 123");
    mudar(
        "UPDATE grupo_produtos SET tipo = 'P', tpFracionado = 'N', comissaoVenda = 0, SubTipo = '00' "
        "WHERE idgrupoProduto = 1");
    // One instance serves the whole pass. Taking a new one between changes would reset it and
    // could hide a value kept from the item before.
    TEstoque& e = TEstoque::GetInstanceDaVenda(nullptr, Conn(), true);
    e.ItemDeVenda = true;
    e.MensagemProduto = false;
    ASSERT_EQ(e.GetSaida(texto)->ListaPrecos.Items(0)->Valor(), Currency::Parse("10.555"));
    mudar("UPDATE produtos SET valVenda = 11.25 WHERE idProduto = 123");
    EXPECT_EQ(e.GetSaida(texto)->ListaPrecos.Items(0)->Valor(), Currency::Parse("11.25")) << "the new price";
    mudar("UPDATE grupo_produtos SET tipo = 'C', tpFracionado = 'S', comissaoVenda = 3 WHERE idgrupoProduto = 1");
    const auto mudado = e.GetSaida(texto);
    EXPECT_EQ(mudado->Tipo, "C");
    EXPECT_EQ(mudado->Fracionado, "S");
    EXPECT_EQ(mudado->Comissao, Currency(3));
    // Group 4 is the service group, so a product read together with its new group has type S.
    mudar("UPDATE produtos SET idgrupoProduto = 4 WHERE idProduto = 123");
    const auto outroGrupo = e.GetSaida(texto);
    EXPECT_EQ(outroGrupo->idgrupoProduto, 4) << "moved to another group";
    EXPECT_EQ(outroGrupo->Tipo, "S");
    mudar("UPDATE grupo_produtos SET SubTipo = '05' WHERE idgrupoProduto = 4");
    EXPECT_EQ(e.GetSaida(texto)->ID, 0) << "its group left out of sales";
    // Puts group 4 back on sale; otherwise the barcode's pass would find nothing when it moves the
    // product there.
    mudar("UPDATE grupo_produtos SET SubTipo = '99' WHERE idgrupoProduto = 4");
  }
}

TEST_F(StockLookup, NothingFoundTellsTheOperatorOnlyWhenAsked) {
  EXPECT_EQ(Instancia().GetSaida("NADA")->ID, 0);
  ASSERT_EQ(Mensagens().size(), 1u);
  EXPECT_EQ(Mensagens()[0].Texto, "ID ou código de barras inexistente!");
  EXPECT_EQ(Mensagens()[0].Titulo, "Aviso");
  // Masks the flags, so other button or icon bits may be present without failing the check.
  EXPECT_EQ(Mensagens()[0].Flags & MB_ICONERROR, MB_ICONERROR);
  TEstoque& e = Instancia();
  e.MensagemProduto = false;
  EXPECT_EQ(e.GetSaida("999")->ID, 0);
  // The count stays at the one message of the first look-up, which shows that the second was
  // silent.
  EXPECT_EQ(Mensagens().size(), 1u);
}

TEST_F(StockLookup, FiltersOnGroupsStatusAndManufacture) {
  TEstoque& e = Instancia();
  EXPECT_EQ(e.GetSaida("126")->ID, 126);
  EXPECT_EQ(e.GetSaida("137")->ID, 137);
  // The filters change on the instance already in use, so they must be applied at each look-up and
  // not once when it is obtained.
  e.ExibirFracionados = false;
  e.ExibirRestaurante = false;
  e.MensagemProduto = false;
  EXPECT_EQ(e.GetSaida("126")->ID, 0) << "fractional group, even by key";
  EXPECT_EQ(e.GetSaida("137")->ID, 0) << "restaurant group";
  e.ExibirFracionados = true;
  e.ExibirRestaurante = true;
  EXPECT_EQ(e.GetSaida("127")->ID, 0) << "inactive";
  EXPECT_EQ(e.GetSaida("128")->ID, 0) << "SubTipo 05";
  // Product 123 is marked T in tpManufatura: the filter for own manufacture hides it and the one
  // for third parties finds it.
  e.SetManufatura(tmPropria);
  EXPECT_EQ(e.GetSaida("123")->ID, 0);
  e.SetManufatura(tmTerceiros);
  EXPECT_EQ(e.GetSaida("123")->ID, 123);
  // The entry look-up has no SubTipo condition.
  e.SetManufatura(tmTodos);
  // The sale has just refused this same product because of its group's SubTipo.
  EXPECT_EQ(e.GetEntrada("128")->ID, 128);
}

TEST_F(StockLookup, AnEmptyTextBrowsesAndTheOptimisedListOpensEmpty) {
  // Needed because an empty text goes straight to the list, without the first run that could
  // settle on one row.
  escolhedor->QueueChave(124);
  TEstoque& e = Instancia();
  e.IdTabelaEstoque = 1;  // only the product list opens
  EXPECT_EQ(e.GetSaida("")->ID, 124);
  EXPECT_TRUE(escolhedor->Aberturas.empty()) << "browsing shows the list at once";
  EXPECT_FALSE(escolhedor->Exibicoes.back().Pedido.EmBranco);

  Config("OtimizarListaProdutos", "True");
  escolhedor->QueueCancelar();
  // Taken anew so that the setting just written is read.
  EXPECT_EQ(Instancia().GetSaida("")->ID, 0);
  EXPECT_TRUE(escolhedor->Exibicoes.back().Pedido.EmBranco);
  // The operator's search is empty here, and for a blank list the scripted chooser then does not
  // run the query at all.
  EXPECT_TRUE(escolhedor->Exibicoes.back().Linhas.empty());
}

TEST_F(StockLookup, TheSaleCopiesTheRowWithItsBasePrice) {
  TEstoque& e = Instancia();
  auto p = e.GetSaida("123");
  EXPECT_EQ(p->nome, "ARROZ TIPO 1");
  EXPECT_EQ(p->idgrupoProduto, 1);
  EXPECT_EQ(p->Tipo, "P");
  EXPECT_EQ(p->Fracionado, "N");
  EXPECT_EQ(p->un, "UN");
  EXPECT_EQ(p->Estoque, Currency(8));
  EXPECT_EQ(p->cstICMS, "102");
  EXPECT_EQ(p->PercentICMS, Currency(18));
  EXPECT_EQ(p->cstPIS, "01");
  EXPECT_EQ(p->Origem, "0");
  EXPECT_EQ(p->referencia, "REF-123");
  EXPECT_EQ(p->Manufatura, "T");
  EXPECT_TRUE(p->controleLote);
  EXPECT_FALSE(p->controleNumSerie);
  EXPECT_EQ(p->valorCompra, Currency(6));
  EXPECT_EQ(p->IdEstoque, 1);
  EXPECT_EQ(p->promocional, "N");
  ASSERT_EQ(p->ListaPrecos.Count(), 1);
  // The base price applies from a quantity of zero, so it covers whatever amount is sold.
  EXPECT_EQ(p->ListaPrecos.Items(0)->QtdeMinima, 0);
  EXPECT_EQ(p->ListaPrecos.Items(0)->Valor(), Currency::Parse("10.555"));
  e.Arredondar = true;
  // Rounds the price to two decimals: 10.555 becomes 10.56. Without the flag, as above, the three
  // decimals are kept.
  EXPECT_EQ(e.GetSaida("123")->ListaPrecos.Items(0)->Valor(), Currency::Parse("10.56"));
}

TEST_F(StockLookup, APromotionOfTheMomentReplacesThePriceExceptInMixedMode) {
  // The pinned clock, Saturday at 10:00, falls inside the dates, between 08:00 and 12:00, and on
  // the flagged weekday. Moving the fixture's time outside these limits would end the promotion.
  Exec("INSERT INTO promocao (idPromocao, dtInicio, dtFim, hrInicio, hrFim, sabado) "
       "VALUES (1, '2024-06-15', '2024-06-15', '08:00:00', '12:00:00', 'S')");
  Exec("INSERT INTO promocao_itens (idPromocao, idProduto, valVenda) VALUES (1, 123, 8.99)");
  // Modes 0 and 1 replace the base price in place, so the list still has one entry from quantity
  // 0. Mode 2 keeps 10.555 and does not mark the product as promotional.
  const struct {
    const char* modo;
    bool promocao;
  } casos[] = {{"0", true}, {"1", true}, {"2", false}};
  for (const auto& c : casos) {
    SCOPED_TRACE(c.modo);
    Config("ModoVenda", c.modo);
    auto p = Instancia().GetSaida("123");
    ASSERT_EQ(p->ListaPrecos.Count(), 1);
    EXPECT_EQ(p->ListaPrecos.Items(0)->Valor(), Currency::Parse(c.promocao ? "8.99" : "10.555"));
    EXPECT_EQ(p->ListaPrecos.Items(0)->QtdeMinima, 0);
    EXPECT_EQ(p->promocional, c.promocao ? "S" : "N");
  }
  // Setting and look-up are both inside the try, so the test does not fix which of them refuses
  // the mode.
  Config("ModoVenda", "3");
  try {
    Instancia().GetSaida("123");
    FAIL() << "a sale mode outside the three";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "Defina um modo de operação em Manutenção >> Configurações livres >> Venda >> Modo de venda.");
  }
  Config("ModoVenda", "abc");
  EXPECT_EQ(Instancia().ModoVenda, mvVarejo) << "text that is not a number reads as 0";
}

TEST_F(StockLookup, TheEntryPricesByPurchaseWithEntryTaxesAndNoPromotion) {
  // The same kind of promotion as in a sale, with a price of 1 that would stand out if the entry
  // applied it.
  Exec("INSERT INTO promocao (idPromocao, dtInicio, dtFim, sabado) VALUES (1, '2024-06-15', '2024-06-15', 'S')");
  Exec("INSERT INTO promocao_itens (idPromocao, idProduto, valVenda) VALUES (1, 123, 1)");
  auto p = Instancia().GetEntrada("123");
  EXPECT_EQ(p->ID, 123);
  ASSERT_EQ(p->ListaPrecos.Count(), 1);
  // The purchase price of the fixture, 6, and not the sale price of 10.555.
  EXPECT_EQ(p->ListaPrecos.Items(0)->Valor(), Currency(6));
  EXPECT_EQ(p->promocional, "N");
  // From here on the values are those of the entry columns, each different from its sale
  // counterpart of 102, 18, 01 and 0.
  EXPECT_EQ(p->cstICMS, "000");
  EXPECT_EQ(p->PercentICMS, Currency(12));
  EXPECT_EQ(p->cstPIS, "50");
  EXPECT_EQ(p->Origem, "1");
  EXPECT_EQ(p->IdEstoque, 1);
}

TEST_F(StockLookup, TheStockLocationIsTheSetOneTheDefaultOrTheOnlyOne) {
  // Location 7 is inactive, yet both the field and the default setting below may name it; being
  // active matters for what the picker offers.
  Exec("INSERT INTO estoque (idEstoque, status, descricao) VALUES (7, 'I', 'DEPOSITO')");
  TEstoque& e = Instancia();
  e.IdTabelaEstoque = 7;
  EXPECT_EQ(e.GetSaida("123")->IdEstoque, 7);
  EXPECT_TRUE(escolhedor->Aberturas.size() == 1) << "only the product list ran";

  Config("idEstoquePadraoVenda", "7");
  TEstoque& padrao = Instancia();
  EXPECT_EQ(padrao.GetSaida("123")->IdEstoque, 7);
  // A stored default would outlive a later change of the setting for as long as the instance is
  // not taken again.
  EXPECT_EQ(padrao.IdTabelaEstoque, -1) << "the default is not stored";

  // With "0" no default applies, so the picker's query runs, finds location 1 as the one active
  // row and takes it.
  Config("idEstoquePadraoVenda", "0");
  TEstoque& unico = Instancia();
  EXPECT_EQ(unico.GetSaida("123")->IdEstoque, 1);
  EXPECT_EQ(unico.IdTabelaEstoque, -1) << "the only location is not stored";
  // The location is settled before the product is looked up, so its request is the last but one.
  EXPECT_EQ(escolhedor->Pedidos[escolhedor->Pedidos.size() - 2].Tipo, TTipoEscolha::teTabelaEstoque);
  EXPECT_TRUE(escolhedor->Exibicoes.empty()) << "used without showing the picker";
}

TEST_F(StockLookup, WithTwoLocationsThePickersChoiceLastsUntilTheNextGetInstance) {
  // The name holds quote characters, doubled here for SQL; the search further down looks for them.
  Exec("INSERT INTO estoque (idEstoque, status, descricao) VALUES (2, 'A', 'LOJA ''2''')");
  // One answer for two look-ups: if the entry asked again, the chooser would throw for want of a
  // second one.
  escolhedor->QueueChave(2);
  TEstoque& e = Instancia();
  EXPECT_EQ(e.GetSaida("123")->IdEstoque, 2);
  ASSERT_EQ(escolhedor->Exibicoes.size(), 1u);
  EXPECT_EQ(escolhedor->Exibicoes[0].Pedido.Titulo, "Tabela de Estoque");
  EXPECT_EQ(TEscolhedorRoteirizado::Chaves(escolhedor->Exibicoes[0].Linhas), (std::vector<int64_t>{1, 2}));
  // Here the choice is stored, unlike a default or an only location, which is what lets the entry
  // go on without asking.
  EXPECT_EQ(e.IdTabelaEstoque, 2);
  EXPECT_EQ(e.GetEntrada("124")->IdEstoque, 2);
  EXPECT_EQ(escolhedor->Exibicoes.size(), 1u) << "the choice is reused";
  // The picker's search matches only itself.
  escolhedor->Busca = "'2'";
  escolhedor->QueueCancelar();
  // Cancelling the location ends the look-up with the empty product, although the key itself
  // exists.
  EXPECT_EQ(Instancia().GetSaida("123")->ID, 0) << "a new GetInstance asks again; cancelled";
  // The quotes in the search narrow the two locations to the one whose name contains them.
  EXPECT_EQ(TEscolhedorRoteirizado::Chaves(escolhedor->Exibicoes.back().Linhas), std::vector<int64_t>{2});
}

TEST_F(StockLookup, WithoutActiveLocationsThePickerOpensEmpty) {
  Exec("UPDATE estoque SET status = 'I'");
  // The two answers differ on an empty list: the first confirms and returns a row without columns,
  // the second returns nothing. The look-up has to tell them apart, as the location 0 and the
  // empty product below show.
  escolhedor->QueuePrimeira();
  escolhedor->QueueCancelar();
  TEstoque& e = Instancia();
  auto p = e.GetSaida("123");
  EXPECT_TRUE(escolhedor->Exibicoes[0].Linhas.empty());
  EXPECT_EQ(p->ID, 123);
  EXPECT_EQ(p->IdEstoque, 0) << "Ok on the empty picker is location 0";
  EXPECT_EQ(Instancia().GetSaida("123")->ID, 0) << "Cancel gives the empty product";
}

TEST_F(StockLookup, GetInstanceResetsTheLookUpAndReloadsPromotions) {
  TEstoque& e = Instancia();
  // Each field gets a value other than its default, so one that the reset forgets is noticed.
  e.IdTabelaEstoque = 3;
  e.IdTabelaPreco = 4;
  e.IdOperacao = 5;
  e.Manufatura = tmKit;
  e.ExibirFracionados = e.ExibirRestaurante = e.MensagemProduto = false;
  e.Arredondar = true;
  // Inserted after the instance was obtained, so the count of 1 at the end can only come from
  // loading the promotions again.
  Exec("INSERT INTO promocao (idPromocao, dtInicio, dtFim, sabado) VALUES (1, '2024-06-15', '2024-06-15', 'S')");
  Exec("INSERT INTO promocao_itens (idPromocao, idProduto, valVenda) VALUES (1, 124, 2)");
  Config("ModoVenda", "1");
  TEstoque& outra = Instancia();
  EXPECT_EQ(&outra, &e) << "one per process";
  EXPECT_EQ(e.IdTabelaEstoque, -1);
  EXPECT_EQ(e.IdTabelaPreco, -1);
  EXPECT_EQ(e.IdOperacao, -1);
  EXPECT_EQ(e.Manufatura, tmTodos);
  EXPECT_TRUE(e.ExibirFracionados && e.ExibirRestaurante && e.MensagemProduto);
  EXPECT_FALSE(e.Arredondar);
  EXPECT_EQ(e.ModoVenda, mvAtacado);
  EXPECT_EQ(e.Promocao().Produtos.Count(), 1);
}

TEST_F(StockLookup, TheStockByLocationSwitchTakesTheLocationsRows) {
  // Location 2 is inactive but is set directly in the cases, so its stock is read all the same.
  Exec("INSERT INTO estoque (idEstoque, status, descricao) VALUES (2, 'I', 'LOJA')");
  // Removes rows that may already be there, leaving the three below as the whole stock by
  // location.
  Exec("DELETE FROM estoque_multiplo");
  Exec("INSERT INTO estoque_multiplo (idProduto, idEstoque, estoque) VALUES (123, 1, 40), (123, 2, 3), (125, 1, 1)");
  gEstoquePorLocal = true;
  // Location 2 has no row for 125, so ARROZ finds only 123 there and the key 125 finds nothing.
  // With the switch on, a product without a row in the location is not offered, even by its key.
  const struct {
    int32_t local;
    const char* texto;
    std::vector<int64_t> encontrados;
    const char* estoque;
  } casos[] = {{1, "ARROZ", {123, 125}, "40"}, {2, "ARROZ", {123}, "3"}, {2, "125", {}, "0"},
               // A key read at once, with the stock of the location it is sold from.
               {1, "123", {123}, "40"}, {2, "123", {123}, "3"}};
  for (const auto& c : casos) {
    SCOPED_TRACE(std::to_string(c.local) + " " + c.texto);
    for (bool entrada : {false, true}) {
      TEstoque& e = Instancia();
      e.IdTabelaEstoque = c.local;
      e.MensagemProduto = false;
      // Only ARROZ in location 1 finds two rows and uses an answer. The others stay queued, which
      // changes nothing because they all name 123.
      escolhedor->QueueChave(123);
      auto p = entrada ? e.GetEntrada(c.texto) : e.GetSaida(c.texto);
      EXPECT_EQ(TEscolhedorRoteirizado::Chaves(escolhedor->Aberturas.back()), c.encontrados);
      if (!c.encontrados.empty()) {
        // The amount comes from the location's row, 40 or 3, and not from the 8 of the product's
        // general stock.
        EXPECT_EQ(p->Estoque, Currency::Parse(c.estoque));
      }
    }
  }
}

TEST_F(StockLookup, ALookUpFailureReachesTheCaller) {
  TEstoque& e = Instancia();
  // Takes away a table that the look-up reads, to make the statement fail. Renaming is not undone
  // by a rollback in MySQL, so the test itself has to rename it back.
  Exec("RENAME TABLE produtos_barras TO produtos_barras_fora");
  // A non-fatal check, so the line that restores the table runs even when it fails.
  EXPECT_THROW(e.GetSaida("7891000100103"), Exception);
  Exec("RENAME TABLE produtos_barras_fora TO produtos_barras");
  try {
    // Constructing one directly must throw; the instance is meant to come from GetInstance.
    TEstoque direta;
    FAIL();
  } catch (const Exception& erro) {
    EXPECT_EQ(erro.Message(), "Para obter uma Venda invoque o método GetIntance");
  }
  Exec("RENAME TABLE promocao TO promocao_fora");
  try {
    Instancia();
    FAIL();
  } catch (const Exception& erro) {
    // Compares only the start of the message, the method's name, because what follows is the text
    // of the failure underneath.
    EXPECT_EQ(std::string(erro.Message()).rfind("TEstoque.GetInstance: ", 0), 0u) << erro.Message();
  }
  Exec("RENAME TABLE promocao_fora TO promocao");
}

// Kit 200 of 201 (1.5 each) and 202 (2 each); 203 is made here from 204 and the service 205.
class KitLaunch : public StockLookup {
 protected:
  // Stock matters here: 201 and 202 have 10 each and the flour 204 has 5. Products 200 and 203
  // have none of their own, so their availability has to come from their components.
  void SetUp() override {
    StockLookup::SetUp();
    if (HasFatalFailure()) return;
    Produto(200, 1, "CESTA", "", "50", "30", "0");
    Produto(201, 1, "OLEO", "", "8", "5", "10");
    Produto(202, 1, "ACUCAR", "", "4", "2", "10");
    Produto(203, 1, "BOLO", "", "20", "0", "0");
    Produto(204, 1, "FARINHA", "", "3", "2", "5");
    Produto(205, 4, "MONTAGEM", "", "1", "0", "0");
    Exec("UPDATE produtos SET tpManufatura = 'K' WHERE idProduto = 200");
    Exec("UPDATE produtos SET tpManufatura = 'P' WHERE idProduto = 203");
    // Quantities are per unit of the composed product: one kit takes 1.5 of 201 and 2 of 202, one
    // 203 takes 0.5 of 204 and one of the service.
    Exec("INSERT INTO composicao (idComposto, idComponente, qtde) VALUES "
         "(200, 201, 1.5), (200, 202, 2), (203, 204, 0.5), (203, 205, 1)");
  }
  // The quantity is the number of kits, and "0" leaves it undecided. The look-up goes through a
  // fresh instance, so settings written just before it apply.
  std::unique_ptr<TProdutoDto> Kit(const std::string& quantidade) {
    auto kit = Instancia().GetSaida("200");
    kit->Quantidade = Currency::Parse(quantidade);
    return kit;
  }
  // Writes each line as ID, x and quantity, such as "201x4.5", so order, products and amounts are
  // compared at once.
  static std::vector<std::string> Lancados(const TListaProdutosDto& lista) {
    std::vector<std::string> r;
    for (const TProdutoDto* p : lista) r.push_back(std::to_string(p->ID) + "x" + p->Quantidade.ToString());
    return r;
  }
};

TEST_F(KitLaunch, EachComponentTakesKitsTimesItsQuantity) {
  auto kit = Kit("2");
  // For two kits, 2 x 1.5 gives 3 of product 201 and 2 x 2 gives 4 of product 202. The kit itself
  // is not in the list.
  auto lista = Instancia().GetKit(*kit, mmSaida);
  EXPECT_EQ(Lancados(*lista), (std::vector<std::string>{"201x3", "202x4"}));
  EXPECT_TRUE(dialogs.CallsOf(TDialogCallKind::InputNumero).empty());
  // An entry clones the kit without asking.
  auto entrada = Instancia().GetKit(*Kit("0"), mmEntrada);
  EXPECT_EQ(Lancados(*entrada), std::vector<std::string>{"200x0"});
  EXPECT_TRUE(dialogs.CallsOf(TDialogCallKind::InputNumero).empty());
  // Not a kit: a clone of the product.
  auto simples = Instancia().GetSaida("201");
  simples->Quantidade = Currency(3);
  EXPECT_EQ(Lancados(*Instancia().GetKit(*simples, mmSaida)), std::vector<std::string>{"201x3"});
}

TEST_F(KitLaunch, WithoutAQuantityTheNumberOfKitsIsAskedUntilAboveZero) {
  // Text that is no number and zero are both refused and asked again. The third answer gives 3 x
  // 1.5 = 4.5 and 3 x 2 = 6.
  dialogs.QueueNumero("abc");
  dialogs.QueueNumero("0");
  dialogs.QueueNumero("3");
  auto lista = Instancia().GetKit(*Kit("0"), mmSaida);
  EXPECT_EQ(Lancados(*lista), (std::vector<std::string>{"201x4.5", "202x6"}));
  const auto perguntas = dialogs.CallsOf(TDialogCallKind::InputNumero);
  ASSERT_EQ(perguntas.size(), 3u);
  EXPECT_EQ(perguntas[0].Titulo, "Lançamento de Kit.");
  EXPECT_EQ(perguntas[0].Texto, "Informe a Quantidade de Kits: ");
  // No number at all stands for a cancelled question: it ends the asking, and the list comes back
  // empty but not null.
  dialogs.QueueNumero(std::nullopt);
  EXPECT_EQ(Instancia().GetKit(*Kit("0"), mmSaida)->Count(), 0);
}

TEST_F(KitLaunch, AShortComponentRefusesTheWholeKit) {
  // Two kits need 4 of product 202 and 1 is left. Product 201 has enough, yet it must not be
  // launched alone.
  Estoque(202, "1");
  auto lista = Instancia().GetKit(*Kit("2"), mmSaida);
  EXPECT_EQ(lista->Count(), 0);
  ASSERT_EQ(Mensagens().size(), 1u);
  EXPECT_EQ(Mensagens()[0].Texto, "Só existem 1,000 unidades disponíveis.");
  EXPECT_EQ(Mensagens()[0].Titulo, "Lança Kit");
  EXPECT_EQ(Mensagens()[0].Flags & MB_ICONERROR, MB_ICONERROR);
  // A composed component short of raw material.
  Exec("UPDATE composicao SET idComponente = 203 WHERE idComponente = 202");
  // The kit now takes 2 x 2 = 4 of product 203, which need 4 x 0.5 = 2 of the flour against a
  // stock of 1. The message names the raw material and not the stock of 203, which is zero anyway.
  Estoque(204, "1");
  EXPECT_EQ(Instancia().GetKit(*Kit("2"), mmSaida)->Count(), 0);
  EXPECT_EQ(Mensagens().back().Texto, "A quantidade de composto excede o estoque de materia prima.");
  // Without the block the kit goes out whatever the stock.
  Config("BloquearEstoqueNegativo", "False");
  // The same shortage that was refused above now passes, with the full quantities.
  EXPECT_EQ(Lancados(*Instancia().GetKit(*Kit("2"), mmSaida)), (std::vector<std::string>{"201x3", "203x4"}));
}

TEST_F(KitLaunch, TheCompositionCheckIgnoresServicesAndAllowsZero) {
  // With 5 of the flour at 0.5 each, 10 units use it up exactly and still fit, while 10.002 need
  // 5.001 and do not. The service 205 has a stock of zero and would refuse even one unit if it
  // were counted.
  const struct {
    const char* quantidade;
    bool cabe;
  } casos[] = {{"1", true}, {"10", true}, {"10.002", false}, {"11", false}};
  for (const auto& c : casos)
    EXPECT_EQ(VerificarEstoqueComposicao(Conn(), "203", Currency::Parse(c.quantidade)), c.cabe) << c.quantidade;
  // A product without components has nothing that could run short, so the answer is yes.
  EXPECT_TRUE(VerificarEstoqueComposicao(Conn(), "999", Currency(1))) << "no composition";
}

}  // namespace
