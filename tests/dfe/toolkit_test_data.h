#pragma once
// Fixture files of the toolkit tests, kept beside them in data/.
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

inline std::filesystem::path CaminhoDadosTeste(const std::string& nome) {
  return std::filesystem::path(__FILE__).parent_path() / "data" / nome;
}

// The file's lines without their line ends.
inline std::vector<std::string> LinhasDadosTeste(const std::string& nome) {
  std::ifstream in(CaminhoDadosTeste(nome));
  std::vector<std::string> linhas;
  for (std::string linha; std::getline(in, linha);) linhas.push_back(linha);
  return linhas;
}

// The lines joined with the given line end, the last one too when `finalTambem`.
inline std::string TextoDadosTeste(const std::string& nome, const std::string& fimLinha, bool finalTambem) {
  std::string texto;
  for (const std::string& linha : LinhasDadosTeste(nome)) {
    if (!texto.empty()) texto += fimLinha;
    texto += linha;
  }
  return finalTambem ? texto + fimLinha : texto;
}
