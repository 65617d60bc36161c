#pragma once
// Holds the declared schema and drives one schema run through the maintainer, phase by phase.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "database/maintainer.h"
#include "database/schema_model.h"

class TDB {
 public:
  // Builds the maintainer on Connect; tests may hand in their own.
  using TMaintainerFactory = std::function<std::unique_ptr<ISGDB>(const TDB&)>;

  TDB();
  explicit TDB(TSchemaEnvironment environment);
  ~TDB();
  TDB(const TDB&) = delete;
  TDB& operator=(const TDB&) = delete;

  std::string Nome;
  TTipoBD TipoBD = bdMySQL;
  std::string Host;
  int32_t Porta = 3306;
  std::string Usuario;
  std::string Senha;  // kept in memory only
  bool Sincronizar = false;

  const std::vector<std::unique_ptr<TTabela>>& Tabelas() const { return tabelas_; }
  std::vector<std::unique_ptr<TExtras>>& Extras() { return extras_; }
  int32_t CountTabela() const { return static_cast<int32_t>(tabelas_.size()); }
  int32_t VersaoBD() const { return versaoBD_; }
  const std::vector<TTabelaGatilho>& GatilhosObrigatorios() const { return gatilhos_; }
  ISGDB* Maintainer() { return sgdb_.get(); }

  // The driver owns the table from now on. With synchronisation on and a priority above 0, the table's
  // synchronisation triggers are appended to its extras.
  void AddTabela(std::unique_ptr<TTabela> Tabela, int32_t OrdemPrioridade, const TSQL* SQLAdicional,
                 const TSincronizacao& eventos);
  void AddExtras(std::unique_ptr<TExtras> extras);

  void Connect();
  // The schema run. Raises "TDB.CriarDB:\r…".
  void CriarDB();
  void Disconnect();
  // With synchronisation: asks to repair when required triggers are missing; on Yes resets their tables'
  // versions, commits, restarts the program and ends this instance.
  TReturnBoolean ChecaTriggers(bool aSincronizar);

  void SetMaintainerFactory(TMaintainerFactory factory) { factory_ = std::move(factory); }

  // The extra that creates the three synchronisation triggers of a table.
  std::unique_ptr<TExtras> GerarGatilhosSync(const TTabela& Tabela, int32_t OrdemPrioridade,
                                             const TSQL* SQLAdicional, const TSincronizacao& eventos);

 private:
  void ExtrasDaFase(TOrdemExecucao fase, bool tabelasPrimeiro);

  TSchemaEnvironment env_;
  std::vector<std::unique_ptr<TTabela>> tabelas_;
  std::vector<std::unique_ptr<TExtras>> extras_;
  std::vector<TTabelaGatilho> gatilhos_;
  int32_t versaoBD_ = 0;
  std::unique_ptr<ISGDB> sgdb_;
  TMaintainerFactory factory_;
};

// Probe lines whose column "verificar_versao" reads 1 when the value stored in `configuracoes` under group MYSQL
// and the key (SQL text, quoted) differs from `valor` (SQL text: a number or a quoted text), or when no row exists.
TLinhasSQL ConsultaVersao(const std::string& chave, const std::string& valor);

// The row image of a synchronised change as a MySQL expression ("NEW" or "OLD" rows).
enum class TImagemEvento { Insert, Update, Delete };
std::string ImagemLinhaSync(const TTabela& tabela, TImagemEvento evento);
