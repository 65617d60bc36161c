#pragma once
// The program's database definition: every table of the schema in its order, with its synchronisation priority,
// the clean-up of changed tables and of undeclared ones before an upgrade, and the stored versions after it.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "database/data_module.h"
#include "database/schema_driver.h"
#include "database/schema_environment.h"

namespace db {
class TConnection;
}

// VersaoBDPrograma (database/data_module.h), the schema version the program declares, is set by TDefVLMR's
// constructor.

// The vendor's mailbox that a new database gets as its e-mail settings. Installation defaults, not program
// values: the installation sets them at start; the password lives nowhere but here and in `configuracoes`.
struct TEmailFornecedor {
  std::string NomeRemetente = "Dravenholt";
  std::string EmailRemetente;  // also the mailbox user
  std::string SenhaEmail;
  std::string PortaEmail = "587";
  std::string ServidorSMTP;
};
void SetEmailFornecedor(const TEmailFornecedor& email);
TEmailFornecedor EmailFornecedor();

class TDefVLMR {
 public:
  // Lets a test definition change a table before it is registered (a raised version, a dropped column).
  using TAjusteTabela = std::function<void(TTabela&)>;

  // Fills the driver from the connection's parameters and registers every table. The database name must fit
  // the name rule (EParamError naming it) before any SQL is sent.
  TDefVLMR(db::TConnection& Conexao, bool Sincronizar, TSchemaEnvironment ambiente = {}, TAjusteTabela ajuste = {});
  ~TDefVLMR();
  TDefVLMR(const TDefVLMR&) = delete;
  TDefVLMR& operator=(const TDefVLMR&) = delete;

  // The driver; nothing after CriarBD.
  TDB* DadosTabela() { return FDadosTabela.get(); }

  // Prepares the clean-up and the version saving, runs the schema run and releases the driver.
  // Raises "TDB.CriarDB:\r…".
  void CriarBD();

  // Raises the NF-e emission timings of `configuracoes` to their minimums, committing each change.
  void AtualizaTimeOut();

  // The first-run defaults and reference rows of a company database, committed once.
  static void ConfigInicial(db::TConnection& conexao);
  // Copies the reference tables from "base_sistema" on the same server when it exists; commits nothing.
  static void InserirRegistros(db::TConnection& conexao);

 private:
  struct TCatalogo;

  void DefinirTabelas(const TAjusteTabela& ajuste);
  void PrepararManutencao();
  std::unique_ptr<TExtras> ExtraSuspenderGatilhos() const;
  std::unique_ptr<TExtras> ExtraLimpezaTabela(const TTabela& tabela, const TCatalogo& catalogo) const;
  std::unique_ptr<TExtras> ExtraLimpezaBanco(const TCatalogo& catalogo) const;
  std::unique_ptr<TExtras> ExtraSalvarVersao(const TTabela* tabela) const;

  bool FSincronizar;
  db::TConnection& FConexao;
  std::string FNomeBanco;
  std::unique_ptr<TDB> FDadosTabela;
};

// The program's database definition behind the start-up check's interface, on the program's environment.
std::unique_ptr<IDefinicaoBanco> CriarDefinicaoVLMR(db::TConnection& conexao, bool sincronizar);
