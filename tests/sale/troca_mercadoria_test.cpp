// The exchange of goods on the whole schema: the window of days, the returnable lines, the quantity rules, the
// credit with its cash-book entry, the entry movement with its variant rows and the stock it gives back, a
// refused credit, and the cash refund committed with its returned quantities.
#include "sale/troca_mercadoria.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "database/sql_helpers.h"
#include "entities/venda_dto.h"
#include "escolhedor_roteirizado.h"
#include "platform/rtl/exception.h"
#include "sale/venda.h"
#include "support/currency_text.h"
#include "venda_fixture.h"

namespace {

// Each test gets one small shop: two sales, one entry movement, priced products with known stock,
// and a scripted chooser standing in for the selection windows. Sale 100 is the main subject. Of
// its three lines only the shirt line can be returned, so the full return is worth 2 x 50,00 =
// 100,00.
class TrocaMercadoria : public saletest::VendaDbTest {
 protected:
  // A fatal failure in the base SetUp does not throw, so it has to be checked by hand before
  // anything is written to a schema that may not be there.
  void SetUp() override {
    VendaDbTest::SetUp();
    if (HasFatalFailure()) return;
    // Today is 2024-03-03.
    Exec(
        "REPLACE INTO grupo_produtos (idgrupoProduto, descricao, tipo, SubTipo) VALUES (1, 'ROUPAS', 'P', '00'),"
        " (2, 'POSTO', 'C', '09')");
    Exec(
        "INSERT INTO produtos (idProduto, idgrupoProduto, nome, un, valVenda, status, tpManufatura, tipoProd) VALUES"
        " (10, 1, 'CAMISA', 'UN', 50, 'A', 'T', 0), (11, 1, 'MEIA', 'UN', 25, 'A', 'T', 0),"
        " (12, 2, 'GASOLINA', 'LT', 6, 'A', 'T', 0), (20, 1, 'TENIS', 'UN', 80, 'A', 'T', 7),"
        " (30, 1, 'BONE', 'UN', 30, 'A', 'T', 0), (31, 1, 'CINTO', 'UN', 40, 'A', 'T', 0)");
    // Product 20 is the only one with variants, 201 for size 38 and 202 for size 40. Any test that
    // sells or picks product 20 must therefore name one of them.
    Exec("INSERT INTO grade (idGrade, idProduto, nome) VALUES (201, 20, '38'), (202, 20, '40')");
    Exec(
        "INSERT INTO pessoas (idPessoa, tipo, razaoSocial, tpCliente, status) VALUES (15, 'F', 'MARIA', 'S', 'A'),"
        " (16, 'F', 'JOSE', 'S', 'A')");
    // The three movements differ in what decides whether they are offered: 100 is a sale of today,
    // 101 a sale of yesterday and 102 an entry of today. 102 is also the highest id here, which is
    // why later queries find the movement written by the exchange with idMovimentacao > 102.
    Movimento(100, "S", "2024-03-03", 15, "100");
    Item(100, 1, 10, "2", "50");
    Item(100, 2, 11, "1", "25", "S");  // cancelled
    Item(100, 3, 12, "10", "6");       // fuel
    Movimento(101, "S", "2024-03-02", 15, "50");
    Item(101, 1, 10, "1", "50");
    Movimento(102, "E", "2024-03-03", 16, "25");
    Item(102, 1, 11, "1", "25");
    Exec(
        "INSERT INTO produtos_estoque (idProduto, estoque) VALUES (10, 0), (11, 0), (20, 0), (30, 5), (31, 0)"
        " ON DUPLICATE KEY UPDATE estoque = VALUES(estoque)");
    // The variants' stock rows come with the variants.
    Exec("UPDATE estoque_grade SET estoque = IF(idGrade = 202, 3, 0) WHERE idProduto = 20");
    // The rows are committed before the form and the sale exist, so a rollback inside a test drops
    // only what that test wrote.
    Programa().Commit();
    // The chooser has to be in scope before a test opens a list. Answers are queued beforehand
    // with QueueChave or QueueCancelar, and each list shown is kept in Exibicoes with its request
    // and rows.
    escolhedor = std::make_shared<TEscolhedorRoteirizado>();
    escopoEscolha = std::make_unique<TEscolhedorScope>(escolhedor);
    venda = std::make_unique<TVenda>(Programa(), TModoVenda::VendaBalcao);
  }
  // Torn down against the order of construction: the exchange holds a reference to the sale, so it
  // goes first, and the base class closes down last.
  void TearDown() override {
    troca.reset();
    venda.reset();
    escopoEscolha.reset();
    VendaDbTest::TearDown();
  }
  // Both dates get the same value, so a movement lies wholly inside or outside the window of days.
  // The total is stored as given and is not worked out from the items.
  void Movimento(int id, const char* modo, const char* data, int pessoa, const char* total) {
    Exec(
        "INSERT INTO movimentacao (idMovimentacao, stMov, modoMov, tpNota, dtMovimentacao, dtEmissao, idPessoa,"
        " totalLiquido) VALUES (" +
        std::to_string(id) + ", 'E', '" + modo + "', 'NFC', '" + data + "', '" + data + "', " + std::to_string(pessoa) +
        ", " + total + ")");
  }
  // subTotal is computed by the database as qtde * valUn. The line number is what later checks use
  // to find the row again, together with the movement id.
  void Item(int mov, int numero, int produto, const char* qtde, const char* valUn, const char* cancelado = "N") {
    Exec("INSERT INTO itens (idMovimentacao, idItem, idEstoque, idProduto, qtde, valUn, subTotal, cancelado) VALUES (" +
         std::to_string(mov) + ", " + std::to_string(numero) + ", 1, " + std::to_string(produto) + ", " + qtde + ", " +
         valUn + ", " + qtde + " * " + valUn + ", '" + cancelado + "')");
  }
  // The form is built on first use, which lets a test write its settings beforehand. After
  // troca.reset() the next call builds a new form on the same sale, as if the window had been
  // closed and opened again.
  TTrocaMercadoria& Troca() {
    if (!troca) troca = std::make_unique<TTrocaMercadoria>(Programa(), *venda, dm->zqMovimentacao, dm->zqItens);
    return *troca;
  }
  // Compares whole texts, so a message that merely contains the expected words does not count. It
  // tells that the text was shown at some point in the test, not that it was the last one.
  bool Mostrou(const std::string& texto) const {
    for (const std::string& t : Textos())
      if (t == texto) return true;
    return false;
  }
  // Sale 100 chosen, its shirt line (2 x 50,00) marked, and one cap of 30,00 as the new item.
  void PrepararCredito() {
    // An ASSERT inside a helper ends only the helper, not the test that called it. If this step
    // fails, the expectations that follow in the test fail as well.
    ASSERT_TRUE(Troca().CarregarVenda(100));
    Troca().MarcarItem(0, true);
    escolhedor->QueueChave(30);
    ASSERT_EQ(Troca().AdicionarItem(), TAdicaoTroca::Adicionado);
  }

