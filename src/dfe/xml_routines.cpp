/*
 * Helper functions around the fiscal documents: cutting tags out of XML text, reading and writing
 * files, listing folders, starting programs, loading shared libraries and comparing versions. Text
 * is handled as UTF-8 inside the program, and conversions from ANSI happen where content enters.
 * Every write ends in GravarTextoArquivo, which raises EFileError on failure; GravarLog wraps it
 * and swallows any error. The functions share one piece of state, the map of open libraries,
 * guarded by a mutex.
 */
#include "dfe/xml_routines.h"

#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <thread>

#include "dfe/date_encoding.h"
#include "dfe/text_number.h"
#include "platform/dynlib/library.h"
#include "platform/rtl/app_paths.h"
#include "platform/rtl/file_error.h"
#include "platform/rtl/text.h"
#include "velmora_version.h"

extern char** environ;

namespace {

// Position of the opening tag "<tag" followed by a blank or ">", from `from`; npos when absent.
size_t FindOpeningTag(const std::string& xml, const std::string& tag, size_t from = 0) {
  const std::string open = "<" + tag;
  for (size_t p = xml.find(open, from); p != std::string::npos; p = xml.find(open, p + 1)) {
    size_t next = p + open.size();
    // Rejects longer names: searching "item" skips "<itemX>" and goes on from the next character.
    if (next < xml.size() && (xml[next] == ' ' || xml[next] == '>')) return p;
  }
  return std::string::npos;
}

// Blanks separate arguments; a double-quoted part (quotes removed) may hold blanks.
std::vector<std::string> SplitArguments(const std::string& text) {
  std::vector<std::string> args;
  std::string current;
  bool inQuotes = false;
  // Separate from current being empty, so that a quoted empty string still counts: a "b c" ""
  // gives three arguments, the last one empty.
  bool hasArg = false;
  for (char c : text) {
    if (c == '"') {
      inQuotes = !inQuotes;
      hasArg = true;
    } else if (!inQuotes && static_cast<unsigned char>(c) <= ' ') {
      if (hasArg) args.push_back(current);
      current.clear();
      hasArg = false;
    } else {
      current += c;
      hasArg = true;
    }
  }
  // Adds the last argument, which no blank follows; an unclosed quote runs to the end of the text.
  if (hasArg) args.push_back(current);
  return args;
}

}  // namespace

std::string ExtrairTagXML(const std::string& xml, const std::string& tag, bool elementoInteiro, bool tentarPrefixo,
                          bool ignorarCaixa) {
  // Positions found in this copy are used to cut xml, so the upper-case text must keep the byte
  // offsets of the original.
  const std::string busca = ignorarCaixa ? UpperCase(xml) : xml;
  const std::string nome = ignorarCaixa ? UpperCase(tag) : tag;
  const std::string fechamento = "</" + nome + ">";

  bool achou = false;
  std::string resultado;
  size_t inicio = FindOpeningTag(busca, nome);
  if (inicio != std::string::npos) {
    // The closing tag is looked for after the opening one, so a namespace URI or a longer name
    // before the element never cuts it.
    if (elementoInteiro) {
      size_t fim = busca.find(fechamento, inicio);
      // For the whole element an opening tag is enough to end the search, and a missing closing
      // tag gives "". In the content branch the same case goes on to the prefixed form.
      achou = true;
      if (fim != std::string::npos) resultado = xml.substr(inicio, fim + fechamento.size() - inicio);
    } else {
      size_t conteudo = busca.find('>', inicio) + 1;
      size_t fim = busca.find(fechamento, conteudo);
      if (fim != std::string::npos) {
        achou = true;
        resultado = xml.substr(conteudo, fim - conteudo);
      }
    }
  }
  // The flag, and not the result, decides: "<a></a>" was found with empty content and must not be
  // looked for again under a prefix.
  if (achou || !tentarPrefixo) return resultado;

  size_t doisPontos = xml.find(":" + tag);
  if (doisPontos == std::string::npos || doisPontos == 0) return "";
  // Takes the prefix between "<" and ":": for "item" in "<p:item>" it is "p", and the search is
  // repeated for "p:item".
  size_t abre = xml.rfind('<', doisPontos);
  if (abre == std::string::npos) return "";
  std::string prefixo = xml.substr(abre + 1, doisPontos - abre - 1);
  // Passing false for tentarPrefixo limits the recursion to one step.
  return ExtrairTagXML(xml, prefixo + ":" + tag, elementoInteiro, false, ignorarCaixa);
}

