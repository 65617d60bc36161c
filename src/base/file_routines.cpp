/*
 * Keeps daily logs, answers for the executable's version and the machine's identifier, hashes and
 * encodes bytes, and searches folders. The title, the two replaceable sources, the identifier
 * cache and the status sink are process-wide state reached through small accessors, and each
 * source is consulted at the moment of the call. GravarErro builds on AcrescentarLog, and the
 * version getters on GetVersionInfo. The string forms of base64 wrap the stream forms, so one set
 * of checks serves them all.
 */
#include "base/file_routines.h"

#include <openssl/evp.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <istream>
#include <memory>
#include <ostream>
#include <sstream>
#include <thread>

#include "base/dialogs.h"
#include "dfe/xml_routines.h"
#include "platform/rtl/app_paths.h"
#include "platform/rtl/datetime.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/file_error.h"
#include "platform/rtl/variant.h"
#include "velmora_version.h"

namespace fs = std::filesystem;

std::string ArquivoConfig;
int32_t ChaveConfig = 0;

namespace {

// A function-local static is built on its first call, so code that runs while other globals are
// still being constructed can already use it. The accessors below rely on the same rule.
std::string& Title() {
  static std::string title = "Velmora";
  return title;
}

std::function<std::string(const std::string&)>& VersionProvider() {
  static std::function<std::string(const std::string&)> provider;
  return provider;
}

std::function<std::string()>& MachineIdSource() {
  static std::function<std::string()> source;
  return source;
}

std::string& MachineIdCache() {
  static std::string cache;
  return cache;
}

std::function<void(const std::string&)>& StatusSink() {
  static std::function<void(const std::string&)> sink;
  return sink;
}

std::string BuildVersionInfo(const std::string& key) {
  if (key == "FileVersion") return VELMORA_FILE_VERSION;
  if (key == "ProductVersion") return VELMORA_VERSION;
  if (key == "COD") return VELMORA_PRODUCT_CODE;
  return "";
}

// A file that cannot be opened leaves id empty instead of throwing, and GetSerialMaquina then
// treats the identifier as not yet known.
std::string ReadMachineIdFile() {
  std::ifstream in("/etc/machine-id");
  std::string id;
  std::getline(in, id);
  return id;
}

// The cast to unsigned char matters: std::tolower is undefined for negative values, which bytes
// above 127 become where char is signed.
std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

bool EndsWithNoCase(const std::string& name, const std::string& suffix) {
  // The length test must come first, because the unsigned subtraction would wrap round for a name
  // shorter than the suffix.
  return name.size() >= suffix.size() && Lower(name.substr(name.size() - suffix.size())) == Lower(suffix);
}

}  // namespace

std::string PastaLog() { return ApplicationFolder() + "Log/"; }

void SetApplicationTitle(const std::string& title) { Title() = title; }
std::string ApplicationTitle() { return Title(); }

void SetExecutableVersionInfo(std::function<std::string(const std::string&)> provider) {
  VersionProvider() = std::move(provider);
}

void SetMachineIdSource(std::function<std::string()> source) {
  MachineIdSource() = std::move(source);
  // Without this, an identifier taken from the previous source would go on being returned.
  ClearMachineIdCache();
}

void ClearMachineIdCache() { MachineIdCache().clear(); }

void AcrescentarLog(const std::string& nomeArquivo, const std::string& linha) {
  // Asked on every call, so a folder deleted while the program runs comes back. This stands
  // outside the try, so its failure keeps its own message rather than the one below.
  fs::create_directories(PastaLog());
  std::string arquivo = PastaLog() + nomeArquivo;
  try {
    GravarTextoArquivo(arquivo, linha + "\r\n", true, false, false);  // logs are the owner's alone
  } catch (const std::exception&) {
    throw Exception("Não foi possível gravar o arquivo " + arquivo);
  }
}

std::string DiaDoLog(TDateTime dia) {
  std::string texto = DateToISO(dia);
  std::replace(texto.begin(), texto.end(), '-', '_');
  return texto;
}

