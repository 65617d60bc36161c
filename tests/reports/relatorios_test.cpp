// The report statements grown from their base with bound values, the company lines, the list items that add no
// condition and the CST descriptions, on the real server where a statement runs.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "platform/db/query.h"
#include "platform/db/query_dataset.h"
#include "base/empresa.h"
#include "platform/rtl/text.h"
#include "reports/pis_cofins.h"
#include "reports/ficha_cliente.h"
#include "reports/movimentacao_analitico.h"
#include "reports/relatorio_filtrado.h"
#include "reports/total_por_cst.h"
#include "support/schema_db_test.h"

namespace {

// Checks the report layer in two ways. The fixture's tests grow statements from a base, compare
// the SQL text and, where they run them, the rows the schema database returns. The plain tests
// call the text helpers without a connection and compare whole strings, so padding, decimal commas
// and separators are part of what they fix. The block reader is tested against the statements that
// read the whole month at once, which serve as its reference.
class Relatorios : public testsupport::SchemaDbTest {};

TEST_F(Relatorios, AFilterValueWithAnApostropheOrAPercentMatchesExactly) {
  // '500' and 'DXAGUA' are decoys: a pattern match on '50%' would also return product 3, and an
  // apostrophe taken as a one-character wildcard would return product 4.
  db::TQuery(Conn(), "INSERT INTO produtos (idProduto, nome) VALUES (1, 'D''AGUA'), (2, '50%'), (3, '500'), "
                     "(4, 'DXAGUA')")
      .ExecSQL();
  const struct {
    const char* nome;
    const char* ids;
  } casos[] = {{"D'AGUA", "1"}, {"50%", "2"}, {"5%", ""}, {"' OR '1'='1", ""}};
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    // The base has no WHERE, so the first condition has to open one; the next test covers a base
    // that already has it and must get AND.
    relatorios::TComandoRelatorio comando("SELECT p.idProduto FROM produtos AS p");
    comando.Condicao("p.nome = :nome", "nome", Variant(std::string(c.nome)));
    comando.Linha("ORDER BY p.idProduto");
    // The SQL text is the same for each case: the value travels only as the parameter :nome, and
    // Linha() puts its text after the conditions.
    EXPECT_EQ(comando.SQL(), "SELECT p.idProduto FROM produtos AS p\nWHERE p.nome = :nome\nORDER BY p.idProduto");
    db::TQueryDataSet ds(Conn());
    comando.Abrir(ds);
    std::string ids;
    // Rows count from 1 and columns from 0.
    for (int r = 1; r <= ds.RecordCount(); ++r) ids += Concat(ids.empty() ? "" : " ", ds.RowValue(r, 0).AsString());
    EXPECT_EQ(ids, c.ids);
  }
}

TEST_F(Relatorios, ConditionsFollowABaseThatAlreadyFilters) {
  // Only the text is compared and nothing is executed, so it does not matter that the alias m is
  // absent from the FROM clause.
  relatorios::TComandoRelatorio comando("SELECT 1 FROM itens AS i WHERE i.cancelado = 'N'");
  comando.Periodo("m.dtMovimentacao", EncodeDate(2024, 3, 1), EncodeDate(2024, 3, 31));
  comando.Condicao("m.stMov = 'E'");
  EXPECT_EQ(comando.SQL(),
            "SELECT 1 FROM itens AS i WHERE i.cancelado = 'N'\n  AND m.dtMovimentacao BETWEEN :inicio AND :fim\n"
            "  AND m.stMov = 'E'");
  // The period brings two parameters, and the condition without a value brings none. The size is
  // asserted first because the next line indexes the list.
  ASSERT_EQ(comando.Parametros().size(), 2u);
  EXPECT_EQ(comando.Parametros()[0].first, "inicio");
}

