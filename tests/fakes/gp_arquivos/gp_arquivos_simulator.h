#pragma once
// A stand-in for an outside payment-manager program reached by exchanged files. It watches for its request
// file (which appears by rename), takes it by deleting it, checks the "NNN-SSS = value" lines (000-000,
// 001-000 and the 999-999 trailer are required), acknowledges with a status file of the same header and ID and,
// for the operations that have one, writes the scripted response atomically (a temporary file renamed). CNF,
// NCN and CNC go to a journal file. Independent of the program's TEF code, so it can judge it. One object serves
// a thread of the test (time from the test's clock, so an injected clock holds its late answers back) or the
// standalone program.
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace fakes {

struct TRoteiroGPArquivos {
  std::string arqReq, arqSts, arqResp;  // full paths
  std::string diario;                   // journal file; empty: none
  bool semStatus = false;               // requests are taken but never acknowledged
  int64_t atrasoStatusMs = 0;           // the status (and response) only this long after the request was taken
  bool idErradoStatus = false;          // the status carries the ID + 1
  bool semResposta = false;             // requests are acknowledged but never answered
  bool idErradoPrimeiro = false;        // the first response carries the ID + 1; the right one follows its deletion
  bool semTrailerPrimeiro = false;      // the first response lacks its trailer; the right one follows its deletion
  bool vazioPrimeiro = false;           // the first response is an empty file; the right one follows its deletion
  bool ilegivelPrimeiro = false;        // the first response is bytes of no line; the right one follows its deletion
  // The response lines ("NNN-SSS = value", without 000, 001 and 999) per header; the n-th request of a header
  // gets the n-th list, the last list once they run out. A header without lists gets "009-000 = 0". The
  // request's linked document (002-000) is echoed unless the list sets one.
  std::map<std::string, std::vector<std::vector<std::string>>> respostas;

  // "key=value" lines: arq_req, arq_sts, arq_resp, diario, sem_status, atraso_status_ms, id_errado_status,
  // id_errado_primeiro, vazio_primeiro, ilegivel_primeiro, sem_resposta; "resposta=HDR|NNN-SSS = value" adds a line to the header's current list and
  // "resposta=HDR|" starts its next list.
  static TRoteiroGPArquivos Ler(const std::string& texto);
};

class TGPArquivosSimulado {
 public:
  explicit TGPArquivosSimulado(TRoteiroGPArquivos roteiro) : Roteiro(std::move(roteiro)) {}

  // One round at the given time (milliseconds of any fixed origin): takes a waiting request, answers.
  void Processar(int64_t agoraMs);
  // Leaves a response with status "FF" and the given ID, as a program that died in a transaction does.
  void DeixarRespostaFF(int id);
  // The lines of the requests taken, in order ("HDR ID" and the NNN-SSS lines).
  std::vector<std::vector<std::string>> Requisicoes() const;

  TRoteiroGPArquivos Roteiro;

 private:
  void Responder(const std::string& header, int id, const std::string& documento);
  void Gravar(const std::string& arquivo, const std::vector<std::string>& linhas);

  struct TPendente {
    int64_t quando = 0;
    std::string header;
    int id = 0;
    std::string documento;
  };
  std::vector<TPendente> fAdiados;
  std::vector<std::string> fRespostaCerta;  // written once the wrong first one is gone
  int64_t fErradaSumiuEm = -1;              // the round that found the wrong one gone
  bool fPrimeiraEnviada = false;
  std::map<std::string, size_t> fContagem;
  std::vector<std::vector<std::string>> fRequisicoes;
};

// The simulator on a thread of its own, polling every millisecond until stopped.
class TGPArquivosThread {
 public:
  // Relogio gives the time in milliseconds; empty: the steady clock.
  explicit TGPArquivosThread(TRoteiroGPArquivos roteiro, std::function<int64_t()> Relogio = {});
  ~TGPArquivosThread();
  void Iniciar();
  void Parar();
  // Runs f on the simulator between rounds.
  void Alterar(const std::function<void(TGPArquivosSimulado&)>& f);
  std::vector<std::vector<std::string>> Requisicoes();

 private:
  TGPArquivosSimulado fSimulador;
  std::function<int64_t()> fRelogio;
  std::mutex fMutex;
  std::atomic<bool> fParar{false};
  std::thread fThread;
};

// The journal's lines ("CNF 123 NSU=... DOC=...").
std::vector<std::string> LerDiarioGPArquivos(const std::string& arquivo);

}  // namespace fakes
