/*
 * Checks the shape of the same records and business objects without a server: the published fields
 * and their order, the stored codes of the enumerations, the text of the default selections, and
 * who frees an item. A connection object is needed to construct the business objects but is never
 * opened. Positions and counts are fixed numbers here, so adding, removing or moving a column
 * means changing them along with the record.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "entities/blo_item.h"
#include "entities/blo_movimentacao.h"
#include "entities/blo_produtos.h"
#include "platform/db/connection.h"

namespace {

using namespace dto_movimentacao;
using dto_item::TItensDto;

// The totals include joined fields: 83 for the movement with one ForeignField, 97 for the item
// with two. That leaves 82 and 95 columns of their own, the numbers the selection test counts on.
TEST(NewerRecordsTest, EveryColumnInTableOrderWithTheKeysAndForeignFields) {
  TMovimentacaoDto mov;
  TItensDto item;
  ASSERT_EQ(mov.PublishedFields().size(), 83u);
  ASSERT_EQ(item.PublishedFields().size(), 97u);
  struct Caso {
    // A reference rather than a copy, so the cases look at the two records above, which outlive
    // the table.
    const TDto& dto;
    size_t posicao;
    const char *propriedade, *coluna;
    TKeyField chave;
  };
  for (const Caso& c : std::vector<Caso>{{mov, 0, "IdMovimentacao", "idMovimentacao", TKeyField::AutoInc},
                                         {mov, 29, "Emial", "emial", TKeyField::Normal},
                                         {mov, 70, "RNTC", "rNTC", TKeyField::Normal},
                                         {mov, 72, "NomeOperador", "NomeOperador", TKeyField::ForeignField},
                                         {mov, 82, "TpIntermedio", "tpIntermedio", TKeyField::Normal},
                                         {item, 0, "IdMovimentacaoItem", "idMovimentacaoItem", TKeyField::AutoInc},
                                         {item, 6, "Nome", "nome", TKeyField::ForeignField},
                                         {item, 7, "Un", "un", TKeyField::ForeignField},
                                         {item, 61, "Veic_chassi", "veic_chassi", TKeyField::Normal},
                                         {item, 96, "QtdeDevolvida", "qtdeDevolvida", TKeyField::Normal}}) {
    // The position is an index into the published list, so a field inserted in the middle shifts
    // the later ones and shows up here as a wrong name.
    const TPublishedField& f = c.dto.PublishedFields()[c.posicao];
    EXPECT_EQ(f.Name, c.propriedade) << c.posicao;
    EXPECT_EQ(f.Field->FieldName(), c.coluna) << c.posicao;
    EXPECT_EQ(f.Field->KeyField(), c.chave) << c.posicao;
  }
  EXPECT_EQ(mov.StMov->Value(), "M");
  EXPECT_EQ(mov.StMov->MaxSize(), 3);
  EXPECT_EQ(mov.StMov->DisplayField(), "Situação");
  EXPECT_EQ(mov.NomeOperador->MaxSize(), 30);
  EXPECT_EQ(item.Qtde->QtdeDecimals(), 2);
  EXPECT_EQ(item.Nome->MaxSize(), 50);
}

TEST(NewerRecordsTest, StoredCodesOfTheEnumerations) {
  EXPECT_EQ(ModoMovToStr(TModoMov::Sem), "-");
  EXPECT_EQ(ModoMovToStr(TModoMov::Saida), "S");
  EXPECT_EQ(SituacaoMovToStr(TSituacaoMov::Rasurada), "R");
  const std::vector<std::string> tipos{"-",   "AJU", "AVA", "CF",  "CMP", "CNF", "NF1", "NFe",
                                       "NVC", "SUC", "TRA", "VB",  "PRO", "NFCe", "CFe"};
  // The loop index is cast straight to the enumeration, so its values must run from 0 to 14
  // without gaps in this order; 8, for example, must give NVC. A new type inserted in the middle
  // would shift the codes after it.
  for (size_t i = 0; i < tipos.size(); ++i)
    EXPECT_EQ(TipoNotaToStr(static_cast<TTipoNota>(i)), tipos[i]) << i;
}

// Only the start and the end of each selection are spelled out. The start holds the joined columns
// before the table's own, the end holds the FROM line and the joins, including the last column's
// missing comma where it is listed.
TEST(NewerRecordsTest, SelectionsPutTheirJoinedColumnsFirstAndTheirJoinsLast) {
  db::TConnection conn;  // the selections are only written, never run
  blo_movimentacao::TMovimentacaoBlo movimentos(conn);
  blo_item::TItensBlo itens(conn);
  blo_produtos::TProdutosBlo produtos(conn);
  struct Caso {
    std::vector<std::string> linhas;
    std::vector<std::string> inicio;
    std::vector<std::string> fim;
  };
  for (const Caso& c : std::vector<Caso>{
           {movimentos.GetDefaultSelect(),
            {"SELECT", "  movimentacao.idOperador,", "  a.nomeExibicao AS nomeOperador,",
             "  movimentacao.idMovimentacao,"},
            {"  movimentacao.tpIntermedio", "FROM movimentacao",
             "  LEFT JOIN acesso_operadores AS a ON (a.idOperador = movimentacao.idOperador)"}},
           {itens.GetDefaultSelect(),
            {"SELECT", "  p.nome,", "  p.un,", "  itens.idMovimentacaoItem,"},
            {"  itens.qtdeDevolvida", "FROM itens", "  JOIN produtos AS p ON (p.idProduto = itens.idProduto)"}},
           {produtos.GetDefaultSelect(),
            {"SELECT", "  e.estoque,", "  g.descricao AS nomeGrupoProduto,", "  produtos.idProduto,"},
            {"FROM produtos", "  JOIN produtos_estoque AS e ON (e.idProduto      = produtos.idProduto)",
             "  JOIN grupo_produtos   AS g ON (g.idGrupoProduto = produtos.idGrupoProduto)"}}}) {
    // Guarantees that start and end do not overlap and that the iterators below stay within the
    // lines.
    ASSERT_GT(c.linhas.size(), c.inicio.size() + c.fim.size());
    EXPECT_EQ(std::vector<std::string>(c.linhas.begin(), c.linhas.begin() + c.inicio.size()), c.inicio);
    EXPECT_EQ(std::vector<std::string>(c.linhas.end() - c.fim.size(), c.linhas.end()), c.fim);
  }
  // 82 written columns of movimentacao, 95 of itens, each once, plus the two joined ones and the frame.
  EXPECT_EQ(movimentos.GetDefaultSelect().size(), 82u + 2 + 3);
  // The frame is the SELECT, FROM and JOIN lines, so 95 + 2 + 3 makes 100 lines for items.
  EXPECT_EQ(itens.GetDefaultSelect().size(), 95u + 2 + 3);
  itens.FreeAndNilRegister();
}

// The item business object frees the item it made for itself, once, whichever way it goes; an item given to it
// stays the caller's (the sanitizer build reports a leak or a double free here).
TEST(NewerRecordsTest, TheItemBusinessObjectOwnsOnlyTheItemItMade) {
  db::TConnection conn;
  { blo_item::TItensBlo itens(conn); }
  {
    blo_item::TItensBlo itens(conn);
    ASSERT_NE(itens.Registro(), nullptr);
    itens.FreeAndNilRegister();
    EXPECT_EQ(itens.Registro(), nullptr);
    // A second call finds a null record and must do nothing; the destructor at the end of the
    // block then meets the same state.
    itens.FreeAndNilRegister();
  }
  TItensDto meu;
  meu.Qtde->SetValue(Currency::Parse("3"));
  {
    // SetDto swaps out the item the object made for itself, which must still be freed. The new one
    // lives on the stack, so deleting it would corrupt memory; reading its quantity afterwards
    // shows it was left alone.
    blo_item::TItensBlo itens(conn);
    itens.SetDto(&meu);
  }
  EXPECT_EQ(meu.Qtde->Value(), Currency::Parse("3"));
  auto dado = std::make_unique<TItensDto>();
  {
    blo_item::TItensBlo itens(conn);
    itens.SetDto(dado.get());
    itens.FreeAndNilRegister();  // frees the given item, as for every business object
    // The item has already been deleted through the business object, so the unique_ptr must give
    // up its pointer or it would delete it a second time.
    dado.release();
  }
}

}  // namespace