std::string ConteudoTagXML(const std::string& xml, const std::string& tag, bool ignorarCaixa) {
  return ExtrairTagXML(xml, tag, false, true, ignorarCaixa);
}

std::string ExtrairPrimeiraTagXML(const std::vector<std::string>& tags, const std::string& xml, bool elementoInteiro,
                                  bool tentarPrefixo, bool ignorarCaixa) {
  for (const std::string& tag : tags) {
    std::string valor = Trim(ExtrairTagXML(xml, tag, elementoInteiro, tentarPrefixo, ignorarCaixa));
    // A tag that is absent and one with only blanks count the same: the next name in the list is
    // tried.
    if (!valor.empty()) return valor;
  }
  return "";
}

bool XMLDeclaradoUTF8(const std::string& xml) {
  // The usual declaration with version 1.0 and UTF-8 takes 38 characters, so 50 cover it without
  // searching the whole document.
  std::string inicio = LowerCase(Utf8Left(xml, 50));
  size_t encoding = inicio.find("encoding");
  return encoding != std::string::npos && inicio.find("utf-8", encoding) != std::string::npos;
}

AnsiString ConverterXMLParaUTF8(const std::string& xml) {
  if (XMLDeclaradoUTF8(xml)) return xml;
  // Text is UTF-8 already: its bytes are the UTF-8 bytes.
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>" + xml;
}

std::string DecodificarXMLUTF8(const AnsiString& xml) {
  // Without a UTF-8 declaration the text is taken as ANSI and any declaration stays in it; the
  // other path removes the declaration after decoding.
  if (!XMLDeclaradoUTF8(xml)) return AnsiParaTexto(xml);
  return RemoverDeclaracaoXML(UTF8ParaTexto(xml));
}

// Takes the first "<?" up to the next "?>", wherever it stands, so another processing instruction
// also counts when it comes first.
std::string DeclaracaoXML(const std::string& xml) {
  size_t inicio = xml.find("<?");
  if (inicio == std::string::npos) return "";
  size_t fim = xml.find("?>", inicio);
  if (fim == std::string::npos) return "";
  return xml.substr(inicio, fim + 2 - inicio);
}

std::string RemoverDeclaracaoXML(const std::string& xml) {
  std::string declaracao = DeclaracaoXML(xml);
  if (declaracao.empty()) return xml;
  std::string resultado = xml;
  resultado.erase(resultado.find(declaracao), declaracao.size());
  return resultado;
}

std::string InserirDeclaracaoXML(const std::string& xml, const std::string& declaracao) {
  // Four characters at least: in "<?>" the same question mark would serve as both opening and
  // closing. The length test also protects the subtraction below.
  bool valida = declaracao.size() >= 4 && declaracao.rfind("<?", 0) == 0 &&
                declaracao.compare(declaracao.size() - 2, 2, "?>") == 0;
  if (valida && DeclaracaoXML(xml).empty()) return declaracao + xml;
  return xml;
}

bool PareceXML(const std::string& texto) {
  return texto.find('<') != std::string::npos && texto.find('>') != std::string::npos;
}

// A quick guess by characters, without parsing. A path holding "[", "]" and "=" counts as INI
// content too, and PareceNomeArquivo then refuses it.
bool PareceIni(const std::string& texto) {
  return texto.find('[') != std::string::npos && texto.find(']') != std::string::npos &&
         texto.find('=') != std::string::npos;
}