void GravarErro(const std::string& mensagem, bool mostrar) {
  // A failed write is held here instead of leaving at once, so the operator still sees the
  // original message before the caller learns of the failure.
  std::string falha;
  try {
    // One reading of the clock serves both the file name and the line, so an entry made at
    // midnight cannot carry the time of one day in the file of another.
    TDateTime agora = Now();
    AcrescentarLog("Erros" + ApplicationTitle() + " " + DiaDoLog(agora) + ".txt", TimeToISO(agora) + "  " + mensagem);
  } catch (const std::exception& e) {
    falha = e.what();
  }
  if (mostrar) {
    std::string texto;
    // Breaks the text for the box after each colon that a blank follows, and skips that blank:
    // "Erro: falha" becomes "Erro: ", a line break and "falha", while "10:30" stays whole. The log
    // keeps the message unbroken.
    for (size_t i = 0; i < mensagem.size(); ++i) {
      texto += mensagem[i];
      if (mensagem[i] == ':' && i + 1 < mensagem.size() && mensagem[i + 1] == ' ') {
        texto += " \n";
        ++i;
      }
    }
    Mensagem(texto, ApplicationTitle(), MB_ICONWARNING);
  }
  if (!falha.empty()) throw Exception(falha);
}

std::string SalvarLog(const std::string& nomeArquivo, const std::vector<std::string>& linhas) {
  // Worked out before the try, so the caller gets the path even when nothing was written.
  std::string arquivo = PastaLog() + nomeArquivo;
  try {
    fs::create_directories(PastaLog());
    std::string texto;
    for (const std::string& l : linhas) texto.append(l).append("\r\n");
    GravarTextoArquivo(arquivo, texto, false, false, false);
  } catch (...) {
    // A log is a convenience: its failure must not break the work it records.
  }
  return arquivo;
}

std::string GetVersionInfo(const std::string& chave, const std::string& arquivo) {
  try {
    // The executable, also when tests point its folder elsewhere.
    const fs::path self(ApplicationFile());
    const fs::path given = fs::path(arquivo).lexically_normal();
    std::error_code ec;
    // Two ways to be recognised: the same file on disk, whatever the spelling or links, or the
    // executable's name inside the application folder. The second is a comparison of paths only,
    // so that file need not exist; equivalent reports a missing one through ec and gives false.
    if (!fs::equivalent(given, self, ec) && given != fs::path(ApplicationFolder() + self.filename().string()))
      return "";
    return VersionProvider() ? VersionProvider()(chave) : BuildVersionInfo(chave);
  } catch (...) {
    return "";
  }
}

std::string GetFileVersion(const std::string& arquivo) { return GetVersionInfo("FileVersion", arquivo); }
std::string GetCOD(const std::string& arquivo) { return GetVersionInfo("COD", arquivo); }

int CompararVersao(const std::string& a, const std::string& b) {
  if (a == b) return 0;
  // Splits into exactly four parts: missing ones become empty and whatever follows a fourth dot is
  // dropped, so "1.2.3.4.5" and "1.2.3.4.6" compare as equal.
  auto parts = [](const std::string& v) {
    std::vector<std::string> r;
    std::string cur;
    for (char c : v) {
      if (c == '.') {
        r.push_back(cur);
        cur.clear();
        if (r.size() == 4) return r;
      } else {
        cur += c;
      }
    }
    r.push_back(cur);
    r.resize(4);
    return r;
  };
  std::vector<std::string> pa = parts(a), pb = parts(b);
  for (size_t i = 0; i < 4; ++i) {
    // Parts equal as text are skipped without conversion, so only the first differing pair has to
    // be numeric. For "1.2.10" and "1.2.9" that pair is 10 and 9, and the result is 1; compared as
    // text, "10" would sort before "9".
    if (pa[i] == pb[i]) continue;
    int na = Variant(pa[i]).AsInteger();
    int nb = Variant(pb[i]).AsInteger();
    return na > nb ? 1 : 2;
  }
  return 0;
}

