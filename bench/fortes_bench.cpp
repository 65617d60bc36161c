// The accounting export of one month with 20,000 goods and consumer notes of five items each (8,000 NF-e issued,
// 2,000 NF-e received, 10,000 NFC-e), both goods families written into a temporary folder, the bars and the log
// silent.
// Held to: the items and summaries of each run read once, never one query per note.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>

#include "accounting/fortes.h"
#include "base/empresa.h"
#include "base/scripted_dialogs.h"
#include "platform/rtl/datetime.h"
#include "schema_database.h"

namespace {

const char* const kDatabase = "velmora_bench_fortes";
constexpr int kNotas = 20000;
constexpr int kNFe = 10000;

db::TConnection& Banco() {
  static std::unique_ptr<db::TConnection> conn = [] {
    auto c = benchsupport::BancoComEsquema(kDatabase);
    std::string notas;
    for (int i = 1; i <= kNotas; ++i) {
      const bool nfe = i <= kNFe;
      const bool recebida = nfe && i % 5 == 0;
      const std::string dia = std::to_string(1 + i % 31);
      notas += std::string(notas.empty() ? "" : ",") + "(" + std::to_string(i) + ", '" + (recebida ? "E" : "S") +
               "', '" + (recebida ? "N" : "S") + "', '" + (nfe ? "NFe" : "NFCe") + "', '" + (nfe ? "NFE" : "NFCE") +
               "', 'E', '2024-01-" + dia + "', '2024-01-" + dia + "', '10:00:00', 7, '1', " + std::to_string(i) +
               ", '" + benchsupport::ChaveDeAcesso(i, nfe ? "55" : "65") + "', 'CE', 50, 50, 1)";
    }
    c->ExecScript(
        "SET SESSION max_recursive_iterations = 1000000; SET @exec_trigger = 0;"
        "REPLACE INTO grupo_produtos (idgrupoProduto, descricao, tipo, SubTipo) VALUES (1, 'MERCEARIA', 'P', '00');"
        "INSERT INTO cidades (codCidade, uf, cidade) VALUES ('2304400', 'CE', 'FORTALEZA');"
        "INSERT INTO pessoas (idPessoa, tipo, razaoSocial, cpfCnpj, rgIe, codPais, codCidade, cep, numero) VALUES"
        " (7, 'J', 'CLIENTE', '11222333000181', '', '1058', '2304400', '60000-000', '1');"
        "INSERT IGNORE INTO cfops (codCfop, descricao, estoque) VALUES ('5102', 'VENDA', 0), ('5405', 'VENDA ST', 0);"
        "INSERT INTO produtos (idProduto, idgrupoProduto, nome, un, ncm, origem, cstICMS, cstPIS, cstCOFINS,"
        " origemEnt, cstICMSEnt, cstPISEnt, cstCOFINSEnt)"
        " WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 100)"
        " SELECT i, 1, CONCAT('PRODUTO ', i), 'UN', '02013000', '0', IF(i % 2 = 0, '000', '060'), '01', '01', '0',"
        " '000', '50', '50' FROM n;"
        "INSERT INTO movimentacao (idMovimentacao, modoMov, docProprio, tpNota, especie, stMov, dtMovimentacao,"
        " dtEmissao, hrMovimentacao, idPessoa, serie, numNF, chaveNFe, uf, totalBruto, totalLiquido, valPIS) VALUES " +
        notas +
        ";"
        "INSERT INTO itens (idMovimentacao, idItem, idProduto, codCfop, cstICMS, qtde, valUn, subTotal, bcICMS,"
        " pICMS, vICMS, bcICMSST, vICMSST, bcPIS, bcCOFINS, cancelado)"
        " WITH RECURSIVE k(j) AS (SELECT 1 UNION ALL SELECT j + 1 FROM k WHERE j < 5)"
        " SELECT m.idMovimentacao, k.j, 1 + (m.idMovimentacao + k.j) % 100, IF(k.j <= 3, '5102', '5405'),"
        " IF(k.j <= 3, '000', '060'), 1, 10, 10, IF(k.j <= 3, 10, 0), IF(k.j <= 3, 18, 0), IF(k.j <= 3, 1.8, 0),"
        " IF(k.j <= 3, 0, 10), IF(k.j <= 3, 0, 1.7), 10, 10, 'N'"
        " FROM movimentacao m CROSS JOIN k;"
        "SET @exec_trigger = NULL;");
    c->Commit();
    return c;
  }();
  return *conn;
}

class TBarraMuda : public fortes::IBarraProgresso {
 public:
  void SetMaximo(int maximo) override { maximo_ = maximo; }
  int Maximo() const override { return maximo_; }
  void SetPosicao(int) override {}
  void Avancar() override {}

 private:
  int maximo_ = 0;
};

class TLogMudo : public fortes::ILogExportacao {
 public:
  void Limpar() override {}
  void SetFonte(const fortes::TFonteLog&) override {}
  void Adicionar(const std::string&) override {}
};

void BM_SalvarMesFortes(benchmark::State& state) {
  db::TConnection& conn = Banco();
  DadosEmpresa.RazaoSocial = "EMPRESA";
  DadosEmpresa.CNPJ = "11222333000181";
  DadosEmpresa.UF = "CE";
  DadosEmpresa.CRT = 3;
  DadosEmpresa.Lucro = 'R';
  SetNowSource([] { return EncodeDateTime(2024, 2, 10, 9, 0, 0); });
  TScriptedDialogs dialogos;
  SetDialogProvider(&dialogos);
  const std::filesystem::path pasta = std::filesystem::temp_directory_path() / "velmora_bench_fortes";
  std::filesystem::create_directories(pasta);
  TBarraMuda registros, itens;
  TLogMudo log;
  size_t arquivos = 0;
  for (auto _ : state) {
    fortes::TFortes f(conn);
    f.NomeSistemaOrigem = "velmora";
    f.CodigoFortes = "ABC";
    f.DataInicio = EncodeDate(2024, 1, 1);
    f.DataFim = EncodeDate(2024, 1, 31);
    f.ProgressRegistros = &registros;
    f.ProgressItens = &itens;
    f.Text = &log;
    // "Go to the folder?": no.
    dialogos.QueueMensagem(7);
    std::string saida;
    f.Salvar(pasta.string() + "/", saida);
    if (saida.empty()) state.SkipWithError("the month gave its error file");
    arquivos = f.ArqGerados.size();
  }
  state.counters["arquivos"] = static_cast<double>(arquivos);
  std::filesystem::remove_all(pasta);
  SetDialogProvider(nullptr);
  SetNowSource(nullptr);
}
BENCHMARK(BM_SalvarMesFortes)->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(3)->DisplayAggregatesOnly(true);

}  // namespace

BENCHMARK_MAIN();
