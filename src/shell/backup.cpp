#include "shell/backup.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

#include "base/config_ini.h"
#include "base/dialogs.h"
#include "platform/rtl/exception.h"

extern char** environ;

namespace {

// The credentials travel in a defaults file only the owner can read, never on the command line.
class TDefaultsFile {
 public:
  explicit TDefaultsFile(const db::TConnectionParams& p) {
    std::string tmpl = (std::filesystem::temp_directory_path() / "velmora-dump-XXXXXX").string();
    int fd = mkstemp(tmpl.data());
    if (fd < 0) throw Exception("Não foi possível criar o arquivo temporário do backup");
    fchmod(fd, S_IRUSR | S_IWUSR);
    path_ = tmpl;
    std::string text = "[client]\nuser=" + Quote(p.user) + "\npassword=" + Quote(p.password) + "\n";
    if (!p.socket.empty()) {
      text += "socket=" + Quote(p.socket) + "\nprotocol=socket\n";
    } else {
      text += "host=" + Quote(p.host) + "\nport=" + std::to_string(p.port) + "\nprotocol=tcp\n";
    }
    ssize_t written = write(fd, text.data(), text.size());
    close(fd);
    if (written != static_cast<ssize_t>(text.size())) {
      std::filesystem::remove(path_);
      throw Exception("Não foi possível gravar o arquivo temporário do backup");
    }
  }
  ~TDefaultsFile() {
    std::error_code ec;
    std::filesystem::remove(path_, ec);
  }
  const std::string& Path() const { return path_; }

 private:
  static std::string Quote(const std::string& v) {
    std::string out = "\"";
    for (char c : v) {
      if (c == '"' || c == '\\') out += '\\';
      out += c;
    }
    return out + "\"";
  }
  std::string path_;
};

}  // namespace

std::string TBackup::ProcurarFerramenta() {
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "/usr/bin:/bin";
  for (const char* tool : {"mariadb-dump", "mysqldump"}) {
    size_t start = 0;
    while (start <= dirs.size()) {
      size_t end = dirs.find(':', start);
      std::string dir = dirs.substr(start, end == std::string::npos ? std::string::npos : end - start);
      std::string candidate = (dir.empty() ? "." : dir) + "/" + tool;
      if (access(candidate.c_str(), X_OK) == 0) return candidate;
      if (end == std::string::npos) break;
      start = end + 1;
    }
  }
  return "";
}

bool TBackup::Execute(const std::string& database, const db::TConnectionParams& connection,
                      const std::string& fileName, bool showMessages) {
  DataBase = database;
  Conect = connection;
  Local = fileName;
  return Execute(showMessages);
}

bool TBackup::Execute(bool aMsg) {
  std::string tool = ProcurarFerramenta();
  if (tool.empty()) {
    if (aMsg)
      Mensagem("Neste Terminal não é possível fazer um Backup automático.\rO MySQL não está instalado.", "Backup", 64);
    TConfigIni::GetInstance().SetBackupAutomatico(false);
    return false;
  }
  std::filesystem::path destino(Local);
  if (destino.has_parent_path()) std::filesystem::create_directories(destino.parent_path());
  TDefaultsFile defaults(Conect);
  std::vector<std::string> args = {tool,
                                   "--defaults-extra-file=" + defaults.Path(),
                                   "--single-transaction",
                                   "--routines",
                                   "--triggers",
                                   "--result-file=" + Local,
                                   "--databases",
                                   DataBase};
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid;
  if (posix_spawn(&pid, tool.c_str(), nullptr, nullptr, argv.data(), environ) != 0) return false;
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return true;
}
