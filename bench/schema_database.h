#pragma once
// A fresh database of the benchmarks' private server with the program's whole schema, and the month and the floor
// that the file writers' benchmarks share.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <mysql.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "base/empresa.h"
#include "database/data_module.h"
#include "database/program_state.h"
#include "database/schema/def_vlmr.h"
#include "entities/valida_chave_nfe.h"
#include "payments/estorno.h"
#include "platform/db/connection.h"
#include "platform/db/query.h"
#include "platform/rtl/datetime.h"
#include "support/db_test.h"

namespace benchsupport {

// Drops and creates the named database, builds the schema and returns a connection to it.
inline std::unique_ptr<db::TConnection> BancoComEsquema(const std::string& nome) {
  db::TConnectionParams p = testsupport::ServerParams();
  db::TConnection admin(p);
  admin.ExecDirect("DROP DATABASE IF EXISTS " + nome);
  admin.ExecDirect("CREATE DATABASE " + nome);
  p.database = nome;
  auto conn = std::make_unique<db::TConnection>(p);
  TDefVLMR(*conn, false).CriarBD();
  return conn;
}

// The data module on that database, installed as DM1.
inline std::unique_ptr<TDM1> ModuloNoBanco(const std::string& nome) {
  auto modulo = std::make_unique<TDM1>();
  DM1 = modulo.get();
  db::TConnectionParams p = testsupport::ServerParams();
  p.database = nome;
  modulo->FDConnection.SetParams(p);
  modulo->FDConnection.Open();
  return modulo;
}

// The program state a counter sale closes in on the data module of that database: the finance module cancels
// the accounts of an undone sale, the normal tax regime, operator 1 "CAIXA".
inline std::unique_ptr<TDM1> ModuloDeVenda(const std::string& nome) {
  std::unique_ptr<TDM1> modulo = ModuloNoBanco(nome);
  SetCancelarContasOrigem(&financeiro::CancelarContasOrigem);
  DadosEmpresa.CRT = 3;
  IdOperador = '1';
  NomeOperador = "CAIXA";
  return modulo;
}

// The access key of note `numero`, series 1, of model `modelo` ("55" or "65"), issued in January 2024 by CNPJ
// 11.222.333/0001-81 in Ceará.
inline std::string ChaveDeAcesso(int numero, const std::string& modelo) {
  TGeraChaveNFe g(static_cast<uint8_t>(std::stoi(modelo)), 1);
  g.cUF = 23;
  g.dhEmi = EncodeDate(2024, 1, 1);
  g.CnpjCpf = "11222333000181";
  g.modelo = modelo;
  g.serie = 1;
  g.nNF = numero;
  g.tpEmis = 1;
  g.cNF = "12345678";
  g.GeraID();
  return g.getID().substr(3);
}

// 100,000 active products of group 1 (keys 1 to 100,000, price 10, unit "UN") whose main barcode is "789" and
// the key in 10 digits, each with that stock, sold from the one active stock location 1.
inline void ProdutosDeVenda(db::TConnection& conn, int estoque) {
  const std::string e = std::to_string(estoque);
  conn.ExecScript(
      "SET SESSION max_recursive_iterations = 1000000;"
      "REPLACE INTO grupo_produtos (idgrupoProduto, descricao, tipo, SubTipo) VALUES (1, 'MERCEARIA', 'P', '00');"
      "UPDATE estoque SET status = 'A' WHERE idEstoque = 1; UPDATE estoque SET status = 'I' WHERE idEstoque <> 1;"
      "INSERT INTO produtos (idProduto, idgrupoProduto, nome, codBarras, un, valVenda, status)"
      " WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 100000)"
      " SELECT i, 1, CONCAT('PRODUTO ', i), CONCAT('789', LPAD(i, 10, '0')), 'UN', 10, 'A' FROM n;"
      "INSERT INTO produtos_estoque (idProduto, estoque) SELECT idProduto, " + e + " FROM produtos"
      " ON DUPLICATE KEY UPDATE estoque = " + e + ";");
}

// The CPU time process `pid` has run so far, in nanoseconds, summed over its threads; -1 when it cannot be read.
inline int64_t TempoDeCpuNs(long pid) {
  std::error_code erro;
  int64_t total = 0;
  for (const auto& tarefa : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", erro)) {
    std::ifstream schedstat(tarefa.path() / "schedstat");
    int64_t ns = 0;
    if (schedstat >> ns) total += ns;
  }
  return erro ? -1 : total;
}

// The CPU time the private server's process has run so far, in nanoseconds, summed over its threads: the share of
// a round trip the server spends, which the client's CPU time leaves out and its wall time mixes with the waits
// of a loaded machine. -1 when the server's process is not known (its pid file beside the socket).
inline int64_t TempoDoServidorNs() {
  const char* socket = std::getenv("VELMORA_TEST_DB_SOCKET");
  if (!socket) return -1;
  std::ifstream arquivoPid(std::filesystem::path(socket).parent_path() / "mysqld.pid");
  long pid = 0;
  if (!(arquivoPid >> pid)) return -1;
  return TempoDeCpuNs(pid);
}

// The peak resident memory from here on: what an earlier benchmark freed goes back to the system, the kernel's
// high-water mark is reset to what the process holds now, and PicoMB reads it in MB. So each benchmark's figure is
// its own, whatever ran before it in the program.
inline void ZerarPico() {
  malloc_trim(0);
  std::ofstream("/proc/self/clear_refs") << "5";
}
inline double PicoMB() {
  std::ifstream status("/proc/self/status");
  std::string linha;
  while (std::getline(status, linha))
    if (linha.rfind("VmHWM:", 0) == 0) return std::stod(linha.substr(6)) / 1024.0;
  return 0;
}

// The month files' floor: January 2024's items with the 25 columns the notes' records read, in one ordered
// SELECT sent through the C client (libmariadb) on a session of its own to the connection's database, each row read
// as it comes and written as one line of `arquivo`. Returns the file's size in bytes.
inline std::uintmax_t ItensDoMesParaArquivo(db::TConnection& conn, const std::filesystem::path& arquivo) {
  const db::TConnectionParams& p = conn.Params();
  MYSQL* c = mysql_init(nullptr);
  if (!mysql_real_connect(c, p.socket.empty() ? p.host.c_str() : nullptr, p.user.c_str(), p.password.c_str(),
                          p.database.c_str(), p.port, p.socket.empty() ? nullptr : p.socket.c_str(), 0) ||
      mysql_set_character_set(c, "utf8mb4") != 0) {
    const std::string erro = mysql_error(c);
    mysql_close(c);
    throw std::runtime_error("floor: " + erro);
  }
  const char* const sql =
      "SELECT m.idMovimentacao, m.modoMov, m.docProprio, m.serie, m.numNF, m.chaveNFe, m.dtEmissao,\n"
      "  m.dtMovimentacao, m.totalLiquido, m.idPessoa, i.idItem, i.idProduto, i.qtde, i.subTotal,\n"
      "  i.valDesconto, i.cstICMS, i.codCfop, i.bcICMS, i.pICMS, i.vICMS, i.bcICMSST, i.vICMSST,\n"
      "  i.cstPIS, i.cstCOFINS, i.vIPI\n"
      "FROM itens i JOIN movimentacao m ON m.idMovimentacao = i.idMovimentacao\n"
      "WHERE m.dtMovimentacao BETWEEN '2024-01-01' AND '2024-01-31' AND m.stMov = 'E'\n"
      "ORDER BY i.idMovimentacao, i.idItem";
  MYSQL_RES* r = nullptr;
  if (mysql_query(c, sql) != 0 || !(r = mysql_use_result(c))) {
    const std::string erro = mysql_error(c);
    mysql_close(c);
    throw std::runtime_error("floor: " + erro);
  }
  std::ofstream saida(arquivo, std::ios::binary | std::ios::trunc);
  std::string linha;
  while (MYSQL_ROW row = mysql_fetch_row(r)) {
    const unsigned long* tamanhos = mysql_fetch_lengths(r);
    linha.assign(1, '|');
    for (int f = 0; f < 25; ++f) linha.append(row[f] ? row[f] : "", row[f] ? tamanhos[f] : 0).append("|");
    linha.append("\r\n");
    saida << linha;
  }
  mysql_free_result(r);
  mysql_close(c);
  saida.close();
  return std::filesystem::file_size(arquivo);
}

// A temporary folder of this process named from `nome`: another program running the same benchmark at once has its
// own.
inline std::filesystem::path PastaTemporaria(const std::string& nome) {
  return std::filesystem::temp_directory_path() / (nome + "_" + std::to_string(::getpid()));
}

// The floor's benchmark on a month: ItensDoMesParaArquivo into the temporary folder named from `pasta`, with the
// peak resident memory (pico_MB) and the file's size (arquivo_MB).
inline void PisoDoMes(benchmark::State& state, db::TConnection& conn, const std::string& pasta) {
  const std::filesystem::path folder = PastaTemporaria(pasta);
  std::filesystem::create_directories(folder);
  double pico = 0, tamanho = 0;
  for (auto _ : state) {
    ZerarPico();
    tamanho = static_cast<double>(ItensDoMesParaArquivo(conn, folder / "itens.txt"));
    pico = std::max(pico, PicoMB());
  }
  state.counters["pico_MB"] = pico;
  state.counters["arquivo_MB"] = tamanho / (1 << 20);
  std::filesystem::remove_all(folder);
}

// The month of the accounting export's and SINTEGRA's benchmarks in a database of its own: `quantas` goods and
// consumer notes of January 2024 with five items each (half NF-e, a fifth of these received, half NFC-e), three
// items at 18 % under CFOP 5102 and two with ST under 5405, one customer and 100 products.
inline std::unique_ptr<db::TConnection> MesDeNotas(const std::string& nome, int quantas) {
  const int kNotas = quantas, kNFe = quantas / 2;
  auto c = BancoComEsquema(nome);
  // The notes in statements of 10,000 rows, each well inside the server's packet size.
  std::string notas;
  for (int i = 1; i <= kNotas; ++i) {
    const bool nfe = i <= kNFe;
    const bool recebida = nfe && i % 5 == 0;
    const std::string dia = std::to_string(1 + i % 31);
    notas += (i - 1) % 10000 == 0 ? "INSERT INTO movimentacao (idMovimentacao, modoMov, docProprio, tpNota, especie,"
                                    " stMov, dtMovimentacao, dtEmissao, hrMovimentacao, idPessoa, serie, numNF,"
                                    " chaveNFe, uf, totalBruto, totalLiquido, valPIS) VALUES "
                                  : ",";
    notas += "(" + std::to_string(i) + ", '" + (recebida ? "E" : "S") +
             "', '" + (recebida ? "N" : "S") + "', '" + (nfe ? "NFe" : "NFCe") + "', '" + (nfe ? "NFE" : "NFCE") +
             "', 'E', '2024-01-" + dia + "', '2024-01-" + dia + "', '10:00:00', 7, '1', " + std::to_string(i) +
             ", '" + ChaveDeAcesso(i, nfe ? "55" : "65") + "', 'CE', 50, 50, 1)";
    if (i % 10000 == 0 || i == kNotas) notas += ";";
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
      + notas +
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
}

}  // namespace benchsupport
