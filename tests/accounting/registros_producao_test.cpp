// Stock on record (ECP), production (IPR, ICS) and card operations (OCC) on the whole schema.
#include <gtest/gtest.h>

#include "accounting/registros_familias.h"
#include "accounting_fixture.h"

namespace fortestest {
namespace {

// Fixture that builds production movements straight in SQL and runs a writer over them. A test
// inserts a movement, then its items, then the components of an item, because Componente finds the
// item row by looking it up. Gerar then runs the writer over a period and hands it back for its
// lines to be compared.
class FortesProducao : public FortesTest {
 protected:
  // The one date goes into both dtMovimentacao and dtEmissao, so these tests do not tell which of
  // the two a writer filters on.
  void Movimento(int id, const char* modo, const char* tpNota, const char* stMov, const char* data) {
    Exec(std::string("INSERT INTO movimentacao (idMovimentacao, modoMov, tpNota, stMov, dtMovimentacao, dtEmissao) ") +
         "VALUES (" + std::to_string(id) + ", '" + modo + "', '" + tpNota + "', '" + stMov + "', '" + data + "', '" +
         data + "')");
  }
  // Both qtde and cfop are pasted into the SQL as they come: a CFOP must bring its own quotes, as
  // in "'5102'", while the default becomes an SQL NULL.
  void Item(int mov, int item, int produto, const char* qtde, const char* cfop = "NULL") {
    Exec("INSERT INTO itens (idMovimentacao, idItem, idProduto, qtde, codCfop, cancelado) VALUES (" +
         std::to_string(mov) + ", " + std::to_string(item) + ", " + std::to_string(produto) + ", " + qtde + ", " +
         cfop + ", 'N')");
  }
  // A component consumed by item `item` of movement `mov`.
  void Componente(int mov, int item, int produto, const char* qtde) {
    // The item's idMovimentacaoItem is not known here, so the INSERT reads it from itens. With no
    // matching item the SELECT gives no row and nothing is inserted, without an SQL error; call
    // Item first.
    Exec("INSERT INTO itens_composicao (idMovimentacao, idMovimentacaoItem, idEstoque, idProduto, qtde) SELECT " +
         std::to_string(mov) + ", idMovimentacaoItem, 1, " + std::to_string(produto) + ", " + qtde +
         " FROM itens WHERE idMovimentacao = " + std::to_string(mov) + " AND idItem = " + std::to_string(item));
  }
  // Every run also checks the fields of the lines and expects an empty error text. These are
  // EXPECTs, so the writer is returned and the caller's comparison still runs after a failure
  // here.
  template <class T>
  std::unique_ptr<T> Gerar(TDateTime inicio, TDateTime fim) {
    auto w = std::make_unique<T>(Conn());
    w->DtInicio = inicio;
    w->DtFim = fim;
    w->Estabelecimento = '1';
    w->Gerar();
    ConferirCampos(w->Linhas());
    EXPECT_TRUE(w->GetStrErros().empty());
    return w;
  }
};

// Products 41 (group 7), 42 (group 99) and 43 (no group) must get no line, while 12, 40 and 44 get
// one even at zero. With the production module on, product 12 ends at 10 - 3 - 2 = 5: the entry,
// the sale and the component used in movement 803.
TEST_F(FortesProducao, StockOnRecordFollowsTheProductionModuleTheCfopsAndTheGroups) {
  Exec(
      "INSERT INTO grupo_produtos (idgrupoProduto, descricao, tipo, SubTipo) VALUES (7, 'USO', 'P', '07'), "
      "(99, 'OUTROS', 'P', '99'), (10, 'PRODUTOS', 'P', '10')");
  Exec(
      "INSERT INTO produtos (idProduto, nome, idgrupoProduto, un) VALUES (12, 'PAO', 1, 'UN'), (40, 'BOLO', 10, "
      "'KG'), (41, 'COPO', 7, 'UN'), (42, 'OUTRO', 99, 'UN'), (43, 'SEM GRUPO', NULL, 'UN'), (44, 'SACO', 1, 'UN')");
  // The update on a duplicate key forces the estoque flag these cases rely on, even if the CFOP is
  // already in the table. Flag 0 lets 5102 take 3 from product 12; flag 1 keeps the 4 of 5949 from
  // touching product 44.
  Exec(
      "INSERT INTO cfops (codCfop, descricao, estoque) VALUES ('5102', 'VENDA', 0), ('5949', 'OUTRA', 1) "
      "ON DUPLICATE KEY UPDATE estoque = VALUES(estoque)");
  Movimento(801, "E", "NFe", "E", "2024-03-02");
  Item(801, 1, 12, "10");  // no CFOP: counts
  Movimento(802, "S", "NFe", "E", "2024-03-10");
  Item(802, 1, 12, "3", "'5102'");
  Item(802, 2, 44, "4", "'5949'");  // a CFOP that moves no stock
  Movimento(803, "E", "PRO", "E", "2024-03-20");
  Item(803, 1, 40, "0");
  Componente(803, 1, 12, "2");
  Movimento(804, "S", "NFe", "E", "2024-04-02");  // after the day of the stock
  Item(804, 1, 12, "1", "'5102'");
  Movimento(805, "S", "NFe", "A", "2024-03-10");  // not effective
  Item(805, 1, 12, "1", "'5102'");

  // Sets no DtInicio, unlike Gerar, and adds the IDs filter. The writer is local to the call, so
  // its lines are returned by value.
  auto ecp = [&](const char* ids) {
    fortes::TECP w(Conn());
    w.DtFim = Fim();
    w.Estabelecimento = '1';
    w.IDs = ids;
    w.Gerar();
    ConferirCampos(w.Linhas());
    EXPECT_TRUE(w.GetStrErros().empty());
    return w.Linhas();
  };
  // Without the setting, or with "N", the same products are listed with zero quantities. The last
  // case narrows the list to 12 and 40, with a space after the comma in the filter.
  const struct {
    const char* modulo;  // nullptr: no setting
    const char* ids;
    std::vector<std::string> linhas;
  } casos[] = {
      {nullptr, "", {"ECP|1|20240331|12|0.000|UN", "ECP|1|20240331|40|0.000|KG", "ECP|1|20240331|44|0.000|UN"}},
      {"N", "", {"ECP|1|20240331|12|0.000|UN", "ECP|1|20240331|40|0.000|KG", "ECP|1|20240331|44|0.000|UN"}},
      {"S", "", {"ECP|1|20240331|12|5.000|UN", "ECP|1|20240331|40|0.000|KG", "ECP|1|20240331|44|0.000|UN"}},
      {"S", "12, 40", {"ECP|1|20240331|12|5.000|UN", "ECP|1|20240331|40|0.000|KG"}},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.modulo ? c.modulo : "none");
    // Removed before each case, so that the nullptr case really runs without the row and no case
    // inherits the value of the one before.
    Exec("DELETE FROM configuracoes WHERE grupo = 'ESTOQUE' AND chave = 'MODULO_PRODUCAO'");
    if (c.modulo)
      Configurar("ESTOQUE", "MODULO_PRODUCAO", c.modulo);
    EXPECT_EQ(ecp(c.ids), c.linhas);
  }
}

// Product 50 adds up to 15 + 10 = 25 under its first production, with 3 + 2 = 5 of component 60
// and 1 of 61. Product 53 shares movement 812 but keeps its own 4 of component 60. The third IPR
// field is the movement followed by the product: 812 and 50 give 81250.
TEST_F(FortesProducao, OneProductionLinePerProductMadeWithItsOwnComponents) {
  Exec(
      "INSERT INTO produtos (idProduto, nome, idgrupoProduto, un, tpManufatura) VALUES (50, 'PAO', 1, 'UN', 'P'), "
      "(51, 'REVENDA', 1, 'UN', 'T'), (52, 'BOLO', 1, 'KG', 'P'), (53, 'BISCOITO', 1, 'PCT', 'P'), "
      "(60, 'FARINHA', 1, 'KG', 'T'), (61, 'OVOS', 1, 'DZ', 'T')");
  // Product 50 made on the 20th (movement 811) and on the 5th (movement 812): the first production is 812.
  Movimento(811, "E", "PRO", "E", "2024-03-20");
  Item(811, 1, 50, "15");
  Componente(811, 1, 60, "3");
  Movimento(812, "E", "PRO", "E", "2024-03-05");
  Item(812, 1, 50, "10");
  Componente(812, 1, 60, "2");
  Componente(812, 1, 61, "1");
  Item(812, 2, 53, "10");
  Componente(812, 2, 60, "4");
  Movimento(813, "E", "PRO", "E", "2024-03-06");
  Item(813, 1, 51, "8");  // not made in house
  Movimento(814, "E", "PRO", "A", "2024-03-06");
  Item(814, 1, 52, "8");  // not effective
  Movimento(815, "E", "PRO", "E", "2024-04-06");
  Item(815, 1, 50, "8");  // after the period

  const auto ipr = Gerar<fortes::TIPR>(Inicio(), Fim());
  EXPECT_EQ(ipr->Linhas(), (std::vector<std::string>{
                               "IPR|1|81250|812|20240305|20240305|50|UN|25.000",
                               "ICS|20240305|60||KG|5.000",
                               "ICS|20240305|61||DZ|1.000",
                               "IPR|1|81253|812|20240305|20240305|53|PCT|10.000",
                               "ICS|20240305|60||KG|4.000",
                           }));
}

// The two amounts of a line are the types '03' and '04', in that order, per person and month. The
// 999 rows are each wrong in one way (status 'C', type 'D', payment '01'), so one that slips in
// shows in the sums; person 14 is left out for tpFinanceira 'N'.
TEST_F(FortesProducao, CardOperationsPerAcquirerAndMonthWithinThePeriod) {
  Exec(
      "INSERT INTO pessoas (idPessoa, tipo, razaoSocial, cpfCnpj, tpFinanceira) VALUES "
      "(13, 'J', 'Rede A', '60701190000104', 'S'), (14, 'J', 'Loja', '11222333000181', 'N'), "
      "(15, 'J', 'Rede B', '01027058000191', 'S')");
  Exec(
      "INSERT INTO contas (idCaixa, idPessoa, tipo, status, codTipoPg, valor, dtLancamento) VALUES "
      "(1, 13, 'C', 'A', '03', 100, '2024-03-05 10:00:00'), (1, 13, 'C', 'P', '04', 50, '2024-03-15 23:59:00'), "
      "(1, 13, 'C', 'C', '03', 999, '2024-03-15 10:00:00'), (1, 13, 'D', 'A', '03', 999, '2024-03-15 10:00:00'), "
      "(1, 13, 'C', 'A', '01', 999, '2024-03-15 10:00:00'), "
      "(1, 13, 'C', 'A', '03', 30, '2024-04-02 10:00:00'), (1, 13, 'C', 'A', '04', 20, '2024-04-30 18:00:00'), "
      "(1, 14, 'C', 'A', '03', 70, '2024-03-05 10:00:00'), (1, 15, 'C', 'A', '04', 40, '2024-03-25 10:00:00')");
  // The first period ends on 30 April and still counts the 20.00 entered that day at 18:00, so the
  // end date covers its whole day. The second leaves out the 5th and the 25th and keeps only the
  // 50.00 of the 15th, which also drops person 15.
  const struct {
    TDateTime inicio, fim;
    std::vector<std::string> linhas;
  } casos[] = {
      {EncodeDate(2024, 3, 1),
       EncodeDate(2024, 4, 30),
       {"OCC|1|032024|13|100.00|50.00", "OCC|1|042024|13|30.00|20.00", "OCC|1|032024|15|0.00|40.00"}},
      {EncodeDate(2024, 3, 10), EncodeDate(2024, 3, 20), {"OCC|1|032024|13|0.00|50.00"}},
  };
  for (const auto& c : casos) {
    const auto occ = Gerar<fortes::TOCC>(c.inicio, c.fim);
    EXPECT_EQ(occ->Linhas(), c.linhas);
  }
}

}  // namespace
}  // namespace fortestest
