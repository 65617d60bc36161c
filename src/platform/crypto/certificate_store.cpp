/*
 * Keeps certificates as pairs of files named by serial: the PKCS#12 data in ".pfx" and the public
 * certificate in ".cer". Import checks the password, then writes both files through WritePrivate.
 * List reads only the public half, so it needs no password, and yields the serials that ReadPkcs12
 * accepts. Nothing is cached: each call looks at the folder again.
 */
#include "platform/crypto/certificate_store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/rtl/app_paths.h"
#include "platform/rtl/file_error.h"

namespace crypto {

namespace {

namespace fs = std::filesystem;

// Builds the path one part at a time, so "/a/b" tries "/", "/a" and "/a/b". EEXIST is accepted
// because another process may create the folder between the test and mkdir.
void MakeFolder(const fs::path& folder) {
  std::error_code ec;
  fs::path built;
  for (const fs::path& part : folder) {
    built /= part;
    if (fs::is_directory(built, ec)) continue;
    if (::mkdir(built.c_str(), 0700) != 0 && errno != EEXIST) throw EFileError(built.string(), errno);
  }
  // An existing store folder is kept to its owner too.
  ::chmod(folder.c_str(), 0700);
}

// Written to a private temporary file first, then renamed: a reader never sees half an entry.
void WritePrivate(const fs::path& file, const std::string& data) {
  fs::path temp = file;
  temp += ".tmp";
  // The mode given here counts only when the file is created. A temporary file left by an earlier
  // run keeps its old mode, which is why fchmod follows the writing.
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) throw EFileError(temp.string(), errno);
  size_t done = 0;
  while (done < data.size()) {
    ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      // Saved before close and unlink, which may change errno.
      int err = errno;
      ::close(fd);
      ::unlink(temp.c_str());
      throw EFileError(temp.string(), err);
    }
    done += static_cast<size_t>(n);
  }
  ::fchmod(fd, 0600);
  // The rename is tried only after close succeeds, since close can still report a failed write.
  if (::close(fd) != 0 || ::rename(temp.c_str(), file.c_str()) != 0) {
    int err = errno;
    ::unlink(temp.c_str());
    throw EFileError(file.string(), err);
  }
}

std::optional<std::string> ReadWhole(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Lower-case digits are refused, as file names are built from upper-case serials. Slashes and dots
// fail too, so an accepted serial cannot point outside the folder.
bool IsHex(const std::string& text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
  });
}

}  // namespace

std::string TCertificateStore::FolderOf(bool localMachine, const std::string& storeName) {
  // The name must be a single path component: "a..b" passes, ".." does not. A NUL character would
  // cut the path short in the system calls.
  if (storeName.empty() || storeName == "." || storeName == ".." || storeName.find('/') != std::string::npos ||
      storeName.find('\0') != std::string::npos)
    throw ECryptoError("Nome de repositório de certificados inválido: " + storeName);
  if (localMachine) return ApplicationFolder() + "Certificados/" + storeName;
  return XdgBaseFolder("XDG_DATA_HOME", "/.local/share") + "/velmora/certificados/" + storeName;
}

std::optional<std::string> TCertificateStore::Import(const std::string& pkcs12, const std::string& password) {
  std::optional<TPkcs12Content> content = ParsePkcs12(pkcs12, password);
  if (!content) return std::nullopt;
  TCertificateFields fields = ReadCertificateFields(content->cert.get());
  MakeFolder(folder_);
  fs::path base = fs::path(folder_) / fields.serialHex;
  // The original bytes are stored, so the entry keeps its own password. The certificate goes last:
  // if its first writing fails, List does not show the entry. Importing the same serial again
  // replaces both files.
  WritePrivate(base.string() + ".pfx", pkcs12);
  WritePrivate(base.string() + ".cer", fields.der);
  return fields.serialHex;
}

std::vector<TStoreEntry> TCertificateStore::List() const {
  std::vector<TStoreEntry> entries;
  std::error_code ec;
  for (const fs::directory_entry& item : fs::directory_iterator(folder_, ec)) {
    const fs::path& path = item.path();
    if (path.extension() != ".cer" || !item.is_regular_file(ec)) continue;
    std::string serial = path.stem().string();
    if (!IsHex(serial) || !fs::is_regular_file(fs::path(folder_) / (serial + ".pfx"), ec)) continue;
    std::optional<std::string> der = ReadWhole(path);
    if (!der) continue;
    X509Ptr cert = CertificateFromDer(*der);
    if (!cert) continue;
    TStoreEntry entry{serial, ReadCertificateFields(cert.get())};
    // A renamed file is left out, so that a listed serial is both the certificate's own and the
    // one its files are found by.
    if (entry.fields.serialHex != serial) continue;
    entries.push_back(std::move(entry));
  }
  // The order is that of text, not of numbers: "0100" comes before "02".
  std::sort(entries.begin(), entries.end(),
            [](const TStoreEntry& a, const TStoreEntry& b) { return a.serialHex < b.serialHex; });
  return entries;
}

std::optional<std::string> TCertificateStore::ReadPkcs12(const std::string& serialHex) const {
  if (!IsHex(serialHex)) return std::nullopt;
  std::optional<std::string> data = ReadWhole(fs::path(folder_) / (serialHex + ".pfx"));
  // An entry without its certificate is broken: it is refused as unreadable PKCS#12, not as unknown.
  std::error_code ec;
  if (data && !fs::is_regular_file(fs::path(folder_) / (serialHex + ".cer"), ec)) data->clear();
  return data;
}

}  // namespace crypto
