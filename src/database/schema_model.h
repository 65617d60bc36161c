#pragma once
// The schema declared in code: tables, columns, indexes, foreign keys, extra SQL and trigger bodies.
// Plain data; it holds no connection and runs no SQL.
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

enum TTipo {
  tpInteger,
  tpString,
  tpBigInt,
  tpFloat,
  tpDecimal,
  tpBool,
  tpDate,
  tpTime,
  tpText,
  tpMediumText,
  tpSmallInt,
  tpTinyInt,
  tpDateTime,
  tpTimeStampUp,
  tpLogBlob,
};

enum TObrigatoriedade { Nulo, NaoNulo, AutoInc };
enum TIndexKind { ikIndex, ikUnique };
enum TOption { NoAction, Cascade, SetNull, Restrict, SetDefault };
enum TOrdemExecucao { oeAntesDasTabelas, oeDepoisDasTabelas, oeAntesDasFK, oeDepoisDasFK, oePorUltimo };
enum TSincronizar { tsInsert, tsUpdate, tsDelete };
using TSincronizacao = std::set<TSincronizar>;
enum TTipoBD { bdMySQL };

// SQL text lines, joined with line breaks when run.
using TLinhasSQL = std::vector<std::string>;

struct TCampo {
  std::string Nome;
  TTipo Tipo = tpInteger;
  int32_t Tamanho = 0;
  int8_t Decimais = 0;
  bool SemSinal = false;
  TObrigatoriedade Obrigatoriedade = Nulo;
  std::string ValorPadrao;
  std::string Comentario;
  bool ChavePrimaria = false;

  // "`nome` TYPE[ UNSIGNED][ NOT NULL[ AUTO_INCREMENT]][ DEFAULT '…'][ COMMENT '…'],"
  std::string Definicao() const;
};

struct TIndice {
  std::string Nome;
  std::string Tabela;
  TIndexKind IndexKind = ikIndex;
  std::vector<std::string> Campos;
  std::string Campo;

  void AddCampo(const std::string& campo);
};

struct TPar {
  std::string CampoMestre;
  std::string CampoDetalhe;
};

class TChaveEstrangeira {
 public:
  std::string Nome;
  std::string TabelaMestre;
  std::string TabelaDetalhe;
  TOption OnDelete = NoAction;
  TOption OnUpdate = NoAction;

  const std::vector<std::unique_ptr<TPar>>& Pares() const { return pares_; }
  // The pair added last; definition routines fill it right after AddPar.
  TPar& Par() { return *pares_.back(); }
  // Appends the given pair, or a new empty one.
  TPar& AddPar(std::unique_ptr<TPar> par = nullptr);

 private:
  std::vector<std::unique_ptr<TPar>> pares_;
};

class TExtras {
 public:
  explicit TExtras(bool aSincronizar) : Sincronizar(aSincronizar) {}

  std::string Nome;
  TOrdemExecucao OrdemExecucao = oeAntesDasTabelas;
  TLinhasSQL SQLConsulta;
  std::string CampoRetConsulta;
  std::string Igualdade;
  bool Sincronizar;

  const std::vector<std::unique_ptr<TLinhasSQL>>& SQLsExecucao() const { return sqls_; }
  // The statement added last; definition routines append lines to it.
  TLinhasSQL& SQLExecucao() { return *sqls_.back(); }
  TLinhasSQL& AddSQLExecucao(std::unique_ptr<TLinhasSQL> sql = nullptr);
  // One statement of one line: the common case.
  void AddSQLExecucao(const std::string& statement);

 private:
  std::vector<std::unique_ptr<TLinhasSQL>> sqls_;
};

// Extra body lines of a table's generated synchronisation triggers.
struct TSQL {
  TLinhasSQL Insert;
  TLinhasSQL Update;
  TLinhasSQL Delete;
};

struct TTabelaGatilho {
  TTabelaGatilho(std::string aTabela, std::string aGatilho) : Tabela(std::move(aTabela)), Gatilho(std::move(aGatilho)) {}
  std::string Tabela;
  std::string Gatilho;
};

class TTabela {
 public:
  explicit TTabela(int32_t pVersao) : Versao(pVersao) {}

  std::string Nome;
  std::string Comentario;
  int32_t Versao;

  std::vector<std::unique_ptr<TCampo>> Campos;
  std::vector<std::unique_ptr<TIndice>> Indices;
  std::vector<std::unique_ptr<TChaveEstrangeira>> ChavesEstrangeiras;
  std::vector<std::unique_ptr<TExtras>> Extras;

  // Parameter order fixed: name, type, length, decimals, default, unsigned, nullability, primary key, comment.
  TCampo& AddCampo(const std::string& Nome, TTipo Tipo, int32_t Tamanho, int8_t Decimais,
                   const std::string& ValorPadrao, bool SemSinal, TObrigatoriedade Obrigatoriedade,
                   bool ChavePrimaria, const std::string& Comentario = {});
  TIndice& AddIndice(std::unique_ptr<TIndice> indice);
  TChaveEstrangeira& AddChaveEstrangeira(std::unique_ptr<TChaveEstrangeira> chave);
  TExtras& AddExtras(std::unique_ptr<TExtras> extras);

  const TCampo* FindCampo(const std::string& nome) const;  // without regard to letter case
  // "PRIMARY KEY (`a`, `b`)"
  std::string ChavePrimariaSQL() const;
};

// "VARCHAR(60)", "DECIMAL(18, 4)", "INT(4)" …
std::string TipoParaSQL(TTipo tipo, int32_t tamanho, int8_t decimais);
// "No Action", "Cascade", "Set Null", "Restrict"; SetDefault also writes "Restrict".
std::string OptionParaSQL(TOption option);
// Joined with line breaks, as the statements are run.
std::string JuntarLinhas(const TLinhasSQL& linhas);