  std::shared_ptr<TEscolhedorRoteirizado> escolhedor;
  std::unique_ptr<TEscolhedorScope> escopoEscolha;
  std::unique_ptr<TVenda> venda;
  std::unique_ptr<TTrocaMercadoria> troca;
};

// With QtdeDias at 0 the window is today alone. The list is narrower than the loading by id:
// movement 102 is an entry and is not listed, yet it loads when its id is given.
TEST_F(TrocaMercadoria, OnlyTheSalesOfTheWindowOfDaysAreOffered) {
  SetConfig("Troca", "QtdeDias", 0, Programa(), true);
  escolhedor->QueueChave(100);
  ASSERT_TRUE(Troca().PesquisarVenda());
  ASSERT_EQ(escolhedor->Exibicoes.size(), 1u);
  EXPECT_EQ(escolhedor->Exibicoes[0].Pedido.Titulo, "Lista auxiliar de Vendas");
  // Yesterday's sale and today's entry are not listed.
  EXPECT_EQ(TEscolhedorRoteirizado::Chaves(escolhedor->Exibicoes[0].Linhas), std::vector<int64_t>{100});
  EXPECT_EQ(Troca().Cliente(), "[15] MARIA");
  EXPECT_EQ(Troca().IdCliente(), 15);
  EXPECT_EQ(Troca().VVenda(), C("100"));

  // A typed id of yesterday loads nothing and leaves the form cleared, without a message.
  EXPECT_FALSE(Troca().CarregarVenda(101));
  EXPECT_TRUE(Troca().Cliente().empty());
  EXPECT_EQ(Troca().IdCliente(), 0);
  EXPECT_EQ(Troca().VVenda(), Currency());
  EXPECT_TRUE(Troca().ItensDevolvidos().empty());
  EXPECT_TRUE(Textos().empty());

  // A typed id of today's entry movement loads its items.
  ASSERT_TRUE(Troca().CarregarVenda(102));
  EXPECT_EQ(Troca().Cliente(), "[16] JOSE");
  ASSERT_EQ(Troca().ItensDevolvidos().size(), 1u);
  EXPECT_EQ(Troca().ItensDevolvidos()[0].ID, 11);
}

// One more day brings in 2024-03-02. Cancelling the chooser makes PesquisarVenda return false, but
// the list it showed is still recorded and can be checked for its order.
TEST_F(TrocaMercadoria, AWiderWindowOffersYesterdaysSaleNewestFirst) {
  SetConfig("Troca", "QtdeDias", 1, Programa(), true);
  escolhedor->QueueCancelar();
  EXPECT_FALSE(Troca().PesquisarVenda());
  EXPECT_EQ(TEscolhedorRoteirizado::Chaves(escolhedor->Exibicoes[0].Linhas), (std::vector<int64_t>{100, 101}));
  EXPECT_TRUE(Troca().CarregarVenda(101));
}

// An NFC-e finished late in the evening carries that day's date: the window offers it that evening, and it ends
// on the clock's day, so a sale dated the next day waits for that day.
TEST_F(TrocaMercadoria, ASaleFinishedLateAtNightIsOfferedThatEveningAndTheWindowEndsThatDay) {
  SetConfig("Troca", "QtdeDias", 0, Programa(), true);
  Movimento(103, "S", "2024-03-03", 16, "30");
  Item(103, 1, 30, "1", "30");
  Movimento(104, "S", "2024-03-04", 16, "30");
  Item(104, 1, 30, "1", "30");
  Programa().Commit();
  agora = EncodeDateTime(2024, 3, 3, 23, 30, 0);
  escolhedor->QueueCancelar();
  EXPECT_FALSE(Troca().PesquisarVenda());
  std::vector<int64_t> oferecidas = TEscolhedorRoteirizado::Chaves(escolhedor->Exibicoes[0].Linhas);
  // Sales 100 and 103 have the same date, so their order in the list is not part of what is tested
  // here and the keys are sorted first.
  std::sort(oferecidas.begin(), oferecidas.end());
  EXPECT_EQ(oferecidas, (std::vector<int64_t>{100, 103}));
  ASSERT_TRUE(Troca().CarregarVenda(103));
  EXPECT_EQ(Troca().Cliente(), "[16] JOSE");
  EXPECT_FALSE(Troca().CarregarVenda(104));
  // The clock moves on while the form stays the same object. Sale 104, refused at 23:30, loads at
  // 00:15, so the window has to be worked out at each load and not once when the form is built.
  agora = EncodeDateTime(2024, 3, 4, 0, 15, 0);
  EXPECT_TRUE(Troca().CarregarVenda(104));
}

TEST_F(TrocaMercadoria, OnlyLiveProductLinesWithAQuantityLeftCanBeReturned) {
  // Half a shirt of the two is already back, which leaves 2 - 0.5 = 1.5 to return, worth 1.5 x
  // 50,00 = 75,00.
  Exec("UPDATE itens SET qtdeDevolvida = 0.5 WHERE idMovimentacao = 100 AND idItem = 1");
  ASSERT_TRUE(Troca().CarregarVenda(100));
  ASSERT_EQ(Troca().ItensDevolvidos().size(), 1u);  // the cancelled and the fuel lines are left out
  const TItemTroca& linha = Troca().ItensDevolvidos()[0];
  EXPECT_FALSE(linha.Checked);
  EXPECT_EQ(linha.Descricao, "CAMISA");
  EXPECT_EQ(linha.Qtde, C("1.5"));
  EXPECT_EQ(linha.QtdeTotal, C("1.5"));
  EXPECT_EQ(linha.SubTotal, C("75"));
  EXPECT_EQ(linha.IdItem, 1);
  EXPECT_EQ(linha.IdEstoque, 1);

  // With the whole quantity returned, no line of sale 100 is left: the shirt is used up, the socks
  // are cancelled and the fuel is excluded. Unlike a sale outside the window, this refusal does
  // show a message.
  Exec("UPDATE itens SET qtdeDevolvida = qtde WHERE idMovimentacao = 100 AND idItem = 1");
  EXPECT_FALSE(Troca().CarregarVenda(100));
  EXPECT_TRUE(Mostrou("A venda não tem itens ou já foi realizada a troca."));
  EXPECT_TRUE(Troca().Cliente().empty());
}

// A quantity above its limit falls back to 1, not to the limit itself. The total is credit minus
// new items, and its sign picks the colours: 100 - 30 = 70 means the store owes, 100 - 120 = -20
// means the customer pays.
TEST_F(TrocaMercadoria, QuantitiesAboveTheirLimitsBecomeOneAndTheTotalsFollow) {
  PrepararCredito();
  EXPECT_EQ(Troca().VCredito(), C("100"));
  EXPECT_EQ(Troca().VNovos(), C("30"));
  EXPECT_EQ(Troca().VTotal(), C("70"));
  EXPECT_EQ(Troca().CorAPagar(), TTrocaMercadoria::kCorLojaDeve);
  EXPECT_EQ(Troca().CorDevolucao(), TTrocaMercadoria::kCorDevolucaoAtiva);

  Troca().SetQtdeDevolvida(0, C("3"));  // only 2 can come back
  EXPECT_EQ(Troca().ItensDevolvidos()[0].Qtde, C("1"));
  EXPECT_EQ(Troca().VCredito(), C("50"));
  Troca().SetQtdeDevolvida(0, C("2"));
  EXPECT_EQ(Troca().VCredito(), C("100"));

  // The limit for new items is a fixed 999999 and comes with a message. The cap's stock of 5 is
  // not what limits the quantity typed here.
  Troca().SetQtdeNovo(0, C("1000000"));
  EXPECT_TRUE(Mostrou("Não é permitido quantidades acima de 999999"));
  EXPECT_EQ(Troca().ItensNovos()[0].Qtde, C("1"));
  Troca().SetQtdeNovo(0, C("4"));
  EXPECT_EQ(Troca().VNovos(), C("120"));
  EXPECT_EQ(Troca().VTotal(), C("-20"));
  EXPECT_EQ(Troca().CorAPagar(), TTrocaMercadoria::kCorClientePaga);
  EXPECT_EQ(Troca().CorDevolucao(), TTrocaMercadoria::kCorDevolucaoInativa);
  // Unmarking the shirt brings the credit to 0 and a zero quantity brings the new items to 0. A
  // total of exactly zero gets neither of the two colours.
  Troca().MarcarItem(0, false);
  Troca().SetQtdeNovo(0, C("0"));
  EXPECT_EQ(Troca().CorAPagar(), 0);
}

TEST_F(TrocaMercadoria, NewItemsNeedASaleAStockAndAVariantWithStock) {
  // No sale is loaded yet, so the addition stops before any product list is opened and no chooser
  // answer is needed.
  EXPECT_EQ(Troca().AdicionarItem(), TAdicaoTroca::SemCliente);
  EXPECT_TRUE(Mostrou("Selecione um cliente"));
  ASSERT_TRUE(Troca().CarregarVenda(100));
  // Products without stock are not offered while negative stock is blocked.
  escolhedor->QueueCancelar();
  EXPECT_EQ(Troca().AdicionarItem(), TAdicaoTroca::NaoAdicionado);
  EXPECT_EQ(TEscolhedorRoteirizado::Chaves(escolhedor->Exibicoes.back().Linhas), std::vector<int64_t>{30});

  // Turning the block off puts products without stock on the list, so that product 20 can be
  // picked and the check on its variants is reached. That check still applies with negative stock
  // allowed. The form is built anew after the change.
  SetConfig("InfoGeral", "BloquearEstoqueNegativo", false, Programa(), true);
  troca.reset();
  ASSERT_TRUE(Troca().CarregarVenda(100));
  // Product 20 takes two answers, first the product and then its variant. Cancelling the second
  // one drops the whole addition.
  escolhedor->QueueChave(20);
  escolhedor->QueueCancelar();
  EXPECT_EQ(Troca().AdicionarItem(), TAdicaoTroca::NaoAdicionado);
  EXPECT_TRUE(Mostrou("Selecione uma grade válida para esse produto."));
  escolhedor->QueueChave(20);
  escolhedor->QueueChave(201);
  EXPECT_EQ(Troca().AdicionarItem(), TAdicaoTroca::NaoAdicionado);
  EXPECT_TRUE(Mostrou("Só existem 0,000 unidades disponíveis dessa grade."));
  // Each addition makes its own row of one unit, even for the same variant, so three picks give
  // three rows and 3 x 80,00 = 240,00. The stock check must count the units already in the list:
  // with 3 there, one more would need 4.
  for (int i = 0; i < 3; ++i) {
    escolhedor->QueueChave(20);
    escolhedor->QueueChave(202);
    EXPECT_EQ(Troca().AdicionarItem(), TAdicaoTroca::Adicionado);
  }
  // The fourth unit of size 40 is more than its stock of 3.
  escolhedor->QueueChave(20);
  escolhedor->QueueChave(202);
  EXPECT_EQ(Troca().AdicionarItem(), TAdicaoTroca::NaoAdicionado);
  EXPECT_TRUE(Mostrou("Só existem 3,000 unidades disponíveis dessa grade."));
  ASSERT_EQ(Troca().ItensNovos().size(), 3u);
  EXPECT_EQ(Troca().ItensNovos()[0].Grade, "40");
  EXPECT_EQ(Troca().VNovos(), C("240"));

  // Removal asks first. No leaves the three rows alone, and Yes takes one out, so 240,00 becomes
  // 160,00.
  dialogs.QueueMensagem(IDNO);
  EXPECT_FALSE(Troca().RemoverItem(0));
  dialogs.QueueMensagem(IDYES);
  EXPECT_TRUE(Troca().RemoverItem(0));
  EXPECT_EQ(Troca().VNovos(), C("160"));
}

// One credit writes to several places: the customer's credit, the cash book, the returned quantity
// on the sold line, an entry movement with its items, and the stock. The new item goes to the
// counter sale, to be finished there.
TEST_F(TrocaMercadoria, ACreditForTheReturnedGoodsBooksTheCashAndTakesThemBackIntoStock) {
  IdOperador = "5";
  SetConfig("InfoGeral", "codContasCaixaVenda", "1.01", Programa(), true);
  PrepararCredito();
  dialogs.QueueMensagem(IDYES);
  ASSERT_TRUE(Troca().GerarCredito());
  EXPECT_TRUE(Mostrou("Crédito gerado com sucesso.\r\nFinalize a Venda Balcão"));

  // A credit of the whole returned value (not the balance), committed.
  EXPECT_EQ(Outra("SELECT CONCAT(idPessoa, '|', dtBase, '|', tipo, '|', vValor, '|', historico) FROM diferenca"),
            "15|2024-03-03|C|100.00|Troca de Mercadoria da Venda 100");
  EXPECT_EQ(Outra("SELECT CONCAT(tipo, '|', valor, '|', historico, '|', codContasCaixa, '|', caixa, '|', codTipoPg,"
                  " '|', dtLancamento, '|', docGerador IS NULL) FROM livro_caixa"),
            "C|100.00|Crédito valor: R$100,00|1.01|5|1|2024-03-03 10:15:00|1");
  // The returned quantity is kept on the line of the original sale, with the day and the operator.
  // It is what later loads subtract, so without it the same shirts could be returned again.
  EXPECT_EQ(Outra("SELECT CONCAT(qtdeDevolvida, '|', dataTroca, '|', idUsuarioTroca) FROM itens"
                  " WHERE idMovimentacao = 100 AND idItem = 1"),
            "2.000|2024-03-03|5");
  // The entry movement of the returned goods, and the shirts back in stock.
  EXPECT_EQ(Outra("SELECT CONCAT(tpNota, '|', stMov, '|', modoMov, '|', docProprio, '|', totalBruto, '|',"
                  " totalLiquido, '|', infAdFisco, '|', LENGTH(uuId)) FROM movimentacao WHERE idMovimentacao > 102"),
            "NF1|E|E|S|100.00|100.00|Operador [5] Ana|36");
  EXPECT_EQ(Outra("SELECT CONCAT(i.idItem, '|', i.idProduto, '|', i.qtde, '|', i.valUn, '|', i.subTotal) FROM itens i"
                  " WHERE i.idMovimentacao > 102"),
            "1|10|2.000|50.000|100.00");
  // The shirt started at 0 in the fixture, so the 2 comes entirely from the entry movement.
  EXPECT_EQ(Outra("SELECT estoque FROM produtos_estoque WHERE idProduto = 10"), "2");

  // The cap is an item of the counter sale for the customer; the balance is what the store owes.
  ASSERT_EQ(venda->GetDados().Itens.Count(), 1);
  EXPECT_EQ(venda->GetDados().Itens[0]->IdProduto, 30);
  EXPECT_EQ(venda->GetDados().Itens[0]->ValUn, C("30"));
  ASSERT_NE(venda->GetDados().Cliente, nullptr);
  EXPECT_EQ(venda->GetDados().Cliente->Idpessoa(), 15);
  EXPECT_EQ(Troca().VTotal(), C("70"));

  // The same goods cannot come back twice.
  troca.reset();
  EXPECT_FALSE(Troca().CarregarVenda(100));
}

TEST_F(TrocaMercadoria, ReturnedVariantItemsGetTheirVariantRowsInTheEntry) {
  Movimento(110, "S", "2024-03-03", 15, "160");
  Item(110, 1, 20, "1", "80");
  Item(110, 2, 20, "1", "80");
  Exec(
      "INSERT INTO itens_grade (idMovimentacaoItem, idGrade, qtde) SELECT idMovimentacaoItem,"
      " IF(idItem = 1, 201, 202), 1 FROM itens WHERE idMovimentacao = 110");
  Programa().Commit();
  // Read after the sale is stored: selling one pair of each took the variants from 0 and 3 to -1
  // and 2. The return must bring them back to exactly 0 and 3.
  const std::string antes = Valor("SELECT GROUP_CONCAT(estoque ORDER BY idGrade) FROM estoque_grade");
  ASSERT_TRUE(Troca().CarregarVenda(110));
  ASSERT_EQ(Troca().ItensDevolvidos().size(), 2u);
  EXPECT_EQ(Troca().ItensDevolvidos()[0].Grade, "38");
  EXPECT_EQ(Troca().ItensDevolvidos()[1].Grade, "40");
  Troca().MarcarItem(0, true);
  Troca().MarcarItem(1, true);
  // No new item was added, so this Yes answers the question about going on without one. The credit
  // is then made for the returned goods alone.
  dialogs.QueueMensagem(IDYES);
  ASSERT_TRUE(Troca().GerarCredito());
  EXPECT_TRUE(Mostrou("Não foram adicionados itens para troca. Deseja realizar a troca de mercadoria ainda?"));
  EXPECT_EQ(Outra("SELECT GROUP_CONCAT(CONCAT(i.idItem, ':', g.idGrade, ':', g.qtde) ORDER BY i.idItem)"
                  " FROM itens i JOIN itens_grade g ON g.idMovimentacaoItem = i.idMovimentacaoItem"
                  " WHERE i.idMovimentacao > 110"),
            "1:201:1,2:202:1");
  EXPECT_EQ(antes, "-1.000,2.000");
  EXPECT_EQ(Outra("SELECT GROUP_CONCAT(estoque ORDER BY idGrade) FROM estoque_grade"), "0.000,3.000");
}

// Three pairs of shoes sold as one item over two variant rows (2 of size 38, 1 of 40), one pair already back:
// the rows together return at most the two pairs left.
TEST_F(TrocaMercadoria, TheRowsOfOneSoldItemShareWhatItCanStillReturn) {
  Movimento(111, "S", "2024-03-03", 15, "240");
  Item(111, 1, 20, "3", "80");
  // The join with grade gives one row for each variant, so the single sold item of 3 pairs is
  // split into 2 of size 38 and 1 of size 40.
  Exec(
      "INSERT INTO itens_grade (idMovimentacaoItem, idGrade, qtde) SELECT idMovimentacaoItem, g.idGrade,"
      " IF(g.idGrade = 201, 2, 1) FROM itens, grade g WHERE idMovimentacao = 111");
  Exec("UPDATE itens SET qtdeDevolvida = 1 WHERE idMovimentacao = 111");
  Programa().Commit();
  ASSERT_TRUE(Troca().CarregarVenda(111));
  const auto& linhas = Troca().ItensDevolvidos();
  ASSERT_EQ(linhas.size(), 2u);
  // Each row is limited by its own variant quantity and by what the item has left, 3 - 1 = 2. That
  // gives 2 for size 38 and 1 for size 40, which add up to 3, so the shared limit of 2 has to be
  // enforced again when rows are marked.
  EXPECT_EQ(linhas[0].QtdeTotal, C("2"));
  EXPECT_EQ(linhas[1].QtdeTotal, C("1"));

  Troca().MarcarItem(0, true);  // both pairs left, as size 38
  Troca().MarcarItem(1, true);
  EXPECT_FALSE(linhas[1].Checked);
  EXPECT_EQ(Textos().back(), "Toda a quantidade vendida desse item já foi marcada para troca.");
  EXPECT_EQ(Troca().VCredito(), C("160"));

  // Lowering size 38 to 1 frees one of the two pairs, and only then can size 40 be marked.
  Troca().SetQtdeDevolvida(0, C("1"));
  Troca().MarcarItem(1, true);
  EXPECT_TRUE(linhas[1].Checked);
  EXPECT_EQ(linhas[1].Qtde, C("1"));
  // The limit depends on the other row: 2 pairs left less the 1 marked as size 40 leaves 1, so
  // asking for 2 falls back to 1. The credit stays at 2 x 80,00 = 160,00.
  Troca().SetQtdeDevolvida(0, C("2"));  // only one left for size 38 now
  EXPECT_EQ(linhas[0].Qtde, C("1"));
  EXPECT_EQ(Troca().VCredito(), C("160"));

  dialogs.QueueMensagem(IDYES);
  ASSERT_TRUE(Troca().GerarCredito());
  // The one pair returned earlier plus the two of this exchange make the 3 that were sold. The new
  // returns are added to the stored quantity and do not replace it.
  EXPECT_EQ(Outra("SELECT qtdeDevolvida FROM itens WHERE idMovimentacao = 111"), "3");
}

TEST_F(TrocaMercadoria, ARefusedCreditWritesNothingAndTakesTheNewItemsBackOut) {
  // The trigger makes the database refuse the insert of the credit itself, so the failure comes in
  // the middle of the work, after the user has confirmed.
  Conn().ExecDirect(
      "CREATE TRIGGER recusa_credito BEFORE INSERT ON diferenca FOR EACH ROW"
      " SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'Crédito recusado'");
  PrepararCredito();
  dialogs.QueueMensagem(IDYES);
  // A failure at this stage is reported in an error box and as false, not as an exception. A
  // failure in the later entry movement behaves differently and reaches the caller as an
  // exception.
  EXPECT_FALSE(Troca().GerarCredito());
  const TDialogCall& erro = dialogs.Last();
  EXPECT_NE(erro.Texto.find("Crédito recusado"), std::string::npos) << erro.Texto;
  EXPECT_EQ(erro.Flags & MB_ICONERROR, MB_ICONERROR);
  EXPECT_EQ(erro.Titulo, "Troca de Mercadoria");
  EXPECT_FALSE(Mostrou("Crédito gerado com sucesso.\r\nFinalize a Venda Balcão"));
  // The cap had to be taken out of the counter sale again. If it stayed there, another try would
  // put it in twice.
  EXPECT_EQ(venda->GetDados().Itens.Count(), 0);
  EXPECT_EQ(Outra("SELECT COUNT(*) FROM movimentacao WHERE idMovimentacao > 102"), "0");
  EXPECT_EQ(Outra("SELECT COUNT(*) FROM livro_caixa"), "0");
  EXPECT_EQ(Outra("SELECT qtdeDevolvida FROM itens WHERE idMovimentacao = 100 AND idItem = 1"), "0");
  // The form stays as it was for another try.
  EXPECT_EQ(Troca().ItensNovos().size(), 1u);
  EXPECT_EQ(Troca().VCredito(), C("100"));
}

TEST_F(TrocaMercadoria, TheCreditAsksBeforeAndForACustomer) {
  // Nothing marked.
  ASSERT_TRUE(Troca().CarregarVenda(100));
  EXPECT_FALSE(Troca().GerarCredito());
  EXPECT_TRUE(Mostrou("Não foi selecionado nenhum item para troca"));
  // A sale without a person: No ends, Yes picks one.
  Exec("UPDATE movimentacao SET idPessoa = NULL WHERE idMovimentacao = 100");
  Programa().Commit();
  ASSERT_TRUE(Troca().CarregarVenda(100));
  // Two questions follow, because there is no new item and no customer. The first Yes goes on
  // without new items and the No declines to choose a customer, which ends the credit with nothing
  // written.
  Troca().MarcarItem(0, true);
  dialogs.QueueMensagem(IDYES);
  dialogs.QueueMensagem(IDNO);
  EXPECT_FALSE(Troca().GerarCredito());
  EXPECT_TRUE(
      Mostrou("Não é possível gerar crédito, pois a venda não tem pessoa cadastrada.\r\n"
              "Deseja selecionar um cliente para gerar crédito?"));
  EXPECT_EQ(Outra("SELECT COUNT(*) FROM diferenca"), "0");
  // Both questions are asked again from the start, so both need an answer before the chooser's
  // customer 16 is used.
  dialogs.QueueMensagem(IDYES);
  dialogs.QueueMensagem(IDYES);
  escolhedor->QueueChave(16);
  ASSERT_TRUE(Troca().GerarCredito());
  EXPECT_EQ(escolhedor->Exibicoes.back().Pedido.Titulo, "Lista auxiliar de Clientes");
  EXPECT_EQ(Outra("SELECT idPessoa FROM diferenca"), "16");
}

TEST_F(TrocaMercadoria, TheCashRefundHasAFloorAndALimit) {
  SetConfig("Troca", "LimiteDespesa", "50", Programa(), true);
  // The price is changed before the cap is added, so the new item costs 99,01 and the balance is
  // 100,00 - 99,01 = 0,99. That is too small to refund, and the call ends without asking anything.
  Exec("UPDATE produtos SET valVenda = 99.01 WHERE idProduto = 30");
  Programa().Commit();
  PrepararCredito();  // 100,00 back, 99,01 taken
  EXPECT_EQ(Troca().DevolucaoDinheiro(), TDevolucaoTroca::Nada);
  EXPECT_TRUE(dialogs.CallsOf(TDialogCallKind::Mensagem).empty());

  // With the new item at zero the balance is the full 100,00, twice the limit of 50,00. The
  // refusal has to come before anything is written.
  Troca().SetQtdeNovo(0, C("0"));  // a refund of 100,00
  dialogs.QueueMensagem(IDYES);
  EXPECT_EQ(Troca().DevolucaoDinheiro(), TDevolucaoTroca::AcimaDoLimite);
  EXPECT_EQ(dialogs.Last().Texto, "O valor da despesa não deve exceder o Limite de Despesa: R$50,00.");
  EXPECT_EQ(Outra("SELECT COUNT(*) FROM movimentacao WHERE idMovimentacao > 102"), "0");
}

TEST_F(TrocaMercadoria, TheCashRefundCommitsTheReturnedQuantitiesWithTheEntryAndTheCashBook) {
  SetConfig("InfoGeral", "codContasCaixaVenda", "1.01", Programa(), true);
  PrepararCredito();
  dialogs.QueueMensagem(IDYES);
  ASSERT_EQ(Troca().DevolucaoDinheiro(), TDevolucaoTroca::Concluida);
  EXPECT_TRUE(Mostrou("Despesa conta caixa gerado com sucesso.\r\nFinalize a Venda Balcão"));
  // What the sale window's rollback on closing would drop.
  Programa().Rollback();
  // The cash book gets the balance, 100,00 - 30,00 = 70,00, as a debit. The entry movement further
  // down carries the full 100,00, because all the returned goods came back whatever was paid out.
  EXPECT_EQ(Outra("SELECT CONCAT(tipo, '|', valor, '|', historico, '|', codContasCaixa, '|', caixa) FROM livro_caixa"),
            "D|70.00|Troca de Mercadoria da Venda 100|1.01|5");
  EXPECT_EQ(Outra("SELECT COUNT(*) FROM diferenca"), "0");
  EXPECT_EQ(Outra("SELECT qtdeDevolvida FROM itens WHERE idMovimentacao = 100 AND idItem = 1"), "2");
  EXPECT_EQ(Outra("SELECT CONCAT(tpNota, modoMov, totalLiquido) FROM movimentacao WHERE idMovimentacao > 102"),
            "NF1E100.00");
  EXPECT_EQ(Outra("SELECT estoque FROM produtos_estoque WHERE idProduto = 10"), "2");
  ASSERT_EQ(venda->GetDados().Itens.Count(), 1);
  troca.reset();
  EXPECT_FALSE(Troca().CarregarVenda(100));
  EXPECT_TRUE(Mostrou("A venda não tem itens ou já foi realizada a troca."));
}

}  // namespace

