/*
 * Opens a serial node for exclusive use and moves bytes through it with time-outs. Connect turns
 * the port name into a path, checks and locks the node, then gives the descriptor to reader_,
 * which serves the reads while writes go straight to the descriptor. Config, the control lines and
 * the transfers need an open port, which Pronta checks. Failures end in Falha, which records the
 * error and raises it if RaiseExcept is on.
 */
#include "devices/transports/serial_port.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>

#include "devices/transports/device_types.h"
#include "devices/transports/serial_line.h"
#include "platform/rtl/datetime.h"
#include "platform/rtl/text.h"

namespace {

// Guards the folder text. PastaDispositivos returns a copy, so no reference outlives the lock; the
// mutex is not recursive, so do not call it while holding the lock.
std::mutex pastaMutex;
std::string& Pasta() {
  static std::string pasta = "/dev/";
  return pasta;
}

// "COM3" -> 3; 0 when the rest is not a positive number.
int NumeroPorta(const std::string& nome, const char* prefixo) {
  if (nome.size() < 4 || !SameText(nome.substr(0, 3), prefixo)) return 0;
  int n = 0;
  for (size_t i = 3; i < nome.size(); ++i) {
    // The bound is tested before multiplying, so n stays at or below 1000009 and cannot overflow.
    if (nome[i] < '0' || nome[i] > '9' || n > 100000) return 0;
    n = n * 10 + (nome[i] - '0');
  }
  return n;
}

// Works the modem control lines with ioctl. TBlockSerial reaches them through ISerialLines, and
// the descriptor comes with each call, so the object holds no state.
class TLinhasSistema : public ISerialLines {
 public:
  void SetRTS(int fd, bool ligado) override { Linha(fd, TIOCM_RTS, ligado); }
  void SetDTR(int fd, bool ligado) override { Linha(fd, TIOCM_DTR, ligado); }
  bool CTS(int fd) override { return Estado(fd) & TIOCM_CTS; }
  bool DSR(int fd) override { return Estado(fd) & TIOCM_DSR; }

 private:
  // TIOCMBIS and TIOCMBIC change just the given bit, so setting RTS leaves DTR as it was.
  static void Linha(int fd, int bit, bool ligado) { ioctl(fd, ligado ? TIOCMBIS : TIOCMBIC, &bit); }
  static int Estado(int fd) {
    int bits = 0;
    // A device that cannot report its lines reads as CTS and DSR off.
    if (ioctl(fd, TIOCMGET, &bits) != 0) return 0;
    return bits;
  }
};

// Maps errno to the codes documented on ESerialError. EWOULDBLOCK is what flock gives when another
// opener holds the lock, hence 5, busy; unlisted values pass unchanged.
int CodigoAbertura(int erro) {
  switch (erro) {
    case ENOENT:
    case ENODEV:
    case ENXIO:
    // A serial node without its hardware.
    case EIO: return 2;
    case EACCES:
    case EPERM:
    case EBUSY:
    case EWOULDBLOCK: return 5;
    case EINVAL:
    case ENOTTY: return 13;
    default: return erro;
  }
}

}  // namespace

std::string PastaDispositivos() {
  std::lock_guard lock(pastaMutex);
  return Pasta();
}

void SetPastaDispositivos(const std::string& pasta) {
  std::lock_guard lock(pastaMutex);
  // An empty folder restores the default. The closing slash is needed because CaminhoPorta appends
  // the node name directly.
  Pasta() = pasta.empty() ? "/dev/" : pasta;
  if (Pasta().back() != '/') Pasta() += '/';
}

