#pragma once
// A serial device's side of a pseudo-terminal: the program opens SlavePath() as its port and the test plays
// the device on the master (bytes in, scripted answers out).
#include <string>

namespace fakes {

class TPtyPeer {
 public:
  TPtyPeer();
  ~TPtyPeer();
  TPtyPeer(const TPtyPeer&) = delete;
  TPtyPeer& operator=(const TPtyPeer&) = delete;

  const std::string& SlavePath() const { return slavePath_; }
  int MasterFd() const { return master_; }
  // The device answers.
  void Write(const std::string& bytes);
  // Collects until `bytes` came, or until nothing more arrives within waitMs (a bound for a broken program,
  // never a measured time).
  std::string Read(size_t bytes, int waitMs = 5000);
  // What arrives first within waitMs, or "".
  std::string ReadSome(int waitMs);
  // Bytes the device sent that the program's side holds unread.
  int PendingAtSlave() const;

 private:
  int master_ = -1;
  int slave_ = -1;
  std::string slavePath_;
};

}  // namespace fakes
