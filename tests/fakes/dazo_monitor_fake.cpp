/*
 * Plays the monitor's side of a file exchange, one step for each call of Passo. A step moves the
 * .txt files of the input folder into comandos_ and uses up replies that Responder queued by name
 * suffix. Nothing here locks or runs in the background, so a reply must be queued before the step
 * that takes its command.
 */
#include "fakes/dazo_monitor_fake.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace fakes {

namespace fs = std::filesystem;

std::string TMonitorFalso::Comando(const std::string& nome) const {
  for (auto it = comandos_.rbegin(); it != comandos_.rend(); ++it)
    if (it->first == nome) return it->second;
  return "";
}

void TMonitorFalso::Passo() {
  if (!fs::is_directory(enviar_)) return;
  std::vector<fs::path> arquivos;
  for (const auto& entrada : fs::directory_iterator(enviar_))
    if (entrada.is_regular_file() && entrada.path().extension() == ".txt") arquivos.push_back(entrada.path());
  // Directory order is unspecified; sorting makes the record and the use of queued replies
  // repeatable.
  std::sort(arquivos.begin(), arquivos.end());
  for (const fs::path& arquivo : arquivos) {
    const std::string nome = arquivo.filename().string();
    std::ifstream entrada(arquivo, std::ios::binary);
    comandos_.emplace_back(nome, std::string(std::istreambuf_iterator<char>(entrada), {}));
    entrada.close();
    fs::remove(arquivo);
    // The longest suffix decides: "-ped-nfe.txt" is not a sending's "-nfe.txt".
    std::deque<std::string>* escolhida = nullptr;
    size_t tamanho = 0;
    for (auto& [sufixo, fila] : respostas_) {
      // A suffix whose queue has run out is passed over, so a shorter matching one may answer.
      if (fila.empty() || nome.size() < sufixo.size() || sufixo.size() <= tamanho ||
          nome.compare(nome.size() - sufixo.size(), sufixo.size(), sufixo) != 0)
        continue;
      escolhida = &fila;
      tamanho = sufixo.size();
    }
    if (!escolhida) continue;
    std::ofstream(fs::path(retorno_) / (nome.substr(0, nome.size() - 4) + "-resp.txt"), std::ios::binary)
        << escolhida->front();
    escolhida->pop_front();
  }
}

}  // namespace fakes
