// The report statements grown from their base with bound values, the company lines, the list items that add no
// condition and the CST descriptions, on the real server where a statement runs.
#include <gtest/gtest.h>

#include "platform/db/query.h"
#include "platform/db/query_dataset.h"
#include "base/empresa.h"
#include "reports/pis_cofins.h"
#include "reports/relatorio_filtrado.h"
#include "reports/total_por_cst.h"
#include "support/schema_db_test.h"

namespace {

class Relatorios : public testsupport::SchemaDbTest {};

TEST_F(Relatorios, AFilterValueWithAnApostropheOrAPercentMatchesExactly) {
  db::TQuery(Conn(), "INSERT INTO produtos (idProduto, nome) VALUES (1, 'D''AGUA'), (2, '50%'), (3, '500'), "
                     "(4, 'DXAGUA')")
      .ExecSQL();
  const struct {
    const char* nome;
    const char* ids;
  } casos[] = {{"D'AGUA", "1"}, {"50%", "2"}, {"5%", ""}, {"' OR '1'='1", ""}};
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    relatorios::TComandoRelatorio comando("SELECT p.idProduto FROM produtos AS p");
    comando.Condicao("p.nome = :nome", "nome", Variant(std::string(c.nome)));
    comando.Linha("ORDER BY p.idProduto");
    EXPECT_EQ(comando.SQL(), "SELECT p.idProduto FROM produtos AS p\nWHERE p.nome = :nome\nORDER BY p.idProduto");
    db::TQueryDataSet ds(Conn());
    comando.Abrir(ds);
    std::string ids;
    for (int r = 1; r <= ds.RecordCount(); ++r) ids += (ids.empty() ? "" : " ") + ds.RowValue(r, 0).AsString();
    EXPECT_EQ(ids, c.ids);
  }
}

TEST_F(Relatorios, ConditionsFollowABaseThatAlreadyFilters) {
  relatorios::TComandoRelatorio comando("SELECT 1 FROM itens AS i WHERE i.cancelado = 'N'");
  comando.Periodo("m.dtMovimentacao", EncodeDate(2024, 3, 1), EncodeDate(2024, 3, 31));
  comando.Condicao("m.stMov = 'E'");
  EXPECT_EQ(comando.SQL(),
            "SELECT 1 FROM itens AS i WHERE i.cancelado = 'N'\n  AND m.dtMovimentacao BETWEEN :inicio AND :fim\n"
            "  AND m.stMov = 'E'");
  ASSERT_EQ(comando.Parametros().size(), 2u);
  EXPECT_EQ(comando.Parametros()[0].first, "inicio");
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
  EXPECT_EQ(relatorios::DescricaoCst("200", 3), " - Tributada integralmente");
  EXPECT_EQ(relatorios::DescricaoCst("060", 3), " - Cobrado anteriormente por substituição tributária");
  EXPECT_EQ(relatorios::DescricaoCst("102", 1), " - Tributada pelo Simples Nacional sem permissão de crédito");
  EXPECT_EQ(relatorios::DescricaoCst("", 3), "");
  EXPECT_EQ(relatorios::DescricaoCst("099", 1), "");
}

// The PIS/COFINS report offers the registry's entry codes and "[99]" once, under either regime.
TEST(RelatoriosTextos, ThePisCofinsEntryCodesEndWithOneCode99UnderEitherRegime) {
  const int crt = DadosEmpresa.CRT;
  for (int regime : {1, 3}) {
    DadosEmpresa.CRT = regime;
    const std::vector<std::string> lista = relatorios::CstPisCofinsEntrada();
    ASSERT_EQ(lista.size(), 23u) << regime;
    EXPECT_EQ(lista.front().substr(0, 4), "[50]") << regime;
    EXPECT_EQ(lista[21].substr(0, 4), "[98]") << regime;
    EXPECT_EQ(lista.back(), "[99] Outras Operações") << regime;
  }
  DadosEmpresa.CRT = crt;
}

}  // namespace