// Blocks of 550 movements, past the length of one list of a block's keys: the movements in the report's order and
// their items and instalments are those the whole month's statements read, with no filter, with one product and
// with a group.
TEST_F(Relatorios, LargeBlocksReadTheMovementsItemsAndInstalmentsOfTheWholeMonth) {
  // Builds 1100 movements, odd ids as entries and even ids as exits, 550 of each, with five items
  // apiece. Item row i = 7, for example, becomes movement 2, item 3, product 10 (49 % 40 + 1). The
  // 1500 accounts wrap around after 1100, so movements 2 to 401 have two instalments. The
  // iteration limit is raised because the item series recurses 5499 times and a lower limit would
  // stop it early.
  Conn().ExecScript(
      "SET SESSION max_recursive_iterations = 10000;"
      "SET @exec_trigger = 1;"
      "INSERT INTO grupo_produtos (idgrupoProduto, descricao, tipo) VALUES (2, 'LIMPEZA', 'P')"
      " ON DUPLICATE KEY UPDATE descricao = VALUES(descricao);"
      "INSERT INTO produtos (idProduto, idgrupoProduto, nome, un, valVenda, status)"
      " WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 40)"
      " SELECT i, IF(i % 3 = 0, 2, 1), CONCAT('PRODUTO ', i), 'UN', 10, 'A' FROM n;"
      "INSERT INTO movimentacao (idMovimentacao, tpNota, stMov, modoMov, dtMovimentacao, dtEmissao, hrMovimentacao,"
      "  numNF)"
      " WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1100)"
      " SELECT i, 'NFe', 'E', IF(i % 2 = 0, 'S', 'E'), DATE_ADD('2024-03-01', INTERVAL i % 31 DAY),"
      "  DATE_ADD('2024-03-01', INTERVAL i % 31 DAY), '10:00:00', i FROM n;"
      "INSERT INTO itens (idMovimentacao, idItem, idProduto, qtde, valUn, subTotal)"
      " WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 5499)"
      " SELECT i DIV 5 + 1, i % 5 + 1, (i * 7) % 40 + 1, 1, 10, 10 FROM n;"
      "INSERT INTO contas (idConta, tpOrigem, idOrigem, parcela, qtdeParcelas, codTipoPg, valor, dtVencimento,"
      "  idCaixa)"
      " WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1500)"
      " SELECT i, 'MOV', i % 1100 + 1, i DIV 1100 + 1, 2, '03', 25, '2024-04-05', 1 FROM n;"
      "SET @exec_trigger = NULL;");
  Conn().Commit();
  // Each row's key columns, in the order read or sorted.
  auto chaves = [](db::TQueryDataSet& ds, const char* a, const char* b, std::vector<std::string>& saida) {
    // The column positions are looked up once per dataset. Rows are appended to the output, which
    // lets the block loop below gather several blocks in one list.
    const int ia = ds.FieldIndex(a), ib = ds.FieldIndex(b);
    for (int r = 1; r <= ds.RecordCount(); ++r)
      saida.push_back(Concat(ds.RowValue(r, ia).AsString(), "/", ds.RowValue(r, ib).AsString()));
  };
  const struct {
    const char* produto;
    const char* grupo;
  } casos[] = {{"", ""}, {"7", ""}, {"", "2"}};
  for (const auto& c : casos) {
    SCOPED_TRACE(Concat(c.produto, "|", c.grupo));
    relatorios::TFiltrosMovimentacao f;
    f.Inicio = EncodeDateTime(2024, 3, 1, 0, 0, 0);
    f.Fim = EncodeDateTime(2024, 3, 31, 23, 59, 59);
    f.Analitico = f.FormaPgto = true;
    f.Produto = c.produto;
    f.Grupo = c.grupo;
    // These three datasets read the whole month in one statement each and are the reference for
    // the block reader.
    db::TQueryDataSet mestre(Conn()), itens(Conn()), contas(Conn());
    relatorios::ComandoMovimentacaoAnalitico(relatorios::kSQLMovimentacaoAnalitico, f).Abrir(mestre);
    relatorios::ComandoItensAnalitico(relatorios::kSQLItensAnalitico, f).Abrir(itens);
    relatorios::ComandoContasAnalitico(relatorios::kSQLContasAnalitico, f).Abrir(contas);
    std::vector<std::string> movimentos, itensMes, contasMes;
    chaves(mestre, "idMovimentacao", "modoMov", movimentos);
    chaves(itens, "idMovimentacao", "idItem", itensMes);
    chaves(contas, "idMovimentacao", "conta", contasMes);
    // Without these two checks, a filter that returned nothing would let the comparisons pass on
    // empty lists.
    ASSERT_FALSE(itensMes.empty());
    ASSERT_FALSE(contasMes.empty());

    relatorios::TMovimentosEmBlocos blocos(Conn(), f);
    std::vector<std::string> movimentosBlocos, itensBlocos, contasBlocos;
    // Blocks are numbered from 1, so starting at 0 makes the first movement collect the first
    // block.
    uint64_t bloco = 0;
    for (int r = 1; blocos.Registro(r); ++r) {
      movimentosBlocos.push_back(Concat(blocos.Mestre().FieldByName("idMovimentacao").AsString(), "/",
                                        blocos.Mestre().FieldByName("modoMov").AsString()));
      // Items and instalments belong to the whole block, not to one movement. They are collected
      // only when the block number changes; otherwise they would be repeated for each movement of
      // the block.
      if (blocos.Bloco() == bloco) continue;
      bloco = blocos.Bloco();
      chaves(*blocos.Itens(), "idMovimentacao", "idItem", itensBlocos);
      chaves(*blocos.Contas(), "idMovimentacao", "conta", contasBlocos);
    }
    // The movements are compared unsorted, because the blocks must keep the report's own order.
    EXPECT_EQ(movimentosBlocos, movimentos);
    // The product case is left out because product 7 occurs only in movements 4, 12, 20 and so on
    // up to 1100, which are all exits, so two full blocks cannot be expected.
    if (!*c.produto) {
      EXPECT_EQ(blocos.Bloco(), 2u) << "one block of 550 entries and one of 550 exits";
    }
    // Both sides are sorted as text before the comparison, so only the set of rows counts here,
    // duplicates included, not the order in which the blocks delivered them.
    std::sort(itensBlocos.begin(), itensBlocos.end());
    std::sort(itensMes.begin(), itensMes.end());
    EXPECT_EQ(itensBlocos, itensMes);
    std::sort(contasBlocos.begin(), contasBlocos.end());
    std::sort(contasMes.begin(), contasMes.end());
    EXPECT_EQ(contasBlocos, contasMes);
  }
}