bool PareceNomeArquivo(const std::string& texto) {
  return !texto.empty() && !PareceXML(texto) && !PareceIni(texto) && Utf8Length(texto) <= 254;
}

void CarregarIni(const std::string& textoOuArquivo, TMemIniFile& ini) {
  std::string conteudo;
  if (PareceIni(textoOuArquivo)) {
    // Line breaks may travel as "\x0D\x0A" inside a one-line text.
    conteudo = AnsiParaTexto(DesescaparHex(textoOuArquivo));
  } else {
    if (!PareceNomeArquivo(textoOuArquivo)) throw Exception("String INI informada não é válida.");
    if (!std::filesystem::is_regular_file(textoOuArquivo))
      throw Exception("Arquivo: " + textoOuArquivo + " não encontrado.");
    conteudo = LerArquivo(textoOuArquivo);
    // Removed before splitting, otherwise the mark would stick to the first line and hide a
    // section header there.
    if (conteudo.rfind("\xEF\xBB\xBF", 0) == 0) conteudo.erase(0, 3);
    // Files written by older stations are ANSI; ours are UTF-8.
    if (!IsValidUtf8(conteudo)) conteudo = AnsiParaTexto(conteudo);
  }
  ini.SetStrings(SplitLines(conteudo));
}

std::string PastaAplicacao() { return ApplicationFolder(); }

std::string ComBarraFinal(const std::string& caminho) {
  std::string resultado = Trim(caminho);
  // An empty path stays empty, so "no folder" does not turn into the root.
  if (!resultado.empty() && resultado.back() != '/') resultado += '/';
  return resultado;
}

// Removes every trailing slash or backslash, so "/" alone becomes "".
std::string SemBarraFinal(const std::string& caminho) {
  std::string resultado = Trim(caminho);
  while (!resultado.empty() && (resultado.back() == '/' || resultado.back() == '\\')) resultado.pop_back();
  return resultado;
}

void ListarArquivosMascara(const std::string& mascara, std::vector<std::string>& lista, bool comPasta, int tipoOrdem,
                           int ordem) {
  lista.clear();
  // Only the part after the last slash is a pattern; wildcards in the folder part are taken
  // literally.
  size_t barra = mascara.rfind('/');
  std::string pasta = barra == std::string::npos ? "" : mascara.substr(0, barra + 1);
  std::string padrao = barra == std::string::npos ? mascara : mascara.substr(barra + 1);

  struct Entrada {
    std::string nome;
    timespec modificado;
  };
  std::vector<Entrada> entradas;
  DIR* dir = opendir(pasta.empty() ? "." : pasta.c_str());
  // A folder that cannot be opened gives an empty list, just like one without matches.
  if (!dir) return;
  while (dirent* e = readdir(dir)) {
    std::string nome = e->d_name;
    if (nome == "." || nome == "..") continue;
    // With no flags, "*" also matches names that start with a dot. Folders are listed as well, as
    // the entry type is not checked.
    if (fnmatch(padrao.c_str(), nome.c_str(), 0) != 0) continue;
    // Zeroed, so an entry whose stat fails, such as a broken link, counts as the oldest.
    struct stat st {};
    stat((pasta + nome).c_str(), &st);
    entradas.push_back({nome, st.st_mtim});
  }
  closedir(dir);

  auto porNome = [](const Entrada& a, const Entrada& b) { return LowerCase(a.nome) < LowerCase(b.nome); };
  // 1 sorts by modification time, with the name settling ties; any other value but 0 sorts by name
  // regardless of case. With 0 the order is the one readdir gave, and ordem has no effect.
  if (tipoOrdem == 1) {
    std::stable_sort(entradas.begin(), entradas.end(), [](const Entrada& a, const Entrada& b) {
      if (a.modificado.tv_sec != b.modificado.tv_sec) return a.modificado.tv_sec < b.modificado.tv_sec;
      if (a.modificado.tv_nsec != b.modificado.tv_nsec) return a.modificado.tv_nsec < b.modificado.tv_nsec;
      return a.nome < b.nome;
    });
  } else if (tipoOrdem != 0) {
    std::stable_sort(entradas.begin(), entradas.end(), porNome);
  }
  if (tipoOrdem != 0 && ordem == 2) std::reverse(entradas.begin(), entradas.end());
  for (const Entrada& e : entradas) lista.push_back(comPasta ? pasta + e.nome : e.nome);
}