std::string MD5Arquivo(const std::string& arquivo) {
  std::ifstream in(arquivo, std::ios::binary);
  // errno is read straight after the failed open, before another call can overwrite it.
  if (!in) throw EFileError(arquivo, errno);
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  EVP_DigestInit_ex(ctx.get(), EVP_md5(), nullptr);
  std::vector<char> buf(1 << 16);
  while (in) {
    in.read(buf.data(), static_cast<std::streamsize>(buf.size()));
    // The last read usually comes up short and sets the fail state, yet its bytes still count, so
    // gcount decides and not the stream's state.
    if (in.gcount() > 0) EVP_DigestUpdate(ctx.get(), buf.data(), static_cast<size_t>(in.gcount()));
  }
  // The loop ends both at the end of the file and on a read error; only bad() tells them apart,
  // and without it a partial file would yield a plausible digest.
  if (in.bad()) throw Exception("Não foi possível ler o arquivo " + arquivo);
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned len = 0;
  EVP_DigestFinal_ex(ctx.get(), md, &len);
  static const char* hex = "0123456789ABCDEF";
  std::string r;
  for (unsigned i = 0; i < len; ++i) {
    // High half first: the byte 0xA7 gives "A" and then "7".
    r += hex[md[i] >> 4];
    r += hex[md[i] & 15];
  }
  return r;
}

void CodificarStreamBase64(std::istream& entrada, std::ostream& saida) {
  // 57 input bytes make one line of 76 characters.
  std::vector<unsigned char> in(57);
  unsigned char out[80];
  bool first = true;
  while (true) {
    entrada.read(reinterpret_cast<char*>(in.data()), 57);
    std::streamsize n = entrada.gcount();
    if (n <= 0) break;
    int len = EVP_EncodeBlock(out, in.data(), static_cast<int>(n));
    // The break goes before each line but the first, so the output never ends in one: 60 bytes
    // give 76 characters, CR LF and 4 more. As 57 is a multiple of 3, padding can appear only on
    // the last line.
    if (!first) saida << "\r\n";
    saida.write(reinterpret_cast<const char*>(out), len);
    first = false;
    if (n < 57) break;
  }
}

// Gathers four digits at a time and writes each group as soon as it is complete, so bytes decoded
// before an error are already in saida when the exception leaves.
void DecodificarStreamBase64(std::istream& entrada, std::ostream& saida) {
  auto value = [](char c) -> int {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
  };
  auto invalid = [] { throw EConvertError("Texto base64 inválido"); };
  int quad[4];
  int n = 0, pad = 0;
  char c;
  while (entrada.get(c)) {
    if (c == '\r' || c == '\n' || c == ' ' || c == '\t') continue;
    if (c == '=') {
      // One digit carries only six bits, less than a byte, so padding needs two before it. This
      // also rejects a further "=" after a finished padded group, where n is 0 again.
      if (n < 2) invalid();
      ++pad;
      quad[n++] = 0;
    } else {
      if (pad) invalid();  // data after padding
      int v = value(c);
      if (v < 0) invalid();
      quad[n++] = v;
    }
    if (n == 4) {
      // Four six-bit values make 24 bits, or three bytes, less one for each "=". "TWE=" gives 19,
      // 22, 4 and 0, that is 0x4D6100, and with pad at 1 only 0x4D and 0x61 are written.
      unsigned triple = (quad[0] << 18) | (quad[1] << 12) | (quad[2] << 6) | quad[3];
      saida.put(static_cast<char>((triple >> 16) & 0xFF));
      if (pad < 2) saida.put(static_cast<char>((triple >> 8) & 0xFF));
      if (pad < 1) saida.put(static_cast<char>(triple & 0xFF));
      n = 0;
      if (pad) pad = 3;  // nothing may follow a padded group
    }
  }
  // Text that stops inside a group is refused, so padding is required: "TWE" alone fails.
  if (n != 0) invalid();
}

std::string StreamParaBase64(const std::string& bytes) {
  std::istringstream in(bytes);
  std::ostringstream out;
  CodificarStreamBase64(in, out);
  return out.str();
}

// Empty text is valid and gives an empty string, not nullopt, so callers must test the optional
// and not its length. Partly decoded bytes are dropped on failure.
std::optional<std::string> Base64ParaStream(const std::string& texto) {
  std::istringstream in(texto);
  std::ostringstream out;
  try {
    DecodificarStreamBase64(in, out);
  } catch (const EConvertError&) {
    return std::nullopt;
  }
  return out.str();
}

