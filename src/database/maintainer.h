#pragma once
// Turns the schema model into MySQL statements on a maintenance connection of its own.
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "database/schema_environment.h"
#include "database/schema_model.h"
#include "persistence/result_records.h"
#include "platform/db/connection.h"

class ISGDB {
 public:
  virtual ~ISGDB() = default;
  virtual void CriarDB(const std::string& Nome) = 0;
  virtual void CriarTabela(const TTabela& Tabela) = 0;
  virtual void CriarChaveEstrangeira(const TChaveEstrangeira& ChaveEstrangeira) = 0;
  virtual void ExecutaExtras(const TExtras& Extra) = 0;
  virtual void CriarIndice(const TIndice& Indice) = 0;
  virtual void CriaBackup() = 0;
  virtual void Commit() = 0;
  virtual void Finish() = 0;
  virtual void RefreshTabelasCampos() = 0;
  virtual void RefreshFK() = 0;
  virtual void RefreshIndices() = 0;
  virtual void SetNome(const std::string& aValue) = 0;
  virtual void SetVersaoBD(int32_t aValue) = 0;
  virtual void SetSincronizar(bool aValue) = 0;
  // The tables whose required triggers are missing (exact trigger names); HasError when there is any.
  // The list in Value belongs to the caller.
  virtual TReturnList<std::string> ChecaTriggers(const std::vector<TTabelaGatilho>& aLista) = 0;
  // Resets the stored versions of the program and of the named tables, so that the next start upgrades
  // again; nothing is committed. An empty list leaves the result failed.
  virtual TReturnBoolean ZeraVersaoTabela(const std::vector<std::string>& aLista) = 0;
};

class TMysql : public ISGDB {
 public:
  // Opens the maintenance connection on "information_schema". Raises "TMysql.Create:\r…".
  TMysql(const std::string& hostName, const std::string& user, const std::string& password, unsigned port,
         TSchemaEnvironment environment);
  ~TMysql() override;

  void CriarDB(const std::string& Nome) override;
  void CriarTabela(const TTabela& Tabela) override;
  void CriarChaveEstrangeira(const TChaveEstrangeira& ChaveEstrangeira) override;
  void ExecutaExtras(const TExtras& Extra) override;
  void CriarIndice(const TIndice& Indice) override;
  void CriaBackup() override;
  void Commit() override;
  void Finish() override;
  void RefreshTabelasCampos() override;
  void RefreshFK() override;
  void RefreshIndices() override;
  void SetNome(const std::string& aValue) override { FSchema = aValue; }
  void SetVersaoBD(int32_t aValue) override { fVersaoBD = aValue; }
  void SetSincronizar(bool aValue) override { fSincronizar = aValue; }
  TReturnList<std::string> ChecaTriggers(const std::vector<TTabelaGatilho>& aLista) override;
  TReturnBoolean ZeraVersaoTabela(const std::vector<std::string>& aLista) override;

  const std::string& Schema() const { return FSchema; }
  db::TConnection& Connector() { return *FConnector; }

  // Column lines of a new table, one column, and the primary-key clause.
  static std::string GetSqlCampos(const TTabela& Tabela);
  static std::string GetSqlCampo(const TCampo& Campo);
  static std::string GetSqlChavePrimaria(const TTabela& Tabela);

 private:
  using TPares = std::vector<std::pair<std::string, std::string>>;  // (table, name), lower case
  TPares LerCatalogo(const char* sql);
  static bool Contem(const TPares& pares, const std::string& tabela, const std::string& nome);
  std::string TrocarSchema(const std::string& sql) const;
  void Executar(const std::string& sqlComMarcador, const char* prefixo, const char* arquivoLog, bool sincronizar);
  void GravarSqlSync(const std::string& tabela, const std::string& sql);

  TSchemaEnvironment fEnv;
  db::TConnectionParams fParams;
  std::string FSchema;
  std::unique_ptr<db::TConnection> FConnector;
  TPares FTabelasCampos, FFK, FIndices;
  int32_t fVersaoBD = 0;
  bool fSincronizar = false;
  bool fTabelaError = false;
};
