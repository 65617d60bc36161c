#pragma once
// The written EFD file against the official layout of its version and the guide's counts of block 9 and of the
// blocks' closing records.
#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "files_fixture.h"
#include "platform/rtl/embedded_text.h"

namespace efdtest {

// One field of the official layout 018 (tests/sped/data/README.md names the source).
struct TCampoLeiaute {
  std::string nome;
  char tipo = 'C';
  int tamanho = 0, decimais = 0;
  bool obrigatorio = false;
};
using TLeiaute = std::map<std::string, std::vector<TCampoLeiaute>>;

inline const TLeiaute& Leiaute018() {
  static const TLeiaute tabela = [] {
    std::string texto;
    EXPECT_TRUE(FindEmbeddedText("EfdLeiaute018", texto));
    TLeiaute t;
    std::istringstream entrada(texto);
    std::string linha;
    std::getline(entrada, linha);
    while (std::getline(entrada, linha)) {
      if (!linha.empty() && linha.back() == '\r') linha.pop_back();
      if (linha.empty()) continue;
      std::vector<std::string> c;
      std::istringstream colunas(linha + ";");
      for (std::string v; std::getline(colunas, v, ';');) c.push_back(v);
      EXPECT_EQ(c.size(), 7u) << linha;
      if (c.size() != 7) continue;
      std::vector<TCampoLeiaute>& campos = t[c[0]];
      EXPECT_EQ(std::stoul(c[1]), campos.size() + 2) << linha;
      campos.push_back({c[2], c[3][0], c[4].empty() ? 0 : std::stoi(c[4]), c[5].empty() ? 0 : std::stoi(c[5]),
                        c[6] == "S"});
    }
    // The closing records, which the source does not tabulate: the line counts of the guide.
    for (const char* bloco : {"0", "B", "C", "D", "E", "G", "H", "K", "1", "9"})
      t[std::string(bloco) + "990"] = {{"QTD_LIN", 'N', 0, 0, true}};
    t["9001"] = {{"IND_MOV", 'N', 1, 0, true}};
    t["9900"] = {{"REG_BLC", 'C', 4, 0, true}, {"QTD_REG_BLC", 'N', 0, 0, true}};
    t["9999"] = {{"QTD_LIN", 'N', 0, 0, true}};
    return t;
  }();
  return tabela;
}

inline size_t Caracteres(const std::string& texto) {
  size_t n = 0;
  for (unsigned char c : texto) n += (c & 0xC0) != 0x80;
  return n;
}

// A cancelled, denied or voided document carries only its identification: the guide's exception to the required
// fields.
inline bool SoIdentificacao(const std::vector<std::string>& campos) {
  const std::string& r = campos[0];
  const size_t situacao = r == "C100" ? 5 : (r == "C460" || r == "C800") ? 2 : 0;
  if (situacao == 0 || campos.size() <= situacao) return false;
  const std::string& s = campos[situacao];
  return s == "02" || s == "03" || s == "04" || s == "05";
}

// The layout of a version: 018 as tabulated; 019 and 020, which the source does not tabulate, are 018 with the
// changes the guide made to the records this program writes (020: 1310's CAP_TANQUE).
inline const TLeiaute& Leiaute(const std::string& versao) {
  static const std::map<std::string, TLeiaute> tabelas = [] {
    std::map<std::string, TLeiaute> t;
    t["018"] = Leiaute018();
    t["019"] = Leiaute018();
    t["020"] = Leiaute018();
    t["020"]["1310"].push_back({"CAP_TANQUE", 'N', 15, 3, true});
    return t;
  }();
  const auto it = tabelas.find(versao);
  EXPECT_NE(it, tabelas.end()) << versao;
  return it == tabelas.end() ? tabelas.at("018") : it->second;
}

// Each line against the layout of its version (0000's COD_VER): number of fields, type, size, decimals and the
// required fields.
inline void ConferirLeiaute(const std::vector<std::string>& linhas) {
  static const std::regex numero("-?[0-9]+(,[0-9]+)?");
  const std::string versao = linhas.empty() ? std::string() : efdtest::Campos(linhas[0]).at(1);
  const TLeiaute& tabela = Leiaute(versao);
  for (const std::string& linha : linhas) {
    SCOPED_TRACE(linha);
    const std::vector<std::string> campos = efdtest::Campos(linha);
    ASSERT_FALSE(campos.empty());
    auto it = tabela.find(campos[0]);
    if (it == tabela.end()) {
      ADD_FAILURE() << "record missing from layout " << versao;
      continue;
    }
    const std::vector<TCampoLeiaute>& leiaute = it->second;
    ASSERT_EQ(campos.size(), leiaute.size() + 1) << "fields";
    const bool identificacao = SoIdentificacao(campos);
    for (size_t i = 1; i < campos.size(); ++i) {
      const TCampoLeiaute& f = leiaute[i - 1];
      const std::string& v = campos[i];
      if (v.empty()) {
        EXPECT_TRUE(!f.obrigatorio || identificacao) << f.nome << " is required";
        continue;
      }
      if (f.tipo == 'N') {
        if (!std::regex_match(v, numero)) {
          ADD_FAILURE() << f.nome << " is no number: " << v;
          continue;
        }
        const size_t virgula = v.find(',');
        const size_t decimais = virgula == std::string::npos ? 0 : v.size() - virgula - 1;
        EXPECT_LE(decimais, static_cast<size_t>(f.decimais)) << f.nome << ": " << v;
        size_t digitos = 0;
        for (char c : v) digitos += c >= '0' && c <= '9';
        if (f.tamanho > 0) {
          EXPECT_LE(digitos, static_cast<size_t>(f.tamanho)) << f.nome << ": " << v;
        }
      } else if (f.tamanho > 0) {
        EXPECT_LE(Caracteres(v), static_cast<size_t>(f.tamanho)) << f.nome << ": " << v;
      }
    }
  }
}

// Block 9 and the closing records count what the file holds: each 9900 its record's lines, every code written
// has its 9900, X990 the lines of its block and 9999 the file's.
inline void ConferirContagens(const std::vector<std::string>& linhas) {
  std::map<std::string, size_t> porRegistro, porBloco;
  for (const std::string& l : linhas) {
    const std::string r = Campos(l).at(0);
    ++porRegistro[r];
    ++porBloco[r.substr(0, 1)];
  }
  std::map<std::string, size_t> informados;
  for (const std::string& l : linhas) {
    const std::vector<std::string> c = Campos(l);
    if (c[0] == "9900") informados[c.at(1)] = std::stoul(c.at(2));
    if (c[0].size() == 4 && c[0].substr(1) == "990") {
      EXPECT_EQ(std::stoul(c.at(1)), porBloco[c[0].substr(0, 1)]) << l;
    }
    if (c[0] == "9999") {
      EXPECT_EQ(std::stoul(c.at(1)), linhas.size());
    }
  }
  std::map<std::string, size_t> esperado(porRegistro);
  EXPECT_EQ(informados, esperado);
}

}  // namespace efdtest