bool ExistemArquivos(const std::string& mascara) {
  std::vector<std::string> lista;
  ListarArquivosMascara(mascara, lista, false);
  return !lista.empty();
}

AnsiString LerArquivo(const std::string& arquivo) {
  std::ifstream in(arquivo, std::ios::binary);
  if (!in) throw EFileError(arquivo, errno);
  std::ostringstream out;
  out << in.rdbuf();
  if (in.bad()) throw EFileError(arquivo, errno);
  return out.str();
}

void GravarArquivo(const std::string& arquivo, const AnsiString& dados, bool criarPasta) {
  GravarTextoArquivo(arquivo, dados, false, false, criarPasta);
}

std::string TextoTamanho(uint64_t bytes) {
  constexpr uint64_t kMega = 1024 * 1024;
  // Only exact multiples are shown in MB: 2097152 gives "2 MB", 1500000 gives "1500000 bytes".
  return bytes != 0 && bytes % kMega == 0 ? std::to_string(bytes / kMega) + " MB" : std::to_string(bytes) + " bytes";
}

// Reads a regular file of at most limite bytes. The buffer takes limite + 1 bytes at once,
// whatever the file's size, so the limit should be a modest one.
AnsiString LerArquivoRecebido(const std::string& arquivo, size_t limite) {
  // Without O_NONBLOCK opening a FIFO waits for a writer; without O_NOFOLLOW a link reaches any file.
  const int fd = ::open(arquivo.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    // Copied at once, because building the messages could change errno.
    const int erro = errno;
    if (erro == ELOOP) throw EArquivoRecusado("Arquivo " + arquivo + " desprezado: é um link simbólico.");
    throw EFileError(arquivo, erro);
  }
  // Closes the descriptor on every way out, exceptions included.
  struct Fechar {
    int fd;
    ~Fechar() { ::close(fd); }
  } fechar{fd};
  struct stat st {};
  // Asks the open descriptor and not the path, so the type and size checked belong to the very
  // file that is read.
  if (::fstat(fd, &st) != 0) throw EFileError(arquivo, errno);
  if (!S_ISREG(st.st_mode)) throw EArquivoRecusado("Arquivo " + arquivo + " desprezado: não é um arquivo comum.");
  const std::string grande = "Arquivo " + arquivo + " desprezado: tem mais de " + TextoTamanho(limite) + ".";
  if (static_cast<uint64_t>(st.st_size) > limite) throw EArquivoRecusado(grande);
  // One byte past the cap tells a file that grew after fstat.
  std::string dados(limite + 1, '\0');
  size_t lido = 0;
  // read may return fewer bytes than asked, so it repeats until the end of the file or a full
  // buffer.
  while (lido < dados.size()) {
    const ssize_t n = ::read(fd, dados.data() + lido, dados.size() - lido);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw EFileError(arquivo, errno);
    if (n == 0) break;
    lido += static_cast<size_t>(n);
  }
  // The size is checked again on what was really read: a full buffer means the file holds more
  // than the limit.
  if (lido > limite) throw EArquivoRecusado(grande);
  dados.resize(lido);
  return dados;
}

