/*
 * Saves, reloads, cancels and reopens sales through TVendaBlo on a real schema, and checks the
 * stored rows with plain SQL. The store works on one record, Registro(): a test fills it, Gravar
 * writes it with its items and sets its key, and SelectVenda reads a stored sale back into that
 * same object. Whether a save inserts or updates depends on that order, since only a sale loaded
 * with SelectVenda is updated in place. Saving leaves the commit to the caller, and a failed write
 * comes back in the TReturnBoolean instead of being thrown.
 */
#include "sale/venda_blo.h"

#include <gtest/gtest.h>

#include <memory>

#include "base/scripted_dialogs.h"
#include "platform/db/query.h"
#include "platform/rtl/exception.h"
#include "support/schema_db_test.h"

namespace {

class SaleStore : public testsupport::SchemaDbTest {
 protected:
  void SetUp() override {
    SchemaDbTest::SetUp();
    if (HasFatalFailure()) return;
    // A fixed clock lets the tests expect an exact date and time for a sale, as the store stamps
    // them itself on saving.
    SetNowSource([] { return EncodeDateTime(2024, 6, 10, 14, 30, 15); });
  }
  std::string Valor(const std::string& sql) { return Valor(Conn(), sql); }
  // A missing row and a NULL give different markers, so a test can tell them apart. Passing
  // another connection shows what is visible outside the current transaction.
  static std::string Valor(db::TConnection& c, const std::string& sql) {
    db::TQuery q(c, sql);
    q.Open();
    return q.Eof() ? "<none>" : q.IsNull(0) ? "<null>" : q.Field(0).AsString();
  }
  // An idItem of 0 asks the store to number the item, and any other value is kept. The name holds
  // a quote, a backslash and a percent sign, so each save also tests that texts reach the database
  // unchanged.
  static TItemVendaDto* Item(TVendaDto& v, int32_t idItem, const char* valUn, const char* tipo = "P") {
    auto* i = new TItemVendaDto();
    i->IdItem = idItem;
    i->IdProduto = 500 + idItem;
    i->Nome = "ITEM 'X' \\ 5%";
    i->Qtde = Currency(2);
    i->ValUn = Currency::Parse(valUn);
    i->Tipo = tipo;
    i->Un = "UN";
    v.Itens.Add(i);
    return i;
  }
  // The ASSERT ends only this helper, so a test goes on after a failed save and its next checks
  // fail too.
  static void Gravar(TVendaBlo& blo) {
    TReturnBoolean r;
    blo.Gravar(r);
    ASSERT_FALSE(r.HasError) << r.Mensage;
    EXPECT_TRUE(r.Value);
  }

