/*
 * Unpacks the program's update package and builds zip archives. DescompactarAtualizacao inflates
 * the whole zlib stream into memory, walks it with TPackageReader as a file count followed by
 * name, data and separator for each file, and writes every file into one flat folder. Compactar is
 * independent of it: it collects single files and folders into a zip through libzip. Both report
 * failures by throwing, and files already unpacked stay on disk when a later entry fails.
 */
#include "base/archive_routines.h"

#include <fcntl.h>
#include <unistd.h>
#include <zip.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>

#include "base/dialogs.h"
#include "base/file_routines.h"
#include "base/text_routines.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/file_error.h"

namespace fs = std::filesystem;

namespace {

// The whole package inflated. Complete is false when the zlib stream ended early or broke: what came before
// is still unpacked, and the package then fails as a read error.
struct TInflated {
  std::string data;
  bool complete = false;
};

TInflated Inflate(const std::string& pacote) {
  std::ifstream in(pacote, std::ios::binary);
  if (!in) throw EFileError(pacote, errno);
  z_stream zs{};
  if (inflateInit(&zs) != Z_OK) throw Exception("Não foi possível iniciar a descompactação do pacote");
  TInflated r;
  // Input and output move in blocks of 1 MiB, which also keeps the sizes within zlib's uInt.
  std::vector<char> input(1 << 20), output(1 << 20);
  int ret = Z_OK;
  while (ret != Z_STREAM_END) {
    in.read(input.data(), static_cast<std::streamsize>(input.size()));
    std::streamsize n = in.gcount();
    if (n <= 0) break;
    zs.next_in = reinterpret_cast<Bytef*>(input.data());
    zs.avail_in = static_cast<uInt>(n);
    // Repeats while the output block comes back full, because zlib may hold more. Input that grows
    // to 2.5 MiB takes three passes: two full blocks, then a half-filled one that ends the loop.
    do {
      zs.next_out = reinterpret_cast<Bytef*>(output.data());
      zs.avail_out = static_cast<uInt>(output.size());
      ret = inflate(&zs, Z_NO_FLUSH);
      // Z_BUF_ERROR is no damage: it says that no progress was possible, as when the previous pass
      // filled the output exactly and used up the input. The loop then ends and the next block is
      // read. Other codes stop the work.
      if (ret != Z_OK && ret != Z_STREAM_END && ret != Z_BUF_ERROR) break;
      r.data.append(output.data(), output.size() - zs.avail_out);
    } while (zs.avail_out == 0 && ret != Z_STREAM_END);
    if (ret != Z_OK && ret != Z_STREAM_END && ret != Z_BUF_ERROR) break;
  }
  r.complete = ret == Z_STREAM_END;
  inflateEnd(&zs);
  return r;
}

// Reads the inflated package from front to back. It keeps a reference to the data, so the string
// must outlive the reader. pos_ never passes the end, because every read goes through Need before
// moving it.
class TPackageReader {
 public:
  explicit TPackageReader(const std::string& data) : data_(data) {}

  int32_t ReadInt() {
    Need(4, "um inteiro");
    uint32_t v = 0;
    // Integers are stored with the lowest byte first, so the loop starts at the highest. The bytes
    // 2C 01 00 00 give 0, 0, 1 and then 1 * 256 + 44 = 300.
    for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(data_[pos_ + static_cast<size_t>(i)]);
    pos_ += 4;
    return static_cast<int32_t>(v);
  }

  // A length read from the package must fit in what is left of it.
  size_t ReadLength(const char* what) {
    int32_t n = ReadInt();
    if (n < 0) throw EReadError(std::string("Erro de leitura do pacote: tamanho negativo de ") + what);
    Need(static_cast<size_t>(n), what);
    return static_cast<size_t>(n);
  }

  std::string ReadBytes(size_t n, const char* what) {
    Need(n, what);
    std::string r = data_.substr(pos_, n);
    pos_ += n;
    return r;
  }

 private:
  void Need(size_t n, const char* what) const {
    // Subtracting cannot wrap since pos_ is at most the size, while pos_ + n could overflow for a
    // huge n.
    if (data_.size() - pos_ < n)
      throw EReadError(std::string("Erro de leitura do pacote: o pacote terminou antes de ") + what);
  }

  const std::string& data_;
  size_t pos_ = 0;
};

// Cuts at the last slash, backslash or colon, so "C:\app\x.dll" gives "x.dll". A name that ends in
// a separator gives an empty string, which the caller refuses.
std::string LastComponent(const std::string& name) {
  size_t cut = name.find_last_of("\\/:");
  return cut == std::string::npos ? name : name.substr(cut + 1);
}

// Replaces the file without following a link left in its place.
void WriteNewFile(const std::string& path, const std::string& bytes) {
  if (unlink(path.c_str()) != 0 && errno != ENOENT)
    throw EFileError(path, errno);
  // O_EXCL makes the open fail if something appeared at the path after the unlink, so an existing
  // file is never written into.
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) throw EFileError(path, errno);
  constexpr size_t kBlock = 1 << 20;
  for (size_t done = 0; done < bytes.size();) {
    size_t n = std::min(kBlock, bytes.size() - done);
    ssize_t w = write(fd, bytes.data() + done, n);
    if (w < 0) {
      // Kept before close, which may change errno.
      int err = errno;
      close(fd);
      throw EFileError(path, err);
    }
    // write may take fewer bytes than asked, so the position advances by what was really written.
    done += static_cast<size_t>(w);
  }
  if (close(fd) != 0) throw EFileError(path, errno);
}

}  // namespace

