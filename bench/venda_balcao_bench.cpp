// One item added through the counter-sale window's entry path, offscreen, on the whole schema with 100,000
// active products: a 13-digit GTIN typed with Enter (added at once), or a key typed with Enter and confirmed
// with Enter in the quantity field. Each measured item runs the look-up, the price tier and tax columns, the
// facade's AddItem, the totals and the new grid row. A fresh sale every 50 items is set up outside the timing.
// The look-up goes through the program's own list chooser, as at the counter, or through the tests' scripted one.
// Held to: at most twice the floor, one prepared indexed SELECT of the product by bar code (BM_UmSelectIndexado).
// BM_ConsultaDoBalcao is the counter's own look-up statement alone, the part of an item the server answers.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QLabel>
#include <QStandardItemModel>
#include <QTest>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "base/config_ini.h"
#include "base/file_routines.h"
#include "base/forms/edit_ex.h"
#include "base/scripted_dialogs.h"
#include "database/data_module.h"
#include "database/sql_helpers.h"
#include "dfe/validator.h"
#include "platform/db/query.h"
#include "platform/rtl/app_paths.h"
#include "sale/escolhedor_roteirizado.h"
#include "sale/estoque.h"
#include "sale/forms/escolhedor_qt.h"
#include "sale/forms/frm_venda_balcao.h"
#include "sale/venda.h"
#include "schema_database.h"

