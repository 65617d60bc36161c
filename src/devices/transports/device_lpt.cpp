/*
 * Writes to a parallel port or a plain file, opening and closing it around each write. EnviaString
 * either calls EnviarStringNormal directly or hands the text to a TDAZoThreadEnviaLPT, which calls
 * the same method for each 256-byte piece. The two threads share only atomics and a mutex-guarded
 * error text: the worker publishes its progress and its end, and the caller can ask it to stop.
 * The worker uses its owner through a plain pointer, so the transport must outlive it.
 */
#include "devices/transports/device_lpt.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>

#include "base/dialogs.h"
#include "devices/transports/serial_port.h"
#include "platform/rtl/datetime.h"
#include "platform/rtl/file_error.h"
#include "platform/rtl/text.h"

TDAZoThreadEnviaLPT::TDAZoThreadEnviaLPT(TDAZoDeviceClass* AOwner, const AnsiString& ATextoAEnviar)
    : fsTextoAEnviar(ATextoAEnviar), fsOwner(dynamic_cast<TDAZoDeviceLPT*>(AOwner)) {
  if (fsOwner == nullptr) throw EDAZoDeviceException("Uso Inválido da TDAZoThreadEnviaLPT");
  // Started in the body, after every member is initialised, because Execute uses them at once.
  fsThread = std::thread([this] { Execute(); });
}

TDAZoThreadEnviaLPT::~TDAZoThreadEnviaLPT() {
  Terminate();
  WaitFor();
}

void TDAZoThreadEnviaLPT::WaitFor() {
  if (fsThread.joinable()) fsThread.join();
}

void TDAZoThreadEnviaLPT::Execute() {
  try {
    for (size_t pos = 0; pos < fsTextoAEnviar.size() && !fsParar.load(); pos += 256) {
      fsOwner->EnviarStringNormal(fsTextoAEnviar.substr(pos, 256), &fsParar);
      // Counts whole steps, not exact bytes: 600 bytes go out as 256, 256 and 88, and the counter
      // ends at 768. EnviarComThread only looks at whether the number changed.
      fsBytesSent += 256;
    }
  } catch (const std::exception& e) {
    // An exception that left the thread function would end the program, so its text is kept for
    // the caller to raise. It is stored before fsTerminou is set, so whoever sees the end also
    // finds the error.
    std::lock_guard lock(fsMutex);
    fsErro = e.what();
  }
  fsTerminou.store(true);
}

std::string TDAZoThreadEnviaLPT::Erro() const {
  std::lock_guard lock(fsMutex);
  return fsErro;
}

std::string TDAZoDeviceLPT::NomeArquivo() const {
  // The prefix matches in any letter case: "file:/tmp/a.txt" gives "/tmp/a.txt". A port without it
  // is used whole.
  if (SameText(fpPorta.substr(0, 5), "FILE:")) return fpPorta.substr(5);
  return fpPorta;
}

void TDAZoDeviceLPT::Conectar(const std::string& APorta, int ATimeOutMilissegundos) {
  TDAZoDeviceClass::Conectar(APorta, ATimeOutMilissegundos);
  std::string nome = NomeArquivo();
  GravaLog("  NomeArq: " + nome);
  std::error_code erro;
  if (fpOwner->DeviceType() == TDAZoDeviceType::dtFile && std::filesystem::exists(nome, erro)) {
    GravaLog("  DeleteFile(" + nome + ")");
    std::filesystem::remove(nome, erro);
  }
  // An empty send writes nothing but still opens and closes the port, so one that cannot be opened
  // fails here and not at the first real send. For a file port it also creates the empty file.
  EnviarStringNormal("");
}

void TDAZoDeviceLPT::Desconectar(bool IgnorarErros) {
  // Files are open only inside a send.
  TDAZoDeviceClass::Desconectar(IgnorarErros);
}

