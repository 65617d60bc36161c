#include "shell/backup.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "base/config_ini.h"
#include "base/dialogs.h"
#include "dfe/date_encoding.h"
#include "persistence/blo.h"
#include "platform/db/query.h"
#include "platform/rtl/app_paths.h"
#include "platform/rtl/exception.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

const char* const kSemFerramentas =
    "Não foi possível fazer um Backup a partir desse terminal.\rO MySQL não está instalado nessa máquina.";

struct TAcesso {
  std::string host, socket, user, password;
  int32_t port = 0;
};

// The credentials travel in an option file only the owner can read, never on the command line; it goes
// with the object, whatever the tool did.
class TArquivoOpcoes {
 public:
  explicit TArquivoOpcoes(const TAcesso& a) {
    // The process id in the name tells whose file it is.
    std::string tmpl =
        (fs::temp_directory_path() / ("velmora-client-" + std::to_string(getpid()) + "-XXXXXX")).string();
    int fd = mkstemp(tmpl.data());
    if (fd < 0) throw Exception("Não foi possível criar o arquivo temporário do backup");
    fchmod(fd, S_IRUSR | S_IWUSR);
    path_ = tmpl;
    std::string text = "[client]\nuser=" + Quote(a.user) + "\npassword=" + Quote(a.password) + "\n";
    if (!a.socket.empty())
      text += "socket=" + Quote(a.socket) + "\nprotocol=socket\n";
    else
      text += "host=" + Quote(a.host) + "\nport=" + std::to_string(a.port > 0 ? a.port : 3306) + "\nprotocol=tcp\n";
    ssize_t written = write(fd, text.data(), text.size());
    close(fd);
    if (written != static_cast<ssize_t>(text.size())) {
      std::error_code ec;
      fs::remove(path_, ec);
      throw Exception("Não foi possível gravar o arquivo temporário do backup");
    }
  }
  ~TArquivoOpcoes() {
    std::error_code ec;
    fs::remove(path_, ec);
  }
  TArquivoOpcoes(const TArquivoOpcoes&) = delete;
  TArquivoOpcoes& operator=(const TArquivoOpcoes&) = delete;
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

// The tool's own messages, kept for the operator when it fails.
class TSaidaErros {
 public:
  TSaidaErros() : arquivo_(std::tmpfile()) {}
  ~TSaidaErros() {
    if (arquivo_) std::fclose(arquivo_);
  }
  TSaidaErros(const TSaidaErros&) = delete;
  TSaidaErros& operator=(const TSaidaErros&) = delete;
  int Descritor() const { return arquivo_ ? fileno(arquivo_) : -1; }
  std::string Texto() const {
    if (!arquivo_) return {};
    std::string texto;
    std::rewind(arquivo_);
    char bloco[4096];
    for (size_t n; (n = std::fread(bloco, 1, sizeof bloco, arquivo_)) > 0 && texto.size() < 8192;) texto.append(bloco, n);
    // The dump tool's progress lines ("-- Retrieving ...") are no error.
    std::string erros;
    std::istringstream linhas(texto);
    for (std::string l; std::getline(linhas, l);)
      if (!l.empty() && l.rfind("-- ", 0) != 0) erros += (erros.empty() ? "" : "\r") + l;
    return erros;
  }

