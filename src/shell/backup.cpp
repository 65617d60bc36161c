#include "shell/backup.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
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
#include "platform/rtl/temp_files.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

const char* const kSemFerramentas =
    "Não foi possível fazer um Backup a partir desse terminal.\rO MySQL não está instalado nessa máquina.";

struct TAcesso {
  std::string host, socket, user, password;
  int32_t port = 0;
};

// The credentials travel in an option file that exists only in memory (memfd) and reaches the tool as an
// inherited descriptor ("/dev/fd/3"): never on the command line, never on a disk, gone with the last process
// that holds it, whatever kills which.
class TArquivoOpcoes {
 public:
  static constexpr int kDescritorFilho = 3;
  explicit TArquivoOpcoes(const TAcesso& a) {
    const int criado = memfd_create("velmora-cliente", MFD_CLOEXEC);
    // Kept off the tool's descriptor 3, which dup2 onto itself would leave close-on-exec.
    fd_ = criado < 0 ? -1 : fcntl(criado, F_DUPFD_CLOEXEC, 10);
    if (criado >= 0) close(criado);
    if (fd_ < 0) throw Exception("Não foi possível criar as opções do cliente do banco de dados");
    // The tools ignore an option file others could write.
    fchmod(fd_, S_IRUSR | S_IWUSR);
    std::string text = "[client]\nuser=" + Quote(a.user) + "\npassword=" + Quote(a.password) + "\n";
    if (!a.socket.empty())
      text += "socket=" + Quote(a.socket) + "\nprotocol=socket\n";
    else
      text += "host=" + Quote(a.host) + "\nport=" + std::to_string(a.port > 0 ? a.port : 3306) + "\nprotocol=tcp\n";
    const ssize_t written = write(fd_, text.data(), text.size());
    std::fill(text.begin(), text.end(), '\0');
    if (written != static_cast<ssize_t>(text.size())) {
      close(fd_);
      throw Exception("Não foi possível gravar as opções do cliente do banco de dados");
    }
  }
  ~TArquivoOpcoes() { close(fd_); }
  TArquivoOpcoes(const TArquivoOpcoes&) = delete;
  TArquivoOpcoes& operator=(const TArquivoOpcoes&) = delete;
  int Descritor() const { return fd_; }
  // The tool's first argument.
  static std::string Argumento() { return "--defaults-extra-file=/dev/fd/" + std::to_string(kDescritorFilho); }

