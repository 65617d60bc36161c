// The EFD ICMS/IPI file of one month with 20,000 and 100,000 goods notes (a tenth NF-e, half of these received,
// the rest NFC-e), five items each in two CFOP/rate groups, written into a temporary folder, beside its floor: one
// SELECT of the month's items with the 25 columns C100/C170 use, written to a file; that month's SINTEGRA file;
// and a profile "B" month with 20,000 consumer notes in daily runs and a fuel station with two tanks read every
// day. Each run reports its peak resident memory (pico_MB) and the file's size.
// Held to: linear time in the month's notes (each family of rows read once per period, never per note) and a
// peak memory that does not grow with the file, which goes to disk as it is made.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "base/empresa.h"
#include "platform/rtl/datetime.h"
#include "schema_database.h"
#include "sped/efd.h"
#include "sped/sintegra.h"

namespace {

const char* const kDatabase = "velmora_bench_efd";
const char* const kDatabaseB = "velmora_bench_efd_b";

using benchsupport::PicoMB;
using benchsupport::ZerarPico;

// A month of `notas` notes, a tenth of them NF-e; one database per size, built on first use.
db::TConnection& Banco(int notas = 20000) {
  static std::map<int, std::unique_ptr<db::TConnection>> bancos;
  std::unique_ptr<db::TConnection>& conn = bancos[notas];
  if (!conn) conn = [quantas = notas] {
    const int kNotas = quantas, kNFe = quantas / 10;
    auto c = benchsupport::BancoComEsquema(std::string(kDatabase) + "_" + std::to_string(quantas));
    // The notes in statements of 10,000 rows, each well inside the server's packet size.
    std::string notas;
    for (int i = 1; i <= kNotas; ++i) {
      const bool nfe = i <= kNFe;
      const bool recebida = nfe && i % 2 == 0;
      notas += (i - 1) % 10000 == 0 ? "INSERT INTO movimentacao (idMovimentacao, modoMov, docProprio, tpNota, stMov,"
                                      " dtMovimentacao, dtEmissao, idPessoa, serie, numNF, chaveNFe, uf, totalBruto,"
                                      " totalLiquido, valPIS) VALUES "
                                    : ",";
      notas += "(" + std::to_string(i) + ", '" + (recebida ? "E" : "S") + "', '" + (recebida ? "N" : "S") + "', '" +
               (nfe ? "NFe" : "NFCe") + "', 'E', '2024-01-" + std::to_string(1 + i % 31) + "', '2024-01-" +
               std::to_string(1 + i % 31) + "', " + (nfe ? "7" : "NULL") + ", '1', " + std::to_string(i) + ", '" +
               benchsupport::ChaveDeAcesso(i, nfe ? "55" : "65") + "', 'CE', 50, 50, 1)";
      if (i % 10000 == 0 || i == kNotas) notas += ";";
    }
    c->ExecScript(
        "SET SESSION max_recursive_iterations = 1000000; SET @exec_trigger = 0;"
        "REPLACE INTO grupo_produtos (idgrupoProduto, descricao, tipo, SubTipo) VALUES (1, 'MERCEARIA', 'P', '00');"
        "INSERT INTO cidades (codCidade, uf, cidade) VALUES ('2304400', 'CE', 'FORTALEZA');"
        "INSERT INTO pessoas (idPessoa, razaoSocial, cpfCnpj, codCidade) VALUES (7, 'CLIENTE', '11222333000181',"
        " '2304400');"
        "INSERT IGNORE INTO cfops (codCfop, descricao, estoque) VALUES ('5102', 'VENDA', 0), ('5405', 'VENDA ST', 0);"
        "INSERT INTO produtos (idProduto, idgrupoProduto, nome, un, ncm, cstICMS, cstPIS, cstCOFINS)"
        " WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 100)"
        " SELECT i, 1, CONCAT('PRODUTO ', i), 'UN', '02013000', IF(i % 2 = 0, '000', '060'), '01', '01' FROM n;"
        + notas +
        "INSERT INTO itens (idMovimentacao, idItem, idProduto, codCfop, cstICMS, qtde, valUn, subTotal, bcICMS,"
        " pICMS, vICMS, bcICMSST, vICMSST, cancelado)"
        " WITH RECURSIVE k(j) AS (SELECT 1 UNION ALL SELECT j + 1 FROM k WHERE j < 5)"
        " SELECT m.idMovimentacao, k.j, 1 + (m.idMovimentacao + k.j) % 100, IF(k.j <= 3, '5102', '5405'),"
        " IF(k.j <= 3, '000', '060'), 1, 10, 10, IF(k.j <= 3, 10, 0), IF(k.j <= 3, 18, 0), IF(k.j <= 3, 1.8, 0),"
        " IF(k.j <= 3, 0, 10), IF(k.j <= 3, 0, 1.7), 'N'"
        " FROM movimentacao m CROSS JOIN k;"
        "SET @exec_trigger = NULL;");
    c->Commit();
    return c;
  }();
  return *conn;
}

// 20,000 consumer notes numbered in day order, three items each in two groups; two tanks with two nozzles each,
// read every day of January, forty fills per nozzle and day.
db::TConnection& BancoPerfilB() {
  static std::unique_ptr<db::TConnection> conn = [] {
    auto c = benchsupport::BancoComEsquema(kDatabaseB);
    c->ExecScript(
        "SET SESSION max_recursive_iterations = 1000000; SET @exec_trigger = 0;"
        "REPLACE INTO grupo_produtos (idgrupoProduto, descricao, tipo, SubTipo) VALUES (1, 'MERCEARIA', 'P', '00');"
        "INSERT IGNORE INTO cfops (codCfop, descricao, estoque) VALUES ('5102', 'VENDA', 0), ('5405', 'VENDA ST', 0);"
        "INSERT INTO produtos (idProduto, idgrupoProduto, nome, un, ncm, cstICMS, cstPIS, cstCOFINS)"
        " WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 100)"
        " SELECT i, 1, CONCAT('PRODUTO ', i), 'UN', '02013000', IF(i % 2 = 0, '000', '060'), '01', '01' FROM n;"
        "INSERT INTO movimentacao (idMovimentacao, modoMov, docProprio, tpNota, stMov, dtMovimentacao, dtEmissao,"
        " serie, numNF, valPIS, valCOFINS)"
        " WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 20000)"
        " SELECT i, 'S', 'S', 'NVC', IF(i % 97 = 0, 'C', 'E'), DATE_ADD('2024-01-01', INTERVAL (i - 1) * 31 DIV 20000"
        " DAY), '2024-01-01', '1', i, 0.1, 0.5 FROM n;"
        "INSERT INTO itens (idMovimentacao, idItem, idProduto, codCfop, cstICMS, qtde, valUn, subTotal, bcICMS,"
        " pICMS, vICMS, vPIS, vCOFINS, cancelado)"
        " WITH RECURSIVE k(j) AS (SELECT 1 UNION ALL SELECT j + 1 FROM k WHERE j < 3)"
        " SELECT m.idMovimentacao, k.j, 1 + (m.idMovimentacao + k.j) % 100, IF(k.j <= 2, '5102', '5405'),"
        " IF(k.j <= 2, '000', '060'), 1, 10, 10, IF(k.j <= 2, 10, 0), IF(k.j <= 2, 18, 0), IF(k.j <= 2, 1.8, 0),"
        " 0.03, 0.15, 'N' FROM movimentacao m CROSS JOIN k;"
        "INSERT INTO tanques (idTanque, idProduto, capacidade) VALUES (1, 1, 15000), (2, 2, 30000);"
        "INSERT INTO bombas (idBomba, fabricante, modelo, numSerie, tipoMedicao) VALUES (1, 'F', 'M', 'S1', '1');"
        "INSERT INTO bombas_lacres (lacre, idBomba, dtAplicacao) VALUES ('L1', 1, '2023-12-01');"
        "INSERT INTO bicos (idBico, idBomba, idTanque) VALUES (11, 1, 1), (12, 1, 1), (21, 1, 2), (22, 1, 2);"
        "INSERT INTO tanque_leitura (idTanque, dtLeitura, inicioDia, fimDia)"
        " WITH RECURSIVE d(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM d WHERE i < 30)"
        " SELECT t.idTanque, DATE_ADD('2024-01-01', INTERVAL d.i DAY), 10000, 9200 FROM d CROSS JOIN tanques t;"
        "INSERT INTO abastecimentos (idBico, idProduto, dtAbastecimento, qtde, status, encerranteInicial,"
        " encerranteFinal)"
        " WITH RECURSIVE d(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM d WHERE i < 1239)"
        " SELECT b.idBico, t.idProduto, DATE_ADD('2024-01-01', INTERVAL d.i DIV 40 DAY), 20, IF(d.i % 40 = 0, 'A',"
        " 'N'), d.i * 20, d.i * 20 + 20 FROM d CROSS JOIN bicos b JOIN tanques t ON t.idTanque = b.idTanque;"
        "SET @exec_trigger = NULL;");
    c->Commit();
    return c;
  }();
  return *conn;
}

void SalvarMes(benchmark::State& state, db::TConnection& conn, const char* perfil) {
  DadosEmpresa.RazaoSocial = "EMPRESA";
  DadosEmpresa.CNPJ = "11222333000181";
  DadosEmpresa.UF = "CE";
  DadosEmpresa.Perfil = perfil;
  DadosEmpresa.DiaPagamentoICMS = 10;
  SetNowSource([] { return EncodeDateTime(2024, 2, 10, 9, 0, 0); });
  // The progress window's pauses are the operator's, not the writer's.
  SetSleepHandler([](int) {});
  const std::filesystem::path pasta = benchsupport::PastaTemporaria("velmora_bench_efd");
  std::filesystem::create_directories(pasta);
  const std::string arquivo = (pasta / "EFD_20240101_20240131.txt").string();
  int64_t linhas = 0;
  double pico = 0;
  for (auto _ : state) {
    ZerarPico();
    efd::TEFD e(&conn);
    e.DataInicio = EncodeDate(2024, 1, 1);
    e.DataFim = EncodeDate(2024, 1, 31);
    if (e.Salvar(arquivo) != arquivo) state.SkipWithError("the month gave its error file");
    linhas = e.LinhasGravadas();
    pico = std::max(pico, PicoMB());
  }
  state.counters["linhas"] = static_cast<double>(linhas);
  state.counters["pico_MB"] = pico;
  std::error_code erro;
  const auto tamanho = std::filesystem::file_size(arquivo, erro);
  state.counters["arquivo_MB"] = erro ? 0.0 : static_cast<double>(tamanho) / (1 << 20);
  std::filesystem::remove_all(pasta);
  SetSleepHandler(nullptr);
  SetNowSource(nullptr);
}

void BM_SalvarMes(benchmark::State& state) { SalvarMes(state, Banco(static_cast<int>(state.range(0))), "A"); }
BENCHMARK(BM_SalvarMes)->Arg(20000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3)
    ->DisplayAggregatesOnly(true);

// The floor: the month's items with the 25 columns C100 and C170 read, in one ordered SELECT, each row written as
// one line of a file.
void BM_ItensDoMesParaArquivo(benchmark::State& state) {
  benchsupport::PisoDoMes(state, Banco(static_cast<int>(state.range(0))), "velmora_bench_efd_piso");
}
BENCHMARK(BM_ItensDoMesParaArquivo)->Arg(20000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(1)
    ->Repetitions(3)->DisplayAggregatesOnly(true);

void BM_SalvarMesPerfilB(benchmark::State& state) { SalvarMes(state, BancoPerfilB(), "B"); }
BENCHMARK(BM_SalvarMesPerfilB)->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(3)->DisplayAggregatesOnly(true);

// The SINTEGRA file of the same month: its 2,000 NF-e with their items, and the products of all 20,000 notes.
void BM_SintegraMes(benchmark::State& state) {
  db::TConnection& conn = Banco();
  DadosEmpresa.RazaoSocial = "EMPRESA";
  DadosEmpresa.CNPJ = "11222333000181";
  DadosEmpresa.UF = "CE";
  const std::filesystem::path pasta = benchsupport::PastaTemporaria("velmora_bench_efd_sintegra");
  std::filesystem::create_directories(pasta);
  const std::string arquivo = (pasta / "SINTEGRA_20240101_20240131.txt").string();
  size_t linhas = 0;
  for (auto _ : state) {
    sintegra::TSINTEGRA s(&conn);
    s.SetDataInicio(EncodeDate(2024, 1, 1));
    s.SetDataFim(EncodeDate(2024, 1, 31));
    std::string saida;
    s.Salvar(arquivo, saida);
    linhas = static_cast<size_t>(s.LinhasGravadas());
  }
  state.counters["linhas"] = static_cast<double>(linhas);
  std::filesystem::remove_all(pasta);
}
BENCHMARK(BM_SintegraMes)->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(3)->DisplayAggregatesOnly(true);

}  // namespace

BENCHMARK_MAIN();