std::string DecodificarBase64(const std::string& texto) {
  std::istringstream in(texto);
  std::ostringstream out;
  DecodificarStreamBase64(in, out);
  return out.str();
}

std::string GetSerialMaquina() {
  std::string& cache = MachineIdCache();
  // An empty cache means "not known", so a blank result is never kept and the source is asked
  // again on the next call.
  if (!cache.empty()) return cache;
  std::string id = MachineIdSource() ? MachineIdSource()() : ReadMachineIdFile();
  std::string r;
  for (char c : id)
    if (!std::isspace(static_cast<unsigned char>(c))) r += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  cache = r;
  return r;
}

void SetLabelStatus(std::function<void(const std::string&)> sink) { StatusSink() = std::move(sink); }

void AtualizarStatus(const std::string& texto) {
  if (!StatusSink()) return;
  try {
    // No pause: the splash keeps each text readable itself while the work goes on.
    StatusSink()(texto);
    ProcessarMensagens();
  } catch (const std::exception& e) {
    // A failing sink or message handler must not stop the start-up work, so the text and the error
    // go to a dialog instead.
    DialogProvider().MensagemSimples(texto + "\n" + e.what());
  }
}

void ListarArquivos(const std::string& pasta, const std::string& extensao, std::vector<std::string>& lista) {
  std::vector<std::string> nomes;
  std::error_code ec;
  // A folder that cannot be opened gives an empty range through ec, so lista simply stays as it
  // was.
  for (const fs::directory_entry& e : fs::directory_iterator(pasta, ec)) {
    if (!e.is_regular_file(ec)) continue;
    std::string nome = e.path().filename().string();
    if (extensao != "*" && !EndsWithNoCase(nome, "." + extensao)) continue;
    nomes.push_back(nome);
  }
  // Only the new names are sorted, and by byte value, so "B.txt" comes before "a.txt"; entries
  // already in lista keep their place ahead of them.
  std::sort(nomes.begin(), nomes.end());
  lista.insert(lista.end(), nomes.begin(), nomes.end());
}

std::string LocalizarArquivo(const std::string& pasta, const std::string& nome, bool subpastas) {
  std::string base = pasta;
  if (base.empty() || base.back() != '/') base += '/';
  std::error_code ec;
  std::vector<std::string> folders;
  for (const fs::directory_entry& e : fs::directory_iterator(base, ec)) {
    std::string entrada = e.path().filename().string();
    if (e.is_directory(ec)) {
      // Subfolders are only noted here, so a match directly in this folder wins over one deeper
      // down. They are then searched in name order, each to its full depth, which makes the result
      // independent of the order the disk lists them in.
      folders.push_back(entrada);
    } else if (entrada == nome) {
      return base + entrada;
    }
  }
  if (!subpastas) return "";
  std::sort(folders.begin(), folders.end());
  for (const std::string& f : folders) {
    std::string r = LocalizarArquivo(base + f, nome, true);
    if (!r.empty()) return r;
  }
  return "";
}

void AbrirNoExplorer(const std::string& arquivo) {
  std::string pasta = fs::path(arquivo).parent_path().string();
  // A bare file name has no parent part, and an empty argument would name no folder.
  if (pasta.empty()) pasta = '.';
  // An argument vector, no shell: the path cannot become a command.
  std::vector<char*> argv = {const_cast<char*>("xdg-open"), pasta.data(), nullptr};
  pid_t pid;
  if (posix_spawnp(&pid, "xdg-open", nullptr, nullptr, argv.data(), environ) == 0) {
    // The child must be waited for or it stays behind as a zombie; a detached thread does so
    // without holding up the caller. pid is captured by value because this function returns first.
    std::thread([pid] {
      int status;
      waitpid(pid, &status, 0);
    }).detach();
  }
}

std::string PastaProgramasX86() { return "/usr/local/bin"; }
std::string PastaProgramas() { return "/usr/bin"; }

void LiberarMemoria() { ProcessarMensagens(); }