void GravarTextoArquivo(const std::string& arquivo, const AnsiString& dados, bool adicionar, bool quebraLinha,
                        bool criarPasta) {
  if (arquivo.empty()) return;
  std::error_code ec;
  bool existe = std::filesystem::exists(arquivo, ec);
  // Appending empty data to an existing file does nothing, not even the line break.
  if (existe && adicionar && dados.empty()) return;
  if (!existe && criarPasta) {
    std::filesystem::path pasta = std::filesystem::path(arquivo).parent_path();
    // An error here is not raised; the open below then fails and reports it.
    if (!pasta.empty()) std::filesystem::create_directories(pasta, ec);
  }
  int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (adicionar && existe ? O_APPEND : O_TRUNC);
  int fd = ::open(arquivo.c_str(), flags, 0600);
  if (fd < 0) throw EFileError(arquivo, errno);
  // A file written before with a wider mode is the owner's alone from now on too.
  ::fchmod(fd, 0600);
  std::string bytes = quebraLinha ? dados + "\r\n" : dados;
  size_t feito = 0;
  // write may take only part of the data; a signal before any byte was written just repeats the
  // call.
  while (feito < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + feito, bytes.size() - feito);
    if (n < 0) {
      if (errno == EINTR) continue;
      // Saved before close, which may overwrite it.
      int erro = errno;
      ::close(fd);
      throw EFileError(arquivo, erro);
    }
    feito += static_cast<size_t>(n);
  }
  // Some file systems, network ones for example, report a failed write only at close.
  if (::close(fd) != 0) throw EFileError(arquivo, errno);
}

void GravarLog(const std::string& arquivo, const AnsiString& dados, bool traduzirControles) noexcept {
  if (arquivo.empty()) return;
  try {
    // Appends the data with a line break and creates no folder, so a missing folder means that
    // nothing is logged.
    GravarTextoArquivo(arquivo, traduzirControles ? TraduzirControles(dados) : dados, true, true, false);
  } catch (...) {
    // Logging never disturbs the caller.
  }
}

void ExecutarPrograma(const std::string& programa, const std::string& parametros, bool aguardar,
                      int modoExibicao) {
  ExecutarPrograma(programa, SplitArguments(Trim(parametros)), aguardar, modoExibicao);
}

void ExecutarPrograma(const std::string& programa, const std::vector<std::string>& argumentos, bool aguardar, int) {
  std::string caminho = Trim(programa);
  if (caminho.empty()) return;
  std::vector<std::string> args = argumentos;
  // By convention the first argument is the program itself.
  args.insert(args.begin(), caminho);
  std::vector<char*> argv;
  // The pointers refer to the strings in args, which must not change or go away before the spawn.
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  // A program not waited for gets a session of its own, detached from this one's terminal.
  if (!aguardar) posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);
  pid_t pid = 0;
  // A bare name is looked up in PATH, a path is taken as it is.
  int rc = posix_spawnp(&pid, caminho.c_str(), nullptr, &attr, argv.data(), environ);
  posix_spawnattr_destroy(&attr);
  // A program that cannot be started is passed over without an error, and the exit status of one
  // that ran is not reported either.
  if (rc != 0) return;
  if (aguardar) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  } else {
    // Reaped in the background so a detached program never lingers as a zombie.
    std::thread([pid] {
      int status = 0;
      while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
    }).detach();
  }
}

