// The movement list's filter over seeded movements, and the release of the notes a movement referred to.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "database/sql_helpers.h"
#include "movements/movimentacao_nfe.h"
#include "movements_fixture.h"

namespace {

using namespace movimentacao_nfe;

// Checks which movements the list shows for a filter, and which notes are released when a movement
// referred to them. SetUp seeds one entry and one exit of each kind in kTipos, so the kinds or ids
// that come back tell what the filter let through. Filtro builds a base filter; TiposVistos and
// Ids pass it to AplicarFiltro on the shared dm->zqMovimentacao and walk the rows it leaves. Tests
// that need edge cases add movements with ids above 300 before filtering.
class ListaMovimentacaoTest : public testsupport::MovimentacaoDbTest {
 protected:
  // Every kind in both directions, all on 10 December in status "M", ids 100 + kind index (exits 200 + index).
  void SetUp() override {
    MovimentacaoDbTest::SetUp();
    if (HasFatalFailure()) return;
    for (size_t i = 0; i < kTipos.size(); ++i) {
      Movimento(100 + static_cast<int64_t>(i), "E", kTipos[i], "M", "2026-12-10");
      Movimento(200 + static_cast<int64_t>(i), "S", kTipos[i], "M", "2026-12-10");
    }
  }

  // The set folds repeated kinds into one, so extra rows of a kind do not change the answer. The
  // walk starts right after AplicarFiltro, which therefore has to leave the query open.
  std::set<std::string> TiposVistos(const TFiltroLista& filtro) {
    AplicarFiltro(dm->zqMovimentacao, filtro);
    std::set<std::string> tipos;
    for (dm->zqMovimentacao.First(); !dm->zqMovimentacao.Eof(); dm->zqMovimentacao.Next())
      tipos.insert(dm->zqMovimentacao.FieldByName("tpNota").AsString());
    return tipos;
  }
  std::set<int64_t> Ids(const TFiltroLista& filtro) {
    AplicarFiltro(dm->zqMovimentacao, filtro);
    std::set<int64_t> ids;
    for (dm->zqMovimentacao.First(); !dm->zqMovimentacao.Eof(); dm->zqMovimentacao.Next())
      ids.insert(dm->zqMovimentacao.FieldByName("idMovimentacao").AsLargeInt());
    return ids;
  }
  // Situacao and NatOp keep their defaults, and those must not narrow anything: the first filter
  // of the narrowing test still finds 304 in status "E" and 305 of nature 2.
  static TFiltroLista Filtro(const std::string& modo, int tipo) {
    TFiltroLista f;
    f.Modo = modo;
    f.Inicio = EncodeDate(2026, 11, 14);
    f.Fim = EncodeDate(2026, 12, 14);
    f.IndiceTipo = tipo;
    return f;
  }

