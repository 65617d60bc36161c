#pragma once
// What this folder gives other test folders (velmora_test_tef_fixtures): the program's SiTef service over the
// simulated card-client library, for tests that drive the sale: the library in the program folder, the TEF
// settings of a SiTef station, the application title, a clock moved by the sleeps, and the service built as the
// program's start builds it. What the library did is read back from
// its journal (the dialogues started, with their documents) and its ledger of confirmations and undos.
#include <filesystem>
#include <string>
#include <vector>

#include "base/config_ini.h"
#include "base/file_routines.h"
#include "clisitef_fixture.h"
#include "database/program_state.h"
#include "payments/tef/tef_factory.h"
#include "platform/rtl/datetime.h"

namespace siteftest {

class TSiTefSimulado {
 public:
  explicit TSiTefSimulado(const std::filesystem::path& pastaPrograma) : roteiro(pastaPrograma), pasta_(pastaPrograma) {}

  // The settings and the library; the sleeps move `agora` on.
  void Preparar(TDateTime& agora) {
    TTEF& tef = TConfigIni::GetInstance().TEF();
    tef.SetTipo(1);
    tef.SetAtivarTEF(true);
    tef.SetCNPJSoftwareHouse("44555666000199");
    SetApplicationTitle("Velmora Loja");
    SetSleepHandler([&agora](int ms) { agora += ms / 86400000.0; });
    clisitefteste::CopiarCliSiTef(pasta_);
  }
  // The service the TEF factory builds, installed as the program's.
  void Ligar() { ServicoTef = TTEFFactory::GetTTEF(); }
  void Desligar() {
    ServicoTef.reset();
    SetSleepHandler(nullptr);
    SetApplicationTitle("");
  }

  // The documents of the card dialogues started, in order.
  std::vector<std::string> Documentos() const {
    std::vector<std::string> r;
    for (const std::string& c : roteiro.Chamadas("IniciaFuncaoSiTefInterativo")) {
      const size_t valor = c.find('|') + 1, documento = c.find('|', valor) + 1;
      r.push_back(c.substr(documento, c.find('|', documento) - documento));
    }
    return r;
  }
  // The finishing calls, "confirma=1 documento=D" or "confirma=0 documento=D".
  std::vector<std::string> Livro() const {
    std::vector<std::string> r;
    for (const std::string& l : roteiro.Livro()) r.push_back(l.substr(0, l.find(" data=")));
    return r;
  }
  static std::string Confirmado(const std::string& documento) { return "confirma=1 documento=" + documento; }
  static std::string Desfeito(const std::string& documento) { return "confirma=0 documento=" + documento; }
  // The component's backups of approved payments not yet settled.
  std::vector<std::string> Backups() const {
    std::vector<std::string> r;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(pasta_ / "TEF", ec))
      r.push_back(e.path().filename().string());
    return r;
  }
  // Whether the sale's pending-transactions file is there.
  bool ListaPendente() const { return std::filesystem::exists(pasta_ / "ListaTransacoesEfetuadas.ini"); }

  clisitefteste::TRoteiroCliSiTef roteiro;

 private:
  std::filesystem::path pasta_;
};

// One card dialogue after the other: approved with that NSU (its two receipt copies carry it), or refused for an
// empty one.
inline std::vector<std::string> DialogosCliSiTef(const std::vector<std::string>& nsus) {
  std::vector<std::string> r;
  for (const std::string& nsu : nsus) {
    if (!r.empty()) r.push_back("dialogo=");
    if (nsu.empty()) {
      r.push_back("passo=-5 0 0 0 0 ");
      continue;
    }
    for (const std::string& l : clisitefteste::AprovacaoCliSiTef(nsu)) r.push_back(l);
  }
  return r;
}

}  // namespace siteftest