  // Declared before the scope that refers to it. Members are destroyed in reverse order, so the
  // scope ends while the dialogs still exist.
  TScriptedDialogs dialogs;
  TDialogProviderScope scope{dialogs};
};

// svTodos is both the meaning of the empty code and the answer for an unknown one, so a caller
// cannot tell the two apart from the result.
TEST_F(SaleStore, StatusCodesMapBothWays) {
  const struct {
    TStatusVenda status;
    const char* codigo;
  } casos[] = {{svTodos, ""},          {svDisponivel, "D"}, {svInativa, "I"},    {svMontando, "M"}, {svAberta, "A"},
               {svCancelada, "C"},     {svFinalizada, "F"}, {svTransferida, "T"}, {svEmitidoNF, "N"},
               {svAfericao, "1"},      {svVerificada, "V"}, {svEntregar, "E"},   {svReservado, "R"},
               {svPendente, "P"}};
  for (const auto& c : casos) {
    EXPECT_EQ(CodigoStatusVenda(c.status), c.codigo);
    EXPECT_EQ(StatusVendaDoCodigo(c.codigo), c.status) << c.codigo;
  }
  EXPECT_EQ(StatusVendaDoCodigo("f"), svTodos) << "case-sensitive";
  EXPECT_EQ(StatusVendaDoCodigo("Z"), svTodos) << "outside the table";
}

TEST_F(SaleStore, GravarThenSelectVendaRestoresTheSale) {
  Exec("INSERT INTO pessoas (idPessoa, razaoSocial, cpfCnpj) VALUES (7, 'VENDEDOR', '')");
  TVendaBlo blo(Conn());
  TVendaDto& v = *blo.Registro();
  v.Cliente->Razaosocial = "CONSUMIDOR O'HARA";
  v.Cliente->Cpfcnpj = "12345678909";
  v.Vendedor->SetIdpessoa(7);
  v.Obs = "obs 'a' \\ 100%";
  v.Status = svFinalizada;
  v.Frete = Currency::Parse("3.5");
  v.VJuros = Currency::Parse("1.25");
  v.QtdeParcelas = 3;
  v.Intervalo = "30\\60\\90";
  v.Prazo = 15;
  v.VTroco = Currency::Parse("0.5");
  v.PlacaVeiculo = "ABC1D23";
  // Two items with the same price but different types. Both are stored as 1.2345, but on reading
  // the 'P' item is rounded to 1.23 while the 'C' item keeps its four decimals.
  Item(v, 0, "1.2345", "P");
  Item(v, 0, "1.2345", "C");
  Gravar(blo);
  const int64_t id = v.IdVenda;
  ASSERT_GT(id, 0);
  EXPECT_EQ(Valor("SELECT CONCAT_WS('|', IFNULL(idCliente, '<null>'), razaoSocial, cpfCnpj, idVendedor, status, "
                  "dtVenda, hrVenda, IFNULL(idPlanoVenda, '<null>'), IFNULL(envioScanntech, '<null>')) FROM vendas"),
            "<null>|CONSUMIDOR O'HARA|12345678909|7|F|2024-06-10|14:30:15|<null>|<null>");
  EXPECT_EQ(Valor("SELECT GROUP_CONCAT(CONCAT(idItem, '=', valUn) ORDER BY idItem) FROM itens_vendas"),
            "1=1.2345,2=1.2345");
  // A second connection sees no sale, so Gravar has not committed and the caller still decides
  // between commit and rollback.
  EXPECT_EQ(Valor(*Connect(), "SELECT COUNT(*) FROM vendas"), "0") << "nothing committed";

  // The delivery marketplace's columns are written by its own client; the store only reads them.
  Exec("UPDATE vendas SET correlationId = 'abc-123', tpDeliveryWeb = 2");
  blo.Clear();
  EXPECT_EQ(blo.Registro()->Cliente->Razaosocial, "");
  TVendaDto* lida = blo.SelectVenda(id);
  ASSERT_EQ(lida, blo.Registro());
  EXPECT_FALSE(blo.NewVenda);
  EXPECT_EQ(lida->IdVenda, id);
  EXPECT_EQ(lida->Cliente->Idpessoa(), 0);
  EXPECT_EQ(lida->Cliente->Razaosocial, "CONSUMIDOR O'HARA");
  EXPECT_EQ(lida->Cliente->Cpfcnpj, "12345678909");
  EXPECT_EQ(lida->Vendedor->Idpessoa(), 7);
  EXPECT_EQ(lida->Vendedor->Razaosocial, "VENDEDOR");
  EXPECT_EQ(lida->Obs, "obs 'a' \\ 100%");
  EXPECT_EQ(lida->Status, svFinalizada);
  EXPECT_EQ(lida->Frete, Currency::Parse("3.5"));
  EXPECT_EQ(lida->VJuros, Currency::Parse("1.25"));
  EXPECT_EQ(lida->QtdeParcelas, 3);
  EXPECT_EQ(lida->Intervalo, "30\\60\\90");
  EXPECT_EQ(lida->CorrelationId, "abc-123");
  EXPECT_EQ(lida->TpDeliveryWeb, 2);
  EXPECT_EQ(lida->Prazo, 15);
  EXPECT_EQ(lida->VTroco, Currency::Parse("0.5"));
  EXPECT_EQ(lida->PlacaVeiculo, "ABC1D23");
  EXPECT_EQ(lida->DtVenda, EncodeDate(2024, 6, 10));
  EXPECT_EQ(lida->HrVenda, EncodeTime(14, 30, 15));
  // The sale was stored without a plan, yet the object is there with id 0, so callers can read its
  // fields without testing the pointer.
  ASSERT_NE(lida->PlanoVenda, nullptr);
  EXPECT_EQ(lida->PlanoVenda->IdPlanoVenda, 0);
  ASSERT_EQ(lida->Itens.Count(), 2);
  EXPECT_EQ(lida->Itens[0]->ValUn, Currency::Parse("1.23")) << "to the cent";
  EXPECT_EQ(lida->Itens[1]->ValUn, Currency::Parse("1.2345")) << "fuel as stored";
  EXPECT_EQ(lida->Itens[0]->Nome, "ITEM 'X' \\ 5%");
  EXPECT_EQ(lida->Itens[0]->IdProduto, 500);
  EXPECT_EQ(lida->Itens[1]->IdItem, 2);

  // A NULL tpDeliveryWeb becomes -1, which keeps it apart from a stored 0, and an empty status
  // reads as svTodos.
  Exec("UPDATE vendas SET tpDeliveryWeb = NULL, status = ''");
  blo.SelectVenda(id);
  EXPECT_EQ(blo.Registro()->TpDeliveryWeb, -1);
  EXPECT_EQ(blo.Registro()->Status, svTodos);
}

TEST_F(SaleStore, ANewSaleStillCarryingAKeyCancelsThatRowFirst) {
  Exec("INSERT INTO vendas (idVenda, status) VALUES (17, 'A')");
  TVendaBlo blo(Conn());
  blo.Registro()->IdVenda = 17;
  Gravar(blo);
  const int64_t primeiro = blo.Registro()->IdVenda;
  EXPECT_NE(primeiro, 17);
  EXPECT_EQ(Valor("SELECT status FROM vendas WHERE idVenda = 17"), "C");
  // The record was saved but not loaded again, so it still counts as new. This second save cancels
  // the row it has just written and inserts another, which makes three rows with sale 17.
  Gravar(blo);
  EXPECT_NE(blo.Registro()->IdVenda, primeiro);
  EXPECT_EQ(Valor("SELECT status FROM vendas WHERE idVenda = " + std::to_string(primeiro)), "C");
  EXPECT_EQ(Valor("SELECT COUNT(*) FROM vendas"), "3");
}

TEST_F(SaleStore, ItemsAreUpdatedInsertedAndDeletedByTheirNumbers) {
  TVendaBlo blo(Conn());
  TVendaDto& v = *blo.Registro();
  Item(v, 1, "1");
  Item(v, 2, "2");
  Item(v, 5, "5");
  Item(v, 3, "3");
  Gravar(blo);
  const int64_t id = v.IdVenda;
  ASSERT_NE(blo.SelectVenda(id), nullptr);
  ASSERT_EQ(v.Itens.Count(), 4);
  // Read back in item order: 1, 2, 3, 5. Item 3 goes, 1 and 2 stay stored but leave the record.
  v.Itens.Delete(2);
  // Taking an item out of the list does not delete its row; its number must also be in
  // DeleteItems. Items 1 and 2 leave the list below without being named there, and they stay
  // stored.
  v.DeleteItems = {3};
  v.Itens[2]->ValUn = Currency(55);  // item 5
  v.Itens.Delete(1);
  v.Itens.Delete(0);
  // Items numbered 0 get the next number after the highest so far: 5 is followed by 6 and 7, then
  // 9 is given outright, so the last becomes 10.
  Item(v, 0, "6");
  Item(v, 0, "7");
  Item(v, 9, "9");
  Item(v, 0, "10");
  Gravar(blo);
  EXPECT_EQ(Valor("SELECT GROUP_CONCAT(CONCAT(idItem, '=', FLOOR(valUn)) ORDER BY idItem) FROM itens_vendas"),
            "1=1,2=2,5=55,6=6,7=7,9=9,10=10");
  EXPECT_EQ(Valor("SELECT COUNT(DISTINCT idVendaItem) FROM itens_vendas"), "7");
}

TEST_F(SaleStore, SelectVendaRefusalsAndAMissingSale) {
  TVendaBlo blo(Conn());
  blo.Registro()->Obs = "mantida";
  // A negative id is an error of the caller and throws. Id 0 is only a sale that does not exist: a
  // message is shown, nullptr is returned and the record keeps what it held.
  try {
    blo.SelectVenda(-1);
    FAIL() << "accepted";
  } catch (const EParamError& e) {
    EXPECT_EQ(e.Message(), "A ID da venda deve ser maior ou igual a zero.");
  }
  EXPECT_EQ(blo.SelectVenda(0), nullptr);
  ASSERT_EQ(dialogs.CallsOf(TDialogCallKind::Mensagem).size(), 1u);
  EXPECT_EQ(dialogs.Last().Texto, "Venda não encontrada");
  EXPECT_EQ(dialogs.Last().Titulo, "Selecionar Venda");
  EXPECT_EQ(dialogs.Last().Flags, 64);
  EXPECT_EQ(blo.Registro()->Obs, "mantida");
  EXPECT_TRUE(blo.NewVenda);
  EXPECT_NO_THROW(blo.AtualizarPgAntecipado());
}

TEST_F(SaleStore, CancelAndReopenChangeOnlyTheirRows) {
  Exec("INSERT INTO vendas (idVenda, status) VALUES (20, 'F'), (21, 'F'), (22, 'F')");
  Exec("INSERT INTO movimentacao (idMovimentacao, dtMovimentacao, dtEmissao, idVenda) VALUES "
       "(900, '2024-06-10', '2024-06-10', 21)");
  Exec("INSERT INTO contas (idConta, idCaixa, codTipoPg, tpOrigem, idOrigem) VALUES (1, 1, '01', 'MOV', 900), "
       "(2, 1, '01', 'DNF', 900), (3, 1, '01', 'MOV', 901)");
  TVendaBlo blo(Conn());
  // Neither call names a sale, as the record has no key and 0 is no movement. No row may change,
  // or a blank record could cancel sales at large.
  blo.Cancelar();
  blo.Cancelar(0);
  EXPECT_EQ(Valor("SELECT GROUP_CONCAT(status ORDER BY idVenda) FROM vendas"), "F,F,F");
  // The argument is a movement's id, not a sale's: movement 900 belongs to sale 21, so that one is
  // cancelled. Without an argument the sale in the record is used.
  blo.Cancelar(900);
  EXPECT_EQ(Valor("SELECT GROUP_CONCAT(status ORDER BY idVenda) FROM vendas"), "F,C,F");
  blo.Registro()->IdVenda = 20;
  blo.Cancelar();
  EXPECT_EQ(Valor("SELECT GROUP_CONCAT(status ORDER BY idVenda) FROM vendas"), "C,C,F");
  blo.Registro()->IdVenda = 22;
  // Reopening sets the sale to 'P' and hands the movement's accounts back to it. Only account 1
  // matches both 'MOV' and 900; account 2 has another origin type and account 3 another movement,
  // so both stay as they were.
  blo.ReabrirMobile(900);
  EXPECT_EQ(Valor("SELECT status FROM vendas WHERE idVenda = 22"), "P");
  EXPECT_EQ(Valor("SELECT GROUP_CONCAT(CONCAT(idConta, tpOrigem, idOrigem) ORDER BY idConta) FROM contas"),
            "1VEN22,2DNF900,3MOV901");
}

TEST_F(SaleStore, AFailedWriteReportsTheClassNameAndTheText) {
  // Without the items table the save fails while writing the item. The caller gets the exception's
  // class name first, then a carriage return and the database's text.
  Exec("DROP TABLE itens_vendas");
  TVendaBlo blo(Conn());
  Item(*blo.Registro(), 0, "1");
  TReturnBoolean r;
  blo.Gravar(r);
  EXPECT_TRUE(r.HasError);
  EXPECT_EQ(r.Mensage.rfind("EDatabaseError\r", 0), 0u) << r.Mensage;
}

}  // namespace
