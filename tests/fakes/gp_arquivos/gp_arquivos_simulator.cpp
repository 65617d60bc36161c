/*
 * Simulates the payment manager's half of an exchange by files. Processar does one round: it sends
 * delayed answers that are due, restores the right response after a deliberately wrong one, then
 * takes a waiting request and hands it to Responder, which writes status and response through
 * Gravar. Time enters only as the round's argument, so the caller's clock decides when late
 * answers leave. TGPArquivosThread repeats the rounds on its own thread and guards the simulator
 * with one mutex.
 */
#include "fakes/gp_arquivos/gp_arquivos_simulator.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

namespace fakes {

namespace fs = std::filesystem;

namespace {

std::string SemCR(std::string linha) {
  while (!linha.empty() && (linha.back() == '\r' || linha.back() == '\n')) linha.pop_back();
  return linha;
}

bool Verdadeiro(const std::string& v) { return v == "1" || v == "true" || v == "sim"; }

// "NNN-SSS = value" → key and value; false for any other form.
bool Separar(const std::string& linha, std::string& chave, std::string& valor) {
  // For "001-000 = 7" the separator is at 7 and the hyphen at 3, leaving three digits after it.
  // The first part may be longer than three digits, the second may not. The outputs can already be
  // changed when the result is false.
  const size_t p = linha.find(" = ");
  if (p == std::string::npos) return false;
  chave = linha.substr(0, p);
  valor = linha.substr(p + 3);
  const size_t h = chave.find('-');
  if (h == std::string::npos || h < 3 || chave.size() - h - 1 != 3) return false;
  for (size_t i = 0; i < chave.size(); ++i)
    if (i != h && (chave[i] < '0' || chave[i] > '9')) return false;
  return true;
}

}  // namespace

TRoteiroGPArquivos TRoteiroGPArquivos::Ler(const std::string& texto) {
  TRoteiroGPArquivos r;
  std::istringstream in(texto);
  std::string linha;
  while (std::getline(in, linha)) {
    linha = SemCR(linha);
    // Only the first "=" splits, so "resposta=CRT|009-000 = 0" keeps its second one inside the
    // value.
    const size_t igual = linha.find('=');
    if (igual == std::string::npos) continue;
    const std::string chave = linha.substr(0, igual), valor = linha.substr(igual + 1);
    if (chave == "arq_req")
      r.arqReq = valor;
    else if (chave == "arq_sts")
      r.arqSts = valor;
    else if (chave == "arq_resp")
      r.arqResp = valor;
    else if (chave == "diario")
      r.diario = valor;
    else if (chave == "sem_status")
      r.semStatus = Verdadeiro(valor);
    else if (chave == "atraso_status_ms")
      r.atrasoStatusMs = std::stoll(valor);
    else if (chave == "id_errado_status")
      r.idErradoStatus = Verdadeiro(valor);
    else if (chave == "id_errado_primeiro")
      r.idErradoPrimeiro = Verdadeiro(valor);
    else if (chave == "vazio_primeiro")
      r.vazioPrimeiro = Verdadeiro(valor);
    else if (chave == "ilegivel_primeiro")
      r.ilegivelPrimeiro = Verdadeiro(valor);
    else if (chave == "sem_resposta")
      r.semResposta = Verdadeiro(valor);
    else if (chave == "resposta") {
      const size_t barra = valor.find('|');
      if (barra == std::string::npos) continue;
      auto& listas = r.respostas[valor.substr(0, barra)];
      const std::string conteudo = valor.substr(barra + 1);
      // Lines A and B, then an empty "CRT|", then C give the lists {A, B} and {C}. An empty one at
      // the very start only opens the first list.
      if (conteudo.empty() || listas.empty()) listas.emplace_back();
      if (!conteudo.empty()) listas.back().push_back(conteudo);
    }
  }
  return r;
}

void TGPArquivosSimulado::Gravar(const std::string& arquivo, const std::vector<std::string>& linhas) {
  std::string texto;
  for (const std::string& l : linhas) texto += l + "\r\n";
  // Writing beside the target and renaming means a reader polling for the name does not meet a
  // file still being written. If the temporary file can't be opened, nothing appears.
  const std::string temporario = arquivo + ".tmp";
  const int fd = ::open(temporario.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return;
  size_t escrito = 0;
  while (escrito < texto.size()) {
    const ssize_t n = ::write(fd, texto.data() + escrito, texto.size() - escrito);
    if (n <= 0) break;
    escrito += static_cast<size_t>(n);
  }
  ::fsync(fd);
  ::close(fd);
  std::error_code ec;
  fs::rename(temporario, arquivo, ec);
}

void TGPArquivosSimulado::DeixarRespostaFF(int id) {
  // Goes around the response counters and fPrimeiraEnviada, so it uses up no scripted answer.
  Gravar(Roteiro.arqResp, {"000-000 = CRT", "001-000 = " + std::to_string(id), "009-000 = FF", "999-999 = 0"});
}

std::vector<std::vector<std::string>> TGPArquivosSimulado::Requisicoes() const { return fRequisicoes; }

void TGPArquivosSimulado::Responder(const std::string& header, int id, const std::string& documento) {
  // The status is written before the response, and also for headers that get no response at all.
  Gravar(Roteiro.arqSts,
         {"000-000 = " + header, "001-000 = " + std::to_string(Roteiro.idErradoStatus ? id + 1 : id), "999-999 = 0"});
  static const std::set<std::string> kComResposta = {"ADM", "CRT", "CHQ", "CNC", "PRE", "CDP"};
  if (!kComResposta.count(header) || Roteiro.semResposta) return;

  std::vector<std::string> corpo = {"009-000 = 0"};
  auto it = Roteiro.respostas.find(header);
  if (it != Roteiro.respostas.end() && !it->second.empty()) {
    // Counts per header: with two lists, requests 1, 2 and 3 get indexes 0, 1 and 1.
    const size_t n = fContagem[header]++;
    corpo = it->second[std::min(n, it->second.size() - 1)];
  }
  const bool temDocumento =
      std::any_of(corpo.begin(), corpo.end(), [](const std::string& l) { return l.starts_with("002-"); });
  // Inserted at the front of the body, so it follows 001-000 directly. Any "002-" line in the list
  // suppresses it.
  if (!temDocumento && !documento.empty()) corpo.insert(corpo.begin(), "002-000 = " + documento);
  auto montar = [&](int ident, bool trailer) {
    std::vector<std::string> linhas = {"000-000 = " + header, "001-000 = " + std::to_string(ident)};
    linhas.insert(linhas.end(), corpo.begin(), corpo.end());
    if (trailer) linhas.push_back("999-999 = 0");
    return linhas;
  };
  // Happens once per simulator, whatever the header. If several flags are set, the empty file goes
  // before the unreadable one, and both before the wrong ID and the lacking trailer, which can
  // combine.
  if (!fPrimeiraEnviada &&
      (Roteiro.idErradoPrimeiro || Roteiro.semTrailerPrimeiro || Roteiro.vazioPrimeiro || Roteiro.ilegivelPrimeiro)) {
    fPrimeiraEnviada = true;
    if (Roteiro.vazioPrimeiro)
      Gravar(Roteiro.arqResp, {});
    else if (Roteiro.ilegivelPrimeiro)
      Gravar(Roteiro.arqResp, {std::string("\xFF\xFE\x00\x9D=\x01", 6)});
    else
      Gravar(Roteiro.arqResp, montar(Roteiro.idErradoPrimeiro ? id + 1 : id, !Roteiro.semTrailerPrimeiro));
    // Kept until Processar sees that the wrong file was deleted.
    fRespostaCerta = montar(id, true);
    return;
  }
  Gravar(Roteiro.arqResp, montar(id, true));
}

void TGPArquivosSimulado::Processar(int64_t agoraMs) {
  // With a delay of 500, a request taken at 1000 is answered in the first round at 1500 or later.
  // Responder doesn't touch fAdiados, so the iterator stays valid across the call.
  for (auto it = fAdiados.begin(); it != fAdiados.end();) {
    if (agoraMs >= it->quando) {
      Responder(it->header, it->id, it->documento);
      it = fAdiados.erase(it);
    } else {
      ++it;
    }
  }
  std::error_code ec;
  if (!fRespostaCerta.empty() && !fs::exists(Roteiro.arqResp, ec)) {
    // The right one comes at a later round than the one that found the wrong one gone: the program checks that
    // the file it deleted is gone before it waits again, and must not find the new one in its place.
    if (fErradaSumiuEm < 0) {
      // Gone at 100 only sets the mark; another round at 100 still waits, and one at 101 writes. A
      // clock standing still therefore holds the right response back.
      fErradaSumiuEm = agoraMs;
    } else if (agoraMs > fErradaSumiuEm) {
      Gravar(Roteiro.arqResp, fRespostaCerta);
      fRespostaCerta.clear();
      fErradaSumiuEm = -1;
    }
  }

  std::ifstream in(Roteiro.arqReq, std::ios::binary);
  if (!in) return;
  std::vector<std::string> linhas;
  std::map<std::string, std::string> campos;
  for (std::string linha; std::getline(in, linha);) {
    linha = SemCR(linha);
    if (linha.empty()) continue;
    linhas.push_back(linha);
    std::string chave, valor;
    if (Separar(linha, chave, valor)) campos[chave] = valor;
  }
  in.close();
  // Removing the request keeps the next round from taking it again, and it happens before any
  // answer is written.
  fs::remove(Roteiro.arqReq, ec);
  // Recorded before the checks, so a malformed request shows in Requisicoes although it gets no
  // status.
  fRequisicoes.push_back(linhas);
  if (!campos.count("000-000") || !campos.count("001-000") || !campos.count("999-999")) return;
  const std::string header = campos["000-000"];
  int id = 0;
  try {
    id = std::stoi(campos["001-000"]);
  } catch (...) {
    return;
  }

  // Journaled before the status settings are looked at, so these operations are noted even when no
  // acknowledgement follows. A missing field leaves its value empty.
  if ((header == "CNF" || header == "NCN" || header == "CNC") && !Roteiro.diario.empty()) {
    std::ofstream diario(Roteiro.diario, std::ios::app);
    diario << header << " NSU=" << campos["012-000"] << " DOC=" << campos["002-000"] << "\n";
  }
  if (Roteiro.semStatus) return;
  if (Roteiro.atrasoStatusMs > 0) {
    fAdiados.push_back({agoraMs + Roteiro.atrasoStatusMs, header, id, campos["002-000"]});
    return;
  }
  Responder(header, id, campos["002-000"]);
}

std::vector<std::string> LerDiarioGPArquivos(const std::string& arquivo) {
  std::vector<std::string> linhas;
  std::ifstream in(arquivo);
  for (std::string linha; std::getline(in, linha);) linhas.push_back(SemCR(linha));
  return linhas;
}

// ---- TGPArquivosThread ----

TGPArquivosThread::TGPArquivosThread(TRoteiroGPArquivos roteiro, std::function<int64_t()> Relogio)
    : fSimulador(std::move(roteiro)), fRelogio(std::move(Relogio)) {
  if (!fRelogio) {
    const auto inicio = std::chrono::steady_clock::now();
    fRelogio = [inicio] {
      return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - inicio).count();
    };
  }
}

// The thread uses the members, so it has to be joined before they are destroyed.
TGPArquivosThread::~TGPArquivosThread() { Parar(); }

void TGPArquivosThread::Iniciar() {
  if (fThread.joinable()) return;
  // Cleared before the thread starts, or a restart after Parar would end at once. The simulator's
  // state carries over.
  fParar = false;
  fThread = std::thread([this] {
    while (!fParar) {
      {
        // Held for the round but not for the sleep, which lets Alterar and Requisicoes in.
        std::lock_guard<std::mutex> trava(fMutex);
        fSimulador.Processar(fRelogio());
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
}

void TGPArquivosThread::Parar() {
  fParar = true;
  if (fThread.joinable()) fThread.join();
}

// The mutex is not recursive: f must use the simulator it is given and not call this object's
// Alterar or Requisicoes.
void TGPArquivosThread::Alterar(const std::function<void(TGPArquivosSimulado&)>& f) {
  std::lock_guard<std::mutex> trava(fMutex);
  f(fSimulador);
}

std::vector<std::vector<std::string>> TGPArquivosThread::Requisicoes() {
  std::lock_guard<std::mutex> trava(fMutex);
  return fSimulador.Requisicoes();
}

}  // namespace fakes
