#pragma once
// A second program in a child process of the test (fork): it works on database connections of its own and
// ends by _exit or by a signal, never through the parent's objects, whose connections it must not touch.
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <exception>
#include <functional>
#include <string>

namespace saletest {

class TProcessoFilho {
 public:
  // Starts the child, which runs corpo and exits (1 when corpo raised).
  explicit TProcessoFilho(const std::function<void()>& corpo) {
    std::fflush(nullptr);
    fPid = ::fork();
    if (fPid != 0) return;
    int codigo = 0;
    try {
      corpo();
    } catch (const std::exception& e) {
      std::fprintf(stderr, "processo filho: %s\n", e.what());
      codigo = 1;
    }
    ::_exit(codigo);
  }
  ~TProcessoFilho() { Esperar(); }
  TProcessoFilho(const TProcessoFilho&) = delete;
  TProcessoFilho& operator=(const TProcessoFilho&) = delete;

  bool Iniciado() const { return fPid > 0; }
  // How the child ended, once it did: "sinal 9", "saída 0".
  std::string Esperar() {
    if (fPid > 0) {
      int status = 0;
      while (::waitpid(fPid, &status, 0) < 0 && errno == EINTR) {
      }
      fFim = WIFSIGNALED(status) ? "sinal " + std::to_string(WTERMSIG(status))
                                 : "saída " + std::to_string(WEXITSTATUS(status));
      fPid = 0;
    }
    return fFim;
  }

 private:
  pid_t fPid = -1;
  std::string fFim;
};

}  // namespace saletest
