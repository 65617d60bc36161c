// The product list over 100,000 active products in 50 groups, each with its stock row, offscreen: opening the
// window from the MDI registry until its grid holds every row, and choosing a group.
// Held to: no figure was set; the medians are reported.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QMainWindow>
#include <QMdiArea>

#include <memory>
#include <string>

#include "base/dialogs.h"
#include "base/forms/combo_box_ex2.h"
#include "base/forms/mdi.h"
#include "base/scripted_dialogs.h"
#include "database/data_module.h"
#include "database/program_state.h"
#include "platform/ui/data_grid.h"
#include "registry/forms/lst_protudos.h"
#include "schema_database.h"

namespace {

const char* const kDatabase = "velmora_bench_lst_produtos";
constexpr int kProdutos = 100000;
// The row generator starts at 2, so group 1 has to come with the schema. Products take group 1 + i
// % 50: product 49 goes to group 50 and product 50 to group 1, which gives 2,000 products per
// group.
constexpr int kGrupos = 50;

struct TAmbiente {
  std::unique_ptr<TDM1> dm;
  std::unique_ptr<QMainWindow> principal;
  TScriptedDialogs dialogos;
};

// Released by main before the application object: its windows must not outlive it.
std::unique_ptr<TAmbiente> gAmbiente;

TAmbiente& Ambiente() {
  if (gAmbiente) return *gAmbiente;
  gAmbiente = [] {
    auto conn = benchsupport::BancoComEsquema(kDatabase);
    // The raised recursion limit lets a single INSERT generate 100,000 rows. produtos_estoque is
    // only updated, so its rows have to exist by the time the UPDATE runs.
    conn->ExecScript(
        "SET SESSION max_recursive_iterations = 1000000;"
        "INSERT INTO grupo_produtos (idgrupoProduto, descricao, tipo, SubTipo)"
        " WITH RECURSIVE n(i) AS (SELECT 2 UNION ALL SELECT i + 1 FROM n WHERE i < " + std::to_string(kGrupos) + ")"
        " SELECT i, CONCAT('GRUPO ', LPAD(i, 2, '0')), 'P', '00' FROM n;"
        "INSERT INTO produtos (idProduto, idgrupoProduto, nome, codBarras, un, valVenda, status, EstoqueMin)"
        " WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " + std::to_string(kProdutos) + ")"
        " SELECT i, 1 + i % " + std::to_string(kGrupos) + ", CONCAT('PRODUTO ', i), CONCAT('789', LPAD(i, 10, '0')),"
        " 'UN', 10, 'A', 5 FROM n;"
        "UPDATE produtos_estoque SET estoque = idProduto % 10;");
    // The data module below reads through its own connection, which would not see these rows
    // uncommitted.
    conn->Commit();
    auto amb = std::make_unique<TAmbiente>();
    amb->dm = std::make_unique<TDM1>();
    DM1 = amb->dm.get();
    db::TConnectionParams p = testsupport::ServerParams();
    p.database = kDatabase;
    amb->dm->FDConnection.SetParams(p);
    amb->dm->FDConnection.Open();
    IdOperador = '1';
    SetDialogProvider(&amb->dialogos);
    amb->principal = std::make_unique<QMainWindow>();
    amb->principal->setCentralWidget(new QMdiArea());
    amb->principal->resize(1366, 768);
    MDI = std::make_unique<TMDI>();
    MDI->SetFormPai(amb->principal.get());
    amb->principal->show();
    return amb;
  }();
  return *gAmbiente;
}

// No event loop runs between iterations, so a deletion Qt deferred at close() would stay pending;
// delivering it here frees the window at once. The pointer must not be used afterwards.
void Fechar(TlstProtudos* lista) {
  lista->close();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void BM_AbrirListaProdutos(benchmark::State& state) {
  Ambiente();
  for (auto _ : state) {
    auto* lista = MDI->CriaForm<TlstProtudos>();
    // The count is read without processing events first, so a grid that filled itself later would
    // fail this check.
    if (!lista || lista->cxGrid1DBTableView1->model()->rowCount() != kProdutos) {
      state.SkipWithError("the grid does not hold every product");
      break;
    }
    state.PauseTiming();
    Fechar(lista);
    state.ResumeTiming();
  }
}
BENCHMARK(BM_AbrirListaProdutos)->Unit(benchmark::kMillisecond)->Repetitions(5)->DisplayAggregatesOnly(true);

void BM_FiltrarGrupo(benchmark::State& state) {
  Ambiente();
  auto* lista = MDI->CriaForm<TlstProtudos>();
  int grupo = 1;
  for (auto _ : state) {
    // Two groups in turn (items 1 and 2 in description order), 2,000 products each.
    grupo = grupo == 1 ? 2 : 1;
    // Setting the index a combo box already has emits no change signal, so the index has to
    // alternate, 2 first and then 1, for every round to filter again.
    lista->cbGrupo->setCurrentIndex(grupo);
    if (lista->cxGrid1DBTableView1->model()->rowCount() != kProdutos / kGrupos) {
      state.SkipWithError("the grid does not hold the group's products");
      break;
    }
  }
  Fechar(lista);
}
BENCHMARK(BM_FiltrarGrupo)->Unit(benchmark::kMillisecond)->Repetitions(5)->DisplayAggregatesOnly(true);

}  // namespace

// Widgets need a QApplication, which BENCHMARK_MAIN would not create, and the platform variable
// must be set before that object is built.
int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // MDI and the dialog provider hold plain pointers into gAmbiente, so both are let go before it
  // is destroyed. DM1 points to the module gAmbiente owned and is cleared last.
  MDI.reset();
  SetDialogProvider(nullptr);
  gAmbiente.reset();
  DM1 = nullptr;
  return 0;
}
