#pragma once
// A MariaDB server of a test's own, made by scripts/mariadb in a folder of the test: for the cases that stop and
// start the server, which the shared test server must never do.
#include <filesystem>
#include <map>
#include <string>

#include "platform/db/connection.h"

namespace testsupport {

class TPrivateServer {
 public:
  // Nothing starts yet.
  explicit TPrivateServer(std::filesystem::path folder);
  // Stops the server when it runs.
  ~TPrivateServer();
  TPrivateServer(const TPrivateServer&) = delete;
  TPrivateServer& operator=(const TPrivateServer&) = delete;

  // Throws with the script's output when the server does not come up.
  void Start();
  void Stop();
  // The account "velmora" of the server; over the unix socket unless tcp.
  db::TConnectionParams Params(bool tcp = false) const;
  // The VELMORA_DB_* values the script exports for the running server.
  std::map<std::string, std::string> Environment() const;

 private:
  std::filesystem::path folder_;
  bool running_ = false;
};

}  // namespace testsupport
