/*
 * Lists the CUPS print queues and sends documents to them, behind the ISpooler interface that
 * callers get from Spooler(). A print runs through Abrir, IniciarDocumento, Gravar as often as
 * needed and TerminarDocumento, in that order, because the CUPS calls share one request held open
 * on the default connection. CUPS keeps that connection and its last error per thread, so a
 * document must stay on one thread from start to end. Failures come back as false or null, with a
 * text in erro.
 */
#include <cups/cups.h>

#include <mutex>

#include "devices/transports/spooler.h"

namespace {

class TImpressoraCups : public ISpoolerPrinter {
 public:
  explicit TImpressoraCups(std::string nome) : nome_(std::move(nome)) {}
  ~TImpressoraCups() override {
    // A job started and never ended is cancelled, so no half receipt waits in the queue.
    if (job_ > 0 && !terminado_) cupsCancelJob2(CUPS_HTTP_DEFAULT, nome_.c_str(), job_, 0);
  }

  // The job id is stored before the document starts, so if cupsStartDocument fails the destructor
  // can still cancel the empty job.
  bool IniciarDocumento(const std::string& nomeDocumento, const std::string& tipoDados, std::string& erro) override {
    job_ = cupsCreateJob(CUPS_HTTP_DEFAULT, nome_.c_str(), nomeDocumento.c_str(), 0, nullptr);
    if (job_ <= 0) return Falha(erro);
    // "RAW" is translated to the CUPS raw format; other values go through unchanged and so must be
    // MIME types that CUPS accepts.
    const char* formato = tipoDados == "RAW" ? CUPS_FORMAT_RAW : tipoDados.c_str();
    // The final 1 marks this as the job's last document, so CUPS does not wait for more.
    // HTTP_STATUS_CONTINUE means the server is ready for data.
    if (cupsStartDocument(CUPS_HTTP_DEFAULT, nome_.c_str(), job_, nomeDocumento.c_str(), formato, 1) !=
        HTTP_STATUS_CONTINUE)
      return Falha(erro);
    return true;
  }

  bool Gravar(const std::string& dados, std::string& erro) override {
    if (cupsWriteRequestData(CUPS_HTTP_DEFAULT, dados.data(), dados.size()) != HTTP_STATUS_CONTINUE)
      return Falha(erro);
    return true;
  }

  bool TerminarDocumento(std::string& erro) override {
    if (cupsFinishDocument(CUPS_HTTP_DEFAULT, nome_.c_str()) != IPP_STATUS_OK) return Falha(erro);
    // Set only on success: after a failed finish the destructor still cancels the job.
    terminado_ = true;
    return true;
  }

 private:
  static bool Falha(std::string& erro) {
    // Must be read straight after the failing call, since a later CUPS call replaces the text.
    const char* texto = cupsLastErrorString();
    erro = texto != nullptr ? texto : "erro do spooler";
    return false;
  }
  std::string nome_;
  int job_ = 0;
  bool terminado_ = false;
};

class TSpoolerCups : public ISpooler {
 public:
  std::vector<std::string> Impressoras() override {
    std::vector<std::string> nomes;
    cups_dest_t* destinos = nullptr;
    int n = cupsGetDests2(CUPS_HTTP_DEFAULT, &destinos);
    // An instance is a saved set of options for a queue, under the same name, so listing it would
    // repeat the queue.
    for (int i = 0; i < n; ++i)
      if (destinos[i].instance == nullptr) nomes.emplace_back(destinos[i].name);
    cupsFreeDests(n, destinos);
    return nomes;
  }

  // Returns an index into the list from Impressoras, so both must skip instances alike. With A,
  // A/draft and B as default, the result is 1, not 2. It is -1 when no listed queue is the
  // default.
  int ImpressoraPadrao() override {
    cups_dest_t* destinos = nullptr;
    int n = cupsGetDests2(CUPS_HTTP_DEFAULT, &destinos);
    int indice = -1;
    int posicao = 0;
    for (int i = 0; i < n; ++i) {
      if (destinos[i].instance != nullptr) continue;
      if (destinos[i].is_default) indice = posicao;
      ++posicao;
    }
    cupsFreeDests(n, destinos);
    return indice;
  }

  std::unique_ptr<ISpoolerPrinter> Abrir(const std::string& nome, std::string& erro) override {
    cups_dest_t* destino = cupsGetNamedDest(CUPS_HTTP_DEFAULT, nome.c_str(), nullptr);
    if (destino == nullptr) {
      const char* texto = cupsLastErrorString();
      erro = texto != nullptr ? texto : "impressora desconhecida";
      return nullptr;
    }
    // The lookup only proves that the queue exists; the printer object keeps just the name.
    cupsFreeDests(1, destino);
    return std::make_unique<TImpressoraCups>(nome);
  }
};

std::mutex spoolerMutex;
// Hands out a reference to the shared slot itself, so callers must hold spoolerMutex while they
// use it.
std::shared_ptr<ISpooler>& SpoolerAtual() {
  static std::shared_ptr<ISpooler> spooler;
  return spooler;
}

}  // namespace

std::shared_ptr<ISpooler> CriarSpoolerCups() { return std::make_shared<TSpoolerCups>(); }

std::shared_ptr<ISpooler> Spooler() {
  std::lock_guard lock(spoolerMutex);
  if (!SpoolerAtual()) SpoolerAtual() = CriarSpoolerCups();
  // The caller gets its own shared_ptr, so a spooler in use outlives a later SetSpooler.
  return SpoolerAtual();
}

void SetSpooler(std::shared_ptr<ISpooler> spooler) {
  std::lock_guard lock(spoolerMutex);
  // After a null pointer is set, the next Spooler() creates the CUPS spooler again.
  SpoolerAtual() = std::move(spooler);
}
