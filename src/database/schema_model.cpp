#include "database/schema_model.h"

#include <strings.h>

#include "base/value_helpers.h"
#include "platform/db/sql_name.h"

std::string TipoParaSQL(TTipo tipo, int32_t tamanho, int8_t decimais) {
  switch (tipo) {
    case tpInteger: return "INT";
    case tpString: return "VARCHAR(" + std::to_string(tamanho) + ")";
    case tpBigInt: return "BIGINT";
    case tpFloat: return "FLOAT";
    case tpDecimal: return "DECIMAL(" + std::to_string(tamanho) + ", " + std::to_string(decimais) + ")";
    case tpBool: return "BOOLEAN";
    case tpDate: return "DATE";
    case tpTime: return "TIME";
    case tpText: return "TEXT";
    case tpMediumText: return "MEDIUMTEXT";
    case tpSmallInt: return "INT(4)";
    case tpTinyInt: return "TINYINT";
    case tpDateTime: return "DATETIME";
    case tpTimeStampUp: return "TIMESTAMP";
    case tpLogBlob: return "LONGBLOB";
  }
  return "";
}

std::string OptionParaSQL(TOption option) {
  switch (option) {
    case NoAction: return "No Action";
    case Cascade: return "Cascade";
    case SetNull: return "Set Null";
    case Restrict:
    case SetDefault: return "Restrict";
  }
  return "No Action";
}

std::string JuntarLinhas(const TLinhasSQL& linhas) {
  std::string out;
  for (size_t i = 0; i < linhas.size(); ++i) {
    if (i > 0) out += "\n";
    out += linhas[i];
  }
  return out;
}

std::string TCampo::Definicao() const {
  std::string s = db::QuoteName(Nome) + " " + TipoParaSQL(Tipo, Tamanho, Decimais);
  if (SemSinal) s += " UNSIGNED";
  if (Obrigatoriedade == NaoNulo) s += " NOT NULL";
  if (Obrigatoriedade == AutoInc) s += " NOT NULL AUTO_INCREMENT";
  if (Tipo == tpTimeStampUp)
    s += " DEFAULT CURRENT_TIMESTAMP ON UPDATE CURRENT_TIMESTAMP";
  else if (!ValorPadrao.empty())
    s += " DEFAULT " + QuotedSQL(ValorPadrao);
  if (!Comentario.empty()) s += " COMMENT " + QuotedSQL(Comentario);
  return s + ",";
}

void TIndice::AddCampo(const std::string& campo) {
  Campo = campo;
  Campos.push_back(campo);
}

TPar& TChaveEstrangeira::AddPar(std::unique_ptr<TPar> par) {
  pares_.push_back(par ? std::move(par) : std::make_unique<TPar>());
  return *pares_.back();
}

TLinhasSQL& TExtras::AddSQLExecucao(std::unique_ptr<TLinhasSQL> sql) {
  sqls_.push_back(sql ? std::move(sql) : std::make_unique<TLinhasSQL>());
  return *sqls_.back();
}

void TExtras::AddSQLExecucao(const std::string& statement) { AddSQLExecucao().push_back(statement); }

TCampo& TTabela::AddCampo(const std::string& nome, TTipo tipo, int32_t tamanho, int8_t decimais,
                          const std::string& valorPadrao, bool semSinal, TObrigatoriedade obrigatoriedade,
                          bool chavePrimaria, const std::string& comentario) {
  auto c = std::make_unique<TCampo>();
  c->Nome = nome;
  c->Tipo = tipo;
  c->Tamanho = tamanho;
  c->Decimais = decimais;
  c->ValorPadrao = valorPadrao;
  c->SemSinal = semSinal;
  c->Obrigatoriedade = obrigatoriedade;
  c->ChavePrimaria = chavePrimaria;
  c->Comentario = comentario;
  Campos.push_back(std::move(c));
  return *Campos.back();
}

TIndice& TTabela::AddIndice(std::unique_ptr<TIndice> indice) {
  Indices.push_back(std::move(indice));
  return *Indices.back();
}

TChaveEstrangeira& TTabela::AddChaveEstrangeira(std::unique_ptr<TChaveEstrangeira> chave) {
  ChavesEstrangeiras.push_back(std::move(chave));
  return *ChavesEstrangeiras.back();
}

TExtras& TTabela::AddExtras(std::unique_ptr<TExtras> extras) {
  Extras.push_back(std::move(extras));
  return *Extras.back();
}

const TCampo* TTabela::FindCampo(const std::string& nome) const {
  for (const auto& c : Campos)
    if (strcasecmp(c->Nome.c_str(), nome.c_str()) == 0) return c.get();
  return nullptr;
}

std::string TTabela::ChavePrimariaSQL() const {
  std::string s = "PRIMARY KEY (";
  bool first = true;
  for (const auto& c : Campos) {
    if (!c->ChavePrimaria) continue;
    if (!first) s += ", ";
    s += db::QuoteName(c->Nome);
    first = false;
  }
  return s + ")";
}
