#pragma once
// The data module: the program's one database connection, the shared queries of the registry and movement
// forms with their event handlers, and the program-wide state (each also in a small header of its own).
#include <functional>
#include <memory>
#include <string>

#include "database/connection_factory.h"
#include "database/program_state.h"
#include "database/sat_service.h"
#include "database/tef_service.h"
#include "platform/db/connection.h"
#include "platform/db/mem_table.h"
#include "platform/db/query_dataset.h"

// What the start-up check needs of the layers above the data module; the program fills it at start.
class IDefinicaoBanco {
 public:
  virtual ~IDefinicaoBanco() = default;
  virtual void CriarBD() = 0;
  virtual void AtualizaTimeOut() = 0;
};
class IAtualizador {
 public:
  virtual ~IAtualizador() = default;
  // Removes this machine's update lock and leaves the connection closed.
  virtual void LiberaConexoes(db::TConnection& conector) = 0;
};
struct TStartupHooks {
  // The company choice: false when it was left without OK; otherwise the chosen settings file (may be empty).
  std::function<bool(std::string& arquivo)> EscolherEmpresa;
  // The database definition (it sets VersaoBDPrograma).
  std::function<std::unique_ptr<IDefinicaoBanco>(db::TConnection& conexao, bool sincronizar)> CriarDefinicao;
  std::function<void()> CriarMDI;
  IAtualizador* Atualizador = nullptr;
};

class TDM1 {
 public:
  TDM1();
  ~TDM1();
  TDM1(const TDM1&) = delete;
  TDM1& operator=(const TDM1&) = delete;

  db::TConnection FDConnection;

  db::TQueryDataSet zqContas, zqAIDFs, zqCidades, zqNatOp, zqTipoPg, zqCFOPs, zqNcm, zqCategorias, zqMarcas,
      zqProdutos, zqNotasReferenciadas, zqMaquinetaPOS, zqFornecedorProdutos, zqProdutosBarras, zqNatReceita,
      zqMovimentacao, zqPessoas, zqEmpresa, zqGrupoProdutos, zqItens;
  // The similar products of the price maintenance, with the mark of those that take the new prices; closed until
  // that window opens it.
  db::TMemTable cdsManutencaoSimilares;
  db::TDataSource dsManutencaoSimilares;

  // Consecutive duplicate-key retries of a shared query's post.
  int32_t PrimaryViolationCount = 0;
  // The monthly fiscal-file reminder; the program's timer calls TimerSPEDTimer every 30 minutes while it is on.
  bool TimerSPEDEnabled = false;
  // Tells the application to end (the program sets it; tests record it).
  std::function<void()> OnTerminate;
  // Runs on the new session once "Repetir" of the lost-connection box reconnected (the login takes its server
  // lock again); its errors are ignored.
  std::function<void()> AoReconectar;

  // The connection values a new settings file gets; while the file names no port of its own, this port and
  // socket are used (the file's default, 3306, otherwise).
  db::TConnectionParams ParametrosPadrao;
  TStartupHooks Startup;
  // The start-up check: company choice, settings, connection, server and schema versions, upgrade, update
  // lock, MDI registry. Its outcome is BancoPronto.
  void ChkBanco();

  // The client library is the system's, linked: nothing to set.
  void DataModuleCreate() {}
  // Display widths no smaller than the labels, from now on for every shared query that opens.
  void CriaUpdateSQL();

  void PessoasBeforePost(db::TQueryDataSet& ds);
  void PessoasAfterPost(db::TQueryDataSet& ds);
  void PessoasPostError(db::TQueryDataSet& ds, const std::exception& erro, db::TDataAction& action);
  void zqItensCalcFields(db::TQueryDataSet& ds);
  void NotasReferenciadasCalcFields(db::TQueryDataSet& ds);
  void FDConnectionLost(db::TConnection& conn);
  void TimerSPEDTimer();
  void TimerReconectTimer() {}

 private:
  void AjustarLarguras(db::TQueryDataSet& ds);
  bool larguraPelosRotulos_ = false;
};

// The connection values of a new settings file: database "velmora" of the local server as user root, with what
// the environment names instead (VELMORA_DB_HOST, _PORT, _SOCKET, _USER, _PASSWORD_FILE, _NAME, as
// scripts/mariadb exports them). `env` reads one variable ("" when unset); by default the process's.
db::TConnectionParams ParametrosDoAmbiente(const std::function<std::string(const char*)>& env = {});

// The text of a field in the post-error log: "***" for columns that hold passwords, keys, security codes or
// card data.
std::string TextoCampoLog(const db::TDataField& campo);
