/*
 * Runs the business objects for movements, items and products against a real schema and checks
 * which rows their selections return, how joined columns arrive, and what happens when a read or
 * delete fails. Each test writes rows through the registry_rows helpers or plain SQL, calls a
 * business object on the same connection and reads the result structure: HasError, Mensage and
 * Value. A list or record in Value belongs to the caller, so the tests put it in a unique_ptr. The
 * fixture supplies one group, one product and one operator that the rows refer to.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "entities/blo_item.h"
#include "entities/blo_movimentacao.h"
#include "entities/blo_produtos.h"
#include "platform/rtl/datetime.h"
#include "registry_rows.h"
#include "support/schema_db_test.h"

namespace {

using namespace dto_movimentacao;
using blo_item::TItensBlo;
using blo_item::TItensDto;
using blo_movimentacao::TFiltroMovimentacao;
using blo_movimentacao::TMovimentacaoBlo;
using blo_produtos::TProdutosBlo;
using registry_rows::TMov;

// The key is a pointer to a member that is itself a pointer to a field object, hence the double
// step to reach the value. A null list gives an empty vector, so a failed selection compares as no
// rows instead of crashing.
template <class T>
std::vector<int64_t> Ids(const TObjLstDto<T>* lista, TInt64Field* T::*key) {
  std::vector<int64_t> ids;
  if (lista)
    for (const T* dto : *lista) ids.push_back((dto->*key)->Value());
  return ids;
}

// Shared rows for the tests below: group 901, product 5010 in that group, and operator 907. Ids
// such as operator 99 or product 5011 are absent unless a test adds them.
class NewerLayerTest : public testsupport::SchemaDbTest {
 protected:
  void SetUp() override {
    SchemaDbTest::SetUp();
    // A fatal assertion in the base SetUp only leaves that function, so without this check the
    // inserts would go on with a setup that had failed.
    if (HasFatalFailure()) return;
    registry_rows::Grupo(Conn(), 901, "Bebidas");
    registry_rows::Produto(Conn(), 5010, 901, "Refrigerante", "LT");
    Exec("INSERT INTO acesso_operadores (idOperador, nomeExibicao) VALUES (907, 'Maria')");
  }

  // Takes ownership of the list before checking for an error, so it is released on every path, and
  // reduces it to the ids in the order the selection returned them.
  std::vector<int64_t> Selecionar(const TFiltroMovimentacao& filtro) {
    TMovimentacaoBlo blo(Conn());
    auto r = blo.Select(filtro);
    std::unique_ptr<TObjLstDto<TMovimentacaoDto>> lista(r.Value);
    EXPECT_FALSE(r.HasError) << r.Mensage;
    return Ids(lista.get(), &TMovimentacaoDto::IdMovimentacao);
  }
};

// The fixed codes match what the Movimentacao helper writes when a test names only id and date, so
// such a row is found by this filter and a test need only spell out what should differ.
TFiltroMovimentacao Filtro(TDateTime inicio, TDateTime fim, TTipoNota tipo = TTipoNota::NFe) {
  TFiltroMovimentacao f;
  f.DtInicio = inicio;
  f.DtFim = fim;
  f.Finalidade = TFinNFe::Normal;
  f.Modo = TModoMov::Saida;
  f.Situacao = TSituacaoMov::Emitida;
  f.Tipo = tipo;
  return f;
}

// Rows 1 to 3 differ in the day alone. Rows 4 to 7 share the day of row 2 but each departs from it
// in a single code: status, mode, purpose or note type. Dropping any one condition from the
// selection would therefore let a known extra id through.
TEST_F(NewerLayerTest, SelectTakesTheDaysOfThePeriodAndEveryCode) {
  registry_rows::Movimentacao(Conn(), {.id = 1, .data = "2024-03-09"});
  registry_rows::Movimentacao(Conn(), {.id = 2, .data = "2024-03-10"});
  registry_rows::Movimentacao(Conn(), {.id = 3, .data = "2024-03-11"});
  registry_rows::Movimentacao(Conn(), {.id = 4, .data = "2024-03-10", .stMov = "C"});
  registry_rows::Movimentacao(Conn(), {.id = 5, .data = "2024-03-10", .modoMov = "E"});
  registry_rows::Movimentacao(Conn(), {.id = 6, .data = "2024-03-10", .finNFe = 4});
  registry_rows::Movimentacao(Conn(), {.id = 7, .data = "2024-03-10", .tpNota = "NFCe"});

  const TDateTime d9 = EncodeDate(2024, 3, 9), d10 = EncodeDate(2024, 3, 10), d11 = EncodeDate(2024, 3, 11);
  struct Caso {
    TDateTime inicio, fim;
    std::vector<int64_t> ids;
  };
  // Both end days count. In the second case the start lies at 18:00 and the end at 06:00 of the
  // same day; compared with their times they would enclose nothing, yet row 2 must be found. A
  // period whose end day precedes its start gives an empty list, neither an error nor a swap.
  for (const Caso& c : std::vector<Caso>{{d10, d10, {2}},
                                         {d10 + 0.75, d10 + 0.25, {2}},  // time of day is left out
                                         {d9, d11, {1, 2, 3}},
                                         {d11, d9, {}}}) {
    EXPECT_EQ(Selecionar(Filtro(c.inicio, c.fim)), c.ids) << c.inicio << " " << c.fim;
  }
}

// The text in the table is the enumeration's code, not its name: NFVC looks for NVC, so row 1
// matches and row 2, which literally holds NFVC, does not.
TEST_F(NewerLayerTest, SelectComparesEachEnumerationWithItsStoredCode) {
  registry_rows::Movimentacao(Conn(), {.id = 1, .tpNota = "NVC"});
  registry_rows::Movimentacao(Conn(), {.id = 2, .tpNota = "NFVC"});
  registry_rows::Movimentacao(Conn(), {.id = 3, .stMov = "M", .tpNota = "-", .modoMov = "-", .finNFe = 0});
  registry_rows::Movimentacao(Conn(), {.id = 4, .stMov = "R", .tpNota = "TRA", .modoMov = "E", .finNFe = 3});
  const TDateTime d = EncodeDate(2024, 3, 10);
  EXPECT_EQ(Selecionar(Filtro(d, d, TTipoNota::NFVC)), std::vector<int64_t>{1});

  // Sem is a value to be matched, not a way to switch a condition off. It looks for the dash in
  // type and mode and for 0 in the purpose, which only row 3 holds.
  TFiltroMovimentacao sem = Filtro(d, d, TTipoNota::Sem);
  sem.Finalidade = TFinNFe::Sem;
  sem.Modo = TModoMov::Sem;
  sem.Situacao = TSituacaoMov::Montando;
  EXPECT_EQ(Selecionar(sem), std::vector<int64_t>{3});

  // Row 4 covers a further code of each enumeration: Trans is TRA, Ajuste is 3, Entrada is E and
  // Rasurada is R.
  TFiltroMovimentacao outro = Filtro(d, d, TTipoNota::Trans);
  outro.Finalidade = TFinNFe::Ajuste;
  outro.Modo = TModoMov::Entrada;
  outro.Situacao = TSituacaoMov::Rasurada;
  EXPECT_EQ(Selecionar(outro), std::vector<int64_t>{4});
}

// The operator name comes from an outer join. A movement whose operator does not exist must still
// be listed, with its stored operator id intact and an empty name.
TEST_F(NewerLayerTest, MovementCarriesItsOperatorNameAndSurvivesAMissingOperator) {
  registry_rows::Movimentacao(Conn(), {.id = 1, .idOperador = 907});
  registry_rows::Movimentacao(Conn(), {.id = 2, .idOperador = 99});
  TMovimentacaoBlo blo(Conn());
  auto r = blo.SelectAll();
  std::unique_ptr<TObjLstDto<TMovimentacaoDto>> lista(r.Value);
  ASSERT_FALSE(r.HasError) << r.Mensage;
  ASSERT_EQ(lista->Count(), 2);
  // The selection promises no order here, so the two records are told apart by id before they are
  // checked.
  const TMovimentacaoDto* com = lista->Items(0)->IdMovimentacao->Value() == 1 ? lista->Items(0) : lista->Items(1);
  const TMovimentacaoDto* sem = com == lista->Items(0) ? lista->Items(1) : lista->Items(0);
  EXPECT_EQ(com->NomeOperador->Value(), "Maria");
  EXPECT_EQ(com->IdOperador->Value(), 907);
  EXPECT_EQ(sem->NomeOperador->Value(), "");
  EXPECT_EQ(sem->IdOperador->Value(), 99);
  EXPECT_EQ(com->State(), TState::Ready);
}

// Sale 100 has only a movement being assembled, 101 only a cancelled one, 103 two emitted ones and
// 999 none. All four give the same message and a null Value. Sale 102 passes because its cancelled
// movement is not counted, which leaves exactly one.
TEST_F(NewerLayerTest, SelectByIdVendaWantsExactlyOneEmittedMovement) {
  registry_rows::Movimentacao(Conn(), {.id = 1, .idVenda = 100, .stMov = "M"});
  registry_rows::Movimentacao(Conn(), {.id = 2, .idVenda = 101, .stMov = "C"});
  registry_rows::Movimentacao(Conn(), {.id = 3, .idVenda = 102, .stMov = "E"});
  registry_rows::Movimentacao(Conn(), {.id = 4, .idVenda = 102, .stMov = "C"});
  registry_rows::Movimentacao(Conn(), {.id = 5, .idVenda = 103, .stMov = "E"});
  registry_rows::Movimentacao(Conn(), {.id = 6, .idVenda = 103, .stMov = "E"});
  const std::string diverge = "A quantidade de registros de movimentacao encontrada diverge de um.";
  TMovimentacaoBlo blo(Conn());
  for (int64_t venda : {100, 101, 103, 999}) {
    auto r = blo.SelectByIdVenda(venda);
    EXPECT_TRUE(r.HasError) << venda;
    EXPECT_EQ(r.Value, nullptr) << venda;
    EXPECT_EQ(r.Mensage, diverge) << venda;
  }
  auto r = blo.SelectByIdVenda(102);
  ASSERT_FALSE(r.HasError) << r.Mensage;
  std::unique_ptr<TMovimentacaoDto> mov(r.Value);  // the caller's
  EXPECT_EQ(mov->IdMovimentacao->Value(), 3);
  EXPECT_EQ(mov->StMov->Value(), "E");
}

// Dropping a selected column makes the query itself fail. The caller must get the database's text,
// which names the column, and not the message about the number of rows, which would hide the real
// cause.
TEST_F(NewerLayerTest, AFailedReadPassesItsMessageThrough) {
  Exec("ALTER TABLE movimentacao DROP COLUMN tpIntermedio");
  TMovimentacaoBlo blo(Conn());
  auto r = blo.SelectByIdVenda(1);
  EXPECT_TRUE(r.HasError);
  EXPECT_EQ(r.Value, nullptr);
  EXPECT_NE(r.Mensage.find("tpIntermedio"), std::string::npos) << r.Mensage;
  EXPECT_EQ(r.Mensage.find("diverge"), std::string::npos) << r.Mensage;
}

TEST_F(NewerLayerTest, DeleteByMovimentacaoRemovesTheMovementAndItsItems) {
  registry_rows::Movimentacao(Conn(), {.id = 1});
  registry_rows::Movimentacao(Conn(), {.id = 2});
  registry_rows::Item(Conn(), 1, 1, 5010);
  TMovimentacaoBlo blo(Conn());
  // The second id has no row. Deleting nothing counts as success with an empty message, so callers
  // cannot tell from the result whether something was removed.
  for (int64_t id : {int64_t{1}, int64_t{12345}}) {
    auto r = blo.DeleteByMovimentacao(id);
    EXPECT_FALSE(r.HasError) << id << " " << r.Mensage;
    EXPECT_TRUE(r.Value) << id;
    EXPECT_EQ(r.Mensage, "");
  }
  // Movement 2 remains, so the delete was limited to the given id, and the item of movement 1 went
  // with its movement.
  EXPECT_EQ(registry_rows::Contar(Conn(), "SELECT COUNT(*) FROM movimentacao"), 1);
  EXPECT_EQ(registry_rows::Contar(Conn(), "SELECT COUNT(*) FROM itens"), 0);
}

TEST_F(NewerLayerTest, AFailedDeleteReportsTheDatabaseText) {
  // The tables that hold details of a movement go first, because a foreign key still pointing at
  // movimentacao would make the database refuse to drop it.
  Exec("DROP TABLE notas_referenciadas");
  Exec("DROP TABLE IF EXISTS itens_grade, itens_composicao, itens");
  Exec("DROP TABLE movimentacao");
  TMovimentacaoBlo blo(Conn());
  auto r = blo.DeleteByMovimentacao(1);
  EXPECT_TRUE(r.HasError);
  EXPECT_FALSE(r.Value);
  EXPECT_NE(r.Mensage.find("movimentacao"), std::string::npos) << r.Mensage;
}

// Writes a record with Post and fetches it again by its sale. The operator name is never set on
// the way in; it appears on reading because the selection joins it through operator 907.
TEST_F(NewerLayerTest, AMovementWrittenThroughTheBusinessObjectReadsBackTheSame) {
  auto dto = std::make_unique<TMovimentacaoDto>();
  dto->DtMovimentacao->SetValue(EncodeDate(2024, 5, 2));
  dto->DtEmissao->SetValue(EncodeDate(2024, 5, 2));
  dto->HrMovimentacao->SetValue(EncodeTime(13, 45, 10, 0));
  dto->IdVenda->SetValue(55);
  dto->StMov->SetValue("E");
  dto->TpNota->SetValue("NFCe");
  dto->ModoMov->SetValue("S");
  dto->Emial->SetValue("cliente@exemplo.com.br");
  dto->RNTC->SetValue("RNTC1");
  dto->UFDesemb->SetValue("SP");
  dto->TotalLiquido->SetValue(Currency::Parse("123.45"));
  dto->IdOperador->SetValue(907);
  TMovimentacaoBlo blo(Conn());
  // The business object only borrows the record, which stays with the unique_ptr. As the record is
  // declared first, it also outlives the business object.
  blo.SetDto(dto.get());
  auto w = blo.Post();
  ASSERT_FALSE(w.HasError) << w.Mensage;
  // Post writes the generated key back into the record it was given, and the comparison after
  // reading relies on it.
  ASSERT_GT(dto->IdMovimentacao->Value(), 0);

  auto r = blo.SelectByIdVenda(55);
  ASSERT_FALSE(r.HasError) << r.Mensage;
  std::unique_ptr<TMovimentacaoDto> lido(r.Value);
  EXPECT_EQ(lido->IdMovimentacao->Value(), dto->IdMovimentacao->Value());
  EXPECT_EQ(lido->DtMovimentacao->Value(), EncodeDate(2024, 5, 2));
  // A time is a fraction of a day in floating point, so it is compared with a tolerance. 1e-9 of a
  // day is about 0.09 milliseconds, far below the one-second resolution used here.
  EXPECT_NEAR(lido->HrMovimentacao->Value(), EncodeTime(13, 45, 10, 0), 1e-9);
  EXPECT_EQ(lido->TpNota->Value(), "NFCe");
  EXPECT_EQ(lido->Emial->Value(), "cliente@exemplo.com.br");
  EXPECT_EQ(lido->RNTC->Value(), "RNTC1");
  EXPECT_EQ(lido->UFDesemb->Value(), "SP");
  EXPECT_EQ(lido->TotalLiquido->Value(), Currency::Parse("123.45"));
  EXPECT_EQ(lido->NomeOperador->Value(), "Maria");
}

// Items are joined to their product with an inner join, the opposite of the operator case: if the
// product is gone, the item drops out of every selection here although its row is still in the
// table.
TEST_F(NewerLayerTest, ItemsCarryTheirProductAndAreLostWithIt) {
  registry_rows::Produto(Conn(), 5011, 901, "Suco", "CX");
  registry_rows::Movimentacao(Conn(), {.id = 1});
  registry_rows::Item(Conn(), 1, 1, 5010, "2.5");
  registry_rows::Item(Conn(), 1, 2, 5011);
  TItensBlo blo(Conn());
  ASSERT_NE(blo.Registro(), nullptr);  // the empty record it starts with

  auto lista = blo.SelectByMovimentacao(1);
  std::unique_ptr<TObjLstDto<TItensDto>> itens(lista.Value);
  ASSERT_FALSE(lista.HasError) << lista.Mensage;
  ASSERT_EQ(itens->Count(), 2);

  auto r = blo.SelectByIdItem(1, 1);
  ASSERT_FALSE(r.HasError) << r.Mensage;
  std::unique_ptr<TItensDto> item(r.Value);
  EXPECT_EQ(item->Nome->Value(), "Refrigerante");
  EXPECT_EQ(item->Un->Value(), "LT");
  EXPECT_EQ(item->Qtde->Value(), Currency::Parse("2.5"));
  EXPECT_EQ(item->IdProduto->Value(), 5010);

  // The key checks are off just long enough to delete a product that an item still refers to, and
  // are switched on again at once because the setting lasts for the connection.
  Exec("SET FOREIGN_KEY_CHECKS = 0");
  Exec("DELETE FROM produtos WHERE idProduto = 5011");
  Exec("SET FOREIGN_KEY_CHECKS = 1");
  auto semProduto = blo.SelectByIdItem(1, 2);
  // The row of item 2 still exists, but the join yields nothing, so the lookup reports a count
  // different from one.
  EXPECT_TRUE(semProduto.HasError);
  EXPECT_EQ(semProduto.Mensage, "A quantidade de registros de itens encontrada diverge de um.");
  auto restantes = blo.SelectByMovimentacao(1);
  std::unique_ptr<TObjLstDto<TItensDto>> restantesLista(restantes.Value);
  EXPECT_EQ(Ids(restantesLista.get(), &TItensDto::IdProduto), std::vector<int64_t>{5010});
  blo.FreeAndNilRegister();
}

// Both joins of the product selection are inner. Product 5011 has a group but no stock row, so
// just 5010 comes back.
TEST_F(NewerLayerTest, ProductSelectionBringsStockAndGroupAndNeedsBoth) {
  registry_rows::Produto(Conn(), 5011, 901, "Suco");
  // Insert-or-update and the plain DELETE after it give the wanted state whether or not the
  // product helper already created stock rows.
  Exec("INSERT INTO produtos_estoque (idProduto, estoque) VALUES (5010, 12.345) "
                        "ON DUPLICATE KEY UPDATE estoque = 12.345");
  Exec("DELETE FROM produtos_estoque WHERE idProduto = 5011");
  TProdutosBlo blo(Conn());
  auto r = blo.SelectAll();
  std::unique_ptr<TObjLstDto<TProdutosDto>> lista(r.Value);
  ASSERT_FALSE(r.HasError) << r.Mensage;
  ASSERT_EQ(lista->Count(), 1);
  EXPECT_EQ(lista->First()->IdProduto->Value(), 5010);
  EXPECT_EQ(lista->First()->EstoqueTotal->Value(), Currency::Parse("12.345"));
  EXPECT_EQ(lista->First()->NomeGrupoProduto->Value(), "Bebidas");
}

}  // namespace