void DescompactarAtualizacao(const std::string& pacote, const std::string& pasta) {
  std::unique_ptr<IJanelaRotulo> janela = DialogProvider().CriarJanelaRotulo();
  // Clears the label on every way out, exceptions included. It is declared after janela and so
  // destroyed before it, while the window still exists.
  struct TLimpar {
    IJanelaRotulo& j;
    ~TLimpar() { j.SetTexto(""); }
  } limpar{*janela};

  TInflated pacoteInflado = Inflate(pacote);
  TPackageReader reader(pacoteInflado.data);
  std::string destino = pasta;
  if (destino.empty() || destino.back() != '/') destino += '/';
  int32_t count = reader.ReadInt();
  for (int32_t i = 1; i <= count; ++i) {
    janela->SetTexto("Descompactando: " + std::to_string(i) + " de " + std::to_string(count));
    ProcessarMensagens();
    std::string nome = reader.ReadBytes(reader.ReadLength("o nome de um arquivo"), "o nome de um arquivo");
    std::string arquivo = LastComponent(nome);
    if (arquivo.empty() || arquivo == "." || arquivo == "..")
      throw Exception("Entrada inválida no pacote de atualização: \"" + nome + "\"");
    std::string dados = reader.ReadBytes(reader.ReadLength("os dados de um arquivo"), "os dados de um arquivo");
    WriteNewFile(destino + arquivo, dados);
    // One byte follows the data of every file, the last one included. It must be there, but its
    // value is not checked.
    reader.ReadBytes(1, "o separador");
  }
  if (!pacoteInflado.complete) throw EReadError("Erro de leitura do pacote: o pacote está incompleto");
}

bool Compactar(const std::vector<std::string>& itens, const std::string& arquivo, int profundidade) {
  std::error_code ec;
  fs::remove(arquivo, ec);
  // The packed files are their owner's alone, and so is the pack: made 0600 before anything is written to it.
  if (const int fd = ::open(arquivo.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600); fd >= 0) ::close(fd);
  int err = 0;
  zip_t* zip = zip_open(arquivo.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
  if (!zip) {
    zip_error_t ze;
    zip_error_init_with_code(&ze, err);
    std::string msg = "Não foi possível criar o arquivo " + arquivo + ": " + zip_error_strerror(&ze);
    zip_error_fini(&ze);
    throw Exception(msg);
  }
  auto fail = [&](const std::string& what) {
    // The text belongs to the zip handle, so it is copied before zip_discard frees it.
    std::string msg = what + ": " + zip_strerror(zip);
    zip_discard(zip);
    throw Exception(msg);
  };
  auto add = [&](const std::string& caminho, const std::string& entrada) {
    // libzip reads the file only in zip_close, so it has to remain in place until then. Offset 0
    // with length -1 means the whole file.
    zip_source_t* src = zip_source_file(zip, caminho.c_str(), 0, -1);
    if (!src) fail("Não foi possível ler " + caminho);
    // A repeated entry name replaces the earlier one: "a/x.txt" and "b/x.txt" given as single
    // items both become "x.txt", and the second stays.
    zip_int64_t idx = zip_file_add(zip, entrada.c_str(), src, ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8);
    if (idx < 0) {
      // The archive owns the source only after a successful add; on failure it must be freed here.
      zip_source_free(src);
      fail("Não foi possível incluir " + caminho);
    }
    zip_set_file_compression(zip, static_cast<zip_uint64_t>(idx), ZIP_CM_DEFLATE, 0);
  };
  for (const std::string& item : itens) {
    // Single files go in under their bare name; profundidade matters only for folders. An item
    // that is neither a file nor a folder is skipped without an error.
    if (fs::is_regular_file(item, ec)) {
      add(item, fs::path(item).filename().string());
    } else if (fs::is_directory(item, ec)) {
      std::string pasta = item;
      if (pasta.back() != '/') pasta += '/';
      std::vector<std::string> arquivos;
      ListarArquivos(pasta, "*", arquivos);
      // The entry names keep the backslashes the archives have always had.
      std::string caminho = pasta;
      std::replace(caminho.begin(), caminho.end(), '/', '\\');
      std::string prefixo = FinalDoCaminho(caminho, profundidade);
      for (const std::string& a : arquivos) add(pasta + a, prefixo + "\\" + a);
    }
  }
  if (zip_close(zip) != 0) fail("Não foi possível gravar " + arquivo);
  // libzip writes the archive to a temporary file and renames it over the target, so the mode is
  // set again after closing.
  fs::permissions(arquivo, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::replace, ec);
  return true;
}