// COM and LPT numbers start at 1 and the nodes at 0: with the default folder, "COM3" gives
// "/dev/ttyS2" and "LPT1" gives "/dev/lp0". "COM0" does not count as a numbered port.
std::string CaminhoPorta(const std::string& porta) {
  std::string nome = porta;
  if (nome.rfind("\\\\.\\", 0) == 0) nome = nome.substr(4);
  if (int n = NumeroPorta(nome, "COM")) return PastaDispositivos() + "ttyS" + std::to_string(n - 1);
  if (int n = NumeroPorta(nome, "LPT")) return PastaDispositivos() + "lp" + std::to_string(n - 1);
  // The names differ just when the device prefix was removed; such a name goes under the folder,
  // while one given without the prefix is returned as it is.
  if (nome.find('/') == std::string::npos && nome != porta) return PastaDispositivos() + nome;
  return nome;
}

std::shared_ptr<ISerialLines> LinhasSerialSistema() { return std::make_shared<TLinhasSistema>(); }

TBlockSerial::TBlockSerial(bool raiseExcept) : RaiseExcept(raiseExcept), lines_(LinhasSerialSistema()) {}

TBlockSerial::~TBlockSerial() {
  // Closing can fail, and an exception leaving a destructor would end the program.
  RaiseExcept = false;
  CloseSocket();
}

// Stores the error before raising, so it can be read in both modes. With RaiseExcept off it
// returns false and the caller must stop by itself.
bool TBlockSerial::Falha(int codigo, const std::string& descricao) {
  lastError_ = codigo;
  lastErrorDesc_ = descricao;
  if (RaiseExcept) throw ESerialError(codigo, descricao);
  return false;
}

bool TBlockSerial::Pronta() {
  if (fd_ >= 0) return true;
  return Falha(EBADF, "Porta serial não está aberta");
}

void TBlockSerial::Status(const std::string& motivo, const std::string& valor) const {
  if (OnStatus) OnStatus(motivo, valor);
}

void TBlockSerial::Connect(const std::string& porta) {
  CloseSocket();
  lastError_ = 0;
  lastErrorDesc_.clear();
  device_ = porta;
  std::string caminho = CaminhoPorta(porta);
  // O_NONBLOCK keeps the open from waiting for a carrier and is what lets the reads and writes
  // work by time-out. O_NOCTTY keeps the port from becoming the process's controlling terminal.
  int fd = open(caminho.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    int erro = errno;
    Falha(CodigoAbertura(erro), DescricaoErroSistema(erro));
    return;
  }
  // TIOCEXCL stops other openers but not a privileged one; the lock stops every opener that asks for it.
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    // Saved first, because close may change errno.
    int erro = errno;
    close(fd);
    Falha(CodigoAbertura(erro), DescricaoErroSistema(erro));
    return;
  }
  termios t{};
  // Fails with ENOTTY on a node that is not a terminal, which is reported as 13.
  if (tcgetattr(fd, &t) != 0) {
    int erro = errno;
    close(fd);
    Falha(CodigoAbertura(erro), DescricaoErroSistema(erro));
    return;
  }
  ioctl(fd, TIOCEXCL);
  // Stored after the last check, so a failed Connect leaves the port closed.
  fd_ = fd;
  reader_.Attach(fd);
  Status("Connect", porta);
}

void TBlockSerial::Config(int baud, int bits, char parity, int stop, bool softflow, bool hardflow) {
  if (!Pronta()) return;
  if (!ConfigurarLinhaSerial(fd_, {baud, bits, parity, stop, softflow, hardflow}))
    Falha(13, DescricaoErroSistema(errno));
}

void TBlockSerial::SetRTS(bool ligado) {
  if (Pronta()) lines_->SetRTS(fd_, ligado);
}

void TBlockSerial::SetDTR(bool ligado) {
  if (Pronta()) lines_->SetDTR(fd_, ligado);
}

bool TBlockSerial::CTS() { return Pronta() && lines_->CTS(fd_); }

bool TBlockSerial::DSR() { return Pronta() && lines_->DSR(fd_); }