 private:
  FILE* arquivo_;
};

// Runs the tool with stdin and stdout on the given descriptors (-1 keeps /dev/null) and its messages in
// `erros`; true when it ran and exited with status 0.
bool Rodar(const std::string& ferramenta, std::vector<std::string> args, int entrada, int saida,
           const TSaidaErros& erros) {
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(ferramenta.c_str()));
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t acoes;
  posix_spawn_file_actions_init(&acoes);
  if (entrada >= 0)
    posix_spawn_file_actions_adddup2(&acoes, entrada, STDIN_FILENO);
  else
    posix_spawn_file_actions_addopen(&acoes, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  if (saida >= 0)
    posix_spawn_file_actions_adddup2(&acoes, saida, STDOUT_FILENO);
  else
    posix_spawn_file_actions_addopen(&acoes, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  if (erros.Descritor() >= 0)
    posix_spawn_file_actions_adddup2(&acoes, erros.Descritor(), STDERR_FILENO);
  else
    posix_spawn_file_actions_addopen(&acoes, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  std::string pasta = fs::path(ferramenta).parent_path().string();
  posix_spawn_file_actions_addchdir_np(&acoes, pasta.c_str());
  pid_t pid;
  int rc = posix_spawn(&pid, ferramenta.c_str(), &acoes, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&acoes);
  if (rc != 0) return false;
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return false;
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The dump tool writes this comment last; a dump cut short lacks it.
bool DumpCompleto(const std::string& arquivo) {
  std::ifstream in(arquivo, std::ios::binary);
  if (!in) return false;
  in.seekg(0, std::ios::end);
  std::streamoff tamanho = in.tellg();
  std::streamoff inicio = tamanho > 512 ? tamanho - 512 : 0;
  in.seekg(inicio);
  std::string fim(static_cast<size_t>(tamanho - inicio), '\0');
  in.read(fim.data(), static_cast<std::streamsize>(fim.size()));
  return fim.find("-- Dump completed") != std::string::npos;
}

// The system's reason in Portuguese for the errors an operator meets with folders and files.
std::string MensagemDoSistema(const std::error_code& ec) {
  switch (ec.value()) {
    case EACCES:
    case EPERM: return "permissão negada";
    case EROFS: return "a pasta é somente leitura";
    case ENOSPC: return "não há espaço no disco";
    case ENOENT: return "a pasta não existe";
    case ENOTDIR: return "o caminho passa por um arquivo que não é pasta";
    default: return ec.message();
  }
}

TDateTime UmMesAntes(TDateTime dia) {
  TDateParts d = DecodeDate(dia);
  int ano = d.year, mes = d.month - 1;
  if (mes < 1) {
    mes = 12;
    --ano;
  }
  int dias = DaysInMonth(ano, mes);
  return EncodeDate(ano, mes, d.day > dias ? dias : d.day);
}

}  // namespace

std::string TMySQL::Ferramenta(const std::string& pasta, bool cliente) {
  const char* const nomes[2][2] = {{"mariadb-dump", "mysqldump"}, {"mariadb", "mysql"}};
  for (const char* nome : nomes[cliente ? 1 : 0]) {
    std::string caminho = (fs::path(pasta) / nome).string();
    if (::access(caminho.c_str(), X_OK) == 0) return caminho;
  }
  return "";
}

TReturnString TMySQL::Find() {
  TReturnString r;
  std::string pasta = TConfigIni::GetInstance().LerValor("InfoGeral", "CaminhoMySQL", std::string("/usr/bin"));
  std::error_code ec;
  if (fs::path(pasta).is_absolute() && fs::is_directory(pasta, ec) && !Ferramenta(pasta, false).empty()) {
    r.HasError = false;
    r.Value = pasta;
  } else {
    r.Mensage = kSemFerramentas;
  }
  return r;
}

void TBackup::Clear() { *this = TBackup(); }

void TBackup::Completar() {
  if (!Conector) return;
  const db::TConnectionParams& p = Conector->Params();
  if (HostName.empty() && Socket.empty()) {
    HostName = p.host;
    Socket = p.socket;
  }
  if (Usuario.empty()) Usuario = p.user;
  if (Senha.empty()) Senha = p.password;
  if (Porta <= 0) Porta = static_cast<int32_t>(p.port);
  if (DataBase.empty()) DataBase = p.database.empty() ? Conector->CurrentDatabase() : p.database;
}

int64_t TBackup::ContarNoCatalogo(const std::string& expressao) {
  if (!Conector) throw EParamError("Informe um conector");
  std::string banco = DataBase.empty() ? Conector->CurrentDatabase() : DataBase;
  db::TQuery q(*Conector, "SELECT " + expressao + " FROM information_schema.`TABLES` WHERE table_schema = :banco");
  q.ParamByName("banco") = Variant(banco);
  q.Open();
  return q.Eof() || q.Field(0).IsNull() ? 0 : static_cast<int64_t>(q.Field(0).AsFloat());
}

int32_t TBackup::GetQuantidadeTabelas() { return static_cast<int32_t>(ContarNoCatalogo("COUNT(*) AS qtdeTabs")); }

int32_t TBackup::GetQuantidadeRegistros() {
  return static_cast<int32_t>(ContarNoCatalogo("SUM(table_rows) AS qtdeRegs"));
}

std::string TBackup::NomeProposto(const std::string& database, TDateTime agora) {
  std::string nome;
  for (char c : database) nome += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return nome + " " + FormatarDataHoraBR(agora, "YYYYMMDD hhnnss") + ".sql";
}

std::string TBackup::LocalProposto(const std::string& database, TDateTime agora) {
  const fs::path pasta = fs::path(ApplicationFolder()) / "Backup";
  std::error_code ec;
  fs::create_directories(pasta, ec);
  return (pasta / NomeProposto(database, agora)).string();
}

std::string TBackup::NomeBackupAutomatico(const std::string& database, TDateTime dia) {
  return (fs::path(ApplicationFolder()) / "Backup" / (database + "_autoBkp_" + FormatarDataBR(dia, "YYYYMMDD") + ".sql"))
      .string();
}

bool TBackup::Execute(const std::string& database, const db::TConnectionParams& connection,
                      const std::string& fileName, bool showMessages) {
  Clear();
  DataBase = database;
  HostName = connection.host;
  Socket = connection.socket;
  Porta = static_cast<int32_t>(connection.port);
  Usuario = connection.user;
  Senha = connection.password;
  Local = fileName;
  return Execute(showMessages);
}

bool TBackup::Execute(bool aMsg) {
  TReturnString ferramentas = TMySQL::Find();
  if (ferramentas.HasError) {
    if (aMsg)
      Mensagem("Neste Terminal não é possível fazer um Backup automático.\rO MySQL não está instalado.", "Backup", MB_ICONINFORMATION);
    TConfigIni::GetInstance().SetBackupAutomatico(false);
    return false;
  }
  Completar();
  if (Local.empty()) {
    std::string arquivo = LocalProposto(DataBase, Now());
    if (!EscolherArquivo(TTipoDialogoArquivo::Salvar, "Backup do Banco de dados", "Backup|*.sql", "sql", arquivo))
      return false;
    Local = arquivo;
  }
  Erro.clear();
  auto falhar = [&](const std::string& texto) {
    Erro = texto;
    if (aMsg) Mensagem(Erro, "Backup", 16);
    return false;
  };
  fs::path destino(Local);
  const std::string pasta = destino.has_parent_path() ? destino.parent_path().string() : fs::current_path().string();
  std::error_code ec;
  if (destino.has_parent_path() && !fs::is_directory(destino.parent_path(), ec)) {
    fs::create_directories(destino.parent_path(), ec);
    if (ec) return falhar("Não foi possível criar a pasta do backup " + pasta + ": " + MensagemDoSistema(ec) + ".");
  }

  TArquivoOpcoes opcoes({HostName, Socket, Usuario, Senha, Porta});
  int saida = ::open(Local.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, S_IRUSR | S_IWUSR);
  if (saida < 0)
    return falhar("Não foi possível gravar o backup na pasta " + pasta + ": " +
                  MensagemDoSistema(std::error_code(errno, std::generic_category())) + ".");
  fchmod(saida, S_IRUSR | S_IWUSR);
  TSaidaErros erros;
  // --single-transaction reads a consistent snapshot without table locks, so the dump does not wait on the
  // program's own uncommitted writes; --routines keeps the server functions the program relies on.
  bool ok = Rodar(TMySQL::Ferramenta(ferramentas.Value, false),
                  {"--defaults-extra-file=" + opcoes.Path(), "--single-transaction", "--routines", "-B", "--opt", "-v",
                   DataBase},
                  -1, saida, erros);
  ::close(saida);
  if (!ok || !DumpCompleto(Local)) {
    fs::remove(Local, ec);
    std::string motivo = erros.Texto();
    return falhar("O backup do banco de dados " + DataBase + " falhou" + (motivo.empty() ? "." : ":\r" + motivo));
  }
  return true;
}

void TBackup::ApagarAntigos() {
  fs::path pasta = fs::path(ApplicationFolder()) / "Backup";
  std::error_code ec;
  if (!fs::is_directory(pasta, ec)) return;
  TDateTime limite = UmMesAntes(Date());
  for (const fs::directory_entry& e : fs::directory_iterator(pasta, ec)) {
    if (e.path().extension() != ".sql" || !e.is_regular_file(ec)) continue;
    struct stat st {};
    if (::stat(e.path().c_str(), &st) != 0) continue;
    if (UnixToDateTime(st.st_mtime) < limite) fs::remove(e.path(), ec);
  }
}

void TRestore::Clear() {
  Conector = nullptr;
  Arquivo.clear();
}

bool TRestore::SelecionaArquivo(std::string& arquivo) {
  std::string escolhido = Arquivo;
  if (!EscolherArquivo(TTipoDialogoArquivo::Abrir, "Restore do Banco de dados", "Restore|*.sql", "*.sql", escolhido))
    return false;
  Arquivo = escolhido;
  arquivo = escolhido;
  return true;
}

bool TRestore::Execute() {
  TReturnString ferramentas = TMySQL::Find();
  if (ferramentas.HasError) {
    Mensagem(ferramentas.Mensage, "Backup", MB_ICONERROR);
    return false;
  }
  std::error_code ec;
  if (Arquivo.empty() || !fs::is_regular_file(Arquivo, ec)) {
    Mensagem("Selecione um backup para restaurar.", "Retore", MB_ICONERROR);
    return false;
  }
  if (!Conector) throw EParamError("Informe um conector");
  const db::TConnectionParams& p = Conector->Params();
  std::string banco = p.database.empty() ? Conector->CurrentDatabase() : p.database;
  if (Conector->InTransaction()) Conector->Rollback();
  TArquivoOpcoes opcoes({p.host, p.socket, p.user, p.password, static_cast<int32_t>(p.port)});
  const char* const kIncompleto = "\rO banco de dados pode ter ficado incompleto.";
  int entrada = ::open(Arquivo.c_str(), O_RDONLY | O_CLOEXEC);
  if (entrada < 0) {
    Mensagem("Não foi possível abrir o backup " + Arquivo + ": " +
                 MensagemDoSistema(std::error_code(errno, std::generic_category())) + ".",
             "Restore", 16);
    return false;
  }
  TSaidaErros erros;
  bool ok = Rodar(TMySQL::Ferramenta(ferramentas.Value, true), {"--defaults-extra-file=" + opcoes.Path(), banco},
                  entrada, -1, erros);
  ::close(entrada);
  // The restored key counters are older than the keys this connection holds reserved.
  blo_sql::DescartarReservasChaves(*Conector);
  if (!ok) {
    std::string motivo = erros.Texto();
    Mensagem("O restore do backup " + Arquivo + " falhou" + (motivo.empty() ? "." : ":\r" + motivo) + kIncompleto,
             "Restore", 16);
    return false;
  }
  // A dump cut short between two statements loads without an error, but only in part.
  if (!DumpCompleto(Arquivo)) {
    Mensagem("O arquivo " + Arquivo + " não é um backup completo: ele termina antes do fim do dump." + kIncompleto,
             "Restore", 16);
    return false;
  }
  return true;
}
