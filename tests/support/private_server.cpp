/*
 * Starts and stops a server by running the script on a folder, and reads connection values back
 * from the files in that folder. Params and Environment read those files anew on each call, so
 * they belong after Start.
 */
#include "support/private_server.h"

#include <cstdlib>
#include <fstream>
#include <stdexcept>

namespace testsupport {

namespace {

std::string Script() { return std::string(VELMORA_SOURCE_DIR) + "/scripts/mariadb"; }

std::string Read(const std::filesystem::path& p) {
  std::ifstream in(p);
  std::string line;
  std::getline(in, line);
  return line;
}

void Run(const std::string& verb, const std::filesystem::path& folder) {
  // The log lies beside the folder, not in it: start on t/srv writes t/srv-start.log.
  std::string log = (folder.parent_path() / (folder.filename().string() + "-" + verb + ".log")).string();
  std::string command = "'" + Script() + "' " + verb + " '" + folder.string() + "' >'" + log + "' 2>&1";
  if (std::system(command.c_str()) != 0) {
    std::ifstream in(log);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    throw std::runtime_error("scripts/mariadb " + verb + " failed: " + text);
  }
}

}  // namespace

TPrivateServer::TPrivateServer(std::filesystem::path folder) : folder_(std::move(folder)) {}

TPrivateServer::~TPrivateServer() {
  // An exception leaving a destructor would end the test program.
  try {
    Stop();
  } catch (...) {
  }
}

void TPrivateServer::Start() {
  Run("start", folder_);
  running_ = true;
}

void TPrivateServer::Stop() {
  if (!running_) return;
  Run("stop", folder_);
  // Reached only when the script succeeded; after a failed stop the flag stays set and the
  // destructor tries again.
  running_ = false;
}

db::TConnectionParams TPrivateServer::Params(bool tcp) const {
  db::TConnectionParams p;
  if (!tcp) p.socket = (folder_ / "mysqld.sock").string();
  p.host = "127.0.0.1";
  p.port = static_cast<unsigned>(std::stoul(Read(folder_ / "port")));
  p.user = "velmora";
  p.password = Read(folder_ / "password");
  return p;
}

std::map<std::string, std::string> TPrivateServer::Environment() const {
  std::map<std::string, std::string> env;
  std::ifstream in(folder_ / "env");
  for (std::string line; std::getline(in, line);) {
    size_t eq = line.find('=');
    // Splits at the first "=", so A=b=c gives A the value b=c; lines without one are skipped.
    if (eq != std::string::npos) env[line.substr(0, eq)] = line.substr(eq + 1);
  }
  return env;
}

}  // namespace testsupport