TEST(RelatoriosTextos, TheFirstListItemsAddNoCondition) {
  for (const char* todos : {"Todos", "Todas", "TODOS", "- Todos", ""}) EXPECT_TRUE(relatorios::ItemTodos(todos)) << todos;
  for (const char* item : {"[5102]  VENDA", "[E] Entrada", "Todos os dias"})
    EXPECT_FALSE(relatorios::ItemTodos(item)) << item;
}

TEST(RelatoriosTextos, TheCompanyLinesLeaveOutTheSeparatorsOfEmptyValues) {
  TEmpresa e;
  e.RazaoSocial = "CASA D'OURO";
  e.Logradouro = "RUA A";
  e.Bairro = "CENTRO";
  e.Cidade = "CRATO";
  e.UF = "CE";
  const struct {
    const char* numero;
    const char* email;
    const char* tel;
    const char* rua;
    const char* contato;
  } casos[] = {{"10", "a@b.com", "8833", "RUA A; 10", "8833 / a@b.com"},
               {"", "", "8833", "RUA A", "8833"},
               {"", "", "", "RUA A", ""}};
  // Each optional value takes its separator with it: no number drops "; ", and no e-mail drops " /
  // ". The list keeps five lines even when the contact line is empty, so a line's position never
  // shifts in these cases.
  for (const auto& c : casos) {
    e.Numero = c.numero;
    e.Email = c.email;
    e.Tel = c.tel;
    EXPECT_EQ(relatorios::LinhasEmpresa(e),
              (std::vector<std::string>{"CASA D'OURO", c.rua, "CENTRO", "CRATO - CE", c.contato}));
  }
}

TEST(RelatoriosTextos, BrazilianNumbersAndDatesWhateverTheLocale) {
  EXPECT_EQ(relatorios::NumeroBR(1234.5), "1.234,50");
  EXPECT_EQ(relatorios::NumeroBR(-24), "-24,00");
  EXPECT_EQ(relatorios::MoedaBR(7.25, 3), "R$7,250");
  EXPECT_EQ(relatorios::DataBR(EncodeDate(2024, 3, 1)), "01/03/2024");
}

TEST(RelatoriosTextos, TheCstDescriptionGoesByTheCstUnderTheNormalRegimeAndByTheCsosnOtherwise) {
  // The first digit of a three-digit CST is the origin of the goods, so "200" is described by its
  // last two digits, 00. Under regime 1 the code is looked up as a CSOSN instead, which is why
  // "099" gives an empty text below.
  EXPECT_EQ(relatorios::DescricaoCst("200", 3), " - Tributada integralmente");
  EXPECT_EQ(relatorios::DescricaoCst("060", 3), " - Cobrado anteriormente por substituição tributária");
  EXPECT_EQ(relatorios::DescricaoCst("102", 1), " - Tributada pelo Simples Nacional sem permissão de crédito");
  EXPECT_EQ(relatorios::DescricaoCst("", 3), "");
  EXPECT_EQ(relatorios::DescricaoCst("099", 1), "");
}