  // The position gives the id: "NFe" is at 7, so its entry is 107 and its exit 207. "CMP" is
  // seeded too but is in none of the expected sets, so a list that shows it fails even under index
  // 0.
  const std::vector<std::string> kTipos = {"-",   "AJU", "AVA", "CF",  "CMP", "CNF", "NF1", "NFe",
                                           "NVC", "SUC", "TRA", "VB",  "PRO", "NFCe", "CFe"};
};

TEST_F(ListaMovimentacaoTest, EachKindIndexShowsExactlyItsKinds) {
  const struct {
    int indice;
    std::set<std::string> tipos;
  } casos[] = {
      {0, {"-", "AJU", "AVA", "CF", "CNF", "NF1", "NFe", "NVC", "SUC", "TRA", "VB", "PRO", "NFCe", "CFe"}},
      {1, {"AJU"}},
      {2, {"AVA"}},
      {3, {"CF"}},
      {4, {"NFe"}},
      {5, {"NFCe"}},
      {6, {"CFe"}},
      {7, {"NF1"}},
      {8, {"NVC"}},
      {9, {"CF", "CNF", "NF1", "NFe", "NFCe", "CFe", "NVC"}},
      {10, {"TRA"}},
      {11, {"SUC"}},
      {12, {"VB"}},
      {13, {"PRO"}},
      // Any other index counts as "Todos".
      {99, {"-", "AJU", "AVA", "CF", "CNF", "NF1", "NFe", "NVC", "SUC", "TRA", "VB", "PRO", "NFCe", "CFe"}},
  };
  for (const auto& c : casos) EXPECT_EQ(TiposVistos(Filtro("S", c.indice)), c.tipos) << c.indice;
}

TEST_F(ListaMovimentacaoTest, ProductionIsAnExitKindOnly) {
  const std::vector<std::string> entrada = ItensTipo("E"), saida = ItensTipo("S");
  // A fatal check, because the end() - 1 below needs an element to step back over. The fourteen
  // texts line up with indexes 0 to 13 of the table above, which puts NF-e at 4 and production at
  // 13.
  ASSERT_EQ(saida.size(), 14u);
  EXPECT_EQ(saida.back(), "Produção");
  EXPECT_EQ(entrada, std::vector<std::string>(saida.begin(), saida.end() - 1));
  EXPECT_EQ(saida[4], "NF-e");
}

TEST_F(ListaMovimentacaoTest, DirectionPeriodStatusAndNatureNarrowTheRows) {
  Movimento(301, "E", "NFe", "M", "2026-11-14");  // the first day of the period
  Movimento(302, "E", "NFe", "M", "2026-11-13");  // the day before
  Movimento(303, "E", "NFe", "M", "2026-12-15");  // tomorrow
  Movimento(304, "E", "NFe", "E", "2026-12-14");
  Movimento(305, "E", "NFe", "M", "2026-12-14", 2);

  TFiltroLista f = Filtro("E", 4);
  // 107 comes from SetUp. 301 and the two rows of 14 December show that both ends of the period
  // count, while 302 and 303 lie one day outside it.
  EXPECT_EQ(Ids(f), (std::set<int64_t>{107, 301, 304, 305}));
  f.Situacao = "M";
  EXPECT_EQ(Ids(f), (std::set<int64_t>{107, 301, 305}));
  f.NatOp = "2";
  EXPECT_EQ(Ids(f), (std::set<int64_t>{305}));
  f.Situacao = "E";
  // The conditions must hold together: 304 has status "E" but nature 1, and 305 has nature 2 but
  // status "M".
  EXPECT_EQ(Ids(f), (std::set<int64_t>{}));
}

TEST_F(ListaMovimentacaoTest, TheFilterTravelsAsBoundValues) {
  TFiltroLista f = Filtro("E' OR '1'='1", 0);
  f.Situacao = "M' OR 'x'='x";
  const TCondicao c = CondicaoLista(f, "m.");
  // No quote at all may stand in the condition text, so neither the injected values nor a quoted
  // literal of the rule itself can pass.
  EXPECT_EQ(c.Texto.find('\''), std::string::npos) << c.Texto;
  EXPECT_EQ(Ids(f), (std::set<int64_t>{}));
}

TEST_F(ListaMovimentacaoTest, ReleasingReferencesClearsTheInclusionOfTheKeysOnly) {
  const std::string k1(44, '1'), k2(44, '2'), k3(44, '3');
  Movimento(401, "S", "NFe", "E", "2026-12-01", 1, k1);
  Movimento(402, "S", "NFe", "E", "2026-12-01", 1, k2);
  Movimento(403, "S", "NFe", "E", "2026-12-01", 1, k3);
  Executar("UPDATE movimentacao SET englobamento = 'S' WHERE idMovimentacao IN (401, 402, 403)");
  // The third reference has no key and must not turn up in the list of keys.
  Executar("INSERT INTO notas_referenciadas (idMovimentacao, tipo, refNFe) VALUES (107, 1, '" + k1 + "'), (107, 1, '" +
           k2 + "'), (107, 2, NULL)");

  EXPECT_EQ(ChavesReferenciadas(dm->FDConnection, 107), (std::vector<std::string>{k1, k2}));
  LiberarNotasReferenciadas(dm->FDConnection, 107);
  // Committed: another station sees it.
  auto outra = Connect();
  db::TQuery q(*outra, "SELECT GROUP_CONCAT(englobamento ORDER BY idMovimentacao) FROM movimentacao WHERE "
                       "idMovimentacao IN (401, 402, 403)");
  q.Open();
  // 403 stays at "S" because no reference of movement 107 names its key.
  EXPECT_EQ(q.Field(0).AsString(), "N,N,S");
  // No reference: nothing to do.
  EXPECT_NO_THROW(LiberarNotasReferenciadas(dm->FDConnection, 108));
}

}  // namespace