int TDAZoDeviceLPT::Abrir() {
  bool arquivo = fpOwner->DeviceType() == TDAZoDeviceType::dtFile;
  std::string nome = NomeArquivo();
  std::string caminho = arquivo ? nome : CaminhoPorta(nome);
  std::error_code erro;
  bool existe = std::filesystem::exists(caminho, erro);
  // O_NONBLOCK makes a write to a busy port return EAGAIN instead of hanging, which lets
  // EnviarStringNormal notice a stop request. O_NOCTTY keeps a terminal device from becoming the
  // controlling terminal of the process.
  int flags = O_WRONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY;
  if (UsarStream) flags = (flags & ~O_WRONLY) | O_RDWR;
  // A port's node is opened as it is: creating a missing one would leave a plain file among the devices.
  if (!arquivo)
    flags |= UsarStream ? 0 : O_TRUNC;
  else if (existe)
    flags |= UsarStream ? 0 : O_APPEND;
  else
    flags |= O_CREAT | O_TRUNC;
  int fd = open(caminho.c_str(), flags, 0666);
  if (fd < 0) {
    // errno is copied first, since the calls that build the message may change it.
    int codigo = errno;
    if (UsarStream && !arquivo) {
      DoException(EStreamError(FormatarMensagem("Porta %s não acessível", fpPorta)));
    }
    DoException(EFileError(caminho, codigo));
  }
  // Stream mode: others may read but not write while it is open; writing starts at the end.
  if (UsarStream) {
    flock(fd, LOCK_EX | LOCK_NB);
    lseek(fd, 0, SEEK_END);
  }
  return fd;
}

void TDAZoDeviceLPT::EnviarStringNormal(const AnsiString& AString, const std::atomic<bool>* parar) {
  int fd = Abrir();
  auto fechar = [&fd] {
    if (fd >= 0) close(fd);
    fd = -1;
  };
  try {
    EnviarEmPedacos(AString, [&](const AnsiString& pedaco) {
      size_t gravados = 0;
      // write may accept only part of a piece; gravados marks where the next attempt goes on.
      while (gravados < pedaco.size()) {
        ssize_t n = write(fd, pedaco.data() + gravados, pedaco.size() - gravados);
        if (n > 0) {
          gravados += static_cast<size_t>(n);
          continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EINTR) DoException(EFileError(NomeArquivo(), errno));
        // Raising is how a stopped write gets out of the nested loops; the catch below closes the
        // descriptor, and Execute records the error.
        if (parar != nullptr && parar->load()) DoException(EFileError(NomeArquivo(), ECANCELED));
        // A busy printer: wait for it, looking at the stop request now and then.
        pollfd p{fd, POLLOUT, 0};
        // With a stop flag the wait is cut every 50 ms to look at it again; without one there is
        // nothing to check, so it lasts until the descriptor reports something.
        poll(&p, 1, parar != nullptr ? 50 : -1);
      }
    });
  } catch (...) {
    fechar();
    throw;
  }
  fechar();
}

void TDAZoDeviceLPT::EnviaString(const AnsiString& AString) {
  GravaLog(std::string("  TDAZoDeviceLPT.EnviaString ") + (UsarThread ? " - UsarThread" : ""));
  if (UsarThread)
    EnviarComThread(AString);
  else
    EnviarStringNormal(AString);
}

void TDAZoDeviceLPT::EnviarComThread(const AnsiString& AString) {
  auto thread = std::make_unique<TDAZoThreadEnviaLPT>(this, AString);
  int ultimo = -1;
  int64_t deadline = 0;
  bool estourou = false;
  while (!thread->Terminou()) {
    // BytesSent starts at 0 and ultimo at -1, so the first pass always sets the deadline. Each
    // later change of the counter renews it, so the limit applies to a stall and not to the whole
    // send.
    if (thread->BytesSent() != ultimo) {
      ultimo = thread->BytesSent();
      deadline = TickCount() + TimeOutMilissegundos();
    }
    if (fpOwner->ProcessMessages()) ProcessarMensagens();
    if (TickCount() > deadline) {
      estourou = true;
      break;
    }
    Sleep(200);
  }
  thread->Terminate();
  // The thread is freed only once it has finished.
  thread->WaitFor();
  std::string erro = thread->Erro();
  thread.reset();
  // Tested before erro, because a worker stopped by the time-out may also have recorded its own
  // cancellation.
  if (estourou) {
    DoException(EDAZoDeviceException(FormatarMensagem("Erro gravando em: %s ", fpPorta)));
  }
  // A send that failed in the thread is not a success.
  if (!erro.empty()) DoException(EDAZoDeviceException(erro));
}