// The PIS/COFINS report offers the registry's entry codes and "[99]" once, under either regime.
TEST(RelatoriosTextos, ThePisCofinsEntryCodesEndWithOneCode99UnderEitherRegime) {
  // DadosEmpresa is global, so the regime is kept here and put back at the end for the tests that
  // follow.
  const int crt = DadosEmpresa.CRT;
  for (int regime : {1, 3}) {
    DadosEmpresa.CRT = regime;
    const std::vector<std::string> lista = relatorios::CstPisCofinsEntrada();
    // The size is asserted before index 21 is read; with 23 entries, 21 is the last but one and 22
    // the single "[99]".
    ASSERT_EQ(lista.size(), 23u) << regime;
    EXPECT_EQ(lista.front().substr(0, 4), "[50]") << regime;
    EXPECT_EQ(lista[21].substr(0, 4), "[98]") << regime;
    EXPECT_EQ(lista.back(), "[99] Outras Operações") << regime;
  }
  DadosEmpresa.CRT = crt;
}

TEST(RelatoriosTextos, TheSummaryLinesPadTheProductTo52AndTheNumbersTo14WithoutCuttingALongName) {
  const std::string longo = "PRODUTO DE NOME MUITO COMPRIDO QUE PASSA DOS CINQUENTA";
  const std::vector<std::string> texto =
      relatorios::TextoResumo({{"12", "ARROZ", 10.5, 3}, {"7", longo, 0, 1234567.25}});
  ASSERT_EQ(texto.size(), 5u);
  EXPECT_EQ(texto[0],
            "PRODUTO                                                      ENTRADA           SAIDA           SALDO");
  EXPECT_EQ(texto[1], std::string(100, '='));
  // "12-ARROZ" has 8 characters and gets 44 spaces to reach 52. Each number is right-aligned in 14
  // after two spaces, so the line is 52 + 3 x 16 = 100 wide, the same as the rulers. The balance
  // is entry minus exit: 10.5 - 3 = 7.5.
  EXPECT_EQ(texto[2], "12-ARROZ" + std::string(44, ' ') + "  " + std::string(10, ' ') + "10,5" + "  " +
                          std::string(13, ' ') + "3" + "  " + std::string(11, ' ') + "7,5");
  // Id and name take 56 characters here, so the line outgrows the 100 columns and its numbers move
  // right instead of the name being cut. The numbers have a decimal comma but no thousands
  // separator, unlike NumeroBR().
  EXPECT_EQ(texto[3], "7-" + longo + "  " + std::string(13, ' ') + "0" + "  " + std::string(4, ' ') + "1234567,25" +
                          "  " + std::string(3, ' ') + "-1234567,25");
  EXPECT_EQ(texto[4], std::string(100, '-'));
  // With no products, the header and both rulers remain.
  EXPECT_EQ(relatorios::TextoResumo({}).size(), 3u);
}

TEST(RelatoriosTextos, TheAnalyticFilterLineAndTheNotesLabel) {
  // The operation is printed with its bracketed code, while the kind and the nature lose theirs.
  // "[NFe] " has nothing after the code, so its value prints empty and leaves two spaces in a row.
  EXPECT_EQ(relatorios::FiltroMovimentacao(EncodeDateTime(2024, 3, 1, 0, 0, 0), EncodeDateTime(2024, 3, 31, 23, 59, 59),
                                           "[S] Saída", "[NFe] ", "[3] VENDA DE MERCADORIA"),
            "Período de: 01/03/2024 00:00:00 a 31/03/2024 23:59:59 Operação: [S] Saída Espécie:  Nat. Op.: VENDA DE "
            "MERCADORIA");
  EXPECT_EQ(relatorios::LabelNota("E"), "Notas Fiscais de Entrada");
  EXPECT_EQ(relatorios::LabelNota("S"), "Notas Fiscais de Saída");
  EXPECT_EQ(relatorios::LabelNota(""), "Notas Fiscais de Entrada/Saída");
}

TEST(RelatoriosTextos, ThePurchaseLinesUseTheBrazilianCommaAndPaddingNeverCuts) {
  const std::vector<std::string> linhas =
      relatorios::LinhasCompras({{"12345678901", EncodeDate(2024, 3, 9), "X", 12345678.5, 0.125, 1234567890.5, 0}});
  ASSERT_EQ(linhas.size(), 5u);
  // The quantity and the unit value get three decimals, the total two. The total is printed as
  // given, not calculated: 12345678.5 x 0.125 would be about 1543209.81.
  EXPECT_EQ(linhas[0], "12345678901      09/03/2024      X" + std::string(49, ' ') +
                           "      12345678,500          0,125" + "      1234567890,50");
  EXPECT_EQ(linhas[4], std::string(100, ' ') + "Total Geral: R$ 1234567890,50");
}

}  // namespace
