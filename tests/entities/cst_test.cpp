/*
 * Checks the code lists that TCst builds: their sizes, first and last items, code order, exact
 * wording and independence from one another. The functions take no argument and some answer by
 * DadosEmpresa.CRT, a global, so a test first sets the regime with a CrtScope and calls the list
 * while that scope lives. CRT 3 is expected to give the normal lists, and 1, 2 and 0 the other
 * set.
 */
#include "entities/cst.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "base/empresa.h"

namespace {

using TLista = std::function<std::vector<std::string>()>;

// Sets the company's tax regime for one test and puts the old one back.
class CrtScope {
 public:
  // The initialiser list runs before the body, so saved_ holds the old regime before CRT is
  // overwritten. Scopes nest for the same reason: an inner one saves the outer one's value.
  explicit CrtScope(int crt) : saved_(DadosEmpresa.CRT) { DadosEmpresa.CRT = crt; }
  ~CrtScope() { DadosEmpresa.CRT = saved_; }

 private:
  int saved_;
};

TEST(TCst, ListsFollowTheCompanysRegime) {
  // A row gives the expected size and end items under both regimes. Lists that ignore the regime
  // repeat the same values; CstPisCofinsEntrada shows a difference, with 22 items ending at 98
  // against 23 ending at 99.
  struct Case {
    const char* name;
    TLista lista;
    size_t normal, simples;
    std::string firstNormal, lastNormal, firstSimples, lastSimples;
  };
  const Case cases[] = {
      {"Icms", TCst::Icms, 10, 10, "[00] Tributada integralmente", "[90] Outros",
       "[101] Tributada pelo Simples Nacional com permissão de crédito", "[900] Outros"},
      {"Origem", TCst::Origem, 9, 9, "[0] Nacional",
       "[8] Nacional, mercadoria ou bem com Conteúdo de Importação superior a 70% (setenta por cento)", "[0] Nacional",
       "[8] Nacional, mercadoria ou bem com Conteúdo de Importação superior a 70% (setenta por cento)"},
      {"CstPisCofinsEntrada", TCst::CstPisCofinsEntrada, 22, 23,
       "[50] Operação com Direito a Crédito - Vinculada Exclusivamente a Receita Tributada no Mercado Interno",
       "[98] Outras Operações de Entrada",
       "[50] Operação com Direito a Crédito - Vinculada Exclusivamente a Receita Tributada no Mercado Interno",
       "[99] Outras Operações"},
      {"CstPisCofinsSaida", TCst::CstPisCofinsSaida, 8, 9,
       "[01] Operação Tributável (base de cálculo = valor da operação alíquota normal (cumulativo/não cumulativo))",
       "[49] Outras Operações de Saída",
       "[01] Operação Tributável (base de cálculo = valor da operação alíquota normal (cumulativo/não cumulativo))",
       "[99] Outras Operações"},
      {"CodigoContribuicao", TCst::CodigoContribuicao, 14, 14,
       "[01] Contribuição não-cumulativa apurada a alíquota básica",
       "[99] Contribuição para o PIS/Pasep – Folha de Salários",
       "[01] Contribuição não-cumulativa apurada a alíquota básica",
       "[99] Contribuição para o PIS/Pasep – Folha de Salários"},
      {"CodigoCredito", TCst::CodigoCredito, 25, 25,
       "[101] Crédito vinculado à receita tributada no mercado interno – Alíquota Básica",
       "[399] Crédito vinculado à receita de exportação – Outros",
       "[101] Crédito vinculado à receita tributada no mercado interno – Alíquota Básica",
       "[399] Crédito vinculado à receita de exportação – Outros"},
      {"CstIpiEntrada", TCst::CstIpiEntrada, 6, 6, "[00] Entrada com recuperação de crédito", "[49] Outras entradas",
       "[00] Entrada com recuperação de crédito", "[49] Outras entradas"},
      {"CstIpiSaida", TCst::CstIpiSaida, 7, 7, "[50] Saída tributada", "[99] Outras saídas", "[50] Saída tributada",
       "[99] Outras saídas"},
  };
  for (int crt : {3, 1, 2, 0}) {
    CrtScope scope(crt);
    const bool normal = crt == 3;
    for (const Case& c : cases) {
      const std::vector<std::string> items = c.lista();
      // An ASSERT, since front() and back() below are undefined on an empty vector; returning
      // early still runs the destructor of scope, which restores the regime.
      ASSERT_EQ(normal ? c.normal : c.simples, items.size()) << c.name << " CRT " << crt;
      EXPECT_EQ(normal ? c.firstNormal : c.firstSimples, items.front()) << c.name << " CRT " << crt;
      EXPECT_EQ(normal ? c.lastNormal : c.lastSimples, items.back()) << c.name << " CRT " << crt;
    }
  }
}

// Every item is "[code] description", with codes growing down the list as the published tables have them.
TEST(TCst, ItemsCarryTheirCodeInBracketsInAscendingOrder) {
  for (int crt : {3, 1}) {
    CrtScope scope(crt);
    for (const TLista& lista : {TLista(TCst::Icms), TLista(TCst::Origem), TLista(TCst::CstPisCofinsEntrada),
                                TLista(TCst::CstPisCofinsSaida), TLista(TCst::CodigoContribuicao),
                                TLista(TCst::CodigoCredito), TLista(TCst::CstIpiEntrada),
                                TLista(TCst::CstIpiSaida)}) {
      // Starts below 0 so that a first code of 00 or 0 passes the strict comparison.
      int previous = -1;
      for (const std::string& item : lista()) {
        ASSERT_EQ('[', item.front()) << item;
        const size_t close = item.find("] ");
        ASSERT_NE(std::string::npos, close) << item;
        ASSERT_GT(item.size(), close + 2) << item;
        // For "[101] Tributada..." close is 4, so substr(1, 3) gives "101". A leading zero is
        // still read as decimal: "08" gives 8.
        const int code = std::stoi(item.substr(1, close - 1));
        // Strictly greater, so a repeated code fails as well as one out of order.
        EXPECT_GT(code, previous) << item;
        previous = code;
      }
    }
  }
}

TEST(TCst, TextsKeepTheirAccentsAndWording) {
  CrtScope scope(3);
  const std::vector<std::string> icms = TCst::Icms();
  // Positions count from 0 and depend on the order of the list, so an inserted item shifts the
  // indexes used here.
  EXPECT_EQ("[41] Não tributa", icms[5]);
  EXPECT_EQ("[50] Suspensão", icms[6]);
  EXPECT_EQ("[7] Estrangeira, dquirida no mercado interno, sem similar nacional, constante em lista CAMEX",
            TCst::Origem()[7]);
  EXPECT_EQ("[4] Nacional, cuja produção tenha sido feita em conformidade com os processos produtivos básicos de que "
            "tratam o Decreto-Lei nº 288/67 e as Leis nºs 8.248/91, 8.387/91, 10.176/01 e 11.484/07",
            TCst::Origem()[4]);
  EXPECT_EQ("[51] Operação com Direito a Crédito – Vinculada Exclusivamente a Receita Não Tributada no Mercado Interno",
            TCst::CstPisCofinsEntrada()[1]);
  EXPECT_EQ("[75] Operação de Aquisição por Substituição Tributária", TCst::CstPisCofinsEntrada()[20]);
  EXPECT_EQ("[32] Contribuição apurada por substituição tributária – Vendas à Zona Franca de Manaus",
            TCst::CodigoContribuicao()[5]);
  EXPECT_EQ("[208] Crédito vinculado à receita não tributada no mercado interno – Importação",
            TCst::CodigoCredito()[15]);
  EXPECT_EQ("[53] Saída não-tributada", TCst::CstIpiSaida()[3]);
  // Nested in the first scope: it is destroyed first and puts back 3, after which the outer one
  // puts back the regime from before the test.
  CrtScope simples(1);
  EXPECT_EQ("[500] ICMS cobrado anteriormente por substituição tributária (substituido) ou por antecipação",
            TCst::Icms()[8]);
}

TEST(TCst, EveryCallGivesAnIndependentList) {
  CrtScope scope(3);
  std::vector<std::string> first = TCst::Icms();
  const std::vector<std::string> second = TCst::Icms();
  // Altering and shortening one list must not reach the other, nor what a later call returns, as
  // shared storage would let it.
  first[0] = "changed";
  first.pop_back();
  EXPECT_EQ("[00] Tributada integralmente", second[0]);
  EXPECT_EQ(10u, second.size());
  EXPECT_EQ(second, TCst::Icms());
}

}  // namespace