namespace {

constexpr int kItensPorVenda = 50;
const char* const kDatabase = "velmora_bench_venda_balcao";

// The 50 products sold, by key and by their valid GTIN.
struct TProdutoVendido {
  std::string chave, gtin;
};

std::vector<TProdutoVendido>& Produtos() {
  static std::vector<TProdutoVendido> p;
  return p;
}

TDM1& Programa() {
  static std::unique_ptr<TDM1> dm = [] {
    std::unique_ptr<db::TConnection> conn = benchsupport::BancoComEsquema(kDatabase);
    benchsupport::ProdutosDeVenda(*conn, 1000000);
    // Every tenth product or so carries a valid GTIN already: the first one from each of 50 spread-out places.
    for (int i = 0; i < kItensPorVenda; ++i) {
      for (int id = 1000 + i * 1777;; ++id) {
        char codigo[16];
        std::snprintf(codigo, sizeof codigo, "789%010d", id);
        const std::string gtin = codigo;
        if (CalcularDigitoGTIN(gtin.substr(0, 12)) != gtin[12] - '0') continue;
        Produtos().push_back({std::to_string(id), gtin});
        break;
      }
    }
    conn->Commit();
    SetConfig("InfoGeral", "idEstoquePadraoVenda", "", *conn, true);
    auto programa = std::make_unique<TDM1>();
    db::TConnectionParams p = testsupport::ServerParams();
    p.database = kDatabase;
    programa->FDConnection.SetParams(p);
    programa->FDConnection.Open();
    DM1 = programa.get();
    IdOperador = '1';
    return programa;
  }();
  return *dm;
}

// The statements the program's session has sent so far.
int64_t Comandos() {
  db::TQuery q(TConnectionFactory::GetInstance(), "SHOW SESSION STATUS LIKE 'Questions'");
  q.Open();
  return q.Field(1).AsInt64();
}

// A run's own program folder and settings file, gone once the window and the settings are.
struct TPastaDoPrograma {
  std::filesystem::path caminho = benchsupport::PastaTemporaria("velmora_bench_venda_balcao");
  TPastaDoPrograma() {
    std::filesystem::create_directories(caminho);
    SetApplicationFolder(caminho.string() + "/");
    ArquivoConfig = (caminho / "VLMR.cfg").string();
    TConfigIni::DeleteInstance();
  }
  ~TPastaDoPrograma() {
    TConfigIni::DeleteInstance();
    std::filesystem::remove_all(caminho);
  }
};

void Lancar(benchmark::State& state, bool porGtin, bool listaDoPrograma = false) {
  Programa();
  TPastaDoPrograma programa;
  auto escolhedor = std::make_shared<TEscolhedorRoteirizado>();
  TEscolhedorScope escopo(listaDoPrograma ? std::shared_ptr<IEscolhedor>(std::make_shared<TEscolhedorQt>())
                                          : std::shared_ptr<IEscolhedor>(escolhedor));
  // Any message box fails the run.
  TScriptedDialogs dialogos;
  TDialogProviderScope escopoDialogos(dialogos);
  TfrmVendaBalcao janela;
  janela.SetVenda(std::make_unique<TVenda>(TConnectionFactory::GetInstance(), TModoVenda::VendaBalcao));
  janela.resize(1280, 800);
  janela.show();
  QApplication::setActiveWindow(&janela);
  janela.edtLancamento->setFocus();
  int n = 0;
  int64_t itens = 0, comandos = 0, antes = Comandos();
  const int64_t servidorAntes = benchsupport::TempoDoServidorNs();
  for (auto _ : state) {
    if (n == kItensPorVenda) {
      state.PauseTiming();
      comandos += Comandos() - antes - 1;
      itens += n;
      janela.LimparTela(true);
      TConnectionFactory::GetInstance().Rollback();
      escolhedor->Pedidos.clear();
      escolhedor->Aberturas.clear();
      n = 0;
      antes = Comandos();
      state.ResumeTiming();
    }
    const TProdutoVendido& p = Produtos()[static_cast<size_t>(n)];
    QTest::keyClicks(janela.edtLancamento, QString::fromStdString(porGtin ? p.gtin : p.chave));
    QTest::keyClick(janela.edtLancamento, Qt::Key_Return);
    if (!porGtin) QTest::keyClick(janela.edtQtde, Qt::Key_Return);
    ++n;
    if (janela.cdsItens->rowCount() != n || !dialogos.Calls().empty()) {
      const std::string erro = "the item was not added: " + p.gtin + " shown " +
                               janela.lbProduto->text().toStdString() + " code " +
                               janela.edtLancamento->text().toStdString() + " lists " +
                               std::to_string(escolhedor->Pedidos.size()) + " message " +
                               (dialogos.Calls().empty() ? "" : dialogos.Last().Texto);
      state.SkipWithError(erro.c_str());
      break;
    }
  }
  comandos += Comandos() - antes - 1;
  itens += n;
  // Where the time goes: the statements each item sends to the server, and the server's CPU time per item (the
  // fresh sales' set-up and the statement counts included, a few statements in fifty items).
  const int64_t servidor = benchsupport::TempoDoServidorNs() - servidorAntes;
  if (itens > 0) {
    state.counters["statements_per_item"] = static_cast<double>(comandos) / static_cast<double>(itens);
    if (servidorAntes >= 0)
      state.counters["server_us_per_item"] = static_cast<double>(servidor) / 1e3 / static_cast<double>(itens);
  }
  janela.LimparTela(true);
  TConnectionFactory::GetInstance().Rollback();
  TEstoque::DeleteInstance();
}

void BM_LancarPorGtin(benchmark::State& state) { Lancar(state, true); }
void BM_LancarPorChave(benchmark::State& state) { Lancar(state, false); }
void BM_LancarPorGtinListaDoPrograma(benchmark::State& state) { Lancar(state, true, true); }

// The floor of an item: the product looked up by its bar code as the counter does, in one prepared indexed SELECT
// round trip on the program's connection to the same server.
void BM_UmSelectIndexado(benchmark::State& state) {
  Programa();
  db::TQuery q(TConnectionFactory::GetInstance(), "SELECT nome FROM produtos WHERE codBarras = :codBusca");
  int n = 0;
  const int64_t servidorAntes = benchsupport::TempoDoServidorNs();
  for (auto _ : state) {
    q.ParamByName("codBusca") = Produtos()[static_cast<size_t>(n++ % kItensPorVenda)].gtin;
    q.Open();
    benchmark::DoNotOptimize(q.Field(0).AsString());
    q.Close();
  }
  if (servidorAntes >= 0 && n > 0)
    state.counters["server_us_per_item"] =
        static_cast<double>(benchsupport::TempoDoServidorNs() - servidorAntes) / 1e3 / static_cast<double>(n);
  TConnectionFactory::GetInstance().Rollback();
}

// Where an item's time goes: the counter's own look-up statement alone, as the window sent it for the first
// product (its text and values taken from that request), run and read on the program's connection, without the
// window's work around it.
void BM_ConsultaDoBalcao(benchmark::State& state) {
  Programa();
  TPastaDoPrograma programa;
  auto escolhedor = std::make_shared<TEscolhedorRoteirizado>();
  TPedidoEscolha pedido;
  {
    TEscolhedorScope escopo(escolhedor);
    TScriptedDialogs dialogos;
    TDialogProviderScope escopoDialogos(dialogos);
    TfrmVendaBalcao janela;
    janela.SetVenda(std::make_unique<TVenda>(TConnectionFactory::GetInstance(), TModoVenda::VendaBalcao));
    janela.show();
    QApplication::setActiveWindow(&janela);
    janela.edtLancamento->setFocus();
    QTest::keyClicks(janela.edtLancamento, QString::fromStdString(Produtos().front().gtin));
    QTest::keyClick(janela.edtLancamento, Qt::Key_Return);
    if (janela.cdsItens->rowCount() != 1 || escolhedor->Pedidos.empty()) {
      state.SkipWithError("the first product was not added");
      return;
    }
    pedido = escolhedor->Pedidos.back();
    janela.LimparTela(true);
    TConnectionFactory::GetInstance().Rollback();
  }
  db::TQuery q(TConnectionFactory::GetInstance(), pedido.SQL);
  for (const auto& [nome, valor] : pedido.Parametros) q.ParamByName(nome) = valor;
  const int64_t servidorAntes = benchsupport::TempoDoServidorNs();
  int64_t n = 0;
  for (auto _ : state) {
    q.Open();
    if (q.Eof()) {
      state.SkipWithError("the look-up found no row");
      break;
    }
    for (int i = 0; i < q.FieldCount(); ++i) benchmark::DoNotOptimize(q.Field(i).AsString());
    q.Close();
    ++n;
  }
  if (servidorAntes >= 0 && n > 0)
    state.counters["server_us_per_item"] =
        static_cast<double>(benchsupport::TempoDoServidorNs() - servidorAntes) / 1e3 / static_cast<double>(n);
  TConnectionFactory::GetInstance().Rollback();
  TEstoque::DeleteInstance();
}

}  // namespace

BENCHMARK(BM_LancarPorGtin)->Unit(benchmark::kMicrosecond)->Repetitions(5)->DisplayAggregatesOnly(true);
BENCHMARK(BM_LancarPorChave)->Unit(benchmark::kMicrosecond)->Repetitions(5)->DisplayAggregatesOnly(true);
BENCHMARK(BM_LancarPorGtinListaDoPrograma)->Unit(benchmark::kMicrosecond)->Repetitions(5)->DisplayAggregatesOnly(true);
BENCHMARK(BM_UmSelectIndexado)->Unit(benchmark::kMicrosecond)->Repetitions(5)->DisplayAggregatesOnly(true);
BENCHMARK(BM_ConsultaDoBalcao)->Unit(benchmark::kMicrosecond)->Repetitions(5)->DisplayAggregatesOnly(true);

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  DM1 = nullptr;
  return 0;
}
