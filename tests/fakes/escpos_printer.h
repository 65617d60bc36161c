#pragma once
// A receipt printer that speaks ESC/POS on loopback TCP: it records every byte it receives and answers the
// scripted requests (status, identification, cheque) with scripted bytes; an unscripted request gets silence.
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "fakes/loopback_server.h"

namespace fakes {

class TEscPosPrinterPeer {
 public:
  TEscPosPrinterPeer();
  ~TEscPosPrinterPeer();
  int Port() const { return server_->Port(); }
  std::string PortString() const { return "TCP:127.0.0.1:" + std::to_string(Port()); }
  // The answer to a request; an empty answer is silence.
  void Answer(const std::string& request, const std::string& answer);
  // Answers given in turn, one a request; the last one stays (a cheque being inserted, a slip arriving).
  void AnswerInTurn(const std::string& request, std::vector<std::string> answers);
  std::string Received();

 private:
  void Serve(int fd);

  std::mutex mutex_;
  struct TAnswers {
    std::vector<std::string> inTurn;
    size_t next = 0;
  };
  std::map<std::string, TAnswers> answers_;
  std::string received_;
  std::unique_ptr<TLoopbackServer> server_;
};

}  // namespace fakes