 private:
  static std::string Quote(const std::string& v) {
    std::string out = "\"";
    for (char c : v) {
      if (c == '"' || c == '\\') out += '\\';
      out += c;
    }
    return out + "\"";
  }
  int fd_ = -1;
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

// Runs the tool with the options as its first argument, stdin and stdout on the given descriptors (-1 keeps
// /dev/null) and its messages in `erros`; true when it ran and exited with status 0.
bool Rodar(const std::string& ferramenta, const TArquivoOpcoes& opcoes, std::vector<std::string> args, int entrada,
           int saida, const TSaidaErros& erros) {
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(ferramenta.c_str()));
  std::string argumentoOpcoes = TArquivoOpcoes::Argumento();
  argv.push_back(argumentoOpcoes.data());
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t acoes;
  posix_spawn_file_actions_init(&acoes);
  posix_spawn_file_actions_adddup2(&acoes, opcoes.Descritor(), TArquivoOpcoes::kDescritorFilho);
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

// What a reading of a whole dump file found.
struct TConferenciaDump {
  // Empty when the file was read whole and ends with the tool's closing comment.
  std::string problema;
  // The databases its "USE" statements name, in order, once each.
  std::vector<std::string> bancos;
};

TConferenciaDump ConferirDump(const std::string& arquivo) {
  TConferenciaDump c;
  std::ifstream in(arquivo, std::ios::binary);
  if (!in) {
    c.problema = "ele não pôde ser aberto";
    return c;
  }
  std::string linha, ultima;
  while (std::getline(in, linha)) {
    // "USE `loja`;", a backquote inside the name doubled.
    if (linha.size() > 7 && linha.rfind("USE `", 0) == 0 && linha.compare(linha.size() - 2, 2, "`;") == 0) {
      std::string nome;
      for (size_t i = 5; i + 2 < linha.size(); ++i) {
        nome += linha[i];
        if (linha[i] == '`') ++i;
      }
      if (std::find(c.bancos.begin(), c.bancos.end(), nome) == c.bancos.end()) c.bancos.push_back(nome);
    }
    if (!linha.empty() && linha != "\r") ultima = linha;
  }
  if (in.bad())
    c.problema = "ele não pôde ser lido até o fim";
  // The dump tool writes this comment last; a dump cut short lacks it.
  else if (ultima.rfind("-- Dump completed", 0) != 0)
    c.problema = "ele termina antes do fim do dump";
  return c;
}

// `name` for a statement, a backquote doubled.
std::string Identificador(const std::string& nome) {
  std::string out = "`";
  for (char ch : nome) {
    out += ch;
    if (ch == '`') out += '`';
  }
  return out + "`";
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
  // The dump goes under a temporary name beside the target: the good backup of that name stays until the new
  // one is whole and on disk.
  TArquivoTemporario saida(Local);
  if (saida.Fd() < 0)
    return falhar("Não foi possível gravar o backup na pasta " + pasta + ": " +
                  MensagemDoSistema(std::error_code(saida.Erro(), std::generic_category())) + ".");
  TSaidaErros erros;
  // --single-transaction reads a consistent snapshot without table locks, so the dump does not wait on the
  // program's own uncommitted writes; --routines keeps the server functions the program relies on.
  const bool ok = Rodar(TMySQL::Ferramenta(ferramentas.Value, false), opcoes,
                        {"--single-transaction", "--routines", "-B", "--opt", "-v", DataBase}, -1, saida.Fd(), erros);
  const int gravado = saida.Fechar();
  const std::string problema = ok && gravado == 0 ? ConferirDump(saida.Caminho()).problema : std::string();
  if (!ok || gravado != 0 || !problema.empty()) {
    saida.Descartar();
    std::string motivo = erros.Texto();
    if (gravado != 0) motivo = MensagemDoSistema(std::error_code(gravado, std::generic_category()));
    if (motivo.empty() && !problema.empty()) motivo = "o arquivo gerado não é um dump completo";
    return falhar("O backup do banco de dados " + DataBase + " falhou" + (motivo.empty() ? "." : ":\r" + motivo));
  }
  if (const int erro = saida.Concluir(); erro != 0)
    return falhar("Não foi possível gravar o backup na pasta " + pasta + ": " +
                  MensagemDoSistema(std::error_code(erro, std::generic_category())) + ".");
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

std::string TRestore::NomeCopiaAntesDoRestore(const std::string& database, TDateTime agora) {
  return (fs::path(ApplicationFolder()) / "Backup" /
          (database + "_antesRestore_" + FormatarDataHoraBR(agora, "YYYYMMDD_hhnnss") + ".sql"))
      .string();
}

namespace {

// The tables and views of a database, by name.
std::vector<std::string> Tabelas(db::TConnection& c, const std::string& banco) {
  db::TQuery q(c, "SELECT table_name FROM information_schema.`TABLES` WHERE table_schema = :banco");
  q.ParamByName("banco") = Variant(banco);
  q.Open();
  std::vector<std::string> nomes;
  for (; !q.Eof(); q.Next()) nomes.push_back(q.Field(0).AsString());
  return nomes;
}

bool BancoExiste(db::TConnection& c, const std::string& banco) {
  db::TQuery q(c, "SELECT COUNT(*) FROM information_schema.SCHEMATA WHERE schema_name = :banco");
  q.ParamByName("banco") = Variant(banco);
  q.Open();
  return q.Field(0).AsInteger() > 0;
}

}  // namespace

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
  const char* const kIntacto = "\rO banco de dados não foi alterado.";
  // The whole file is read before anything is touched: a cut file would load in part.
  const TConferenciaDump conferencia = ConferirDump(Arquivo);
  if (!conferencia.problema.empty()) {
    Mensagem("O arquivo " + Arquivo + " não é um backup completo: " + conferencia.problema + "." + kIntacto, "Restore",
             16);
    return false;
  }
  if (conferencia.bancos.size() > 1) {
    std::string nomes;
    for (const std::string& b : conferencia.bancos) nomes += (nomes.empty() ? "" : ", ") + b;
    Mensagem("O arquivo " + Arquivo + " guarda mais de um banco de dados (" + nomes + ")." + kIntacto, "Restore", 16);
    return false;
  }
  // A dump made with -B names its database and loads into it.
  const std::string banco = conferencia.bancos.empty()
                                ? (p.database.empty() ? Conector->CurrentDatabase() : p.database)
                                : conferencia.bancos.front();
  if (Conector->InTransaction()) Conector->Rollback();
  const bool existia = BancoExiste(*Conector, banco);
  const std::vector<std::string> tabelasAntes = existia ? Tabelas(*Conector, banco) : std::vector<std::string>();
  // The database as it is, so that a load that fails midway can be undone.
  std::string copia;
  if (existia) {
    copia = NomeCopiaAntesDoRestore(banco, Now());
    TBackup b;
    if (!b.Execute(banco, p, copia, false)) {
      Mensagem("Não foi possível copiar o banco de dados " + banco + " antes do restore: " + b.Erro + kIntacto,
               "Restore", 16);
      return false;
    }
  }
  TArquivoOpcoes opcoes({p.host, p.socket, p.user, p.password, static_cast<int32_t>(p.port)});
  const std::string cliente = TMySQL::Ferramenta(ferramentas.Value, true);
  auto carregar = [&](const std::string& arquivo, std::vector<std::string> args, std::string& motivo) {
    const int entrada = arquivo.empty() ? -1 : ::open(arquivo.c_str(), O_RDONLY | O_CLOEXEC);
    if (!arquivo.empty() && entrada < 0) {
      motivo = "não foi possível abrir " + arquivo + ": " +
               MensagemDoSistema(std::error_code(errno, std::generic_category()));
      return false;
    }
    TSaidaErros erros;
    const bool ok = Rodar(cliente, opcoes, std::move(args), entrada, -1, erros);
    if (entrada >= 0) ::close(entrada);
    motivo = erros.Texto();
    return ok;
  };
  std::string motivo;
  const bool ok = carregar(Arquivo, {banco}, motivo);
  // The restored key counters are older than the keys this connection holds reserved.
  blo_sql::DescartarReservasChaves(*Conector);
  if (ok) return true;

  // Back to the copy: its tables replace what the load wrote, and those the load added go.
  std::string volta;
  if (!existia) {
    if (carregar("", {"-e", "DROP DATABASE IF EXISTS " + Identificador(banco)}, volta))
      volta.clear();
    else if (volta.empty())
      volta = "o banco criado pelo restore não pôde ser apagado";
  } else if (!carregar(copia, {banco}, volta)) {
    if (volta.empty()) volta = "a cópia não pôde ser carregada";
  } else {
    volta.clear();
    try {
      if (Conector->InTransaction()) Conector->Rollback();
      // An added table may be the target of another added table's foreign key.
      Conector->ExecDirect("SET foreign_key_checks = 0");
      struct TVerificacao {
        db::TConnection& c;
        ~TVerificacao() {
          try {
            c.ExecDirect("SET foreign_key_checks = 1");
          } catch (...) {
          }
        }
      } verificacao{*Conector};
      for (const std::string& t : Tabelas(*Conector, banco))
        if (std::find(tabelasAntes.begin(), tabelasAntes.end(), t) == tabelasAntes.end()) {
          db::TQuery tipo(*Conector,
                          "SELECT table_type FROM information_schema.`TABLES` WHERE table_schema = :banco AND "
                          "table_name = :tabela");
          tipo.ParamByName("banco") = Variant(banco);
          tipo.ParamByName("tabela") = Variant(t);
          tipo.Open();
          const bool visao = !tipo.Eof() && tipo.Field(0).AsString() == "VIEW";
          Conector->ExecDirect((visao ? "DROP VIEW IF EXISTS " : "DROP TABLE IF EXISTS ") + Identificador(banco) +
                               "." + Identificador(t));
        }
    } catch (const std::exception& e) {
      volta = e.what();
    }
  }
  blo_sql::DescartarReservasChaves(*Conector);
  Mensagem("O restore do backup " + Arquivo + " falhou" + (motivo.empty() ? "." : ":\r" + motivo) +
               (volta.empty() ? (existia ? "\rO banco de dados foi devolvido ao estado de antes do restore."
                                         : "\rO banco de dados criado pelo restore foi apagado.")
                              : "\rNão foi possível devolver o banco de dados ao estado de antes do restore (" + volta +
                                    "): restaure a cópia " + copia + "."),
           "Restore", 16);
  return false;
}