namespace {

// Makes the last step of an exchange fail, the entry of the returned goods, to show what the
// credit and the cash refund each leave behind. The two differ: the credit stays, the refund is
// undone whole.
class TrocaMercadoriaEntradaRecusada : public TrocaMercadoria {
 protected:
  void SetUp() override {
    // The base SetUp must run before the trigger exists, because the fixture itself inserts
    // movement 102 with modoMov 'E' and would be refused.
    TrocaMercadoria::SetUp();
    if (HasFatalFailure()) return;
    // Only the exchange writes entries of goods in these tests.
    Conn().ExecDirect(
        "CREATE TRIGGER recusa_entrada BEFORE INSERT ON movimentacao FOR EACH ROW"
        " BEGIN IF NEW.modoMov = 'E' THEN SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'Entrada recusada'; END IF; END");
  }
  // Returns the text of the exception, or a marker when nothing was thrown. The marker matches
  // none of the expected texts, so a call that wrongly succeeds fails the test too.
  static std::string Erro(const std::function<void()>& acao) {
    try {
      acao();
    } catch (const std::exception& e) {
      return e.what();
    }
    return "<nenhum>";
  }
};

// The credit and the returned quantities are committed before the entry is written, so a failed
// entry cannot take them back. The customer keeps the 100,00 and the goods stay marked as
// returned, though no entry movement exists.
TEST_F(TrocaMercadoriaEntradaRecusada, AFailedEntryAfterTheCreditKeepsTheCreditAndTheReturnedQuantities) {
  PrepararCredito();
  dialogs.QueueMensagem(IDYES);
  const std::string erro = Erro([&] { Troca().GerarCredito(); });
  // rfind with position 0 matches only at the start of the text, so this checks the prefixes of
  // both levels in their order, outer one first.
  EXPECT_EQ(erro.rfind("TfrmTrocaMercadoria:\r\nTfrmTrocaMercadoria.GeraEntrada:\r\n", 0), 0u) << erro;
  EXPECT_NE(erro.find("Entrada recusada"), std::string::npos) << erro;
  EXPECT_EQ(Outra("SELECT vValor FROM diferenca"), "100");
  EXPECT_EQ(Outra("SELECT COUNT(*) FROM livro_caixa"), "1");
  EXPECT_EQ(Outra("SELECT qtdeDevolvida FROM itens WHERE idMovimentacao = 100 AND idItem = 1"), "2");
  EXPECT_EQ(Outra("SELECT COUNT(*) FROM movimentacao WHERE idMovimentacao > 102"), "0");
  EXPECT_FALSE(Mostrou("Crédito gerado com sucesso.\r\nFinalize a Venda Balcão"));
  // The shared movement query is left as its other users expect it.
  EXPECT_FALSE(dm->zqMovimentacao.Active());
  EXPECT_TRUE(dm->zqMovimentacao.SQL()[5].empty());
}

// Here the cash book, the returned quantities and the entry share one transaction. The failed
// entry removes all three, and the new item leaves the counter sale as well, so no cash is booked
// without the goods.
TEST_F(TrocaMercadoriaEntradaRecusada, AFailedEntryOfTheCashRefundUndoesTheWholeRefund) {
  PrepararCredito();
  dialogs.QueueMensagem(IDYES);
  const std::string erro = Erro([&] { Troca().DevolucaoDinheiro(); });
  EXPECT_NE(erro.find("Entrada recusada"), std::string::npos) << erro;
  EXPECT_EQ(Outra("SELECT COUNT(*) FROM livro_caixa"), "0");
  EXPECT_EQ(Outra("SELECT qtdeDevolvida FROM itens WHERE idMovimentacao = 100 AND idItem = 1"), "0");
  EXPECT_EQ(venda->GetDados().Itens.Count(), 0);
  EXPECT_FALSE(Mostrou("Despesa conta caixa gerado com sucesso.\r\nFinalize a Venda Balcão"));
}

}  // namespace