bool DescarregarDispositivo(const std::string& dispositivo) {
  // O_NONBLOCK keeps the open from waiting for a serial line's carrier, and O_NOCTTY keeps the
  // device from becoming the controlling terminal.
  int fd = ::open(dispositivo.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  // For a terminal, tcdrain waits until the output has been sent; anything else is flushed with
  // fsync.
  bool ok = isatty(fd) ? tcdrain(fd) == 0 : fsync(fd) == 0;
  ::close(fd);
  return ok;
}

namespace {
// The libraries loaded by name, each held open until DescarregarDLL.
std::mutex gBibliotecasMutex;
// Callers must hold gBibliotecasMutex. The map is created on first use.
std::map<std::string, dynlib::TLibrary>& Bibliotecas() {
  static std::map<std::string, dynlib::TLibrary> bibliotecas;
  return bibliotecas;
}
}  // namespace

// Opens the library on the first request and reuses it afterwards. A failed load stores nothing,
// so the next call tries again. The address stays valid only until DescarregarDLL is called for
// the same name.
bool CarregarFuncaoDLL(const std::string& biblioteca, const std::string& funcao, void*& endereco) {
  endereco = nullptr;
  std::lock_guard lock(gBibliotecasMutex);
  auto& bibliotecas = Bibliotecas();
  auto it = bibliotecas.find(biblioteca);
  if (it == bibliotecas.end()) {
    try {
      it = bibliotecas.emplace(biblioteca, dynlib::TLibrary(biblioteca)).first;
    } catch (const dynlib::EDynLibError&) {
      return false;
    }
  }
  endereco = it->second.Symbol(funcao);
  return endereco != nullptr;
}

// Erasing the entry destroys its TLibrary, so no function obtained from it may be called
// afterwards. The result is true for an unknown name as well.
bool DescarregarDLL(const std::string& biblioteca) {
  std::lock_guard lock(gBibliotecasMutex);
  Bibliotecas().erase(biblioteca);
  return true;
}

void* CarregarBlockInput() { return nullptr; }

std::string CodigoErroHex(int codigo) {
  // Zero stands for the last system error of this thread.
  if (codigo == 0) codigo = errno;
  // Eight digits and the terminator; 13 gives "0000000D" and -1 gives "FFFFFFFF".
  char texto[9];
  std::snprintf(texto, sizeof texto, "%08X", static_cast<unsigned>(codigo));
  return texto;
}

std::string VersaoArquivo(const std::string& arquivo) {
  std::error_code ec;
  std::filesystem::path proprio = ApplicationFile();
  // Only the running program's own file has a known version. equivalent compares the files and not
  // the spelling of the paths, so a link to the program counts too; any error gives "".
  if (arquivo.empty() || proprio.empty() || !std::filesystem::equivalent(arquivo, proprio, ec) || ec) return "";
  return std::to_string(VELMORA_VERSION_MAJOR) + "." + std::to_string(VELMORA_VERSION_MINOR) + "." +
         std::to_string(VELMORA_VERSION_PATCH) + ".0";
}

// Padding to nine digits makes text comparison follow numeric order: "9" and "10" become 000000009
// and 000000010. A part with other characters is compared as plain text.
std::string NormalizarParteVersao(const std::string& parte) {
  if (parte.empty()) return "000000000";
  std::string limpa = Trim(parte);
  if (TextoNumerico(limpa)) return PreencherEsquerda(limpa, 9, '0');
  return limpa;
}

int CompararVersoes(const std::string& versaoA, const std::string& versaoB, char separador) {
  std::string a = Trim(versaoA);
  std::string b = Trim(versaoB);
  if (a == b) return 0;
  auto partes = [separador](const std::string& v) {
    std::vector<std::string> p;
    std::string atual;
    for (char c : v) {
      if (c == separador) {
        p.push_back(atual);
        atual.clear();
      } else {
        atual += c;
      }
    }
    p.push_back(atual);
    return p;
  };
  std::vector<std::string> pa = partes(a);
  std::vector<std::string> pb = partes(b);
  // The index of the last part of the longer version; each list has at least one part, so it never
  // goes below zero.
  size_t n = std::max(pa.size(), pb.size()) - 1;
  long long soma = 0;
  long long peso = 1;
  // Goes from the last part to the first with weights 1, 10, 100, so a difference further left
  // outweighs all those to its right. "1.2.0" against "1.1.9" adds -1, +10 and 0, giving 9: the
  // sign tells the order, not the size.
  for (size_t k = n + 1; k-- > 0;) {
    // A part missing from the shorter version counts as zero, so "1.2" equals "1.2.0".
    std::string ca = NormalizarParteVersao(k < pa.size() ? pa[k] : "");
    std::string cb = NormalizarParteVersao(k < pb.size() ? pb[k] : "");
    if (ca > cb) soma += peso;
    else if (ca < cb) soma -= peso;
    peso *= 10;
  }
  return static_cast<int>(soma);
}
