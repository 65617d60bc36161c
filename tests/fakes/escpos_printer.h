#pragma once
// A receipt printer that speaks ESC/POS on loopback TCP or on a pseudo-terminal (a serial printer): it records
// every byte it receives and answers the scripted requests (status, identification, cheque) with scripted
// bytes; an unscripted request gets silence.
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "fakes/loopback_server.h"
#include "fakes/pty_peer.h"

namespace fakes {

class TEscPosPrinterPeer {
 public:
  enum class TLigacao { Tcp, Pty };
  explicit TEscPosPrinterPeer(TLigacao ligacao = TLigacao::Tcp);
  ~TEscPosPrinterPeer();
  TEscPosPrinterPeer(const TEscPosPrinterPeer&) = delete;
  TEscPosPrinterPeer& operator=(const TEscPosPrinterPeer&) = delete;

  // TCP only.
  int Port() const { return server_->Port(); }
  std::string PortString() const { return "TCP:127.0.0.1:" + std::to_string(Port()); }
  // Pseudo-terminal only: the node the program opens as its serial port.
  const std::string& SlavePath() const { return pty_->SlavePath(); }
  // Also serves an open descriptor (a USB node's socket pair): on a thread until the peer closes it or this goes.
  void Attach(int fd);
  // The answer to a request; an empty answer is silence.
  void Answer(const std::string& request, const std::string& answer);
  // Answers given in turn, one a request; the last one stays (a cheque being inserted, a slip arriving).
  void AnswerInTurn(const std::string& request, std::vector<std::string> answers);
  std::string Received();

 private:
  void Serve(int fd);
  void ServePty();
  // Records the bytes; the answer to the longest scripted request that ends what came so far, or "".
  std::string Take(const char* bytes, size_t n, std::string& pending);

  std::mutex mutex_;
  struct TAnswers {
    std::vector<std::string> inTurn;
    size_t next = 0;
  };
  std::map<std::string, TAnswers> answers_;
  std::string received_;
  std::unique_ptr<TLoopbackServer> server_;
  std::unique_ptr<TPtyPeer> pty_;
  int wakePipe_[2] = {-1, -1};
  std::thread ptyThread_;
  int attached_ = -1;
  std::thread attachedThread_;
};

}  // namespace fakes