// Returns how many bytes the port took. One deadline, DeadlockTimeout from the start, covers the
// whole buffer and is not renewed as bytes go out.
int TBlockSerial::SendBuffer(const char* dados, int tamanho) {
  if (!Pronta() || tamanho <= 0) return 0;
  int64_t deadline = TickCount() + DeadlockTimeout;
  int enviados = 0;
  while (enviados < tamanho) {
    ssize_t n = write(fd_, dados + enviados, static_cast<size_t>(tamanho - enviados));
    if (n > 0) {
      enviados += static_cast<int>(n);
      continue;
    }
    if (n < 0 && errno != EAGAIN && errno != EINTR) {
      Falha(errno, DescricaoErroSistema(errno));
      return enviados;
    }
    int64_t restante = deadline - TickCount();
    pollfd p{fd_, POLLOUT, 0};
    // Waits for room in the output queue. A poll cut short by a signal is not 0, so the loop tries
    // the write again.
    if (restante <= 0 || poll(&p, 1, static_cast<int>(restante)) == 0) {
      // A port that takes nothing reports 0; the caller counts such failures.
      if (enviados == 0) break;
      Falha(kErroTimeOut, "Tempo esgotado ao gravar na porta serial");
      return enviados;
    }
  }
  // Paces the output to MaxBandwidth bytes per second: 960 bytes at 1920 sleep 500 ms. The product
  // is taken in 64 bits because a large buffer times 1000 would overflow an int.
  if (MaxBandwidth > 0 && enviados > 0) Sleep(static_cast<int>(static_cast<int64_t>(enviados) * 1000 / MaxBandwidth));
  return enviados;
}

void TBlockSerial::SendByte(uint8_t byte) {
  char c = static_cast<char>(byte);
  if (SendBuffer(&c, 1) != 1 && lastError_ == 0) Falha(kErroTimeOut, "Tempo esgotado ao gravar na porta serial");
}

std::string TBlockSerial::RecvBufferStr(int bytes, int timeOutMs) {
  std::string dados;
  // On a time-out with RaiseExcept off the result is empty, and bytes that came stay in reader_
  // for the next read.
  if (Pronta() && !reader_.RecvBufferEx(dados, bytes, timeOutMs))
    Falha(reader_.LastError(), reader_.LastError() == kErroTimeOut ? "Tempo de leitura esgotado"
                                                                    : DescricaoErroSistema(reader_.LastError()));
  return dados;
}

std::string TBlockSerial::RecvTerminated(int timeOutMs, const std::string& terminador) {
  std::string dados;
  if (Pronta() && !reader_.RecvTerminated(dados, terminador, timeOutMs))
    Falha(reader_.LastError(), reader_.LastError() == kErroTimeOut ? "Tempo de leitura esgotado"
                                                                    : DescricaoErroSistema(reader_.LastError()));
  return dados;
}

std::string TBlockSerial::RecvPacket(int timeOutMs) {
  std::string dados;
  if (Pronta() && !reader_.RecvPacket(dados, timeOutMs))
    Falha(reader_.LastError(), reader_.LastError() == kErroTimeOut ? "Tempo de leitura esgotado"
                                                                    : DescricaoErroSistema(reader_.LastError()));
  return dados;
}

uint8_t TBlockSerial::RecvByte(int timeOutMs) {
  std::string dados = RecvBufferStr(1, timeOutMs);
  // With RaiseExcept off, a failed read gives 0.
  return dados.empty() ? 0 : static_cast<uint8_t>(dados[0]);
}

int TBlockSerial::WaitingData() const { return fd_ < 0 ? 0 : reader_.WaitingData(); }

void TBlockSerial::Purge() {
  if (!Pronta()) return;
  // Drops unread input and also output not yet sent. The reader's buffer has to go too, or the
  // next read would return bytes from before the purge.
  tcflush(fd_, TCIOFLUSH);
  reader_.ClearBuffer();
}

void TBlockSerial::CloseSocket() {
  if (fd_ < 0) return;
  reader_.Detach();
  int fd = fd_;
  // Cleared before closing, so that if Falha raises the port already counts as closed and the
  // descriptor is not closed twice.
  fd_ = -1;
  if (close(fd) != 0) Falha(errno, DescricaoErroSistema(errno));
  Status("Close", device_);
}
