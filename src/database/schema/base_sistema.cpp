// Loading of the reference schema from the project's data files.
#include "database/schema/base_sistema.h"

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "base/text_routines.h"
#include "database/schema_environment.h"
#include "dfe/date_encoding.h"
#include "platform/crypto/openssl_util.h"
#include "platform/db/connection.h"
#include "platform/db/query.h"
#include "platform/db/sql_name.h"
#include "platform/rtl/text.h"

namespace {

const char* const kEsquema = "base_sistema";
// One row per loaded file name, holding the digest that lets a later run recognise unchanged
// contents.
const char* const kControle = "arquivos";
// Rows per INSERT of the staging table: a round trip per batch instead of per row.
constexpr size_t kLote = 250;

// Lengths are counted with Utf8Length, so an accented letter counts as one character. A `minimo`
// of 0 lets the field be empty, even when `digitos` is set.
struct TColuna {
  const char* nome;
  bool digitos;           // a code: digits only
  size_t minimo, maximo;  // its length, in characters
};

// `definicao` may declare columns that `arquivo` lacks, such as idNatOp in cfops or the
// percentages in ncm. Those take their defaults when a row is inserted and are left untouched when
// it is updated.
struct TTabelaRef {
  const char* nome;
  const char* definicao;              // the columns of CREATE TABLE
  std::vector<std::string> copiadas;  // what the company copy reads (and the schema must have)
  std::vector<TColuna> arquivo;       // the file's columns in order; the first `chaves` are the key
  size_t chaves;
};

// The order here is the order of loading and of TabelasBaseSistema(). The first `chaves` columns
// of `arquivo` must be the PRIMARY KEY of `definicao`: the joins and the upsert in Atualizar
// identify a row by it. At least one more column has to follow them, or the SET lists built later
// would be empty.
const std::vector<TTabelaRef>& Tabelas() {
  static const std::vector<TTabelaRef> tabelas = {
      {"cest",
       "codNcm VARCHAR(8) NOT NULL, codCest VARCHAR(7) NOT NULL, descricao VARCHAR(600), "
       "PRIMARY KEY (codNcm, codCest)",
       {"codNcm", "codCest", "descricao"},
       {{"codNcm", true, 0, 8}, {"codCest", true, 7, 7}, {"descricao", false, 0, 600}},
       2},
      {"cfops",
       "codCfop VARCHAR(4) NOT NULL, idNatOp INT UNSIGNED DEFAULT NULL, descricao VARCHAR(255), "
       "estoque INT DEFAULT 0, PRIMARY KEY (codCfop)",
       {"codCfop", "idNatOp", "descricao", "estoque"},
       {{"codCfop", true, 4, 4}, {"descricao", false, 1, 255}, {"estoque", true, 1, 1}},
       1},
      {"cidades",
       "codCidade VARCHAR(7) NOT NULL, uf VARCHAR(2), cidade VARCHAR(60), PRIMARY KEY (codCidade)",
       {"codCidade", "uf", "cidade"},
       {{"codCidade", true, 7, 7}, {"uf", false, 2, 2}, {"cidade", false, 1, 60}},
       1},
      {"nat_receita",
       "idNatReceita INT UNSIGNED NOT NULL, cst VARCHAR(2), natReceita VARCHAR(6), descricao VARCHAR(300), "
       "PRIMARY KEY (idNatReceita)",
       {"idNatReceita", "cst", "natReceita", "descricao"},
       {{"idNatReceita", true, 1, 9}, {"cst", true, 2, 2}, {"natReceita", true, 3, 6}, {"descricao", false, 0, 300}},
       1},
      {"ncm",
       "codNcm VARCHAR(8) NOT NULL, descricao VARCHAR(100), pInternacional DECIMAL(5,2) UNSIGNED DEFAULT 0, "
       "pNacional DECIMAL(5,2) UNSIGNED DEFAULT 0, pEstadual DECIMAL(5,2) UNSIGNED DEFAULT 0, "
       "pMunicipal DECIMAL(5,2) UNSIGNED DEFAULT 0, PRIMARY KEY (codNcm)",
       {"codNcm", "descricao", "pInternacional", "pNacional", "pEstadual", "pMunicipal"},
       {{"codNcm", true, 8, 8}, {"descricao", false, 1, 100}},
       1},
      {"paises",
       "codPais VARCHAR(4) NOT NULL, pais VARCHAR(60), PRIMARY KEY (codPais)",
       {"codPais", "pais"},
       {{"codPais", true, 4, 4}, {"pais", false, 1, 60}},
       1},
  };
  return tabelas;
}

// The two parts are quoted separately, so the dot between them stays a separator and does not
// become part of a name.
std::string Nome(const std::string& esquema, const std::string& tabela) {
  return db::QuoteName(esquema) + "." + db::QuoteName(tabela);
}

// One line into its fields: ";" between them, a field in double quotes may hold ";" and doubled quotes.
bool Campos(std::string_view linha, std::vector<std::string>& campos) {
  campos.clear();
  size_t i = 0;
  // Each pass takes one field and ends on its ";" or at the end of the line. A ";" at the very end
  // starts one more pass, so "a;" gives "a" and an empty field, and an empty line gives one empty
  // field.
  while (true) {
    std::string campo;
    if (i < linha.size() && linha[i] == '"') {
      ++i;
      while (true) {
        // The closing quote has to be on the same line: LerArquivo cuts at line breaks before
        // calling this, so a quoted field cannot span lines.
        if (i >= linha.size()) return false;
        if (linha[i] == '"') {
          // A doubled quote stands for one quote and keeps the field open: "a""b" is read as a"b.
          if (i + 1 < linha.size() && linha[i + 1] == '"') {
            campo += '"';
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        campo += linha[i++];
      }
      // After the closing quote only a separator or the end of the line may follow; "a"b is
      // refused.
      if (i < linha.size() && linha[i] != ';') return false;
    } else {
      size_t fim = linha.find(';', i);
      if (fim == std::string_view::npos) fim = linha.size();
      campo.assign(linha.substr(i, fim - i));
      // A quote inside a field that did not start with one is refused, since it could not be told
      // from a misplaced delimiter.
      if (campo.find('"') != std::string::npos) return false;
      i = fim;
    }
    campos.push_back(std::move(campo));
    if (i >= linha.size()) return true;
    ++i;  // the ";"
  }
}

// The file's rows when every line is sound; otherwise the first fault, with its line number.
bool LerArquivo(const TTabelaRef& t, const std::string& conteudo, const std::string& arquivo,
                std::vector<std::vector<std::string>>& linhas, std::string& erro) {
  std::string_view resto(conteudo);
  // A UTF-8 byte order mark would otherwise become part of the first column name and make the
  // header comparison fail.
  if (resto.substr(0, 3) == "\xEF\xBB\xBF") resto.remove_prefix(3);
  std::vector<std::string> esperadas;
  for (const TColuna& c : t.arquivo) esperadas.push_back(c.nome);
  std::set<std::string> chaves;
  std::vector<std::string> campos;
  size_t numero = 0;
  // Returns false so that a check can report and leave in one statement. `numero` is captured by
  // reference, so the message carries the line being read. Rows already put in `linhas` stay
  // there, and the caller must ignore them after a failure.
  auto falha = [&](const std::string& texto) {
    erro = arquivo + ", linha " + std::to_string(numero) + ": " + texto + "; nada deste arquivo foi carregado.";
    return false;
  };
  while (!resto.empty()) {
    // On a last line without a line break `fim` is npos: substr then takes the whole remainder,
    // and the next statement empties `resto`, which ends the loop.
    size_t fim = resto.find('\n');
    std::string_view linha = resto.substr(0, fim);
    resto.remove_prefix(fim == std::string_view::npos ? resto.size() : fim + 1);
    ++numero;
    // Files with CRLF line ends are accepted; the carriage return would otherwise count as part of
    // the last field.
    if (!linha.empty() && linha.back() == '\r') linha.remove_suffix(1);
    // Text that the repair would change was not valid UTF-8. It is refused instead of being loaded
    // in altered form.
    if (RepairUtf8(linha) != linha) return falha("texto que não é UTF-8");
    if (!Campos(linha, campos)) return falha("aspas sem par");
    // The header must match in names, letter case and order, because from here on fields are
    // matched to columns by position alone.
    if (numero == 1) {
      if (campos != esperadas)
        return falha("as colunas são \"" + Juntar(';', campos) + "\", esperadas \"" + Juntar(';', esperadas) + "\"");
      continue;
    }
    // A blank line between rows is refused here too: it yields one field, and the tables have at
    // least two columns. A line break at the end of the file adds no such line.
    if (campos.size() != esperadas.size())
      return falha(std::to_string(campos.size()) + " colunas em vez de " + std::to_string(esperadas.size()));
    for (size_t i = 0; i < campos.size(); ++i) {
      const TColuna& c = t.arquivo[i];
      const size_t tamanho = Utf8Length(campos[i]);
      // An empty field passes this test, as it holds no character outside the digits; the length
      // test below decides whether it may be empty.
      if (c.digitos && campos[i].find_first_not_of("0123456789") != std::string::npos)
        return falha(std::string(c.nome) + " \"" + campos[i] + "\" não é um código de dígitos");
      if (tamanho < c.minimo || tamanho > c.maximo) {
        const std::string medida = c.minimo == c.maximo ? std::to_string(c.maximo)
                                                        : std::to_string(c.minimo) + " a " + std::to_string(c.maximo);
        return falha(std::string(c.nome) + " \"" + campos[i] + "\" tem " + std::to_string(tamanho) +
                     " caracteres, esperados " + medida);
      }
    }
    std::string chave;
    // The separator keeps the parts of a composite key apart: without it, "1" with "23" would read
    // the same as "12" with "3".
    for (size_t i = 0; i < t.chaves; ++i) chave += campos[i] + '\x1f';
    if (!chaves.insert(chave).second) return falha("código repetido");
    linhas.push_back(campos);
  }
  if (numero == 0) {
    numero = 1;
    return falha("arquivo vazio, sem a linha de colunas");
  }
  return true;
}

// What is wrong with a reference schema made elsewhere; empty when its tables have the columns needed.
std::string Incompatibilidade(db::TConnection& conexao) {
  // Names are lower-cased on both sides, so the letter case in which the server reports them does
  // not matter.
  std::map<std::string, std::set<std::string>> colunas;
  db::TQuery q(conexao, "SELECT TABLE_NAME, COLUMN_NAME FROM information_schema.COLUMNS WHERE TABLE_SCHEMA = :s");
  q.ParamByName("s") = kEsquema;
  for (q.Open(); !q.Eof(); q.Next()) colunas[LowerCase(q.Field(0).AsString())].insert(LowerCase(q.Field(1).AsString()));
  std::vector<std::pair<std::string, std::vector<std::string>>> exigidas;
  // `copiadas` covers the columns of `arquivo` as well, so passing this check also means that the
  // load finds the columns it writes.
  for (const TTabelaRef& t : Tabelas()) exigidas.push_back({t.nome, t.copiadas});
  exigidas.push_back({kControle, {"arquivo", "resumo", "linhas", "carregado"}});
  for (const auto& [tabela, nomes] : exigidas) {
    auto it = colunas.find(tabela);
    // A missing table is no conflict: Preparar creates it afterwards.
    if (it == colunas.end()) continue;
    for (const std::string& n : nomes)
      if (!it->second.count(LowerCase(n)))
        return "A base de referência base_sistema já existe com outras colunas (a tabela " + tabela +
               " não tem a coluna " + n + "); nada foi carregado e ela fica como está.";
  }
  return {};
}

// COUNT returns a row even when nothing matches, so the field is read without testing Eof. A
// database that does not exist counts 0 as well, which is how it gets skipped.
bool TemTabela(db::TConnection& conexao, const std::string& esquema, const std::string& tabela) {
  db::TQuery q(conexao, "SELECT COUNT(*) FROM information_schema.TABLES WHERE TABLE_SCHEMA = :s AND TABLE_NAME = :t");
  q.ParamByName("s") = esquema;
  q.ParamByName("t") = tabela;
  q.Open();
  return q.Field(0).AsInt64() > 0;
}

void Executar(db::TConnection& conexao, const std::string& sql) {
  db::TQuery q(conexao, sql);
  q.ExecSQL();
}

// IF NOT EXISTS leaves existing tables as they are, so the caller runs Incompatibilidade first.
// MySQL commits implicitly on these statements, which is why they come before the first file's
// transaction.
void Preparar(db::TConnection& conexao) {
  conexao.ExecDirect("CREATE DATABASE IF NOT EXISTS base_sistema CHARACTER SET utf8");
  // InnoDB matters here: the Rollback of a refused file would not undo rows in a table without
  // transactions.
  for (const TTabelaRef& t : Tabelas())
    conexao.ExecDirect("CREATE TABLE IF NOT EXISTS " + Nome(kEsquema, t.nome) + " (" + t.definicao +
                       ") ENGINE=InnoDB DEFAULT CHARSET=utf8");
  conexao.ExecDirect("CREATE TABLE IF NOT EXISTS " + Nome(kEsquema, kControle) +
                     " (arquivo VARCHAR(64) NOT NULL, resumo CHAR(64) NOT NULL, linhas INT UNSIGNED NOT NULL, "
                     "carregado DATETIME NOT NULL, PRIMARY KEY (arquivo)) ENGINE=InnoDB DEFAULT CHARSET=utf8");
}

// Empty when the file has no row yet; a real digest is not empty, so such a file counts as
// changed.
std::string ResumoGravado(db::TConnection& conexao, const std::string& arquivo) {
  db::TQuery q(conexao, "SELECT resumo FROM " + Nome(kEsquema, kControle) + " WHERE arquivo = :a");
  q.ParamByName("a") = arquivo;
  q.Open();
  return q.Eof() ? std::string() : q.Field(0).AsString();
}

// The rows into a staging table beside the reference table, so that the changes are worked out in SQL.
void Encenar(db::TConnection& conexao, const TTabelaRef& t, const std::string& carga,
             const std::vector<std::vector<std::string>>& linhas) {
  // The connection may still hold the table from an earlier load whose final drop failed.
  // TEMPORARY also keeps MySQL from committing the open transaction, which a plain DROP TABLE
  // would do.
  conexao.ExecDirect("DROP TEMPORARY TABLE IF EXISTS " + carga);
  // LIKE brings the column types, defaults and primary key of the reference table, so staged rows
  // are converted and compared like the real ones.
  conexao.ExecDirect("CREATE TEMPORARY TABLE " + carga + " LIKE " + Nome(kEsquema, t.nome));
  std::vector<std::string> nomes;
  for (const TColuna& c : t.arquivo) nomes.push_back(c.nome);
  // Built by appending: "p" + a temporary gave the optimiser an overlapping copy to warn about.
  const auto parametro = [](size_t linha, size_t coluna) {
    // Row and column positions form the name: row 3, column 1 is "p3_1". The underscore keeps row
    // 1, column 11 apart from row 11, column 1.
    std::string nome = "p";
    nome += std::to_string(linha);
    nome += '_';
    nome += std::to_string(coluna);
    return nome;
  };
  // 600 rows go in as 0–249, 250–499 and 500–599. With no rows the loop does not run, which avoids
  // an INSERT with an empty VALUES list.
  for (size_t inicio = 0; inicio < linhas.size(); inicio += kLote) {
    const size_t fim = std::min(linhas.size(), inicio + kLote);
    std::string sql = "INSERT INTO " + carga + " (" + Juntar(',', nomes) + ") VALUES ";
    for (size_t l = inicio; l < fim; ++l) {
      sql += l == inicio ? "(" : ", (";
      for (size_t c = 0; c < nomes.size(); ++c)
        sql += (c ? ", :" : ":") + parametro(l - inicio, c);
      sql += ")";
    }
    db::TQuery q(conexao, sql);
    for (size_t l = inicio; l < fim; ++l)
      for (size_t c = 0; c < nomes.size(); ++c)
        q.ParamByName(parametro(l - inicio, c)) = linhas[l][c];
    q.ExecSQL();
  }
}

// The change from the reference rows to the staged ones, into one company table: new codes added (not those
// the company deleted), and a row updated only where it still holds the reference's old values.
void LevarParaEmpresa(db::TConnection& conexao, const TTabelaRef& t, const std::string& carga,
                      const std::string& empresa) {
  // The aliases used below are c for the company row, o for the old reference row and n for the
  // staged new row. This has to run before Atualizar, which overwrites the old values that c is
  // compared with.
  const std::string ref = Nome(kEsquema, t.nome), alvo = Nome(empresa, t.nome);
  std::vector<std::string> chave, dados, todas;
  for (size_t i = 0; i < t.arquivo.size(); ++i) {
    const std::string n = db::QuoteName(t.arquivo[i].nome);
    (i < t.chaves ? chave : dados).push_back(n);
    todas.push_back(n);
  }
  // Joins one comparison per column into a condition, such as c.`pais` <=> o.`pais`. The data
  // comparisons use <=>, under which two NULLs are equal, and BINARY, so that a change of letter
  // case or accent alone still counts as a difference.
  auto junta = [&](const char* a, const char* b, const std::vector<std::string>& nomes, const char* op, const char* sep,
                   bool binario) {
    std::string out;
    for (const std::string& n : nomes) {
      const std::string l = std::string(a) + "." + n, r = std::string(b) + "." + n;
      out += (out.empty() ? "" : sep) + (binario ? "BINARY " + l + op + "BINARY " + r : l + op + r);
    }
    return out;
  };
  // The update needs both conditions: c equals o in the data columns, and n differs from o. If the
  // reference says "A" and the file "B", a company row with "A" becomes "B", while one edited to
  // "X" stays "X".
  std::string atribuicoes;
  for (const std::string& d : dados) atribuicoes += (atribuicoes.empty() ? "c." : ", c.") + d + " = n." + d;
  // IGNORE: an older company column narrower than the file's text keeps what fits instead of failing the load.
  Executar(conexao, "UPDATE IGNORE " + alvo + " c JOIN " + ref + " o ON " +
                        junta("c", "o", chave, " = ", " AND ", false) + " JOIN " + carga + " n ON " +
                        junta("n", "o", chave, " = ", " AND ", false) + " SET " + atribuicoes + " WHERE (" +
                        junta("c", "o", dados, " <=> ", " AND ", true) + ") AND NOT (" +
                        junta("n", "o", dados, " <=> ", " AND ", true) + ")");
  // Only codes absent from the old reference are inserted. A code that the reference had and the
  // company lacks was deleted there, so it is not brought back. On a first load the reference is
  // empty, and all staged rows count as new.
  std::string selecao;
  for (const std::string& n : todas) selecao += (selecao.empty() ? "n." : ", n.") + n;
  Executar(conexao, "INSERT IGNORE INTO " + alvo + " (" + Juntar(',', todas) + ") SELECT " + selecao + " FROM " +
                        carga + " n LEFT JOIN " + ref + " o ON " + junta("n", "o", chave, " = ", " AND ", false) +
                        " WHERE o." + chave[0] + " IS NULL");
}

// Inserts new keys and overwrites the file's data columns of existing ones. Rows that the file no
// longer lists stay, as do columns that it does not carry.
void Atualizar(db::TConnection& conexao, const TTabelaRef& t, const std::string& carga) {
  std::vector<std::string> todas;
  std::string atribuicoes;
  for (size_t i = 0; i < t.arquivo.size(); ++i) {
    const std::string n = db::QuoteName(t.arquivo[i].nome);
    todas.push_back(n);
    if (i >= t.chaves) atribuicoes += (atribuicoes.empty() ? "" : ", ") + n + " = VALUES(" + n + ")";
  }
  Executar(conexao, "INSERT INTO " + Nome(kEsquema, t.nome) + " (" + Juntar(',', todas) + ") SELECT " +
                        Juntar(',', todas) + " FROM " + carga + " ON DUPLICATE KEY UPDATE " + atribuicoes);
}

}  // namespace

// An unchanged file is a success, and so is an empty list, which means that no data file was
// found.
bool TCargaBaseSistema::Ok() const {
  if (!incompativel.empty()) return false;
  for (const TCargaArquivo& a : arquivos)
    if (a.situacao == TCargaArquivo::Recusado) return false;
  return true;
}

// Built once, on the first call; the returned reference stays valid for the rest of the program.
const std::vector<std::string>& TabelasBaseSistema() {
  static const std::vector<std::string> nomes = [] {
    std::vector<std::string> out;
    for (const TTabelaRef& t : Tabelas()) out.push_back(t.nome);
    return out;
  }();
  return nomes;
}

TCargaBaseSistema CarregarBaseSistema(db::TConnection& conexao, const std::string& pasta,
                                      const std::vector<std::string>& empresas) {
  TCargaBaseSistema resultado;
  // Names are validated before the first statement reaches the server, so a bad one throws with
  // nothing changed.
  std::vector<std::string> bancos;
  for (const std::string& e : empresas) bancos.push_back(ValidarNomeBanco(e));
  resultado.incompativel = Incompatibilidade(conexao);
  if (!resultado.incompativel.empty()) return resultado;
  Preparar(conexao);
  const EVP_MD* sha256 = crypto::DigestByName("sha256");
  for (const TTabelaRef& t : Tabelas()) {
    const std::filesystem::path caminho = std::filesystem::path(pasta) / (std::string(t.nome) + ".csv");
    std::error_code ec;
    // A table without a file is passed over and gets no entry in the result. With `ec`, a file
    // system error counts as "no file" instead of throwing.
    if (!std::filesystem::is_regular_file(caminho, ec)) continue;
    TCargaArquivo a;
    a.arquivo = caminho.filename().string();
    // Binary mode keeps the bytes as stored, so the digest does not depend on the platform's
    // line-end conversion.
    std::ifstream in(caminho, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    // Catches a file that could not be opened or read. An empty file sets the fail state of
    // `bytes`, not of `in`, so it gets past this test and LerArquivo refuses it.
    if (!in && !in.eof()) {
      a.situacao = TCargaArquivo::Recusado;
      a.mensagem = a.arquivo + ": não foi possível ler o arquivo.";
      resultado.arquivos.push_back(a);
      continue;
    }
    const std::string conteudo = bytes.str();
    const std::string resumo = BytesParaHex(crypto::DigestBytes(sha256, conteudo));
    // The entry keeps its initial state, SemMudanca with 0 lines, and the company databases are
    // not touched either.
    if (ResumoGravado(conexao, a.arquivo) == resumo) {
      resultado.arquivos.push_back(a);
      continue;
    }
    std::vector<std::vector<std::string>> linhas;
    if (!LerArquivo(t, conteudo, a.arquivo, linhas, a.mensagem)) {
      a.situacao = TCargaArquivo::Recusado;
      resultado.arquivos.push_back(a);
      continue;
    }
    a.linhas = linhas.size();
    const std::string carga = Nome(kEsquema, std::string("carga_") + t.nome);
    try {
      // The order matters: the companies are compared with the old reference, then the reference
      // is updated, then the digest is stored. All of it precedes one Commit, so a failed load
      // keeps the old digest and the file is tried again next time.
      Encenar(conexao, t, carga, linhas);
      for (const std::string& banco : bancos)
        if (TemTabela(conexao, banco, t.nome)) LevarParaEmpresa(conexao, t, carga, banco);
      Atualizar(conexao, t, carga);
      db::TQuery q(conexao, "REPLACE INTO " + Nome(kEsquema, kControle) +
                                " (arquivo, resumo, linhas, carregado) VALUES (:a, :r, :l, NOW())");
      q.ParamByName("a") = a.arquivo;
      q.ParamByName("r") = resumo;
      q.ParamByName("l") = static_cast<int64_t>(linhas.size());
      q.ExecSQL();
      conexao.Commit();
      conexao.ExecDirect("DROP TEMPORARY TABLE IF EXISTS " + carga);
      a.situacao = TCargaArquivo::Carregado;
    } catch (const db::EDatabaseError& e) {
      conexao.Rollback();
      // A failed drop is ignored here, so that the first error is the one reported; Encenar drops
      // a leftover table before using the name again.
      try {
        conexao.ExecDirect("DROP TEMPORARY TABLE IF EXISTS " + carga);
      } catch (const db::EDatabaseError&) {
      }
      a.situacao = TCargaArquivo::Recusado;
      a.mensagem = a.arquivo + ": o servidor recusou a carga (" + e.Message() + "); nada deste arquivo foi carregado.";
    }
    // A refused file does not stop the loop: the remaining tables are still loaded.
    resultado.arquivos.push_back(a);
  }
  return resultado;
}