namespace {

TEST_F(TrocaMercadoria, TheSharedMovementQueryIsGivenBackAsItWasAndAnEditElsewhereIsKept) {
  // The query is opened beforehand to stand for another window using it. The exchange borrows it
  // for its entry and must give it back open, with the same SQL and with the new movement among
  // its rows.
  dm->zqMovimentacao.Open();
  const std::vector<std::string> sql = dm->zqMovimentacao.SQL();
  PrepararCredito();
  dialogs.QueueMensagem(IDYES);
  ASSERT_TRUE(Troca().GerarCredito());
  EXPECT_TRUE(dm->zqMovimentacao.Active());
  EXPECT_EQ(dm->zqMovimentacao.SQL(), sql);
  EXPECT_EQ(dm->zqMovimentacao.RecordCount(), 4);  // the three of the fixture and the entry

  // Another window editing a movement: the refund refuses before it touches the query, and nothing stays.
  troca.reset();
  // Prepares a second exchange of the same sale: the cap left by the first is cleared from the
  // counter sale, and the returned quantities go back to 0 so that sale 100 loads again.
  venda->Clear();
  Exec("UPDATE itens SET qtdeDevolvida = 0");
  Programa().Commit();
  PrepararCredito();
  dm->zqMovimentacao.First();
  // Leaves the shared query in edit state, as another window would. Reusing it now would lose that
  // unsaved edit.
  dm->zqMovimentacao.Edit();
  dialogs.QueueMensagem(IDYES);
  try {
    Troca().DevolucaoDinheiro();
    ADD_FAILURE() << "the refund went through";
  } catch (const std::exception& e) {
    EXPECT_NE(std::string(e.what()).find("em edição em outra janela"), std::string::npos) << e.what();
  }
  EXPECT_TRUE(dm->zqMovimentacao.Editing());
  // Only debits are counted, because the credit made earlier in this test has left its own 'C' row
  // in the cash book.
  EXPECT_EQ(Outra("SELECT COUNT(*) FROM livro_caixa WHERE tipo = 'D'"), "0");
  EXPECT_EQ(venda->GetDados().Itens.Count(), 0);
  dm->zqMovimentacao.Cancel();
}

}  // namespace
